// The Script Execution Wizard driven through its controls.
#include "automation/ui/frmscripter.h"
#include "app/datafolder.h"
#include "boxes.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "testenv.h"
#include "ui/snapshot.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
// Returns the full path, so callers can pass it straight to the window. The folder must already
// exist. A file of the same name is replaced, because WriteOnly truncates it, and the handle
// closes as f leaves scope, so the text is on disk before a caller uses the path.
QString Write(const QString &folder, const QString &name, const QByteArray &text)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// The data folder is a private program folder holding "LocalConfig.txt", so
// the run logs go to its "logs" folder.
class PrivateDataFolder
{
public:
    PrivateDataFolder() : folder(testenv::NewFolder(QStringLiteral("scripterbin")))
    {
        Write(folder, "LocalConfig.txt", "");
        // The override takes a program path, not a folder, so a last component is appended. No
        // such file is created; what counts is the folder part, beside which the run test expects
        // "logs".
        SetProgramPathOverride(folder + QStringLiteral("/tabrix"));
    }
    // An empty path withdraws the override. An instance therefore has to outlive every window
    // whose run should log here, which is why the tests declare it first: locals are destroyed in
    // reverse order.
    ~PrivateDataFolder() { SetProgramPathOverride(QString()); }
    const QString folder;
};

// A window's picture for a look: written beside the test's files, and copied
// into TABRIX_KEEP_PNG_DIR when that is set.
void KeepPng(QWidget *widget, const QString &name)
{
    const QString png = testenv::NewFolder(QStringLiteral("png")) + QLatin1Char('/') + name;
    EXPECT_TRUE(SaveWidgetPng(widget, png)) << name.toStdString();
    // QFile::copy does not overwrite an existing target, so a picture kept from an earlier run
    // stays as it was until it is removed from that folder.
    if (qEnvironmentVariableIsSet("TABRIX_KEEP_PNG_DIR"))
        QFile::copy(png, qEnvironmentVariable("TABRIX_KEEP_PNG_DIR") + QLatin1Char('/') + name);
}

// The elapsed time the closing question reports.
QString ElapsedOf(const QString &question)
{
    // The pattern is anchored at the start and needs the sentence about the log file behind the
    // time, so "Query execution completed in X. A log file has been saved to ..." yields "X". Any
    // other text gives an empty string, which the caller has to test for before using it.
    static const QRegularExpression elapsed(QStringLiteral("^Query execution completed in (.+)\\. A log file has been saved to "));
    return elapsed.match(question).captured(1);
}
} // namespace

TEST(Scripter, DroppedFilesAndARun)
{
    BoxRecorder boxes;
    FreshSqliteDb db;
    TDirectDB connection(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), db.ConnectionString(), true, false);
    ASSERT_TRUE(connection.connected);
    const QString folder = testenv::NewFolder(QStringLiteral("scripter"));
    // The capital extension checks that the file type is matched without regard to case: this file
    // must be listed with no question asked. It holds two statements, split at the GO line.
    const QString upper = Write(folder, "A.SQL", "create table s1(id integer)\r\nGO\r\ninsert into s1 values (1)\r\n");
    // The second statement reads a table that does not exist, which supplies the one error counted
    // below.
    const QString text = Write(folder, "b.txt", "insert into s1 values (2)\r\nGO\r\nselect * from nope\r\n");
    const QString skipped = Write(folder, "c.txt", "insert into s1 values (3)\r\n");

    TfrmScripter w;
    w.SetConnection(&connection);
    EXPECT_EQ(w.lblTotalFiles->text(), QStringLiteral("No files have been added"));
    boxes.QueueAnswer(0); // b.txt: yes
    boxes.QueueAnswer(1); // c.txt: no
    // Four paths give two questions and two list entries: A.SQL is taken silently, b.txt is asked
    // about and accepted, c.txt is asked about and declined, and missing.sql is left out without a
    // question. The answers have to be queued beforehand because the boxes are raised during this
    // call.
    w.AddDroppedFiles({upper, text, skipped, folder + QStringLiteral("/missing.sql")});
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests().first().text,
              QStringLiteral("File ") + text + QStringLiteral(" is not a valid script file for Tabrix. Would you still like to open it?"));
    ASSERT_EQ(w.lstFiles->count(), 2);
    EXPECT_EQ(w.lblTotalFiles->text(), QStringLiteral("2"));

    // Yes to the log on a desktop where nothing opens it: a box says so and
    // names the log.
    boxes.QueueAnswer(0);
    {
        testenv::DesktopWithoutHandlers desktop;
        w.btnExecute->click();
    }
    // The launcher's failure is told once it has ended.
    QElapsedTimer waited;
    waited.start();
    // Four boxes are due in total: two from the drop, the closing question and the report that
    // nothing opened the log. The last arrives after the click has returned, so events must be
    // pumped here. The 20 second limit turns a box that never comes into a failed assertion below
    // instead of a hang.
    while (boxes.Count() < 4 && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(w.btnExecute->text(), QStringLiteral("E&xecute"));
    // The three successes are the create and the insert from A.SQL plus the insert from b.txt; the
    // select on the missing table is the single error.
    EXPECT_EQ(w.lblSuccessCount->text(), QStringLiteral("3"));
    EXPECT_EQ(w.lblErrorCount->text(), QStringLiteral("1"));
    EXPECT_TRUE(w.btnClose->isEnabled());
    // This has to be an ASSERT, since the lines below index into the recorded requests. Index 2 is
    // the closing question, behind the two questions from the drop.
    ASSERT_EQ(boxes.Count(), 4);
    const QString question = boxes.Requests().at(2).text;
    EXPECT_TRUE(question.startsWith(QStringLiteral("Query execution completed in ")));
    EXPECT_TRUE(question.contains(w.LastLogPath()));
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("No application on this desktop could open the "
                                                                        "file\r\n")
                                                         + w.LastLogPath() + QStringLiteral("\r\n")))
        << boxes.Requests().last().text.toStdString();
    // Two rows, from A.SQL and b.txt. A count of 3 would mean the declined c.txt had been run as
    // well.
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("select count(*) from s1")), QStringLiteral("2"));
}

// Abort during a statement that would run for a minute: the statement is
// cancelled at the server, the rest of the list does not run, the log says so,
// and the window is free again at once.
TEST(Scripter, AbortCancelsTheRunningStatement)
{
    TABRIX_REQUIRE_POSTGRES();
    BoxRecorder boxes;
    FreshPostgresDb db;
    ASSERT_TRUE(db.Ok()) << db.Error().toStdString();
    TDirectDB connection(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), db.ConnectionString(), true, false);
    ASSERT_TRUE(connection.connected);
    const QString folder = testenv::NewFolder(QStringLiteral("scripter"));
    // The abort should land in the middle record: the create has succeeded by then, the sleep is
    // cancelled, and the insert behind it must not run. The second file checks that the abort ends
    // the whole list and not just the current file.
    const QString slow = Write(folder, "slow.sql", "create table s2(id integer)\r\nGO\r\nselect pg_sleep(60)\r\nGO\r\n"
                                                   "insert into s2 values (1)\r\n");
    const QString later = Write(folder, "later.sql", "insert into s2 values (2)\r\n");

    TfrmScripter w;
    w.SetConnection(&connection);
    w.AddDroppedFiles({slow, later});
    ASSERT_EQ(w.lstFiles->count(), 2);
    bool busyDuringRun = false;
    bool closeRefused = false;
    // The timer must be armed before the click below, because that click returns only when the run
    // is over. The lambda runs inside it, from the events handled during the run. After 1.5
    // seconds the create should be done and the 60 second sleep under way.
    QTimer::singleShot(1500, &w, [&] {
        busyDuringRun = connection.IsBusy() && w.Running();
        // Closing is attempted while the statement runs. The run must still be going afterwards,
        // so that the click below is what ends it.
        w.reject();
        closeRefused = w.Running();
        EXPECT_EQ(w.btnExecute->text(), QStringLiteral("&Abort"));
        // The same button starts and aborts a run; its caption, checked just above, tells which of
        // the two a click will do.
        w.btnExecute->click();
    });
    boxes.QueueAnswer(1); // do not open the log
    QElapsedTimer clock;
    clock.start();
    w.btnExecute->click();
    // The limit lies between the abort at 1.5 seconds and the full sleep of 60, so a run that
    // merely waited for the statement to finish fails here.
    EXPECT_LT(clock.elapsed(), 30000) << "the sleeping statement was not cancelled";
    EXPECT_TRUE(busyDuringRun) << "the run holds the connection";
    EXPECT_TRUE(closeRefused);
    EXPECT_FALSE(w.Running());
    EXPECT_FALSE(connection.IsBusy());
    // Only the create counts as a success and only the cancelled sleep as an error. The two
    // inserts that were not reached appear in neither counter.
    EXPECT_EQ(w.lblSuccessCount->text(), QStringLiteral("1"));
    EXPECT_EQ(w.lblErrorCount->text(), QStringLiteral("1"));
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("select count(*) from s2")), QStringLiteral("0"));
    QFile log(w.LastLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    // The log is UTF-16, so the byte count is halved to get the number of code units.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Operation aborted upon user's request"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("select pg_sleep(60)")));
    EXPECT_FALSE(text.contains(QStringLiteral("later.sql")));
    // The connection still serves.
    EXPECT_TRUE(connection.ExecuteToLog(QStringLiteral("select 1")));
}

// The run's edge cases through the window: each run's log, read byte for byte
// as UTF-16LE without a byte-order mark, equals its golden text with the
// elapsed time the window reported; the log lies in the data folder's "logs"
// folder under the run's start stamp.
TEST(Scripter, RunLogsOfTheEdgeCases)
{
    const PrivateDataFolder data;
    FreshSqliteDb db;
    TDirectDB connection(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), db.ConnectionString(), true, false);
    ASSERT_TRUE(connection.connected);
    const QString folder = testenv::NewFolder(QStringLiteral("scripter"));
    const QString setup = Write(folder, "setup.sql", "create table e1(id integer)\r\n");
    const QString one = Write(folder, "one.sql", "insert into e1 values (1)\r\nGO\r\ninsert into e1 values (2)\r\n");
    const QString gone = Write(folder, "gone.sql", "insert into e1 values (99)\r\n");
    const QString three = Write(folder, "three.qwb", "insert into e1 values (3)\r\n");
    const QString comments = Write(folder, "comments.sql", "-- a comment only\r\nGO\r\n/* a block\r\n */\r\nGO\r\n  \r\nGO\r\n");
    const QString failing = Write(folder, "failing.sql", "insert into e1 values (4)\r\nGO\r\nselect * from missing_e1 -- why\r\n");
    {
        // The table is created through a window of its own, in a scope that ends before the cases
        // start. Its recorder is gone by then, so the closing question of this run does not show
        // up in the box counts of the cases.
        TfrmScripter w;
        w.SetConnection(&connection);
        BoxRecorder boxes;
        w.AddDroppedFiles({setup});
        boxes.QueueAnswer(1); // do not open the log
        w.btnExecute->click();
    }

    // One run of the window. The cases share one database and run in array order, so the expected
    // row counts build on each other: 3 after the first case (1, 2 and 3 inserted), unchanged by
    // the next two, 5 after three.qwb runs twice, 6 after the failing file's first insert. Moving
    // or adding a case changes the counts behind it.
    struct Case {
        const char *name;
        QStringList files;
        QString log;       // golden; "@E@" is the elapsed time, "@ERROR@" the driver's text
        int successes;
        int failures;
        QString rows;      // select count(*) from e1 afterwards
    };
    // The counts are filled in per case with arg(), while "@E@" stays until the run has reported
    // its time. Since arg() is applied to this text alone, a percent sign in a file path joined to
    // it is not touched.
    const QString summary = QString(56, '-') + QStringLiteral("\r\nProcessing completed in @E@. Success count: %1 - Failure count: %2\r\n")
                            + QString(56, '-') + QStringLiteral("\r\n");
    // The goldens show what reaches a log: unreadable files, skipped empty records and errors, but
    // no line for a statement that succeeds. Records are numbered from 1 within the file, so the
    // select behind one GO is record 2, and its trailing comment is logged with it.
    const Case cases[] = {
        {"the second of three files cannot be read", {one, gone, three},
         QStringLiteral("Unable to read from ") + gone + QStringLiteral("\r\n") + summary.arg(3).arg(0), 3, 0,
         QStringLiteral("3")},
        {"only comments and terminators", {comments},
         QStringLiteral("Skipping record number 1. It refers to an empty string\r\n"
                        "Skipping record number 2. It refers to an empty string\r\n"
                        "Skipping record number 3. It refers to an empty string\r\n")
             + summary.arg(0).arg(0),
         0, 0, QStringLiteral("3")},
        {"an empty list", {}, summary.arg(0).arg(0), 0, 0, QStringLiteral("3")},
        {"the same file twice", {three, three}, summary.arg(2).arg(0), 2, 0, QStringLiteral("5")},
        {"a failing statement", {failing},
         QStringLiteral("------------ Record # 2 generated an error ------------ \r\nSQL String: \r\n"
                        "select * from missing_e1 -- why\r\n\r\nError: @ERROR@\r\n\r\n")
             + summary.arg(1).arg(1),
         1, 1, QStringLiteral("6")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoxRecorder boxes;
        TfrmScripter w;
        w.SetConnection(&connection);
        w.AddDroppedFiles(c.files);
        EXPECT_EQ(boxes.Count(), 0) << "\".sql\" and \".qwb\" files are taken without a question";
        ASSERT_EQ(w.lstFiles->count(), c.files.size());
        // The file can be deleted only after the drop, because a path that is already missing is
        // not listed at all.
        if (c.files.contains(gone))
            QFile::remove(gone); // listed, then gone before the run
        boxes.QueueAnswer(1); // do not open the log
        w.btnExecute->click();
        // The closing question is the only box, even when a file cannot be read or a statement
        // fails; those are reported in the log and the counters.
        ASSERT_EQ(boxes.Count(), 1);
        const QString question = boxes.Requests().first().text;
        const QString elapsed = ElapsedOf(question);
        ASSERT_FALSE(elapsed.isEmpty()) << question.toStdString();
        EXPECT_TRUE(question.endsWith(QStringLiteral(". A log file has been saved to ") + w.LastLogPath()
                                      + QStringLiteral(". Would you like to see the log?")));
        EXPECT_EQ(QFileInfo(w.LastLogPath()).absolutePath(), QDir(data.folder + QStringLiteral("/logs")).absolutePath());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^SW-\\d{5,8}_\\d{1,2}_\\d{1,2}_\\d{1,2}_\\d{1,3}\\.txt$"))
                        .match(QFileInfo(w.LastLogPath()).fileName())
                        .hasMatch())
            << w.LastLogPath().toStdString();
        QFile file(w.LastLogPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        // A byte-order mark would be consumed by fromUtf16 and so go unnoticed in this text, which
        // is why the raw bytes are compared as well further down.
        QString log = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2);
        const qsizetype error = log.indexOf(QStringLiteral("Error: "));
        if (error >= 0) {
            // Seven is the length of "Error: ". The driver's text runs from there to the first
            // blank line. Its wording depends on the driver, so it is checked only for the table's
            // name and then replaced by the golden's placeholder.
            const qsizetype start = error + 7;
            const qsizetype end = log.indexOf(QStringLiteral("\r\n\r\n"), start);
            ASSERT_GT(end, start) << "the driver's error text is missing";
            EXPECT_TRUE(log.mid(start, end - start).contains(QStringLiteral("missing_e1"))) << log.toStdString();
            log.replace(start, end - start, QStringLiteral("@ERROR@"));
        }
        QString golden = c.log;
        golden.replace(QStringLiteral("@E@"), elapsed);
        EXPECT_EQ(log, golden);
        // With an error in the log the bytes cannot be compared, as the golden holds a placeholder
        // where the file holds the driver's text.
        if (error < 0) {
            // Byte for byte: UTF-16LE, no byte-order mark in front.
            const QByteArray bytes(reinterpret_cast<const char *>(golden.utf16()), golden.size() * 2);
            EXPECT_EQ(raw, bytes);
        }
        EXPECT_EQ(w.lblSuccessCount->text(), QString::number(c.successes));
        EXPECT_EQ(w.lblErrorCount->text(), QString::number(c.failures));
        EXPECT_EQ(w.lblTotalFiles->text(), QString::number(c.files.size()));
        // Both bars must end at 100 in each case, including the empty list, where there is nothing
        // to divide the progress by.
        EXPECT_EQ(w.pgrAllFiles->value(), 100);
        EXPECT_EQ(w.pgrCurrentFile->value(), 100);
        EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("select count(*) from e1")), c.rows);
        // The case is picked by its name, so renaming it in the table above ends the picture
        // without failing the test.
        if (QLatin1String(c.name) == QLatin1String("a failing statement"))
            KeepPng(&w, QStringLiteral("scripter-after-run.png"));
    }
}

// A logs folder that cannot be made stops the run before anything runs,
// with the error box; the window stays usable.
TEST(Scripter, LogsFolderThatCannotBeMade)
{
    const PrivateDataFolder data;
    // A plain file takes the name "logs", so a folder of that name cannot be created. This has to
    // be in place before the click.
    Write(data.folder, "logs", "a file where the folder should be");
    FreshSqliteDb db;
    TDirectDB connection(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), db.ConnectionString(), true, false);
    ASSERT_TRUE(connection.connected);
    const QString folder = testenv::NewFolder(QStringLiteral("scripter"));
    const QString script = Write(folder, "a.sql", "create table l1(id integer)\r\n");
    BoxRecorder boxes;
    TfrmScripter w;
    w.SetConnection(&connection);
    w.AddDroppedFiles({script});
    w.btnExecute->click();
    // No answer is queued, because the error box should be the only one: a run that does not start
    // asks no closing question.
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Requests().first().kind, BoxKind::Error);
    EXPECT_EQ(boxes.Requests().first().text, QStringLiteral("Unable to create ") + data.folder + QStringLiteral("/logs for logging"));
    EXPECT_TRUE(w.LastLogPath().isEmpty());
    // The script would have created l1, so its absence from SQLite's own catalogue shows that the
    // statement was not sent.
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("select count(*) from sqlite_master where name = 'l1'")),
              QStringLiteral("0"));
    EXPECT_EQ(w.btnExecute->text(), QStringLiteral("E&xecute"));
    EXPECT_TRUE(w.btnClose->isEnabled());
    EXPECT_TRUE(w.lstFiles->isEnabled());
}
