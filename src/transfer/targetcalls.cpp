/*
 * Holds one runner for the whole process, set and fetched under the same mutex, so that different
 * threads can install and use it.
 */
#include "transfer/targetcalls.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex gTargetCallMutex;
TTargetCallRunner &TargetCallRunner()
{
    static TTargetCallRunner runner;
    return runner;
}
} // namespace

void SetTargetCallRunner(TTargetCallRunner runner)
{
    QMutexLocker lock(&gTargetCallMutex);
    TargetCallRunner() = std::move(runner);
}

TTargetCallRunner GetTargetCallRunner()
{
    QMutexLocker lock(&gTargetCallMutex);
    return TargetCallRunner();
}
