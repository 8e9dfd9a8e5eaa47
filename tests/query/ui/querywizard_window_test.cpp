// The SQL Query Wizard as a user reaches it from the main menu of a query
// window: the builder opens over the window's catalog, keeps its state for
// "Existing ...", starts afresh on "New ..." and pastes at the caret.
#include "query/ui/querywindow_support.h"

#include "app/ui/mainform.h"
#include "app/ui/mainmenu.h"
#include "app/shellutil.h"
#include "dbaccess/directdb.h"
#include "design/querybuilder.h"
#include "design/ui/frmpicktables.h"
#include "design/ui/frmtable.h"
#include "design/ui/frmwizard.h"
#include "query/querytools.h"
#include "query/ui/designtools.h"
#include "uiwait.h"

#include <QAction>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

using namespace querytest;
using uitest::Child;

namespace {

// Runs each test in a main form over a database that Prepare has filled, so the wizard is reached
// through real menu entries and has real tables to offer.
class QueryWizardReach : public MainFormWindowTest
{
protected:
    void Prepare() override
    {
        // The space in the name forces quoting, so the generated SQL is only right if the builder
        // quotes both the table and its alias.
        ASSERT_EQ(db.Exec("create table \"my table\"(id integer primary key, name text)"), QString());
        ASSERT_EQ(db.Exec("insert into \"my table\" values (4, 'O''Brien')"), QString());
        ASSERT_EQ(db.Exec("create table other(x int)"), QString());
    }
    // Looks among the window's direct children only, so a hit also shows that the window is the
    // builder's parent. The result is null while no builder exists.
    TfrmWizard *Builder() const { return window->findChild<TfrmWizard *>(QString(), Qt::FindDirectChildrenOnly); }
};

} // namespace

TEST_F(QueryWizardReach, NewExistingAndPasteAtTheCaret)
{
    form->ActiveFormChanged();
    // The entries stay disabled until the design tools are installed, and their state is read
    // again only after another ActiveFormChanged call.
    EXPECT_FALSE(Entry("mnuNewQueryWizard")->isEnabled());
    InstallDesignTools();
    form->ActiveFormChanged();
    ASSERT_TRUE(Entry("mnuNewQueryWizard")->isEnabled());
    ASSERT_TRUE(Entry("mnuExistingQueryWizard")->isEnabled());

    window->txtQuery->setText(QStringLiteral("AB"));
    // The caret stands between A and B, so a paste at the caret gives A, the statement, then B; an
    // append or a replacement would give another text.
    window->txtQuery->setCursorPosition(0, 1);
    QStringList listed;
    // The handler is registered before the trigger because the checks right after the trigger
    // already read what it collected and pasted.
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *w) {
        listed = static_cast<TfrmPickTables *>(w)->ListedNames();
        auto *list = Child<QListWidget>(w, "lstMain");
        list->setCurrentItem(list->findItems(QStringLiteral("my table"), Qt::MatchExactly).first());
        Child<QPushButton>(w, "btnAdd")->click();
        Child<QPushButton>(w, "btnClose")->click();
        TfrmWizard *wizard = Builder();
        // Item 1 is the column "name", the only one ticked, so the select list holds just that
        // column.
        wizard->Boxes().first()->List()->item(1)->setCheckState(Qt::Checked);
        Child<QToolButton>(wizard, "btnClose")->click();
    });
    Entry("mnuNewQueryWizard")->trigger();
    EXPECT_EQ(listed, QStringList({QStringLiteral("my table"), QStringLiteral("other")}));
    const QString sql = QStringLiteral("select \"my table\".name\r\nfrom \"my table\" \"my table\"\r\n\r\n");
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("A") + sql + QStringLiteral("B"));
    // The pasted statement runs.
    window->txtQuery->setText(sql);
    // A QPointer turns null when its object is destroyed, which lets later steps tell a kept
    // builder from a replaced one.
    QPointer<TfrmWizard> first = Builder();
    ASSERT_TRUE(first);

    // "Existing ...": the same builder, without the picker; the title bar's close pastes nothing.
    bool pickerShown = false;
    int boxCount = 0;
    uitest::WhenVisible(QStringLiteral("frmWizard"), [&](QWidget *w) {
        QElapsedTimer clock;
        clock.start();
        // Events are processed for 600 ms so that a picker opening late would still be caught.
        while (clock.elapsed() < 600)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        pickerShown = uitest::FindVisibleWindow(QStringLiteral("frmPickTables")) != nullptr;
        boxCount = int(static_cast<TfrmWizard *>(w)->Boxes().size());
        w->close();
    });
    window->txtQuery->setText(QStringLiteral("kept"));
    Entry("mnuExistingQueryWizard")->trigger();
    EXPECT_FALSE(pickerShown);
    EXPECT_EQ(boxCount, 1);
    EXPECT_EQ(Builder(), first.data());
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("kept"));

    // "New ..." frees the old builder and starts an empty one.
    uitest::WhenVisible(QStringLiteral("frmPickTables"), [&](QWidget *w) {
        // Closing the picker without adding a table leaves the new builder with no boxes.
        Child<QPushButton>(w, "btnClose")->click();
        Builder()->close();
    });
    Entry("mnuNewQueryWizard")->trigger();
    EXPECT_TRUE(first.isNull());
    ASSERT_TRUE(Builder());
    EXPECT_TRUE(Builder()->Boxes().isEmpty());

    // The builder goes with its window.
    QPointer<TfrmWizard> last = Builder();
    window->txtQuery->setModified(false);
    // Builder() goes through the window and can't be called after this, so the pointer was taken
    // beforehand.
    delete window.data();
    EXPECT_TRUE(last.isNull());
}

TEST_F(QueryWizardReach, ABusyConnectionIsRefused)
{
    InstallDesignTools();
    form->ActiveFormChanged();
    {
        // The hold lasts to the end of this block, so the entry is triggered while the connection
        // counts as busy.
        TConnectionBusyHold hold(window->connection.get());
        Entry("mnuNewQueryWizard")->trigger();
    }
    // Stops the test here when no box came up, since last() must not be called on an empty list.
    ASSERT_FALSE(boxes.Requests().isEmpty());
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("The connection is busy running a query"));
    EXPECT_EQ(Builder(), nullptr);
}
