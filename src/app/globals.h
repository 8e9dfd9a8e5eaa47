#pragma once
#include <QString>

// Process-wide values of the frame.
extern bool GlobalStartupTipPending; // the first query window shows the start-up prompts
extern bool GlobalUpdateCheckDone;   // the update check ran in this process
extern QString FileToOpen;           // file the next query window opens
extern const char *const GlobalNotSupportedMarker; // stored where a driver lacks a catalog function
