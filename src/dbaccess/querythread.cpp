/*
 * Runs a list of statements on a detached thread and shares one connection with a window by turns.
 * Start launches the thread; Execute runs a statement and then blocks in WaitForGoAhead, where
 * Post supplies jobs and Give ends the wait. Both sides meet in a shared state guarded by one
 * mutex and one condition variable, which handles keep alive after the worker has deleted itself.
 */
#include "dbaccess/querythread.h"
#include "dbaccess/directdb.h"
#include "app/windowmessage.h"

#include <QLoggingCategory>
#include <QThread>

#include <thread>

namespace {
// The worker's trace (statements, cancel); off unless switched on with
// QT_LOGGING_RULES="tabrix.querythread.debug=true".
Q_LOGGING_CATEGORY(lcQueryThread, "tabrix.querythread", QtWarningMsg)

// While it waits, the worker looks this often whether its window still lives.
constexpr int kWindowCheckMs = 200;
} // namespace

std::atomic<int> MainQueryThread::s_live{0};

void TQueryGoAhead::Give() const
{
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        // A count rather than a flag: two calls made before the worker waits release two waits.
        ++m_state->goAheads;
    }
    m_state->wake.notify_all();
}

bool TQueryGoAhead::Post(std::function<void()> job) const
{
    if (!m_state)
        return false;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->closed)
            return false;
        m_state->jobs.push_back(std::move(job));
    }
    m_state->wake.notify_all();
    return true;
}

MainQueryThread::MainQueryThread(TDirectDB *connection, bool stripComments, const QStringList *statements)
    : connection(connection)
    , statements(statements)
    , stripComments(stripComments)
    , m_goAhead(std::make_shared<TQueryGoAhead::State>())
    , m_end(std::make_shared<TQueryWorkerEnd::State>())
{
    ++s_live;
    if (connection) {
        m_window = connection->Owner();
        m_hadWindow = !m_window.isNull();
    }
}

MainQueryThread::~MainQueryThread()
{
    --s_live;
}

int MainQueryThread::LiveCount()
{
    return s_live;
}

// The object must have been created with new, since the thread finishes with delete this. After
// this call the worker may free itself at any moment, so callers should keep the handles rather
// than the pointer.
void MainQueryThread::Start()
{
    if (m_started)
        return;
    m_started = true;
    std::thread([this] {
        const TQueryWorkerEnd end = m_end;
        const TQueryGoAhead handOver = m_goAhead;
        end.m_state->threadId = QThread::currentThreadId();
        Execute();
        {
            // Calls posted from now on are refused; none is left waiting.
            std::lock_guard lock(handOver.m_state->mutex);
            handOver.m_state->closed = true;
            handOver.m_state->jobs.clear();
        }
        // Set before the delete, so HasEnded can already be true while LiveCount still counts this
        // worker.
        end.m_state->ended = true;
        delete this;
    }).detach();
}

bool MainQueryThread::WaitForGoAhead()
{
    TQueryGoAhead::State &state = *m_goAhead.m_state;
    std::unique_lock lock(state.mutex);
    for (;;) {
        // Queued jobs go first, so a job posted before Give still runs before the next statement
        // takes the connection.
        if (!state.jobs.empty()) {
            std::function<void()> job = std::move(state.jobs.front());
            state.jobs.pop_front();
            // The job runs unlocked; otherwise Post and Give would block the window for as long as
            // the job takes, and a job that itself posts would deadlock.
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        if (state.goAheads > 0) {
            --state.goAheads;
            return true;
        }
        // A window that is gone gives no go-ahead; its connection may be gone
        // with it, so the worker ends without touching it.
        if (!state.wake.wait_for(lock, std::chrono::milliseconds(kWindowCheckMs),
                                 [&state] { return state.goAheads > 0 || !state.jobs.empty(); })) {
            if (m_hadWindow && m_window.isNull())
                return false;
        }
    }
}

void MainQueryThread::Execute()
{
    if (!connection || !statements)
        return;
    connection->ClearCancelFlag();
    for (qsizetype i = 0; i < statements->size(); ++i) {
        const QString statement = statements->at(i);
        qCDebug(lcQueryThread).noquote() << statement;
        if (connection->cancelRequested) {
            qCDebug(lcQueryThread) << "Query killed - skipping execution";
            SendWindowMessage(m_window.data(), 3027, 0, 0);
            return;
        }
        SendWindowMessage(m_window.data(), 3047, i, i);
        if (m_hadWindow && m_window.isNull())
            return;
        int status = 2;
        // Posts 3037 or 3043 as its last use of the connection.
        connection->ExecuteAndNotify(statement, m_window.data(), true, &status, stripComments);
        if (!WaitForGoAhead())
            return;
    }
}
