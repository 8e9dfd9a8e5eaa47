#include "querythread.h"
#include "directdb.h"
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
    if (m_semaphore)
        m_semaphore->release();
}

MainQueryThread::MainQueryThread(TDirectDB *connection, bool stripComments, const QStringList *statements)
    : connection(connection)
    , statements(statements)
    , stripComments(stripComments)
    , m_goAhead(std::make_shared<QSemaphore>(0))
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

void MainQueryThread::Start()
{
    if (m_started)
        return;
    m_started = true;
    std::thread([this] {
        const TQueryWorkerEnd end = m_end;
        end.m_state->threadId = QThread::currentThreadId();
        Execute();
        end.m_state->ended = true;
        delete this;
    }).detach();
}

bool MainQueryThread::WaitForGoAhead()
{
    QSemaphore *semaphore = m_goAhead.m_semaphore.get();
    // A window that is gone gives no go-ahead; its connection may be gone
    // with it, so the worker ends without touching it.
    while (!semaphore->tryAcquire(1, kWindowCheckMs)) {
        if (m_hadWindow && m_window.isNull())
            return false;
    }
    return true;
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
