/*
 * Reads cell texts as numbers, keeping the exact decimal digits beside a double. NumberKeyOfText
 * trims the text, lets DecimalKeyOfText judge and split it, and only then converts it with strtod.
 * TextToNumber hands out the double, while CompareNumberKeys uses the exact parts.
 */
#include "results/numbertext.h"
#include "results/gridsort.h"

#include <QByteArray>
#include <QLocale>

#include <cstdlib>

namespace {
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

QChar localeSeparator()
{
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 ? point.at(0) : QChar(u'.');
}
} // namespace

QStringView TrimCellText(QStringView text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

TNumberKey NumberKeyOfText(QStringView raw)
{
    TNumberKey key;
    const QStringView text = TrimCellText(raw);
    // Only blanks, tabs, CR and LF are cut: other control characters at
    // either end make the text no number.
    if (text.isEmpty() || text.front().unicode() <= ' ' || text.back().unicode() <= ' ')
        return key;
    // Read once, on the first call that gets this far; a later change of the default locale has no
    // effect here.
    static const QChar separator = localeSeparator();
    const TDecimalKey exact = DecimalKeyOfText(text, separator);
    if (!exact.number)
        return key;
    key.number = true;
    key.sign = exact.sign;
    key.digits = exact.digits;
    key.exponent = exact.exponent;
    QByteArray ascii;
    ascii.reserve(text.size());
    // The text has already parsed as a number, so narrowing its characters loses nothing. With a
    // "," separator, "1,5" becomes "1.5" for strtod.
    for (const QChar c : text)
        ascii += c == separator ? '.' : char(c.unicode());
    key.value = std::strtod(ascii.constData(), nullptr);
    return key;
}

int CompareNumberKeys(const TNumberKey &a, const TNumberKey &b)
{
    // The double is left out, since two long numbers can differ in their digits and still round to
    // the same double.
    TDecimalKey x, y;
    x.sign = a.sign;
    x.digits = a.digits;
    x.exponent = a.exponent;
    y.sign = b.sign;
    y.digits = b.digits;
    y.exponent = b.exponent;
    return CompareDecimalKeys(x, y);
}

bool TextToNumber(QStringView text, double *value)
{
    const TNumberKey key = NumberKeyOfText(text);
    if (!key.number)
        return false;
    if (value)
        *value = key.value;
    return true;
}
