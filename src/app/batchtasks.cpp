#include "batchtasks.h"

TBatchOutcome RunBatchTasks(const TCommandLineOptions &)
{
    return {};
}
