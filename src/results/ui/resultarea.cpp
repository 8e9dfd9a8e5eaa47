// The result area's set-up and its result grids: the handlers of a new
// grid, its header objects, and the double click and mouse release on its
// cells and header.
#include "results/ui/resultarea.h"
#include "results/ui/resultpages.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "app/tabrixconfig.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"
#include "results/numbertext.h"
#include "results/resultcells.h"
#include "results/resultgridobject.h"
#include "results/singletable.h"
#include "results/ui/gridcellpainter.h"
#include "results/ui/gridmouserelay.h"
#include "results/ui/resultdisplay.h"
#include "results/ui/virtualstringgrid.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Forwards the mouse and key events of a result grid to the result area.
class TGridToolsRelay : public TGridMouseRelay
{
public:
    TGridToolsRelay(TResultArea *area, TVirtualStringGrid *grid)
        : TGridMouseRelay(grid)
        , m_area(area)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // Once the area is gone, the event passes on to the grid untouched.
        if (!m_area)
            return false;
        // Escape is swallowed only while a sort runs. Otherwise it and the other keys go on to the
        // grid, so its normal keyboard handling stays as it is.
        if (e->type() == QEvent::KeyPress && watched == Grid()) {
            // Escape on the grid stops the window's running sort.
            if (static_cast<QKeyEvent *>(e)->key() != Qt::Key_Escape || !m_area->SortingGrid())
                return false;
            m_area->StopGridSort();
            return true;
        }
        return TGridMouseRelay::eventFilter(watched, e);
    }
    void GridDblClick(int column, int row) override { m_area->ResultGridDblClick(Grid(), column, row); }
    void GridMouseUp(int column, int row, const QPoint &posInCell, const QPoint &globalPos) override
    {
        m_area->ResultGridMouseUp(Grid(), column, row, posInCell, globalPos);
    }
    void GridHeaderMouseUp(int column, const QPoint &posInSection) override
    {
        m_area->ResultGridHeaderMouseUp(Grid(), column, posInSection);
    }

private:
    QPointer<TResultArea> m_area; // gone before the grids when the window closes
};

} // namespace

// ---------------------------------------------------------------------------
// Set-up

TResultArea::TResultArea(std::unique_ptr<IResultAreaHost> host) : m_host(std::move(host)) {}

TResultArea::~TResultArea()
{
    // A sort still running ends here without touching the window's controls
    // (the window stops it before it goes; this is the safety net).
    for (const QMetaObject::Connection &c : std::as_const(m_sortConnections))
        disconnect(c);
    m_sortConnections.clear();
    // m_sortGrid turns null by itself when the grid is deleted first, so only a living grid is
    // asked to stop. The connections are cut before this, so the stop cannot call back into an
    // area being destroyed.
    if (m_sortGrid)
        m_sortGrid->GridModel()->StopSort();
}

// Each call appends the whole set of entries again, so it belongs in the window's creation, once,
// after the host's display and its menu exist.
void TResultArea::SetUpResultGridTools()
{
    QMenu *menu = m_host->Display()->ResultMenu();
    const auto add = [this](QMenu *to, const QString &caption, const char *name, void (TResultArea::*slot)()) {
        // Passing `this` as the context ends the connection when the area is destroyed, even if
        // the menu lives longer.
        QAction *action = to->addAction(caption, this, slot);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    menu->addSeparator();
    add(menu, QStringLiteral("Copy to clipboard"), "Copytoclipboard3", &TResultArea::Copytoclipboard3Click);
    QMenu *extended = menu->addMenu(QStringLiteral("Extended copy"));
    extended->setObjectName(QStringLiteral("Extendedcopy1"));
    add(extended, QStringLiteral("Copy entire row"), "Copyentirerow1", &TResultArea::Copyentirerow1Click);
    add(extended, QStringLiteral("Copy entire column"), "Copyentirecolumn1", &TResultArea::Copyentirecolumn1Click);
    add(extended, QStringLiteral("Copy entire grid"), "Copyentiregrid1", &TResultArea::Copyentiregrid1Click);
    add(extended, QStringLiteral("Copy comma separated values"), "Copycommaseparatedvalues1",
        &TResultArea::Copycommaseparatedvalues1Click);
    add(menu, QStringLiteral("Zoom ..."), "Zoom2", &TResultArea::Zoom2Click);
    add(menu, QStringLiteral("Resize columns to fit text"), "Resizecolumnstofittext1",
        &TResultArea::Resizecolumnstofittext1Click);
    add(menu, QStringLiteral("Search ..."), "pmmGridSearch", &TResultArea::SearchResultGrid);
    add(menu, QStringLiteral("Open in MS Excel"), "OpeninMSExcel1", &TResultArea::OpeninMSExcel1Click);
    add(menu, QStringLiteral("Export data..."), "Exportdata1", &TResultArea::ExportResultGrid);
    add(menu, QStringLiteral("Save entire column to files..."), "SaveEntireColumn1", &TResultArea::SaveEntireColumn1Click);
}

// Each call installs another relay, so a grid should get it once; PrepareResultGrid sees to that
// with its "prepared" property.
void TResultArea::PrepareGridTools(TVirtualStringGrid *grid)
{
    if (!grid)
        return;
    auto *relay = new TGridToolsRelay(this, grid);
    grid->installEventFilter(relay);
    relay->WatchGrid(false);
    // Cell (0, 0) of a result grid carries the statement that produced it. A grid without cells
    // gives an empty statement, and the size test avoids reading a cell that is not there.
    const QString statement =
        grid->GridRowCount() > 0 && grid->GridColumnCount() > 0 ? grid->GetCell(0, 0) : QString();
    CreateGridHeaderObjects(grid, statement);
}

TVirtualStringGrid *TResultArea::GetActiveVirtualGrid() const
{
    QWidget *page = m_host->ResultPages() ? m_host->ResultPages()->currentWidget() : nullptr;
    // A page without the "Tag" property reads as 0, so only pages given a positive tag count as
    // result tabs.
    if (!page || page->property("Tag").toInt() <= 0)
        return nullptr;
    return page->findChild<TVirtualStringGrid *>();
}

void TResultArea::PrepareResultGrid(TVirtualStringGrid *grid)
{
    if (!grid)
        return;
    // The painter comes with the grid; the tools (row editing, header
    // buttons, drill-down) read header objects from the catalog, so they
    // come once the run has freed the connection.
    TGridCellPainter::Apply(grid);
    // These returns leave "prepared" unset, so the method can be called again. A call during the
    // run only applies the painter, the first one after it adds the tools, and later ones add
    // nothing more.
    if (grid->property("prepared").toBool() || m_host->IsRunning() || grid->GridColumnCount() < 1
        || grid->GridRowCount() < 1 || grid->GetCell(0, 0).trimmed().isEmpty())
        return;
    grid->setProperty("prepared", true);
    // With this policy the grid emits customContextMenuRequested instead of showing a menu of its
    // own.
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    PrepareGridTools(grid);
}

// ---------------------------------------------------------------------------
// Statements and tables

bool TResultArea::IsSingleTableSelect(const QString &statement)
{
    return IsSingleTableStatement(statement);
}

TDBTable *TResultArea::FindQueryTable(const QString &statement)
{
    if (statement.trimmed().isEmpty())
        return nullptr;
    const QString from = AnalyseSelect(statement).fromClause.trimmed();
    // More than one table in the clause means no single table can be edited, so the caller gets
    // null, as it does for an empty statement or an empty catalog.
    if (from.contains(QLatin1Char(','))) {
        DebugLog(QStringLiteral("A comma was found in the from clause. Cannot edit multiple tables"));
        return nullptr;
    }
    if (from.isEmpty() || m_host->CatalogTables()->Count() == 0)
        return nullptr;
    TDirectDB *db = m_host->Connection();
    // Without a connection the lookup goes on with no quote character and assumes owner names are
    // in use. Trimming makes a blank quote, the usual sign of a driver without quoting, count as
    // none.
    const QString quote = db ? db->identifierQuote.trimmed() : QString();
    const bool ownerTerm = db ? db->hasSchemaTerm : true;
    // The table reference as written: quoted parts keep their blanks and dots.
    const QString name = LeadingQuotedName(from, quote);
    return m_host->CatalogTables()->FindForEditorWord(name, ownerTerm, quote);
}

void TResultArea::CreateGridHeaderObjects(TVirtualStringGrid *grid, const QString &statement)
{
    if (!grid)
        return;
    TVirtualGridModel *model = grid->GridModel();
    // Looked up once for all columns. It may be null, and the columns then still get header
    // objects, made without a table.
    TDBTable *table = DrillDownTable(statement);
    // Column 0 is left out: it holds no result column, and its top cell is the statement. Row 0 of
    // the other columns holds the header text from which both the name and the SQL type are read.
    for (int c = 1; c < grid->GridColumnCount(); ++c) {
        const QString header = grid->GetCell(c, 0);
        model->SetHeaderObject(
            c, TResultGridObject::ForColumn(ColumnNameOfHeaderCell(header), SqlTypeOfHeaderCell(header),
                                                        table, m_host->CatalogTables()));
    }
}

// Judges by a sample: up to the first 100 data rows, skipping blank cells, and one value that is
// no number settles it as false. Text in row 101 or later goes unnoticed, so callers must still
// cope with it.
bool TResultArea::IsNumericColumn(TVirtualStringGrid *grid, int column)
{
    if (!grid)
        return false;
    // Row 0 is the header, so a grid of 30 rows is read from 1 to 29; with a header alone the loop
    // does not run.
    const int last = std::min(100, grid->GridRowCount() - 1);
    int examined = 0;
    for (int row = 1; row <= last; ++row) {
        const QString text = grid->GetCell(column, row);
        if (TrimCellText(text).isEmpty())
            continue;
        ++examined;
        if (!TextToNumber(text, nullptr))
            return false;
    }
    // A column with nothing but blanks in the sample does not count as numeric.
    return examined > 0;
}

// ---------------------------------------------------------------------------
// Double click and mouse release

void TResultArea::ResultGridDblClick(TVirtualStringGrid *grid, int column, int row)
{
    if (!grid) {
        DebugLog(QStringLiteral("Double click was captured but the grid is null"));
        return;
    }
    // The corner has to be tested before the header row, or a double click there would start a
    // sort on column 0.
    if (column == 0 && row == 0) {
        SetBusyCursor(true);
        FitColumnWidths(grid);
        SetBusyCursor(false);
        return;
    }
    if (row == 0) {
        StartGridSort(grid, column);
        return;
    }
    // While rows are still arriving, a double click on a cell does nothing and shows no message.
    if (column >= 1 && row >= 1 && !grid->GridModel()->IsFilling()) {
        // GridSortHolds has already told the user about the running sort, so there is nothing to
        // add here.
        if (GridSortHolds(grid))
            return;
        if (IsSingleTableSelect(grid->GetCell(0, 0))) {
            // The hook stays empty until row editing is plugged in, and calling an empty
            // std::function throws.
            if (UpdateResultRow)
                UpdateResultRow(grid, column, row);
        } else {
            ShowError(QStringLiteral("This result set is NOT editable. Following rules apply in order to edit a "
                                     "result set.\r\n* Query must come from only one table\r\n* Primary key of the "
                                     "table must be in the SELECT clause\r\n* No function calls are used in the "
                                     "SELECT statement"));
        }
    }
}

void TResultArea::ResultGridHeaderMouseUp(TVirtualStringGrid *grid, int column, const QPoint &posInSection)
{
    if (!grid || column < 1 || !TabrixConfiguration::Instance()->GetColumnHidingEnabled())
        return;
    const int width = grid->ColumnWidth(column);
    const int x = posInSection.x(), y = posInSection.y();
    // The hide mark's area near the right edge, limits excluded: in a column 100 wide, x from 88
    // to 95 and y from 4 to 12. Releases elsewhere on the header are ignored.
    if (x > width - 13 && x < width - 4 && y > 3 && y < 13) {
        grid->HideColumn(column);
        // The remaining columns are fitted again after one is hidden.
        FitColumnWidths(grid);
    }
}

// Decides by where in the cell the button was released. Small areas at the top left open the zoom
// window or the drill-down, depending on the value; the header row and empty cells are ignored.
void TResultArea::ResultGridMouseUp(TVirtualStringGrid *grid, int column, int row, const QPoint &posInCell,
                                 const QPoint &globalPos)
{
    if (!grid || row < 1)
        return;
    const QString text = grid->GetCell(column, row);
    if (text.isEmpty())
        return;
    const int x = posInCell.x(), y = posInCell.y();
    const bool cut = grid->GridModel()->IsCut(column, row);
    // A shortened or overlong value offers zoom in place of drill-down, never both. Its area is x
    // and y from 1 to 15, and a release outside it goes on to Quick Math.
    if (cut || text.size() > TabrixConfiguration::Instance()->GetMaxCellSizeForGrid()) {
        if (x > 0 && x < 16 && y > 0 && y < 16) {
            ShowZoomWindow(text, SqlTypeOfHeaderCell(grid->GetCell(column, 0)), cut);
            // `cut` is passed along, so the zoom window is told when the grid holds only part of
            // the value.
            return;
        }
    } else if (TabrixConfiguration::Instance()->GetDrillDownEnabled() && x > 0 && x < 10 && y > 0 && y < 10) {
        TResultGridObject *object = grid->GridModel()->HeaderObject(column);
        // A column without a header object, or whose object has no related tables, has nowhere to
        // go, and the release ends here.
        if (!object || object->GetDrillDownTargetCount() == 0)
            return;
        // The grid may be closed while the menu of targets is open, so the callback holds a
        // guarded pointer and drills down only if the grid still exists.
        QPointer<TVirtualStringGrid> target = grid;
        OfferDrillDown(*object, globalPos, [this, target, column, row](int tag) {
            if (target)
                DrillDown(target, column, row, tag);
        });
    }
    ShowQuickMath(grid, globalPos);
}

