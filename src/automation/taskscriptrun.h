#pragma once
#include <QString>

// A task-script file run without windows (a program started with "-a" on
// the file): the message log is cleared and captures the run. Returns the
// counted errors plus the run's own failures (an unreadable file, a script
// that cannot be parsed, a mail not sent), at most 255; those failures are
// also written to the standard error stream.
int RunTaskScriptFile(const QString &scriptFile);

// The same run for a script that has a work item: its lock is held while
// the script runs, then its last run and exit code are recorded.
int RunScheduledScriptFile(const QString &scriptFile);

// Gives "-a <file>.qxf" its run.
void InstallTaskScripts();
