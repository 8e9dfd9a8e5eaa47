#pragma once
#include <QRect>
#include <QSize>
#include <QString>

// Printed pages are laid out in thousandths of an inch, x to the right and y
// downward from the paper's top-left corner. Layouts draw through this small
// canvas: a painter canvas puts the pages on a printer or into PDF, a
// recording canvas keeps what was drawn for tests to inspect.

namespace PrintColors {
constexpr quint32 Black = 0x000000;
constexpr quint32 White = 0xFFFFFF;
constexpr quint32 Silver = 0xC0C0C0;
}

struct TPrintFont {
    QString family = QStringLiteral("Arial");
    int points = 8;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const TPrintFont &other) const = default;
};

class IPageCanvas
{
public:
    virtual ~IPageCanvas() = default;

    // The paper in thousandths of an inch.
    virtual int PageWidth() const = 0;
    virtual int PageHeight() const = 0;

    virtual void SetFont(const TPrintFont &font) = 0;
    virtual TPrintFont Font() const = 0;
    virtual void SetFontColor(quint32 rgb) = 0;
    virtual quint32 FontColor() const = 0;
    virtual void SetBrushColor(quint32 rgb) = 0;
    virtual quint32 BrushColor() const = 0;
    virtual void SetPenColor(quint32 rgb) = 0;
    virtual quint32 PenColor() const = 0;
    virtual void SetPenWidth(int width) = 0;
    virtual int PenWidth() const = 0;

    // Width and height of one line of text in the current font.
    virtual QSize TextExtent(const QString &text) = 0;
    // The text wrapped at words to the rectangle's width (line breaks start
    // new lines): the rectangle's left and top stay, its bottom becomes top +
    // the wrapped height; a text of one line narrows the right edge to it.
    virtual QRect MeasureWrapped(const QRect &rect, const QString &text) = 0;
    // One line with its top-left corner at (x, y), not clipped.
    virtual void TextOut(int x, int y, const QString &text) = 0;
    // The text wrapped inside the rectangle (at words; a word wider than the
    // rectangle where it must) and clipped to it; a text taller than the
    // rectangle ends its last line shown in an ellipsis.
    virtual void DrawWrapped(const QRect &rect, const QString &text) = 0;
    // One line of `text` within `width`: the text itself when it fits, else
    // cut with an ellipsis at its end.
    virtual QString ElidedText(const QString &text, int width) = 0;
    // A rectangle outlined with the pen and filled with the brush.
    virtual void Rectangle(const QRect &rect) = 0;
    virtual void Line(int x1, int y1, int x2, int y2) = 0;

    // Closes the page and starts the next; false when the device failed.
    virtual bool NewPage() = 0;
    // The page being drawn, from 1.
    virtual int PageNumber() const = 0;
    // False once the device failed (drawing then does nothing).
    virtual bool IsOk() const = 0;
};

// The wrapped extent of `text` in `rect` (see IPageCanvas::MeasureWrapped).
QRect MeasureTextRect(IPageCanvas &canvas, const QRect &rect, const QString &text);

// With `wrap`, the text wrapped inside the rectangle from its top-left corner
// (alignments ignored). Otherwise one line at (left + dx, top + dy), not
// clipped: hAlign 2 centres, 1 right-aligns, any other value gives
// dx = left / 100; vAlign 1 centres, 2 bottom-aligns, any other value gives
// dy = top / 100.
void DrawTextInRect(IPageCanvas &canvas, int left, int top, int right, int bottom, int hAlign, int vAlign,
                    const QString &text, bool wrap);

void DrawRectangle(IPageCanvas &canvas, int left, int top, int right, int bottom);
