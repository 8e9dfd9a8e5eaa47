#pragma once
#include <QString>
#include <QStringList>

// One call of a task script: `name` + "(" + each argument in double quotes,
// joined by ", " + ")"; without arguments the name and "()". An argument
// holding a double quote cannot be written (it would shift the arguments):
// the result is then empty and `error` names the argument. Callers refuse
// such values first where they can say which field holds them
// (ScriptArgumentProblem).
QString BuildFunctionCall(const QString &name, const QStringList &arguments = {}, QString *error = nullptr);

// Why `text` cannot be a task-script argument (a double quote or a line
// break would end or split the call); "" when it can.
QString ScriptArgumentProblem(const QString &text);
