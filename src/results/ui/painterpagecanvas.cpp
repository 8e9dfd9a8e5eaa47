/*
 * Draws pages through a QPainter on a QPrinter and measures text with the metrics of the current
 * font, which are ready from construction on. Drawing calls take effect only between Begin and
 * End, and only until the first failure; after that they do nothing and End returns false.
 * Measuring and drawing wrapped text share the same line breaking, so a box measured here holds
 * the lines drawn into it. For a PDF, the printer's output name points at a temporary file from
 * Begin until End or Abort.
 */
#include "results/ui/painterpagecanvas.h"

#include "app/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTextLayout>

#include <cmath>

namespace {
QColor color(quint32 rgb)
{
    // The top byte is forced to full opacity whatever the caller passes: 0x336699 becomes
    // 0xFF336699.
    return QColor::fromRgb(QRgb(rgb | 0xFF000000u));
}

QString normalised(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString copy = text;
    // Pairs go first. Replacing single carriage returns first would turn one "\r\n" into two line
    // breaks.
    copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    copy.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return copy;
}

constexpr QChar kEllipsis(0x2026);
} // namespace

TPainterPageCanvas::TPainterPageCanvas(QPrinter *printer)
    : m_printer(printer)
{
    // Fills m_metrics, which the measuring methods dereference without a check, even before Begin.
    SetFont(TPrintFont());
}

TPainterPageCanvas::~TPainterPageCanvas()
{
    // A document still open is ended, not dropped, so a PDF without failures still goes in place.
    // The printer must therefore outlive the canvas.
    if (m_begun)
        End();
}

QString TPainterPageCanvas::TargetName() const
{
    // While the PDF is being written the printer's own file name is the temporary one, so the
    // final name comes from m_pdf.
    if (m_printer->outputFormat() == QPrinter::PdfFormat)
        return m_pdf ? m_pdf->Target() : m_printer->outputFileName();
    const QString name = m_printer->printerName();
    return name.isEmpty() ? QStringLiteral("the printer") : name;
}

bool TPainterPageCanvas::ToFile() const
{
    return m_printer->outputFormat() == QPrinter::PdfFormat;
}

QFont TPainterPageCanvas::ToQFont(const TPrintFont &font)
{
    QFont f(font.family);
    // 12 points give round(166.67) = 167. The floor of 1 is there because QFont refuses a pixel
    // size of zero or less.
    f.setPixelSize(std::max(1, int(std::lround(font.points * 1000.0 / 72.0))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setKerning(false);
    return f;
}

void TPainterPageCanvas::SetFont(const TPrintFont &font)
{
    // The m_metrics test lets the constructor's call through, although its font equals the default
    // m_font.
    if (m_metrics && font == m_font)
        return;
    m_font = font;
    m_qfont = ToQFont(font);
    m_metrics.emplace(m_qfont);
    // A font set before Begin is only remembered here; Begin hands it to the painter.
    if (m_begun)
        m_painter.setFont(m_qfont);
}

bool TPainterPageCanvas::Begin()
{
    if (m_begun)
        return true;
    const bool toFile = m_printer->outputFormat() == QPrinter::PdfFormat;
    if (toFile) {
        // The PDF is written beside the file named and put in its place when
        // the document ends whole; an old file of that name stays until then.
        m_pdf = std::make_unique<TSafeFile>(m_printer->outputFileName());
        if (!m_pdf->Create(&m_error)) {
            m_pdf.reset();
            m_ok = false;
            return false;
        }
        // The output name has to change before the painter begins, because that is when the
        // printer opens its file.
        m_printer->setOutputFileName(m_pdf->TempPath());
    }
    m_printer->setFullPage(true);
    if (!m_painter.begin(m_printer)) {
        m_error = QStringLiteral("The printer could not start the document");
        m_ok = false;
        RemovePartialFile();
        return false;
    }
    m_begun = true;
    const int dpiX = std::max(m_printer->resolution(), 1);
    const int dpiY = dpiX;
    const QRect paper = m_printer->paperRect(QPrinter::DevicePixel).toRect();
    // A paper 5100 dots wide at 600 dpi gives 5100 * 1000 / 600 = 8500. The product is taken in 64
    // bits so that it cannot overflow an int.
    m_pageWidth = int(qint64(paper.width()) * 1000 / dpiX);
    m_pageHeight = int(qint64(paper.height()) * 1000 / dpiY);
    m_painter.resetTransform();
    // At 600 dpi one unit becomes 0.6 dots, so coordinates, pen widths and font pixel sizes all
    // count in thousandths of an inch.
    m_painter.scale(dpiX / 1000.0, dpiY / 1000.0);
    m_painter.setFont(m_qfont);
    m_page = 1;
    return true;
}

void TPainterPageCanvas::Fail(const QString &reason)
{
    // Only the first reason is kept, so a follow-up error cannot hide the one that began the
    // trouble.
    if (!m_ok)
        return;
    m_ok = false;
    m_error = reason;
}

void TPainterPageCanvas::RemovePartialFile()
{
    if (!m_pdf)
        return;
    // The printer gets its real file name back before m_pdf goes, since the name is read from it.
    // Releasing m_pdf without a commit drops the partial file.
    m_printer->setOutputFileName(m_pdf->Target());
    m_pdf.reset();
}

bool TPainterPageCanvas::PutFileInPlace()
{
    if (!m_pdf)
        return true;
    m_printer->setOutputFileName(m_pdf->Target());
    QString reason;
    const bool placed = m_pdf->Commit(&reason);
    m_pdf.reset();
    if (!placed)
        Fail(reason);
    return placed;
}

bool TPainterPageCanvas::End()
{
    if (!m_begun)
        return m_ok;
    m_begun = false;
    // The painter must end before the file is put in place, because ending it writes out the rest
    // of the PDF.
    const bool ended = m_painter.end();
    if (!ended || m_printer->printerState() == QPrinter::Error)
        Fail(QStringLiteral("The printer could not finish the document"));
    if (!m_ok)
        RemovePartialFile();
    else
        PutFileInPlace();
    // Read after the file step: a commit that fails there clears m_ok through Fail.
    return m_ok;
}

void TPainterPageCanvas::Abort()
{
    if (!m_begun)
        return;
    // The printer is told to abort while the job is still open; ending the painter first would
    // complete the document.
    m_printer->abort();
    m_begun = false;
    if (m_painter.isActive())
        m_painter.end();
    RemovePartialFile();
}

QSize TPainterPageCanvas::TextExtent(const QString &text)
{
    return QSize(m_metrics->horizontalAdvance(text), m_metrics->height());
}

QList<TPainterPageCanvas::TextLine> TPainterPageCanvas::WrappedLines(const QString &text, int width) const
{
    QList<TextLine> lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    qsizetype offset = 0;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, m_qfont);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            lines << TextLine{offset + line.textStart(), line.textLength()};
            any = true;
        }
        layout.endLayout();
        // A paragraph without a layout line still gets an empty entry, so a blank line keeps its
        // height and the result is never empty.
        if (!any)
            lines << TextLine{offset, 0};
        // The extra 1 steps over the line break that split removed: "ab\ncd" gives the stretches
        // (0, 2) and (3, 2).
        offset += paragraph.size() + 1;
    }
    return lines;
}

QStringList TPainterPageCanvas::FittedLines(const QRect &rect, const QString &source) const
{
    const QString text = normalised(source);
    if (!text.contains(QLatin1Char('\n')) && m_metrics->horizontalAdvance(text) <= rect.width())
        return {text};
    const QList<TextLine> wrapped = WrappedLines(text, rect.width());
    // The last line needs no leading below it, so one leading is added to the height. With height
    // 50, leading 4 and spacing 18, 54 / 18 gives 3 lines, where 50 / 18 would give 2.
    const int room = std::max(1, (rect.height() + m_metrics->leading()) / std::max(m_metrics->lineSpacing(), 1));
    QStringList lines;
    // Stops one short of the room, because the last place takes either the final line as it is or
    // the shortened rest.
    for (qsizetype i = 0; i < wrapped.size() && i < room - 1; ++i)
        lines << text.mid(wrapped.at(i).start, wrapped.at(i).length);
    if (wrapped.size() <= room) {
        if (wrapped.size() == room)
            lines << text.mid(wrapped.last().start, wrapped.last().length);
        return lines;
    }
    // The last line shown carries the rest of the text, cut with a mark.
    QString rest = text.mid(wrapped.at(room - 1).start);
    rest.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QString last = m_metrics->elidedText(rest, Qt::ElideRight, rect.width(), Qt::TextSingleLine);
    // Once joined with blanks, the rest can fit the width and come back without a mark. Adding one
    // and eliding again shows that lines were left over.
    if (!last.endsWith(kEllipsis))
        last = m_metrics->elidedText(rest + kEllipsis, Qt::ElideRight, rect.width(), Qt::TextSingleLine);
    if (!last.endsWith(kEllipsis))
        last += kEllipsis; // narrower than the ellipsis itself: the mark still shows
    lines << last;
    return lines;
}

QRect TPainterPageCanvas::MeasureWrapped(const QRect &rect, const QString &source)
{
    const QString text = normalised(source);
    if (!text.contains(QLatin1Char('\n'))) {
        const int advance = m_metrics->horizontalAdvance(text);
        if (advance <= rect.width())
            return QRect(rect.left(), rect.top(), advance, m_metrics->height());
    }
    // The height in `rect` is ignored and every line counts. Three lines at spacing 18 and leading
    // 4 give 50, from which FittedLines gets 3 lines again.
    const qsizetype lines = WrappedLines(text, rect.width()).size();
    return QRect(rect.left(), rect.top(), rect.width(),
                 int(lines) * m_metrics->lineSpacing() - m_metrics->leading());
}

void TPainterPageCanvas::UseTextPen()
{
    // Set before each text output, because Rectangle and Line leave their own pen on the painter.
    m_painter.setPen(color(m_fontColor));
}

void TPainterPageCanvas::TextOut(int x, int y, const QString &text)
{
    if (!IsOk())
        return;
    UseTextPen();
    // drawText places the baseline, while callers give the top of the text, hence the ascent.
    m_painter.drawText(QPoint(x, y + m_metrics->ascent()), normalised(text));
}

QString TPainterPageCanvas::ElidedText(const QString &text, int width)
{
    const QString line = normalised(text);
    if (m_metrics->horizontalAdvance(line) <= width)
        return line;
    const QString elided = m_metrics->elidedText(line, Qt::ElideRight, width, Qt::TextSingleLine);
    return elided.endsWith(kEllipsis) ? elided : QString(kEllipsis);
}

void TPainterPageCanvas::DrawWrapped(const QRect &rect, const QString &source)
{
    if (!IsOk())
        return;
    UseTextPen();
    const QStringList lines = FittedLines(rect, source);
    // A single line that fits the height is drawn without clipping; the save and restore keep the
    // clip from reaching later drawing.
    const bool clip = lines.size() > 1 || m_metrics->height() > rect.height();
    if (clip) {
        m_painter.save();
        m_painter.setClipRect(rect);
    }
    int y = rect.top() + m_metrics->ascent();
    for (const QString &line : lines) {
        m_painter.drawText(QPoint(rect.left(), y), line);
        y += m_metrics->lineSpacing();
    }
    if (clip)
        m_painter.restore();
}

void TPainterPageCanvas::Rectangle(const QRect &rect)
{
    if (!IsOk())
        return;
    QPen pen(color(m_pen));
    pen.setWidth(m_penWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter.setPen(pen);
    m_painter.setBrush(color(m_brush));
    // Qt draws the right and bottom edges one unit beyond the given size, so a box 100 wide is
    // passed as 99 to stay inside `rect`.
    m_painter.drawRect(rect.adjusted(0, 0, -1, -1));
    m_painter.setBrush(Qt::NoBrush);
}

void TPainterPageCanvas::Line(int x1, int y1, int x2, int y2)
{
    if (!IsOk())
        return;
    QPen pen(color(m_pen));
    pen.setWidth(m_penWidth);
    m_painter.setPen(pen);
    m_painter.drawLine(x1, y1, x2, y2);
}

bool TPainterPageCanvas::NewPage()
{
    if (!IsOk())
        return false;
    if (!m_printer->newPage()) {
        Fail(QStringLiteral("The printer could not start a new page"));
        return false;
    }
    // Counts only pages the printer accepted. The painter's scale and font carry over to the new
    // page.
    ++m_page;
    return true;
}
