#pragma once
#include "results/filecalls.h"
#include "results/updatecolumn.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class TDirectDB;
class TDBTable;
struct TDBFields;
struct TDBTableHolder;
struct TSQLTypeInfo;

// Flag bits of one row of the single-row editor.
enum TEditRowFlag : int {
    kRowIgnored = 1,    // left out of the statement
    kRowChanged = 2,    // a value was given
    kRowAutoNumber = 4, // the database gives the value
    kRowKey = 8,        // a key column
    kRowFromFile = 16,  // the value was set by a load entry: a file call
    kRowVerbatim = 32,  // the value was copied from the database: plain data, never a call
};

// The driver's type record of a column, by SQL type and type name; a date or
// time column listed under the other ODBC version's code is found too.
const TSQLTypeInfo *FindColumnType(const TDirectDB *db, const TDBFields *field);

// One row of the editor: a column of the table and its values.
struct TEditRow {
    QString name;
    QString oldValue;
    bool oldIsNull = false;
    bool oldIsCut = false;
    QString value;
    int flags = 0;
    TDBFields *field = nullptr;          // the table's column (not owned)
    const TSQLTypeInfo *type = nullptr;  // the driver's type record (not owned)

    // Rows written into the statement: changed, neither ignored nor auto number.
    bool IsWritten() const { return (flags & kRowChanged) && !(flags & (kRowIgnored | kRowAutoNumber)); }
};

// One value sent with a statement.
struct TBoundValue {
    // Inline: a cell's qzsFunc_ReadTextFromFile call, expanded to Text just
    // before the statement runs.
    enum Kind { Text, Null, Bytes, File, Inline };
    Kind kind = Text;
    QString text;      // Text: the value; File: the file name; Inline: the call
    QByteArray bytes;  // Bytes
    bool binaryFile = false;
    qint16 sqlType = 12;
};

// A statement ready to run: its text with parameter markers and their values,
// the rows its condition matches counted first (update and delete), and the
// same statement with literals in place of the markers for reading.
struct TRowStatement {
    QString sql;
    QList<TBoundValue> params;
    QString countSql;           // empty: nothing to count (insert)
    QList<TBoundValue> countParams;
    QString displaySql;         // literal text
    bool hasFileCall = false;   // the literal text holds a file call (no native translation)
    QString refusal;            // not empty: the statement must not run, for this reason
};

// The literal of a value for the column's type: "$$NULL" gives NULL, a file
// call is written as it stands (and marks `hasFileCall`), a date or time an
// ODBC escape literal, anything else the type's literal prefix, the value
// with single quotes doubled and the suffix.
// A `verbatim` value (copied from the database) is always data: never
// NULL by its text, never a call.
QString ValueLiteral(const QString &value, const TDBFields *field, const TSQLTypeInfo *type, bool fileCall,
                     bool *hasFileCall, bool verbatim = false);
// How a value is bound: NULL, a file, bytes of a binary column written as
// hexadecimal text, or text of the column's SQL type (dates and times in
// their ISO form).
TBoundValue BindingFor(const QString &value, const TDBFields *field, bool fileCall, bool verbatim = false);
// True when the row's value is a file call that may be read: set by a load
// entry, or typed in the exact call form (never a copied database value).
bool RowReadsFile(const TEditRow &row, TFileCall *call);
// True when the row's value is a call the statement carries out: a file call
// as above, or a qzsFunc_ReadTextFromFile call whose text is stored
// (never a copied database value).
bool RowHoldsCall(const TEditRow &row);

// The conditions that identify one row of a table by its key, built from
// column values; shared by the update and the delete.
struct TKeyValue {
    QString column;
    QString value;
    bool isNull = false;
    bool isCut = false;
};
// One condition of a key: "name = ?" (or "name IS NULL"), its literal form
// and the value bound to its marker.
struct TKeyTerm {
    QString bound;
    QString literal;
    bool isNull = false;
    TBoundValue value;
};
// The rows and statements of the single-row editor, without a window.
class TRowEditModel
{
public:
    enum Mode { Insert, Update };
    TRowEditModel(Mode mode, TDirectDB *connection, TDBTable *table);

    Mode mode() const { return m_mode; }
    // Insert: one row per table column; update: one per entry of `columns`.
    // False, with the text for the user in `error`, when a column or a type
    // is not known, or (update) a key column is not among the rows.
    bool FillRows(const QList<TUpdateColumn> *columns, QString *error = nullptr);
    QList<TEditRow> rows;

    // The row whose name matches (trimmed, without letter case); -1 when none.
    int FindRow(const QString &name) const;
    // The statement with literals, as the pane shows it ("ERROR" when a type
    // is missing).
    QString LiteralSql(bool *hasFileCall = nullptr) const;
    // The literal text through the driver's native translation, unless it
    // holds file calls.
    QString DisplaySql() const;
    // The statement with every value bound and, for an update, the count of
    // the rows its key matches.
    TRowStatement BuildStatement() const;
    // The table's key covers every column (chosen as "all columns"): values
    // that cannot be compared exactly stay out of the condition.
    bool KeyIsAllColumns() const;

private:
    bool KeyConditions(QList<TKeyTerm> *conditions, QString *refusal) const;

    Mode m_mode;
    TDirectDB *m_db;
    TDBTable *m_table;
};

// The key conditions of `holder` for these values. A key column without a
// value refuses (`refusal`); with an all-columns key, long, binary, floating
// and cut values are left out.
bool BuildKeyTerms(TDirectDB *db, TDBTableHolder *holder, const QList<TKeyValue> &values, QList<TKeyTerm> *terms,
                   QString *refusal);
// The WHERE part (without "where"), its parameters and its literal form, for
// the key columns of `holder` taken from `values`. A key column without a
// value refuses (`refusal`); with an all-columns key, long, binary, floating
// and cut values are left out.
bool BuildKeyCondition(TDirectDB *db, TDBTableHolder *holder, const QList<TKeyValue> &values, QString *where,
                       QList<TBoundValue> *params, QString *literalWhere, QString *refusal,
                       const QString &joiner = QStringLiteral(" and "));
// A DELETE of the row with these key values, counted first.
TRowStatement BuildDeleteStatement(TDirectDB *db, TDBTable *table, const QList<TKeyValue> &values);

// Runs a statement safely on the connection: refused while the connection is
// busy; an update or delete runs only when its condition matches exactly one
// row; with auto-commit on it runs in a transaction of its own that is rolled
// back unless the driver reports one row changed. Returns true on success;
// `outcome` gets the line to show (in manual-commit mode with the number of
// rows changed), `error` the reason of a refusal or failure (database
// messages are left in the connection's error list).
bool RunRowStatement(TDirectDB *db, const TRowStatement &statement, QString *outcome, QString *error);
// Runs text the user typed or edited as it stands, with its file calls bound.
// False with `error` set on a call error or when the statement fails.
bool RunUserStatement(TDirectDB *db, const QString &text, QString *error, qint64 *rows = nullptr);

// The texts of the refusals.
QString NoRowMatchesText();
QString RowsMatchText(qint64 count);
