/*
 * Sorts ODBC type codes into a few broad classes and uses the numeric class to decide whether a
 * type is auto-incrementing. The connection overload wraps FindType in a lookup function and hands
 * it to the other overload, so the rule itself stands in one place and needs no connection.
 */
#include "dbaccess/sqltypeclass.h"
#include "dbaccess/directdb.h"

quint8 GetSQLTypeClass(qint16 sqlType)
{
    switch (sqlType) {
    case 1:   // CHAR
    case 12:  // VARCHAR
    case -1:  // LONGVARCHAR
    case -8:  // WCHAR
    case -9:  // WVARCHAR
    case -10: // WLONGVARCHAR
        return kTypeClassCharacter;
    case 2: // NUMERIC
    case 3: // DECIMAL
    case 4: // INTEGER
    case 5: // SMALLINT
    case 6: // FLOAT
    case 7: // REAL
    case 8: // DOUBLE
    case -5: // BIGINT
    case -6: // TINYINT
        return kTypeClassNumeric;
    case 9:  // DATE (ODBC 2)
    case 10: // TIME (ODBC 2)
    case 11: // TIMESTAMP (ODBC 2)
    case 91: // TYPE_DATE
    case 92: // TYPE_TIME
    case 93: // TYPE_TIMESTAMP
        return kTypeClassDateTime;
    case -7: // BIT
        return kTypeClassBit;
    case -2: // BINARY
    case -3: // VARBINARY
    case -4: // LONGVARBINARY
        return kTypeClassBinary;
    default:
        return kTypeClassOther;
    }
}

bool IsAutoIncrementType(const AutoUniqueLookup &findAutoUnique, qint16 sqlType, const QString &typeName)
{
    if (GetSQLTypeClass(sqlType) != kTypeClassNumeric || !findAutoUnique)
        return false;
    // Three outcomes count as no: no record found, a record with 0, and a record with any value
    // other than 1.
    const std::optional<int> autoUnique = findAutoUnique(sqlType, typeName);
    return autoUnique.has_value() && *autoUnique == 1;
}

bool IsAutoIncrementType(const TDirectDB *connection, qint16 sqlType, const QString &typeName)
{
    if (!connection)
        return false;
    return IsAutoIncrementType(
        [connection](qint16 type, const QString &name) -> std::optional<int> {
            // The record is only read during this call; just its number leaves the lambda, so no
            // pointer into the type list is kept.
            const TSQLTypeInfo *info = connection->FindType(type, name);
            if (!info)
                return std::nullopt;
            return info->autoUnique;
        },
        sqlType, typeName);
}
