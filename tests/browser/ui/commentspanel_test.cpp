// The comments panel on its own window: typing a remote comment without a
// comment table offers the script once per key, creates the table, and the
// memos are saved when the panel moves to another object.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "browser/objectcomments.h"
#include "browser/ui/commentspanel.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

TEST(CommentsPanel, RemoteTypingCreatesTheTableAndEditsPersist)
{
    TABRIX_REQUIRE_POSTGRES();
    TestSettingsFile settings;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    TDirectDB db(nullptr, qEnvironmentVariable("TABRIX_PG_USER"), QString(), pg.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TObjectComments comments(&db, nullptr, pg.Dsn());
    comments.RefreshTableState();
    TCommentsPanel panel;
    panel.SetComments(&comments);
    panel.show();
    QStringList offered;
    panel.confirmScript = [&](const QString &script) {
        offered << script;
        // The first offer is cancelled, the second accepted.
        return offered.size() == 1 ? QString() : script;
    };
    panel.ShowObject(QStringLiteral("Table - public.t"), QStringLiteral("public.t"), QString(), QStringLiteral("TB"));
    EXPECT_EQ(panel.findChild<QLabel *>(QStringLiteral("lblComments"))->text(), QStringLiteral("Table - public.t"));

    QPlainTextEdit *remote = panel.findChild<QPlainTextEdit *>(QStringLiteral("txtRemoteComments"));
    QPlainTextEdit *local = panel.findChild<QPlainTextEdit *>(QStringLiteral("txtLocalComments"));
    ASSERT_TRUE(remote && local);
    remote->setFocus();
    QTest::keyClicks(remote, QStringLiteral("O'"));
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(comments.TableState(), 1);
    QTest::keyClicks(remote, QStringLiteral("Brien \\' note"));
    EXPECT_EQ(offered.size(), 2);
    EXPECT_EQ(odbctest::QueryScalar(pg.ConnectionString(), QStringLiteral("select count(*) from tabrixcm")), QStringLiteral("1"));

    // Loaded before the table existed: the object's remote row count is 0, so
    // the save inserts.
    QTest::keyClicks(local, QStringLiteral("mine"));
    panel.ShowObject(QStringLiteral("Table - public.u"), QStringLiteral("public.u"), QString(), QStringLiteral("TB"));
    EXPECT_TRUE(local->toPlainText().isEmpty());
    panel.ShowObject(QStringLiteral("Table - public.t"), QStringLiteral("public.t"), QString(), QStringLiteral("TB"));
    EXPECT_EQ(remote->toPlainText(), QStringLiteral("O'Brien \\' note"));
    EXPECT_EQ(local->toPlainText(), QStringLiteral("mine\n"));

    // A second edit of the same object is saved on leaving the memo.
    remote->setFocus();
    remote->moveCursor(QTextCursor::End);
    QTest::keyClicks(remote, QStringLiteral("!"));
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(remote, &leave);
    EXPECT_EQ(odbctest::QueryScalar(pg.ConnectionString(), QStringLiteral("select comments from tabrixcm where pname = 'public.t'")),
              QStringLiteral("O'Brien \\' note!"));
    EXPECT_EQ(boxes.Count(), 0);
}
