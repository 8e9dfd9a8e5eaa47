#pragma once
#include <QObject>
#include <QPoint>

class TVirtualStringGrid;

// Turns the mouse events of a result grid into grid coordinates: columns and
// rows count from 1, 0 stands for the header row and the row-header column.
// A double click on a cell, a header section, a row header or the corner
// button, and the left button released on a cell or a header section, go to
// the window that owns the grid through the functions a subclass gives.
class TGridMouseRelay : public QObject
{
public:
    // The relay lives as long as the grid.
    explicit TGridMouseRelay(TVirtualStringGrid *grid);

    // Watches the cells, the column headers, the corner button and, with
    // `rowHeaders`, the row headers.
    void WatchGrid(bool rowHeaders);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

    virtual void GridDblClick(int column, int row) = 0;
    // `posInCell` from the cell's top left corner; `globalPos` on the screen.
    virtual void GridMouseUp(int column, int row, const QPoint &posInCell, const QPoint &globalPos) = 0;
    // `posInSection` from the section's left edge.
    virtual void GridHeaderMouseUp(int column, const QPoint &posInSection) = 0;

    TVirtualStringGrid *Grid() const { return m_grid; }

private:
    TVirtualStringGrid *m_grid;
};
