#pragma once
#include "dbaccess/catalogrecords.h"
#include "transfer/expfmt.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDirectDB;

// What the export wizard works out without a window: names and statements
// for a target table, the mapping of result columns onto target columns, the
// texts of its summary and the list of recently used templates. Names are
// kept as owner and name apart and quoted only when written into SQL.

// An owner and a table name as the catalog holds them (never a dotted text).
struct TExportTableName {
    QString owner;
    QString name;
    bool operator==(const TExportTableName &) const = default;
    // "owner.name" for showing; the name alone without an owner.
    QString Display() const;
};

// The parts of a table name a user typed (`owner.name`, `"my table"`,
// `s1."a.b"`): the last part is the name, the one before it the owner.
// False for an empty or badly quoted text.
bool ParseTypedTableName(const QString &text, const QString &quote, TExportTableName *out);

// The name of a new table as it will be created: the connection's user as
// owner when the driver has a schema term, the typed text names no owner and
// the user has a schema of that name (`userSchemaExists`); then the letter
// case the driver stores identifiers in (upper or lower), then cut to the
// driver's maximum table-name length (`truncated` says whether it was).
TExportTableName AdjustNewTableName(const TDirectDB *target, const TExportTableName &typed, bool userSchemaExists,
                                    bool *truncated);

// The names of the new table's columns before quoting: each result column's
// name in the driver's identifier case, cut to the maximum column-name
// length; a cut name that an earlier column's cut name equals (letter case
// ignored) ends in the column's zero-based position instead.
// `cutNames`, when given, gets "name → cut name" for each name that was cut.
QStringList NewColumnNames(const TDirectDB *target, const QList<TDBFields> &source, QStringList *cutNames = nullptr);

// The CREATE TABLE statement for `table` with one column per result column,
// typed through the target's type list; `firstLine` gets its trimmed first
// line, which the changed-name check looks for. `sourceDbms` is the DBMS of
// the result's connection (see MapColumnType).
QString BuildCreateTableStatement(const TDirectDB *target, const TExportTableName &table,
                                  const QList<TDBFields> &source, QString *firstLine,
                                  const QString &sourceDbms = QString());

// The table name a user wrote into the statement when its first line is no
// longer `firstLine`: the text after "create table" up to "(", trimmed; empty
// when the line is unchanged or no such text is found.
QString ChangedCreateTableName(const QString &statement, const QString &firstLine);

// The rows of the mapping grid: row i has the i-th result column (when there
// are that many), the i-th target column (likewise) and a transfer flag. A
// row is transferred only when it has both and its flag is on.
class TExportMapping
{
public:
    void SetSource(const QList<TDBFields> &columns);
    // Sets the target columns; every flag is set anew (on where the row has
    // both columns).
    void SetTarget(const QList<TDBFields> &columns);
    int RowCount() const;
    bool HasSource(int row) const { return row >= 0 && row < source.size(); }
    bool HasTarget(int row) const { return row >= 0 && row < target.size(); }
    bool Transferred(int row) const;
    // "Y", "N", or "" for a row without a target column.
    QString Flag(int row) const;
    // A cell: the column name, " - " and the type name in lower case, with
    // "(size)" for character types; empty for a missing column.
    QString CellText(int row, int column) const;
    // Swaps the target column of `row` with the one above (below); every flag
    // is set anew. Returns the row the moved column is on now (`row` when it
    // could not move).
    int MoveUp(int row);
    int MoveDown(int row);
    // Flips the flag of a row with both columns; false otherwise.
    bool Toggle(int row);
    // Struck out: a transferable row the user switched off. Silver: no result column.
    bool StruckOut(int row) const { return HasSource(row) && HasTarget(row) && !Transferred(row); }
    bool Silver(int row) const { return !HasSource(row); }
    // The target columns of the transferred rows, in row order.
    QStringList InsertColumns() const;
    // One entry per result column: its target column's name (empty for none)
    // and whether it is transferred.
    QList<TTargetField> TargetFields() const;
    const QList<TDBFields> &Source() const { return source; }
    const QList<TDBFields> &Target() const { return target; }

private:
    void ResetFlags();
    QList<TDBFields> source;
    QList<TDBFields> target;
    QList<bool> flags; // per target row
};

// "insert into <table> (<columns>) values(?, ...)", names quoted apart
// through the target connection.
QString BuildInsertStatement(const TDirectDB *target, const TExportTableName &table, const QStringList &columns);

// The first columns after which a long column (LONGVARCHAR, LONGVARBINARY)
// is followed by an ordinary one: -1 when the order is fine.
int FirstColumnAfterLongData(const QList<TDBFields> &source);

// The output owner of a template: `owner`, preceded by the source's current
// database and "+" when it has switched away from the one it connected to.
QString TemplateOutputOwner(const QString &owner, const QString &connectedDatabase, const QString &currentDatabase);
// The target statement of a template: `insert`, preceded by the switch to
// the target's current database when it has left the one it connected to.
QString TemplateTargetStatement(const QString &insert, const QString &connectedDatabase,
                                const QString &currentDatabase);

// What a template may keep of a connection: the data source name (a
// connection string without its password attributes), the user, and the
// password only when the data source's login remembers it.
struct TStoredLogin {
    QString user;
    QString password;
    QString dataSource;
};
TStoredLogin StoredLoginFor(const QString &user, const QString &password, const QString &dataSource);

// The text file's path: the file name alone for an empty folder, else the
// folder and the name joined by one "/".
QString ExportFilePath(const QString &folder, const QString &fileName);

// The recently used templates: "MRFormat0" to "MRFormat9" (blank ones
// skipped) and "LastFormat".
struct TTemplateHistory {
    QStringList entries;
    QString last;
};
TTemplateHistory LoadTemplateHistory();
// Writes the first ten entries back, and `chosen` as the next one when it is
// not among them and there is room; "LastFormat" becomes `chosen`.
void SaveTemplateHistory(const QStringList &entries, const QString &chosen);

// A password shown as one "*" per character.
QString MaskedPassword(const QString &password);
// The lines of the template contents window for a template read from a file.
QStringList TemplateContentsLines(const TExpFmt &fmt);

// The summary's lines for an existing template, read from `file`.
QStringList ExistingTemplateSummary(const QString &file);
