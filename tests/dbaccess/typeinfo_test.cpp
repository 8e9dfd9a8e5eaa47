// Driver and type information: the fall-back chain, type look-ups, the
// quoting of identifiers and the data-source display name, first on type
// lists of the test's own and then against each driver.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "dbaccess/typeinfo.h"
#include "dbaccess/sqltypeclass.h"

#include <QDir>

namespace {
TSQLTypeInfo Type(const char *name, qint16 sqlType, qint16 autoUnique = 0, const char *createParams = "",
                  qint32 size = 10)
{
    TSQLTypeInfo info;
    info.typeName = QLatin1String(name);
    info.sqlType = sqlType;
    info.autoUnique = autoUnique;
    info.createParams = QLatin1String(createParams);
    info.columnSize = size;
    return info;
}

QList<qint16> Chain(qint16 start)
{
    QList<qint16> chain;
    TFallbackTried tried;
    qint16 type = start;
    while (NextFallbackSQLType(&type, &tried) && chain.size() < 40)
        chain << type;
    return chain;
}

QString NameFor(const QList<TSQLTypeInfo> &list, qint16 sqlType)
{
    return TypeNameForSQLTypeIn(list, sqlType, nullptr, nullptr);
}
} // namespace

TEST(TypeInfo, FallBackChains)
{
    using L = QList<qint16>;
    // Numbers go all the way to double, then to the character types.
    EXPECT_EQ(Chain(SQL_BIT), (L{-6, 5, 4, -5, 2, 3, 7, 6, 8, 1, 12, -1}));
    EXPECT_EQ(Chain(SQL_DOUBLE), (L{6, 8, 1, 12, -1}));
    EXPECT_EQ(Chain(SQL_VARCHAR), (L{1, 12, -1}));
    EXPECT_EQ(Chain(SQL_CHAR), (L{12, 1}));
    EXPECT_EQ(Chain(SQL_LONGVARCHAR), (L{1, 12, -1}));
    EXPECT_EQ(Chain(SQL_BINARY), (L{-3, -4, 1, 12, -1}));
    EXPECT_EQ(Chain(SQL_DATE), (L{11, 1, 12, -1}));
    // The ODBC 3 date and time codes follow the chain of their ODBC 2 codes.
    EXPECT_EQ(Chain(SQL_TYPE_DATE), (L{11, 1, 12, -1}));
    EXPECT_EQ(Chain(SQL_TYPE_TIME), (L{11, 1, 12, -1}));
    EXPECT_EQ(Chain(SQL_TYPE_TIMESTAMP), (L{1, 12, -1}));
    // Wide character types go on with their narrow counterparts.
    EXPECT_EQ(Chain(SQL_WCHAR), (L{1, 12, -1}));
    EXPECT_EQ(Chain(SQL_WVARCHAR), (L{12, 1}));
    EXPECT_EQ(Chain(SQL_WLONGVARCHAR), (L{-1, 1, 12}));
    EXPECT_TRUE(Chain(13).isEmpty());
    EXPECT_TRUE(Chain(SQL_GUID).isEmpty());
}

TEST(TypeInfo, TypeNamesFromATypeList)
{
    // An identity variant listed before the plain type is skipped for names
    // but found by FindType with its own name.
    const QList<TSQLTypeInfo> withCounter = {Type("counter", SQL_INTEGER, 1), Type("integer", SQL_INTEGER, 0)};
    EXPECT_EQ(NameFor(withCounter, SQL_INTEGER), QStringLiteral("integer"));
    ASSERT_NE(FindTypeIn(withCounter, SQL_INTEGER, QStringLiteral("COUNTER")), nullptr);
    EXPECT_EQ(FindTypeIn(withCounter, SQL_INTEGER, QStringLiteral("COUNTER"))->typeName, QStringLiteral("counter"));
    // Without a name match the last record of the type; without both, the last of the name.
    EXPECT_EQ(FindTypeIn(withCounter, SQL_INTEGER, QStringLiteral("Invalid"))->typeName, QStringLiteral("integer"));
    EXPECT_EQ(FindTypeIn(withCounter, SQL_BIGINT, QStringLiteral("counter"))->typeName, QStringLiteral("counter"));
    EXPECT_EQ(FindTypeIn(withCounter, SQL_BIGINT, QStringLiteral("none")), nullptr);
    EXPECT_EQ(FindTypeByNameIn(withCounter, QStringLiteral("INTEGER"))->typeName, QStringLiteral("integer"));
    EXPECT_EQ(FindTypeByNameIn(withCounter, QStringLiteral("int")), nullptr);

    // Bit without a bit type: tiny integer; without any integer type the chain
    // goes on to double and then to character.
    EXPECT_EQ(NameFor({Type("tinyint", SQL_TINYINT), Type("char", SQL_CHAR)}, SQL_BIT), QStringLiteral("tinyint"));
    EXPECT_EQ(NameFor({Type("double", SQL_DOUBLE), Type("char", SQL_CHAR)}, SQL_BIT), QStringLiteral("double"));
    EXPECT_EQ(NameFor({Type("char", SQL_CHAR)}, SQL_BIT), QStringLiteral("char"));
    // Variable character on a list with only character; nothing of the three.
    EXPECT_EQ(NameFor({Type("char", SQL_CHAR)}, SQL_VARCHAR), QStringLiteral("char"));
    EXPECT_EQ(NameFor({Type("int", SQL_INTEGER)}, SQL_VARCHAR), QStringLiteral("Not_supported"));
    EXPECT_EQ(NameFor({}, SQL_INTEGER), QStringLiteral("Not_supported"));

    // Dates in either code find the other code's type; a missing date type
    // falls back to the timestamp and then to character.
    EXPECT_EQ(NameFor({Type("date", SQL_DATE)}, SQL_TYPE_DATE), QStringLiteral("date"));
    EXPECT_EQ(NameFor({Type("date", SQL_TYPE_DATE)}, SQL_DATE), QStringLiteral("date"));
    EXPECT_EQ(NameFor({Type("datetime", SQL_TYPE_TIMESTAMP)}, SQL_TYPE_DATE), QStringLiteral("datetime"));
    EXPECT_EQ(NameFor({Type("datetime", SQL_TIMESTAMP)}, SQL_TYPE_TIME), QStringLiteral("datetime"));
    EXPECT_EQ(NameFor({Type("varchar", SQL_VARCHAR)}, SQL_TYPE_TIMESTAMP), QStringLiteral("varchar"));
    // Wide texts: the wide type when there is one, else the narrow type.
    const QList<TSQLTypeInfo> both = {Type("varchar", SQL_VARCHAR), Type("nvarchar", SQL_WVARCHAR)};
    EXPECT_EQ(NameFor(both, SQL_WVARCHAR), QStringLiteral("nvarchar"));
    EXPECT_EQ(NameFor({Type("varchar", SQL_VARCHAR)}, SQL_WVARCHAR), QStringLiteral("varchar"));
    EXPECT_EQ(NameFor({Type("text", SQL_LONGVARCHAR)}, SQL_WLONGVARCHAR), QStringLiteral("text"));
    EXPECT_EQ(NameFor({Type("char", SQL_CHAR)}, SQL_WCHAR), QStringLiteral("char"));

    // Flags and size of the type found.
    quint16 flags = 99;
    qint32 size = -7;
    EXPECT_EQ(TypeNameForSQLTypeIn({Type("numeric", SQL_NUMERIC, 0, "precision, scale", 28)}, SQL_DECIMAL, &flags,
                                   &size),
              QStringLiteral("Not_supported"));
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(size, -7);
    EXPECT_EQ(TypeNameForSQLTypeIn({Type("numeric", SQL_NUMERIC, 0, "precision, scale", 28)}, SQL_BIGINT, &flags,
                                   &size),
              QStringLiteral("numeric"));
    EXPECT_EQ(flags, 6);
    EXPECT_EQ(size, 28);
    EXPECT_EQ(CreateParamFlags(QStringLiteral("max. LENGTH")), 1);
    EXPECT_EQ(CreateParamFlags(QString()), 0);
    EXPECT_EQ(CreateParamFlags(QStringLiteral("length,precision,scale")), 7);
}

TEST(TypeInfo, CTypeForFetching)
{
    const QList<QPair<qint16, qint16>> cases = {
        {SQL_CHAR, SQL_C_CHAR},         {SQL_NUMERIC, SQL_C_CHAR},       {SQL_BIGINT, SQL_C_CHAR},
        {SQL_WCHAR, SQL_C_CHAR},        {SQL_WVARCHAR, SQL_C_CHAR},      {SQL_WLONGVARCHAR, SQL_C_CHAR},
        {SQL_INTEGER, SQL_C_LONG},      {SQL_SMALLINT, SQL_C_SHORT},     {SQL_FLOAT, SQL_C_DOUBLE},
        {SQL_REAL, SQL_C_FLOAT},        {SQL_DATE, SQL_C_DATE},          {SQL_TYPE_DATE, SQL_C_DATE},
        {SQL_TYPE_TIME, SQL_C_TIME},    {SQL_TYPE_TIMESTAMP, SQL_C_TIMESTAMP}, {SQL_BIT, SQL_C_BIT},
        {SQL_TINYINT, SQL_C_TINYINT},   {SQL_LONGVARBINARY, SQL_C_BINARY}, {SQL_GUID, SQL_C_DEFAULT},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetCTypeForSQLType(c.first), c.second) << c.first;
}

TEST(TypeInfo, ReservedWords)
{
    EXPECT_EQ(SQL92ReservedWordCount(), 235);
    for (const char *word : {"ABSOLUTE", "absolute", "SeLeCt", "END-EXEC", "ROWSSCHEMA", "zone"})
        EXPECT_TRUE(IsSQL92ReservedWord(QLatin1String(word))) << word;
    for (const char *word : {"ROWS", "SCHEMA", "customer", "", "selects"})
        EXPECT_FALSE(IsSQL92ReservedWord(QLatin1String(word))) << word;
}

TEST(TypeInfo, QuotingIdentifiers)
{
    const TIdentifierQuoting schemaTerm{QStringLiteral("\""), true, QStringLiteral(".")};
    const TIdentifierQuoting separatorOnly{QStringLiteral("\""), false, QStringLiteral(".")};
    const TIdentifierQuoting plain{QStringLiteral("\""), false, QString()};
    const TIdentifierQuoting backtick{QStringLiteral("`"), false, QString()};
    const TIdentifierQuoting none{QStringLiteral(" "), true, QStringLiteral(".")};
    struct Case {
        const TIdentifierQuoting *quoting;
        const char *name;
        const char *quoted;
    };
    const Case cases[] = {
        {&schemaTerm, "orders", "\"orders\""},
        {&schemaTerm, "dbo.my table", "\"dbo\".\"my table\""},
        {&schemaTerm, "a.b.c", "\"a\".\"b.c\""},
        {&schemaTerm, "say\"hi", "\"say\"\"hi\""},
        {&schemaTerm, "o\"wn.t\"ab", "\"o\"\"wn\".\"t\"\"ab\""},
        {&schemaTerm, "\"x\"", "\"\"\"x\"\"\""},
        {&separatorOnly, "a.b", "\"a\".\"b\""},
        {&plain, "dbo.my table", "\"dbo.my table\""},
        {&backtick, "a`b", "`a``b`"},
        {&none, "dbo.my table", "dbo.my table"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(QuoteIdentifierWith(*c.quoting, QString::fromUtf8(c.name)), QString::fromUtf8(c.quoted)) << c.name;
    EXPECT_EQ(QuoteIdentifierWith({QString(), true, QString()}, QStringLiteral("a b")), QStringLiteral("a b"));

    struct NeedCase {
        const char *name;
        bool needs;
    };
    const NeedCase needs[] = {
        {"customer", false}, {"dbo.customer", false}, {"a_b", false}, {"T1", false},
        {"select", true},    {"SELECT", true},        {"Absolute", true}, {"_x", true},
        {"x_", true},        {"a b", true},           {"f(x)", true},     {"(", true},
        {"price$", true},    {"größe", true},         {"say\"hi", true},
    };
    for (const NeedCase &c : needs)
        EXPECT_EQ(IdentifierNeedsQuotes(QString::fromUtf8(c.name)), c.needs) << c.name;
}

TEST(TypeInfo, DisplayNameOfAConnectionString)
{
    TestSettingsFile settings; // the refused connection stores its string
    BoxRecorder boxes;
    struct Case {
        const char *connectionString;
        const char *name;
        const char *fileName;
    };
    const Case cases[] = {
        // The first naming attribute in string order wins.
        {"Driver={NoSuchDriver};Server=db1;Database=sales", "NoSuchDriver", "NoSuchDriver"},
        {"DBQ=C:\\data\\my.file.mdb;Driver={NoSuchDriver}", "C:\\data\\my.file.mdb", "C__data_my_file_mdb"},
        {"Server=x;DATABASE=/srv/db/app.db;PWD=se;cr", "/srv/db/app.db", "_srv_db_app_db"},
        {"Server=x;Database=;DSN=NoSuchDsnHere", "NoSuchDsnHere", "NoSuchDsnHere"},
        {"Server=x;PWD=secret", "Database", "Database"},
    };
    for (const Case &c : cases) {
        TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), QLatin1String(c.connectionString), true,
                     false);
        ASSERT_FALSE(db.connected);
        EXPECT_EQ(db.GetDataSourceDisplayName(0), QString::fromUtf8(c.name)) << c.connectionString;
        EXPECT_EQ(db.GetDataSourceDisplayName(1), QString::fromUtf8(c.fileName)) << c.connectionString;
    }
    // A data-source name is returned as it is, in either mode.
    TDirectDB byName(nullptr, QStringLiteral("u"), QString(), QStringLiteral("No.Such:Dsn"), true, false);
    EXPECT_EQ(byName.GetDataSourceDisplayName(0), QStringLiteral("No.Such:Dsn"));
    EXPECT_EQ(byName.GetDataSourceDisplayName(1), QStringLiteral("No.Such:Dsn"));

    // Without a connection the texts are empty, the statement is given back
    // and no type is known.
    EXPECT_TRUE(byName.GetDBMSName().isEmpty());
    EXPECT_TRUE(byName.GetDatabaseName().isEmpty());
    EXPECT_TRUE(byName.GetCurrentCatalog().isEmpty());
    EXPECT_EQ(byName.GetNativeSql(QStringLiteral("select 1")), QStringLiteral("select 1"));
    EXPECT_EQ(byName.GetTypeNameForSQLType(SQL_INTEGER, nullptr, nullptr), QStringLiteral("Not_supported"));
    EXPECT_EQ(byName.FindType(SQL_INTEGER, QStringLiteral("integer")), nullptr);
    EXPECT_EQ(byName.QuoteIdentifier(QStringLiteral("a b")), QStringLiteral("a b")); // no quote text known

    // The DBMS version: parts split at ".", empty parts dropped.
    const struct {
        const char *version;
        int major;
        int minor;
    } versions[] = {{"09.05.0004", 9, 5}, {"15.0.18", 15, 0}, {"12..3", 12, 3}, {"15", 0, 0}, {"x.y", 0, 0},
                    {"", 0, 0}};
    for (const auto &v : versions) {
        byName.dbmsVersion = QLatin1String(v.version);
        EXPECT_EQ(byName.GetDBMSMajorVersion(), v.major) << v.version;
        EXPECT_EQ(byName.GetDBMSMinorVersion(), v.minor) << v.version;
    }
}

// A SQLite file deep in the folder tree: its whole path is the database's
// name (the transfer tells one file from another by it), and reading it
// writes nowhere past the answer's buffer (the Driver Manager widens an ANSI
// driver's answer in place, to twice its bytes).
TEST(DriverInformation, ALongDatabasePathIsReadWhole)
{
    const QString folder = testenv::NewFolder(QStringLiteral("deep")) + QLatin1Char('/') + QString(180, QLatin1Char('d'));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/long.db");
    TDirectDB db(nullptr, QStringLiteral("-1"), QStringLiteral("-1"),
                 QStringLiteral("Driver=SQLite3;Database=%1;").arg(file), true, false);
    ASSERT_TRUE(db.connected);
    EXPECT_EQ(db.databaseName, file);
    EXPECT_EQ(db.GetDatabaseName(), file);
}

class TypeInfoDb : public DriverTest
{
};

TEST_P(TypeInfoDb, DriverInformationIsReadOnConnect)
{
    auto db = Open();
    ASSERT_TRUE(db->connected);
    EXPECT_EQ(db->identifierQuote, QStringLiteral("\""));
    EXPECT_GE(db->driverOdbcVersion, 3.0);
    EXPECT_EQ(db->driverOdbcVersionText.left(3), QStringLiteral("03."));
    EXPECT_FALSE(db->dbmsVersion.isEmpty());
    EXPECT_FALSE(db->driverName.isEmpty());
    EXPECT_FALSE(db->driverVersion.isEmpty());
    EXPECT_GT(db->GetDBMSMajorVersion(), 0);
    EXPECT_FALSE(db->TypeInfoList().isEmpty());
    if (IsPostgres()) {
        EXPECT_TRUE(db->hasSchemaTerm);
        EXPECT_TRUE(db->hasCatalogTerm);
        EXPECT_EQ(db->catalogSeparator, QStringLiteral("."));
        EXPECT_EQ(db->GetDBMSName(), QStringLiteral("PostgreSQL"));
        EXPECT_EQ(db->userName, User());
        const QString database = Scalar(QStringLiteral("select current_database()"));
        EXPECT_EQ(db->databaseName, database);
        EXPECT_EQ(db->GetDatabaseName(), database);
        EXPECT_EQ(db->GetCurrentCatalog(), database);
        EXPECT_EQ(db->GetDBMSMajorVersion(), Scalar(QStringLiteral("show server_version")).section('.', 0, 0).toInt());
    } else {
        EXPECT_FALSE(db->hasSchemaTerm);
        EXPECT_FALSE(db->hasCatalogTerm);
        EXPECT_TRUE(db->catalogSeparator.isEmpty());
        EXPECT_EQ(db->GetDBMSName(), QStringLiteral("SQLite"));
        EXPECT_EQ(db->GetDBMSMajorVersion(), 3);
    }
    // The driver's own form of a statement (these two drivers leave it as it is).
    const QString escape = QStringLiteral("select {fn ucase('a')}");
    EXPECT_EQ(db->GetNativeSql(escape), escape);
    // A date escape with the statement's own trailing blanks comes back
    // whole, again and again: the driver's copy ends where the statement does.
    for (int i = 0; i < 200; ++i) {
        const QString dated = QStringLiteral("update t set born = {d '2024-02-29'} where id = %1  ").arg(i);
        ASSERT_EQ(db->GetNativeSql(dated), dated) << i;
    }

    // A reconnect reads everything anew: the type list does not grow, and the
    // ODBC version reads the same under a locale with a decimal comma.
    const qsizetype types = db->TypeInfoList().size();
    const double version = db->driverOdbcVersion;
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool reconnected = db->Reconnect(true);
    QLocale::setDefault(before);
    ASSERT_TRUE(reconnected);
    EXPECT_EQ(db->TypeInfoList().size(), types);
    EXPECT_EQ(db->identifierQuote, QStringLiteral("\""));
    EXPECT_EQ(db->driverOdbcVersion, version);
}

TEST_P(TypeInfoDb, TypeNamesForOdbcTypes)
{
    auto db = Open();
    ASSERT_TRUE(db->connected);
    quint16 flags = 0;
    qint32 size = 0;
    EXPECT_EQ(db->GetTypeNameForSQLType(SQL_BIT, &flags, &size), IsPostgres() ? QStringLiteral("bool")
                                                                                : QStringLiteral("bit"));
    EXPECT_EQ(db->GetTypeNameForSQLType(SQL_VARCHAR, &flags, &size), QStringLiteral("varchar"));
    EXPECT_EQ(flags, kCreateParamLength);
    EXPECT_GT(size, 0);
    EXPECT_EQ(db->GetTypeNameForSQLType(SQL_TYPE_DATE, &flags, &size), QStringLiteral("date"));
    EXPECT_EQ(flags, 0);
    // The wide variable character type of the Unicode drivers.
    EXPECT_EQ(db->GetTypeNameForSQLType(SQL_WVARCHAR, &flags, &size), QStringLiteral("varchar"));
    if (IsPostgres()) {
        EXPECT_EQ(db->GetTypeNameForSQLType(SQL_NUMERIC, &flags, &size), QStringLiteral("numeric"));
        EXPECT_EQ(flags, kCreateParamPrecision | kCreateParamScale);
        EXPECT_EQ(db->GetTypeNameForSQLType(SQL_TYPE_TIMESTAMP, &flags, &size), QStringLiteral("timestamptz"));
    }

    // Look-ups by name and by type and name.
    const QString integer = IsPostgres() ? QStringLiteral("int4") : QStringLiteral("integer");
    ASSERT_NE(db->FindTypeByName(integer.toUpper()), nullptr);
    EXPECT_EQ(db->FindTypeByName(integer.toUpper())->sqlType, SQL_INTEGER);
    ASSERT_NE(db->FindType(SQL_INTEGER, integer), nullptr);
    EXPECT_EQ(db->FindType(SQL_INTEGER, integer)->typeName, integer);
    EXPECT_EQ(db->FindTypeByName(QStringLiteral("no_such_type")), nullptr);
    const TSQLTypeInfo *varchar = db->FindType(SQL_VARCHAR, QStringLiteral("varchar"));
    ASSERT_NE(varchar, nullptr);
    EXPECT_EQ(varchar->literalPrefix, QStringLiteral("'"));
    EXPECT_EQ(varchar->literalSuffix, QStringLiteral("'"));

    // Neither driver lists an auto-unique type.
    EXPECT_FALSE(IsAutoIncrementType(db.get(), SQL_INTEGER, integer));
    EXPECT_FALSE(IsAutoIncrementType(db.get(), SQL_VARCHAR, QStringLiteral("varchar")));
    EXPECT_FALSE(IsAutoIncrementType(static_cast<TDirectDB *>(nullptr), SQL_INTEGER, integer));
}

TEST_P(TypeInfoDb, QuotedNamesWorkInStatements)
{
    auto db = Open();
    ASSERT_TRUE(db->connected);
    EXPECT_EQ(db->QuoteIdentifier(QStringLiteral("say\"hi")), QStringLiteral("\"say\"\"hi\""));
    EXPECT_EQ(db->QuoteIfNeeded(QStringLiteral("select")), QStringLiteral("\"select\""));
    EXPECT_EQ(db->QuoteIfNeeded(QStringLiteral("_x")), QStringLiteral("\"_x\""));
    EXPECT_EQ(db->QuoteIfNeeded(QStringLiteral("a b")), QStringLiteral("\"a b\""));
    EXPECT_EQ(db->QuoteIfNeeded(QStringLiteral("f(x)")), QStringLiteral("\"f(x)\""));
    EXPECT_EQ(db->QuoteIfNeeded(QStringLiteral("plain_name")), QStringLiteral("plain_name"));

    // Every such name makes a table that SQL can reach through the quoted form.
    const QStringList names = {QStringLiteral("say\"hi"), QStringLiteral("select"), QStringLiteral("_x"),
                               QStringLiteral("a b"),     QStringLiteral("f(x)"),   QStringLiteral("plain_name")};
    for (const QString &name : names) {
        const QString table = db->QuoteIfNeeded(name);
        ASSERT_TRUE(db->ExecDirect(QStringLiteral("create table %1 (%2 integer)").arg(table, db->QuoteIfNeeded(
                                                                                             QStringLiteral("order")))))
            << table.toStdString();
        db->CloseStatement();
        ASSERT_TRUE(db->ExecDirect(QStringLiteral("insert into %1 values (7)").arg(table)));
        db->CloseStatement();
        ASSERT_TRUE(db->ExecDirect(QStringLiteral("select \"order\" from %1").arg(table)));
        ASSERT_TRUE(db->Fetch());
        EXPECT_EQ(db->GetDataAsWideText(1, -1, QString()), QStringLiteral("7"));
        db->CloseStatement();
    }
    if (IsPostgres()) {
        // An owner-qualified name is quoted part by part.
        ASSERT_TRUE(db->ExecDirect(QStringLiteral("create schema \"my schema\"")));
        db->CloseStatement();
        const QString qualified = db->QuoteIfNeeded(QStringLiteral("my schema.my table"));
        EXPECT_EQ(qualified, QStringLiteral("\"my schema\".\"my table\""));
        EXPECT_TRUE(db->ExecDirect(QStringLiteral("create table %1 (id integer)").arg(qualified)));
        db->CloseStatement();
        EXPECT_EQ(Scalar(QStringLiteral("select count(*) from information_schema.tables where table_schema = "
                                        "'my schema' and table_name = 'my table'")),
                  QStringLiteral("1"));
    }
}

TEST_P(TypeInfoDb, DataSourceDisplayNameOfARealConnection)
{
    auto db = Open();
    ASSERT_TRUE(db->connected);
    EXPECT_EQ(db->GetDataSourceDisplayName(0), Dsn());
    EXPECT_EQ(db->GetDataSourceDisplayName(1), Dsn());

    TestSettingsFile settings;
    TDirectDB byString(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), ConnectionString(), true, false);
    ASSERT_TRUE(byString.connected);
    // The driver completes the string; its data-source name comes first.
    EXPECT_EQ(byString.GetDataSourceDisplayName(0), Dsn()) << byString.DataSource().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, TypeInfoDb, ::testing::Values(TestDriver::Sqlite, TestDriver::Postgres), DriverName);
