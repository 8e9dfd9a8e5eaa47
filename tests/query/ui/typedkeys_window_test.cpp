// The query window driven as a user drives it: clicks, then keys to whatever
// holds the focus. Typing over a selection leaves no selection behind for the
// commands that read it, and the result tabs are chosen from the keyboard.
#include "querywindow_support.h"

#include "app/ui/frmfindrep.h"
#include "app/ui/frmstatusmessage.h"
#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "browser/ui/catalogtab.h"
#include "results/ui/frmzoom.h"
#include "results/ui/resultarea.h"
#include "results/ui/resultpages.h"
#include "results/ui/virtualstringgrid.h"
#include "userkeys.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QScreen>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <Qsci/qsciscintilla.h>

using namespace querytest;

namespace {

class TypedKeys : public MainFormWindowTest
{
protected:
    void Activate()
    {
        form->raise();
        uitest::ShowActive(form);
    }
    // Clicks a tab of the query window's page control.
    void ClickPage(QWidget *page)
    {
        auto *bar = window->pgcMain->findChild<QTabBar *>();
        ASSERT_NE(bar, nullptr);
        uitest::Click(bar, bar->tabRect(window->pgcMain->indexOf(page)).center());
        ASSERT_EQ(window->pgcMain->currentWidget(), page);
    }
    // A click in the editor, Ctrl+A and `text` typed over the selection.
    void TypeOverEverything(const QString &text)
    {
        Activate();
        ClickPage(window->tbQuery);
        uitest::Click(window->txtQuery->viewport());
        uitest::Key(Qt::Key_A, Qt::ControlModifier);
        ASSERT_EQ(window->txtQuery->selectedText(), window->txtQuery->text());
        uitest::Type(text);
        ASSERT_EQ(window->txtQuery->text(), text);
    }
    bool Run(const QString &script)
    {
        window->txtQuery->setText(script);
        window->btnRunQuery->click();
        return WaitUntil([this] { return !window->IsRunning(); });
    }
    TfrmFindRep *FindDialog() const { return window->window()->findChild<TfrmFindRep *>(); }
};

} // namespace

// Run a statement, Ctrl+A, type another, double-click the history row: the
// statement goes on a line of its own, never glued onto the typed one.
TEST_F(TypedKeys, AHistoryDoubleClickAfterTypingOverASelectionKeepsTheLinesApart)
{
    ASSERT_TRUE(Run(QStringLiteral("select 1 as one")));
    TypeOverEverything(QStringLiteral("select 1.5 as num"));
    ClickPage(window->tbHistory);
    QTableView *history = window->HistoryTab()->grdHistory;
    const QRect row = history->visualRect(history->model()->index(0, 2));
    ASSERT_TRUE(row.isValid());
    ASSERT_TRUE(history->viewport()->rect().contains(row.center()))
        << row.y() << " in " << history->viewport()->height() << " visible " << history->isVisible();
    // The two clicks of a double-click: the first one presses the row.
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(history->viewport(), Qt::LeftButton, {}, row.center());
    QApplication::processEvents();
    QString text = window->txtQuery->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(text, QStringLiteral("select 1.5 as num\nselect 1 as one"));
}

// After typing over a selection, Ctrl+R and the dialog's buttons: Replace
// with no match changes nothing, Replace All counts only what it replaced,
// and a backward Find finds the occurrence before the caret.
TEST_F(TypedKeys, FindAndReplaceAfterTypingOverASelectionSeeNoSelection)
{
    const struct {
        const char *name;
        const char *typed;
        const char *find;
        const char *button;
        bool backward;
        const char *text;      // the editor's text afterwards
        const char *selected;  // the selection afterwards
        int selectionStart;    // where it starts, -1 for none
        const char *report;    // the Replace All report, "" for none
    } cases[] = {
        {"Replace, no match", "hello world", "zzz", "btnReplace", false, "hello world", "", -1, ""},
        {"Replace All, no match", "hello world", "zzz", "btnReplaceAll", false, "hello world", "", -1,
         "0 occurrences of zzz were replaced by R"},
        {"backward Find", "x1 x2 x3", "x", "btnFind", true, "x1 x2 x3", "x", 6, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TypeOverEverything(QString::fromUtf8(c.typed));
        uitest::Key(Qt::Key_R, Qt::ControlModifier);
        TfrmFindRep *dialog = FindDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        uitest::ShowActive(dialog);
        uitest::Click(dialog->cmbFind->lineEdit());
        dialog->cmbFind->lineEdit()->selectAll();
        uitest::Type(QString::fromUtf8(c.find));
        uitest::Click(dialog->cmbReplace->lineEdit());
        dialog->cmbReplace->lineEdit()->selectAll();
        uitest::Type(QStringLiteral("R"));
        uitest::Click(c.backward ? dialog->rdbBack : dialog->rdbForward);
        ASSERT_EQ(dialog->rdbBack->isChecked(), c.backward);
        const int asked = boxes.Count();
        for (int i = 0; i < 3; ++i)
            boxes.QueueAnswer(1); // No: do not search the whole text again
        uitest::Click(dialog->findChild<QPushButton *>(QLatin1String(c.button)));
        EXPECT_EQ(window->txtQuery->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(window->txtQuery->selectedText(), QString::fromUtf8(c.selected));
        if (c.selectionStart >= 0) {
            EXPECT_EQ(window->txtQuery->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), c.selectionStart);
        }
        if (*c.report) {
            ASSERT_GT(boxes.Count(), asked);
            EXPECT_EQ(boxes.Requests().last().text, QString::fromUtf8(c.report));
        }
        dialog->hide();
    }
}

// The catalog text's pop-up after typing over its selection offers no Copy.
TEST_F(TypedKeys, TheCatalogTextOffersCopyOnlyForARealSelection)
{
    Activate();
    ClickPage(window->tbCatalog);
    QsciScintilla *text = window->CatalogTab()->txtCatalog;
    text->show();
    text->setText(QStringLiteral("create table t (id int)"));
    uitest::Click(text->viewport());
    uitest::Key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_FALSE(text->selectedText().isEmpty());
    uitest::Type(QStringLiteral("typed"));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, text->viewport()->rect().center(),
                           text->viewport()->mapToGlobal(text->viewport()->rect().center()));
    QApplication::sendEvent(text->viewport(), &menu);
    QApplication::processEvents();
    QAction *copy = nullptr;
    for (QAction *action : window->findChildren<QAction *>(QStringLiteral("Copy2")))
        if (action->parent() && action->parent()->objectName() == QLatin1String("ppmCatalogText"))
            copy = action;
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isEnabled());
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

// A click on "Resultset # 2" gives the strip the keyboard: Left and Right
// move between the tabs. From a grid cell, Ctrl+Tab and Ctrl+Shift+Tab do.
TEST_F(TypedKeys, ResultTabsAreChosenFromTheKeyboard)
{
    ASSERT_TRUE(Run(QStringLiteral("select 1 as a\nGO\nselect 2 as b\nGO\nselect 3 as c")));
    TResultPages *pages = window->activeResultPages;
    ASSERT_NE(pages, nullptr);
    ASSERT_GE(pages->count(), 3);
    ASSERT_EQ(pages->tabText(1), QStringLiteral("Resultset # 2"));
    Activate();
    uitest::Click(window->txtQuery->viewport());
    TResultTabStrip *strip = pages->tabBar();
    uitest::Click(strip, strip->tabRect(1).center());
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), strip);
    const QString before = window->txtQuery->text();
    uitest::Key(Qt::Key_Right);
    EXPECT_EQ(pages->currentIndex(), 2);
    uitest::Key(Qt::Key_Left);
    uitest::Key(Qt::Key_Left);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(window->txtQuery->text(), before);

    auto *grid = qobject_cast<TVirtualStringGrid *>(pages->currentWidget()->findChild<TVirtualStringGrid *>());
    if (!grid)
        grid = pages->currentWidget()->findChild<TVirtualStringGrid *>();
    ASSERT_NE(grid, nullptr);
    uitest::Click(grid->viewport(), grid->visualRect(grid->model()->index(0, 1)).center());
    ASSERT_TRUE(grid->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == grid);
    uitest::Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 1);
    uitest::Key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 2);
    uitest::Key(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(pages->currentIndex(), 1);
}

// The cell Zoom opens beside the cell it shows and whole on the screen, also
// for a cell at the bottom of the screen.
TEST_F(TypedKeys, TheZoomOpensBesideItsCellAndOnTheScreen)
{
    ASSERT_TRUE(Run(QStringLiteral("select 'a long value' as v")));
    Activate();
    const QRect area = form->screen()->availableGeometry();
    // The grid's first cell near the bottom of the screen.
    form->move(area.left() + 10, area.bottom() - form->height() + 1);
    QApplication::processEvents();
    TVirtualStringGrid *grid = window->ResultArea()->GetActiveVirtualGrid();
    ASSERT_NE(grid, nullptr);
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    uitest::Click(grid->viewport(), cell.center());
    const QRect global(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    window->ResultArea()->Zoom2Click();
    TfrmZoom *zoom = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *z = qobject_cast<TfrmZoom *>(w); z && z->isVisible())
            zoom = z;
    ASSERT_NE(zoom, nullptr);
    const QRect placed = zoom->geometry();
    EXPECT_TRUE(area.contains(placed)) << placed.x() << "," << placed.y() << " " << placed.width() << "x"
                                       << placed.height();
    // Just below the cell or just above it.
    const int gap = placed.top() >= global.bottom() ? placed.top() - global.bottom() : global.top() - placed.bottom();
    EXPECT_LT(gap, 60);
    EXPECT_LT(std::abs(placed.left() - global.left()), 60);
    zoom->close();
}

// The "Reconnecting" banner never covers a modal dialog: the login that a
// lost connection asks for shows whole.
TEST_F(TypedKeys, TheStatusBannerMakesWayForAModalDialog)
{
    if (!frmStatusMessage)
        frmStatusMessage = new TfrmStatusMessage(form);
    Activate();
    window->ShowStatusMessage(QStringLiteral("Reconnecting to the database, please wait..."));
    ASSERT_TRUE(frmStatusMessage->isVisible());
    QDialog login(form);
    login.setObjectName(QStringLiteral("frmLogin"));
    login.setModal(true);
    login.show();
    QApplication::processEvents();
    EXPECT_FALSE(frmStatusMessage->isVisible());
    login.hide();
}
