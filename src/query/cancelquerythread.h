#pragma once
#include "dbaccess/mthreads.h"

#include <atomic>

class TQueryRunner;

// The cancel request of a query window, run on a ManualThread of its own so
// that the user-interface thread never waits for the server. One task per
// window, made by the first cancel and reused by every later one; several
// cancels may run it at once.
class TCancelQueryThread : public ManualThreadTask
{
public:
    explicit TCancelQueryThread(TQueryRunner *runner) : m_runner(runner) {}

    // Counts a run that is about to be started on a new ManualThread.
    void Starting() { ++m_running; }
    // Runs of the task that have not returned yet.
    int Running() const { return m_running; }

    void Execute() override;

private:
    TQueryRunner *m_runner; // not owned; waits for Running() to reach 0 before it goes
    std::atomic<int> m_running{0};
};
