// The DataBag export wizard as the program runs it: with the task-script
// runner installed at start-up its Finish runs the plan's task script
// through that runner on a worker, over the wizard's connection.
#include "automation/taskscriptrun.h"
#include "boxes.h"
#include "catalog/dbtable.h"
#include "databag/databag.h"
#include "databag/databagexportrun.h"
#include "databag/ui/frmdatabagexport.h"
#include "dbaccess/directdb.h"
#include "odbcfixture.h"
#include "testenv.h"
#include "uiwait.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

using uitest::Child;

namespace {
// Walks the export wizard to Finish twice against one target database and judges each run by the
// message box shown and the rows left in the target. A bag file written from a source table is the
// input of both runs, so the second run meets the tables the first one made. Click stands for the
// user's press: it fails the test when the button is missing or disabled, but its ASSERT returns
// only from Click, not from the page sequence that called it.
void Click(QWidget *window, const char *name)
{
    QPushButton *b = Child<QPushButton>(window, name);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->isEnabled()) << name;
    b->click();
}
} // namespace

TEST(DataBagWizardRunner, FinishRunsThePlanThroughTheTaskScriptRunner)
{
    InstallTaskScripts();
    // The destructor takes the runner out again even when a failing ASSERT returns early from the
    // test, so later tests do not find it installed.
    struct Uninstall {
        ~Uninstall() { SetDataBagScriptRunner({}); }
    } uninstall;
    FreshSqliteDb source;
    FreshSqliteDb other;
    ASSERT_EQ(source.Exec("CREATE TABLE items (id INTEGER, label VARCHAR(20))"), QString());
    ASSERT_EQ(source.Exec("INSERT INTO items VALUES (1, 'a--b'), (2, 'Grüße')"), QString());
    const QString path = testenv::NewFolder(QStringLiteral("bagrun")) + QStringLiteral("/items.dbag");
    {
        TDirectDB db(nullptr, QStringLiteral("tester"), QString(), source.Dsn(), true, false);
        ASSERT_TRUE(db.connected);
        TDBTable table(&db);
        table.OpenByQualifiedName(nullptr, QStringLiteral("items"), true);
        ASSERT_TRUE(table.IsFound());
        TDataBag writer;
        ASSERT_TRUE(writer.WriteFromTable(&db, nullptr, &table, path, -1)) << writer.GetLastError().toStdString();
    }
    TDirectDB target(nullptr, QStringLiteral("tester"), QString(), other.Dsn(), true, false);
    ASSERT_TRUE(target.connected);

    struct Case {
        const char *name;
        QString pre;
        QString post;
        QString box;
        QString marks;
    };
    // The order of the cases matters. The first makes marks, loads two rows and notes "rows 2". In
    // the second the INSERT into nosuch fails, yet the batch after GO still empties marks and the
    // load still adds two rows, leaving "rows 4" alone; with the DELETE skipped it would read
    // "rows 2|rows 4".
    const Case cases[] = {
        {"scripts before and after", QStringLiteral("CREATE TABLE marks (t VARCHAR(20))"),
         QStringLiteral("INSERT INTO marks SELECT 'rows ' || count(*) FROM items"),
         QStringLiteral("Export completed successfully"), QStringLiteral("rows 2")},
        {"a failing statement before", QStringLiteral("INSERT INTO nosuch VALUES (1)\nGO\nDELETE FROM marks"),
         QStringLiteral("INSERT INTO marks SELECT 'rows ' || count(*) FROM items"),
         QStringLiteral("Data export completed with errors. Would you like to see the export log?"), QStringLiteral("rows 4")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BoxRecorder boxes;
        boxes.QueueAnswer(1); // the log of a run with errors is not shown
        TfrmDataBagExport wizard;
        uitest::WhenVisible(QStringLiteral("frmDataBagExport"), [&](QWidget *w) {
            Click(w, "btnNext");
            if (wizard.pgcMain->currentWidget() == wizard.tbCreateTableScript)
                Click(w, "btnNext");
            else
                Click(w, "btnNext"); // the existing table, chosen on the second run
            ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbPrePostQuery);
            Child<QPlainTextEdit>(w, "txtPreScript")->setPlainText(c.pre);
            Child<QPlainTextEdit>(w, "txtPostScript")->setPlainText(c.post);
            Click(w, "btnNext");
            ASSERT_EQ(wizard.pgcMain->currentWidget(), wizard.tbSummary);
            Click(w, "btnFinish");
            EXPECT_EQ(Child<QPushButton>(w, "btnClose")->text(), QStringLiteral("&Close"));
            // Queued, so the wizard closes from its event loop after this lambda has returned.
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
        });
        wizard.Execute(&target, path);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests().first().text, c.box);
        EXPECT_EQ(odbctest::QueryScalar(other.ConnectionString(), QStringLiteral("SELECT group_concat(t, '|') FROM marks")),
                  c.marks);
        // The double dash must arrive as data and not be cut off as an SQL comment. After the
        // second run two rows have id 1, hence the LIMIT.
        EXPECT_EQ(odbctest::QueryScalar(other.ConnectionString(), QStringLiteral("SELECT label FROM items WHERE id = 1 LIMIT 1")),
                  QStringLiteral("a--b"));
    }
}
