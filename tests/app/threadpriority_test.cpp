#include "app/threadpriority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {
int OwnNice()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
}
} // namespace

// The step lowers the calling thread alone; the thread that started it keeps
// its priority.
TEST(ThreadPriority, LowersTheCallingThreadOnly)
{
    const int before = OwnNice();
    int inside = 0, after = 0;
    bool lowered = false;
    std::thread worker([&] {
        const int start = OwnNice();
        lowered = LowerCurrentThreadPriority(kReadAheadPriorityStep);
        inside = OwnNice() - start;
        after = LowerCurrentThreadPriority(0) ? OwnNice() - start : -1;
    });
    worker.join();
    EXPECT_TRUE(lowered);
    // At most 19: a thread already near the bottom is lowered as far as it goes.
    EXPECT_EQ(inside, std::min(kReadAheadPriorityStep, 19 - before));
    EXPECT_EQ(after, inside); // no step, no change
    EXPECT_EQ(OwnNice(), before);
}
