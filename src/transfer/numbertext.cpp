#include "transfer/numbertext.h"

#include <algorithm>
#include <charconv>
#include <system_error>

bool ParseNumberText(const char *text, qint64 bytes, double *value)
{
    if (bytes <= 0 || !std::all_of(text, text + bytes, [](char c) {
            return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        }))
        return false;
    const std::from_chars_result r = std::from_chars(text, text + bytes, *value);
    return r.ec == std::errc() && r.ptr == text + bytes;
}

double CLocaleToDouble(QStringView text, bool *ok)
{
    // The common case, a short plain number, goes through from_chars; what it
    // does not take whole (a leading "+", blanks, "inf", an overflow, ...)
    // is left to QStringView::toDouble, so that both accept the same texts.
    constexpr qsizetype kShort = 64;
    if (text.size() > 0 && text.size() <= kShort) {
        char narrow[kShort];
        bool ascii = true;
        for (qsizetype i = 0; i < text.size() && ascii; ++i) {
            const char16_t c = text[i].unicode();
            ascii = c < 0x80;
            narrow[i] = char(c);
        }
        double value = 0;
        if (ascii && ParseNumberText(narrow, text.size(), &value)) {
            *ok = true;
            return value;
        }
    }
    return text.toDouble(ok);
}
