// The statement worker and its window: the order of the window messages, the
// go-ahead, stopping a run, statements that need data, boxes asked for from
// the worker, and the general worker thread.
#include "dbaccess/dbtestsupport.h"
#include "boxes.h"
#include "app/startupsettings.h"
#include "dbaccess/mthreads.h"
#include "dbaccess/querythread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <functional>

namespace {
// Generous: these waits only keep a broken run from hanging the test.
constexpr int kWaitMs = 60000;

// Handles events until `done` says so or the time is up.
bool PumpUntil(const std::function<bool()> &done, int timeoutMs = kWaitMs)
{
    // The condition is tested before the clock and before any events are handled, so a condition
    // that already holds returns true at once and leaves queued events untouched. Tests that wait
    // for a worker to end therefore call processEvents once more before they look at the messages.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The limit is checked only between passes, so a handler that is running inside
        // processEvents is not interrupted. A PumpUntil called from such a handler has its own
        // clock.
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns early when nothing is queued, so without this pause the loop would
        // spin at full load while the worker tries to get on.
        QThread::msleep(1);
    }
    return true;
}

using Message = QPair<int, qintptr>;

// A query window as the protocol asks of it: on 3037 and 3043 it closes the
// statement and gives the go-ahead; what else it does is up to the test.
class RunWindow : public QObject
{
public:
    // In the order of handling. The current message is added before OnMessage is called, so a
    // handler can tell its place in the run from size(): 2 means that this is the second message.
    QList<Message> Messages;
    // Borrowed. It must be set before StartRun, which hands it to the worker, and before event()
    // closes a statement through it.
    TDirectDB *Connection = nullptr;
    // Belongs to the latest run; StartRun replaces it for each new worker.
    TQueryGoAhead GoAhead;
    QList<Qt::HANDLE> Threads;                 // the thread each message was handled on
    std::function<void(int message, qintptr wParam)> OnMessage; // before the go-ahead
    // When false, event() neither closes the statement nor gives the go-ahead. The test then does
    // both in OnMessage, or leaves the worker waiting on purpose.
    bool GiveGoAhead = true;

    bool event(QEvent *e) override
    {
        const int message = WindowMessageEvent::MessageOf(e);
        // Zero means that this is not a window message, so it gets the normal QObject handling and
        // is not recorded.
        if (!message)
            return QObject::event(e);
        const qintptr wParam = static_cast<WindowMessageEvent *>(e)->WParam();
        Messages.append({message, wParam});
        Threads.append(QThread::currentThreadId());
        if (OnMessage)
            OnMessage(message, wParam);
        if ((message == 3037 || message == 3043) && GiveGoAhead) {
            // The close has to come before the go-ahead. Once that is given, the worker may run
            // its next statement on the same connection, and a later close would hit that one.
            Connection->CloseStatement();
            GoAhead.Give();
        }
        return true;
    }
};

// On the empty table the count in the middle yields 1, and after the whole run there are 2 rows,
// so both numbers show how far a run got.
QStringList ThreeStatements()
{
    return {QStringLiteral("insert into runlog values (1)"), QStringLiteral("select count(*) from runlog"),
            QStringLiteral("insert into runlog values (2)")};
}

// Starts a worker over `statements` for the window's connection.
void StartRun(RunWindow *window, const QStringList *statements, bool stripComments = false)
{
    // The list goes in by address, and the tests keep it alive until the run has ended. Nobody
    // deletes the worker here: after Start it frees itself, which the tests see as LiveCount
    // falling to zero.
    auto *worker = new MainQueryThread(window->Connection, stripComments, statements);
    // Taken before Start, because from then on the worker runs on its own and the pointer may no
    // longer be valid.
    window->GoAhead = worker->GoAheadHandle();
    worker->Start();
}

// Calls Cancel from a ManualThread, so the stop comes from neither the window's thread nor the
// statement worker. The connection is borrowed and must outlast the task's thread.
class StopTask : public ManualThreadTask
{
public:
    explicit StopTask(TDirectDB *db) : m_db(db) {}
    void Execute() override { m_db->Cancel(); }

private:
    TDirectDB *m_db;
};
} // namespace

class QueryRunDb : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        // A skip or a failed ASSERT in the base class leaves only the base SetUp, so it has to be
        // checked here before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(Exec(QStringLiteral("create table runlog (id integer)")), QString());
        // The setting is global to the process, so the old value is kept for TearDown to put back.
        m_reconnectBefore = GlobalReconnectOnQueryCancel;
        GlobalReconnectOnQueryCancel = false;
    }
    void TearDown() override
    {
        // No worker may outlive its test.
        EXPECT_TRUE(PumpUntil([] { return MainQueryThread::LiveCount() == 0 && ManualThread::LiveCount() == 0; }));
        GlobalReconnectOnQueryCancel = m_reconnectBefore;
    }

    bool m_reconnectBefore = false;
};

TEST_P(QueryRunDb, ThreeStatementsAreAnnouncedRunAndHandedOverInOrder)
{
    RunWindow window;
    auto db = Open(true, &window);
    ASSERT_TRUE(db->connected);
    window.Connection = db.get();
    QList<int> countsSeen;
    // Size 4 is the second 3037, after 3047, 3037 and 3047, so the open result is that of the
    // count. Only the first insert has run by then, hence the expected 1.
    window.OnMessage = [&](int message, qintptr wParam) {
        // The window owns the connection only between a 3037 and its go-ahead.
        if (message == 3037 && wParam == 0 && window.Messages.size() == 4) {
            // If this fails it leaves only the lambda; event() still closes the statement and
            // gives the go-ahead, so the worker is not left waiting.
            ASSERT_TRUE(db->Fetch());
            countsSeen << db->GetDataAsWideText(1, -1, QString()).toInt();
        }
    };
    const QStringList statements = ThreeStatements();
    StartRun(&window, &statements);
    ASSERT_TRUE(PumpUntil([] { return MainQueryThread::LiveCount() == 0; }));
    QCoreApplication::processEvents();

    // The value with 3047 is the index of the statement, counted from zero. The value with 3037 is
    // the outcome, 0 here and 2 for a failed statement.
    const QList<Message> expected = {{3047, 0}, {3037, 0}, {3047, 1}, {3037, 0}, {3047, 2}, {3037, 0}};
    EXPECT_EQ(window.Messages, expected);
    EXPECT_EQ(countsSeen, QList<int>{1});
    // Every message was handled on the window's own thread.
    for (Qt::HANDLE thread : window.Threads)
        EXPECT_EQ(thread, QThread::currentThreadId());
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from runlog")), QStringLiteral("2"));
}

TEST_P(QueryRunDb, GoAheadGivenBeforeTheWorkerWaitsIsNotLost)
{
    RunWindow window;
    auto db = Open(true, &window);
    window.Connection = db.get();
    // The go-ahead comes while the worker is still announcing the statement,
    // long before it waits; none is given afterwards.
    window.GiveGoAhead = false;
    // One go-ahead for each 3047 makes three for three waits. If an early one were lost, the
    // worker would stay at a 3037 and the wait below would fail at its time limit.
    window.OnMessage = [&](int message, qintptr) {
        if (message == 3047)
            window.GoAhead.Give();
        if (message == 3037)
            db->CloseStatement();
    };
    const QStringList statements = ThreeStatements();
    StartRun(&window, &statements);
    ASSERT_TRUE(PumpUntil([] { return MainQueryThread::LiveCount() == 0; }));
    QCoreApplication::processEvents();
    const QList<Message> expected = {{3047, 0}, {3037, 0}, {3047, 1}, {3037, 0}, {3047, 2}, {3037, 0}};
    EXPECT_EQ(window.Messages, expected);
}

TEST_P(QueryRunDb, TwoHundredRunsInARowNeverHang)
{
    RunWindow window;
    auto db = Open(true, &window);
    window.Connection = db.get();
    const QStringList statements = {QStringLiteral("select 1"), QStringLiteral("select 2"),
                                    QStringLiteral("select 3")};
    // A lost wake-up depends on timing and may not show in a single run, so the same window and
    // connection go through many workers, each with a new go-ahead handle.
    for (int run = 0; run < 200; ++run) {
        window.Messages.clear();
        StartRun(&window, &statements);
        ASSERT_TRUE(PumpUntil([] { return MainQueryThread::LiveCount() == 0; })) << "run " << run;
        QCoreApplication::processEvents();
        // Three statements with a 3047 and a 3037 each make 6. As an ASSERT it also keeps last()
        // from being called on an empty list.
        ASSERT_EQ(window.Messages.size(), 6) << "run " << run;
        EXPECT_EQ(window.Messages.last(), Message(3037, 0));
    }
}

TEST_P(QueryRunDb, FailingStatementDoesNotStopTheRun)
{
    RunWindow window;
    auto db = Open(true, &window);
    window.Connection = db.get();
    QString errorSeen;
    // The error text is read inside the handler, before event() closes the statement and the
    // worker goes on to the next one.
    window.OnMessage = [&](int message, qintptr wParam) {
        if (message == 3037 && wParam == 2)
            errorSeen = db->GetErrorListText(true);
    };
    const QStringList statements = {QStringLiteral("select * from no_such_table"),
                                    QStringLiteral("insert into runlog values (5)")};
    StartRun(&window, &statements);
    ASSERT_TRUE(PumpUntil([] { return MainQueryThread::LiveCount() == 0; }));
    QCoreApplication::processEvents();
    // The failure is announced to the window (3024) before the statement's 3037.
    const QList<Message> expected = {{3047, 0}, {3024, 0}, {3037, 2}, {3047, 1}, {3037, 0}};
    EXPECT_EQ(window.Messages, expected);
    EXPECT_TRUE(errorSeen.contains(QStringLiteral("no_such_table"))) << errorSeen.toStdString();
    // The single row comes from the second statement, which shows that it really ran after the
    // failure.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from runlog")), QStringLiteral("1"));
}

TEST_P(QueryRunDb, StopWhileTheWindowShowsAResultEndsTheRunWithoutSqlCancel)
{
    DebugLogCapture debug;
    RunWindow window;
    auto db = Open(true, &window);
    window.Connection = db.get();
    StopTask stop(db.get());
    window.OnMessage = [&](int message, qintptr) {
        // Size 2 is the 3037 of the first insert: it has finished, and the worker is waiting for
        // the go-ahead.
        if (message == 3037 && window.Messages.size() == 2) {
            // The user's Stop: the cancel task runs while no statement executes.
            new ManualThread(&stop);
            // The handler waits here so that the stop is registered before event() gives the
            // go-ahead; otherwise the worker could announce the second statement first. Waiting
            // for the thread to end also keeps it from outliving the task on the stack.
            ASSERT_TRUE(PumpUntil([&] { return db->cancelRequested.load() && ManualThread::LiveCount() == 0; }));
        }
    };
    const QStringList statements = ThreeStatements();
    StartRun(&window, &statements);
    ASSERT_TRUE(PumpUntil([] { return MainQueryThread::LiveCount() == 0; }));
    QCoreApplication::processEvents();
    const QList<Message> expected = {{3047, 0}, {3037, 0}, {3027, 0}};
    EXPECT_EQ(window.Messages, expected);
    EXPECT_TRUE(debug.Text().contains(QStringLiteral("No need to send SQLCancel")));
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from runlog")), QStringLiteral("1"));
}

TEST_P(QueryRunDb, StopLandingAfterTheWorkersCheckStillEndsTheRun)
{
    RunWindow window;
    auto db = Open(true, &window);
    window.Connection = db.get();
    window.OnMessage = [&](int message, qintptr wParam) {
        // The announcement comes after the worker checked the flag and before
        // it executes: a Stop now must not be forgotten by the execution.
        if (message == 3047 && wParam == 0)
            db->cancelRequested = true;
    };
    const QStringList statements = ThreeStatements();
    StartRun(&window, &statements);
    ASSERT_TRUE(PumpUntil([] { return MainQueryThread::LiveCount() == 0; }));
    QCoreApplication::processEvents();
    // The first insert still runs to its end and the stop takes effect before the second
    // announcement. Had the execution cleared the flag, there would be six messages and two rows.
    const QList<Message> expected = {{3047, 0}, {3037, 0}, {3027, 0}};
    EXPECT_EQ(window.Messages, expected);
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from runlog")), QStringLiteral("1"));
}

TEST_P(QueryRunDb, StatementThatNeedsDataIsHandedOverWith3043)
{
    RunWindow window;
    auto db = Open(true, &window);
    window.Connection = db.get();
    // A parameter whose value the window sends once the statement asks for it.
    SQLLEN indicator = SQL_LEN_DATA_AT_EXEC(2);
    // The 1 is not an address to read from. For a value sent during execution it is only a token,
    // which SQLParamData hands back to name the parameter being asked for.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(db->StatementHandle(), 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 10,
                                               0, reinterpret_cast<SQLPOINTER>(1), 0, &indicator)));
    bool dataSent = false;
    window.GiveGoAhead = false;
    window.OnMessage = [&](int message, qintptr) {
        if (message == 3043) {
            SQLPOINTER token = nullptr;
            SQLHSTMT stmt = db->StatementHandle();
            // The first call asks which parameter is wanted, SQLPutData sends the two characters,
            // and the second call finds nothing more to ask for and executes the insert. All of
            // this happens on the window's thread, before the go-ahead.
            if (SQLParamData(stmt, &token) == SQL_NEED_DATA) {
                char value[] = "42";
                SQLPutData(stmt, value, 2);
                dataSent = SQL_SUCCEEDED(SQLParamData(stmt, &token));
            }
            // Done before the go-ahead, since the next statement runs on the same connection and
            // has no parameter.
            db->ResetParams();
        }
        if (message == 3037 || message == 3043) {
            db->CloseStatement();
            window.GoAhead.Give();
        }
    };
    const QStringList statements = {QStringLiteral("insert into runlog values (?)"),
                                    QStringLiteral("insert into runlog values (3)")};
    StartRun(&window, &statements);
    ASSERT_TRUE(PumpUntil([] { return MainQueryThread::LiveCount() == 0; }));
    QCoreApplication::processEvents();
    // The first statement gets 3043 in place of 3037, not in addition to it. The sum checked below
    // is 42 from the window plus 3 from the second statement.
    const QList<Message> expected = {{3047, 0}, {3043, 1}, {3047, 1}, {3037, 0}};
    EXPECT_EQ(window.Messages, expected);
    EXPECT_TRUE(dataSent);
    EXPECT_EQ(Scalar(QStringLiteral("select sum(id) from runlog")), QStringLiteral("45"));
}

TEST_P(QueryRunDb, BoxAskedForByTheWorkerIsAnsweredOnTheUserInterfaceThread)
{
    RunWindow window;
    auto db = Open(false, &window); // not quiet: errors are shown in boxes
    window.Connection = db.get();
    std::atomic<int> boxes{0};
    Qt::HANDLE boxThread = nullptr;
    SetBoxResponder([&](const BoxRequest &request) {
        boxThread = QThread::currentThreadId();
        EXPECT_EQ(request.caption, QStringLiteral("ODBC Error"));
        ++boxes;
        return 0;
    });
    const QStringList statements = {QStringLiteral("select * from no_such_table"), QStringLiteral("select 1")};
    StartRun(&window, &statements);
    const bool ended = PumpUntil([] { return MainQueryThread::LiveCount() == 0; });
    // The responder refers to local variables, so it is removed before the ASSERT can leave the
    // test. That is why the result of the wait is stored first.
    SetBoxResponder({});
    ASSERT_TRUE(ended);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(boxThread, QThread::currentThreadId());
    EXPECT_EQ(window.Messages.size(), 5); // 3047, 3024, 3037 (2), 3047, 3037
}

TEST_P(QueryRunDb, WorkerWhoseWindowIsGoneEndsWithoutTouchingTheConnection)
{
    auto window = std::make_unique<RunWindow>();
    auto db = Open(true, window.get());
    window->Connection = db.get();
    window->GiveGoAhead = false;
    const QStringList statements = ThreeStatements();
    StartRun(window.get(), &statements);
    // After 3047 and 3037 the first insert is done and the worker waits for a go-ahead that never
    // comes.
    ASSERT_TRUE(PumpUntil([&] { return window->Messages.size() == 2; }));
    // The window closes without its go-ahead; the worker ends on its own.
    window.reset();
    ASSERT_TRUE(PumpUntil([] { return MainQueryThread::LiveCount() == 0; }));
    // One row means that the worker did not take the lost window for a go-ahead: the second insert
    // did not run.
    EXPECT_EQ(Scalar(QStringLiteral("select count(*) from runlog")), QStringLiteral("1"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, QueryRunDb, AllTestDrivers(),
                         DriverName);

// Not run per driver, because pg_sleep and pg_stat_activity are particular to PostgreSQL. Without
// the fixture, the reconnect setting is saved and restored by hand.
TEST(QueryRunPostgres, StopDuringALongStatementEndsItAndTheRun)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok());
    const bool reconnectBefore = GlobalReconnectOnQueryCancel;
    GlobalReconnectOnQueryCancel = false;

    RunWindow window;
    TDirectDB db(&window, qEnvironmentVariable("TABRIX_PG_USER", QStringLiteral("postgres")), QString(), pg.Dsn(),
                 true, false);
    ASSERT_TRUE(db.connected);
    window.Connection = &db;
    QString stateSeen;
    window.OnMessage = [&](int message, qintptr wParam) {
        if (message == 3037 && wParam == 2)
            stateSeen = db.LastSqlState();
    };
    StopTask stop(&db);
    const QStringList statements = {QStringLiteral("select 1"), QStringLiteral("select pg_sleep(10)"),
                                    QStringLiteral("select 3")};
    StartRun(&window, &statements);

    // Stop once the server is running the sleep.
    const QString running = QStringLiteral("select count(*) from pg_stat_activity where datname = '%1' and state = "
                                           "'active' and pid <> pg_backend_pid() and query like '%pg_sleep(10)%'")
                                .arg(pg.Database());
    // The server is asked over a connection of its own, as the tested one is busy. The query's own
    // text also contains pg_sleep(10), so without the pg_backend_pid condition it would count
    // itself and give 2 in place of 1.
    ASSERT_TRUE(PumpUntil([&] {
        return db.statementState == 0 && odbctest::QueryScalar(pg.ConnectionString(), running) == QLatin1String("1");
    }));
    // Here the cancel meets a statement that is still executing, unlike the stop between two
    // statements tested above.
    new ManualThread(&stop);
    ASSERT_TRUE(PumpUntil([] { return MainQueryThread::LiveCount() == 0 && ManualThread::LiveCount() == 0; }));
    QCoreApplication::processEvents();
    GlobalReconnectOnQueryCancel = reconnectBefore;

    // The sleep ended as cancelled, then the run stopped; "select 3" never came.
    const QList<Message> expected = {{3047, 0}, {3037, 0}, {3047, 1}, {3024, 0}, {3037, 2}, {3027, 0}};
    EXPECT_EQ(window.Messages, expected);
    EXPECT_EQ(stateSeen, QStringLiteral("57014")); // query_canceled
    // The connection must still be usable after the cancel, with reconnecting switched off.
    EXPECT_TRUE(db.ExecDirect(QStringLiteral("select 1")));
    db.CloseStatement();
}

namespace {
class CountingTask : public ManualThreadTask
{
public:
    // Both fields are atomic because the test reads them while other threads write.
    std::atomic<int> Runs{0};
    std::atomic<Qt::HANDLE> Thread{nullptr};
    void Execute() override
    {
        // Stored before the count goes up, so once the test sees the new count the thread id is
        // there as well.
        Thread = QThread::currentThreadId();
        ++Runs;
    }
};

class ThrowingTask : public ManualThreadTask
{
public:
    void Execute() override { throw std::runtime_error("task failed"); }
};
} // namespace

TEST(ManualThreadRun, TaskRunsOnItsOwnThreadAndSurvivesItsThreads)
{
    CountingTask task;
    // Creating the object is enough to start it; unlike MainQueryThread there is no Start call. It
    // also frees itself, while the task stays with the caller.
    new ManualThread(&task);
    ASSERT_TRUE(PumpUntil([&] { return task.Runs == 1 && ManualThread::LiveCount() == 0; }));
    EXPECT_NE(task.Thread.load(), QThread::currentThreadId());
    // The task is still there and runs again on a new thread.
    new ManualThread(&task);
    // Two threads may now be in the same task at once. The atomic counter loses neither run, so 1
    // + 2 gives 3.
    new ManualThread(&task);
    ASSERT_TRUE(PumpUntil([&] { return task.Runs == 3 && ManualThread::LiveCount() == 0; }));

    // A task that throws ends its thread, not the program.
    DebugLogCapture debug;
    ThrowingTask throwing;
    new ManualThread(&throwing);
    ASSERT_TRUE(PumpUntil([] { return ManualThread::LiveCount() == 0; }));
    EXPECT_TRUE(debug.Text().contains(QStringLiteral("task failed")));
}

TEST(ManualThreadRun, WorkerNeverStartedIsFreedByItsCreator)
{
    const QStringList statements = {QStringLiteral("select 1")};
    // The null connection does no harm because the worker is never started. Until Start the
    // creator owns it and has to delete it.
    auto *worker = new MainQueryThread(nullptr, false, &statements);
    // A worker counts as live from its construction, not from its start.
    EXPECT_EQ(MainQueryThread::LiveCount(), 1);
    delete worker;
    EXPECT_EQ(MainQueryThread::LiveCount(), 0);
}
