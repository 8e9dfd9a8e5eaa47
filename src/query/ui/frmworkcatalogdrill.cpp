// Drill-down and Quick Math from the catalog grid of the Catalog tab: the
// header objects of a browse, the plus mark's click and the Quick Math hint,
// through the same steps the result grids take.
#include "query/ui/frmwork.h"

#include "app/tabrixconfig.h"
#include "browser/ui/cataloggrid.h"
#include "results/resultgridobject.h"

void TfrmWork::CreateCatalogGridHeaderObjects(const QString &statement, TDBTable *table)
{
    if (!grdCatalog)
        return;
    grdCatalog->FreeHeaderObjects();
    TDBTable *source = DrillDownTable(statement, table);
    // Row 0 holds the column names as the fill wrote them, without type text.
    for (int c = 1; c < grdCatalog->GridColumnCount(); ++c)
        grdCatalog->SetHeaderObject(c, TResultGridObject::ForColumn(grdCatalog->GetGridCellText(c, 0),
                                                                    grdCatalog->ColumnSqlType(c - 1), source));
}

void TfrmWork::CatalogGridMouseUp(int column, int row, const QPoint &posInCell, const QPoint &globalPos)
{
    if (!grdCatalog || column < 1 || row < 1 || column >= grdCatalog->GridColumnCount()
        || row >= grdCatalog->GridRowCount())
        return;
    const QString text = grdCatalog->GetGridCellText(column, row);
    if (text.isEmpty())
        return;
    const TabrixConfiguration *config = TabrixConfiguration::Instance();
    const int x = posInCell.x(), y = posInCell.y();
    const int maxCell = config->GetMaxCellSizeForGrid();
    if (maxCell > 0 && text.size() > maxCell) {
        if (x > 0 && x < 16 && y > 0 && y < 16) {
            ShowZoomWindow(text, grdCatalog->ColumnSqlType(column - 1));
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
        OfferDrillDown(keys, globalPos, [this, keys, text, isNull](int target) {
            if (DrillDownTo(&keys, text, isNull, target))
                ShowTab(Tab::Result);
        });
    }
    ShowQuickMath(grdCatalog, globalPos);
}
