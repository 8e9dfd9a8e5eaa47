// The value generators of the test-data engine: the draws, the random pool,
// masks, formatted and unique strings, numbers and dates.
#include "design/gendata.h"
#include "design/gendatarun.h"

#include "app/datetimeutil.h"
#include "app/debuglog.h"

#include <QDateTime>

#include <charconv>
#include <ctime>
#include <string>

namespace {

// These literals end in a zero byte, so the draws that index them use 26 or 36, the count of real
// characters. Changing a set means changing the modulus at each place in ExpandMaskInto that reads
// it.
const char kCapitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kSmall[] = "abcdefghijklmnopqrstuvwxyz";
const char kSmallOrDigit[] = "abcdefghijklmnopqrstuvwxyz0123456789";
const char kCapitalOrDigit[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The largest whole part a column of this type keeps.
qint64 WholePartLimit(int precision, int scale, int sqlType)
{
    // The limit applies to the magnitude, since FitDigitsInto handles the sign apart. A TINYINT
    // therefore keeps whole parts from -127 to 127.
    switch (sqlType) {
    case SQL_TINYINT: return 127;
    case SQL_SMALLINT: return 32767;
    case SQL_INTEGER: return 2147483647;
    // Eighteen nines, not the type's own maximum: FitDigitsInto adds up a whole part only once it
    // has at most 18 digits, so the sum cannot overflow a qint64.
    case SQL_BIGINT: return Q_INT64_C(999999999999999999);
    default: break;
    }
    // Digits left of the decimal point: precision 5 and scale 2 leave 3, so the limit is 999. The
    // cap of 18 keeps the power of ten built below within a qint64.
    const int digits = qMin(precision - qMax(scale, 0), 18);
    // A precision of zero or less sets no limit of its own. This test must come before the one on
    // `digits`, which would otherwise turn such a column's limit into 0.
    if (precision <= 0)
        return Q_INT64_C(999999999999999999);
    if (digits <= 0)
        return 0;
    qint64 limit = 1;
    for (int i = 0; i < digits; ++i)
        limit *= 10;
    return limit - 1;
}

} // namespace

// A linear congruential step on m_randState, wrapping modulo 2^32 through unsigned arithmetic. The
// result is 15 bits taken from the upper half, 0 to 32767. The same seed repeats the same values
// only if the calls come in the same order and number, so adding or dropping a draw anywhere
// shifts everything generated after it.
quint16 TGenData::Draw()
{
    m_randState = m_randState * 22695477u + 1u;
    return static_cast<quint16>((m_randState >> 16) & 0x7fff);
}

bool TGenData::chance(int percent)
{
    // Both certain cases return without a draw, so they leave the draw sequence untouched.
    if (percent <= 0)
        return false;
    if (percent >= 100)
        return true;
    return Draw() % 100 <= percent;
}

void TGenData::fillRandomPool()
{
    // Seeding comes first because filling the pool uses up the first 1024 draws; a fixed seed thus
    // settles both the pool and every row's draws after it.
    m_randState = m_fixedSeed ? m_seed : static_cast<quint32>(std::time(nullptr));
    m_today = QDate::currentDate();
    // Draw() % 74 is 0 to 73, which gives the codes 49 to 122: '1' to 'z' with the punctuation
    // between them. Zero and space cannot occur.
    for (char &c : m_pool)
        c = static_cast<char>(Draw() % 74 + 49);
}

// Copies a stretch of the pool instead of drawing each character, so a string costs only a few
// draws whatever its length. `out` needs room for `n` characters and gets no terminating zero; at
// most kPoolSize - 1 characters are written.
int TGenData::RandomStringInto(char16_t *out, int n, bool fullLength)
{
    n = qMin(n, kPoolSize - 1);
    if (n <= 0)
        return 0;
    // The start must leave `n` characters before the pool's end. With n = 1000 a start of 500
    // overshoots, goes to -500 and is drawn again; if 700 comes next, the last test sets it to
    // 1024 - 1000 = 24.
    int s = Draw() % kPoolSize;
    if (s + n > kPoolSize)
        s -= n;
    if (s <= 0)
        s = Draw() % kPoolSize;
    if (s + n > kPoolSize)
        s = kPoolSize - n; // the run stays inside the pool
    int length = n;
    if (!fullLength) {
        // The length is 5 to 99 percent of `n`, since draws under 5 are raised by 5. For n = 20 a
        // draw of 50 gives 10 characters and a draw of 2 becomes 7 percent, or 1. The qMax keeps
        // very short columns from getting an empty text.
        int q = Draw() % 100;
        if (q < 5)
            q += 5;
        length = qMax(1, q * n / 100);
    }
    for (int i = 0; i < length; ++i)
        out[i] = static_cast<unsigned char>(m_pool[s + i]);
    return length;
}

QString TGenData::randomString(int n, bool fullLength)
{
    std::u16string buffer(static_cast<size_t>(qMax(n, 0)) + 1, u'\0');
    const int length = RandomStringInto(buffer.data(), n, fullLength);
    return QString::fromUtf16(buffer.data(), length);
}

int TGenData::ExpandMaskInto(char16_t *out, int cap, const QString &mask)
{
    // Every mask character draws, also past `cap`: the draws stay in step
    // whatever the column's size.
    int n = 0;
    // `n` counts every character produced, written or not, so it can pass `cap`; the return value
    // cuts it back.
    auto put = [&](char16_t c) {
        if (n < cap)
            out[n] = c;
        ++n;
    };
    const qsizetype size = mask.size();
    const QChar *m = mask.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = m[i].unicode();
        switch (c) {
        case u'#': put(char16_t('0' + Draw() % 10)); break;
        case u'$': put(char16_t(kCapitals[Draw() % 26])); break;
        case u'%': put(char16_t(kSmallOrDigit[Draw() % 36])); break;
        case u'@': put(char16_t(kCapitalOrDigit[Draw() % 36])); break;
        case u'^': put(char16_t(kSmall[Draw() % 26])); break;
        case u'~':
            // Takes two draws for a digit and three for a letter, so the number of draws a mask
            // uses varies from row to row when it holds '~'.
            if (chance(60))
                put(char16_t('0' + Draw() % 10));
            else if (chance(50))
                put(char16_t(kCapitals[Draw() % 26]));
            else
                put(char16_t(kSmall[Draw() % 26]));
            break;
        case u'\\':
            // The escaped character is copied as it stands and takes one position, so "\#" yields
            // '#'. A backslash at the very end of the mask yields nothing.
            if (i + 1 < size)
                put(m[++i].unicode());
            break;
        default: put(c); break;
        }
    }
    return qMin(n, cap);
}

QString TGenData::expandMask(const QString &mask, int maxLength)
{
    // Without a maximum the mask's own length is enough room, because no mask character yields
    // more than one character.
    const int cap = maxLength > 0 ? maxLength : static_cast<int>(mask.size());
    std::u16string buffer(static_cast<size_t>(cap) + 1, u'\0');
    return QString::fromUtf16(buffer.data(), ExpandMaskInto(buffer.data(), cap, mask));
}

void TGenData::ResetSequences(const QStringList &starts)
{
    m_sequences.clear();
    m_sequences.resize(static_cast<size_t>(starts.size()));
    for (qsizetype i = 0; i < starts.size(); ++i) {
        Sequence &s = m_sequences[static_cast<size_t>(i)];
        // The start is kept both as text and as number, as the entry does not know which kind of
        // sequence will use it: masks and dates read the text, numbers and numeric keys the
        // number. A start such as "A001" is no number and leaves `number` at 1.
        s.text = starts.at(i);
        bool ok = false;
        s.number = starts.at(i).trimmed().toLongLong(&ok);
        if (!ok)
            s.number = 1;
    }
}

int TGenData::FormattedInto(char16_t *out, const QString &mask, int index, int columnSize, bool sequence,
                            bool padded, bool fullLength, bool numericKey, const QString &padding)
{
    if (!sequence) {
        int n = ExpandMaskInto(out, columnSize, mask);
        // ExpandMaskInto copies a closing '*' like any literal; here it is taken off and the room
        // left is filled from the pool. The mask "AB-*" in a column of 10 keeps "AB-" and gets a
        // tail of up to 7 characters.
        if (n > 0 && out[n - 1] == u'*') {
            --n;
            if (n < columnSize) {
                n += RandomStringInto(out + n, columnSize - n, fullLength);
                // A full-length tail comes up short only when more than kPoolSize - 1 characters
                // are wanted, the most RandomStringInto writes.
                if (fullLength && n != columnSize)
                    DebugLog(QStringLiteral("String length does not match with MaxLength. Inside generateFormattedString."));
            }
        }
        return n;
    }
    Sequence &s = m_sequences.at(static_cast<size_t>(index));
    if (numericKey) {
        // Stepped before use, so a start of 100 gives 101 as the first key.
        s.number += 1;
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, s.number).ptr;
        const int length = static_cast<int>(end - digits);
        int n = 0;
        if (padded && !padding.isEmpty() && length < columnSize) {
            // The padding text is repeated from its beginning to fill the left side: 42 in a
            // column of 5 becomes "00042" with "0" and "aba42" with "ab".
            const int room = columnSize - length;
            for (; n < room; ++n)
                out[n] = padding.at(n % padding.size()).unicode();
        }
        for (int i = 0; i < length && n < columnSize; ++i)
            out[n++] = char16_t(digits[i]);
        return n;
    }
    // Without a start value the mask is expanded once at random and the sequence counts on from
    // there. Later rows find the text set and draw nothing.
    if (s.text.isEmpty())
        s.text = expandMask(mask, static_cast<int>(mask.size()));
    IncrementFormattedInPlace(s.text, mask);
    // Only the copy is cut to the column. The entry keeps its full text, because the increment
    // works from the last position and needs it for the carry.
    const int n = static_cast<int>(qMin<qsizetype>(s.text.size(), columnSize));
    std::copy(s.text.utf16(), s.text.utf16() + n, out);
    return n;
}

QString TGenData::generateFormattedString(const QString &mask, int index, int columnSize, bool sequence, bool padded,
                                          bool fullLength, bool numericKey, const QString &padding)
{
    const int cap = qMax(columnSize, 0) + 64;
    std::u16string buffer(static_cast<size_t>(cap) + 1, u'\0');
    const int n = FormattedInto(buffer.data(), mask, index, qMax(columnSize, 0), sequence, padded, fullLength,
                                numericKey, padding);
    // A sequence value is not cut here: the column's buffer cuts it.
    if (sequence && !numericKey)
        return m_sequences.at(static_cast<size_t>(index)).text;
    return QString::fromUtf16(buffer.data(), n);
}

QString TGenData::incrementFormatted(const QString &value, const QString &mask)
{
    QString out = value;
    IncrementFormattedInPlace(out, mask);
    return out;
}

// Counts up like an odometer, from the last mask position to the first: a position that has not
// reached its end is raised and the work is done, one at its end restarts and passes the carry
// left. With the mask "$-##", "A-09" becomes "A-10" and "A-99" becomes "B-00". A carry out of the
// first position is dropped, so "Z-99" wraps to "A-00".
void TGenData::IncrementFormattedInPlace(QString &out, const QString &mask)
{
    if (out.isEmpty())
        return;
    // The mask's positions with escaped characters made literal ('\0' marks one).
    QString m = mask;
    if (m.endsWith(QLatin1Char('*')))
        m.chop(1);
    // One entry per character of the value, so that index k means the same place in both. An
    // escaped pair takes two mask characters but one place in the value, and its '\0' matches none
    // of the tests below, so it is never changed.
    QString positions;
    for (qsizetype i = 0; i < m.size(); ++i) {
        if (m.at(i) == QLatin1Char('\\')) {
            if (i + 1 < m.size()) {
                positions += QChar(0);
                ++i;
            }
            continue;
        }
        positions += m.at(i);
    }
    for (qsizetype k = positions.size() - 1; k >= 0; --k) {
        // The value may be shorter than the mask; positions it does not have are passed over and
        // counting begins at its last character.
        if (k >= out.size())
            continue;
        const ushort mc = positions.at(k).unicode();
        const ushort c = out.at(k).unicode();
        if (mc == '#') {
            if (c >= '0' && c < '9') {
                out[k] = QChar(c + 1);
                return;
            }
            // A '9' restarts and carries on to the left. Any other character here was no digit: it
            // is set to '0' and the step ends.
            out[k] = QLatin1Char('0');
            if (c != '9')
                return;
        } else if (mc == '$' || (mc == '@' && !(c >= '0' && c <= '9'))) {
            // The case of the letter found is kept, so "az" counts on to "ba" under "$$". A
            // character that is no letter becomes 'A' without a carry.
            const bool small = c >= 'a' && c <= 'z';
            const ushort first = small ? 'a' : 'A';
            const ushort last = small ? 'z' : 'Z';
            if (c >= first && c < last) {
                out[k] = QChar(c + 1);
                return;
            }
            out[k] = QChar(first);
            if (c != last)
                return;
        } else if (mc == '@') {
            if (c < '9') {
                out[k] = QChar(c + 1);
                return;
            }
            // Under '@' a digit past '9' turns into 'A' and still carries: "09" becomes "1A" with
            // the mask "@@".
            out[k] = QLatin1Char('A');
        }
        // literals and the other mask characters: the carry moves on
    }
    return;
}

QString TGenData::randomNumber(qint64 low, qint64 high, int index, bool decimals, bool sequence, qint64 increment)
{
    if (sequence) {
        Sequence &s = m_sequences.at(static_cast<size_t>(index));
        s.number += increment;
        return QString::number(s.number);
    }
    if (high < low)
        std::swap(low, high);
    if (high == low)
        return QString::number(high);
    // `high` itself is left out: low 1 and high 10 give 1 to 9. The equal case had to return
    // earlier, as the modulus would be zero.
    const qint64 v = low + Draw() % (high - low);
    if (!decimals)
        return QString::number(v);
    const qint64 thousandths = v * 1000 + Draw() % 1000;
    const qint64 magnitude = thousandths < 0 ? -thousandths : thousandths;
    // The sign is written apart because the whole part may be 0 and lose it: -500 thousandths must
    // read "-0.5".
    QString text = thousandths < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 1000) + QLatin1Char('.')
            + QString::number(magnitude % 1000).rightJustified(3, QLatin1Char('0'));
    // The point is still in the text, so this stops there at the latest: "100.000" ends as "100",
    // not "1".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

namespace {

// Writes sign, whole digits and fraction digits fitted to a column into `out`
// (zero-terminated); returns the length, or -1 when `cap` is too small.
// Whole numbers stay exact: a whole part over the column's limit is divided
// by ten, its last digit moving into the fraction, until it fits.
int FitDigitsInto(char *out, int cap, bool negative, const char *whole, int wholeLen, const char *frac, int fracLen,
                  int precision, int scale, bool decimals, int sqlType)
{
    char w[64];
    char fbuf[160];
    // The fraction starts in the middle of its buffer, so that whole digits can be put in front of
    // it. Both parts are held to 60 digits, which fits the 80 places on either side.
    int fstart = 80;
    while (wholeLen > 1 && *whole == '0') {
        ++whole;
        --wholeLen;
    }
    if (wholeLen == 0) {
        whole = "0";
        wholeLen = 1;
    }
    if (wholeLen > 60 || fracLen > 60)
        return -1;
    std::copy(whole, whole + wholeLen, w);
    std::copy(frac, frac + fracLen, fbuf + fstart);
    int fend = fstart + fracLen;
    const qint64 limit = WholePartLimit(precision, scale, sqlType);
    auto value = [&]() {
        qint64 v = 0;
        for (int i = 0; i < wholeLen; ++i)
            v = v * 10 + (w[i] - '0');
        return v;
    };
    // The length test comes first, as value() would overflow on longer runs. For precision 5 and
    // scale 2, 12345 is over 999, so 5 and then 4 move across and the result is "123.45"; without
    // decimals it is "123".
    while ((wholeLen > 18 || value() > limit) && !(wholeLen == 1 && w[0] == '0')) {
        fbuf[--fstart] = w[wholeLen - 1];
        if (--wholeLen == 0) {
            w[0] = '0';
            wholeLen = 1;
        }
    }
    // Approximate types have no fixed scale: their fraction stays.
    const bool approximate = sqlType == SQL_FLOAT || sqlType == SQL_REAL || sqlType == SQL_DOUBLE;
    // The fraction is cut, not rounded: 1.999 at scale 2 gives "1.99". Closing zeros then go, so
    // 1.50 gives "1.5".
    int fracKept = 0;
    if (decimals && (scale > 0 || approximate)) {
        fracKept = fend - fstart;
        if (scale > 0)
            fracKept = qMin(fracKept, scale);
        while (fracKept > 0 && fbuf[fstart + fracKept - 1] == '0')
            --fracKept;
    }
    // Judged after the cut, so that -0.001 at scale 2 is written "0" and not "-0".
    const bool zero = wholeLen == 1 && w[0] == '0' && fracKept == 0;
    const int length = (negative && !zero ? 1 : 0) + wholeLen + (fracKept > 0 ? 1 + fracKept : 0);
    if (length + 1 > cap)
        return -1;
    char *o = out;
    if (negative && !zero)
        *o++ = '-';
    o = std::copy(w, w + wholeLen, o);
    if (fracKept > 0) {
        *o++ = '.';
        o = std::copy(fbuf + fstart, fbuf + fstart + fracKept, o);
    }
    *o = '\0';
    return length;
}

int FitIntegerInto(char *out, int cap, qint64 v, int precision, int scale, bool decimals, int sqlType)
{
    char digits[24];
    // Negating in unsigned arithmetic also holds for the smallest qint64, whose positive
    // counterpart does not fit the signed type.
    const quint64 magnitude = v < 0 ? quint64(0) - quint64(v) : quint64(v);
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    return FitDigitsInto(out, cap, v < 0, digits, n, "", 0, precision, scale, decimals, sqlType);
}

} // namespace

QString TGenData::fitNumber(const QString &text, int precision, int scale, bool decimals, int sqlType, bool *ok)
{
    if (ok)
        *ok = true;
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.at(0) == QLatin1Char('-');
        t.remove(0, 1);
    }
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    const QByteArray whole = (point < 0 ? t : t.left(point)).toLatin1();
    const QByteArray fraction = (point < 0 ? QString() : t.mid(point + 1)).toLatin1();
    // One side of the point may be missing, so ".5" and "5." are accepted, but an empty text, a
    // lone sign or a lone point is not.
    bool digitsOnly = !(whole.isEmpty() && fraction.isEmpty());
    for (const char c : whole + fraction)
        digitsOnly = digitsOnly && c >= '0' && c <= '9';
    char out[160];
    const int n = digitsOnly ? FitDigitsInto(out, sizeof out, negative, whole.constData(), int(whole.size()),
                                             fraction.constData(), int(fraction.size()), precision, scale, decimals,
                                             sqlType)
                             : -1;
    if (n >= 0)
        return QString::fromLatin1(out, n);
    // Exponent forms, very long digit runs: through a double.
    bool good = false;
    const double d = text.trimmed().toDouble(&good);
    if (!good || !digitsOnly) {
        if (good)
            return fitNumber(QString::number(d, 'f', 6), precision, scale, decimals, sqlType, ok);
        if (ok)
            *ok = false;
        return text;
    }
    return fitNumber(QString::number(d, 'f', 6), precision, scale, decimals, sqlType, ok);
}

int TGenData::NumberInto(char *out, int cap, Param &p, int index)
{
    const TTDFieldInfo &r = *p.rule;
    const int precision = p.qp.size;
    // This kind ignores the rule's range and sequence and draws 0 to 9999, which is then fitted to
    // the column.
    if (r.dataKind == kDataKindRandom)
        return FitIntegerInto(out, cap, Draw() % 10000, precision, p.scale, r.allowDecimals, p.sqlType);
    if (p.sequence) {
        Sequence &s = m_sequences.at(static_cast<size_t>(index));
        // The entry counts on with the unfitted number, so shortening a value for the column does
        // not disturb the sequence.
        s.number += p.increment;
        return FitIntegerInto(out, cap, s.number, precision, p.scale, r.allowDecimals, p.sqlType);
    }
    qint64 low = p.low;
    qint64 high = p.high;
    if (high < low)
        std::swap(low, high);
    if (high == low)
        return FitIntegerInto(out, cap, high, precision, p.scale, r.allowDecimals, p.sqlType);
    const qint64 v = low + Draw() % (high - low);
    if (!r.allowDecimals)
        return FitIntegerInto(out, cap, v, precision, p.scale, false, p.sqlType);
    const qint64 thousandths = v * 1000 + Draw() % 1000;
    const quint64 magnitude = thousandths < 0 ? quint64(0) - quint64(thousandths) : quint64(thousandths);
    char digits[24];
    const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude / 1000).ptr - digits);
    const unsigned f = static_cast<unsigned>(magnitude % 1000);
    // Three digits with their leading zeros: 1234056 thousandths split into "1234" and "056".
    const char frac[3] = {char('0' + f / 100), char('0' + f / 10 % 10), char('0' + f % 10)};
    return FitDigitsInto(out, cap, thousandths < 0, digits, n, frac, 3, precision, p.scale, true, p.sqlType);
}

void TGenData::randomDate(SQL_TIMESTAMP_STRUCT *ts, int scale, QDate start, QDate end, bool includeTime)
{
    if (!start.isValid() || !end.isValid()) {
        // The day taken when the run seeded its draws is preferred, so a run that passes midnight
        // keeps one range.
        const QDate today = m_today.isValid() ? m_today : QDate::currentDate();
        if (!start.isValid())
            start = today.addDays(-18250);
        if (!end.isValid())
            end = today.addDays(730);
    }
    // The end date is left out, as with numbers; equal dates give the start without a draw. The
    // default range spans 18,980 days, fewer than the 32,768 values Draw() has, so each of its
    // days can come up.
    const qint64 span = start.daysTo(end);
    QDate date = start;
    if (span != 0)
        date = start.addDays(Draw() % (span < 0 ? -span : span));
    ts->year = static_cast<SQLSMALLINT>(date.year());
    ts->month = static_cast<SQLUSMALLINT>(date.month());
    ts->day = static_cast<SQLUSMALLINT>(date.day());
    ts->fraction = 0;
    if (includeTime) {
        // Below scale 3 the seconds stay 0 and use no draw. The order second, minute, hour is part
        // of what a fixed seed repeats.
        ts->second = static_cast<SQLUSMALLINT>(scale >= 3 ? Draw() % 60 : 0);
        ts->minute = static_cast<SQLUSMALLINT>(Draw() % 60);
        ts->hour = static_cast<SQLUSMALLINT>(Draw() % 24);
    } else {
        ts->hour = ts->minute = ts->second = 0;
    }
}

void TGenData::sequentialDate(SQL_TIMESTAMP_STRUCT *ts, int index, int perDay, bool includeTime)
{
    Sequence &s = m_sequences.at(static_cast<size_t>(index));
    // The start text is read on the first call only; later rows work from the stored date, time
    // and counter.
    if (!s.dateStarted) {
        s.dateStarted = true;
        s.k = 0;
        QDateTime start(QDate(1990, 1, 1), QTime(0, 0));
        if (s.text.trimmed().isEmpty())
            DebugLog(QStringLiteral("Initial date value is NULL, will set to January 1, 1990"));
        else
            CommaListToDateTimeQuiet(s.text, &start);
        s.startDate = start.date();
        s.startMs = start.time().msecsSinceStartOfDay();
    }
    // Counted up after use, so the first value is the start itself, unlike the numeric sequences,
    // which step first.
    const qint64 k = s.k++;
    // Plain day and millisecond arithmetic: no clock change moves a value.
    QDate day;
    qint64 ms = 0;
    if (!includeTime) {
        day = s.startDate.addDays(k);
    } else if (perDay <= 1) {
        day = s.startDate.addDays(k);
        ms = s.startMs;
    } else {
        day = s.startDate.addDays(k / perDay);
        // Multiplying before dividing keeps an uneven `perDay` from building up an error. With
        // perDay 4 and a start at 18:00 the second value reaches 24:00 and moves to 0:00 of the
        // next day; the fifth is 18:00 one day after the first. One day's correction is enough,
        // since both terms are under a day.
        ms = s.startMs + (k % perDay) * Q_INT64_C(86400000) / perDay;
        if (ms >= Q_INT64_C(86400000)) {
            day = day.addDays(1);
            ms -= Q_INT64_C(86400000);
        }
    }
    ts->year = static_cast<SQLSMALLINT>(day.year());
    ts->month = static_cast<SQLUSMALLINT>(day.month());
    ts->day = static_cast<SQLUSMALLINT>(day.day());
    ts->hour = static_cast<SQLUSMALLINT>(ms / 3600000);
    ts->minute = static_cast<SQLUSMALLINT>(ms / 60000 % 60);
    ts->second = static_cast<SQLUSMALLINT>(ms / 1000 % 60);
    // The struct counts billionths of a second, so 42 ms are stored as 42,000,000.
    ts->fraction = static_cast<SQLUINTEGER>(ms % 1000) * 1000000u;
}
