// Lists of the objects of a data source through SQLTables (tables, views,
// system tables, synonyms, other table types, catalogs, schemas) and the list
// of the data sources the Driver Manager knows. Every listing runs on a
// statement handle of its own, so the main statement and its pending result
// stay untouched, and frees it on every path.
#include "dbaccess/directdb.h"
#include "dbaccess/odbctext.h"
#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/textutil.h"
#include "app/windowmessage.h"

using odbctext::FromWide;
using odbctext::Wide;

namespace {
// Result columns of SQLTables, bound as wide text of these many characters.
constexpr int kCatalogColumnChars = 128;
constexpr int kNameColumnChars = 256;
constexpr int kTypeColumnChars = 50;
// A catalog call slower than this gets a warning in the debug log.
constexpr qint64 kSlowCatalogCallMs = 10000;

// These are not const because the ODBC functions take non-const pointers; they are shared by every
// special call and must stay unchanged. SQLTables tells an empty text from a null pointer: null
// means no restriction, while an empty text beside a lone "%" selects one of the special listings.
// Which argument gets gAllPattern decides what is listed: catalogs, schemas or table types.
SQLWCHAR gEmptyText[1] = {0};
SQLWCHAR gAllPattern[2] = {u'%', 0};

// Takes the mark from MonotonicMs read just before the call. Callers run it straight after the
// ODBC call, before any diagnostics are read or rows fetched, so only the call itself is measured.
// A call of exactly 10000 ms gives no warning, one of 10001 ms does.
void WarnWhenSlow(qint64 startMark, const char *call)
{
    const qint64 ms = ElapsedMsSince(startMark);
    if (ms > kSlowCatalogCallMs)
        DebugLog(QStringLiteral("WARNING - Call to %1 took %2 milliseconds to run.").arg(QLatin1String(call)).arg(ms));
}

// The five result columns of SQLTables, bound once per call.
struct TablesColumns {
    // Text longer than a buffer is cut by the driver, which then returns SQL_SUCCESS_WITH_INFO for
    // the fetch; the row is still used, with the shortened text.
    SQLWCHAR catalog[kCatalogColumnChars] = {};
    SQLWCHAR schema[kNameColumnChars] = {};
    SQLWCHAR name[kNameColumnChars] = {};
    SQLWCHAR type[kTypeColumnChars] = {};
    SQLWCHAR remarks[kNameColumnChars] = {};
    SQLLEN ind[5] = {};

    // Hands the driver the addresses of these members, which it writes to at every later SQLFetch.
    // The object must therefore stay in place, neither copied nor destroyed, until the last fetch
    // on the statement is done. Sizes are given in bytes, as SQLBindCol expects, and the column
    // numbers follow the fixed order of the SQLTables result.
    void Bind(SQLHSTMT stmt)
    {
        ODBC_CALL(SQLBindCol, stmt, 1, SQL_C_WCHAR, catalog, sizeof catalog, &ind[0]);
        ODBC_CALL(SQLBindCol, stmt, 2, SQL_C_WCHAR, schema, sizeof schema, &ind[1]);
        ODBC_CALL(SQLBindCol, stmt, 3, SQL_C_WCHAR, name, sizeof name, &ind[2]);
        ODBC_CALL(SQLBindCol, stmt, 4, SQL_C_WCHAR, type, sizeof type, &ind[3]);
        ODBC_CALL(SQLBindCol, stmt, 5, SQL_C_WCHAR, remarks, sizeof remarks, &ind[4]);
    }
    // Run before each fetch, so that a column the driver leaves unwritten reads as empty instead
    // of showing the text of the previous row. The indicators are not reset here.
    void Clear()
    {
        catalog[0] = schema[0] = name[0] = type[0] = remarks[0] = 0;
    }
    // Turns one bound column into a QString; a NULL column gives a null QString, whatever the
    // buffer holds. The other length values in the indicator are not used.
    static QString Text(const SQLWCHAR *buffer, size_t bytes, SQLLEN indicator)
    {
        // The byte size becomes a character count less the terminator: the type buffer of 50
        // characters has 100 bytes, and 100 / 2 - 1 gives 49.
        return indicator == SQL_NULL_DATA ? QString() : FromWide(buffer, static_cast<qsizetype>(bytes / 2 - 1));
    }
};

// The index of the list's entry equal to `text` without letter case, or -1.
qsizetype IndexOfIgnoringCase(const QStringList &list, const QString &text)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
} // namespace

// One row of SQLTables copied out of the bound buffers, so a store callback gets texts that the
// next fetch cannot overwrite.
struct TDirectDB::TableRow {
    QString catalog;
    QString schema;
    QString name;
    QString type;
    QString remarks;
    QString displayName; // "owner.name", or the name alone without an owner
};

// Details of a ListTables run that its bool result cannot tell apart. The starting values matter:
// when no statement could be allocated, tablesResult is still SQL_ERROR and the caller sees that
// SQLTables gave no result.
struct TDirectDB::ListOutcome {
    int rows = 0;
    SQLRETURN tablesResult = SQL_ERROR; // until SQLTables ran
    SQLRETURN lastFetch = SQL_NO_DATA;
    QString tablesInfo; // the diagnostics of SQLTables when it succeeded with information
};

// Builds the type list argument of SQLTables, each type in single quotes. The filter numbers 0, 1,
// 3 and 6 agree with the codes TableTypeCode returns, while 2 and 4 ask for two types at once and
// so never appear as the type of a single object.
QString TDirectDB::TableTypeFilterText(int filter, const QString &typeName)
{
    switch (filter) {
    case 0: return QStringLiteral("'TABLE'");
    case 1: return QStringLiteral("'VIEW'");
    // No blank after the comma: the SQLite3 driver reads only the first type
    // of "'TABLE', 'VIEW'".
    case 2: return QStringLiteral("'TABLE','SYSTEM TABLE'");
    case 3: return QStringLiteral("'SYSTEM TABLE'");
    case 4: return QStringLiteral("'TABLE','VIEW'");
    // Only this filter uses typeName: "ALIAS" becomes "'ALIAS'".
    case 6: return QLatin1Char('\'') + typeName + QLatin1Char('\'');
    // Any other number, 5 for example, gives an empty text, and ListTables then leaves out no rows
    // by type.
    default: return QString();
    }
}

// Maps the type text of a row to the number kept in a holder. The comparison is exact, including
// case. A synonym counts as a table under both rules. With fullRule false everything else becomes
// 1, so "SYSTEM TABLE" gives 1; with fullRule true it gives 3, and an unlisted type such as
// "ALIAS" gives 6.
int TDirectDB::TableTypeCode(const QString &tableType, bool fullRule)
{
    if (tableType == QLatin1String("TABLE") || tableType == QLatin1String("SYNONYM"))
        return 0;
    if (!fullRule)
        return 1;
    if (tableType == QLatin1String("VIEW"))
        return 1;
    if (tableType == QLatin1String("SYSTEM TABLE"))
        return 3;
    return 6;
}

// Allocates the statement a listing runs on. On failure the error is already logged and callers
// only have to test for SQL_NULL_HSTMT. A handle that is returned must be given back through
// FreeCatalogStatement.
SQLHSTMT TDirectDB::AllocCatalogStatement(bool cursorOff)
{
    const SQLHDBC dbc = ConnectionHandle();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    const SQLRETURN rc = ODBC_CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt);
    if (SQL_SUCCEEDED(rc) && stmt != SQL_NULL_HSTMT)
        return stmt;
    // Done only for callers that pass true, which are ListTables and ListTablesColumnValues.
    if (cursorOff)
        SetCursorBusy(false);
    // There is no statement to ask after a failed allocation, so the diagnostics are read from the
    // connection handle.
    DebugLog(QStringLiteral("SQLAllocHandle returned an error. Message is: ")
             + ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
    return SQL_NULL_HSTMT;
}

// Gives the current database when the driver is MariaDB's, and an empty text for any other driver
// or when the attribute cannot be read. Callers turn the empty text into a null catalog argument,
// which leaves the listing unrestricted by catalog. A filled result also switches on the type
// check in ListTables.
QString TDirectDB::CatalogScope()
{
    if (!TOdbcLink::IsMariaDbDriver(driverName))
        return QString();
    const SQLHDBC dbc = ConnectionHandle();
    if (dbc == SQL_NULL_HDBC)
        return QString();
    // Read at each call: a USE statement moves the connection to another database.
    SQLWCHAR buffer[kCatalogColumnChars + 1] = {};
    SQLINTEGER length = 0;
    // The size passed is one character short of the buffer: 129 characters are 258 bytes, less 2
    // gives 256. The last element thus keeps its initial zero and the text stays terminated even
    // if the driver fills all the space it was offered.
    if (!SQL_SUCCEEDED(ODBC_CALL(SQLGetConnectAttrW, dbc, SQL_ATTR_CURRENT_CATALOG, buffer,
                                 SQLINTEGER(sizeof buffer - sizeof(SQLWCHAR)), &length)))
        return QString();
    return FromWide(buffer, kCatalogColumnChars);
}

// Diagnostics belong to the statement handle and vanish with it, so ReportErrors and ReadRecords
// have to run before this call. The handle must not be used afterwards.
void TDirectDB::FreeCatalogStatement(SQLHSTMT stmt)
{
    ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
    ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
}

// Shared engine of the three table listings: it runs SQLTables, fetches row by row and passes each
// accepted row to store. It returns true when the fetch loop ends without an error, even with no
// rows at all. If a fetch fails midway it returns false, but the rows already passed to store
// remain with the caller.
bool TDirectDB::ListTables(int filter, const QString &typeName, const QString &owner, const QString &pattern,
                           const char *failureText, const std::function<void(const TableRow &)> &store,
                           ListOutcome *outcome)
{
    // A stand-by target for callers that want no details, so the code below can write through
    // outcome without testing it for null.
    ListOutcome unused;
    if (!outcome)
        outcome = &unused;
    const SQLHSTMT stmt = AllocCatalogStatement(true);
    if (stmt == SQL_NULL_HSTMT)
        return false;

    const bool hasPattern = !pattern.isEmpty();
    // A blank owner lists the objects of every owner. psqlODBC reads a missing
    // schema beside a name pattern as "the schemas of the search path", so the
    // owner is then given as the pattern of all schemas.
    QString schema = owner.trimmed().isEmpty() ? QString() : owner;
    // With an owner of blanks and the pattern "emp", the schema becomes "%" if the data source has
    // schemas. Without a pattern it stays empty and is sent as a null pointer. An owner that is
    // not blank is passed as it was given, without trimming.
    if (schema.isEmpty() && hasPattern && hasSchemaTerm)
        schema = QStringLiteral("%");
    const bool hasOwner = !schema.isEmpty();
    const QString types = TableTypeFilterText(filter, typeName);
    const QString catalog = CatalogScope();
    const bool hasCatalog = !catalog.isEmpty();
    const qint64 start = MonotonicMs();
    SQLRETURN rc = ODBC_CALL(SQLTablesW, stmt, hasCatalog ? Wide(catalog) : nullptr,
                             hasCatalog ? odbctext::WideShortLength(catalog) : SQLSMALLINT(0), hasOwner ? Wide(schema) : nullptr,
                             hasOwner ? odbctext::WideShortLength(schema) : 0, hasPattern ? Wide(pattern) : nullptr,
                             hasPattern ? odbctext::WideShortLength(pattern) : 0, Wide(types), odbctext::WideShortLength(types));
    WarnWhenSlow(start, "SQLTables");
    outcome->tablesResult = rc;
    // The diagnostics are collected now because the later fetches on the same statement replace
    // them.
    if (rc == SQL_SUCCESS_WITH_INFO) {
        QStringList lines;
        for (const OdbcErrorRecord &record : odbcdiag::ReadRecords(SQL_HANDLE_STMT, stmt))
            lines.append(odbcdiag::ErrorLine(record));
        outcome->tablesInfo = lines.join(QLatin1Char('\n'));
    }
    if (!SQL_SUCCEEDED(rc)) {
        // An unreadable catalog must not pass for an empty one.
        DebugLog(QLatin1String(failureText) + ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        FreeCatalogStatement(stmt);
        return false;
    }

    // MariaDB's driver answers a type it does not know ('SYSTEM TABLE') with
    // its tables: there rows of a type not asked for are left out, so that
    // a list of tables and one of system tables do not both hold each table.
    QStringList askedTypes;
    // For "'TABLE','SYSTEM TABLE'" this gives the entries TABLE and SYSTEM TABLE. Each piece is a
    // copy, since remove changes the text it works on. hasCatalog stands for the MariaDB driver
    // here, as CatalogScope returns a text for no other; elsewhere the list stays empty and every
    // row passes.
    if (hasCatalog && !types.isEmpty())
        for (QString type : types.split(QLatin1Char(',')))
            askedTypes << type.remove(QLatin1Char('\'')).trimmed().toUpper();
    TablesColumns columns;
    columns.Bind(stmt);
    bool ok = true;
    for (;;) {
        columns.Clear();
        // SQL_NO_DATA is not a success code, so the normal end of the rows leaves the loop by the
        // second test below, with ok still true. An error leaves it there too, but with ok set to
        // false.
        rc = FetchCatalogRow(stmt, "table name");
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE)
            ok = false;
        if (!SQL_SUCCEEDED(rc))
            break;

        TableRow row;
        row.catalog = TablesColumns::Text(columns.catalog, sizeof columns.catalog, columns.ind[0]);
        row.schema = TablesColumns::Text(columns.schema, sizeof columns.schema, columns.ind[1]);
        row.name = TablesColumns::Text(columns.name, sizeof columns.name, columns.ind[2]);
        row.type = TablesColumns::Text(columns.type, sizeof columns.type, columns.ind[3]);
        // A skipped row is neither shown in the window, nor stored, nor counted in outcome->rows.
        if (!askedTypes.isEmpty() && !askedTypes.contains(row.type.trimmed().toUpper()))
            continue;
        row.remarks = TablesColumns::Text(columns.remarks, sizeof columns.remarks, columns.ind[4]);
        row.displayName = row.schema.trimmed().isEmpty() ? row.name : row.schema + QLatin1Char('.') + row.name;

        if (QObject *window = Owner()) {
            // Sent, so the window shows the text while it lives.
            const QByteArray text = (QStringLiteral("Retrieving info for: ") + row.displayName).toUtf8();
            SendWindowMessage(window, 3028, 1, reinterpret_cast<qintptr>(text.constData()));
        }
        ProcessPendingMessages();
        store(row);
        ++outcome->rows;
    }
    // Keeps the code that ended the loop, so getListOfTables3 can tell a complete listing from one
    // cut short by an error.
    outcome->lastFetch = rc;
    FreeCatalogStatement(stmt);
    return ok;
}

// Fills the list with display names, "owner.name" where a schema is known. Earlier entries are
// removed before the call, so after a failure the list holds only what this run fetched.
bool TDirectDB::GetTableNames(int filter, QStringList *list, const QString &owner, const QString &pattern)
{
    if (!list) {
        ShowError(QStringLiteral("Memory for TableList is not allocated"));
        return false;
    }
    list->clear();
    return ListTables(filter, QString(), owner, pattern,
                      "Unable to fetch table names. SQLTables returned an error. Message:",
                      [list](const TableRow &row) { list->append(row.displayName); });
}

// Appends a new heap-allocated holder for each row and leaves it to the list's owner to delete;
// entries already in the list are kept. With a null list the catalog call still runs, but its rows
// are dropped.
bool TDirectDB::getListOfTable2(int filter, QList<TDBTableHolder *> *list, const QString &owner,
                                const QString &pattern)
{
    if (RefuseWhenBusy())
        return false;
    return ListTables(filter, QString(), owner, pattern, "getListOfTable2 - SQLTables returned an error. Message: ",
                      [list](const TableRow &row) {
                          if (!list)
                              return;
                          auto *holder = new TDBTableHolder;
                          holder->Name = row.name;
                          holder->Owner = row.schema;
                          holder->Remarks = row.remarks;
                          // The short rule is used: whatever is not a table or synonym is marked
                          // 1, the number for views.
                          holder->Type = static_cast<qint8>(TableTypeCode(row.type, false));
                          holder->Incomplete = true;
                          holder->PrintIt = true;
                          list->append(holder);
                          ProcessPendingMessages();
                      });
}

// Works like getListOfTable2, but hands the holders to a sink, can ask for a type by name, applies
// the full type rule and logs the outcome of the run.
bool TDirectDB::getListOfTables3(int filter, const QString &typeName, TTableHolderSink *collection,
                                 const QString &owner, const QString &pattern)
{
    if (RefuseWhenBusy())
        return false;
    // "%" and the empty pattern both ask for every object.
    const QString effectivePattern = pattern == QLatin1String("%") ? QString() : pattern;
    const QString types = TableTypeFilterText(filter, typeName);
    DebugLog(QStringLiteral("Submitting a request to fetch ") + types + QStringLiteral(", filter value = ")
             + effectivePattern);
    ListOutcome outcome;
    const bool ok = ListTables(filter, typeName, owner, effectivePattern,
                               "getListOfTables3 - SQLTables returned an error. Message: ",
                               [this, collection](const TableRow &row) {
                                   auto *holder = new TDBTableHolder;
                                   holder->Name = row.name;
                                   holder->Owner = row.schema;
                                   holder->Remarks = row.remarks;
                                   const int type = TableTypeCode(row.type, true);
                                   holder->Type = static_cast<qint8>(type);
                                   // The name follows the code, not the row: a "SYNONYM" row has
                                   // code 0 and is named "TABLE". Only code 6 keeps the text of
                                   // the data source.
                                   holder->TypeName = type == 0   ? QStringLiteral("TABLE")
                                                      : type == 1 ? QStringLiteral("VIEW")
                                                      : type == 3 ? QStringLiteral("SYSTEM TABLE")
                                                                  : row.type;
                                   holder->Incomplete = true;
                                   holder->PrintIt = true;
                                   // The sink receives the new holder; with no sink nobody else
                                   // has the pointer, so it is deleted here.
                                   if (collection)
                                       collection->AddListedHolder(this, holder);
                                   else
                                       delete holder;
                                   ProcessPendingMessages();
                               },
                               &outcome);
    // Either no statement was allocated or SQLTables failed. Both cases are already logged, and a
    // total would mean nothing.
    if (!SQL_SUCCEEDED(outcome.tablesResult))
        return ok;
    if (outcome.tablesResult == SQL_SUCCESS_WITH_INFO)
        DebugLog(QStringLiteral("WARNING: SQLTable was successfull with info: ") + outcome.tablesInfo);
    if (outcome.lastFetch == SQL_NO_DATA)
        DebugLog(QStringLiteral("Total objects of type ") + types + QStringLiteral(" are ")
                 + QString::number(outcome.rows));
    else
        DebugLog(QStringLiteral("WARNING: SQLFetch returned an error. Result code = ")
                 + QString::number(outcome.lastFetch));
    return ok;
}

// Looks up a single object and fills the caller's holder with the owner and name as the data
// source spells them: asking for "emp" may store "EMP". The holder is changed only when a matching
// row is found; false covers bad arguments, a busy connection, an error and an object that does
// not exist.
bool TDirectDB::FillTableInformation(int filter, TDBTableHolder *holder, const QString &name, const QString &owner)
{
    // RefuseWhenBusy comes last, so it is not consulted when the arguments are already unusable.
    if (name.isEmpty() || !holder || RefuseWhenBusy())
        return false;
    // The schema and table arguments are search patterns: "_" and "%" in the
    // names are escaped so that "a_b" finds only itself.
    const bool hasOwner = !owner.trimmed().isEmpty();
    const QString ownerArg = hasOwner ? EscapeSearchPattern(owner) : QString();
    const QString nameArg = EscapeSearchPattern(name);
    const SQLHSTMT stmt = AllocCatalogStatement(false);
    if (stmt == SQL_NULL_HSTMT)
        return false;
    const QString types = TableTypeFilterText(filter);
    const QString catalog = CatalogScope();
    const bool hasCatalog = !catalog.isEmpty();
    const qint64 start = MonotonicMs();
    SQLRETURN rc = ODBC_CALL(SQLTablesW, stmt, hasCatalog ? Wide(catalog) : nullptr,
                             hasCatalog ? odbctext::WideShortLength(catalog) : SQLSMALLINT(0), hasOwner ? Wide(ownerArg) : nullptr,
                             hasOwner ? odbctext::WideShortLength(ownerArg) : 0, Wide(nameArg),
                             odbctext::WideShortLength(nameArg), Wide(types), odbctext::WideShortLength(types));
    WarnWhenSlow(start, "SQLTables");
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(QStringLiteral("Unable to fetch information about ") + name
                 + QStringLiteral("SQLTables returned an error. Message: ")
                 + ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        FreeCatalogStatement(stmt);
        return false;
    }
    TablesColumns columns;
    columns.Bind(stmt);
    bool found = false;
    for (;;) {
        columns.Clear();
        rc = FetchCatalogRow(stmt, "table name");
        if (!SQL_SUCCEEDED(rc))
            break;
        // A driver that reads the escape literally may still list a look-alike:
        // only the exact name counts.
        const QString rowName = TablesColumns::Text(columns.name, sizeof columns.name, columns.ind[2]);
        const QString rowOwner = TablesColumns::Text(columns.schema, sizeof columns.schema, columns.ind[1]);
        // The row is compared with the plain name, not the escaped nameArg, because the result
        // holds no escape characters. Case is ignored, so a data source that folds names still
        // matches.
        if (rowName != name && rowName.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (hasOwner && rowOwner != owner && rowOwner.compare(owner, Qt::CaseInsensitive) != 0)
            continue;
        holder->Owner = TablesColumns::Text(columns.schema, sizeof columns.schema, columns.ind[1]);
        holder->Name = TablesColumns::Text(columns.name, sizeof columns.name, columns.ind[2]);
        // A filter for one type already settles the number. For 2 and 4 the row decides: "SYSTEM
        // TABLE" gives 3 and "VIEW" gives 1. With any other filter the holder keeps the Type it
        // came with.
        if (filter == 0 || filter == 1 || filter == 3)
            holder->Type = filter;
        else if (filter == 2 || filter == 4)
            // A lookup over two types takes the type the data source gives.
            holder->Type = TableTypeCode(TablesColumns::Text(columns.type, sizeof columns.type, columns.ind[3]),
                                         true);
        found = true;
        break;
    }
    FreeCatalogStatement(stmt);
    return found;
}

// Fetches one row and logs errors and warnings, but leaves the decision to the caller through the
// return code. SQL_NO_DATA is passed on without a log entry, as it is the normal end.
SQLRETURN TDirectDB::FetchCatalogRow(SQLHSTMT stmt, const char *what)
{
    const SQLRETURN rc = ODBC_CALL(SQLFetch, stmt);
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        DebugLog(QStringLiteral("SQLFetch returned error while getting %1 thru SQLTables").arg(QLatin1String(what)));
    } else if (rc == SQL_SUCCESS_WITH_INFO) {
        DebugLog(QStringLiteral("SQLFetch returned a warning while getting %1 thru SQLTables").arg(QLatin1String(what)));
    }
    return rc;
}

// Common part of GetCatalogList and GetSchemaList. Each value that is not blank goes to add, which
// has to deal with duplicates itself. As in ListTables, a fetch error gives false after the
// earlier values have been added.
bool TDirectDB::ListTablesColumnValues(bool catalogs, const QString &failureText,
                                       const std::function<void(const QString &)> &add)
{
    const SQLHSTMT stmt = AllocCatalogStatement(true);
    if (stmt == SQL_NULL_HSTMT)
        return false;
    const qint64 start = MonotonicMs();
    // The special calls: "%" as the catalog (or schema) and empty texts elsewhere.
    SQLRETURN rc = catalogs
        ? ODBC_CALL(SQLTablesW, stmt, gAllPattern, 1, gEmptyText, 0, gEmptyText, 0, gEmptyText, 0)
        : ODBC_CALL(SQLTablesW, stmt, gEmptyText, 0, gAllPattern, 1, gEmptyText, 0, gEmptyText, 0);
    WarnWhenSlow(start, "SQLTables");
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(failureText + ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        FreeCatalogStatement(stmt);
        return false;
    }
    SQLWCHAR value[kNameColumnChars] = {};
    SQLLEN indicator = 0;
    // These special calls return the same columns as a table listing, with the catalog in column 1
    // and the schema in column 2, so only the wanted one is bound.
    ODBC_CALL(SQLBindCol, stmt, catalogs ? 1 : 2, SQL_C_WCHAR, value, sizeof value, &indicator);
    bool ok = true;
    for (;;) {
        value[0] = 0;
        rc = FetchCatalogRow(stmt, "table name");
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE)
            ok = false;
        if (!SQL_SUCCEEDED(rc))
            break;
        const QString name = TablesColumns::Text(value, sizeof value, indicator);
        if (!name.trimmed().isEmpty())
            add(name);
        ProcessPendingMessages();
    }
    FreeCatalogStatement(stmt);
    return ok;
}

// Adds to what the list already holds. With "Sales" present, "SALES" is taken as the same catalog
// and skipped.
bool TDirectDB::GetCatalogList(QStringList *list)
{
    return ListTablesColumnValues(
        true, QStringLiteral("Unable to fetch catalog list. - SQLTables returned an error. Message: "),
        [list](const QString &name) {
            if (list && IndexOfIgnoringCase(*list, name) < 0)
                list->append(name);
        });
}

// Also adds to the existing entries, but keeps "Sales" and "SALES" side by side, since schema
// names may differ in case alone.
bool TDirectDB::GetSchemaList(QStringList *list)
{
    return ListTablesColumnValues(
        false, QStringLiteral("Could not get schema list from the database. SQLTables returned an error. Message: "),
        [list](const QString &name) {
            // Only an entry spelled exactly alike counts as already listed.
            if (list && !list->contains(name))
                list->append(name);
        });
}

// Gives the table types beyond the four that have fixed names in this class. The list is fetched
// once and then kept; this object owns it, so callers must not delete the pointer.
const QStringList *TDirectDB::GetOtherTableTypes()
{
    if (m_otherTableTypes)
        return m_otherTableTypes.get();
    // Created before the call, so the result is never null. After an error the list stays as far
    // as it was filled, and later calls return it without asking the data source again.
    m_otherTableTypes = std::make_unique<QStringList>();
    const SQLHSTMT stmt = AllocCatalogStatement(false);
    if (stmt == SQL_NULL_HSTMT)
        return m_otherTableTypes.get();
    const qint64 start = MonotonicMs();
    SQLRETURN rc = ODBC_CALL(SQLTablesW, stmt, gEmptyText, 0, gEmptyText, 0, gEmptyText, 0, gAllPattern, 1);
    WarnWhenSlow(start, "SQLTables");
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(QStringLiteral("INFO: Unable to fetch table types. SQLTables returned an error. Message:")
                 + ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        FreeCatalogStatement(stmt);
        return m_otherTableTypes.get();
    }
    TablesColumns columns;
    columns.Bind(stmt);
    for (;;) {
        columns.Clear();
        rc = FetchCatalogRow(stmt, "table types");
        if (!SQL_SUCCEEDED(rc))
            break;
        const QString type = TablesColumns::Text(columns.type, sizeof columns.type, columns.ind[3]);
        // The type listing may name a type more than once, hence the test for entries already
        // present.
        if (type != QLatin1String("TABLE") && type != QLatin1String("SYNONYM") && type != QLatin1String("VIEW")
            && type != QLatin1String("SYSTEM TABLE") && !m_otherTableTypes->contains(type))
            m_otherTableTypes->append(type);
        ProcessPendingMessages();
    }
    FreeCatalogStatement(stmt);
    return m_otherTableTypes.get();
}

// Needs no connection, only an ODBC environment, which is allocated here if there is none yet.
// Each entry joins name and description with "|-|", for example "Sales|-|PostgreSQL Unicode", so a
// reader of the list has to split at that mark.
bool TDirectDB::GetDataSourceList(QStringList *list)
{
    if (!list) {
        ShowError(QStringLiteral("Memory is not allocated for the TStringList object"));
        return false;
    }
    list->clear();
    if (EnvironmentHandle() == SQL_NULL_HENV)
        AllocateEnvironment();
    const SQLHENV env = EnvironmentHandle();
    // The first call starts the enumeration from the beginning, wherever an earlier one on this
    // environment stopped; the following calls move on by one entry until SQLDataSources no longer
    // succeeds.
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR name[256] = {};
        SQLWCHAR description[256] = {};
        SQLSMALLINT nameLength = 0, descriptionLength = 0;
        const SQLRETURN rc = ODBC_CALL(SQLDataSourcesW, env, direction, name, 256, &nameLength, description, 256,
                                       &descriptionLength);
        if (!SQL_SUCCEEDED(rc))
            break;
        list->append(FromWide(name, 255) + QStringLiteral("|-|") + FromWide(description, 255));
        direction = SQL_FETCH_NEXT;
    }
    return true;
}
