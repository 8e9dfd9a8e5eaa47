// DataBag files: the written layout against a golden listing, row limits and
// Stop, damaged files refused whole, the round trip SQLite -> PostgreSQL ->
// SQLite through new tables, and the loader's refusals, error limit and stop.
#include "databagsupport.h"

#include "app/msgmanager.h"
#include "app/runstatus.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "catalog/dbtable.h"
#include "databag/databag.h"
#include "databag/databagnames.h"
#include "dbaccess/directdb.h"
#include "dbaccess/preparedquery.h"
#include "app/settingsstore.h"
#include "odbcfixture.h"
#include "settingsfixture.h"
#include "messagelogcapture.h"
#include "testenv.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace bagtest;

namespace {
// The macro is a string literal set at build time, so the golden folder is found from any working
// directory the test binary is started in.
const QString kGolden = QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/databag/golden/");

// Nothing here checks that the connection came up; a caller tests `connected` or lets its first
// use fail. Callers declare the FreshSqliteDb before the connection, and C++ destroys in reverse
// order, so the connection object goes before the database it points at.
std::unique_ptr<TDirectDB> ConnectLite(const FreshSqliteDb &lite)
{
    return std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
}

// The whole connection string goes where ConnectLite gives a DSN name, with "-1" in both the user
// and the password place. As there, the caller has to check `connected` itself.
std::unique_ptr<TDirectDB> ConnectPg(const FreshPostgresDb &pg)
{
    return std::make_unique<TDirectDB>(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), pg.ConnectionString(),
                                       true, false);
}

// SQLite's "my table" with three rows of every kind of value.
void MakeMyTable(const FreshSqliteDb &lite)
{
    // Exec gives back an error text, so an empty QString means success. A failing ASSERT leaves
    // just this helper, not the test that called it, and the caller runs on without the table; for
    // the same reason the helper has to return void.
    ASSERT_EQ(lite.Exec("CREATE TABLE \"my table\" (id INTEGER PRIMARY KEY, name VARCHAR(40), note VARCHAR(40), "
                        "data BLOB, day DATE, stamp TIMESTAMP, greet VARCHAR(40))"),
              QString());
    // The rows pair up values that are easily confused: NULL against an empty text, an empty blob
    // against a NULL one, a zero byte inside a blob, a leap day, a tab, both kinds of quote and
    // text outside Latin-1. The expected value lists and the golden listing are made from exactly
    // these rows, so a change here has to be carried over to both.
    ASSERT_EQ(lite.Exec(QStringLiteral("INSERT INTO \"my table\" VALUES "
                                       "(1, 'O''Brien', NULL, X'00FF', '2024-02-29', '2024-02-29 13:45:10', "
                                       "'Grüße 数据'), "
                                       "(2, '', 'two', X'', '1999-12-31', '2000-01-01 00:00:00', NULL), "
                                       "(3, 'Tab\tand \"quote\"', 'x', NULL, NULL, NULL, 'end')")),
              QString());
}

// Holds a different long-data limit for one scope. The limit sits in the shared configuration
// object, so without the destructor a small value would stay in force for the tests that run
// later. The destructor sets the fixed 16777216 and does not remember what was there before.
class LongDataCap
{
public:
    explicit LongDataCap(int value) { TabrixConfiguration::Instance()->SetMaxBufferSizeForLongData(value); }
    ~LongDataCap() { TabrixConfiguration::Instance()->SetMaxBufferSizeForLongData(16777216); }
};

// All values of an open bag, row by row, "|" between columns.
QStringList Values(TDataBag &bag)
{
    // The result has one entry for each row. A NULL appears as the text $$$NULL$$$, the same as a
    // stored text of that spelling, so a test that must tell them apart has to ask ReadNextValue
    // for its isNull flag instead.
    QStringList rows;
    // Values come from the bag in file order with no row or column address. Going back to the
    // first value makes the function repeatable, and the loops must then read exactly rows times
    // columns values to keep each value in its column.
    bag.RewindToData();
    for (qint64 r = 0; r < bag.GetRowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < bag.GetFieldCount(); ++c)
            row << bag.ReadNextValue();
        rows << row.join(QLatin1Char('|'));
    }
    return rows;
}

// A table `name` on `db` made from the bag's generated CREATE TABLE, then
// loaded; the load's result.
bool CreateAndLoad(TDataBag &bag, TDirectDB *db, const QString &name, QString *error)
{
    // The statement is generated from the bag's own column descriptions and the target's driver,
    // so this helper tests the table definition and the load together. On every path `error` is
    // overwritten: with the failing statement and the driver's messages, or with the bag's last
    // error after the load.
    const QString create = bag.CreateTargetTable(db, name);
    if (!db->ExecDirect(create)) {
        *error = QStringLiteral("create failed: ") + create + QStringLiteral(" / ") + db->GetErrorListText(true);
        return false;
    }
    db->CloseStatement();
    // The load finds the table by the same unquoted name that CreateTargetTable was given, so
    // names such as "copy one" also test that both sides quote alike.
    const bool ok = bag.LoadIntoTable({}, db, name, false);
    *error = bag.GetLastError();
    return ok;
}
} // namespace

// ---- writing and reading ----------------------------------------------------

TEST(DataBagFile, TheBagOfMyTableMatchesItsGoldenListingAndReadsBack)
{
    FreshSqliteDb lite;
    MakeMyTable(lite);
    auto db = ConnectLite(lite);
    ASSERT_TRUE(db->connected);
    const QString path = testenv::NewFolder() + QStringLiteral("/my table.dbag");
    QList<int> codes;
    TDataBag written;
    // The limit -1 asks for all rows, and WriteBag answers with an empty text on success. The
    // callback's negative codes mark stages and codes from 0 up are row counts; with three rows
    // there is a single row report, at 0, between the stages -3 and -4.
    ASSERT_EQ(WriteBag(db.get(), QStringLiteral("my table"), path, -1, [&](int code, int) { codes << code; }, &written),
              QString());
    EXPECT_EQ(codes, (QList<int>{-2, -3, 0, -4}));
    EXPECT_EQ(written.GetRowsDone(), 3);

    QList<RawField> raw = ParseRaw(ReadAll(path));
    // The source DSN (field 0) and the creation time (field 2) differ from run to run. Fixed
    // placeholders take their place before the listing is made, otherwise the comparison with the
    // stored file could not hold.
    raw[0].bytes = "<DSN>";
    raw[2].bytes = "<TIME>";
    const QString listing = Listing(raw);
    const QString goldenPath = kGolden + QStringLiteral("mytable.txt");
    // With this variable set to 1 the golden file is rewritten from the current output and then
    // compared with itself, so such a run records and proves nothing. The rewritten file has to be
    // read through, and the test run again without the variable.
    if (qEnvironmentVariableIntValue("TABRIX_WRITE_GOLDEN") == 1)
        WriteAll(goldenPath, listing.toUtf8());
    EXPECT_EQ(listing, QString::fromUtf8(ReadAll(goldenPath)));

    TDataBag bag;
    ASSERT_TRUE(bag.Open(path)) << bag.GetLastError().toStdString();
    EXPECT_EQ(bag.GetSourceDSN(), lite.Dsn());
    EXPECT_EQ(bag.GetTableName(), QStringLiteral("my table"));
    EXPECT_EQ(bag.GetFieldCount(), 7);
    EXPECT_EQ(bag.GetRowCount(), 3);
    // The creation time is a day number counted from 30 December 1899, with the time of day as its
    // fraction. The expected side has whole days, so a bag written at 18:00 lies 0.75 above it;
    // the tolerance of 1.0 covers that.
    EXPECT_NEAR(bag.GetCreationTime(), QDate(1899, 12, 30).daysTo(QDate::currentDate()), 1.0);
    EXPECT_TRUE(bag.GetCreateScript().contains(QStringLiteral("CREATE TABLE")));
    const QStringList values = Values(bag);
    ASSERT_EQ(values.size(), 3);
    // These are the texts a bag carries: a blob as upper-case hexadecimal digits, dates and
    // timestamps as ODBC escapes, NULL as its marker. In the second row an empty text and an empty
    // blob both come back as nothing between the bars, while NULL does not.
    EXPECT_EQ(values.at(0), QStringLiteral("1|O'Brien|$$$NULL$$$|00FF|{d '2024-02-29'}|{ts '2024-02-29 13:45:10'}|"
                                           "Grüße 数据"));
    EXPECT_EQ(values.at(1), QStringLiteral("2||two||{d '1999-12-31'}|{ts '2000-01-01 00:00:00'}|$$$NULL$$$"));
    EXPECT_EQ(values.at(2), QStringLiteral("3|Tab\tand \"quote\"|x|$$$NULL$$$|$$$NULL$$$|$$$NULL$$$|end"));
    // A second pass reads the same values.
    EXPECT_EQ(Values(bag), values);
}

// Covers the ways a write can end before the table does. In each of them the row count in the file
// has to agree with the rows that follow it, because Open refuses a bag where they differ.
TEST(DataBagFile, RowLimitsAndStopGiveCompleteBags)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec("CREATE TABLE t (id INTEGER, v DOUBLE)"), QString());
    // The recursive query makes 600 rows without 600 inserts. The value 0.1 + 0.2 is used because
    // its nearest double is not the one for 0.3, so digits lost on the way show up in the text.
    ASSERT_EQ(lite.Exec("INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                        "SELECT i, 0.1 + 0.2 FROM n"),
              QString());
    auto db = ConnectLite(lite);
    const QString folder = testenv::NewFolder();
    // A limit of 0 means no rows, not no limit; that is what -1 stands for. A limit above the
    // table's size, 100000 against 600 rows, ends at the table's last row.
    struct Case {
        qint64 limit;
        qint64 rows;
    } cases[] = {{0, 0}, {5, 5}, {20, 20}, {-1, 600}, {100000, 600}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        const QString path = folder + QStringLiteral("/limit%1.dbag").arg(c.limit);
        ASSERT_EQ(WriteBag(db.get(), QStringLiteral("t"), path, c.limit), QString());
        TDataBag bag;
        ASSERT_TRUE(bag.Open(path)) << bag.GetLastError().toStdString();
        EXPECT_EQ(bag.GetRowCount(), c.rows);
        if (c.rows > 0) {
            // first() on an empty list is undefined, so the fatal check has to come before it.
            ASSERT_FALSE(Values(bag).isEmpty());
            // The SQLite driver hands out 15 digits of a double; the bag
            // holds all that read back as the double SQLite has.
            EXPECT_EQ(Values(bag).first(), QStringLiteral("1|0.30000000000000004"));
        }
    }
    // Stop asked at the progress of 200 rows ends before row 201; the file is
    // a whole bag of 200 rows that loads.
    const QString stopped = folder + QStringLiteral("/stopped.dbag");
    // The callback stops this very object while it is writing, so it has to exist before the
    // lambda and be handed to WriteBag as the writer. Stopping some other bag would have no effect
    // on the running write.
    TDataBag writer;
    QList<int> percents;
    ASSERT_EQ(WriteBag(db.get(), QStringLiteral("t"), stopped, -1,
                       [&](int code, int percent) {
                           if (code >= 0)
                               percents << percent;
                           if (code == 200)
                               writer.Stop();
                       },
                       &writer),
              QString());
    // Progress comes every 100 rows and the percentage is cut to a whole number: 0 of 600 gives 0,
    // 100 gives 16 (16.67), 200 gives 33 (33.33). A fourth entry would mean the write went on past
    // the stop.
    EXPECT_EQ(percents, (QList<int>{0, 16, 33}));
    TDataBag bag;
    ASSERT_TRUE(bag.Open(stopped)) << bag.GetLastError().toStdString();
    EXPECT_EQ(bag.GetRowCount(), 200);
    ASSERT_EQ(lite.Exec("CREATE TABLE back (id INTEGER, v DOUBLE)"), QString());
    EXPECT_TRUE(bag.LoadIntoTable({}, db.get(), QStringLiteral("back"), false)) << bag.GetLastError().toStdString();
    // 200 rows of 0.3 add up to 60. The rounding to six places takes out the small error that
    // summing doubles leaves, and SQLite writes a whole real number as 60.0.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "SELECT count(*) || '/' || round(sum(v), 6) FROM back"),
              QStringLiteral("200/60.0"));
}

TEST(DataBagFile, AFailedWriteKeepsTheOlderFileAndNamesWhatFailed)
{
    FreshSqliteDb lite;
    MakeMyTable(lite);
    auto db = ConnectLite(lite);
    const QString path = testenv::NewFolder() + QStringLiteral("/old.dbag");
    // The content is no valid bag on purpose: the test compares bytes, so even a rewrite that left
    // a correct bag at this path would be noticed.
    ASSERT_TRUE(WriteAll(path, "older bag"));
    // The table goes away after its catalog was read: the SELECT fails.
    TDBTable t(db.get());
    t.OpenByQualifiedName(nullptr, QStringLiteral("my table"), true);
    ASSERT_TRUE(t.IsFound());
    t.GetCreateTableScript(db.get(), nullptr, false);
    ASSERT_EQ(lite.Exec("DROP TABLE \"my table\""), QString());
    TDataBag bag;
    // The failure comes from the SELECT, after the writer was given its path. For the old bytes to
    // survive, the new content must not reach that path until the write has succeeded.
    EXPECT_FALSE(bag.WriteFromTable(db.get(), nullptr, &t, path, -1));
    EXPECT_FALSE(bag.GetLastError().isEmpty());
    EXPECT_EQ(ReadAll(path), QByteArray("older bag"));
    // A folder that does not exist: the system's text, no file.
    ASSERT_EQ(lite.Exec("CREATE TABLE t2 (id INTEGER)"), QString());
    const QString nowhere = testenv::NewFolder() + QStringLiteral("/missing/x.dbag");
    // Just the prefix that WriteBag puts before an error is compared, because the rest depends on
    // the operating system.
    EXPECT_EQ(WriteBag(db.get(), QStringLiteral("t2"), nowhere).left(7), QStringLiteral("failed:"));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
}

// A text that reads as the NULL marker comes back as that text, NULL as
// NULL and an empty text as empty, in the bag and in a table of each driver;
// a bag of an older writer (no mark on the column) reads as it always did.
TEST(DataBagFile, TextsThatReadAsTheNullMarkerComeBackAsThemselves)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec("CREATE TABLE t (id INTEGER, v VARCHAR(20))"), QString());
    // A stored text that is the marker followed by nothing but dollar signs would be mistaken for
    // NULL or for an escaped text, so the writer adds one dollar sign to it. Rows 1, 2 and 6 are
    // of that form. Row 5 goes on with an x and is stored unchanged, and row 4 is the real NULL.
    ASSERT_EQ(lite.Exec("INSERT INTO t VALUES (1, '$$$NULL$$$'), (2, '$$$NULL$$$$'), (3, ''), (4, NULL), "
                        "(5, '$$$NULL$$$x'), (6, '$$$NULL$$$$$')"),
              QString());
    auto db = ConnectLite(lite);
    const QString folder = testenv::NewFolder();
    const QString path = folder + QStringLiteral("/m.dbag");
    ASSERT_EQ(WriteBag(db.get(), QStringLiteral("t"), path), QString());
    // The fourth entry stands for the NULL and is not compared; the loop expects the bare marker
    // in that place.
    const QStringList texts = {"$$$NULL$$$", "$$$NULL$$$$", "", "", "$$$NULL$$$x", "$$$NULL$$$$$"};
    {
        TDataBag bag;
        ASSERT_TRUE(bag.Open(path)) << bag.GetLastError().toStdString();
        bag.RewindToData();
        for (int r = 0; r < texts.size(); ++r) {
            // Skips the id, since values can be read in file order alone.
            bag.ReadNextValue();
            // Both flags start with the wrong answer for a row that holds a text, so a reader that
            // left them untouched would fail on those rows.
            bool ok = false, isNull = true;
            EXPECT_EQ(bag.ReadNextValue(&ok, &isNull), r == 3 ? QStringLiteral("$$$NULL$$$") : texts.at(r)) << r;
            EXPECT_TRUE(ok);
            EXPECT_EQ(isNull, r == 3) << r;
        }
    }
    // The third column tells NULL from an empty text without relying on how Dump shows either.
    // SQLite gives 1 or 0 for it; PostgreSQL would give a boolean, so its query further down uses
    // CASE to get the same digits and can be compared with the same list.
    const QString expect = QStringLiteral("SELECT id, v, v IS NULL FROM %1 ORDER BY id");
    const QStringList source = Dump(lite.ConnectionString(), expect.arg(QStringLiteral("t")));
    {
        FreshSqliteDb target;
        auto to = ConnectLite(target);
        TDataBag bag;
        ASSERT_TRUE(bag.Open(path));
        QString error;
        ASSERT_TRUE(CreateAndLoad(bag, to.get(), QStringLiteral("back"), &error)) << error.toStdString();
        EXPECT_EQ(Dump(target.ConnectionString(), expect.arg(QStringLiteral("back"))), source);
    }
    // Without the mark (as an older writer left the column), the values are
    // what the file holds.
    {
        QByteArray bytes = ReadAll(path);
        // Exactly one mark is expected, for the text column v; the integer column has none. A
        // second hit would mean that the replacement below changed something else as well.
        ASSERT_EQ(bytes.count("$$$ESC$$$"), 1);
        // Both texts have nine characters. The bytes are changed in place without rewriting any
        // length, so a replacement of another size would make the file a damaged bag instead of an
        // older one.
        bytes.replace("$$$ESC$$$", "futureUse");
        const QString old = folder + QStringLiteral("/old.dbag");
        ASSERT_TRUE(WriteAll(old, bytes));
        TDataBag bag;
        ASSERT_TRUE(bag.Open(old));
        // Without the mark no dollar sign is taken off, so the stored form shows: row 1 was
        // written with three closing dollar signs and reads with four, row 2 goes from four to
        // five, row 6 from five to six. Rows 3, 4 and 5 were stored unescaped and look the same
        // either way.
        EXPECT_EQ(Values(bag), (QStringList{"1|$$$NULL$$$$", "2|$$$NULL$$$$$", "3|", "4|$$$NULL$$$",
                                            "5|$$$NULL$$$x", "6|$$$NULL$$$$$$"}));
    }
    // Stands after the SQLite part, so that part has already run whether or not a PostgreSQL
    // server is at hand.
    TABRIX_REQUIRE_POSTGRES();
    {
        FreshPostgresDb pg;
        ASSERT_TRUE(pg.Ok());
        auto to = ConnectPg(pg);
        TDataBag bag;
        ASSERT_TRUE(bag.Open(path));
        QString error;
        ASSERT_TRUE(CreateAndLoad(bag, to.get(), QStringLiteral("back"), &error)) << error.toStdString();
        EXPECT_EQ(Dump(pg.ConnectionString(), "SELECT id, v, CASE WHEN v IS NULL THEN 1 ELSE 0 END FROM back ORDER BY id"),
                  source);
    }
}

// ---- damaged files -----------------------------------------------------------

TEST(DataBagFile, DamagedBagsAreRefusedWhole)
{
    // Two kinds of damage are tried: files that end too early, and files of full length whose
    // numbers or texts do not fit together. The good bag is written once, and each damaged file is
    // made from its bytes or its parsed fields.
    FreshSqliteDb lite;
    MakeMyTable(lite);
    auto db = ConnectLite(lite);
    const QString folder = testenv::NewFolder();
    const QString good = folder + QStringLiteral("/good.dbag");
    ASSERT_EQ(WriteBag(db.get(), QStringLiteral("my table"), good), QString());
    const QByteArray bytes = ReadAll(good);
    int dataIndex = 0;
    const QList<RawField> raw = ParseRaw(bytes, &dataIndex);
    const QString bad = folder + QStringLiteral("/bad.dbag");

    // Cut at every offset.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut) {
        // left(cut) runs from the empty file to the file without its last byte, so every proper
        // beginning of a bag has to be refused. The checks are fatal because one wrong rule would
        // otherwise report the same failure for hundreds of offsets.
        ASSERT_TRUE(WriteAll(bad, bytes.left(cut)));
        TDataBag bag;
        ASSERT_FALSE(bag.Open(bad)) << "cut at " << cut;
        ASSERT_TRUE(bag.GetLastError().startsWith(QStringLiteral("Unable to open ") + bad + QStringLiteral(". Error: ")))
            << bag.GetLastError().toStdString();
    }

    // `make` builds the whole damaged file when its case runs, and `says` is a part of the message
    // that must name the damage, so a bag refused for some other reason does not pass.
    struct Case {
        const char *name;
        std::function<QByteArray()> make;
        const char *says;
    };
    // Changes parsed fields on a copy and writes them out again, so the lengths fit the new
    // content. It is meant for damage in the meaning of a field, as in the time "abc"; a wrong
    // length needs patchInt.
    auto with = [&](auto change) {
        QList<RawField> fields = raw;
        change(fields);
        return Serialize(fields);
    };
    // Overwrites four bytes of the good file and leaves the rest alone, so the number no longer
    // fits what follows. The lowest byte goes first: 1000000 is 0x000F4240 and becomes 40 42 0F
    // 00. The unsigned copy keeps the shifts well defined for -1, which becomes four bytes of FF.
    auto patchInt = [&](qint64 offset, qint32 value) {
        QByteArray b = bytes;
        const quint32 u = quint32(value);
        for (int i = 0; i < 4; ++i)
            b[offset + i] = char(u >> (8 * i) & 0xff);
        return b;
    };
    // The offsets are valid for the unchanged `bytes` alone. Field 6 is the column count, the
    // field just before the first value is the row count, and the first value's offset points at
    // its length, which is what the first case overwrites.
    const qint64 columnCountAt = raw.at(6).offset;
    const qint64 rowCountAt = raw.at(dataIndex - 1).offset;
    const qint64 firstValueAt = raw.at(dataIndex).offset;
    const Case cases[] = {
        {"value length 2,000,000,000", [&] { return patchInt(firstValueAt, 2000000000); }, "has the length 2000000000"},
        {"100,000,000 columns", [&] { return patchInt(columnCountAt, 100000000); }, "column count 100000000"},
        {"negative column count", [&] { return patchInt(columnCountAt, -1); }, "column count -1"},
        {"no columns and 1,770,000,000 rows",
         [&] {
             // Keeps fields 0 to 6, sets the column count to 0 and puts a row count straight after
             // it. A row without columns takes no bytes, so no row count could be too large for
             // the file's size; the column count itself has to be refused, or a reader would walk
             // through 1,770,000,000 empty rows.
             QList<RawField> fields = raw.mid(0, 7);
             fields[6].value = 0;
             RawField rows;
             rows.value = 1770000000;
             fields.append(rows);
             return Serialize(fields);
         },
         "column count 0"},
        {"row count beyond the file", [&] { return patchInt(rowCountAt, 1000000); }, "row count 1000000"},
        {"one row too few", [&] { return patchInt(rowCountAt, 2); }, "follow the last value"},
        {"trailing bytes", [&] { return bytes + QByteArray("x"); }, "1 bytes follow the last value"},
        {"time abc", [&] { return with([](QList<RawField> &f) { f[2].bytes = "abc"; }); }, "\"abc\" is not a number"},
        {"empty time", [&] { return with([](QList<RawField> &f) { f[2].bytes = ""; }); }, "is not a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteAll(bad, c.make()));
        TDataBag bag;
        EXPECT_FALSE(bag.Open(bad));
        EXPECT_TRUE(bag.GetLastError().startsWith(QStringLiteral("Unable to open ") + bad)) << bag.GetLastError().toStdString();
        EXPECT_TRUE(bag.GetLastError().contains(QLatin1String(c.says))) << bag.GetLastError().toStdString();
        // A refused file must leave the bag as if nothing had been opened: no columns from the
        // part that could be read, and an empty text when a value is asked for.
        EXPECT_EQ(bag.GetFieldCount(), 0);
        EXPECT_EQ(bag.ReadNextValue(), QString());
    }

    // The creation time reads with a point or a comma.
    for (const char *time : {"45678.5", "45678,5"}) {
        ASSERT_TRUE(WriteAll(bad, with([&](QList<RawField> &f) { f[2].bytes = time; })));
        TDataBag bag;
        ASSERT_TRUE(bag.Open(bad)) << bag.GetLastError().toStdString();
        EXPECT_DOUBLE_EQ(bag.GetCreationTime(), 45678.5);
    }
    // A missing file.
    TDataBag bag;
    // Here the message has a form of its own, without the "Unable to open" beginning that the
    // damaged files give.
    EXPECT_FALSE(bag.Open(folder + QStringLiteral("/none.dbag")));
    EXPECT_EQ(bag.GetLastError(), folder + QStringLiteral("/none.dbag not found."));
}

TEST(DataBagFile, AnOlderBagsLatin1TextsReadAsLatin1)
{
    FreshSqliteDb lite;
    MakeMyTable(lite);
    auto db = ConnectLite(lite);
    const QString path = testenv::NewFolder() + QStringLiteral("/old.dbag");
    ASSERT_EQ(WriteBag(db.get(), QStringLiteral("my table"), path), QString());
    int dataIndex = 0;
    QList<RawField> raw = ParseRaw(ReadAll(path), &dataIndex);
    // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
    // follows, and the e would become part of \xdf. In the next literal an l follows the escape,
    // so no split is needed. Neither text is valid UTF-8, and that is what makes the reader take
    // it as Latin-1.
    raw[4].bytes = "Gr\xfc\xdf" "e";                  // table name in Latin-1
    raw[dataIndex + 1].bytes = "M\xfcller";          // first row's name
    // Serialize writes the lengths anew. That matters because the Latin-1 texts are not as long as
    // the ones they replace.
    ASSERT_TRUE(WriteAll(path, Serialize(raw)));
    TDataBag bag;
    ASSERT_TRUE(bag.Open(path)) << bag.GetLastError().toStdString();
    EXPECT_EQ(bag.GetTableName(), QStringLiteral("Grüße"));
    EXPECT_TRUE(Values(bag).first().startsWith(QStringLiteral("1|Müller|")));
}

// ---- names and statements ------------------------------------------------------

TEST(DataBagLoad, TargetNamesFollowTheDriversFacts)
{
    // The fields are plain pointers owned by this test. The whole list goes into each call because
    // a shortened name is compared with those of the other columns.
    QList<TDBFields *> fields;
    for (const char *n : {"CUSTOMER_NAME_FIRST", "CUSTOMER_NAME_LAST", "OrderID", "CUSTOMER_X"}) {
        fields.append(new TDBFields);
        fields.last()->Name = QLatin1String(n);
    }
    // The expected names show the rules: identifierCase 1 gives upper case, 2 lower case, while 0,
    // 3 and 4 leave the letters alone; a maximum length of 0 means no limit. At length 8,
    // CUSTOMER_NAME_LAST would be cut to CUSTOMER, which column 0 already has, so its last
    // character gives way to its position: CUSTOME1. Column 3 becomes CUSTOME3 in the same way.
    struct Case {
        int identifierCase;
        int maxLength;
        int position;
        const char *expected;
    } cases[] = {
        {1, 0, 2, "ORDERID"},   {2, 0, 2, "orderid"},   {3, 0, 2, "OrderID"},  {4, 0, 2, "OrderID"},
        {0, 8, 0, "CUSTOMER"},  {0, 8, 1, "CUSTOME1"},  {0, 8, 3, "CUSTOME3"}, {0, 0, 1, "CUSTOMER_NAME_LAST"},
        {2, 8, 1, "custome1"},
    };
    for (const Case &c : cases) {
        TTargetNameRules rules;
        rules.identifierCase = c.identifierCase;
        rules.maxColumnNameLength = c.maxLength;
        EXPECT_EQ(TDataBag::MakeTargetColumnName(rules, fields.at(c.position)->Name, c.position, fields),
                  QLatin1String(c.expected))
            << c.identifierCase << "/" << c.maxLength << "/" << c.position;
    }
    // Deletes the fields but leaves their pointers in the list, so the list has to be cleared
    // before it is filled again.
    qDeleteAll(fields);
    // A target that quotes names keeps them as they are: letter case, and a
    // name that begins another one ("t" after "ts") with or without a limit.
    fields.clear();
    for (const char *n : {"ts", "OrderID", "t"}) {
        fields.append(new TDBFields);
        fields.last()->Name = QLatin1String(n);
    }
    for (const int limit : {0, 63}) {
        TTargetNameRules rules;
        // Without quoting, 2 would turn OrderID into orderid, as in the table above. Setting it
        // here shows that `quoted` takes precedence over the letter case.
        rules.identifierCase = 2;
        rules.quoted = true;
        rules.maxColumnNameLength = limit;
        for (int i = 0; i < fields.size(); ++i)
            EXPECT_EQ(TDataBag::MakeTargetColumnName(rules, fields.at(i)->Name, i, fields), fields.at(i)->Name) << limit;
    }
    qDeleteAll(fields);
}

TEST(DataBagLoad, CreateTargetTableQuotesNamesAndTellsOfACutName)
{
    FreshSqliteDb lite;
    // The first two names are the same in their first eight characters, so the limit set below
    // makes them collide. The last column has a quote inside its name, which must appear doubled
    // in the generated statement.
    ASSERT_EQ(lite.Exec("CREATE TABLE src (CUSTOMER_NAME_FIRST VARCHAR(30), CUSTOMER_NAME_LAST VARCHAR(30), "
                        "amount NUMERIC(10,2), \"we\"\"ird\" INTEGER)"),
              QString());
    auto db = ConnectLite(lite);
    const QString path = testenv::NewFolder() + QStringLiteral("/src.dbag");
    ASSERT_EQ(WriteBag(db.get(), QStringLiteral("src"), path), QString());
    TDataBag bag;
    ASSERT_TRUE(bag.Open(path));

    // The limits are set by hand instead of being asked from the driver, so the cutting can be
    // tested on SQLite. Five characters turn "my table" into "my ta", with the space counted.
    TTargetNameRules rules;
    rules.maxColumnNameLength = 8;
    rules.maxTableNameLength = 5;
    QString notice;
    const QString text = bag.CreateTargetTable(db.get(), rules, QStringLiteral("my table"), &notice);
    EXPECT_TRUE(text.startsWith(QStringLiteral("create table \"my ta\" (\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"CUSTOMER\" ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"CUSTOME1\" ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"we\"\"ird\" ")));
    EXPECT_FALSE(text.contains(QLatin1Char('[')));
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Length for the table name you specified was greater than what is "
                                                 "allowed. The name has been truncated to: my ta\r\n")))
        << notice.toStdString();
    // The cut column names are named too.
    EXPECT_TRUE(notice.contains(QStringLiteral("\"CUSTOMER_NAME_LAST\" -> \"CUSTOME1\""))) << notice.toStdString();
    // Names that would break out of the statement stay inside their quotes,
    // and the statement runs.
    const QString hostile = QStringLiteral("x\") ; drop table src; --\nnext");
    // This overload takes no rules from the caller. The notice still holds the text of the call
    // before, so finding it empty shows both that nothing was cut and that the call clears it.
    const QString create = bag.CreateTargetTable(db.get(), hostile, &notice);
    EXPECT_TRUE(notice.isEmpty());
    ASSERT_TRUE(db->ExecDirect(create)) << create.toStdString();
    db->CloseStatement();
    // An answer of 0 means that src is still there and empty; had the second part of the name run
    // as a statement, there would be no table to count.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "SELECT count(*) FROM src"), QStringLiteral("0"));
    EXPECT_TRUE(bag.LoadIntoTable({}, db.get(), hostile, false)) << bag.GetLastError().toStdString();
}

TEST(DataBagLoad, BuildParameterizedInsertTakesTheFirstColumns)
{
    FreshSqliteDb lite;
    ASSERT_EQ(lite.Exec("CREATE TABLE emp (a INTEGER, b INTEGER, c INTEGER, d INTEGER, e INTEGER)"), QString());
    auto db = ConnectLite(lite);
    TDBTable t(db.get());
    t.OpenByQualifiedName(nullptr, QStringLiteral("emp"), true);
    // A count of 0 still gives one column, because an insert without columns would be no valid
    // statement. A count above the table's five columns is held to five, and -1 takes them all.
    struct Case {
        int count;
        const char *text;
    } cases[] = {
        {2, "insert into \"emp\" (\"a\", \"b\")\r\nvalues(?, ?)"},
        {0, "insert into \"emp\" (\"a\")\r\nvalues(?)"},
        {9, "insert into \"emp\" (\"a\", \"b\", \"c\", \"d\", \"e\")\r\nvalues(?, ?, ?, ?, ?)"},
        {-1, "insert into \"emp\" (\"a\", \"b\", \"c\", \"d\", \"e\")\r\nvalues(?, ?, ?, ?, ?)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BuildParameterizedInsert(db.get(), &t, c.count), QLatin1String(c.text)) << c.count;
    // This table object was not opened, so it has no name and no columns. The answer is an empty
    // text, not a half-made statement.
    TDBTable none(db.get());
    EXPECT_EQ(BuildParameterizedInsert(db.get(), &none, -1), QString());
}

// ---- loading -------------------------------------------------------------------

class LoaderTest : public SettingsFileTest
{
protected:
    // The base class goes first, because the tests write loader settings through it. The table src
    // stays empty for good: it supplies the column descriptions for the bags that are made by
    // hand, while the rows come from the tests.
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        ASSERT_EQ(lite.Exec("CREATE TABLE src (id INTEGER, name VARCHAR(20), data BLOB)"), QString());
        db = ConnectLite(lite);
        folder = testenv::NewFolder();
    }
    // A bag of `rows` rows (id, name, hex data) written by hand from the
    // bag of an empty table, the values given as texts.
    QString Bag(const QList<QStringList> &rows)
    {
        QList<QList<QByteArray>> bytes;
        for (const QStringList &row : rows) {
            bytes.append(QList<QByteArray>());
            for (const QString &v : row)
                bytes.last().append(v.toUtf8());
        }
        return BagOfBytes(bytes);
    }
    // Takes bytes instead of texts so that a test can store something that is not valid UTF-8.
    // Each row should have three values, one for each column of src; with another number the row
    // count would not fit the values and Open would refuse the file.
    QString BagOfBytes(const QList<QList<QByteArray>> &rows)
    {
        // The counter gives each bag a file of its own, so a test can make several without one
        // overwriting another.
        const QString path = folder + QStringLiteral("/b%1.dbag").arg(++made);
        // A failed write gives an empty path, and the test then stops at its check of Open.
        if (!WriteBag(db.get(), QStringLiteral("src"), path).isEmpty())
            return QString();
        int dataIndex = 0;
        QList<RawField> raw = ParseRaw(ReadAll(path), &dataIndex);
        // The bag of the empty table ends with a row count of 0, the field just before dataIndex.
        // It is set to the new number of rows and the values follow as text fields: two rows make
        // a count of 2 and six fields.
        raw[dataIndex - 1].value = qint32(rows.size());
        for (const QList<QByteArray> &row : rows)
            for (const QByteArray &v : row) {
                RawField f;
                f.text = true;
                f.bytes = v;
                raw.append(f);
            }
        WriteAll(path, Serialize(raw));
        return path;
    }
    // Sorted by the first column, the id, because SQLite promises no order without it and the
    // tests address rows by position.
    QStringList Rows(const QString &table)
    {
        return Dump(lite.ConnectionString(), QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1"));
    }

    // Has to stand before `db`: members are destroyed from last to first, so the connection object
    // goes before the database it uses.
    FreshSqliteDb lite;
    std::unique_ptr<TDirectDB> db;
    QString folder;
    int made = 0;
};

TEST_F(LoaderTest, ZeroRowsLoadAndSayTheCount)
{
    ASSERT_EQ(lite.Exec("CREATE TABLE dst (id INTEGER, name VARCHAR(20), data BLOB)"), QString());
    TDataBag bag;
    ASSERT_TRUE(bag.Open(Bag({})));
    // Made after Open, so the log covers the load alone.
    MessageLog log;
    EXPECT_TRUE(bag.LoadIntoTable({}, db.get(), QStringLiteral("dst"), false));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Successfully inserted 0 rows in dst"))) << log.Text().toStdString();
}

TEST_F(LoaderTest, ATableOfAnotherColumnCountIsRefusedBeforeAnyRow)
{
    ASSERT_EQ(lite.Exec("CREATE TABLE more (id INTEGER, name VARCHAR(20), data BLOB, extra INTEGER)"), QString());
    ASSERT_EQ(lite.Exec("CREATE TABLE fewer (id INTEGER, name VARCHAR(20))"), QString());
    // The bag holds one good row, so a count of 0 in the target shows a refusal before the first
    // insert and not merely an empty load.
    const QString path = Bag({{"1", "a", "00"}});
    for (const char *table : {"more", "fewer"}) {
        TDataBag bag;
        ASSERT_TRUE(bag.Open(path));
        EXPECT_FALSE(bag.LoadIntoTable({}, db.get(), QLatin1String(table), false));
        EXPECT_TRUE(bag.GetLastError().contains(QStringLiteral("columns, the DataBag 3"))) << bag.GetLastError().toStdString();
        EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), QStringLiteral("SELECT count(*) FROM ") + table),
                  QStringLiteral("0"));
    }
    TDataBag bag;
    ASSERT_TRUE(bag.Open(path));
    EXPECT_FALSE(bag.LoadIntoTable({}, db.get(), QStringLiteral("absent"), false));
    EXPECT_EQ(bag.GetLastError(), QStringLiteral("Table absent not found in the target database. Cannot continue"));
}

TEST_F(LoaderTest, ANonHexValueBindsNullAndNamesRowAndColumn)
{
    ASSERT_EQ(lite.Exec("CREATE TABLE dst (id INTEGER, name VARCHAR(20), data BLOB)"), QString());
    TDataBag bag;
    // The three rows are two good bytes, a text that is no hexadecimal, and an odd number of
    // digits, where ABC gives the single byte AB. The marker in the third row's name tests that
    // NULL in one column does not disturb the next.
    ASSERT_TRUE(bag.Open(Bag({{"1", "a", "00FF"}, {"2", "b", "zz"}, {"3", "$$$NULL$$$", "ABC"}})));
    MessageLog log;
    // A value that cannot be converted does not fail its row: the row goes in with NULL in that
    // place, and the load still counts as a success with one logged error.
    EXPECT_TRUE(bag.LoadIntoTable({}, db.get(), QStringLiteral("dst"), false)) << bag.GetLastError().toStdString();
    EXPECT_TRUE(log.Text().contains(
        QStringLiteral("Unable to convert string data to bytes. Row number = 2, Column = 3. Will set the value to null")));
    EXPECT_EQ(log.Errors(), 1);
    const QStringList rows = Rows(QStringLiteral("dst"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows.at(0).endsWith(QStringLiteral("/2"))); // two bytes
    EXPECT_EQ(rows.at(1), QStringLiteral("2 | b | <NULL>"));
    EXPECT_TRUE(rows.at(2).startsWith(QStringLiteral("3 | <NULL> | "))); // odd digit dropped: one byte
    EXPECT_TRUE(rows.at(2).endsWith(QStringLiteral("/1"))) << rows.at(2).toStdString();
}

TEST_F(LoaderTest, EveryTextArrivesWholeInEachWayRowsAreSent)
{
    // The name column is TEXT here, unlike the VARCHAR(20) of src, because one of the values has
    // 70000 characters.
    ASSERT_EQ(lite.Exec("CREATE TABLE dst (id INTEGER, name TEXT, data BLOB)"), QString());
    const QByteArray longText(70000, 'x'); // too long for an array: its row goes alone
    const QByteArray longHex = QByteArray(70000, 'A');
    // `stored` is bytes and `expected` is text, so a row of the table states how the loader has to
    // decode as well as what arrives.
    struct Value {
        QByteArray stored; // as the bag holds it
        QString expected;  // as SQLite holds it; "<NULL>" for NULL
    };
    const QList<Value> names = {
        {"plain", QStringLiteral("plain")},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE6\x95\xB0\xE6\x8D\xAE", QStringLiteral("Grüße 数据")},
        {"\xEF\xBB\xBF" "bom", QStringLiteral("\uFEFFbom")}, // a leading byte-order mark stays
        {"\xE9t\xE9", QStringLiteral("été")},                       // no valid UTF-8: Latin-1
        {"", QString()},
        {"$$$NULL$$$", QStringLiteral("<NULL>")},
        {"$$$NULL$$$ ", QStringLiteral("$$$NULL$$$ ")},
        {longText, QString::fromLatin1(longText)},
        {"1.5", QStringLiteral("1.5")},
        {"{d '2024-02-29'}", QStringLiteral("{d '2024-02-29'}")}, // a text column keeps it as it is
    };
    QList<QList<QByteArray>> rows;
    // Ids start at 1 while the list starts at 0, so the long text with index 7 is row 8. The same
    // row also gets the long blob, which puts both oversized values into one row between short
    // ones.
    for (int i = 0; i < names.size(); ++i)
        rows.append({QByteArray::number(i + 1), names.at(i).stored, i == 7 ? longHex : QByteArray("0A0B")});
    const QString path = BagOfBytes(rows);
    // The two numbers of a case go into the settings for rows per insert and for commit rows; an
    // empty text sets no number. With 3 and 4 neither divides the ten rows and they do not line up
    // with each other, so the last group of each kind is a short one.
    struct Case {
        const char *rowsPerInsert;
        const char *commitRows;
    } cases[] = {{"", ""}, {"3", "4"}, {"1", "1000"}, {"", "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.rowsPerInsert) + "/" + c.commitRows);
        ASSERT_EQ(lite.Exec("DELETE FROM dst"), QString());
        WriteSetting(QStringLiteral("DataBagRowsPerInsert"), QLatin1String(c.rowsPerInsert));
        WriteSetting(QStringLiteral("DataBagCommitRows"), QLatin1String(c.commitRows));
        MessageLog log;
        TDataBag bag;
        ASSERT_TRUE(bag.Open(path));
        EXPECT_TRUE(bag.LoadIntoTable({}, db.get(), QStringLiteral("dst"), false)) << bag.GetLastError().toStdString();
        EXPECT_EQ(bag.GetRowsInserted(), names.size());
        EXPECT_EQ(log.Errors(), 0) << log.Text().toStdString();
        for (int i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(i + 1);
            const QString where = QStringLiteral(" FROM dst WHERE id = %1").arg(i + 1);
            // The comparison of the long text is made inside SQLite, where CASE gives NULL if a
            // single character differs. It has to be, because the query helper returns just the
            // first 4095 characters, which is why the check below expects that many.
            const QString name = odbctest::QueryScalar(
                lite.ConnectionString(),
                i == 7 ? QStringLiteral("SELECT CASE WHEN name = '%1' THEN name END").arg(QString::fromLatin1(longText)) + where
                       : QStringLiteral("SELECT CASE WHEN name IS NULL THEN '<NULL>' ELSE name END") + where);
            // The first four values are compared as hexadecimal digits of their UTF-8 bytes, so
            // neither the driver's text conversion nor a swallowed byte-order mark can hide a
            // difference. The others are compared as the text the query returns.
            if (i >= 4)
                EXPECT_EQ(name, i == 7 ? QString::fromLatin1(longText.left(4095)) : names.at(i).expected);
            else // the stored bytes, a leading byte-order mark included
                EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), QStringLiteral("SELECT hex(name)") + where),
                          QString::fromLatin1(names.at(i).expected.toUtf8().toHex().toUpper()));
            // Tells the empty text (index 4) from the NULL (index 5), which a comparison of the
            // returned text alone might not do. It also shows that 1.5 was stored as text and not
            // as a number.
            EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), QStringLiteral("SELECT typeof(name)") + where),
                      i == 5 ? QStringLiteral("null") : QStringLiteral("text"));
            // Two hexadecimal digits make a byte: the 70000 digits of the long row give 35000
            // bytes, and 0A0B gives 2.
            EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), QStringLiteral("SELECT length(data)") + where),
                      i == 7 ? QStringLiteral("35000") : QStringLiteral("2"));
        }
    }
    WriteSetting(QStringLiteral("DataBagRowsPerInsert"), QString());
    WriteSetting(QStringLiteral("DataBagCommitRows"), QString());
}

TEST_F(LoaderTest, ARowFailingInsideAStatementOfSeveralRowsIsReplayedAloneAndLoggedOnce)
{
    ASSERT_EQ(lite.Exec("CREATE TABLE dst (id INTEGER PRIMARY KEY, name VARCHAR(20), data BLOB)"), QString());
    // The key 4 is taken beforehand, so the fourth of the seven rows fails by itself while its
    // neighbours in the same statement are good. Row 2 has a bad hexadecimal value, which is
    // logged but does not fail the row.
    ASSERT_EQ(lite.Exec("INSERT INTO dst VALUES (4, 'taken', NULL)"), QString());
    QList<QStringList> rows;
    for (int i = 1; i <= 7; ++i)
        rows.append({QString::number(i), QStringLiteral("n"), i == 2 ? QStringLiteral("zz") : QStringLiteral("AB")});
    const QString path = Bag(rows);
    struct Case {
        const char *rowsPerInsert;
        const char *commitRows;
    } cases[] = {{"50", "1000"}, {"3", "2"}, {"1", "1000"}, {"50", "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.rowsPerInsert) + "/" + c.commitRows);
        // The row with id 4 stays, so that each case meets the same collision; the rows of the
        // case before must go, or their keys would collide too.
        ASSERT_EQ(lite.Exec("DELETE FROM dst WHERE id <> 4"), QString());
        WriteSetting(QStringLiteral("DataBagRowsPerInsert"), QLatin1String(c.rowsPerInsert));
        WriteSetting(QStringLiteral("DataBagCommitRows"), QLatin1String(c.commitRows));
        MessageLog log;
        TDataBag bag;
        ASSERT_TRUE(bag.Open(path));
        EXPECT_TRUE(bag.LoadIntoTable({}, db.get(), QStringLiteral("dst"), false)) << bag.GetLastError().toStdString();
        // Six of seven arrive, since row 2 counts as inserted with NULL as its data. The sizes of
        // the case must not change these numbers, only how the rows are grouped on the way.
        EXPECT_EQ(bag.GetRowsInserted(), 6);
        EXPECT_EQ(bag.GetRowsFailed(), 1);
        // One message for the bad hexadecimal value, one for the taken key.
        EXPECT_EQ(log.Errors(), 2) << log.Text().toStdString();
        EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(),
                                        "SELECT group_concat(id || ':' || CASE WHEN data IS NULL THEN 'null' ELSE hex(data) END) FROM "
                                        "(SELECT * FROM dst WHERE name = 'n' ORDER BY id)"),
                  QStringLiteral("1:AB,2:null,3:AB,5:AB,6:AB,7:AB"));
    }
    WriteSetting(QStringLiteral("DataBagRowsPerInsert"), QStringLiteral("50"));
    WriteSetting(QStringLiteral("DataBagCommitRows"), QStringLiteral("1000"));
}

TEST_F(LoaderTest, AFailingRowInALaterArrayOfABatchCostsOnlyThatRow)
{
    ASSERT_EQ(lite.Exec("CREATE TABLE dst (id INTEGER PRIMARY KEY, name VARCHAR(20), data BLOB)"), QString());
    ASSERT_EQ(lite.Exec("INSERT INTO dst VALUES (1700, 'taken', NULL)"), QString());
    QList<QStringList> rows;
    // Every third row has NULL as its data, so arrays with NULL and values mixed are sent, and the
    // query at the end can show that none of them moved to a neighbouring row.
    for (int i = 1; i <= 2500; ++i)
        rows.append({QString::number(i), QStringLiteral("n"), i % 3 ? QStringLiteral("ABCD") : QStringLiteral("$$$NULL$$$")});
    const QString path = Bag(rows);
    MessageLog log;
    TDataBag bag;
    ASSERT_TRUE(bag.Open(path));
    // Arrays of 1,000 rows in one batch of 10,000: the second array fails,
    // the batch is rolled back, the first array sent again, the second one's
    // rows one by one, the rest as an array.
    EXPECT_TRUE(bag.LoadIntoTable({}, db.get(), QStringLiteral("dst"), false)) << bag.GetLastError().toStdString();
    EXPECT_EQ(bag.GetRowsInserted(), 2499);
    EXPECT_EQ(bag.GetRowsFailed(), 1);
    EXPECT_EQ(log.Errors(), 1) << log.Text().toStdString();
    // The number is the row's place in the bag, counted from 1. Within its array of 1,000 it is
    // the 700th, so a number counted from the array's start would be caught here.
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Row number = 1700"))) << log.Text().toStdString();
    // The sum would show a row sent twice or left out: 2500 * 2501 / 2 is 3126250, less the 1700
    // that failed gives 3124550. Of the numbers up to 2500, 833 are multiples of 3, and 1700 is
    // not one of them, so its failure takes no NULL away.
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(),
                                    "SELECT count(*) || '/' || sum(id) || '/' || sum(data IS NULL) FROM dst WHERE name = 'n'"),
              QStringLiteral("2499/%1/833").arg(2500 * 2501 / 2 - 1700));
}

TEST_F(LoaderTest, FailedRowsPastTheErrorLimitEndTheLoadAsAFailure)
{
    ASSERT_EQ(lite.Exec("CREATE TABLE dst (id INTEGER PRIMARY KEY, name VARCHAR(20), data BLOB)"), QString());
    ASSERT_EQ(lite.Exec("INSERT INTO dst VALUES (2, 'x', NULL), (3, 'x', NULL), (4, 'x', NULL), (5, 'x', NULL)"),
              QString());
    QList<QStringList> rows;
    for (int i = 1; i <= 8; ++i)
        rows.append({QString::number(i), QStringLiteral("n"), QString()});
    const QString path = Bag(rows);
    for (int commitRows : {0, 1000}) {
        SCOPED_TRACE(commitRows);
        ASSERT_EQ(lite.Exec("DELETE FROM dst WHERE id NOT IN (2, 3, 4, 5)"), QString());
        WriteSetting(QStringLiteral("DataBagCommitRows"), QString::number(commitRows));
        // Lives for one pass of the loop, so the block after the loop, which needs room for four
        // failures, runs without this limit.
        MaxErrors limit(3);
        MessageLog log;
        TDataBag bag;
        ASSERT_TRUE(bag.Open(path));
        // Rows 2 to 5 fail: the fourth failure passes the limit of 3.
        EXPECT_FALSE(bag.LoadIntoTable({}, db.get(), QStringLiteral("dst"), false));
        // Row 1 went in before the failures and stays, also with a commit size of 1000 that eight
        // rows do not reach. Rows 6 to 8 are good but are not tried any more.
        EXPECT_EQ(bag.GetLastError(), QStringLiteral("1 of 8 rows inserted"));
        EXPECT_EQ(log.Errors(), 4);
        EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "SELECT group_concat(id) FROM dst WHERE name = 'n'"),
                  QStringLiteral("1"));
    }
    // With room for the failures the good rows around them all arrive.
    {
        ASSERT_EQ(lite.Exec("DELETE FROM dst WHERE id NOT IN (2, 3, 4, 5)"), QString());
        // A size of 3 puts the failing rows 2 to 5 into two groups, rows 1 to 3 and 4 to 6, each
        // with one good row that has to survive: row 1 and row 6.
        WriteSetting(QStringLiteral("DataBagCommitRows"), QStringLiteral("3"));
        TDataBag bag;
        ASSERT_TRUE(bag.Open(path));
        EXPECT_TRUE(bag.LoadIntoTable({}, db.get(), QStringLiteral("dst"), false));
        EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(),
                                        "SELECT group_concat(id) FROM (SELECT id FROM dst WHERE name = 'n' ORDER BY id)"),
                  QStringLiteral("1,6,7,8"));
    }
    WriteSetting(QStringLiteral("DataBagCommitRows"), QStringLiteral("1000"));
}

TEST_F(LoaderTest, AStopBeforeTheFirstRowInsertsNothing)
{
    ASSERT_EQ(lite.Exec("CREATE TABLE dst (id INTEGER, name VARCHAR(20), data BLOB)"), QString());
    TDataBag bag;
    ASSERT_TRUE(bag.Open(Bag({{"1", "a", ""}, {"2", "b", ""}})));
    MessageLog log;
    // The flag is shared by the whole program. It is taken back straight after the load and before
    // any check, so a failing check cannot leave it set for the next test.
    GetStopRequestedFlag()->StopRequested = true;
    const bool ok = bag.LoadIntoTable({}, db.get(), QStringLiteral("dst"), false);
    GetStopRequestedFlag()->StopRequested = false;
    // A stop the user asked for counts as success, unlike a load that passes the error limit; what
    // was left out is told in the log alone.
    EXPECT_TRUE(ok);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("[INFO] Processing stopped upon user's request.")));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Total rows in DataBag were 2, but only 0 were transferred to dst")));
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), "SELECT count(*) FROM dst"), QStringLiteral("0"));
}

// ---- across databases ----------------------------------------------------------

TEST(DataBagRoundTrip, SqliteToPostgresToSqliteKeepsEveryValue)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb lite;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // The table has a column for each way a value can travel: key, short texts, blob, date,
    // timestamp, double and long text. The third row is NULL in all but the key.
    ASSERT_EQ(lite.Exec("CREATE TABLE src (id INTEGER PRIMARY KEY, name VARCHAR(60), note VARCHAR(60), data BLOB, "
                        "day DATE, stamp TIMESTAMP, ratio DOUBLE, long_text TEXT)"),
              QString());
    ASSERT_EQ(lite.Exec(QStringLiteral("INSERT INTO src VALUES "
                                       "(1, 'O''Brien \"q\"', NULL, randomblob(200000), '2024-02-29', "
                                       "'2024-02-29 13:45:10', 0.1 + 0.2, printf('%.5000c', 'L')), "
                                       "(2, 'Grüße 数据', 'n', X'00FF00', '1900-01-01', '1970-01-01 00:00:01', -1e300, "
                                       "''), "
                                       "(3, NULL, NULL, NULL, NULL, NULL, NULL, NULL)")),
              QString());
    // The blob has 200000 bytes and the long text 5000 characters, both far above 1000. The object
    // stays until the test ends, so the smaller limit applies to all writes and loads below.
    LongDataCap cap(1000); // the long text and the blob go through files
    auto source = ConnectLite(lite);
    auto middle = ConnectPg(pg);
    ASSERT_TRUE(middle->connected);
    const QString folder = testenv::NewFolder();
    ASSERT_EQ(WriteBag(source.get(), QStringLiteral("src"), folder + QStringLiteral("/a.dbag")), QString());
    TDataBag a;
    ASSERT_TRUE(a.Open(folder + QStringLiteral("/a.dbag")));
    QString error;
    ASSERT_TRUE(CreateAndLoad(a, middle.get(), QStringLiteral("copy one"), &error)) << error.toStdString();

    // The name is given as owner, dot and name without quotes. The space in "copy one" means that
    // the writer has to quote the two parts itself.
    ASSERT_EQ(WriteBag(middle.get(), QStringLiteral("public.copy one"), folder + QStringLiteral("/b.dbag")), QString());
    TDataBag b;
    ASSERT_TRUE(b.Open(folder + QStringLiteral("/b.dbag")));
    EXPECT_EQ(b.GetRowCount(), 3);
    // Goes back into the database it came from, so the original and the second copy can be read by
    // the same driver and compared without any adjustment.
    ASSERT_TRUE(CreateAndLoad(b, source.get(), QStringLiteral("copy two"), &error)) << error.toStdString();

    const QStringList original = Dump(lite.ConnectionString(), "SELECT * FROM src ORDER BY id");
    // The SQLite driver reads 0.1 + 0.2 with 15 digits (0.3, the double
    // 0.29999999999999999); the bag carried the double SQLite holds.
    QStringList exact = original;
    exact[0].replace(QStringLiteral("0.29999999999999999"), QStringLiteral("0.30000000000000004"));
    EXPECT_EQ(Dump(pg.ConnectionString(), "SELECT * FROM \"copy one\" ORDER BY id"), exact);
    EXPECT_EQ(Dump(lite.ConnectionString(), "SELECT * FROM \"copy two\" ORDER BY id"), original);
    // A double read from PostgreSQL travels as its shortest exact text.
    ASSERT_EQ(pg.Exec("UPDATE \"copy one\" SET ratio = 0.1::float8 + 0.2::float8 WHERE id = 1"), QString());
    ASSERT_EQ(WriteBag(middle.get(), QStringLiteral("public.copy one"), folder + QStringLiteral("/c.dbag")), QString());
    TDataBag c;
    ASSERT_TRUE(c.Open(folder + QStringLiteral("/c.dbag")));
    QStringList ratios;
    // Column 6, counted from 0, is ratio. Splitting at the bar works because none of the values
    // before it contains one.
    for (const QString &row : Values(c))
        ratios << row.section(QLatin1Char('|'), 6, 6);
    // PostgreSQL promises no row order without ORDER BY, and an updated row often comes back in
    // another place. In the sorted list the dollar sign comes before the minus sign and that
    // before the digit 0.
    ratios.sort();
    EXPECT_EQ(ratios, (QStringList{"$$$NULL$$$", "-1e+300", "0.30000000000000004"}));
}

TEST(DataBagRoundTrip, APostgresSerialTableIsMadeAgainFromItsOwnScript)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb from;
    // A second database lets the script make the table under its own name without meeting the
    // original.
    FreshPostgresDb to;
    ASSERT_TRUE(from.Ok() && to.Ok());
    ASSERT_EQ(from.Exec("CREATE TABLE orders (id serial PRIMARY KEY, item varchar(30) NOT NULL, at date)"), QString());
    ASSERT_EQ(from.Exec("INSERT INTO orders (item, at) VALUES ('a', '2020-01-02'), ('b', NULL)"), QString());
    auto source = ConnectPg(from);
    auto target = ConnectPg(to);
    const QString path = testenv::NewFolder() + QStringLiteral("/orders.dbag");
    ASSERT_EQ(WriteBag(source.get(), QStringLiteral("public.orders"), path), QString());
    TDataBag bag;
    ASSERT_TRUE(bag.Open(path));
    int statements = 0;
    QString results;
    const int ran = target->RunScriptToLog(bag.GetCreateScript(), &statements, &results, false);
    // Equal numbers mean that every statement of the script ran. A serial column needs a sequence
    // as well as the table, so it is not enough that some of them did.
    ASSERT_EQ(ran, statements) << bag.GetCreateScript().toStdString() << target->GetErrorListText(true).toStdString();
    ASSERT_TRUE(bag.LoadIntoTable({}, target.get(), QStringLiteral("public.orders"), false))
        << bag.GetLastError().toStdString();
    EXPECT_EQ(Dump(to.ConnectionString(), "SELECT * FROM orders ORDER BY id"),
              Dump(from.ConnectionString(), "SELECT * FROM orders ORDER BY id"));
}

TEST(DataBagRoundTrip, AHundredThousandRowsArriveWhole)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb lite;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok());
    ASSERT_EQ(lite.Exec("CREATE TABLE big (id INTEGER, label VARCHAR(30), amount DOUBLE)"), QString());
    // Label and amount are both computed from the id, so the target can be checked by a query on
    // itself, without comparing 100,000 rows one by one.
    ASSERT_EQ(lite.Exec("INSERT INTO big WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                        "SELECT i, 'row ' || i, i / 7.0 FROM n"),
              QString());
    auto source = ConnectLite(lite);
    auto target = ConnectPg(pg);
    const QString path = testenv::NewFolder() + QStringLiteral("/big.dbag");
    ASSERT_EQ(WriteBag(source.get(), QStringLiteral("big"), path), QString());
    TDataBag bag;
    ASSERT_TRUE(bag.Open(path));
    ASSERT_EQ(bag.GetRowCount(), 100000);
    QString error;
    ASSERT_TRUE(CreateAndLoad(bag, target.get(), QStringLiteral("big"), &error)) << error.toStdString();
    EXPECT_EQ(bag.GetRowsInserted(), 100000);
    // Each part catches another fault: the count lost rows, the sum (100000 * 100001 / 2 =
    // 5000050000) wrong ids, the distinct labels repeated rows, and the last part amounts that do
    // not belong to their id. The tolerance allows for the last digits of a double.
    EXPECT_EQ(odbctest::QueryScalar(pg.ConnectionString(),
                                    "SELECT count(*) || '/' || sum(id) || '/' || count(DISTINCT label) || '/' || "
                                    "sum(CASE WHEN abs(amount - id / 7.0::float8) < 1e-9 THEN 1 ELSE 0 END) FROM big"),
              QStringLiteral("100000/5000050000/100000/100000"));
}

// The bag's table name text and its CREATE script give owner and name apart;
// a source without owners whose name holds a dot keeps the whole name.
TEST(DataBagNames, OwnerAndNameAreSplitWhereTheCreateScriptSplitsThem)
{
    // The qualified text has no quotes, so "a.b" may be an owner and a name or a name with a dot.
    // The script has them and decides: [a.b] is one name without an owner, while "s.x"."we""ird.na
    // me" gives the owner s.x and the name we"ird.na me, with the doubled quote made single again.
    struct Case {
        const char *what;
        const char *qualified;
        const char *script;
        const char *owner;
        const char *name;
    } cases[] = {
        {"no dot", "emp", "CREATE TABLE emp (a int)", "", "emp"},
        {"a name with a dot and a quote, quoted whole", "we\"ird.na me", "CREATE TABLE \"we\"\"ird.na me\" (a int)", "",
         "we\"ird.na me"},
        {"a name with a dot in brackets", "a.b", "CREATE TABLE [a.b] (a int)", "", "a.b"},
        {"owner and name", "public.emp", "CREATE TABLE public.emp (a int)", "public", "emp"},
        {"owner and name quoted apart", "s.x.we\"ird.na me", "create table \"s.x\".\"we\"\"ird.na me\" (\r\n a int)",
         "s.x", "we\"ird.na me"},
        {"an owner and a dotted name", "public.a.b", "CREATE TABLE public.\"a.b\" (a int)", "public", "a.b"},
        {"no script: the first dot", "a.b", "", "a", "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TTableName got = SplitBagTableName(QString::fromUtf8(c.qualified), QString::fromUtf8(c.script));
        EXPECT_EQ(got.owner, QString::fromUtf8(c.owner));
        EXPECT_EQ(got.name, QString::fromUtf8(c.name));
    }
}

// Timestamps with time zone: a bag holds them as UTC times with "+00" and a
// mark on their column, and a load into PostgreSQL puts back the same
// instants whatever the session's zone (the hour a daylight-saving change
// repeats included). A bag without the mark (as older bags are) holds the
// writer's local times and still loads as it did: in the session's zone.
TEST(DataBagRoundTrip, TimestampsWithTimeZoneKeepTheirInstantAndOlderBagsReadAsBefore)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    // The setting becomes the default for sessions that begin after it, so it has to come before
    // the connections that write and load the bags.
    ASSERT_EQ(pg.Exec(QStringLiteral("ALTER DATABASE \"%1\" SET timezone TO 'Europe/Berlin'").arg(pg.Database())),
              QString());
    // Rows 1 and 2 show the same clock time in Berlin but lie an hour apart: 02:21:11 at +02 is
    // 00:21:11 UTC, at +01 it is 01:21:11 UTC. The offsets are written out, so the inserts do not
    // depend on the session's zone.
    ASSERT_EQ(pg.Exec("CREATE TABLE src (id int, tz timestamptz); INSERT INTO src VALUES "
                      "(1, '2007-10-28 02:21:11.00608+02'), (2, '2007-10-28 02:21:11.00608+01'), "
                      "(3, '2007-06-01 12:00:00+02'), (4, NULL)"),
              QString());
    const QString path = testenv::NewFolder() + QStringLiteral("/tz.dbag");
    {
        auto db = ConnectPg(pg);
        ASSERT_EQ(WriteBag(db.get(), QStringLiteral("public.src"), path), QString());
    }
    QByteArray file = ReadAll(path);
    // The two lines have different hours, which is what keeps the repeated hour apart; as local
    // times they would be the same text.
    EXPECT_TRUE(file.contains("{ts '2007-10-28 00:21:11.00608+00'}"));
    EXPECT_TRUE(file.contains("{ts '2007-10-28 01:21:11.00608+00'}"));
    const QStringList source = Dump(pg.ConnectionString(), "SELECT id, tz::text FROM src ORDER BY id");
    {
        auto db = ConnectPg(pg);
        TDataBag bag;
        ASSERT_TRUE(bag.Open(path));
        QString error;
        ASSERT_TRUE(CreateAndLoad(bag, db.get(), QStringLiteral("back"), &error)) << error.toStdString();
        EXPECT_EQ(Dump(pg.ConnectionString(), "SELECT id, tz::text FROM back ORDER BY id"), source);
        // The load's connection has its own zone again: a local time it
        // writes is a Berlin time.
        ASSERT_TRUE(db->ExecDirect(QStringLiteral("INSERT INTO back VALUES (5, '2007-06-01 12:00:00')")));
        db->CloseStatement();
        // If the load had left its session in UTC, the same text would have been stored as 12:00
        // UTC and would read here as 14:00:00+02.
        EXPECT_EQ(odbctest::QueryScalar(pg.ConnectionString(), "SELECT tz::text FROM back WHERE id = 5"),
                  QStringLiteral("2007-06-01 12:00:00+02"));
    }
    // The same bag as an older writer wrote it in that session: local times
    // without an offset, no mark.
    QList<RawField> raw = ParseRaw(file);
    for (RawField &f : raw) {
        // Numbers such as the counts have no text to change.
        if (!f.text)
            continue;
        if (f.bytes == "$$$UTC$$$")
            f.bytes = "futureUse";
        // Turns the UTC times back into Berlin clock times: 00:21:11 and 01:21:11 both become
        // 02:21:11, and 10:00 in June becomes 12:00. Rows 1 and 2 are the same text from here on.
        f.bytes.replace("00:21:11.00608+00", "02:21:11.00608").replace("01:21:11.00608+00", "02:21:11.00608")
            .replace("2007-06-01 10:00:00+00", "2007-06-01 12:00:00");
    }
    const QString old = testenv::NewFolder() + QStringLiteral("/old.dbag");
    ASSERT_TRUE(WriteAll(old, Serialize(raw)));
    auto db = ConnectPg(pg);
    TDataBag bag;
    ASSERT_TRUE(bag.Open(old)) << bag.GetLastError().toStdString();
    QString error;
    ASSERT_TRUE(CreateAndLoad(bag, db.get(), QStringLiteral("older"), &error)) << error.toStdString();
    // Row 1 comes back an hour later than it was, at +01 instead of +02, since nothing in the bag
    // tells the two hours apart and PostgreSQL takes the repeated time as standard time. The June
    // row is not ambiguous and keeps its instant.
    EXPECT_EQ(Dump(pg.ConnectionString(), "SELECT id, tz::text FROM older ORDER BY id"),
              (QStringList{"1 | 2007-10-28 02:21:11.00608+01", "2 | 2007-10-28 02:21:11.00608+01",
                           "3 | 2007-06-01 12:00:00+02", "4 | <NULL>"}));
}
