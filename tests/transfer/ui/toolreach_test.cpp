// What a user reaches in the real windows once this library's tools are
// installed: the menu entries of the main window, the query window, its
// editor and its catalog open the web publishing wizard, the data scripting
// wizard and the export of many tables.
#include "query/ui/querywindow_support.h"

#include "app/ui/mainmenu.h"
#include "query/querytools.h"
#include "transfer/ui/frmexporttoscriptdlg.h"
#include "transfer/ui/frmhtml.h"
#include "transfer/ui/frmmultiinsert.h"
#include "transfer/ui/scripttools.h"
#include "uiwait.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>

using namespace querytest;

namespace {
// Fixture that opens the main form over a database with one table, whose name holds a blank, and
// one view. The blank makes the name need quotes in SQL, and the view is there to be left out of
// the list of tables.
class ScriptToolReach : public MainFormWindowTest
{
protected:
    void Prepare() override
    {
        InstallHtmlAndScriptTools();
        ASSERT_EQ(db.Exec("create table \"my table\"(id integer primary key, name text)"), QString());
        ASSERT_EQ(db.Exec("create view v as select 1 as one"), QString());
    }
    void SetUp() override
    {
        MainFormWindowTest::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so without this
        // check the next statement could use a window that was never made.
        if (HasFatalFailure())
            return;
        window->txtQuery->setText(QStringLiteral("select * from \"my table\""));
    }
};

// The cast is unchecked: pass this reader to Opened only together with "frmHTML", and ScriptSql
// only with "frmExportToScriptDlg".
QString HtmlSql(QWidget *w) { return static_cast<TfrmHTML *>(w)->SqlText(); }
QString ScriptSql(QWidget *w) { return static_cast<TfrmExportToScriptDlg *>(w)->Generator().GetSourceSql(); }
} // namespace

TEST_F(ScriptToolReach, MenuEntriesOpenTheWizards)
{
    const QString sql = QStringLiteral("select * from \"my table\"");
    // findChild gives nullptr when no action under the menu bar has that object name, so renaming
    // an entry breaks the two checks that use this array.
    QAction *const bar[] = {form->menuBar()->findChild<QAction *>(QStringLiteral("QueryPublishasHTMLItem")),
                            form->menuBar()->findChild<QAction *>(QStringLiteral("ExportINSERTscripts1"))};
    EXPECT_EQ(Opened(bar[0], "frmHTML", HtmlSql), sql);
    EXPECT_EQ(Opened(bar[1], "frmExportToScriptDlg", ScriptSql), sql);
    EXPECT_EQ(Opened(window->ExporttoHTML1, "frmHTML", HtmlSql), sql);
    EXPECT_EQ(Opened(window->ExporttoSQLScript1, "frmExportToScriptDlg", ScriptSql), sql);
    EXPECT_EQ(Opened(window->QueryPages()->PublishToHTML1, "frmHTML", HtmlSql), sql);
    EXPECT_EQ(Opened(window->QueryPages()->GenerateInsertScripts1, "frmExportToScriptDlg", ScriptSql), sql);

    window->pgcMain->setCurrentWidget(window->tbCatalog);
    // The table's node may not be there as soon as the tab shows, so the test waits up to 30
    // seconds for it before selecting it.
    ASSERT_TRUE(WaitUntil([&] { return TableNode(window, QStringLiteral("my table")) != nullptr; }, 30000));
    SelectNode(window, TableNode(window, QStringLiteral("my table")));
    QAction *selected = window->CatalogTab()->CatalogAction(QStringLiteral("SelectedTable1"));
    QAction *multiple = window->CatalogTab()->CatalogAction(QStringLiteral("MultipleTables1"));
    EXPECT_TRUE(Opened(selected, "frmExportToScriptDlg", [](QWidget *w) {
                    return static_cast<TfrmExportToScriptDlg *>(w)->Generator().GetTargetTable();
                }).contains(QStringLiteral("my table")));
    const QString listed = Opened(multiple, "frmMultiInsert", [](QWidget *w) {
        QStringList names;
        auto *list = static_cast<TfrmMultiInsert *>(w)->lstTables;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names.join(QLatin1Char(','));
    });
    EXPECT_TRUE(listed.contains(QStringLiteral("my table"))) << listed.toStdString();
    // The list is split so that whole names are compared; a plain search for "v" would also hit a
    // table name that merely contains that letter.
    EXPECT_FALSE(listed.split(QLatin1Char(',')).contains(QStringLiteral("v"))) << listed.toStdString();
}
