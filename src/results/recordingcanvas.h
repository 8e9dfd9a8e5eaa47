#pragma once
#include "results/pagecanvas.h"

#include <QList>

// A canvas that keeps every drawing call, page by page, with fixed text
// measures: a line is `points` × 1000 / 72 high and every character half as
// wide. Layouts are checked against it without a printer or fonts.
class TRecordingCanvas : public IPageCanvas
{
public:
    enum class Kind { Text, Wrapped, Rectangle, Line };
    struct Op {
        Kind kind = Kind::Text;
        int page = 1;
        QRect rect;          // text: its top-left corner and extent
        QString text;
        TPrintFont font;
        quint32 fontColor = 0;
        quint32 brushColor = 0;
        quint32 penColor = 0;
        int penWidth = 1;
    };

    explicit TRecordingCanvas(int pageWidth = 8500, int pageHeight = 11000);

    const QList<Op> &Ops() const { return m_ops; }
    int PageCount() const { return m_page; }
    // Texts drawn (one-line and wrapped) on `page` (0: every page), in order.
    QStringList Texts(int page = 0) const;
    // The first text op whose text equals `text`; null when none.
    const Op *FindText(const QString &text, int page = 0) const;
    // Makes NewPage fail once the page count reaches `page` (0: never).
    void FailOnPage(int page) { m_failOnPage = page; }

    static int LineHeight(int points) { return points * 1000 / 72; }
    static int CharWidth(int points) { return points * 1000 / 144; }

    // IPageCanvas
    int PageWidth() const override { return m_width; }
    int PageHeight() const override { return m_height; }
    void SetFont(const TPrintFont &font) override { m_font = font; }
    TPrintFont Font() const override { return m_font; }
    void SetFontColor(quint32 rgb) override { m_fontColor = rgb; }
    quint32 FontColor() const override { return m_fontColor; }
    void SetBrushColor(quint32 rgb) override { m_brush = rgb; }
    quint32 BrushColor() const override { return m_brush; }
    void SetPenColor(quint32 rgb) override { m_pen = rgb; }
    quint32 PenColor() const override { return m_pen; }
    void SetPenWidth(int width) override { m_penWidth = width; }
    int PenWidth() const override { return m_penWidth; }
    QSize TextExtent(const QString &text) override;
    QRect MeasureWrapped(const QRect &rect, const QString &text) override;
    void TextOut(int x, int y, const QString &text) override;
    void DrawWrapped(const QRect &rect, const QString &text) override;
    // Cut to whole characters of the fixed width, the last one an ellipsis.
    QString ElidedText(const QString &text, int width) override;
    void Rectangle(const QRect &rect) override;
    void Line(int x1, int y1, int x2, int y2) override;
    bool NewPage() override;
    int PageNumber() const override { return m_page; }
    bool IsOk() const override { return m_ok; }

private:
    QStringList WrapLines(const QString &text, int width) const;
    void Record(Kind kind, const QRect &rect, const QString &text);

    int m_width;
    int m_height;
    int m_page = 1;
    int m_failOnPage = 0;
    bool m_ok = true;
    TPrintFont m_font;
    quint32 m_fontColor = PrintColors::Black;
    quint32 m_brush = PrintColors::White;
    quint32 m_pen = PrintColors::Black;
    int m_penWidth = 1;
    QList<Op> m_ops;
};
