#include "app/settingsstore.h"
#include "app/textutil.h"
#include "app/datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

// One line of INI text: [start, end) without the line break (a CR before the
// LF is left out too); `next` is where the following line begins.
struct Line {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype next = 0;
};

Line lineAt(const QString &text, qsizetype from)
{
    Line line;
    line.start = from;
    qsizetype lf = text.indexOf(QLatin1Char('\n'), from);
    line.next = lf < 0 ? text.size() : lf + 1;
    line.end = lf < 0 ? text.size() : lf;
    if (line.end > line.start && text.at(line.end - 1) == QLatin1Char('\r'))
        --line.end;
    return line;
}

bool isSectionView(QStringView t, QStringView *name)
{
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
        *name = t.mid(1, t.size() - 2).trimmed();
        return true;
    }
    return false;
}

// A file's text kept with an index of its sections: section name (case-folded)
// to the text ranges of its bodies, in file order. The fallback file's keys
// (before any section and in "[General]") stand under the empty name. Looking
// a key up scans only the bodies of its section.
struct IndexedText {
    QString text;
    QHash<QString, QList<QPair<qsizetype, qsizetype>>> bodies;
};

void buildIndex(IndexedText &indexed, bool fallback)
{
    indexed.bodies.clear();
    const QString &text = indexed.text;
    QString current = fallback ? QString() : QStringLiteral("\n"); // "\n": keys outside any section
    qsizetype bodyStart = 0;
    auto close = [&](qsizetype end) {
        if (current != QStringLiteral("\n") && end > bodyStart)
            indexed.bodies[current].append({bodyStart, end});
    };
    for (qsizetype from = 0; from < text.size();) {
        const Line line = lineAt(text, from);
        QStringView name;
        if (isSectionView(QStringView(text).mid(line.start, line.end - line.start).trimmed(), &name)) {
            close(line.start);
            if (fallback)
                current = name.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ? QString()
                                                                                            : QStringLiteral("\n");
            else
                current = name.toString().toCaseFolded();
            bodyStart = line.next;
        }
        from = line.next;
    }
    close(text.size());
}

// The value of the first line of `key` in the bodies of `section`.
QString lookupIndexed(const IndexedText &indexed, const QString &section, const QString &key)
{
    const auto it = indexed.bodies.constFind(section.toCaseFolded());
    if (it == indexed.bodies.constEnd())
        return QString();
    const QString &text = indexed.text;
    for (const auto &body : *it) {
        for (qsizetype from = body.first; from < body.second;) {
            const Line line = lineAt(text, from);
            from = line.next;
            const QStringView t = QStringView(text).mid(line.start, line.end - line.start).trimmed();
            if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
                continue;
            const qsizetype eq = t.indexOf(QLatin1Char('='));
            if (eq <= 0 || t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
                continue;
            QStringView value = t.mid(eq + 1).trimmed();
            // Profile-file convention: a value wrapped in double quotes loses them.
            if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.mid(1, value.size() - 2);
            return value.toString();
        }
    }
    return QString();
}

// A file kept until it changes on disk (another stamp) or this program writes it.
struct CachedFile {
    QString path;
    bool fallback = false;
    bool loaded = false;
    FileStamp stamp;
    // Changed so recently that a further change within the same tick of the
    // file system's clock could keep size and time: not trusted, read again.
    bool racy = false;
    IndexedText content;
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

// True when the kept copy is of the file's present version. Caller holds gCacheMutex.
bool isCurrent(const CachedFile &cache, const QString &path, const FileStamp &stamp)
{
    return cache.loaded && !cache.racy && cache.path == path && cache.stamp == stamp;
}

// Brings the kept copy up to the file's present version. Caller holds gCacheMutex.
void refresh(CachedFile &cache, const QString &path)
{
    const FileStamp stamp = stampOf(path);
    if (isCurrent(cache, path, stamp))
        return;
    cache.path = path;
    cache.stamp = stamp;
    cache.racy = nowNs() - stamp.mtimeNs < kRacyNs;
    cache.content = IndexedText();
    cache.loaded = false;
    if (stamp.exists && readFile(path, &cache.content.text)) {
        ++gFileReads;
        buildIndex(cache.content, cache.fallback);
        cache.loaded = true;
    }
}

// The value of key in section of the file at `path`, reading the file only
// when the kept copy is not of its present version.
QString cachedLookup(CachedFile &cache, const QString &path, const QString &section, const QString &key)
{
    refresh(cache, path);
    if (!cache.loaded)
        return QString();
    return lookupIndexed(cache.content, cache.fallback ? QString() : section, key);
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

// Sets key=value in the section of INI text, keeping every other line as it
// is: the first line of the key in the first section of that name is
// replaced, else the key goes after the section's last non-blank line, else a
// new section is added at the end. The result ends with a line break. One
// walk over the text, splicing at offsets.
QString withValue(const QString &text, const QString &section, const QString &key, const QString &value)
{
    QString base = text;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('\n')))
        base += QLatin1Char('\n');
    const QString newLine = key + QLatin1Char('=') + value;

    bool inSection = false;
    qsizetype insertAt = -1; // after the section's last non-blank line
    bool lastLineBlank = true;
    for (qsizetype from = 0; from < base.size();) {
        const Line line = lineAt(base, from);
        from = line.next;
        const QStringView t = QStringView(base).mid(line.start, line.end - line.start).trimmed();
        lastLineBlank = t.isEmpty();
        QStringView name;
        if (isSectionView(t, &name)) {
            if (inSection)
                break;
            if (name.compare(section, Qt::CaseInsensitive) == 0) {
                inSection = true;
                insertAt = line.next;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!t.isEmpty())
            insertAt = line.next;
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq > 0 && !t.startsWith(QLatin1Char(';')) && t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            // The whole line, a CR before its LF included, becomes the new one.
            const qsizetype lf = line.next > 0 && base.at(line.next - 1) == QLatin1Char('\n') ? line.next - 1
                                                                                               : line.next;
            return base.left(line.start) + newLine + base.mid(lf);
        }
    }
    if (inSection) {
        // Walking on after the section header: insertAt was set.
        QString out = base;
        out.insert(insertAt, newLine + QLatin1Char('\n'));
        return out;
    }
    QString out = base;
    if (!out.isEmpty() && !lastLineBlank)
        out += QLatin1Char('\n');
    out += QLatin1Char('[') + section + QStringLiteral("]\n") + newLine + QLatin1Char('\n');
    return out;
}

} // namespace

namespace {

// One key to set, checked and cleaned.
struct SettingChange {
    QString section;
    QString key;
    QString value;
};

// The batch of this thread: how deeply batches are nested and the writes
// gathered since the outermost one began.
struct PendingBatch {
    int depth = 0;
    QList<SettingChange> changes;
};

thread_local PendingBatch tBatch;
std::atomic<int> gFileWrites{0};

// The value the open batch of this thread gives a key: the last write of it.
bool pendingValue(const QString &section, const QString &key, QString *value)
{
    for (qsizetype i = tBatch.changes.size() - 1; i >= 0; --i) {
        const SettingChange &change = tBatch.changes.at(i);
        if (change.key.compare(key.trimmed(), Qt::CaseInsensitive) == 0
            && change.section.compare(section.trimmed(), Qt::CaseInsensitive) == 0) {
            // Read back as the file would give it.
            QStringView stored = QStringView(change.value).trimmed();
            if (stored.size() >= 2 && stored.startsWith(QLatin1Char('"')) && stored.endsWith(QLatin1Char('"')))
                stored = stored.mid(1, stored.size() - 2);
            *value = stored.toString();
            return true;
        }
    }
    return false;
}

bool makeChange(const QString &key, const QString &value, const QString &section, SettingChange *change)
{
    if (!validName(key, false) || !validName(section, true))
        return false;
    // A line break would start a new key of its own: it is stored as a blank.
    QString clean = value;
    clean.replace(QLatin1String("\r\n"), QLatin1String(" "));
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    *change = SettingChange{section.trimmed(), key.trimmed(), clean};
    return true;
}

// Flushes the folder's entry of a file just renamed into it to disk.
void syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

// Sets every key of `changes` in one replacement of the settings file: the
// new text is written whole to a temporary file beside it, flushed to disk,
// given owner-only permissions and renamed over the file. On any failure the
// file stays as it was and *error says why.
bool writeChanges(const QList<SettingChange> &changes, QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (changes.isEmpty())
        return true;
    QMutexLocker lock(&gStoreMutex);
    if (!gStore.open)
        return fail(QStringLiteral("the settings store is not open"));
    const QString path = gStore.file;
    QFileInfo info(path);
    // A file without write permission is left alone, also for a superuser.
    if (info.exists()
        && (!info.isWritable()
            || !(info.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther))))
        return fail(path + QStringLiteral(" is read-only"));

    // Other processes (a second window of the program, a scheduled task) write
    // the same file: a lock file beside it serialises the read-modify-write.
    QLockFile fileLock(path + QStringLiteral(".lock"));
    fileLock.setStaleLockTime(10000);
    if (!fileLock.tryLock(5000))
        return fail(QStringLiteral("another process holds the lock of ") + path);

    // The kept copy serves when it is of the file's present version (checked
    // under the lock file); otherwise the file is read.
    QString text;
    {
        QMutexLocker cacheLock(&gCacheMutex);
        if (info.exists()) {
            refresh(gSettingsCache, path);
            if (!gSettingsCache.loaded)
                return fail(path + QStringLiteral(" could not be read"));
            text = gSettingsCache.content.text;
        }
    }
    QString updated = text;
    for (const SettingChange &change : changes)
        updated = withValue(updated, change.section, change.key, change.value);
    if (updated == text)
        return true; // the file already says so

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(path + QStringLiteral(": ") + out.errorString());
    const QByteArray bytes = updated.toUtf8();
    // The file holds scrambled passwords: readable by its owner only.
    if (!WriteAllToSaveFile(out, bytes.constData(), bytes.size())
        || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || ::fsync(out.handle()) != 0) {
        const QString reason = out.error() != QFileDevice::NoError ? out.errorString()
                                                                  : QString::fromLocal8Bit(std::strerror(errno));
        out.cancelWriting();
        return fail(path + QStringLiteral(" could not be written: ") + reason);
    }
    if (!out.commit())
        return fail(path + QStringLiteral(" could not be replaced: ") + out.errorString());
    syncFolderOf(path);
    ++gFileWrites;
    // The kept copy becomes the text just written, of the file's new version.
    QMutexLocker cacheLock(&gCacheMutex);
    gSettingsCache.path = path;
    gSettingsCache.stamp = stampOf(path);
    // Other writers of the file take its lock too: the stamp of this write
    // stays trusted.
    gSettingsCache.racy = false;
    gSettingsCache.content.text = updated;
    buildIndex(gSettingsCache.content, false);
    gSettingsCache.loaded = gSettingsCache.stamp.exists;
    return true;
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
        if (validName(key, false) && validName(section, true)) {
            // A batch of this thread not yet written says what the file will.
            if (tBatch.depth == 0 || !pendingValue(section, key, &value))
                value = cachedLookup(gSettingsCache, store.file, section, key);
        }
        if (value.isEmpty() && !store.fallback.isEmpty())
            value = cachedLookup(gFallbackCache, store.fallback, QString(), key);
    }
    // Read whole: a long value (a connection string, a list of files) is
    // stored whole and nothing that reads it needs it shorter.
    if (value.isEmpty())
        return def;
    return value;
}


bool TryWriteSetting(const QString &key, const QString &value, const QString &section)
{
    SettingChange change;
    if (!makeChange(key, value, section, &change))
        return false;
    if (tBatch.depth > 0) {
        if (!IsSettingsStoreOpen())
            return false;
        tBatch.changes.append(change);
        return true;
    }
    return writeChanges({change}, nullptr);
}

TSettingsBatch::TSettingsBatch()
{
    ++tBatch.depth;
}

TSettingsBatch::~TSettingsBatch()
{
    if (!m_done)
        (void)Commit();
}

bool TSettingsBatch::Commit(QString *error)
{
    if (m_done)
        return true;
    m_done = true;
    if (--tBatch.depth > 0)
        return true; // the outermost batch writes
    const QList<SettingChange> changes = std::exchange(tBatch.changes, {});
    return writeChanges(changes, error);
}

int SettingsFileWrites()
{
    return gFileWrites.load();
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
