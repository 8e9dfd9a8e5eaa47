/*
 * Places text and rectangles on a canvas from edge coordinates, where right and bottom lie just
 * outside the area.
 */
#include "results/pagecanvas.h"

QRect MeasureTextRect(IPageCanvas &canvas, const QRect &rect, const QString &text)
{
    return canvas.MeasureWrapped(rect, text);
}

void DrawTextInRect(IPageCanvas &canvas, int left, int top, int right, int bottom, int hAlign, int vAlign,
                    const QString &text, bool wrap)
{
    if (wrap) {
        // QRect counts its bottom-right corner as inside, so subtracting 1 gives a width of right
        // - left.
        canvas.DrawWrapped(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)), text);
        return;
    }
    // Measured in the canvas's current font, which must therefore be set before the call.
    const QSize extent = canvas.TextExtent(text);
    int dx;
    if (hAlign == 2)
        dx = (right - left) / 2 - extent.width() / 2;
    else if (hAlign == 1)
        dx = right - extent.width() - left;
    else
        dx = left / 100;
    int dy;
    if (vAlign == 1)
        dy = (bottom - top) / 2 - extent.height() / 2;
    else if (vAlign == 2)
        dy = bottom - extent.height() - top;
    else
        dy = top / 100;
    canvas.TextOut(left + dx, top + dy, text);
}

void DrawRectangle(IPageCanvas &canvas, int left, int top, int right, int bottom)
{
    canvas.Rectangle(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}
