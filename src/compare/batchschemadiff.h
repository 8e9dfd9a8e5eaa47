#pragma once

// Gives the command line's schema-diff switch (-k) its engine for runs that
// close when done (-a): the template is loaded, both sides connected and the
// report written without a window; a failure names its reason.
void InstallBatchSchemaDiff();
