/*
 * Loads a stored query, finds or opens a connection for it, runs it and hands back the result as
 * text. Each failure is written to the debug log, sets the error text and returns false with the
 * value left as it was.
 */
#include "automation/namedqueryvalue.h"
#include "app/debuglog.h"
#include "dbaccess/directdb.h"
#include "query/namedquery.h"

#include <memory>

bool RunNamedQueryValue(const QString &name, TDirectDB *caller, const TConnectionFinder &find, QString *value,
                        QString *error)
{
    const TNamedQueryDataHolder query = TNamedQueryManager::Load(name + QStringLiteral(".nsql"));
    if (query.error) {
        DebugLog(QStringLiteral("qzsFunc_RunNQ unable to open named query."));
        *error = QStringLiteral("qzsFunc_RunNQ unable to open named query.");
        return false;
    }
    TDirectDB *connection = find ? find(query.dsn, query.uid) : nullptr;
    // Holds only a connection opened here and closes it on every way out; one given by the finder
    // is merely borrowed.
    std::unique_ptr<TDirectDB> own;
    if (!connection) {
        // A key holding "=" is a connection string, stored without its password.
        if (query.dsn.contains(QLatin1Char('='))) {
            // With the password p, "DRIVER=x;SERVER=y" becomes "DRIVER=x;SERVER=y;PWD=p;". A
            // semicolon already at the end is not doubled.
            QString connectionString = query.dsn;
            if (!query.pwd.isEmpty())
                connectionString += (connectionString.endsWith(QLatin1Char(';')) ? QString() : QStringLiteral(";"))
                                    + QStringLiteral("PWD=") + query.pwd + QLatin1Char(';');
            own = std::make_unique<TDirectDB>(QStringLiteral("-1"), QStringLiteral("-1"), connectionString, QString());
        } else {
            own = std::make_unique<TDirectDB>(query.uid, query.pwd, query.dsn, QString());
        }
        connection = own.get();
    }
    if (!connection->connected) {
        const QString text = connection->GetErrorListText(true);
        DebugLog(QStringLiteral("Unable to named query. ") + query.sql + QStringLiteral(". Error: ") + text);
        *error = QStringLiteral("Unable to run named query. \r\n\r\n") + text;
        return false;
    }
    // The first connection is the one the literals are written for. Without a caller, the query's
    // own connection takes that part too.
    const TNameQueryResult result = TNamedQueryManager::Run(caller ? caller : connection, connection, 1, 0, query);
    if (!result.ok) {
        DebugLog(QStringLiteral("Unable to named query. ") + query.sql + QStringLiteral(". Error: ") + result.error);
        *error = QStringLiteral("Unable to run named query. \r\n\r\n") + result.error;
        return false;
    }
    *value = result.result;
    return true;
}
