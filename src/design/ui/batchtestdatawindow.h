#pragma once

// Gives the test-data switch (-t) of a run with windows its engine: the
// template runs on a worker thread while the start-up tick waits in an event
// loop, and the status window shows how many rows are in so far. A run that
// no person watches keeps the engine on the calling thread.
void InstallBatchTestDataWindow();
