// The Catalog tab of the query window on real databases: the tree and its
// lazy folders, the filters, the detail lists, names that need quoting, the
// catalog cache across connects, a run holding the connection, the catalog
// grid's painting and sorting, and the menu's refresh.
#include "query/ui/querywindow_support.h"
#include "ui/snapshot.h"
#include "../browsertestsupport.h"

#include "app/settingsstore.h"
#include "app/ui/mainmenu.h"
#include "browser/catalogcache.h"
#include "browser/catalogtreemodel.h"
#include "browser/ui/cataloggrid.h"
#include "dbaccess/directdb.h"
#include "results/gridroles.h"
#include "results/ui/gridcellpainter.h"
#include "results/ui/virtualstringgrid.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>

using namespace querytest;
using Kind = TCatalogNodeKind;

namespace {

// The folder is looked up by kind among the root's children on every call, so tests get the
// current node instead of one kept from before a reconnect, and a table whose caption equals a
// folder's is never mistaken for it.
TCatalogNode *Folder(TfrmWork *w, Kind kind)
{
    return w->CatalogTab()->catalogModel->RootChild(kind);
}

// Each row of the detail list becomes one string with its cells joined by '|', so a row reads like
// "Null Allowed|Yes". An empty cell still leaves its separator, which lets tests match whole rows
// or anchored prefixes.
QStringList ListRows(TfrmWork *w)
{
    QStringList rows;
    for (int i = 0; i < w->CatalogTab()->lstCatalog->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = w->CatalogTab()->lstCatalog->topLevelItem(i);
        QStringList cells;
        for (int c = 0; c < w->CatalogTab()->lstCatalog->columnCount(); ++c)
            cells << item->text(c);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QString PngPath(const char *name)
{
    return testenv::TempRoot() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
}

// The pointer is taken by reference, so deleting the window also nulls the fixture's member and a
// second call returns at once. The modified flag is cleared before close() so that editor text
// left by a test does not count as unsaved. If close() has already destroyed the window, data() is
// null and the delete does nothing.
void CloseWindow(QPointer<TfrmWork> &w)
{
    if (!w)
        return;
    w->txtQuery->setModified(false);
    w->close();
    delete w.data();
}

} // namespace

// ---- PostgreSQL: folders, filters and a run holding the connection --------------------------

class PostgresCatalogWindow : public ::testing::Test
{
protected:
    // The schema has to exist before the window opens, because the tree is filled at connect. A
    // fatal failure here skips the test body but still runs TearDown, so the window may be null
    // there.
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
        for (const char *sql : kBrowserPgSchema)
            ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
        window = OpenWindow(pg.ConnectionString());
        ASSERT_TRUE(window && window->connected);
        window->pgcMain->setCurrentWidget(window->tbCatalog);
    }
    void TearDown() override
    {
        // Queued before the close, so that a box raised while closing finds an answer.
        boxes.QueueAnswer(0);
        CloseWindow(window);
    }
    QStringList OwnTables()
    {
        QStringList texts = ChildTexts(Folder(window, Kind::TablesFolder));
        // The server lists other schemas too, so only the test's own two are kept. The dot belongs
        // to the prefix: without it a schema named "public2" would pass as well.
        texts.removeIf([](const QString &t) {
            return !t.startsWith(QLatin1String("public.")) && !t.startsWith(QLatin1String("sales dept."));
        });
        return texts;
    }

    // Members are destroyed in reverse order and QPointer owns nothing, so TearDown must delete
    // the window itself while the database, the box recorder and the settings are still alive.
    TestSettingsFile settings;
    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    QPointer<TfrmWork> window;
};

TEST_F(PostgresCatalogWindow, FoldersFillAtConnectAndOnFirstExpansion)
{
    EXPECT_EQ(OwnTables(), (QStringList{"public.customers", "public.orders", "sales dept.customers"}));
    EXPECT_TRUE(ChildTexts(Folder(window, Kind::ViewsFolder)).contains(QStringLiteral("public.v")));
    QStringList first = ChildTexts(window->CatalogTab()->catalogModel->Root());
    const qsizetype matview = first.indexOf(QStringLiteral("Matview"));
    ASSERT_GE(matview, 0) << first.join(',').toStdString();
    EXPECT_GT(first.indexOf(QStringLiteral("Supported Data Types")), matview);
    // The data types folder must come last, so a plug-in or type folder such as "Matview" has to
    // be inserted before it and not appended.
    EXPECT_EQ(first.indexOf(QStringLiteral("Supported Data Types")), first.size() - 1) << first.join(',').toStdString();
    TCatalogNode *matFolder = Child(window->CatalogTab()->catalogModel->Root(), QStringLiteral("Matview"));
    // An unread folder holds one placeholder child, which makes it expandable. The first expansion
    // replaces it with the real entries, as the exact comparison after ExpandNode shows.
    EXPECT_TRUE(matFolder->HasPlaceholder());
    ExpandNode(window, matFolder);
    EXPECT_EQ(ChildTexts(matFolder), QStringList{"public.mv"});

    TCatalogNode *procs = Folder(window, Kind::ProceduresFolder);
    EXPECT_EQ(ChildTexts(procs), QStringList{CatalogPlaceholderText()});
    ExpandNode(window, procs);
    EXPECT_TRUE(ChildTexts(procs).contains(QStringLiteral("public.f"))) << ChildTexts(procs).join(',').toStdString();
    // The counter starts after the first expansion, so it sees only what the second one asks for.
    // The collapse in between is needed because expanding a node that is already open would prove
    // nothing.
    CallCounter calls;
    window->CatalogTab()->trvCatalog->collapse(window->CatalogTab()->catalogModel->IndexOf(procs));
    ExpandNode(window, procs);
    EXPECT_EQ(calls.AllCalls(), 0) << "the second expansion asked the driver";

    // Parameters of the function.
    SelectNode(window, Child(procs, QStringLiteral("public.f")));
    const QStringList rows = ListRows(window);
    // The pattern pins the name and the direction at the start of the row and leaves the cells
    // after them open. Exactly one match also rules out a parameter listed twice.
    EXPECT_TRUE(rows.filter(QRegularExpression(QStringLiteral("^a\\|Input\\|"))).size() == 1) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.filter(QRegularExpression(QStringLiteral("^b\\|Output\\|"))).size() == 1) << rows.join('\n').toStdString();
    EXPECT_TRUE(SaveWidgetPng(window->CatalogTab()->lstCatalog, PngPath("catalog-parameters")));
}

TEST_F(PostgresCatalogWindow, OwnerComboAndNameFilter)
{
    ASSERT_GT(window->CatalogTab()->cmbUsers->count(), 2);
    EXPECT_EQ(window->CatalogTab()->cmbUsers->itemText(0), QStringLiteral("<All Users>"));
    EXPECT_TRUE(window->CatalogTab()->cmbUsers->isEnabled());
    const int sales = window->CatalogTab()->cmbUsers->findText(QStringLiteral("sales dept"));
    // findText gives -1 for a missing entry, and index 0 is "<All Users>", so only a value above 0
    // means that the schema was found.
    ASSERT_GT(sales, 0);
    window->CatalogTab()->cmbUsers->setCurrentIndex(sales);
    // The question is asked inside cmbUsersClick, so its answer has to be waiting before the call.
    // Setting the index alone is not relied on to start the refresh.
    boxes.QueueAnswer(0); // Yes, refresh
    window->CatalogTab()->cmbUsersClick();
    // The chosen owner is stored per data source, under "U_" followed by the source's name.
    EXPECT_EQ(ReadSetting(QStringLiteral("U_") + pg.Dsn(), QString()), QStringLiteral("sales dept"));
    EXPECT_EQ(OwnTables(), QStringList{"sales dept.customers"});

    window->CatalogTab()->cmbUsers->setCurrentIndex(window->CatalogTab()->cmbUsers->findText(QStringLiteral("public")));
    window->CatalogTab()->txtFilter->setText(QStringLiteral("cu"));
    // Owner and name filter apply together: "public" drops sales dept.customers, "cu" drops
    // public.orders, and public.customers is the one table left. The refresh is called directly
    // here, so no answer is queued.
    window->CatalogTab()->RefreshCatalog(false);
    EXPECT_EQ(OwnTables(), QStringList{"public.customers"});
}

TEST_F(PostgresCatalogWindow, ARunHoldingTheConnectionLeavesTheTreeToWhatIsLoaded)
{
    // Fetched while the connection is free. The node is in the tree since the connect, but its
    // columns have not been read yet.
    TCatalogNode *orders = Child(Folder(window, Kind::TablesFolder), QStringLiteral("public.orders"));
    ASSERT_TRUE(orders);
    window->txtQuery->setText(QStringLiteral("select pg_sleep(5)"));
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([this] { return window->IsRunning(); }, 5000));
    // The pause gives the run time to reach the server, and the steps below still fall within the
    // five seconds of pg_sleep. The counter is created after it so that it measures the tree's
    // calls, not the start of the run.
    QThread::msleep(300);
    CallCounter calls;
    ExpandNode(window, orders);
    SelectNode(window, orders);
    EXPECT_EQ(calls.AllCalls(), 0);
    EXPECT_EQ(window->StatusPanelText(4), QStringLiteral("The connection is busy running a query"));
    // The Fields folder exists but stays empty. The expansion must not count as done, or the
    // columns would be missing after the run as well.
    EXPECT_TRUE(ChildTexts(orders->ChildByKind(Kind::Fields)).isEmpty());
    // A refresh is refused with its box.
    window->CatalogTab()->RefreshCatalog(true);
    EXPECT_EQ(boxes.Requests().last().text,
              QStringLiteral("Catalog cannot be refreshed when the database connection is busy running a query in "
                             "the back ground"));
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }, 30000));
    // Afterwards the expansion loads.
    window->CatalogTab()->trvCatalog->collapse(window->CatalogTab()->catalogModel->IndexOf(orders));
    ExpandNode(window, orders);
    EXPECT_EQ(ChildTexts(orders->ChildByKind(Kind::Fields)), (QStringList{"id", "customer", "amount"}));
}

TEST_F(PostgresCatalogWindow, CatalogGridPaintsAndSortsLikeTheResultGrids)
{
    ASSERT_EQ(pg.Exec(QStringLiteral("create table public.g (amount decimal(20,2), name varchar(10), memo varchar(3000))")),
              QString());
    const QString longText(2000, QLatin1Char('z'));
    // The amounts are chosen to expose a wrong comparison. As text, "100.00" would sort before
    // "9.50"; as 32-bit floats, 16777216 and 16777217 would be equal. The 2000-character memo sits
    // in the row with the smallest amount, so after an ascending sort the long-data mark is in the
    // first row.
    for (const QString &row : {QStringLiteral("16777217, 'b', 'x'"), QStringLiteral("9.5, 'a', '%1'").arg(longText),
                               QStringLiteral("16777216, 'c', 'y'"), QStringLiteral("100, 'B', 'w'")})
        ASSERT_EQ(pg.Exec(QStringLiteral("insert into public.g values (") + row + QLatin1Char(')')), QString());
    TCatalogGrid *grid = window->CatalogTab()->grdCatalog;
    window->CatalogTab()->ShowCatalogDetailView(1);
    grid->resize(700, 200);
    // The query runs on the window's own connection, and the return value is the number of rows
    // read, one for each of the four inserts.
    ASSERT_EQ(window->GetConnection()->RunQueryIntoGrid(QStringLiteral("select amount, name, memo from public.g"), grid, 100,
                                                        32768),
              4);
    // Two numberings meet here. GetGridCellText counts the header as row 0 and the row-number
    // column as column 0, so "amount" is column 1; IsTextColumn and the Qt calls count data
    // columns from 0, so there "amount" is 0.
    EXPECT_EQ(grid->GetGridCellText(1, 0), QStringLiteral("amount"));
    EXPECT_EQ(grid->GetGridCellText(0, 2), QStringLiteral("2"));
    EXPECT_FALSE(grid->IsTextColumn(0)) << grid->ColumnSqlType(0);
    EXPECT_TRUE(grid->IsTextColumn(1));

    grid->SortByHeader(1);
    QStringList amounts;
    for (int r = 1; r <= 4; ++r)
        amounts << grid->GetGridCellText(1, r);
    EXPECT_EQ(amounts, (QStringList{"9.50", "100.00", "16777216.00", "16777217.00"}));
    // A second call on the same column reverses the order, which brings 16777217.00 to the top.
    // Moving to another column starts ascending again and clears the mark on the old header.
    grid->SortByHeader(1);
    EXPECT_EQ(grid->GetGridCellText(1, 1), QStringLiteral("16777217.00"));
    grid->SortByHeader(2);
    EXPECT_TRUE(grid->SortAscending());
    EXPECT_EQ(grid->horizontalHeaderItem(1)->data(GridRoles::SortStateRole).toInt(), 1);
    EXPECT_EQ(grid->horizontalHeaderItem(0)->data(GridRoles::SortStateRole).toInt(), 0);

    // Picture: row 2 striped, the selected cell yellow, the sort arrow, the
    // green long-data mark.
    grid->SortByHeader(1); // ascending by amount: 9.5 (long memo) first
    // Qt's own row and column numbers: the third data row and the "name" column. The cell lies
    // outside the striped row, so the yellow can be checked apart from the stripe.
    grid->setCurrentCell(2, 1);
    const QString png = PngPath("catalog-grid");
    ASSERT_TRUE(SaveWidgetPng(window->CatalogTab()->grdCatalog, png));
    QImage image(png);
    ASSERT_FALSE(image.isNull());
    // visualRect is relative to the viewport while the picture covers the whole grid with its
    // headers. Without this offset every sample would be taken too far up and to the left.
    const QPoint origin = grid->viewport()->mapTo(grid, QPoint(0, 0));
    auto cellPixel = [&](int row, int column, int dx, int dy) {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        return image.pixelColor(origin + r.topLeft() + QPoint(dx, dy));
    };
    EXPECT_EQ(cellPixel(1, 0, grid->columnWidth(0) - 4, 12), QColor(240, 240, 240)); // grid row 2
    EXPECT_EQ(cellPixel(0, 0, grid->columnWidth(0) - 4, 12), QColor(Qt::white));
    EXPECT_EQ(cellPixel(2, 1, grid->columnWidth(1) - 4, 12), QColor(Qt::yellow));
    bool green = false;
    // Glyph positions depend on the font and edges are smoothed, so a block of pixels is searched
    // for one that is clearly green instead of testing one spot for an exact colour.
    const QRect longCell = grid->visualRect(grid->model()->index(0, 2));
    for (int x = 18; x < 200 && !green; ++x)
        for (int y = 2; y < 16 && !green; ++y) {
            const QColor c = image.pixelColor(origin + longCell.topLeft() + QPoint(x, y));
            green = c.green() > 100 && c.red() < 80 && c.blue() < 80;
        }
    EXPECT_TRUE(green) << "no green long-data text";
    const QPoint header = grid->horizontalHeader()->mapTo(grid, QPoint(grid->horizontalHeader()->sectionPosition(0), 0));
    // One pure black pixel in a small area near the left edge of the "amount" header is enough,
    // since the exact shape of the arrow is not fixed by this test.
    bool arrow = false;
    for (int dx = 4; dx <= 8; ++dx)
        for (int dy = 4; dy <= 14; ++dy)
            arrow = arrow || image.pixelColor(header + QPoint(dx, dy)) == QColor(Qt::black);
    EXPECT_TRUE(arrow) << "no sort arrow";

    // The result grids get the same painter.
    window->txtQuery->setText(QStringLiteral("select * from public.g"));
    window->btnRunQuery->click();
    ASSERT_TRUE(WaitUntil([this] { return !window->IsRunning(); }));
    const QList<TVirtualStringGrid *> grids = window->findChildren<TVirtualStringGrid *>();
    // Without this check an empty list would let the loop below pass without testing a single
    // grid.
    ASSERT_FALSE(grids.isEmpty());
    for (TVirtualStringGrid *g : grids)
        EXPECT_TRUE(qobject_cast<TGridCellPainter *>(g->itemDelegate()));
}

// ---- SQLite: names, details and the cache ---------------------------------------------------

class SqliteCatalogWindow : public ::testing::Test
{
protected:
    // Each name sets a trap: a quote followed by a drop statement aimed at t, a dot that looks
    // like a schema separator, a table named like the "Tables" folder, and blanks in table, column
    // and index names. In SQL the quote is doubled, so x"" in the statement creates a table whose
    // name has a single quote.
    void SetUp() override
    {
        for (const char *sql :
             {"create table t (k integer)", "create table \"x\"\"; drop table t; --\" (q integer, r text)",
              "create table \"a.b\" (dot integer)", "create table \"Tables\" (tt integer)",
              "create table \"my table\" (a integer primary key, \"b c\" varchar(20))",
              "create index \"ix b\" on \"my table\" (\"b c\")"})
            ASSERT_EQ(db.Exec(QLatin1String(sql)), QString()) << sql;
        Open();
    }
    // Kept apart from SetUp so that a test can reconnect to the same database. Call CloseWindow
    // first: assigning to the QPointer does not delete the window it held.
    void Open()
    {
        window = OpenWindow(db.ConnectionString());
        ASSERT_TRUE(window && window->connected);
        window->pgcMain->setCurrentWidget(window->tbCatalog);
    }
    void TearDown() override
    {
        boxes.QueueAnswer(0);
        CloseWindow(window);
    }
    TCatalogNode *Table(const QString &text) { return Child(Folder(window, Kind::TablesFolder), text); }
    // The path is worked out from the live connection, so tests must fetch it before they close
    // the window.
    QString CachePath() { return CatalogCache::PathFor(window->GetConnection()); }

    TestSettingsFile settings;
    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshSqliteDb db;
    QPointer<TfrmWork> window;
};

TEST_F(SqliteCatalogWindow, NamesThatNeedQuotingShowSelectAndExpand)
{
    EXPECT_FALSE(window->CatalogTab()->cmbUsers->isEnabled());
    EXPECT_FALSE(window->CatalogTab()->cmbCatalog->isEnabled());
    // These are the names as the catalog should show them, with single quotes, unlike the doubled
    // form in the SQL that created them.
    const struct {
        const char *table;
        QStringList columns;
    } cases[] = {{"x\"; drop table t; --", {"q", "r"}},
                 {"a.b", {"dot"}},
                 {"Tables", {"tt"}},
                 {"my table", {"a", "b c"}}};
    for (const auto &c : cases) {
        TCatalogNode *node = Table(QString::fromUtf8(c.table));
        ASSERT_TRUE(node) << c.table;
        EXPECT_EQ(node->kind, Kind::Table);
        SelectNode(window, node);
        ASSERT_TRUE(window->CatalogTab()->SelectedTable()) << c.table;
        EXPECT_EQ(window->CatalogTab()->SelectedTable()->GetHolder()->Name, QString::fromUtf8(c.table));
        EXPECT_EQ(window->CatalogTab()->SelectedNodeName(), QString::fromUtf8(c.table));
        // A table node is its own table node; the lookup must not climb past it to the folder.
        EXPECT_EQ(window->CatalogTab()->GetTableNodeOf(node), node);
        ExpandNode(window, node);
        EXPECT_EQ(ChildTexts(node->ChildByKind(Kind::Fields)), c.columns) << c.table;
        EXPECT_EQ(ListRows(window).value(0), QStringLiteral("Table Name|") + QString::fromUtf8(c.table));
    }
    // The table named "Tables" is no folder.
    EXPECT_EQ(window->CatalogTab()->GetTablesNode(), Folder(window, Kind::TablesFolder));
    EXPECT_EQ(window->CatalogTab()->GetTablesNode()->Level(), 1);
    // Here the quote is doubled again because the name goes between SQL quotes. The counts succeed
    // only if all five tables still exist, so a drop statement hidden in a name and run while
    // browsing would show up at t.
    for (const char *name : {"t", "x\"\"; drop table t; --", "a.b", "Tables", "my table"})
        EXPECT_EQ(db.Exec(QStringLiteral("select count(*) from \"%1\"").arg(QLatin1String(name))), QString()) << name;
}

TEST_F(SqliteCatalogWindow, DetailListsOfRootColumnIndexAndDataType)
{
    SelectNode(window, window->CatalogTab()->catalogModel->Root());
    QStringList rows = ListRows(window);
    ASSERT_EQ(rows.size(), 8);
    EXPECT_TRUE(rows.first().startsWith(QStringLiteral("Supported ODBC version.|")));
    EXPECT_EQ(rows.last(), QStringLiteral("Tabrix plugin.|None"));
    EXPECT_TRUE(SaveWidgetPng(window->CatalogTab()->lstCatalog, PngPath("catalog-driver")));
    // Selecting a folder below the root must leave the root's rows in place, so the list is
    // compared with the rows read before.
    SelectNode(window, Folder(window, Kind::TablesFolder));
    EXPECT_EQ(ListRows(window), rows) << "the driver list stays";

    TCatalogNode *mine = Table(QStringLiteral("my table"));
    ExpandNode(window, mine);
    SelectNode(window, Child(mine->ChildByKind(Kind::Fields), QStringLiteral("b c")));
    rows = ListRows(window);
    EXPECT_TRUE(rows.contains(QStringLiteral("Column Name|b c"))) << rows.join('\n').toStdString();
    // "b c" was declared without NOT NULL as the second column, hence "Yes" here and ordinal
    // position 2 below.
    EXPECT_TRUE(rows.contains(QStringLiteral("Null Allowed|Yes"))) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Ordinal Position|2"))) << rows.join('\n').toStdString();
    EXPECT_TRUE(SaveWidgetPng(window->CatalogTab()->lstCatalog, PngPath("catalog-column")));
    SelectNode(window, Child(mine->ChildByKind(Kind::Indices), QStringLiteral("ix b")));
    rows = ListRows(window);
    EXPECT_TRUE(rows.contains(QStringLiteral("Columns|b c"))) << rows.join('\n').toStdString();
    SelectNode(window, mine);
    EXPECT_EQ(ListRows(window).value(2), QStringLiteral("Primary Key|a"));

    TCatalogNode *types = Folder(window, Kind::DataTypesFolder);
    // Child(0) needs at least one entry, so an empty type list ends the test here.
    ASSERT_GT(types->ChildCount(), 0);
    SelectNode(window, types->Child(0));
    EXPECT_EQ(ListRows(window).size(), 11);
    EXPECT_TRUE(ListRows(window).last().startsWith(QStringLiteral("Searchable|")));
}

TEST_F(SqliteCatalogWindow, TheCacheBringsTheCatalogBackAtTheNextConnect)
{
    TCatalogNode *mine = Table(QStringLiteral("my table"));
    // Expanding loads the columns of this table alone. They are saved with the cache when the
    // window closes, while the columns of "a.b" stay unread, and the second half of the test
    // relies on that difference.
    ExpandNode(window, mine);
    const QString path = CachePath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/cache/") + db.Dsn() + QLatin1Char('_')
                              + CatalogCache::DatabasePart(db.File()) + QStringLiteral(".catalog")))
        << path.toStdString();
    // completeBaseName cuts at the last dot only, so any dot left over from the database file's
    // name would still be in it and fail the check.
    EXPECT_FALSE(QFileInfo(path).completeBaseName().contains(QLatin1Char('.'))) << path.toStdString();
    CloseWindow(window);
    ASSERT_TRUE(QFile::exists(path));

    // Created before Open() so that the connect itself is counted.
    CallCounter calls;
    Open();
    // The one catalog call is the list of table types (for the type folders).
    EXPECT_EQ(CallCounter::ListingCalls() - CallCounter::Count("SQLTablesW"), 0);
    EXPECT_LE(CallCounter::Count("SQLTablesW"), 1) << "the cached connect listed the catalog";
    EXPECT_TRUE(window->StatusPanelText(3).contains(QStringLiteral("CACHED")));
    // "CACHED" is also part of "CACHED*", so the form with the star has to be ruled out
    // separately. The star appears further down, once the columns of "a.b" have been read from the
    // database on top of the cached catalog.
    EXPECT_FALSE(window->StatusPanelText(3).contains(QStringLiteral("CACHED*")));
    EXPECT_FALSE(window->StatusPanelText(3).contains(QStringLiteral("red")));
    mine = Table(QStringLiteral("my table"));
    ASSERT_TRUE(mine);
    ASSERT_TRUE(window->CatalogTab()->TableOfNode(mine)->GetHolder()->fields) << "loaded columns came back";
    ExpandNode(window, mine);
    EXPECT_EQ(CallCounter::Count("SQLColumnsW"), 0);
    EXPECT_EQ(ChildTexts(mine->ChildByKind(Kind::Fields)), (QStringList{"a", "b c"}));
    ExpandNode(window, Table(QStringLiteral("a.b")));
    EXPECT_TRUE(window->StatusPanelText(3).contains(QStringLiteral("CACHED*")));

    // A second refresh reads the database.
    CallCounter::Reset();
    window->CatalogTab()->RefreshCatalog(false);
    EXPECT_GT(CallCounter::Count("SQLTablesW"), 0);
}

TEST_F(SqliteCatalogWindow, OldBrokenAndExplicitlySavedCaches)
{
    const QString path = CachePath();
    // The cache is written directly by the test, so its folder may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const struct {
        int age;
        bool expired;
    } ages[] = {{16, true}, {15, false}};
    for (const auto &a : ages) {
        // Closing can write the cache itself, so it has to come before the Save below or it would
        // overwrite the prepared file.
        CloseWindow(window);
        TDBTableCollection tables, extended;
        TDBProcCollection procs;
        auto *h = new TDBTableHolder;
        // No such table exists in the database, so finding it in the tree proves that the catalog
        // came from the file. That holds for the expired cache too: it is still shown, only marked
        // in red.
        h->Name = QStringLiteral("from_cache");
        tables.Add(new TDBTable(nullptr, h, true));
        ASSERT_TRUE(CatalogCache::Save(path, QDateTime::currentDateTime().addDays(-a.age).addSecs(-60), tables,
                                       extended, procs, nullptr));
        Open();
        EXPECT_TRUE(Table(QStringLiteral("from_cache"))) << a.age;
        EXPECT_EQ(window->CatalogTab()->catalogCacheOld, a.expired) << a.age;
        EXPECT_EQ(window->StatusPanelText(3).contains(QStringLiteral("red")), a.expired) << a.age;
    }
    // A truncated file falls back to the database without a word.
    CloseWindow(window);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The header and the date are complete and the text breaks off inside a tag, so the loader
    // meets the error after it has already begun reading.
    f.write("<?xml version=\"1.0\"?><TabrixCatalog><savedOn>2020,1,1,0,0,0,0,</savedOn><tab");
    f.close();
    const int before = boxes.Count();
    Open();
    EXPECT_EQ(boxes.Count(), before);
    EXPECT_TRUE(Table(QStringLiteral("my table")));
    EXPECT_FALSE(window->StatusPanelText(3).contains(QStringLiteral("CACHED")));

    // Save on the Catalog tab writes even with caching off.
    window->CatalogTab()->catalogCaching = false;
    // The file is removed first, so that its existence afterwards proves that this save wrote it.
    QFile::remove(path);
    window->SaveActiveTab(QString());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(window->CatalogTab()->catalogChanged);
}

// ---- the catalog grid and the result grids --------------------------------------------------

TEST_F(SqliteCatalogWindow, RefreshCatalogFromTheMenuRefreshesTheActiveWindow)
{
    EXPECT_FALSE(UnavailableMenuEntries().contains(QStringLiteral("mnuRefreshCatalog")));
    ASSERT_EQ(db.Exec(QStringLiteral("create table later_one (z integer)")), QString());
    // The table was made on another connection, so the tree must not know it yet. Without this
    // check the refresh could not be shown to have brought it in.
    EXPECT_FALSE(Table(QStringLiteral("later_one")));
    static_cast<IQueryWindow *>(window.data())->RefreshCatalog();
    EXPECT_TRUE(Table(QStringLiteral("later_one")));
    // Not shown and not forced: nothing happens.
    ASSERT_EQ(db.Exec(QStringLiteral("create table later_two (z integer)")), QString());
    // With the History tab in front the Catalog tab is not shown, and the unforced refresh must
    // leave the tree as it was.
    window->pgcMain->setCurrentWidget(window->tbHistory);
    window->CatalogTab()->RefreshCatalog(false);
    EXPECT_FALSE(Table(QStringLiteral("later_two")));
}
