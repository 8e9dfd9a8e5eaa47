#pragma once
#include <atomic>

// The process-wide stop request: a Stop button sets it, long loops on the
// user-interface thread poll it between rows.
class TRunStatus
{
public:
    std::atomic<bool> StopRequested{false};
};

// The one TRunStatus, created on first use with the flag off.
TRunStatus *GetStopRequestedFlag();
