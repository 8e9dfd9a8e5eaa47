#pragma once

class QAbstractItemView;
class QPoint;

// Makes the item under `at` (a point of the view's viewport) the view's
// current item before a pop-up menu opens there, so that the menu acts on
// what was right-clicked whatever had the focus or the selection before. An
// item that is already part of the selection keeps the selection as it is
// (a right-click into a selected range copies or exports that range); a point
// off the items changes nothing. Returns true when an item lies under `at`.
bool SelectItemUnderMouse(QAbstractItemView *view, const QPoint &at);
