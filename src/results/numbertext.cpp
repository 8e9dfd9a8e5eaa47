#include "results/numbertext.h"

#include <QByteArray>
#include <QLocale>

#include <cstdlib>

namespace {
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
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
    static const QChar separator = localeSeparator();
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    QString digits;
    qint64 pointPos = -1;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (isDigit(c))
            digits.append(c);
        else if ((c == u'.' || c == separator) && pointPos < 0)
            pointPos = digits.size();
        else
            break;
    }
    if (digits.isEmpty())
        return key;
    qint64 exponent10 = 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        bool expNegative = false;
        if (j < n && (text[j] == u'+' || text[j] == u'-')) {
            expNegative = text[j] == u'-';
            ++j;
        }
        const qsizetype expStart = j;
        qint64 value = 0;
        for (; j < n && isDigit(text[j]); ++j)
            if (value < 1000000000)
                value = value * 10 + (text[j].unicode() - '0');
        if (j == expStart)
            return key;
        exponent10 = expNegative ? -value : value;
        i = j;
    }
    if (i != n)
        return key;

    key.number = true;
    QByteArray ascii;
    ascii.reserve(n);
    for (qsizetype k = 0; k < n; ++k)
        ascii += text[k] == separator ? '.' : char(text[k].unicode());
    key.value = std::strtod(ascii.constData(), nullptr);

    if (pointPos < 0)
        pointPos = digits.size();
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == u'0')
        ++lead;
    if (lead == digits.size())
        return key; // zero
    qsizetype trail = digits.size();
    while (trail > lead && digits[trail - 1] == u'0')
        --trail;
    key.sign = negative ? -1 : 1;
    key.digits = digits.mid(lead, trail - lead);
    key.exponent = pointPos - lead + exponent10;
    return key;
}

int CompareNumberKeys(const TNumberKey &a, const TNumberKey &b)
{
    if (a.sign != b.sign)
        return a.sign < b.sign ? -1 : 1;
    if (a.sign == 0)
        return 0;
    int magnitude;
    if (a.exponent != b.exponent)
        magnitude = a.exponent < b.exponent ? -1 : 1;
    else {
        const int c = QString::compare(a.digits, b.digits); // digits only: ordinal order is numeric
        magnitude = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return a.sign > 0 ? magnitude : -magnitude;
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
