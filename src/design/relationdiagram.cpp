/*
 * Draws one table in the middle of an area, its parent tables in slots mostly above and its child
 * tables in slots mostly below, joined by relation lines, and handles the mouse work on them.
 * Layout rebuilds the whole picture from the catalog, and both adding and deleting a relationship
 * end in it. The diagram owns its boxes and lines, while the selection only points at them. A
 * mouse press either selects boxes for a drag, picks a line or starts a rubber band; the moves and
 * the release that follow depend on the state the press left behind.
 */
#include "design/relationdiagram.h"

#include "app/debuglog.h"
#include "app/msgbox.h"
#include "catalog/dbplugin.h"
#include "catalog/dbtable.h"
#include "catalog/dbtablecollection.h"
#include "dbaccess/catalogrecords.h"
#include "design/relationline.h"

#include <exception>

// Steps are even above 1 and proportional below it. 8/7 undoes the 0.875 of ZoomedOut, so 1.0 goes
// out to 0.875 and back in to 1.0, and equal numbers of steps in and out meet again apart from
// float rounding.
float ZoomedIn(float factor)
{
    return factor >= 1.0f ? factor + 0.125f : factor * 8.0f / 7.0f;
}

// At exactly 1.0 this takes the proportional branch, while ZoomedIn takes the even one: 1.0 gives
// 0.875 here and 1.125 there.
float ZoomedOut(float factor)
{
    return factor > 1.0f ? factor - 0.125f : factor * 0.875f;
}

TRelationDiagram::~TRelationDiagram()
{
    Clear();
}

// Slot 0 is the middle, 1 to 7 lie in the upper part, and 8 and 9 at half height on the left and
// right. In an area of 800 by 600, slot 1 is (400, 100) and slot 8 is (200, 300). The index must
// be 0 to 9, as nothing checks it. Multiplying before dividing keeps the integer fractions from
// becoming 0.
QPoint TRelationDiagram::ParentSlot(int i, int w, int h)
{
    static const int xs[10] = {4, 4, 1, 7, 6, 2, 3, 5, 2, 7};
    static const int ys[10][2] = {{1, 2}, {1, 6}, {1, 3}, {1, 3}, {1, 6}, {1, 6}, {1, 3}, {1, 3}, {1, 2}, {1, 2}};
    return QPoint(xs[i] * w / 8, ys[i][0] * h / ys[i][1]);
}

// Slots 1 to 7 have the same x as in ParentSlot but a y in the lower part: slot 1 of an 800 by 600
// area is (400, 500). Slots 0, 8 and 9 are the same points as there.
QPoint TRelationDiagram::ChildSlot(int i, int w, int h)
{
    static const int xs[10] = {4, 4, 1, 7, 6, 2, 3, 5, 2, 7};
    static const int ys[10][2] = {{1, 2}, {5, 6}, {4, 6}, {4, 6}, {5, 6}, {5, 6}, {4, 6}, {4, 6}, {1, 2}, {1, 2}};
    return QPoint(xs[i] * w / 8, ys[i][0] * h / ys[i][1]);
}

// The selection and the picked line are dropped first because they point at objects deleted here,
// and the lines go before the boxes they join. Zoom and centre table stay as they are.
void TRelationDiagram::Clear()
{
    m_selection.clear();
    m_selectedRelation = nullptr;
    m_rubberBand = false;
    m_mouseDown = false;
    qDeleteAll(m_relations);
    m_relations.clear();
    qDeleteAll(m_boxes);
    m_boxes.clear();
}

void TRelationDiagram::AddBox(TTableRect *box)
{
    m_boxes.append(box);
}

// The centre table's own key lists must already be loaded, since only its neighbours are loaded
// here. Boxes that were moved by hand return to their slots. A null table leaves the diagram
// empty.
void TRelationDiagram::Layout(TDirectDB *db, TDBTable *table, TDBTableCollection *tables, TDBPlugin *plugin, int w,
                              int h, const TTextMeasure &measure)
{
    Clear();
    m_centre = table;
    if (!table)
        return;
    options = TDiagramDrawOptions();
    const QPoint c = ParentSlot(0, w, h);
    auto *centre = new TTableRect(db, c.x(), c.y());
    centre->SetTable(table, false);
    centre->CenterOn(options, c.x(), c.y(), measure);
    AddBox(centre);

    // Details are read only for a table that has no field list yet, so repeated layouts don't load
    // them again.
    const auto load = [&](TDBTable *t) {
        if (!t->holder->fields)
            t->LoadDetails(plugin, false);
    };
    // Last parent slot handed out. It is raised before use, so parents start at slot 1 and leave
    // slot 0 to the centre; from the ninth on they share slot 9. A parent that the collection
    // doesn't have still uses up a slot.
    int i = 0;
    try {
        if (!table->holder->fkFields) {
            DebugLog(QStringLiteral("Field list for table ") + table->GetQualifiedName() + QStringLiteral(" is NULL"));
        } else {
            QStringList seen;
            TDBTable *parent = nullptr;
            TTableRect *parentBox = nullptr;
            for (const TFKField *fk : *table->holder->fkFields) {
                const QString key = fk->tableOwner + fk->tableName;
                const bool isNew = !seen.contains(key);
                if (isNew) {
                    seen << key;
                    parent = tables ? tables->Find(fk->tableOwner, fk->tableName) : nullptr;
                    if (i < 9)
                        ++i;
                }
                if (!parent)
                    continue;
                load(parent);
                if (isNew) {
                    const QPoint s = ParentSlot(i, w, h);
                    parentBox = new TTableRect(db, s.x(), s.y());
                    parentBox->SetTable(parent, false);
                    parentBox->CenterOn(options, s.x(), s.y(), measure);
                    AddBox(parentBox);
                }
                if (parentBox) {
                    // If the constructor throws, new frees the memory and nothing is appended, so
                    // the loop goes on with the next column. Other failures, such as one while
                    // loading a parent, end the parent pass, but the child pass still runs.
                    try {
                        m_relations.append(new TRelationLineCollection(parentBox, centre));
                    } catch (const std::runtime_error &) {
                        // Already drawn for this key pair.
                    }
                }
            }
        }
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("An exception was caught. Message is: ") + QString::fromUtf8(e.what()));
    }
    int k = 0;
    try {
        if (table->holder->pkFields) {
            QStringList seen;
            TTableRect *childBox = nullptr;
            for (const TPKField *pk : *table->holder->pkFields) {
                // Each line names a child table before "::"; from "HR.EMP::X" only "HR.EMP" is
                // used. Empty lines are skipped.
                const QStringList lines = table->GetDependentColumns(pk->fieldName).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
                for (const QString &line : lines) {
                    const QString childName = line.section(QStringLiteral("::"), 0, 0);
                    const bool isNew = !seen.contains(childName);
                    if (isNew) {
                        seen << childName;
                        if (k < 9)
                            ++k;
                    }
                    TDBTable *child = tables ? tables->FindByQualifiedName(childName) : nullptr;
                    if (!child)
                        continue;
                    load(child);
                    if (isNew) {
                        const QPoint s = ChildSlot(k, w, h);
                        childBox = new TTableRect(db, s.x(), s.y());
                        childBox->SetTable(child, false);
                        childBox->CenterOn(options, s.x(), s.y(), measure);
                        AddBox(childBox);
                    }
                    if (childBox) {
                        try {
                            m_relations.append(new TRelationLineCollection(centre, childBox));
                        } catch (const std::runtime_error &) {
                        }
                    }
                }
            }
        }
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("An exception was caught. Message is: ") + QString::fromUtf8(e.what()));
    }
    // Both totals are slot numbers, so they stop at 9.
    DebugLog(QStringLiteral("Total parents for ") + table->GetQualifiedName() + QStringLiteral(" = ") + QString::number(i)
             + QStringLiteral(", total children = ") + QString::number(k));
}

QString TRelationDiagram::TotalText() const
{
    QString text = QStringLiteral("Total relations: ") + QString::number(m_relations.size());
    if (m_relations.isEmpty())
        text += QStringLiteral(". Tip: click the 'Add relationship' button on left to create new relations");
    return text;
}

void TRelationDiagram::ZoomIn()
{
    zoom = ZoomedIn(zoom);
    ++zoomSteps;
}

// zoomSteps is the net number of steps, below 0 when zoomed out further than in.
void TRelationDiagram::ZoomOut()
{
    zoom = ZoomedOut(zoom);
    --zoomSteps;
}

bool TRelationDiagram::IsSelected(const TTableRect *box) const
{
    for (const TSelectedTable &s : m_selection) {
        if (s.box == box)
            return true;
    }
    return false;
}

// Searches from the end, so where boxes overlap the one added last wins; the centre box, added
// first, is tried last.
TTableRect *TRelationDiagram::BoxAt(const QPoint &p) const
{
    for (qsizetype i = m_boxes.size() - 1; i >= 0; --i) {
        if (m_boxes[i]->ContainsPoint(p.x(), p.y()))
            return m_boxes[i];
    }
    return nullptr;
}

// Tables are compared, not boxes, so any box showing the centre table gives null, as does an empty
// spot.
TDBTable *TRelationDiagram::RecentreTarget(const QPoint &p) const
{
    TTableRect *box = BoxAt(p);
    if (!box || box->GetTable() == m_centre)
        return nullptr;
    return box->GetTable();
}

// A box that is already selected keeps the whole selection, so a group can be dragged without
// holding shift. Another box replaces the selection, or joins it with shift. A miss empties it,
// even with shift.
bool TRelationDiagram::PickBoxAt(const QPoint &p, bool shift)
{
    TTableRect *box = BoxAt(p);
    if (box) {
        for (TSelectedTable &s : m_selection) {
            if (s.box == box) {
                s.left = box->left;
                s.top = box->top;
                s.right = box->right;
                s.bottom = box->bottom;
                return true;
            }
        }
        if (!shift)
            m_selection.clear();
        m_selection.append({box, box->left, box->top, box->right, box->bottom});
        return true;
    }
    m_selection.clear();
    return false;
}

bool TRelationDiagram::MouseDown(const QPoint &p, bool shift)
{
    m_mouseDown = true;
    m_downPoint = p;
    // Must be read before PickBoxAt, which empties the selection on a miss.
    const bool hadSelection = !m_selection.isEmpty();
    if (PickBoxAt(p, shift)) {
        m_selectedRelation = nullptr;
        // Every selected box remembers where the drag starts.
        for (TSelectedTable &s : m_selection) {
            s.left = s.box->left;
            s.top = s.box->top;
            s.right = s.box->right;
            s.bottom = s.box->bottom;
        }
        return true;
    }
    TRelationLineCollection *hit = nullptr;
    // Lines are tried only when no box was hit, the last one added first.
    for (qsizetype i = m_relations.size() - 1; i >= 0 && !hit; --i) {
        if (m_relations[i]->HitTest(p.x(), p.y()))
            hit = m_relations[i];
    }
    m_selectedRelation = hit;
    if (!hit) {
        m_band = QRect(p, QSize(0, 0));
        m_rubberBand = true;
    }
    return hadSelection || hit;
}

bool TRelationDiagram::MouseMove(const QPoint &p)
{
    if (m_mouseDown && !m_selection.isEmpty()) {
        // Positions come from the press point and the stored start, not from the previous move, so
        // nothing adds up. A box with left 100, pressed at x 110, stands at 120 when the mouse is
        // at 130 and at 105 when it is back at 115.
        const QPoint travel = p - m_downPoint;
        for (const TSelectedTable &s : m_selection)
            s.box->SetBounds(s.left + travel.x(), s.top + travel.y(), s.right + travel.x(), s.bottom + travel.y());
        return true;
    }
    if (m_rubberBand) {
        // Dragging up or to the left gives a rectangle with negative size; MouseUp sorts the
        // corners itself.
        m_band = QRect(m_downPoint, p);
        return true;
    }
    return false;
}

bool TRelationDiagram::MouseUp(const QPoint &p)
{
    m_mouseDown = false;
    if (!m_rubberBand)
        return false;
    m_rubberBand = false;
    // The press and release points give the final rectangle, whatever the last move reported.
    // Pressed at (300, 200) and released at (100, 50), it runs from 100 to 300 across and 50 to
    // 200 down.
    const int l = qMin(m_downPoint.x(), p.x()), r = qMax(m_downPoint.x(), p.x());
    const int t = qMin(m_downPoint.y(), p.y()), b = qMax(m_downPoint.y(), p.y());
    for (qsizetype i = m_boxes.size() - 1; i >= 0; --i) {
        TTableRect *box = m_boxes[i];
        // Both corners must lie inside, so a box that is only partly covered isn't selected.
        if (PointStrictlyInRect(l, t, r, b, box->left, box->top) && PointStrictlyInRect(l, t, r, b, box->right, box->bottom)
            && !IsSelected(box))
            m_selection.append({box, box->left, box->top, box->right, box->bottom});
    }
    return true;
}

bool TRelationDiagram::AddLocalRelation(TDBTableCollection *tables, const TNewRelationDataHolder &answer,
                                        const QString &dataSource, TDirectDB *db, TDBPlugin *plugin, int w, int h,
                                        const TTextMeasure &measure)
{
    if (!tables || !answer.table || !answer.otherTable)
        return false;
    // The parent table and its column are passed first, so the pairs are swapped when the answer's
    // table is the child.
    if (answer.tableIsParent)
        tables->AddRelationship(answer.table, answer.otherTable, answer.column, answer.otherColumn, true);
    else
        tables->AddRelationship(answer.otherTable, answer.table, answer.otherColumn, answer.column, true);
    QString error;
    // A failed save is only shown: the relationship stays in the collection, the diagram is still
    // redrawn and the result is true.
    if (!tables->SaveLocalRelationships(dataSource, &error))
        ShowError(error);
    Layout(db, m_centre, tables, plugin, w, h, measure);
    return true;
}

bool TRelationDiagram::DeleteSelectedRelation(TDBTableCollection *tables, const QString &dataSource, TDirectDB *db,
                                              TDBPlugin *plugin, int w, int h, const TTextMeasure &measure)
{
    TRelationLineCollection *relation = m_selectedRelation;
    if (!relation)
        return false;
    // Only relationships that exist just in the model can be deleted here; a line without a
    // foreign key is treated as a remote one.
    if (!relation->GetForeignKey() || !relation->GetForeignKey()->onlyInModel) {
        ShowInfo(QStringLiteral("This is a remote relationship, which exists on the back-end database. You must write an "
                                "ALTER TABLE or DROP CONSTRAINT query to delete this relationship"));
        return false;
    }
    if (!AskYesNo(QStringLiteral("This will delete the selected relationship from the model. Are you sure?")))
        return false;
    // Everything the catalog call needs is copied out now, because the line is deleted before that
    // call. Without a primary key the key name is empty.
    TDBTable *parent = relation->GetParentRect()->GetTable();
    TDBTable *child = relation->GetChildRect()->GetTable();
    const QString key = relation->GetPrimaryKey() ? relation->GetPrimaryKey()->fieldName : QString();
    const QString column = relation->GetForeignKey()->fkFieldName;
    // Both boxes, the list and the selection let go of the line before it is freed, as the Layout
    // below goes through Clear, which deletes whatever the list still holds.
    relation->GetParentRect()->DeleteARelation(relation, false);
    relation->GetChildRect()->DeleteARelation(relation, false);
    m_relations.removeAll(relation);
    m_selectedRelation = nullptr;
    delete relation;
    // An exception here is only logged, so the save and the redraw still follow.
    try {
        if (tables)
            tables->DeleteRelationship(parent, child, key, column);
    } catch (const std::exception &e) {
        DebugLog(QStringLiteral("An exception was caught. Message is: ") + QString::fromUtf8(e.what()));
    }
    QString error;
    if (tables && !tables->SaveLocalRelationships(dataSource, &error))
        ShowError(error);
    Layout(db, m_centre, tables, plugin, w, h, measure);
    return true;
}
