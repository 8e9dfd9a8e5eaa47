/*
 * Writes a task-script call as text, quoting each argument. BuildFunctionCall lets line breaks
 * through, so ask ScriptArgumentProblem about each argument first.
 */
#include "app/functioncall.h"

QString BuildFunctionCall(const QString &name, const QStringList &arguments, QString *error)
{
    if (error)
        error->clear();
    QStringList quoted;
    quoted.reserve(arguments.size());
    // For the name run, the arguments a"b and c give run("a""b", "c").
    for (const QString &argument : arguments)
        quoted.append(QLatin1Char('"') + QString(argument).replace(QStringLiteral("\""), QStringLiteral("\"\""))
                      + QLatin1Char('"'));
    return name + QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString ScriptArgumentProblem(const QString &text)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return QStringLiteral("it holds a line break");
    return QString();
}
