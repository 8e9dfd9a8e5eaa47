#include "app/functioncall.h"

QString BuildFunctionCall(const QString &name, const QStringList &arguments, QString *error)
{
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString &argument : arguments) {
        if (argument.contains(QLatin1Char('"'))) {
            if (error)
                *error = QStringLiteral("The value ") + argument
                         + QStringLiteral(" holds a double quote, which a script-function call cannot carry.");
            return QString();
        }
        quoted.append(QLatin1Char('"') + argument + QLatin1Char('"'));
    }
    return name + QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString ScriptArgumentProblem(const QString &text)
{
    if (text.contains(QLatin1Char('"')))
        return QStringLiteral("it holds a double quote");
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return QStringLiteral("it holds a line break");
    return QString();
}
