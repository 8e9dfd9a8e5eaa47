#pragma once
#include "databag/databag.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TDirectDB;

// What one load of a DataBag into a table does, as the export wizard builds
// it: optional SQL scripts before and after, the load itself, and the task
// script of the same steps that the wizard shows.
struct TDataBagExportPlan {
    QString bagPath;
    qint64 rowCount = 0;
    QString tableName;  // the target table (owner-qualified where chosen so)
    QString dbmsName;   // of the target
    QString dataSource; // of the target connection
    QString user;
    QString password;
    QString catalog;    // the target's current catalog; blank: none
    QString preScript;  // SQL run before the load; blank: none
    QString postScript; // SQL run after it
    QString preScriptFile;  // where the scripts were saved (WriteScriptFiles)
    QString postScriptFile;
    QDateTime createdOn = QDateTime::currentDateTime();
};

// Why the plan cannot be written as a task script ("" when it can): a name
// or path that holds a line break.
QString CheckDataBagExportPlan(const TDataBagExportPlan &plan);

// Saves the non-blank pre and post scripts to new temporary files that only
// the user may read (0600); false with `error` when one cannot be written.
bool WriteScriptFiles(TDataBagExportPlan *plan, QString *error);
// Deletes the files WriteScriptFiles made.
void RemoveScriptFiles(TDataBagExportPlan *plan);

// The task script of the plan. The password is passed scrambled; with
// `forDisplay` it is left out altogether ("********").
QString BuildDataBagExportScript(const TDataBagExportPlan &plan, bool forDisplay);
// The wizard's summary: the plan's facts and its script (without password).
QString BuildDataBagExportSummary(const TDataBagExportPlan &plan);

// Runs the steps of the plan over `target`: the pre script, the load of the
// bag into the table, the post script. Failures are counted in the message
// log; true when the load ran (whatever the scripts did).
bool RunDataBagExport(const TDataBagExportPlan &plan, TDirectDB *target, const TDataBagProgress &progress);

// Runs the plan's task script (BuildDataBagExportScript) over `target`, the
// connection of the script's login, with the load's progress going to
// `progress`; true when the load ran. The task-script runner installs it at
// start-up and RunDataBagExport then goes through it; without it, as in a
// run of this library alone, RunDataBagExport runs the steps itself.
using TDataBagScriptRunner =
    std::function<bool(const TDataBagExportPlan &plan, TDirectDB *target, const TDataBagProgress &progress)>;
void SetDataBagScriptRunner(TDataBagScriptRunner runner);

// Runs a script file's statements on `db`, each failure counted and logged
// at "ERROR"; the number of failed statements.
int RunScriptFileLogged(TDirectDB *db, const QString &scriptFile);

// The script function "qzsFunc_ExportDataBag" (DataBag file, data source,
// user, password, target table), as a task-script runner calls it: loads the
// bag over `runnerConnection` when there is one, else over a connection of
// its own to the data source. Failures are counted in the message log;
// false when the load did not succeed.
bool ExportDataBagFunction(TDirectDB *runnerConnection, const QStringList &arguments,
                           const TDataBagProgress &progress = {});
