// Keys, relationships and indexes of one table, read from SQLPrimaryKeys,
// SQLForeignKeys and SQLStatistics into the table's holder. Every read runs on
// a statement of its own, freed on every path; names are read whole.
#include "dbaccess/directdb.h"
#include "dbaccess/catalogrow.h"
#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/sqltext.h"
#include "app/tabrixconfig.h"

#include <QStringList>

using odbctext::Wide;

namespace {
// The limit itself is not slow: a call of exactly 10000 ms goes unlogged, one of 10001 ms is
// logged.
constexpr qint64 kSlowCallMs = 10000;

// Takes a start mark from MonotonicMs() and a message that holds %1, which is replaced by the
// elapsed milliseconds. Calls at or under the limit log nothing.
void WarnWhenSlow(qint64 startMark, const QString &text)
{
    const qint64 ms = ElapsedMsSince(startMark);
    if (ms > kSlowCallMs)
        DebugLog(text.arg(ms));
}

// The hide prefixes as separate items: commas and blanks separate, double
// quotes group. Empty items are dropped (an empty prefix would hide every index).
QStringList HidePrefixItems(const QString &text)
{
    QStringList items;
    QString current;
    bool quoted = false;
    // Lowered here because FillIndexInformation compares these items with lowered index names;
    // both sides must stay lowered for the match to ignore case.
    const QString lower = text.toLower();
    for (const QChar c : lower) {
        // A quote only switches the mode and is never kept, so SYS, "my idx" pk_ gives three
        // items: sys, my idx and pk_. A quote left open runs to the end of the text, blanks and
        // commas included.
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == QLatin1Char(',') || c.isSpace())) {
            if (!current.isEmpty())
                items << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last item has no separator after it, so it is added once the loop has ended.
    if (!current.isEmpty())
        items << current;
    return items;
}

// Appends ", "-joined items.
void AppendItem(QString *text, const QString &item)
{
    if (!text->isEmpty())
        *text += QStringLiteral(", ");
    *text += item;
}
} // namespace

// A schema argument of a catalog function: null when blank.
#define CATALOG_ARG(catalog) (catalog).isEmpty() ? nullptr : Wide(catalog), \
                             (catalog).isEmpty() ? SQLSMALLINT(0) : odbctext::WideShortLength(catalog)
// Expands to two arguments, pointer and length, so it fills two parameters of the ODBC call. The
// null matters: a null schema leaves the search unrestricted, while an empty string would ask for
// tables that have no schema. Trimming serves the test only; an owner that isn't blank is passed
// as it stands.
#define SCHEMA_ARG(owner) (owner).trimmed().isEmpty() ? nullptr : Wide(owner), \
                          (owner).trimmed().isEmpty() ? SQLSMALLINT(0) : odbctext::WideShortLength(owner)

// Fills the key texts and key lists of the holder, using one statement for up to three catalog
// reads in turn. The two flags count only on the call that completes the holder, since a complete
// one returns at once. The unique index fallback looks at holder->indexes, so the indexes must be
// loaded beforehand for it to find anything.
bool TDirectDB::FillKeyInformation(TDBTableHolder *holder, bool fetchParents, bool fetchChildren)
{
    if (!holder)
        return false;
    // A complete holder asks nothing (and allocates nothing).
    if (!holder->Incomplete)
        return true;
    // Asked after the check for completeness, so a holder that is already filled succeeds even
    // while the connection is busy.
    if (RefuseWhenBusy())
        return false;

    const bool hasPrimaryKeys = IsFunctionSupported(SQL_API_SQLPRIMARYKEYS);
    const bool hasForeignKeys = IsFunctionSupported(SQL_API_SQLFOREIGNKEYS);
    if (!hasPrimaryKeys) {
        holder->PrimaryKeys = NotSupportedText();
        DebugLog(QStringLiteral("SQLPrimaryKeys function is not supported"));
    }
    if (!hasForeignKeys) {
        holder->ForeignKeys = NotSupportedText();
        holder->DependentTables = NotSupportedText();
        DebugLog(QStringLiteral("SQLForeignKeys function is not supported"));
    }
    // With neither function there is nothing to ask the driver, so no statement is allocated. A
    // unique index, if one is loaded, replaces the "not supported" text, and the holder counts as
    // complete because asking again would bring no more.
    if (!hasPrimaryKeys && !hasForeignKeys) {
        const QString unique = UseUniqueIndexAsPrimaryKey(holder);
        if (!unique.trimmed().isEmpty())
            holder->PrimaryKeys = unique;
        holder->Incomplete = false;
        return true;
    }

    const SQLHDBC dbc = ConnectionHandle();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = ODBC_CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt);
    // No statement exists to carry the diagnostics at this point, so they are read from the
    // connection handle.
    if (!SQL_SUCCEEDED(rc) || stmt == SQL_NULL_HSTMT) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return false; // still Incomplete: the next load tries again
    }

    const QString &owner = holder->Owner;
    const QString &name = holder->Name;
    // Gathers the outcome of all the reads. A failure in one doesn't stop the next; it only keeps
    // the holder incomplete and makes the method return false.
    bool ok = true;
    if (!hasPrimaryKeys) {
        const QString unique = UseUniqueIndexAsPrimaryKey(holder);
        if (!unique.trimmed().isEmpty())
            holder->PrimaryKeys = unique;
    } else {
        const QString catalog = CatalogScope();
        const qint64 start = MonotonicMs();
        // ODBC returns one row for each key column, ordered by KEY_SEQ within the table, so the
        // joined text lists the columns in key order.
        rc = ODBC_CALL(SQLPrimaryKeysW, stmt, CATALOG_ARG(catalog), SCHEMA_ARG(owner), Wide(name),
                       odbctext::WideShortLength(name));
        WarnWhenSlow(start, QStringLiteral("WARNING - Call to SQLPrimaryKeys took %1 milliseconds to run. Table name = ")
                                + name);
        if (!SQL_SUCCEEDED(rc)) {
            DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
            ok = false;
        } else {
            if (!holder->pkFields)
                holder->pkFields = new QList<TPKField *>;
            QString keys;
            for (;;) {
                const qint64 fetchStart = MonotonicMs();
                rc = ODBC_CALL(SQLFetch, stmt);
                WarnWhenSlow(fetchStart, QStringLiteral("WARNING - Call to SQLFetch took %1 milliseconds to run after "
                                                        "SQLPrimaryKeys()."));
                // Tested before SQL_SUCCEEDED, because SQL_NO_DATA is not a success code and the
                // normal end of the rows would otherwise be taken for a failure.
                if (rc == SQL_NO_DATA)
                    break;
                if (!SQL_SUCCEEDED(rc)) {
                    DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
                    ok = false;
                    break;
                }
                if (rc == SQL_SUCCESS_WITH_INFO)
                    DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
                TCatalogRow row(stmt);
                auto *field = new TPKField;
                field->fieldName = row.Text(4);
                field->sequence = row.Int(5);
                field->pkName = row.Text(6);
                holder->pkFields->append(field);
                AppendItem(&keys, field->fieldName);
                if (!row.Ok()) {
                    DebugLog(ReportErrors(SQL_ERROR, SQL_HANDLE_STMT, stmt, 0, true));
                    ok = false;
                    break;
                }
            }
            // The fallback needs ok: a read that broke off before its first row also leaves keys
            // empty, but that doesn't show that the table has no primary key. Unlike the cases
            // where SQLPrimaryKeys is not supported, this one also depends on the user's setting.
            if (ok && keys.isEmpty() && TabrixConfiguration::Instance()->GetTreatUniqueIndexAsPK())
                keys = UseUniqueIndexAsPrimaryKey(holder);
            // Set after a failed fetch too, so the text then holds the columns read up to that
            // point.
            holder->PrimaryKeys = keys;
        }
        // The same statement goes on to SQLForeignKeys, and ODBC refuses a catalog call while a
        // cursor is still open on it. This also runs after a failed call or fetch.
        ODBC_CALL(SQLFreeStmt, stmt, SQL_UNBIND);
        ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
    }

    if (hasForeignKeys && fetchParents) {
        const qint64 start = MonotonicMs();
        // The call stands left of && on purpose: with ok first, an earlier failure would skip the
        // read altogether.
        ok = FillParentRelationships(stmt, holder, owner, name) && ok;
        WarnWhenSlow(start, QStringLiteral("WARNING - It took %1 milliseconds to fetch parent relationships for ") + name);
    }
    if (hasForeignKeys && fetchChildren) {
        const qint64 start = MonotonicMs();
        ok = FillChildRelationships(stmt, holder, owner, name) && ok;
        WarnWhenSlow(start, QStringLiteral("WARNING - It took %1 milliseconds to fetch children relationships for ")
                                + name);
    }
    ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
    // A read that failed part way leaves the holder incomplete, so the next
    // load asks again.
    if (ok)
        holder->Incomplete = false;
    return ok;
}

// Takes the first unique index in list order that has columns, adds its columns to
// holder->pkFields and returns its column text. Without such an index it returns an empty string
// and leaves the holder unchanged. Storing the text in PrimaryKeys is left to the caller.
QString TDirectDB::UseUniqueIndexAsPrimaryKey(TDBTableHolder *holder)
{
    if (!holder || !holder->indexes)
        return QString();
    for (const TDBIndex *index : *holder->indexes) {
        if (!index->Unique || index->ColNames.isEmpty())
            continue;
        DebugLog(QStringLiteral("Assuming ") + index->ColNames
                 + QStringLiteral(" is the primary key as it has a unique index."));
        if (!holder->pkFields)
            holder->pkFields = new QList<TPKField *>;
        // FillIndexInformation joins columns with a comma and a blank, hence the trim below. "a,
        // b" becomes field a with sequence 1 and field b with sequence 2, both carrying the index
        // name as pkName.
        const QStringList parts = index->ColNames.split(QLatin1Char(','));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            auto *field = new TPKField;
            field->fieldName = parts.at(i).trimmed();
            field->pkName = index->Name.trimmed();
            field->sequence = static_cast<qint32>(i + 1);
            holder->pkFields->append(field);
        }
        return index->ColNames;
    }
    return QString();
}

// Reads the foreign keys of this table and the columns they refer to, one TFKField for each column
// pair, so a key of two columns gives two fields with the same name. Needs a statement with no
// open cursor and leaves it closed but allocated; the caller frees it.
bool TDirectDB::FillParentRelationships(SQLHSTMT stmt, TDBTableHolder *holder, const QString &owner,
                                        const QString &name)
{
    const QString catalog = CatalogScope();
    const qint64 start = MonotonicMs();
    // The first three pairs describe the referenced table and are left null; the last three name
    // this table as the one holding the foreign key. FillChildRelationships fills them the other
    // way round.
    SQLRETURN rc = ODBC_CALL(SQLForeignKeysW, stmt, nullptr, 0, nullptr, 0, nullptr, 0, CATALOG_ARG(catalog),
                             SCHEMA_ARG(owner), Wide(name), odbctext::WideShortLength(name));
    WarnWhenSlow(start, QStringLiteral("WARNING - SQLForeignKeys took %1 milliseconds to run. Table name = ") + name);
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
        return false;
    }
    if (!holder->fkFields)
        holder->fkFields = new QList<TFKField *>;
    QString text;
    bool ok = true;
    for (;;) {
        const qint64 fetchStart = MonotonicMs();
        rc = ODBC_CALL(SQLFetch, stmt);
        WarnWhenSlow(fetchStart, QStringLiteral("WARNING - SQLFetch took %1 milliseconds to run after SQLForeignKeys. "
                                                "TableName = ") + name);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
            ok = false;
            break;
        }
        TCatalogRow row(stmt);
        auto *field = new TFKField;
        field->tableOwner = row.Text(2);
        field->tableName = row.Text(3);
        field->fieldName = row.Text(4);
        field->fkFieldName = row.Text(8);
        field->KEY_SEQ = row.Int(9);
        bool unknown = false;
        const qint32 updateRule = row.Int(10, &unknown);
        // A null rule is stored as -1, because 0 is a real value in ODBC: SQL_CASCADE.
        field->updateRule = unknown ? -1 : updateRule;
        const qint32 deleteRule = row.Int(11, &unknown);
        field->deleteRule = unknown ? -1 : deleteRule;
        field->name = row.Text(12);
        holder->fkFields->append(field);
        // A column customer_id that refers to id in customers is shown as "customer_id
        // (customers.id)".
        AppendItem(&text, field->fkFieldName + QStringLiteral(" (") + field->tableName + QLatin1Char('.')
                              + field->fieldName + QLatin1Char(')'));
        if (!row.Ok()) {
            DebugLog(ReportErrors(SQL_ERROR, SQL_HANDLE_STMT, stmt, 0, true));
            ok = false;
            break;
        }
    }
    holder->ForeignKeys = text;
    ODBC_CALL(SQLFreeStmt, stmt, SQL_UNBIND);
    ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
    return ok;
}

// Finds the tables whose foreign keys refer to this one. It builds two texts and no field objects:
// a short list for DependentTables and one line for each column pair for DependentTableLines. The
// statement is used as in FillParentRelationships.
bool TDirectDB::FillChildRelationships(SQLHSTMT stmt, TDBTableHolder *holder, const QString &owner,
                                       const QString &name)
{
    const QString catalog = CatalogScope();
    const qint64 start = MonotonicMs();
    SQLRETURN rc = ODBC_CALL(SQLForeignKeysW, stmt, CATALOG_ARG(catalog), SCHEMA_ARG(owner), Wide(name),
                             odbctext::WideShortLength(name), nullptr, 0, nullptr, 0, nullptr, 0);
    WarnWhenSlow(start, QStringLiteral("WARNING - It took %1 milliseconds to run SQLForeignKeys. Table name = ") + name);
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
        return false;
    }
    QString tables;
    QString lines;
    bool ok = true;
    for (;;) {
        const qint64 fetchStart = MonotonicMs();
        rc = ODBC_CALL(SQLFetch, stmt);
        WarnWhenSlow(fetchStart, QStringLiteral("WARNING - SQLFetch took %1 milliseconds to run after SQLForeignKeys. "
                                                "Table name = ") + name);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
            ok = false;
            break;
        }
        TCatalogRow row(stmt);
        const QString keyColumn = row.Text(4);
        const QString childOwner = row.Text(6);
        const QString childName = row.Text(7);
        const QString childColumn = row.Text(8);
        // Checked before either text grows, so a row that could not be read in full adds nothing
        // to them.
        if (!row.Ok()) {
            DebugLog(ReportErrors(SQL_ERROR, SQL_HANDLE_STMT, stmt, 0, true));
            ok = false;
            break;
        }
        AppendItem(&tables, childName + QLatin1Char('.') + childColumn);
        // With owner sales, a child column customer_id in orders gives the line "id =
        // sales.orders::customer_id"; with a blank owner it is "id = orders::customer_id". The
        // short list leaves the owner out in both cases.
        const QString child = childOwner.trimmed().isEmpty() ? childName : childOwner + QLatin1Char('.') + childName;
        lines += keyColumn + QStringLiteral(" = ") + child + QStringLiteral("::") + childColumn
                 + QStringLiteral("\r\n");
    }
    holder->DependentTables = tables;
    holder->DependentTableLines = lines;
    ODBC_CALL(SQLFreeStmt, stmt, SQL_UNBIND);
    ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
    return ok;
}

// Appends the foreign keys of one table to the caller's list, without a loaded holder. The name
// may carry an owner prefix, which is split off only when the data source has a schema term.
bool TDirectDB::GetForeignKeys(const QString &name, QList<TFKField *> *list)
{
    if (!IsFunctionSupported(SQL_API_SQLFOREIGNKEYS))
        return false;
    if (!list) {
        ShowInfo(QStringLiteral("Memory for fList is not allocated"));
        return false;
    }
    if (RefuseWhenBusy())
        return false;
    const QString owner = hasSchemaTerm ? GetOwnerPrefix(name) : QString();
    const QString table = hasSchemaTerm ? StripOwnerPrefix(name) : name;
    TDBTableHolder holder;
    // FillParentRelationships creates a list only when fkFields is null, so lending it the
    // caller's list sends the new fields straight there. The ForeignKeys text it also builds stays
    // in the local holder and is not used.
    holder.fkFields = list;
    const SQLHDBC dbc = ConnectionHandle();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    const SQLRETURN rc = ODBC_CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(rc) || stmt == SQL_NULL_HSTMT) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return false;
    }
    const bool ok = FillParentRelationships(stmt, &holder, owner, table);
    ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
    return ok;
}

// Builds holder->indexes from SQLStatistics, leaving out indexes whose names start with one of the
// hide prefixes. A driver without SQLStatistics counts as success and leaves the holder untouched.
// After a failed fetch the indexes gathered so far stay in the list and false is returned.
bool TDirectDB::FillIndexInformation(TDBTableHolder *holder, const QString &hidePrefixes)
{
    if (!IsFunctionSupported(SQL_API_SQLSTATISTICS)) {
        DebugLog(QStringLiteral("SQLStatistics function is not supported"));
        return true;
    }
    if (!holder) {
        ShowInfo(QStringLiteral("Table not found"));
        DebugLog(QStringLiteral("Inside FillIndexInformation. Table  not found"));
        return false;
    }
    if (RefuseWhenBusy())
        return false;
    const SQLHDBC dbc = ConnectionHandle();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = ODBC_CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(rc) || stmt == SQL_NULL_HSTMT) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return false;
    }
    const QString &owner = holder->Owner;
    const QString &name = holder->Name;
    const QString catalog = CatalogScope();
    // SQL_INDEX_ALL asks for unique and other indexes alike. SQL_QUICK lets the driver give
    // cardinality and pages only when they are readily at hand, so the page count may be missing.
    rc = ODBC_CALL(SQLStatisticsW, stmt, CATALOG_ARG(catalog), SCHEMA_ARG(owner), Wide(name), odbctext::WideShortLength(name),
                   SQL_INDEX_ALL, SQL_QUICK);
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
        ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
        return false;
    }
    if (!holder->indexes)
        holder->indexes = new QList<TDBIndex *>;
    const QStringList prefixes = HidePrefixItems(hidePrefixes);
    QStringList hidden; // names of indexes left out, so their later rows stay out too
    bool ok = true;
    for (;;) {
        rc = ODBC_CALL(SQLFetch, stmt);
        if (rc == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(rc)) {
            DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
            ok = false;
            break;
        }
        if (rc == SQL_SUCCESS_WITH_INFO)
            DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        TCatalogRow row(stmt);
        const qint32 nonUnique = row.Int(4);
        bool nameNull = false;
        const QString indexName = row.Text(6, &nameNull);
        const qint32 type = row.Int(7);
        const QString column = row.Text(9);
        const QString ascOrDesc = row.Text(10);
        const qint32 pages = row.Int(12);
        if (!row.Ok()) {
            DebugLog(ReportErrors(SQL_ERROR, SQL_HANDLE_STMT, stmt, 0, true));
            ok = false;
            break;
        }
        // A SQL_TABLE_STAT row describes the table itself and has no index or column to store.
        if (type == SQL_TABLE_STAT || nameNull)
            continue;
        // SQLStatistics gives one row for each index column. The first row creates the TDBIndex
        // and later ones only extend it: rows for a and then b under the same name end as "a, b".
        if (TDBIndex *existing = GetIndexFromList(holder, indexName)) {
            existing->ColNames += QStringLiteral(", ") + column;
            continue;
        }
        if (hidden.contains(indexName))
            continue;
        const QString lowerName = indexName.toLower();
        bool hide = false;
        for (const QString &prefix : prefixes)
            hide = hide || lowerName.startsWith(prefix);
        if (hide) {
            hidden << indexName;
            continue;
        }
        auto *index = new TDBIndex;
        index->Name = indexName;
        index->ColNames = column;
        // NON_UNIQUE is 1 for an index that allows duplicates; any other value counts as unique.
        index->Unique = nonUnique != 1;
        // Only "D" means descending, so an index whose order the driver doesn't report counts as
        // ascending. Like Pages, this comes from the first row of the index; later columns don't
        // change it.
        index->Ascending = ascOrDesc != QLatin1String("D");
        index->Pages = pages;
        index->IsPk = 0;
        holder->indexes->append(index);
    }
    ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
    ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
    return ok;
}

// Compares names exactly, case included, unlike the prefix test for hiding. The result points at
// the entry in the holder's own list, which lets FillIndexInformation extend it in place; it is
// null when there is no match, no list or no holder.
TDBIndex *TDirectDB::GetIndexFromList(const TDBTableHolder *holder, const QString &name)
{
    if (!holder || !holder->indexes)
        return nullptr;
    for (TDBIndex *index : *holder->indexes) {
        if (index->Name == name)
            return index;
    }
    return nullptr;
}

// The same exact comparison on a bare list; a null list counts as empty.
bool TDirectDB::IsNameInList(const QList<TDBIndex *> *list, const QString &name)
{
    if (!list)
        return false;
    for (const TDBIndex *index : *list) {
        if (index->Name == name)
            return true;
    }
    return false;
}
