/*
 * Keeps each scheduled task as a ".job" text file in the data folder and mirrors its triggers as
 * lines in the user's crontab. A change loads the item, builds its new lines, swaps them into the
 * crontab and only then saves the file, so that a failure at either step can be undone. Lines are
 * recognised by a tag at their end, made from the task's name and working directory; both must be
 * known to find them again. Status is not stored but worked out from a lock file and the crontab.
 * Failures return false and leave their text in m_message.
 */
#include "automation/wintaskscheduler.h"

#include "app/datafolder.h"
#include "app/settingsstore.h"
#include "automation/cronexpression.h"
#include "automation/initext.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSaveFile>

#include <pwd.h>
#include <unistd.h>

namespace {
// LoadItem() and SaveItem() must use the same section, or saved values read back as defaults.
const char *const kSection = "WorkItem";

// Quotes a value for the shell. Only the single quote is special inside single quotes, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
QString Quote(const QString &value)
{
    QString q = value;
    q.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Eight hex digits stand for the folder in a tag, which keeps its length fixed and free of spaces.
// With another hash or length, lines already in a crontab would no longer be found.
QString FolderHash(const QString &folder)
{
    return QString::fromLatin1(QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
}

// The shell takes the tag as a comment, as it follows a space. "Nightly load" gives "#
// tabrix-task:Nightlyload:" and the folder's eight digits.
QString Tag(const QString &name, const QString &folder)
{
    return QStringLiteral("# tabrix-task:") + TWinTaskScheduler::SafeName(name) + QLatin1Char(':') + FolderHash(folder);
}

// Asks the user database first; USER is the fallback for a user id without an entry there.
QString LoginName()
{
    if (const passwd *pw = getpwuid(getuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

// Returns true once the command has ended, whatever its result: callers must test exitCode, which
// is -1 after a crash, and error then holds the trimmed error output. On false, exitCode is not
// set and error says why the command did not start or finish.
bool RunCrontab(const QStringList &extra, const QByteArray &input, QByteArray *out, QString *error, int *exitCode)
{
    // Split like a command line, so the setting may hold arguments too; they come before extra.
    QStringList parts = QProcess::splitCommand(ReadSetting(QStringLiteral("CrontabCommand"), QStringLiteral("crontab")));
    if (parts.isEmpty())
        parts << QStringLiteral("crontab");
    const QString program = parts.takeFirst();
    QProcess process;
    process.start(program, parts + extra);
    if (!process.waitForStarted(30000)) {
        *error = QStringLiteral("The crontab command \"%1\" cannot be started: %2").arg(program, process.errorString());
        return false;
    }
    process.write(input);
    // "crontab -" reads until its input ends, so without this it would wait until the time-out
    // below.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        *error = QStringLiteral("The crontab command \"%1\" did not finish.").arg(program);
        return false;
    }
    *out = process.readAllStandardOutput();
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    *error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return true;
}
} // namespace

// Run before every save, so the folder need not exist beforehand; only its owner can open it.
void TWinTaskScheduler::Initialize()
{
    QDir().mkpath(JobsFolder());
    QFile::setPermissions(JobsFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Returns false so that callers can store the message and leave in one statement.
bool TWinTaskScheduler::Fail(const QString &message)
{
    m_message = message;
    return false;
}

QString TWinTaskScheduler::JobsFolder()
{
    return GetDataFolder() + QStringLiteral("ScheduledJobs/");
}

// Keeps only ASCII letters and digits, so the result fits a file name and a crontab tag. "Load #2"
// becomes "Load2" and a name without such characters becomes empty. Different names can meet: "a
// b" and "ab" share one job file, which is why the full name is stored inside it.
QString TWinTaskScheduler::SafeName(const QString &name)
{
    QString safe;
    for (QChar c : name) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            safe += c;
    }
    return safe;
}

// GetWorkItemInfo() reads a held lock on this file as a running task.
QString TWinTaskScheduler::LockFileName(const QString &name)
{
    return JobsFolder() + SafeName(name) + QStringLiteral(".lock");
}

// Fills the stored fields and leaves params untouched when the file cannot be opened. taskName
// receives the full name, which may differ from the one asked for. An empty short name is refused,
// as it would otherwise open a file called just ".job".
bool TWinTaskScheduler::LoadItem(const QString &name, TTaskParams *params, QString *taskName)
{
    QFile file(JobsFolder() + SafeName(name) + QStringLiteral(".job"));
    if (SafeName(name).isEmpty() || !file.open(QIODevice::ReadOnly))
        return Fail(QStringLiteral("The work item %1 cannot be opened.").arg(name));
    TIniText ini;
    ini.Parse(QString::fromUtf8(file.readAll()));
    const QString s = QLatin1String(kSection);
    if (taskName)
        *taskName = ini.Read(s, QStringLiteral("Name"));
    params->application = ini.Read(s, QStringLiteral("Application"));
    params->parameters = ini.Read(s, QStringLiteral("Parameters"));
    params->workingDirectory = ini.Read(s, QStringLiteral("WorkingDirectory"));
    params->comment = ini.Read(s, QStringLiteral("Comment"));
    params->creator = ini.Read(s, QStringLiteral("Creator"));
    // Skipping empty parts turns an empty value into no triggers instead of one blank trigger.
    params->triggers = ini.Read(s, QStringLiteral("Triggers")).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    params->enabled = ini.Read(s, QStringLiteral("Enabled"), QStringLiteral("1")) != QLatin1String("0");
    // The default is 0xFFFFFFFF, which CrontabLine() takes as no time limit.
    params->maxRunTime = ini.Read(s, QStringLiteral("MaxRunTime"), QStringLiteral("4294967295")).toUInt();
    params->mostRecentRunTime = QDateTime::fromString(ini.Read(s, QStringLiteral("LastRun")), Qt::ISODate);
    params->exitCode = ini.Read(s, QStringLiteral("ExitCode"), QStringLiteral("4294967295")).toUInt();
    return true;
}

// Writes the item only; the crontab is the business of Commit(). QSaveFile replaces the old file
// at commit(), so a failed write leaves the earlier item whole.
bool TWinTaskScheduler::SaveItem(const QString &name, const TTaskParams &params)
{
    Initialize();
    TIniText ini;
    const QString s = QLatin1String(kSection);
    ini.Write(s, QStringLiteral("Name"), name);
    ini.Write(s, QStringLiteral("Application"), params.application);
    ini.Write(s, QStringLiteral("Parameters"), params.parameters);
    ini.Write(s, QStringLiteral("WorkingDirectory"), params.workingDirectory);
    ini.Write(s, QStringLiteral("Comment"), params.comment);
    ini.Write(s, QStringLiteral("Creator"), params.creator);
    ini.Write(s, QStringLiteral("Triggers"), params.triggers.join(QLatin1Char('|')));
    ini.Write(s, QStringLiteral("Enabled"), params.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    ini.Write(s, QStringLiteral("MaxRunTime"), QString::number(params.maxRunTime));
    ini.Write(s, QStringLiteral("LastRun"), params.mostRecentRunTime.toString(Qt::ISODate));
    ini.Write(s, QStringLiteral("ExitCode"), QString::number(params.exitCode));
    QSaveFile file(JobsFolder() + SafeName(name) + QStringLiteral(".job"));
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        // Set before the content is written, so the text is at no time readable by others.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(ini.Text().toUtf8());
        ok = file.commit();
    }
    if (!ok)
        return Fail(QStringLiteral("The work item %1 cannot be saved: %2").arg(name, file.errorString()));
    return true;
}

// Touches no crontab, since a new item has no triggers. The existence test uses the short name, so
// "a b" is refused while "ab" exists.
bool TWinTaskScheduler::CreateWorkItem(const QString &name)
{
    if (SafeName(name).isEmpty())
        return Fail(QStringLiteral("A work item needs a name with a letter or digit."));
    if (QFile::exists(JobsFolder() + SafeName(name) + QStringLiteral(".job")))
        return Fail(QStringLiteral("A work item named %1 exists already.").arg(name));
    TTaskParams params;
    params.creator = LoginName();
    return SaveItem(name, params);
}

// An empty field means "keep the stored value", so this method cannot clear one. Triggers, limit
// and enabled state in given are ignored; SetSchedule() changes those.
bool TWinTaskScheduler::SetWorkItemInfo(const QString &name, const TTaskParams &given)
{
    TTaskParams params;
    if (!LoadItem(name, &params))
        return false;
    const TTaskParams old = params;
    if (!given.application.isEmpty())
        params.application = given.application;
    if (!given.parameters.isEmpty())
        params.parameters = given.parameters;
    if (!given.comment.isEmpty())
        params.comment = given.comment;
    if (!given.workingDirectory.isEmpty())
        params.workingDirectory = given.workingDirectory;
    return Commit(name, old, params);
}

bool TWinTaskScheduler::Commit(const QString &name, const TTaskParams &old, const TTaskParams &params)
{
    // The crontab first, in one rewrite: a refused line or write leaves the
    // item as it was; an item that cannot be saved puts the crontab back.
    QStringList lines;
    if (!ItemLines(name, params, &lines))
        return false;
    QString previous;
    // Both tags are passed because the folder is part of the tag: after a change of working
    // directory the old lines carry the old one and would stay behind.
    if (!RewriteCrontab({Tag(name, old.workingDirectory), Tag(name, params.workingDirectory)}, lines, &previous))
        return false;
    if (!SaveItem(name, params)) {
        // Kept aside because the RewriteCrontab() call that restores the crontab may overwrite
        // m_message.
        const QString message = m_message;
        RewriteCrontab({}, {}, nullptr, &previous);
        return Fail(message);
    }
    return true;
}

// Checks every trigger before changing anything, so one bad trigger rejects the whole schedule.
// With enabled false the triggers stay in the job file but their crontab lines go. maxRunTime is
// in milliseconds.
bool TWinTaskScheduler::SetSchedule(const QString &name, const QStringList &triggers, bool enabled, quint32 maxRunTime)
{
    TTaskParams params;
    if (!LoadItem(name, &params))
        return false;
    for (const QString &trigger : triggers) {
        QString error;
        if (!TCronExpression().Parse(trigger, &error))
            return Fail(error);
    }
    const TTaskParams old = params;
    params.triggers = triggers;
    params.enabled = enabled;
    params.maxRunTime = maxRunTime;
    return Commit(name, old, params);
}

// Accepts the name with or without ".job". The stored name must match exactly, or asking for "ab"
// would return the item "a b" from the same file; params may already be filled when that test
// fails.
bool TWinTaskScheduler::GetWorkItemInfo(const QString &listedName, TTaskParams *params)
{
    QString name = listedName;
    if (name.endsWith(QLatin1String(".job")))
        name.chop(4);
    QString stored;
    if (!LoadItem(name, params, &stored) || stored != name)
        return Fail(QStringLiteral("The work item %1 cannot be opened.").arg(name));
    params->nextRunTime = QDateTime();
    QLockFile lock(LockFileName(name));
    // Does not wait: failing to get the lock counts as running. A lock that is obtained is given
    // back at once so that the probe does not hold up a run.
    if (!lock.tryLock(0)) {
        params->status = kTaskRunning;
    } else {
        lock.unlock();
        if (params->triggers.isEmpty() || !params->enabled) {
            params->status = kTaskNotScheduled;
        } else {
            QString crontab;
            // Stays 0 when the crontab cannot be read or lacks a line; the call still succeeds.
            params->status = 0;
            if (ReadCrontab(&crontab)) {
                bool all = true;
                for (const QString &trigger : params->triggers) {
                    QString error;
                    // The line is rebuilt and compared as a whole, so a moved program or a changed
                    // environment variable such as LANG also keeps the task from being ready.
                    const QString line = CrontabLine(trigger, name, *params, &error);
                    if (line.isEmpty() || !crontab.split(QLatin1Char('\n')).contains(line))
                        all = false;
                }
                if (all)
                    params->status = kTaskReady;
            }
        }
    }
    // Takes the earliest next run of all triggers, whatever the status: at 01:00, "0 6 * * *" and
    // "30 2 * * *" give 02:30. Triggers that do not parse are passed over.
    if (params->enabled) {
        const QDateTime now = QDateTime::currentDateTime();
        for (const QString &trigger : params->triggers) {
            TCronExpression cron;
            if (!cron.Parse(trigger))
                continue;
            const QDateTime next = cron.NextRun(now);
            if (next.isValid() && (!params->nextRunTime.isValid() || next < params->nextRunTime))
                params->nextRunTime = next;
        }
    }
    return true;
}

// Appends to names without clearing it. Entries are the stored names plus ".job", not the file
// names, though the order follows the files; items without a stored name are left out.
void TWinTaskScheduler::EnumWorkItems(QStringList *names)
{
    const QStringList files = QDir(JobsFolder()).entryList({QStringLiteral("*.job")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        TTaskParams params;
        QString name;
        if (LoadItem(file.chopped(4), &params, &name) && !name.isEmpty())
            names->append(name + QStringLiteral(".job"));
    }
}

// Needs the name as listed, with ".job" and in the same case.
bool TWinTaskScheduler::WorkItemExists(const QString &listedName)
{
    QStringList names;
    EnumWorkItems(&names);
    return names.contains(listedName);
}

// Expects the name without ".job", as SafeName() would turn "Nightly.job" into "Nightlyjob". The
// lines go first, so cron does not keep starting a task whose item is gone; if the file cannot be
// removed, they are put back.
bool TWinTaskScheduler::DeleteWorkItem(const QString &name)
{
    TTaskParams params;
    if (!LoadItem(name, &params))
        return Fail(QStringLiteral("Unable to delete a task: the work item %1 does not exist.").arg(name));
    QString previous;
    if (!RewriteCrontab({Tag(name, params.workingDirectory)}, {}, &previous))
        return false;
    if (!QFile::remove(JobsFolder() + SafeName(name) + QStringLiteral(".job"))) {
        RewriteCrontab({}, {}, nullptr, &previous);
        return Fail(QStringLiteral("Unable to delete the work item %1.").arg(name));
    }
    return true;
}

// Saves without Commit(), since a run changes nothing on the crontab lines. The stored name is
// written back because the caller may know only the short form. An exit code of -1 is kept as
// 4294967295, the same value LoadItem() uses for a missing one.
bool TWinTaskScheduler::RecordRun(const QString &name, const QDateTime &when, int exitCode)
{
    TTaskParams params;
    QString stored;
    if (!LoadItem(name, &params, &stored))
        return false;
    params.mostRecentRunTime = when;
    params.exitCode = quint32(exitCode);
    return SaveItem(stored.isEmpty() ? name : stored, params);
}

QString TWinTaskScheduler::GetStatusText(quint32 status)
{
    switch (status) {
    case kTaskReady:
        return QStringLiteral("Ready");
    case kTaskRunning:
        return QStringLiteral("Running");
    case kTaskNotScheduled:
        return QStringLiteral("Not Scheduled");
    default:
        return QStringLiteral("Unknown");
    }
}

QString TWinTaskScheduler::TaskLogFile(const QString &name)
{
    return GetDataFolder() + QStringLiteral("logs/task-") + SafeName(name) + QStringLiteral(".log");
}

// Builds one crontab line: schedule, change of folder, environment, program with "-a" and the
// script, log redirection, tag. Returns an empty string and sets error when a value cannot stand
// on such a line. The same input must give the same text, because GetWorkItemInfo() looks for the
// exact line.
QString TWinTaskScheduler::CrontabLine(const QString &trigger, const QString &name, const TTaskParams &params, QString *error)
{
    const QString folder = params.workingDirectory;
    const QString dataFolder = GetDataFolder();
    const QString program = GetProgramFolder() + GetProgramFileName();
    QString script = folder;
    if (!script.endsWith(QLatin1Char('/')))
        script += QLatin1Char('/');
    script += params.application;
    QStringList env;
    // Cron starts jobs with a small environment of its own, so the values in force now are written
    // into the line.
    for (const char *var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "ODBCINI", "ODBCSYSINI", "LANG"}) {
        if (qEnvironmentVariableIsSet(var))
            env << QLatin1String(var) + QLatin1Char('=') + Quote(qEnvironmentVariable(var));
    }
    const QStringList paths = QStringList{folder, program, script, dataFolder} + env;
    for (const QString &path : paths) {
        // Quoting does not help here: cron turns a bare "%" into a line break before the shell
        // sees the command, and a real break would end the entry. The log path is covered by the
        // check of the data folder.
        if (path.contains(QLatin1Char('%')) || path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
            *error = QStringLiteral("The path %1 holds \"%\" or a line break and cannot stand on a crontab line.").arg(path);
            return QString();
        }
    }
    QString timeout;
    // Milliseconds are rounded up to whole seconds: 90500 gives (90500 + 999) / 1000 = 91. The
    // wider type keeps the addition from overflowing near the 32-bit limit; 0 and 0xFFFFFFFF mean
    // no limit.
    if (params.maxRunTime != 0xFFFFFFFF && params.maxRunTime != 0)
        timeout = QStringLiteral("timeout %1 ").arg((qulonglong(params.maxRunTime) + 999) / 1000);
    return trigger.simplified() + QStringLiteral(" cd ") + Quote(folder) + QStringLiteral(" && ")
        + (env.isEmpty() ? QString() : env.join(QLatin1Char(' ')) + QLatin1Char(' ')) + QStringLiteral("exec ") + timeout
        + Quote(program) + QStringLiteral(" -a ") + Quote(script) + QStringLiteral(" >>")
        + Quote(TaskLogFile(name))
        + QStringLiteral(" 2>&1 ") + Tag(name, folder);
}

// A user without a crontab counts as an empty one. Other failures must stay errors, or
// RewriteCrontab() would take the text as empty and replace the user's own lines.
bool TWinTaskScheduler::ReadCrontab(QString *text)
{
    QByteArray out;
    QString error;
    int code = 0;
    if (!RunCrontab({QStringLiteral("-l")}, {}, &out, &error, &code))
        return Fail(error);
    if (code != 0) {
        // cron's crontab says "no crontab for <user>"; busybox's says it
        // "can't open" the user's file, which does not exist.
        if (error.contains(QLatin1String("no crontab"), Qt::CaseInsensitive)
            || (error.contains(QLatin1String("can't open")) && error.contains(QLatin1String("No such file")))) {
            text->clear();
            return true;
        }
        return Fail(QStringLiteral("The crontab cannot be read: ") + (error.isEmpty() ? QStringLiteral("exit code %1").arg(code) : error));
    }
    *text = QString::fromUtf8(out);
    return true;
}

// Replaces the user's entire crontab with text, so callers pass the foreign lines along too.
bool TWinTaskScheduler::WriteCrontab(const QString &text)
{
    QByteArray out;
    QString error;
    int code = 0;
    if (!RunCrontab({QStringLiteral("-")}, text.toUtf8(), &out, &error, &code))
        return Fail(error);
    if (code != 0)
        return Fail(QStringLiteral("The crontab was not written: ") + (error.isEmpty() ? QStringLiteral("exit code %1").arg(code) : error));
    return true;
}

// A disabled item succeeds with no lines, which is how its crontab entries get removed.
bool TWinTaskScheduler::ItemLines(const QString &name, const TTaskParams &params, QStringList *lines)
{
    if (!params.enabled)
        return true;
    for (const QString &trigger : params.triggers) {
        QString error;
        const QString line = CrontabLine(trigger, name, params, &error);
        if (line.isEmpty())
            return Fail(error);
        *lines << line;
    }
    return true;
}

// Drops the lines ending in one of the tags and appends the new ones. With replacement set, tags
// and lines are ignored and that text is written as it is, which is how callers undo a change;
// previous receives the text needed for that.
bool TWinTaskScheduler::RewriteCrontab(const QStringList &tags, const QStringList &lines, QString *previous,
                                       const QString *replacement)
{
    // Also creates the data folder, where the lock file goes, and the folder the crontab lines
    // send their output to.
    QDir().mkpath(GetDataFolder() + QStringLiteral("logs"));
    // Held from reading to writing, so two runs of the program cannot overwrite each other's
    // changes.
    QLockFile lock(GetDataFolder() + QStringLiteral("crontab.lock"));
    if (!lock.tryLock(30000))
        return Fail(QStringLiteral("The crontab is locked by another run of the program."));
    if (replacement)
        return WriteCrontab(*replacement);
    QString crontab;
    if (!ReadCrontab(&crontab))
        return false;
    if (previous)
        *previous = crontab;
    // Our lines end in an item's tag; every other line stays as it was.
    QStringList kept;
    const QStringList old = crontab.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty part; only that last part is dropped, while blank
    // lines further up are kept.
    for (qsizetype i = 0; i < old.size(); ++i) {
        const QString &line = old[i];
        if (i == old.size() - 1 && line.isEmpty())
            break; // the final line end
        bool ours = false;
        for (const QString &tag : tags)
            ours = ours || line.endsWith(QLatin1Char(' ') + tag);
        if (!ours)
            kept << line;
    }
    kept += lines;
    // The closing line end is needed, as cron does not accept a last line without one.
    const QString text = kept.isEmpty() ? QString() : kept.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (text == crontab)
        return true;
    return WriteCrontab(text);
}
