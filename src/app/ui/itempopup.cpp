/*
 * Points a view at the item under a right-click before its pop-up menu acts, and keeps an existing
 * multiple selection when the click falls inside it.
 */
#include "app/ui/itempopup.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

bool SelectItemUnderMouse(QAbstractItemView *view, const QPoint &at)
{
    if (!view || !view->model())
        return false;
    const QModelIndex index = view->indexAt(at);
    if (!index.isValid())
        return false;
    QItemSelectionModel *selection = view->selectionModel();
    if (selection && selection->isSelected(index)) {
        // NoUpdate moves only the current item; the selected range stays selected.
        if (view->currentIndex() != index)
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        return true;
    }
    // With SelectRows, a click on one cell selects its whole row and replaces the old selection.
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (view->selectionBehavior() == QAbstractItemView::SelectRows)
        flags |= QItemSelectionModel::Rows;
    else if (view->selectionBehavior() == QAbstractItemView::SelectColumns)
        flags |= QItemSelectionModel::Columns;
    if (selection && view->selectionMode() != QAbstractItemView::NoSelection)
        selection->setCurrentIndex(index, flags);
    else
        view->setCurrentIndex(index);
    return true;
}
