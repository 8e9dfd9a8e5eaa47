// The Script Execution Wizard driven through its controls.
#include "automation/ui/frmscripter.h"
#include "boxes.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "testenv.h"

#include <QApplication>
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
