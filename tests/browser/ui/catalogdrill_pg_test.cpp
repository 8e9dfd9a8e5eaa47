// Drill-down and Quick Math from the catalog grid on PostgreSQL: a browsed
// table's key columns carry the drill-down marks of the result grids, a click
// in a cell's plus box shows the associated rows in the window's one floating
// drill-down window (the Catalog tab stays), and a numeric selection gets the
// Quick Math hint.
#include "results/ui/resultpages.h"
#include "query/ui/querywindow_support.h"

#include "query/querywindowservices.h"
#include "query/ui/pluginservices.h"
#include "query/ui/runpreparation.h"

#include "app/datafolder.h"
#include "app/settingsstore.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "app/ui/frmuserhints.h"
#include "browser/catalogtreemodel.h"
#include "browser/ui/cataloggrid.h"
#include "browser/ui/frmdrilldown.h"
#include "catalog/plugincollection.h"
#include "dbaccess/directdb.h"
#include "results/gridroles.h"
#include "results/ui/gridcellpainter.h"
#include "results/ui/virtualstringgrid.h"

#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

using namespace querytest;
using Kind = TCatalogNodeKind;

namespace {

class PostgresCatalogDrill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TABRIX_REQUIRE_POSTGRES();
        ASSERT_TRUE(pg.Ok()) << pg.Error().toStdString();
        // parent <- child.parent_id; mid.id both refers to parent and is
        // referred to by leaf.mid_id (two targets).
        for (const char *sql : {"create table parent (id integer primary key, name text)",
                                "create table child (id integer primary key, parent_id integer references parent(id), "
                                "amount numeric(10,2), note text)",
                                "create table mid (id integer primary key references parent(id))",
                                "create table leaf (id integer primary key, mid_id integer references mid(id))",
                                "insert into parent values (1, 'one'), (2, 'two'), (3, 'three')",
                                "insert into child values (10, 1, 1.5, 'x'), (11, 2, 2.5, 'y'), (12, null, 3, 'z')",
                                "insert into mid values (1), (2)",
                                "insert into leaf values (100, 2), (101, 2)"})
            ASSERT_EQ(pg.Exec(QLatin1String(sql)), QString()) << sql;
        environment.emplace();
        drillDownWas = TabrixConfiguration::Instance()->GetDrillDownEnabled();
        quickMathWas = TabrixConfiguration::Instance()->GetQuickMathEnabled();
        TabrixConfiguration::Instance()->SetDrillDownEnabled(true);
        TabrixConfiguration::Instance()->SetQuickMathEnabled(true);
        GetPluginCollection()->LoadPlugins(QStringLiteral(TABRIX_TEST_SOURCE_DIR "/plugins"));
        hintsWas = frmUserHints;
        frmUserHints = &hints;
        window = OpenPluginWindow(pg.ConnectionString(), QStringLiteral("PostgreSQL"));
        ASSERT_TRUE(window && window->connected && window->plugin);
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->pgcMain->setCurrentWidget(window->tbCatalog);
    }
    void TearDown() override
    {
        boxes.QueueAnswer(0);
        DiscardWindow(window);
        frmUserHints = hintsWas;
        if (TabrixConfiguration *config = TabrixConfiguration::Instance()) {
            config->SetDrillDownEnabled(drillDownWas);
            config->SetQuickMathEnabled(quickMathWas);
        }
        environment.reset();
    }

    // Browses public.<name> through its "Browse Data" node.
    TCatalogGrid *Browse(const QString &name)
    {
        TCatalogNode *tables = window->CatalogTab()->catalogModel->RootChild(Kind::TablesFolder);
        TCatalogNode *table = nullptr;
        for (int i = 0; tables && i < tables->ChildCount(); ++i)
            if (tables->Child(i)->text == QStringLiteral("public.") + name)
                table = tables->Child(i);
        if (!table)
            return nullptr;
        ExpandNode(window, table);
        TCatalogNode *browse = table->ChildByKind(Kind::BrowseData);
        if (!browse)
            return nullptr;
        // Selecting another node first makes the browse node's selection a change.
        SelectNode(window, table);
        SelectNode(window, browse);
        return window->CatalogTab()->grdCatalog;
    }
    int Column(const QString &caption) const { return CatalogGridColumn(window, caption); }
    int Row(int column, const QString &text) const { return CatalogGridRow(window, column, text); }
    QVariant HeaderRole(int column, int role) const
    {
        return window->CatalogTab()->grdCatalog->model()->headerData(column - 1, Qt::Horizontal, role);
    }
    // A left click at `offset` from the top-left corner of a grid cell.
    void ClickCell(int column, int row, QPoint offset)
    {
        TCatalogGrid *g = window->CatalogTab()->grdCatalog;
        const QModelIndex index = g->model()->index(row - 1, column - 1);
        g->scrollTo(index);
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(index).topLeft() + offset);
    }
    // Pixels of exactly `color` in the text part of a cell (right of the plus box).
    int TextPixels(int column, int row, const QColor &color)
    {
        TCatalogGrid *g = window->CatalogTab()->grdCatalog;
        const QRect cell = g->visualRect(g->model()->index(row - 1, column - 1));
        const QImage image = g->viewport()->grab(cell).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 12; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)) == color ? 1 : 0;
        return count;
    }
    int Tabs() const { return window->activeResultPages->count(); }
    // The drill-down window once it shows; null before.
    TfrmDrillDown *Drill() const
    {
        return window->CatalogTab()->frmDrillDown && window->CatalogTab()->frmDrillDown->isVisible() ? window->CatalogTab()->frmDrillDown.data() : nullptr;
    }
    QString DrillCell(int column, int row) const { return window->CatalogTab()->frmDrillDown->grdMain->GetGridCellText(column, row); }
    int DrillRows() const { return window->CatalogTab()->frmDrillDown->grdMain->GridRowCount(); }

    StartupValuesGuard values;
    BoxRecorder boxes;
    FreshPostgresDb pg;
    std::optional<PluginWindowEnvironment> environment;
    TfrmUserHints hints;
    QPointer<TfrmUserHints> hintsWas;
    bool drillDownWas = true;
    bool quickMathWas = true;
    QPointer<TfrmWork> window;
};

} // namespace

TEST_F(PostgresCatalogDrill, AForeignKeyCellOpensItsParentRowFromThePlusBoxOnly)
{
    ASSERT_TRUE(Browse(QStringLiteral("child")));
    const int parentId = Column(QStringLiteral("parent_id"));
    const int id = Column(QStringLiteral("id"));
    const int amount = Column(QStringLiteral("amount"));
    ASSERT_GT(parentId, 0);
    ASSERT_GT(amount, 0);
    // The foreign key leads to its parent only (blue); the others lead nowhere.
    EXPECT_TRUE(HeaderRole(parentId, GridRoles::HasDrillDownRole).toBool());
    EXPECT_EQ(HeaderRole(parentId, GridRoles::ChildKeyCountRole).toInt(), 0);
    EXPECT_FALSE(HeaderRole(id, GridRoles::HasDrillDownRole).toBool());
    EXPECT_FALSE(HeaderRole(amount, GridRoles::HasDrillDownRole).toBool());
    ASSERT_TRUE(window->CatalogTab()->grdCatalog->HeaderObject(parentId));
    EXPECT_EQ(window->CatalogTab()->grdCatalog->HeaderObject(parentId)->GetParentTable(), QStringLiteral("public.parent"));

    const int row = Row(parentId, QStringLiteral("2"));
    ASSERT_GT(row, 0);
    // Its values are drawn blue beside the box, the others black.
    EXPECT_GT(TextPixels(parentId, row, Qt::blue), 0);
    EXPECT_EQ(TextPixels(id, row, Qt::blue), 0);
    EXPECT_EQ(TextPixels(id, row, Qt::red), 0);
    const int tabs = Tabs();
    // Outside the box (the text beside it, the box's own edge): nothing.
    for (const QPoint at : {QPoint(20, 5), QPoint(10, 5), QPoint(5, 10), QPoint(0, 5)}) {
        ClickCell(parentId, row, at);
        EXPECT_FALSE(Drill()) << at.x() << "," << at.y();
    }
    // Inside it: the parent row in the floating window beside the cell; the
    // Catalog tab stays and no result tab is added.
    ClickCell(parentId, row, QPoint(5, 5));
    TfrmDrillDown *drill = Drill();
    ASSERT_TRUE(drill);
    EXPECT_EQ(drill->windowTitle(), QStringLiteral("Displaying associated records from ")
                                        + window->GetConnection()->QuoteIdentifier(QStringLiteral("public.parent"))
                                        + QStringLiteral(" table"));
    EXPECT_TRUE(drill->windowFlags() & Qt::Tool);
    EXPECT_TRUE(drill->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(drill->isModal());
    EXPECT_EQ(drill->grdMain->objectName(), QStringLiteral("grdMain"));
    // Its columns cannot be closed, so its headers draw no close boxes.
    auto *drillHeader = qobject_cast<TGridHeaderView *>(drill->grdMain->horizontalHeader());
    ASSERT_TRUE(drillHeader);
    EXPECT_FALSE(drillHeader->CloseBoxesShown());
    ASSERT_EQ(DrillRows(), 2);
    EXPECT_EQ(DrillCell(1, 0), QStringLiteral("id"));
    EXPECT_EQ(DrillCell(1, 1), QStringLiteral("2"));
    EXPECT_EQ(DrillCell(2, 1), QStringLiteral("two"));
    EXPECT_EQ(drill->size(), QSize(500, 300));
    // The result font, no row-number column, cells selected one by one.
    EXPECT_EQ(drill->grdMain->font().family(), GlobalResultsetFontName);
    EXPECT_FALSE(drill->grdMain->verticalHeader()->isVisible());
    EXPECT_EQ(drill->grdMain->selectionBehavior(), QAbstractItemView::SelectItems);
    {
        TCatalogGrid *g = window->CatalogTab()->grdCatalog;
        const QPoint cell = g->viewport()->mapToGlobal(g->visualRect(g->model()->index(row - 1, parentId - 1)).topLeft());
        const QRect screen = g->screen()->geometry();
        EXPECT_EQ(drill->pos(), QPoint(TfrmDrillDown::LeftFor(cell.x(), screen.x() + screen.width()), cell.y()));
    }
    EXPECT_EQ(window->CurrentTab(), TfrmWork::Tab::Catalog);
    EXPECT_EQ(Tabs(), tabs);

    // Another row reuses the window and replaces its rows (whole rows
    // selected now that the setting asks for it).
    GlobalSelectRowInGrid = true;
    const int otherRow = Row(parentId, QStringLiteral("1"));
    ASSERT_GT(otherRow, 0);
    ClickCell(parentId, otherRow, QPoint(5, 5));
    EXPECT_EQ(Drill(), drill);
    EXPECT_EQ(drill->grdMain->selectionBehavior(), QAbstractItemView::SelectRows);
    ASSERT_EQ(DrillRows(), 2);
    EXPECT_EQ(DrillCell(1, 1), QStringLiteral("1"));
    EXPECT_EQ(DrillCell(2, 1), QStringLiteral("one"));
    EXPECT_EQ(window->findChildren<TfrmDrillDown *>().size(), 1);
    EXPECT_EQ(Tabs(), tabs);

    // The NULL key of the third row shows no box and shows nothing new.
    const int nullRow = Row(Column(QStringLiteral("note")), QStringLiteral("z"));
    ASSERT_GT(nullRow, 0);
    EXPECT_TRUE(window->CatalogTab()->grdCatalog->GetGridCellText(parentId, nullRow).isEmpty());
    ClickCell(parentId, nullRow, QPoint(5, 5));
    EXPECT_EQ(DrillCell(2, 1), QStringLiteral("one"));
    EXPECT_EQ(Tabs(), tabs);

    // A held connection refuses with the busy message and changes nothing.
    {
        TConnectionBusyHold hold(window->GetConnection());
        const int before = boxes.Count();
        window->CatalogTab()->grdCatalog->setCurrentCell(row - 1, parentId - 1);
        window->CatalogTab()->CatalogGridMouseUp(parentId, row, QPoint(5, 5), QPoint(100, 100));
        ASSERT_EQ(boxes.Count(), before + 1);
        EXPECT_EQ(boxes.Requests().last().text, TDirectDB::BusyText());
        EXPECT_EQ(DrillCell(2, 1), QStringLiteral("one"));
        EXPECT_EQ(Tabs(), tabs);
    }

    // Without a current cell (so no header object to place it by) nothing shows.
    drill->hide();
    window->CatalogTab()->grdCatalog->setCurrentIndex(QModelIndex());
    window->CatalogTab()->CatalogGridMouseUp(parentId, row, QPoint(5, 5), QPoint(100, 100));
    EXPECT_FALSE(Drill());
    EXPECT_EQ(Tabs(), tabs);

    // Closing the query window frees its drill-down window.
    const QPointer<TfrmDrillDown> kept = window->CatalogTab()->frmDrillDown;
    ASSERT_TRUE(kept);
    window->txtQuery->setModified(false);
    boxes.QueueAnswer(0);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
    EXPECT_FALSE(kept);
}

TEST_F(PostgresCatalogDrill, AKeyWithSeveralTargetsOffersTheParentFirstThenTheChildren)
{
    // parent.id leads to its one child table at once (red: it has child keys).
    ASSERT_TRUE(Browse(QStringLiteral("parent")));
    const int parentId = Column(QStringLiteral("id"));
    EXPECT_TRUE(HeaderRole(parentId, GridRoles::HasDrillDownRole).toBool());
    EXPECT_EQ(HeaderRole(parentId, GridRoles::ChildKeyCountRole).toInt(), 2); // child and mid
    EXPECT_GT(TextPixels(parentId, 1, Qt::red), 0);
    const int tabs = Tabs();

    ASSERT_TRUE(Browse(QStringLiteral("mid")));
    const int id = Column(QStringLiteral("id"));
    ASSERT_TRUE(HeaderRole(id, GridRoles::HasDrillDownRole).toBool());
    EXPECT_EQ(HeaderRole(id, GridRoles::ChildKeyCountRole).toInt(), 1);
    const int row = Row(id, QStringLiteral("2"));
    ASSERT_GT(row, 0);
    ClickCell(id, row, QPoint(4, 6));
    EXPECT_EQ(Tabs(), tabs); // a menu, no run yet
    auto *menu = window->findChild<QMenu *>(QStringLiteral("ppmDrillDown"));
    ASSERT_TRUE(menu);
    const QList<QAction *> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("public.parent"));
    EXPECT_EQ(items.at(0)->property("Tag").toInt(), -1);
    EXPECT_EQ(items.at(1)->text(), QStringLiteral("public.leaf"));
    EXPECT_EQ(items.at(1)->property("Tag").toInt(), 0);
    menu->hide();
    // Each entry lands in the one drill-down window; the Catalog tab stays.
    items.at(1)->trigger();
    TfrmDrillDown *drill = Drill();
    ASSERT_TRUE(drill);
    ASSERT_EQ(DrillRows(), 3); // leaf 100 and 101
    EXPECT_EQ(DrillCell(1, 1), QStringLiteral("100"));
    EXPECT_EQ(DrillCell(1, 2), QStringLiteral("101"));
    items.at(0)->trigger();
    EXPECT_EQ(Drill(), drill);
    ASSERT_EQ(DrillRows(), 2);
    EXPECT_EQ(DrillCell(2, 1), QStringLiteral("two"));
    EXPECT_EQ(Tabs(), tabs);
    EXPECT_EQ(window->CurrentTab(), TfrmWork::Tab::Catalog);

    // mid 1 has no leaf: the window shows the header and one empty row.
    const int lonely = Row(id, QStringLiteral("1"));
    ASSERT_GT(lonely, 0);
    ClickCell(id, lonely, QPoint(4, 6));
    menu->hide();
    menu->actions().at(1)->trigger();
    EXPECT_EQ(Drill(), drill);
    ASSERT_EQ(DrillRows(), 2);
    EXPECT_EQ(DrillCell(1, 0), QStringLiteral("id"));
    EXPECT_EQ(DrillCell(2, 0), QStringLiteral("mid_id"));
    EXPECT_TRUE(DrillCell(1, 1).isEmpty());
    EXPECT_TRUE(DrillCell(2, 1).isEmpty());

    // The menu keeps what was clicked even when the grid is browsed again.
    ClickCell(id, row, QPoint(4, 6));
    menu->hide();
    const QList<QAction *> kept = menu->actions();
    ASSERT_TRUE(Browse(QStringLiteral("child")));
    ClickCell(Column(QStringLiteral("note")), 1, QPoint(20, 5));
    kept.at(1)->trigger();
    ASSERT_EQ(DrillRows(), 3);
    EXPECT_EQ(DrillCell(1, 1), QStringLiteral("100"));
    EXPECT_EQ(Tabs(), tabs);
    // At most BrowseCount rows.
    GlobalBrowseCount = 1;
    kept.at(1)->trigger();
    ASSERT_EQ(DrillRows(), 2);
    EXPECT_EQ(DrillCell(1, 1), QStringLiteral("100"));
}

TEST_F(PostgresCatalogDrill, DrillDownSwitchedOffDrawsNoMarksAndDrillsNowhere)
{
    TabrixConfiguration::Instance()->SetDrillDownEnabled(false);
    ASSERT_TRUE(Browse(QStringLiteral("child")));
    const int parentId = Column(QStringLiteral("parent_id"));
    ASSERT_GT(parentId, 0);
    EXPECT_FALSE(HeaderRole(parentId, GridRoles::HasDrillDownRole).toBool());
    EXPECT_EQ(TextPixels(parentId, Row(parentId, QStringLiteral("1")), Qt::blue), 0);
    const int tabs = Tabs();
    ClickCell(parentId, Row(parentId, QStringLiteral("1")), QPoint(5, 5));
    EXPECT_EQ(Tabs(), tabs);
    EXPECT_FALSE(Drill());
    EXPECT_EQ(window->CurrentTab(), TfrmWork::Tab::Catalog);
    // Marks made while it was on are not followed once it is off.
    TabrixConfiguration::Instance()->SetDrillDownEnabled(true);
    ASSERT_TRUE(Browse(QStringLiteral("child")));
    ASSERT_TRUE(HeaderRole(parentId, GridRoles::HasDrillDownRole).toBool());
    TabrixConfiguration::Instance()->SetDrillDownEnabled(false);
    ClickCell(parentId, Row(parentId, QStringLiteral("1")), QPoint(5, 5));
    EXPECT_EQ(Tabs(), tabs);
    EXPECT_FALSE(Drill());
}

TEST_F(PostgresCatalogDrill, QuickMathSumsANumericSelectionOfTheGrid)
{
    ASSERT_TRUE(Browse(QStringLiteral("child")));
    TCatalogGrid *g = window->CatalogTab()->grdCatalog;
    const int amount = Column(QStringLiteral("amount"));
    const int note = Column(QStringLiteral("note"));
    ASSERT_GT(amount, 0);
    const auto select = [g](int left, int top, int right, int bottom) {
        QAbstractItemModel *model = g->model();
        g->selectionModel()->select(QItemSelection(model->index(top - 1, left - 1), model->index(bottom - 1, right - 1)),
                                    QItemSelectionModel::ClearAndSelect);
    };
    // A click on the first amount, then a shift click on the last: the hint.
    ClickCell(amount, 1, QPoint(20, 5));
    EXPECT_FALSE(hints.isVisible()); // one cell
    const QModelIndex last = g->model()->index(2, amount - 1);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ShiftModifier, g->visualRect(last).topLeft() + QPoint(20, 5));
    ASSERT_TRUE(hints.isVisible());
    const QString text = hints.txtMain->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Quick Math"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Sum: 7"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Min: 1.5"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Max: 3"))) << text.toStdString();

    // A click on the column's caption selects the column and sums it.
    hints.hide();
    QHeaderView *header = g->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(amount - 1) + 20, header->height() / 2));
    ASSERT_TRUE(hints.isVisible());
    EXPECT_TRUE(hints.txtMain->toPlainText().contains(QStringLiteral("Sum: 7"))) << hints.txtMain->toPlainText().toStdString();

    // Text, two columns, or Quick Math switched off: nothing.
    struct Case {
        int left, right;
        bool enabled;
    };
    for (const Case c : {Case{note, note, true}, Case{amount, note, true}, Case{amount, amount, false}}) {
        hints.hide();
        TabrixConfiguration::Instance()->SetQuickMathEnabled(c.enabled);
        select(c.left, 1, c.right, 3);
        window->CatalogTab()->CatalogGridMouseUp(c.left, 3, QPoint(20, 5), QPoint(300, 300));
        EXPECT_FALSE(hints.isVisible()) << c.left << "-" << c.right << " " << c.enabled;
    }
}

TEST(DrillDownWindowPlace, ItOpensRightOfTheCellUnlessThatPassesTheScreenEdge)
{
    struct Case {
        int x, screenWidth, left;
    };
    for (const Case c : {Case{100, 1000, 150}, Case{450, 1000, 500}, Case{451, 1000, -49}, Case{900, 1000, 400},
                         Case{0, 1920, 50}})
        EXPECT_EQ(TfrmDrillDown::LeftFor(c.x, c.screenWidth), c.left) << c.x << " " << c.screenWidth;
}
