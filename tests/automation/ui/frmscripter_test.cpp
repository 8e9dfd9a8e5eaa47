// The Script Execution Wizard driven through its controls.
#include "automation/ui/frmscripter.h"
#include "boxes.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "testenv.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {
QString Write(const QString &folder, const QString &name, const QByteArray &text)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}
} // namespace

TEST(Scripter, DroppedFilesAndARun)
{
    BoxRecorder boxes;
    FreshSqliteDb db;
    TDirectDB connection(nullptr, QStringLiteral("-1"), QStringLiteral("-1"), db.ConnectionString(), true, false);
    ASSERT_TRUE(connection.connected);
    const QString folder = testenv::NewFolder(QStringLiteral("scripter"));
    const QString upper = Write(folder, "A.SQL", "create table s1(id integer)\r\nGO\r\ninsert into s1 values (1)\r\n");
    const QString text = Write(folder, "b.txt", "insert into s1 values (2)\r\nGO\r\nselect * from nope\r\n");
    const QString skipped = Write(folder, "c.txt", "insert into s1 values (3)\r\n");

    TfrmScripter w;
    w.SetConnection(&connection);
    EXPECT_EQ(w.lblTotalFiles->text(), QStringLiteral("No files have been added"));
    boxes.QueueAnswer(0); // b.txt: yes
    boxes.QueueAnswer(1); // c.txt: no
    w.AddDroppedFiles({upper, text, skipped, folder + QStringLiteral("/missing.sql")});
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests().first().text,
              QStringLiteral("File ") + text + QStringLiteral(" is not a valid script file for Tabrix. Would you still like to open it?"));
    ASSERT_EQ(w.lstFiles->count(), 2);
    EXPECT_EQ(w.lblTotalFiles->text(), QStringLiteral("2"));

    boxes.QueueAnswer(1); // do not open the log
    w.btnExecute->click();
    EXPECT_EQ(w.btnExecute->text(), QStringLiteral("E&xecute"));
    EXPECT_EQ(w.lblSuccessCount->text(), QStringLiteral("3"));
    EXPECT_EQ(w.lblErrorCount->text(), QStringLiteral("1"));
    EXPECT_TRUE(w.btnClose->isEnabled());
    ASSERT_EQ(boxes.Count(), 3);
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("Query execution completed in ")));
    EXPECT_TRUE(boxes.Requests().last().text.contains(w.LastLogPath()));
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
    const QString slow = Write(folder, "slow.sql", "create table s2(id integer)\r\nGO\r\nselect pg_sleep(60)\r\nGO\r\n"
                                                   "insert into s2 values (1)\r\n");
    const QString later = Write(folder, "later.sql", "insert into s2 values (2)\r\n");

    TfrmScripter w;
    w.SetConnection(&connection);
    w.AddDroppedFiles({slow, later});
    ASSERT_EQ(w.lstFiles->count(), 2);
    bool busyDuringRun = false;
    bool closeRefused = false;
    QTimer::singleShot(1500, &w, [&] {
        busyDuringRun = connection.IsBusy() && w.Running();
        w.reject();
        closeRefused = w.Running();
        EXPECT_EQ(w.btnExecute->text(), QStringLiteral("&Abort"));
        w.btnExecute->click();
    });
    boxes.QueueAnswer(1); // do not open the log
    QElapsedTimer clock;
    clock.start();
    w.btnExecute->click();
    EXPECT_LT(clock.elapsed(), 30000) << "the sleeping statement was not cancelled";
    EXPECT_TRUE(busyDuringRun) << "the run holds the connection";
    EXPECT_TRUE(closeRefused);
    EXPECT_FALSE(w.Running());
    EXPECT_FALSE(connection.IsBusy());
    EXPECT_EQ(w.lblSuccessCount->text(), QStringLiteral("1"));
    EXPECT_EQ(w.lblErrorCount->text(), QStringLiteral("1"));
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), QStringLiteral("select count(*) from s2")), QStringLiteral("0"));
    QFile log(w.LastLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Operation aborted upon user's request"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("select pg_sleep(60)")));
    EXPECT_FALSE(text.contains(QStringLiteral("later.sql")));
    // The connection still serves.
    EXPECT_TRUE(connection.ExecuteToLog(QStringLiteral("select 1")));
}
