#pragma once
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>

class TDBTable;
class TDirectDB;
class TRelationLineCollection;

// What the drawing of boxes is asked to show.
struct TDiagramDrawOptions {
    bool showKeyMarks = true;
    bool showDataTypes = false;
    bool hoverTracking = false;
    bool showRelationFieldNames = true;
    bool keysOnly = true;
    QPoint hover;
};

// The size of a text line in logical units, in bold or normal type.
using TTextMeasure = std::function<QSize(const QString &text, bool bold)>;

// One column line of a box as it is drawn.
struct TBoxLine {
    QString text;
    bool key = false;  // drawn bold and underlined
};

bool PointStrictlyInRect(int left, int top, int right, int bottom, int x, int y);

// One table of a diagram: a box with its title above it, one line per
// (key) column, and nine connection slots on each side where relation lines
// end. Coordinates are logical units (1000 per inch at zoom 1).
class TTableRect
{
public:
    static const int kCellWidth = 50;
    static const int kCellHeight = 25;
    enum Side { Left = 1, Top = 2, Right = 3, Bottom = 4 };

    TTableRect(TDirectDB *connection, int x, int y);
    ~TTableRect();
    TTableRect(const TTableRect &) = delete;
    TTableRect &operator=(const TTableRect &) = delete;

    void SetTable(TDBTable *table, bool owns);
    TDBTable *GetTable() const { return m_table; }
    int left, top, right, bottom;
    int lineHeight = 0;
    QPoint startPoint;

    void SetBounds(int l, int t, int r, int b);
    QPoint GetCenter() const;
    bool ContainsPoint(int x, int y) const;
    void MoveTo(int l, int t);

    // The column lines shown (keys only: key and foreign-key columns).
    QList<TBoxLine> Lines(const TDiagramDrawOptions &options) const;
    // The box's title: the table's name without owner.
    QString Title() const;
    void CalculateCoordForTableRect(const TDiagramDrawOptions &options, const TTextMeasure &measure);
    void CenterOn(const TDiagramDrawOptions &options, int x, int y, const TTextMeasure &measure);

    const QList<TRelationLineCollection *> &GetRelations() const { return m_relations; }
    int AddRelation(TRelationLineCollection *relation);
    // Takes the relation out of this box (and its key entries out of the
    // table when `freeKeys` and they exist only in the model); the remaining count.
    int DeleteARelation(TRelationLineCollection *relation, bool freeKeys);

    QPoint NearestSideMidpoint(const QPoint &point, Side *side) const;
    QPoint AssignConnectionPoint(TRelationLineCollection *relation, const QPoint &toward);

private:
    TDirectDB *m_connection;
    TDBTable *m_table = nullptr;
    bool m_ownsTable = true;
    QList<TRelationLineCollection *> m_relations;
    TRelationLineCollection *m_slots[4][9] = {};
};
