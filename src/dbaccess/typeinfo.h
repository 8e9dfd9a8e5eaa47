#pragma once
#include <QList>
#include <QString>
#include <QtGlobal>

// What a data source says about its SQL data types (one row of
// SQLGetTypeInfo each), and the rules that pick a type, quote identifiers
// and choose the C type of a fetch. The rules are plain functions here so
// that they can be used and tested without a connection; TDirectDB applies
// them to its own type list and driver information.

// One row of the data source's type list. Every column that came back NULL
// reads as 0 or the empty text.
struct TSQLTypeInfo {
    QString typeName;      // TYPE_NAME (up to 62 characters)
    QString createParams;  // CREATE_PARAMS
    QString literalPrefix; // LITERAL_PREFIX
    QString literalSuffix; // LITERAL_SUFFIX
    qint16 sqlType = 0;    // DATA_TYPE
    qint32 columnSize = 0; // COLUMN_SIZE
    qint16 autoUnique = 0; // AUTO_UNIQUE_VALUE
    qint16 minimumScale = 0;
    qint16 maximumScale = 0;
    qint16 searchable = 0;
    qint16 nullable = 0;
};

// Flags of a type's create parameters.
enum CreateParamFlag : quint16 {
    kCreateParamLength = 1,
    kCreateParamPrecision = 2,
    kCreateParamScale = 4,
};

// 1 when the create parameters name "length", 2 "precision", 4 "scale"
// (searched without letter case), added together.
quint16 CreateParamFlags(const QString &createParams);

// The types a fall-back chain has already moved to (character, variable
// character, long character, float, double); start with an empty set.
struct TFallbackTried {
    quint8 bits = 0;
};

// For an ODBC SQL type that the data source lacks, moves `sqlType` to the
// next type to try; false when the chain has ended. The ODBC 3 date and time
// codes (91, 92, 93) follow the chain of their ODBC 2 codes (9, 10, 11), and
// the wide character types (-8, -9, -10) go on with their narrow
// counterparts (1, 12, -1).
bool NextFallbackSQLType(qint16 *sqlType, TFallbackTried *tried);

// True when a type-list row of `listedType` stands for `wantedType`: the
// same code, or the ODBC 2 and ODBC 3 codes of one date or time type (a
// driver lists whichever codes the environment's ODBC version asks for).
bool IsSameSQLType(qint16 listedType, qint16 wantedType);

// Look-ups in a type list, as TDirectDB does them on its own list.
// The first type whose name equals `typeName` without letter case; null when none.
const TSQLTypeInfo *FindTypeByNameIn(const QList<TSQLTypeInfo> &list, const QString &typeName);
// A type with both the SQL type and the name (without letter case); else the
// last with the SQL type; else the last with the name; else null.
const TSQLTypeInfo *FindTypeIn(const QList<TSQLTypeInfo> &list, qint16 sqlType, const QString &typeName);
// The name of the first type of `sqlType` that is not auto-unique, trying the
// types of the fall-back chain in up to 32 passes, with its create-parameter
// flags and column size; "Not_supported" (flags 0, size untouched) when none.
QString TypeNameForSQLTypeIn(const QList<TSQLTypeInfo> &list, qint16 sqlType, quint16 *createParamFlags,
                             qint32 *columnSize);

// The ODBC C type with which values of `sqlType` are fetched: 1 (character)
// for character, numeric, decimal and big integer data, the wide character
// types included; the numeric C types for integer, small integer, float,
// real, double, bit and tiny integer; 9, 10, 11 for dates, times and
// timestamps in either code; -2 for binary data; 99 (default) otherwise.
qint16 GetCTypeForSQLType(qint16 sqlType);

// True when the name, upper-cased, is a reserved keyword of the ODBC SQL
// grammar (235 entries).
bool IsSQL92ReservedWord(const QString &name);
// The keyword list, for tests.
int SQL92ReservedWordCount();

// How the connection quotes identifiers.
struct TIdentifierQuoting {
    QString quote;            // the driver's identifier quote text; blank: no quoting
    bool hasSchemaTerm = false;
    QString catalogSeparator; // empty when the driver has no catalog term
};

// The name in the driver's quotes, a quote character inside it doubled. An
// owner-qualified name ("owner.table") is quoted part by part, split at its
// first dot, when the driver has a schema term or the name holds the catalog
// separator; otherwise it is quoted whole. A blank quote text leaves every
// name unchanged.
QString QuoteIdentifierWith(const TIdentifierQuoting &quoting, const QString &name);

// True when a name needs quotes in SQL: a reserved word, or a character other
// than an ASCII letter, a digit or ".", where "_" is harmless except as the
// first or the last character. Brackets count as needing quotes.
bool IdentifierNeedsQuotes(const QString &name);
