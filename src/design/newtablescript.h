#pragma once
#include "dbaccess/typeinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// The columns of the "New Table" grid.
enum NewTableColumn : int {
    ntcFieldName = 0,
    ntcDataType = 1,
    ntcSize = 2,
    ntcPrecision = 3,
    ntcScale = 4,
    ntcDefault = 5,
    ntcNull = 6,
    ntcColumnCount = 7,
};

// One column row of the grid, its seven cells as typed.
using TNewTableRow = std::array<QString, ntcColumnCount>;

// What building the CREATE TABLE script gave.
struct TNewTableScript {
    enum class Outcome {
        Built,       // `lines` hold the script; `complete` tells whether it has a column
        NameEmpty,   // the table name is blank: the editor keeps its text
        MissingType, // a named row has no data type: incomplete, the editor keeps its text
        UnknownType, // a data type is not in the type list: nothing changes
    };
    Outcome outcome = Outcome::Built;
    QStringList lines;
    bool complete = false;
    // The status bar's text ("" for none).
    QString statusText;
    // The script as the editor holds it: every line ended by CR LF.
    QString Text() const;
};

// Empty after dropping leading and trailing blanks and control characters.
bool IsBlankCell(const QString &text);

// The type of that name, compared exactly (letter case too); the first entry
// of a name wins. Null when there is none.
const TSQLTypeInfo *FindTypeInfo(const QList<TSQLTypeInfo> &types, const QString &name);

// Whether the type's create parameters name a length ("leng") or a precision ("prec").
bool TypeTakesLength(const TSQLTypeInfo &type);
bool TypeTakesPrecision(const TSQLTypeInfo &type);

// Whether a typed table name holds a part in the identifier quotes
// ("my table", sales."Orders"): such a name is written as typed.
bool TableNameTypedQuoted(const QString &typed, const QString &identifierQuote);

// The DEFAULT text of a typed default for a column of `type`: a number, a
// quoted literal (with an optional "::type"), NULL, TRUE, FALSE, a keyword
// such as CURRENT_TIMESTAMP, a function call such as now() or
// nextval('s'), or a parenthesised expression is written as typed; any
// other text becomes a literal in the type's quotes (single quotes when it
// has none), its quote characters doubled. With `expressionsInParentheses`
// (a database that takes an expression default only in parentheses, as
// SQLite) a function call is written in parentheses: "(datetime('now'))".
QString DefaultValueSql(const QString &typed, const TSQLTypeInfo &type, bool expressionsInParentheses = false);

// What keeps the grid from making a script, in words that name the cell:
// the table name, a named row without a data type or with one that is not in
// the type list, or no named row at all. Empty when nothing is missing.
QString NewTableMissingText(const QString &tableName, const QList<TNewTableRow> &rows,
                            const QList<TSQLTypeInfo> &types);

// Builds "create table <name>(", one line per named row up to the first row
// without a field name, and ")". `quote` encloses a name in the
// connection's identifier quotes (`identifierQuote`): the field names
// always, the table name unless typed quoted. An unknown type is written to
// the debug log as "GetDataTypeStruct returned null".
TNewTableScript BuildNewTableScript(const QString &tableName, const QList<TNewTableRow> &rows,
                                    const QList<TSQLTypeInfo> &types,
                                    const std::function<QString(const QString &)> &quote,
                                    const QString &identifierQuote, bool expressionDefaultsInParentheses = false);

// The owner and name a typed table name stands for in the catalog: split at
// its first dot outside quotes when the driver has a schema term; an unquoted
// part folded as the driver folds identifiers (SQL_IC_UPPER, SQL_IC_LOWER), a
// quoted one taken literally without its quotes (doubled quotes single).
// A name the script quoted itself is taken literally: pass SQL_IC_MIXED.
void SplitTypedTableName(const QString &typed, bool hasSchemaTerm, quint16 identifierCase, const QString &quote,
                         QString *owner, QString *name);
