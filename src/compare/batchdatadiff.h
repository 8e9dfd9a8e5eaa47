#pragma once
#include <QString>

// Runs a data-diff template: loads it (both sides connected) and writes its
// report without a window. False with the reason in *error; *loaded (when
// given) says whether the template itself could be loaded.
bool RunDataDiffTemplate(const QString &templateFile, QString *error, bool *loaded = nullptr);

// Gives the command line's data-diff switch (-l) its engine for runs that
// close when done (-a): the template is loaded, both sides connected and the
// report written without a window; a failure names its reason.
void InstallBatchDataDiff();
