/*
 * Opens addresses, files and folders with the desktop's own launcher, looks up and sets which
 * program handles a file extension, and describes the system and the program's version. An open
 * request goes through HandOver to a replaceable opener or to LaunchWithDesktop; a failure is
 * reported either straight away by the caller or later through a callback, when the launcher
 * process ends badly. Associations turn an extension into a MIME type, the type into a desktop
 * entry id, and the id into an Exec line, using freedesktop key files and xdg-mime when present.
 * The opener, the last launch error and the xdg-mime override are process-wide state kept without
 * a lock.
 */
#include "app/shellutil.h"
#include "app/debuglog.h"
#include "app/msgbox.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QRegularExpression>

#include <cstdlib>

#ifndef TABRIX_VERSION
// Stands in when the build defines no version; PackVersionText turns this text into 0.
#define TABRIX_VERSION "0.0.0.0"
#endif

namespace {
// A function-local static is built on first use, so setting the opener does not depend on the
// order of static initialisation. Empty means LaunchWithDesktop does the work.
UrlOpener &Opener()
{
    static UrlOpener opener;
    return opener;
}

// Cleared at the start of each launch and filled on failure, possibly long after the launch call
// returned, when the launcher process ends.
QString &LaunchError()
{
    static QString error;
    return error;
}

// `set` keeps an empty path given on purpose apart from no path given: the first means "act as if
// xdg-mime were missing", the second means "search for it".
struct XdgMimeSetting {
    bool set = false;
    QString path;
};
XdgMimeSetting &XdgMime()
{
    static XdgMimeSetting setting;
    return setting;
}

QString XdgMimeProgram()
{
    const XdgMimeSetting &s = XdgMime();
    return s.set ? s.path : QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
}

// Drops one leading dot only: ".sql" and "sql" both give "sql", while "..sql" gives ".sql".
QString WithoutDot(const QString &extension)
{
    return extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
}

QString DataHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); }
QString ConfigHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

// Qt puts the user's writable folder first in these lists, so searches that stop at the first hit
// prefer the user's files to the system's.
QStringList DataDirs() { return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation); }
QStringList ConfigDirs() { return QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation); }

// Runs a helper program briefly; its output, or empty when it failed.
QString RunHelper(const QString &program, const QStringList &arguments)
{
    // Blocks the calling thread for up to 15 seconds, plus one more after a kill. An empty result
    // may also come from a helper that succeeded but printed nothing.
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not be started at all.
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(1000);
        return QString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    // Trimming removes the final line break, which would otherwise end up in the desktop id and in
    // the paths built from it.
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failure at any step
// leaves the previous file as it was. A folder that could not be made shows up as a failed open.
bool WriteTextFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// A missing or unreadable file gives an empty list, so callers treat it like a file without
// entries. Text ending in a line break yields a last empty element, which SetKeyFileValue strips.
QStringList ReadLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// A key's value in a group of a desktop-style key file ("" when absent).
QString KeyFileValue(const QStringList &lines, const QString &group, const QString &key, bool *found = nullptr)
{
    bool inGroup = false;
    if (found)
        *found = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other header switches this off again, so a key of the same name in a later group
            // is not taken.
            inGroup = line == QLatin1Char('[') + group + QLatin1Char(']');
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The whole text before the first "=" must match, so a translated key such as "Name[de]"
        // is not mistaken for "Name". The first match wins.
        if (eq > 0 && line.left(eq).trimmed() == key) {
            if (found)
                *found = true;
            // Only the first "=" splits the line: "Exec=env A=1" gives "env A=1".
            return line.mid(eq + 1).trimmed();
        }
    }
    return QString();
}

// The lines with `key` in `group` set to `value` (group and key added when missing).
QStringList SetKeyFileValue(QStringList lines, const QString &group, const QString &key, const QString &value)
{
    // Without this a key added at the end would land after the blank element left by the final
    // line break, and the file would gain an empty line with every added key.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    qsizetype groupAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line == header) {
            groupAt = i;
            continue;
        }
        if (groupAt < 0)
            continue;
        // The next group begins and the key was not met, so it is inserted here, at the end of its
        // own group: "[A]", "x=1", "[B]" with y=2 for A becomes "[A]", "x=1", "y=2", "[B]".
        if (line.startsWith(QLatin1Char('['))) {
            lines.insert(i, key + QLatin1Char('=') + value);
            return lines;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !line.startsWith(QLatin1Char('#')) && line.left(eq).trimmed() == key) {
            lines[i] = key + QLatin1Char('=') + value;
            return lines;
        }
    }
    // No such group yet: it goes at the end, set apart by an empty line unless the file has no
    // content.
    if (groupAt < 0) {
        if (!lines.isEmpty())
            lines << QString();
        lines << header;
    }
    // Reached for a new group and also when the wanted group is the last one and lacks the key.
    lines << key + QLatin1Char('=') + value;
    return lines;
}

// Desktop entry string values: "\s", "\n", "\t", "\r" and "\\".
QString UnescapeDesktopValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and is kept as it stands.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        // Covers the escaped backslash, and drops the backslash before any character without a
        // meaning of its own.
        default: out += n; break;
        }
    }
    return out;
}

// Inverse of UnescapeDesktopValue for backslash, line feed, tab and carriage return. Spaces stay
// plain, which the reader accepts just as well as "\s".
QString EscapeDesktopValue(const QString &value)
{
    QString out;
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c; break;
        }
    }
    return out;
}

// The program of an Exec line: its first argument, unquoted.
QString FirstExecArgument(const QString &exec)
{
    // Expects text that UnescapeDesktopValue has already been through, because the quoting of Exec
    // arguments lies beneath the escaping of the key file.
    QString arg;
    qsizetype i = 0;
    while (i < exec.size() && exec.at(i) == QLatin1Char(' '))
        ++i;
    // Inside quotes, spaces belong to the argument and a backslash makes the next character
    // literal: "/opt/my app/run" %f gives /opt/my app/run.
    if (i < exec.size() && exec.at(i) == QLatin1Char('"')) {
        for (++i; i < exec.size() && exec.at(i) != QLatin1Char('"'); ++i) {
            if (exec.at(i) == QLatin1Char('\\') && i + 1 < exec.size())
                ++i;
            arg += exec.at(i);
        }
    } else {
        for (; i < exec.size() && exec.at(i) != QLatin1Char(' '); ++i)
            arg += exec.at(i);
    }
    // A literal percent sign is doubled in Exec lines because a single one begins a field code
    // such as %f.
    return arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// A program path as the first argument of an Exec line.
QString QuotedExecArgument(const QString &program)
{
    // Quotes even when no blank requires it. The path /opt/a$b/100% becomes "/opt/a\$b/100%%", and
    // FirstExecArgument turns that back into the same path.
    QString quoted = QStringLiteral("\"");
    for (QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c == QLatin1Char('%') ? QStringLiteral("%%") : QString(c);
    }
    return quoted + QLatin1Char('"');
}

// The id depends on the program path alone, so a later association for the same program finds and
// extends the same entry, while a copy installed elsewhere gets its own. Ten hex digits keep 40
// bits of the hash.
QString DesktopIdFor(const QString &program)
{
    const QByteArray hash = QCryptographicHash::hash(program.toUtf8(), QCryptographicHash::Sha1).toHex().left(10);
    return QStringLiteral("tabrix-") + QString::fromLatin1(hash) + QStringLiteral(".desktop");
}

QString FindDesktopFile(const QString &id)
{
    for (const QString &dir : DataDirs()) {
        const QString path = dir + QStringLiteral("/applications/") + id;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// The order is the precedence: configuration folders come before data folders, and
// DefaultDesktopId stops at the first list that names an installed entry.
QStringList MimeAppsLists()
{
    QStringList files;
    for (const QString &dir : ConfigDirs())
        files << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : DataDirs())
        files << dir + QStringLiteral("/applications/mimeapps.list");
    return files;
}

QString DefaultDesktopId(const QString &mime)
{
    // When xdg-mime is there its answer is final, even an empty one; the lists below are read only
    // without it.
    const QString xdgMime = XdgMimeProgram();
    if (!xdgMime.isEmpty())
        return RunHelper(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mime});
    for (const QString &file : MimeAppsLists()) {
        bool found = false;
        const QString value =
            KeyFileValue(ReadLines(file), QStringLiteral("Default Applications"), mime, &found);
        if (!found)
            continue;
        // A list may name several entries, some of them since removed. With "a.desktop;b.desktop;"
        // and only the second installed, b.desktop is returned; with neither installed, the search
        // goes on to the next list.
        for (const QString &id : value.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!FindDesktopFile(id.trimmed()).isEmpty())
                return id.trimmed();
    }
    return QString();
}

void SetDefaultDesktopId(const QString &mime, const QString &id)
{
    const QString xdgMime = XdgMimeProgram();
    if (!xdgMime.isEmpty()) {
        RunHelper(xdgMime, {QStringLiteral("default"), id, mime});
        return;
    }
    // Without xdg-mime the user's own list is edited directly. It is the first one
    // DefaultDesktopId reads, so the new choice outranks the others.
    const QString path = ConfigHome() + QStringLiteral("/mimeapps.list");
    QStringList lines = ReadLines(path);
    lines = SetKeyFileValue(lines, QStringLiteral("Default Applications"), mime, id + QLatin1Char(';'));
    QString added = KeyFileValue(lines, QStringLiteral("Added Associations"), mime);
    // Puts the program in front of those already associated and keeps them: "x.desktop;" becomes
    // the new id followed by "x.desktop;". An id already listed keeps its place.
    if (!added.split(QLatin1Char(';')).contains(id))
        added = id + QLatin1Char(';') + added;
    lines = SetKeyFileValue(lines, QStringLiteral("Added Associations"), mime, added);
    WriteTextFile(path, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Makes the desktop recognise an extension that has no known type. Each extension has its own
// package file, so repeating the call rewrites that file instead of adding another.
void InstallOwnMimeType(const QString &mime, const QString &ext)
{
    const QString mimeRoot = DataHome() + QStringLiteral("/mime");
    const QString package = mimeRoot + QStringLiteral("/packages/tabrix-") + ext.toLower() + QStringLiteral(".xml");
    QString xmlExt = ext.toHtmlEscaped();
    const QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"%1\">\n"
                       "    <comment>Tabrix .%2 file</comment>\n"
                       "    <glob pattern=\"*.%2\"/>\n"
                       "  </mime-type>\n"
                       "</mime-info>\n")
            .arg(mime.toHtmlEscaped(), xmlExt);
    if (!WriteTextFile(package, text))
        return;
    // The tool takes the root folder above "packages" and rebuilds the type database from the
    // package files there.
    const QString update = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (!update.isEmpty())
        RunHelper(update, {mimeRoot});
}

// Writes (or extends) the program's desktop entry so it lists `mime`.
QString WriteDesktopEntry(const QString &program, const QString &mime)
{
    const QString id = DesktopIdFor(program);
    const QString path = DataHome() + QStringLiteral("/applications/") + id;
    // Only the list of types is carried over from an existing entry; everything else is written
    // anew from the template. An entry with "text/plain;" asked to take "text/csv" ends up with
    // "text/plain;text/csv;".
    QStringList types = KeyFileValue(ReadLines(path), QStringLiteral("Desktop Entry"), QStringLiteral("MimeType"))
                            .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (!types.contains(mime))
        types << mime;
    // Both values are filled in by one arg call, so percent signs inside the program path are not
    // taken for place markers, and "%f" stays because a marker needs a digit.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tabrix\n"
                                        "Comment=Database tool over ODBC\n"
                                        "Exec=%1 %f\n"
                                        "Icon=tabrix\n"
                                        "Terminal=false\n"
                                        "NoDisplay=true\n"
                                        "Categories=Development;Database;\n"
                                        "MimeType=%2;\n")
                             .arg(EscapeDesktopValue(QuotedExecArgument(program)), types.join(QLatin1Char(';')));
    // The empty id tells AssociateExtension not to make a default of an entry that was not
    // written.
    if (!WriteTextFile(path, text))
        return QString();
    const QString update = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (!update.isEmpty())
        RunHelper(update, {DataHome() + QStringLiteral("/applications")});
    return id;
}
} // namespace

// The opener replaces the desktop launcher for addresses and local files alike. It gets no failure
// callback, so its return value alone decides whether an error is shown. An empty function brings
// the desktop launcher back.
void SetUrlOpener(UrlOpener opener) { Opener() = std::move(opener); }

// Empty right after a launch does not prove success: a launcher that fails later fills the text
// only then.
QString LastLaunchError()
{
    return LaunchError();
}

// True means a launcher was started, not that the target was opened. On false, `failed` is not
// called and the reason is in LaunchError, so a caller that reports both ways shows one message
// per failure. The late callback needs a running event loop in the calling thread.
bool LaunchWithDesktop(const QUrl &url, LaunchFailure failed)
{
    LaunchError().clear();
    // Local files are passed as plain paths, other targets as fully encoded addresses.
    const QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    QStringList command;
    if (const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open")); !xdgOpen.isEmpty())
        command = {xdgOpen, target};
    else if (const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio")); !gio.isEmpty())
        command = {gio, QStringLiteral("open"), target};
    if (command.isEmpty()) {
        if (QDesktopServices::openUrl(url))
            return true;
        LaunchError() = QStringLiteral("no program that opens files and addresses (xdg-open) is installed");
        return false;
    }
    // The launcher lives until it ends, however long that takes (it may run
    // the application itself in the foreground). Its messages go to a file
    // of its own: an application it runs must never block on a full pipe.
    auto *launcher = new QProcess;
    // As a child of the launcher the file is removed together with it. It must be opened once,
    // since a QTemporaryFile has no name until then.
    auto *messages = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/tabrix-open-XXXXXX"), launcher);
    messages->open();
    // takeFirst removes the program from the list, so what remains is exactly its arguments.
    launcher->setProgram(command.takeFirst());
    launcher->setArguments(command);
    launcher->setStandardInputFile(QProcess::nullDevice());
    launcher->setStandardOutputFile(QProcess::nullDevice());
    launcher->setStandardErrorFile(messages->fileName());
    // Only the launcher's own exit status tells whether anything took the
    // target: it is awaited without blocking, and a failure is reported
    // whenever it comes.
    QObject::connect(launcher, &QProcess::finished, launcher,
                     [launcher, messages, failed](int exitCode, QProcess::ExitStatus status) {
                         // This runs inside the launcher's own signal, so it may not be deleted
                         // directly; until control returns to the event loop both the launcher and
                         // its message file can still be used below.
                         launcher->deleteLater();
                         if (status == QProcess::NormalExit && exitCode == 0)
                             return;
                         QFile said(messages->fileName());
                         QString reason = said.open(QIODevice::ReadOnly)
                                              ? QString::fromLocal8Bit(said.readAll()).trimmed()
                                              : QString();
                         // A launcher that said nothing is described by its status, for example
                         // "xdg-open ended with exit code 3".
                         if (reason.isEmpty())
                             reason = QFileInfo(launcher->program()).fileName()
                                      + (status == QProcess::NormalExit
                                             ? QStringLiteral(" ended with exit code ") + QString::number(exitCode)
                                             : QStringLiteral(" ended abnormally"));
                         LaunchError() = reason;
                         if (failed)
                             failed(reason);
                     });
    launcher->start();
    if (!launcher->waitForStarted(5000)) {
        LaunchError() = launcher->program() + QStringLiteral(": ") + launcher->errorString();
        // Destroying a process that is still starting may end it and emit `finished`; cutting the
        // connection first keeps the callback from adding a second report to the false returned
        // here.
        QObject::disconnect(launcher, nullptr, nullptr, nullptr);
        delete launcher;
        return false;
    }
    return true;
}

namespace {
bool HandOver(const QUrl &url, const LaunchFailure &failed)
{
    // An invalid address or a custom opener never reaches LaunchWithDesktop, so without this the
    // caller could report the reason of an earlier launch.
    LaunchError().clear();
    const UrlOpener &opener = Opener();
    return url.isValid() && (opener ? opener(url) : LaunchWithDesktop(url, failed));
}

// Called at once by OpenUrl or later by the launcher's callback. The dialog shows the general text
// for code 31; the launcher's own reason goes to the debug log only.
void ReportUrlFailure(const QString &address, const QString &reason)
{
    const QString error = GetShellErrorText(31);
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(address);
    DebugLog(QStringLiteral("Unable to execute ") + address + QStringLiteral(". Error ID: ") + error
             + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
    ShowError(QStringLiteral("Unable to open an external URL in your browser\r\n") + address
              + QStringLiteral("\r\n\r\nThe URL has been copied to your clipboard. We recommend you manually open "
                               "your browser and paste the URL in the address bar.\r\n\r\nError Message: ")
              + error);
}

void ReportFileFailure(const QString &path, const QString &launcherReason)
{
    // No launcher reason exists when the address was invalid or a custom opener refused it; the
    // general text then fills the gap.
    const QString reason = launcherReason.isEmpty() ? GetShellErrorText(31) : launcherReason;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(path);
    DebugLog(QStringLiteral("Unable to open ") + path + QStringLiteral(": ") + reason);
    // A path that does not exist is not a folder, so the message calls it a file.
    const bool folder = QFileInfo(path).isDir();
    ShowError(QStringLiteral("No application on this desktop could open the ") + QLatin1String(folder ? "folder" : "file")
              + QStringLiteral("\r\n") + path
              + QStringLiteral("\r\n\r\nIts path has been copied to your clipboard: open it from your file manager "
                               "or with the program of your choice.\r\n\r\nReason: ")
              + reason);
}
} // namespace

void OpenUrl(const QString &address)
{
    // fromUserInput completes what a person would type, such as a bare host name without a scheme.
    const QUrl url = QUrl::fromUserInput(address);
    // The address is captured by value because the callback may run long after this function has
    // returned.
    if (HandOver(url, [address](const QString &reason) { ReportUrlFailure(address, reason); }))
        return;
    ReportUrlFailure(address, LaunchError());
}

// True only says that the launch began; a later failure still brings up the error dialog through
// the callback.
bool OpenLocalFile(const QString &path)
{
    if (HandOver(QUrl::fromLocalFile(path), [path](const QString &reason) { ReportFileFailure(path, reason); }))
        return true;
    ReportFileFailure(path, LaunchError());
    return false;
}

// An unlisted number gives a general sentence, so callers can put the result into a message
// without checking it. The failure reports above ask for 31.
QString GetShellErrorText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("The operating system is out of memory or resources.");
    case 2: return QStringLiteral("The specified file was not found.");
    case 3: return QStringLiteral("The specified path was not found.");
    case 5: return QStringLiteral("The operating system denied access to the specified file.");
    case 8: return QStringLiteral("There was not enough memory to complete the operation.");
    case 11: return QStringLiteral("The .exe file is invalid (non-Microsoft Win32\u00ae .exe or error in .exe image).");
    case 26: return QStringLiteral("A sharing violation occurred.");
    case 27: return QStringLiteral("The file name association is incomplete or invalid.");
    case 28: return QStringLiteral("The DDE transaction could not be completed because the request timed out.");
    case 29: return QStringLiteral("The DDE transaction failed.");
    case 30:
        return QStringLiteral("The Dynamic Data Exchange (DDE) transaction could not be completed because other DDE "
                              "transactions were being processed.");
    case 31: return QStringLiteral("There is no application associated with the given file name extension.");
    case 32: return QStringLiteral("The specified dynamic-link library (DLL) was not found.");
    default: return QStringLiteral("Unknown error occurred");
    }
}

// Empty when the platform cannot name such a folder; the folder returned need not exist yet.
QString GetSpecialFolderPath(QStandardPaths::StandardLocation folder)
{
    return QStandardPaths::writableLocation(folder);
}

// The text has the form "system name (kernel type and version, processor)" and ends with a line
// break, which callers must allow for.
QString GetOSDescription()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() + QLatin1Char(' ')
           + QSysInfo::kernelVersion() + QStringLiteral(", ") + QSysInfo::currentCpuArchitecture()
           + QStringLiteral(")\n");
}

// The lookup goes by name only, so no file has to exist. When the database has just its catch-all
// type to offer, a private type is made up from the extension: ".QXZ" becomes
// "application/x-tabrix-qxz". AssociateExtension recognises that prefix, so the two must stay in
// step.
QString MimeTypeForExtension(const QString &extension)
{
    const QString ext = WithoutDot(extension);
    if (ext.isEmpty())
        return QString();
    const QMimeDatabase db;
    const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("file.") + ext);
    if (!types.isEmpty() && !types.first().isDefault())
        return types.first().name();
    return QStringLiteral("application/x-tabrix-") + ext.toLower();
}

// Follows extension, type, desktop id, entry file and Exec line in turn; a missing link gives an
// empty text.
QString GetAssociatedProgram(const QString &extension)
{
    const QString ext = WithoutDot(extension);
    if (ext.isEmpty())
        return QString();
    const QString id = DefaultDesktopId(MimeTypeForExtension(ext));
    if (id.isEmpty())
        return QString();
    const QString desktopFile = FindDesktopFile(id);
    if (desktopFile.isEmpty())
        return QString();
    const QString exec = KeyFileValue(ReadLines(desktopFile), QStringLiteral("Desktop Entry"), QStringLiteral("Exec"));
    // The order mirrors WriteDesktopEntry, which quotes the argument first and escapes the value
    // second, so escaping has to come off first.
    return FirstExecArgument(UnescapeDesktopValue(exec));
}

void AssociateExtension(const QString &extension, const QString &programPath)
{
    const QString ext = WithoutDot(extension);
    // \A and \z tie the pattern to the whole text; "$" would also let a final line break through.
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9_+-]+\\z"));
    if (ext.isEmpty() || programPath.isEmpty() || !plain.match(ext).hasMatch())
        return; // an extension that could not stand in a file name or a glob
    const QString mime = MimeTypeForExtension(ext);
    // Also true when an earlier call already installed this private type; the package is then
    // simply written again.
    if (mime.startsWith(QLatin1String("application/x-tabrix-")))
        InstallOwnMimeType(mime, ext);
    // The entry must be on disk before it becomes the default, because a default naming an entry
    // that cannot be found is skipped on lookup.
    const QString id = WriteDesktopEntry(programPath, mime);
    if (!id.isEmpty())
        SetDefaultDesktopId(mime, id);
}

// An empty path is a valid choice: it turns xdg-mime off, so the association files are read and
// written directly.
void SetXdgMimeProgram(const QString &path)
{
    XdgMime().set = true;
    XdgMime().path = path;
}

QString ProgramVersionText() { return QStringLiteral(TABRIX_VERSION); }

quint32 PackVersionText(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    const char *p = bytes.constData();
    quint32 packed = 0;
    int count = 0;
    while (count < 4) {
        char *end = nullptr;
        // Base 0 lets the prefix choose the number system, so "0x10" counts as 16.
        const long value = std::strtol(p, &end, 0);
        if (end == p)
            break;
        // Only the low eight bits are kept, so a part of 300 is stored as 44.
        packed = packed << 8 | (quint32(value) & 0xFF);
        ++count;
        p = end;
        if (*p != '.' && *p != ',')
            break;
        ++p;
    }
    // Must come before the shift below: with no parts it would shift a 32-bit value by 32, which
    // is undefined.
    if (count == 0)
        return 0;
    // Missing parts count as zero at the low end: "3.1" has been packed to 0x0301 and moves up 16
    // bits to 0x03010000.
    return packed << (8 * (4 - count));
}

// Returns the length of the whole value even when *buffer got less, so a caller can notice a cut;
// 0 means there is no such information. Both output pointers may be null.
int GetVersionInfoString(const QString &file, const QString &name, QString *buffer, int bufferSize,
                         quint32 *packed)
{
    if (packed)
        *packed = 0;
    // Only programs built from this source carry a version: the running one.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    const QString asked = QFileInfo(file).canonicalFilePath();
    // Canonical paths resolve links, so the running program is recognised under another name too.
    // The path is empty when the file does not exist.
    if (asked.isEmpty() || asked != self)
        return 0;
    if (name != QLatin1String("FileVersion") && name != QLatin1String("ProductVersion"))
        return 0;
    const QString value = ProgramVersionText();
    if (buffer)
        *buffer = bufferSize > 0 ? value.left(bufferSize - 1) : QString();
    if (packed)
        *packed = PackVersionText(value);
    return int(value.size());
}
