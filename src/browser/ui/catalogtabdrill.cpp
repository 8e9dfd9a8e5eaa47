// Drill-down and Quick Math from the catalog grid of the Catalog tab: the
// header objects of a browse, the plus mark's click and the Quick Math hint,
// through the same steps the result grids take; the associated rows go into
// the floating drill-down window.
#include "browser/ui/catalogtab.h"
#include "browser/catalogtabhost.h"

#include "app/msgbox.h"
#include "app/startupsettings.h"
#include "app/tabrixconfig.h"
#include "browser/ui/cataloggrid.h"
#include "browser/ui/frmdrilldown.h"
#include "dbaccess/directdb.h"
#include "dbaccess/gridsink.h"
#include "dbaccess/preparedquery.h"
#include "results/gridtools.h"
#include "results/resultgridobject.h"
#include "results/ui/resultarea.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <stdexcept>

namespace {

// The longest value a drill-down window cell takes.
constexpr int DrillDownCellLimit = 16777216;

} // namespace

void TCatalogTab::CreateCatalogGridHeaderObjects(const QString &statement, TDBTable *table)
{
    if (!grdCatalog)
        return;
    grdCatalog->FreeHeaderObjects();
    TDBTable *source = m_host->DrillDownTable(statement, table);
    // Row 0 holds the column names as the fill wrote them, without type text.
    for (int c = 1; c < grdCatalog->GridColumnCount(); ++c)
        grdCatalog->SetHeaderObject(c, TResultGridObject::ForColumn(grdCatalog->GetGridCellText(c, 0),
                                                                    grdCatalog->ColumnSqlType(c - 1), source,
                                                                    &TableList));
}

void TCatalogTab::CatalogGridMouseUp(int column, int row, const QPoint &posInCell, const QPoint &globalPos)
{
    if (!grdCatalog || column < 1 || row < 0 || column >= grdCatalog->GridColumnCount()
        || row >= grdCatalog->GridRowCount())
        return;
    const QString text = grdCatalog->GetGridCellText(column, row);
    if (text.isEmpty())
        return;
    // A release on a caption (which selects its column) offers the sums of
    // the selection; the marks are those of data cells.
    if (row == 0) {
        m_host->ShowQuickMath(grdCatalog, globalPos);
        return;
    }
    const TabrixConfiguration *config = TabrixConfiguration::Instance();
    const int x = posInCell.x(), y = posInCell.y();
    const int maxCell = config->GetMaxCellSizeForGrid();
    if (maxCell > 0 && text.size() > maxCell) {
        if (x > 0 && x < 16 && y > 0 && y < 16) {
            m_host->ShowZoomWindow(text, grdCatalog->ColumnSqlType(column - 1));
            return;
        }
    } else if (config->GetDrillDownEnabled() && x > 0 && x < 10 && y > 0 && y < 10) {
        const TResultGridObject *object = grdCatalog->HeaderObject(column);
        if (!object || object->GetDrillDownTargetCount() == 0)
            return;
        // The menu outlives the click: it keeps the column's keys and the
        // value, so a browse in between cannot change where it leads.
        const TResultGridObject keys = *object;
        const bool isNull = grdCatalog->IsGridCellNull(column, row);
        // The rows show in the drill-down window; the Catalog tab stays.
        m_host->OfferDrillDown(keys, globalPos,
                       [this, keys, text, isNull](int target) { m_host->DrillDownTo(&keys, text, isNull, target); });
    }
    m_host->ShowQuickMath(grdCatalog, globalPos);
}

TfrmDrillDown *TCatalogTab::DrillDownWindow()
{
    if (!frmDrillDown)
        frmDrillDown = new TfrmDrillDown(m_window);
    return frmDrillDown;
}

bool TCatalogTab::ShowCatalogDrillDownResult(const QString &query, const QString &value, int sqlType,
                                          const QString &title)
{
    TDirectDB *db = Connection();
    if (!grdCatalog || !db)
        return false;
    const QModelIndex current = grdCatalog->currentIndex();
    // The window is placed beside the current cell, the one drilled from.
    if (!current.isValid() || !grdCatalog->HeaderObject(current.column() + 1))
        return false;
    TfrmDrillDown *window = DrillDownWindow();
    window->setWindowTitle(title);
    TCatalogGrid *grid = window->grdMain;
    grid->ResetSort();
    const int limit = GlobalBrowseCount > 0 ? GlobalBrowseCount : 100;
    bool ok = false;
    QString error;
    // A failed run leaves no rows of an earlier drill-down behind.
    grid->ClearData();
    try {
        TPreparedQuery prepared(db);
        ok = prepared.RunBoundIntoGrid(query, value, qint16(sqlType), grid, limit, DrillDownCellLimit) >= 0;
        if (!ok)
            error = prepared.GetLastError();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!ok) {
        // A failed run shows no window: an earlier one would stand empty.
        window->hide();
        if (!error.isEmpty())
            ShowError(error);
        return false;
    }
    window->EnsureDataRow();
    window->ApplyGridOptions(GlobalSelectRowInGrid, QFont(GlobalResultsetFontName, GlobalResultsetFontSize));
    m_host->FitCatalogGridColumns(grid);
    const QPoint cell = grdCatalog->viewport()->mapToGlobal(grdCatalog->visualRect(current).topLeft());
    const QScreen *screen = grdCatalog->screen() ? grdCatalog->screen() : QGuiApplication::primaryScreen();
    window->ShowBeside(cell, screen ? screen->geometry().x() + screen->geometry().width() : cell.x() + 550);
    return ok;
}
