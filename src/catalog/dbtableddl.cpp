// The SQL texts of a table: CREATE TABLE, CREATE INDEX, ALTER TABLE ... ADD
// PRIMARY KEY, DROP TABLE, and the lists of INSERT and UPDATE templates.
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "app/textutil.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"
#include "dbaccess/sqltypeclass.h"
#include "dbaccess/typeinfo.h"

#include "catalog/scriptdate.h"

#include <QDateTime>
#include <QLocale>
#include <QSet>

// Builds SQL text from the catalog data in a table's holder and from an optional plug-in.
// GetCreateTableScript prefers the plug-in's rows and otherwise writes the statement itself, one
// ColumnDefinition per field, then hands over to GetCreateIndexScript. GroupRelationships turns
// the flat foreign-key list into relationships, from which the column, table and ALTER TABLE forms
// are written. Lines end in CR LF and GlobalQueryTerminator parts the batches;
// GetCreateTableStatements splits the script again at those terminator lines. The CREATE TABLE,
// INSERT and UPDATE builders load the fields when they are missing, while the foreign-key and
// index scripts use only what the holder already has.
QString ObjectCommentLead(const TDirectDB *connection)
{
    // MariaDB takes two dashes as a comment only when white space follows them, so its lead must
    // keep the blank after "--".
    return connection && TOdbcLink::IsMariaDbDriver(connection->driverName) ? QStringLiteral("-- Object: ")
                                                                             : QStringLiteral("--Object: ");
}

// The text follows the default locale, so it differs between users and is meant for reading, not
// for parsing back.
QString ScriptDateTime()
{
    const QLocale locale;
    // The clock is read once, so that date and time belong to the same moment even around
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
           + locale.toString(now.time(), QLocale::LongFormat);
}

namespace {

const QString kCrLf = QStringLiteral("\r\n");


// Every line gets a CR LF, the last one too: {"a", "b"} becomes "a", CR LF, "b", CR LF. Callers
// that want no line break at the end chop two characters.
QString JoinLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + kCrLf;
    return text;
}

// One relationship: the child's columns and the parent's, in key order.
struct TRelationship {
    QString owner;
    // Owner and table name the parent, not the table whose script is being written.
    QString table;
    // Runs parallel to parentColumns: entry i here refers to entry i there, and both grow together
    // in GroupRelationships.
    QStringList childColumns;
    QStringList parentColumns;
    QString name;          // the constraint's name; empty when the driver gives none
    // The rules and the deferrability come from the first entry of the key; -1 matches no case, so
    // no clause is written for it.
    qint32 updateRule = -1;
    qint32 deleteRule = -1;
    // Only the ALTER TABLE form in GetAddForeignKeyScript writes this out.
    qint32 deferrability = -1;
};

// The lower-cased "owner.name" (or the name) a parent table is known by
// when scripts leave some relationships out.
QString ParentKey(const QString &owner, const QString &name)
{
    // Owner "Sales" and name "Orders" give "sales.orders"; a blank owner gives "orders". The lists
    // of parents are searched with a case-sensitive contains, so their entries must already have
    // this lower-cased form.
    return (owner.trimmed().isEmpty() ? name : owner + QLatin1Char('.') + name).toLower();
}

// " ON DELETE ..." / " ON UPDATE ..." for the actions that differ from the
// default (no action); a restrict is written too, where the catalog says so
// of a database that tells it apart. Unknown rules write nothing.
QString ActionClause(const char *event, qint32 rule)
{
    const char *action = nullptr;
    switch (rule) {
    case SQL_CASCADE:
        action = "CASCADE";
        break;
    case SQL_SET_NULL:
        action = "SET NULL";
        break;
    case SQL_SET_DEFAULT:
        action = "SET DEFAULT";
        break;
    default:
        // Nothing is written for any rule other than the three above, so the server's own default
        // action applies.
        return QString();
    }
    return QStringLiteral(" ON %1 %2").arg(QLatin1String(event), QLatin1String(action));
}

QString ActionClauses(const TRelationship &rel)
{
    // Both clauses start with a blank, so the result can be appended directly after the closing
    // bracket, and it is empty when neither rule yields text.
    return ActionClause("DELETE", rel.deleteRule) + ActionClause("UPDATE", rel.updateRule);
}

// The relationships of the list: consecutive entries with the same parent
// and rising key positions form one; an entry of unknown position stands alone.
QList<TRelationship> GroupRelationships(const QList<TFKField *> *fkFields)
{
    // A null list gives the same empty result as an empty one, so callers can loop over it without
    // a test of their own.
    QList<TRelationship> result;
    if (!fkFields)
        return result;
    qint32 lastSeq = 0;
    for (const TFKField *fk : *fkFields) {
        // An entry joins the previous relationship only if its position is exactly one higher and
        // parent and constraint name agree. Positions 1, 2, 1 give one key of two columns and then
        // one of a single column. The name keeps apart two keys that point to the same parent. The
        // entries of one key must therefore stand next to each other in the list.
        const bool continues = !result.isEmpty() && fk->KEY_SEQ > 1 && fk->KEY_SEQ == lastSeq + 1
                               && result.last().owner == fk->tableOwner && result.last().table == fk->tableName
                               && result.last().name == fk->name;
        if (!continues)
            result.append({fk->tableOwner, fk->tableName, {}, {}, fk->name, fk->updateRule, fk->deleteRule,
                           fk->deferrability});
        result.last().childColumns.append(fk->fkFieldName);
        result.last().parentColumns.append(fk->fieldName);
        // Set for every entry, so that a position of 1 or an unknown one restarts the counting for
        // the entry after it.
        lastSeq = fk->KEY_SEQ;
    }
    return result;
}

// True when the column's type numbers the rows itself and so brings its own
// default (a serial, whose default the server reports as the nextval call of
// its sequence): the server refuses a second default beside the type. Either
// the driver lists the type as auto-numbering, or the column is reported as
// auto-numbered under a serial type name the type list does not hold.
bool TypeBringsItsDefault(const TDBFields &field, const TSQLTypeInfo &type)
{
    if (type.autoUnique == 1 && type.typeName.compare(field.TypeName, Qt::CaseInsensitive) == 0)
        return true;
    // A part of the name is enough, so "bigserial" and "smallserial" match too; the auto-number
    // flag keeps out other columns whose type name merely contains the word.
    return field.autoInc && field.TypeName.contains(QLatin1String("serial"), Qt::CaseInsensitive);
}

}  // namespace

QString TDBTable::QuotedQualifiedName() const
{
    return QuotedTableName(connection, holder->Owner, holder->Name, true);
}

// Gives the constraints that stand after the columns inside CREATE TABLE, without commas or
// indentation. A key of columns a and b reads, quoting aside, "FOREIGN KEY (a, b) REFERENCES
// parent(x, y)", with the constraint name before it and the actions behind it.
QStringList TDBTable::CompositeForeignKeyLines(const QStringList &leaveOut) const
{
    QStringList lines;
    const auto quoteList = [this](const QStringList &names) {
        QStringList quoted;
        for (const QString &name : names)
            quoted.append(QuotedNamePart(connection, name, true));
        return quoted.join(QStringLiteral(", "));
    };
    const bool allInTable = ForeignKeysGoIntoTable();
    for (const TRelationship &rel : GroupRelationships(holder->fkFields)) {
        // Keys of one column are skipped here because ColumnDefinition writes them beside the
        // column. Where ForeignKeysGoIntoTable is true, ColumnDefinition writes none and this loop
        // takes them all. The two conditions must stay opposites, or a key would appear twice or
        // not at all.
        if ((rel.childColumns.size() < 2 && !allInTable) || leaveOut.contains(ParentKey(rel.owner, rel.table)))
            continue;
        const QString parent = QuotedTableName(connection, rel.owner, rel.table, true);
        const QString name = rel.name.isEmpty()
            ? QString()
            : QStringLiteral("CONSTRAINT ") + QuotedNamePart(connection, rel.name, true) + QLatin1Char(' ');
        lines.append(name + QStringLiteral("FOREIGN KEY (") + quoteList(rel.childColumns) + QStringLiteral(") REFERENCES ")
                     + parent + QLatin1Char('(') + quoteList(rel.parentColumns) + QLatin1Char(')')
                     + ActionClauses(rel));
    }
    return lines;
}

bool TDBTable::ForeignKeysGoIntoTable() const
{
    // MariaDB parses a REFERENCES clause on a column and ignores it: there a
    // foreign key is a constraint of the table.
    return connection && TOdbcLink::IsMariaDbDriver(connection->driverName);
}

// The comparison is case-sensitive, and a column that belongs only to single-column keys gives
// false.
bool TDBTable::IsInCompositeForeignKey(const QString &column) const
{
    for (const TRelationship &rel : GroupRelationships(holder->fkFields))
        if (rel.childColumns.size() > 1 && rel.childColumns.contains(column))
            return true;
    return false;
}

QString TDBTable::GetColumnDefinition(const TDBFields &field) const
{
    // The empty list leaves no parent out, so all single-column references that belong beside the
    // column are written.
    return ColumnDefinition(field, {});
}

QString TDBTable::ColumnDefinition(const TDBFields &field, const QStringList &leaveOut) const
{
    const TSQLTypeInfo *type = ColumnTypeInfo(connection, field);
    if (!type) {
        ShowError(QStringLiteral("Invalid datatype returned from ODBC driver or the datatype not found"));
        DebugLog(QStringLiteral("The datatype specified by field: ") + field.Name + QStringLiteral(" should be '")
                 + field.TypeName
                 + QStringLiteral("', however this type is not returned by SQLTypeInfo function. This could be a "
                                  "bug in the ODBC driver."));
        // The word takes the place of the column's definition and the script is still built around
        // it, so a caller gets text even after this failure.
        return QStringLiteral("ERROR");
    }
    // A type the driver does not list by its name (jsonb, arrays, interval
    // on psqlODBC) takes no size: the listed type of its SQL type that
    // stood in for it tells nothing of its modifiers.
    const bool listed = connection->FindTypeByName(field.TypeName) != nullptr;
    QString line = PadRightIfShorter(QuotedNamePart(connection, field.Name, false), 20, QLatin1Char(' '))
                   + QLatin1Char(' ') + field.TypeName + (listed ? TypeSizeSuffix(field, type->createParams) : QString());
    if (!field.nullable)
        line += QStringLiteral(" NOT NULL");
    // Only a key of exactly one column is marked here. Longer keys come from
    // GetAddPrimaryKeyScript or, on SQLite, from a constraint in CREATE TABLE; marking each of
    // their columns would declare several primary keys.
    if (holder->pkFields && holder->pkFields->size() == 1 && holder->pkFields->first()->fieldName == field.Name)
        line += QStringLiteral(" PRIMARY KEY");
    // The default goes in as the catalog reports it, without added quotes, so it has to be SQL
    // text already.
    if (!field.defaultValue.trimmed().isEmpty() && !TypeBringsItsDefault(field, *type))
        line += QStringLiteral(" DEFAULT ") + field.defaultValue;
    for (const TRelationship &rel : GroupRelationships(holder->fkFields)) {
        // Several relationships may pass for one column, and each then adds its own REFERENCES
        // clause.
        if (rel.childColumns.size() != 1 || rel.childColumns.first() != field.Name || ForeignKeysGoIntoTable()
            || leaveOut.contains(ParentKey(rel.owner, rel.table)))
            continue;
        const QString parent = QuotedTableName(connection, rel.owner, rel.table, true);
        if (!rel.name.isEmpty())
            line += QStringLiteral(" CONSTRAINT ") + QuotedNamePart(connection, rel.name, true);
        line += QStringLiteral(" REFERENCES ") + parent + QLatin1Char('(')
                + QuotedNamePart(connection, rel.parentColumns.first(), true) + QLatin1Char(')') + ActionClauses(rel);
    }
    return line;
}

// Needs a non-null pkFields: there is no test here. KeyGoesIntoCreateTable and
// GetAddPrimaryKeyScript make sure of at least two key columns before this is called.
QString TDBTable::PrimaryKeyColumnList() const
{
    QStringList names;
    for (const TPKField *pk : *holder->pkFields)
        names.append(QuotedNamePart(connection, pk->fieldName, true));
    return QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString TDBTable::GetAddPrimaryKeyScript() const
{
    // A key of one column already stands in the column's definition, so a statement for it here
    // would add the key a second time.
    if (!holder->pkFields || holder->pkFields->size() < 2)
        return QString();
    // The text ends with the terminator and no line break; JoinLines adds that when the script is
    // put together.
    return QStringLiteral("ALTER TABLE ") + QuotedQualifiedName() + QStringLiteral(" ADD PRIMARY KEY ")
           + PrimaryKeyColumnList() + kCrLf + GlobalQueryTerminator;
}

QString TDBTable::GetAddForeignKeyScript(const QStringList &onlyParents) const
{
    QString text;
    const auto quoteList = [this](const QStringList &names) {
        QStringList quoted;
        for (const QString &name : names)
            quoted.append(QuotedNamePart(connection, name, true));
        return quoted.join(QStringLiteral(", "));
    };
    for (const TRelationship &rel : GroupRelationships(holder->fkFields)) {
        // An empty list means all parents, not none. A caller that has filtered its list down to
        // nothing must skip the call, as GetCreateTableScript does.
        if (!onlyParents.isEmpty() && !onlyParents.contains(ParentKey(rel.owner, rel.table)))
            continue;
        text += QStringLiteral("ALTER TABLE ") + QuotedQualifiedName() + QStringLiteral(" ADD ");
        if (!rel.name.trimmed().isEmpty())
            text += QStringLiteral("CONSTRAINT ") + QuotedNamePart(connection, rel.name, true) + QLatin1Char(' ');
        text += QStringLiteral("FOREIGN KEY (") + quoteList(rel.childColumns) + QStringLiteral(") REFERENCES ")
                + QuotedTableName(connection, rel.owner, rel.table, true) + QStringLiteral(" (")
                + quoteList(rel.parentColumns) + QLatin1Char(')') + ActionClauses(rel);
        // Any other value, -1 included, writes no clause and leaves the matter to the server's
        // default.
        if (rel.deferrability == 5)
            text += QStringLiteral(" DEFERRABLE INITIALLY DEFERRED");
        else if (rel.deferrability == 6)
            text += QStringLiteral(" DEFERRABLE INITIALLY IMMEDIATE");
        // Every statement closes with its own terminator line, so the result can hold several
        // batches and ends in CR LF.
        text += kCrLf + GlobalQueryTerminator + kCrLf;
    }
    return text;
}

bool TDBTable::KeyGoesIntoCreateTable() const
{
    // SQLite cannot add a primary key to a table that exists: a key of
    // several columns is a constraint of the CREATE TABLE statement there.
    return holder->pkFields && holder->pkFields->size() > 1 && connection
           && TOdbcLink::IsSqliteDriver(connection->driverName);
}

// The entries of leaveOut are parent keys as ParentKey forms them. They act on the foreign keys
// written here; the plug-in's own text is taken as it comes.
QString TDBTable::GetCreateTableScript(TDirectDB *db, TDBPlugin *plugin, bool header, const QStringList &leaveOut)
{
    QStringList lines;
    QString pluginQuery;
    QString postProcessor;
    int column = 1;
    if (plugin)
        pluginQuery = plugin->GetCreateTableQuery(holder->Owner, holder->Name, db, &column, &postProcessor);
    // The plug-in sets the number of the result column that holds the text; anything below 1 is
    // raised to the first column.
    if (column < 1)
        column = 1;
    if (header)
        lines.append(kCrLf + ObjectCommentLead(connection) + QStringLiteral("Table: ") + GetQualifiedName()
                     + QStringLiteral(" - Script Date: ") + ScriptDateTime());
    bool usePlugin = false;
    QString pluginText;
    if (plugin && !pluginQuery.isEmpty() && db && db->connected) {
        // The header may already be in the list, so the size before the query shows whether the
        // plug-in added rows. Without new rows the statement is built from the holder below.
        const qsizetype before = lines.size();
        plugin->RunQueryForColumn(db, pluginQuery, &lines, column, false);
        if (lines.size() > before) {
            usePlugin = true;
            // The header is part of the text passed on here. The result is split again so that
            // foreign keys can be appended as further lines.
            pluginText = TDBPlugin::PostProcess(lines.join(kCrLf), postProcessor);
            lines = pluginText.split(kCrLf);
        }
    }
    if (!holder->fields)
        LoadDetails(plugin, false);
    // A plug-in whose table text leaves the foreign keys out gets them as
    // statements of their own after it.
    if (usePlugin && plugin->GetParameter(QStringLiteral("CreateTableForeignKeys")) == QLatin1String("separate")) {
        QStringList keep;
        for (const TRelationship &rel : GroupRelationships(holder->fkFields)) {
            const QString key = ParentKey(rel.owner, rel.table);
            // Several keys to one parent need only one entry, since GetAddForeignKeyScript picks
            // by parent and writes all relationships to it.
            if (!leaveOut.contains(key) && !keep.contains(key))
                keep.append(key);
        }
        const QString keys = keep.isEmpty() ? QString() : GetAddForeignKeyScript(keep);
        if (!keys.isEmpty()) {
            if (!GlobalQueryTerminator.isEmpty() && !pluginText.trimmed().endsWith(GlobalQueryTerminator))
                lines.append(GlobalQueryTerminator);
            lines.append(QString());
            QString body = keys;
            // Drops the last CR LF, which would otherwise turn into an extra empty line in the
            // split.
            body.chop(2);
            lines.append(body.split(kCrLf));
            // The text has to be rebuilt along with the lines: it is returned when no indexes
            // follow, and its end decides below whether a terminator is still needed.
            pluginText = JoinLines(lines);
            pluginText.chop(2);
        }
    }
    if (!usePlugin) {
        QStringList fkLines = CompositeForeignKeyLines(leaveOut);
        const bool keyInTable = KeyGoesIntoCreateTable();
        // The key goes in before the last-comma decisions below, so that it counts as one of the
        // trailing constraints.
        if (keyInTable)
            fkLines.prepend(QStringLiteral("PRIMARY KEY ") + PrimaryKeyColumnList());
        lines.append(QStringLiteral("CREATE TABLE ") + QuotedTableName(connection, holder->Owner, holder->Name, false)
                     + QStringLiteral(" ("));
        const qsizetype count = holder->fields ? holder->fields->size() : 0;
        for (qsizetype i = 0; i < count; ++i) {
            // The last column goes without a comma only if no constraint follows. With three
            // columns and one constraint all three columns get a comma and the constraint gets
            // none.
            const bool last = i == count - 1 && fkLines.isEmpty();
            lines.append(QLatin1Char('\t') + ColumnDefinition(*holder->fields->at(i), leaveOut)
                         + (last ? QString() : QStringLiteral(",")));
        }
        for (qsizetype i = 0; i < fkLines.size(); ++i)
            lines.append(QLatin1Char('\t') + fkLines.at(i) + (i == fkLines.size() - 1 ? QString() : QStringLiteral(",")));
        lines.append(QStringLiteral(")"));
        lines.append(GlobalQueryTerminator);
        lines.append(QString());
        // GetAddPrimaryKeyScript returns an empty text for a key of fewer than two columns, which
        // leaves just a blank line.
        lines.append(keyInTable ? QString() : GetAddPrimaryKeyScript());
    }
    if (ReadSetting(QStringLiteral("CreateIndexInDDL"), QStringLiteral("1")) == QLatin1String("1")) {
        const QString indexes = GetCreateIndexScript(db, plugin, header);
        // The plug-in's text comes without the terminator: the index
        // statements that follow must not run in its batch.
        if (usePlugin && !indexes.isEmpty() && !GlobalQueryTerminator.isEmpty()
            && !pluginText.trimmed().endsWith(GlobalQueryTerminator))
            lines.append(GlobalQueryTerminator);
        lines.append(QString());
        return JoinLines(lines) + indexes;
    }
    // The plug-in's text is returned without a final line break, while the text built here ends in
    // CR LF.
    return usePlugin ? pluginText : JoinLines(lines);
}

// Turns the batch script into statements that each end in ";". With the terminator "GO", a CREATE
// TABLE batch and a CREATE INDEX batch become two statements, each followed by an empty line, and
// the "GO" lines are gone.
QString TDBTable::GetCreateTableStatements(TDirectDB *db, TDBPlugin *plugin)
{
    const QString terminator = GlobalQueryTerminator.trimmed();
    QStringList statements;
    QString current;
    const auto flush = [&] {
        QString statement = current.trimmed();
        current.clear();
        // Two terminators in a row, or blank lines after the last one, leave nothing between them
        // and must not yield a lone ";".
        if (statement.isEmpty())
            return;
        if (!statement.endsWith(QLatin1Char(';')))
            statement += QLatin1Char(';');
        statements.append(statement);
    };
    QString script = GetCreateTableScript(db, plugin, false);
    for (const QString &line : script.replace(kCrLf, QStringLiteral("\n")).split(QLatin1Char('\n'))) {
        // Only a line consisting of nothing but the terminator ends a statement; the same text
        // within a longer line stays. With an empty terminator the whole script is one statement.
        if (!terminator.isEmpty() && line.trimmed().compare(terminator, Qt::CaseInsensitive) == 0)
            flush();
        else
            current += line + kCrLf;
    }
    // Takes in the last statement when no terminator follows it, as can happen with a plug-in's
    // text.
    flush();
    QString text;
    for (const QString &statement : statements)
        text += statement + kCrLf + kCrLf;
    return text;
}

QString TDBTable::GetCreateIndexScript(TDirectDB *db, TDBPlugin *plugin, bool header, const QString &onlyIndex)
{
    if (!holder->indexes)
        return QString();
    // Has to run before the loop, which relies on IsPk to leave out indexes that the primary key
    // brings along.
    MarkPrimaryKeyIndexes();
    QStringList lines;
    // Where foreign keys are table constraints (MariaDB), the index a key
    // made for itself carries the key's name and comes back with the key.
    QSet<QString> keyIndexes;
    if (ForeignKeysGoIntoTable() && holder->fkFields)
        for (const TFKField *fk : *holder->fkFields)
            if (!fk->name.isEmpty())
                keyIndexes.insert(fk->name.toLower());
    // Whether the table's text comes from the plug-in: only then does an
    // index the plug-in does not write come with a constraint of that text.
    int tableTextFromPlugin = -1;
    const auto pluginWritesTheTable = [&]() {
        if (tableTextFromPlugin < 0) {
            tableTextFromPlugin = 0;
            int column = 1;
            QString tablePost;
            const QString tableSql =
                plugin->GetCreateTableQuery(holder->Owner, holder->Name, db, &column, &tablePost);
            QStringList tableRows;
            if (!tableSql.isEmpty() && db && db->connected
                && plugin->RunQueryForColumn(db, tableSql, &tableRows, column < 1 ? 1 : column, false)
                && !tableRows.isEmpty())
                tableTextFromPlugin = 1;
        }
        return tableTextFromPlugin == 1;
    };
    for (const TDBIndex *index : *holder->indexes) {
        // Asking for one index by name lifts the foreign-key exclusion but not the primary-key
        // one. That name must match in exact case, whereas the foreign-key names are compared in
        // lower case.
        if (index->IsPk == 1 || (!onlyIndex.isEmpty() && index->Name != onlyIndex)
            || (onlyIndex.isEmpty() && keyIndexes.contains(index->Name.toLower())))
            continue;
        QString ddl;
        if (plugin) {
            QString postProcessor;
            const QString sql =
                plugin->GetCreateIndexQuery(holder->Owner, holder->Name, index->Name, db, false, &postProcessor);
            QStringList rows;
            // A plug-in that writes the table's own text, whose index query
            // runs and finds nothing to create: the index comes with a
            // constraint of that text (a key or UNIQUE).
            if (!sql.trimmed().isEmpty() && plugin->RunQueryForColumn(db, sql, &rows, 1, false) && rows.isEmpty()
                && plugin->SupportsCreateTable() && pluginWritesTheTable())
                continue;
            ddl = rows.join(kCrLf);
            if (!ddl.isEmpty() && !postProcessor.isEmpty())
                ddl = TDBPlugin::PostProcess(ddl, postProcessor);
        }
        if (header)
            lines.append(kCrLf + ObjectCommentLead(connection) + QStringLiteral("Index: ") + index->Name
                         + QStringLiteral(" - Script Date: ") + ScriptDateTime());
        // Reached without a plug-in, or when it gave no text and the index was not skipped above:
        // the statement is then built from the holder. ColNames "a, b" gives the column list (a,
        // b), each name trimmed and quoted.
        if (ddl.isEmpty()) {
            QStringList columns;
            for (const QString &name : index->ColNames.split(QLatin1Char(','), Qt::SkipEmptyParts))
                columns.append(QuotedNamePart(connection, name.trimmed(), true));
            ddl = (index->Unique ? QStringLiteral("CREATE UNIQUE INDEX ") : QStringLiteral("CREATE INDEX "))
                  + QuotedNamePart(connection, index->Name, true) + QStringLiteral(" ON ")
                  + QuotedQualifiedName() + QLatin1Char('(') + columns.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        lines.append(ddl);
        lines.append(GlobalQueryTerminator);
    }
    return JoinLines(lines);
}

QString TDBTable::GetDropTableScript(bool header) const
{
    QString text;
    if (header)
        text = QStringLiteral("-- Table name = ") + GetQualifiedName() + kCrLf;
    // No terminator is added; a caller that puts this into a batch script must append one.
    return text + QStringLiteral("DROP TABLE ") + QuotedQualifiedName();
}

// Shared by the INSERT and UPDATE lists, so both leave out the same columns for the same flags.
bool TDBTable::IsColumnTaken(const TDBFields &field, bool includeAuto, bool includeLong) const
{
    if (!includeAuto && (field.autoInc || IsAutoIncrementType(connection, field.SQLType, field.TypeName)))
        return false;
    if (!includeLong && (field.SQLType == -1 || field.SQLType == -4))
        return false;
    return true;
}

namespace {

void LogMissingType(const TDBFields &field, const QString &table)
{
    DebugLog(QStringLiteral("Field '") + field.Name + QStringLiteral("' in table '") + table
             + QStringLiteral("' is of type '") + field.TypeName
             + QStringLiteral("'. However, the SQLGetTypeInfo method did not return information about this type, "
                              "indicating a problem in the ODBC driver."));
}

const QString kNoFieldsMessage =
    QStringLiteral("Unable to fetch the field names for the given table. Cannot continue.");

}  // namespace

// Returns the quoted column list and fills the matching value templates. For an auto-numbered id,
// a text column name and a number column age, with includeAuto off, it returns "name, age"
// (quoting aside), skipped "id" and count 2. Each out parameter may be null.
QString TDBTable::GetInsertLists(QString *skipped, QString *values, int *count, bool includeAuto, bool includeLong)
{
    // The outputs are reset before anything can fail, so an early return leaves no values from a
    // previous call in them.
    if (skipped)
        skipped->clear();
    if (values)
        values->clear();
    if (count)
        *count = 0;
    if (!holder->fields)
        LoadDetails(nullptr, false);
    // A table has at least one column: none read means the table is gone.
    if (!holder->fields || holder->fields->isEmpty()) {
        ShowInfo(kNoFieldsMessage);
        return QString();
    }
    QString columns;
    QString templates;
    QString left;
    int taken = 0;
    for (const TDBFields *field : *holder->fields) {
        if (!IsColumnTaken(*field, includeAuto, includeLong)) {
            if (!left.isEmpty())
                left += QStringLiteral(", ");
            // Skipped names are listed as they are, without quotes, unlike those in the returned
            // column list.
            left += field->Name;
            continue;
        }
        // The separator goes into both lists before the type is looked up, so a column of unknown
        // type leaves an empty slot and the later values still line up with their columns.
        if (taken > 0) {
            columns += QStringLiteral(", ");
            templates += QStringLiteral(", ");
        }
        columns += QuotedNamePart(connection, field->Name, true);
        const TSQLTypeInfo *type = connection ? connection->FindType(field->SQLType, field->TypeName) : nullptr;
        if (type)
            templates += type->literalPrefix + type->literalSuffix;
        else
            LogMissingType(*field, holder->Name);
        ++taken;
    }
    if (skipped)
        *skipped = left;
    if (values)
        *values = templates;
    if (count)
        *count = taken;
    return columns;
}

QString TDBTable::GetUpdateSetList(int *count, bool markers, bool includeAuto, bool includeLong, bool includeKey)
{
    if (count)
        *count = 0;
    if (!holder->fields)
        LoadDetails(nullptr, false);
    // A table has at least one column: none read means the table is gone.
    if (!holder->fields || holder->fields->isEmpty()) {
        ShowInfo(kNoFieldsMessage);
        return QString();
    }
    QString text;
    int kept = 0;
    for (const TDBFields *field : *holder->fields) {
        if (!IsColumnTaken(*field, includeAuto, includeLong))
            continue;
        // Leaves key columns out of the SET list unless the caller asks for them.
        if (!includeKey && IsPrimaryKeyColumn(field->Name, true))
            continue;
        text += QuotedNamePart(connection, field->Name, true) + QStringLiteral(" = ");
        const TSQLTypeInfo *type = connection ? connection->FindType(field->SQLType, field->TypeName) : nullptr;
        // A marker is the parameter character and the column name with blanks turned into
        // underscores, so "Order Date" ends in "Order_Date". Without markers the type's empty
        // literal is written, such as a pair of quotes.
        if (markers)
            text += GlobalParamChar + ReplaceChar(field->Name, QLatin1Char(' '), QLatin1Char('_'));
        else if (type)
            text += type->literalPrefix + type->literalSuffix;
        if (!type)
            LogMissingType(*field, holder->Name);
        text += QStringLiteral(" ,") + kCrLf + QStringLiteral("    ");
        ++kept;
    }
    // Each entry ends in a comma, a line break and an indent. Trimming bares the last comma so
    // that it can be cut off; if no column was kept, the text is empty and stays so.
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(',')))
        text.chop(1);
    if (count)
        *count = kept;
    return text;
}

QString GetProcedureText(const TDBProcs &proc, TDBPlugin *plugin, TDirectDB *db, bool forScript)
{
    if (!plugin)
        return QString();
    // A ";1" at the end of the listed name is cut before the plug-in is asked: "GetOrders;1"
    // becomes "GetOrders", while "GetOrders;2" stays whole.
    QString name = proc.Name;
    if (name.endsWith(QLatin1String(";1")))
        name.chop(2);
    // Without a connection, or where the database has no schema term, the owner travels inside the
    // name and the owner argument stays empty.
    if (!db || !db->hasSchemaTerm)
        return plugin->GetProcedureText(QString(), QualifyName(proc.Owner, name), db, forScript);
    return plugin->GetProcedureText(proc.Owner.trimmed().isEmpty() ? QString() : proc.Owner, name, db, forScript);
}
