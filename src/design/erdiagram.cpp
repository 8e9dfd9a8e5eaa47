/*
 * Keeps an entity-relationship diagram of table boxes and relation lines: draws it, edits it by
 * mouse, and stores it in a tagged binary file. The order of m_boxes is the stacking order, with
 * later boxes drawn on top and hit first. A new box is linked to parents already present and
 * otherwise waits in m_orphans under the missing parent's name until that table arrives. The
 * diagram owns boxes and relations, but boxes, selection and orphan list point to them too, so
 * removal has to go through DeleteATable and DeleteARelation. Open reads into a second diagram and
 * takes its content over after a full success.
 */
#include "design/erdiagram.h"
#include "catalog/dbplugin.h"

#include "app/debuglog.h"
#include "app/typedfile.h"
#include "catalog/dbtable.h"
#include "catalog/fileformaterror.h"
#include "dbaccess/catalogrecords.h"
#include "dbaccess/connectionkey.h"
#include "dbaccess/directdb.h"
#include "dbaccess/namequoting.h"
#include "design/relationline.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

#include <cmath>
#include <stdexcept>

namespace {

const char kCrLf[] = "\r\n";

// The section after the relations that keeps each relation's kind, and the
// bits of one relation's kind.
constexpr qint32 kTagRelationKinds = 590;
// The two bits may be combined: 3 means that both the key and the foreign key exist in the diagram
// alone. The values are stored in files and so must not change.
constexpr qint32 kKeyOnlyInModel = 1;
constexpr qint32 kForeignKeyOnlyInModel = 2;

// Diagram files carry a small version number with one decimal (3.7 today);
// anything else in the first eight bytes is not a diagram file at all.
bool PlausibleVersion(double version)
{
    // The tolerance is needed because tenths have no exact binary form. 3.7 gives 37 and passes;
    // 3.75 gives 37.5, which is half a unit off, and is refused. Infinity and NaN are sorted out
    // first.
    return std::isfinite(version) && version >= 1 && version < 100
           && std::abs(version * 10 - std::round(version * 10)) < 1e-6;
}

QString Status(bool onlyInModel)
{
    return onlyInModel ? QStringLiteral(" exists only in model ") : QStringLiteral(" exists in model and database ");
}

// A tag that is read and not checked; a cut file still ends the reading.
void SkipTag(QIODevice &device, int *bytes)
{
    qint32 tag = 0;
    // What was read is counted before the check, so that the total still tells how far a cut file
    // went; a negative result is an error code and not a length.
    const int n = ReadInt32FromFile(device, tag);
    *bytes += qMax(n, 0);
    if (n != 4)
        throw TFileFormatError();
}

// Reads one value through `reader` and throws if it is cut short. `wanted` is the exact size of a
// fixed value, such as 8 for a double; a negative `wanted` stands for text of varying length,
// where fewer than 4 bytes count as a failure.
template <typename T, typename F>
void ReadWhole(QIODevice &device, int *bytes, int wanted, T &value, F reader)
{
    const int n = reader(device, value);
    *bytes += qMax(n, 0);
    if (wanted >= 0 ? n != wanted : n < 4)
        throw TFileFormatError();
}

}  // namespace

TERDiagram::TERDiagram(TDirectDB *connection, TDBPlugin *plugin) : connection(connection), plugin(plugin)
{
}

TERDiagram::~TERDiagram()
{
    ClearContent();
}

// Frees the content in an order that leaves no dangling pointers: first the members that merely
// refer to boxes and relations, then the relations, which point to boxes, and the boxes last.
void TERDiagram::ClearContent()
{
    m_selection.clear();
    m_selectedRelation = nullptr;
    m_master = nullptr;
    m_masterColumn.clear();
    m_orphans.Clear();
    qDeleteAll(m_relations);
    m_relations.clear();
    qDeleteAll(m_boxes);
    m_boxes.clear();
}

TDiagramDrawOptions TERDiagram::DrawOptions() const
{
    TDiagramDrawOptions o;
    o.showKeyMarks = showKeyMarks;
    o.showDataTypes = showDataTypes;
    // Tracking is on just while a relation is being added, since that is when the column under the
    // pointer is picked.
    o.hoverTracking = m_addRelation;
    o.showRelationFieldNames = showFieldNames;
    o.keysOnly = false;
    o.hover = hover;
    return o;
}

void TERDiagram::DrawAll(QPainter &painter, const QFont &font)
{
    // Three passes give the layers: shadows, then relation lines, then the boxes, so that a line
    // crosses shadows but vanishes behind a table. The lines also need the box sizes that the
    // first pass works out.
    const TDiagramDrawOptions options = DrawOptions();
    // Collected anew in each drawing, so it shrinks again when the outermost box is moved in or
    // deleted.
    extent = QPoint(0, 0);
    for (TTableRect *box : m_boxes) {
        box->Draw(painter, options, true, false, font);
        lastDrawn = QRect(QPoint(box->left, box->top), QPoint(box->right, box->bottom));
        extent = QPoint(qMax(extent.x(), box->right), qMax(extent.y(), box->bottom));
    }
    for (TRelationLineCollection *relation : m_relations)
        relation->Draw(painter, showFieldNames, relation == m_selectedRelation, font);
    // The shadow pass has sized every box for this drawing.
    for (TTableRect *box : m_boxes) {
        box->Draw(painter, options, false, IsSelected(box), font, true);
        lastDrawn = QRect(QPoint(box->left, box->top), QPoint(box->right, box->bottom));
    }
}

void TERDiagram::Zoom(bool in)
{
    // The step goes along with the factor, and both are saved in the file; change them together.
    zoomStep += in ? 1 : -1;
    zoom = in ? ZoomedIn(zoom) : ZoomedOut(zoom);
}

TTableRect *TERDiagram::FindTableByName(const QString &qualifiedName) const
{
    for (TTableRect *box : m_boxes) {
        // The comparison is exact, letter case included. Relations in a diagram file are matched
        // to their boxes this way.
        if (box->GetTable() && box->GetTable()->GetQualifiedName() == qualifiedName)
            return box;
    }
    return nullptr;
}

TTableRect *TERDiagram::FindTable(const QString &owner, const QString &name) const
{
    for (TTableRect *box : m_boxes) {
        const TDBTable *t = box->GetTable();
        // A blank owner matches whichever owner comes first in the stacking order: "orders" alone
        // finds "public.orders" or "sales.orders", depending on which lies further back.
        if (t && t->GetName() == name && (owner.trimmed().isEmpty() || t->GetOwner() == owner))
            return box;
    }
    return nullptr;
}

TTableRect *TERDiagram::TableAt(const QPoint &p) const
{
    // Runs from the end because later boxes are drawn over earlier ones: where two overlap, the
    // one the user sees is hit.
    for (qsizetype i = m_boxes.size() - 1; i >= 0; --i) {
        if (m_boxes[i]->ContainsPoint(p.x(), p.y()))
            return m_boxes[i];
    }
    return nullptr;
}

TRelationLineCollection *TERDiagram::RelationAt(const QPoint &p) const
{
    for (qsizetype i = m_relations.size() - 1; i >= 0; --i) {
        if (m_relations[i]->HitTest(p.x(), p.y()))
            return m_relations[i];
    }
    return nullptr;
}

bool TERDiagram::AreaIsFree(const QRect &area) const
{
    for (const TTableRect *box : m_boxes) {
        if (box->Footprint().intersects(area))
            return false;
    }
    return true;
}

QPoint TERDiagram::FindFreePosition(const QRect &visible, const TTableRect *newBox) const
{
    // The candidates follow the visible area: tested and placed with its offset.
    const int w = 2 * visible.width();
    const int h = visible.height();
    // Tries up to 5 * 5 * 6 * 20 = 3000 places. Columns change fastest, then rows, then the pages
    // downwards and last the pages to the right, so a new table lands near the visible area's
    // upper left if there is room.
    for (int q = 0; q < 5; ++q) {
        for (int p = 0; p < 5; ++p) {
            for (int r = 0; r < 6; ++r) {
                for (int c = 0; c < 20; ++c) {
                    // With a visible area at 0,0 of 1000 by 800, w is 2000: the first candidate is
                    // 250,250, the next column is at 250 + 1750 / 20 = 337, and the next row at
                    // 250 + 550 / 6 = 341.
                    const int x = visible.left() + 250 + (w - 250) * c / 20 + w * q;
                    const int y = visible.top() + 250 + (h - 250) * r / 6 + h * p;
                    // Two points around the candidate sort out most taken places quickly, and they
                    // are the whole test when no box is given.
                    if (TableAt(QPoint(x + 20, y + 20)) || TableAt(QPoint(x - 20, y - 20)))
                        continue;
                    // The whole new box, with its title above and its shadow
                    // below, must clear every box already placed.
                    if (newBox && !AreaIsFree(newBox->Footprint().translated(x - 25 - newBox->left, y - 25 - newBox->top)))
                        continue;
                    // The footprint test above shifts the box by the same 25; the two must stay
                    // equal, or a place other than the tested one is returned.
                    return QPoint(x - 25, y - 25);
                }
            }
        }
    }
    // Reached when all candidates are taken. The box goes to the right of the one drawn last, or
    // below it once the row would pass 10000: a right edge of 9950 gives 10050 and so moves down.
    if (lastDrawn.right() + 100 > 10000)
        return QPoint(lastDrawn.left(), lastDrawn.bottom() + 100);
    return QPoint(lastDrawn.right() + 100, lastDrawn.top());
}

TTableRect *TERDiagram::AddTable(const QString &owner, const QString &name, const QRect &visible)
{
    // A table can be in the diagram once; null tells the caller that it was there already. With a
    // blank owner, a table of that name from another owner counts as well.
    if (FindTable(owner, name))
        return nullptr;
    auto *box = new TTableRect(connection, 0, 0);
    box->LoadTable(owner, name, plugin);
    DebugLog(QStringLiteral("Received a message to add ") + QualifyName(owner, name) + QStringLiteral(" and added ")
             + box->GetTable()->GetQualifiedName());
    // Measured before it is placed, so that the place fits its real size.
    box->CalculateCoordForTableRect(DrawOptions(), measure ? measure : [](const QString &text, bool) {
        // Stands in when no measuring function is set: 70 units a character and 140 in height, so
        // "orders" measures 420 by 140.
        return QSize(static_cast<int>(text.size()) * 70, 140);
    });
    // The box is not yet in m_boxes, so the search does not find the new box in its own way.
    const QPoint at = FindFreePosition(visible, box);
    box->MoveTo(at.x(), at.y());
    AppendBox(box);
    return box;
}

void TERDiagram::AppendBox(TTableRect *box)
{
    m_boxes.append(box);
    ConnectRelations(box);
}

// Links a box in both roles: first as the child of each table its foreign keys name, then as the
// parent of boxes that waited for it. The box must be in m_boxes already, so that a foreign key to
// its own table finds it.
void TERDiagram::ConnectRelations(TTableRect *box)
{
    TDBTable *table = box->GetTable();
    if (!table)
        return;
    if (table->holder->fkFields) {
        for (TFKField *fk : *table->holder->fkFields) {
            TTableRect *parent = FindTable(fk->tableOwner, fk->tableName);
            if (!parent) {
                // The parent is not in the diagram yet. The box is noted under the parent's
                // qualified name, and the second half of this method picks it up when that table
                // is added.
                m_orphans.Add(QualifyName(fk->tableOwner, fk->tableName), box);
                continue;
            }
            try {
                m_relations.append(new TRelationLineCollection(parent, box));
            } catch (const std::exception &e) {
                DebugLog(QStringLiteral("An exception was caught. Message is: ") + QString::fromUtf8(e.what()));
                return;
            }
        }
    }
    // The lookup works because the name is built like the one used for noting an orphan: owner and
    // name joined into the qualified name.
    const QList<TTableRect *> waiting = m_orphans.TakeDependents(table->GetQualifiedName());
    for (TTableRect *child : waiting) {
        try {
            m_relations.append(new TRelationLineCollection(box, child));
        } catch (const std::exception &e) {
            DebugLog(QStringLiteral("An exception was caught. Message is: ") + QString::fromUtf8(e.what()));
            return;
        }
    }
}

void TERDiagram::SetAddRelationMode(bool on)
{
    m_addRelation = on;
    // Switching the mode either way drops a half-finished choice. DeleteATable uses this to start
    // the choice over without leaving the mode.
    m_master = nullptr;
    m_masterColumn.clear();
}

// Takes one click of adding a relation; a null m_master tells that the first, for the master
// column, is still due. It returns the next prompt, or an empty text once the second click has
// ended the mode. `info` is set when the click missed the tables, and then the step is simply
// repeated.
QString TERDiagram::AddRelationStep(const QPoint &p, QString *info)
{
    info->clear();
    TTableRect *box = TableAt(p);
    if (!m_master) {
        if (!box) {
            *info = QStringLiteral("Please select the master table for a master detail relationship");
            return QStringLiteral("Select a table. This will be the master table in the relationship");
        }
        // The box was hit but no column is under the pointer; nothing is stored, so the user can
        // click again.
        if (box->GetHotField().isEmpty())
            return QStringLiteral("Point at a column of the master table, then click it");
        m_master = box;
        m_masterColumn = box->GetHotField();
        return QStringLiteral("Select another table. This will be the detail table in the relationship");
    }
    if (!box) {
        *info = QStringLiteral("Please select the detail table for a master detail relationship");
        return QStringLiteral("Select another table. This will be the detail table in the relationship");
    }
    if (box->GetHotField().isEmpty())
        return QStringLiteral("Point at a column of the detail table, then click it");
    TDBTableHolder *mh = m_master->GetTable()->holder;
    // A table without keys has no list at all, so one is made on demand; the same goes for the
    // foreign keys below.
    if (!mh->pkFields)
        mh->pkFields = new QList<TPKField *>();
    TPKField *key = nullptr;
    for (TPKField *k : *mh->pkFields) {
        if (k->fieldName == m_masterColumn)
            key = k;
    }
    // Remembers an entry made here, so that the undo below removes that one and leaves a key from
    // the database or from an earlier relation alone.
    TPKField *added = nullptr;
    if (!key) {
        added = key = new TPKField;
        key->fieldName = m_masterColumn;
        // Marks the entry as drawn by hand; saving, deleting and the state dump tell it from a
        // database key by this.
        key->onlyInModel = true;
        mh->pkFields->append(key);
    }
    DebugLog(QStringLiteral("Parent Table field name = ") + key->fieldName);
    TDBTableHolder *dh = box->GetTable()->holder;
    if (!dh->fkFields)
        dh->fkFields = new QList<TFKField *>();
    auto *fk = new TFKField;
    fk->fkFieldName = box->GetHotField();
    DebugLog(QStringLiteral("Child Table field name = ") + fk->fkFieldName);
    fk->tableOwner = m_master->GetTable()->GetOwner();
    fk->tableName = m_master->GetTable()->GetName();
    fk->fieldName = key->fieldName;
    fk->onlyInModel = true;
    // The key entries must be in both tables before the relation is created, because its
    // constructor links the two boxes through them and throws if it cannot.
    dh->fkFields->append(fk);
    try {
        m_relations.append(new TRelationLineCollection(m_master, box));
    } catch (const std::exception &e) {
        // The failed relation must leave no trace: the entries added above are taken out of their
        // lists and freed, or later saves and scripts would still see them.
        if (added)
            delete mh->pkFields->takeAt(mh->pkFields->indexOf(added));
        delete dh->fkFields->takeAt(dh->fkFields->indexOf(fk));
        DebugLog(QStringLiteral("An exception was caught. Message is: ") + QString::fromUtf8(e.what()));
    }
    // The mode ends after a failure as well, and the empty return says that no further click is
    // expected.
    SetAddRelationMode(false);
    return QString();
}

bool TERDiagram::IsSelected(const TTableRect *box) const
{
    for (const TSelectedTable &s : m_selection) {
        if (s.box == box)
            return true;
    }
    return false;
}

bool TERDiagram::MouseDown(const QPoint &p, bool shift)
{
    m_mouseDown = true;
    m_downPoint = p;
    TTableRect *box = TableAt(p);
    if (box) {
        if (IsSelected(box)) {
            // Pressing on a selected box keeps the selection, so that several tables can be
            // dragged together. The bounds are taken afresh because MouseMove adds the whole way
            // from the press point to them; old ones would make a second drag jump back to where
            // the first began.
            for (TSelectedTable &s : m_selection) {
                s.left = s.box->left;
                s.top = s.box->top;
                s.right = s.box->right;
                s.bottom = s.box->bottom;
            }
        } else {
            // Without shift the new box replaces the selection, with shift it joins it.
            if (!shift)
                m_selection.clear();
            m_selection.append({box, box->left, box->top, box->right, box->bottom});
        }
        m_selectedRelation = nullptr;
        return true;
    }
    // The press hit no box. A relation under the pointer is selected; otherwise a selection band
    // starts.
    m_selection.clear();
    m_selectedRelation = RelationAt(p);
    if (m_selectedRelation)
        return true;
    // Empty until the mouse moves, so a plain click on free space selects nothing when the button
    // is released.
    m_band = QRect();
    m_bandActive = true;
    return true;
}

bool TERDiagram::MouseMove(const QPoint &p)
{
    if (m_mouseDown && !m_selection.isEmpty()) {
        // The distance is measured from the press point and added to the saved bounds, not to the
        // current ones, so repeated moves do not add up.
        const QPoint d = p - m_downPoint;
        for (const TSelectedTable &s : m_selection)
            s.box->SetBounds(s.left + d.x(), s.top + d.y(), s.right + d.x(), s.bottom + d.y());
        return true;
    }
    hover = p;
    if (m_bandActive) {
        m_band = QRect(m_downPoint, p);
        return true;
    }
    // Mere hovering matters just while a relation is being added, when the drawing tracks the
    // column under the pointer.
    return m_addRelation;
}

bool TERDiagram::MouseUp(const QPoint &)
{
    m_mouseDown = false;
    if (!m_bandActive)
        return false;
    // The user may drag up or to the left, which gives a rectangle with negative size;
    // normalized() turns it round.
    const QRect band = m_band.normalized();
    // QRect's right edge is left + width - 1, so r and b lie one beyond it: dragging from 100,50
    // to 300,200 gives r = 301 and b = 201. A box is taken when both its corners are strictly
    // inside, so one whose left is 100 stays out.
    const int l = band.left(), t = band.top(), r = band.left() + band.width(), b = band.top() + band.height();
    for (qsizetype i = m_boxes.size() - 1; i >= 0; --i) {
        TTableRect *box = m_boxes[i];
        if (PointStrictlyInRect(l, t, r, b, box->left, box->top) && PointStrictlyInRect(l, t, r, b, box->right, box->bottom)
            && !IsSelected(box))
            m_selection.append({box, box->left, box->top, box->right, box->bottom});
    }
    m_bandActive = false;
    return true;
}

void TERDiagram::SelectAll()
{
    m_selection.clear();
    for (TTableRect *box : m_boxes)
        m_selection.append({box, box->left, box->top, box->right, box->bottom});
}

void TERDiagram::SendToBack()
{
    if (m_selection.isEmpty())
        return;
    const qsizetype at = m_boxes.indexOf(m_selection.first().box);
    // The two boxes trade places and the rest keep theirs: sending C of A, B, C to the back gives
    // C, B, A. Just the first selected box is moved, and the new order is also the one saved in
    // the file.
    if (at > 0)
        m_boxes.swapItemsAt(0, at);
}

void TERDiagram::BringToFront()
{
    if (m_selection.isEmpty())
        return;
    // The counterpart of SendToBack, again by a swap: A of A, B, C brought to the front gives C,
    // B, A.
    const qsizetype at = m_boxes.indexOf(m_selection.first().box);
    if (at >= 0 && at != m_boxes.size() - 1)
        m_boxes.swapItemsAt(at, m_boxes.size() - 1);
}

void TERDiagram::DeleteSelectedTables()
{
    // Works on a copy, because DeleteATable takes entries out of m_selection while this loop runs.
    const QList<TSelectedTable> selection = m_selection;
    m_selection.clear();
    for (qsizetype i = selection.size() - 1; i >= 0; --i)
        DeleteATable(selection[i].box);
}

void TERDiagram::DeleteSelectedRelation()
{
    if (!m_selectedRelation)
        return;
    // The pointer is cleared before the relation is freed. Passing true takes the key entries
    // along, so the relation does not come back when the tables are linked again.
    TRelationLineCollection *relation = m_selectedRelation;
    m_selectedRelation = nullptr;
    DeleteARelation(relation, true);
}

void TERDiagram::DeleteATable(TTableRect *box)
{
    if (!m_boxes.contains(box))
        return;
    // A copy again: DeleteARelation changes the box's own list during the loop.
    const QList<TRelationLineCollection *> relations = box->GetRelations();
    for (qsizetype i = relations.size() - 1; i >= 0; --i) {
        TRelationLineCollection *relation = relations[i];
        // A remaining child of a database relation goes back to waiting for this table, so that
        // adding the table again restores the line. Relations with a hand-drawn key on either side
        // are not noted, and neither is one of the box to itself, since the box is about to go.
        if (relation->GetChildRect() != box && relation->GetPrimaryKey() && !relation->GetPrimaryKey()->onlyInModel
            && !(relation->GetForeignKey() && relation->GetForeignKey()->onlyInModel))
            m_orphans.Add(box->GetTable()->GetQualifiedName(), relation->GetChildRect());
        // A database relation keeps its foreign-key entry, so that it comes
        // back with its parent; one drawn here takes its entries along.
        DeleteARelation(relation, relation->IsLocal());
    }
    // The box may itself be waiting for other parents. Its entries in the orphan list, the
    // selection and the master choice must go before it is freed, or they would point to deleted
    // memory.
    m_orphans.RemoveTable(box);
    m_selection.removeIf([box](const TSelectedTable &s) { return s.box == box; });
    if (m_master == box)
        SetAddRelationMode(m_addRelation);
    m_boxes.removeAll(box);
    delete box;
}

void TERDiagram::DeleteARelation(TRelationLineCollection *relation, bool freeKeys)
{
    // The pointer is looked up before it is used, so a relation already removed is ignored instead
    // of being freed twice.
    if (!m_relations.contains(relation))
        return;
    // Both ends have to let go of the relation before it is deleted, as each box keeps it in its
    // own list.
    relation->GetParentRect()->DeleteARelation(relation, freeKeys);
    relation->GetChildRect()->DeleteARelation(relation, freeKeys);
    m_relations.removeAll(relation);
    if (m_selectedRelation == relation)
        m_selectedRelation = nullptr;
    delete relation;
}

// Drops the selected tables in the database and removes from the diagram just those that are
// really gone. Each is dropped by its own statement, so one failure does not stop the others; the
// messages gather in `errors`, and the return value counts the successes.
int TERDiagram::DropSelectedTables(QStringList *errors)
{
    int dropped = 0;
    QList<TSelectedTable> kept;
    for (qsizetype i = m_selection.size() - 1; i >= 0; --i) {
        TDBTable *table = m_selection[i].box->GetTable();
        QString quoted, error;
        if (!QuoteTableName(connection, table->GetOwner(), table->GetName(), true, &quoted, &error)) {
            errors->append(error);
            continue;
        }
        const QString sql = QStringLiteral("DROP TABLE ") + quoted;
        DebugLog(QStringLiteral("Executing: ") + sql);
        if (connection->ExecDirect(sql)) {
            // The loop runs backwards, so putting each entry in front keeps the order of the
            // selection.
            kept.prepend(m_selection[i]);
            ++dropped;
        } else {
            for (const auto &e : connection->GetErrorList())
                errors->append(e.message);
        }
    }
    // The dropped tables become the selection that the next call deletes. Tables that could not be
    // dropped stay in the diagram but are no longer selected.
    m_selection = kept;
    DeleteSelectedTables();
    return dropped;
}

QString TERDiagram::CreateTableScript() const
{
    QStringList scripts;
    for (const TSelectedTable &s : m_selection) {
        TDBTable *table = s.box->GetTable();
        // Type 1 is a view; the rest get a CREATE TABLE script.
        if (table->GetHolder()->Type != 1) {
            scripts.append(table->GetCreateTableScript(connection, plugin, false));
            continue;
        }
        // A view is written as the view it is, never as a table of its columns.
        QString text;
        if (plugin && connection && connection->connected) {
            const bool schemaTerm = connection->hasSchemaTerm;
            text = plugin->GetViewText(schemaTerm ? table->GetOwner() : QString(), table->GetName(), connection);
            // A text without the word VIEW cannot be a CREATE VIEW statement, so it is treated
            // like an unreadable one, and a comment line takes its place that leaves the script
            // runnable.
            if (!text.trimmed().toUpper().contains(QLatin1String("VIEW")))
                text.clear();
        }
        scripts.append(text.isEmpty() ? QStringLiteral("-- ") + table->GetQualifiedName()
                                            + QStringLiteral(" is a view: its CREATE VIEW statement could not be read "
                                                             "from the database, so it is left out.\r\n")
                                      : text);
    }
    return scripts.join(QStringLiteral("\n\n\n"));
}

// Describes the selected tables as plain text for diagnosis: fields, keys, relations and whether
// each exists in the database. An empty selection gives the opening line alone.
QString TERDiagram::DumpState() const
{
    QString t = QStringLiteral("--------------   E/R DIAGRAM STATE DUMP STARTED ---------------") + kCrLf;
    for (const TSelectedTable &s : m_selection) {
        const TDBTable *table = s.box->GetTable();
        const TDBTableHolder *h = table->holder;
        t += QString(kCrLf).repeated(5) + QStringLiteral("Table name: ") + table->GetQualifiedName() + kCrLf;
        t += QStringLiteral("------------------------------------------------") + kCrLf;
        t += QStringLiteral("Total fields: %1").arg(h->fields ? h->fields->size() : 0) + kCrLf + QStringLiteral("Fields are:") + kCrLf;
        if (h->fields) {
            for (const TDBFields *f : *h->fields)
                t += QStringLiteral("\t") + f->Name + QStringLiteral("\t") + f->GetTypeText(connection) + QStringLiteral(" - ")
                     + Status(f->onlyInModel) + kCrLf;
        }
        t += QString(kCrLf) + QStringLiteral("------ PRIMARY KEYS -------") + kCrLf;
        if (h->pkFields) {
            t += QStringLiteral("Total fields in primary key list is %1").arg(h->pkFields->size()) + kCrLf
                 + QStringLiteral("Fields are:") + kCrLf;
            for (const TPKField *k : *h->pkFields)
                t += QStringLiteral("\t") + k->fieldName + QStringLiteral(", pkName = ") + k->pkName + QStringLiteral(", ")
                     + Status(k->onlyInModel) + kCrLf;
        } else {
            t += QString(kCrLf) + QStringLiteral("There are no Primary keys in this table. PKFieldList is NULL");
        }
        t += QString(kCrLf) + QStringLiteral("------ FOREIGN KEYS -------") + kCrLf;
        if (h->fkFields) {
            t += QStringLiteral("Total fields in foreign key list is %1").arg(h->fkFields->size()) + kCrLf
                 + QStringLiteral("Fields are:") + kCrLf;
            for (const TFKField *f : *h->fkFields)
                t += QStringLiteral("\t") + f->fkFieldName + QStringLiteral(" references ") + f->tableName + QStringLiteral("(")
                     + f->fieldName + QStringLiteral(")") + Status(f->onlyInModel) + kCrLf;
        } else {
            t += QString(kCrLf) + QStringLiteral("There are no foreign keys in this table. FKFieldList is NULL");
        }
        t += QString(kCrLf) + kCrLf + QStringLiteral("------ RELATIONSHIPS -------") + kCrLf;
        t += QStringLiteral("There are %1 relationships in this table").arg(s.box->GetRelations().size()) + kCrLf;
        // Numbers the relations of this table from 1; an end without a key entry shows empty
        // brackets.
        int n = 0;
        for (const TRelationLineCollection *r : s.box->GetRelations()) {
            t += QStringLiteral("Relation # %1: Parent field = ").arg(++n) + r->GetParentRect()->GetTable()->GetQualifiedName()
                 + QStringLiteral("(") + (r->GetPrimaryKey() ? r->GetPrimaryKey()->fieldName : QString())
                 + QStringLiteral(") <--> Child field = ") + r->GetChildRect()->GetTable()->GetQualifiedName() + QStringLiteral("(")
                 + (r->GetForeignKey() ? r->GetForeignKey()->fkFieldName : QString()) + QStringLiteral(")") + kCrLf;
        }
        t += QString(kCrLf) + kCrLf + QStringLiteral("------ Orphan tables -------") + kCrLf;
        // The orphan list belongs to the whole diagram, so the same list is repeated below each
        // selected table.
        t += QStringLiteral("There are %1 tables in orphan list").arg(m_orphans.GetCount()) + kCrLf;
        for (const TOrphan *o : m_orphans.Orphans()) {
            t += QStringLiteral("Following table(s) depend on ") + o->GetName() + QStringLiteral(" --> ");
            for (const TTableRect *d : o->GetDependents())
                t += d->GetTable()->GetQualifiedName() + QStringLiteral(", ");
            t += kCrLf;
        }
    }
    return t;
}

// ---- file ----------------------------------------------------------------------

TDiagramFileHeader TERDiagram::Header() const
{
    TDiagramFileHeader h;
    h.background = background;
    // Data source and user are saved so that Open can let its caller compare them before the
    // tables are read. The version is not set here and keeps the header's default.
    h.dataSource = ConnectionKey(connection);
    h.user = ConnectionUser(connection);
    h.showKeyMarks = showKeyMarks;
    h.showDataTypes = showDataTypes;
    h.showFieldNames = showFieldNames;
    h.zoomStep = zoomStep;
    h.zoom = zoom;
    return h;
}

// Writes the whole file content and returns the sum of the sizes the write functions report. The
// order is the format: most tags are skipped unchecked on reading, so a value moved or added here
// needs the same change in Open or ReadBody.
int TERDiagram::Write(QIODevice &device) const
{
    const TDiagramFileHeader h = Header();
    int bytes = WriteDoubleToFile(device, h.version);
    bytes += WriteInt32ToFile(device, 100) + WriteUInt32ToFile(device, h.background);
    bytes += WriteInt32ToFile(device, 101) + WriteStringToFile(device, h.dataSource);
    bytes += WriteInt32ToFile(device, 102) + WriteStringToFile(device, h.user);
    bytes += WriteInt32ToFile(device, 103) + WriteBoolToFile(device, h.showKeyMarks);
    bytes += WriteInt32ToFile(device, 104) + WriteBoolToFile(device, h.showDataTypes);
    bytes += WriteInt32ToFile(device, 105) + WriteBoolToFile(device, h.showFieldNames);
    bytes += WriteInt32ToFile(device, 106) + WriteInt32ToFile(device, h.zoomStep);
    bytes += WriteInt32ToFile(device, 107) + WriteDoubleToFile(device, static_cast<double>(h.zoom));
    // 120 is the tag that ReadBody does check before it trusts the table count.
    bytes += WriteInt32ToFile(device, 108) + WriteInt32ToFile(device, 120)
             + WriteInt32ToFile(device, static_cast<qint32>(m_boxes.size()));
    // Boxes are written from back to front, so the stacking order survives, and ahead of the
    // relations, which refer to them by name.
    for (const TTableRect *box : m_boxes)
        bytes += box->Write(device);
    bytes += WriteInt32ToFile(device, 109) + WriteInt32ToFile(device, 550)
             + WriteInt32ToFile(device, static_cast<qint32>(m_relations.size()));
    for (const TRelationLineCollection *r : m_relations) {
        bytes += WriteInt32ToFile(device, 551) + WriteStringToFile(device, r->GetParentRect()->GetTable()->GetQualifiedName());
        bytes += WriteInt32ToFile(device, 552) + WriteStringToFile(device, r->GetChildRect()->GetTable()->GetQualifiedName());
        bytes += r->Write(device);
    }
    // Which relations exist only in the diagram: the catalog copies above do
    // not carry that mark, and without it a relation drawn by hand would come
    // back as one of the database. Readers that stop after the relations
    // never see this section; a file without it reads as before, and a
    // diagram of database relations alone is written without it.
    QList<qint32> kinds;
    bool anyLocal = false;
    for (const TRelationLineCollection *r : m_relations) {
        // A database key with a hand-drawn foreign key gives 2, two hand-drawn entries give 3, and
        // a pure database relation gives 0. Zeros are kept, because the reader matches the kinds
        // to the relations by position.
        kinds.append((r->GetPrimaryKey() && r->GetPrimaryKey()->onlyInModel ? kKeyOnlyInModel : 0)
                     | (r->GetForeignKey() && r->GetForeignKey()->onlyInModel ? kForeignKeyOnlyInModel : 0));
        anyLocal = anyLocal || kinds.last() != 0;
    }
    if (!anyLocal)
        return bytes;
    bytes += WriteInt32ToFile(device, kTagRelationKinds) + WriteInt32ToFile(device, static_cast<qint32>(kinds.size()));
    for (const qint32 kind : kinds)
        bytes += WriteInt32ToFile(device, kind);
    return bytes;
}

bool TERDiagram::Save(const QString &path, qint64 *bytes, QString *error) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Could not save the diagram to %1: %2").arg(path, file.errorString());
        return false;
    }
    const int written = Write(file);
    // Every byte must have reached the disk before the old file goes: a
    // failed flush (a full disk) is not seen by the commit itself.
    const bool flushed = file.flush();
    // Write just adds up reported sizes, so the file position is held against the sum to catch a
    // short write. On failure the temporary file is dropped and the old diagram stays.
    if (written < 0 || !flushed || file.pos() != written || file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("Could not save the diagram to %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = QStringLiteral("Could not save the diagram to %1: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = written;
    return true;
}

// Reads tables, relations and relation kinds in the order Write puts them, and throws on a damaged
// file. It fills this object directly, so Open calls it on a spare diagram that can be thrown away
// half read.
void TERDiagram::ReadBody(QIODevice &device, int *bytes, QStringList *skipped)
{
    SkipTag(device, bytes);  // 108
    qint32 tag = 0, count = 0;
    ReadWhole(device, bytes, 4, tag, ReadInt32FromFile);
    if (tag != 120) {
        DebugLog(QStringLiteral("Expected TABLE_COUNT. But received a %1. Cannot continue with further parsing. An exception "
                                "will be raised.")
                     .arg(tag));
        throw TFileFormatError();
    }
    ReadWhole(device, bytes, 4, count, ReadInt32FromFile);
    // A negative count can come from a damaged file alone; the loop would pass over it silently,
    // so it is refused here.
    if (count < 0)
        throw TFileFormatError();
    for (qint32 i = 0; i < count; ++i) {
        auto *box = new TTableRect(connection, 100, 100);
        // Appended before it is read, so that the diagram already owns the box and frees it if
        // reading throws.
        m_boxes.append(box);
        *bytes += box->Read(device);
    }
    SkipTag(device, bytes);  // 109
    SkipTag(device, bytes);  // 550
    ReadWhole(device, bytes, 4, count, ReadInt32FromFile);
    if (count < 0)
        throw TFileFormatError();
    // The relations as the file lists them, null where one was left out.
    QList<TRelationLineCollection *> listed;
    for (qint32 i = 0; i < count; ++i) {
        // A place is kept even for a relation that gets left out, because the kinds section has
        // one number for each relation listed in the file.
        listed.append(nullptr);
        QString parentName, childName;
        SkipTag(device, bytes);
        ReadWhole(device, bytes, -1, parentName, ReadStringFromFile);
        SkipTag(device, bytes);
        ReadWhole(device, bytes, -1, childName, ReadStringFromFile);
        TTableRect *parent = FindTableByName(parentName);
        TTableRect *child = FindTableByName(childName);
        if (!parent || !child) {
            DebugLog(QStringLiteral("ERROR: Inside TfrmERDiagram::ReadLineCollection. Either the parent or child table is NULL"));
            *bytes += TRelationLineCollection::Skip(device);
            // The relation's own data had to be skipped above, although no line is made of it;
            // otherwise the next relation would be read from the wrong place.
            continue;
        }
        TRelationLineCollection *relation = nullptr;
        try {
            relation = new TRelationLineCollection(parent, child);
        } catch (const TFileFormatError &) {
            // Must come before the general handler: a broken file ends the reading, while keys
            // that merely do not match cost just this one relation.
            throw;
        } catch (const std::exception &) {
            // The keys no longer link: the relation is left out, the rest read.
            skipped->append(parentName + QStringLiteral(" -> ") + childName);
            *bytes += TRelationLineCollection::Skip(device);
            continue;
        }
        // Owned by the diagram before its data is read, for the same reason as with the boxes.
        m_relations.append(relation);
        listed.last() = relation;
        *bytes += relation->Read(device);
    }
    ReadRelationKinds(device, bytes, listed);
}

void TERDiagram::ReadRelationKinds(QIODevice &device, int *bytes, const QList<TRelationLineCollection *> &listed)
{
    // Files written before the section existed end after the relations.
    qint32 tag = 0, count = 0;
    // A missing section or another tag is no error; the relations then keep the marks they have.
    if (device.atEnd() || ReadInt32FromFile(device, tag) != 4 || tag != kTagRelationKinds)
        return;
    *bytes += 4;
    ReadWhole(device, bytes, 4, count, ReadInt32FromFile);
    // The count includes relations that were left out. If it differs, the numbers could not be
    // assigned by position, so the file counts as damaged.
    if (count != listed.size())
        throw TFileFormatError();
    for (TRelationLineCollection *relation : listed) {
        qint32 kind = 0;
        // Read before the null test, so that a left-out relation still uses up its number and the
        // next ones stay aligned.
        ReadWhole(device, bytes, 4, kind, ReadInt32FromFile);
        if (!relation)
            continue;
        // Each bit sets or clears its mark: a kind of 2 makes the key a database one and the
        // foreign key a hand-drawn one.
        if (TPKField *key = relation->GetPrimaryKey())
            key->onlyInModel = kind & kKeyOnlyInModel;
        if (TFKField *fk = relation->GetForeignKey())
            fk->onlyInModel = kind & kForeignKeyOnlyInModel;
    }
}

void TERDiagram::RebuildOrphans()
{
    // The orphan list is not stored in the file. It follows from the foreign keys whose parent has
    // no box here, so it is worked out again after loading.
    m_orphans.Clear();
    for (TTableRect *box : m_boxes) {
        const TDBTableHolder *h = box->GetTable()->holder;
        if (!h->fkFields)
            continue;
        for (const TFKField *fk : *h->fkFields) {
            if (!FindTable(fk->tableOwner, fk->tableName))
                m_orphans.Add(QualifyName(fk->tableOwner, fk->tableName), box);
        }
    }
}

void TERDiagram::TakeContent(TERDiagram &other)
{
    ClearContent();
    // The exchange leaves the other diagram with empty lists, so its destructor does not free the
    // boxes and relations that now belong here.
    m_boxes = std::exchange(other.m_boxes, {});
    m_relations = std::exchange(other.m_relations, {});
    m_addRelation = false;
    RebuildOrphans();
}

// Replaces the diagram with the file's content. A false return leaves the present diagram as it
// was, since nothing is assigned to it until the whole file has been read. An empty `error`
// together with false means that `check` refused the data source or user, not that the file is
// bad.
bool TERDiagram::Open(const QString &path, const ConnectionCheck &check, qint64 *bytes, QString *error,
                      QStringList *skipped)
{
    *bytes = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Unable to read file ") + path;
        return false;
    }
    int count = 0;
    TDiagramFileHeader h;
    try {
        ReadWhole(file, &count, 8, h.version, ReadDoubleFromFile);
        // The tests go from coarse to fine: 3.75 is no diagram version at all, 3.8 is too new and
        // 3.6 too old, and each gets its own message.
        if (!PlausibleVersion(h.version)) {
            *error = QStringLiteral("The file %1 is not an E/R diagram file.").arg(QFileInfo(path).fileName());
            return false;
        }
        if (h.version > 3.7) {
            *error = QStringLiteral("The file version of this .QER file is incompatible with this version of Tabrix.");
            return false;
        }
        if (h.version < 3.7) {
            *error = QStringLiteral("This file is either corrupted or is was created with the BETA version of Tabrix, which is not compatible");
            return false;
        }
        // From here on the values follow in the order Write uses; the tags between them are
        // skipped without a check.
        SkipTag(file, &count);
        ReadWhole(file, &count, 4, h.background, ReadUInt32FromFile);
        SkipTag(file, &count);
        ReadWhole(file, &count, -1, h.dataSource, ReadStringFromFile);
        SkipTag(file, &count);
        ReadWhole(file, &count, -1, h.user, ReadStringFromFile);
        SkipTag(file, &count);
        ReadWhole(file, &count, 4, h.showKeyMarks, ReadBoolFromFile);
        SkipTag(file, &count);
        ReadWhole(file, &count, 4, h.showDataTypes, ReadBoolFromFile);
        SkipTag(file, &count);
        ReadWhole(file, &count, 4, h.showFieldNames, ReadBoolFromFile);
        SkipTag(file, &count);
        ReadWhole(file, &count, 4, h.zoomStep, ReadInt32FromFile);
        SkipTag(file, &count);
        double zoomFactor = 1;
        ReadWhole(file, &count, 8, zoomFactor, ReadDoubleFromFile);
        // Stored as a double but kept as a float, so it is narrowed here.
        h.zoom = static_cast<float>(zoomFactor);
    } catch (const std::exception &e) {
        *bytes = count;
        *error = QString::fromUtf8(e.what());
        return false;
    }
    // Asked as soon as the header is known, so that a refusal costs no reading of tables. Without
    // a check function the file is accepted.
    if (check && !check(h.dataSource, h.user)) {
        *bytes = count;
        *error = QString();
        return false;
    }
    // Takes the tables and relations while they are read. If reading throws, its destructor frees
    // what was built so far.
    TERDiagram fresh(connection, plugin);
    QStringList notLinked;
    try {
        fresh.ReadBody(file, &count, &notLinked);
    } catch (const std::exception &e) {
        *bytes = count;
        *error = QString::fromUtf8(e.what());
        return false;
    }
    // Nothing below can fail on the file any more, so the old content goes now and the header's
    // settings follow.
    TakeContent(fresh);
    background = h.background;
    showKeyMarks = h.showKeyMarks;
    showDataTypes = h.showDataTypes;
    showFieldNames = h.showFieldNames;
    zoomStep = h.zoomStep;
    zoom = h.zoom;
    *bytes = count;
    *skipped = notLinked;
    return true;
}
