// The text-file export on real drivers: the file forms against golden files,
// values and names kept whole, NULL against the empty string, wide column
// counts, placeholders in the file name, statements without a result, and
// stops and failures in the middle of a result that leave the old file.
#include "transfer/textfileexport.h"

#include "transfer/expfmt.h"

#include "app/datetimeutil.h"
#include "app/msgmanager.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Gives a marker text when the file can't be opened, so a missing file never compares equal to an
// empty one. Tests that expect an empty export compare with QByteArray() and rely on this
// difference.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The path is built by joining string literals, so TABRIX_TEST_SOURCE_DIR must be defined as a
// quoted string for this to compile.
QString golden(const QString &name)
{
    return QStringLiteral(TABRIX_TEST_SOURCE_DIR "/tests/transfer/golden/") + name;
}

// The tests fill this by position, as in {separator, enclose, fixed, titles, nulls}. The last
// three fields are all bool, so reordering them or inserting another bool would still compile and
// silently change what the cases test. The defaults mean comma separated free form with a title
// line.
struct TextOptions {
    QString separator = QStringLiteral(",");
    QString enclose;
    bool fixed = false;
    bool titles = true;
    // When set, a database NULL is written as the word NULL. When clear, it looks the same in the
    // file as an empty string.
    bool nulls = false;
};

// One export run and what it told.
struct ExportRun {
    TTextExportResult result;
    // Read from disk after the run, so it shows what stands under the final name: the new export,
    // the file that was there before, or the "<missing>" marker.
    QByteArray bytes;
    QStringList log;
    // Pairs of kind and text in the order they were reported. Kind 1 carries the running counts
    // and the final count, kind 2 the closing text of a successful run.
    QList<QPair<int, QString>> progress;
};

// Runs one export from start to end and collects everything it reports. Without a file name each
// call gets a new folder, so runs can't see each other's output. The default stop token is empty,
// which means nothing asks the run to stop.
ExportRun RunExport(TDirectDB *db, const QString &sql, const TextOptions &o, const QString &fileName = QString(),
                    TTextFileExport::StopToken stop = {})
{
    const QString file =
        fileName.isEmpty() ? testenv::NewFolder(QStringLiteral("text")) + QStringLiteral("/out.txt") : fileName;
    TExpFmt format(QString(), '1');
    format.SetTextExport(QString(), QString(), QString(), file, o.separator, o.enclose, o.fixed, o.titles, sql,
                         o.nulls ? 1 : 0);
    ExportRun run;
    // Both callbacks write into run by reference. It is declared before the exporter and so
    // outlives it, an order that has to stay.
    TTextFileExport exporter(
        format, db, [&run](const QString &line) { run.log << line; },
        [&run](int kind, const QString &text) { run.progress.append({kind, text}); }, std::move(stop));
    run.result = exporter.Run();
    // Reads the name the exporter reports, not the one passed in, because placeholders in the name
    // may have been expanded. The exporter still exists here, so the file has to be complete when
    // Run() returns, not only when the exporter is destroyed.
    run.bytes = readBytes(run.result.fileName);
    return run;
}

// Counts line ends, so the title line is included and a line break inside a value would count as
// well.
int LineCount(const QByteArray &bytes) { return int(bytes.count("\r\n")); }

// Gives every test its own SQLite database with a small table t and an open connection. A fatal
// failure in SetUp keeps the test body from running, so the tests can use m_db without checking
// it.
class TextExportSqlite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each row serves a formatting rule: a CHAR(5) value that fills its column next to a value
        // with outer and inner blanks, a short value next to one holding quotes, and NULL next to
        // an empty string. Changing a row means changing the golden files too.
        for (const char *sql :
             {"create table t (id integer, c char(5), v varchar(20))",
              "insert into t values (1, 'ABCDE', '  x y  ')",
              "insert into t values (2, 'AB', 'he said \"hi\"')",
              "insert into t values (3, NULL, '')"})
            ASSERT_EQ(m_lite.Exec(QLatin1String(sql)), QString()) << sql;
        m_db = std::make_unique<TDirectDB>(nullptr, QStringLiteral("tester"), QString(), m_lite.Dsn(), true, false);
        ASSERT_TRUE(m_db->connected);
    }

    // Declared before m_db so that it is destroyed after it: the connection closes before its
    // database goes away.
    FreshSqliteDb m_lite;
    std::unique_ptr<TDirectDB> m_db;
};

TEST_F(TextExportSqlite, FileFormsMatchTheirGoldenFiles)
{
    struct Case {
        const char *golden;
        TextOptions options;
    };
    const QString q = QStringLiteral("\"");
    const Case cases[] = {
        // A tab token with blanks around it still is the token.
        {"text_tab.txt", {QStringLiteral(" {TAB} "), QString(), false, true, false}},
        // A token in lower case is no token: written as it stands.
        {"text_lowercase_token.txt", {QStringLiteral("{tab}"), QString(), false, true, false}},
        // Fixed columns with nothing between them; widths from display sizes and names.
        {"text_none_fixed.txt", {QStringLiteral("{NONE}"), QString(), true, true, false}},
        // The enclosure stands outside the width: CHAR(5) ABCDE in '"' stays whole.
        {"text_fixed_enclosed.txt", {QStringLiteral("{NONE}"), q, true, false, false}},
        // Free form: values trimmed, enclosing text inside a value doubled.
        {"text_enclosed_doubled.txt", {QStringLiteral(","), q, false, true, false}},
        // NULL is "NULL" only when it is one; the empty string stays empty.
        {"text_nulls.txt", {QStringLiteral(","), q, false, false, true}},
        {"text_nulls_off.txt", {QStringLiteral("{SPACE}"), QString(), false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        // The order by is needed because the output is compared byte for byte, and SQL promises no
        // row order without it.
        const ExportRun run = RunExport(m_db.get(), QStringLiteral("select id, c, v from t order by id"), c.options);
        ASSERT_TRUE(run.result.ok) << run.log.join(QLatin1Char('\n')).toStdString();
        // The title line is not counted: the result is 3 for the cases with titles and for those
        // without.
        EXPECT_EQ(run.result.rowsWritten, 3);
        EXPECT_EQ(run.bytes, readBytes(golden(QLatin1String(c.golden)))) << run.bytes.toStdString();
        EXPECT_TRUE(run.log.contains(QStringLiteral("Total number or rows transferred: 3")));
    }
}

TEST_F(TextExportSqlite, ValuesAndNamesAreWholeAndUtf8)
{
    // 5003 characters with a distinct ending, so a value cut at some buffer size loses the END and
    // is noticed.
    const QString longValue = QString(5000, QLatin1Char('x')) + QStringLiteral("END");
    const QString longName = QStringLiteral("a_column_name_that_is_far_longer_than_forty_nine_characters_in_all");
    // Mixes characters that take one, two, three and four bytes in UTF-8. The last one is also a
    // surrogate pair in UTF-16, so counting bytes, UTF-16 units or characters gives three
    // different lengths.
    const QString wide = QStringLiteral("Grüße 日本 \U0001F600");
    ASSERT_EQ(m_lite.Exec(QStringLiteral("create table w (%1 text, u varchar(12))").arg(longName)), QString());
    ASSERT_EQ(m_lite.Exec(QStringLiteral("insert into w values ('%1', '%2')").arg(longValue, wide)), QString());

    const ExportRun free = RunExport(m_db.get(), QStringLiteral("select * from w"), TextOptions{});
    ASSERT_TRUE(free.result.ok);
    const QByteArray expected = (longName + QStringLiteral(",u\r\n") + longValue + QLatin1Char(',') + wide
                                 + QStringLiteral("\r\n"))
                                    .toUtf8();
    EXPECT_EQ(free.bytes, expected);
    EXPECT_FALSE(free.bytes.startsWith("\xEF\xBB\xBF"));

    // Fixed form: the width counts characters, the emoji is one of them.
    const ExportRun fixed = RunExport(m_db.get(), QStringLiteral("select u from w"),
                                      TextOptions{QStringLiteral("{NONE}"), QString(), true, false, false});
    ASSERT_TRUE(fixed.result.ok);
    // Ten characters (eleven UTF-16 units) in a column twelve wide: two blanks.
    EXPECT_EQ(QString::fromUtf8(fixed.bytes), wide + QStringLiteral("  \r\n"));
}

TEST(TextExportFields, FieldFormingAndWidths)
{
    struct Case {
        QString value;
        QString enclose;
        bool fixed;
        int width;
        QString expected;
    };
    const QString q = QStringLiteral("\"");
    // Free form trims outer white space, fixed form keeps it: " a " in width 4 gains one blank at
    // the end. The width covers the value alone, so AB in width 6 becomes four characters with its
    // quotes plus four blanks, eight in all. An enclosing text of two characters is doubled as a
    // unit, which turns x''y into x''''y before it is enclosed.
    const Case cases[] = {
        {QStringLiteral(" \t a b \r\n"), q, false, 0, QStringLiteral("\"a b\"")},
        // The enclosing texts stand outside the width; blanks pad after them.
        {QStringLiteral("ABCDE"), q, true, 5, QStringLiteral("\"ABCDE\"")},
        {QStringLiteral("AB"), q, true, 6, QStringLiteral("\"AB\"    ")},
        {QStringLiteral("2020-01-15"), q, true, 10, QStringLiteral("\"2020-01-15\"")},
        {QStringLiteral("a\"b"), q, false, 0, QStringLiteral("\"a\"\"b\"")},
        {QStringLiteral("x''y"), QStringLiteral("''"), false, 0, QStringLiteral("''x''''y''")},
        {QStringLiteral(" a "), QString(), true, 4, QStringLiteral(" a  ")},
        {QStringLiteral("\u65E5"), QString(), true, 3, QStringLiteral("\u65E5  ")},
    };
    for (const Case &c : cases) {
        // Starts as true so that the check below proves FormatField clears the flag itself. The
        // cut cases further down start from false for the same reason.
        bool cut = true;
        EXPECT_EQ(TTextFileExport::FormatField(c.value, c.enclose, c.fixed, c.width, &cut), c.expected)
            << c.value.toStdString();
        EXPECT_FALSE(cut) << c.value.toStdString();
    }
    // A value wider than its column is cut (the closing text stays) and says so.
    bool cut = false;
    EXPECT_EQ(TTextFileExport::FormatField(QStringLiteral("ABCDEFG"), q, true, 5, &cut), QStringLiteral("\"ABCDE\""));
    EXPECT_TRUE(cut);
    cut = false;
    // Width 2 keeps both emoji, which are four UTF-16 units, and drops only the b. Counting units
    // would have kept just one emoji.
    EXPECT_EQ(TTextFileExport::FormatField(QStringLiteral("\U0001F600\U0001F600b"), QString(), true, 2, &cut),
              QStringLiteral("\U0001F600\U0001F600"));
    EXPECT_TRUE(cut);

    // The width is the larger of the column's display size and the length of its name, here 8 over
    // 3. It is capped at 2048, and a negative size leaves the name to decide, which gives 2 for
    // "ab".
    EXPECT_EQ(TTextFileExport::ColumnWidth(3, QStringLiteral("LONGNAME")), 8);
    EXPECT_EQ(TTextFileExport::ColumnWidth(100000, QStringLiteral("x")), 2048);
    EXPECT_EQ(TTextFileExport::ColumnWidth(-4, QStringLiteral("ab")), 2);
    // White space around a token is ignored when it is looked up, but a separator that is no token
    // keeps its blanks, as the next line shows.
    EXPECT_EQ(TTextFileExport::SeparatorFor(QStringLiteral("\t{SPACE} ")), QStringLiteral(" "));
    EXPECT_EQ(TTextFileExport::SeparatorFor(QStringLiteral(" ; ")), QStringLiteral(" ; "));
    // The parts are minutes, seconds and milliseconds without leading zeros: 125030 ms gives
    // 2:5.30. Minutes don't roll over into hours, so 75 minutes stay 75.
    EXPECT_EQ(TTextFileExport::ElapsedText(2 * 60000 + 5 * 1000 + 30), QStringLiteral("2:5.30"));
    EXPECT_EQ(TTextFileExport::ElapsedText(75 * 60000), QStringLiteral("75:0.0"));
}

// The fixed form of dates, a line break and (where the driver lets a value
// pass its declared size) a value wider than its column, byte for byte.
void CheckFixedFit(TDirectDB *db, const std::function<QString(const QString &)> &exec, const QString &lineBreak,
                   bool widerValue)
{
    // exec runs SQL on the database under test and returns an empty string on success. The
    // assertions here leave only this helper, not the calling test, so a caller that adds steps
    // after it must check for failure itself.
    ASSERT_EQ(exec(QStringLiteral("create table f (id integer, d date, v varchar(5))")), QString());
    // lineBreak is an SQL expression, not a literal, because the two databases name their
    // character function differently. The value becomes x, CR, LF, y: four characters, which fit
    // the width of five but still break the line layout.
    ASSERT_EQ(exec(QStringLiteral("insert into f values (1, '2020-01-15', 'ab'), (2, '2020-01-16', 'x' || %1 || 'y')")
                       .arg(lineBreak)),
              QString());
    if (widerValue) {
        ASSERT_EQ(exec(QStringLiteral("insert into f values (3, '2020-01-17', 'abcdefgh')")), QString());
    }
    const ExportRun run = RunExport(db, QStringLiteral("select d, v from f order by id"),
                                    TextOptions{QStringLiteral(","), QStringLiteral("\""), true, false, false});
    // Column v is five wide, so ab gets three blanks and the four characters around the line break
    // get one. The separator is still written between fixed columns, and the line break goes into
    // the file unchanged.
    QByteArray expected = "\"2020-01-15\",\"ab\"   \r\n\"2020-01-16\",\"x\r\ny\" \r\n";
    if (widerValue)
        expected += "\"2020-01-17\",\"abcde\"\r\n";
    EXPECT_EQ(run.bytes, expected) << run.bytes.toStdString();
    // A value that doesn't fit is reported, but its row is still written and counted.
    EXPECT_EQ(run.result.rowsWritten, widerValue ? 3 : 2);
    EXPECT_EQ(run.result.valuesNotFitting, widerValue ? 2 : 1);
    // The run counts as failed although the whole file was written and put in place, as the byte
    // comparison above shows. This differs from a stop or an SQL error, where the old file stays.
    EXPECT_FALSE(run.result.ok);
    const QString log = run.log.join(QLatin1Char('\n'));
    // Row and column numbers in the message start at 1, and the column is its place in the select
    // list: v is second there although it is third in the table.
    EXPECT_TRUE(log.contains(QStringLiteral("Error: row 2, column 2 (v): the value holds a line break")))
        << log.toStdString();
    if (widerValue) {
        EXPECT_TRUE(log.contains(QStringLiteral("Error: row 3, column 2 (v): the value of 8 characters is wider than "
                                                "the column's 5 and was cut to fit.")))
            << log.toStdString();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("Error: %1 value(s) did not fit the fixed-width layout")
                                 .arg(widerValue ? 2 : 1)));
}

TEST_F(TextExportSqlite, FixedWidthKeepsDatesWholeAndReportsWhatDoesNotFit)
{
    // SQLite doesn't enforce the length in varchar(5), so it stores all eight characters of
    // abcdefgh and the case of the wider value can be tested here.
    CheckFixedFit(m_db.get(), [&](const QString &sql) { return m_lite.Exec(sql); },
                  QStringLiteral("char(13) || char(10)"), true);
}

TEST_F(TextExportSqlite, ThreeHundredColumns)
{
    QStringList select, titles, values;
    for (int i = 1; i <= 300; ++i) {
        // arg() replaces both places of %1 at once, giving for example "17 as c17". Names and
        // values differ in this way, so a shifted or mixed up column shows in the comparison.
        select << QStringLiteral("%1 as c%1").arg(i);
        titles << QStringLiteral("c%1").arg(i);
        values << QString::number(i);
    }
    const ExportRun run = RunExport(m_db.get(), QStringLiteral("select ") + select.join(QLatin1Char(',')),
                                    TextOptions{QStringLiteral("{TAB}"), QString(), false, true, false});
    ASSERT_TRUE(run.result.ok);
    EXPECT_EQ(run.bytes,
              (titles.join(QLatin1Char('\t')) + QStringLiteral("\r\n") + values.join(QLatin1Char('\t'))
               + QStringLiteral("\r\n"))
                  .toUtf8());
}

TEST_F(TextExportSqlite, DatePlaceholderInTheFileNameIsExpandedAndRecorded)
{
    const QString folder = testenv::NewFolder(QStringLiteral("dated"));
    const QString pattern = folder + QStringLiteral("/rows_$CURRENT_DATE$.txt");
    // The name is expanded once before and once after the run, and either result is accepted
    // below, so the test also holds when the date changes at midnight in between.
    const QString before = ExpandDateTimePlaceholders(pattern);
    const ExportRun run = RunExport(m_db.get(), QStringLiteral("select id from t order by id"), TextOptions{}, pattern);
    const QString after = ExpandDateTimePlaceholders(pattern);
    ASSERT_TRUE(run.result.ok);
    EXPECT_FALSE(run.result.fileName.contains(QLatin1Char('$')));
    EXPECT_TRUE(run.result.fileName == before || run.result.fileName == after) << run.result.fileName.toStdString();
    EXPECT_EQ(run.bytes, QByteArray("id\r\n1\r\n2\r\n3\r\n"));
    // A successful export leaves the expanded file name in slot 1 of the message manager. That
    // object is shared by the whole process, so the slot has to be read before another export
    // runs.
    EXPECT_EQ(TMessageManager::GetInstance()->Slot(1), run.result.fileName);
}

TEST_F(TextExportSqlite, StatementsWithoutAResultWriteAnEmptyFileAndLogTheCount)
{
    struct Case {
        const char *sql;
        qint64 affected;
        QString logLine;
    };
    // The first update hits ids 1 and 2, the second matches no row. Zero affected rows has its own
    // message and is still a success.
    const Case cases[] = {
        {"update t set v = 'z' where id < 3", 2,
         QStringLiteral("This query did not return any data.\nHowever, 2 Row(s) were affected")},
        {"update t set v = 'z' where id > 100", 0,
         QStringLiteral("This command did not return data, and it did not return any rows")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const ExportRun run = RunExport(m_db.get(), QLatin1String(c.sql), TextOptions{});
        EXPECT_TRUE(run.result.ok);
        // Titles are on by default, yet nothing is written because there are no columns to name.
        // The file itself must exist, otherwise the "<missing>" marker would stand here.
        EXPECT_EQ(run.bytes, QByteArray());
        EXPECT_EQ(run.result.affectedRows, c.affected);
        EXPECT_TRUE(run.log.contains(c.logLine)) << run.log.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(TextExportSqlite, ProgressEveryHundredRowsAndTheClosingText)
{
    ASSERT_EQ(m_lite.Exec(QStringLiteral("create table n (i integer)")), QString());
    ASSERT_EQ(m_lite.Exec(QStringLiteral("create table d (x integer)")), QString());
    for (int x = 0; x < 10; ++x)
        ASSERT_EQ(m_lite.Exec(QStringLiteral("insert into d values (%1)").arg(x)), QString());
    // Joining the ten digits with themselves three times gives the numbers 0 to 999. The condition
    // keeps those below 250 and the + 1 shifts them to 1 to 250: digits 2, 4 and 9 give the last
    // row, 250.
    ASSERT_EQ(m_lite.Exec(QStringLiteral("insert into n select a.x * 100 + b.x * 10 + c.x + 1 from d a, d b, d c "
                                         "where a.x * 100 + b.x * 10 + c.x < 250")),
              QString());
    const ExportRun run = RunExport(m_db.get(), QStringLiteral("select i from n order by i"), TextOptions{});
    ASSERT_TRUE(run.result.ok);
    EXPECT_EQ(run.result.rowsWritten, 250);
    EXPECT_EQ(LineCount(run.bytes), 251);
    // Three running counts at 0, 100 and 200, then the final count, then the closing text. With
    // 250 rows the end falls between two hundreds, so a final count that merely repeated the last
    // step would show.
    ASSERT_EQ(run.progress.size(), 5);
    EXPECT_EQ(run.progress[0], qMakePair(1, QStringLiteral("Records exported so far: 0")));
    EXPECT_EQ(run.progress[1], qMakePair(1, QStringLiteral("Records exported so far: 100")));
    EXPECT_EQ(run.progress[2], qMakePair(1, QStringLiteral("Records exported so far: 200")));
    // The last count is the rows written, not the last hundred.
    EXPECT_EQ(run.progress[3], qMakePair(1, QStringLiteral("Records exported: 250")));
    EXPECT_EQ(run.progress[4].first, 2);
    // Elapsed time differs from run to run, so only its form is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Successfully exported 250 in \\d+:\\d+\\.\\d+ minutes\\.$"))
                    .match(run.progress[4].second)
                    .hasMatch())
        << run.progress[4].second.toStdString();
    EXPECT_EQ(run.log.last(), QStringLiteral("Total number or rows transferred: 250"));

    // A stop between rows fails and says so; the file it had is as it was.
    const QString kept = testenv::NewFolder(QStringLiteral("stopkeep")) + QStringLiteral("/out.txt");
    {
        QFile old(kept);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\r\n");
    }
    int asked = 0;
    // The token is asked before a row is written: calls 1 to 120 answer no and call 121 answers
    // yes, which leaves exactly 120 rows. Asking at a different rate would change the counts
    // expected below.
    const ExportRun stopped = RunExport(m_db.get(), QStringLiteral("select i from n order by i"),
                                        TextOptions{QStringLiteral(","), QString(), false, false, false}, kept,
                                        [&asked] { return ++asked > 120; });
    EXPECT_FALSE(stopped.result.ok);
    EXPECT_TRUE(stopped.result.stopped);
    EXPECT_FALSE(stopped.result.fileInPlace);
    EXPECT_EQ(stopped.result.rowsWritten, 120);
    // The 120 rows were written somewhere, but not under the final name: the earlier content is
    // still there.
    EXPECT_EQ(stopped.bytes, QByteArray("old\r\n"));
    EXPECT_TRUE(stopped.log.contains(QStringLiteral("Export stopped by the user after 120 rows")));
    EXPECT_TRUE(stopped.log.contains(QStringLiteral("The export did not end: ") + kept
                                     + QStringLiteral(" was left as it was.")));
    // Hidden files are listed too, so a working file left behind in the folder by the stopped run
    // would be found.
    EXPECT_EQ(QDir(QFileInfo(kept).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.txt"});
    // Kind 2 is kept for success, so a stopped run must not report a closing text.
    for (const auto &p : stopped.progress)
        EXPECT_EQ(p.first, 1);
}

TEST_F(TextExportSqlite, FailuresBeforeTheResult)
{
    const ExportRun badSql = RunExport(m_db.get(), QStringLiteral("select * from no_such_table"), TextOptions{});
    EXPECT_FALSE(badSql.result.ok);
    // The result carries the file name even when the statement fails, which is what makes this
    // check possible.
    EXPECT_FALSE(QFileInfo::exists(badSql.result.fileName)); // nothing is put in place
    EXPECT_TRUE(badSql.log.join(QLatin1Char('\n')).contains(QStringLiteral("no_such_table")));

    // The folder "missing" is never created, and the exporter is expected to report that instead
    // of creating it.
    const QString unwritable = testenv::NewFolder(QStringLiteral("nofolder")) + QStringLiteral("/missing/out.txt");
    const ExportRun noFile = RunExport(m_db.get(), QStringLiteral("select id from t"), TextOptions{}, unwritable);
    EXPECT_FALSE(noFile.result.ok);
    ASSERT_FALSE(noFile.log.isEmpty());
    // Must be the first log entry and name the full path. What follows the dash is left unchecked.
    EXPECT_TRUE(noFile.log.first().startsWith(QStringLiteral("Could not create export text file.") + unwritable
                                              + QStringLiteral(" - ")));
}

// Same idea as the SQLite fixture, for behaviour that needs a PostgreSQL server: errors in the
// middle of a result, several statements in one text, and warnings.
class TextExportPostgres : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        // Created here and not as a plain member, so that no database is set up before the
        // requirement check above has run.
        m_pg = std::make_unique<FreshPostgresDb>();
        ASSERT_TRUE(m_pg->Ok()) << m_pg->Error().toStdString();
        ASSERT_EQ(m_pg->Exec(QStringLiteral("create table t (id integer, v varchar(10))")), QString());
        ASSERT_EQ(m_pg->Exec(QStringLiteral("insert into t values (1, 'a'), (2, ''), (3, null)")), QString());
        m_db = std::make_unique<TDirectDB>(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")),
                                           QString(), m_pg->Dsn(), true, false);
        ASSERT_TRUE(m_db->connected);
    }

    // Declared before m_db so that the connection is destroyed first and the database after it.
    std::unique_ptr<FreshPostgresDb> m_pg;
    std::unique_ptr<TDirectDB> m_db;
};

TEST_F(TextExportPostgres, DivisionByZeroMidResultFailsAndLeavesTheOldFile)
{
    const QString file = testenv::NewFolder(QStringLiteral("divkeep")) + QStringLiteral("/out.txt");
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("last run\r\n");
    }
    // The divisor becomes zero at i = 2500, halfway through the 5000 rows, so the statement starts
    // well and fails while rows are being read.
    const ExportRun run =
        RunExport(m_db.get(), QStringLiteral("select i, 1 / (2500 - i) as q from generate_series(1, 5000) as g(i)"),
                  TextOptions{QStringLiteral(","), QString(), false, false, false}, file);
    EXPECT_FALSE(run.result.ok);
    // Only the bounds are fixed. At least one row must have been written, otherwise the failure
    // would not be in the middle of the result, and row 2500 can never arrive.
    EXPECT_GT(run.result.rowsWritten, 0);
    EXPECT_LT(run.result.rowsWritten, 2500);
    // The rows before the failure never take the place of the file the user had.
    EXPECT_EQ(run.bytes, QByteArray("last run\r\n"));
    EXPECT_TRUE(run.log.contains(QStringLiteral("The export did not end: ") + file
                                 + QStringLiteral(" was left as it was.")));
    EXPECT_TRUE(run.log.join(QLatin1Char('\n')).contains(QStringLiteral("division by zero")));
    for (const auto &p : run.progress)
        EXPECT_EQ(p.first, 1); // no closing text
}

TEST_F(TextExportPostgres, FixedWidthKeepsDatesWholeAndReportsWhatDoesNotFit)
{
    // PostgreSQL refuses to store eight characters in a varchar(5), so the wider value is left out
    // and only the line break is reported.
    CheckFixedFit(m_db.get(), [&](const QString &sql) { return m_pg->Exec(sql); }, QStringLiteral("chr(13) || chr(10)"),
                  false);
}

TEST_F(TextExportPostgres, FirstResultWithoutColumnsExportsTheNext)
{
    // The update yields a result without columns, which the exporter has to pass over to reach the
    // select. The b in the first row shows that the update really ran.
    const ExportRun run = RunExport(
        m_db.get(), QStringLiteral("update t set v = 'b' where id = 1; select id, v from t order by id"),
        TextOptions{QStringLiteral(","), QStringLiteral("'"), false, true, true});
    ASSERT_TRUE(run.result.ok) << run.log.join(QLatin1Char('\n')).toStdString();
    // The enclosing text goes around titles and the NULL word as well. Row 2 holds an empty string
    // and row 3 a NULL, and the two stay distinguishable.
    EXPECT_EQ(run.bytes, QByteArray("'id','v'\r\n'1','b'\r\n'2',''\r\n'3','NULL'\r\n"));
}

TEST_F(TextExportPostgres, UpdateWritesAnEmptyFileAndLogsTheCount)
{
    const ExportRun run = RunExport(m_db.get(), QStringLiteral("update t set v = 'c'"), TextOptions{});
    EXPECT_TRUE(run.result.ok);
    EXPECT_EQ(run.bytes, QByteArray());
    EXPECT_EQ(run.result.affectedRows, 3);
    EXPECT_TRUE(run.log.contains(QStringLiteral("This query did not return any data.\nHowever, 3 Row(s) were affected")));
}

TEST_F(TextExportPostgres, WarningOnExecutionIsSuccess)
{
    // The function raises a warning and still returns a value, so the driver has both a message
    // and a result to hand over. The export must not take the message for a failure.
    ASSERT_EQ(m_pg->Exec(QStringLiteral("create function warns() returns integer language plpgsql as "
                                        "$$ begin raise warning 'careful'; return 7; end $$")),
              QString());
    const ExportRun run = RunExport(m_db.get(), QStringLiteral("select warns() as w"), TextOptions{});
    ASSERT_TRUE(run.result.ok) << run.log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.bytes, QByteArray("w\r\n7\r\n"));
}

} // namespace
