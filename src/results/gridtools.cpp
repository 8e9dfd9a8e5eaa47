/*
 * Stateless helpers for cell values: figures over a range of numbers, a fitted column length, the
 * bytes behind hexadecimal text, and parts of file names. CellBytes decides by SQL type whether a
 * text is decoded at all and leaves the decoding to decodeHex. What counts as a number is decided
 * by TextToNumber.
 */
#include "results/gridtools.h"

#include "results/numbertext.h"

#include <algorithm>

std::optional<TQuickMath> ComputeQuickMath(const QStringList &values)
{
    if (values.size() < 2)
        return std::nullopt;
    TQuickMath math;
    for (const QString &text : values) {
        double v = 0;
        if (!TextToNumber(text, &v))
            return std::nullopt;
        // The first value seeds the minimum and maximum; starting from 0 would report a minimum of
        // 0 for 5 and 7.
        if (math.count == 0) {
            math.sum = math.min = math.max = v;
        } else {
            math.sum += v;
            math.min = std::min(math.min, v);
            math.max = std::max(math.max, v);
        }
        ++math.count;
    }
    math.avg = math.sum / math.count;
    return math;
}

QString QuickMathText(const TQuickMath &math)
{
    const auto number = [](double v) { return QString::number(v, 'g', 15); };
    return QStringLiteral("Quick Math") + QString(23, QLatin1Char(' ')) + QStringLiteral("\r\n\r\n") + QStringLiteral("Sum: ")
           + number(math.sum) + QStringLiteral("\r\nMin: ") + number(math.min) + QStringLiteral("\r\nMax: ")
           + number(math.max) + QStringLiteral("\r\nAvg: ") + number(math.avg) + QStringLiteral("\r\n");
}

int FitColumnLength(const QStringList &texts, int maxCellSize)
{
    int length = 4;
    for (const QString &raw : texts) {
        // The limit is tested on the untrimmed text. With a limit of 50, a text of 60 characters
        // counts as 35, while one of 50 without outer blanks counts in full.
        const qsizetype size = raw.size() > maxCellSize ? 35 : raw.trimmed().size();
        if (size > length)
            length = int(std::min<qsizetype>(size, 100));
    }
    return std::min(length, 100);
}

bool IsBinarySqlType(int sqlType)
{
    return sqlType == -2 || sqlType == -3 || sqlType == -4;
}

namespace {
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// *bytes is assigned only after every pair is decoded, so a failure leaves it untouched. An empty
// text succeeds with no bytes.
bool decodeHex(const QString &text, QByteArray *bytes)
{
    if (text.size() % 2 != 0)
        return false;
    QByteArray out(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = hexValue(text[2 * i]), lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = char(hi * 16 + lo);
    }
    *bytes = out;
    return true;
}
} // namespace

bool CellBytes(const QString &text, int sqlType, QByteArray *bytes)
{
    if (IsBinarySqlType(sqlType))
        return decodeHex(text, bytes);
    // The length condition keeps short digit texts such as "1234" from being taken for bytes when
    // the type is unknown.
    if (sqlType == 10000 && text.size() > 20)
        return decodeHex(text, bytes);
    return false;
}

QString SafeFileNamePart(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c == u'/' || c == u'\\' || c.unicode() < 32 || c.unicode() == 127)
            c = u'_';
    // Only a whole name of dots is replaced; "..a" stays as it is.
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("_");
    return out;
}

QString SafeExtension(const QString &extension)
{
    QString ext = extension.trimmed();
    if (ext.startsWith(u'.'))
        ext.remove(0, 1);
    // Just one leading "." was dropped, so "tar.gz" fails here and gives an empty extension.
    for (QChar c : ext)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return QString();
    return ext;
}
