#pragma once
#include "query/runstatements.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class MainQueryThread;
class QTimer;
class TConnectionBusyHold;
class TDirectDB;
class TQueryRunner;

// What a run asks of the window it runs for. Called on the user-interface
// thread only.
class IQueryRunHost
{
public:
    virtual ~IQueryRunHost() = default;
    // The connection the statements run on (the window's; its owner is the
    // window, which hands the run its messages 3027, 3037, 3043 and 3047).
    virtual TDirectDB *RunConnection() = 0;
    // A statement succeeded (status 0, or 1 with information): show every
    // result it returned and add its history entry.
    virtual void ShowStatementResult(int status) = 0;
    // One history entry: rows (-1 when none applies) and a THistoryKind.
    virtual void AddHistoryItem(qint64 rows, int kind) = 0;
    // One line of the run's output (text result or Messages).
    virtual void AppendOutputLine(const QString &text) = 0;
    // The end of the run (last outcome, lost connection, cancel).
    virtual void FinishQueryRun() = 0;
    // A statement found the connection lost; the run has ended.
    virtual void ConnectionLost() {}
    // The query log: the statement of an outcome, before it is shown.
    virtual void LogStatementOutcome(const QString &statement) { Q_UNUSED(statement); }
    // The cancel worker is done: its user-interface clean-up.
    virtual void CancelFinished() {}
    // The run stopped on an error of the program's own (not a statement's:
    // a result that could not be shown, say); called after FinishQueryRun
    // with a text that says what failed and why.
    virtual void RunFailed(const QString &text) { Q_UNUSED(text); }
};

// How a run goes.
struct TRunOptions {
    TSplitSettings split;
    bool stripComments = false;  // blank comments before each statement reaches the driver
    int multiThreadingType = 1;  // 0: every statement on the user-interface thread
    std::function<QString(const QString &)> rewrite; // the plug-in's code templates
    int resumePauseMs = 250;     // between an outcome and the worker's go-ahead
};

class TCancelQueryThread;

// One query window's statement runs: splits the script, runs the statements
// one by one on the statement worker (or, for long scripts and by setting,
// on the user-interface thread), takes each outcome from the window's
// message handling and hands the connection back to the worker, and ends the
// run. Also the window's cancel, and the wait for every worker before the
// window frees the connection.
//
// The connection belongs to the worker from its go-ahead until it posts the
// outcome, and to the window from then until the next go-ahead.
class TQueryRunner : public QObject
{
    Q_OBJECT
public:
    explicit TQueryRunner(IQueryRunHost *host, QObject *parent = nullptr);
    // Waits for the workers (see CancelAndWait) when any still runs.
    ~TQueryRunner() override;

    // Splits `text` (and `typedText`, the same text before parameter values
    // were put in, when not empty) and runs the statements. With nothing to
    // run the run ends at once.
    void Start(const QString &text, const QString &typedText, const TRunOptions &options);

    // Message 3047: statement `index` starts.
    void OnStatementStarted(int index);
    // Message 3037 (status 0, 1, 2) and message 3043 (status 3: the driver
    // asked for data at execution, which a run never supplies: an error).
    void OnStatementFinished(int status);
    // Message 3027: the worker stopped at the cancel flag.
    void OnWorkerStopped();

    // Starts a cancel: the cancel worker sets the connection's cancel flag and
    // asks the driver to stop the running statement. Returns at once.
    void CancelRun();
    // Used when the window closes: cancels the run, hands the worker its
    // go-ahead without the pause, and handles pending messages until neither
    // the statement worker nor a cancel worker runs. After it returns nothing
    // of this runner touches the connection. A run on the user-interface
    // thread cannot be waited for from inside itself: returns false then
    // (the run stops at its next statement).
    bool CancelAndWait();

    // ---- the run's state ------------------------------------------------
    bool IsActive() const { return m_active; }
    bool IsUiThreadRunActive() const { return m_uiLoopActive || m_starting; }
    bool WorkersIdle() const;
    const QStringList &Statements() const;
    const QStringList &TypedStatements() const;
    bool HasTypedStatements() const { return m_hasTyped; }
    int CurrentStatement() const { return m_currentStatement; }
    int StatementCounter() const { return m_statementCounter; }
    QList<int> &FormRecordPositions() { return m_formRecordPositions; }
    // The last run went to the statement worker.
    bool RanOnWorker() const { return m_ranOnWorker; }
    // The thread that executed the last run's statements.
    Qt::HANDLE ExecutionThreadId() const { return m_executionThread; }
    // Frees the statement lists of the last run (they stay until the next
    // run otherwise; the result display reads them while it fills).
    void FreeStatementLists();

    // Runs `job`, a piece of work on the connection, where the connection's
    // calls belong at this point of a run: on the statement worker while it
    // waits for its go-ahead (that is, while the window shows an outcome),
    // else at once on this thread. While the worker runs it this thread
    // handles pending events and calls `tick` about every 25 ms. Returns
    // true when the job ran on the worker.
    bool RunOnConnection(const std::function<void()> &job, const std::function<void()> &tick = {});

    // The cancel worker's run (on that worker's thread).
    void CancelRunningStatement();

private:
    struct RetiredRun;

    void RunStatementsInUiThread();
    // Steps of an outcome shared by both runs; returns whether the
    // connection was found lost.
    bool HandleOutcome(int status);
    void ResumeWorker();
    void AfterResume(bool lost);
    void EndRun();
    // The window gets the connection back: the last step of an ended run.
    void FinishRun();
    void PruneRetired(bool wait);
    void RepeatCancelWhileExecuting(quint64 run);
    void CleanUpCancel();
    // An exception stopped part of the run: the run stops (the statements
    // left do not run) and ends, and the host hears why.
    void Fail(const QString &text);
    // Closes the statement whose outcome failed to show.
    void CloseAfterFailure();
    // Start's steps once the connection is the run's.
    void StartStatements(const QString &text, const QString &typedText, const TRunOptions &options);
    // The text of the exception being handled.
    static QString CurrentExceptionText();

    IQueryRunHost *m_host;
    TRunOptions m_options;
    std::shared_ptr<QStringList> m_statements;
    QStringList m_typedStatements;
    bool m_hasTyped = false;
    int m_currentStatement = 0;
    int m_statementCounter = 0;
    QList<int> m_formRecordPositions;
    bool m_active = false;
    bool m_uiLoopActive = false;
    bool m_starting = false; // Start is handling pending messages
    bool m_ranOnWorker = false;
    bool m_closing = false;
    bool m_pendingLost = false;
    bool m_inOutcome = false; // OnStatementFinished is showing an outcome
    QString m_failure; // why the run stopped on an error of its own, until told
    quint64 m_generation = 0;
    // The run that is under way (0 between runs) and the run a cancel request
    // was made for, read by the cancel thread: a request that arrives after
    // its run has ended must not cancel a statement of the next run.
    std::atomic<quint64> m_activeGeneration{0};
    std::atomic<quint64> m_cancelGeneration{0};
    // The run a cancel was last sent for: one cancel per run, since a second
    // one that the server handles late would stop the next statement.
    std::atomic<quint64> m_cancelSentGeneration{0};
    Qt::HANDLE m_executionThread = nullptr;

    // The worker of the current run: it frees itself; the handles stay valid.
    MainQueryThread *m_worker = nullptr;
    struct WorkerHandles;
    std::unique_ptr<WorkerHandles> m_handles;
    QList<std::shared_ptr<RetiredRun>> m_retired;
    QTimer *m_resumeTimer = nullptr;

    std::unique_ptr<TCancelQueryThread> m_cancelTask;
    // Held from the start of a run to its end: calls made outside the run
    // (catalog loads and the like) are refused meanwhile.
    std::unique_ptr<TConnectionBusyHold> m_busyHold;
    TDirectDB *m_cancelConnection = nullptr;
    // Cancel requests whose thread has not reported back yet, and a run that
    // ended meanwhile: it is finished when the last one reports (a cancel
    // that reconnects replaces the connection on its own thread).
    int m_cancelsPending = 0;
    bool m_finishPending = false;
};
