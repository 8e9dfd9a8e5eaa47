#pragma once
#include <QPoint>
#include <QString>

class QFont;
class QIODevice;
class QPainter;
struct TFKField;
struct TPKField;
class TTableRect;

// One segment of a relation line.
struct TRelationLine {
    QPoint StartPoint;
    QPoint EndPoint;
    bool Visible = false;
    void SetPoints(int sx, int sy, int ex, int ey)
    {
        StartPoint = QPoint(sx, sy);
        EndPoint = QPoint(ex, ey);
        Visible = true;
    }
    // Dashed, red or black; a selected segment solid and 20 times as wide.
    void Draw(QPainter &painter, bool red, bool selected, int penWidth) const;
    // Tags 575, 576 and 577 with the two points and the flag; Read throws
    // std::runtime_error when the first tag is wrong or the record is cut.
    int Write(QIODevice &device) const;
    int Read(QIODevice &device);
};

// A relation between a parent box's key column and a child box's
// foreign-key column, routed as one or three axis-parallel segments.
class TRelationLineCollection
{
public:
    // Links the boxes on the first key pair not yet drawn between them;
    // throws std::runtime_error("Parent field is NULL") when there is none.
    TRelationLineCollection(TTableRect *parent, TTableRect *child);
    ~TRelationLineCollection() = default;
    TRelationLineCollection(const TRelationLineCollection &) = delete;
    TRelationLineCollection &operator=(const TRelationLineCollection &) = delete;

    TTableRect *GetParentRect() const { return m_parent; }
    TTableRect *GetChildRect() const { return m_child; }
    TPKField *GetPrimaryKey() const { return m_key; }
    TFKField *GetForeignKey() const { return m_foreignKey; }
    void ClearPrimaryKey() { m_key = nullptr; }
    void ClearForeignKey() { m_foreignKey = nullptr; }
    // Only in the local model (drawn red).
    bool IsLocal() const;
    QString Label() const;

    // Routes the segments; the number in use, 1 or 3.
    int Route();
    const TRelationLine &Segment(int i) const { return m_lines[i]; }
    // Routes, then draws the segments, the label (with `showNames`), the
    // filled circle at the child end and the diamond at the parent end, in
    // `font` (pixel size in logical units).
    void Draw(QPainter &painter, bool showNames, bool selected, const QFont &font);
    // The five segments in order; bytes moved.
    int Write(QIODevice &device) const;
    int Read(QIODevice &device);
    // Reads five segment records without keeping them.
    static int Skip(QIODevice &device);
    // Within 25 units of a segment's bounding box (borders excluded).
    bool HitTest(int x, int y) const;

private:
    TTableRect *m_parent;
    TTableRect *m_child;
    TPKField *m_key = nullptr;
    TFKField *m_foreignKey = nullptr;
    TRelationLine m_lines[5];
};
