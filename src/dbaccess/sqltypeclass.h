#pragma once
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class TDirectDB;

// Type classes of ODBC SQL data types, used wherever a column is treated by
// its kind of data.
enum SqlTypeClass : quint8 {
    kTypeClassCharacter = 0,
    kTypeClassNumeric = 1,
    kTypeClassDateTime = 2,
    kTypeClassBit = 3,
    kTypeClassBinary = 4,
    kTypeClassOther = 5,
};

// 0 character, 1 numeric, 2 date/time, 3 bit, 4 binary, 5 other.
quint8 GetSQLTypeClass(qint16 sqlType);

// What IsAutoIncrementType asks of a connection: the auto-unique value of the
// type-information record that the connection's FindType picks for the SQL
// type and type name, or nothing when it finds no record.
using AutoUniqueLookup = std::function<std::optional<int>(qint16 sqlType, const QString &typeName)>;

// True only for a numeric type whose type-information record says it is
// auto-unique (1). A type of any other class is answered without a lookup.
bool IsAutoIncrementType(const AutoUniqueLookup &findAutoUnique, qint16 sqlType, const QString &typeName);

// The same with the type list of a connection (TDirectDB::FindType); false
// without a connection.
bool IsAutoIncrementType(const TDirectDB *connection, qint16 sqlType, const QString &typeName);
