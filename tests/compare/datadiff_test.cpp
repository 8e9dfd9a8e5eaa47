// The data comparison on real databases: SQLite against the test
// PostgreSQL server, one way and both ways, merged and looked up row by
// row; values, NULLs, numbers, date-times and Unicode texts; progress,
// stopping, failures and the pages written.
#include "compare/datadiff.h"

#include "app/tabrixconfig.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "settingsfixture.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The blank in the table name is deliberate: it forces quoting in the SQL and escaping in the
// links between report pages.
const char *const kSqliteCreate =
    "create table \"order lines\" (order_id integer, code varchar(20), qty integer, price numeric(10,2), "
    "shipped timestamp, note varchar(300), flag bit, primary key (order_id, code))";
// The same table except that flag is a smallint, because PostgreSQL does not accept the bare
// integers 0 and 1 that Insert writes into a bit column.
const char *const kPostgresCreate =
    "create table \"order lines\" (order_id integer, code varchar(20), qty integer, price numeric(10,2), "
    "shipped timestamp, note varchar(300), flag smallint, primary key (order_id, code))";

// Builds 300 characters, the full width of the note column. Two notes with different tails agree
// in their first 280 characters, so they differ only beyond the 255 characters that the report
// prints.
QString Note(QChar tail)
{
    return QString(280, QLatin1Char('n')) + QString(20, tail);
}

// One row for both databases. The code is raw text that Insert quotes itself, while the fields
// after it are pasted into the SQL unchanged and must bring their own quotes, or be NULL.
struct Row {
    int id;
    QString code;
    QString qty, price, shipped, note, flag; // SQL literals
};

// Doubles the quotes in the code, so O'Brien becomes 'O''Brien'. The six texts go into one arg
// call, which replaces them in a single pass, so a percent sign inside one of them is not taken
// for a placeholder.
QString Insert(const Row &r)
{
    QString code = r.code;
    code.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("insert into \"order lines\" values (%1, '%2', %3, %4, %5, %6, %7)")
        .arg(r.id)
        .arg(code, r.qty, r.price, r.shipped, r.note, r.flag);
}

// A: 8 rows; B: 7 rows. Equal: 3; changed: 3; only in A: 2; only in B: 1.
void Fill(const FreshSqliteDb &a, const FreshPostgresDb &b)
{
    // One timestamp for the rows that are not about time, so that shipped never adds a difference
    // of its own to them.
    const QString ts = QStringLiteral("'2024-01-02 10:00:00'");
    const QList<Row> common = {
        {1, "O'Brien", "2", "5", ts, "NULL", "1"},
        {1, QStringLiteral("Ärger"), "3", "7.5", ts, "'x'", "0"},
    };
    for (const Row &r : common) {
        // An empty string from Exec means success. ASSERT_EQ needs a function that returns void,
        // and a failure here leaves Fill but not the test that called it.
        ASSERT_EQ(a.Exec(Insert(r)), QString());
        Row rb = r;
        // Only the O'Brien row is changed: A gets 5 and B gets 5.00, which must still count as
        // equal numbers. The other row is inserted identically on both sides.
        if (rb.price == "5")
            rb.price = "5.00";
        ASSERT_EQ(b.Exec(Insert(rb)), QString());
    }
    // Equal only within a second.
    ASSERT_EQ(a.Exec(Insert({2, "plain", "1", "1.25", "'2024-01-03 08:00:00'", "NULL", "NULL"})), QString());
    // Half a second later than in A. It is equal under the 1000 ms tolerance from SetUp, and
    // becomes a fourth changed row when a test sets the tolerance to 0.
    ASSERT_EQ(b.Exec(Insert({2, "plain", "1", "1.25", "'2024-01-03 08:00:00.5'", "NULL", "NULL"})), QString());
    // Changed.
    ASSERT_EQ(a.Exec(Insert({3, "a", "1", "1", ts, "'same'", "NULL"})), QString());
    // Two columns differ here: qty is 1 against 2, and flag is NULL against 0. The row still
    // counts once as partially matched.
    ASSERT_EQ(b.Exec(Insert({3, "a", "2", "1", ts, "'same'", "0"})), QString());
    ASSERT_EQ(a.Exec(Insert({3, "b", "1", "1", ts, QStringLiteral("'日本'"), "1"})), QString());
    // Only the note differs, in characters outside Latin-1, so a comparison or a page that lost
    // Unicode would show up here.
    ASSERT_EQ(b.Exec(Insert({3, "b", "1", "1", ts, QStringLiteral("'中国'"), "1"})), QString());
    ASSERT_EQ(a.Exec(Insert({3, "c", "1", "1", ts, "'" + Note('A') + "'", "1"})), QString());
    // The notes part after character 280, so the comparison has to read the whole value although
    // the page prints both sides cut to the same text.
    ASSERT_EQ(b.Exec(Insert({3, "c", "1", "1", ts, "'" + Note('B') + "'", "1"})), QString());
    // Only on one side.
    ASSERT_EQ(a.Exec(Insert({4, "<b>", "1", "1", ts, "NULL", "1"})), QString());
    ASSERT_EQ(a.Exec(Insert({4, "z", "1", "1", ts, "NULL", "1"})), QString());
    // A run from A to B does not count this row. It appears as the one missing record when the
    // sides are exchanged.
    ASSERT_EQ(b.Exec(Insert({5, "only b", "1", "1", ts, "NULL", "1"})), QString());
}

// A file that cannot be opened yields a marker with its name instead of an empty string, so a
// failed expectation that prints the page shows which file was missing.
QString ReadPage(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing ") + file + QLatin1Char('>');
    return QString::fromUtf8(f.readAll());
}

// The page without the line that names the time it was made.
QString Stable(const QString &page)
{
    QStringList lines = page.split(QStringLiteral("\r\n"));
    // The time line is the only one that may differ between two runs over the same data.
    // Everything else has to match exactly.
    lines.removeIf([](const QString &l) { return l.startsWith(QStringLiteral("<p><b>Report generated on:")); });
    return lines.join(QStringLiteral("\r\n"));
}

// Builds one fragment that spans three table rows, line breaks included, so a single contains call
// checks the labels, the numbers and their order together. A change to this part of the report's
// markup has to be repeated here.
QString Counts(qint64 total, qint64 partial, qint64 missing)
{
    return QStringLiteral("Total records: </td><td>%1</td></tr>\r\n<tr><td>Number of records that partially "
                          "matched: </td><td>%2</td></tr>\r\n<tr><td>Number of records not found at all: </td><td>%3")
        .arg(total)
        .arg(partial)
        .arg(missing);
}

// Gives each test a time tolerance, an output folder and the folder of the report assets. Engine
// then builds a connected differentiator on two databases that the test owns, so these must
// outlive the engine.
class DataDiffTest : public SettingsFileTest
{
protected:
    void SetUp() override
    {
        SettingsFileTest::SetUp();
        // Timestamps up to a second apart count as equal by default in these tests. The
        // half-second row written by Fill depends on this value.
        TabrixConfiguration::Instance()->WriteValue(QStringLiteral("MilliSecVarianceInDataDiff"),
                                                    QStringLiteral("1000"));
        folder = testenv::NewFolder(QStringLiteral("diff"));
        // This is set on the class, not on an engine, so it has to be in place before a report is
        // run. The tests later look for the assets next to the report.
        TGenericDifferentiator::SetAssetFolder(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/resources/report"));
    }
    void TearDown() override { SettingsFileTest::TearDown(); }

    // An engine on A (SQLite) and B (PostgreSQL) with the one pair.
    std::unique_ptr<TDataDifferentiator> Engine(const FreshSqliteDb &a, const FreshPostgresDb &b)
    {
        // EXPECT is used throughout this helper because ASSERT cannot be used in a function that
        // returns a value. After a failure the engine is still returned, with the failure already
        // recorded.
        auto engine = std::make_unique<TDataDifferentiator>();
        QString error;
        EXPECT_TRUE(engine->Connect(a.Dsn(), b.Dsn(), QString(), QString(), QString(), QString(), QString(),
                                    QString(), &error))
            << error.toStdString();
        engine->nickNameA = QStringLiteral("Lite");
        engine->nickNameB = QStringLiteral("Pg");
        // The names of the other pages derive from this one: report.htm leads to Areport.htm,
        // Breport.htm and pair pages that start with ln_report_htm.
        engine->outputFileName = folder + QStringLiteral("/report.htm");
        TDFTableHolder pair;
        pair.selected = true;
        pair.fullTableName = QStringLiteral("order lines");
        pair.fullTableNameB = QStringLiteral("public.order lines");
        EXPECT_TRUE(engine->FillTableFields(pair)) << engine->LastError().toStdString();
        // The list stores a copy of the pair, so the fields have to be filled in before this line.
        // Later changes must go through GetTablePairs.
        engine->GetTablePairs() << pair;
        return engine;
    }

    QString folder;
};

} // namespace

TEST_F(DataDiffTest, OrderLinesOneWayAndBothWays)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb a;
    FreshPostgresDb b;
    ASSERT_TRUE(b.Ok()) << b.Error().toStdString();
    ASSERT_EQ(a.Exec(QString::fromLatin1(kSqliteCreate)), QString());
    ASSERT_EQ(b.Exec(QString::fromLatin1(kPostgresCreate)), QString());
    Fill(a, b);
    auto engine = Engine(a, b);
    // A reference into the engine's own list, so the counts read below are those of the latest
    // run.
    const TDFTableHolder &pair = engine->GetTablePairs().first();
    ASSERT_EQ(pair.fields.size(), 7);
    // The two key columns, order_id and code, were found from the primary key without the test
    // marking them.
    EXPECT_EQ(pair.CountSelectedKeyFields(), 2);

    // One way, one page.
    ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
    // The 8 rows of A are 3 equal, 3 changed and 2 missing in B. The row that exists only in B
    // plays no part in this direction.
    EXPECT_EQ(pair.totalRecords, 8);
    EXPECT_EQ(pair.partiallyMatched, 3);
    EXPECT_EQ(pair.notFound, 2);
    const QString page = ReadPage(engine->outputFileName);
    EXPECT_TRUE(page.contains(Counts(8, 3, 2))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("charset=utf-8")));
    // The key text is an SQL condition with quotes around the value, so both the quotes and the
    // angle brackets must arrive escaped.
    EXPECT_TRUE(page.contains(QStringLiteral("&#39;&lt;b&gt;&#39;"))) << "the key text of the row only in A";
    EXPECT_FALSE(page.contains(QStringLiteral("'<b>'")));
    EXPECT_TRUE(page.contains(QStringLiteral("日本"))) << "texts stay Unicode";
    EXPECT_TRUE(page.contains(QStringLiteral("中国")));
    // One match for A's note and one for B's. Each 300-character note is cut to 255 characters,
    // all of them the letter n, before the suffix.
    EXPECT_EQ(page.count(QString(255, QLatin1Char('n')) + QStringLiteral(" (Truncated)")), 2);
    EXPECT_TRUE(page.contains(QStringLiteral("<td class=\"odd\">$$NULL$$</td>"))
                || page.contains(QStringLiteral("$$NULL$$</td>")))
        << "flag NULL against 0 differs";
    // The key text would show the name with its quote doubled and escaped. Its absence proves that
    // the row was not listed as a difference.
    EXPECT_FALSE(page.contains(QStringLiteral("O&#39;&#39;Brien"))) << "5 and 5.00, NULL and NULL are equal";
    const QString expectedPages = folder + QStringLiteral("/ln_report_htmorder lines_b.htm");
    // The pair page belongs to the multiple-file mode, which is still off here.
    EXPECT_FALSE(QFileInfo::exists(expectedPages));
    for (const QString &asset : TGenericDifferentiator::ReportAssetNames())
        EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + asset)) << asset.toStdString();

    // The same run again writes the same page.
    ASSERT_TRUE(engine->RunReport());
    // Running twice on one engine also shows that counts and results start afresh and do not add
    // up.
    EXPECT_EQ(Stable(ReadPage(engine->outputFileName)), Stable(page));

    // Both ways, one page per pair: the frameset, the pivot pages, the pair pages.
    engine->bothDb = true;
    engine->generateReportInMultipleFiles = true;
    // For the second direction the engine exchanges its two sides and runs the same comparison
    // again, which is why the nicknames are checked afterwards.
    ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
    EXPECT_EQ(engine->nickNameA, QStringLiteral("Lite")) << "the sides are exchanged back";
    const QString frames = ReadPage(engine->outputFileName);
    EXPECT_TRUE(frames.contains(QStringLiteral("<frame src=\"Areport.htm\"")));
    EXPECT_TRUE(frames.contains(QStringLiteral("<frame src=\"Breport.htm\"")));
    const QString pivotA = ReadPage(folder + QStringLiteral("/Areport.htm"));
    const QString pivotB = ReadPage(folder + QStringLiteral("/Breport.htm"));
    // The link has the blank encoded as %20, while the file on disk keeps a real blank, as the
    // ReadPage calls below show. The suffix names the side compared against: A's pivot page links
    // to the _b page.
    EXPECT_TRUE(pivotA.contains(QStringLiteral("href=\"ln_report_htmorder%20lines_b.htm\""))) << pivotA.toStdString();
    EXPECT_TRUE(pivotB.contains(QStringLiteral("href=\"ln_report_htmorder%20lines_a.htm\""))) << pivotB.toStdString();
    EXPECT_TRUE(pivotB.contains(QStringLiteral("Comparing data in Pg with Lite")));
    const QString pairB = ReadPage(folder + QStringLiteral("/ln_report_htmorder lines_b.htm"));
    const QString pairA = ReadPage(folder + QStringLiteral("/ln_report_htmorder lines_a.htm"));
    EXPECT_TRUE(pairB.contains(Counts(8, 3, 2))) << pairB.left(3000).toStdString();
    // Seen from B there are 7 rows: 3 equal, the same 3 changed, and 1 missing in A.
    EXPECT_TRUE(pairA.contains(Counts(7, 3, 1))) << pairA.left(3000).toStdString();

    // Without the millisecond tolerance the +500 ms row differs as well.
    TabrixConfiguration::Instance()->WriteValue(QStringLiteral("MilliSecVarianceInDataDiff"), QStringLiteral("0"));
    // Back to one direction, so that the counts left in the pair are those of A against B and not
    // those of an exchanged run.
    engine->bothDb = false;
    ASSERT_TRUE(engine->RunReport());
    // The three changed rows plus the row with code "plain", whose timestamps are 500 ms apart.
    EXPECT_EQ(engine->GetTablePairs().first().partiallyMatched, 4);

    // Without a key every selected column is the key: changed rows are missing rows.
    TabrixConfiguration::Instance()->WriteValue(QStringLiteral("MilliSecVarianceInDataDiff"), QStringLiteral("1000"));
    // The loop needs a non-const reference, since it edits the fields in the engine's own list.
    // The database keeps its primary key; only the comparison forgets it.
    for (TDFTableField &f : engine->GetTablePairs().first().fields)
        f.isPk = false;
    // Both ways of finding the partner row must give the same counts, so the same expectations run
    // for each.
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "looked up" : "merged");
        engine->SetForceLookup(force);
        ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
        const TDFTableHolder &p = engine->GetTablePairs().first();
        // With every column in the key, a row is either found whole or not at all, so no column is
        // left to differ.
        EXPECT_EQ(p.partiallyMatched, 0);
        // Of 8 rows only O'Brien and Ärger are found. The tolerance is 1000 ms again, but it does
        // not help a timestamp that is part of the key.
        EXPECT_EQ(p.notFound, 6) << "three changed, two only in A, and the row half a second apart";
    }
}

// Merged and looked-up runs find the same differences; a side whose rows
// come in an order the engine does not share is looked up row by row.
TEST_F(DataDiffTest, MergeAndLookupAgreeWhateverTheCollation)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb a;
    FreshPostgresDb b;
    ASSERT_TRUE(b.Ok()) << b.Error().toStdString();
    ASSERT_EQ(a.Exec(QStringLiteral("create table words (w varchar(20) primary key, n integer)")), QString());
    // The ICU root collation sorts apple, Ärger, Banana, zebra. SQLite compares bytes by default
    // and gives Banana, apple, zebra, Ärger. Walking both sides in step would therefore pair the
    // wrong rows.
    ASSERT_EQ(b.Exec(QStringLiteral("create table words (w varchar(20) collate \"und-x-icu\" primary key, n integer)")),
              QString());
    const QStringList words = {"apple", "Banana", QStringLiteral("Ärger"), "zebra"};
    for (int i = 0; i < words.size(); ++i) {
        ASSERT_EQ(a.Exec(QStringLiteral("insert into words values ('%1', %2)").arg(words.at(i)).arg(i)), QString());
        if (i != 3) { // zebra only in A; Banana changed
            // The number is the word's index, except for Banana: index 1 in A but 9 in B, which
            // makes it the one changed row.
            ASSERT_EQ(b.Exec(QStringLiteral("insert into words values ('%1', %2)").arg(words.at(i)).arg(i == 1 ? 9 : i)),
                      QString());
        }
    }
    // This row must not appear in the results, because the comparison runs only from A to B.
    ASSERT_EQ(b.Exec(QStringLiteral("insert into words values ('Zoo', 1)")), QString());

    TDataDifferentiator engine;
    ASSERT_TRUE(engine.Connect(a.Dsn(), b.Dsn(), {}, {}, {}, {}, {}, {}, nullptr));
    TDFTableHolder pair;
    pair.selected = true;
    pair.fullTableName = QStringLiteral("words");
    pair.fullTableNameB = QStringLiteral("public.words");
    ASSERT_TRUE(engine.FillTableFields(pair));
    // Runs one comparison and returns each difference as its status and key text. The list is
    // sorted, so two runs can be compared whatever order they found the rows in.
    auto keysOf = [&](bool force, bool *merged) {
        engine.SetForceLookup(force);
        qint64 rows = 0;
        EXPECT_TRUE(engine.CompareTable(pair, &rows, false)) << engine.LastError().toStdString();
        // All 4 words of A are counted in either mode, whether or not they have a partner in B.
        EXPECT_EQ(rows, 4);
        *merged = engine.LastCompareMerged();
        QStringList keys;
        for (const TDFResultRecord &r : engine.Results())
            keys << QString::number(r.status) + QLatin1Char(' ') + r.keyText;
        keys.sort();
        return keys;
    };
    // Starts as true so that the false expected below must come from the comparison itself.
    bool merged = true;
    const QStringList lookedUp = keysOf(true, &merged);
    EXPECT_FALSE(merged);
    // Status 1 marks a row found with other values, and status 2 a row that was not found.
    EXPECT_EQ(lookedUp, (QStringList{"1 \"w\" = 'Banana'", "2 \"w\" = 'zebra'"}));
    // Merging is allowed this time, but the engine has to fall back by itself and reach the same
    // result.
    EXPECT_EQ(keysOf(false, &merged), lookedUp);
    EXPECT_FALSE(merged) << "the ICU order is not the engine's: the pair is looked up";
}

// Values of each kind: NULL equals only NULL; numbers compare exactly by
// their digits; texts as Unicode.
TEST_F(DataDiffTest, ValueComparisonCases)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb a;
    FreshPostgresDb b;
    ASSERT_TRUE(b.Ok()) << b.Error().toStdString();
    ASSERT_EQ(a.Exec(QStringLiteral("create table v (id integer primary key, n numeric(30,2), t varchar(20))")),
              QString());
    ASSERT_EQ(b.Exec(QStringLiteral("create table v (id integer primary key, n numeric(30,2), t varchar(20))")),
              QString());
    // Each case becomes one row per side, written as SQL literals. The large pair shows why digits
    // matter: 9007199254740993 is 2^53 + 1, which a double cannot hold, so converted to doubles
    // both numbers would become 9007199254740992 and look equal.
    struct Case {
        const char *name;
        const char *nA, *tA, *nB, *tB;
        const char *differing; // the columns found different, "" for none
    } cases[] = {
        {"equal numbers of other scale", "5", "'a'", "5.00", "'a'", ""},
        {"the old not-a-number marker is a number", "-334455.5", "'a'", "-334455.50", "'a'", ""},
        {"beyond double precision", "9007199254740993", "'a'", "9007199254740992", "'a'", "n"},
        {"NULL and NULL", "NULL", "NULL", "NULL", "NULL", ""},
        {"NULL and zero", "NULL", "'a'", "0", "'a'", "n"},
        {"NULL and empty text", "1", "NULL", "1", "''", "t"},
        {"trailing blanks", "1", "'x  '", "1", "'x'", ""},
        {"letter case", "1", "'x'", "1", "'X'", "t"},
        {"Unicode beyond Latin-1", "1", "'Ω'", "1", "'Ώ'", "t"},
    };
    // The ids run from 1 in the order of the cases. The id is the only link from a result back to
    // its case, so the checking loop must count the same way.
    int id = 0;
    for (const Case &c : cases) {
        ++id;
        // The texts are decoded as UTF-8 because one case holds Greek letters. The numbers are
        // plain ASCII.
        ASSERT_EQ(a.Exec(QStringLiteral("insert into v values (%1, %2, %3)").arg(id).arg(c.nA, QString::fromUtf8(c.tA))),
                  QString());
        ASSERT_EQ(b.Exec(QStringLiteral("insert into v values (%1, %2, %3)").arg(id).arg(c.nB, QString::fromUtf8(c.tB))),
                  QString());
    }
    TDataDifferentiator engine;
    ASSERT_TRUE(engine.Connect(a.Dsn(), b.Dsn(), {}, {}, {}, {}, {}, {}, nullptr));
    TDFTableHolder pair;
    pair.selected = true;
    pair.fullTableName = QStringLiteral("v");
    pair.fullTableNameB = QStringLiteral("public.v");
    ASSERT_TRUE(engine.FillTableFields(pair));
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "looked up" : "merged");
        engine.SetForceLookup(force);
        qint64 rows = 0;
        ASSERT_TRUE(engine.CompareTable(pair, &rows, false)) << engine.LastError().toStdString();
        // After the insert loop id holds the last number used, which is the number of cases.
        EXPECT_EQ(rows, id);
        // Maps the key text of each reported row to the names of its differing columns, joined by
        // commas. Rows that were equal have no entry.
        QMap<QString, QString> found;
        for (const TDFResultRecord &r : engine.Results()) {
            QStringList names;
            for (const TDFDetailResultRecord &d : r.details)
                names << d.name;
            found[r.keyText] = names.join(QLatin1Char(','));
        }
        int n = 0;
        for (const Case &c : cases) {
            ++n;
            SCOPED_TRACE(c.name);
            // For an equal row value() finds no entry and returns an empty string, which matches
            // the empty text in the case.
            EXPECT_EQ(found.value(QStringLiteral("\"id\" = %1").arg(n)), QString::fromLatin1(c.differing));
        }
    }
}

// Progress texts, a B table that is gone, a stop half-way and a report
// name that is empty.
TEST_F(DataDiffTest, ProgressStopAndFailures)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshSqliteDb a;
    FreshPostgresDb b;
    ASSERT_TRUE(b.Ok()) << b.Error().toStdString();
    ASSERT_EQ(a.Exec(QString::fromLatin1(kSqliteCreate)), QString());
    ASSERT_EQ(b.Exec(QString::fromLatin1(kPostgresCreate)), QString());
    // 350 rows against an empty table in B. That is enough for the progress text to pass 200 and
    // still leave rows unread when the stop comes.
    for (int i = 0; i < 350; ++i)
        ASSERT_EQ(a.Exec(Insert({i, "k", "1", "1", "NULL", "NULL", "1"})), QString());
    auto engine = Engine(a, b);

    QList<QPair<int, QString>> seen;
    // The stop is requested from inside the progress callback, while the comparison is running, so
    // the row at which it takes effect is predictable.
    engine->SetProgressSink([&](int kind, const QString &text) {
        seen.append({kind, text});
        if (text == QLatin1String("Records processed so far: 200"))
            engine->RequestStop();
    });
    ASSERT_TRUE(engine->RunReport()) << "a stop is no failure: " << engine->LastError().toStdString();
    // Guards the four at() calls below, which need an index that exists.
    ASSERT_GE(seen.size(), 4);
    // Kind 1 carries the step being worked on, and kind 2 the running record count, which is
    // reported every 100 rows.
    EXPECT_EQ(seen.at(0), qMakePair(1, QStringLiteral("Preparing test...")));
    EXPECT_EQ(seen.at(1), qMakePair(1, QStringLiteral("Processing records from: order lines in Lite")));
    EXPECT_EQ(seen.at(2), qMakePair(2, QStringLiteral("Records processed so far: 0")));
    EXPECT_EQ(seen.at(3), qMakePair(2, QStringLiteral("Records processed so far: 100")));
    // The stop at 200 takes effect before the next row is counted, so the total is 200 and not
    // 350.
    EXPECT_EQ(engine->GetTablePairs().first().totalRecords, 200) << "the rows so far are counted";
    EXPECT_FALSE(QFileInfo::exists(engine->outputFileName)) << "a stopped run writes no report";

    // A stop in the second direction: the sides are exchanged back.
    engine->bothDb = true;
    // This replaces the first sink, so nothing stops the run at 200 any more and the first
    // direction can finish. The text ends in "in Pg" only once the sides have been exchanged.
    engine->SetProgressSink([&](int, const QString &text) {
        if (text.endsWith(QLatin1String(" in Pg")))
            engine->RequestStop();
    });
    ASSERT_TRUE(engine->RunReport()) << engine->LastError().toStdString();
    EXPECT_EQ(engine->nickNameA, QStringLiteral("Lite"));
    // The connections must be exchanged back together with the nicknames, or later runs would read
    // the wrong database under the right name.
    EXPECT_EQ(engine->ConnectionA()->DataSource(), a.Dsn());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Breport.htm")));
    // No partly written file may remain after a stop. QDir::Hidden is needed because names that
    // start with a dot are otherwise left out of the list.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
    engine->bothDb = false;

    // B's table is gone: the run fails and names it.
    engine->SetProgressSink({});
    ASSERT_EQ(b.Exec(QStringLiteral("drop table \"order lines\"")), QString());
    EXPECT_FALSE(engine->RunReport());
    EXPECT_TRUE(engine->LastError().contains(QStringLiteral("order lines"))) << engine->LastError().toStdString();

    engine->outputFileName.clear();
    // The table is still missing at this point, yet the error is about the blank name.
    EXPECT_FALSE(engine->RunReport());
    EXPECT_TRUE(engine->LastError().contains(QStringLiteral("Output file name is blank")));

    // A connection that fails names the data source, never a password.
    QString error;
    // The arguments go in pairs for A and B: data sources, users, passwords, plugins. The user and
    // password here thus belong to the unreachable side B.
    EXPECT_FALSE(engine->Connect(a.Dsn(), QStringLiteral("no_such_dsn"), {}, QStringLiteral("u"), {},
                                 QStringLiteral("Secret-77"), {}, {}, &error));
    // Comparing the whole message, not a part of it, is what proves that the password is absent.
    EXPECT_EQ(error, QStringLiteral("Connection to no_such_dsn failed."));
}
