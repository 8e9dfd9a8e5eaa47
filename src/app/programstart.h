#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// Start-up steps that need no window: the main window takes them, and so does
// a run that closes when done, which makes no window at all.

// The debug switch and the file to open of the command line; in debug mode
// "debug.log" is opened in the data folder with its banner. True in debug mode.
bool StartDebugMode(const QStringList &arguments, QString *fileToOpen);

// Takes ".sql" for this program when no program has it; true when another
// program has it and the setting "AskAssoc" allows asking the user.
bool TakeSqlExtensionWhenFree();

// The "cache" folder, the message log and the configuration object.
void FinishProgramStart();

// The whole run of a program that closes when done ("-a"), without windows:
// settings and start-up values, debug mode, the batch tasks, then the close.
// Returns the program's exit code.
int RunUnattendedProgram(const QStringList &arguments);

// The task-script run of a program that closes when done: given the script
// file, it runs the script headless and returns the failures to add to the
// exit code. The automation part installs it at start-up; without it a task
// script given to "-a" is reported and counts as one failure.
using TUnattendedTaskRun = std::function<int(const QString &scriptFile)>;
void SetUnattendedTaskRun(TUnattendedTaskRun run);
// Whether a file is a task script (".qxf" or ".tabrixscript", either case).
bool IsTaskScriptFile(const QString &fileName);
