// The query window stays responsive during long statements whose work
// happens inside the fetch, and Stop ends them on the server: the results are
// fetched on the statement worker while the window shows them.
#include "query/ui/querywindow_support.h"

#include "query/queryrunner.h"
#include "results/ui/resultdisplay.h"
#include "results/virtualgridmodel.h"
#include "results/ui/virtualstringgrid.h"

#include "dbaccess/directdb.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace querytest;

namespace {

const char *const kLongCount = "WITH RECURSIVE cnt(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM cnt WHERE x < 50000000) "
                               "SELECT COUNT(*) AS n FROM cnt";

// The longest pause between two firings of a zero-length timer of the
// user-interface thread, from Start() until Stop().
class UiGapMeter
{
public:
    UiGapMeter()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_maxGap = std::max(m_maxGap, now - m_last);
            m_last = now;
        });
    }
    void Start()
    {
        m_clock.start();
        m_last = 0;
        m_maxGap = 0;
        m_timer.start();
    }
    qint64 Stop()
    {
        m_timer.stop();
        return m_maxGap;
    }
    bool Running() const { return m_timer.isActive(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGap = 0;
};

} // namespace

class ResponsiveRun : public ::testing::Test
{
protected:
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

    // Presses Stop as soon as `ready` holds, looked at by a timer of the
    // user-interface thread (so also while the window shows a result, deep
    // in its own event handling, as a user's click would be), and returns the
    // milliseconds from the press to the end of the run; -1 when `ready`
    // never held within 30 s or the run did not end 30 s after Stop.
    qint64 StopWhenAndTime(const std::function<bool()> &ready)
    {
        QElapsedTimer clock;
        bool pressed = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (pressed || !ready())
                return;
            pressed = true;
            poll.stop();
            clock.start();
            window->btnStopQuery->click();
        });
        poll.start();
        if (!WaitUntil([&] { return pressed || !window->IsRunning(); }, 30000) || !pressed)
            return -1;
        if (!WaitUntil([this] { return !window->IsRunning(); }, 30000))
            return -1;
        return clock.elapsed();
    }

    TVirtualStringGrid *Grid(int index = 0) const
    {
        const QList<TVirtualStringGrid *> grids = window->ResultDisplay()->ResultGrids();
        return index < grids.size() ? grids.at(index) : nullptr;
    }

    QString Messages() const { return window->activeMessages->toPlainText(); }

    // After a run: the answer of `SELECT 42 AS answer` is what the grid shows.
    void ExpectTheNextRunShowsItsOwnResult()
    {
        ASSERT_TRUE(Run(QStringLiteral("SELECT 42 AS answer"), 30000));
        const QList<TVirtualStringGrid *> grids = window->ResultDisplay()->ResultGrids();
        ASSERT_EQ(grids.size(), 1);
        TVirtualStringGrid *grid = grids.at(0);
        EXPECT_EQ(grid->GridModel()->columnCount(), 1);
        EXPECT_EQ(grid->GridModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("answer"));
        EXPECT_EQ(grid->GetCell(1, 1), QStringLiteral("42"));
        EXPECT_EQ(grid->GridModel()->rowCount(), 1);
    }

    StartupValuesGuard values;
    BoxRecorder boxes;
    QPointer<TfrmWork> window;
};

TEST_F(ResponsiveRun, SqliteCountInsideTheFirstFetchKeepsTheWindowAliveAndStops)
{
    FreshSqliteDb db; // StepAPI=1: the count is computed inside the first SQLFetch
    ASSERT_TRUE(Open(db.ConnectionString()));
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "grid" : "text");
        GlobalResultDisplayMode = mode;
        window->txtQuery->setText(QString::fromLatin1(kLongCount));
        window->activeMessages->clear();
        // The window's pauses count from when the statement is inside the
        // driver: setting up the result tab before is ordinary window work.
        UiGapMeter meter;
        window->btnRunQuery->click();
        // The statement has been inside the driver's fetch for a while; the
        // window goes on meanwhile.
        QElapsedTimer inFetch;
        const qint64 stopped = StopWhenAndTime([&] {
            if (window->connection->statementState != 2)
                return false;
            if (!meter.Running())
                meter.Start();
            if (!inFetch.isValid())
                inFetch.start();
            return inFetch.elapsed() >= 600;
        });
        const qint64 gap = meter.Stop();
        std::printf("[ info     ] SQLite (%s): stopped %lld ms after Stop, longest UI pause %lld ms\n",
                    mode == 0 ? "grid" : "text", static_cast<long long>(stopped), static_cast<long long>(gap));
        ASSERT_GE(stopped, 0);
        // Only a hang guard: a Stop that never reached the driver would wait
        // for the whole statement. The times themselves are measured by
        // bench/query/responsive.sh.
        EXPECT_LT(stopped, 10000);
        const QString shown = mode == 0 ? Messages() : window->activeTextResult->toPlainText();
        EXPECT_TRUE(shown.contains(QStringLiteral("Result truncated due to user cancellation"))) << shown.toStdString();
        EXPECT_TRUE(window->btnRunQuery->isEnabled());
    }
    GlobalResultDisplayMode = 0;
    ExpectTheNextRunShowsItsOwnResult();
}

TEST_F(ResponsiveRun, RowsShowWhileTheyAreFetchedAndStopKeepsThem)
{
    FreshSqliteDb db;
    ASSERT_TRUE(Open(db.ConnectionString()));
    Start(QStringLiteral("WITH RECURSIVE cnt(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM cnt WHERE x < 50000000) "
                         "SELECT x, 'row ' || x AS label FROM cnt"));
    // Rows reach the grid while the statement still runs.
    QStringList seen;
    ASSERT_GE(StopWhenAndTime([&] {
        TVirtualStringGrid *grid = Grid();
        if (!grid || grid->GridModel()->LastWrittenRow() <= 1000)
            return false;
        seen << grid->GetCell(1, 1) << grid->GetCell(2, 1000) << grid->GetCell(0, 1000);
        return true;
    }),
              0);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1"), QStringLiteral("row 1000"), QStringLiteral("1000")}));
    TVirtualStringGrid *grid = Grid();
    // What was fetched stays, row for row.
    const int rows = grid->GridRowCount() - 1;
    EXPECT_GT(rows, 1000);
    EXPECT_EQ(grid->GetCell(1, rows), QString::number(rows));
    EXPECT_EQ(grid->GetCell(2, rows), QStringLiteral("row %1").arg(rows));
    EXPECT_TRUE(Messages().contains(QStringLiteral("Result truncated due to user cancellation"))) << Messages().toStdString();
    EXPECT_FALSE(Messages().contains(QStringLiteral("Fetch failed"))) << Messages().toStdString();
    ExpectTheNextRunShowsItsOwnResult();
}

TEST_F(ResponsiveRun, PostgresSleepStopsOnTheServerWithAndWithoutDeclareFetch)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg; // its data source fetches through a cursor (UseDeclareFetch=1)
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    const QString activeOfTheWindow =
        QStringLiteral("select count(*) from pg_stat_activity where datname = '%1' and state = 'active' and "
                       "pid <> pg_backend_pid()")
            .arg(pg.Database());
    for (const char *extra : {"", "UseDeclareFetch=0;"}) {
        SCOPED_TRACE(*extra ? extra : "UseDeclareFetch=1");
        if (window) {
            window->txtQuery->setModified(false);
            delete window.data();
        }
        ASSERT_TRUE(Open(pg.ConnectionString() + QLatin1String(extra)));
        // The server is asked from a thread of its own, so that the test's own
        // connections do not count as pauses of the window.
        std::atomic<bool> onServer{false};
        std::atomic<bool> watching{true};
        std::thread watcher([&] {
            while (watching && !onServer) {
                if (odbctest::QueryScalar(pg.ConnectionString(), activeOfTheWindow) == QStringLiteral("1"))
                    onServer = true;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        UiGapMeter meter;
        Start(QStringLiteral("select pg_sleep(30)"));
        // On the server by now; the window's pauses count from when the
        // statement is inside the driver.
        const qint64 stopped = StopWhenAndTime([&] {
            const int state = window->connection->statementState;
            if ((state == 0 || state == 2) && !meter.Running())
                meter.Start();
            return (state == 0 || state == 2) && onServer;
        });
        const qint64 gap = meter.Stop();
        watching = false;
        watcher.join();
        std::printf("[ info     ] PostgreSQL (%s): stopped %lld ms after Stop, longest UI pause %lld ms\n",
                    *extra ? extra : "UseDeclareFetch=1", static_cast<long long>(stopped), static_cast<long long>(gap));
        ASSERT_GE(stopped, 0);
        // Only a hang guard: a Stop that never reached the driver would wait
        // for the whole statement. The times themselves are measured by
        // bench/query/responsive.sh.
        EXPECT_LT(stopped, 10000);
        // The statement no longer runs on the server.
        QElapsedTimer clock;
        clock.start();
        QString active;
        WaitUntil(
            [&] {
                active = odbctest::QueryScalar(pg.ConnectionString(), activeOfTheWindow);
                return active == QStringLiteral("0");
            },
            2000);
        EXPECT_EQ(active, QStringLiteral("0")) << "still active " << clock.elapsed() << " ms after the run ended";
        ExpectTheNextRunShowsItsOwnResult();
    }
}
