#pragma once
#include <QString>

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

// Starts this program on the task's script, detached; false with *error when
// it could not be started.
bool RunTaskNow(const QString &scriptFile, QString *error);
