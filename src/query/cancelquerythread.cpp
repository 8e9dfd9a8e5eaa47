#include "query/cancelquerythread.h"
#include "query/queryrunner.h"

void TCancelQueryThread::Execute()
{
    m_runner->CancelRunningStatement();
    // The last touch of the task and the runner by this thread.
    --m_running;
}
