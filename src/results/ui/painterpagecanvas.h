#pragma once
#include "results/pagecanvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>
#include <memory>
#include <optional>

class TSafeFile;

class QPrinter;

// Pages on a printer (or into PDF): the painter works in thousandths of an
// inch from the paper's corner (full-page mode, scaled by the printer's
// dots per inch); a font of P points gets the pixel size round(P × 1000 / 72).
class TPainterPageCanvas : public IPageCanvas
{
public:
    explicit TPainterPageCanvas(QPrinter *printer);
    ~TPainterPageCanvas() override;
    TPainterPageCanvas(const TPainterPageCanvas &) = delete;
    TPainterPageCanvas &operator=(const TPainterPageCanvas &) = delete;

    // Begins the document; false, with Error() set, when the printer cannot.
    bool Begin();
    // Ends the document; false when the printer failed on the way. A PDF is
    // written beside the file named and takes its place only when the job
    // ends whole: a failed or stopped job leaves an old file as it was.
    bool End();
    // Stops the job (the printer drops it; a partial PDF is removed).
    void Abort();

    QString Error() const { return m_error; }
    // The printer's name or the PDF file written.
    QString TargetName() const;
    // The job writes a PDF file.
    bool ToFile() const;

    // IPageCanvas
    int PageWidth() const override { return m_pageWidth; }
    int PageHeight() const override { return m_pageHeight; }
    void SetFont(const TPrintFont &font) override;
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
    void Rectangle(const QRect &rect) override;
    void Line(int x1, int y1, int x2, int y2) override;
    bool NewPage() override;
    int PageNumber() const override { return m_page; }
    bool IsOk() const override { return m_ok && m_begun; }

    QString ElidedText(const QString &text, int width) override;

    static QFont ToQFont(const TPrintFont &font);
    // The lines DrawWrapped draws for `text` in `rect`: broken at words (a
    // word wider than the box where it must, so nothing runs off its right
    // edge), as many as the box's height holds (at least one); when lines
    // are left over, the last one shown ends in an ellipsis.
    QStringList FittedLines(const QRect &rect, const QString &text) const;

private:
    void Fail(const QString &reason);
    // Drops the PDF written so far, or puts the whole one in place.
    void RemovePartialFile();
    bool PutFileInPlace();
    void UseTextPen();
    // Every line of `text` wrapped to `width` (see FittedLines), as the
    // stretch of `text` it shows.
    struct TextLine {
        qsizetype start, length;
    };
    QList<TextLine> WrappedLines(const QString &text, int width) const;

    QPrinter *m_printer;
    std::unique_ptr<TSafeFile> m_pdf;
    QPainter m_painter;
    QFont m_qfont;
    std::optional<QFontMetrics> m_metrics;
    TPrintFont m_font;
    quint32 m_fontColor = PrintColors::Black;
    quint32 m_brush = PrintColors::White;
    quint32 m_pen = PrintColors::Black;
    int m_penWidth = 1;
    int m_pageWidth = 8500;
    int m_pageHeight = 11000;
    int m_page = 1;
    bool m_begun = false;
    bool m_ok = true;
    QString m_error;
};
