/*
 * Compares an owner name, ignoring case, with PostgreSQL's own schemas: two by whole name, the
 * TOAST and temporary ones by prefix.
 */
#include "catalog/systemschema.h"

bool IsSystemSchema(const QString &owner)
{
    return owner.compare(QStringLiteral("pg_catalog"), Qt::CaseInsensitive) == 0
           || owner.compare(QStringLiteral("information_schema"), Qt::CaseInsensitive) == 0
           || owner.startsWith(QStringLiteral("pg_toast"), Qt::CaseInsensitive)
           || owner.startsWith(QStringLiteral("pg_temp"), Qt::CaseInsensitive);
}
