#include "query/ui/querywindow_support.h"

#include "query/outcometext.h"

#include "dbaccess/directdb.h"
#include "dbaccess/mthreads.h"
#include "dbaccess/querythread.h"

#include <QTimer>

using namespace querytest;

namespace {
// Counts to `n` in a recursive query and stores a row with 2: long enough
// to close the window while the driver executes it (SQLite's driver stops it
// on a cancel). An insert does all its work while it executes, not while
// rows are fetched.
QString longStatement(int n)
{
    return QStringLiteral("insert into marker select 2 from (with recursive c(x) as (select 1 union all "
                          "select x+1 from c where x < %1) select count(*) from c)")
        .arg(n);
}

bool asked(const BoxRecorder &boxes, const QString &text)
{
    for (const BoxRequest &r : boxes.Requests())
        if (r.text.contains(text))
            return true;
    return false;
}

const QString kRunningQuestion = QStringLiteral("A query is running in the background. Would you like to terminate it?");
} // namespace

class QueryWindowClose : public QueryWindowTest
{
protected:
    // Starts a long statement followed by an insert of a marker row 1, and
    // waits until the worker announced the long one.
    void StartLongRun(int n)
    {
        ASSERT_EQ(db.Exec(QStringLiteral("create table marker(a int)")), QString());
        recorder = std::make_unique<MessageRecorder>(window);
        window->txtQuery->setText(longStatement(n) + QStringLiteral("\nGO\ninsert into marker values (1)"));
        window->txtQuery->setModified(false);
        window->btnRunQuery->click();
        ASSERT_TRUE(window->IsRunning());
        ASSERT_TRUE(WaitUntil([this] { return recorder->messages.contains(3047); }, 10000));
        WaitUntil([] { return false; }, 300); // the driver is inside the statement now
        ASSERT_TRUE(window->IsRunning());
    }
    QString MarkerRows() const { return odbctest::QueryScalar(db.ConnectionString(), "select count(*) from marker"); }

    std::unique_ptr<MessageRecorder> recorder;
};

TEST_F(QueryWindowClose, YesCancelsAndWaitsForBothWorkersBeforeAnythingIsFreed)
{
    StartLongRun(200000000);
    boxes.QueueAnswer(0); // terminate
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(asked(boxes, kRunningQuestion));
    // The close returned only after the statement worker and the cancel
    // worker were done: nothing of theirs runs while the window goes.
    EXPECT_TRUE(window->Runner()->WorkersIdle());
    EXPECT_TRUE(WaitUntil([this] { return window.isNull(); }, 5000));
    EXPECT_TRUE(WaitUntil([] { return MainQueryThread::LiveCount() == 0 && ManualThread::LiveCount() == 0; }, 5000));
    // The cancelled statement stored nothing and the one after it never ran.
    EXPECT_EQ(MarkerRows(), QStringLiteral("0"));
}

TEST_F(QueryWindowClose, NoKeepsTheWindowOpenAndTheRunGoesOn)
{
    StartLongRun(3000000);
    boxes.QueueAnswer(1); // do not terminate
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(asked(boxes, kRunningQuestion));
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }, 60000));
    QList<int> kinds;
    for (int i = 0; i < window->HistoryTab()->historian.Count(); ++i)
        kinds << window->HistoryTab()->historian.GetItem(i)->kind;
    EXPECT_EQ(kinds, (QList<int>{HistoryRowCount, HistoryRowCount}));
    EXPECT_EQ(MarkerRows(), QStringLiteral("2"));
}

namespace {
// Calls `action` after `hops` rounds of message handling.
void afterHops(QObject *context, int hops, std::function<void()> action)
{
    QTimer::singleShot(0, context, [context, hops, action] {
        if (hops <= 1)
            action();
        else
            afterHops(context, hops - 1, action);
    });
}
} // namespace

TEST_F(QueryWindowClose, ClosingDuringARunOnTheUserInterfaceThreadClosesWhenTheRunStops)
{
    for (int hops : {1, 6}) {
        SCOPED_TRACE(hops);
        if (!window) {
            TCommandLineOptions options;
            options.ConnectionString = db.ConnectionString();
            window = CreateQueryWindow(nullptr, options);
        }
        DebugLogCapture log;
        QStringList parts;
        for (int i = 0; i < 40; ++i)
            parts << QStringLiteral("select %1").arg(i);
        window->txtQuery->setText(parts.join(QStringLiteral("\nGO\n")));
        window->txtQuery->setModified(false);
        boxes.QueueAnswer(0); // terminate
        bool closeResult = true;
        // The close request arrives while the run handles messages: as it
        // starts (1 hop) or between statements (6 hops).
        afterHops(window, hops, [this, &closeResult] { closeResult = window->close(); });
        window->btnRunQuery->click();
        EXPECT_FALSE(closeResult); // refused while the run is still on the stack ...
        EXPECT_TRUE(asked(boxes, kRunningQuestion));
        EXPECT_LT(window->HistoryTab()->historian.Count(), 40);
        if (hops > 1) {
            EXPECT_TRUE(log.Text().contains(QStringLiteral("User has decided to terminate query in stage 1")));
        }
        EXPECT_TRUE(WaitUntil([this] { return window.isNull(); }, 10000)); // ... and done once it stopped
    }
}

TEST_F(QueryWindowClose, AFailedCommitKeepsTheWindowAndNoRollsBack)
{
    ASSERT_EQ(db.Exec("create table p(id integer primary key)"), QString());
    ASSERT_EQ(db.Exec("create table c(pid integer references p(id) deferrable initially deferred)"), QString());
    ASSERT_TRUE(Run("PRAGMA foreign_keys = ON"));
    ASSERT_TRUE(window->connection->ApplyAutoCommitOption());
    ASSERT_FALSE(window->connection->options.autoCommit);
    ASSERT_TRUE(Run("insert into c values (5)"));
    window->txtQuery->setModified(false);

    boxes.QueueAnswer(0); // commit: refused by the deferred foreign key
    EXPECT_FALSE(window->close());
    ASSERT_FALSE(window.isNull());
    const QList<BoxRequest> requests = boxes.Requests();
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests.at(requests.size() - 2).text, QStringLiteral("Would you like to commit the transaction?"));
    EXPECT_EQ(requests.last().kind, BoxKind::Error);
    EXPECT_TRUE(requests.last().text.contains(QStringLiteral("could not be committed"))) << requests.last().text.toStdString();
    EXPECT_TRUE(requests.last().text.contains(QStringLiteral("FOREIGN KEY"), Qt::CaseInsensitive))
        << requests.last().text.toStdString();

    boxes.QueueAnswer(1); // no commit: rolled back
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(WaitUntil([this] { return window.isNull(); }, 5000));
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), "select count(*) from c"), QStringLiteral("0"));
}

TEST_F(QueryWindowClose, YesCommitsAtClose)
{
    ASSERT_EQ(db.Exec("create table k(a int)"), QString());
    ASSERT_TRUE(window->connection->ApplyAutoCommitOption());
    ASSERT_TRUE(Run("insert into k values (1)\nGO\ninsert into k values (2)"));
    window->txtQuery->setModified(false);
    boxes.QueueAnswer(0);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(WaitUntil([this] { return window.isNull(); }, 5000));
    EXPECT_EQ(odbctest::QueryScalar(db.ConnectionString(), "select count(*) from k"), QStringLiteral("2"));
}

TEST_F(QueryWindowClose, UnsavedEditorQuestion)
{
    window->txtQuery->setText(QStringLiteral("select 1"));
    window->txtQuery->setModified(true);
    boxes.QueueAnswer(1);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(asked(boxes, QStringLiteral("Are you sure you want to close this query window without saving?")));
    boxes.QueueAnswer(0);
    EXPECT_TRUE(window->close());
}
