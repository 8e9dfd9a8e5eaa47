// Columns as TDBFields: a table's from SQLColumns, a result set's from its
// own description, and a holder's from both.
#include "dbaccess/directdb.h"

#include <QRegularExpression>
#include "dbaccess/catalogrow.h"
#include "app/datetimeutil.h"
#include "app/debuglog.h"
#include "app/sqltext.h"
#include "app/tabrixconfig.h"

#include <vector>

using odbctext::FromWide;
using odbctext::Wide;

namespace {
// The limit is exclusive: a call of exactly 10000 ms passes in silence, one of 10001 ms is logged.
constexpr qint64 kSlowCallMs = 10000;

// The text must carry a %1, which takes the elapsed milliseconds. The caller takes the start mark
// with MonotonicMs() just before the call it measures.
void WarnWhenSlow(qint64 startMark, const QString &text)
{
    const qint64 ms = ElapsedMsSince(startMark);
    if (ms > kSlowCallMs)
        DebugLog(text.arg(ms));
}

// Doubling the quote inside the part keeps it from ending the identifier early: with " as the
// quote, a"b becomes "a""b". A blank quote leaves the part bare, with nothing doubled.
QString QuotePart(const QString &quote, const QString &part)
{
    if (quote.trimmed().isEmpty())
        return part;
    QString inner = part;
    inner.replace(quote, quote + quote);
    return quote + inner + quote;
}
} // namespace

// The driver is asked once and the answer kept. The flag is set even when the read fails, so a
// failure is not retried and m_searchEscape keeps the value it had.
QString TDirectDB::SearchPatternEscape()
{
    if (!m_searchEscapeRead) {
        QString escape;
        if (ReadInfoText(SQL_SEARCH_PATTERN_ESCAPE, 8, &escape))
            m_searchEscape = escape;
        m_searchEscapeRead = true;
    }
    return m_searchEscape;
}

// Makes a name match literally in a catalog call. With a backslash as the escape, a_b becomes a\_b
// and a\b becomes a\\b. Without an escape the text goes out unchanged, and _ and % in it still act
// as wildcards.
QString TDirectDB::EscapeSearchPattern(const QString &text)
{
    const QString escape = SearchPatternEscape();
    if (escape.isEmpty())
        return text;
    QString out;
    out.reserve(text.size() + 4);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The escape itself is looked for before the wildcards, and as a whole string, since it
        // may be longer than one character. Near the end mid() returns a shorter string, which
        // cannot match.
        if (text.mid(i, escape.size()) == escape) {
            out += escape + escape;
            // One less than the length, because the loop's own ++i takes the last step.
            i += escape.size() - 1;
            continue;
        }
        const QChar c = text.at(i);
        if (c == QLatin1Char('_') || c == QLatin1Char('%'))
            out += escape;
        out += c;
    }
    return out;
}

// Appends to the list without clearing it, and the caller owns the new fields. The name is split
// into owner and table only where the connection has schemas; elsewhere a dot stays part of the
// table name. After false the list may still hold the fields read before the failure.
bool TDirectDB::getColumnInfo(const QString &name, QList<TDBFields *> *list)
{
    if (!list) {
        DebugLog(QStringLiteral("Memory is not allocated for FieldList in getColumnInfo"));
        return false;
    }
    if (RefuseWhenBusy())
        return false;
    const QString owner = hasSchemaTerm ? GetOwnerPrefix(name) : QString();
    const QString table = hasSchemaTerm ? StripOwnerPrefix(name) : name;
    return ReadColumns(owner, table, QString(), list, -1);
}

// Reads the catalog on a statement of its own and appends one new field per row. An empty column
// asks for all columns, and a maxRows of 0 or less sets no limit. It does not check for a busy
// connection itself: its callers call RefuseWhenBusy() first. On failure the rows already read
// stay in the list, for its owner to delete.
bool TDirectDB::ReadColumns(const QString &owner, const QString &table, const QString &column,
                            QList<TDBFields *> *list, int maxRows)
{
    const QString displayName = owner.isEmpty() ? table : owner + QLatin1Char('.') + table;
    const SQLHDBC dbc = ConnectionHandle();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = ODBC_CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(rc) || stmt == SQL_NULL_HSTMT) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return false;
    }
    // Schema, table and column are search patterns: escaped, so that "a_b"
    // never lists the columns of "aXb" too.
    const bool hasOwner = !owner.trimmed().isEmpty();
    const QString ownerArg = hasOwner ? EscapeSearchPattern(owner) : QString();
    const QString tableArg = EscapeSearchPattern(table);
    const QString columnArg = column.isEmpty() ? QString() : EscapeSearchPattern(column);
    const QString catalog = CatalogScope();
    const bool hasCatalog = !catalog.isEmpty();
    const qint64 start = MonotonicMs();
    // A null pointer means "do not restrict by this". An empty string would not do instead: for a
    // schema or catalog, ODBC takes it to mean tables that have none.
    rc = ODBC_CALL(SQLColumnsW, stmt, hasCatalog ? Wide(catalog) : nullptr,
                   hasCatalog ? odbctext::WideShortLength(catalog) : SQLSMALLINT(0), hasOwner ? Wide(ownerArg) : nullptr,
                   hasOwner ? odbctext::WideShortLength(ownerArg) : SQLSMALLINT(0), Wide(tableArg),
                   odbctext::WideShortLength(tableArg), column.isEmpty() ? nullptr : Wide(columnArg),
                   column.isEmpty() ? SQLSMALLINT(0) : odbctext::WideShortLength(columnArg));
    WarnWhenSlow(start, QStringLiteral("WARNING - Call to SQLColumn took %1 milliseconds to run. Table name = ") + table);
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
        return false;
    }
    // The column default is column 13 of the result, which came with ODBC 3; older drivers may not
    // deliver it.
    const bool readDefault = driverOdbcVersion >= 3.0;
    bool ok = true;
    int rows = 0;
    for (;;) {
        const qint64 fetchStart = MonotonicMs();
        rc = ODBC_CALL(SQLFetch, stmt);
        WarnWhenSlow(fetchStart, QStringLiteral("WARNING - Call to SQLFetch took %1 milliseconds to run after SQLColumn. "
                                                "Table name = ") + table);
        if (rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO)
            DebugLog(QStringLiteral("Inside FillColumnInformation. SQLFetch return an error. Message is: ")
                     + ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        // SQL_NO_DATA is the normal end and leaves ok true, so a table the catalog does not know
        // gives true with nothing appended. SQL_SUCCESS_WITH_INFO was logged above, but its row is
        // used like any other.
        if (!SQL_SUCCEEDED(rc)) {
            if (rc != SQL_NO_DATA)
                ok = false;
            if (rows == 0)
                DebugLog(QStringLiteral("It appears that ") + displayName
                         + QStringLiteral(" does not have any columns. Results of last SQLFetch = ")
                         + QString::number(rc));
            break;
        }
        // The columns are asked for in ascending order, and should stay so: ODBC lets a driver
        // refuse to go back to an earlier unbound column.
        TCatalogRow row(stmt);
        auto *field = new TDBFields;
        field->Name = row.Text(4);
        field->SQLType = static_cast<qint16>(row.Int(5));
        field->TypeName = row.Text(6);
        field->fSize = row.Int(7);
        field->cbPrecision = field->fSize;
        field->ibScale = static_cast<qint16>(row.Int(9));
        // Only a definite "no nulls" makes the column NOT NULL; when the driver does not know, it
        // counts as nullable.
        field->nullable = row.Int(11) != SQL_NO_NULLS;
        if (readDefault)
            field->defaultValue = row.Text(13);
        // The position is counted from the rows, starting at 1, not read from the catalog.
        field->oridinalPos = static_cast<qint16>(++rows);
        list->append(field);
        // Checked after the append, so the field whose values could not be read whole is already
        // in the list and is freed with the others.
        if (!row.Ok()) {
            DebugLog(ReportErrors(SQL_ERROR, SQL_HANDLE_STMT, stmt, 0, true));
            ok = false;
            break;
        }
        if (maxRows > 0 && rows >= maxRows)
            break;
    }
    ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
    ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
    return ok;
}

// Unlike getColumnInfo this clears the list first. The fields are only a means to the names and
// are deleted here; after a failed read the names found so far are still returned, along with
// false.
bool TDirectDB::GetColumnNames(const QString &name, QStringList *list)
{
    if (!list) {
        DebugLog(QStringLiteral("Memory is not allocated for FieldList in getColumnInfo"));
        return false;
    }
    list->clear();
    QList<TDBFields *> fields;
    const bool ok = getColumnInfo(name, &fields);
    for (TDBFields *field : fields) {
        list->append(field->Name);
        delete field;
    }
    return ok;
}

// Looks up the column's type among the driver's supported types, so m_typeInfoList must have been
// filled before. On false, info is left untouched.
bool TDirectDB::GetColumnTypeInfo(const QString &name, const QString &column, TSQLTypeInfo *info)
{
    if (!info || RefuseWhenBusy())
        return false;
    if (m_typeInfoList.isEmpty()) {
        DebugLog(QStringLiteral("List of supported datatypes is empty. Error from getColumnInfo."));
        return false;
    }
    const QString owner = hasSchemaTerm ? GetOwnerPrefix(name) : QString();
    const QString table = hasSchemaTerm ? StripOwnerPrefix(name) : name;
    QList<TDBFields *> fields;
    // The result is not checked: one field is all that is needed, and an empty list tells of
    // failure and of an unknown column alike.
    ReadColumns(owner, table, column, &fields, 1);
    if (fields.isEmpty())
        return false;
    // Copied by value so that the fields can be freed before the search, which has two ways out.
    const TDBFields found = *fields.first();
    qDeleteAll(fields);
    for (const TSQLTypeInfo &type : m_typeInfoList) {
        if (type.typeName.compare(found.TypeName, Qt::CaseInsensitive) == 0 || type.sqlType == found.SQLType) {
            *info = type;
            return true;
        }
    }
    return false;
}

// Fills the holder's fields either from the catalog alone or, by default of that setting, from the
// description of an empty select, which the catalog then corrects. New fields go after those
// already there. The list is created before the busy check, so it exists even when the call is
// refused.
bool TDirectDB::FillColumnInformation(TDBTableHolder *holder)
{
    if (!holder)
        return false;
    if (!holder->fields)
        holder->fields = new QList<TDBFields *>;
    if (RefuseWhenBusy())
        return false;
    const QString displayName =
        holder->Owner.isEmpty() ? holder->Name : holder->Owner + QLatin1Char('.') + holder->Name;
    QList<TDBFields *> *list = holder->fields;
    if (TabrixConfiguration::Instance()->GetUseSQLColumnsToFetchFieldInfo()) {
        const qint64 start = MonotonicMs();
        const bool ok = ReadColumns(holder->Owner, holder->Name, QString(), list, -1);
        WarnWhenSlow(start, QStringLiteral("WARNING - It took %1 milliseconds to getColumnInfo for ") + displayName);
        return ok;
    }

    // The owner and the name are quoted apart, so that any name (blanks,
    // dots, quotes) stays one identifier; the description runs on a
    // statement of its own and leaves the main statement's result alone.
    const QString quoted = holder->Owner.trimmed().isEmpty()
                               ? QuotePart(identifierQuote, holder->Name)
                               : QuotePart(identifierQuote, holder->Owner) + QLatin1Char('.')
                                     + QuotePart(identifierQuote, holder->Name);
    // The condition is never true, so the query has the table's columns but no rows. It is only
    // prepared here, not executed.
    const QString query = QStringLiteral("select * from ") + quoted + QStringLiteral(" where 1 = 0");
    const SQLHDBC dbc = ConnectionHandle();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = ODBC_CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(rc) || stmt == SQL_NULL_HSTMT) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return false;
    }
    // Every way out after the allocation must call this exactly once.
    const auto freeStatement = [stmt] {
        ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
        ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
    };
    qint64 start = MonotonicMs();
    // A driver that cannot prepare the query still gets its columns from the catalog.
    if (!Prepare(query, stmt)) {
        freeStatement();
        return ReadColumns(holder->Owner, holder->Name, QString(), list, -1);
    }
    WarnWhenSlow(start, QStringLiteral("WARNING - It took %1 to prepare statement for column fetching. Table name is ")
                            + displayName);
    // Marks where this call's fields begin, both for undoing a partial description and for pairing
    // with the catalog.
    const qsizetype before = list->size();
    start = MonotonicMs();
    if (!DescribeResultColumns(list, stmt)) {
        DebugLog(QStringLiteral("Could not fetch column information for ") + displayName + QStringLiteral(". ")
                 + GetErrorListText(false));
        freeStatement();
        // The description may have failed at a later column with earlier ones already appended.
        // They are removed, or the catalog read would list those columns twice.
        while (list->size() > before)
            delete list->takeLast();
        return ReadColumns(holder->Owner, holder->Name, QString(), list, -1);
    }
    WarnWhenSlow(start, QStringLiteral("WARNING - It took %1 to a column list from query: ") + query);
    freeStatement();

    QList<TDBFields *> catalog;
    // Read into a separate list, since these fields only correct the described ones. A failure
    // here is not fatal: the description stands and the method still returns true.
    const bool ok = ReadColumns(holder->Owner, holder->Name, QString(), &catalog, -1);
    const qsizetype described = list->size() - before;
    // Fields are paired by position, which means something only when both sides have the same
    // count. With 2 fields in the list beforehand, catalog entry 0 belongs to list entry 2.
    if (catalog.size() == described) {
        for (qsizetype i = 0; i < described; ++i) {
            TDBFields *field = list->at(before + i);
            const TDBFields *fromCatalog = catalog.at(i);
            // The SQLite driver describes a column whose name holds a dot by
            // the part after it (as if it were table.column): the table's
            // column is named as the catalog names it.
            if (field->Name != fromCatalog->Name && fromCatalog->Name.contains(QLatin1Char('.'))
                && fromCatalog->Name.endsWith(QLatin1Char('.') + field->Name))
                field->Name = fromCatalog->Name;
            // Same position but another name means the two orders differ, so nothing is taken from
            // the catalog for this field.
            if (field->Name != fromCatalog->Name)
                continue;
            // A type the driver does not know in a result (psqlODBC: jsonb,
            // arrays "unknown", interval without a name) is named as the
            // catalog names the table's column.
            const QString described = field->TypeName.trimmed();
            // Inside the loop "described" is the type name the driver gave, hiding the column
            // count of that name outside. It is taken before the replacement below, so the
            // comparison further down still sees the driver's own name.
            if ((described.isEmpty() || described.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0)
                && !fromCatalog->TypeName.trimmed().isEmpty())
                field->TypeName = fromCatalog->TypeName;
            // The SQLite driver describes "numeric(20,3)" as "numeric"
            // without its scale: the declared precision and scale hold.
            static const QRegularExpression declared(
                QStringLiteral("^\\s*(\\w+)\\s*\\(\\s*(\\d+)\\s*,\\s*(\\d+)\\s*\\)\\s*$"));
            // "numeric(20,3)" yields numeric, 20 and 3. If the driver said "numeric" with scale 0,
            // the field gets precision 20 and scale 3; a scale the driver did give is kept.
            // "numeric(20)" does not match, as both numbers are required.
            const QRegularExpressionMatch m = declared.match(fromCatalog->TypeName);
            if (m.hasMatch() && m.captured(1).compare(described, Qt::CaseInsensitive) == 0 && field->ibScale == 0) {
                field->cbPrecision = m.captured(2).toInt();
                field->ibScale = qint16(m.captured(3).toInt());
            }
            field->defaultValue = fromCatalog->defaultValue;
            // Replaces the display size set by DescribeResultColumns with the catalog's column
            // size.
            field->fSize = fromCatalog->fSize;
            // A declared precision is the column's size too: what fits in
            // the column is reckoned from it (test data, new tables).
            if (m.hasMatch() && field->cbPrecision == m.captured(2).toInt())
                field->fSize = field->cbPrecision;
            // Drivers describe a result column as nullable where the table's
            // column is NOT NULL; the catalog knows.
            field->nullable = fromCatalog->nullable;
        }
    } else if (ok) {
        // Logged only after a complete catalog read, since a broken one explains the difference by
        // itself. The fields then keep what the description gave.
        DebugLog(QStringLiteral("WARNING: Number of columns returned by SQLColumns is not same as the 'select * ' "
                                "query. SQLColumns returned %1 columns, but 'select *' query returned %2 columns.")
                     .arg(catalog.size())
                     .arg(described));
    }
    qDeleteAll(catalog);
    return true;
}

// Appends a field for each column of a prepared or executed statement; a null handle stands for
// the main statement. On failure the fields appended so far stay in the list, and the caller must
// remove them if it goes on to another source.
bool TDirectDB::DescribeResultColumns(QList<TDBFields *> *list, SQLHSTMT stmt)
{
    if (!list)
        return false;
    if (stmt == SQL_NULL_HSTMT)
        stmt = StatementHandle();
    SQLSMALLINT count = 0;
    SQLRETURN rc = ODBC_CALL(SQLNumResultCols, stmt, &count);
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        return false;
    }
    // Zero columns means a statement without a result set, such as an UPDATE.
    if (count <= 0) {
        DebugLog(QStringLiteral("The query did not return any data. You cannot export this query. "));
        return false;
    }
    for (SQLUSMALLINT column = 1; column <= static_cast<SQLUSMALLINT>(count); ++column) {
        std::vector<SQLWCHAR> name(256, 0);
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        rc = ODBC_CALL(SQLDescribeColW, stmt, column, name.data(), SQLSMALLINT(name.size()), &nameLength, &sqlType,
                       &size, &digits, &nullable);
        // The reported length leaves out the terminator: 255 characters fit in the 256 places,
        // while a name of 256 was cut and needs 257.
        if (SQL_SUCCEEDED(rc) && nameLength >= SQLSMALLINT(name.size())) {
            // A longer name is read again whole.
            name.assign(size_t(nameLength) + 1, 0);
            rc = ODBC_CALL(SQLDescribeColW, stmt, column, name.data(), SQLSMALLINT(name.size()), &nameLength,
                           &sqlType, &size, &digits, &nullable);
        }
        if (!SQL_SUCCEEDED(rc)) {
            DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
            return false;
        }
        SQLWCHAR typeName[256] = {};
        SQLSMALLINT typeLength = 0;
        // This call takes the buffer size in bytes, whereas SQLDescribeColW above takes it in
        // characters.
        rc = ODBC_CALL(SQLColAttributeW, stmt, column, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeLength,
                       nullptr);
        // The attribute reads form a chain: after a failure the next ones are skipped, and rc
        // still holds the failed call's code for the one check below.
        SQLLEN displaySize = 0;
        if (SQL_SUCCEEDED(rc))
            rc = ODBC_CALL(SQLColAttributeW, stmt, column, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &displaySize);
        SQLLEN autoUnique = 0;
        if (SQL_SUCCEEDED(rc))
            rc = ODBC_CALL(SQLColAttributeW, stmt, column, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0, nullptr,
                           &autoUnique);
        if (!SQL_SUCCEEDED(rc)) {
            DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
            return false;
        }
        auto *field = new TDBFields;
        field->Name = FromWide(name.data(), qsizetype(name.size()) - 1);
        field->TypeName = FromWide(typeName, 255);
        // Here fSize is the display width, while ReadColumns puts the column size there; the
        // described column size goes to cbPrecision.
        field->fSize = static_cast<qint32>(displaySize);
        field->SQLType = sqlType;
        field->CType = GetCTypeForSQLType(sqlType);
        field->cbPrecision = static_cast<qint32>(size);
        field->ibScale = digits;
        // Unknown nullability counts as not nullable here, the reverse of ReadColumns.
        field->nullable = nullable == SQL_NULLABLE;
        field->oridinalPos = static_cast<qint16>(column);
        field->isLongData = sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY;
        field->autoInc = autoUnique == SQL_TRUE;
        list->append(field);
    }
    return true;
}

// The null handle selects the main statement, so a result must be open or prepared there.
bool TDirectDB::DescribeCurrentResult(QList<TDBFields *> *list)
{
    if (!list)
        return false;
    return DescribeResultColumns(list, SQL_NULL_HSTMT);
}

// Names are compared exactly, including case, and the first match wins. The field still belongs to
// the holder. The index counts from 0, unlike oridinalPos, and is written only when the field is
// found.
TDBFields *TDirectDB::GetFieldFromList(const TDBTableHolder *holder, const QString &name, int *index)
{
    if (!holder || !holder->fields)
        return nullptr;
    for (qsizetype i = 0; i < holder->fields->size(); ++i) {
        if (holder->fields->at(i)->Name == name) {
            if (index)
                *index = static_cast<int>(i);
            return holder->fields->at(i);
        }
    }
    DebugLog(QStringLiteral("Inside GetFieldFromList. Field not found"));
    return nullptr;
}
