#pragma once
#include <QString>

#include <functional>

class TDirectDB;

// Runs the task-script calls that stand in an export template's target
// statement (a database switch the wizard puts in front of the INSERT) on
// the target connection and gives back the statement without them. False,
// with the reason, when a call is refused or fails; the export then stops
// before any row. The task-script runner installs it at start-up.
using TTargetCallRunner =
    std::function<bool(TDirectDB *target, const QString &text, QString *statement, QString *error)>;
void SetTargetCallRunner(TTargetCallRunner runner);
TTargetCallRunner GetTargetCallRunner();
