#pragma once

// Gives the command line's data-diff switch (-l) its engine for runs that
// close when done (-a): the template is loaded, both sides connected and the
// report written without a window; a failure names its reason.
void InstallBatchDataDiff();
