#pragma once
#include <QString>

class TDirectDB;

// A connection's database plug-in: the DBMS-specific settings and queries
// that the catalog model asks for.
class TDBPlugin
{
public:
    virtual ~TDBPlugin() = default;
    // The value of a plug-in setting; "" when the plug-in has none.
    virtual QString GetParameter(const QString &name) const = 0;
    // The query that lists the triggers of a table; "" when there is none.
    virtual QString GetTriggerQuery(const QString &schema, const QString &tableName, TDirectDB *connection) = 0;
    // The query that counts the records of a table; "" when there is none.
    virtual QString GetRecordCountQuery(const QString &schema, const QString &tableName, TDirectDB *connection) = 0;
};
