#pragma once
#include <atomic>

// A piece of work that runs on a ManualThread. The task belongs to whoever
// made it and must outlive every thread that runs it; it can be run again by
// a new ManualThread once the previous one has finished.
//
// A task never touches a window, box or widget from its own thread: it hands
// such work to the user-interface thread (a posted window message, or
// QMetaObject::invokeMethod on an object of that thread). Message boxes
// asked for through the msgbox seam are shown there and waited for.
class ManualThreadTask
{
public:
    virtual ~ManualThreadTask() = default;
    virtual void Execute() = 0;
};

// Runs one task on a thread of its own and frees itself when the task
// returns. Create it with new and keep no reference: the constructor starts
// the thread at once.
class ManualThread
{
public:
    explicit ManualThread(ManualThreadTask *task);
    ManualThread(const ManualThread &) = delete;
    ManualThread &operator=(const ManualThread &) = delete;

    // Thread objects of this class that have not freed themselves yet.
    static int LiveCount();

private:
    ~ManualThread(); // the thread frees the object; the task is not freed
    void Execute();

    ManualThreadTask *task; // not owned
    static std::atomic<int> s_live;
};
