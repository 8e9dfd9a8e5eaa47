/*
 * Lets the user tick columns in a table box and drag a column onto another box's column to make a
 * relation. A drag carries the address of its source list; the receiving list looks that address
 * up among the builder's boxes, and the box owning the target then hands both fields and line ends
 * to the builder. Ticks go straight into the box record, which the builder shares. Message 3032
 * follows a tick, a completed drop or a close, and message 3030 follows a change to the relation
 * lines.
 */
#include "design/ui/frmtable.h"

#include "app/windowmessage.h"
#include "design/querybuilder.h"
#include "design/ui/frmwizard.h"

#include <QCloseEvent>
#include <QDrag>
#include <QMdiArea>
#include <QMimeData>
#include <QScrollBar>

TColumnList::TColumnList(TfrmTable *box) : QListWidget(box), m_box(box)
{
    setObjectName(QStringLiteral("lstMain"));
    setDragEnabled(true);
    setAcceptDrops(true);
    // Drag events of a scroll area arrive at its viewport, so the viewport has to accept drops as
    // well.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QString TColumnList::MimeType() { return QStringLiteral("application/x-tabrix-query-column"); }

// The base class is not called, so no list item is moved or removed, whichever action the drag
// ends with.
void TColumnList::startDrag(Qt::DropActions)
{
    QListWidgetItem *item = currentItem();
    if (!item)
        return;
    auto *data = new QMimeData;
    // The source list's address, checked against the builder's own boxes on drop.
    data->setData(MimeType(), QByteArray::number(reinterpret_cast<quintptr>(this)));
    data->setText(item->text());
    // The drag takes ownership of the MIME data, so neither object is deleted here.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::LinkAction | Qt::CopyAction, Qt::LinkAction);
}

TColumnList *TColumnList::SourceOf(const QMimeData *data) const
{
    if (!data || !data->hasFormat(MimeType()))
        return nullptr;
    // The number is compared with known lists and never turned back into a pointer. Text that is
    // no number gives 0, which matches no list.
    const quintptr address = data->data(MimeType()).toULongLong();
    for (TfrmTable *box : m_box->Wizard()->Boxes()) {
        auto *list = static_cast<TColumnList *>(box->List());
        if (reinterpret_cast<quintptr>(list) == address)
            return list == this ? nullptr : list;
    }
    return nullptr;
}

bool TColumnList::AcceptsDrag(const QMimeData *data, const QPoint &point) const
{
    // Only over an item, and never from this list itself.
    return SourceOf(data) && itemAt(point);
}

bool TColumnList::HandleDrop(const QMimeData *data, const QPoint &point)
{
    TColumnList *source = SourceOf(data);
    if (!source || !m_box->LinkByDrop(source, point))
        return false;
    SendWindowMessage(m_box->Wizard(), 3032);
    return true;
}

// Entering needs only a valid source, not an item under the pointer. Refusing here would stop the
// move events that do check the point, even if the pointer later reached an item.
void TColumnList::dragEnterEvent(QDragEnterEvent *event)
{
    if (SourceOf(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TColumnList::dragMoveEvent(QDragMoveEvent *event)
{
    if (AcceptsDrag(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TColumnList::dropEvent(QDropEvent *event)
{
    if (HandleDrop(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

TfrmTable::TfrmTable(TfrmWizard *wizard, TQueryTableBox *box)
    : QMdiSubWindow(nullptr, Qt::SubWindow | Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                 | Qt::WindowCloseButtonHint),
      m_wizard(wizard), m_box(box)
{
    setObjectName(QStringLiteral("frmTable"));
    // Closing hides the box; it stays with the builder until the builder goes.
    setAttribute(Qt::WA_DeleteOnClose, false);
    lstMain = new TColumnList(this);
    setWidget(lstMain);
    resize(147, 108 + 24);
    // The signal also fires for changes made by code, hence the `m_loading` test. The row serves
    // directly as the column index in the box record.
    connect(lstMain, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (m_loading)
            return;
        m_box->SetChecked(lstMain->row(item), item->checkState() == Qt::Checked);
        SendWindowMessage(m_wizard, 3032);
    });
    connect(lstMain->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateRelationPoints(); });
}

// `Checked` may be shorter than `Columns`: with five columns and three marks, rows 3 and 4 start
// unticked.
void TfrmTable::LoadColumns()
{
    m_loading = true;
    lstMain->clear();
    for (int i = 0; i < m_box->Columns.size(); ++i) {
        auto *item = new QListWidgetItem(m_box->Columns.at(i), lstMain);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
        item->setCheckState(i < m_box->Checked.size() && m_box->Checked.at(i) ? Qt::Checked : Qt::Unchecked);
    }
    m_loading = false;
}

int TfrmTable::TitleHeight() const
{
    // Taken from the geometry: the list's top inside the box.
    return widget() ? widget()->geometry().top() : 0;
}

// Only y carries a position, x is 0. An item centre at 40 in the viewport, a viewport 24 below the
// box top and a box at 100 give 164. The first of equal names counts, and `point` is untouched on
// false.
bool TfrmTable::ItemPoint(const QString &column, QPoint *point) const
{
    const auto found = lstMain->findItems(column, Qt::MatchExactly);
    if (found.isEmpty() || !mdiArea())
        return false;
    const QRect rect = lstMain->visualItemRect(found.first());
    const QPoint inList(0, rect.top() + rect.height() / 2);
    const int y = lstMain->viewport()->mapTo(this, inList).y() + geometry().top();
    *point = QPoint(0, y);
    return true;
}

void TfrmTable::UpdateRelationPoints()
{
    if (!mdiArea())
        return;
    const QRect box = geometry(); // in the table area's viewport
    const int h = TitleHeight();
    for (TRelation *relation : m_box->Relations) {
        const bool isLeft = relation->LeftTable == m_box;
        QPoint item;
        // A column not listed keeps this height just below the title. With a top of 100, a height
        // of 132 and a title of 24, an item at 260 ends at 227 and one at 110 at 119.
        int y = box.top() + h;
        if (ItemPoint(isLeft ? relation->LeftField : relation->RightField, &item))
            y = item.y();
        // An item scrolled out of view pins the end inside the box.
        if (y > box.top() + box.height())
            y = box.top() + box.height() - 5;
        else if (y < box.top() + h)
            y = box.top() + h - 5;
        const QPoint right(box.left() + box.width() + 2, y);
        const QPoint left(box.left() - 2, y);
        const QPoint other = isLeft ? relation->RightPoint : relation->LeftPoint;
        const auto distance = [&](const QPoint &p) {
            const qint64 dx = p.x() - other.x();
            const qint64 dy = p.y() - other.y();
            return dx * dx + dy * dy;
        };
        // The side nearer to the relation's other end wins, and on a tie the right one.
        const QPoint chosen = distance(left) < distance(right) ? left : right;
        if (isLeft)
            relation->LeftPoint = chosen;
        else
            relation->RightPoint = chosen;
    }
    SendWindowMessage(m_wizard, 3030);
}

bool TfrmTable::LinkByDrop(TColumnList *source, const QPoint &point)
{
    QListWidgetItem *target = lstMain->itemAt(point);
    auto *sourceBox = qobject_cast<TfrmTable *>(source ? source->parentWidget() : nullptr);
    for (QWidget *w = source; w && !sourceBox; w = w->parentWidget())
        sourceBox = qobject_cast<TfrmTable *>(w);
    if (!target || !sourceBox || sourceBox == this || !source->currentItem())
        return false;
    const QRect s = sourceBox->geometry();
    const QRect t = geometry();
    int sourceX = 0;
    int targetX = 0;
    // The centres decide which edges face each other. A source at 10 with width 147 and a target
    // at 300 give 159 and 298; equal centres take the other branch.
    if (s.left() + s.width() / 2 < t.left() + t.width() / 2) {
        sourceX = s.left() + s.width() + 2;
        targetX = t.left() - 2;
    } else {
        sourceX = s.left() - 2;
        targetX = t.left() + t.width() + 2;
    }
    const QString sourceField = source->currentItem()->text();
    const QString targetField = target->text();
    QPoint sourcePoint;
    QPoint targetPoint;
    sourceBox->ItemPoint(sourceField, &sourcePoint);
    ItemPoint(targetField, &targetPoint);
    m_wizard->AddRelation(QPoint(sourceX, sourcePoint.y()), QPoint(targetX, targetPoint.y()), sourceField, targetField,
                          sourceBox->Box(), m_box);
    SendWindowMessage(m_wizard, 3030);
    return true;
}

void TfrmTable::closeEvent(QCloseEvent *event)
{
    // The box is hidden, not freed: it keeps its place in the builder.
    m_wizard->CloseBox(this);
    // The base handler is not called; accepting makes Qt hide the window, since delete on close is
    // off.
    event->accept();
    SendWindowMessage(m_wizard, 3032);
    SendWindowMessage(m_wizard, 3030);
}

void TfrmTable::moveEvent(QMoveEvent *event)
{
    QMdiSubWindow::moveEvent(event);
    UpdateRelationPoints();
}

void TfrmTable::resizeEvent(QResizeEvent *event)
{
    QMdiSubWindow::resizeEvent(event);
    UpdateRelationPoints();
}
