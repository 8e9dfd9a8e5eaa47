/*
 * Appends text to a byte string as table cells of a fixed width, cutting or padding by UTF-16
 * units rather than bytes. ASCII is copied directly, and the first other character switches to a
 * UTF-8 conversion.
 */
#include "dbaccess/texttable.h"

#include <QStringView>
#include <cstring>

namespace texttable {

void AppendFitted(std::string &out, const char16_t *text, qsizetype length, int width)
{
    if (width <= 0)
        return;
    const qsizetype n = qMin<qsizetype>(qMax<qsizetype>(length, 0), width);
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(width));
    char *d = out.data() + start;
    qsizetype i = 0;
    for (; i < n; ++i) {
        const char16_t ch = text[i];
        if (ch >= 0x80)
            break;
        d[i] = static_cast<char>(ch);
    }
    if (i == n) {
        std::memset(d + n, ' ', static_cast<size_t>(width - n));
        return;
    }
    // Drops the unused part of the reserved cell, keeping the ASCII already copied. For "né" at
    // width 5, one byte stays, two are appended for é and three blanks follow: six bytes for five
    // characters.
    out.resize(start + static_cast<size_t>(i));
    const QByteArray rest = QStringView(text + i, n - i).toUtf8();
    out.append(rest.constData(), static_cast<size_t>(rest.size()));
    out.append(static_cast<size_t>(width - n), ' ');
}

void AppendFitted(std::string &out, const QString &text, int width)
{
    AppendFitted(out, reinterpret_cast<const char16_t *>(text.utf16()), text.size(), width);
}

void AppendFittedUtf8(std::string &out, const char *text, qsizetype length, int width)
{
    if (width <= 0)
        return;
    // Counting bytes is right only while they are all ASCII; otherwise the whole text is decoded
    // and fitted again.
    const qsizetype n = qMin<qsizetype>(qMax<qsizetype>(length, 0), width);
    for (qsizetype i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            AppendFitted(out, QString::fromUtf8(text, length), width);
            return;
        }
    }
    out.append(text, static_cast<size_t>(n));
    out.append(static_cast<size_t>(width - n), ' ');
}

} // namespace texttable
