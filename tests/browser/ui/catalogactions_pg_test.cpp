// Catalog actions on PostgreSQL with its plug-in: the index rebuild from the
// tree's pop-up, browsing with the plug-in's row limit under a schema whose
// name holds a dot, and statement templates for such a table.
#include "catalogtab_fixture.h"

#include "query/querywindowservices.h"
#include "query/ui/pluginservices.h"
#include "query/ui/runpreparation.h"

#include "app/datafolder.h"
#include "app/settingsstore.h"
#include "browser/catalogtreemodel.h"
#include "browser/ui/cataloggrid.h"
#include "catalog/dbplugin.h"
#include "catalog/plugincollection.h"
#include "dbaccess/directdb.h"

#include <QAction>
#include <QTabWidget>
#include <QTreeView>

using namespace querytest;
using Kind = TCatalogNodeKind;

namespace {

// Each test gets its own database and a window opened with the PostgreSQL plug-in. The plug-in
// environment has to enclose the window's life: it is created before the window opens and reset
// after the window is discarded.
class PostgresCatalogActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
        // The schema name holds a dot and the table name holds a quote and a drop statement, so
        // neither splitting a caption at its first dot nor pasting a name unquoted can work. The
        // table public.t is there to be lost if that statement ever runs.
        for (const char *sql : {"create schema \"sales.dept\"",
                                "create table \"sales.dept\".\"x\"\"; drop table t; --\" (id integer primary key, "
                                "\"c\"\"d\" text, pic bytea)",
                                "insert into \"sales.dept\".\"x\"\"; drop table t; --\" values (1, 'v1', null), "
                                "(2, 'v2', null)",
                                "create table public.t (k integer)",
                                "create table public.orders (id integer primary key, customer integer)",
                                "create index orders_customer on public.orders (customer)"})
            ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
        environment.emplace();
        // The shipped plug-ins, whichever test loaded the collection first.
        GetPluginCollection()->LoadPlugins(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
        window = OpenPluginWindow(pg.ConnectionString(), QStringLiteral("PostgreSQL"));
        // The plug-in is checked as well, because the row limit and the index rebuild tested below
        // depend on it.
        ASSERT_TRUE(window && window->connected && window->plugin);
        window->pgcMain->setCurrentWidget(window->tbCatalog);
    }
    void TearDown() override
    {
        boxes.QueueAnswer(0);
        DiscardWindow(window);
        environment.reset();
    }
    TCatalogNode *Table(const QString &text)
    {
        return TableNode(window, text);
    }
    void Select(TCatalogNode *node) { SelectNode(window, node); }
    void Expand(TCatalogNode *node) { ExpandNode(window, node); }
    // Finds a pop-up entry by its name. Callers use the result without a null check, so the name
    // has to match an existing action.
    QAction *Item(const char *name) { return window->CatalogTab()->CatalogAction(QLatin1String(name)); }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    // Optional, so that it is set up only after the server check in SetUp and can be torn down at
    // a chosen moment in TearDown. The reset does nothing if SetUp stopped early.
    std::optional<PluginWindowEnvironment> environment;
    QPointer<TfrmWork> window;
};

} // namespace

TEST_F(PostgresCatalogActions, RebuildIndexIsOfferedForIndexesAndRefusedForTheKeyIndex)
{
    TCatalogNode *orders = Table(QStringLiteral("public.orders"));
    ASSERT_TRUE(orders);
    Expand(orders);
    TCatalogNode *indices = orders->ChildByKind(Kind::Indices);
    ASSERT_TRUE(indices);
    Expand(indices);
    TCatalogNode *plain = Child(indices, QStringLiteral("orders_customer"));
    TCatalogNode *key = Child(indices, QStringLiteral("orders_pkey"));
    ASSERT_TRUE(plain && key);

    Select(key);
    // The pop-up handler sets which entries are visible and enabled for the current node, so it
    // has to run after each selection and before the entries are read.
    window->CatalogTab()->ppmMainPopup();
    EXPECT_TRUE(Item("RebuildIndex1")->isVisible());
    // PostgreSQL refuses to drop an index that a primary key constraint needs, so the entry is
    // shown for orders_pkey but cannot be chosen.
    EXPECT_FALSE(Item("RebuildIndex1")->isEnabled());
    EXPECT_FALSE(Item("GenerateCode1")->isVisible());

    Select(plain);
    window->CatalogTab()->ppmMainPopup();
    ASSERT_TRUE(Item("RebuildIndex1")->isVisible());
    EXPECT_TRUE(Item("RebuildIndex1")->isEnabled());
    QString caption, script;
    // Takes the place of the script window, so the script is captured and not run. The lambda
    // writes to locals of this test and must not be called after the test body ends.
    window->CatalogTab()->showScriptRunner = [&](const QString &c, const QString &s) { caption = c, script = s; };
    Item("RebuildIndex1")->trigger();
    EXPECT_EQ(caption, QStringLiteral("Rebuilding Index: orders_customer"));
    ASSERT_TRUE(script.startsWith(QStringLiteral("-- You are about to run the following queries."))) << script.toStdString();
    const qsizetype drop = script.indexOf(QStringLiteral("DROP INDEX"), 0, Qt::CaseInsensitive);
    const qsizetype terminator = script.indexOf(QStringLiteral("\r\n") + GlobalQueryTerminator + QStringLiteral("\r\n"));
    const qsizetype create = script.indexOf(QStringLiteral("CREATE INDEX"), 0, Qt::CaseInsensitive);
    // indexOf gives -1 for a missing part, which breaks this chain. The drop must come after the
    // opening comment, and the terminator must stand on its own line between the two statements so
    // that they run separately, drop first.
    EXPECT_TRUE(drop > 0 && terminator > drop && create > terminator) << script.toStdString();
}

TEST_F(PostgresCatalogActions, HostileNamesUnderADottedSchemaBrowseAndGenerateSafely)
{
    TCatalogNode *table = Table(QStringLiteral("sales.dept.x\"; drop table t; --"));
    ASSERT_TRUE(table);
    Expand(table);
    TCatalogNode *browse = table->ChildByKind(Kind::BrowseData);
    ASSERT_TRUE(browse);
    // Selecting the browse node runs the query, so the log capture has to start before it.
    DebugLogCapture log;
    Select(browse);
    // The long binary column is left out, the plug-in's limit ends the query.
    TCatalogGrid *g = window->CatalogTab()->grdCatalog;
    // The row-number column plus id and c"d make three. The row count below likewise includes the
    // header: one header and two data rows.
    ASSERT_EQ(g->GridColumnCount(), 3);
    EXPECT_EQ(g->GetGridCellText(1, 0), QStringLiteral("id"));
    EXPECT_EQ(g->GetGridCellText(2, 0), QStringLiteral("c\"d"));
    EXPECT_EQ(g->GridRowCount(), 3);
    EXPECT_TRUE(log.Text().contains(QStringLiteral(" LIMIT 100"))) << log.Text().toStdString();

    // The DELETE template, run with its marker's value, removes one row of its own table only.
    Select(table);
    // The editor is emptied so that its text afterwards is the template alone.
    window->txtQuery->clear();
    Item("DELETEstatement1")->trigger();
    QString sql = window->txtQuery->text();
    EXPECT_TRUE(sql.contains(QStringLiteral("::id"))) << sql.toStdString();
    // The marker stands for the key value. With 2 in its place the statement deletes the 'v2' row,
    // and the query on public.t then shows that the drop statement in the table name did not run.
    sql.replace(QStringLiteral("::id"), QStringLiteral("2"));
    EXPECT_EQ(pg.Exec(sql), QString()) << sql.toStdString();
    EXPECT_EQ(pg.Exec(QStringLiteral("select k from public.t")), QString());
    // The table was selected in between, so this is a new selection and the data is read again.
    // The header and the one remaining row make two.
    Select(browse);
    EXPECT_EQ(g->GridRowCount(), 2);
}

// A right-click on another table acts on that table, after a table of a
// dotted schema was selected and the editor took the focus.
TEST_F(PostgresCatalogActions, RightClickActsOnTheTableUnderTheMouse)
{
    TCatalogNode *first = Table(QStringLiteral("sales.dept.x\"; drop table t; --"));
    TCatalogNode *second = Table(QStringLiteral("public.orders"));
    // The caption may come without the schema prefix, so the bare name is tried as well.
    if (!second)
        second = Table(QStringLiteral("orders"));
    ASSERT_TRUE(first && second);
    SelectThenFocusEditor(window, first);

    TCatalogTab *tab = window->CatalogTab();
    QMenu *menu = RightClickItem(tab->trvCatalog, tab->catalogModel->IndexOf(second));
    // Qt keeps the current item and the selection apart, so both are checked: the right-click has
    // to move both from the first table to the second.
    EXPECT_EQ(tab->catalogModel->NodeOf(tab->trvCatalog->currentIndex()), second);
    EXPECT_TRUE(tab->trvCatalog->selectionModel()->isSelected(tab->catalogModel->IndexOf(second)));
    ASSERT_TRUE(menu);
    menu->close();
    QString caption, script;
    tab->showScriptWindow = [&](const QString &c, const QString &s) { caption = c, script = s; };
    Item("GenerateCREATETABLE1")->trigger();
    EXPECT_TRUE(caption.endsWith(QStringLiteral("orders"))) << caption.toStdString();
    // The first table has no "customer" column, so finding it in the script shows that the script
    // was built from the table under the mouse and not from the earlier selection.
    EXPECT_TRUE(script.contains(QStringLiteral("customer"))) << script.toStdString();
}
