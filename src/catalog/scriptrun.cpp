#include "catalog/scriptrun.h"

#include "app/debuglog.h"
#include "app/sqltext.h"
#include "dbaccess/directdb.h"

int RunScriptStatements(TDirectDB *connection, const QString &script, bool stopOnFailure, bool stripTags,
                        const std::function<void(const QString &errors)> &onFailure)
{
    QString rest = script;
    int failures = 0;
    for (;;) {
        const qsizetype before = rest.size();
        const QString statement = CutFirstStatementByLineW(rest, false);
        if (statement.trimmed().isEmpty()) {
            // Only blanks before a terminator line: nothing to send.
            if (rest.trimmed().isEmpty() || rest.size() >= before)
                break;
            continue;
        }
        const bool ran = connection && connection->ExecDirect(statement);
        if (!ran) {
            const QString errors = connection ? connection->GetErrorListText(stripTags)
                                              : QStringLiteral("Database connection not established");
            DebugLog(QStringLiteral("Error: Unable to run SQL query. ") + errors + QStringLiteral("\r\nSQL String is\r\n")
                     + statement);
            ++failures;
            if (onFailure)
                onFailure(errors);
        }
        if (connection)
            connection->CloseStatement();
        if (!ran && stopOnFailure)
            break;
    }
    return failures;
}

QString RunCustomScript(TDirectDB *connection, const QString &script)
{
    QString errors;
    const int failures = RunScriptStatements(connection, StripSqlComments(script), true, false,
                                             [&errors](const QString &text) { errors = text; });
    return failures == 0 ? QStringLiteral("-- Script ran successfully") : QStringLiteral("-- Error: ") + errors;
}
