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

// Reads a value from INI text. With an empty `section`, keys before any section
// and in "[General]" count (the fallback file has no sections of its own).
QString lookup(const QString &text, const QString &section, const QString &key, bool anySectionless)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool inSection = anySectionless;
    for (const QString &raw : lines) {
        QString line = raw;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = trimmedLine(line);
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        QString name;
        if (isSectionLine(t, &name)) {
            inSection = anySectionless ? name.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0
                                       : name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const int eq = t.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        if (t.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QString value = t.mid(eq + 1).trimmed();
        // Profile-file convention: a value wrapped in double quotes loses them.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

bool readFile(const QString &path, QString *text)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *text = QString::fromUtf8(f.readAll());
    return true;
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
    QString text;
    if (validName(key, false) && validName(section, true) && readFile(store.file, &text))
        value = lookup(text, section, key, false);
    if (value.isEmpty() && !store.fallback.isEmpty() && readFile(store.fallback, &text))
        value = lookup(text, QString(), key, true);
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
    return out.commit();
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
