#pragma once
#include <QHeaderView>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QPainter;
class QTableView;

// The cell painter that the catalog grid and every result grid share: even
// data rows striped light grey, selected cells (or the current row, by the
// setting) yellow, long values replaced by a green "Long data" mark (cut
// values by a red one), values
// of drill-down columns bold after a plus box. Grid row 0 is the horizontal
// header and the row numbers are the vertical header, so data row r of the
// model is grid row r + 1. Header marks are read only through the header
// roles of results/gridroles.h.
class TGridCellPainter : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TGridCellPainter(QObject *parent = nullptr);

    static QColor StripeColor() { return QColor(240, 240, 240); }
    static QColor HighlightColor() { return QColor(Qt::yellow); }
    // The text of a NULL cell, in italics.
    static QColor NullTextColor() { return QColor(128, 128, 128); }
    static QString LongDataText() { return QStringLiteral("Long data. Click Zoom to view."); }
    // The mark of a value the fill cut at its limit (its tool tip says more).
    static QString CutDataText() { return QStringLiteral("Long data, cut when fetched. Click Zoom to view."); }

    // Gives the view this painter and header views that paint the header
    // row and the row numbers alike; once per view.
    static void Apply(QTableView *view);

    // The drawing routines, each at a point of the painter's device; they
    // leave the painter's pen and brush as they found them.
    static void DrawColumnCloseBox(QPainter *p, int x, int y);
    static void DrawDownArrow(QPainter *p, int x, int y);
    static void DrawUpArrow(QPainter *p, int x, int y);
    // A raised frame: white left and top edges, black right and bottom.
    static void DrawRaisedFrame(QPainter *p, const QRect &r);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The header painting of those grids: button face, raised frame, the sort
// mark (SortStateRole) and, with column hiding on, the close box.
class TGridHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit TGridHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);
    // Where the close box of a section lies (in header coordinates).
    QRect CloseBoxRect(int logicalIndex) const;
    // Grids whose columns cannot be closed draw no close boxes.
    void SetCloseBoxesShown(bool shown) { m_closeBoxes = shown; }
    bool CloseBoxesShown() const { return m_closeBoxes; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    bool m_closeBoxes = true;
};
