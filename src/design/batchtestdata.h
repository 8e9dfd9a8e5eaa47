#pragma once

// Gives the command line's test-data switch (-t) its engine: the template is
// read and run on the calling thread; the first error of the run is the
// reason of a failure.
void InstallBatchTestData();
