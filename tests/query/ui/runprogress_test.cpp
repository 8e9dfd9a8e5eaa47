// What a run tells while it goes on and after it: the statement and row
// counters in the status bar, and the Messages tab marked when an error went
// there while a result tab was shown.
#include "results/ui/resultpages.h"
#include "query/ui/querywindow_support.h"
#include "results/ui/resultdisplay.h"

#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <Qsci/qsciscintilla.h>
#include <QTimer>
#include <QTabWidget>

using namespace querytest;

namespace {

class RunProgress : public QueryWindowTest
{
protected:
    TResultPages *Pages() const { return window->activeResultPages; }
    int MessagesIndex() const { return Pages()->count() - 1; }
    bool Marked() const
    {
        return Pages()->tabBar()->tabTextColor(MessagesIndex()) == QColor(Qt::red)
               && !Pages()->tabIcon(MessagesIndex()).isNull();
    }
};

} // namespace

TEST_F(RunProgress, AnErrorBesideAShownResultMarksTheMessagesTabUntilItIsSeen)
{
    struct Case {
        const char *script;
        bool marked;
    } cases[] = {
        {"select 1 as a\nGO\nselect * from no_such_table", true},
        {"select * from no_such_table\nGO\nselect 2 as b", true}, // the result tab came after the error
        {"select 3 as c\nGO\nselect 4 as d", false},
        {"select * from no_such_table", false}, // the Messages tab is the one shown
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_TRUE(Run(QString::fromUtf8(c.script)));
        EXPECT_EQ(Marked(), c.marked);
        EXPECT_EQ(Pages()->tabText(MessagesIndex()), QStringLiteral("Messages"));
        if (c.marked) {
            EXPECT_NE(Pages()->currentIndex(), MessagesIndex());
            Pages()->setCurrentIndex(MessagesIndex());
            EXPECT_FALSE(Marked());
        }
    }
    // A new run starts unmarked.
    ASSERT_TRUE(Run(QStringLiteral("select 1 as a\nGO\nselect * from no_such_table")));
    EXPECT_TRUE(Marked());
    ASSERT_TRUE(Run(QStringLiteral("select 5 as e")));
    EXPECT_FALSE(Marked());
}

TEST_F(RunProgress, TheStatusBarCountsStatementsAndFetchedRows)
{
    // The second statement streams rows until Stop. The fetch runs inside
    // the window's own event handling, so the status bar is read by a timer
    // that fires there, which also stops the run once the counter showed.
    QString seen;
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = window->StatusPanelText(4);
        if (text.startsWith(QStringLiteral("Statement 2 of 2, ")) && text.endsWith(QStringLiteral(" rows fetched"))
            && !text.contains(QStringLiteral(", 0 rows"))) {
            seen = text;
            watch.stop();
            window->btnStopQuery->click();
        }
    });
    watch.start();
    window->txtQuery->setText(QStringLiteral(
        "select 1\nGO\nwith recursive c(x) as (select 1 union all select x + 1 from c) select x from c"));
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([&] { return !seen.isEmpty() && !window->IsRunning(); }, 120000)) << seen.toStdString();
    EXPECT_TRUE(window->StatusPanelText(4).startsWith(QStringLiteral("Execution time: ")))
        << window->StatusPanelText(4).toStdString();
    EXPECT_EQ(window->ResultDisplay()->LiveRowCount(), -1);
}

TEST_F(RunProgress, TextResultsAreReadWithTheKeyboardAndTheStatusBarFollowsTheCaret)
{
    window->SetResultsInQueryWindow(false);
    window->txtQuery->setText(QStringLiteral("select 'alpha' as a union all select 'beta'"));
    window->ExecuteQueriesinText1->trigger();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
    window->ShowTab(IQueryWindow::Tab::Result);
    QPlainTextEdit *text = window->txtAnswer;
    ASSERT_TRUE(text->isVisible());
    ASSERT_TRUE(text->toPlainText().contains(QStringLiteral("beta")));
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_TRUE(window->txtMessages->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    text->setFocus();
    text->moveCursor(QTextCursor::Start);
    QTest::keyClick(text, Qt::Key_Down);
    QTest::keyClick(text, Qt::Key_Right);
    EXPECT_EQ(window->StatusPanelText(0), QStringLiteral("Line 2, Pos 1"));
    QTest::keyClick(text, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_FALSE(text->textCursor().selectedText().isEmpty());
    // Back in the editor the status bar follows the editor's caret again.
    window->ShowTab(IQueryWindow::Tab::Query);
    window->txtQuery->setCursorPosition(0, 7);
    // The editor tells of its caret once it has updated its view.
    EXPECT_TRUE(WaitUntil([this] { return window->StatusPanelText(0) == QStringLiteral("Line 1, Pos 7"); }, 5000))
        << window->StatusPanelText(0).toStdString();
}
