#include "app/runstatus.h"

TRunStatus *GetStopRequestedFlag()
{
    static TRunStatus *status = new TRunStatus; // lives until the process ends
    return status;
}
