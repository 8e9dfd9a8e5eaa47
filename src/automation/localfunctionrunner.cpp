/*
 * Runs the calls of a task script one after another: logins, SQL scripts, template-driven exports,
 * imports and comparisons, DataBag loads and status mails. The script entry points parse the whole
 * text first and then hand each call to DispatchFunction, which checks its name and argument count
 * before picking a handler. Handlers share m_connection, so a login has to stand before the calls
 * that need a database. They also share the process-wide message log, whose error count later
 * decides whether a status mail goes out. Target statements of exports take a narrower path that
 * reaches SwitchDatabase directly.
 */
#include "automation/localfunctionrunner.h"

#include "app/safefile.h"
#include "app/debuglog.h"
#include "app/msgmanager.h"
#include "app/scramble.h"
#include "app/settingsstore.h"
#include "app/sqltext.h"
#include "app/startupsettings.h"
#include "app/textutil.h"
#include "automation/taskmailer.h"
#include "compare/batchdatadiff.h"
#include "compare/batchschemadiff.h"
#include "databag/databagexportrun.h"
#include "dbaccess/directdb.h"
#include "query/scriptfile.h"
#include "transfer/batchexport.h"
#include "transfer/targetcalls.h"
#include "transfer/textimport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {
// The sink is created on first use and handed out by reference, so SetTaskStatusSink replaces the
// very object that Status calls. There is no lock around it: Status reads it on the application's
// thread only, so it has to be set from that thread too.
TTaskStatusSink &StatusSink()
{
    static TTaskStatusSink sink;
    return sink;
}

// These texts only label a line of the message log. A line marked as an error does not raise the
// error count by itself; CountError does that in a separate step and RunFailed leaves it out.
const QString kError = QStringLiteral("ERROR");
const QString kInfo = QStringLiteral("INFO");

struct TArity {
    const char *name;
    int count;      // -1: two or five
    bool exactForm; // the message says how many were expected
};

// DispatchFunction looks names up here, with letter case counting. A new task function needs both
// a row here and a branch in the chain of that method: with the row alone, a call passes the
// checks and then does nothing.
const TArity kTaskFunctions[] = {
    {"qzsFunc_AutoLogin", 3, false},      {"qzsFunc_AutoLoginEnc", 3, false},
    {"qzsFunc_AutoTerminate", 0, false},  {"qzsFunc_RunScript", 2, false},
    {"qzsFunc_ExportData", 1, false},     {"qzsFunc_HtmlExport", 1, false},
    {"qzsFunc_ImportText", 1, false},     {"qzsFunc_SchemaDiff", 1, false},
    {"qzsFunc_DataDiff", 1, false},       {"qzsFunc_SendStatusEmail", -1, false},
    {"qzsFunc_ExportDataBag", 5, true},   {"qzsFunc_SwitchDatabase", 1, true},
    {"qzsFunc_OfflineBackup", 6, true},
};

// Calls that only an SQL text expands; a task script passes them over.
bool IsInlineFunction(const QString &name)
{
    return name == QLatin1String("qzsFunc_ReadTextFromFile") || name == QLatin1String("qzsFunc_ReadFromBinaryFile")
        || name == QLatin1String("qzsFunc_ReadFromTextFile") || name == QLatin1String("qzsFunc_RunNQ");
}

// Replaces the output file by one holding `line` (nothing when no file is named).
void WriteOutputLine(const QString &outputFile, const QString &line)
{
    if (outputFile.isEmpty())
        return;
    // A failed write goes to the debug log only, because RunScript, the sole user, counts an error
    // of its own right after each call of this function.
    QString error;
    if (!WriteFileSafely(outputFile, (line + QStringLiteral("\r\n")).toUtf8(), &error))
        DebugLog(error);
}
} // namespace

void SetTaskStatusSink(TTaskStatusSink sink)
{
    StatusSink() = std::move(sink);
}

// Walks the text once as a small state machine and overwrites comment characters in place, so the
// result has the same length and the same line breaks as the input. For example "x -- y" followed
// by a new line becomes "x", five blanks and the same new line. A comment left open is blanked to
// the end of the text.
QString BlankCommentsOutsideQuotes(const QString &text)
{
    QString out = text;
    enum { Plain, Single, Double, Line, Block } state = Plain;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        const QChar next = i + 1 < n ? out.at(i + 1) : QChar();
        switch (state) {
        case Plain:
            if (c == QLatin1Char('\''))
                state = Single;
            else if (c == QLatin1Char('"'))
                state = Double;
            else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
                // Just the first dash is blanked here; the second one is blanked by the Line state
                // in the next round.
                state = Line;
                out[i] = QLatin1Char(' ');
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                state = Block;
                out[i] = QLatin1Char(' ');
                out[++i] = QLatin1Char(' ');
            }
            break;
        case Single:
            if (c == QLatin1Char('\''))
                state = Plain; // a doubled quote closes and opens again
            break;
        case Double:
            if (c == QLatin1Char('"'))
                state = Plain;
            break;
        case Line:
            // The line break ends the comment but is itself kept, so the next statement line does
            // not run into this one.
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                state = Plain;
            else
                out[i] = QLatin1Char(' ');
            break;
        case Block:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                out[i] = QLatin1Char(' ');
                out[++i] = QLatin1Char(' ');
                state = Plain;
            } else if (c != QLatin1Char('\r') && c != QLatin1Char('\n') && c != QLatin1Char('\t')) {
                out[i] = QLatin1Char(' ');
            }
            break;
        }
    }
    return out;
}

TLocalFunctionRunner::TLocalFunctionRunner(QObject *owner) : m_owner(owner) {}

TLocalFunctionRunner::TLocalFunctionRunner(QObject *owner, TDirectDB *connection)
    : m_owner(owner), m_connection(connection)
{
}

// Defined here and not in the header, because destroying the unique_ptr needs the complete
// TDirectDB type, which the header only declares.
TLocalFunctionRunner::~TLocalFunctionRunner() = default;

QString TLocalFunctionRunner::TaskNameOf(const QString &script, bool *found)
{
    static const QString marker = QStringLiteral("-- Task name:");
    QString name = QStringLiteral("No name");
    bool any = false;
    for (const QString &raw : SplitTextLines(script)) {
        const QString line = TrimW(raw);
        // The marker must match exactly, including letter case and its single blank. A later match
        // overwrites an earlier one, and a marker with nothing behind it still counts as found,
        // giving an empty name.
        if (line.startsWith(marker)) {
            name = TrimW(line.mid(marker.size())).left(500);
            any = true;
        }
    }
    if (found)
        *found = any;
    return name;
}

// Used for the failure of a single call. Raising the count matters beyond the log: SendStatusEmail
// chooses by it, and RunTemplate compares it to see whether an engine has already reported its
// failure.
void TLocalFunctionRunner::CountError(const QString &text)
{
    TMessageManager *messages = TMessageManager::GetInstance();
    messages->IncrementErrorCount();
    messages->AddMessage(text, kError);
}

// Records a failure in the runner's own counter and list and leaves the error count of the message
// log alone, so such a failure is seen only by a caller that asks RunFailures. With toMessageLog
// the text also shows up as an error line there.
void TLocalFunctionRunner::RunFailed(const QString &text, bool toMessageLog)
{
    ++m_runFailures;
    m_runFailureTexts.append(text);
    DebugLog(text);
    if (toMessageLog)
        TMessageManager::GetInstance()->AddMessage(text, kError);
}

void TLocalFunctionRunner::Status(const QString &text)
{
    // The banner is a window: a runner on a worker (the DataBag export
    // wizard's) shows nothing.
    QCoreApplication *application = QCoreApplication::instance();
    // Without an application object there is no main thread to compare with, so that case is
    // treated like a worker thread.
    if (!application || QThread::currentThread() != application->thread())
        return;
    if (StatusSink())
        StatusSink()(text);
}

QString TLocalFunctionRunner::RunTaskScript(const QString &script)
{
    bool named = false;
    const QString taskName = TaskNameOf(script, &named);
    if (!named) {
        // The lines themselves may hold passwords of login calls.
        DebugLog(QStringLiteral("Could not find task name in the script. Lines are: ")
                 + QString::number(SplitTextLines(script).size()));
    }
    // The slot is filled before parsing, so the name is already in place when a parse failure adds
    // its line to the message log. A script without a name line sets "No name".
    TMessageManager::GetInstance()->SetSlot(0, taskName);

    TFunctionParser parser;
    QString rest;
    const int count = ParseOrFail(parser, script, &rest);
    if (count < 0)
        return script;
    if (count == 0)
        return script;
    // The flag is tested before each call, so the calls behind qzsFunc_AutoTerminate are left out.
    // It is never cleared again: a runner that has terminated once runs no calls of a later script
    // either.
    for (int i = 0; i < count && !m_terminate; ++i)
        DispatchFunction(parser.GetFunction(i));
    // This text has all calls blanked, including those skipped after a termination request.
    return rest;
}

bool TLocalFunctionRunner::RunTargetStatementCalls(const QString &text, QString *statement, QString *error)
{
    TFunctionParser parser;
    QString rest;
    const int count = parser.ParseScript(text, &rest);
    if (count < 0) {
        *error = QStringLiteral("Unable to parse the calls in the target statement: ") + parser.GetErrorText();
        return false;
    }
    const QString allowed = QStringLiteral("qzsFunc_SwitchDatabase");
    // All calls are checked before the first one runs. With a switch followed by a
    // qzsFunc_RunScript, the text is refused while the connection is still on its old database.
    for (int i = 0; i < count; ++i) {
        const TFunctionHolder &call = parser.GetFunction(i);
        if (call.name != allowed) {
            *error = QStringLiteral("The target statement calls ") + call.name
                     + QStringLiteral(", which an export does not run. Only qzsFunc_SwitchDatabase is allowed.");
            return false;
        }
        if (call.arguments.size() != 1) {
            *error = QStringLiteral("Invalid parameter count for qzsFunc_SwitchDatabase. Exactly 1 parameters were "
                                    "expected.");
            return false;
        }
    }
    // The switches run in the order written, so the last one decides the database. When a later
    // switch fails, the earlier ones stay in effect, and the statement output is not set.
    for (int i = 0; i < count; ++i) {
        const QString database = parser.GetFunction(i).arguments.at(0);
        if (!SwitchDatabase(database)) {
            *error = QStringLiteral("Could not switch current database to '") + database
                     + QStringLiteral("'. Won't be able to execute the export routine");
            return false;
        }
    }
    *statement = count == 0 ? text : rest;
    return true;
}

// A result of 0 is no failure: the script was readable but holds no calls. Callers therefore test
// for a negative count.
int TLocalFunctionRunner::ParseOrFail(TFunctionParser &parser, const QString &script, QString *rest)
{
    const int count = parser.ParseScript(script, rest);
    if (count < 0)
        RunFailed(QStringLiteral("Unable to parse the task script: ") + parser.GetErrorText()
                      + QStringLiteral(". No call of it ran."),
                  true);
    return count;
}

// The result tells only that the script was parsed. Calls that failed are found in the message
// log, and a DataBag load through BagLoaded.
bool TLocalFunctionRunner::RunOnOwnLogin(const QString &script)
{
    TFunctionParser parser;
    QString rest;
    const int count = ParseOrFail(parser, script, &rest);
    if (count < 0)
        return false;
    for (int i = 0; i < count && !m_terminate; ++i) {
        const TFunctionHolder &call = parser.GetFunction(i);
        // Running a login here would make AutoLogin drop the connection the caller passed in and
        // open another in its place.
        if (call.name == QLatin1String("qzsFunc_AutoLogin") || call.name == QLatin1String("qzsFunc_AutoLoginEnc"))
            continue;
        DispatchFunction(call);
    }
    return true;
}

void InstallDataBagExportScripts()
{
    // Each export gets a runner of its own that works on the wizard's connection and ends with the
    // lambda. BagLoaded is returned in place of the result of RunOnOwnLogin, which is true even
    // when the load itself failed. It starts as false, so a script that never reached the load
    // also reports failure.
    SetDataBagScriptRunner([](const TDataBagExportPlan &plan, TDirectDB *target, const TDataBagProgress &progress) {
        TLocalFunctionRunner runner(nullptr, target);
        runner.SetDataBagProgress(progress);
        runner.RunOnOwnLogin(BuildDataBagExportScript(plan, false));
        return runner.BagLoaded();
    });
}

void InstallExportTargetCalls()
{
    // The runner only borrows the target connection, so a database switched here stays switched on
    // it after the runner is gone, ready for the export statement.
    SetTargetCallRunner([](TDirectDB *target, const QString &text, QString *statement, QString *error) {
        TLocalFunctionRunner runner(nullptr, target);
        return runner.RunTargetStatementCalls(text, statement, error);
    });
}

void TLocalFunctionRunner::DispatchFunction(const TFunctionHolder &call)
{
    const QString &name = call.name;
    const TArity *known = nullptr;
    for (const TArity &entry : kTaskFunctions) {
        if (name == QLatin1String(entry.name)) {
            known = &entry;
            break;
        }
    }
    if (!known) {
        // Inline functions are skipped without a message, while a misspelt name or one in the
        // wrong letter case is a counted error. In both cases the script goes on with the next
        // call.
        if (!IsInlineFunction(name))
            CountError(name + QStringLiteral(" is not a task function. Function names are case-sensitive."));
        return;
    }
    const QStringList &a = call.arguments;
    const int n = int(a.size());
    // A negative count stands for the two forms of qzsFunc_SendStatusEmail: 2 or 5 arguments fit,
    // 3 or 4 do not. The handlers below index the list without checks of their own, so nothing may
    // reach them before this test.
    const bool fits = known->count < 0 ? (n == 2 || n == 5) : n == known->count;
    if (!fits) {
        const QString arity = known->count < 0 ? QStringLiteral("2 or 5") : QString::number(known->count);
        if (known->exactForm)
            CountError(QStringLiteral("Invalid parameter count for ") + name + QStringLiteral(". Exactly ") + arity
                       + QStringLiteral(" parameters were expected."));
        else
            CountError(QStringLiteral("Invalid parameter count for ") + name);
        DebugLog(QStringLiteral("Parameter count for ") + name + QStringLiteral(" must be ") + arity
                 + QStringLiteral(". It is ") + QString::number(n) + QStringLiteral(" instead"));
        return;
    }

    if (name == QLatin1String("qzsFunc_AutoLogin"))
        AutoLogin(a[0], a[1], a[2]);
    else if (name == QLatin1String("qzsFunc_AutoLoginEnc"))
        AutoLogin(a[0], a[1], UnscrambleText(a[2]));
    else if (name == QLatin1String("qzsFunc_AutoTerminate"))
        m_terminate = true;
    else if (name == QLatin1String("qzsFunc_RunScript"))
        RunScript(a[0], a[1]);
    else if (name == QLatin1String("qzsFunc_ExportData"))
        RunTemplate(name, a[0], QStringLiteral("Tabrix export template file not found"),
                    QStringLiteral("Exporting data in the background..."));
    else if (name == QLatin1String("qzsFunc_HtmlExport"))
        RunTemplate(name, a[0], QStringLiteral("Tabrix HTML export template file not found"),
                    QStringLiteral("Exporting html data in the background..."));
    else if (name == QLatin1String("qzsFunc_ImportText"))
        RunTemplate(name, a[0], QStringLiteral("Tabrix text import template file not found"),
                    QStringLiteral("Importing data in the background..."));
    else if (name == QLatin1String("qzsFunc_SchemaDiff"))
        RunTemplate(name, a[0], QStringLiteral("DBDiff template file not found"),
                    QStringLiteral("Executing SchemaDiff wizard in the background..."));
    else if (name == QLatin1String("qzsFunc_DataDiff"))
        RunTemplate(name, a[0], QStringLiteral("DBDiff template file not found"),
                    QStringLiteral("Executing DataDiff wizard in the background..."));
    else if (name == QLatin1String("qzsFunc_ExportDataBag"))
        ExportDataBag(a);
    else if (name == QLatin1String("qzsFunc_SwitchDatabase"))
        SwitchDatabase(a[0]);
    else if (name == QLatin1String("qzsFunc_SendStatusEmail"))
        SendStatusEmail(a);
    else if (name == QLatin1String("qzsFunc_OfflineBackup")) {
        Status(QStringLiteral("Exporting data bag in the background..."));
        Status(QString());
        CountError(QStringLiteral("qzsFunc_OfflineBackup made no backup: this program has no offline backup."));
    }
}

// Replaces whatever connection was in use, even if the new login then fails. Later SQL calls thus
// report a missing connection and do not run against the previous database.
void TLocalFunctionRunner::AutoLogin(const QString &dataSource, const QString &user, const QString &password)
{
    // A connection of the runner's own goes; one given by the caller is only replaced.
    m_connection = nullptr;
    // The raw pointer is cleared first because it may point to the very object released here.
    m_ownConnection.reset();
    Status(QStringLiteral("Establishing connection to ") + dataSource);
    // Quiet and without the login dialog, also in a window: a blank user is
    // the data source's own default, not a question to whoever is watching.
    m_ownConnection = std::make_unique<TDirectDB>(nullptr, user, password, dataSource, true, false);
    // The pointer is set even when connecting failed, since the object holds the error text read
    // below. For that reason the other methods test both the pointer and its connected flag.
    m_connection = m_ownConnection.get();
    Status(QString());
    if (m_connection->connected)
        TMessageManager::GetInstance()->AddMessage(QStringLiteral("Connected to database"), kInfo);
    else
        CountError(QStringLiteral("Unable to establish connection to database. ")
                   + m_connection->GetErrorListText(true));
}

// Runs the file statement by statement. A failing statement is counted and the next one still
// runs. When the script cannot start at all, the reason is written to the output file in place of
// the results.
void TLocalFunctionRunner::RunScript(const QString &scriptFile, const QString &outputFile)
{
    if (!m_connection || !m_connection->connected) {
        const QString text = QStringLiteral("No connection exist for the database. Cannot run query");
        DebugLog(text);
        WriteOutputLine(outputFile, text);
        CountError(QStringLiteral("qzsFunc_RunScript did not run: there is no connection to a database."));
        return;
    }
    if (!QFileInfo(scriptFile).isFile()) {
        WriteOutputLine(outputFile, QStringLiteral("Script file ") + scriptFile + QStringLiteral(" is not found."));
        CountError(QStringLiteral("qzsFunc_RunScript did not run: script file ") + scriptFile
                   + QStringLiteral(" is not found."));
        return;
    }
    QString script;
    QString readError;
    if (!TScriptFile::Read(scriptFile, &script, nullptr, &readError)) {
        WriteOutputLine(outputFile, readError);
        CountError(QStringLiteral("qzsFunc_RunScript did not run: ") + readError);
        return;
    }
    Status(QStringLiteral("Running SQL script(s) in the background..."));
    // The run's output goes beside the output file and takes its place when
    // the script has run: until then the last run's output stays.
    TSafeFile output(outputFile);
    // If the output file cannot be created, that is counted as an error but the script still runs,
    // just without a log.
    if (!outputFile.isEmpty()) {
        QString createError;
        if (output.Create(&createError))
            m_connection->OpenLogFile(output.TempPath());
        else
            CountError(QStringLiteral("The output file of qzsFunc_RunScript cannot be written: ") + createError);
    }
    const bool parseComments =
        ReadSetting(QStringLiteral("ParseComments"), QStringLiteral("No")) == QLatin1String("Yes");
    TStatementCutter cutter(script, GlobalTermOnNewLine, false, GlobalTermIsCaseSensitive);
    for (;;) {
        const qsizetype before = cutter.Position();
        QString statement = cutter.Next();
        if (statement.isEmpty() && cutter.AtEnd())
            break;
        // Blank pieces between terminators are skipped. If the cutter returned a blank piece
        // without moving forward, the loop stops, as it would otherwise ask for the same piece
        // forever.
        if (TrimW(statement).isEmpty()) {
            if (cutter.Position() == before)
                break;
            continue;
        }
        if (parseComments)
            statement = BlankCommentsOutsideQuotes(statement);
        if (GlobalDebugMode.load(std::memory_order_relaxed))
            DebugLog(QStringLiteral("About to run:\r\n") + statement);
        if (!m_connection->ExecuteToLog(statement))
            CountError(QStringLiteral("Unable to run SQL query: \r\n") + statement + QStringLiteral("\r\nError: ")
                       + m_connection->GetErrorListText(true));
    }
    if (!output.TempPath().isEmpty()) {
        // The log is closed before the commit, and a failed close skips the commit. Both failures
        // add the note on the kept file, which also makes the text non-empty, so a commit that
        // fails without a message is still counted.
        QString closeError = m_connection->CloseLogFile();
        if (closeError.isEmpty() && !output.Commit(&closeError))
            closeError += QStringLiteral("; ") + FileKeptText(outputFile);
        else if (!closeError.isEmpty())
            closeError += QStringLiteral("; ") + FileKeptText(outputFile);
        if (!closeError.isEmpty())
            CountError(QStringLiteral("The output file of qzsFunc_RunScript could not be written: ") + closeError);
    }
    Status(QString());
}

// Shared by the five calls that take a template file. The engines are not given m_connection, so a
// login earlier in the script is not handed on to them.
void TLocalFunctionRunner::RunTemplate(const QString &call, const QString &templateFile, const QString &missingText,
                                       const QString &statusText)
{
    if (!QFileInfo(templateFile).isFile()) {
        DebugLog(missingText);
        CountError(missingText + QStringLiteral(": ") + templateFile);
        return;
    }
    Status(statusText);
    TMessageManager *messages = TMessageManager::GetInstance();
    // The snapshot shows whether the engine counted its own failure. With 3 errors before and 3
    // after a failed run, the error is counted below; with 4 after it, nothing is added.
    const int errorsBefore = messages->GetErrorCount();
    QString error;
    bool ok = false;
    if (call == QLatin1String("qzsFunc_ExportData")) {
        ok = RunExportTemplate(templateFile, &error);
    } else if (call == QLatin1String("qzsFunc_HtmlExport")) {
        ok = RunHtmlExportTemplate(templateFile, &error);
    } else if (call == QLatin1String("qzsFunc_SchemaDiff") || call == QLatin1String("qzsFunc_DataDiff")) {
        // Tells a template that could not be read from a comparison that failed later; only the
        // first gets the extra prefix in its error text.
        bool loaded = false;
        ok = call == QLatin1String("qzsFunc_SchemaDiff") ? RunSchemaDiffTemplate(templateFile, &error, &loaded)
                                                         : RunDataDiffTemplate(templateFile, &error, &loaded);
        if (!loaded) {
            DebugLog(QStringLiteral("Failed to read template file. ") + error);
            error = QStringLiteral("Failed to read template file. ") + error;
        }
    } else if (call == QLatin1String("qzsFunc_ImportText")) {
        // The importer connects with the template's data source, switches to
        // its target database and counts its own failures.
        TTextImporter request;
        ImportWithTemplate(request, m_owner, templateFile);
        error = request.lastError;
        // The importer's last error text is the only sign of failure used here, so an empty text
        // means success.
        ok = error.isEmpty();
    }
    Status(QString());
    // An engine that counted its failure itself is not counted twice.
    if (!ok && messages->GetErrorCount() == errorsBefore)
        CountError(call + QStringLiteral(" failed: ") + (error.isEmpty() ? QStringLiteral("unknown error") : error));
}

// The load uses the runner's current connection, which may be null when no login came before. Each
// call overwrites m_bagLoaded, so BagLoaded speaks for the last load only.
void TLocalFunctionRunner::ExportDataBag(const QStringList &arguments)
{
    Status(QStringLiteral("Exporting data bag in the background..."));
    // The loader counts its own failures ("Unable to read DataBag file",
    // "Unable to export data from DataBag").
    m_bagLoaded = ExportDataBagFunction(m_connection, arguments, m_bagProgress);
    Status(QString());
}

// True means the caller may go on, not that a switch took place: a blank name, a driver without
// catalogs and a database that is already current all give true with an information line. False
// always comes with a counted error.
bool TLocalFunctionRunner::SwitchDatabase(const QString &catalog)
{
    TMessageManager *messages = TMessageManager::GetInstance();
    if (TrimW(catalog).isEmpty()) {
        messages->AddMessage(QStringLiteral("Asked to switch catalog, but the new value is blank."), kInfo);
        return true;
    }
    if (!m_connection || !m_connection->connected) {
        CountError(QStringLiteral("Unable to switch database. There is no connection to a database."));
        return false;
    }
    if (!m_connection->hasCatalogTerm) {
        messages->AddMessage(QStringLiteral("Asked to switch catalog, but it is not supported."), kInfo);
        return true;
    }
    if (m_connection->GetCurrentCatalog().compare(catalog, Qt::CaseInsensitive) == 0) {
        messages->AddMessage(QStringLiteral("Asked to switch catalog, but it is already set to the desired value."),
                             kInfo);
        return true;
    }
    const QString error = m_connection->SetCurrentCatalog(catalog);
    if (!error.isEmpty()) {
        CountError(QStringLiteral("Unable to switch database. ") + error);
        return false;
    }
    // Some drivers accept the attribute and keep their database: a switch
    // that did not happen is no success.
    const QString now = m_connection->GetCurrentCatalog();
    // The check ignores letter case and outer blanks of the requested name: asking for "sales "
    // and ending up on "Sales" is a success.
    if (now.compare(TrimW(catalog), Qt::CaseInsensitive) != 0) {
        CountError(QStringLiteral("Unable to switch database. The driver kept the database ") + now
                   + QStringLiteral("."));
        return false;
    }
    return true;
}

void TLocalFunctionRunner::SendStatusEmail(const QStringList &arguments)
{
    TMessageManager *messages = TMessageManager::GetInstance();
    // Only errors counted up to this moment matter, so the mail call belongs behind the calls it
    // reports on. The count is process-wide and may include errors from before this script.
    const int errors = messages->GetErrorCount();
    const QString option = arguments.at(0);
    // "3" sends in any case, "1" only without errors and "2" only with some; another value sends
    // nothing. With 2 errors counted, "1" stays silent and "2" sends.
    const bool send = option == QLatin1String("3") || (option == QLatin1String("1") && errors == 0)
                      || (option == QLatin1String("2") && errors > 0);
    if (!send)
        return;
    TStatusMail mail;
    mail.attachments = arguments.at(1);
    // The two-argument form leaves recipients and sender empty for SendStatusMail to deal with.
    mail.recipients = arguments.size() == 5 ? arguments.at(2) : QString();
    mail.senderName = arguments.size() == 5 ? arguments.at(3) : QString();
    mail.senderAddress = arguments.size() == 5 ? arguments.at(4) : QString();
    Status(QStringLiteral("Sending status email..."));
    QString error;
    const bool sent = SendStatusMail(mail, &error);
    Status(QString());
    // Kept out of the message log and its error count, so a mail that failed does not change what
    // a later status mail decides.
    if (!sent)
        RunFailed(QStringLiteral("Error occurred while sending message. ") + error, false);
}
