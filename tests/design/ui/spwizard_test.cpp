// The stored-procedure wizard on PostgreSQL, driven through its controls:
// values typed in the grid, the call on its worker, the returned values in
// red, and Execute and Close while a call runs.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "startupguard.h"
#include "uiwait.h"
#include "app/tabrixconfig.h"
#include "catalog/dbtablecollection.h"
#include "catalog/procedurecall.h"
#include "dbaccess/mthreads.h"
#include "design/ui/frmspwizard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <Qsci/qsciscintilla.h>

#include <ostream>

// Declared inline, so the same definition can stand in several test files of one program without
// clashing.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

using uitest::Child;

namespace {

// Keeps the event loop turning while it waits, since a worker's result reaches the window through
// events; a plain sleep would hold it back. The condition is asked once more at the end, so one
// that comes true right at the time limit still counts.
bool WaitFor(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// SetUp creates small SQL functions, each made for one behaviour, and reads them into procs. A
// test fetches one with Proc, opens a wizard on it, types into the parameter grid, clicks Execute
// and waits until CallRunning turns false. Only then may it read results, because the call runs on
// another thread. The connection is declared after the database object and so is destroyed before
// it.
class SPWizardWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
        // bump returns its changed argument, slow lasts two seconds so that a test can act during
        // the call, and pairs returns n rows. nothing returns NULL, and wide returns a NULL and an
        // empty text under long column names.
        for (const char *sql : {
                 "create function bump(inout n integer) language sql as $$ select n + 1 $$",
                 "create function slow() returns integer language sql as $$ select 1 from pg_sleep(2) $$",
                 "create function pairs(n integer) returns table (k integer, v text) language sql as "
                 "$$ select g, 'v' || g from generate_series(1, n) g $$",
                 "create function nothing(inout n integer) language sql as $$ select null::integer $$",
                 "create function wide() returns table (item_description text, counted integer) language sql as "
                 "$$ select null::text, 1 union all select '', 2 $$",
             })
            ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
        db = std::make_unique<TDirectDB>(nullptr, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")),
                                         QString(), pg.Dsn(), true, false);
        ASSERT_TRUE(db->connected);
        ASSERT_TRUE(db->getListOfProcs(&procs, QStringLiteral("public")));
    }

    TDBProcs *Proc(const char *name)
    {
        TDBProcs *proc = procs.Find(QStringLiteral("public"), QLatin1String(name));
        // Parameters are read on first use only, so a second request keeps the values already
        // stored in them. An unknown name gives null.
        if (proc && !proc->fields)
            db->FillProcedureDetail(proc);
        return proc;
    }

    // Row of the parameter named `name`.
    static int Row(QTableWidget *grid, const QString &name)
    {
        for (int r = 0; r < grid->rowCount(); ++r) {
            // The space after the name keeps "n" from matching a parameter such as "name".
            if (grid->item(r, 0)->text().startsWith(name + QLatin1Char(' ')))
                return r;
        }
        return -1;
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    std::unique_ptr<TDirectDB> db;
    TDBProcCollection procs;
};

} // namespace

TEST_F(SPWizardWindow, ExecuteShowsReturnedValuesAndSendsThemAgain)
{
    TDBProcs *bump = Proc("bump");
    ASSERT_NE(bump, nullptr);
    TfrmSPWizard wizard(nullptr);
    wizard.Open(db.get(), nullptr, bump);
    wizard.show();
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Stored Procedure Wizard"));
    auto *grid = Child<QTableWidget>(&wizard, "grdMain");
    auto *editor = Child<QsciScintilla>(&wizard, "txtQuery");
    auto *execute = Child<QPushButton>(&wizard, "btnExecute");
    // The one in/out parameter takes a single placeholder. Only the end is compared, so other text
    // may stand before the call.
    EXPECT_TRUE(editor->text().endsWith(QStringLiteral("{call public.bump(?)}")));
    const int n = Row(grid, QStringLiteral("n"));
    ASSERT_GE(n, 0);
    EXPECT_EQ(grid->item(n, 1)->text(), QStringLiteral("Input/Output"));
    EXPECT_TRUE(grid->item(n, 2)->flags() & Qt::ItemIsEditable);
    grid->item(n, 2)->setText(QStringLiteral("5"));

    execute->click();
    // The click only starts the worker. Reading the grid before the call is over would still find
    // the 5.
    ASSERT_TRUE(WaitFor([&] { return !wizard.CallRunning(); }));
    EXPECT_EQ(grid->item(n, 2)->text(), QStringLiteral("6"));
    EXPECT_EQ(grid->item(n, 2)->foreground().color(), QColor(Qt::red));
    // The grid row also serves as the index into fields: both keep the same order, and the
    // returned value is written to both.
    EXPECT_EQ(bump->fields->at(n)->value, QStringLiteral("6"));
    EXPECT_EQ(Child<QTabWidget>(&wizard, "pgcMain")->currentIndex(), 1);

    // Nothing is typed in between: the returned 6 is sent as the next input and comes back as 7.
    execute->click();
    ASSERT_TRUE(WaitFor([&] { return !wizard.CallRunning(); }));
    EXPECT_EQ(grid->item(n, 2)->text(), QStringLiteral("7"));
    EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(SPWizardWindow, ResultRowsFillTheResultGridAndTheSilentGrid)
{
    TDBProcs *pairs = Proc("pairs");
    ASSERT_NE(pairs, nullptr);
    TfrmSPWizard wizard(nullptr);
    wizard.Open(db.get(), nullptr, pairs);
    wizard.show();
    auto *grid = Child<QTableWidget>(&wizard, "grdMain");
    const int n = Row(grid, QStringLiteral("n"));
    ASSERT_GE(n, 0);
    grid->item(n, 2)->setText(QStringLiteral("3"));
    Child<QPushButton>(&wizard, "btnExecute")->click();
    ASSERT_TRUE(WaitFor([&] { return !wizard.CallRunning(); }));
    auto *result = Child<QTableWidget>(&wizard, "grdResult");
    // Row 0 holds the column names, so n = 3 gives four rows and the last one is "v3".
    ASSERT_EQ(result->rowCount(), 4);
    ASSERT_EQ(result->columnCount(), 2);
    EXPECT_EQ(result->item(0, 0)->text(), QStringLiteral("k"));
    EXPECT_EQ(result->item(3, 1)->text(), QStringLiteral("v3"));

    // The silent run gives the same grid.
    pairs->fields->at(n)->value = QStringLiteral("3");
    QTableWidget silent;
    EXPECT_TRUE(TfrmSPWizard::runSilently(db.get(), pairs, &silent));
    ASSERT_EQ(silent.rowCount(), 4);
    ASSERT_EQ(silent.columnCount(), 2);
    EXPECT_EQ(silent.item(2, 1)->text(), QStringLiteral("v2"));
    // A missing procedure is answered with false.
    EXPECT_FALSE(TfrmSPWizard::runSilently(db.get(), nullptr, &silent));
}

// The parameter grid shares its width among its columns once it is shown,
// the result grid's columns are at least as wide as their headers, and a
// NULL, returned or in a row, is shown as the result grids show it: apart
// from an empty text.
TEST_F(SPWizardWindow, ColumnsFitTheirContentAndNullsShowAsInResultGrids)
{
    // The setting belongs to the whole process, so the old value is kept here and put back in the
    // last line.
    const bool was = TabrixConfiguration::Instance()->GetDisplayExplicitNulls();
    TabrixConfiguration::Instance()->SetDisplayExplicitNulls(true);
    TDBProcs *nothing = Proc("nothing");
    ASSERT_NE(nothing, nullptr);
    TfrmSPWizard wizard(nullptr);
    wizard.Open(db.get(), nullptr, nothing);
    wizard.show();
    // The columns get their widths once the window has been laid out, so pending events are
    // handled before measuring.
    QApplication::processEvents();
    auto *grid = Child<QTableWidget>(&wizard, "grdMain");
    const int width = grid->viewport()->width();
    // The first column gets at least 30 percent of the visible width and the second 15. One pixel
    // is allowed for rounding: at 600 pixels the limits are 179 and 89.
    EXPECT_GE(grid->columnWidth(0), width * 30 / 100 - 1);
    EXPECT_GE(grid->columnWidth(1), width * 15 / 100 - 1);
    EXPECT_GT(grid->columnWidth(1), grid->fontMetrics().horizontalAdvance(QStringLiteral("Input/Output")));
    const int n = Row(grid, QStringLiteral("n"));
    ASSERT_GE(n, 0);
    grid->item(n, 2)->setText(QStringLiteral("5"));
    Child<QPushButton>(&wizard, "btnExecute")->click();
    ASSERT_TRUE(WaitFor([&] { return !wizard.CallRunning(); }));
    EXPECT_EQ(grid->item(n, 2)->text(), QStringLiteral("NULL"));
    // Italics tell a real NULL from a text that happens to read "NULL".
    EXPECT_TRUE(grid->item(n, 2)->font().italic());

    TDBProcs *wide = Proc("wide");
    ASSERT_NE(wide, nullptr);
    TfrmSPWizard rows(nullptr);
    rows.Open(db.get(), nullptr, wide);
    rows.show();
    Child<QPushButton>(&rows, "btnExecute")->click();
    ASSERT_TRUE(WaitFor([&] { return !rows.CallRunning(); }));
    auto *result = Child<QTableWidget>(&rows, "grdResult");
    // The header row and two data rows: the first holds the NULL, the second the empty text, so
    // both can be compared in one column.
    ASSERT_EQ(result->rowCount(), 3);
    for (int c = 0; c < 2; ++c)
        EXPECT_GT(result->columnWidth(c), result->fontMetrics().horizontalAdvance(result->item(0, c)->text()))
            << result->item(0, c)->text().toStdString();
    EXPECT_EQ(result->item(1, 0)->text(), QStringLiteral("NULL"));
    EXPECT_TRUE(result->item(1, 0)->font().italic());
    EXPECT_EQ(result->item(2, 0)->text(), QString());
    EXPECT_FALSE(result->item(2, 0)->font().italic());
    TabrixConfiguration::Instance()->SetDisplayExplicitNulls(was);
}

// Both ways of closing are tried while the call runs. Neither ends the window at once, but the
// wish is remembered: when the call finishes, the window closes without another click.
TEST_F(SPWizardWindow, CloseDuringACallWaitsForIt)
{
    TDBProcs *slow = Proc("slow");
    ASSERT_NE(slow, nullptr);
    // Other threads may already be alive, so the test compares with this count and not with zero.
    const int threadsBefore = ManualThread::LiveCount();
    auto wizard = std::make_unique<TfrmSPWizard>(nullptr);
    wizard->Open(db.get(), nullptr, slow);
    wizard->show();
    auto *execute = Child<QPushButton>(wizard.get(), "btnExecute");
    execute->click();
    // No events are handled between the click and these checks, so the end of the call cannot have
    // been processed yet.
    ASSERT_TRUE(wizard->CallRunning());
    EXPECT_FALSE(execute->isEnabled());
    EXPECT_TRUE(db->IsBusy());
    // A second Execute does nothing while the worker runs.
    wizard->btnExecuteClick();
    Child<QPushButton>(wizard.get(), "btnClose")->click();
    wizard->close();
    QApplication::processEvents();
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(wizard->CallRunning());
    ASSERT_TRUE(WaitFor([&] { return !wizard->isVisible(); }));
    EXPECT_FALSE(wizard->CallRunning());
    // The delayed close ends like an ordinary Close, with Rejected.
    EXPECT_EQ(wizard->result(), int(QDialog::Rejected));
    wizard.reset();
    // The thread may outlive the window for a moment, so its end is waited for.
    EXPECT_TRUE(WaitFor([&] { return ManualThread::LiveCount() == threadsBefore; }));
    EXPECT_FALSE(db->IsBusy());
    EXPECT_EQ(boxes.Count(), 0);
    // The connection serves the next statement.
    EXPECT_TRUE(db->ExecDirect(QStringLiteral("select 1")));
    db->CloseStatement();
}

TEST_F(SPWizardWindow, RefusalsAreToldAndNothingRuns)
{
    // A procedure the catalog does not hold.
    {
        TfrmSPWizard wizard(nullptr);
        // Returns at once because the name is not found; for a known procedure it would show the
        // window and wait for the user.
        wizard.doModal(QStringLiteral("public"), QStringLiteral("missing"), db.get(), nullptr, &procs);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Requests().at(0).text, QStringLiteral("Procedure name is not found"));
        EXPECT_FALSE(wizard.isVisible());
    }
    // A connection that a query run holds.
    TDBProcs *bump = Proc("bump");
    ASSERT_NE(bump, nullptr);
    TfrmSPWizard wizard(nullptr);
    wizard.Open(db.get(), nullptr, bump);
    wizard.show();
    {
        // The hold lasts to the end of this block, so the connection is free again for the call
        // further down.
        const TConnectionBusyHold hold(db.get());
        Child<QPushButton>(&wizard, "btnExecute")->click();
        EXPECT_FALSE(wizard.CallRunning());
    }
    // Counts run on through the whole test: one box from the missing procedure and one from the
    // busy connection.
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Requests().at(1).text, TDirectDB::BusyText());
    // A call text the server refuses: told, nothing bound or run.
    Child<QsciScintilla>(&wizard, "txtQuery")->setText(QStringLiteral("{call public.no_such_thing(?)}"));
    auto *grid = Child<QTableWidget>(&wizard, "grdMain");
    grid->item(Row(grid, QStringLiteral("n")), 2)->setText(QStringLiteral("1"));
    Child<QPushButton>(&wizard, "btnExecute")->click();
    ASSERT_TRUE(WaitFor([&] { return !wizard.CallRunning(); }));
    // The least number is checked, not the exact one, as the refusal may take more than one box.
    EXPECT_GE(boxes.Count(), 3);
    // After a failed call both the button and the connection must be ready for use again.
    EXPECT_TRUE(Child<QPushButton>(&wizard, "btnExecute")->isEnabled());
    EXPECT_TRUE(db->ExecDirect(QStringLiteral("select 1")));
    db->CloseStatement();
}
