#pragma once
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QFont;
class QIODevice;
class QPainter;
class TDBPlugin;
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
    QString column;
    bool key = false;  // drawn bold and underlined
};

// The measure of text in `font` (its pixel size being logical units).
TTextMeasure FontMeasure(const QFont &font);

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
    // A new empty table on the box's connection, owned by the box.
    void CreateOwnedTable();
    // The table with its columns, keys and foreign keys read from the database.
    void LoadTable(const QString &owner, const QString &name, TDBPlugin *plugin);
    TDirectDB *GetConnection() const { return m_connection; }
    TDBTable *GetTable() const { return m_table; }
    int left, top, right, bottom;
    int lineHeight = 0;
    QPoint startPoint;

    void SetBounds(int l, int t, int r, int b);
    QPoint GetCenter() const;
    bool ContainsPoint(int x, int y) const;
    // What the box covers when drawn: its title line above the outline, the
    // outline, and its shadow below and to the right, with a little room.
    QRect Footprint() const;
    void MoveTo(int l, int t);

    // The column lines shown (keys only: key and foreign-key columns).
    QList<TBoxLine> Lines(const TDiagramDrawOptions &options) const;
    // The box's title: the table's name without owner; in debug mode with
    // the box's left and top.
    QString Title() const;
    // The column last found under the hover point; empty when none yet.
    const QString &GetHotField() const { return m_hotField; }
    void SetHotField(const QString &column) { m_hotField = column; }

    // Draws the box (or its shadow) with its top-left corner at `at`, the
    // size worked out anew in `font` (pixel size in logical units). With
    // hover tracking the line under the hover point is drawn red and becomes
    // the hot field. `sized`: this drawing has already worked out the size
    // (in its shadow pass), with the same options and font.
    void DrawAt(QPainter &painter, const QPoint &at, const TDiagramDrawOptions &options, bool shadow, bool selected,
                const QFont &font, bool sized = false);
    void Draw(QPainter &painter, const TDiagramDrawOptions &options, bool shadow, bool selected, const QFont &font,
              bool sized = false)
    {
        DrawAt(painter, QPoint(left, top), options, shadow, selected, font, sized);
    }

    // The box's record in a diagram file: bounds, start point and the whole
    // catalog copy of its table. Read gives the box a new table of its own;
    // both return the bytes moved and throw std::runtime_error on a record
    // that is not whole or not in order.
    int Write(QIODevice &device) const;
    int Read(QIODevice &device);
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
    QString m_hotField;
};
