#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class TDirectDB;

// The window's side of the hand-over: one go-ahead per 3037 or 3043 the
// window received. A go-ahead given before the worker waits is kept, so it is
// never lost. While the worker waits for it, the window may have it run
// calls on the connection (Post): the worker runs them in order on its own
// thread, so that no call that may wait for the driver or the server runs on
// the user-interface thread. The handle stays valid after the worker has
// freed itself, so a window may keep it instead of the worker.
class TQueryGoAhead
{
public:
    TQueryGoAhead() = default;
    void Give() const;
    // Hands `job` to the waiting worker. False, and the job is dropped, when
    // the worker's loop has ended or there is no worker.
    bool Post(std::function<void()> job) const;
    bool IsValid() const { return m_state != nullptr; }

private:
    friend class MainQueryThread;
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        int goAheads = 0;
        bool closed = false;
        std::deque<std::function<void()>> jobs;
    };
    explicit TQueryGoAhead(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

// Tells whether a worker has ended: its loop has returned, so it touches
// neither its connection, nor its statement list, nor its window any more.
// Also the thread it runs on. Stays valid after the worker freed itself.
class TQueryWorkerEnd
{
public:
    TQueryWorkerEnd() = default;
    bool HasEnded() const { return !m_state || m_state->ended; }
    Qt::HANDLE ThreadId() const { return m_state ? m_state->threadId.load() : nullptr; }

private:
    friend class MainQueryThread;
    struct State {
        std::atomic<bool> ended{false};
        std::atomic<Qt::HANDLE> threadId{nullptr};
    };
    explicit TQueryWorkerEnd(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

// Runs the statements of one query run on a connection, one after the other,
// and hands the connection to its owner window after each statement:
//   3047 (sent, wParam = lParam = index) before a statement;
//   3037 (posted, status 0/1/2) or 3043 (posted, 1) when it has returned,
//   by ExecuteAndNotify; then the worker waits for the window's go-ahead,
//   running the connection calls the window posts meanwhile (the fetch of
//   the statement's results);
//   3027 (sent) when it finds the connection's cancel flag set before a
//   statement, after which it ends.
// From its start, or a go-ahead, until it posts, the connection is the
// worker's; from the post until the go-ahead it is the window's.
//
// Created not running; Start() runs it, and from then on the object frees
// itself when its loop ends. A worker that was never started is deleted by
// its creator. Neither the connection nor the statements are freed.
class MainQueryThread
{
public:
    // The window is the connection's owner, taken here (on the user-interface
    // thread). `statements` belongs to the window; its count is read anew
    // before each statement.
    MainQueryThread(TDirectDB *connection, bool stripComments, const QStringList *statements);
    MainQueryThread(const MainQueryThread &) = delete;
    MainQueryThread &operator=(const MainQueryThread &) = delete;
    ~MainQueryThread();

    void Start();
    // The go-ahead after a 3037 or 3043. Only while the worker lives; a
    // window that keeps GoAheadHandle() may give it at any time.
    void GoAhead() const { m_goAhead.Give(); }
    TQueryGoAhead GoAheadHandle() const { return m_goAhead; }
    // Whether the worker has ended, also after it freed itself.
    TQueryWorkerEnd EndHandle() const { return m_end; }

    // Workers of this class that have not freed themselves yet.
    static int LiveCount();

private:
    void Execute();
    bool WaitForGoAhead();

    TDirectDB *connection;             // not owned
    const QStringList *statements;     // not owned
    bool stripComments;
    QPointer<QObject> m_window;
    bool m_hadWindow = false;
    TQueryGoAhead m_goAhead;
    TQueryWorkerEnd m_end;
    bool m_started = false;
    static std::atomic<int> s_live;
};
