#pragma once
#include <QString>

#include <functional>

class QObject;
class TSchedTask;
class TTaskManager;
struct TTaskParams;

// What the scheduler window does with a task, kept out of the window: the
// scripts folder, saving a task's script, its work item, the details text,
// deleting a task everywhere, and starting a run at once.

// Data folder + "ScheduledScripts/" when it exists, else the program
// folder's one when that exists, else the data folder's, created (0700);
// *error is set when it could not be created.
QString GetScriptsFolder(QString *error = nullptr);

// Writes the task's script into `folder` (the task's values checked first).
bool SaveTaskScript(const TSchedTask &task, const QString &folder, QString *error);

// The work item for the task: created, then pointed at its script.
bool CreateSchedule(const TSchedTask &task, const QString &folder, QString *error);

// The details lines of a work item.
QString ScheduleDetailsText(const QString &taskName, const TTaskParams &params);

// Removes the work item (whatever that gives), the script file and the task,
// then saves the task list. False with *error when the list could not be
// saved or the script not deleted; *error also names a schedule failure.
bool DeleteTaskEverywhere(TTaskManager *manager, TSchedTask *task, const QString &folder, QString *error);

// Runs a task's script now as its crontab line does: this program with "-a"
// on the script, in the script's folder, its output appended to `logFile`
// (none: discarded). The run goes on by itself, also after `context` has
// gone; while `context` lives `ended` gets the run's exit code (-1: it did
// not end normally) on its thread. False with *error when it could not
// start.
bool RunTaskNow(const QString &scriptFile, QString *error, const QString &logFile = QString(),
                QObject *context = nullptr, std::function<void(int exitCode)> ended = {});

// Why the task editor cannot accept `candidate` (the task with the dialog's
// values), naming the field; empty when it can. A new task's name must be
// free and must not give the script file of another task ("A-1" beside
// "A 1").
QString CheckTaskForSave(const TSchedTask &candidate, const TTaskManager *manager);

// Whether a task with mail option `emailOption` has nowhere to send its mail:
// no mail server, or no recipient (the global ones when it inherits them,
// else its own).
bool MailSettingsMissing(int emailOption, bool inheritRecipients, const QString &taskRecipient,
                         const QString &smtpHost, const QString &globalRecipients);
