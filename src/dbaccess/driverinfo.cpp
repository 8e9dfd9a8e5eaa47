// What the connection learns about its driver and data source after
// connecting: capabilities, limits, names and versions, the type list, and
// the texts asked of the driver on demand.
#include "dbaccess/connstring.h"
#include "dbaccess/directdb.h"
#include "dbaccess/odbctext.h"
#include "app/debuglog.h"

#include <vector>

using odbctext::FromWide;
using odbctext::Wide;

namespace {
// Buffer sizes (in characters) of the texts asked with SQLGetInfo.
constexpr int kTermChars = 50;
constexpr int kQuoteChars = 30;
constexpr int kUserNameChars = 254;
constexpr int kVersionChars = 511;
constexpr int kDbmsNameChars = 127;
constexpr int kDatabaseNameChars = 4095; // a file data source's whole path
constexpr int kCatalogChars = 254;
// The native form of a statement may be this much longer than the statement.
constexpr int kNativeSqlExtraChars = 1024;

// A text asked with SQLGetInfo, cut at maxChars. unixODBC asks an ANSI
// driver for as many characters as the buffer has bytes and widens the answer
// in place: the buffer has room for twice the characters it declares, so a
// long answer is cut and never written past the end.
SQLRETURN GetInfoText(SQLHDBC dbc, SQLUSMALLINT infoType, int maxChars, QString *value)
{
    std::vector<SQLWCHAR> buffer(2 * size_t(maxChars + 1), 0);
    SQLSMALLINT length = 0;
    const SQLRETURN rc = ODBC_CALL(SQLGetInfoW, dbc, infoType, buffer.data(),
                                   static_cast<SQLSMALLINT>((maxChars + 1) * sizeof(SQLWCHAR)), &length);
    if (SQL_SUCCEEDED(rc))
        *value = FromWide(buffer.data(), maxChars);
    return rc;
}

template <typename T>
void ReadInfoNumber(SQLHDBC dbc, SQLUSMALLINT infoType, T *value)
{
    T number = 0;
    if (SQL_SUCCEEDED(ODBC_CALL(SQLGetInfoW, dbc, infoType, &number, sizeof number, nullptr)))
        *value = number;
}
} // namespace

void TDirectDB::ResetDriverInfo()
{
    m_searchEscape.clear();
    m_searchEscapeRead = false;
    hasSchemaTerm = false;
    hasCatalogTerm = false;
    m_outerJoinCapabilities = 0;
    maxTableNameLength = 0;
    maxColumnNameLength = 0;
    maxConcurrentActivities = 0;
    identifierCase = 0;
    identifierQuote.clear();
    userName.clear();
    dbmsVersion.clear();
    driverName.clear();
    driverVersion.clear();
    catalogSeparator.clear();
    databaseName.clear();
    driverOdbcVersionText.clear();
    driverOdbcVersion = 0;
    m_typeInfoList.clear();
}

bool TDirectDB::ReadInfoText(SQLUSMALLINT infoType, int maxChars, QString *value)
{
    return SQL_SUCCEEDED(GetInfoText(ConnectionHandle(), infoType, maxChars, value));
}

void TDirectDB::ReadDriverInfo()
{
    ResetDriverInfo();
    const SQLHDBC dbc = ConnectionHandle();

    // Without the two terms nothing else is worth asking: the box is shown
    // even on a quiet connection.
    const auto readTerm = [&](SQLUSMALLINT infoType, bool *flag) {
        QString term;
        const SQLRETURN rc = GetInfoText(dbc, infoType, kTermChars, &term);
        if (!SQL_SUCCEEDED(rc)) {
            SetCursorBusy(false);
            DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 2, true));
            return false;
        }
        *flag = !term.isEmpty();
        return true;
    };
    if (!readTerm(SQL_SCHEMA_TERM, &hasSchemaTerm) || !readTerm(SQL_CATALOG_TERM, &hasCatalogTerm))
        return;

    ReadInfoNumber(dbc, SQL_OJ_CAPABILITIES, &m_outerJoinCapabilities);
    ReadInfoNumber(dbc, SQL_MAX_TABLE_NAME_LEN, &maxTableNameLength);
    ReadInfoNumber(dbc, SQL_MAX_COLUMN_NAME_LEN, &maxColumnNameLength);
    ReadInfoNumber(dbc, SQL_MAX_CONCURRENT_ACTIVITIES, &maxConcurrentActivities);
    ReadInfoNumber(dbc, SQL_IDENTIFIER_CASE, &identifierCase);
    ReadInfoText(SQL_IDENTIFIER_QUOTE_CHAR, kQuoteChars, &identifierQuote);
    ReadInfoText(SQL_USER_NAME, kUserNameChars, &userName);

    ReadInfoText(SQL_DBMS_VER, kVersionChars, &dbmsVersion);
    ReadInfoText(SQL_DRIVER_NAME, kVersionChars, &driverName);
    ReadInfoText(SQL_DRIVER_VER, kVersionChars, &driverVersion);
    if (hasCatalogTerm)
        ReadInfoText(SQL_CATALOG_NAME_SEPARATOR, kVersionChars, &catalogSeparator);

    QString odbcVersion;
    ReadInfoText(SQL_DRIVER_ODBC_VER, kTermChars, &odbcVersion);
    databaseName = GetDatabaseName();

    // "03.51": read with "." as the decimal point whatever the user's locale.
    bool isNumber = false;
    const double number = odbcVersion.trimmed().toDouble(&isNumber);
    if (isNumber) {
        driverOdbcVersionText = odbcVersion;
        driverOdbcVersion = number;
    } else {
        DebugLog(QStringLiteral("ODBC Version info returned by the driver is not a floating point."));
        driverOdbcVersionText = QStringLiteral("Unknown");
        driverOdbcVersion = 0;
    }

    LoadTypeInfo();
}

void TDirectDB::LoadTypeInfo()
{
    if (!IsFunctionSupported(SQL_API_SQLGETTYPEINFO)) {
        DebugLog(QStringLiteral("SQLGetTypeInfo function is not support by the driver."));
        return;
    }
    const SQLHDBC dbc = ConnectionHandle();
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLRETURN rc = ODBC_CALL(SQLAllocHandle, SQL_HANDLE_STMT, dbc, &stmt);
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return;
    }
    rc = ODBC_CALL(SQLGetTypeInfoW, stmt, SQL_ALL_TYPES);
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
        return;
    }

    SQLWCHAR name[63], createParams[64], prefix[32], suffix[32];
    SQLSMALLINT dataType = 0, autoUnique = 0, minScale = 0, maxScale = 0, searchable = 0, nullable = 0;
    SQLINTEGER columnSize = 0;
    SQLLEN ind[11] = {};
    ODBC_CALL(SQLBindCol, stmt, 1, SQL_C_WCHAR, name, sizeof name, &ind[0]);
    ODBC_CALL(SQLBindCol, stmt, 2, SQL_C_SSHORT, &dataType, 0, &ind[1]);
    ODBC_CALL(SQLBindCol, stmt, 3, SQL_C_SLONG, &columnSize, 0, &ind[2]);
    ODBC_CALL(SQLBindCol, stmt, 4, SQL_C_WCHAR, prefix, sizeof prefix, &ind[3]);
    ODBC_CALL(SQLBindCol, stmt, 5, SQL_C_WCHAR, suffix, sizeof suffix, &ind[4]);
    ODBC_CALL(SQLBindCol, stmt, 6, SQL_C_WCHAR, createParams, sizeof createParams, &ind[5]);
    ODBC_CALL(SQLBindCol, stmt, 7, SQL_C_SSHORT, &nullable, 0, &ind[6]);
    ODBC_CALL(SQLBindCol, stmt, 9, SQL_C_SSHORT, &searchable, 0, &ind[7]);
    ODBC_CALL(SQLBindCol, stmt, 12, SQL_C_SSHORT, &autoUnique, 0, &ind[8]);
    ODBC_CALL(SQLBindCol, stmt, 14, SQL_C_SSHORT, &minScale, 0, &ind[9]);
    ODBC_CALL(SQLBindCol, stmt, 15, SQL_C_SSHORT, &maxScale, 0, &ind[10]);

    const auto text = [](const SQLWCHAR *buffer, size_t bytes, SQLLEN indicator) {
        return indicator == SQL_NULL_DATA ? QString() : FromWide(buffer, static_cast<qsizetype>(bytes / 2 - 1));
    };
    const auto number = [](auto value, SQLLEN indicator) { return indicator == SQL_NULL_DATA ? 0 : value; };
    for (;;) {
        name[0] = createParams[0] = prefix[0] = suffix[0] = 0;
        rc = ODBC_CALL(SQLFetch, stmt);
        if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE)
            DebugLog(ReportErrors(rc, SQL_HANDLE_STMT, stmt, 0, true));
        if (!SQL_SUCCEEDED(rc))
            break;
        TSQLTypeInfo info;
        info.typeName = text(name, sizeof name, ind[0]);
        info.sqlType = number(dataType, ind[1]);
        info.columnSize = number(columnSize, ind[2]);
        info.literalPrefix = text(prefix, sizeof prefix, ind[3]);
        info.literalSuffix = text(suffix, sizeof suffix, ind[4]);
        info.createParams = text(createParams, sizeof createParams, ind[5]);
        info.nullable = number(nullable, ind[6]);
        info.searchable = number(searchable, ind[7]);
        info.autoUnique = number(autoUnique, ind[8]);
        info.minimumScale = number(minScale, ind[9]);
        info.maximumScale = number(maxScale, ind[10]);
        m_typeInfoList.append(info);
    }
    ODBC_CALL(SQLFreeStmt, stmt, SQL_CLOSE);
    ODBC_CALL(SQLFreeHandle, SQL_HANDLE_STMT, stmt);
}

QString TDirectDB::GetDBMSName()
{
    QString value;
    return ReadInfoText(SQL_DBMS_NAME, kDbmsNameChars, &value) ? value : QString();
}

QString TDirectDB::GetDatabaseName()
{
    QString value;
    return ReadInfoText(SQL_DATABASE_NAME, kDatabaseNameChars, &value) ? value : QString();
}

QString TDirectDB::GetCurrentCatalog()
{
    // Room for the Driver Manager's widening, as with GetInfoText.
    SQLWCHAR buffer[2 * (kCatalogChars + 1)] = {};
    SQLINTEGER length = 0;
    const SQLRETURN rc = ODBC_CALL(SQLGetConnectAttrW, ConnectionHandle(), SQL_ATTR_CURRENT_CATALOG, buffer,
                                   (kCatalogChars + 1) * sizeof(SQLWCHAR), &length);
    return SQL_SUCCEEDED(rc) ? FromWide(buffer, kCatalogChars) : QString();
}

namespace {
int DbmsVersionPart(const QString &version, int index)
{
    const QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return 0;
    bool ok = false;
    const int value = parts.at(index).trimmed().toInt(&ok);
    return ok ? value : 0;
}
} // namespace

int TDirectDB::GetDBMSMajorVersion() const
{
    return DbmsVersionPart(dbmsVersion, 0);
}

int TDirectDB::GetDBMSMinorVersion() const
{
    return DbmsVersionPart(dbmsVersion, 1);
}

QString TDirectDB::GetDataSourceDisplayName(int mode) const
{
    if (!UsesConnectionString())
        return DataSource();
    QString result = QStringLiteral("Database");
    // Only these attributes can name the data source; a password never shows.
    for (const TConnStringAttribute &attribute : ParseConnectionString(DataSource())) {
        const QString key = attribute.key.toLower();
        if (attribute.value.isEmpty())
            continue;
        if (key == QLatin1String("dsn") || key == QLatin1String("dbq") || key == QLatin1String("database")
            || key == QLatin1String("driver")) {
            result = attribute.value;
            break;
        }
    }
    if (mode == 1) {
        // Separators of paths, drives and attributes; "/" is the path
        // separator here and cannot stand in a file name either.
        for (const QChar c : {QLatin1Char('.'), QLatin1Char('\\'), QLatin1Char(':'), QLatin1Char(';'),
                              QLatin1Char('/')})
            result.replace(c, QLatin1Char('_'));
    }
    return result;
}

QString TDirectDB::GetNativeSql(const QString &sql)
{
    // The translation rewrites escape clauses; a statement without one
    // comes back as it is, without a driver call.
    if (!sql.contains(QLatin1Char('{')))
        return sql;
    const SQLHDBC dbc = ConnectionHandle();
    // The statement goes in padded to the output's capacity: a driver that
    // terminates its input at the output's size (the SQLite3 driver does)
    // then writes inside the input's copy, not past it. The padding starts
    // with a NUL: such a driver copies its input with strncpy, which leaves
    // an output as long as the input unterminated, and the driver manager
    // then reads the copy past its end; the NUL ends the copy inside it.
    // What follows the NUL comes off again; the statement's own trailing
    // blanks stay.
    const QString padded = sql + QChar(0) + QString(kNativeSqlExtraChars, QLatin1Char(' '));
    const qsizetype capacity = padded.size();
    std::vector<SQLWCHAR> buffer(capacity + 1, 0);
    SQLINTEGER length = 0;
    const SQLRETURN rc = ODBC_CALL(SQLNativeSqlW, dbc, Wide(padded), odbctext::WideLength(padded), buffer.data(),
                                   static_cast<SQLINTEGER>(capacity + 1), &length);
    if (!SQL_SUCCEEDED(rc)) {
        DebugLog(ReportErrors(rc, SQL_HANDLE_DBC, dbc, 0, true));
        return sql;
    }
    QString native = FromWide(buffer.data(), capacity);
    if (const qsizetype nul = native.indexOf(QChar(0)); nul >= 0)
        native.truncate(nul);
    qsizetype end = native.size();
    while (end > 0 && native.at(end - 1) == QLatin1Char(' '))
        --end;
    qsizetype ownBlanks = 0;
    while (ownBlanks < sql.size() && sql.at(sql.size() - 1 - ownBlanks) == QLatin1Char(' '))
        ++ownBlanks;
    native.truncate(end);
    return native + QString(ownBlanks, QLatin1Char(' '));
}
