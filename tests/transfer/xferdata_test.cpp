// The database transfer: real SQLite files and the test PostgreSQL server,
// rows compared value by value through raw ODBC, failing rows, the error
// limit, progress texts, the export log, long values, one SQLite file as
// source and target, and stopping.
#include "transfer/xferdata.h"

#include "app/datafolder.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/directdb.h"
#include "debuglogcapture.h"
#include "messagelogcapture.h"
#include "odbcfixture.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <charconv>

#include <sql.h>
#include <sqlext.h>

namespace {

// Every row of `sql` (ordered by the caller) as one text per row: numbers as
// doubles, dates and times as timestamps, binary as a hash and its length,
// text whole, NULL as "<NULL>".
QStringList Dump(const QString &connectionString, const QString &sql)
{
    // A failed connect or query comes back as a single row "ERROR: ...", so comparing it with real
    // rows fails and prints the reason. An empty list means the statement ran and no row was
    // fetched. Callers that compare two dumps often check the size of one first, because two equal
    // error rows would also compare equal.
    QStringList rows;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The version has to be set between allocating the environment and allocating a connection on
    // it; the driver manager refuses the connection handle otherwise. Version 3 also decides which
    // date codes come back: SQL_TYPE_DATE instead of the older SQL_DATE. The type test further
    // down accepts both.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // The UTF-16 copy is held in a named variable because the call gets only a bare pointer into
    // it. The cast relies on SQLWCHAR being 16 bits wide, as it is in the usual unixODBC build.
    const std::u16string cs = connectionString.toStdU16String();
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, (SQLWCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT))) {
        rows << QStringLiteral("ERROR: connect");
    } else {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        const std::u16string q = sql.toStdU16String();
        if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, (SQLWCHAR *)q.c_str(), SQL_NTS))) {
            rows << QStringLiteral("ERROR: query");
        } else {
            SQLSMALLINT columns = 0;
            SQLNumResultCols(stmt, &columns);
            // SQL_NO_DATA is not a success code, so it ends the loop. A fetch error ends it too,
            // and then shows as a shorter list in the caller's comparison.
            while (SQL_SUCCEEDED(SQLFetch(stmt))) {
                QStringList values;
                // ODBC numbers result columns from 1. No column is bound; each is read with
                // SQLGetData in rising order, which is the order every driver supports.
                for (SQLUSMALLINT c = 1; c <= columns; ++c) {
                    SQLLEN len = 0;
                    SQLSMALLINT type = 0, digits = 0, nullable = 0, nameLength = 0;
                    SQLULEN size = 0;
                    SQLWCHAR name[128];
                    SQLDescribeColW(stmt, c, name, 128, &nameLength, &type, &size, &digits, &nullable);
                    // The codes from SQL_NUMERIC (2) to SQL_DOUBLE (8) run without a gap through
                    // decimal, integer, smallint, float and real, so one range test takes them
                    // all. SQL_BIGINT and SQL_TINYINT have negative codes outside that range and
                    // are named one by one.
                    if ((type >= SQL_NUMERIC && type <= SQL_DOUBLE) || type == SQL_BIGINT || type == SQL_TINYINT) {
                        double d = 0;
                        SQLGetData(stmt, c, SQL_C_DOUBLE, &d, 0, &len);
                        // Fifteen significant digits are what a double carries through decimal
                        // text, so a difference in the last bit between two drivers does not show:
                        // 1 / 3.0 is written 0.333333333333333 on both sides. Where the last bit
                        // matters, Doubles() below is used instead.
                        values << (len == SQL_NULL_DATA ? QStringLiteral("<NULL>") : QString::number(d, 'g', 15));
                    } else if (type == SQL_TYPE_DATE || type == SQL_TYPE_TIMESTAMP || type == SQL_DATE
                               || type == SQL_TIMESTAMP) {
                        // A date is read as a timestamp too, and its time part becomes zero, so a
                        // date column and a timestamp at midnight give the same text. The numbers
                        // are not padded: 2 January 2020 reads "2020-1-2 0:0:0". The fraction of a
                        // second is not written; the date and time test compares it through SQL
                        // text.
                        SQL_TIMESTAMP_STRUCT ts{};
                        SQLGetData(stmt, c, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &len);
                        values << (len == SQL_NULL_DATA ? QStringLiteral("<NULL>")
                                                        : QStringLiteral("%1-%2-%3 %4:%5:%6")
                                                              .arg(ts.year)
                                                              .arg(ts.month)
                                                              .arg(ts.day)
                                                              .arg(ts.hour)
                                                              .arg(ts.minute)
                                                              .arg(ts.second));
                    } else {
                        // What is neither a number nor a date ends up here. Character, time and
                        // other types are fetched as UTF-16 and only the three binary types as raw
                        // bytes, so a type not named above is compared as the text its driver
                        // makes of it.
                        const bool binary = type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
                        QByteArray all;
                        char piece[8192];
                        bool isNull = false;
                        // SQLGetData hands a long value over in pieces. SQL_SUCCESS_WITH_INFO
                        // means that the buffer was filled and more follows, SQL_SUCCESS that this
                        // was the last piece. Any other code ends the loop with what has been
                        // gathered so far.
                        for (;;) {
                            const SQLRETURN rc = SQLGetData(stmt, c, binary ? SQL_C_BINARY : SQL_C_WCHAR, piece,
                                                            sizeof piece, &len);
                            if (!SQL_SUCCEEDED(rc))
                                break;
                            // The NULL test comes before the length is used: SQL_NULL_DATA is -1
                            // and would otherwise reach append() as a byte count.
                            if (len == SQL_NULL_DATA) {
                                isNull = true;
                                break;
                            }
                            // The driver ends each wide piece with a two-byte zero, which is not
                            // data, so a text piece yields at most 8190 bytes and a binary one
                            // 8192. `len` tells what was left before the call, not what was
                            // copied. A blob of 200,000 bytes gives 24 full pieces, 196,608 bytes,
                            // and then a last one of 3,392, where `len` is no longer above `room`
                            // and is taken itself.
                            const SQLLEN room = binary ? SQLLEN(sizeof piece) : SQLLEN(sizeof piece) - 2;
                            all.append(piece, int(len == SQL_NO_TOTAL || len > room ? room : len));
                            if (rc == SQL_SUCCESS)
                                break;
                        }
                        if (isNull)
                            values << QStringLiteral("<NULL>");
                        else if (binary)
                            values << QString::fromLatin1(QCryptographicHash::hash(all, QCryptographicHash::Md5).toHex())
                                          + QLatin1Char('/') + QString::number(all.size());
                        else
                            values << QString::fromUtf16(reinterpret_cast<const char16_t *>(all.constData()),
                                                         all.size() / 2);
                    }
                }
                // One text per row makes whole tables comparable with a single EXPECT_EQ on two
                // lists. A stored text "<NULL>" would look like a real NULL here, so test data
                // should not hold it.
                rows << values.join(QStringLiteral(" | "));
            }
        }
        // Handles go in the reverse order of their creation. A connection must be disconnected
        // before its handle can be freed, and the environment can go only when no connection
        // handle is left on it. After a failed connect there is neither a statement nor a session,
        // so only the last two calls run.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return rows;
}

// A log that cannot be opened reads as empty text, so the first run in a new folder simply starts
// from length 0.
QString ReadLog()
{
    QFile f(TXFerData::LogFilePath());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Entry i belongs to source column i, and its flag says whether that column is transferred.
// Without a flag list each entry gets 1. A list that is given needs at least as many flags as
// there are names, since it is read by the same index. Columns that stay behind are passed with an
// empty name and flag 0.
QList<TTargetField> Fields(const QStringList &names, const QList<int> &transfer = {})
{
    QList<TTargetField> fields;
    for (qsizetype i = 0; i < names.size(); ++i)
        fields.append({names.at(i), qint16(transfer.isEmpty() ? 1 : transfer.at(i))});
    return fields;
}

// Builds a template of kind '0', a transfer from one ODBC source to another; the text file test
// makes kind '1' itself. The columns of `sourceSql`, the entries of `fields` and the question
// marks of `targetSql` have to follow the same order. `owner` stays empty except in the database
// switch test, which passes "nosuchdb+public".
std::unique_ptr<TExpFmt> Template(const QString &sourceDsn, const QString &targetDsn, const QString &sourceSql,
                                  const QString &table, const QString &targetSql, const QList<TTargetField> &fields,
                                  const QString &owner = QString())
{
    auto fmt = std::make_unique<TExpFmt>(QString(), '0');
    fmt->SetOdbcExport(QString(), QString(), sourceDsn, QString(), QString(), targetDsn, table, owner, sourceSql,
                       targetSql);
    fmt->SetTargetFields(fields);
    return fmt;
}

// A copy of everything the checks need, because the engine of RunTemplate is gone when that
// function returns.
struct RunResult {
    bool ok = false;
    TXFerCounts counts;
    QStringList progress;
    QString closing;
    QString log; // what this run appended to ExportLog.err
    QString lastError;
};

// Runs a template from start to end and gathers the callback texts, the counts and this run's part
// of the log. Tests that need a stop token build their own engine, since the token must be set
// before Run.
RunResult RunTemplate(TExpFmt *fmt, SQLUINTEGER withheld = 0)
{
    // The log is only ever appended to between these two reads, so the text beyond the old length
    // is what this run wrote. Both lengths count decoded characters, not bytes, which keeps mid()
    // right when messages hold non-ASCII text.
    const QString before = ReadLog();
    RunResult r;
    // Kind 1 is a progress text and each one is kept in order. Any other kind overwrites
    // `closing`, so the last such text stays; if none comes, it remains a null string.
    TXFerData engine([&](int kind, const QString &text) {
        if (kind == 1)
            r.progress << text;
        else
            r.closing = text;
    });
    // The bits are SQL_GD_ values the engine is to treat as not offered by the source driver. That
    // lets a capable driver stand for a lesser one and brings the fallback paths under test. They
    // have to be set before Run, which chooses the path; 0 withholds nothing.
    engine.withheldGetDataExtensions = withheld;
    r.ok = engine.Run(fmt);
    r.counts = engine.Counts();
    r.lastError = engine.LastError();
    r.log = ReadLog().mid(before.size());
    return r;
}

// The cast to int lets the result be compared directly with the plain integer literals and int
// members used in the checks.
int CountOf(const QString &text, const QString &what)
{
    return int(text.count(what));
}

// Sets the batch settings for one scope.
class BatchSettings
{
public:
    // The old values are saved in the initializer list, which runs before the body overwrites the
    // globals. Nested objects therefore work as well: each puts back what it found. One batch row
    // means that rows are sent one by one.
    BatchSettings(int batchRows, int commitRows)
        : savedBatch(GlobalExportBatchRows), savedCommit(GlobalExportCommitRows)
    {
        GlobalExportBatchRows = batchRows;
        GlobalExportCommitRows = commitRows;
    }
    // Runs also when an ASSERT leaves the test early or a loop goes to its next case, so no later
    // run sees these sizes.
    ~BatchSettings()
    {
        GlobalExportBatchRows = savedBatch;
        GlobalExportCommitRows = savedCommit;
    }

private:
    int savedBatch, savedCommit;
};

// The rows of "my table" on SQLite: 10,000 rows with every kind of value;
// rows 1 and 5,000 carry a 200,000-byte blob, every seventh row NULLs.
const char *kSqliteCreate =
    "CREATE TABLE \"my table\" (k1 integer NOT NULL, k2 varchar(12) NOT NULL, amount numeric(12,2), "
    "ratio double, day date, stamp timestamp, note text, tail varchar(12), pic blob, PRIMARY KEY (k1, k2))";
// Differs from the SQLite table where it must: PostgreSQL enforces the declared length, so `tail`
// needs varchar(40) to take the 40 characters that SQLite accepts in a varchar(12). Blobs become
// bytea.
const char *kPostgresCreate =
    "CREATE TABLE \"my table\" (k1 integer NOT NULL, k2 varchar(12) NOT NULL, amount numeric(12,2), "
    "ratio double precision, day date, stamp timestamp, note text, tail varchar(40), pic bytea, "
    "PRIMARY KEY (k1, k2))";
// %1 is the number of rows. Row 1 gets 'key1', 0.37, 1 / 3.0, 2020-01-02 and 08:31:00. `note`
// repeats its text 2,500 times and is cut to 5,000 characters. The literal of `tail` is 40
// characters long by itself, so substr drops the row number again. Neither 1 nor 5,000 is a
// multiple of 7, so both large blobs are really there. The blobs are random, so expected values
// must be read from the source and cannot be worked out.
const char *kSqliteFill =
    "INSERT INTO \"my table\" WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
    "SELECT i, 'key' || (i % 97), "
    "CASE WHEN i % 7 = 0 THEN NULL ELSE (i * 37 % 100000) / 100.0 END, "
    "CASE WHEN i % 7 = 0 THEN NULL ELSE i / 3.0 END, "
    "CASE WHEN i % 7 = 0 THEN NULL ELSE date('2020-01-01', '+' || (i % 2000) || ' days') END, "
    "CASE WHEN i % 7 = 0 THEN NULL ELSE datetime('2020-01-01 08:30:00', '+' || i || ' minutes') END, "
    "CASE WHEN i % 7 = 0 THEN NULL ELSE substr(replace(hex(zeroblob(2500)), '00', 'Grüße 日本 ' || i), 1, "
    "5000) END, "
    "CASE WHEN i % 7 = 0 THEN NULL ELSE substr('forty characters kept in a varchar(12) !' || i, 1, 40) END, "
    "CASE WHEN i % 7 = 0 THEN NULL WHEN i IN (1, 5000) THEN randomblob(200000) ELSE randomblob(1000) END "
    "FROM n";
// This list, the column list of kInsert and its nine question marks must stay in the same order.
// AllColumns() splits it at a comma followed by one space, so the separator has to be written
// exactly like that.
const char *kColumns = "k1, k2, amount, ratio, day, stamp, note, tail, pic";
const char *kInsert = "INSERT INTO \"my table\" (k1, k2, amount, ratio, day, stamp, note, tail, pic) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";

QStringList AllColumns()
{
    return QString::fromLatin1(kColumns).split(QStringLiteral(", "));
}

// k1 is unique in the filled rows, so the order is fully decided by a number. The text key k2
// never decides it, and the different collations of the two databases cannot make equal tables
// look different.
QString OrderedDump()
{
    return QStringLiteral("SELECT %1 FROM \"my table\" ORDER BY k1, k2").arg(QString::fromLatin1(kColumns));
}

} // namespace

// SQLite to PostgreSQL and back again into a second SQLite file: 10,000
// rows, the texts, numbers, dates, long texts, 200,000-byte blobs and NULLs
// arrive equal; SQLite's varchar(12) holding 40 characters arrives whole.
TEST(XFerData, RoundTripSqlitePostgresSqliteKeepsEveryValue)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb source;
    FreshPostgresDb middle;
    ASSERT_TRUE(middle.Ok()) << middle.Error().toStdString();
    FreshSqliteDb back;
    // Exec gives the error text back, empty on success, so a failing statement shows its message
    // in the test output.
    ASSERT_EQ(source.Exec(QString::fromLatin1(kSqliteCreate)), QString());
    // This literal holds non-ASCII characters and must be decoded as UTF-8; fromLatin1, used for
    // the plain ASCII statements, would turn each 'ü' into two wrong characters.
    ASSERT_EQ(source.Exec(QString::fromUtf8(kSqliteFill).arg(10000)), QString());
    ASSERT_EQ(middle.Exec(QString::fromLatin1(kPostgresCreate)), QString());
    ASSERT_EQ(back.Exec(QString::fromLatin1(kSqliteCreate)), QString());

    // Without an ORDER BY the rows may come in any order. That does no harm, because both sides
    // are sorted again when they are dumped.
    const QString select = QStringLiteral("SELECT %1 FROM \"my table\"").arg(QString::fromLatin1(kColumns));
    // The second leg reads the table the first one filled, so the order of the entries matters.
    // Both legs are compared with the dump of the first source, not with their own, so a value
    // changed on the way out cannot pass as right on the way back.
    struct Leg {
        const char *name;
        QString from, to, fromCs, toCs;
    } legs[] = {
        {"sqlite to postgres", source.Dsn(), middle.Dsn(), source.ConnectionString(), middle.ConnectionString()},
        {"postgres to sqlite", middle.Dsn(), back.Dsn(), middle.ConnectionString(), back.ConnectionString()},
    };
    // Taken once, before anything is transferred. The size check makes sure that it holds real
    // rows and not an error text. The two checks after it prove that the fill did what the test
    // relies on: non-ASCII text in row 1, and a last column whose length after the slash is
    // 200000.
    const QStringList expected = Dump(source.ConnectionString(), OrderedDump());
    ASSERT_EQ(expected.size(), 10000);
    ASSERT_TRUE(expected.first().contains(QStringLiteral("Grüße 日本 1"))) << expected.first().left(300).toStdString();
    ASSERT_TRUE(expected.first().contains(QStringLiteral("/200000"))) << expected.first().right(200).toStdString();
    for (const Leg &leg : legs) {
        SCOPED_TRACE(leg.name);
        auto fmt = Template(leg.from, leg.to, select, QStringLiteral("my table"), QString::fromLatin1(kInsert),
                            Fields(AllColumns()));
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_TRUE(r.ok) << r.log.toStdString();
        EXPECT_EQ(r.counts.read, 10000);
        EXPECT_EQ(r.counts.arrived, 10000);
        EXPECT_EQ(r.counts.failed, 0);
        // Values longer than their buffer are read again whole: no warning says they were cut.
        EXPECT_FALSE(r.log.contains(QStringLiteral("Warning:"))) << r.log.toStdString();
        EXPECT_EQ(Dump(leg.toCs, OrderedDump()), expected);
    }
}

// Entries not transferred keep the parameter numbers of the others in
// order; a template transferring nothing, or naming a column the output
// table lacks, fails before any row.
TEST(XFerData, ColumnMappingCases)
{
    FreshSqliteDb db;
    ASSERT_EQ(db.Exec(QStringLiteral("CREATE TABLE src (a integer, b varchar(10), c varchar(10), d integer)")),
              QString());
    // The second row has NULL in column c, the one that moves from the third source column to the
    // second parameter, so a mix-up of values and their NULL marks would show.
    ASSERT_EQ(db.Exec(QStringLiteral("INSERT INTO src VALUES (1, 'b1', 'c1', 10), (2, 'b2', NULL, 20)")), QString());
    ASSERT_EQ(db.Exec(QStringLiteral("CREATE TABLE dst (x integer, y varchar(10), z integer)")), QString());
    FreshSqliteDb other;
    ASSERT_EQ(other.Exec(QStringLiteral("CREATE TABLE dst (x integer, y varchar(10), z integer)")), QString());

    // The index of an entry is the source column, while parameters are counted over the
    // transferred entries only. With flags 1, 0, 1, 1 the columns a, c and d go to parameters 1, 2
    // and 3, and b is passed over. Row (1, 'b1', 'c1', 10) therefore arrives as 1, 'c1', 10.
    struct Case {
        const char *name;
        QList<TTargetField> fields;
        bool ok;
        QString expectedRows;
        QString logText;
    } cases[] = {
        {"entries 0, 2, 3 bind parameters 1 to 3",
         Fields({QStringLiteral("x"), QString(), QStringLiteral("y"), QStringLiteral("z")}, {1, 0, 1, 1}), true,
         QStringLiteral("1 | c1 | 10;2 | <NULL> | 20"), QString()},
        {"nothing transferred", Fields({QStringLiteral("x"), QStringLiteral("y")}, {0, 0}), false, QString(),
         QStringLiteral("Could not bind source columns with target columns.")},
        {"a name the output table lacks",
         Fields({QStringLiteral("x"), QString(), QStringLiteral("nosuch"), QStringLiteral("z")}, {1, 0, 1, 1}),
         false, QString(), QStringLiteral("has no column named 'nosuch'")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first case leaves two rows behind; the failing cases expect an empty table.
        ASSERT_EQ(other.Exec(QStringLiteral("DELETE FROM dst")), QString());
        auto fmt = Template(db.Dsn(), other.Dsn(), QStringLiteral("SELECT a, b, c, d FROM src ORDER BY a"),
                            QStringLiteral("dst"), QStringLiteral("INSERT INTO dst (x, y, z) VALUES (?, ?, ?)"),
                            c.fields);
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_EQ(r.ok, c.ok) << r.log.toStdString();
        // An empty table dumps as no rows, which join to an empty text and so equal the null
        // string that the failing cases carry as their expectation.
        EXPECT_EQ(Dump(other.ConnectionString(), QStringLiteral("SELECT x, y, z FROM dst ORDER BY x"))
                      .join(QLatin1Char(';')),
                  c.expectedRows);
        // A read count of 0 shows that the mapping was refused while the run was being prepared
        // and not at the first insert.
        if (!c.logText.isEmpty()) {
            EXPECT_TRUE(r.log.contains(c.logText)) << r.log.toStdString();
            EXPECT_EQ(r.counts.read, 0);
        }
    }
}

// Failing inserts are named by record number and counted; the error limit
// ends the run; the closing text comes only when every row arrived; each
// run is framed in the appended log.
TEST(XFerData, FailingRowsAndTheErrorLimit)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb source;
    FreshPostgresDb target;
    ASSERT_TRUE(target.Ok()) << target.Error().toStdString();
    ASSERT_EQ(source.Exec(QStringLiteral("CREATE TABLE src (id integer, name varchar(20))")), QString());
    ASSERT_EQ(source.Exec(QStringLiteral("INSERT INTO src WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i < 250) SELECT i, 'name ' || i FROM n")),
              QString());
    ASSERT_EQ(target.Exec(QStringLiteral("CREATE TABLE dst (id integer PRIMARY KEY, name varchar(20))")), QString());
    // Other tests write to the same log, so frames are counted as a difference. The four cases
    // below must add exactly four.
    const int framesBefore = CountOf(ReadLog(), QStringLiteral("New data transfer started"));

    // The run ends once the number of failures reaches the limit. With limit 3 and every key
    // taken, records 1 to 3 are read and fail. Limit 0 still lets the first failure happen and
    // stops there, so one row is read. With three failures below a limit of 100 all 250 rows are
    // read and 247 arrive, yet the result is false, because not every row made it.
    struct Case {
        const char *name;
        // Never sent to the database: the loop below only compares it with "TRUE" or looks for "id
        // IN" at its start, and names the ids 17, 18 and 200 again. A change to the list here has
        // to be made there and in failedRecords as well.
        QString presentKeys; // rows the target holds before the run
        int maxErrors;
        bool ok;
        qint64 read, arrived;
        QList<int> failedRecords;
    } cases[] = {
        {"three keys present", QStringLiteral("id IN (17, 18, 200)"), 100, false, 250, 247, {17, 18, 200}},
        {"all failing, limit 3", QStringLiteral("TRUE"), 3, false, 3, 0, {1, 2, 3}},
        {"all failing, limit 0", QStringLiteral("TRUE"), 0, false, 1, 0, {1}},
        {"good rows", QStringLiteral("FALSE"), 100, true, 250, 250, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(target.Exec(QStringLiteral("DELETE FROM dst")), QString());
        for (int id = 1; id <= 250; ++id) {
            // The present rows, with a name that tells them apart.
            const bool present = c.presentKeys == QLatin1String("TRUE")
                                 || (c.presentKeys.startsWith(QLatin1String("id IN"))
                                     && (id == 17 || id == 18 || id == 200));
            if (present) {
                ASSERT_EQ(target.Exec(QStringLiteral("INSERT INTO dst VALUES (%1, 'old')").arg(id)), QString());
            }
        }
        MaxErrors limit(c.maxErrors);
        auto fmt = Template(source.Dsn(), target.Dsn(), QStringLiteral("SELECT id, name FROM src ORDER BY id"),
                            QStringLiteral("dst"), QStringLiteral("INSERT INTO dst (id, name) VALUES (?, ?)"),
                            Fields({QStringLiteral("id"), QStringLiteral("name")}));
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.counts.read, c.read);
        EXPECT_EQ(r.counts.arrived, c.arrived);
        EXPECT_EQ(r.counts.failed, c.failedRecords.size());
        EXPECT_EQ(CountOf(r.log, QStringLiteral("Record number ")), c.failedRecords.size()) << r.log.toStdString();
        for (int record : c.failedRecords)
            EXPECT_TRUE(r.log.contains(QStringLiteral("; Record number %1 generated an error. Message is: ").arg(record)))
                << record;
        // Rows put there beforehand are named 'old' and transferred ones 'name N', so this counts
        // only what the run itself brought and ties the engine's own count to the table.
        EXPECT_EQ(odbctest::QueryScalar(target.ConnectionString(),
                                        QStringLiteral("SELECT count(*) FROM dst WHERE name <> 'old'")),
                  QString::number(c.arrived));
        // Framed, appended after what earlier runs wrote.
        EXPECT_EQ(CountOf(r.log, QStringLiteral("; New data transfer started\r\n")), 1);
        // The closing frame line is written for runs that fail or hit the limit too, so this check
        // stands outside the branch on success.
        EXPECT_TRUE(r.log.endsWith(QStringLiteral("; Transfer complete.\r\n")));
        if (c.ok) {
            // A progress text comes at rows 1, 101 and 201 and names the rows before it. Nothing
            // is reported at 250, which only the closing text mentions.
            EXPECT_EQ(r.progress, QStringList({QStringLiteral("Records exported so far: 0"),
                                               QStringLiteral("Records exported so far: 100"),
                                               QStringLiteral("Records exported so far: 200")}));
            // The time is minutes, seconds and milliseconds without leading zeros, as in "0:1.7",
            // hence \d+ for each part and no fixed width.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^Successfully exported 250 in \\d+:\\d+\\.\\d+ minutes\\.$"))
                            .match(r.closing)
                            .hasMatch())
                << r.closing.toStdString();
        } else {
            EXPECT_EQ(r.closing, QString());
        }
    }
    EXPECT_EQ(CountOf(ReadLog(), QStringLiteral("New data transfer started")) - framesBefore, 4);
    // The mask keeps only the bits for group and others. Comparing it with an empty set demands
    // that all four are clear, so only the owner can read or write the log; the owner's own bits
    // are not checked.
    EXPECT_EQ(QFile::permissions(TXFerData::LogFilePath())
                  & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                     | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

// Long values: their order only matters without SQL_GD_ANY_COLUMN; two long
// columns on a source without any-order reads arrive whole; an error while
// the data is sent fails that row only.
TEST(XFerData, LongDataCases)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb source;
    ASSERT_TRUE(source.Ok()) << source.Error().toStdString();
    FreshPostgresDb target;
    ASSERT_TRUE(target.Ok()) << target.Error().toStdString();
    ASSERT_EQ(source.Exec(QStringLiteral("CREATE TABLE src (id integer, t1 text, t2 text)")), QString());
    // Row i has 80,000 + 2i characters in t1: 80,002 in row 1, 80,008 in row 4 and 80,010 in row
    // 5. Row 3 is NULL. t2 has 80i characters, among them some that take more than one byte.
    ASSERT_EQ(source.Exec(QStringLiteral("INSERT INTO src SELECT i, CASE WHEN i = 3 THEN NULL ELSE repeat('ab', "
                                         "40000 + i) END, repeat('Grüße 日本', 10 * i) FROM generate_series(1, 5) i")),
              QString());
    ASSERT_EQ(target.Exec(QStringLiteral("CREATE TABLE dst (id integer, t1 text, t2 text)")), QString());
    // The limit of 80,009 lies between row 4 and row 5, so exactly the last row is refused, and by
    // a single character.
    ASSERT_EQ(target.Exec(QStringLiteral("CREATE TABLE shortdst (id integer, t1 varchar(80009), t2 text)")),
              QString());

    // Without SQL_GD_ANY_COLUMN, SQLGetData may only read columns behind the last bound one, so a
    // long text ahead of a bound integer cannot be fetched and the run must end before any row.
    // Without SQL_GD_ANY_ORDER the long columns can still be read, but only by rising column
    // number, t1 before t2. The first case sets the cap to 1,000 so that the t1 values, far
    // longer, leave memory.
    struct Case {
        const char *name;
        QString select;
        QString table;
        SQLUINTEGER withheld;
        bool ok;
        qint64 arrived;
        QString logText;
        int memoryCap = 16777216; // MaxBufferSizeForLongData
    } cases[] = {
        {"values past the memory cap go through a file", QStringLiteral("SELECT id, t1, t2 FROM src"),
         QStringLiteral("dst"), 0, true, 5, QString(), 1000},
        {"text before an integer, any column", QStringLiteral("SELECT t1, id, t2 FROM src"), QStringLiteral("dst"), 0,
         true, 5, QString()},
        {"text before an integer, no any column", QStringLiteral("SELECT t1, id, t2 FROM src"), QStringLiteral("dst"),
         SQL_GD_ANY_COLUMN, false, 0, QStringLiteral("The input query does not have all the long data at the end")},
        {"two long columns, no any order", QStringLiteral("SELECT id, t1, t2 FROM src"), QStringLiteral("dst"),
         SQL_GD_ANY_ORDER, true, 5, QString()},
        {"a value the target refuses", QStringLiteral("SELECT id, t1, t2 FROM src"), QStringLiteral("shortdst"), 0,
         false, 4, QStringLiteral("Record number 5 generated an error")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(target.Exec(QStringLiteral("DELETE FROM ") + c.table), QString());
        // The insert's column list and the field entries have to follow the order of the SELECT,
        // so both are chosen by how the SELECT begins.
        const bool textFirst = c.select.startsWith(QLatin1String("SELECT t1"));
        auto fmt = Template(source.Dsn(), target.Dsn(), c.select, c.table,
                            QStringLiteral("INSERT INTO %1 (%2) VALUES (?, ?, ?)")
                                .arg(c.table, textFirst ? QStringLiteral("t1, id, t2") : QStringLiteral("id, t1, t2")),
                            textFirst ? Fields({QStringLiteral("t1"), QStringLiteral("id"), QStringLiteral("t2")})
                                      : Fields({QStringLiteral("id"), QStringLiteral("t1"), QStringLiteral("t2")}));
        // The configuration is one object for the whole process, so the cap is put back right
        // after the run, before any check is made. The value restored is the same as the default
        // of memoryCap.
        TabrixConfiguration::Instance()->SetMaxBufferSizeForLongData(c.memoryCap);
        const RunResult r = RunTemplate(fmt.get(), c.withheld);
        TabrixConfiguration::Instance()->SetMaxBufferSizeForLongData(16777216);
        EXPECT_EQ(r.ok, c.ok) << r.log.toStdString();
        EXPECT_EQ(r.counts.arrived, c.arrived);
        if (!c.logText.isEmpty()) {
            EXPECT_TRUE(r.log.contains(c.logText)) << r.log.toStdString();
        }
        const QString order = QStringLiteral(" ORDER BY id");
        // Uses the number of arrived rows as the highest id expected. That holds because the only
        // refused row is the last: 4 arrived means ids 1 to 4. A new case that loses a row in the
        // middle would need another way to name the rows it expects.
        const QStringList want = Dump(source.ConnectionString(),
                                      QStringLiteral("SELECT id, t1, t2 FROM src WHERE id <= %1").arg(c.arrived) + order);
        EXPECT_EQ(Dump(target.ConnectionString(), QStringLiteral("SELECT id, t1, t2 FROM ") + c.table + order), want);
    }
}

// One SQLite file as source and target: the rows arrive over one
// connection, committed in groups; a row the target refuses is named and the
// rows before and after it kept; a template calling another task-script
// function stops before any row; a stop keeps what arrived and says how many.
TEST(XFerData, SameSqliteFileCases)
{
    FreshSqliteDb db;
    ASSERT_EQ(db.Exec(QStringLiteral("CREATE TABLE src (id integer, name varchar(20))")), QString());
    ASSERT_EQ(db.Exec(QStringLiteral("INSERT INTO src WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                     "WHERE i < 10000) SELECT i, 'name ' || i FROM n")),
              QString());
    // The UNIQUE id is what makes the target refuse row 5000 in the second case.
    ASSERT_EQ(db.Exec(QStringLiteral("CREATE TABLE dst (id integer UNIQUE, name varchar(20))")), QString());
    const QString insert = QStringLiteral("INSERT INTO dst (id, name) VALUES (?, ?)");

    // The third case puts a call of another function in front of the INSERT, and the log has to
    // name that function. The first case finds the closing text in the log as well as getting it
    // by callback.
    struct Case {
        const char *name;
        QString targetSql;
        bool stopAt1000;
        int present; // a row dst holds before the run, 0 for none
        bool ok;
        QString logText;
    } cases[] = {
        {"all rows", insert, false, 0, true, QStringLiteral("Successfully exported 10000 in ")},
        {"a key already there", insert, false, 5000, false,
         QStringLiteral("Record number 5000 generated an error. Message is: ")},
        {"another task-script call", QStringLiteral("qzsFunc_RunScript(\"x.sql\", \"out.txt\")\r\n") + insert, false,
         0, false, QStringLiteral("qzsFunc_RunScript")},
        {"stopped", insert, true, 0, false, QStringLiteral("Export stopped by the user after ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(db.Exec(QStringLiteral("DELETE FROM dst")), QString());
        if (c.present) {
            ASSERT_EQ(db.Exec(QStringLiteral("INSERT INTO dst VALUES (%1, 'old')").arg(c.present)), QString());
        }
        auto fmt = Template(db.Dsn(), db.Dsn(), QStringLiteral("SELECT id, name FROM src ORDER BY id"),
                            QStringLiteral("dst"), c.targetSql, Fields({QStringLiteral("id"), QStringLiteral("name")}));
        const QString before = ReadLog();
        // Declared before the engine, whose callback holds a reference to it, so it is still alive
        // when the engine is destroyed.
        std::stop_source stop;
        // The request is made from inside the run, when the text for 1,000 exported rows is
        // reported. Matching ": 1000" with its colon and blank keeps longer numbers that merely
        // end in 1000 from triggering it.
        TXFerData engine([&](int kind, const QString &text) {
            if (c.stopAt1000 && kind == 1 && text.endsWith(QLatin1String(": 1000")))
                stop.request_stop();
        });
        engine.SetStopToken(stop.get_token());
        const bool ok = engine.Run(fmt.get());
        const QString log = ReadLog().mid(before.size());
        EXPECT_EQ(ok, c.ok) << log.toStdString();
        EXPECT_TRUE(log.contains(c.logText)) << log.toStdString();
        const QString arrived =
            odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("SELECT count(*) FROM dst WHERE name <> 'old'"));
        // Compares the table with the engine's count in every case, so rows that were counted but
        // not committed, or committed but not counted, would show.
        EXPECT_EQ(arrived, QString::number(engine.Counts().arrived));
        if (c.ok) {
            EXPECT_EQ(arrived, QStringLiteral("10000"));
        } else if (c.present) {
            // One of 10,000 rows is refused. Lowest id 1 and highest id 10000 among the new rows
            // show that rows on both sides of record 5000 were kept and the run went on after it.
            EXPECT_EQ(arrived, QStringLiteral("9999"));
            EXPECT_EQ(engine.Counts().failed, 1);
            EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(),
                                            QStringLiteral("SELECT min(id) || ' ' || max(id) FROM dst WHERE name <> 'old'")),
                      QStringLiteral("1 10000"));
        } else if (c.stopAt1000) {
            // Only a range is checked here; the stop tests further down fix the exact row. The log
            // must still name the same number that the table holds.
            EXPECT_GE(engine.Counts().arrived, 1000);
            EXPECT_LT(engine.Counts().arrived, 10000);
            EXPECT_TRUE(log.contains(QStringLiteral("Export stopped by the user after %1 rows").arg(arrived)));
        } else {
            EXPECT_EQ(arrived, QStringLiteral("0"));
            EXPECT_EQ(engine.Counts().read, 0);
        }
    }
}

// The C type and the bound buffer of a column follow its SQL type and size:
// wide text with room for every character, date structs, no display size.
TEST(XFerData, BufferSizesFollowTheCType)
{
    // The C codes for dates changed between ODBC 2 and 3, so the expected code depends on the
    // version the application runs with.
    const bool odbc3 = TDirectDB::OdbcVersion() >= 3;
    struct Case {
        SQLSMALLINT sqlType;
        qint32 columnSize;
        qint32 displaySize;
        SQLSMALLINT cType;
        // Wide text counts two UTF-16 units per character, for pairs outside the BMP, plus a
        // terminator: varchar(12) needs 12 * 2 + 1 = 25 units of two bytes. Numeric text needs its
        // display size of 14 and a terminator, 15 bytes. Binary takes its column size of 255
        // bytes; the display size of 510 counts two hex digits per byte and does not apply.
        SQLLEN minimumBytes;
    } cases[] = {
        {SQL_WVARCHAR, 12, 12, SQL_C_WCHAR, 25 * 2},
        {SQL_VARCHAR, 12, 12, SQL_C_WCHAR, 25 * 2},
        {SQL_INTEGER, 10, 11, SQL_C_LONG, 4},
        {SQL_DOUBLE, 15, 24, SQL_C_DOUBLE, 8},
        {SQL_TYPE_TIMESTAMP, 19, 19, SQLSMALLINT(odbc3 ? SQL_C_TYPE_TIMESTAMP : SQL_C_TIMESTAMP),
         SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT))},
        {SQL_TIMESTAMP, 19, 19, SQLSMALLINT(odbc3 ? SQL_C_TYPE_TIMESTAMP : SQL_C_TIMESTAMP), SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT))},
        {SQL_TYPE_DATE, 10, 10, SQLSMALLINT(odbc3 ? SQL_C_TYPE_DATE : SQL_C_DATE), SQLLEN(sizeof(SQL_DATE_STRUCT))},
        {SQL_TYPE_TIME, 15, 15, SQL_C_WCHAR, 16 * 2}, // as text: the structure has no fraction
        {SQL_NUMERIC, 12, 14, SQL_C_CHAR, 15},
        {SQL_BINARY, 255, 510, SQL_C_BINARY, 255},
        {SQL_GUID, 36, 36, SQL_C_WCHAR, 37 * 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sqlType);
        TDBFields column;
        column.SQLType = c.sqlType;
        // The column size and the display size are separate inputs. Several cases give them
        // different values, so a mix-up of the two could show in the computed buffer.
        column.cbPrecision = c.columnSize;
        column.fSize = c.displaySize;
        const SQLSMALLINT cType = TXFerData::TransferCType(c.sqlType);
        EXPECT_EQ(cType, c.cType);
        // A lower bound and not an exact size, because a larger buffer is allowed: what matters is
        // that no value of the declared length is cut.
        EXPECT_GE(TXFerData::BufferBytes(cType, column, 0), c.minimumBytes);
    }
    EXPECT_TRUE(TXFerData::IsLongType(SQL_WLONGVARCHAR));
    // 125,030 milliseconds are 2 minutes, 5 seconds and 30 milliseconds. The parts are not padded,
    // so ".30" means 30 milliseconds and not three tenths of a second.
    EXPECT_EQ(TXFerData::ElapsedText(2 * 60000 + 5 * 1000 + 30), QStringLiteral("2:5.30"));
}

// A database switch that the target refuses stops the run before any row,
// whether the template's output database or its target statement asks it.
TEST(XFerData, FailingDatabaseSwitchStopsBeforeAnyRow)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb source;
    FreshPostgresDb target;
    ASSERT_TRUE(target.Ok()) << target.Error().toStdString();
    ASSERT_EQ(source.Exec(QStringLiteral("CREATE TABLE src (id integer)")), QString());
    ASSERT_EQ(source.Exec(QStringLiteral("INSERT INTO src VALUES (1), (2)")), QString());
    ASSERT_EQ(target.Exec(QStringLiteral("CREATE TABLE dst (id integer)")), QString());
    const QString insert = QStringLiteral("INSERT INTO dst (id) VALUES (?)");
    // The two ways to ask for another database lead to the same message. In "nosuchdb+public" the
    // part before the plus sign is the database, which is the name the log has to show.
    struct Case {
        const char *name;
        QString targetSql;
        QString owner;
    } cases[] = {
        {"in the target statement", QStringLiteral("qzsFunc_SwitchDatabase(\"nosuchdb\")\r\n") + insert, QString()},
        {"as the output database", insert, QStringLiteral("nosuchdb+public")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto fmt = Template(source.Dsn(), target.Dsn(), QStringLiteral("SELECT id FROM src"), QStringLiteral("dst"),
                            c.targetSql, Fields({QStringLiteral("id")}), c.owner);
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.log.contains(QStringLiteral("Could not switch current database to 'nosuchdb'"))) << r.log.toStdString();
        EXPECT_EQ(r.counts.read, 0);
        // The count goes over the target's own connection string, so it looks at the table the run
        // was meant to fill and finds it untouched.
        EXPECT_EQ(odbctest::QueryScalar(target.ConnectionString(), QStringLiteral("SELECT count(*) FROM dst")),
                  QStringLiteral("0"));
    }
}

// A template of kind '1' goes through the same Run, with the same counts and log frame, but its
// rows end in a file. The expected bytes show the format: a header line with the column names, a
// comma between values, the word NULL for a NULL, and CR LF after each line including the last.
TEST(XFerData, ATextTemplateRunsTheTextFileExport)
{
    FreshSqliteDb source;
    ASSERT_EQ(source.Exec(QStringLiteral("CREATE TABLE src (id integer, name varchar(10))")), QString());
    ASSERT_EQ(source.Exec(QStringLiteral("INSERT INTO src VALUES (1, 'one'), (2, NULL)")), QString());
    const QString file = testenv::NewFolder(QStringLiteral("xfertext")) + QStringLiteral("/out.txt");
    struct Case {
        const char *name;
        const char *sql;
        bool ok;
        QByteArray bytes;
    } cases[] = {
        {"rows", "SELECT id, name FROM src ORDER BY id", true, QByteArray("id,name\r\n1,one\r\n2,NULL\r\n")},
        {"a failing query", "SELECT nosuch FROM src", false, QByteArray()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use one path, so the file of the first must not be there when the second
        // begins.
        QFile::remove(file);
        TExpFmt fmt(QString(), '1');
        fmt.SetTextExport(QString(), QString(), source.Dsn(), file, QStringLiteral(","), QString(), false, true,
                          QString::fromLatin1(c.sql), 1);
        const RunResult r = RunTemplate(&fmt);
        EXPECT_EQ(r.ok, c.ok) << r.log.toStdString();
        if (c.ok) {
            // Opened without the Text flag, so the line ends are compared exactly as they were
            // written.
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::ReadOnly));
            EXPECT_EQ(out.readAll(), c.bytes);
            EXPECT_EQ(r.counts.arrived, 2);
            EXPECT_TRUE(r.log.contains(QStringLiteral("New data transfer started")));
            EXPECT_TRUE(r.log.contains(QStringLiteral("Transfer complete.")));
        } else {
            // A failing query gives no row to name, so the reason must come through LastError, and
            // the same text has to stand in the log.
            EXPECT_FALSE(r.lastError.isEmpty());
            EXPECT_TRUE(r.log.contains(r.lastError)) << r.lastError.toStdString();
        }
    }
}

// Multi-row inserts: 250 rows into a target that holds keys 17 and 18 (one
// batch) and 200 (another). A failed batch is rolled back and the open
// transaction goes again row by row, so exactly the three rows fail, each
// named once, and the other 247 arrive, whatever the batch and commit sizes;
// with one row per statement nothing is replayed. A stop in the middle of a
// batch sends and commits the rows read so far and counts them.
TEST(XFerData, BatchedInsertsReplayFailedBatchesRowByRow)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb source;
    FreshPostgresDb target;
    ASSERT_TRUE(target.Ok()) << target.Error().toStdString();
    ASSERT_EQ(source.Exec(QStringLiteral("CREATE TABLE src (id integer, name varchar(20))")), QString());
    ASSERT_EQ(source.Exec(QStringLiteral("INSERT INTO src WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                         "WHERE i < 250) SELECT i, 'name ' || i FROM n")),
              QString());
    ASSERT_EQ(target.Exec(QStringLiteral("CREATE TABLE dst (id integer PRIMARY KEY, name varchar(20))")), QString());
    // The engine's debug line for a failed batch. Counting it tells how many batches were
    // replayed, which the rows themselves cannot show. A change of its wording in the engine must
    // be made here too.
    const QString replayed = QStringLiteral("A multi-row insert failed; the open rows go again one by one.");
    auto makeTemplate = [&] {
        return Template(source.Dsn(), target.Dsn(), QStringLiteral("SELECT id, name FROM src ORDER BY id"),
                        QStringLiteral("dst"), QStringLiteral("INSERT INTO dst (id, name) VALUES (?, ?)"),
                        Fields({QStringLiteral("id"), QStringLiteral("name")}));
    };
    auto arrivedNew = [&] {
        return odbctest::QueryScalar(target.ConnectionString(),
                                     QStringLiteral("SELECT count(*) FROM dst WHERE name <> 'old'"));
    };

    // Keys 17 and 18 lie in one batch and 200 in another for each size above 1: rows 1-100 and
    // 101-200, rows 1-50 and 151-200, or rows 15-21 and 197-203 with batches of 7. So two replays
    // are expected each time, although three rows fail. Single rows have no batch to replay.
    struct Case {
        const char *name;
        int batchRows, commitRows;
        int replays; // failed batches replayed row by row
    } cases[] = {
        {"batches of 100, one transaction", 100, 10000, 2},
        {"batches of 50, commits every 150", 50, 150, 2},
        {"batches of 50, one transaction", 50, 10000, 2},
        {"batches of 7, commits every 7", 7, 7, 2},
        {"row by row", 1, 10000, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(target.Exec(QStringLiteral("DELETE FROM dst")), QString());
        // These three rows are put back for every case, because the DELETE before clears them
        // together with the rows of the last run.
        ASSERT_EQ(target.Exec(QStringLiteral("INSERT INTO dst VALUES (17, 'old'), (18, 'old'), (200, 'old')")),
                  QString());
        BatchSettings settings(c.batchRows, c.commitRows);
        MaxErrors limit(100);
        // Created before the run so that it sees the debug lines written while the run goes on.
        DebugLogCapture debug;
        auto fmt = makeTemplate();
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.counts.read, 250);
        EXPECT_EQ(r.counts.arrived, 247);
        EXPECT_EQ(r.counts.failed, 3);
        EXPECT_EQ(CountOf(r.log, QStringLiteral("Record number ")), 3) << r.log.toStdString();
        for (int record : {17, 18, 200})
            EXPECT_EQ(CountOf(r.log, QStringLiteral("; Record number %1 generated an error. Message is: ").arg(record)),
                      1)
                << record;
        // 247 new rows and the 3 old ones make 250. Checking both numbers shows that a replay
        // neither inserted a row twice under another name nor removed one that was there.
        EXPECT_EQ(arrivedNew(), QStringLiteral("247"));
        EXPECT_EQ(odbctest::QueryScalar(target.ConnectionString(), QStringLiteral("SELECT count(*) FROM dst")),
                  QStringLiteral("250"));
        EXPECT_EQ(CountOf(debug.Text(), replayed), c.replays);
        EXPECT_EQ(r.progress, QStringList({QStringLiteral("Records exported so far: 0"),
                                           QStringLiteral("Records exported so far: 100"),
                                           QStringLiteral("Records exported so far: 200")}));
    }

    // A stop while row 101 waits in an unsent batch of 100 (rows 1-100 sent,
    // not yet committed): rows 1-101 are sent and committed, and counted.
    {
        ASSERT_EQ(target.Exec(QStringLiteral("DELETE FROM dst")), QString());
        BatchSettings settings(100, 10000);
        DebugLogCapture debug;
        std::stop_source stop;
        // The text for 100 exported rows is reported when row 101 is reached, just as the text for
        // 0 comes with row 1. The request therefore falls on row 101, which is still taken.
        TXFerData engine([&](int kind, const QString &text) {
            if (kind == 1 && text.endsWith(QLatin1String(": 100")))
                stop.request_stop();
        });
        engine.SetStopToken(stop.get_token());
        auto fmt = makeTemplate();
        const QString before = ReadLog();
        EXPECT_FALSE(engine.Run(fmt.get()));
        const QString log = ReadLog().mid(before.size());
        EXPECT_EQ(engine.Counts().read, 101);
        EXPECT_EQ(engine.Counts().arrived, 101);
        EXPECT_EQ(engine.Counts().failed, 0);
        EXPECT_TRUE(log.contains(QStringLiteral("; Export stopped by the user after 101 rows"))) << log.toStdString();
        EXPECT_EQ(odbctest::QueryScalar(target.ConnectionString(), QStringLiteral("SELECT count(*) FROM dst")),
                  QStringLiteral("101"));
        // The short last batch is sent as an ordinary one: a stop is no failure and must not set
        // off a replay.
        EXPECT_EQ(CountOf(debug.Text(), replayed), 0);
    }

    // Values past their bound buffer (SQLite keeps 40 characters in a
    // varchar(12)) are read again whole and go alone between batches; every
    // row arrives whole and in one piece with the batched ones.
    {
        ASSERT_EQ(source.Exec(QStringLiteral("CREATE TABLE wide (id integer, tail varchar(12))")), QString());
        // Rows 40, 80, 120, 160, 200 and 240 get the 40 characters, the rest a short text. The
        // long ones thus fall inside the batches of 100 as well as at the end of the second one.
        ASSERT_EQ(source.Exec(QStringLiteral("INSERT INTO wide WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                             "FROM n WHERE i < 250) SELECT i, CASE WHEN i % 40 = 0 THEN "
                                             "substr('forty characters kept in a varchar(12) !' || i, 1, 40) "
                                             "ELSE 'short ' || i END FROM n")),
                  QString());
        ASSERT_EQ(target.Exec(QStringLiteral("CREATE TABLE wide (id integer PRIMARY KEY, tail varchar(40))")), QString());
        BatchSettings settings(100, 10000);
        auto fmt = Template(source.Dsn(), target.Dsn(), QStringLiteral("SELECT id, tail FROM wide ORDER BY id"),
                            QStringLiteral("wide"), QStringLiteral("INSERT INTO wide (id, tail) VALUES (?, ?)"),
                            Fields({QStringLiteral("id"), QStringLiteral("tail")}));
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_TRUE(r.ok) << r.lastError.toStdString();
        EXPECT_EQ(r.counts.arrived, 250);
        const QString dump = QStringLiteral("SELECT id, tail FROM wide ORDER BY id");
        // Both tables have the same name and columns, so one statement serves for source and
        // target.
        EXPECT_EQ(Dump(target.ConnectionString(), dump), Dump(source.ConnectionString(), dump));
    }

    // A failed fetch that reaches the error limit ends the run: the rows
    // read before it, stored in the open batch, still arrive.
    {
        ASSERT_EQ(target.Exec(QStringLiteral("DELETE FROM dst")), QString());
        BatchSettings settings(100, 10000);
        // With limit 0 the first failed fetch already ends the run, so the failure count below can
        // be exactly 1.
        MaxErrors limit(0);
        // The name is a varchar: a text column would be long, and long
        // values never go in batches.
        DebugLogCapture debug;
        // The division fails at i = 2500, where 2500 - i is 0. The other rows divide by a whole
        // number that is not zero and give a valid name. Source and target are the same PostgreSQL
        // database, and `dst` was emptied, so no key can collide.
        auto fmt = Template(target.Dsn(), target.Dsn(),
                            QStringLiteral("SELECT i, ('n' || (1 / (2500 - i)))::varchar(20) "
                                           "FROM generate_series(1, 5000) AS g(i)"),
                            QStringLiteral("dst"), QStringLiteral("INSERT INTO dst (id, name) VALUES (?, ?)"),
                            Fields({QStringLiteral("id"), QStringLiteral("name")}));
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_FALSE(r.ok);
        // How many rows come before the error depends on how the driver fetches, so only the range
        // 1 to 2,499 is fixed. The arrived count and the table are then tied to whatever number
        // was read.
        EXPECT_GT(r.counts.read, 0);
        EXPECT_LT(r.counts.read, 2500);
        EXPECT_EQ(r.counts.arrived, r.counts.read);
        EXPECT_EQ(r.counts.failed, 1);
        EXPECT_TRUE(r.log.contains(QStringLiteral("division by zero"))) << r.log.toStdString();
        // Shows that batches were really in use. Had the engine fallen back to single rows, the
        // test would say nothing about rows waiting in an open batch.
        EXPECT_FALSE(debug.Text().contains(QStringLiteral("rows go one by one"))) << debug.Text().toStdString();
        EXPECT_EQ(odbctest::QueryScalar(target.ConnectionString(), QStringLiteral("SELECT count(*) FROM dst")),
                  QString::number(r.counts.read));
    }
}

// Block fetches and parameter arrays: rows are fetched a rowset at a time
// where the source driver can read a value of the rowset again (psqlODBC),
// one at a time where it cannot (the SQLite driver) or is said not to; an
// INSERT of another form than the plain column list goes as parameter
// arrays. Whatever the path, 250 rows into a target holding three of their
// keys give 247 rows, the three failing records named once, equal values;
// values past their bound buffer in the middle of a rowset arrive whole, and
// a row read while a failed batch is replayed keeps its own values.
TEST(XFerData, BlockFetchesAndParameterArraysKeepEveryRowAndNameTheBadOnes)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb sqlite;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    FreshSqliteDb sqliteTarget;
    // Every 40th name (5, 45, ...) is longer than its bound buffer: past
    // SQLite's declared varchar(12), past the 16 KB a buffer is capped at.
    const char *names = "CASE WHEN i % 40 = 5 THEN substr(replace(hex(zeroblob(400)), '00', 'Grüße 日本 '), 1, 300 + i) "
                        "ELSE 'name ' || i END";
    ASSERT_EQ(sqlite.Exec(QStringLiteral("CREATE TABLE src (id integer, name varchar(12))")), QString());
    // Rows 5, 45, 85 and so on up to 245 get 300 + i characters, from 305 to 545, all far past the
    // declared 12.
    ASSERT_EQ(sqlite.Exec(QStringLiteral("INSERT INTO src WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                         "FROM n WHERE i < 250) SELECT i, %1 FROM n")
                              .arg(QString::fromUtf8(names))),
              QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("CREATE TABLE src (id integer, name varchar)")), QString());
    // The long names have 9,000 characters and the row number, about 18,000 bytes as UTF-16 and so
    // more than the 16 KB cap. Row 5 shares the first hundred with keys 17 and 18, so a value that
    // had to be read again also goes through a replay.
    ASSERT_EQ(pg.Exec(QStringLiteral("INSERT INTO src SELECT i, CASE WHEN i % 40 = 5 THEN repeat('Grüße 日本 ', 1000) "
                                     "|| i ELSE 'name ' || i END FROM generate_series(1, 250) AS g(i)")),
              QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("CREATE TABLE dst (id integer PRIMARY KEY, name varchar(20000))")), QString());
    ASSERT_EQ(sqliteTarget.Exec(QStringLiteral("CREATE TABLE dst (id integer PRIMARY KEY, name varchar(20000))")),
              QString());
    const QString select = QStringLiteral("SELECT id, name FROM src ORDER BY id");
    const QString plain = QStringLiteral("INSERT INTO dst (id, name) VALUES (?, ?)");
    // These four texts are debug lines of the engine. The rows look the same whichever path they
    // took, so the lines are the only proof that a case tested the path it names.
    const QString blockFetch = QStringLiteral("Rows are fetched 100 at a time.");
    const QString rowFetch = QStringLiteral("rows are fetched one at a time.");
    const QString arrays = QStringLiteral("Rows go 100 at a time as parameter arrays.");
    const QString replayed = QStringLiteral("A multi-row insert failed; the open rows go again one by one.");

    // The forms with SELECT and without a column list are there to leave the VALUES list path and
    // reach the parameter arrays. Withholding SQL_GD_BLOCK takes away the right to call SQLGetData
    // on a chosen row of a rowset, which must lead to single-row fetches even with psqlODBC.
    struct Case {
        const char *name;
        bool fromPostgres, toPostgres;
        QString insert;
        SQLUINTEGER withheld;
        QString fetchLine, insertLine; // debug lines that show the path taken
        // Most cases keep these defaults: with 100 rows per batch, keys 17 and 18 fail the first
        // batch and 200 the second. The two row-by-row cases at the end override both values.
        int batchRows = 100;
        int replays = 2;
    } cases[] = {
        {"rowsets into VALUES lists", true, true, plain, 0, blockFetch, QString()},
        {"rowsets into parameter arrays (SELECT form)", true, true,
         QStringLiteral("INSERT INTO dst (id, name) SELECT ?, ?"), 0, blockFetch, arrays},
        {"rowsets into parameter arrays (no column list)", true, true, QStringLiteral("insert into dst values (?, ?)"),
         0, blockFetch, arrays},
        {"no rowsets where the driver cannot position in them", true, true, plain, SQL_GD_BLOCK, rowFetch,
         QString()},
        {"SQLite rows one at a time into parameter arrays", false, true,
         QStringLiteral("INSERT INTO dst (id, name) SELECT ?, ?"), 0, rowFetch, arrays},
        {"rowsets into SQLite parameter arrays", true, false, QStringLiteral("INSERT INTO dst SELECT ?, ?"), 0,
         blockFetch, arrays},
        // A value sent whole at execution, then the next row's value from
        // its buffer: the SQLite driver must be pointed at the buffer again.
        {"row by row into SQLite", false, false, plain, 0, QString(), QString(), 1, 0},
        {"row by row from rowsets into SQLite", true, false, plain, 0, QString(), QString(), 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString targetCs = c.toPostgres ? pg.ConnectionString() : sqliteTarget.ConnectionString();
        const QString sourceCs = c.fromPostgres ? pg.ConnectionString() : sqlite.ConnectionString();
        // Chooses the target by the flag of the case, so that clearing and refilling `dst` is
        // written once for both databases.
        auto exec = [&](const QString &sql) { return c.toPostgres ? pg.Exec(sql) : sqliteTarget.Exec(sql); };
        ASSERT_EQ(exec(QStringLiteral("DELETE FROM dst")), QString());
        ASSERT_EQ(exec(QStringLiteral("INSERT INTO dst VALUES (17, 'old'), (18, 'old'), (200, 'old')")), QString());
        BatchSettings settings(c.batchRows, 10000);
        MaxErrors limit(100);
        DebugLogCapture debug;
        auto fmt = Template(c.fromPostgres ? pg.Dsn() : sqlite.Dsn(), c.toPostgres ? pg.Dsn() : sqliteTarget.Dsn(),
                            select, QStringLiteral("dst"), c.insert,
                            Fields({QStringLiteral("id"), QStringLiteral("name")}));
        const RunResult r = RunTemplate(fmt.get(), c.withheld);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.counts.read, 250);
        EXPECT_EQ(r.counts.arrived, 247);
        EXPECT_EQ(r.counts.failed, 3);
        EXPECT_EQ(CountOf(r.log, QStringLiteral("Record number ")), 3) << r.log.toStdString();
        for (int record : {17, 18, 200})
            EXPECT_EQ(CountOf(r.log, QStringLiteral("; Record number %1 generated an error. Message is: ").arg(record)),
                      1)
                << record;
        EXPECT_EQ(r.progress, QStringList({QStringLiteral("Records exported so far: 0"),
                                           QStringLiteral("Records exported so far: 100"),
                                           QStringLiteral("Records exported so far: 200")}));
        // An empty text is contained in every text, so the row-by-row cases, which give no fetch
        // line, leave the fetch path open.
        EXPECT_TRUE(debug.Text().contains(c.fetchLine)) << debug.Text().toStdString();
        if (!c.insertLine.isEmpty()) {
            EXPECT_TRUE(debug.Text().contains(c.insertLine)) << debug.Text().toStdString();
        }
        EXPECT_EQ(CountOf(debug.Text(), replayed), c.replays);
        // The three refused keys are left out on both sides, since the target still holds its own
        // 'old' rows under them. The size check on the source side makes sure that 247 real rows
        // are compared.
        const QString kept = QStringLiteral("SELECT id, name FROM %1 WHERE id NOT IN (17, 18, 200) ORDER BY id");
        const QStringList want = Dump(sourceCs, kept.arg(QStringLiteral("src")));
        ASSERT_EQ(want.size(), 247);
        EXPECT_EQ(Dump(targetCs, kept.arg(QStringLiteral("dst"))), want);
    }

    // A stop while row 101, the first of the second rowset, is read: rows
    // 1-101 arrive and are counted, the rest of the rowset is not read.
    {
        ASSERT_EQ(pg.Exec(QStringLiteral("DELETE FROM dst")), QString());
        BatchSettings settings(100, 10000);
        std::stop_source stop;
        TXFerData engine([&](int kind, const QString &text) {
            if (kind == 1 && text.endsWith(QLatin1String(": 100")))
                stop.request_stop();
        });
        engine.SetStopToken(stop.get_token());
        // Both tables are in the same PostgreSQL database here, which gives the rowset fetch and
        // the parameter arrays in one run.
        auto fmt = Template(pg.Dsn(), pg.Dsn(), select, QStringLiteral("dst"),
                            QStringLiteral("INSERT INTO dst (id, name) SELECT ?, ?"),
                            Fields({QStringLiteral("id"), QStringLiteral("name")}));
        EXPECT_FALSE(engine.Run(fmt.get()));
        EXPECT_EQ(engine.Counts().read, 101);
        EXPECT_EQ(engine.Counts().arrived, 101);
        EXPECT_EQ(odbctest::QueryScalar(pg.ConnectionString(), QStringLiteral("SELECT count(*) FROM dst")),
                  QStringLiteral("101"));
    }
}

// Text travels as narrow text where every character is ASCII and as wide
// text otherwise: the SQLite driver's text is fetched narrow and read again
// as wide text where needed; ASCII text fetched wide goes narrow into the
// VALUES lists. Values on both sides of each limit (empty, NULL, ASCII that
// can or cannot be widened in its buffer, non-ASCII that fits the buffer
// narrow or wide or neither, characters outside the BMP, long values) and
// both kinds mixed in one batch and in one parameter from batch to batch
// arrive whole on every path, also when a failed batch of narrow and wide
// values (keys 15 and 16 are there already) is replayed row by row.
TEST(XFerData, NarrowAndWideTextArriveWholeOnEveryPath)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb sqlite;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    FreshSqliteDb sqliteTarget;
    // SQLite's varchar(12) gets a 64-byte buffer: 31 ASCII characters can be
    // widened in it, 32 cannot; 63 bytes fill it narrow; 31 'é' (62 bytes)
    // fit it narrow and wide; 32 'é' do not fit it narrow.
    const char *sqliteNames =
        "CASE i % 13 WHEN 0 THEN NULL WHEN 1 THEN '' WHEN 2 THEN 'name ' || i "
        "WHEN 3 THEN substr('abcdefghijklmnopqrstuvwxyz0123456789', 1, 31) "
        "WHEN 4 THEN substr('abcdefghijklmnopqrstuvwxyz0123456789', 1, 32) "
        "WHEN 5 THEN 'Grüße ' || i WHEN 6 THEN replace(hex(zeroblob(31)), '00', 'é') "
        "WHEN 7 THEN replace(hex(zeroblob(32)), '00', 'é') WHEN 8 THEN replace(hex(zeroblob(21)), '00', '日') "
        "WHEN 9 THEN replace(hex(zeroblob(15)), '00', '😀') WHEN 10 THEN replace(hex(zeroblob(63)), '00', 'x') "
        "WHEN 11 THEN replace(hex(zeroblob(100)), '00', 'ab日') || i ELSE 'tab' || char(9) || 'line' || char(10) END";
    // The same thirteen kinds for PostgreSQL, with 600 instead of 63 'x' for kind 10. The column
    // has no declared length, so these lengths are not measured against a 12-character column as
    // in SQLite.
    const char *postgresNames =
        "CASE i % 13 WHEN 0 THEN NULL WHEN 1 THEN '' WHEN 2 THEN 'name ' || i WHEN 3 THEN repeat('a', 31) "
        "WHEN 4 THEN repeat('b', 32) WHEN 5 THEN 'Grüße ' || i WHEN 6 THEN repeat('é', 31) "
        "WHEN 7 THEN repeat('é', 32) WHEN 8 THEN repeat('日', 21) WHEN 9 THEN repeat('😀', 15) "
        "WHEN 10 THEN repeat('x', 600) WHEN 11 THEN repeat('ab日', 100) || i ELSE 'tab' || chr(9) || 'line' || chr(10) END";
    ASSERT_EQ(sqlite.Exec(QStringLiteral("CREATE TABLE src (id integer, name varchar(12))")), QString());
    ASSERT_EQ(sqlite.Exec(QStringLiteral("INSERT INTO src WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                         "FROM n WHERE i < 250) SELECT i, %1 FROM n")
                              .arg(QString::fromUtf8(sqliteNames))),
              QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("CREATE TABLE src (id integer, name varchar)")), QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("INSERT INTO src SELECT i, %1 FROM generate_series(1, 250) AS g(i)")
                          .arg(QString::fromUtf8(postgresNames))),
              QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("CREATE TABLE dst (id integer PRIMARY KEY, name varchar(20000))")), QString());
    ASSERT_EQ(sqliteTarget.Exec(QStringLiteral("CREATE TABLE dst (id integer PRIMARY KEY, name varchar(20000))")),
              QString());
    const QString plain = QStringLiteral("INSERT INTO dst (id, name) VALUES (?, ?)");
    const QString arrays = QStringLiteral("INSERT INTO dst (id, name) SELECT ?, ?");

    // The six cases pair the drivers with the ways an insert can go out. Those from SQLite have to
    // decide per value between narrow and wide text when they fetch, those from PostgreSQL only
    // when they send.
    struct Case {
        const char *name;
        bool fromPostgres, toPostgres;
        QString insert;
        // Counted in sevens, the thirteen kinds shift against the place in the batch: 7 and 13
        // have no common factor, so after 91 rows each place has met each kind. A parameter thus
        // changes between narrow and wide from one batch to the next.
        int batchRows;
    } cases[] = {
        {"SQLite to PostgreSQL, VALUES lists", false, true, plain, 7},
        {"SQLite to PostgreSQL, parameter arrays", false, true, arrays, 7},
        {"SQLite to PostgreSQL, row by row", false, true, plain, 1},
        {"SQLite to SQLite, VALUES lists", false, false, plain, 7},
        {"PostgreSQL to PostgreSQL, VALUES lists", true, true, plain, 7},
        {"PostgreSQL to SQLite, VALUES lists", true, false, plain, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString targetCs = c.toPostgres ? pg.ConnectionString() : sqliteTarget.ConnectionString();
        const QString sourceCs = c.fromPostgres ? pg.ConnectionString() : sqlite.ConnectionString();
        auto exec = [&](const QString &sql) { return c.toPostgres ? pg.Exec(sql) : sqliteTarget.Exec(sql); };
        ASSERT_EQ(exec(QStringLiteral("DELETE FROM dst")), QString());
        // Rows 15 to 21 are kinds 2 to 8, from plain ASCII to repeated '日'. The two taken keys
        // therefore fail a group that holds narrow and wide values together.
        ASSERT_EQ(exec(QStringLiteral("INSERT INTO dst VALUES (15, 'old'), (16, 'old')")), QString());
        BatchSettings settings(c.batchRows, 10000);
        MaxErrors limit(100);
        DebugLogCapture debug;
        auto fmt = Template(c.fromPostgres ? pg.Dsn() : sqlite.Dsn(), c.toPostgres ? pg.Dsn() : sqliteTarget.Dsn(),
                            QStringLiteral("SELECT id, name FROM src ORDER BY id"), QStringLiteral("dst"), c.insert,
                            Fields({QStringLiteral("id"), QStringLiteral("name")}));
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.counts.read, 250);
        EXPECT_EQ(r.counts.arrived, 248);
        EXPECT_EQ(r.counts.failed, 2);
        EXPECT_EQ(CountOf(r.log, QStringLiteral("Record number ")), 2) << r.log.toStdString();
        // Row by row, the debug line is not asked for. In batches it must appear for a SQLite
        // source and must not appear for a PostgreSQL one.
        if (c.batchRows > 1) {
            EXPECT_EQ(debug.Text().contains(QStringLiteral("Text fetched as narrow text")), !c.fromPostgres)
                << debug.Text().toStdString();
        }
        const QString kept = QStringLiteral("SELECT id, name FROM %1 WHERE id NOT IN (15, 16) ORDER BY id");
        const QStringList want = Dump(sourceCs, kept.arg(QStringLiteral("src")));
        ASSERT_EQ(want.size(), 248);
        EXPECT_EQ(Dump(targetCs, kept.arg(QStringLiteral("dst"))), want);
        // Empty stays empty, NULL stays NULL.
        EXPECT_EQ(odbctest::QueryScalar(targetCs, QStringLiteral("SELECT count(*) FROM dst WHERE name IS NULL")),
                  QStringLiteral("19"));
        // The counts follow from the row numbers: 13 to 247 are the 19 multiples of 13 and hold
        // NULL, and 1 to 248 in steps of 13 are the 20 rows with an empty text. Keys 15 and 16 are
        // of other kinds, so the refused rows do not change either number.
        EXPECT_EQ(odbctest::QueryScalar(targetCs, QStringLiteral("SELECT count(*) FROM dst WHERE name = ''")),
                  QStringLiteral("20"));
    }
}

namespace {

// Column 2 of every row of `sql` read as a double by the driver, written
// shortest and exact ("NULL" for NULL).
QStringList Doubles(const QString &connectionString, const QString &sql)
{
    // Takes the same handle steps as Dump, but a failed connect or query gives an empty list here,
    // so a caller should check the size. The value has to be the second column of the statement;
    // the first is there for the order.
    QStringList values;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const std::u16string cs = connectionString.toStdU16String();
    const std::u16string q = sql.toStdU16String();
    if (SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, (SQLWCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT))) {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        if (SQL_SUCCEEDED(SQLExecDirectW(stmt, (SQLWCHAR *)q.c_str(), SQL_NTS))) {
            while (SQL_SUCCEEDED(SQLFetch(stmt))) {
                double d = 0;
                SQLLEN len = 0;
                // A value that cannot be converted leaves a mark in its place. The list keeps one
                // entry per row, so an index still means the same row.
                if (!SQL_SUCCEEDED(SQLGetData(stmt, 2, SQL_C_DOUBLE, &d, 0, &len))) {
                    values << QStringLiteral("ERROR");
                    continue;
                }
                // to_chars writes no terminating zero, hence the length from r.ptr. The shortest
                // form of a double takes at most 24 characters, so 64 are enough and the error
                // code needs no test.
                char text[64];
                const auto r = std::to_chars(text, text + sizeof text, d);
                values << (len == SQL_NULL_DATA ? QStringLiteral("NULL") : QString::fromLatin1(text, r.ptr - text));
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return values;
}

} // namespace

// The SQLite driver reads floating-point values through their text: that
// text goes as it is into the VALUES lists of a PostgreSQL target and is
// parsed exactly for the other statements, so every value arrives as the
// same double the driver reads; text in a floating-point column, infinities
// and NULLs go the driver's own way.
TEST(XFerData, FloatingPointValuesFromSqliteArriveAsTheDriverReadsThem)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb sqlite;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_EQ(sqlite.Exec(QStringLiteral("CREATE TABLE nums (id integer, ratio double, amount numeric(12,2))")),
              QString());
    // The eight kinds of `ratio` are NULL, a value without an end, one near the top of the range,
    // text, infinity, a small negative one, 0.1 + 0.2 and a whole number. `amount` repeats every
    // four rows, so the pairs of the two columns vary as well.
    ASSERT_EQ(sqlite.Exec(QStringLiteral(
                  "INSERT INTO nums WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
                  "SELECT i, CASE i % 8 WHEN 0 THEN NULL WHEN 1 THEN i / 7.0 WHEN 2 THEN 1e300 * 10 * i "
                  "WHEN 3 THEN 'abc' WHEN 4 THEN 9e999 WHEN 5 THEN -i * 1.5e-10 WHEN 6 THEN 0.1 + 0.2 ELSE i END, "
                  "CASE i % 4 WHEN 0 THEN NULL WHEN 1 THEN i / 3.0 WHEN 2 THEN i ELSE -i * 0.25 END FROM n")),
              QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("CREATE TABLE nums (id integer PRIMARY KEY, ratio double precision, "
                                     "amount numeric(12,2))")),
              QString());
    const QString select = QStringLiteral("SELECT id, ratio, amount FROM nums ORDER BY id");
    const QStringList ratios = Doubles(sqlite.ConnectionString(), QStringLiteral("SELECT id, ratio FROM nums ORDER BY id"));
    // The target column is numeric(12,2) and rounds when it stores, so the source is rounded to
    // two places for the comparison: 1 / 3.0 has to arrive as 0.33. The quarter values, such as
    // -0.75 in row 3, already have two places.
    const QStringList amounts =
        Doubles(sqlite.ConnectionString(), QStringLiteral("SELECT id, round(amount, 2) FROM nums ORDER BY id"));
    ASSERT_EQ(ratios.size(), 250);
    // Index 0 is row 1, 1 / 7.0. These checks pin what the driver itself delivers, because the
    // test asks for the same double the driver reads and not for the one stored in the file.
    EXPECT_EQ(ratios.at(0), QStringLiteral("0.142857142857143")); // the driver's 15 digits
    EXPECT_EQ(ratios.at(2), QStringLiteral("NULL"));              // 'abc'
    EXPECT_EQ(ratios.at(3), QStringLiteral("inf"));
    struct Case {
        const char *name;
        QString insert;
        int batchRows;
    } cases[] = {
        {"VALUES lists", QStringLiteral("INSERT INTO nums (id, ratio, amount) VALUES (?, ?, ?)"), 7},
        {"parameter arrays", QStringLiteral("INSERT INTO nums (id, ratio, amount) SELECT ?, ?, ?"), 7},
        {"row by row", QStringLiteral("INSERT INTO nums (id, ratio, amount) VALUES (?, ?, ?)"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(pg.Exec(QStringLiteral("DELETE FROM nums")), QString());
        // Key 17 makes one batch fail, so the values in it also go through the replay.
        ASSERT_EQ(pg.Exec(QStringLiteral("INSERT INTO nums VALUES (17, 0, 0)")), QString());
        BatchSettings settings(c.batchRows, 10000);
        MaxErrors limit(100);
        auto fmt = Template(sqlite.Dsn(), pg.Dsn(), select, QStringLiteral("nums"), c.insert,
                            Fields({QStringLiteral("id"), QStringLiteral("ratio"), QStringLiteral("amount")}));
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_FALSE(r.ok); // record 17 is there already
        EXPECT_EQ(r.counts.arrived, 249) << r.log.toStdString();
        EXPECT_EQ(r.counts.failed, 1);
        // Copied for each case because row 17, index 16, has to be changed: the target keeps its
        // own zeros there.
        QStringList wantRatios = ratios, wantAmounts = amounts;
        wantRatios[16] = wantAmounts[16] = QStringLiteral("0");
        // Joined to one plain string per column, so a difference is printed as readable text.
        EXPECT_EQ(Doubles(pg.ConnectionString(), QStringLiteral("SELECT id, ratio FROM nums ORDER BY id"))
                      .join(QLatin1Char(' '))
                      .toStdString(),
                  wantRatios.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(Doubles(pg.ConnectionString(), QStringLiteral("SELECT id, amount FROM nums ORDER BY id"))
                      .join(QLatin1Char(' '))
                      .toStdString(),
                  wantAmounts.join(QLatin1Char(' ')).toStdString());
    }
}

namespace {

// The threads of this process.
int ThreadCount()
{
    // Linux keeps one folder per thread here. Only the difference between two calls is used, so
    // threads that belong to libraries do not matter as long as they stay.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Expected progress texts of a run of `rows` rows.
QStringList ProgressTexts(int rows)
{
    // A text comes at rows 1, 101, 201 and so on and names the rows before: 100 rows give only
    // "0", 101 rows give "0" and "100", and no rows give no text at all.
    QStringList texts;
    for (int r = 1; r <= rows; r += 100)
        texts << QStringLiteral("Records exported so far: %1").arg(r - 1);
    return texts;
}

} // namespace

// While batches go out, the next rows are read ahead on a second thread.
// Row counts on both sides of the block size arrive whole and in their order
// (the target numbers rows as they arrive); rows that need more than the
// fetch (non-ASCII text read again, values past their buffer, NULLs) at the
// edges of blocks and failing rows inside batches behave as without the
// thread; a stop and a source that fails mid-run end the thread and keep
// and count the rows before.
TEST(XFerData, RowsReadAheadArriveWholeInOrderAndEndCleanly)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb source;
    FreshPostgresDb target;
    ASSERT_TRUE(target.Ok()) << target.Error().toStdString();
    // `seq` is not among the columns the template inserts, so the database numbers the rows as
    // they come in. Numbers used up by a batch that was rolled back are not given out again; the
    // gaps do no harm, as only the order is read.
    ASSERT_EQ(target.Exec(QStringLiteral("CREATE TABLE dst (id integer PRIMARY KEY, name varchar(100), note varchar(100), "
                                         "seq bigserial)")),
              QString());
    // `special` ids get values the fetch cannot hand over as they are: text
    // read again as wide text (non-ASCII), values past their buffer, and
    // both in one row; other rows get a NULL note now and then.
    auto fill = [&](int rows, const QString &special) {
        // EXPECT and not ASSERT, because an ASSERT would leave only this lambda and not the test.
        EXPECT_EQ(source.Exec(QStringLiteral("DROP TABLE IF EXISTS src")), QString());
        EXPECT_EQ(source.Exec(QStringLiteral("CREATE TABLE src (id integer, name varchar(12), note varchar(12))")),
                  QString());
        // The recursive query always yields its first row, 1, even when the limit is 0, so an
        // empty table has to be left alone.
        if (rows == 0)
            return;
        // Special row 10 gets a long name and a long note, row 11 a NULL name and a note with 'ñ',
        // row 21 non-ASCII text in both. An empty list becomes IN (0), which no id matches, since
        // they begin at 1.
        EXPECT_EQ(source.Exec(QStringLiteral("INSERT INTO src WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                             "FROM n WHERE i < %1) SELECT i, CASE WHEN i IN (%2) THEN "
                                             "CASE i % 3 WHEN 0 THEN 'Grüße ' || i WHEN 1 THEN "
                                             "'forty characters kept in a varchar(12) ' || i ELSE NULL END "
                                             "ELSE 'name ' || i END, CASE WHEN i IN (%2) THEN CASE i % 2 WHEN 0 "
                                             "THEN 'forty characters kept in a varchar(12) ' || i ELSE 'ñ ' || i END "
                                             "WHEN i % 11 = 0 THEN NULL ELSE 'note ' || i END FROM n")
                                  .arg(rows)
                                  .arg(special.isEmpty() ? QStringLiteral("0") : special)),
                  QString());
    };
    const QString readAhead = QStringLiteral("Rows are read ahead on a second thread");
    auto makeTemplate = [&](const QString &select) {
        return Template(source.Dsn(), target.Dsn(), select, QStringLiteral("dst"),
                        QStringLiteral("INSERT INTO dst (id, name, note) VALUES (?, ?, ?)"),
                        Fields({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("note")}));
    };
    const QString select = QStringLiteral("SELECT id, name, note FROM src ORDER BY id");

    // Blocks of ten end at rows 10 and 20, so the special ids 10, 11, 20 and 21 stand on both
    // sides of an edge. Of the failing keys 11 and 21 are special, 15, 140 and 155 are ordinary
    // and 300 is the last row. "SELECT i" makes the test read "i IN (SELECT i)", which is true for
    // each row.
    struct Case {
        const char *name;
        int rows, batchRows, commitRows;
        QString special;       // ids whose values need more than the fetch
        QList<int> presentKeys; // ids the target holds already: those rows fail
    } cases[] = {
        {"no rows", 0, 100, 10000, {}, {}},
        {"one row", 1, 100, 10000, {}, {}},
        {"a block less one", 99, 100, 10000, {}, {}},
        {"one block", 100, 100, 10000, {}, {}},
        {"a block and one", 101, 100, 10000, {}, {}},
        {"many blocks round the ring, commits between batches", 1000, 7, 20, {}, {}},
        {"special rows at block edges", 300, 10, 10000, QStringLiteral("1, 10, 11, 20, 21, 22, 150, 299, 300"), {}},
        {"failing rows beside special rows", 300, 10, 25, QStringLiteral("10, 11, 20, 21, 22, 150"),
         {11, 15, 21, 140, 155, 300}},
        {"every row special", 250, 10, 10000, QStringLiteral("SELECT i"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fill(c.rows, c.special);
        ASSERT_EQ(target.Exec(QStringLiteral("DELETE FROM dst")), QString());
        for (int id : c.presentKeys)
            ASSERT_EQ(target.Exec(QStringLiteral("INSERT INTO dst (id, name) VALUES (%1, 'old')").arg(id)), QString());
        BatchSettings settings(c.batchRows, c.commitRows);
        MaxErrors limit(100);
        DebugLogCapture debug;
        auto fmt = makeTemplate(select);
        // Taken right before the run and compared right after it, so the reading thread must have
        // ended by the time Run returns, also when there was no row to read.
        const int threads = ThreadCount();
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_EQ(ThreadCount(), threads);
        EXPECT_TRUE(debug.Text().contains(readAhead)) << debug.Text().toStdString();
        EXPECT_EQ(r.ok, c.presentKeys.isEmpty()) << r.lastError.toStdString();
        EXPECT_EQ(r.counts.read, c.rows);
        EXPECT_EQ(r.counts.arrived, c.rows - c.presentKeys.size());
        EXPECT_EQ(r.counts.failed, c.presentKeys.size());
        for (int id : c.presentKeys)
            EXPECT_EQ(CountOf(r.log, QStringLiteral("; Record number %1 generated an error. Message is: ").arg(id)), 1)
                << id;
        EXPECT_EQ(r.progress, ProgressTexts(c.rows));
        QStringList failing;
        for (int id : c.presentKeys)
            failing << QString::number(id);
        // The refused keys are left out in both tables, since the target holds 'old' rows under
        // them. Without any, TRUE stands in as a condition that both databases accept.
        const QString notFailing = failing.isEmpty() ? QStringLiteral("TRUE")
                                                     : QStringLiteral("id NOT IN (%1)").arg(failing.join(u','));
        const QStringList want =
            Dump(source.ConnectionString(), QStringLiteral("SELECT id, name, note FROM src WHERE %1 ORDER BY id").arg(notFailing));
        EXPECT_EQ(want.size(), c.rows - c.presentKeys.size());
        // In the order read: the target numbered them as they arrived.
        EXPECT_EQ(Dump(target.ConnectionString(),
                       QStringLiteral("SELECT id, name, note FROM dst WHERE %1 ORDER BY seq").arg(notFailing)),
                  want);
    }

    // A stop while the reader is ahead: what was taken arrives and is
    // counted, the rows read ahead do not, and the thread is gone.
    fill(20000, QString());
    // 501 rows are no multiple of 100, 7 or the commit size of 50, so a partly filled batch and an
    // open transaction remain at the stop in both rounds: 1 row over with batches of 100 and 4
    // with batches of 7.
    for (const int batchRows : {100, 7}) {
        SCOPED_TRACE(batchRows);
        ASSERT_EQ(target.Exec(QStringLiteral("DELETE FROM dst")), QString());
        BatchSettings settings(batchRows, 50);
        std::stop_source stop;
        // The text for 500 comes with row 501, so 501 rows count as taken. With 20,000 rows in the
        // table, the reader has plenty left to read ahead when the request is made.
        TXFerData engine([&](int kind, const QString &text) {
            if (kind == 1 && text.endsWith(QLatin1String(": 500")))
                stop.request_stop();
        });
        engine.SetStopToken(stop.get_token());
        auto fmt = makeTemplate(select);
        const QString before = ReadLog();
        const int threads = ThreadCount();
        EXPECT_FALSE(engine.Run(fmt.get()));
        EXPECT_EQ(ThreadCount(), threads);
        const QString log = ReadLog().mid(before.size());
        EXPECT_EQ(engine.Counts().read, 501);
        EXPECT_EQ(engine.Counts().arrived, 501);
        EXPECT_EQ(engine.Counts().failed, 0);
        EXPECT_TRUE(log.contains(QStringLiteral("; Export stopped by the user after 501 rows"))) << log.toStdString();
        EXPECT_EQ(Dump(target.ConnectionString(), QStringLiteral("SELECT id FROM dst ORDER BY seq")),
                  Dump(source.ConnectionString(), QStringLiteral("SELECT id FROM src WHERE id <= 501 ORDER BY id")));
    }

    // SQLite fails while stepping to row 2,500 (an integer overflow): the
    // 2,499 rows before it arrive and are counted, the failure is named, and
    // the run ends whatever the error limit.
    for (const int maxErrors : {0, 5}) {
        SCOPED_TRACE(maxErrors);
        ASSERT_EQ(target.Exec(QStringLiteral("DELETE FROM dst")), QString());
        // Works on the 20,000 rows filled for the stop above, so the two parts must stay in this
        // order.
        BatchSettings settings(100, 10000);
        MaxErrors limit(maxErrors);
        // Deliberately without ORDER BY: a sort could make SQLite compute the rows before it
        // returns the first one, and the error would then come ahead of any row. Read as inserted,
        // row 2500 fails when it is reached, because the absolute value of the smallest 64-bit
        // integer does not fit into one.
        auto fmt = makeTemplate(QStringLiteral("SELECT id, CASE WHEN id = 2500 THEN abs(-9223372036854775808) "
                                               "ELSE name END, note FROM src"));
        const int threads = ThreadCount();
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_EQ(ThreadCount(), threads);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.counts.read, 2499);
        EXPECT_EQ(r.counts.arrived, 2499);
        // Limit 0 allows exactly one failure. With limit 5 anything from 1 to 5 passes, since the
        // same error may be met again before the run gives up.
        EXPECT_GE(r.counts.failed, 1);
        EXPECT_LE(r.counts.failed, std::max(maxErrors, 1));
        EXPECT_TRUE(r.log.contains(QStringLiteral("; Reading the row after record number 2499 failed. Message is: ")))
            << r.log.toStdString();
        EXPECT_EQ(Dump(target.ConnectionString(), QStringLiteral("SELECT id FROM dst ORDER BY seq")),
                  Dump(source.ConnectionString(), QStringLiteral("SELECT id FROM src WHERE id < 2500 ORDER BY id")));
    }
}

// Binary values of every length, an empty one and NULL among them, arrive
// byte for byte on every path and between both drivers: the empty value
// after a longer one stays empty (the SQLite driver must not be handed a
// zero length at a pointer that still holds the row before's bytes).
TEST(XFerData, EmptyBinaryValuesArriveEmptyOnEveryPath)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb sqlite;
    FreshSqliteDb sqliteTarget;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_EQ(sqlite.Exec(QStringLiteral("CREATE TABLE src (id integer, v varbinary(10), lv longvarbinary)")), QString());
    // Row 2 is empty after a value of two bytes, row 5 after one byte and row 6 after another
    // empty one, with a NULL in between. Each change of length from one row to the next is what a
    // buffer used again could get wrong.
    ASSERT_EQ(sqlite.Exec(QStringLiteral("INSERT INTO src VALUES (1, x'0102', x'0102'), (2, x'', x''), "
                                         "(3, NULL, NULL), (4, x'03', x'03'), (5, x'', x''), (6, x'', x'')")),
              QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("CREATE TABLE src (id integer, v bytea, lv bytea); INSERT INTO src VALUES "
                                     "(1, '\\x0102', '\\x0102'), (2, '\\x', '\\x'), (3, NULL, NULL), "
                                     "(4, '\\x03', '\\x03'), (5, '\\x', '\\x'), (6, '\\x', '\\x')")),
              QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("CREATE TABLE dst (id integer, v bytea, lv bytea)")), QString());
    ASSERT_EQ(sqliteTarget.Exec(QStringLiteral("CREATE TABLE dst (id integer, v varbinary(10), lv longvarbinary)")),
              QString());
    const QString plain = QStringLiteral("INSERT INTO dst (id, v, lv) VALUES (?, ?, ?)");
    const QString arrays = QStringLiteral("INSERT INTO dst (id, v, lv) SELECT ?, ?, ?");
    const QStringList want{QStringLiteral("1 | 0102 | 0102"), QStringLiteral("2 |  | "),
                           QStringLiteral("3 | <NULL> | <NULL>"), QStringLiteral("4 | 03 | 03"),
                           QStringLiteral("5 |  | "), QStringLiteral("6 |  | ")};
    // Each row as "id | v | lv" in hex, NULL as "<NULL>", one line each.
    const QString sqliteHex = QStringLiteral(
        "SELECT group_concat(line, char(10)) FROM (SELECT id || ' | ' || CASE WHEN v IS NULL THEN '<NULL>' "
        "ELSE hex(v) END || ' | ' || CASE WHEN lv IS NULL THEN '<NULL>' ELSE hex(lv) END AS line FROM dst ORDER BY id)");
    // encode() writes small hex letters and SQLite's hex() capital ones, so upper() makes one
    // expected list fit both. Letting the target database write the hex keeps the reading driver's
    // own treatment of empty binary values out of the check.
    const QString pgHex = QStringLiteral(
        "SELECT string_agg(id || ' | ' || coalesce(upper(encode(v, 'hex')), '<NULL>') || ' | ' "
        "|| coalesce(upper(encode(lv, 'hex')), '<NULL>'), chr(10) ORDER BY id) FROM dst");
    struct Case {
        const char *name;
        bool fromPostgres, toPostgres;
        QString insert;
        // Seven is more than the six rows, so they all wait in one batch that goes out only at the
        // end of the source.
        int batchRows;
    } cases[] = {
        {"SQLite to SQLite, VALUES lists", false, false, plain, 7},
        {"SQLite to SQLite, parameter arrays", false, false, arrays, 7},
        {"SQLite to SQLite, row by row", false, false, plain, 1},
        {"PostgreSQL to SQLite, VALUES lists", true, false, plain, 7},
        {"PostgreSQL to SQLite, row by row", true, false, plain, 1},
        {"SQLite to PostgreSQL, VALUES lists", false, true, plain, 7},
        {"SQLite to PostgreSQL, parameter arrays", false, true, arrays, 7},
        {"PostgreSQL to PostgreSQL, row by row", true, true, plain, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString targetCs = c.toPostgres ? pg.ConnectionString() : sqliteTarget.ConnectionString();
        ASSERT_EQ(c.toPostgres ? pg.Exec(QStringLiteral("DELETE FROM dst")) : sqliteTarget.Exec(QStringLiteral("DELETE FROM dst")),
                  QString());
        BatchSettings settings(c.batchRows, 10000);
        auto fmt = Template(c.fromPostgres ? pg.Dsn() : sqlite.Dsn(), c.toPostgres ? pg.Dsn() : sqliteTarget.Dsn(),
                            QStringLiteral("SELECT id, v, lv FROM src ORDER BY id"), QStringLiteral("dst"), c.insert,
                            Fields({QStringLiteral("id"), QStringLiteral("v"), QStringLiteral("lv")}));
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_TRUE(r.ok) << r.log.toStdString();
        EXPECT_EQ(r.counts.arrived, 6);
        // The whole table comes back as one text, so a single comparison covers values, NULLs and
        // the number of rows.
        EXPECT_EQ(odbctest::QueryScalar(targetCs, c.toPostgres ? pgHex : sqliteHex).toStdString(),
                  want.join(QLatin1Char('\n')).toStdString());
    }
}

// Dates, times and timestamps arrive as they left between the two kinds:
// SQLite's own text of a timestamp (microseconds, no fraction, text its
// driver does not parse) and a time's fraction of a second are kept, and
// text that the target cannot take as a timestamp fails its row instead of
// arriving as NULL.
TEST(XFerData, DatesAndTimesKeepEveryDigitBetweenKinds)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb sqlite;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_EQ(sqlite.Exec(QStringLiteral("CREATE TABLE src (id integer, ts timestamp, d date, tm time)")), QString());
    // Row 1 has five digits of a second's fraction with zeros in front, row 2 none, row 4 all six.
    // Row 5 holds empty texts, which SQLite stores in any column whatever its declared type.
    ASSERT_EQ(sqlite.Exec(QStringLiteral(
                  "INSERT INTO src VALUES (1, '2007-10-28 02:21:11.00608', '2024-02-29', '23:59:58.5'), "
                  "(2, '2024-02-29 23:59:58', '0001-01-01', '00:00:00'), (3, NULL, NULL, NULL), "
                  "(4, '2024-02-29 23:59:58.123456', '1999-12-31', '12:00:00.000001'), (5, '', '', '')")),
              QString());
    // Rows 1 to 4 are the same as in SQLite. There is no row 5, as PostgreSQL takes no empty text
    // for a date or time.
    ASSERT_EQ(pg.Exec(QStringLiteral("CREATE TABLE src (id integer, ts timestamp(6), d date, tm time); "
                                     "INSERT INTO src VALUES (1, '2007-10-28 02:21:11.00608', '2024-02-29', "
                                     "'23:59:58.5'), (2, '2024-02-29 23:59:58', '0001-01-01', '00:00:00'), "
                                     "(3, NULL, NULL, NULL), (4, '2024-02-29 23:59:58.123456', '1999-12-31', "
                                     "'12:00:00.000001')")),
              QString());
    ASSERT_EQ(pg.Exec(QStringLiteral("CREATE TABLE dst (id integer, ts timestamp(6), d date, tm time)")), QString());
    FreshSqliteDb sqliteTarget;
    ASSERT_EQ(sqliteTarget.Exec(QStringLiteral("CREATE TABLE dst (id integer, ts timestamp, d date, tm time)")),
              QString());
    // The target's own text is compared because Dump leaves out fractions. PostgreSQL prints a
    // fraction without zeros at its end, so .00608 and .5 look the same as SQLite's stored text.
    const QString pgText = QStringLiteral(
        "SELECT string_agg(id || ' | ' || coalesce(ts::text, '<NULL>') || ' | ' || coalesce(d::text, '<NULL>') "
        "|| ' | ' || coalesce(tm::text, '<NULL>'), chr(10) ORDER BY id) FROM dst");
    const QString sqliteText = QStringLiteral(
        "SELECT group_concat(line, char(10)) FROM (SELECT id || ' | ' || coalesce(ts, '<NULL>') || ' | ' "
        "|| coalesce(d, '<NULL>') || ' | ' || coalesce(tm, '<NULL>') AS line FROM dst ORDER BY id)");
    const QStringList common{QStringLiteral("1 | 2007-10-28 02:21:11.00608 | 2024-02-29 | 23:59:58.5"),
                             QStringLiteral("2 | 2024-02-29 23:59:58 | 0001-01-01 | 00:00:00"),
                             QStringLiteral("3 | <NULL> | <NULL> | <NULL>"),
                             QStringLiteral("4 | 2024-02-29 23:59:58.123456 | 1999-12-31 | 12:00:00.000001")};
    // Batches of seven put the five SQLite rows into one. In PostgreSQL the empty timestamp of row
    // 5 fails that batch, and the four good rows must still arrive through the replay. Between two
    // SQLite files the empty texts are kept, so there the fifth row is expected and no failure.
    struct Case {
        const char *name;
        bool fromPostgres, toPostgres;
        int batchRows;
        QStringList want;
        int failed;
    } cases[] = {
        // '' is no timestamp in PostgreSQL: the row fails and says so.
        {"SQLite to PostgreSQL, VALUES lists", false, true, 7, common, 1},
        {"SQLite to PostgreSQL, row by row", false, true, 1, common, 1},
        {"SQLite to SQLite, VALUES lists", false, false, 7, common + QStringList{QStringLiteral("5 |  |  | ")}, 0},
        {"SQLite to SQLite, row by row", false, false, 1, common + QStringList{QStringLiteral("5 |  |  | ")}, 0},
        {"PostgreSQL to PostgreSQL, VALUES lists", true, true, 7, common, 0},
        {"PostgreSQL to SQLite, row by row", true, false, 1, common, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString targetCs = c.toPostgres ? pg.ConnectionString() : sqliteTarget.ConnectionString();
        ASSERT_EQ(odbctest::Exec(targetCs, QStringLiteral("DELETE FROM dst")), QString());
        BatchSettings settings(c.batchRows, 10000);
        // The limit is far above the one expected failure, so it is the row and not the limit that
        // decides the result.
        MaxErrors limit(100);
        auto fmt = Template(c.fromPostgres ? pg.Dsn() : sqlite.Dsn(), c.toPostgres ? pg.Dsn() : sqliteTarget.Dsn(),
                            QStringLiteral("SELECT id, ts, d, tm FROM src ORDER BY id"), QStringLiteral("dst"),
                            QStringLiteral("INSERT INTO dst (id, ts, d, tm) VALUES (?, ?, ?, ?)"),
                            Fields({QStringLiteral("id"), QStringLiteral("ts"), QStringLiteral("d"), QStringLiteral("tm")}));
        const RunResult r = RunTemplate(fmt.get());
        EXPECT_EQ(r.ok, c.failed == 0) << r.log.toStdString();
        EXPECT_EQ(r.counts.failed, c.failed);
        // Row 5 is absent from the expected text for PostgreSQL, so an arrival with NULLs in place
        // of the empty texts would add a line and fail here.
        EXPECT_EQ(odbctest::QueryScalar(targetCs, c.toPostgres ? pgText : sqliteText).toStdString(),
                  c.want.join(QLatin1Char('\n')).toStdString());
    }
}
