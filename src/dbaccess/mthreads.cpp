#include "dbaccess/mthreads.h"
#include "app/debuglog.h"

#include <exception>
#include <thread>

std::atomic<int> ManualThread::s_live{0};

ManualThread::ManualThread(ManualThreadTask *task)
    : task(task)
{
    ++s_live;
    // The last thing the constructor does: from here on the object belongs
    // to its thread, which may free it at any moment.
    std::thread([this] {
        Execute();
        delete this;
    }).detach();
}

ManualThread::~ManualThread()
{
    --s_live;
}

void ManualThread::Execute()
{
    if (!task)
        return;
    // An exception must not end the program from a thread nobody waits for.
    try {
        task->Execute();
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("A background task failed: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        DebugLog(QStringLiteral("A background task failed."));
    }
}

int ManualThread::LiveCount()
{
    return s_live;
}
