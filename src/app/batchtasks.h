#pragma once
#include "app/cmdline.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// One template task of the batch run. It is given a template file that
// exists and returns false when the task failed, with the reason in
// *message; on success *message may hold the run's summary line (what the
// wizard shows at the end), which goes to the output file ("-o").
using TBatchTemplateTask = std::function<bool(const QString &templateFile, QString *message)>;

// The engines that run the command line's templates. An empty hook is a
// feature this build does not have yet: a template given for it is reported
// and counts as a failure.
struct TBatchHooks {
    TBatchTemplateTask Export;     // -x export template (".qet")
    TBatchTemplateTask HtmlExport; // -h HTML export template (".het")
    TBatchTemplateTask SchemaDiff; // -k schema-diff template: the wizard, modally
    TBatchTemplateTask DataDiff;   // -l data-diff template: the wizard, modally
    TBatchTemplateTask TestData;   // -t test-data template (".tdt")
};

// The connection of a script run. The database library supplies it
// (SetBatchConnector at start-up); without one a script cannot run.
class IBatchConnection
{
public:
    virtual ~IBatchConnection() = default;
    virtual bool Connected() const = 0;
    // The driver's error lines of the last failure, tags removed.
    virtual QString ErrorText() const = 0;
    // A line of the run's output file.
    virtual void WriteLog(const QString &text) = 0;
    // Runs every statement of `script` into the output file; returns how many
    // succeeded, `statementCount` how many ran.
    virtual int RunScriptToLog(const QString &script, int *statementCount, QString *resultText,
                               bool stopOnFirstFailure) = 0;
    // Closes the output file: the first failure of a write, flush or close of
    // it, "" when every line reached it.
    virtual QString CloseLog() = 0;
};

// Opens the connection of a script run: a data source with user and password
// (either may be empty), or, with user and password "-1", a connection string;
// the output file receives the connection's log.
using TBatchConnector = std::function<std::unique_ptr<IBatchConnection>(
    const QString &user, const QString &password, const QString &dataSource, const QString &outputFile)>;
void SetBatchConnector(TBatchConnector connector);

// The hooks of this program's engines: those installed at start-up.
TBatchHooks DefaultBatchHooks();
// Installs one engine's hook (`which` names the member, e.g. &TBatchHooks::Export).
void SetBatchHook(TBatchTemplateTask TBatchHooks::*which, TBatchTemplateTask task);

// Outcome of the command-line batch tasks run by the start-up tick.
struct TBatchOutcome {
    bool ScriptRan = false;   // the script run was attempted (query file and a data source or connection string)
    int StatementsRun = 0;
    int FailedStatements = 0; // statements of the script that failed
    // Everything that went wrong: failed statements, missing or unreadable
    // files, templates that failed or cannot run in this build, exceptions.
    int Failures = 0;
    QStringList FailureTexts; // one line per failure other than a failed statement
};

// Runs the batch tasks that the options ask for, in their fixed order: the
// script run (a query file and a data source, with or without a user, or a
// connection string; in a run that closes when done a query file with neither
// is a failure), the export, HTML,
// schema-diff, data-diff and test-data templates, then the usage text.
// Failures are written to the debug log, to the output file ("-o") when one is
// given, and to the standard error stream when no one watches the run.
TBatchOutcome RunBatchTasks(const TCommandLineOptions &options, const TBatchHooks &hooks = DefaultBatchHooks());

// The program's exit code after a batch run that closes when done: the
// number of failures, at most 255 (an exit status keeps only 8 bits).
int BatchExitCode(const TBatchOutcome &outcome);

// The 1-based number of the first line (lines end at LF) holding bytes that
// are not UTF-8; 0 when every byte is.
qsizetype FirstLineNotUtf8(QByteArrayView bytes);

// The lines of a file's bytes, each followed by CR LF: a line ends at LF or
// CR LF, and a CR at the very end of the file is dropped. Bytes already in
// that form come back shared, not copied.
QByteArray LinesWithCrLf(const QByteArray &bytes);
