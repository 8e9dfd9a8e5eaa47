// The per-connection log file and the statements run into it as text tables.
#include "dbaccess/dbtestsupport.h"
#include "app/msgmanager.h"
#include "debuglogcapture.h"

#include <QFile>

// Runs statements through connections that write to a log file and compares the file with the
// expected text, down to padding and line ends. A test takes a new path, opens a connection on it
// and reads the file back, often while the log is still open, so each line has to reach the file
// at once.
class ConnectionLogDb : public DriverTest
{
protected:
    // Each call makes a new folder, so two calls in one test give two separate files although the
    // file name is the same.
    QString NewLogPath() const { return testenv::NewFolder(QStringLiteral("log")) + QStringLiteral("/conn.log"); }
    std::unique_ptr<TDirectDB> OpenWithLog(const QString &path) const
    {
        return std::make_unique<TDirectDB>(User(), QString(), Dsn(), path);
    }
};

TEST_P(ConnectionLogDb, OpeningTheLogCreatesOrAppendsAndBlanksOpenNothing)
{
    const QString path = NewLogPath();
    {
        // The inner block destroys the QFile, which flushes and closes it, before the connection
        // opens the same path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier line\r\n");
    }
    auto db = OpenWithLog(path);
    ASSERT_TRUE(db->connected);
    EXPECT_TRUE(db->HasLogFile());
    db->WriteLog(QStringLiteral("next line"));
    // The old line is still there, so opening appends. The log is still open here, so a line kept
    // back in a buffer would be absent.
    EXPECT_EQ(ReadFileText(path), QStringLiteral("earlier line\r\nnext line\r\n"));

    db->CloseLogFile();
    db->WriteLog(QStringLiteral("dropped"));
    // A path of blanks counts as no path. A real path is accepted with blanks around it, as the
    // next open shows.
    db->OpenLogFile(QStringLiteral("   "));
    EXPECT_FALSE(db->HasLogFile());
    const QString fresh = NewLogPath();
    db->OpenLogFile(QStringLiteral("  ") + fresh + QStringLiteral(" "));
    EXPECT_TRUE(db->HasLogFile());
    db->WriteLog(QStringLiteral("x"));
    EXPECT_EQ(ReadFileText(fresh), QStringLiteral("x\r\n"));
    // The first file is unchanged: the line written while no log was open was dropped without an
    // error, and the later one went to the new file only.
    EXPECT_EQ(ReadFileText(path), QStringLiteral("earlier line\r\nnext line\r\n"));
}

TEST_P(ConnectionLogDb, AFailingLogFileIsToldOnceAndNamedAtItsClose)
{
    DebugLogCapture debug;
    // Every write to /dev/full fails: no space left on the device.
    auto db = OpenWithLog(QStringLiteral("/dev/full"));
    // Opening this device succeeds, and the failure comes with the first write. That is why no
    // error is set until WriteLog has run.
    ASSERT_TRUE(db->HasLogFile());
    EXPECT_EQ(db->LogFileError(), QString());
    db->WriteLog(QStringLiteral("first line"));
    EXPECT_FALSE(db->LogFileError().isEmpty());
    EXPECT_TRUE(db->ExecuteToLog(QStringLiteral("select 1 as one"))); // the statement itself succeeded
    // Closing returns the reason kept since the first failed write, so a caller who checks only at
    // the end still learns of it.
    const QString reason = db->CloseLogFile();
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(db->HasLogFile());
    // Both the line and the statement's output failed to be written, yet the message appears once.
    EXPECT_EQ(debug.Text().count(QStringLiteral("Error writing to /dev/full")), 1) << debug.Text().toStdString();
    // A file that takes every line closes without a word.
    const QString path = NewLogPath();
    db->OpenLogFile(path);
    db->WriteLog(QStringLiteral("x"));
    // The empty answer also shows that the error of the previous log file was not carried over to
    // this one.
    EXPECT_EQ(db->CloseLogFile(), QString());
    EXPECT_EQ(ReadFileText(path), QStringLiteral("x\r\n"));
}

TEST_P(ConnectionLogDb, SelectIsWrittenAsATextTable)
{
    ASSERT_EQ(Exec(QStringLiteral("create table p(id integer, name varchar(8), note varchar(800))")), QString());
    // Row 2 has a note of 700 characters, longer than the 512 a column may take. Row 3 has letters
    // outside ASCII and an empty text, and row 4 has the word NULL beside a real NULL.
    ASSERT_EQ(Exec(QStringLiteral("insert into p values (1, 'alpha', 'x'), (2, NULL, '%1'), (3, 'Grüße', ''), "
                                  "(4, 'NULL', NULL)")
                       .arg(QString(700, 'n'))),
              QString());
    const QString path = NewLogPath();
    auto db = OpenWithLog(path);
    ASSERT_TRUE(db->ExecuteToLog(QStringLiteral("select id, name, note from p order by id")));
    const QStringList lines = ReadFileText(path).split(QStringLiteral("\r\n"));
    // Header, dashes, four rows, a blank line, the count and another blank line make nine; the
    // split adds an empty piece after the last line end.
    ASSERT_GE(lines.size(), 10);
    // Widths: the display sizes, cut to 512; names shorter than their width are padded.
    const int idWidth = lines[1].indexOf(QLatin1Char(' '));
    // Drivers may report different display sizes for an integer, so the width is taken from the
    // dashes: 11 of them put the first space at index 11. It must be at least 2 for the heading
    // "id" to fit.
    ASSERT_GT(idWidth, 1);
    EXPECT_EQ(lines[0].left(idWidth + 1), QStringLiteral("id").leftJustified(idWidth) + QLatin1Char(' '));
    EXPECT_EQ(lines[0].mid(idWidth + 1, 9), QStringLiteral("name     "));
    // The name column has its declared 8 characters, while the note column is declared with 800
    // and cut to 512.
    EXPECT_EQ(lines[1], QString(idWidth, '-') + QStringLiteral(" -------- ") + QString(512, '-') + QLatin1Char(' '));
    EXPECT_EQ(lines[2], QStringLiteral("1").leftJustified(idWidth) + QStringLiteral(" alpha    ")
                            + QStringLiteral("x").leftJustified(512) + QLatin1Char(' '));
    // NULL and longer values: "NULL", values cut to 511 characters and fitted to the width.
    EXPECT_EQ(lines[3], QStringLiteral("2").leftJustified(idWidth) + QStringLiteral(" NULL     ")
                            + QString(511, 'n') + QStringLiteral("  "));
    // Padding counts characters and not UTF-8 bytes: the five letters get three blanks to fill 8,
    // and the separator makes 9.
    EXPECT_EQ(lines[4].mid(idWidth + 1, 9), QStringLiteral("Grüße    "));
    // An empty text is written empty, not as NULL.
    EXPECT_EQ(lines[4].mid(idWidth + 10), QString(513, QLatin1Char(' ')));
    // The text 'NULL' as it stands, beside a NULL.
    EXPECT_EQ(lines[5], QStringLiteral("4").leftJustified(idWidth) + QStringLiteral(" NULL     ")
                            + QStringLiteral("NULL").leftJustified(512) + QLatin1Char(' '));
    EXPECT_EQ(lines[6], QStringLiteral(" "));
    EXPECT_EQ(lines[7], QStringLiteral("4 Row(s) affected "));
    EXPECT_EQ(lines[8], QStringLiteral(" "));
}

TEST_P(ConnectionLogDb, StatementsWithoutResultsWriteTheirOutcome)
{
    ASSERT_EQ(Exec(QStringLiteral("create table q(a integer)")), QString());
    const QString path = NewLogPath();
    auto db = OpenWithLog(path);
    EXPECT_TRUE(db->ExecuteToLog(QStringLiteral("insert into q values (1)")));
    EXPECT_TRUE(db->ExecuteToLog(QStringLiteral("insert into q values (2)")));
    EXPECT_TRUE(db->ExecuteToLog(QStringLiteral("update q set a = a + 1")));
    EXPECT_TRUE(db->ExecuteToLog(QStringLiteral("update q set a = 0 where a > 100")));
    // The inserts leave 1 and 2, and the first update changes both rows. The second finds nothing
    // above 100, and a count of zero is written as the longer sentence instead of "0 Row(s)
    // affected".
    EXPECT_EQ(ReadFileText(path), QStringLiteral("1 Row(s) affected \r\n1 Row(s) affected \r\n2 Row(s) affected \r\n"
                                                 "This command did not return data, and it did not return any rows\r\n"));
}

TEST_P(ConnectionLogDb, FailingStatementWritesItsErrorAndFails)
{
    const QString path = NewLogPath();
    auto db = OpenWithLog(path);
    EXPECT_FALSE(db->ExecuteToLog(QStringLiteral("select * from no_such_table")));
    const QString text = ReadFileText(path);
    // The error is the first text in the file, so no heading was written for a statement that gave
    // no result.
    EXPECT_TRUE(text.startsWith(QStringLiteral("SQL Error State:"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\n")));
    // The statement handle is usable again.
    EXPECT_TRUE(db->ExecuteToLog(QStringLiteral("select 1 as one")));
}

TEST_P(ConnectionLogDb, ManyColumnsAreWritten)
{
    QStringList columns;
    for (int i = 1; i <= 300; ++i)
        columns << QStringLiteral("%1 as c%1").arg(i);
    const QString path = NewLogPath();
    auto db = OpenWithLog(path);
    ASSERT_TRUE(db->ExecuteToLog(QStringLiteral("select ") + columns.join(QStringLiteral(", "))));
    const QStringList lines = ReadFileText(path).split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 3);
    // Splitting at blanks gives 300 names only if no two neighbouring columns run together.
    EXPECT_EQ(lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), 300);
    EXPECT_EQ(lines[2].split(QLatin1Char(' '), Qt::SkipEmptyParts).last(), QStringLiteral("300"));
}

TEST_P(ConnectionLogDb, ErrorWhileFetchingFailsTheStatement)
{
    // The fifth row cannot be computed; the rows before it are written.
    const QString sql = IsPostgres()
        ? QStringLiteral("select 10 / (5 - i) as v from generate_series(1, 8) as g(i)")
        : QStringLiteral("with recursive g(i) as (select 1 union all select i + 1 from g where i < 8) "
                         "select case when i < 5 then i else abs(-9223372036854775807 - 1) end as v from g");
    const QString path = NewLogPath();
    auto db = OpenWithLog(path);
    // On PostgreSQL the first four rows are 2, 3, 5 and 10, and the fifth divides by zero. The
    // other query takes the absolute value of the smallest 64-bit integer, whose positive
    // counterpart does not fit.
    EXPECT_FALSE(db->ExecuteToLog(sql));
    const QString text = ReadFileText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("SQL Error State:"))) << text.toStdString();
    // A failed fetch must not pass for the end of the rows: a count here would present a partial
    // result as complete.
    EXPECT_FALSE(text.contains(QStringLiteral("Row(s) affected"))) << text.toStdString();
}

TEST_P(ConnectionLogDb, ScriptResultTextHasOneCharacterPerStatement)
{
    ASSERT_EQ(Exec(QStringLiteral("create table s(a integer)")), QString());
    const QString script = QStringLiteral("insert into s values (1)\r\nGO\r\nselect * from missing_table\r\nGO\r\n"
                                          "insert into s values (2)\r\nGO\r\n");
    auto db = OpenWithLog(NewLogPath());
    int count = 0;
    QString result;
    // With false as the last argument the script goes on after an error. Three statements ran, the
    // middle one failed, and the return value counts the 2 that succeeded.
    EXPECT_EQ(db->RunScriptToLog(script, &count, &result, false), 2);
    EXPECT_EQ(result, QStringLiteral("101"));
    EXPECT_EQ(count, 3);

    result.clear();
    // With true it stops at the first failure. The failed statement is included in the count of 2
    // but adds no character to the result text.
    EXPECT_EQ(db->RunScriptToLog(script, &count, &result, true), 1);
    EXPECT_EQ(result, QStringLiteral("1"));
    EXPECT_EQ(count, 2);
    db.reset();
    // The first run inserted two rows, and the second inserted one before it stopped, so 2 + 1 =
    // 3.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from s")), QStringLiteral("3"));
}

TEST_P(ConnectionLogDb, MessageLogGetsEachStatementAndItsRowCount)
{
    TMessageManager *messages = TMessageManager::GetInstance();
    messages->Clear();
    // The message manager is shared by the whole process. The test clears it before capturing and
    // switches capturing off before the checks.
    messages->SetCapturing(true);
    auto db = OpenWithLog(NewLogPath());
    db->ExecuteToLog(QStringLiteral("select 1 as a\nunion all select 2"));
    const QString log = messages->GetLog();
    messages->SetCapturing(false);
    // The line break in the statement is written as a blank, which keeps each query on one line of
    // the message log.
    EXPECT_TRUE(log.contains(QStringLiteral("Executing Query: select 1 as a union all select 2"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("2 Row(s) affected"))) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConnectionLogDb, AllTestDrivers(),
                         DriverName);
