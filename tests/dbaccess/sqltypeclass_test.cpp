/*
 * Checks how ODBC type codes are sorted into classes, how auto-increment types are recognised, and
 * what a parameter record owns. The auto-increment rule is tried first on hand-written lookups,
 * then on the type lists of the SQLite and PostgreSQL drivers. For a driver, ReadTypeInfo fetches
 * the list over raw ODBC, LookupIn turns it into a lookup function, and CheckDriverTypes compares
 * IsAutoIncrementType with an answer worked out from the same rows.
 */
#include "odbcfixture.h"
#include "testenv.h"
#include "dbaccess/queryparam.h"
#include "dbaccess/sqltypeclass.h"

#include <sql.h>
#include <sqlext.h>

#include <QList>
#include <gtest/gtest.h>

TEST(SqlTypeClass, EveryOdbcTypeCode)
{
    // Date and time types appear under both their ODBC 2 and ODBC 3 codes, which must land in the
    // same class. Class 5 takes what fits no other class, including unassigned codes and both ends
    // of the qint16 range.
    struct Case {
        qint16 type;
        quint8 cls;
    } cases[] = {
        {SQL_CHAR, 0},           {SQL_VARCHAR, 0},     {SQL_LONGVARCHAR, 0},   {SQL_WCHAR, 0},
        {SQL_WVARCHAR, 0},       {SQL_WLONGVARCHAR, 0},
        {SQL_NUMERIC, 1},        {SQL_DECIMAL, 1},     {SQL_INTEGER, 1},       {SQL_SMALLINT, 1},
        {SQL_FLOAT, 1},          {SQL_REAL, 1},        {SQL_DOUBLE, 1},        {SQL_BIGINT, 1},
        {SQL_TINYINT, 1},
        {SQL_DATE, 2},           {SQL_TIME, 2},        {SQL_TIMESTAMP, 2},     {SQL_TYPE_DATE, 2},
        {SQL_TYPE_TIME, 2},      {SQL_TYPE_TIMESTAMP, 2},
        {SQL_BIT, 3},
        {SQL_BINARY, 4},         {SQL_VARBINARY, 4},   {SQL_LONGVARBINARY, 4},
        {0, 5},                  {SQL_GUID, 5},        {-11, 5},               {SQL_INTERVAL_DAY, 5},
        {94, 5},                 {-32768, 5},          {32767, 5},             {13, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetSQLTypeClass(c.type), c.cls) << c.type;
}

TEST(SqlTypeClass, AutoIncrementAsksOnlyForNumericTypes)
{
    // Counts the calls to show that the type class is tested first: varchar leaves it at 0,
    // integer raises it to 1.
    int lookups = 0;
    const AutoUniqueLookup none = [&](qint16, const QString &) -> std::optional<int> {
        ++lookups;
        return std::nullopt;
    };
    EXPECT_FALSE(IsAutoIncrementType(none, SQL_VARCHAR, QStringLiteral("varchar")));
    EXPECT_EQ(lookups, 0);
    EXPECT_FALSE(IsAutoIncrementType(none, SQL_INTEGER, QStringLiteral("integer")));
    EXPECT_EQ(lookups, 1);
    // A lookup that holds no function must give false even for a numeric type, where it would
    // otherwise be called.
    EXPECT_FALSE(IsAutoIncrementType(AutoUniqueLookup(), SQL_INTEGER, QStringLiteral("integer")));

    // Looks at the name only, so the SQL_CHAR case below, also named serial, can be false only
    // because of its class.
    const AutoUniqueLookup serial = [](qint16, const QString &name) -> std::optional<int> {
        return name == QLatin1String("serial") ? 1 : 0;
    };
    EXPECT_TRUE(IsAutoIncrementType(serial, SQL_INTEGER, QStringLiteral("serial")));
    EXPECT_FALSE(IsAutoIncrementType(serial, SQL_INTEGER, QStringLiteral("int4")));
    EXPECT_FALSE(IsAutoIncrementType(serial, SQL_CHAR, QStringLiteral("serial")));
}

namespace {
struct TypeRow {
    QString name;
    qint16 type = 0;
    // Empty when the driver reports NULL; the code below then counts it as 0.
    std::optional<int> autoUnique;
};

// The driver's SQLGetTypeInfo rows, read with raw ODBC.
QList<TypeRow> ReadTypeInfo(const QString &connectionString)
{
    // Stays empty when the connection or SQLGetTypeInfo fails; CheckDriverTypes turns that into a
    // test failure.
    QList<TypeRow> rows;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // Must come before the connection handle is allocated: the Driver Manager refuses one on an
    // environment without a declared version.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    QByteArray cs = connectionString.toUtf8();
    if (SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(cs.data()), SQL_NTS, nullptr, 0,
                                       nullptr, SQL_DRIVER_NOPROMPT))) {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        if (SQL_SUCCEEDED(SQLGetTypeInfo(stmt, SQL_ALL_TYPES))) {
            while (SQL_SUCCEEDED(SQLFetch(stmt))) {
                char name[256] = {};
                SQLLEN ind = 0;
                SQLSMALLINT type = 0;
                SQLSMALLINT autoUnique = 0;
                SQLLEN autoInd = 0;
                // Columns are read in ascending order because a driver need not support SQLGetData
                // in any other.
                SQLGetData(stmt, 1, SQL_C_CHAR, name, sizeof name, &ind);
                SQLGetData(stmt, 2, SQL_C_SSHORT, &type, 0, &ind);
                SQLGetData(stmt, 12, SQL_C_SSHORT, &autoUnique, 0, &autoInd);
                TypeRow row;
                row.name = QString::fromUtf8(name);
                row.type = type;
                if (autoInd != SQL_NULL_DATA)
                    row.autoUnique = autoUnique;
                rows << row;
            }
        }
        // Handles go from child to parent: a connection must be disconnected before it is freed,
        // and freed before its environment.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}

// The connection's FindType rule: a record matching type and name, else the
// last with the type, else the last with the name.
AutoUniqueLookup LookupIn(const QList<TypeRow> &rows)
{
    // Captures the list by value, so the lookup stays usable after the caller's list is gone.
    return [rows](qint16 type, const QString &name) -> std::optional<int> {
        const TypeRow *byType = nullptr;
        const TypeRow *byName = nullptr;
        for (const TypeRow &row : rows) {
            const bool nameMatch = row.name.compare(name, Qt::CaseInsensitive) == 0;
            if (nameMatch && row.type == type)
                return row.autoUnique.value_or(0);
            if (row.type == type)
                byType = &row;
            if (nameMatch)
                byName = &row;
        }
        // The type outranks the name: SQL_BIGINT with the name "integer" gets the last SQL_BIGINT
        // row, and the "integer" row only if no row has that type.
        const TypeRow *found = byType ? byType : byName;
        if (!found)
            return std::nullopt;
        return found->autoUnique.value_or(0);
    };
}
} // namespace

// Every type a driver lists is answered from its own auto-unique value; the
// Debian SQLite3 and psqlODBC drivers list no auto-unique type at all (an
// INTEGER PRIMARY KEY or a serial column is marked by the catalog, not by the
// type list), so none of their type names is an auto-increment type.
static void CheckDriverTypes(const QList<TypeRow> &rows, const QStringList &moreNames)
{
    // Without rows the loop below would check nothing and pass. A failed ASSERT leaves only this
    // helper, which is why the tests call it last.
    ASSERT_FALSE(rows.isEmpty());
    const AutoUniqueLookup lookup = LookupIn(rows);
    for (const TypeRow &row : rows) {
        const bool expected = GetSQLTypeClass(row.type) == kTypeClassNumeric && row.autoUnique.value_or(0) == 1;
        EXPECT_EQ(IsAutoIncrementType(lookup, row.type, row.name), expected) << row.name.toStdString();
    }
    // A name missing from the list still finds a row through its type, so these cases also
    // exercise the fall-back in LookupIn.
    for (const QString &name : moreNames) {
        EXPECT_FALSE(IsAutoIncrementType(lookup, SQL_INTEGER, name)) << name.toStdString();
        EXPECT_FALSE(IsAutoIncrementType(lookup, SQL_BIGINT, name)) << name.toStdString();
    }
    // A type number the driver does not know, under a name it does not know.
    EXPECT_FALSE(IsAutoIncrementType(lookup, 13, QStringLiteral("no_such_type")));
}

TEST(SqlTypeClass, AutoIncrementWithTheSqliteDriversTypes)
{
    FreshSqliteDb db;
    CheckDriverTypes(ReadTypeInfo(db.ConnectionString()),
                     {QStringLiteral("integer"), QStringLiteral("INTEGER PRIMARY KEY"), QStringLiteral("bigint")});
}

TEST(SqlTypeClass, AutoIncrementWithThePostgresDriversTypes)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb db;
    ASSERT_TRUE(db.Ok()) << db.Error().toStdString();
    CheckDriverTypes(ReadTypeInfo(db.ConnectionString()),
                     {QStringLiteral("serial"), QStringLiteral("bigserial"), QStringLiteral("int4"),
                      QStringLiteral("int8")});
}

TEST(QueryParam, FreshRecordAndBorrowedBuffer)
{
    // ODBC takes the address of an SQLLEN for the length or indicator, so a field of another size
    // would make the driver read or write the wrong bytes.
    static_assert(sizeof(TQueryParam::lengthOrIndicator) == sizeof(SQLLEN));
    TQueryParam fresh;
    EXPECT_EQ(fresh.direction, TQueryParam::Input);
    EXPECT_EQ(fresh.value, nullptr);

    // Destroying the record leaves the buffer to whoever allocated it: freeing
    // it afterwards is the only free (a double free would abort under ASan/glibc).
    char *buffer = new char[16]();
    {
        TQueryParam param;
        param.value = buffer;
        param.lengthOrIndicator = SQL_NTS;
        param.sqlType = SQL_VARCHAR;
        param.size = 15;
        param.direction = TQueryParam::InputOutput;
        // Copying duplicates the pointer, not the buffer. Both records end with this block, so a
        // destructor that freed the value would do so twice.
        TQueryParam copy = param;
        EXPECT_EQ(copy.value, buffer);
    }
    buffer[0] = 'x'; // still ours
    delete[] buffer;
    // The numbers match ODBC's SQL_PARAM_OUTPUT and SQL_RETURN_VALUE.
    EXPECT_EQ(TQueryParam::Output, 4);
    EXPECT_EQ(TQueryParam::ReturnValue, 5);
}
