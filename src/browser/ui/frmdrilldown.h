#pragma once
#include <QPoint>
#include <QWidget>

class TCatalogGrid;
class QFont;

// The floating window that shows the rows a drill-down from the Catalog tab
// leads to: a sizeable tool window that stays on top, holding one grid
// `grdMain`. The query window creates one, keeps it and fills it again for
// every drill-down; its parent owns it.
class TfrmDrillDown : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmDrillDown(QWidget *owner = nullptr);

    QWidget *pnlMain = nullptr;
    TCatalogGrid *grdMain = nullptr;

    // Whole rows or single cells selected (the setting "selectRowInGrid"),
    // and the font of the grid's cells.
    void ApplyGridOptions(bool selectRows, const QFont &font);
    // A grid holding only its header row gets one empty row.
    void EnsureDataRow();
    // Shows the window, not modal, beside the screen point `cellTopLeft`:
    // 500 x 300, see LeftFor for its left edge, its top at the point's.
    void ShowBeside(const QPoint &cellTopLeft, int screenWidth);
    // The left edge for a cell whose left edge is at `x`: x + 50, or x - 500
    // when x + 550 passes `screenWidth`.
    static int LeftFor(int x, int screenWidth);
};
