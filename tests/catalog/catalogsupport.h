#pragma once
// Shared pieces of the catalog model tests: a plug-in with the test's own
// settings and queries, and a table collection listed from a connection.
#include "dbaccess/dbtestsupport.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtablecollection.h"

#include <QHash>

class TestPlugin : public TDBPlugin
{
public:
    QHash<QString, QString> parameters;
    QString triggerQuery;
    QString recordCountQuery;

    QString GetParameter(const QString &name) override { return parameters.value(name); }
    QString GetTriggerQuery(const QString &, const QString &, TDirectDB *, QString *) override { return triggerQuery; }
    QString GetRecordCountQuery(const QString &, const QString &, TDirectDB *, QString *) override
    {
        return recordCountQuery;
    }
};

// The column names of a holder, joined by ", ".
inline QString FieldNames(const TDBTableHolder *holder)
{
    QStringList names;
    if (holder->fields) {
        for (const TDBFields *f : *holder->fields)
            names << f->Name;
    }
    return names.join(QStringLiteral(", "));
}

inline const TDBIndex *IndexNamed(const TDBTableHolder *holder, const QString &name)
{
    return TDirectDB::GetIndexFromList(holder, name);
}

inline const TDBFields *FieldNamed(const TDBTableHolder *holder, const QString &name)
{
    if (!holder->fields)
        return nullptr;
    for (const TDBFields *f : *holder->fields) {
        if (f->Name == name)
            return f;
    }
    return nullptr;
}
