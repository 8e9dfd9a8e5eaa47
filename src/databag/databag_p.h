// Name quoting and value type tests that the writing and reading of a DataBag
// (databag.cpp) and its load into a table (databagload.cpp) share.
#pragma once

#include "dbaccess/directdb.h"

#include <QString>

#include <sql.h>

namespace {

// One name part in the connection's quotes, never split at a dot.
inline QString QuotePart(const TDirectDB *db, const QString &part)
{
    const QString q = db ? db->identifierQuote : QString();
    if (q.trimmed().isEmpty())
        return part;
    QString inner = part;
    inner.replace(q, q + q);
    return q + inner + q;
}

inline QString QuotedQualified(const TDirectDB *db, const QString &owner, const QString &name)
{
    if (owner.trimmed().isEmpty())
        return QuotePart(db, name);
    return QuotePart(db, owner) + QLatin1Char('.') + QuotePart(db, name);
}

inline bool IsBinaryType(qint16 t)
{
    return t == SQL_BINARY || t == SQL_VARBINARY || t == SQL_LONGVARBINARY;
}

inline bool IsPostgres(const QString &dbmsName)
{
    return dbmsName.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
}

inline bool IsSqlite(const QString &dbmsName)
{
    return dbmsName.contains(QLatin1String("SQLite"), Qt::CaseInsensitive);
}

inline bool IsFloatType(qint16 t)
{
    return t == SQL_FLOAT || t == SQL_REAL || t == SQL_DOUBLE;
}

} // namespace
