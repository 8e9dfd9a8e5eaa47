#pragma once
#include <QString>
#include <QStringList>

// One call of a task script: `name` + "(" + each argument in double quotes,
// joined by ", " + ")". Arguments are written as they are: a caller refuses
// those that cannot stand in a script (ScriptArgumentProblem).
QString BuildFunctionCall(const QString &name, const QStringList &arguments);

// Why `text` cannot be a task-script argument (a double quote or a line
// break would end or split the call); "" when it can.
QString ScriptArgumentProblem(const QString &text);
