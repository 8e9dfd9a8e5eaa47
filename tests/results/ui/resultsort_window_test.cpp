// The header sort of a result grid of 1,000,000 rows in the query window: it
// runs while the window stays in use, keeps the grid as it was until it is
// done, shows how far it has come, stops on Escape and Stop with the old
// order, and ends safely when its grid or the window goes.
#include "query/ui/querywindow_support.h"

#include "results/gridroles.h"
#include "results/ui/resultarea.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace querytest;

namespace {

constexpr int Rows = 1000000;
constexpr qint64 Prime = 1000003;

// x, a key that orders the rows differently (a permutation of 1 .. Rows-ish),
// and a label naming the row.
const QString kQuery = QStringLiteral(
    "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000) "
    "select x, (x * 7919) % 1000003 as k, 'r' || x as t from c");

class ResultSortWindowTest : public QueryWindowTest
{
protected:
    TVirtualStringGrid *Grid() const { return window->ResultArea()->GetActiveVirtualGrid(); }

    void RunAndShow()
    {
        ASSERT_TRUE(Run(kQuery, 600000));
        ASSERT_NE(Grid(), nullptr);
        ASSERT_EQ(Grid()->GridRowCount(), Rows + 1);
        if (!window->isVisible()) {
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        }
    }

    void HeaderDoubleClick(int column)
    {
        QHeaderView *header = Grid()->horizontalHeader();
        const int x = header->sectionViewportPosition(column - 1) + header->sectionSize(column - 1) / 2;
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    int SortMark(int column) const
    {
        return Grid()->model()->headerData(column - 1, Qt::Horizontal, GridRoles::SortStateRole).toInt();
    }

    // Rows spread over the grid still in the order of the query.
    bool OldOrder()
    {
        for (int r : {1, 2, 3, 4567, 500000, Rows}) {
            if (Grid()->GetCell(1, r) != QString::number(r) || Grid()->GetCell(3, r) != QStringLiteral("r%1").arg(r))
                return false;
        }
        return true;
    }

    // The percentage shown in the status bar, -1 when it shows no sort.
    int ShownPercent() const
    {
        static const QRegularExpression shown(QStringLiteral("^Sorting rows\\. (\\d+) % done\\."));
        const QRegularExpressionMatch m = shown.match(window->StatusPanelText(4));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }

    // The state every running sort shows.
    void ExpectSortRunning()
    {
        EXPECT_EQ(window->ResultArea()->SortingGrid(), Grid());
        EXPECT_TRUE(Grid()->GridModel()->IsSorting());
        EXPECT_GE(ShownPercent(), 0) << window->StatusPanelText(4).toStdString();
        EXPECT_FALSE(window->btnRunQuery->isEnabled());
        EXPECT_TRUE(window->btnStopQuery->isEnabled());
        EXPECT_EQ(Grid()->viewport()->cursor().shape(), Qt::BusyCursor);
    }

    // The state after any sort, finished or stopped.
    void ExpectSortOver(const QString &panelBefore)
    {
        EXPECT_EQ(window->ResultArea()->SortingGrid(), nullptr);
        EXPECT_FALSE(Grid()->GridModel()->IsSorting());
        EXPECT_EQ(window->StatusPanelText(4), panelBefore);
        EXPECT_TRUE(window->btnRunQuery->isEnabled());
        EXPECT_FALSE(window->btnStopQuery->isEnabled());
        EXPECT_NE(Grid()->viewport()->cursor().shape(), Qt::BusyCursor);
    }
};

TEST_F(ResultSortWindowTest, AMillionRowsSortWhileTheGridStaysReadOnlyAndStopsWithTheOldOrder)
{
    RunAndShow();
    const QString panelBefore = window->StatusPanelText(4);
    TVirtualStringGrid *grid = Grid();

    // Escape stops the sort at once: the old order, no header mark.
    HeaderDoubleClick(2);
    ExpectSortRunning();
    QTest::keyClick(grid, Qt::Key_Escape);
    ExpectSortOver(panelBefore);
    EXPECT_TRUE(OldOrder());
    EXPECT_EQ(SortMark(2), 0);

    // While it runs: the old order is read, progress is shown, and no edit,
    // second sort or run reaches the grid.
    HeaderDoubleClick(2);
    ExpectSortRunning();
    EXPECT_TRUE(WaitUntil([&] { return ShownPercent() > 0 || !grid->GridModel()->IsSorting(); }, 600000));
    ASSERT_TRUE(grid->GridModel()->IsSorting()) << "the sort ended before any progress was seen";
    EXPECT_TRUE(OldOrder());
    const int boxesBefore = boxes.Count();
    window->ResultArea()->ResultGridDblClick(grid, 3, 1); // a data row: the edit is refused
    ASSERT_EQ(boxes.Count(), boxesBefore + 1);
    EXPECT_TRUE(boxes.Requests().last().text.startsWith(QStringLiteral("The rows are being sorted.")));
    HeaderDoubleClick(1); // a second sort: nothing
    EXPECT_EQ(SortMark(1), 0);
    EXPECT_EQ(window->ResultArea()->SortingGrid(), grid);
    window->ExecuteQueries(); // a run: nothing
    EXPECT_FALSE(window->IsRunning());
    EXPECT_EQ(Grid(), grid);
    ExpectSortRunning();
    // Stop ends it like Escape.
    window->btnStopQuery->click();
    ExpectSortOver(panelBefore);
    EXPECT_TRUE(OldOrder());
    EXPECT_EQ(SortMark(1), 0);
    EXPECT_EQ(SortMark(2), 0);

    // Run to its end: whole rows in key order, the column marked ascending.
    HeaderDoubleClick(2);
    ExpectSortRunning();
    ASSERT_TRUE(WaitUntil([&] { return !grid->GridModel()->IsSorting(); }, 600000));
    ExpectSortOver(panelBefore);
    EXPECT_EQ(SortMark(2), 1);
    qint64 previous = -1;
    for (int r = 1; r <= Rows; r += 4999) {
        const qint64 x = grid->GetCell(1, r).toLongLong();
        const qint64 k = grid->GetCell(2, r).toLongLong();
        ASSERT_EQ(k, x * 7919 % Prime) << "row " << r;
        ASSERT_EQ(grid->GetCell(3, r), QStringLiteral("r%1").arg(x)) << "row " << r;
        ASSERT_GT(k, previous) << "row " << r;
        previous = k;
    }
    // The first and the last row hold the least and the greatest key.
    qint64 least = Prime, greatest = -1;
    for (qint64 x = 1; x <= Rows; ++x) {
        least = std::min(least, x * 7919 % Prime);
        greatest = std::max(greatest, x * 7919 % Prime);
    }
    EXPECT_EQ(grid->GetCell(2, 1).toLongLong(), least);
    EXPECT_EQ(grid->GetCell(2, Rows).toLongLong(), greatest);
}

TEST_F(ResultSortWindowTest, ClosingTheGridOrTheWindowMidSortStopsAndWaitsForIt)
{
    RunAndShow();
    const QString panelBefore = window->StatusPanelText(4);
    // The result tabs go (as before a run or on a page change) while it sorts.
    HeaderDoubleClick(2);
    ExpectSortRunning();
    QPointer<TVirtualStringGrid> grid = Grid();
    window->ClearResultTabs();
    EXPECT_TRUE(grid.isNull());
    EXPECT_EQ(window->ResultArea()->SortingGrid(), nullptr);
    EXPECT_TRUE(window->btnRunQuery->isEnabled());
    EXPECT_FALSE(window->btnStopQuery->isEnabled());
    EXPECT_EQ(window->StatusPanelText(4), panelBefore);

    // The window closes while a sort runs: the sort ends before the grids go.
    RunAndShow();
    HeaderDoubleClick(2);
    ExpectSortRunning();
    grid = Grid();
    window->txtQuery->setModified(false);
    EXPECT_TRUE(window->close());
    delete window.data();
    EXPECT_TRUE(grid.isNull());
    // Nothing left behind reports to the window that is gone.
    QTest::qWait(200);
}

} // namespace
