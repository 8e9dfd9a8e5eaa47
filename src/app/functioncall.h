#pragma once
#include <QString>
#include <QStringList>

// One call of a task script: `name` + "(" + each argument in double quotes,
// joined by ", " + ")"; without arguments the name and "()". A double quote
// inside an argument is written twice, as the script-function parser reads
// it. `error` is emptied (no argument is refused here).
QString BuildFunctionCall(const QString &name, const QStringList &arguments = {}, QString *error = nullptr);

// Why `text` cannot be a task-script argument (a line break would split the
// call); "" when it can.
QString ScriptArgumentProblem(const QString &text);
