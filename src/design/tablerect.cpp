/*
 * Sizes, draws and stores one table's box in the diagram and hands out the points where relation
 * lines meet its edges. Lines turns the table's columns into texts, CalculateCoordForTableRect
 * derives the box size and lineHeight from them, and DrawAt paints the same texts, so the two must
 * agree on spacing. The box may own its table or merely borrow it. Relations enter and leave
 * through AddRelation and DeleteARelation, while AssignConnectionPoint books their slots along the
 * sides; the relation objects themselves are not freed here.
 */
#include "design/tablerect.h"

#include "app/debuglog.h"
#include "app/typedfile.h"
#include "catalog/fileformaterror.h"
#include "catalog/dbtable.h"
#include "dbaccess/catalogrecords.h"
#include "design/relationline.h"

#include <QFontMetrics>
#include <QIODevice>
#include <QPainter>

#include <cmath>

bool PointStrictlyInRect(int left, int top, int right, int bottom, int x, int y)
{
    return left < x && x < right && top < y && y < bottom;
}

TTableRect::TTableRect(TDirectDB *connection, int x, int y)
    : left(x), top(y), right(x + 5), bottom(y + 5), startPoint(x, y), m_connection(connection)
{
}

TTableRect::~TTableRect()
{
    if (m_ownsTable)
        delete m_table;
}

void TTableRect::SetTable(TDBTable *table, bool owns)
{
    // Setting the same table again changes only who owns it; deleting it here would leave m_table
    // dangling.
    if (m_ownsTable && m_table != table)
        delete m_table;
    m_table = table;
    m_ownsTable = owns;
}

void TTableRect::SetBounds(int l, int t, int r, int b)
{
    left = l;
    top = t;
    right = r;
    bottom = b;
}

QPoint TTableRect::GetCenter() const
{
    return QPoint((right - left) / 2 + left, (bottom - top) / 2 + top);
}

bool TTableRect::ContainsPoint(int x, int y) const
{
    // The borders and the title strip above the box do not count as inside.
    return PointStrictlyInRect(left, top, right, bottom, x, y);
}

QRect TTableRect::Footprint() const
{
    constexpr int kShadow = 40, kRoom = 25;
    // Covers the title strip above, the shadow to the right and below, and some room around. With
    // left 100, top 200, right 400, bottom 500 and lineHeight 50, it runs from (75,100) to
    // (465,565). lineHeight comes from the last sizing, so size the box first.
    return QRect(QPoint(left - kRoom, top - 25 - lineHeight - kRoom), QPoint(right + kShadow + kRoom, bottom + kShadow + kRoom));
}

void TTableRect::MoveTo(int l, int t)
{
    const int w = right - left, h = bottom - top;
    SetBounds(l, t, l + w, t + h);
}

TTextMeasure FontMeasure(const QFont &font)
{
    QFont bold = font;
    bold.setBold(true);
    // The metrics are made once: every drawing measures every line.
    const QFontMetrics regular(font), strong(bold);
    // The metrics are captured by value, so the returned function does not depend on the caller's
    // font staying alive.
    return [regular, strong](const QString &text, bool isBold) {
        const QFontMetrics &metrics = isBold ? strong : regular;
        return QSize(metrics.horizontalAdvance(text), metrics.height());
    };
}

void TTableRect::CreateOwnedTable()
{
    // The box takes ownership, and a table it owned before is freed by SetTable.
    SetTable(new TDBTable(m_connection), true);
}

void TTableRect::LoadTable(const QString &owner, const QString &name, TDBPlugin *plugin)
{
    CreateOwnedTable();
    m_table->Open(plugin, owner, name, true);
}

QString TTableRect::Title() const
{
    if (!m_table)
        return QString();
    // The coordinates make the title longer, and its width changes as the box moves, so it is
    // measured anew at each drawing.
    if (GlobalDebugMode)
        return m_table->GetName() + QStringLiteral(" (") + QString::number(left) + QStringLiteral(", ")
               + QString::number(top) + QStringLiteral(")");
    return m_table->GetName();
}

void TTableRect::DrawAt(QPainter &painter, const QPoint &at, const TDiagramDrawOptions &options, bool shadow,
                        bool selected, const QFont &font, bool sized)
{
    painter.save();
    QFont boxFont = font;
    boxFont.setBold(true);
    // The measuring font is already bold, so even the measure's regular metrics give bold widths.
    // That leaves room for key lines and the hovered line, which are drawn bold. With `sized` the
    // caller vouches that the size and lineHeight are current.
    if (!sized)
        CalculateCoordForTableRect(options, FontMeasure(boxFont));
    boxFont.setBold(false);
    // Sizing comes first because MoveTo keeps the present width and height. The box stays at this
    // position after drawing, also in a shadow pass.
    MoveTo(at.x(), at.y());
    const int penWidth = qMax(1, font.pixelSize() / 14);
    const QRect bounds(QPoint(left, top), QPoint(right, bottom));
    // A shadow pass paints only the grey rectangle; the box itself needs another call without
    // `shadow`.
    if (shadow) {
        painter.setPen(QPen(Qt::lightGray, penWidth));
        painter.setBrush(Qt::lightGray);
        painter.drawRect(bounds.translated(40, 40));
        painter.restore();
        return;
    }
    // A box wholly outside the device (scrolled away, another print tile)
    // is sized but not drawn: its texts would be laid out for nothing.
    if (painter.device() && painter.transform().isInvertible()) {
        // The device area is mapped back into logical units to compare it with the box, which
        // needs an invertible transform. One unit of margin on each side absorbs rounding.
        const QRect device(0, 0, painter.device()->width(), painter.device()->height());
        const QRect seen = painter.transform().inverted().mapRect(device).adjusted(-1, -1, 1, 1);
        const int titleWidth = FontMeasure(boxFont)(Title(), false).width();
        // Includes the title strip, and a title wider than the box, so a box whose title alone is
        // in view is still drawn.
        const QRect painted(QPoint(left, top - 25 - lineHeight), QPoint(qMax(right, left + titleWidth), bottom));
        if (!seen.intersects(painted)) {
            painter.restore();
            return;
        }
    }
    painter.setPen(QPen(Qt::black, penWidth));
    painter.setBrush(Qt::white);
    painter.drawRect(bounds);
    if (!m_table || !m_table->holder || !m_table->holder->fields) {
        DebugLog(QStringLiteral("Cannot draw fields as the FieldList for this table is NULL"));
    } else {
        // With top 200 and lineHeight 50 the first line spans 225 to 275 and the next starts at
        // 300, 25 units being left between lines.
        QRect line(QPoint(left + 25, top + 25), QPoint(right - 25, top + 25 + lineHeight));
        for (const TBoxLine &l : Lines(options)) {
            QFont f = boxFont;
            f.setBold(l.key);
            f.setUnderline(l.key);
            QColor colour = Qt::black;
            if (options.hoverTracking
                && PointStrictlyInRect(line.left(), line.top(), line.right(), line.bottom(), options.hover.x(),
                                       options.hover.y())) {
                colour = Qt::red;
                f.setBold(true);
                // Holds the bare column name, without type or key mark. When no line is under the
                // pointer, this loop leaves the earlier value in place.
                m_hotField = l.column;
            }
            // The font must be set before the text is placed: painter.fontMetrics() follows the
            // current font, and its ascent turns the line's top into the baseline that drawText
            // expects.
            painter.setFont(f);
            painter.setPen(colour);
            // The line is as wide as the widest text and as high as the
            // tallest, so the text stands at its top-left corner uncut; the
            // plain text call spares a layout per line.
            painter.drawText(QPoint(line.left(), line.top() + painter.fontMetrics().ascent()), l.text);
            line.moveTop(line.bottom() + 25);
        }
    }
    // The title above the box.
    QFont titleFont = boxFont;
    // Set before boundingRect below, which measures with the painter's font.
    painter.setFont(titleFont);
    const QString title = Title();
    const QRect titleRect(left, top - 25 - lineHeight, qMax(right - left, FontMeasure(titleFont)(title, false).width()),
                          lineHeight);
    if (selected) {
        painter.fillRect(painter.boundingRect(titleRect, Qt::AlignLeft | Qt::AlignTop, title), Qt::black);
        painter.setPen(Qt::white);
    } else {
        painter.setPen(Qt::black);
    }
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, title);
    painter.restore();
}

namespace {

void ExpectTag(QIODevice &device, int *bytes, qint32 expected, const char *name)
{
    qint32 tag = 0;
    *bytes += ReadInt32FromFile(device, tag);
    // Reading a wrong tag as data would misplace everything after it, so the load stops with an
    // exception.
    if (tag != expected) {
        DebugLog(QStringLiteral("ERROR: Expected field is %1 but read %2").arg(QLatin1String(name)).arg(tag));
        throw TFileFormatError();
    }
}

void CheckRead(int got, int wanted)
{
    if (got != wanted)
        throw TFileFormatError();
}

}  // namespace

int TTableRect::Write(QIODevice &device) const
{
    int bytes = WriteInt32ToFile(device, 200);
    bytes += WriteRectToFile(device, left, top, right, bottom);
    bytes += WriteInt32ToFile(device, 201);
    bytes += WritePointToFile(device, startPoint.x(), startPoint.y());
    bytes += WriteInt32ToFile(device, 203);
    if (m_table)
        bytes += m_table->writeDBTable(device);
    return bytes;
}

int TTableRect::Read(QIODevice &device)
{
    // The old table is replaced before anything is read, so a failed read leaves the box with a
    // new, possibly incomplete table.
    CreateOwnedTable();
    int bytes = 0;
    ExpectTag(device, &bytes, 200, "TABLE_RECT_COORD");
    TFileRect r;
    const int rb = ReadRectFromFile(device, r);
    CheckRead(rb, 16);
    bytes += rb;
    SetBounds(r.left, r.top, r.right, r.bottom);
    ExpectTag(device, &bytes, 201, "QFA_TABLE_START_PT");
    const int pb = ReadPointFromFile(device, startPoint);
    CheckRead(pb, 8);
    bytes += pb;
    ExpectTag(device, &bytes, 203, "QFA_TABLE_FIELD_DETAIL");
    bytes += m_table->readDBTable(device);
    return bytes;
}

QList<TBoxLine> TTableRect::Lines(const TDiagramDrawOptions &options) const
{
    QList<TBoxLine> lines;
    if (!m_table || !m_table->holder || !m_table->holder->fields)
        return lines;
    for (const TDBFields *field : *m_table->holder->fields) {
        const bool fk = m_table->IsForeignKeyColumn(field->Name);
        const bool pk = m_table->IsPrimaryKeyColumn(field->Name, true);
        // Foreign-key columns count as keys too, so keysOnly keeps both kinds.
        if (options.keysOnly && !fk && !pk)
            continue;
        TBoxLine line;
        line.text = field->Name;
        line.column = field->Name;
        if (options.showDataTypes)
            line.text += QStringLiteral(":  ") + field->GetTypeText(m_connection);
        if (options.showKeyMarks) {
            if (pk && fk)
                line.text += QStringLiteral("  (PK/FK)");
            else if (pk)
                line.text += QStringLiteral("  (PK)");
            else if (fk)
                line.text += QStringLiteral("  (FK)");
            // Set only along with the marks: without showKeyMarks this code marks no line as a
            // key, and DrawAt then has none to underline.
            line.key = pk;
        }
        lines.append(line);
    }
    return lines;
}

void TTableRect::CalculateCoordForTableRect(const TDiagramDrawOptions &options, const TTextMeasure &measure)
{
    // Without a holder or a field list the old bounds and lineHeight stay as they are.
    if (!m_table || !m_table->holder) {
        DebugLog(QStringLiteral("Inside TTableRect::CalculateCoordForTableRect(). Table holder NULL. Cannot calculate coordinates"));
        return;
    }
    if (!m_table->holder->fields) {
        DebugLog(QStringLiteral("Inside TTableRect::CalculateCoordForTableRect(). Table's field list is NULL. Cannot calculate coordinates"));
        return;
    }
    // Starts again from the smallest size, so the box can shrink when fewer columns or shorter
    // texts are shown.
    right = left + kCellWidth;
    bottom = top + kCellHeight;
    lineHeight = 0;
    int count = 0;
    TDiagramDrawOptions measuring = options;
    for (TBoxLine line : Lines(options)) {
        // Every line is measured with the longest mark.
        if (measuring.showKeyMarks) {
            // The line's own mark is removed first; otherwise "ID  (PK)" would be measured with
            // two marks.
            for (const char *mark : {"  (PK/FK)", "  (PK)", "  (FK)"}) {
                if (line.text.endsWith(QLatin1String(mark))) {
                    line.text.chop(static_cast<int>(qstrlen(mark)));
                    break;
                }
            }
            line.text += QStringLiteral("  (PK/FK)");
        }
        // Without a measure function the size is QSize(), which is -1 by -1; the qMax calls then
        // keep the minimum width and a lineHeight of 0.
        const QSize size = measure ? measure(line.text, false) : QSize();
        right = qMax(right, left + size.width() + kCellWidth);
        lineHeight = qMax(lineHeight, size.height());
        ++count;
    }
    // One gap above the first line and one after each line: three lines of height 50 give 150 plus
    // four times kCellHeight.
    bottom = top + kCellHeight + count * (lineHeight + kCellHeight);
}

void TTableRect::CenterOn(const TDiagramDrawOptions &options, int x, int y, const TTextMeasure &measure)
{
    CalculateCoordForTableRect(options, measure);
    const int w = right - left, h = bottom - top;
    // The size is fixed before halving, so an odd width is not lost: w 301 around x 500 gives left
    // 350 and right 651.
    left = x - w / 2;
    top = y - h / 2;
    right = left + w;
    bottom = top + h;
}

int TTableRect::AddRelation(TRelationLineCollection *relation)
{
    m_relations.append(relation);
    return static_cast<int>(m_relations.size());
}

int TTableRect::DeleteARelation(TRelationLineCollection *relation, bool freeKeys)
{
    // Each box handles only its own end, so removing a relation completely takes a call on the
    // parent box and one on the child box. The relation object is not freed here.
    if (relation->GetParentRect() == this) {
        TPKField *key = relation->GetPrimaryKey();
        int same = 0;
        for (const TRelationLineCollection *r : m_relations) {
            if (r->GetPrimaryKey() && key && r->GetPrimaryKey()->fieldName == key->fieldName)
                ++same;
        }
        // The count includes this relation, so 1 means no other line at this box uses the key. A
        // key that is shared, or not only in the model, stays in the table and in the relation.
        if (same == 1 && key && key->onlyInModel && m_table && m_table->holder->pkFields) {
            const qsizetype at = m_table->holder->pkFields->indexOf(key);
            if (at < 0) {
                DebugLog(QStringLiteral("ERROR: Inside TTableRect::DeleteARelation, index for primary key field is less than 0"));
            } else {
                if (freeKeys)
                    delete m_table->holder->pkFields->takeAt(at);
                relation->ClearPrimaryKey();
            }
        }
    } else if (relation->GetChildRect() == this) {
        TFKField *fk = relation->GetForeignKey();
        const qsizetype at = (m_table && m_table->holder->fkFields && fk) ? m_table->holder->fkFields->indexOf(fk) : -1;
        if (at < 0) {
            DebugLog(QStringLiteral("ERROR: Inside TTableRect::DeleteARelation, index for foreign key field is less than 0"));
        } else {
            if (freeKeys)
                delete m_table->holder->fkFields->takeAt(at);
            // Cleared even when the key itself is kept, so the relation does not refer to a key
            // that may be freed later.
            relation->ClearForeignKey();
        }
    }
    // Frees the slot on whichever side the relation last used, for other relations to take at
    // their next routing.
    for (auto &side : m_slots) {
        for (auto &slot : side) {
            if (slot == relation)
                slot = nullptr;
        }
    }
    m_relations.removeAll(relation);
    return static_cast<int>(m_relations.size());
}

QPoint TTableRect::NearestSideMidpoint(const QPoint &point, Side *side) const
{
    const QPoint c = GetCenter();
    const struct {
        QPoint p;
        Side s;
    } candidates[] = {{{c.x(), top}, Top}, {{left, c.y()}, Left}, {{right, c.y()}, Right}, {{c.x(), bottom}, Bottom}};
    int best = -1;
    int bestDistance = 0;
    for (int i = 0; i < 4; ++i) {
        const double dx = candidates[i].p.x() - point.x();
        const double dy = candidates[i].p.y() - point.y();
        const int d = static_cast<int>(std::sqrt(dx * dx + dy * dy));
        // Distances are cut to whole units and the comparison is strict, so a tie goes to the
        // earlier candidate: top, left, right, bottom. For a box from (0,0) to (200,100) and the
        // point (100,400) they are 400, 364, 364 and 300, and the bottom wins.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    *side = candidates[best].s;
    return candidates[best].p;
}

QPoint TTableRect::AssignConnectionPoint(TRelationLineCollection *relation, const QPoint &toward)
{
    Side side;
    QPoint point = NearestSideMidpoint(toward, &side);
    // The relation gives up its old slot first; otherwise each routing would take another one, and
    // a box dragged to a new position would keep slots on sides no longer used.
    for (auto &s : m_slots) {
        for (auto &slot : s) {
            if (slot == relation)
                slot = nullptr;
        }
    }
    TRelationLineCollection **sideSlots = m_slots[side - 1];
    // Slots fill from the middle outwards, each an eighth of the side apart. On a top edge with
    // left 100 and width 800 the first three relations get x 500, 400 and 600. When all seven are
    // taken, the side's midpoint is returned and no slot is booked.
    for (int s : {4, 3, 5, 2, 6, 1, 7}) {
        if (sideSlots[s])
            continue;
        sideSlots[s] = relation;
        if (side == Top || side == Bottom)
            point.setX(left + s * (right - left) / 8);
        else
            point.setY(top + s * (bottom - top) / 8);
        break;
    }
    return point;
}
