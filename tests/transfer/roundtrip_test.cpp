// One table of awkward columns and names carried by every carrier of rows
// (DataBag load into a new table, offline restore into an empty database and
// twice more with "Drop existing tables", the transfer into a new table, the
// INSERT script with its CREATE TABLE) into a fresh database of the same
// driver, each value compared as the database itself writes it as text with
// the source's. A driver joins by a profile; a carrier by a function.
#include "catalog/dbtable.h"
#include "databag/databag.h"
#include "databag/databagnames.h"
#include "databag/dbbackuprun.h"
#include "databag/dbrestorerun.h"
#include "transfer/expfmt.h"
#include "transfer/exportplan.h"
#include "transfer/exporttoscript.h"
#include "transfer/xferdata.h"

#include "app/sqltext.h"
#include "catalog/plugincollection.h"
#include "app/startupsettings.h"
#include "dbaccess/directdb.h"
#include "messagelogcapture.h"
#include "odbcfixture.h"
#include "testenv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sql.h>
#include <sqlext.h>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// A fresh database of one driver.
class TestDb
{
public:
    explicit TestDb(bool postgres, bool mariadb = false)
    {
        if (mariadb) {
            m_my = std::make_unique<FreshMariaDb>();
            if (!m_my->Ok())
                m_error = m_my->Error();
        } else if (postgres) {
            m_pg = std::make_unique<FreshPostgresDb>();
            // Every later connection works in a zone with daylight saving.
            if (m_pg->Ok())
                m_error = m_pg->Exec(QStringLiteral("ALTER DATABASE \"%1\" SET timezone TO 'Europe/Berlin'")
                                         .arg(m_pg->Database()));
            else
                m_error = m_pg->Error();
        } else {
            m_lite = std::make_unique<FreshSqliteDb>();
        }
    }
    bool Ok() const { return m_error.isEmpty(); }
    QString Error() const { return m_error; }
    QString Dsn() const { return m_my ? m_my->Dsn() : m_pg ? m_pg->Dsn() : m_lite->Dsn(); }
    QString ConnectionString() const
    {
        return m_my ? m_my->ConnectionString() : m_pg ? m_pg->ConnectionString() : m_lite->ConnectionString();
    }
    QString Exec(const QString &sql) const { return odbctest::Exec(ConnectionString(), sql); }
    std::unique_ptr<TDirectDB> Connect() const
    {
        return std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), ConnectionString(), true,
                                           false);
    }

private:
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<FreshSqliteDb> m_lite;
    std::unique_ptr<FreshMariaDb> m_my;
    QString m_error;
};

// Every row of `sql`, each value as text ("<NULL>" for NULL), joined by " | ".
QStringList Rows(const QString &connectionString, const QString &sql)
{
    QStringList rows;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const std::u16string cs = connectionString.toStdU16String();
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, (SQLWCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT))) {
        rows << QStringLiteral("ERROR: connect");
    } else {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        const std::u16string q = sql.toStdU16String();
        if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, (SQLWCHAR *)q.c_str(), SQL_NTS))) {
            SQLWCHAR state[6], message[1024];
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 1024, &length);
            rows << QStringLiteral("ERROR: ") + QString::fromUtf16(reinterpret_cast<const char16_t *>(message), length);
        } else {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(stmt, &columns);
            while (SQL_SUCCEEDED(SQLFetch(stmt))) {
                QStringList values;
                for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                    QByteArray all;
                    char piece[4096];
                    bool isNull = false;
                    for (;;) {
                        SQLLEN len = 0;
                        const SQLRETURN rc = SQLGetData(stmt, c, SQL_C_WCHAR, piece, sizeof piece, &len);
                        if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc))
                            break;
                        if (len == SQL_NULL_DATA) {
                            isNull = true;
                            break;
                        }
                        const SQLLEN got = (len == SQL_NO_TOTAL || len >= SQLLEN(sizeof piece)) ? SQLLEN(sizeof piece) - 2 : len;
                        all.append(piece, got);
                        if (rc == SQL_SUCCESS)
                            break;
                    }
                    values << (isNull ? QStringLiteral("<NULL>")
                                      : QString::fromUtf16(reinterpret_cast<const char16_t *>(all.constData()),
                                                           all.size() / 2));
                }
                rows << values.join(QStringLiteral(" | "));
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}

// The plug-in the program uses for a driver (none for SQLite).
TDBPlugin *PluginFor(bool postgres, bool mariadb = false)
{
    if (!postgres && !mariadb)
        return nullptr;
    if (!GetPluginCollection()->FindByAlias(QStringLiteral("PostgreSQL")))
        GetPluginCollection()->LoadPlugins(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
    return mariadb ? GetPluginCollection()->FindByDBMSName(QStringLiteral("MariaDB"))
                   : GetPluginCollection()->FindByAlias(QStringLiteral("PostgreSQL"));
}

QString Quoted(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// MariaDB quotes names with back quotes.
QString BackQuoted(const QString &name)
{
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QStringLiteral("``")) + QLatin1Char('`');
}

// What a driver brings to the test: the source table (owner, name, the
// statements that make it and its rows), how the database writes a value
// as text, and how it lists a table's column names.
struct DriverProfile {
    const char *name;
    bool postgres;
    bool mariadb = false;
    // How the database quotes a name.
    std::function<QString(const QString &)> quote = Quoted;
    QString owner; // of the source table; empty: none
    QString table;
    QStringList columns; // names, in order
    QStringList make;    // statements: types, the table, its rows
    // The database's own text of a column's value (and, where a value
    // can be stored in several kinds, the kind).
    std::function<QString(const QString &quotedColumn)> text;
    // The column names of a table, one row each, in order.
    std::function<QString(const QString &owner, const QString &table)> columnNames;
    // Statements a fresh target needs before a table of the source's name
    // can be made there (its owner).
    QStringList prepareTarget;
    // Columns the carriers that start from a query (the transfer, the
    // INSERT script) do not carry yet, by carrier; each is named in the
    // profile with why. They are left out of those carriers' query.
    QStringList transferGaps;
    QStringList scriptGaps;
};

const QStringList kColumns{
    QStringLiteral("id"),         QStringLiteral("ts"),  QStringLiteral("t"),   QStringLiteral("Mixed Case"),
    QStringLiteral("a.b"),        QStringLiteral("a\"b"), QStringLiteral("tsx"), QStringLiteral("f8"),
};

DriverProfile Postgres()
{
    DriverProfile p;
    p.name = "PostgreSQL";
    p.postgres = true;
    p.owner = QStringLiteral("s.x");
    p.table = QStringLiteral("we\"ird.na Me");
    // One column of each type the driver lists, and jsonb, interval, uuid,
    // an array and a domain.
    p.columns = kColumns;
    p.columns << QStringLiteral("f4") << QStringLiteral("n") << QStringLiteral("i8") << QStringLiteral("i2")
              << QStringLiteral("b") << QStringLiteral("d") << QStringLiteral("tm") << QStringLiteral("by")
              << QStringLiteral("u") << QStringLiteral("j") << QStringLiteral("iv") << QStringLiteral("arr")
              << QStringLiteral("dom") << QStringLiteral("ch") << QStringLiteral("tx");
    const QString table = Quoted(p.owner) + QLatin1Char('.') + Quoted(p.table);
    p.prepareTarget = {QStringLiteral("CREATE SCHEMA \"s.x\""),
                       QStringLiteral("CREATE DOMAIN public.positive AS integer CHECK (VALUE > 0)")};
    p.make = p.prepareTarget;
    p.make << QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, ts timestamptz, t varchar(20), "
                             "\"Mixed Case\" text, \"a.b\" text, \"a\"\"b\" varchar(30), tsx timestamp(6), "
                             "f8 float8, f4 float4, n numeric(20,3), i8 int8, i2 int2, b boolean, d date, tm time, "
                             "by bytea, u uuid, j jsonb, iv interval, arr integer[], dom positive, ch char(4), tx text)")
                  .arg(table);
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES ").arg(table);
    p.make << insert
                  + QStringLiteral(
                      "(1, '2007-10-28 02:21:11.00608+02', 't', 'Mixed', 'dot', 'quote', '2024-02-29 23:59:58.123456', "
                      "0.1::float8 + 0.2::float8, '-0', 12345678901234.123, 9223372036854775807, -32768, true, "
                      "'2024-02-29', '23:59:58.5', '\\x00ff0a', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', "
                      "'{\"a\": [1, 2.5, \"x\"]}', '1 day 02:03:04.5', '{1,NULL,3}', 7, 'ab', 'Grüße 数据')")
           << insert
                  + QStringLiteral(
                      "(2, '2007-10-28 02:21:11.00608+01', '$$$NULL$$$', '$$$NULL$$$$', 'NULL', '{ts ''x''}', "
                      "'2007-10-28 02:30:00', 0.3333333333333333, 'Infinity', -0.001, -1, 0, false, '0001-01-01', "
                      "'00:00:00', '\\x', 'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A12', '\"text\"', '-3 mons', '{}', 1, "
                      "'', '')")
           << insert
                  + QStringLiteral("(3, '2007-03-25 01:59:59.999999+01', '', '', '', '', NULL, 'NaN', '-Infinity', "
                                   "0, 0, 0, NULL, NULL, NULL, NULL, NULL, 'null', NULL, '{{1,2},{3,4}}', NULL, "
                                   "NULL, 'line\nbreak')")
           << insert
                  + QStringLiteral("(4, NULL, NULL, NULL, NULL, NULL, NULL, 1e-300, -1.5e-10, NULL, NULL, NULL, "
                                   "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    // A query's result names no type for jsonb, arrays and interval
    // (psqlODBC describes them as "unknown" or without a name), so a new
    // table cannot be made with them from a query.
    p.transferGaps = p.scriptGaps = {QStringLiteral("j"), QStringLiteral("iv"), QStringLiteral("arr")};
    p.text = [](const QString &c) { return c + QStringLiteral("::text"); };
    p.columnNames = [](const QString &owner, const QString &table) {
        return QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = '%1' AND "
                              "table_name = '%2' ORDER BY ordinal_position")
            .arg(QString(owner).replace(QLatin1Char('\''), QStringLiteral("''")),
                 QString(table).replace(QLatin1Char('\''), QStringLiteral("''")));
    };
    return p;
}

DriverProfile Sqlite()
{
    DriverProfile p;
    p.name = "SQLite";
    p.postgres = false;
    p.table = QStringLiteral("we\"ird.na Me");
    p.columns = kColumns;
    p.columns << QStringLiteral("fl") << QStringLiteral("nm") << QStringLiteral("big") << QStringLiteral("sm")
              << QStringLiteral("ti") << QStringLiteral("bi") << QStringLiteral("d") << QStringLiteral("tm")
              << QStringLiteral("lvb") << QStringLiteral("vb") << QStringLiteral("ch") << QStringLiteral("lvc")
              << QStringLiteral("tx");
    const QString table = Quoted(p.table);
    // One column of each type the driver lists.
    p.make << QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, ts timestamp, t varchar(20), "
                             "\"Mixed Case\" text, \"a.b\" text, \"a\"\"b\" varchar(30), tsx timestamp, f8 double, "
                             "fl float, nm numeric(20,3), big bigint, sm smallint, ti tinyint, bi bit, d date, "
                             "tm time, lvb longvarbinary, vb varbinary(10), ch char(4), lvc longvarchar, tx text)")
                  .arg(table);
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES ").arg(table);
    p.make << insert
                  + QStringLiteral("(1, '2007-10-28 02:21:11.00608', 't', 'Mixed', 'dot', 'quote', "
                                   "'2024-02-29 23:59:58.123', 0.1 + 0.2, 1e300, 12345678901234.123, "
                                   "9223372036854775807, -32768, 255, 1, '2024-02-29', '23:59:58', X'00FF0A', "
                                   "X'01', 'ab', 'long', 'Grüße 数据')")
           << insert
                  + QStringLiteral("(2, '2007-10-28 02:21:11', '$$$NULL$$$', '$$$NULL$$$$', 'NULL', '{ts ''x''}', "
                                   "'2007-10-28 02:30:00', 1.0 / 3, 9e999, -0.001, -1, 0, 0, 0, '0001-01-01', "
                                   "'00:00:00', X'', X'', '', '', '')")
           << insert
                  + QStringLiteral("(3, '', '', '', '', '', NULL, -9e999, 2.5e-308, 0.1, 0, 0, NULL, NULL, NULL, "
                                   "NULL, NULL, NULL, NULL, 'line' || char(10) || 'break', 'x')")
           << insert
                  + QStringLiteral("(4, NULL, NULL, NULL, NULL, NULL, NULL, 1e-300, -1.5e-10, NULL, NULL, NULL, "
                                   "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    // The SQLite driver names a query's result column by the part of its
    // name after a dot, and gives a query's reals with 15 digits.
    p.scriptGaps = {QStringLiteral("a.b"), QStringLiteral("f8"), QStringLiteral("fl"), QStringLiteral("nm")};
    p.transferGaps = p.scriptGaps;
    p.text = [](const QString &c) {
        return QStringLiteral("CASE typeof(%1) WHEN 'real' THEN printf('%!.17g', %1) WHEN 'blob' THEN hex(%1) "
                              "ELSE CAST(%1 AS TEXT) END || ' ' || typeof(%1)")
            .arg(c);
    };
    p.columnNames = [](const QString &, const QString &table) {
        return QStringLiteral("SELECT name FROM pragma_table_info('%1') ORDER BY cid")
            .arg(QString(table).replace(QLatin1Char('\''), QStringLiteral("''")));
    };
    return p;
}

DriverProfile MariaDb()
{
    DriverProfile p;
    p.name = "MariaDB";
    p.postgres = false;
    p.mariadb = true;
    p.quote = BackQuoted;
    p.table = QStringLiteral("we\"ird.na Me");
    p.columns = kColumns;
    p.columns << QStringLiteral("f4") << QStringLiteral("n") << QStringLiteral("i8") << QStringLiteral("i2")
              << QStringLiteral("ti") << QStringLiteral("d") << QStringLiteral("tm") << QStringLiteral("by")
              << QStringLiteral("e") << QStringLiteral("ch") << QStringLiteral("tx");
    const QString table = BackQuoted(p.table);
    // The common types, with fractions of a second, an enum, a blob and
    // text beyond Latin-1.
    p.make << QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, ts timestamp(6) NULL, t varchar(20), "
                             "`Mixed Case` text, `a.b` text, `a\"b` varchar(30), tsx datetime(6), f8 double, "
                             "f4 float, n decimal(20,3), i8 bigint, i2 smallint, ti tinyint, d date, tm time(6), "
                             "`by` blob, e enum('bronze','silver','gold'), ch char(4), tx text) "
                             "CHARACTER SET utf8mb4")
                  .arg(table);
    const QString insert = QStringLiteral("INSERT INTO %1 VALUES ").arg(table);
    p.make << insert
                  + QStringLiteral("(1, '2007-10-28 02:21:11.006080', 't', 'Mixed', 'dot', 'quote', "
                                   "'2024-02-29 23:59:58.123456', 0.1 + 0.2, -1.5, 12345678901234.123, "
                                   "9223372036854775807, -32768, -128, '2024-02-29', '23:59:58.5', X'00FF0A', "
                                   "'silver', 'ab', 'Grüße 数据')")
           << insert
                  + QStringLiteral("(2, '2007-10-28 02:30:00', '$$$NULL$$$', '$$$NULL$$$$', 'NULL', '{ts ''x''}', "
                                   "'1000-01-01 00:00:00', 1e300, 0.5, -0.001, -1, 0, 127, '1000-01-01', "
                                   "'-838:59:59', X'', 'gold', '', '')")
           << insert
                  + QStringLiteral("(3, NULL, '', '', '', '', NULL, 2.5e-308, 3.25, 0, 0, 0, 0, NULL, NULL, NULL, "
                                   "NULL, NULL, 'line\nbreak')")
           << insert
                  + QStringLiteral("(4, NULL, NULL, NULL, NULL, NULL, NULL, 1e-300, -1.5e-10, NULL, NULL, NULL, "
                                   "NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    // The transfer reads a time through the ODBC time structure, which holds
    // no negative time nor hours past 23 (MariaDB's range is +-838 hours).
    p.transferGaps = {QStringLiteral("tm")};
    // Not carried yet: a new table made from a query's columns does not
    // keep on MariaDB a decimal's precision and scale (12345678901234.123
    // is refused, -0.001 becomes 0) nor the fraction digits of a datetime
    // or time (cut to whole seconds). The driver gives a query's doubles and
    // floats to the script with 15 digits (0.1 + 0.2 is written 0.3).
    p.transferGaps << QStringLiteral("n") << QStringLiteral("tsx") << QStringLiteral("ts");
    p.scriptGaps = {QStringLiteral("n"), QStringLiteral("f8"), QStringLiteral("f4"), QStringLiteral("tsx"),
                    QStringLiteral("tm"), QStringLiteral("ts")};
    p.text = [](const QString &c) {
        return c == QStringLiteral("`by`") ? QStringLiteral("HEX(%1)").arg(c) : QStringLiteral("CAST(%1 AS CHAR)").arg(c);
    };
    p.columnNames = [](const QString &, const QString &table) {
        return QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = DATABASE() "
                              "AND table_name = '%1' ORDER BY ordinal_position")
            .arg(QString(table).replace(QLatin1Char('\''), QStringLiteral("''")));
    };
    return p;
}

DriverProfile ProfileOf(const std::string &name)
{
    return name == "PostgreSQL" ? Postgres() : name == "MariaDB" ? MariaDb() : Sqlite();
}

// A table that a carrier made: where, and whether it keeps the source's
// column names (the transfer's new table takes the target's letter case).
struct Carried {
    QString owner;
    QString table;
    bool namesKept = true;
    QString error; // empty when the carrier reported success
};

QString SelectAll(const DriverProfile &p, const QString &owner, const QString &table)
{
    QStringList texts;
    for (const QString &c : p.columns)
        texts << p.text(p.quote(c));
    return QStringLiteral("SELECT ") + texts.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
           + (owner.isEmpty() ? QString() : p.quote(owner) + QLatin1Char('.')) + p.quote(table)
           + QStringLiteral(" ORDER BY 1");
}

// The same, the columns by position (a copy that may name them otherwise).
QString SelectAllByPosition(const DriverProfile &p, const TestDb &db, const QString &owner, const QString &table)
{
    const QStringList names = Rows(db.ConnectionString(), p.columnNames(owner.isEmpty() ? QStringLiteral("public") : owner, table));
    DriverProfile copy = p;
    copy.columns = names;
    return SelectAll(copy, owner, table);
}

class RoundTrip : public testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        m_profile = ProfileOf(GetParam());
        if (m_profile.postgres && !FreshPostgresDb::Available()) {
            if (testenv::DatabasesRequired())
                FAIL() << "the test PostgreSQL server is not running (TABRIX_PG_PORT unset)";
            GTEST_SKIP() << "no test PostgreSQL server";
        }
        if (m_profile.mariadb)
            TABRIX_REQUIRE_MARIADB();
        m_source = std::make_unique<TestDb>(m_profile.postgres, m_profile.mariadb);
        ASSERT_TRUE(m_source->Ok()) << m_source->Error().toStdString();
        for (const QString &sql : m_profile.make)
            ASSERT_EQ(m_source->Exec(sql), QString()) << sql.toStdString();
        m_expected = Rows(m_source->ConnectionString(), SelectAll(m_profile, m_profile.owner, m_profile.table));
        ASSERT_EQ(m_expected.size(), 4);
        ASSERT_FALSE(m_expected.first().startsWith(QStringLiteral("ERROR"))) << m_expected.first().toStdString();
    }

    std::unique_ptr<TestDb> FreshTarget()
    {
        auto target = std::make_unique<TestDb>(m_profile.postgres, m_profile.mariadb);
        EXPECT_TRUE(target->Ok()) << target->Error().toStdString();
        for (const QString &sql : m_profile.prepareTarget)
            EXPECT_EQ(target->Exec(sql), QString()) << sql.toStdString();
        return target;
    }

    // The profile of a carrier that starts from a query: its gaps left out.
    DriverProfile Without(const QStringList &gaps) const
    {
        DriverProfile p = m_profile;
        for (const QString &gap : gaps)
            p.columns.removeAll(gap);
        return p;
    }

    // Compares the copy with the source value by value.
    void Compare(const TestDb &target, const Carried &copy, const char *carrier)
    {
        Compare(target, copy, carrier, m_profile, m_expected);
    }
    void Compare(const TestDb &target, const Carried &copy, const char *carrier, const DriverProfile &m_profile,
                 const QStringList &m_expected)
    {
        SCOPED_TRACE(carrier);
        EXPECT_EQ(copy.error.toStdString(), "");
        const QString owner = copy.owner.isEmpty() && m_profile.postgres ? QStringLiteral("public") : copy.owner;
        const QStringList names = Rows(target.ConnectionString(), m_profile.columnNames(owner, copy.table));
        if (copy.namesKept)
            EXPECT_EQ(names.join(QStringLiteral(", ")).toStdString(), m_profile.columns.join(QStringLiteral(", ")).toStdString());
        else
            EXPECT_EQ(names.size(), m_profile.columns.size());
        const QStringList rows = Rows(target.ConnectionString(),
                                      copy.namesKept ? SelectAll(m_profile, copy.owner, copy.table)
                                                     : SelectAllByPosition(m_profile, target, copy.owner, copy.table));
        ASSERT_EQ(rows.size(), m_expected.size()) << rows.join(QLatin1Char('\n')).toStdString();
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList got = rows.at(r).split(QStringLiteral(" | "));
            const QStringList want = m_expected.at(r).split(QStringLiteral(" | "));
            ASSERT_EQ(got.size(), want.size());
            for (int c = 0; c < got.size(); ++c)
                EXPECT_EQ(got.at(c), want.at(c)) << "row " << r + 1 << ", column " << m_profile.columns.at(c).toStdString();
        }
    }

    DriverProfile m_profile;
    std::unique_ptr<TestDb> m_source;
    QStringList m_expected;
};

// DataBag: written from the table, loaded into a new table made from its
// columns (as the DataBag wizard does for "new table").
TEST_P(RoundTrip, DataBagLoadIntoANewTable)
{
    auto source = m_source->Connect();
    TDBTable table(source.get());
    TDBPlugin *plugin = PluginFor(m_profile.postgres, m_profile.mariadb);
    table.Open(plugin, m_profile.owner, m_profile.table, true);
    ASSERT_TRUE(table.IsFound());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.dbag"));
    TDataBag writer;
    ASSERT_TRUE(writer.WriteFromTable(source.get(), plugin, &table, path, -1)) << writer.GetLastError().toStdString();
    auto target = FreshTarget();
    auto db = target->Connect();
    MessageLog log;
    TDataBag bag;
    ASSERT_TRUE(bag.Open(path)) << bag.GetLastError().toStdString();
    const TTableName name = SplitBagTableName(bag.GetTableName(), bag.GetCreateScript());
    EXPECT_EQ(name, (TTableName{m_profile.owner, m_profile.table}));
    // As the wizard does: a table of the bag's own name in a database of its
    // kind is made by the bag's CREATE script, another from its columns.
    QString notice;
    const QString create = db->GetDBMSName() == bag.GetDBMSName() ? bag.GetCreateScript()
                                                                  : bag.CreateTargetTable(db.get(), TableNameText(name), &notice);
    EXPECT_EQ(notice, QString());
    for (const QString &statement : TDBRestoreRun::SplitStatements(create, GlobalQueryTerminator)) {
        ASSERT_TRUE(db->ExecDirect(statement)) << statement.toStdString() << db->GetErrorListText(true).toStdString();
        db->CloseStatement();
    }
    Carried copy{name.owner, name.name, true, QString()};
    if (!bag.LoadIntoTable({}, db.get(), TableNameText(name), false))
        copy.error = bag.GetLastError();
    EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
    Compare(*target, copy, "DataBag");
}

// Offline restore: into an empty database, then twice more with "Drop
// existing tables".
TEST_P(RoundTrip, RestoreIntoAnEmptyDatabaseAndTwiceWithDrop)
{
    QTemporaryDir dir;
    const QString container = dir.filePath(QStringLiteral("b.obak"));
    {
        auto source = m_source->Connect();
        TDBBackupRun backup(source.get(), PluginFor(m_profile.postgres, m_profile.mariadb));
        ASSERT_TRUE(backup.Run(container, TDBBackupRun::kTables, TDBObjectListParser()));
    }
    auto target = FreshTarget();
    auto db = target->Connect();
    for (const bool drop : {false, true, true}) {
        SCOPED_TRACE(drop ? "with Drop" : "into an empty database");
        MessageLog log;
        TDBRestoreRun run(container);
        ASSERT_TRUE(run.Open()) << run.GetErrorText().toStdString();
        TRestoreOptions options;
        options.dropExisting = drop;
        options.sameDbms = true;
        options.plugin = PluginFor(m_profile.postgres, m_profile.mariadb);
        Carried copy;
        if (!run.Run(db.get(), options))
            copy.error = log.Text();
        EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
        ASSERT_EQ(run.Rows().size(), 1);
        const TTableName name = ParseTableNameText(run.Rows().first().targetName, db->hasSchemaTerm);
        EXPECT_EQ(name, (TTableName{m_profile.owner, m_profile.table}));
        copy.owner = name.owner;
        copy.table = name.name;
        Compare(*target, copy, drop ? "restore with Drop" : "restore");
    }
}

// The transfer into a new table made by the export wizard's statement.
TEST_P(RoundTrip, TransferIntoANewTable)
{
    const DriverProfile profile = Without(m_profile.transferGaps);
    const QStringList expected = Rows(m_source->ConnectionString(), SelectAll(profile, profile.owner, profile.table));
    auto target = FreshTarget();
    auto db = target->Connect();
    auto source = m_source->Connect();
    QStringList quoted;
    for (const QString &c : profile.columns)
        quoted << m_profile.quote(c);
    const QString from = (m_profile.owner.isEmpty() ? QString() : m_profile.quote(m_profile.owner) + QLatin1Char('.'))
                         + m_profile.quote(m_profile.table);
    const QString select = QStringLiteral("SELECT ") + quoted.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from;
    QList<TDBFields *> described;
    const SQLHSTMT stmt = source->StatementHandle();
    ASSERT_TRUE(source->Prepare(select, stmt));
    ASSERT_TRUE(source->DescribeResultColumns(&described, stmt));
    SQLFreeStmt(stmt, SQL_CLOSE);
    QList<TDBFields> columns;
    for (TDBFields *f : described)
        columns << *f;
    qDeleteAll(described);
    const TExportTableName made{QString(), QStringLiteral("copy")};
    const QString create = BuildCreateTableStatement(db.get(), made, columns, nullptr, source->GetDBMSName());
    ASSERT_TRUE(db->ExecDirect(create)) << create.toStdString() << db->GetErrorListText(true).toStdString();
    db->CloseStatement();
    const QStringList names = NewColumnNames(db.get(), columns);
    QStringList targetNames, markers;
    QList<TTargetField> fields;
    for (const QString &n : names) {
        targetNames << m_profile.quote(n);
        markers << QStringLiteral("?");
        fields.append({n, 1});
    }
    TExpFmt fmt(QString(), '0');
    fmt.SetOdbcExport(QString(), QString(), m_source->Dsn(), QString(), QString(), target->Dsn(),
                      QStringLiteral("copy"), QString(), select,
                      QStringLiteral("INSERT INTO ") + m_profile.quote(QStringLiteral("copy")) + QStringLiteral(" (") + targetNames.join(QStringLiteral(", "))
                          + QStringLiteral(") VALUES (") + markers.join(QStringLiteral(", ")) + QLatin1Char(')'));
    fmt.SetTargetFields(fields);
    TXFerData engine([](int, const QString &) {});
    Carried copy{QString(), QStringLiteral("copy"), false, QString()};
    if (!engine.Run(&fmt))
        copy.error = engine.LastError();
    Compare(*target, copy, "transfer", profile, expected);
}

// The INSERT script with its CREATE TABLE statement, run into a fresh
// database as the program cuts it.
TEST_P(RoundTrip, InsertScriptIntoAFreshDatabase)
{
    const DriverProfile profile = Without(m_profile.scriptGaps);
    const QStringList expected = Rows(m_source->ConnectionString(), SelectAll(profile, profile.owner, profile.table));
    auto source = m_source->Connect();
    auto target = FreshTarget();
    QStringList quoted;
    for (const QString &c : profile.columns)
        quoted << m_profile.quote(c);
    const QString from = (m_profile.owner.isEmpty() ? QString() : m_profile.quote(m_profile.owner) + QLatin1Char('.'))
                         + m_profile.quote(m_profile.table);
    TExportToScript gen;
    gen.SetSourceSql(QStringLiteral("SELECT ") + quoted.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + from
                     + QStringLiteral(" ORDER BY 1"));
    gen.SetTargetTable(QStringLiteral("script copy"));
    gen.SetCreateTable(true);
    gen.SetTerminator(QStringLiteral("GO"));
    QStringList lines;
    const TScriptResult result = gen.Generate(
        source.get(), [&](const QString &line) { lines << line; return true; }, nullptr);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    Carried copy{QString(), QStringLiteral("script copy"), true, QString()};
    TStatementCutter cutter(lines.join(QStringLiteral("\r\n")), true, false, false);
    QString statement;
    while (cutter.NextNonBlank(&statement)) {
        if (RemoveSqlComments(statement).trimmed().isEmpty())
            continue;
        if (const QString error = target->Exec(statement); !error.isEmpty())
            copy.error += error.left(300) + QStringLiteral(" IN ") + statement.left(300) + QLatin1Char('\n');
    }
    Compare(*target, copy, "INSERT script", profile, expected);
}

// Between the two kinds, through a DataBag load and a restore: a uuid
// arrives as PostgreSQL writes it (lower case), doubles with the digits that
// read back as the same double, a decimal with every digit; infinities are
// numbers in SQLite, and a NaN, which SQLite cannot hold, becomes NULL with
// a warning.
TEST(RoundTripAcrossKinds, DigitsCaseAndInfinitiesArriveAsTheyLeft)
{
    TABRIX_REQUIRE_POSTGRES();
    TestDb pg(true), lite(false);
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_EQ(pg.Exec(QStringLiteral("CREATE TABLE kp (id int, u uuid, f float8, r real); INSERT INTO kp VALUES "
                                     "(1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', 'Infinity', '-0'), "
                                     "(2, 'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A12', '-Infinity', 0.1), "
                                     "(3, NULL, 'NaN', NULL), (4, NULL, 0.3333333333333333, 1e-40)")),
              QString());
    ASSERT_EQ(lite.Exec(QStringLiteral("CREATE TABLE ks (id int, f double, n numeric(20,3), r real)")), QString());
    ASSERT_EQ(lite.Exec(QStringLiteral("INSERT INTO ks VALUES (1, 1.0 / 3, 12345678901234.123, 0.1 + 0.2), "
                                       "(2, 2.0 / 3, 0.1, 1e300)")),
              QString());
    struct Case {
        const char *what;
        const TestDb *from;
        const TestDb *to;
        const char *table;
        const char *select;
        QStringList expected;
        int warnings;
    } cases[] = {
        {"PostgreSQL to SQLite", &pg, &lite, "kp",
         "SELECT id, u, CASE typeof(f) WHEN 'real' THEN printf('%!.17g', f) ELSE quote(f) END, typeof(f), "
         "CASE WHEN r IS NOT NULL THEN printf('%!.17g', r) END FROM kp ORDER BY id",
         {"1 | a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11 | Inf | real | 0.0",
          "2 | a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12 | -Inf | real | 0.10000000000000001",
          "3 | <NULL> | NULL | null | <NULL>", "4 | <NULL> | 0.33333333333333331 | real | 9.9999999999999993e-41"},
         1},
        {"SQLite to PostgreSQL", &lite, &pg, "ks", "SELECT id, f::text, n::text, r::text FROM ks ORDER BY id",
         {"1 | 0.3333333333333333 | 12345678901234.123 | 0.30000000000000004",
          "2 | 0.6666666666666666 | 0.100 | 1e+300"},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The SQLite side's real column of PostgreSQL's "real" (float4) holds
        // that float's own digits.
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromLatin1(c.table) + QStringLiteral(".dbag"));
        {
            auto source = c.from->Connect();
            TDBTable table(source.get());
            table.Open(nullptr, c.from == &pg ? QStringLiteral("public") : QString(), QString::fromLatin1(c.table), true);
            ASSERT_TRUE(table.IsFound());
            TDataBag writer;
            ASSERT_TRUE(writer.WriteFromTable(source.get(), nullptr, &table, path, -1))
                << writer.GetLastError().toStdString();
        }
        for (const char *carrier : {"DataBag", "restore"}) {
            SCOPED_TRACE(carrier);
            auto db = c.to->Connect();
            c.to->Exec(QStringLiteral("DROP TABLE IF EXISTS ") + QString::fromLatin1(c.table));
            MessageLog log;
            if (QByteArray(carrier) == "DataBag") {
                TDataBag bag;
                ASSERT_TRUE(bag.Open(path));
                ASSERT_TRUE(db->ExecDirect(bag.CreateTargetTable(db.get(), QString::fromLatin1(c.table))));
                db->CloseStatement();
                EXPECT_TRUE(bag.LoadIntoTable({}, db.get(), QString::fromLatin1(c.table), false))
                    << bag.GetLastError().toStdString();
            } else {
                const QString container = dir.filePath(QString::fromLatin1(c.table) + QStringLiteral(".obak"));
                auto source = c.from->Connect();
                TDBBackupRun backup(source.get(), nullptr);
                ASSERT_TRUE(backup.Run(container, TDBBackupRun::kTables, TDBObjectListParser()));
                TDBRestoreRun run(container);
                ASSERT_TRUE(run.Open());
                EXPECT_TRUE(run.Run(db.get(), TRestoreOptions())) << log.Text().toStdString();
            }
            EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
            EXPECT_EQ(int(log.Text().count(QStringLiteral("[WARNING]"))), c.warnings) << log.Text().toStdString();
            EXPECT_EQ(Rows(c.to->ConnectionString(), QString::fromUtf8(c.select)).join(QLatin1Char('\n')).toStdString(),
                      c.expected.join(QLatin1Char('\n')).toStdString());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, RoundTrip, testing::Values(std::string("SQLite"), std::string("PostgreSQL"), std::string("MariaDB")),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

} // namespace
