#pragma once
#include "design/tablerect.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class TDBPlugin;
class TDBTable;
class TDBTableCollection;
class TDirectDB;
class TRelationLineCollection;

// A box picked in a diagram and its rectangle when it was picked; a drag
// moves the box to this rectangle shifted by the mouse's travel.
struct TSelectedTable {
    TTableRect *box = nullptr;
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The answer of the "New Local Relationship" dialog.
struct TNewRelationDataHolder {
    TDBTable *table = nullptr;
    QString column;
    TDBTable *otherTable = nullptr;
    QString otherColumn;
    bool tableIsParent = true;
};

// The zoom steps: in adds 1/8 from 1 up and multiplies by 8/7 below 1; out
// subtracts 1/8 above 1 and multiplies by 7/8 from 1 down.
float ZoomedIn(float factor);
float ZoomedOut(float factor);

// The relationship diagram of one table: its parents above, its children
// below, each a box on a fixed slot of the visible area, joined by relation
// lines; selection, dragging, rubber band and the relation commands. All
// points are logical units with the origin offset already added.
class TRelationDiagram
{
public:
    TRelationDiagram() = default;
    ~TRelationDiagram();
    TRelationDiagram(const TRelationDiagram &) = delete;
    TRelationDiagram &operator=(const TRelationDiagram &) = delete;

    // The box centre of slot i (0 to 9) in a visible area of w x h units.
    static QPoint ParentSlot(int i, int w, int h);
    static QPoint ChildSlot(int i, int w, int h);

    // Rebuilds the boxes and relations around `table` (details of the boxes'
    // tables loaded through `plugin` when their columns are missing); the
    // selection and the selected relation are emptied with the old boxes.
    void Layout(TDirectDB *db, TDBTable *table, TDBTableCollection *tables, TDBPlugin *plugin, int w, int h,
                const TTextMeasure &measure);
    void Clear();

    const QList<TTableRect *> &Boxes() const { return m_boxes; }
    const QList<TRelationLineCollection *> &Relations() const { return m_relations; }
    const QList<TSelectedTable> &Selection() const { return m_selection; }
    bool IsSelected(const TTableRect *box) const;
    TRelationLineCollection *SelectedRelation() const { return m_selectedRelation; }
    TDBTable *CentreTable() const { return m_centre; }
    TDiagramDrawOptions options;

    // The legend's closing line.
    QString TotalText() const;

    // Zoom
    float zoom = 1.0f;
    int zoomSteps = 0;
    void ZoomIn();
    void ZoomOut();
    QString ZoomStatus() const { return QStringLiteral("Zoom factor %1").arg(zoomSteps); }

    // The mouse; each returns whether the picture changed.
    bool MouseDown(const QPoint &p, bool shift);
    bool MouseMove(const QPoint &p);
    bool MouseUp(const QPoint &p);
    bool RubberBandActive() const { return m_rubberBand; }
    // The box under a point (last drawn first); null when none.
    TTableRect *BoxAt(const QPoint &p) const;
    // The table a double click re-centres on: the box's table unless it is
    // the centre table; null when nothing changes.
    TDBTable *RecentreTarget(const QPoint &p) const;

    // Adds the dialog's relation to the local model, saves the local
    // relations under `dataSource` and rebuilds the layout.
    bool AddLocalRelation(TDBTableCollection *tables, const TNewRelationDataHolder &answer, const QString &dataSource,
                          TDirectDB *db, TDBPlugin *plugin, int w, int h, const TTextMeasure &measure);
    // "Delete relation...": a local relation after Yes, a remote one only
    // informs. True when a relation was deleted.
    bool DeleteSelectedRelation(TDBTableCollection *tables, const QString &dataSource, TDirectDB *db,
                                TDBPlugin *plugin, int w, int h, const TTextMeasure &measure);

private:
    bool PickBoxAt(const QPoint &p, bool shift);
    void AddBox(TTableRect *box);

    QList<TTableRect *> m_boxes;                    // owned; the first is the centre table's
    QList<TRelationLineCollection *> m_relations;   // owned
    QList<TSelectedTable> m_selection;
    TRelationLineCollection *m_selectedRelation = nullptr;
    TDBTable *m_centre = nullptr;
    bool m_mouseDown = false;
    QPoint m_downPoint;
    bool m_rubberBand = false;
    QRect m_band;
};
