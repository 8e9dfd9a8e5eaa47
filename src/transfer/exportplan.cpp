/*
 * Works out what an export into a database table needs: the name of the new table, its create
 * statement, the pairing of source and target columns, and the insert statement. TExportMapping is
 * the stateful part: it pairs the two column lists by position, and its transfer flags are rebuilt
 * whenever a list is set or a target column moves. Its InsertColumns supplies names in the form
 * BuildInsertStatement takes, and its TargetFields gives the list that a template stores. The
 * remaining functions shape owner, statement and login for a template, keep the template history
 * in the settings and produce summary text.
 */
#include "transfer/exportplan.h"

#include "dbaccess/columntypemap.h"

#include "app/dsnconfig.h"
#include "app/settingsstore.h"
#include "dbaccess/connstring.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// Folds a name to the case in which the database stores unquoted identifiers. For the other ODBC
// case modes, or without a connection, the name stays as it is.
QString InIdentifierCase(const TDirectDB *db, const QString &name)
{
    if (!db)
        return name;
    if (db->identifierCase == SQL_IC_UPPER)
        return name.toUpper();
    if (db->identifierCase == SQL_IC_LOWER)
        return name.toLower();
    return name;
}

// Decides which types CellText shows with a length; long text types are not among them.
bool IsCharacterType(qint16 sqlType)
{
    return sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_WCHAR || sqlType == SQL_WVARCHAR;
}
} // namespace

QString TExportTableName::Display() const
{
    return owner.isEmpty() ? name : owner + QLatin1Char('.') + name;
}

// Takes the last part as the name and the one before it as the owner; with parts a, b and c, the a
// is dropped. On failure `out` is left untouched, and it may be null when only the validity
// matters.
bool ParseTypedTableName(const QString &text, const QString &quote, TExportTableName *out)
{
    QStringList parts;
    if (text.trimmed().isEmpty() || !SplitQuotedName(text.trimmed(), quote, &parts) || parts.isEmpty())
        return false;
    TExportTableName result;
    result.name = parts.last();
    if (parts.size() >= 2)
        result.owner = parts.at(parts.size() - 2);
    if (out)
        *out = result;
    return true;
}

// Fills in the owner, then applies the case, then the length limit. The user's own name becomes
// the owner only when the database has schemas, none was typed and the caller says that a schema
// of that name exists. Without a target the typed name is returned unchanged.
TExportTableName AdjustNewTableName(const TDirectDB *target, const TExportTableName &typed, bool userSchemaExists,
                                    bool *truncated)
{
    TExportTableName result = typed;
    if (truncated)
        *truncated = false;
    if (!target)
        return result;
    if (target->hasSchemaTerm && result.owner.isEmpty() && !target->userName.trimmed().isEmpty()
        && userSchemaExists)
        result.owner = target->userName.trimmed();
    result.owner = InIdentifierCase(target, result.owner);
    result.name = InIdentifierCase(target, result.name);
    // A limit of 0 or less means that no limit is known. With a limit of 8, "customer_orders"
    // becomes "customer" and `truncated` is set.
    const int max = target->maxTableNameLength;
    if (max > 0 && result.name.trimmed().size() > max) {
        result.name = result.name.trimmed().left(max);
        if (truncated)
            *truncated = true;
    }
    return result;
}

// Returns one name per source column in the same order, which BuildCreateTableStatement relies on
// when it indexes the result.
QStringList NewColumnNames(const TDirectDB *target, const QList<TDBFields> &source, QStringList *cutNames)
{
    const int max = target ? target->maxColumnNameLength : 0;
    QStringList names;
    for (int i = 0; i < source.size(); ++i) {
        QString name = InIdentifierCase(target, source.at(i).Name);
        if (max > 0 && name.trimmed().size() > max) {
            name = name.trimmed().left(max);
            for (int j = 0; j < i; ++j) {
                // Earlier names are cut in the same way before the comparison, which ignores case.
                // With a limit of 8, "customer_id" at index 0 gives "customer"; "customer_name" at
                // index 1 is cut to the same text and becomes "custome1".
                const QString earlier = InIdentifierCase(target, source.at(j).Name).trimmed().left(max);
                if (earlier.compare(name, Qt::CaseInsensitive) == 0) {
                    const QString position = QString::number(i);
                    // The name gives up as many characters as the position has digits, so the
                    // result stays within the limit.
                    name = name.left(max - position.size()) + position;
                    break;
                }
            }
        }
        // Reports only names that lost characters; a change of case alone adds no entry.
        if (cutNames && name.trimmed() != InIdentifierCase(target, source.at(i).Name).trimmed()
            && source.at(i).Name.trimmed().size() > name.trimmed().size())
            *cutNames << source.at(i).Name.trimmed() + QStringLiteral(" → ") + name.trimmed();
        names << name.trimmed();
    }
    return names;
}

// Writes one line per column between the opening line and the closing parenthesis. `firstLine`
// receives the opening line so that ChangedCreateTableName can later tell whether the user edited
// the table name.
QString BuildCreateTableStatement(const TDirectDB *target, const TExportTableName &table,
                                  const QList<TDBFields> &source, QString *firstLine, const QString &sourceDbms)
{
    const QString head = QStringLiteral("create table ") + QuotedTableName(target, table.owner, table.name, true)
                         + QStringLiteral(" (");
    if (firstLine)
        *firstLine = head.trimmed();
    QString sql = head + kCrLf;
    const QStringList names = NewColumnNames(target, source);
    const TTargetTypes types = target ? TTargetTypes::Of(*target) : TTargetTypes();
    for (int i = 0; i < source.size(); ++i) {
        const TDBFields &column = source.at(i);
        // Without a target there is nothing to map to, so the source's own type name is used.
        const TMappedColumnType type = target ? MapColumnType(types, column, sourceDbms) : TMappedColumnType{column.TypeName, {}};
        sql += QStringLiteral("    ")
               + MappedColumnLine(QuotedNamePart(target, names.at(i), false), type,
                                  i + 1 < source.size() ? QStringLiteral(", ") : QString())
               + kCrLf;
    }
    return sql + QLatin1Char(')');
}

// Returns the table name found in an edited statement, or "" when the original first line is still
// there or no create table clause is found. The name is returned as typed, with its owner and
// quotes.
QString ChangedCreateTableName(const QString &statement, const QString &firstLine)
{
    if (!firstLine.isEmpty() && statement.contains(firstLine))
        return QString();
    static const QRegularExpression pattern(QStringLiteral("create table [^(]*"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(statement);
    if (!match.hasMatch())
        return QString();
    // The prefix "create table " is 13 characters long, so "create table dbo.orders2 (" gives
    // "dbo.orders2".
    return match.captured(0).mid(13).trimmed();
}

// ---- mapping -----------------------------------------------------------------

void TExportMapping::SetSource(const QList<TDBFields> &columns)
{
    source = columns;
    ResetFlags();
}

void TExportMapping::SetTarget(const QList<TDBFields> &columns)
{
    target = columns;
    ResetFlags();
}

// Keeps one flag per target column, which Toggle relies on when it indexes the list. A pair starts
// as transferred; a target column without a source column starts as not transferred.
void TExportMapping::ResetFlags()
{
    flags.clear();
    for (int i = 0; i < target.size(); ++i)
        flags << HasSource(i);
}

// The longer list decides, so columns without a partner still get a row.
int TExportMapping::RowCount() const
{
    return qMax(source.size(), target.size());
}

// Requires both columns and the flag. QList::value gives false for a row past the end of the
// flags.
bool TExportMapping::Transferred(int row) const
{
    return HasSource(row) && HasTarget(row) && flags.value(row);
}

// Shows nothing in a row without a target column, and "N" where a target column has no source or
// was switched off.
QString TExportMapping::Flag(int row) const
{
    if (!HasTarget(row))
        return QString();
    return Transferred(row) ? QStringLiteral("Y") : QStringLiteral("N");
}

// Column 0 is the source, column 2 the flag, and any other number the target. A varchar column
// city with precision 30 reads "city - varchar(30)"; when the precision is not above 0, fSize is
// shown instead.
QString TExportMapping::CellText(int row, int column) const
{
    if (column == 2)
        return Flag(row);
    const QList<TDBFields> &list = column == 0 ? source : target;
    if (row < 0 || row >= list.size())
        return QString();
    const TDBFields &f = list.at(row);
    QString text = f.Name + QStringLiteral(" - ") + f.TypeName.toLower();
    if (IsCharacterType(f.SQLType))
        text += QLatin1Char('(') + QString::number(f.cbPrecision > 0 ? f.cbPrecision : f.fSize) + QLatin1Char(')');
    return text;
}

// Moves only the target column, so both affected rows get a new partner while the source order
// stays fixed. The result is the row where the column now stands, or the given row when it cannot
// move. All toggles are reset by a move.
int TExportMapping::MoveUp(int row)
{
    if (!HasTarget(row) || row == 0)
        return row;
    target.swapItemsAt(row, row - 1);
    ResetFlags();
    return row - 1;
}

// The last target column stays where it is: with three of them, row 2 returns 2.
int TExportMapping::MoveDown(int row)
{
    if (!HasTarget(row) || row + 1 >= target.size())
        return row;
    target.swapItemsAt(row, row + 1);
    ResetFlags();
    return row + 1;
}

// Returns false and changes nothing when the row lacks a source or a target column, since there is
// no pair to transfer.
bool TExportMapping::Toggle(int row)
{
    if (!HasSource(row) || !HasTarget(row))
        return false;
    flags[row] = !flags.at(row);
    return true;
}

// Lists the names in row order. The parameter markers of the insert statement have no names, so
// values must be supplied in this same order.
QStringList TExportMapping::InsertColumns() const
{
    QStringList names;
    for (int i = 0; i < RowCount(); ++i) {
        if (Transferred(i))
            names << target.at(i).Name;
    }
    return names;
}

// Unlike InsertColumns, this keeps an entry for each source column, even one not transferred, so
// that positions still match the source query. Target columns beyond the source's last one are
// left out.
QList<TTargetField> TExportMapping::TargetFields() const
{
    QList<TTargetField> fields;
    for (int i = 0; i < source.size(); ++i) {
        TTargetField f;
        f.fieldName = HasTarget(i) ? target.at(i).Name : QString();
        f.transfer = Transferred(i) ? 1 : 0;
        fields << f;
    }
    return fields;
}

QString BuildInsertStatement(const TDirectDB *target, const TExportTableName &table, const QStringList &columns)
{
    QStringList quoted;
    QStringList marks;
    // An ODBC driver reports a blank quote character when it does not support quoted identifiers;
    // column names are then written as they are.
    const bool quotes = target && !target->identifierQuote.trimmed().isEmpty();
    // Each column adds one name and one marker, so the two lists stay equally long: id and name
    // give "(id, name) values(?, ?)".
    for (const QString &c : columns) {
        quoted << (quotes ? QuotedNamePart(target, c, false) : c);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("insert into ") + QuotedTableName(target, table.owner, table.name, true)
           + QStringLiteral(" (") + quoted.join(QStringLiteral(", ")) + QStringLiteral(") values(")
           + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Finds a column that follows long data, as ODBC drivers may require long columns to be read last.
// The result is an index from 0: for integer, long text, varchar it is 2. It is -1 when there is
// no long column or when nothing else follows the long ones.
int FirstColumnAfterLongData(const QList<TDBFields> &source)
{
    bool longSeen = false;
    for (int i = 0; i < source.size(); ++i) {
        const bool isLong = source.at(i).SQLType == SQL_LONGVARCHAR || source.at(i).SQLType == SQL_LONGVARBINARY;
        if (isLong)
            longSeen = true;
        else if (longSeen)
            return i;
    }
    return -1;
}

// Adds the database only when it differs from the one connected to, in the form that
// GetOutputDatabase and GetOutputOwner take apart: "sales" and "dbo" give "sales+dbo".
QString TemplateOutputOwner(const QString &owner, const QString &connectedDatabase, const QString &currentDatabase)
{
    if (currentDatabase.isEmpty() || currentDatabase == connectedDatabase)
        return owner;
    return currentDatabase + QLatin1Char('+') + owner;
}

QString TemplateTargetStatement(const QString &insert, const QString &connectedDatabase,
                                const QString &currentDatabase)
{
    // The same test as in TemplateOutputOwner, so the stored owner and the stored statement agree
    // on whether the database is switched.
    if (currentDatabase.isEmpty() || currentDatabase == connectedDatabase)
        return insert;
    const QString quoted = QLatin1Char('"') + currentDatabase + QLatin1Char('"');
    return QStringLiteral("-- Change the target database to ") + currentDatabase + kCrLf
           + QStringLiteral("qzsFunc_SwitchDatabase(") + quoted + QLatin1Char(')') + kCrLf + kCrLf + insert;
}

// Decides what part of a login goes into a template. An ordinary password is kept only when a data
// source is named and its settings allow remembering; otherwise the field stays empty.
TStoredLogin StoredLoginFor(const QString &user, const QString &password, const QString &dataSource)
{
    TStoredLogin login;
    const bool connectionString = user == QLatin1String("-1") && password == QLatin1String("-1");
    if (connectionString) {
        // "-1" marks the connection-string form; the string keeps no password.
        login.user = user;
        login.password = password;
        login.dataSource = ConnectionStringWithoutPassword(dataSource);
        return login;
    }
    login.user = user;
    login.dataSource = dataSource;
    if (!dataSource.trimmed().isEmpty()) {
        TTabrixDSNConfig settings(dataSource, false);
        if (settings.GetRememberPassword())
            login.password = password;
    }
    return login;
}

// Adds a "/" only when the folder does not end in one, so "/out" and "/out/" give the same path. A
// blank folder leaves the file name alone.
QString ExportFilePath(const QString &folder, const QString &fileName)
{
    const QString dir = folder.trimmed();
    if (dir.isEmpty())
        return fileName;
    if (dir.endsWith(QLatin1Char('/')))
        return dir + fileName;
    return dir + QLatin1Char('/') + fileName;
}

// Blank slots are skipped, so an entry's index in the result can be lower than the number of its
// slot.
TTemplateHistory LoadTemplateHistory()
{
    TTemplateHistory history;
    for (int i = 0; i < 10; ++i) {
        const QString value = ReadSetting(QStringLiteral("MRFormat") + QString::number(i), QString());
        if (!value.trimmed().isEmpty())
            history.entries << value;
    }
    history.last = ReadSetting(QStringLiteral("LastFormat"), QString());
    return history;
}

// Writes the entries from slot 0 and puts a new choice in the next free slot: after three entries
// it goes to MRFormat3. With ten entries there is no slot left, and a new choice is stored only as
// LastFormat.
void SaveTemplateHistory(const QStringList &entries, const QString &chosen)
{
    const int n = qMin(int(entries.size()), 10);
    for (int i = 0; i < n; ++i)
        WriteSetting(QStringLiteral("MRFormat") + QString::number(i), entries.at(i));
    if (!entries.contains(chosen) && n < 10)
        WriteSetting(QStringLiteral("MRFormat") + QString::number(n), chosen);
    WriteSetting(QStringLiteral("LastFormat"), chosen);
}

QString MaskedPassword(const QString &password)
{
    return QString(password.size(), QLatin1Char('*'));
}

// GetConnectionInfo hands out plain passwords, so they are masked here before they reach any
// display. A statement stays one entry even when it contains line breaks.
QStringList TemplateContentsLines(const TExpFmt &fmt)
{
    const TExpConnectionInfo info = fmt.GetConnectionInfo();
    return {QStringLiteral("Source UID: ") + info.sourceUser,
            QStringLiteral("Source PWD: ") + MaskedPassword(info.sourcePassword),
            QStringLiteral("Source DSN: ") + info.sourceDsn,
            QStringLiteral("Target UID: ") + info.targetUser,
            QStringLiteral("Target PWD: ") + MaskedPassword(info.targetPassword),
            QStringLiteral("Target DSN: ") + info.targetDsn,
            QStringLiteral("Output Table: ") + info.outputTable,
            QStringLiteral("Output Owner: ") + info.outputOwner,
            QStringLiteral(" "),
            QStringLiteral("Source SQL: "),
            info.sourceSQL,
            QStringLiteral(" "),
            QStringLiteral("Target SQL: "),
            info.targetSQL};
}

// Reading has a side effect: a template in binary form is rewritten as XML by ReadFromFile. If the
// read fails, the summary is still returned, with the reason added at the end.
QStringList ExistingTemplateSummary(const QString &file)
{
    // The type given here is provisional, since a successful read replaces it with the one found
    // in the file.
    TExpFmt fmt(file, '0');
    const bool read = fmt.ReadFromFile();
    QStringList lines{QStringLiteral("------------Summary Information------------"),
                      QStringLiteral("Export based on pre-existing template."), QString(), QStringLiteral("Select query:"),
                      QStringLiteral("-------------"), fmt.GetSourceSQL()};
    if (!read)
        lines << QString() << QStringLiteral("The template cannot be read: ") + fmt.ReadError();
    return lines;
}
