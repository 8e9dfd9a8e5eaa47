#pragma once
#include <QString>

class TDBPlugin;
class TDirectDB;

// The facts of a connection that SQL variables stand for, taken at one call.
struct TLocalVariableValues {
    QString databaseName;
    QString userName;
    QString currentTime;     // ODBC timestamp escape
    QString dsnName;         // the connection key (no password)
    QString queryTerminator;
    int majorVersion = 0;
    int minorVersion = 0;
};

// Replaces SQL variables ("%TabrixVar_CurrentDBName%" and the other facts of
// the current connection, and the two table variables) in SQL text just
// before it is used. Names are matched exactly, letter case included. One
// process-wide object without state: each call takes the values afresh.
class TLocalVariables
{
public:
    static TLocalVariables *GetInstance();

    // The seven connection variables replaced, in this order: database name,
    // user name, current time, data source, query terminator, DBMS major and
    // minor version. The plug-in is accepted for callers that have one and is
    // not used. Without a connection the text comes back unchanged.
    QString Replace(TDirectDB *connection, TDBPlugin *plugin, const QString &text) const;
    // Replace, then "%TabrixVar_FullTableName%" (the name as given) and
    // "%TabrixVar_TableName%" (the name after its first dot).
    QString ReplaceTableVars(TDirectDB *connection, TDBPlugin *plugin, const QString &text,
                             const QString &fullTableName) const;

    // The values of a connection, each asked of it now (the database name of
    // the driver, the version read at connect).
    static TLocalVariableValues ValuesOf(TDirectDB *connection);
    // The connection variables replaced by the given values, in the order above.
    static QString ReplaceValues(const TLocalVariableValues &values, const QString &text);
    // The two table variables replaced.
    static QString ReplaceTableNames(const QString &text, const QString &fullTableName);

private:
    TLocalVariables() = default;
};
