#pragma once
#include "cmdline.h"

// Outcome of the command-line batch tasks run by the start-up tick.
struct TBatchOutcome {
    bool ScriptRan = false;  // a query file was run
    int FailedStatements = 0;
};

// Runs the batch tasks that the options ask for, in their fixed order.
TBatchOutcome RunBatchTasks(const TCommandLineOptions &options);
