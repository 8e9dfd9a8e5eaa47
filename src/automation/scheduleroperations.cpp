/*
 * Takes a task through the steps outside its own object: finding the scripts folder, checking the
 * values, saving the script, registering a work item for it, running it and deleting it. The
 * script's file name comes from the task's safe name, so saving, scheduling and deleting arrive at
 * the same file. `folder` must end in a slash, as GetScriptsFolder returns it, because file names
 * are appended directly. The functions keep no state between calls.
 */
#include "automation/scheduleroperations.h"

#include "app/datafolder.h"
#include "automation/schedtask.h"
#include "automation/taskmanager.h"
#include "automation/wintaskscheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

namespace {
// Date and time are formatted apart because they use different lengths, the short form for the
// date and the long one for the time.
QString FormatRunTime(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), QLocale::LongFormat);
}
} // namespace

// The path is returned even when the folder could not be created, so a caller has to look at
// *error and not at an empty result.
QString GetScriptsFolder(QString *error)
{
    const QString data = GetDataFolder() + QStringLiteral("ScheduledScripts/");
    if (QDir(data).exists())
        return data;
    const QString program = GetProgramFolder() + QStringLiteral("ScheduledScripts/");
    if (QDir(program).exists())
        return program;
    if (!QDir().mkpath(data)) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1.").arg(data);
    } else {
        // Just a newly created folder gets these rights; one that existed before keeps its own.
        QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return data;
}

bool SaveTaskScript(const TSchedTask &task, const QString &folder, QString *error)
{
    // WriteScript has set *error when it returns nothing. Going on would replace a good script
    // with an empty file.
    const QString text = task.WriteScript(error);
    if (text.isEmpty())
        return false;
    return TSchedTask::SaveScriptFile(folder + task.GetScriptFileName(), text, error);
}

bool CreateSchedule(const TSchedTask &task, const QString &folder, QString *error)
{
    TTaskParams params;
    // The work item keeps the full name while the script uses the safe one: "Daily load" becomes
    // an item of that name with "Dailyload.qxf" as application and "Dailyload" as parameter.
    params.application = task.GetScriptFileName();
    params.parameters = task.GetSafeName();
    params.workingDirectory = folder;
    params.comment = QStringLiteral("Scheduled task for ") + task.TaskName;
    TWinTaskScheduler scheduler;
    scheduler.Initialize();
    // The item is filled in only when it could be created. Both steps use the same scheduler
    // object, so its message belongs to whichever failed.
    if (!scheduler.CreateWorkItem(task.TaskName) || !scheduler.SetWorkItemInfo(task.TaskName, params)) {
        if (error)
            *error = scheduler.GetMessage();
        return false;
    }
    return true;
}

// The values come from `params`; the scheduler object just turns the status into words and is not
// asked about the item.
QString ScheduleDetailsText(const QString &taskName, const TTaskParams &params)
{
    TWinTaskScheduler scheduler;
    QStringList lines;
    lines << QStringLiteral("Task name      : ") + taskName;
    lines << QStringLiteral("NT Account name: ") + params.account;
    lines << QStringLiteral("Created by     : ") + params.creator;
    lines << QStringLiteral("Status         : ") + scheduler.GetStatusText(params.status);
    lines << (params.mostRecentRunTime.isValid() ? QStringLiteral("Last ran at    : ") + FormatRunTime(params.mostRecentRunTime)
                                                 : QStringLiteral("Last ran at    : Never"));
    lines << (params.nextRunTime.isValid() ? QStringLiteral("Next run at    : ") + FormatRunTime(params.nextRunTime)
                                           : QStringLiteral("Next ran at    : Not specified"));
    // Printed as a signed 32-bit number, so a value with all 32 bits set shows as -1.
    lines << QStringLiteral("Max run time   : ") + QString::number(qint32(params.maxRunTime)) + QStringLiteral(" (ms)");
    lines << QStringLiteral("Comments       : ") + params.comment;
    if (params.mostRecentRunTime.isValid())
        lines << QStringLiteral("Last result    : ") + QString::number(qint32(params.exitCode));
    return lines.join(QLatin1Char('\n'));
}

// A failed step does not stop the later ones; the messages are collected, one per line. A problem
// in any step, the work item included, makes the result false.
bool DeleteTaskEverywhere(TTaskManager *manager, TSchedTask *task, const QString &folder, QString *error)
{
    QStringList problems;
    TWinTaskScheduler scheduler;
    if (scheduler.WorkItemExists(task->TaskName + QStringLiteral(".job")) && !scheduler.DeleteWorkItem(task->TaskName))
        problems << scheduler.GetMessage();
    const QString script = folder + task->GetScriptFileName();
    if (QFile::exists(script) && !QFile::remove(script))
        problems << QStringLiteral("Cannot delete the task script %1.").arg(script);
    // Comes after the work item and the script because both steps still need the task's name.
    manager->RemoveTask(task);
    QString saveError;
    if (!manager->SaveSettings(&saveError))
        problems << saveError;
    if (error)
        *error = problems.join(QLatin1Char('\n'));
    return problems.isEmpty();
}

// Needs a running event loop in the calling thread, since both the clean-up and the report to
// `ended` depend on the finished signal.
bool RunTaskNow(const QString &scriptFile, QString *error, const QString &logFile, QObject *context,
                std::function<void(int exitCode)> ended)
{
    const QString program = GetProgramFolder() + GetProgramFileName();
    // No parent: closing the window that started the run does not end it.
    auto *run = new QProcess;
    run->setProgram(program);
    run->setArguments({QStringLiteral("-a"), scriptFile});
    run->setWorkingDirectory(QFileInfo(scriptFile).absolutePath());
    run->setStandardInputFile(QProcess::nullDevice());
    if (logFile.isEmpty()) {
        run->setStandardOutputFile(QProcess::nullDevice());
        run->setStandardErrorFile(QProcess::nullDevice());
    } else {
        // QProcess does not create missing folders for its output file.
        QDir().mkpath(QFileInfo(logFile).absolutePath());
        run->setStandardOutputFile(logFile, QIODevice::Append);
        run->setStandardErrorFile(logFile, QIODevice::Append);
    }
    // The process object is its own receiver here, so it is freed after the run whether or not
    // `context` still exists.
    QObject::connect(run, &QProcess::finished, run, &QObject::deleteLater);
    if (ended && context) {
        // Qt drops this connection when `context` is destroyed. After a crash the exit code has no
        // meaning, hence the -1.
        QObject::connect(run, &QProcess::finished, context, [ended](int code, QProcess::ExitStatus status) {
            ended(status == QProcess::NormalExit ? code : -1);
        });
    }
    run->start();
    // Blocks for up to ten seconds. A process that failed to start emits no finished signal, so
    // the object has to be deleted here; if the wait merely ran out, the delete also kills the
    // process.
    if (!run->waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("Cannot start %1 on %2: %3").arg(program, scriptFile, run->errorString());
        delete run;
        return false;
    }
    return true;
}

QString CheckTaskForSave(const TSchedTask &candidate, const TTaskManager *manager)
{
    const QString problem = candidate.CheckValues();
    // The two lookups below are for new tasks; a task already in the list would find itself there.
    if (!problem.isEmpty() || !candidate.IsNew || !manager)
        return problem;
    // Asked before the script test, because an equal name also gives an equal script file and this
    // message is the clearer one.
    if (manager->FindTask(candidate.TaskName))
        return QStringLiteral("A task named \"%1\" exists already.").arg(candidate.TaskName);
    if (const TSchedTask *other = manager->FindSameScript(&candidate))
        return QStringLiteral("The task name \"%1\" gives the same script file (%2) as the task \"%3\". "
                              "Choose a name that differs in its letters or digits.")
            .arg(candidate.TaskName, candidate.GetScriptFileName(), other->TaskName);
    return QString();
}

bool MailSettingsMissing(int emailOption, bool inheritRecipients, const QString &taskRecipient,
                         const QString &smtpHost, const QString &globalRecipients)
{
    if (emailOption == 0)
        return false;
    // Only one source counts: a task that does not inherit and has a blank recipient is reported
    // even when global recipients are set.
    const QString recipients = inheritRecipients ? globalRecipients : taskRecipient;
    return smtpHost.trimmed().isEmpty() || recipients.trimmed().isEmpty();
}
