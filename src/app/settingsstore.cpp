#include "settingsstore.h"
#include "datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <sys/stat.h>
#include <time.h>

namespace {

struct StoreState {
    bool open = false;
    QString file;
    QString fallback;
};

QMutex gStoreMutex; // guards gStore and serialises writers of this process
StoreState gStore;

StoreState currentStore()
{
    QMutexLocker lock(&gStoreMutex);
    return gStore;
}

QString trimmedLine(const QString &line)
{
    return line.trimmed();
}

bool isSectionLine(const QString &t, QString *name)
{
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
        if (name)
            *name = t.mid(1, t.size() - 2).trimmed();
        return true;
    }
    return false;
}

bool readFile(const QString &path, QString *text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromUtf8(f.readAll());
    return true;
}

// What tells one version of a file from another without reading it.
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    quint64 inode = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
    struct stat st;
    const QByteArray native = QFile::encodeName(path);
    if (native.isEmpty() || ::stat(native.constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = qint64(st.st_size);
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.inode = quint64(st.st_ino);
    return stamp;
}

// The values of one parsed file: section (case-folded) to key (case-folded) to
// value, the first line of a key counting, as a reader going down the file
// would find it. The fallback file's keys (before any section and in
// "[General]") stand under the empty section.
using ParsedValues = QHash<QString, QHash<QString, QString>>;

ParsedValues parse(const QString &text, bool fallback)
{
    ParsedValues values;
    QHash<QString, QString> *current = fallback ? &values[QString()] : nullptr;
    qsizetype from = 0;
    const qsizetype n = text.size();
    while (from < n) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), from);
        if (lineEnd < 0)
            lineEnd = n;
        QStringView line = QStringView(text).mid(from, lineEnd - from);
        from = lineEnd + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QStringView t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            const QString name = t.mid(1, t.size() - 2).trimmed().toString();
            if (fallback)
                current = name.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ? &values[QString()]
                                                                                           : nullptr;
            else
                current = &values[name.toCaseFolded()];
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = t.left(eq).trimmed().toString().toCaseFolded();
        if (current->contains(key))
            continue;
        QStringView value = t.mid(eq + 1).trimmed();
        // Profile-file convention: a value wrapped in double quotes loses them.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        current->insert(key, value.toString());
    }
    return values;
}

// A parsed file kept until the file changes on disk (another stamp) or this
// program writes it.
struct CachedFile {
    QString path;
    bool fallback = false;
    bool loaded = false;
    FileStamp stamp;
    // Changed so recently that a further change within the same tick of the
    // file system's clock could keep size and time: not trusted, read again.
    bool racy = false;
    ParsedValues values;
};

// A modification this close to the moment of looking may be followed by
// another one that leaves the same stamp (file times come from a clock with
// a tick of a few milliseconds).
constexpr qint64 kRacyNs = 50 * 1000000LL;

qint64 nowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

QMutex gCacheMutex; // guards the two cached files and the read count
CachedFile gSettingsCache;
CachedFile gFallbackCache = [] {
    CachedFile cache;
    cache.fallback = true;
    return cache;
}();
int gFileReads = 0;

// The value of key in section of the file at `path`, parsing the file only
// when the kept copy is not of its present version.
QString cachedLookup(CachedFile &cache, const QString &path, const QString &section, const QString &key)
{
    const FileStamp stamp = stampOf(path);
    if (!cache.loaded || cache.racy || cache.path != path || !(cache.stamp == stamp)) {
        cache.path = path;
        cache.stamp = stamp;
        cache.racy = nowNs() - stamp.mtimeNs < kRacyNs;
        cache.values.clear();
        cache.loaded = true;
        QString text;
        if (stamp.exists && readFile(path, &text)) {
            ++gFileReads;
            cache.values = parse(text, cache.fallback);
        } else {
            // Unreadable now: read again next time rather than keep nothing.
            cache.loaded = false;
        }
    }
    const auto sectionIt = cache.values.constFind(cache.fallback ? QString() : section.toCaseFolded());
    if (sectionIt == cache.values.constEnd())
        return QString();
    return sectionIt->value(key.toCaseFolded());
}

bool validName(const QString &name, bool isSection)
{
    if (name.trimmed().isEmpty())
        return false;
    for (QChar c : name) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0)
            return false;
        if (isSection && (c == QLatin1Char('[') || c == QLatin1Char(']')))
            return false;
        if (!isSection && (c == QLatin1Char('=') || c == QLatin1Char('[')))
            return false;
    }
    if (!isSection && name.trimmed().startsWith(QLatin1Char(';')))
        return false;
    return true;
}

// Sets key=value in the section of INI text, keeping every other line as it is.
QString withValue(const QString &text, const QString &section, const QString &key, const QString &value)
{
    QStringList lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString newLine = key + QLatin1Char('=') + value;

    int sectionStart = -1;
    int sectionEnd = lines.size(); // one past the section's last line
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        QString name;
        if (isSectionLine(trimmedLine(line), &name)) {
            if (sectionStart >= 0) {
                sectionEnd = i;
                break;
            }
            if (name.compare(section, Qt::CaseInsensitive) == 0)
                sectionStart = i;
            continue;
        }
        if (sectionStart < 0)
            continue;
        const QString t = trimmedLine(line);
        const int eq = t.indexOf(QLatin1Char('='));
        if (eq > 0 && !t.startsWith(QLatin1Char(';'))
            && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = newLine;
            return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        }
    }
    if (sectionStart < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + section + QLatin1Char(']') << newLine;
    } else {
        // Insert after the section's last non-blank line.
        int at = sectionEnd;
        while (at - 1 > sectionStart && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, newLine);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

QString DefaultFallbackStorePath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty())
            home = QDir::homePath();
        base = home + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/Morva/Tabrix.conf");
}

void OpenSettingsStoreAt(const QString &settingsFile, const QString &fallbackFile)
{
    QMutexLocker lock(&gStoreMutex);
    gStore.open = true;
    gStore.file = settingsFile;
    gStore.fallback = fallbackFile;
}

void OpenSettingsStore()
{
    const QString fallback = DefaultFallbackStorePath();
    QString file = GetDataFolder() + QStringLiteral("Tabrix.conf");
    QString text;
    if (readFile(fallback, &text)) {
        // The alternative path is used exactly as read, blanks included, when it
        // holds anything besides blanks and control characters.
        const QStringList lines = text.split(QLatin1Char('\n'));
        bool inGeneral = true;
        for (QString line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            QString name;
            if (isSectionLine(line.trimmed(), &name)) {
                inGeneral = name.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0;
                continue;
            }
            if (!inGeneral)
                continue;
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && line.left(eq).trimmed().compare(QLatin1String("ConfigFilePath"), Qt::CaseInsensitive) == 0) {
                const QString value = line.mid(eq + 1);
                if (!value.trimmed().isEmpty())
                    file = value;
                break;
            }
        }
    }
    OpenSettingsStoreAt(file, fallback);
}

void CloseSettingsStore()
{
    QMutexLocker lock(&gStoreMutex);
    gStore = StoreState();
}

bool IsSettingsStoreOpen()
{
    return currentStore().open;
}

QString SettingsFilePath()
{
    return currentStore().file;
}

QString ReadSetting(const QString &key, const QString &def, const QString &section)
{
    const StoreState store = currentStore();
    if (!store.open)
        return def;
    QString value;
    {
        QMutexLocker lock(&gCacheMutex);
        if (validName(key, false) && validName(section, true))
            value = cachedLookup(gSettingsCache, store.file, section, key);
        if (value.isEmpty() && !store.fallback.isEmpty())
            value = cachedLookup(gFallbackCache, store.fallback, QString(), key);
    }
    if (value.isEmpty())
        return def;
    if (value.size() > kMaxSettingLength)
        value.truncate(kMaxSettingLength);
    return value;
}

bool TryWriteSetting(const QString &key, const QString &value, const QString &section)
{
    if (!validName(key, false) || !validName(section, true))
        return false;
    // A line break would start a new key of its own: it is stored as a blank.
    QString clean = value;
    clean.replace(QLatin1String("\r\n"), QLatin1String(" "));
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));

    QMutexLocker lock(&gStoreMutex);
    if (!gStore.open)
        return false;
    const QString path = gStore.file;
    QFileInfo info(path);
    // A file without write permission is left alone, also for a superuser.
    if (info.exists()
        && (!info.isWritable()
            || !(info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther))))
        return false;

    // Other processes (a second window of the program, a scheduled task) write
    // the same file: a lock file beside it serialises the read-modify-write.
    QLockFile fileLock(path + QStringLiteral(".lock"));
    fileLock.setStaleLockTime(10000);
    if (!fileLock.tryLock(5000))
        return false;

    QString text;
    if (info.exists() && !readFile(path, &text))
        return false;
    const QString updated = withValue(text, section.trimmed(), key.trimmed(), clean);

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = updated.toUtf8();
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    // The file holds scrambled passwords: readable by its owner only.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!out.commit())
        return false;
    // The kept copy becomes the text just written, of the file's new version.
    QMutexLocker cacheLock(&gCacheMutex);
    gSettingsCache.path = path;
    gSettingsCache.stamp = stampOf(path);
    // Other writers of the file take its lock too: the stamp of this write
    // stays trusted.
    gSettingsCache.racy = false;
    gSettingsCache.values = parse(updated, false);
    gSettingsCache.loaded = gSettingsCache.stamp.exists;
    return true;
}

int SettingsFileReads()
{
    QMutexLocker lock(&gCacheMutex);
    return gFileReads;
}

void WriteSetting(const QString &key, const QString &value, const QString &section)
{
    (void)TryWriteSetting(key, value, section);
}

QString DataSourceSectionName(const QString &name)
{
    bool safe = !name.isEmpty() && name.trimmed() == name
        && !name.startsWith(QLatin1String("dsn:"), Qt::CaseInsensitive)
        && name.compare(QLatin1String(kMainSection), Qt::CaseInsensitive) != 0;
    for (QChar c : name) {
        if (c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('=') || c == QLatin1Char('%')
            || c.unicode() < 0x20)
            safe = false;
    }
    if (safe)
        return name;
    return QStringLiteral("dsn:") + QString::fromLatin1(QUrl::toPercentEncoding(name));
}
