#include "query/queryrunner.h"
#include "query/cancelquerythread.h"
#include "query/connectionloss.h"
#include "query/outcometext.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "dbaccess/directdb.h"
#include "dbaccess/mthreads.h"
#include "dbaccess/querythread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {
// The statements as they pass, for a developer's trace; off unless switched
// on with QT_LOGGING_RULES="tabrix.queryrun.debug=true".
Q_LOGGING_CATEGORY(lcQueryRun, "tabrix.queryrun", QtWarningMsg)

// How long one round of the wait for the workers sleeps between handling
// pending messages.
constexpr unsigned long kWaitSliceMs = 5;
// How often the wait for a job on the worker hands its caller a tick.
constexpr int kTickMs = 25;

QString ThreadIdText(Qt::HANDLE id)
{
    return QString::number(reinterpret_cast<quintptr>(id));
}
} // namespace

// The handles of a statement worker that stay valid after it freed itself.
struct TQueryRunner::WorkerHandles {
    TQueryGoAhead goAhead;
    TQueryWorkerEnd end;
};

// A run whose worker may still be on its way out: its statement list stays
// alive until the worker has ended.
struct TQueryRunner::RetiredRun {
    std::shared_ptr<QStringList> statements;
    TQueryWorkerEnd end;
};

TQueryRunner::TQueryRunner(IQueryRunHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_statements(std::make_shared<QStringList>())
{
    m_resumeTimer = new QTimer(this);
    m_resumeTimer->setSingleShot(true);
    connect(m_resumeTimer, &QTimer::timeout, this, &TQueryRunner::ResumeWorker);
}

TQueryRunner::~TQueryRunner()
{
    if (!WorkersIdle())
        CancelAndWait();
    PruneRetired(true);
}

const QStringList &TQueryRunner::Statements() const
{
    return *m_statements;
}

const QStringList &TQueryRunner::TypedStatements() const
{
    return m_typedStatements;
}

bool TQueryRunner::WorkersIdle() const
{
    const bool workerDone = !m_handles || m_handles->end.HasEnded();
    const bool cancelDone = !m_cancelTask || m_cancelTask->Running() == 0;
    bool retiredDone = true;
    for (const auto &r : m_retired)
        retiredDone = retiredDone && r->end.HasEnded();
    return workerDone && cancelDone && retiredDone;
}

void TQueryRunner::PruneRetired(bool wait)
{
    for (qsizetype i = m_retired.size() - 1; i >= 0; --i) {
        // A retired worker has had its last go-ahead or stopped at the cancel
        // flag: it only has its loop's end left to run.
        while (wait && !m_retired.at(i)->end.HasEnded())
            QThread::msleep(1);
        if (m_retired.at(i)->end.HasEnded())
            m_retired.removeAt(i);
    }
}

void TQueryRunner::FreeStatementLists()
{
    if (m_uiLoopActive || m_starting)
        return; // the loop below on the stack still walks the list
    if (m_active && m_handles && !m_handles->end.HasEnded())
        return; // the worker of the run under way reads the list
    if (m_handles && !m_handles->end.HasEnded())
        m_retired.append(std::make_shared<RetiredRun>(RetiredRun{m_statements, m_handles->end}));
    m_handles.reset();
    m_worker = nullptr;
    m_statements = std::make_shared<QStringList>();
    m_typedStatements.clear();
    m_hasTyped = false;
    PruneRetired(false);
}

void TQueryRunner::Start(const QString &text, const QString &typedText, const TRunOptions &options)
{
    if (m_uiLoopActive || m_starting || m_finishPending || (m_active && m_handles && !m_handles->end.HasEnded()))
        return; // a run is under way
    FreeStatementLists();
    m_options = options;
    m_closing = false;
    m_pendingLost = false;
    const quint64 generation = ++m_generation;
    m_active = true;
    m_activeGeneration = generation;
    m_busyHold = std::make_unique<TConnectionBusyHold>(m_host->RunConnection());

    QPointer<TQueryRunner> alive(this);
    m_starting = true;
    ProcessPendingMessages();
    if (!alive || generation != m_generation)
        return;
    m_starting = false;
    if (m_closing) {
        // The window was closed while messages were handled: nothing runs.
        EndRun();
        return;
    }
    try {
        StartStatements(text, typedText, options);
    } catch (...) {
        Fail(CurrentExceptionText());
    }
}

void TQueryRunner::StartStatements(const QString &text, const QString &typedText, const TRunOptions &options)
{
    const TRunStatements run = CollectRunStatements(text, options.split, options.rewrite);
    *m_statements = run.statements;
    m_hasTyped = !typedText.isEmpty();
    if (m_hasTyped)
        m_typedStatements = CollectRunStatements(typedText, options.split).statements;
    const bool forced = run.splitCount > kMaxWorkerStatements;
    if (forced)
        DebugLog(QStringLiteral("Forcing single threaded model as the number of queries is > 30"));

    if (m_statements->isEmpty()) {
        EndRun();
        return;
    }
    m_formRecordPositions = QList<int>(m_statements->size(), 1);
    m_statementCounter = 1;
    m_currentStatement = 0;

    TDirectDB *db = m_host->RunConnection();
    if (!db) {
        EndRun();
        return;
    }
    if (RunsOnUiThread(run.splitCount, options.multiThreadingType)) {
        m_ranOnWorker = false;
        RunStatementsInUiThread();
        return;
    }
    m_ranOnWorker = true;
    m_worker = new MainQueryThread(db, options.stripComments, m_statements.get());
    m_handles = std::make_unique<WorkerHandles>(WorkerHandles{m_worker->GoAheadHandle(), m_worker->EndHandle()});
    m_worker->Start(); // from here on the worker frees itself
}

void TQueryRunner::RunStatementsInUiThread()
{
    TDirectDB *db = m_host->RunConnection();
    QPointer<TQueryRunner> alive(this);
    m_uiLoopActive = true;
    m_executionThread = QThread::currentThreadId();
    db->ClearCancelFlag();
    const QStringList statements = *m_statements;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        qCDebug(lcQueryRun).noquote() << statements.at(i);
        m_currentStatement = int(i);
        if (db->cancelRequested) {
            DebugLog(QStringLiteral("User has decided to terminate query in stage 1"));
            qCDebug(lcQueryRun) << "Query killed - skipping execution";
            EndRun();
            db->CloseStatement();
            break;
        }
        ProcessPendingMessages();
        if (!alive)
            return;
        if (db->cancelRequested) {
            // A cancel that came while messages were handled: taken before
            // the execution would clear the flag.
            DebugLog(QStringLiteral("User has decided to terminate query in stage 1"));
            EndRun();
            break;
        }
        int status = 2;
        bool lost = false;
        QString failure;
        try {
            db->ExecuteAndNotify(statements.at(i), nullptr, true, &status, m_options.stripComments);
            ProcessPendingMessages();
            if (!alive)
                return;
            lost = HandleOutcome(status);
        } catch (...) {
            failure = CurrentExceptionText();
        }
        if (!alive)
            return;
        if (!failure.isEmpty()) {
            CloseAfterFailure();
            m_uiLoopActive = false;
            Fail(failure);
            return;
        }
        if (m_statementCounter == statements.size() || lost)
            EndRun();
        ++m_statementCounter;
        if (lost && m_host)
            m_host->ConnectionLost();
        if (!m_active)
            break;
    }
    m_uiLoopActive = false;
}

bool TQueryRunner::HandleOutcome(int status)
{
    TDirectDB *db = m_host->RunConnection();
    const QString statement = db->GetCurrentStatement();
    if (m_closing) {
        // The window is going: nothing is shown, the run only stops.
        RunOnConnection([db, status] {
            if (status == 3)
                SQLCancel(db->StatementHandle());
            db->CloseStatement();
        });
        db->cancelRequested = true;
        return false;
    }
    m_host->LogStatementOutcome(statement);
    if (status == 2 || status == 3) {
        m_host->AddHistoryItem(-1, HistoryError);
        if (status == 3) {
            // The driver waits for data no one will send: leave that state, so
            // the statement ends as an error and the connection stays usable.
            RunOnConnection([db] { SQLCancel(db->StatementHandle()); });
            m_host->AppendOutputLine(NeedDataLine());
            DebugLog(QStringLiteral("The statement asked for data at execution: ") + statement);
        }
    } else {
        m_host->ShowStatementResult(status);
    }
    if (status == 2)
        DebugLog(QStringLiteral("Last query resulted in an error. ") + db->GetErrorListText(true));
    // The statement's cursor is closed before the next statement: whatever
    // its results still hold, drained or cancelled by the close, can never
    // show up as another statement's result.
    bool lost = false;
    RunOnConnection([db, status, &lost] {
        db->CloseStatement();
        lost = status == 2 && HasLostConnection(db);
    });
    if (lost)
        db->cancelRequested = true;
    return lost;
}

bool TQueryRunner::RunOnConnection(const std::function<void()> &job, const std::function<void()> &tick)
{
    // A grid fill holds the connection as the run does.
    const TConnectionBusyHold hold(m_host ? m_host->RunConnection() : nullptr);
    const bool onWorker = m_inOutcome && m_handles && !m_uiLoopActive && !m_handles->end.HasEnded()
                          && QThread::currentThreadId() != m_handles->end.ThreadId();
    if (!onWorker) {
        job();
        return false;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    const TQueryWorkerEnd end = m_handles->end;
    QEventLoop loop;
    // Read on this thread only: the worker merely posts the wake-up.
    auto waiting = std::make_shared<QPointer<QEventLoop>>(&loop);
    if (!m_handles->goAhead.Post([&job, done, waiting] {
            job();
            done->store(true, std::memory_order_release);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [waiting] {
                    if (*waiting)
                        (*waiting)->quit();
                },
                Qt::QueuedConnection);
        })) {
        job();
        return false;
    }
    // The job refers to the caller's frame: wait for it to be done, or for
    // the worker to have ended without running it.
    QTimer ticker;
    ticker.setInterval(kTickMs);
    connect(&ticker, &QTimer::timeout, &loop, [&] {
        if (done->load(std::memory_order_acquire) || end.HasEnded()) {
            loop.quit();
            return;
        }
        if (tick)
            tick();
    });
    ticker.start();
    while (!done->load(std::memory_order_acquire) && !end.HasEnded())
        loop.exec();
    return true;
}

void TQueryRunner::OnStatementStarted(int index)
{
    m_currentStatement = index;
}

void TQueryRunner::OnStatementFinished(int status)
{
    if (!m_handles || m_uiLoopActive)
        return; // no worker waits for this outcome
    m_executionThread = m_handles->end.ThreadId();
    QPointer<TQueryRunner> alive(this);
    m_inOutcome = true;
    bool lost = false;
    QString failure;
    try {
        lost = HandleOutcome(status);
    } catch (...) {
        failure = CurrentExceptionText();
    }
    if (!alive)
        return;
    if (!failure.isEmpty())
        CloseAfterFailure(); // on the worker, which still waits
    m_inOutcome = false;
    if (!failure.isEmpty()) {
        Fail(failure);
        return;
    }
    m_pendingLost = lost;
    if (m_closing) {
        ResumeWorker();
        return;
    }
    // The worker has posted and now waits; it goes on after the pause.
    m_resumeTimer->start(m_options.resumePauseMs);
}

void TQueryRunner::ResumeWorker()
{
    m_resumeTimer->stop();
    if (!m_handles)
        return;
    const QString id = ThreadIdText(m_handles->end.ThreadId());
    DebugLog(QStringLiteral("Resuming thread: ") + id);
    m_handles->goAhead.Give();
    DebugLog(QStringLiteral("Thread resumed: ") + id);
    if (!m_closing)
        AfterResume(m_pendingLost);
}

void TQueryRunner::AfterResume(bool lost)
{
    if (m_statementCounter == m_statements->size() || lost)
        EndRun();
    ++m_statementCounter;
    if (lost)
        m_host->ConnectionLost();
}

void TQueryRunner::OnWorkerStopped()
{
    EndRun();
}

void TQueryRunner::EndRun()
{
    if (!m_active)
        return;
    m_active = false;
    m_activeGeneration = 0;
    if (m_cancelsPending > 0) {
        // The statement has ended, but the cancel may still be with the
        // driver, or be replacing the connection: the next run must not
        // start on it before the cancel is back.
        m_finishPending = true;
        return;
    }
    FinishRun();
}

void TQueryRunner::FinishRun()
{
    m_finishPending = false;
    m_busyHold.reset();
    QPointer<TQueryRunner> alive(this);
    m_host->FinishQueryRun();
    if (alive && !m_failure.isEmpty()) {
        const QString text = std::exchange(m_failure, QString());
        m_host->RunFailed(text);
    }
}

QString TQueryRunner::CurrentExceptionText()
{
    try {
        throw;
    } catch (const std::exception &e) {
        const QString text = QString::fromLocal8Bit(e.what());
        return text.isEmpty() ? QStringLiteral("Unknown error") : text;
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void TQueryRunner::CloseAfterFailure()
{
    // The statement whose outcome failed to show still has its cursor.
    TDirectDB *db = m_host->RunConnection();
    if (!db)
        return;
    try {
        RunOnConnection([db] { db->CloseStatement(); });
    } catch (...) {
        DebugLog(QStringLiteral("The statement could not be closed after the error: ") + CurrentExceptionText());
    }
}

void TQueryRunner::Fail(const QString &text)
{
    QString where;
    if (m_currentStatement >= 0 && m_currentStatement < m_statements->size())
        where = QStringLiteral("The run stopped at statement %1 of %2.\n")
                    .arg(m_currentStatement + 1)
                    .arg(m_statements->size());
    DebugLog(QStringLiteral("ERROR: ") + where + text);
    m_failure = where + text;
    m_uiLoopActive = false;
    m_starting = false;
    m_inOutcome = false;
    TDirectDB *db = m_host->RunConnection();
    const bool workerWaits = m_handles && !m_handles->end.HasEnded();
    if (workerWaits && db) {
        // The worker stops at the flag before its next statement (or ends
        // after the last one) once it has its go-ahead.
        db->cancelRequested = true;
        m_pendingLost = false;
        ResumeWorker();
        if (!m_active)
            return;
    }
    if (!workerWaits)
        EndRun();
    if (!m_active && !m_finishPending && !m_failure.isEmpty()) {
        // The run had already ended: nothing else tells the host.
        const QString failure = std::exchange(m_failure, QString());
        m_host->RunFailed(failure);
    }
}

void TQueryRunner::CancelRun()
{
    TDirectDB *db = m_host->RunConnection();
    if (!db)
        return;
    if (!m_cancelTask)
        m_cancelTask = std::make_unique<TCancelQueryThread>(this);
    m_cancelConnection = db;
    m_cancelGeneration = m_activeGeneration.load();
    m_cancelTask->Starting();
    ++m_cancelsPending;
    new ManualThread(m_cancelTask.get());
}

void TQueryRunner::CancelRunningStatement()
{
    const quint64 run = m_cancelGeneration.load();
    if (m_cancelConnection && run != 0 && run == m_activeGeneration.load()) {
        if (m_cancelSentGeneration.exchange(run) != run) {
            m_cancelConnection->Cancel();
            RepeatCancelWhileExecuting(run);
        } else
            DebugLog(QStringLiteral("A cancel was already sent for this run; nothing sent again"));
    } else if (m_cancelConnection) {
        DebugLog(QStringLiteral("Cancel request arrived after its run had ended; nothing sent"));
    }
    // The status text and the cursor belong to the user-interface thread.
    QMetaObject::invokeMethod(this, [this] { CleanUpCancel(); }, Qt::QueuedConnection);
}

void TQueryRunner::RepeatCancelWhileExecuting(quint64 run)
{
    // A cancel is lost when it reaches the driver before the statement does:
    // the worker had looked at the cancel flag just before the Stop and was on
    // its way into the driver, or had entered the call but not yet sent the
    // statement to the server. While this run's statement is still executing
    // the cancel goes out again; once the run ends, or moves on to a fetch
    // (which looks at the flag itself), there is nothing left to send.
    constexpr int kRepeats = 10;
    constexpr auto kPause = std::chrono::milliseconds(500);
    for (int i = 0; i < kRepeats; ++i) {
        std::this_thread::sleep_for(kPause);
        if (run != m_activeGeneration.load())
            return;
        const int state = m_cancelConnection->statementState.load();
        if (state == 0) {
            DebugLog(QStringLiteral("The statement is still executing after the cancel; sending it again"));
            m_cancelConnection->Cancel();
        } else if (state != -1) {
            return;
        }
    }
}

void TQueryRunner::CleanUpCancel()
{
    if (m_cancelsPending > 0)
        --m_cancelsPending;
    m_host->CancelFinished();
    if (m_cancelsPending == 0 && m_finishPending)
        FinishRun();
}

bool TQueryRunner::CancelAndWait()
{
    m_closing = true;
    TDirectDB *db = m_host->RunConnection();
    if (m_uiLoopActive || m_starting) {
        if (db)
            db->cancelRequested = true;
        return false;
    }
    if (m_inOutcome) {
        // An outcome is being shown further down the stack, its fetch perhaps
        // on the worker: stop it, and let the run end by itself.
        if (db) {
            db->cancelRequested = true;
            CancelRun();
        }
        return false;
    }
    const bool workerRunning = m_handles && !m_handles->end.HasEnded();
    if (workerRunning && db) {
        // Set here, on this thread, before the go-ahead below: the worker
        // looks at the flag before its next statement.
        db->cancelRequested = true;
        CancelRun();
    }
    if (m_resumeTimer->isActive())
        ResumeWorker();
    while (!WorkersIdle()) {
        ProcessPendingMessages();
        QThread::msleep(kWaitSliceMs);
    }
    PruneRetired(true);
    // Every cancel thread has returned; their reports may still be queued.
    m_cancelsPending = 0;
    EndRun();
    if (m_finishPending)
        FinishRun();
    m_closing = false;
    return true;
}
