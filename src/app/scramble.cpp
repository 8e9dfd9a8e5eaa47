/*
 * Turns a password into its stored form and back by padding and swapping characters in pairs. One
 * substitution serves both directions, because applying it twice restores the text. It keeps every
 * position, so the padding can be cut off before substituting back.
 */
#include "app/scramble.h"

#include <QRandomGenerator>

namespace {
// 41 pairs, 82 distinct characters; part of the stored format.
constexpr char kPairs[] =
    "aQ" "b7" "cZ" "d!" "eM" "f3" "g#" "hX" "i$" "jK" "k*" "l0" "m+" "nV"
    "o," "p5" "q-" "rB" "s." "tW" "u/" "v9" "w:" "xF" "y;" "zH" "A<" "C2"
    "D>" "E?" "G@" "I^" "J_" "L{" "N}" "O~" "P1" "R4" "S6" "T8" "UY";
// 82 characters plus the closing zero byte.
static_assert(sizeof(kPairs) == 83, "41 pairs of characters");

constexpr char kPadAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

char substitute(char c)
{
    // Steps by pairs and looks at both halves: 'a' becomes 'Q' and 'Q' becomes 'a'. A character
    // that appeared in two pairs would break the way back.
    for (int i = 0; i < 82; i += 2) {
        if (c == kPairs[i])
            return kPairs[i + 1];
        if (c == kPairs[i + 1])
            return kPairs[i];
    }
    return c;
}
} // namespace

QByteArray ApplyPairScramble(const QByteArray &text)
{
    const int end = text.indexOf('\0');
    QByteArray out = end >= 0 ? text.left(end) : text;
    for (char &c : out)
        c = substitute(c);
    return out;
}

QString ApplyPairScramble(const QString &text)
{
    // Characters beyond the table (also any outside 8-bit range) pass unchanged.
    QString out = text;
    const int end = static_cast<int>(out.indexOf(QChar(0)));
    if (end >= 0)
        out.truncate(end);
    for (QChar &c : out) {
        if (c.unicode() < 128)
            c = QChar(static_cast<ushort>(static_cast<unsigned char>(substitute(static_cast<char>(c.unicode())))));
    }
    return out;
}

QString ScrambleText(const QString &password, int padLength)
{
    auto pad = [padLength] {
        QString s;
        // Indexes run from 0 to 60, so the pad uses '0' to 'y'.
        for (int i = 0; i < padLength; ++i)
            s += QLatin1Char(kPadAlphabet[QRandomGenerator::global()->bounded(61)]);
        return s;
    };
    const QString left = pad();
    const QString right = pad();
    return ApplyPairScramble(left + password + right);
}

QString UnscrambleText(const QString &scrambled, int padLength)
{
    // `padLength` must equal the one used for scrambling: 21 characters with a pad of 8 leave 21 -
    // 16 = 5, taken from position 8.
    const qsizetype count = scrambled.size() - 2 * qsizetype(padLength);
    if (count <= 0)
        return QString();
    return ApplyPairScramble(scrambled.mid(padLength, count));
}
