#pragma once

// Gives the test-data switch (-t) of a run with windows its engine: the
// template runs on a worker thread while a window shows the table, the
// progress and the count, with Cancel; the run ends with the wizard's last
// word in that window, which stays until the user closes it. A run that no
// person watches keeps the engine on the calling thread.
void InstallBatchTestDataWindow();
