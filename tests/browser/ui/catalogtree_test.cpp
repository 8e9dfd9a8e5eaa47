// The catalog tree's own commands on SQLite: the details lists' columns fit
// what they show, and a refresh keeps the open folders and the selection.
#include "catalogtab_fixture.h"

#include "browser/catalogtreemodel.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QIcon>
#include <QTreeView>
#include <QTreeWidget>

using namespace querytest;
using Kind = TCatalogNodeKind;

namespace {

// Opens a window on a small SQLite database and checks the tree, the model and the details list
// next to it. One table refers to the other and has an index, so that there is a dependent table
// and an index to show, and the long names give the column widths something to fit. The tests
// expand and select nodes through the base fixture's helpers, then compare what the view holds
// with the model. The tab comes from the window, so it is fetched after the window has been
// opened.
class SqliteCatalogTree : public CatalogTabWindowTest
{
protected:
    void SetUp() override
    {
        OpenOnCatalogTab({"create table parent (id integer primary key, label varchar(20))",
                          "create table \"a rather long child table name\" (id integer primary key, "
                          "parent_id integer references parent (id), "
                          "\"a column whose name is longer than a caption\" varchar(30))",
                          "create index \"an index named at some length\" on \"a rather long child table name\" "
                          "(parent_id)"});
        tab = window->CatalogTab();
    }
    bool IsExpanded(const TCatalogNode *node) { return tab->trvCatalog->isExpanded(tab->catalogModel->IndexOf(node)); }
    TCatalogTab *tab = nullptr;
};

} // namespace

TEST_F(SqliteCatalogTree, DetailColumnsFitTheirCaptionsAndValues)
{
    TCatalogNode *child = Table(QStringLiteral("a rather long child table name"));
    TCatalogNode *parent = Table(QStringLiteral("parent"));
    ASSERT_TRUE(child && parent);
    // The column and index nodes are looked up after the table is expanded, because its folders
    // are filled by then.
    Expand(child);
    TCatalogNode *column = Child(child->ChildByKind(Kind::Fields), QStringLiteral("a column whose name is longer than a caption"));
    TCatalogNode *index = Child(child->ChildByKind(Kind::Indices), QStringLiteral("an index named at some length"));
    ASSERT_TRUE(column && index);
    const struct {
        const char *what;
        TCatalogNode *node;
        // The caption of the first row tells that the list has really changed to the selected
        // node's details. With a null caption only the widths are checked.
        const char *firstCaption;
    } cases[] = {{"the driver", tab->catalogModel->Root(), "Supported ODBC version."},
                 {"a table with a dependent table", parent, "Table Name"},
                 {"a column", column, "Table Name"},
                 // The index list's first row keeps its caption "Table Name".
                 {"an index", index, "Table Name"},
                 {"a data type", tab->catalogModel->RootChild(Kind::DataTypesFolder)->Child(0), nullptr}};
    QTreeWidget *list = tab->lstCatalog;
    // QTreeView makes sizeHintForColumn protected, while the base class has it public. The call is
    // virtual, so the tree's own calculation still runs.
    auto *view = static_cast<QAbstractItemView *>(list);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Select(c.node);
        // An empty list would have no first item to read and would pass the width checks without
        // proving anything.
        ASSERT_GT(list->topLevelItemCount(), 0);
        if (c.firstCaption) {
            EXPECT_EQ(list->topLevelItem(0)->text(0), QLatin1String(c.firstCaption));
        }
        for (int col = 0; col < list->columnCount(); ++col) {
            // Each column must satisfy both limits, so the larger one decides: with values 120
            // wide and a caption 80 wide, a column of 100 fails here although its caption fits.
            EXPECT_GE(list->columnWidth(col), view->sizeHintForColumn(col)) << "values cut in column " << col;
            EXPECT_GE(list->columnWidth(col), list->header()->sectionSizeHint(col)) << "caption cut in column " << col;
        }
    }
    Select(parent);
    bool dependents = false;
    // Searches by caption and not by position, so rows may be added or moved. The value needs to
    // contain just the start of the child table's name.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        dependents = dependents || (list->topLevelItem(i)->text(0) == QLatin1String("Dependent Table(s)")
                                    && list->topLevelItem(i)->text(1).contains(QLatin1String("a rather long")));
    EXPECT_TRUE(dependents);
}

TEST_F(SqliteCatalogTree, RefreshKeepsOpenFoldersAndTheSelection)
{
    TCatalogNode *tables = tab->catalogModel->RootChild(Kind::TablesFolder);
    Expand(tables);
    Expand(Table(QStringLiteral("parent")));
    Expand(Table(QStringLiteral("parent"))->ChildByKind(Kind::Fields));
    Select(Child(Table(QStringLiteral("parent"))->ChildByKind(Kind::Fields), QStringLiteral("label")));
    // Created after the tree was loaded. Finding it later proves that the refresh read the
    // database again, so the checks on open folders are not made on an untouched tree.
    ASSERT_EQ(db.Exec(QStringLiteral("create table added_later (z integer)")), QString());
    Item("Refresh1")->trigger();

    ASSERT_TRUE(Table(QStringLiteral("added_later")));
    // The tables are looked up anew after the refresh, whereas the Tables folder is checked
    // through the pointer taken before it, so that node has to survive a refresh.
    TCatalogNode *parent = Table(QStringLiteral("parent"));
    EXPECT_TRUE(IsExpanded(tables));
    EXPECT_TRUE(IsExpanded(parent));
    EXPECT_TRUE(IsExpanded(parent->ChildByKind(Kind::Fields)));
    EXPECT_FALSE(IsExpanded(Table(QStringLiteral("a rather long child table name"))));
    TCatalogNode *label = Child(parent->ChildByKind(Kind::Fields), QStringLiteral("label"));
    ASSERT_TRUE(label);
    EXPECT_EQ(tab->catalogModel->NodeOf(tab->trvCatalog->currentIndex()), label);
    // Row 0 holds the table name and row 1 the column's name, with the value in the second list
    // column.
    EXPECT_EQ(tab->lstCatalog->topLevelItem(1)->text(1), QStringLiteral("label")) << "the column's details show";
}

// The tree asks for a row's icon each time it paints it: every node shows an
// icon, and a kind's icon is made once (a new one would be read from the
// style's image files again).
TEST_F(SqliteCatalogTree, IconsAreMadeOncePerKind)
{
    TCatalogNode *parent = Table(QStringLiteral("parent"));
    ASSERT_TRUE(parent);
    Expand(parent);
    TCatalogNode *column = Child(parent->ChildByKind(Kind::Fields), QStringLiteral("label"));
    ASSERT_TRUE(column);
    // One node each for the root, a top folder, a table, a folder inside a table and a column.
    for (TCatalogNode *node : {tab->catalogModel->Root(), tab->catalogModel->RootChild(Kind::TablesFolder), parent,
                               parent->ChildByKind(Kind::Fields), column}) {
        SCOPED_TRACE(node->name.toStdString());
        const QModelIndex at = tab->catalogModel->IndexOf(node);
        const QIcon first = at.data(Qt::DecorationRole).value<QIcon>();
        const QIcon again = at.data(Qt::DecorationRole).value<QIcon>();
        // Two null icons have equal cache keys, so the comparison below would pass without this
        // check.
        EXPECT_FALSE(first.isNull());
        // Copies of one QIcon share its cache key, while an icon built anew gets a different one.
        EXPECT_EQ(first.cacheKey(), again.cacheKey());
    }
}
