/*
 * Joins a parent box to a child box by a matching key pair, then routes, draws, hit-tests and
 * stores the line between them. Construction picks the pair and enters the new relation in both
 * boxes' lists. Draw routes afresh each time: Route asks both boxes for a connection point and
 * refills the shared segments. HitTest and Write use whatever the last Route or Read left there,
 * so a moved box needs a new route before a hit test matches the picture. The boxes are held by
 * plain pointers and must stay alive as long as the relation is used.
 */
#include "design/relationline.h"

#include "app/debuglog.h"
#include "app/typedfile.h"
#include "catalog/fileformaterror.h"
#include "catalog/dbtable.h"
#include "dbaccess/catalogrecords.h"
#include "design/tablerect.h"

#include <QFont>
#include <QIODevice>
#include <QPainter>

#include <stdexcept>

// A pair matches when the foreign key names the parent's table and the key column. Pairs already
// drawn between the same two tables are passed over, so constructing again for the same boxes
// reaches another pair, and throws once none is left.
TRelationLineCollection::TRelationLineCollection(TTableRect *parent, TTableRect *child) : m_parent(parent), m_child(child)
{
    TDBTable *pt = parent ? parent->GetTable() : nullptr;
    TDBTable *ct = child ? child->GetTable() : nullptr;
    if (pt && ct && pt->holder->pkFields && ct->holder->fkFields) {
        for (TPKField *k : *pt->holder->pkFields) {
            for (TFKField *f : *ct->holder->fkFields) {
                if (f->fieldName != k->fieldName || f->tableName != pt->GetName())
                    continue;
                bool duplicate = false;
                // Each side is compared by qualified name, so tables of the same name under
                // different owners stay distinct. The null tests are needed because a relation's
                // keys can be cleared.
                for (const TRelationLineCollection *r : parent->GetRelations()) {
                    if (r->m_key && r->m_foreignKey && r->m_key->fieldName == k->fieldName
                        && r->m_parent->GetTable()->GetQualifiedName() == pt->GetQualifiedName()
                        && r->m_foreignKey->fkFieldName == f->fkFieldName
                        && r->m_child->GetTable()->GetQualifiedName() == ct->GetQualifiedName()) {
                        DebugLog(QStringLiteral("Existing relation ParentTable.TableName = ")
                                 + r->m_parent->GetTable()->GetQualifiedName() + QStringLiteral("-") + r->m_key->fieldName);
                        DebugLog(QStringLiteral("Candidate relation ParentTable.TableName = ") + pt->GetQualifiedName()
                                 + QStringLiteral("-") + k->fieldName);
                        DebugLog(QStringLiteral("Existing relation ChildTable.TableName = ")
                                 + r->m_child->GetTable()->GetQualifiedName() + QStringLiteral("-")
                                 + r->m_foreignKey->fkFieldName);
                        DebugLog(QStringLiteral("Candidate relation ChildTable.TableName = ") + ct->GetQualifiedName()
                                 + QStringLiteral("-") + f->fkFieldName);
                        duplicate = true;
                        break;
                    }
                }
                if (duplicate)
                    continue;
                m_key = k;
                m_foreignKey = f;
                break;
            }
        }
    }
    // A null box, table or key list also ends here. The throw comes before AddRelation, so neither
    // box is left pointing at an object that was never completed.
    if (!m_key) {
        DebugLog(QStringLiteral("Parent Field is NULL"));
        throw std::runtime_error("Parent field is NULL");
    }
    parent->AddRelation(this);
    child->AddRelation(this);
}

bool TRelationLineCollection::IsLocal() const
{
    // Either key may already be cleared while a relation is being deleted, hence the null tests.
    return (m_key && m_key->onlyInModel) || (m_foreignKey && m_foreignKey->onlyInModel);
}

QString TRelationLineCollection::Label() const
{
    return (m_key ? m_key->fieldName : QString()) + QStringLiteral(" = ")
           + (m_foreignKey ? m_foreignKey->fkFieldName : QString());
}

int TRelationLineCollection::Route()
{
    // Each box is asked for the point that faces the other's centre; the call also books a slot on
    // that side, so several relations do not share one point.
    const QPoint p = m_parent->AssignConnectionPoint(this, m_child->GetCenter());
    const QPoint c = m_child->AssignConnectionPoint(this, m_parent->GetCenter());
    for (TRelationLine &line : m_lines)
        line.Visible = false;
    if (p.x() == c.x() || p.y() == c.y()) {
        m_lines[0].SetPoints(p.x(), p.y(), c.x(), c.y());
        return 1;
    }
    const int mx = (c.x() - p.x()) / 2 + p.x();
    const int my = (c.y() - p.y()) / 2 + p.y();
    // The first segment leaves the parent at right angles to its side and the bend lies halfway.
    // From (100,200) on a bottom edge to (300,600), my is 400: down to (100,400), across to
    // (300,400), down to (300,600).
    if (p.x() == m_parent->left || p.x() == m_parent->right) {
        m_lines[0].SetPoints(p.x(), p.y(), mx, p.y());
        m_lines[1].SetPoints(mx, p.y(), mx, c.y());
        m_lines[2].SetPoints(mx, c.y(), c.x(), c.y());
    } else {
        m_lines[0].SetPoints(p.x(), p.y(), p.x(), my);
        m_lines[1].SetPoints(p.x(), my, c.x(), my);
        m_lines[2].SetPoints(c.x(), my, c.x(), c.y());
    }
    return 3;
}

bool TRelationLineCollection::HitTest(int x, int y) const
{
    for (const TRelationLine &line : m_lines) {
        // Segments the route does not use keep old points: they hit nothing.
        if (!line.Visible)
            continue;
        QPoint a = line.StartPoint, b = line.EndPoint;
        // Segments are axis-parallel, so one coordinate is equal at both ends and swapping the
        // points whole puts the other in rising order.
        if (a.x() > b.x() || a.y() > b.y())
            std::swap(a, b);
        if (a.x() - 25 < x && x < b.x() + 25 && a.y() - 25 < y && y < b.y() + 25)
            return true;
    }
    return false;
}

void TRelationLine::Draw(QPainter &painter, bool red, bool selected, int penWidth) const
{
    if (!Visible)
        return;
    painter.save();
    painter.setPen(QPen(red ? Qt::red : Qt::black, selected ? penWidth * 20 : penWidth,
                        selected ? Qt::SolidLine : Qt::DashLine));
    painter.drawLine(StartPoint, EndPoint);
    painter.restore();
}

int TRelationLine::Write(QIODevice &device) const
{
    int bytes = WriteInt32ToFile(device, 575);
    bytes += WritePointToFile(device, StartPoint.x(), StartPoint.y());
    bytes += WriteInt32ToFile(device, 576);
    bytes += WritePointToFile(device, EndPoint.x(), EndPoint.y());
    bytes += WriteInt32ToFile(device, 577);
    bytes += WriteBoolToFile(device, Visible);
    return bytes;
}

int TRelationLine::Read(QIODevice &device)
{
    qint32 tag = 0;
    int bytes = ReadInt32FromFile(device, tag);
    // Only this tag is checked; the other two are read merely to move past them.
    if (tag != 575) {
        DebugLog(QStringLiteral("ERROR: Inside TRelationLine::Read, expected field is StartPoint, but found %1. Cannot continue")
                     .arg(tag));
        throw TFileFormatError();
    }
    qint32 skipped = 0;
    QPoint start, end;
    bool visible = false;
    const int rest = ReadPointFromFile(device, start) + ReadInt32FromFile(device, skipped)
                     + ReadPointFromFile(device, end) + ReadInt32FromFile(device, skipped)
                     + ReadBoolFromFile(device, visible);
    // Two points of 8 bytes, two tags of 4 and a flag of 4 make 28. The members are assigned after
    // this test, so a cut record leaves the segment as it was.
    if (rest != 28)
        throw TFileFormatError();
    StartPoint = start;
    EndPoint = end;
    Visible = visible;
    return bytes + rest;
}

void TRelationLineCollection::Draw(QPainter &painter, bool showNames, bool selected, const QFont &font)
{
    const int n = Route();
    const bool red = IsLocal();
    const QColor colour = red ? Qt::red : Qt::black;
    // At least 1, also for a font sized in points, whose pixelSize() is -1.
    const int penWidth = qMax(1, font.pixelSize() / 14);
    for (int i = 0; i < n; ++i)
        m_lines[i].Draw(painter, red, selected, penWidth);
    painter.save();
    if (showNames) {
        // n / 2 picks segment 0 of one or segment 1 of three, so the label sits at the middle of
        // the route.
        const TRelationLine &middle = m_lines[n / 2];
        const QPoint m((middle.EndPoint.x() - middle.StartPoint.x()) / 2 + middle.StartPoint.x(),
                       (middle.EndPoint.y() - middle.StartPoint.y()) / 2 + middle.StartPoint.y());
        QFont label = font;
        label.setPixelSize(qMax(1, font.pixelSize() * 75 / 100));
        painter.setFont(label);
        painter.setPen(colour);
        painter.drawText(QRect(QPoint(m.x() - 20, m.y() + 10), QPoint(m.x() + 20, m.y() + 20)),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, Label());
    }
    // The child end: a filled circle on the last segment.
    const QPoint e = m_lines[n - 1].EndPoint, s = m_lines[n - 1].StartPoint;
    // The circle lies outside the child box and touches its edge: a segment coming down to y = 600
    // gives a circle from 520 to 600.
    const QRect dot = e.x() == s.x() ? QRect(e.x() - 40, e.y() > s.y() ? e.y() - 80 : e.y(), 80, 80)
                                     : QRect(e.x() > s.x() ? e.x() - 80 : e.x(), e.y() - 40, 80, 80);
    painter.setPen(QPen(colour, penWidth));
    painter.setBrush(colour);
    painter.drawEllipse(dot);
    // The parent end: a white diamond pointing along the first segment.
    const QPoint a = m_lines[0].StartPoint, b = m_lines[0].EndPoint;
    const int dx = a.x() == b.x() ? 0 : (b.x() > a.x() ? 1 : -1);
    const int dy = a.x() == b.x() ? (b.y() > a.y() ? 1 : -1) : 0;
    // Exactly one of dx and dy is nonzero. For a first segment going down (dx 0, dy 1) the corners
    // are a, a + (40,40), a + (0,80) and a + (-40,40).
    const QPoint diamond[4] = {a, a + QPoint(40 * dx + 40 * dy, 40 * dy - 40 * dx), a + QPoint(80 * dx, 80 * dy),
                               a + QPoint(40 * dx - 40 * dy, 40 * dy + 40 * dx)};
    painter.setBrush(Qt::white);
    painter.drawPolygon(diamond, 4);
    painter.restore();
}

int TRelationLineCollection::Write(QIODevice &device) const
{
    int bytes = 0;
    // Unused segments are written too, so the record has the same length for one segment as for
    // three.
    for (const TRelationLine &line : m_lines)
        bytes += line.Write(device);
    return bytes;
}

int TRelationLineCollection::Read(QIODevice &device)
{
    int bytes = 0;
    for (TRelationLine &line : m_lines)
        bytes += line.Read(device);
    return bytes;
}

int TRelationLineCollection::Skip(QIODevice &device)
{
    int bytes = 0;
    TRelationLine line;
    // Must match the number of segments that Write stores. The tags are still checked, so a
    // damaged record throws here as well.
    for (int i = 0; i < 5; ++i)
        bytes += line.Read(device);
    return bytes;
}
