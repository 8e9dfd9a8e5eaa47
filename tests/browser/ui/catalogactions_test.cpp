// Acting on catalog objects through the query window: the tree's pop-up by
// node class, statement templates into the editor, browsing into the catalog
// grid with filter and row edits, hostile names, and the comments panel.
#include "catalogtab_fixture.h"

#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "browser/catalogtreemodel.h"
#include "browser/objectcomments.h"
#include "browser/tabledrag.h"
#include "browser/ui/cataloggrid.h"
#include "browser/ui/commentspanel.h"
#include "design/tablerect.h"
#include "design/ui/relationdiagramview.h"
#include "catalog/dbtable.h"
#include "dbaccess/directdb.h"
#include "query/connectionkey.h"
#include "query/querytools.h"
#include "results/ui/frmbdfilter.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

using namespace querytest;
using Kind = TCatalogNodeKind;

// Fixture for the catalog actions on SQLite. It opens a query window on the Catalog tab over a
// small set of tables, and the tests then act as a user would: select a tree node, trigger a menu
// item by its object name, and read back the editor, the browse grid or the recorded message
// boxes. GridRows gives the browsed data as comparable strings, and BrowseNodeOf reaches the node
// whose selection fills that grid.
class SqliteCatalogActions : public CatalogTabWindowTest
{
protected:
    void SetUp() override
    {
        // The set covers the cases that differ: a composite key with a space in one column name, a
        // table without a key, a view, and names containing blanks, dots and double quotes. Table
        // t is the one the hostile name would drop if it were ever spliced into SQL unquoted.
        OpenOnCatalogTab(
            {"create table t (k integer)", "insert into t values (7)",
              "create table \"my table\" (a integer, \"b c\" varchar(20), notes text, primary key (a, \"b c\"))",
              "insert into \"my table\" values (1, 'one', 'n1')", "insert into \"my table\" values (2, 'two', 'n2')",
              "insert into \"my table\" values (3, 'three', 'n3')", "create table nokey (v integer)",
              "create view vw as select a from \"my table\"",
              "create table \"x\"\"; drop table t; --\" (q integer)", "insert into \"x\"\"; drop table t; --\" values (5)",
              "create table \"a.b\" (dot integer)", "insert into \"a.b\" values (6)",
              "create table \"sel ect\" (\"c\"\"d\" integer)", "insert into \"sel ect\" values (8)"});
    }
    // The browse grid's data rows, cells of each row joined by "|".
    QStringList GridRows()
    {
        QStringList rows;
        TCatalogGrid *g = window->CatalogTab()->grdCatalog;
        // Both loops start at 1 because grid row 0 holds the captions and column 0 is no data
        // column. The first record of "my table" therefore comes out as "1|one|n1", and an empty
        // result that has no data rows gives an empty list.
        for (int r = 1; r < g->GridRowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < g->GridColumnCount(); ++c)
                cells << g->GetGridCellText(c, r);
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }
    TCatalogNode *BrowseNodeOf(TCatalogNode *table)
    {
        // The table is expanded before its child is looked up, so the browse node is there to be
        // found. The caller must pass a table that exists, as the pointer is dereferenced here.
        Expand(table);
        return table->ChildByKind(Kind::BrowseData);
    }

};

TEST_F(SqliteCatalogActions, TreePopupFollowsTheNodeClass)
{
    TCatalogNode *table = Table(QStringLiteral("my table"));
    TCatalogNode *view = Child(window->CatalogTab()->catalogModel->RootChild(Kind::ViewsFolder), QStringLiteral("vw"));
    ASSERT_TRUE(table && view);
    // Each case gives a node and the visibility expected of the four generator items. A table and
    // a view share only the general generator item: DROP TABLE and CREATE TABLE belong to the
    // table, DROP VIEW to the view. The root and the folder offer none of them.
    const struct {
        TCatalogNode *node;
        bool generate, dropTable, dropView, createTable;
    } cases[] = {{window->CatalogTab()->catalogModel->Root(), false, false, false, false},
                 {window->CatalogTab()->catalogModel->RootChild(Kind::TablesFolder), false, false, false, false},
                 {table, true, true, false, true},
                 {view, true, false, true, false}};
    for (const auto &c : cases) {
        Select(c.node);
        // The handler is called directly, without a mouse event, because it sets the item states
        // for the selected node that are read just below.
        window->CatalogTab()->ppmMainPopup();
        SCOPED_TRACE(c.node->text.toStdString());
        EXPECT_EQ(Item("GenerateCode1")->isVisible(), c.generate);
        EXPECT_EQ(Item("DROPTABLEstatement1")->isVisible(), c.dropTable);
        EXPECT_EQ(Item("DROPVIEWstatement1")->isVisible(), c.dropView);
        EXPECT_EQ(Item("GenerateCREATETABLE1")->isVisible(), c.createTable);
        EXPECT_FALSE(Item("RunProcedure1")->isVisible());
        EXPECT_FALSE(Item("RebuildIndex1")->isVisible());
        EXPECT_TRUE(Item("FindCatalogNode1")->isVisible());
    }
    // An item of a window this build lacks stays disabled and says why.
    EXPECT_FALSE(Item("RunProcedure1")->isEnabled());
    // The view from the last case is still selected here.
    EXPECT_FALSE(Item("RunProcedure1")->toolTip().isEmpty());

    // The grid's pop-up offers the record and filter items only under a table.
    Select(window->CatalogTab()->catalogModel->Root());
    window->CatalogTab()->ppmAdditionalTasksPopup();
    EXPECT_FALSE(Item("ppmApplyFilter")->isVisible());
    EXPECT_FALSE(Item("Deletecurrentrecord1")->isVisible());
    Select(table);
    window->CatalogTab()->ppmAdditionalTasksPopup();
    EXPECT_TRUE(Item("ppmApplyFilter")->isVisible());
    EXPECT_TRUE(Item("Updaterecord1")->isVisible());
    // No filter has been applied to the table yet, so there is nothing to clear.
    EXPECT_FALSE(Item("ppmClearFilter")->isEnabled());
}

// A right-click acts on the item under the mouse, wherever the focus and the
// selection were before: the tree's node, the browse grid's row and the
// object list's row.
TEST_F(SqliteCatalogActions, RightClickSelectsTheItemUnderTheMouseBeforeItsMenuActs)
{
    TCatalogTab *tab = window->CatalogTab();
    TCatalogNode *first = Table(QStringLiteral("t"));
    TCatalogNode *second = Table(QStringLiteral("my table"));
    ASSERT_TRUE(first && second);
    // The selection starts on another table and the focus in the editor. If the menu acted on the
    // old selection, the checks below would name "t" instead of "my table".
    SelectThenFocusEditor(window, first);

    QMenu *menu = RightClickItem(tab->trvCatalog, tab->catalogModel->IndexOf(second));
    // The current index and the selection are separate states in a Qt view, so both are checked.
    EXPECT_EQ(tab->catalogModel->NodeOf(tab->trvCatalog->currentIndex()), second);
    EXPECT_TRUE(tab->trvCatalog->selectionModel()->isSelected(tab->catalogModel->IndexOf(second)));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("ppmMain"));
    EXPECT_TRUE(Item("DROPTABLEstatement1")->isVisible());
    menu->close();
    QString caption, script;
    // The hook replaces the script window and records its arguments. It captures locals by
    // reference, so it must not be called after the test body returns.
    tab->showScriptWindow = [&](const QString &c, const QString &s) { caption = c, script = s; };
    Item("GenerateCREATETABLE1")->trigger();
    EXPECT_EQ(caption, QStringLiteral("CREATE TABLE statement for my table"));

    // The browse grid: row 1 current, the editor focused, row 3 right-clicked.
    Select(BrowseNodeOf(second));
    ASSERT_EQ(GridRows().size(), 3);
    // setCurrentCell and model indexes count from 0 over data cells, while GetGridCellText counts
    // from 1. Row 0 here is the record with a = 1, and index (2, 1) below is the record with a =
    // 3.
    tab->grdCatalog->setCurrentCell(0, 0);
    window->txtQuery->setFocus();
    menu = RightClickItem(tab->grdCatalog, tab->grdCatalog->model()->index(2, 1));
    EXPECT_EQ(tab->grdCatalog->currentRow(), 2);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->objectName(), QStringLiteral("ppmAdditionalTasks"));
    menu->close();
    // Answers are queued before the trigger because the boxes come up while the action runs: first
    // the confirmation, then the message about the outcome.
    boxes.QueueAnswer(0); // Yes
    boxes.QueueAnswer(0); // the outcome
    Item("Deletecurrentrecord1")->trigger();
    // The record with a = 3 is gone and the one with a = 1 remains, so the deletion followed the
    // right-click and not the earlier current row.
    EXPECT_EQ(GridRows(), (QStringList{"1|one|n1", "2|two|n2"}));

    // The object list of a table's columns: no row selected, one right-clicked.
    Select(second);
    // At least two items are needed, since the second one is right-clicked below.
    ASSERT_GT(tab->lstCatalog->topLevelItemCount(), 1);
    // Clearing the current item and clearing the selection are two steps; with only one of them,
    // the list could still carry a row over from before.
    tab->lstCatalog->setCurrentItem(nullptr);
    tab->lstCatalog->clearSelection();
    window->txtQuery->setFocus();
    QTreeWidgetItem *row = tab->lstCatalog->topLevelItem(1);
    menu = RightClickItem(tab->lstCatalog, tab->lstCatalog->indexFromItem(row));
    EXPECT_EQ(tab->lstCatalog->currentItem(), row);
    EXPECT_TRUE(row->isSelected());
    ASSERT_TRUE(menu);
    menu->close();
}

TEST_F(SqliteCatalogActions, GeneratorsWriteIntoTheEditorForTableAndColumnNodes)
{
    TCatalogNode *table = Table(QStringLiteral("my table"));
    ASSERT_TRUE(table);
    Expand(table);
    TCatalogNode *fields = table->ChildByKind(Kind::Fields);
    Expand(fields);
    ASSERT_TRUE(fields && fields->ChildCount() == 3);

    // The first pass stores the text generated for the table node, and the second compares the
    // text for the column node with it.
    QString fromTable;
    for (TCatalogNode *node : {table, fields->Child(1)}) {
        Select(node);
        // Generating switches to the query tab, so each pass starts from the Catalog tab again.
        // Otherwise the tab check in the second pass would hold without any switch.
        window->pgcMain->setCurrentWidget(window->tbCatalog);
        window->txtQuery->clear();
        Item("SELECTstatement1")->trigger();
        const QString text = window->txtQuery->text();
        EXPECT_EQ(window->pgcMain->currentWidget(), window->tbQuery);
        EXPECT_TRUE(text.contains(QStringLiteral("\"my table\""))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("::a"))) << text.toStdString();
        // A marker cannot carry the blank of the column name, so "b c" becomes ::b_c, while the
        // quoted identifier in the statement keeps the blank.
        EXPECT_TRUE(text.contains(QStringLiteral("::b_c"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\"b c\""))) << text.toStdString();
        if (fromTable.isEmpty())
            fromTable = text;
        else
            EXPECT_EQ(text, fromTable) << "a column node stands for its table";
    }

    // The generated statement runs with its markers' values and finds the row.
    QString select = fromTable;
    // The two values together form the composite key of the second record. Exec returns the error
    // text, so an empty string below means that the statement ran.
    select.replace(QStringLiteral("::a"), QStringLiteral("2")).replace(QStringLiteral("::b_c"), QStringLiteral("'two'"));
    EXPECT_EQ(db.Exec(select), QString()) << select.toStdString();

    // DROP TABLE goes in as it is; a selection is replaced.
    Select(table);
    window->txtQuery->setText(QStringLiteral("keep OLD keep"));
    window->txtQuery->setSelection(0, 5, 0, 8);
    Item("DROPTABLEstatement1")->trigger();
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("keep DROP TABLE \"my table\" keep"));

    // Without a key, no WHERE at all.
    Select(Table(QStringLiteral("nokey")));
    window->txtQuery->clear();
    // "nokey" has no primary key to build a condition from, so the template must come without a
    // clause rather than with an empty one.
    Item("DELETEstatement1")->trigger();
    EXPECT_FALSE(window->txtQuery->text().contains(QStringLiteral("WHERE"), Qt::CaseInsensitive))
        << window->txtQuery->text().toStdString();

    // No table selected: the error box, the editor untouched.
    Select(window->CatalogTab()->catalogModel->Root());
    window->txtQuery->setText(QStringLiteral("x"));
    const int before = boxes.Count();
    // The generator is called directly with the root selected. Argument 0 is the SELECT template,
    // as the message checked below shows.
    window->CatalogTab()->GenerateStatement(0);
    // This assertion stops the test before last() is called on a list that might be empty.
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_EQ(boxes.Requests().last().text, QStringLiteral("You must select a table or view to generate SELECT statement"));
    EXPECT_EQ(window->txtQuery->text(), QStringLiteral("x"));

    // "Generate CREATE TABLE Statement..." hands the script over.
    QString caption, script;
    window->CatalogTab()->showScriptWindow = [&](const QString &c, const QString &s) { caption = c, script = s; };
    Select(table);
    Item("GenerateCREATETABLE1")->trigger();
    EXPECT_EQ(caption, QStringLiteral("CREATE TABLE statement for my table"));
    EXPECT_TRUE(script.contains(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive)) << script.toStdString();
}

TEST_F(SqliteCatalogActions, BrowseDataFillsTheGridForHostileNamesAndTheVictimSurvives)
{
    // Each table is paired with its expected first row. The names appear here as they are stored:
    // the doubled quote in the create statement stands for the single quote in x"; drop table t;
    // --.
    const struct {
        const char *table;
        QString row;
    } cases[] = {{"my table", QStringLiteral("1|one|n1")},
                 {"x\"; drop table t; --", QStringLiteral("5")},
                 {"a.b", QStringLiteral("6")},
                 {"sel ect", QStringLiteral("8")}};
    for (const auto &c : cases) {
        TCatalogNode *table = Table(QString::fromUtf8(c.table));
        ASSERT_TRUE(table) << c.table;
        TCatalogNode *browse = BrowseNodeOf(table);
        ASSERT_TRUE(browse) << c.table;
        Select(browse);
        EXPECT_EQ(GridRows().value(0), c.row) << c.table;
        EXPECT_EQ(browse->icon, 49) << c.table;
        // Each column leaves room for its caption beside the header's close mark.
        const QFontMetrics metrics(QFont(GlobalResultsetFontName, GlobalResultsetFontSize));
        // The loop counts grid columns from 1, whereas columnWidth takes the view's section number
        // from 0, hence col - 1. Row 0 supplies the caption that is measured, and 20 pixels are
        // added to its width.
        for (int col = 1; col < window->CatalogTab()->grdCatalog->GridColumnCount(); ++col)
            EXPECT_GE(window->CatalogTab()->grdCatalog->columnWidth(col - 1),
                      metrics.horizontalAdvance(window->CatalogTab()->grdCatalog->GetGridCellText(col, 0)) + 20)
                << c.table << " column " << col;
    }
    // If a browse had run the drop inside the hostile name, this select would return an error
    // text. The grid itself still shows the last case, "sel ect", with its one row.
    EXPECT_EQ(db.Exec(QStringLiteral("select k from t")), QString());
    EXPECT_EQ(GridRows().size(), 1);
}

TEST_F(SqliteCatalogActions, FilterAppliesAndClearsWithTheNodeImage)
{
    TCatalogNode *table = Table(QStringLiteral("my table"));
    TCatalogNode *browse = BrowseNodeOf(table);
    Select(browse);
    ASSERT_EQ(GridRows().size(), 3);

    // The filter dialog is answered while it is up.
    QTimer::singleShot(0, window, [this] {
        // This runs inside the event loop of the dialog, which ApplyBrowseFilter opens further
        // down. It has to be scheduled before that call, because the call does not return until
        // the dialog is answered.
        TDBTable *t = window->CatalogTab()->SelectedTable();
        // The cast gives null both when there is no filter dialog and when it is of another type;
        // the lambda then leaves without touching anything.
        auto *dialog = t ? dynamic_cast<TfrmBDFilter *>(t->filterDialog.get()) : nullptr;
        if (!dialog)
            return;
        // The text carries leading blanks and its own WHERE keyword, and must still work as a
        // filter. Of the records 1, 2 and 3 it keeps 2 and 3.
        dialog->txtMain->setText(QStringLiteral("  WHERE a >= 2"));
        dialog->btnOk->click();
    });
    window->CatalogTab()->ApplyBrowseFilter();
    EXPECT_EQ(GridRows(), (QStringList{"2|two|n2", "3|three|n3"}));
    // The node's icon tells whether a filter holds: 49 for a plain browse, 13 for a filtered one,
    // and 49 again after clearing.
    EXPECT_EQ(browse->icon, 13);
    window->CatalogTab()->ppmAdditionalTasksPopup();
    EXPECT_TRUE(Item("ppmClearFilter")->isEnabled());

    // The filter holds for the next browse of the table.
    Select(table);
    // Leaving the browse node and returning to it makes a new browse, since selecting the node
    // that is already current would be no change.
    Select(browse);
    EXPECT_EQ(GridRows().size(), 2);
    EXPECT_EQ(browse->icon, 13);

    Item("ppmClearFilter")->trigger();
    EXPECT_EQ(GridRows().size(), 3);
    EXPECT_EQ(browse->icon, 49);
    // The filter lives in the table's dialog object, so clearing it also lets go of that object.
    EXPECT_FALSE(window->CatalogTab()->SelectedTable()->filterDialog);
}

TEST_F(SqliteCatalogActions, DeleteCurrentRecordDeletesAfterYesAndBrowsesAgain)
{
    TCatalogNode *browse = BrowseNodeOf(Table(QStringLiteral("my table")));
    Select(browse);
    ASSERT_EQ(GridRows().size(), 3);
    // Row 1 counts from 0 here, so the record with a = 2 is current.
    window->CatalogTab()->grdCatalog->setCurrentCell(1, 0);
    // Only one answer is queued, because a refusal ends the action without an outcome message.
    boxes.QueueAnswer(1); // No
    Item("Deletecurrentrecord1")->trigger();
    EXPECT_EQ(GridRows().size(), 3);
    boxes.QueueAnswer(0); // Yes
    boxes.QueueAnswer(0); // the outcome
    Item("Deletecurrentrecord1")->trigger();
    EXPECT_EQ(GridRows(), (QStringList{"1|one|n1", "3|three|n3"}));
    EXPECT_EQ(db.Exec(QStringLiteral("select * from \"my table\" where a = 2")), QString());
}

TEST_F(SqliteCatalogActions, LocalCommentsFollowTheSelectionAndPersist)
{
    // Node pointers for two tables and one column are taken first, so that the selection can move
    // between all three and show whose note is loaded.
    TCatalogNode *table = Table(QStringLiteral("my table"));
    TCatalogNode *other = Table(QStringLiteral("nokey"));
    Expand(table);
    TCatalogNode *fields = table->ChildByKind(Kind::Fields);
    Expand(fields);
    TCatalogNode *column = Child(fields, QStringLiteral("b c"));
    ASSERT_TRUE(column);

    Select(table);
    // isVisibleTo asks whether the panel would show along with its window, which does not depend
    // on the window itself being on screen.
    ASSERT_TRUE(window->CatalogTab()->pnlComments && window->CatalogTab()->pnlComments->isVisibleTo(window));
    window->CatalogTab()->pnlComments->LocalMemo()->setPlainText(QStringLiteral("Tabellé note"));
    // Setting the text from code leaves the document unmodified, unlike typing, so the flag is set
    // by hand to make this count as a user's edit.
    window->CatalogTab()->pnlComments->LocalMemo()->document()->setModified(true);
    Select(column);
    window->CatalogTab()->pnlComments->LocalMemo()->setPlainText(QStringLiteral("column note"));
    window->CatalogTab()->pnlComments->LocalMemo()->document()->setModified(true);
    // There is no explicit save: moving the selection away is what writes the note. "nokey" has no
    // note, so the memo must come up empty rather than keep the column's text.
    Select(other);
    EXPECT_TRUE(window->CatalogTab()->pnlComments->LocalMemo()->toPlainText().isEmpty());

    // A second store built from the same connection key resolves to the same files. An empty
    // column name addresses the table's own note, so the table and its column "b c" have separate
    // files.
    const UserComments store(ConnectionKey(window->GetConnection()));
    EXPECT_TRUE(store.GetLocalFileName(QStringLiteral("my table"), QString()).endsWith(QStringLiteral("/my table.qcm")));
    EXPECT_TRUE(QFile::exists(store.GetLocalFileName(QStringLiteral("my table"), QString())));
    EXPECT_TRUE(QFile::exists(store.GetLocalFileName(QStringLiteral("my table"), QStringLiteral("b c"))));
    Select(table);
    // Trimming allows for a line end added by the file round trip. The accented letter in the note
    // shows that text outside ASCII survives it.
    EXPECT_EQ(window->CatalogTab()->pnlComments->LocalMemo()->toPlainText().trimmed(), QStringLiteral("Tabellé note"));
    Select(column);
    EXPECT_EQ(window->CatalogTab()->pnlComments->LocalMemo()->toPlainText().trimmed(), QStringLiteral("column note"));

    // A node without comments hides the panel.
    Select(window->CatalogTab()->catalogModel->RootChild(Kind::TablesFolder));
    EXPECT_FALSE(window->CatalogTab()->pnlComments->isVisibleTo(window));
}

TEST_F(SqliteCatalogActions, AClosedBrowseColumnStaysOutOfLaterBrowses)
{
    TCatalogNode *table = Table(QStringLiteral("my table"));
    TCatalogNode *browse = BrowseNodeOf(table);
    Select(browse);
    // SQLite sizes no text: the text column is browsed, not left out as long data.
    ASSERT_EQ(window->CatalogTab()->grdCatalog->GetGridCellText(2, 0), QStringLiteral("b c"));
    // Three data columns plus column 0 make four.
    EXPECT_EQ(window->CatalogTab()->grdCatalog->GridColumnCount(), 4);
    // The argument is a grid column counted from 1, so 2 closes "b c".
    window->CatalogTab()->CloseBrowseColumn(2);
    EXPECT_EQ(GridRows().value(0), QStringLiteral("1|n1"));
    // The columns left open are kept with the table as a quoted select list, which is why the next
    // browse still leaves out the closed one.
    EXPECT_EQ(window->CatalogTab()->SelectedTable()->browseColumns, QStringLiteral("\"a\", \"notes\""));
    Select(table);
    Select(browse);
    EXPECT_EQ(GridRows().value(0), QStringLiteral("1|n1"));
    // After the first close the numbers have moved up, so column 2 is now "notes" and only "a"
    // remains.
    window->CatalogTab()->CloseBrowseColumn(2);
    EXPECT_EQ(GridRows().value(0), QStringLiteral("1"));

    // Closing the last column leaves an empty select list: its query fails
    // and shows the error display, now and in later browses of the table.
    window->CatalogTab()->CloseBrowseColumn(1);
    EXPECT_TRUE(window->CatalogTab()->SelectedTable()->browseColumns.isEmpty());
    const QStringList errorDisplay{QStringLiteral("Error Message"), QStringLiteral("Browse data generated in an error.")};
    const auto shown = [this] {
        TCatalogGrid *g = window->CatalogTab()->grdCatalog;
        return QStringList{g->GetGridCellText(1, 0), g->GetGridCellText(1, 1)};
    };
    // The error display has one data column and two data rows besides the captions: the fixed
    // message in row 1 and a further text in row 2, which is only checked for not being empty.
    EXPECT_EQ(window->CatalogTab()->grdCatalog->GridColumnCount(), 2);
    EXPECT_EQ(window->CatalogTab()->grdCatalog->GridRowCount(), 3);
    EXPECT_EQ(shown(), errorDisplay);
    EXPECT_FALSE(window->CatalogTab()->grdCatalog->GetGridCellText(1, 2).isEmpty());
    Select(table);
    Select(browse);
    EXPECT_EQ(shown(), errorDisplay);
}

TEST_F(SqliteCatalogActions, DroppedTablesGoToTheExportAndDroppedFilesToTheImports)
{
    // A second window on another database takes a table from the first.
    FreshSqliteDb other;
    // The blank in the name makes the quoting visible in the export query checked below.
    ASSERT_EQ(db.Exec(QStringLiteral("create table \"lite table\" (v integer)")), QString());
    QPointer<TfrmWork> target = OpenWindow(other.ConnectionString());
    ASSERT_TRUE(target && target->connected);
    QList<TTableExportRequest> exports;
    // Both windows share one recorder, so an export started by either of them would be counted.
    target->CatalogTab()->tableExport = [&](const TTableExportRequest &r) { exports << r; };
    window->CatalogTab()->tableExport = target->CatalogTab()->tableExport;

    // The drag carries the id of its source window beside the table name. DropOnWindow can thus
    // tell its own table, which it ignores, from one of another window.
    std::unique_ptr<QMimeData> mime(EncodeTableDrag({window->CatalogTab()->TableDragSourceId(), QString(), QStringLiteral("lite table")}));
    window->CatalogTab()->DropOnWindow(mime.get()); // its own table: nothing
    EXPECT_TRUE(exports.isEmpty());
    target->CatalogTab()->DropOnWindow(mime.get());
    ASSERT_EQ(exports.size(), 1);
    EXPECT_EQ(exports[0].sourceQuery, QStringLiteral("select * from \"lite table\""));
    EXPECT_EQ(exports[0].source, window->GetConnection());
    EXPECT_EQ(exports[0].target, target->GetConnection());
    EXPECT_TRUE(exports[0].targetTable.isEmpty());

    // Files: the text import for a.CSV, then the error box for b.pdf.
    const QString folder = testenv::NewFolder(QStringLiteral("drops"));
    QStringList imported;
    // QueryToolServices returns a reference to shared state, so the current services are copied
    // and put back after the drop. The hook placed in between refers to a local list and must not
    // outlive this test.
    TQueryToolServices savedTools = QueryToolServices();
    QueryToolServices().textImportWizard = [&](TfrmWork *, TTextImporter &holder) { imported << holder.sourceFileName; };
    QList<QUrl> urls;
    // The upper-case extension shows that the file type is matched without regard to case.
    for (const char *name : {"a.CSV", "b.pdf"}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\n");
        urls << QUrl::fromLocalFile(f.fileName());
    }
    QMimeData files;
    files.setUrls(urls);
    const int before = boxes.Count();
    target->CatalogTab()->DropOnWindow(&files);
    // The services are restored before the checks, so that a failing assertion cannot leave the
    // hook in place.
    QueryToolServices() = savedTools;
    EXPECT_EQ(imported, QStringList{folder + QStringLiteral("/a.CSV")});
    // Two files but one new box: the import of a.CSV raises none.
    ASSERT_EQ(boxes.Count(), before + 1);
    EXPECT_TRUE(boxes.Requests().last().text.contains(QStringLiteral("b.pdf")));

    // The editor is marked unmodified so that closing has no unsaved text to ask about.
    target->txtQuery->setModified(false);
    target->close();
    // The QPointer gives null if closing has already freed the window, and deleting null does
    // nothing.
    delete target.data();
}

TEST_F(SqliteCatalogActions, ManageRelationshipShowsTheDiagramAroundTheTable)
{
    // The foreign key covers both columns of the composite key, and its second column is named
    // differently on the two sides, bc and "b c". It must still count as one relation.
    ASSERT_EQ(db.Exec(QStringLiteral("create table lines (id integer primary key, a integer, bc varchar(20), "
                                     "foreign key (a, bc) references \"my table\" (a, \"b c\"))")),
              QString());
    // The table was created behind the window's back, so the catalog is reloaded first and the
    // nodes are looked up only afterwards.
    window->CatalogTab()->RefreshCatalog(true);
    TCatalogNode *table = Table(QStringLiteral("my table"));
    ASSERT_TRUE(table);
    Expand(table);
    TCatalogNode *manage = table->ChildByKind(Kind::ManageRelationship);
    ASSERT_TRUE(manage);
    Select(manage);
    ASSERT_TRUE(window->CatalogTab()->relationDiagram);
    EXPECT_TRUE(window->CatalogTab()->pnlRelations->isVisibleTo(window));
    // The table itself and its child table, joined by one relation.
    ASSERT_EQ(window->CatalogTab()->relationDiagram->Diagram().Boxes().size(), 2);
    // The first box belongs to the table the diagram is centred on, so it must match the tab's
    // selected table.
    EXPECT_EQ(window->CatalogTab()->relationDiagram->Diagram().Boxes().first()->GetTable(), window->CatalogTab()->selectedTable);
    // Another table's node re-centres the same panel.
    TCatalogNode *lines = Table(QStringLiteral("lines"));
    ASSERT_TRUE(lines);
    Expand(lines);
    Select(lines->ChildByKind(Kind::ManageRelationship));
    // Again two boxes, for the same relation seen from its child side; only the table in the
    // centre has changed.
    EXPECT_EQ(window->CatalogTab()->relationDiagram->Diagram().Boxes().size(), 2);
    EXPECT_EQ(window->CatalogTab()->relationDiagram->Diagram().Boxes().first()->GetTable(), window->CatalogTab()->selectedTable);
}
