#pragma once
#include "automation/functionparser.h"
#include "databag/databag.h"

#include <QString>

#include <functional>
#include <memory>

class QObject;
class TDirectDB;

// Shows (non-empty text) or hides (empty text) the program's status banner
// while a task function works. The window layer installs it; without it
// nothing shows.
using TTaskStatusSink = std::function<void(const QString &text)>;
void SetTaskStatusSink(TTaskStatusSink sink);

// Runs a task script: the calls of the script one after another, each
// logging into the process-wide message log instead of showing dialogs. A
// counted error is an "ERROR" line of the message log and one more in its
// error count; a call's failure never stops the later calls.
class TLocalFunctionRunner
{
public:
    // The runner opens its own connection when the script logs in.
    explicit TLocalFunctionRunner(QObject *owner);
    // SQL calls use `connection` (kept, never released by the runner) until a
    // login call replaces it.
    TLocalFunctionRunner(QObject *owner, TDirectDB *connection);
    ~TLocalFunctionRunner();
    TLocalFunctionRunner(const TLocalFunctionRunner &) = delete;
    TLocalFunctionRunner &operator=(const TLocalFunctionRunner &) = delete;

    // Runs every call of the script in order and returns the script with the
    // calls blanked out; a script that cannot be parsed runs nothing and
    // comes back unchanged.
    QString RunTaskScript(const QString &script);
    void DispatchFunction(const TFunctionHolder &call);
    // The calls in an export template's target statement, on the runner's
    // connection: only qzsFunc_SwitchDatabase may stand there, and any other
    // call refuses the whole text before anything runs. `statement` receives
    // the text without the calls; false, with the reason, when a call is
    // refused, the text cannot be parsed or a switch failed.
    bool RunTargetStatementCalls(const QString &text, QString *statement, QString *error);
    // Runs a script written for the runner's connection, as the DataBag
    // export wizard writes one: its login calls are passed over (the
    // connection is that login's), the other calls run in order. True when
    // the script could be parsed.
    bool RunOnOwnLogin(const QString &script);
    // Where the DataBag load of qzsFunc_ExportDataBag reports its progress.
    void SetDataBagProgress(TDataBagProgress progress) { m_bagProgress = std::move(progress); }
    // qzsFunc_ExportDataBag ran and loaded its bag.
    bool BagLoaded() const { return m_bagLoaded; }

    // qzsFunc_AutoTerminate ran: the calls after it were not run and the
    // caller ends the program.
    bool TerminateRequested() const { return m_terminate; }
    // Failures of the run itself, which the message log does not count: a
    // script that could not be parsed, a status mail that was not sent.
    int RunFailures() const { return m_runFailures; }
    QStringList RunFailureTexts() const { return m_runFailureTexts; }
    TDirectDB *Connection() const { return m_connection; }

    // The task name of a script: the rest of its last line that, trimmed,
    // begins with "-- Task name:" (at most 500 characters), else "No name".
    static QString TaskNameOf(const QString &script, bool *found = nullptr);

private:
    // Parses `script` into `parser`; a script that cannot be parsed is a
    // counted run failure (nothing of it runs) and gives -1.
    int ParseOrFail(TFunctionParser &parser, const QString &script, QString *rest);
    void CountError(const QString &text);
    void RunFailed(const QString &text, bool toMessageLog);
    void Status(const QString &text);
    void AutoLogin(const QString &dataSource, const QString &user, const QString &password);
    void RunScript(const QString &scriptFile, const QString &outputFile);
    void RunTemplate(const QString &call, const QString &templateFile, const QString &missingText,
                     const QString &statusText);
    void ExportDataBag(const QStringList &arguments);
    bool SwitchDatabase(const QString &catalog);
    void SendStatusEmail(const QStringList &arguments);

    QObject *m_owner = nullptr;
    TDirectDB *m_connection = nullptr;
    std::unique_ptr<TDirectDB> m_ownConnection;
    bool m_terminate = false;
    int m_runFailures = 0;
    QStringList m_runFailureTexts;
    TDataBagProgress m_bagProgress;
    bool m_bagLoaded = false;
};

// Lets the export engine run the calls of its templates' target statements
// through this runner (called at start-up).
void InstallExportTargetCalls();
// Lets the DataBag export wizard run its task script through this runner
// (called at start-up).
void InstallDataBagExportScripts();

// The comments of a statement ("--" to the end of the line, "/* */")
// turned into blanks where they stand outside quoted text; a "--" inside
// 'a--b' is data and stays.
QString BlankCommentsOutsideQuotes(const QString &text);
