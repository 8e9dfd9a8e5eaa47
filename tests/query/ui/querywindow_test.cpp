/*
 * Runs scripts in a real query window and checks what each statement leaves behind: history
 * entries, message lines, result grids, page captions and the log. Most tests share the fixture
 * that connects a window to a fresh SQLite database, set the global options first, call Run() and
 * then read the window. Where order or timing matters, a recorder filters the window's messages:
 * 3047 announces a statement, 3037 brings its outcome, and a test can look at or replace one
 * before the window gets it. History and log build up over the runs of a test, so later counts
 * include earlier runs.
 */
#include "results/ui/resultpages.h"
#include "query/ui/querywindow_support.h"

#include "query/outcometext.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"
#include "ui/snapshot.h"

#include "app/settingsstore.h"

#include "dbaccess/directdb.h"
#include "dbaccess/querythread.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>

using namespace querytest;

namespace {
// Puts the index, counted from 0, in place of %1 and joins the pieces with GO lines. Three of
// "select %1" give select 0, select 1 and select 2 with two GO lines between them and none after
// the last, so n statements split into exactly n pieces.
QString joinStatements(int n, const QString &statement)
{
    QStringList parts;
    for (int i = 0; i < n; ++i)
        parts << statement.arg(i);
    return parts.join(QStringLiteral("\nGO\n"));
}
} // namespace

TEST_F(QueryWindowTest, FourStatementScriptShowsEachOutcome)
{
    // Installed before the run, so that the first announcement is recorded too.
    MessageRecorder recorder(window);
    ASSERT_TRUE(Run("create table t(a int)\nGO\ninsert into t values (1)\nGO\nselect a from t\nGO\n"
                    "select * from missing"));

    // One history entry per statement, in script order: create table reports no count, insert a
    // row count, select a result set, and the missing table an error.
    EXPECT_EQ(Kinds(), (QList<int>{HistoryNoCount, HistoryRowCount, HistoryResultSet, HistoryError}));
    const QString messages = window->txtMessagesInline->toPlainText();
    EXPECT_TRUE(messages.contains(QStringLiteral("1 Row(s) affected "))) << messages.toStdString();
    // The multiline option lets ^ and $ match at each line of the message text, so the error must
    // fill a line of its own, with a five-character state and the native code in upper-case
    // hexadecimal.
    const QRegularExpression error(QStringLiteral("^Error: .*missing.* \\(State:\\w{5}, Native Code: [0-9A-F]+\\)$"),
                                   QRegularExpression::MultilineOption);
    EXPECT_TRUE(error.match(messages).hasMatch()) << messages.toStdString();

    const QList<TVirtualStringGrid *> grids = window->ResultDisplay()->ResultGrids();
    // Only the select gets a grid; the other three outcomes appear as messages.
    ASSERT_EQ(grids.size(), 1);
    EXPECT_EQ(grids.first()->GridRowCount(), 2); // header and the row
    EXPECT_EQ(grids.first()->GetCell(1, 1), QStringLiteral("1"));

    EXPECT_TRUE(window->btnRunQuery->isEnabled());
    EXPECT_FALSE(window->btnStopQuery->isEnabled());
    EXPECT_TRUE(window->StatusPanelText(4).startsWith(QStringLiteral("Execution time: ")))
        << window->StatusPanelText(4).toStdString();

    // Per statement the worker announces it (3047) before its outcome (3037).
    QList<int> protocol;
    // Other window messages may come in between; only the two of the statement protocol are
    // compared.
    for (int m : recorder.messages)
        if (m == 3047 || m == 3037)
            protocol << m;
    // Four strict pairs: no statement is announced before the outcome of the one ahead of it has
    // been delivered.
    EXPECT_EQ(protocol, (QList<int>{3047, 3037, 3047, 3037, 3047, 3037, 3047, 3037}));
    EXPECT_TRUE(window->Runner()->RanOnWorker());

    const QString png = testenv::NewFolder(QStringLiteral("png")) + QStringLiteral("/querywindow.png");
    EXPECT_TRUE(SaveWidgetPng(window, png));
    // QFile::copy does not overwrite, so an existing file at the target path stays as it was.
    if (qEnvironmentVariableIsSet("TABRIX_KEEP_PNG"))
        QFile::copy(png, qEnvironmentVariable("TABRIX_KEEP_PNG"));
}

TEST_F(QueryWindowTest, ThirtyStatementsRunOnTheWorkerThirtyOneOnTheUserInterfaceThread)
{
    DebugLogCapture log;
    const Qt::HANDLE ui = QThread::currentThreadId();
    window->HistoryTab()->historian.SetCapacity(100); // every statement's entry stays

    // Thirty pieces is the largest script that still goes to the worker.
    ASSERT_TRUE(Run(joinStatements(30, QStringLiteral("select %1"))));
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 30);
    EXPECT_TRUE(window->Runner()->RanOnWorker());
    EXPECT_NE(window->Runner()->ExecutionThreadId(), nullptr);
    // The thread id is compared with the test's own thread, which is the user-interface thread, so
    // this does not rest on the runner's flag alone.
    EXPECT_NE(window->Runner()->ExecutionThreadId(), ui);
    QString text = log.Text();
    EXPECT_FALSE(text.contains(QStringLiteral("Forcing single threaded model")));
    EXPECT_TRUE(text.contains(QStringLiteral("Resuming thread: ")));

    ASSERT_TRUE(Run(joinStatements(31, QStringLiteral("select %1"))));
    // The history carries on from the first run: 30 + 31 = 61.
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 61);
    EXPECT_FALSE(window->Runner()->RanOnWorker());
    EXPECT_EQ(window->Runner()->ExecutionThreadId(), ui);
    text = log.Text();
    // The log still holds the first run's lines, so a count of one means that only the second run
    // gave the notice.
    EXPECT_EQ(text.count(QStringLiteral("Forcing single threaded model as the number of queries is > 30")), 1);

    // Thirty statements and a blank piece after the last terminator make 31
    // pieces: the split count decides, blanks included.
    ASSERT_TRUE(Run(joinStatements(30, QStringLiteral("select %1")) + QStringLiteral("\nGO\n")));
    EXPECT_FALSE(window->Runner()->RanOnWorker());
    // The blank piece counts for the choice of thread but is not executed: 61 + 30 = 91.
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 91);
}

TEST_F(QueryWindowTest, BlankAndCommentOnlyStatementsAreDroppedAndStatementsTrimmed)
{
    // Five pieces: a statement with blanks around it, a blank one, a line comment, a block comment
    // over two lines, and a statement within line breaks. Only the first and last remain.
    ASSERT_TRUE(Run("  select 1 \t\nGO\n   \nGO\n-- only a comment\nGO\n/* a block\n comment */\nGO\n\r\nselect 2\r\n"));
    EXPECT_EQ(window->Runner()->Statements(), (QStringList{"select 1", "select 2"}));
    // One position for each kept statement; the dropped pieces leave no entry, so the two lists
    // stay in step.
    EXPECT_EQ(window->Runner()->FormRecordPositions(), (QList<int>{1, 1}));
    EXPECT_EQ(Kinds(), (QList<int>{HistoryResultSet, HistoryResultSet}));

    // Nothing but comments: the run ends at once with an execution time.
    window->SetStatusPanelText(4, QString());
    ASSERT_TRUE(Run("-- nothing\nGO\n/* nothing */"));
    EXPECT_TRUE(window->Runner()->Statements().isEmpty());
    // Still the two entries of the first run: dropped pieces never reach the history.
    EXPECT_EQ(window->HistoryTab()->historian.Count(), 2);
    EXPECT_TRUE(window->StatusPanelText(4).startsWith(QStringLiteral("Execution time: ")));
}

TEST_F(QueryWindowTest, ParseCommentsBlanksCommentsBeforeTheDriver)
{
    DebugLogCapture log;
    GlobalParseComments = true;
    ASSERT_TRUE(Run("select 7 /* block */ as x -- tail"));
    QString text = log.Text();
    // Only the start of the logged text is compared, so the number of blanks standing in for the
    // comment is left open.
    EXPECT_TRUE(text.contains(QStringLiteral("Executing: select 7 "))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("block"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("tail"))) << text.toStdString();
    // The statement list keeps its comments; only the driver's copy loses them.
    EXPECT_EQ(window->Runner()->Statements(), (QStringList{"select 7 /* block */ as x -- tail"}));

    GlobalParseComments = false;
    // Another number than in the first run, because the log still contains that run's text.
    ASSERT_TRUE(Run("select 8 /* kept */"));
    EXPECT_TRUE(log.Text().contains(QStringLiteral("Executing: select 8 /* kept */")));
}

TEST_F(QueryWindowTest, TerminatorSettingsReachTheRun)
{
    // With the new-line rule off, a terminator inside a line splits as well, but only as a whole
    // word: the "go" in "category" and in "go_id" must not. The second line therefore gives two
    // statements, divided at the single free-standing "go".
    GlobalQueryTerminator = QStringLiteral("go");
    GlobalTermOnNewLine = false;
    ASSERT_TRUE(Run("create table category(go_id int)\ngo\nselect go_id from category go select 5"));
    EXPECT_EQ(window->Runner()->Statements(),
              (QStringList{"create table category(go_id int)", "select go_id from category", "select 5"}));
    EXPECT_EQ(Kinds(), (QList<int>{HistoryNoCount, HistoryResultSet, HistoryResultSet}));
}

TEST_F(QueryWindowTest, DataAtExecutionEndsAsAnErrorAndTheRunGoesOn)
{
    // The driver asking for data at execution (3043) cannot be caused by a
    // plain statement: the outcome of the second statement is replaced by it.
    MessageRecorder recorder(window);
    int finished = 0;
    // The message number is tested first, so only outcomes raise the counter. The first outcome
    // passes, the second is swallowed and 3043 is posted in its place, and the third passes again
    // because the counter is then 3.
    recorder.intercept = [&](QObject *target, int m, qintptr, qintptr) {
        if (m != 3037 || ++finished != 2)
            return false;
        PostWindowMessage(target, 3043, 1, 0);
        return true;
    };
    // If the replaced outcome did not end its statement, the run would never finish; Run() then
    // gives up after 30 seconds and returns false.
    ASSERT_TRUE(Run("select 1\nGO\nselect 2\nGO\nselect 3", 30000)) << "the run waited forever";
    // The second statement is booked as an error and the third still runs.
    EXPECT_EQ(Kinds(), (QList<int>{HistoryResultSet, HistoryError, HistoryResultSet}));
    EXPECT_TRUE(window->txtMessagesInline->toPlainText().contains(NeedDataLine()));
    // The worker may outlive the running state for a moment, so its end is waited for while events
    // are handled.
    EXPECT_TRUE(WaitUntil([] { return MainQueryThread::LiveCount() == 0; }, 5000));
}

TEST_F(QueryWindowTest, TextDisplayWritesOutcomesToTheTextResult)
{
    // Must be set before the run, which then writes row counts and errors into the text result and
    // creates no grids.
    GlobalResultDisplayMode = 1;
    ASSERT_TRUE(Run("create table t(a int)\nGO\ninsert into t values (4)\nGO\nselect a from t\nGO\nselect * from nothere"));
    const QString text = window->txtAnswerInline->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("1 Row(s) affected "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Error: "))) << text.toStdString();
    EXPECT_TRUE(window->ResultDisplay()->ResultGrids().isEmpty());
    // isVisibleTo asks whether the widget would show if the window did, so the check holds even
    // when the window itself is not on screen.
    EXPECT_TRUE(window->txtAnswerInline->isVisibleTo(window));
    EXPECT_FALSE(window->pgcAnswerInline->isVisibleTo(window));
}

TEST_F(QueryWindowTest, PageCaptionAndCommandList)
{
    ASSERT_TRUE(Run("select 12345678901234567890 as a_rather_long_column"));
    // The caption takes the first 20 characters of the statement, here "select " and 13 digits,
    // and adds three dots. The command list below keeps the full text.
    EXPECT_EQ(window->cmbQueries->itemText(0), QStringLiteral("#1 select 1234567890123..."));
    EXPECT_EQ(window->HistoryTab()->commandList.value(0), QStringLiteral("select 12345678901234567890 as a_rather_long_column"));
    // Blank text: nothing happens.
    ASSERT_TRUE(Run(" \r\n\t"));
    // The blank run adds no command, so the one from the first run is still alone.
    EXPECT_EQ(window->HistoryTab()->commandList.size(), 1);
}

// Stands outside the fixture because it needs a PostgreSQL server, whose sessions can be ended
// from SQL. It therefore creates its own settings store and window and removes them at the end.
TEST(QueryWindowOnPostgres, ALostConnectionEndsTheRunAndSkipsTheRest)
{
    TABRIX_REQUIRE_POSTGRES();
    FreshPostgresDb pg;
    ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
    BoxRecorder boxes;
    OpenSettingsStoreAt(testenv::NewFolder(QStringLiteral("conf")) + QStringLiteral("/Tabrix.conf"), QString());
    // Written before the window is created, so that no reconnect attempt follows the lost
    // connection.
    WriteSetting(QStringLiteral("AutoReconnect"), QStringLiteral("No"));
    TCommandLineOptions options;
    options.ConnectionString = pg.ConnectionString();
    QPointer<TfrmWork> window = CreateQueryWindow(nullptr, options);
    ASSERT_TRUE(window->connected);

    window->txtQuery->setText(QStringLiteral("select 1\nGO\nselect pg_terminate_backend(pg_backend_pid())\nGO\n"
                                             "select 2\nGO\nselect 3"));
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([&] { return !window->IsRunning(); }));
    QList<int> kinds;
    for (int i = 0; i < window->HistoryTab()->historian.Count(); ++i)
        kinds << window->HistoryTab()->historian.GetItem(i)->kind;
    // Ending its own session fails the second statement (57P01) and leaves
    // the connection dead: the run ends there, the last two never run.
    EXPECT_EQ(kinds, (QList<int>{HistoryResultSet, HistoryError}));
    // The grid of the first statement outlives the loss of the connection.
    EXPECT_EQ(window->ResultDisplay()->ResultGrids().size(), 1);
    EXPECT_TRUE(window->txtMessagesInline->toPlainText().contains(QStringLiteral("State:57P01")))
        << window->txtMessagesInline->toPlainText().toStdString();
    EXPECT_TRUE(WaitUntil([] { return MainQueryThread::LiveCount() == 0; }, 5000));
    EXPECT_FALSE(window->tmrGeneralTask->isActive()); // "AutoReconnect" is "No"

    window->txtQuery->setModified(false);
    // The QPointer does not own the window, so it is deleted by hand, before the settings store
    // closes and before the database object goes.
    delete window.data();
    CloseSettingsStore();
}

TEST_F(QueryWindowTest, PagesKeepTheirScriptAndResults)
{
    ASSERT_TRUE(Run("select 41 as answer"));
    ASSERT_EQ(window->ResultDisplay()->ResultGrids().size(), 1);
    // The new page becomes the current one at once, with an empty editor and no grids; the first
    // page's script and results are put aside.
    window->AddQueryPage();
    EXPECT_EQ(window->cmbQueries->count(), 2);
    EXPECT_EQ(window->cmbQueries->itemText(1), QStringLiteral("#2 New query"));
    EXPECT_EQ(window->QueryPages()->currentPage, 1);
    EXPECT_TRUE(window->txtQuery->text().isEmpty());
    EXPECT_TRUE(window->ResultDisplay()->ResultGrids().isEmpty());

    ASSERT_TRUE(Run("select 42 as other"));
    // The statement has only 18 characters, yet the dots are added all the same.
    EXPECT_EQ(window->cmbQueries->itemText(1), QStringLiteral("#2 select 42 as other..."));
    window->CycleQueryPage(true); // after the last page comes the first
    EXPECT_EQ(window->QueryPages()->currentPage, 0);
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("select 41 as answer"));
    // The grid list belongs to the current page, so it is fetched again after the switch.
    const QList<TVirtualStringGrid *> grids = window->ResultDisplay()->ResultGrids();
    ASSERT_EQ(grids.size(), 1);
    EXPECT_EQ(grids.first()->GetCell(1, 1), QStringLiteral("41"));

    // No new page while a run is under way.
    window->txtQuery->setText(QStringLiteral("select 1"));
    // Puts the window into its running state without starting a statement, so the refusal can be
    // tested with no timing involved. FinishQueryRun() below has to undo it before the window is
    // torn down.
    window->SetRunningState();
    window->AddQueryPage();
    EXPECT_EQ(window->cmbQueries->count(), 2);
    EXPECT_EQ(boxes.Requests().last().text,
              QStringLiteral("You cannot create another query page while queries are running in the background."));
    window->FinishQueryRun();
}

TEST_F(QueryWindowTest, RunHoldsTheConnectionAgainstCatalogCalls)
{
    MessageRecorder recorder(window);
    QList<bool> busyAtOutcome;
    // The recorder sees an outcome before the window handles it, so this reads the connection as
    // it is when the outcome arrives. Returning false lets the message through; swallowing it
    // would keep the run from going on.
    recorder.intercept = [&](QObject *, int m, qintptr, qintptr) {
        if (m == 3037 && window->connection)
            busyAtOutcome << window->connection->IsBusy();
        return false;
    };
    ASSERT_TRUE(Run("select 1\nGO\nselect 2"));
    // Busy at the last outcome too: the connection is held for the run as a whole and not released
    // between statements.
    EXPECT_EQ(busyAtOutcome, (QList<bool>{true, true}));
    ASSERT_TRUE(window->connection);
    EXPECT_FALSE(window->connection->IsBusy());
    // The idle connection no longer turns callers away, so catalog calls can use it again after
    // the run.
    EXPECT_FALSE(window->connection->RefuseWhenBusy());
}
