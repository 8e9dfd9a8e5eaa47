#include "dbaccess/connectionkey.h"

#include "dbaccess/connstring.h"
#include "dbaccess/directdb.h"

QString ConnectionKey(const QString &dataSource, bool connectionString)
{
    return connectionString ? ConnectionStringWithoutPassword(dataSource) : dataSource;
}

QString ConnectionKey(const TDirectDB *connection)
{
    if (!connection)
        return QString();
    return ConnectionKey(connection->DataSource(), connection->UsesConnectionString());
}

QString ConnectionUser(const TDirectDB *connection)
{
    if (!connection)
        return QString();
    // "-1" only marks the connection-string mode: the user is the one the
    // driver reports for the session.
    return connection->UsesConnectionString() ? connection->userName : connection->User();
}
