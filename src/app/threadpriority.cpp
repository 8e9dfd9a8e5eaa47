#include "app/threadpriority.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

bool LowerCurrentThreadPriority(int steps)
{
    if (steps <= 0)
        return true;
    // On Linux the nice value belongs to each thread: PRIO_PROCESS with the
    // thread's own id changes that thread alone. Raising it needs no
    // privilege.
    const id_t self = id_t(syscall(SYS_gettid));
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (now == -1 && errno != 0)
        return false;
    return setpriority(PRIO_PROCESS, self, now + steps) == 0;
}
