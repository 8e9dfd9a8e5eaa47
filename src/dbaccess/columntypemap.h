#pragma once
// The column type a new table of another (or the same) database gets for a
// column it copies: one that keeps every value of the source column. The
// DataBag load, the offline restore, the CREATE TABLE generator of the
// script exports and the transfer's new table all take their types here.
#include "dbaccess/typeinfo.h"

#include <QList>
#include <QString>

class TDirectDB;
struct TDBFields;

// What the target says about its types.
struct TTargetTypes {
    QList<TSQLTypeInfo> types; // the driver's type list, in its order
    // False where a declared numeric or decimal column stores its values as
    // floating point (SQLite): exact numbers then go into text columns.
    bool exactNumerics = true;
    QString dbmsName; // SQL_DBMS_NAME of the target

    static TTargetTypes Of(const TDirectDB &target);
};

// The type text of one column ("numeric(20, 6)", "bool", "varchar(40)"),
// and a note when the type differs in kind from the source's (an exact
// number kept as text), empty otherwise.
struct TMappedColumnType {
    QString text;
    QString note;
};

// The source column: its type name and SQL type, its size (cbPrecision when
// above 0, else fSize) and its scale (ibScale); `sourceDbms` the DBMS it
// comes from (empty: unknown). In this order:
// - from a database of the same DBMS, the column's own type name, with the
//   size the type takes (a numbering type such as serial excepted, whose
//   own default would not follow the copied values);
// - an exact number (numeric, decimal, and integers without an integer type
//   of their size on the target) goes to the target's numeric or decimal
//   type, or, where the target has none or keeps them as floating point, to
//   a character type long enough for every digit, with a note;
// - a type the target lists under the same name (and of the same kind of
//   data) is used as it is, with the size its create parameters ask for;
// - otherwise the target's first type of the same SQL type (one without a
//   time zone before one with), or of the next type of the fall-back chain
//   that keeps the values (never a floating-point type for an exact number).
// Character and binary lengths above the type's largest go to the long type.
// "Not_supported" when the target has no type at all for the column.
TMappedColumnType MapColumnType(const TTargetTypes &target, const TDBFields &source,
                                const QString &sourceDbms = QString());

// The line text of a mapped column: its type and, after the separator that
// follows it (", " or nothing), the note as an SQL comment.
QString MappedColumnLine(const QString &name, const TMappedColumnType &type, const QString &separator);
