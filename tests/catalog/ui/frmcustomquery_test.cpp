// The "Custom Query Runner" window over a real SQLite connection.
#include "catalog/ui/frmcustomquery.h"

#include "app/startupsettings.h"
#include "boxes.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "ui/uiwait.h"

#include <QPushButton>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

// The callback is registered before Execute is called and drives the window while that call is
// running. It copies what the window shows into local strings, clicks the buttons and closes the
// window. The expectations then run on those copies once Execute has returned.
TEST(CustomQueryWindow, ExecuteShowsTheScriptAndReplacesItWithTheOutcome)
{
    BoxRecorder boxes;
    FreshSqliteDb lite;
    TDirectDB db(nullptr, QStringLiteral("tester"), QString(), lite.Dsn(), true, false);
    ASSERT_TRUE(db.connected);
    TfrmCustomQuery window;
    QString shown, caption, first, second;
    uitest::WhenVisible(QStringLiteral("frmCustomQuery"), [&](QWidget *w) {
        auto *form = static_cast<TfrmCustomQuery *>(w);
        shown = form->txtQuery->text();
        caption = form->windowTitle();
        form->btnExecute->click();
        first = form->txtQuery->text();
        // The first outcome has replaced the script in the editor, so new text must be set before
        // the second click.
        form->txtQuery->setText(QStringLiteral("select * from nothere"));
        form->btnExecute->click();
        second = form->txtQuery->text();
        form->btnClose->click();
    });
    // Two statements with the terminator on its own line between them. The row count of 1 at the
    // end proves that both ran.
    const QString script = QStringLiteral("create table t(a int)\n%1\ninsert into t values (1)").arg(GlobalQueryTerminator);
    window.Execute(&db, script, QStringLiteral("Rebuild Index - ix"));
    EXPECT_EQ(shown, script);
    EXPECT_EQ(caption, QStringLiteral("Rebuild Index - ix"));
    EXPECT_EQ(first, QStringLiteral("-- Script ran successfully"));
    EXPECT_TRUE(second.startsWith(QStringLiteral("-- Error: "))) << second.toStdString();
    EXPECT_EQ(odbctest::QueryScalar(lite.ConnectionString(), QStringLiteral("select count(*) from t")), QStringLiteral("1"));
    EXPECT_EQ(boxes.Count(), 0);
}
