#include "results/ui/painterpagecanvas.h"

#include <QFile>
#include <QFileInfo>
#include <QPrinter>

#include <cmath>

namespace {
QColor color(quint32 rgb)
{
    return QColor::fromRgb(QRgb(rgb | 0xFF000000u));
}

QString normalised(const QString &text)
{
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString copy = text;
    copy.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    copy.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return copy;
}

constexpr int kWrapFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;
} // namespace

TPainterPageCanvas::TPainterPageCanvas(QPrinter *printer)
    : m_printer(printer)
{
    SetFont(TPrintFont());
}

TPainterPageCanvas::~TPainterPageCanvas()
{
    if (m_begun)
        End();
}

QString TPainterPageCanvas::TargetName() const
{
    if (m_printer->outputFormat() == QPrinter::PdfFormat)
        return m_printer->outputFileName();
    const QString name = m_printer->printerName();
    return name.isEmpty() ? QStringLiteral("the printer") : name;
}

QFont TPainterPageCanvas::ToQFont(const TPrintFont &font)
{
    QFont f(font.family);
    f.setPixelSize(std::max(1, int(std::lround(font.points * 1000.0 / 72.0))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setKerning(false);
    return f;
}

void TPainterPageCanvas::SetFont(const TPrintFont &font)
{
    if (m_metrics && font == m_font)
        return;
    m_font = font;
    m_qfont = ToQFont(font);
    m_metrics.emplace(m_qfont);
    if (m_begun)
        m_painter.setFont(m_qfont);
}

bool TPainterPageCanvas::Begin()
{
    if (m_begun)
        return true;
    const bool toFile = m_printer->outputFormat() == QPrinter::PdfFormat;
    if (toFile) {
        // The reason a PDF cannot be written comes from the file itself.
        QFile probe(m_printer->outputFileName());
        const bool existed = probe.exists();
        if (m_printer->outputFileName().isEmpty() || !probe.open(QIODevice::WriteOnly)) {
            m_error = m_printer->outputFileName().isEmpty() ? QStringLiteral("No output file was given")
                                                           : probe.errorString();
            m_ok = false;
            return false;
        }
        probe.close();
        if (!existed)
            probe.remove();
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
    m_pageWidth = int(qint64(paper.width()) * 1000 / dpiX);
    m_pageHeight = int(qint64(paper.height()) * 1000 / dpiY);
    m_painter.resetTransform();
    m_painter.scale(dpiX / 1000.0, dpiY / 1000.0);
    m_painter.setFont(m_qfont);
    m_page = 1;
    return true;
}

void TPainterPageCanvas::Fail(const QString &reason)
{
    if (!m_ok)
        return;
    m_ok = false;
    m_error = reason;
}

void TPainterPageCanvas::RemovePartialFile()
{
    if (m_printer->outputFormat() == QPrinter::PdfFormat && !m_printer->outputFileName().isEmpty())
        QFile::remove(m_printer->outputFileName());
}

bool TPainterPageCanvas::End()
{
    if (!m_begun)
        return m_ok;
    m_begun = false;
    const bool ended = m_painter.end();
    if (!ended || m_printer->printerState() == QPrinter::Error)
        Fail(QStringLiteral("The printer could not finish the document"));
    if (!m_ok)
        RemovePartialFile();
    return m_ok;
}

void TPainterPageCanvas::Abort()
{
    if (!m_begun)
        return;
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

QRect TPainterPageCanvas::MeasureWrapped(const QRect &rect, const QString &source)
{
    const QString text = normalised(source);
    if (!text.contains(QLatin1Char('\n'))) {
        const int advance = m_metrics->horizontalAdvance(text);
        if (advance <= rect.width())
            return QRect(rect.left(), rect.top(), advance, m_metrics->height());
    }
    const QRect bound = m_metrics->boundingRect(QRect(rect.left(), rect.top(), rect.width(), 1 << 24), kWrapFlags, text);
    QRect result(rect.left(), rect.top(), rect.width(), bound.height());
    if (!text.contains(QLatin1Char('\n')) && bound.height() <= m_metrics->height())
        result.setWidth(bound.width());
    return result;
}

void TPainterPageCanvas::UseTextPen()
{
    m_painter.setPen(color(m_fontColor));
}

void TPainterPageCanvas::TextOut(int x, int y, const QString &text)
{
    if (!IsOk())
        return;
    UseTextPen();
    m_painter.drawText(QPoint(x, y + m_metrics->ascent()), normalised(text));
}

void TPainterPageCanvas::DrawWrapped(const QRect &rect, const QString &source)
{
    if (!IsOk())
        return;
    const QString text = normalised(source);
    UseTextPen();
    // Clipping costs: only a text that may run out of the box is clipped.
    const bool fits = !text.contains(QLatin1Char('\n')) && m_metrics->horizontalAdvance(text) <= rect.width()
                      && m_metrics->height() <= rect.height();
    if (fits) {
        m_painter.drawText(QPoint(rect.left(), rect.top() + m_metrics->ascent()), text);
        return;
    }
    m_painter.save();
    m_painter.setClipRect(rect);
    m_painter.drawText(rect, kWrapFlags, text);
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
    ++m_page;
    return true;
}
