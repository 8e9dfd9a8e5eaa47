// Steering a run in the query window: parameters and SQL variables on the
// way in, Stop during a long statement, and a connection lost during a run.
#include "query/ui/querywindow_support.h"

#include "query/ui/frmparam.h"
#include "query/querywindowservices.h"
#include "query/ui/runpreparation.h"

#include "app/ui/frmstatusmessage.h"
#include "ui/uiwait.h"
#include "dbaccess/directdb.h"
#include "query/outcometext.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace querytest;

namespace {
QString Cell(TfrmWork *window, int column, int grid = 0)
{
    const QList<TVirtualStringGrid *> grids = window->ResultDisplay()->ResultGrids();
    return grid < grids.size() ? grids.at(grid)->GetCell(column, 1) : QStringLiteral("<no grid>");
}

int EntryIndex(TfrmParam *dialog, const QString &start)
{
    for (int i = 0; i < dialog->cmbDataType->count(); ++i)
        if (dialog->cmbDataType->itemText(i).startsWith(start))
            return i;
    return -1;
}
} // namespace

// A query window on a connection string, with the run's variables and
// parameters installed.
class RunWindow : public ::testing::Test
{
protected:
    void SetUp() override { InstallRunPreparation(); }
    void TearDown() override
    {
        if (window) {
            if (window->IsRunning()) {
                window->btnStopQuery->click();
                WaitUntil([this] { return !window->IsRunning(); }, 60000);
            }
            window->txtQuery->setModified(false);
            boxes.QueueAnswer(1);
            delete window.data();
        }
        QueryWindowServices() = m_saved;
    }

    bool Open(const QString &connectionString)
    {
        TCommandLineOptions options;
        options.ConnectionString = connectionString;
        window = CreateQueryWindow(nullptr, options);
        return window && window->connected;
    }

    void Start(const QString &script)
    {
        window->txtQuery->setText(script);
        window->btnRunQuery->click();
    }

    bool Run(const QString &script, int ms = 60000)
    {
        Start(script);
        return WaitUntil([this] { return !window->IsRunning(); }, ms);
    }

    // Waits until statement `index` of the running script is inside the driver.
    bool WaitExecuting(int index, int ms = 20000)
    {
        return WaitUntil(
            [this, index] {
                return window->IsRunning() && window->Runner()->CurrentStatement() == index
                       && window->connection->statementState == 0;
            },
            ms);
    }

    QString Messages() const { return window->activeMessages->toPlainText(); }

    StartupValuesGuard values;
    BoxRecorder boxes;
    QPointer<TfrmWork> window;

private:
    TQueryWindowServices m_saved = QueryWindowServices();
};

TEST_F(RunWindow, ParametersEachGetTheirOwnValueCancelRunsNothingValuesAreOffered)
{
    FreshSqliteDb db;
    ASSERT_EQ(db.Exec("create table t(a int, b int)"), QString());
    ASSERT_EQ(db.Exec("insert into t values (1, 1), (1, 2), (2, 2), (1, 12)"), QString());
    ASSERT_TRUE(Open(db.ConnectionString()));

    const QString script = QStringLiteral("select count(*) from t where a = ::a and b = ::ab");
    uitest::WhenVisible(QStringLiteral("frmParam"), [](QWidget *w) {
        auto *d = static_cast<TfrmParam *>(w);
        d->txtPValue->setText(QStringLiteral("1"));
        d->cmbDataType->setCurrentIndex(EntryIndex(d, QStringLiteral("Numeric")));
        d->lstMain->setCurrentRow(1);
        d->txtPValue->setText(QStringLiteral("2"));
        d->cmbDataType->setCurrentIndex(EntryIndex(d, QStringLiteral("Numeric")));
        d->btnOk->click();
    });
    ASSERT_TRUE(Run(script));
    // a = 1 and b = 2: one row. Had ::ab taken the value of a and a "b", b = 1b would fail.
    EXPECT_EQ(Cell(window, 1), QStringLiteral("1"));
    EXPECT_EQ(window->Runner()->Statements(), QStringList{QStringLiteral("select count(*) from t where a = 1 and b = 2")});
    EXPECT_EQ(window->RunStatementsAsTyped(), QStringList{script});
    const int outcomes = window->HistoryTab()->historian.Count();

    // Cancel: nothing runs, the window stays idle, the dialog offered the remembered value.
    QString offered;
    uitest::WhenVisible(QStringLiteral("frmParam"), [&offered](QWidget *w) {
        auto *d = static_cast<TfrmParam *>(w);
        offered = d->txtPValue->text();
        d->btnCancel->click();
    });
    ASSERT_TRUE(Run(QStringLiteral("delete from t where a = ::a")));
    EXPECT_EQ(offered, QStringLiteral("1"));
    EXPECT_EQ(window->HistoryTab()->historian.Count(), outcomes);
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(window->btnRunQuery->isEnabled());
    EXPECT_FALSE(window->btnStopQuery->isEnabled());
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), "select count(*) from t"), QStringLiteral("4"));

    // A value that is no number for a numeric parameter never reaches the database.
    uitest::WhenVisible(QStringLiteral("frmParam"), [](QWidget *w) {
        auto *d = static_cast<TfrmParam *>(w);
        d->txtPValue->setText(QStringLiteral("1 or 1=1"));
        d->btnOk->click(); // refused: the dialog stays
        d->btnCancel->click();
    });
    ASSERT_TRUE(Run(QStringLiteral("delete from t where a = ::a")));
    EXPECT_EQ(boxes.Requests().last().kind, BoxKind::Error);
    EXPECT_EQ(window->HistoryTab()->historian.Count(), outcomes);
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), "select count(*) from t"), QStringLiteral("4"));

    // A quoted value keeps its quotes inside.
    ASSERT_TRUE(Run(QStringLiteral("create table n(s varchar(20))")));
    uitest::WhenVisible(QStringLiteral("frmParam"), [](QWidget *w) {
        auto *d = static_cast<TfrmParam *>(w);
        d->txtPValue->setText(QStringLiteral("O'Brien"));
        d->cmbDataType->setCurrentIndex(EntryIndex(d, QStringLiteral("Character")));
        d->btnOk->click();
    });
    ASSERT_TRUE(Run(QStringLiteral("insert into n values (::s)")));
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), "select s from n"), QStringLiteral("O'Brien"));
}

TEST_F(RunWindow, VariablesAreReplacedBeforeTheRun)
{
    FreshSqliteDb db;
    ASSERT_TRUE(Open(db.ConnectionString()));
    window->connection->dbmsVersion = QStringLiteral("10.50.1600");
    ASSERT_TRUE(Run(QStringLiteral("select '%TabrixVar_QueryTerminator%' as t, %TabrixVar_DBMS_MAJOR_VER% as ma, "
                                   "%TabrixVar_DBMS_MINOR_VER% as mi, '%tabrixvar_queryterminator%' as lower, "
                                   "'%TabrixVar_CurrentDSNName%' as dsn")));
    EXPECT_EQ(Cell(window, 1), GlobalQueryTerminator);
    EXPECT_EQ(Cell(window, 2), QStringLiteral("10"));
    EXPECT_EQ(Cell(window, 3), QStringLiteral("50"));
    EXPECT_EQ(Cell(window, 4), QStringLiteral("%tabrixvar_queryterminator%"));
    EXPECT_TRUE(Cell(window, 5).contains(db.Dsn())) << Cell(window, 5).toStdString();
}

TEST_F(RunWindow, StopEndsALongPostgresStatementAndSkipsTheRest)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_TRUE(Open(pg.ConnectionString()));
    DebugLogCapture log;

    Start(QStringLiteral("select pg_sleep(30)\nGO\nselect 1"));
    ASSERT_TRUE(WaitExecuting(0));
    EXPECT_FALSE(window->btnRunQuery->isEnabled());
    QElapsedTimer clock;
    clock.start();
    window->btnStopQuery->click();
    window->CancelRun(); // a second request while the first is on its way: the same task again
    if (frmStatusMessage) {
        EXPECT_EQ(frmStatusMessage->pnlMain->text(), QStringLiteral("Cancel request sent. Waiting for server response..."));
    }
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }, 25000));
    std::printf("[ info     ] PostgreSQL run stopped %lld ms after Stop\n", static_cast<long long>(clock.elapsed()));

    // The sleeping statement ended as an error; the second never ran.
    ASSERT_EQ(window->HistoryTab()->historian.Count(), 1);
    EXPECT_EQ(window->HistoryTab()->historian.GetItem(0)->kind, HistoryError);
    EXPECT_EQ(window->Runner()->CurrentStatement(), 0);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Sending SQLCancel to the server")));
    EXPECT_TRUE(window->btnRunQuery->isEnabled());
    EXPECT_FALSE(window->btnStopQuery->isEnabled());
    ASSERT_TRUE(WaitUntil([] { return !frmStatusMessage || !frmStatusMessage->isVisible(); }, 5000));

    // The window is usable again on the same connection.
    ASSERT_TRUE(Run(QStringLiteral("select 2")));
    EXPECT_EQ(Cell(window, 1), QStringLiteral("2"));
}

TEST_F(RunWindow, StopWithReconnectInsteadOfCancel)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_TRUE(Open(pg.ConnectionString()));
    DebugLogCapture log;
    const bool saved = GlobalReconnectOnQueryCancel;
    GlobalReconnectOnQueryCancel = true;

    Start(QStringLiteral("select pg_sleep(3)\nGO\nselect 1"));
    ASSERT_TRUE(WaitExecuting(0));
    window->btnStopQuery->click();
    const bool stopped = WaitUntil([this] { return !window->IsRunning(); }, 30000);
    GlobalReconnectOnQueryCancel = saved;
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Reconnecting to the database instead of cancelling the query.")));
    ASSERT_EQ(window->HistoryTab()->historian.Count(), 1);
    EXPECT_TRUE(window->connection->connected);
    ASSERT_TRUE(Run(QStringLiteral("select 3")));
    EXPECT_EQ(Cell(window, 1), QStringLiteral("3"));
}

TEST_F(RunWindow, StopOnSqliteDuringALongRecursiveQuery)
{
    FreshSqliteDb db;
    // With the driver's StepAPI on (the test data source's setting) a SELECT
    // is computed row by row inside SQLFetch, which the window calls on the
    // user-interface thread; with it off the statement is computed inside
    // SQLExecDirect on the statement worker, where Stop can reach it.
    ASSERT_TRUE(Open(db.ConnectionString() + QStringLiteral("StepAPI=0;")));
    // Long enough to be stopped in the middle; it still ends by itself if the
    // driver ignored the cancel.
    Start(QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < 60000000) "
                         "select count(*) from c\nGO\nselect 1"));
    ASSERT_TRUE(WaitExecuting(0));
    QThread::msleep(200);
    QElapsedTimer clock;
    clock.start();
    window->btnStopQuery->click();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }, 120000));
    std::printf("[ info     ] SQLite run stopped %lld ms after Stop\n", static_cast<long long>(clock.elapsed()));
    // Whether the driver broke the statement off or let it finish, the
    // second statement never runs.
    ASSERT_EQ(window->HistoryTab()->historian.Count(), 1);
    std::printf("[ info     ] SQLite statement ended as %s\n",
                window->HistoryTab()->historian.GetItem(0)->kind == HistoryError ? "an error (cancel honoured)" : "a result");
    ASSERT_TRUE(Run(QStringLiteral("select 4")));
    EXPECT_EQ(Cell(window, 1), QStringLiteral("4"));
}

TEST_F(RunWindow, AnOrdinaryErrorDoesNotEndTheRun)
{
    FreshSqliteDb db;
    ASSERT_TRUE(Open(db.ConnectionString()));
    ASSERT_TRUE(Run(QStringLiteral("select * from missing\nGO\nselect 6")));
    ASSERT_EQ(window->HistoryTab()->historian.Count(), 2);
    EXPECT_EQ(window->HistoryTab()->historian.GetItem(0)->kind, HistoryError);
    EXPECT_EQ(Cell(window, 1), QStringLiteral("6"));
    EXPECT_FALSE(Messages().contains(QStringLiteral("did not run"))) << Messages().toStdString();
    EXPECT_FALSE(window->tmrGeneralTask->isActive());
}

TEST_F(RunWindow, ALostConnectionReconnectsRunsNothingAgainAndNamesWhatDidNotRun)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    ASSERT_TRUE(Open(pg.ConnectionString()));
    ASSERT_EQ(pg.Exec("create table marks(n int)"), QString());

    Start(QStringLiteral("insert into marks values (1)\nGO\nselect pg_sleep(30)\nGO\ninsert into marks values (3)\nGO\n"
                         "select 4"));
    ASSERT_TRUE(WaitExecuting(1));
    // End the window's session from a second connection.
    const QString killed = odbctest::QueryScalar(
        pg.ConnectionString(),
        QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity where datname = '%1' and pid <> "
                       "pg_backend_pid()")
            .arg(pg.Database()));
    ASSERT_FALSE(killed.startsWith(QStringLiteral("ERROR"))) << killed.toStdString();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }, 25000));

    // Reconnected once the general-task timer has fired; the box tells what did not run.
    ASSERT_TRUE(WaitUntil([this] {
        for (const BoxRequest &r : boxes.Requests())
            if (r.text.contains(QStringLiteral("has been reestablished")) || r.text.contains(QStringLiteral("Unable")))
                return true;
        return false;
    }, 20000));
    const BoxRequest told = boxes.Requests().last();
    EXPECT_EQ(told.kind, BoxKind::Information);
    EXPECT_TRUE(told.text.contains(QStringLiteral("The script was not run again."))) << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QStringLiteral("lost while running statement 2 of 4: select pg_sleep(30)")))
        << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QStringLiteral("Statements 3 to 4 did not run:"))) << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QStringLiteral("3: insert into marks values (3)"))) << told.text.toStdString();
    EXPECT_TRUE(Messages().contains(QStringLiteral("Statements 3 to 4 did not run:"))) << Messages().toStdString();

    EXPECT_TRUE(window->connected);
    ASSERT_TRUE(window->connection && window->connection->connected);
    // Nothing ran again: one insert, no second run.
    QThread::msleep(300);
    QApplication::processEvents();
    EXPECT_FALSE(window->IsRunning());
    EXPECT_EQ(pg.Exec("select 1"), QString());
    EXPECT_EQ(odbctest::QueryScalar(pg.ConnectionString(), "select count(*) from marks"), QStringLiteral("1"));
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 2);

    ASSERT_TRUE(Run(QStringLiteral("select 5")));
    EXPECT_EQ(Cell(window, 1), QStringLiteral("5"));
}
