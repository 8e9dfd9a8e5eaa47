/*
 * Runs the load of a DataBag into a table with the SQL scripts around it, and writes the same
 * steps out as script text. CheckDataBagExportPlan judges the texts, then WriteScriptFiles fills
 * in the two script file paths that both the script builder and the run read, so it has to come
 * before them. RunDataBagExport hands the plan to an installed runner or takes the steps itself,
 * ending in ExportDataBagFunction either way it runs them here. The runner is global state behind
 * a mutex. Failures go to the message log and its error count.
 */
#include "databag/databagexportrun.h"

#include "app/debuglog.h"
#include "app/functioncall.h"
#include "app/msgmanager.h"
#include "app/scramble.h"
#include "app/textutil.h"
#include "dbaccess/directdb.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

void CountedError(const QString &text)
{
    DebugLog(text);
    TMessageManager::GetInstance()->IncrementErrorCount();
    TMessageManager::GetInstance()->AddMessage(text, QStringLiteral("ERROR"));
}

// `path` is set only on success and `error` only on failure, so after a failure the plan's path
// stays as empty as RemoveScriptFiles left it.
bool WriteOwnerOnly(const QString &text, QString *path, QString *error)
{
    // A new file of the temporary folder, readable by the user alone.
    const QString candidate = MakeTempFileName();
    QFile f(candidate);
    if (candidate.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("Unable to create a temporary script file");
        return false;
    }
    // Comes before the write, so that the narrower permissions are asked for while the file is
    // still empty.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = text.toUtf8();
    // A successful write may only have filled QFile's buffer; the flush brings out errors such as
    // a full disk while they can still be reported.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        *error = QStringLiteral("Unable to write ") + candidate + QStringLiteral(". Error: ") + f.errorString();
        // The message above is built first because closing clears the error string, and the file
        // is closed before its removal because Windows refuses to delete an open one.
        f.close();
        QFile::remove(candidate);
        return false;
    }
    f.close();
    *path = candidate;
    return true;
}
} // namespace

QString CheckDataBagExportPlan(const TDataBagExportPlan &plan)
{
    // The texts are held by reference, so the table must not outlive `plan`. The SQL scripts are
    // not in it, since the task script names their files and does not contain their text.
    const struct {
        const char *what;
        const QString &text;
    } items[] = {{"The DataBag file name", plan.bagPath}, {"The target table name", plan.tableName},
                 {"The data source name", plan.dataSource}, {"The user name", plan.user},
                 {"The database name", plan.catalog}, {"The password", plan.password}};
    for (const auto &item : items) {
        const QString problem = ScriptArgumentProblem(item.text);
        if (!problem.isEmpty())
            return QLatin1String(item.what) + QStringLiteral(" cannot be used in the export script: ") + problem
                   + QLatin1Char('.');
    }
    return QString();
}

bool WriteScriptFiles(TDataBagExportPlan *plan, QString *error)
{
    // Files of an earlier call go first, so that calling twice with one plan leaves no orphans and
    // a script that is now blank ends with an empty path.
    RemoveScriptFiles(plan);
    if (!plan->preScript.trimmed().isEmpty() && !WriteOwnerOnly(plan->preScript, &plan->preScriptFile, error))
        return false;
    if (!plan->postScript.trimmed().isEmpty() && !WriteOwnerOnly(plan->postScript, &plan->postScriptFile, error)) {
        // The pre script may already be saved by now; removing it means the caller gets both files
        // or none.
        RemoveScriptFiles(plan);
        return false;
    }
    return true;
}

void RemoveScriptFiles(TDataBagExportPlan *plan)
{
    // Clearing each path through its pointer makes a second call do nothing, and the run then
    // skips that script.
    for (QString *file : {&plan->preScriptFile, &plan->postScriptFile}) {
        if (!file->isEmpty())
            QFile::remove(*file);
        file->clear();
    }
}

QString BuildDataBagExportScript(const TDataBagExportPlan &plan, bool forDisplay)
{
    const QString password = forDisplay ? QStringLiteral("********") : ScrambleText(plan.password, 8);
    QString s = QStringLiteral("-- Script created on ") + QLocale().toString(plan.createdOn, QLocale::ShortFormat)
                + kCrLf + kCrLf;
    s += QStringLiteral("-- Following function will establish connection to the database") + kCrLf
         + BuildFunctionCall(QStringLiteral("qzsFunc_AutoLoginEnc"), {plan.dataSource, plan.user, password});
    if (!plan.catalog.trimmed().isEmpty())
        s += kCrLf + kCrLf + QStringLiteral("-- Switch to appropriate database") + kCrLf
             + BuildFunctionCall(QStringLiteral("qzsFunc_SwitchDatabase"), {plan.catalog});
    // The script's text decides whether the step appears, but the call passes the file path, so a
    // plan that has not been through WriteScriptFiles gets a call with an empty path.
    if (!plan.preScript.trimmed().isEmpty())
        s += kCrLf + kCrLf + QStringLiteral("-- Execute Pre-Export scripts") + kCrLf
             + BuildFunctionCall(QStringLiteral("qzsFunc_RunScript"), {plan.preScriptFile, QString()});
    // The password argument is left empty: ExportDataBagFunction uses it only when it has to open
    // a connection of its own, not over the one of the login call above.
    s += kCrLf + kCrLf + QStringLiteral("-- Following function will export Data") + kCrLf
         + BuildFunctionCall(QStringLiteral("qzsFunc_ExportDataBag"),
                             {plan.bagPath, plan.dataSource, plan.user, QString(), plan.tableName});
    if (!plan.postScript.trimmed().isEmpty())
        s += kCrLf + kCrLf + QStringLiteral("-- Execute Post-Export scripts") + kCrLf
             + BuildFunctionCall(QStringLiteral("qzsFunc_RunScript"), {plan.postScriptFile, QString()});
    return s;
}

QString BuildDataBagExportSummary(const TDataBagExportPlan &plan)
{
    QStringList lines;
    lines << QStringLiteral("---------- DataBag Export Summary  ----------")
          << QStringLiteral("Review and click Proceed if satisfied with the values specified for this export.")
          << QString() << QStringLiteral("DataBag File Name:  ") + plan.bagPath
          << QStringLiteral("Total Record Count: ") + QString::number(plan.rowCount)
          << QStringLiteral("Target Table Name:  ") + plan.tableName
          << QStringLiteral("Target Database:    ") + plan.dbmsName << QString() << QString()
          << QStringLiteral("Following script will be executed to run the export routines.")
          << BuildDataBagExportScript(plan, true);
    return lines.join(kCrLf);
}

int RunScriptFileLogged(TDirectDB *db, const QString &scriptFile)
{
    QFile f(scriptFile);
    if (!f.open(QIODevice::ReadOnly)) {
        CountedError(QStringLiteral("Script file ") + scriptFile + QStringLiteral(" is not found."));
        // A script that cannot be opened counts as one failed statement, so the result is not
        // mistaken for success.
        return 1;
    }
    const QString script = QString::fromUtf8(f.readAll());
    TMessageManager::GetInstance()->AddMessage(QStringLiteral("Running SQL script(s) in the background..."),
                                               QStringLiteral("INFO"));
    int count = 0;
    QString results;
    const int succeeded = db->RunScriptToLog(script, &count, &results, false);
    // With 5 statements of which 3 succeeded this gives 2; the message below is then written once
    // for the whole script.
    const int failed = count - succeeded;
    if (failed > 0)
        CountedError(QStringLiteral("Unable to run SQL query: \r\n") + script + QStringLiteral("\r\nError: ")
                     + db->GetErrorListText(true));
    return failed;
}

namespace {
QMutex gScriptRunnerMutex;
TDataBagScriptRunner &ScriptRunner()
{
    // Built on first use, so installing a runner early does not depend on the order in which
    // globals are initialised. Both users hold gScriptRunnerMutex while they touch it.
    static TDataBagScriptRunner runner;
    return runner;
}
} // namespace

void SetDataBagScriptRunner(TDataBagScriptRunner runner)
{
    QMutexLocker lock(&gScriptRunnerMutex);
    ScriptRunner() = std::move(runner);
}

bool RunDataBagExport(const TDataBagExportPlan &plan, TDirectDB *target, const TDataBagProgress &progress)
{
    if (!target || !target->connected) {
        CountedError(QStringLiteral("No connection exist for the database. Cannot run query"));
        return false;
    }
    TDataBagScriptRunner runner;
    {
        // The runner is copied under the lock and called after its release, so a long export does
        // not block SetDataBagScriptRunner, and a runner may call it without a deadlock.
        QMutexLocker lock(&gScriptRunnerMutex);
        runner = ScriptRunner();
    }
    if (runner)
        return runner(plan, target, progress);
    // The result is not looked at: failed statements of the pre script do not stop the load, and
    // the post script below runs even when the load failed.
    if (!plan.preScriptFile.isEmpty())
        RunScriptFileLogged(target, plan.preScriptFile);
    const bool loaded = ExportDataBagFunction(
        target, {plan.bagPath, plan.dataSource, plan.user, QString(), plan.tableName}, progress);
    if (!plan.postScriptFile.isEmpty())
        RunScriptFileLogged(target, plan.postScriptFile);
    return loaded;
}

bool ExportDataBagFunction(TDirectDB *runnerConnection, const QStringList &arguments,
                           const TDataBagProgress &progress)
{
    const QString name = QStringLiteral("qzsFunc_ExportDataBag");
    // Must come before the at() calls below, which require that index 4 exists.
    if (arguments.size() != 5) {
        CountedError(QStringLiteral("Invalid parameter count for ") + name
                     + QStringLiteral(". Exactly 5 parameters were expected."));
        DebugLog(QStringLiteral("Parameter count for ") + name + QStringLiteral(" must be 5. It is ")
                 + QString::number(arguments.size()) + QStringLiteral(" instead"));
        return false;
    }
    TMessageManager::GetInstance()->AddMessage(QStringLiteral("Exporting data bag in the background..."),
                                               QStringLiteral("INFO"));
    TDataBag bag;
    if (!bag.Open(arguments.at(0))) {
        CountedError(QStringLiteral("Unable to read DataBag file ") + arguments.at(0) + QStringLiteral(". ")
                     + bag.GetLastError());
        return false;
    }
    // The runner's connection is passed with `false` and stays the caller's; the other branch
    // opens one and gives it up to the load, which deletes it.
    const bool loaded = runnerConnection && runnerConnection->connected
                            ? bag.LoadIntoTable(progress, runnerConnection, arguments.at(4), false)
                            : bag.LoadIntoDataSource(progress, arguments.at(1), arguments.at(2), arguments.at(3),
                                                     arguments.at(4));
    if (!loaded)
        CountedError(QStringLiteral("Unable to export data from DataBag. ") + bag.GetLastError());
    return loaded;
}
