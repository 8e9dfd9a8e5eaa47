// The export wizard reached the way a user reaches it: the query window's
// export command on the editor text, and a table dropped on the window's
// catalog tree, once the export windows are installed.
#include "query/ui/querywindow_support.h"

#include "app/ui/mainform.h"
#include "query/querytools.h"
#include "transfer/ui/exportwindows.h"
#include "transfer/ui/frmexport.h"
#include "uiwait.h"

#include <QAction>
#include <QMdiArea>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStackedWidget>

using namespace querytest;

namespace {
// The query tool services are shared by the whole test program. Both ends of each test reset them,
// so the export windows installed here do not reach the tests that follow.
class ExportWizardReach : public QueryWindowTest
{
protected:
    void SetUp() override
    {
        // Cleared and filled before the base class sets up, so the services are in place by the
        // time the window exists.
        QueryToolServices() = TQueryToolServices();
        InstallExportWindows();
        QueryWindowTest::SetUp();
    }
    void TearDown() override
    {
        // The window goes first and the services after it, so no window is left that could still
        // call an export entry.
        QueryWindowTest::TearDown();
        QueryToolServices() = TQueryToolServices();
    }
};
} // namespace

TEST_F(ExportWizardReach, TheExportCommandAndADroppedTableOpenTheWizard)
{
    ASSERT_EQ(db.Exec(QStringLiteral("create table \"t one\" (a integer)")), QString());
    window->txtQuery->setText(QStringLiteral("select a from \"t one\""));
    QString page;
    // Registered before the command is triggered: the callback runs while trigger() has not yet
    // returned, notes the page and closes the wizard. That is why page can be checked right after.
    uitest::WhenVisible(QStringLiteral("frmExport"), [&page](QWidget *w) {
        auto *wizard = static_cast<TfrmExport *>(w);
        page = wizard->pgcMain->currentWidget()->objectName();
        wizard->reject();
    });
    window->Exporttodatasource1->trigger();
    EXPECT_EQ(page, QStringLiteral("tbOpening"));

    // A table dropped from another window: the option page, options 1 to 3 off.
    TTableExportRequest request;
    request.sourceQuery = QStringLiteral("select * from \"t one\"");
    request.source = window->GetConnection();
    request.target = window->GetConnection();
    request.targetTable = QStringLiteral("t one");
    request.name = QStringLiteral("t one");
    // The starting values are the opposite of what is expected, and page is emptied again, so the
    // checks fail if the wizard never opens.
    int option = 0;
    bool textFileEnabled = true;
    page.clear();
    uitest::WhenVisible(QStringLiteral("frmExport"), [&](QWidget *w) {
        auto *wizard = static_cast<TfrmExport *>(w);
        page = wizard->pgcMain->currentWidget()->objectName();
        option = wizard->ExportOption();
        textFileEnabled = wizard->rdbTextFile->isEnabled();
        wizard->reject();
    });
    // Asserted first, so that a handler nobody installed ends the test here and is not called.
    ASSERT_TRUE(bool(window->CatalogTab()->tableExport));
    window->CatalogTab()->tableExport(request);
    EXPECT_EQ(page, QStringLiteral("tbSelectOption"));
    // Option 4 is an existing table in the other database. It is chosen because "t one" already
    // exists at the target, which in this test is the source connection itself.
    EXPECT_EQ(option, 4);
    EXPECT_FALSE(textFileEnabled);
}

// The main window: Tools > "Export Template File Editor" opens the editor; a
// double click on the empty frame area opens the contents window only in
// debug mode.
TEST(ExportWindowsMainForm, TheEditorEntryAndTheDebugDoubleClickOpenTheirWindows)
{
    BoxRecorder boxes;
    FreshSqliteDb db;
    QueryToolServices() = TQueryToolServices();
    InstallExportWindows();
    // A QPointer turns null if the form is destroyed in some other way, and the delete at the end
    // then does nothing.
    QPointer<TMainForm> form = NewMainForm(db.ConnectionString());
    form->show();
    QAction *entry = form->menuBar()->findChild<QAction *>(QStringLiteral("ModifyExportTemplateFile1"));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isEnabled());
    bool editorShown = false;
    uitest::WhenVisible(QStringLiteral("frmQetEditor"), [&editorShown](QWidget *w) {
        editorShown = true;
        static_cast<QDialog *>(w)->reject();
    });
    entry->trigger();
    EXPECT_TRUE(editorShown);

    // The viewport is the widget that gets mouse events on the free area. No child window is open,
    // so the point 5, 5 is empty ground.
    QWidget *background = form->MdiArea()->viewport();
    const QPointF at(5, 5);
    QMouseEvent plain(QEvent::MouseButtonDblClick, at, background->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    GlobalDebugMode = false;
    // sendEvent delivers the event before it returns, so the check for no window can follow at
    // once.
    QApplication::sendEvent(background, &plain);
    EXPECT_EQ(uitest::FindVisibleWindow(QStringLiteral("frmDebug")), nullptr);
    bool contentsShown = false;
    uitest::WhenVisible(QStringLiteral("frmDebug"), [&contentsShown](QWidget *w) {
        contentsShown = true;
        static_cast<QDialog *>(w)->reject();
    });
    GlobalDebugMode = true;
    QMouseEvent debug(QEvent::MouseButtonDblClick, at, background->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(background, &debug);
    GlobalDebugMode = false;
    EXPECT_TRUE(contentsShown);

    // The form is destroyed before the services, the settings store and the program path are put
    // back, since it may still use them while it closes.
    delete form.data();
    QueryToolServices() = TQueryToolServices();
    CloseSettingsStore();
    SetProgramPathOverride(QString());
}
