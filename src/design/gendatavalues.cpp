// The value generators of the test-data engine: the draws, the random pool,
// masks, formatted and unique strings, numbers and dates.
#include "design/gendata.h"
#include "design/gendatarun.h"

#include "app/datetimeutil.h"
#include "app/debuglog.h"

#include <QDateTime>

#include <ctime>

namespace {

const char kCapitals[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kSmall[] = "abcdefghijklmnopqrstuvwxyz";
const char kSmallOrDigit[] = "abcdefghijklmnopqrstuvwxyz0123456789";
const char kCapitalOrDigit[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The largest whole part a column of this type keeps.
qint64 WholePartLimit(int precision, int scale, int sqlType)
{
    switch (sqlType) {
    case SQL_TINYINT: return 127;
    case SQL_SMALLINT: return 32767;
    case SQL_INTEGER: return 2147483647;
    case SQL_BIGINT: return Q_INT64_C(999999999999999999);
    default: break;
    }
    const int digits = qMin(precision - qMax(scale, 0), 18);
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

quint16 TGenData::Draw()
{
    m_randState = m_randState * 22695477u + 1u;
    return static_cast<quint16>((m_randState >> 16) & 0x7fff);
}

bool TGenData::chance(int percent)
{
    if (percent <= 0)
        return false;
    if (percent >= 100)
        return true;
    return Draw() % 100 <= percent;
}

void TGenData::fillRandomPool()
{
    m_randState = m_fixedSeed ? m_seed : static_cast<quint32>(std::time(nullptr));
    for (char &c : m_pool)
        c = static_cast<char>(Draw() % 74 + 49);
}

QString TGenData::randomString(int n, bool fullLength)
{
    n = qMin(n, kPoolSize - 1);
    if (n <= 0)
        return QString();
    int s = Draw() % kPoolSize;
    if (s + n > kPoolSize)
        s -= n;
    if (s <= 0)
        s = Draw() % kPoolSize;
    if (s + n > kPoolSize)
        s = kPoolSize - n; // the run stays inside the pool
    int length = n;
    if (!fullLength) {
        int q = Draw() % 100;
        if (q < 5)
            q += 5;
        length = qMax(1, q * n / 100);
    }
    return QString::fromLatin1(m_pool + s, length);
}

QString TGenData::expandMask(const QString &mask, int maxLength)
{
    QString out;
    out.reserve(mask.size());
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        switch (c.unicode()) {
        case '#': out += QLatin1Char(char('0' + Draw() % 10)); break;
        case '$': out += QLatin1Char(kCapitals[Draw() % 26]); break;
        case '%': out += QLatin1Char(kSmallOrDigit[Draw() % 36]); break;
        case '@': out += QLatin1Char(kCapitalOrDigit[Draw() % 36]); break;
        case '^': out += QLatin1Char(kSmall[Draw() % 26]); break;
        case '~':
            if (chance(60))
                out += QLatin1Char(char('0' + Draw() % 10));
            else if (chance(50))
                out += QLatin1Char(kCapitals[Draw() % 26]);
            else
                out += QLatin1Char(kSmall[Draw() % 26]);
            break;
        case '\\':
            if (i + 1 < mask.size())
                out += mask.at(++i);
            break;
        default: out += c; break;
        }
    }
    if (maxLength > 0 && out.size() > maxLength)
        out.truncate(maxLength);
    return out;
}

void TGenData::ResetSequences(const QStringList &starts)
{
    m_sequences.clear();
    m_sequences.resize(static_cast<size_t>(starts.size()));
    for (qsizetype i = 0; i < starts.size(); ++i) {
        Sequence &s = m_sequences[static_cast<size_t>(i)];
        s.text = starts.at(i);
        bool ok = false;
        s.number = starts.at(i).trimmed().toLongLong(&ok);
        if (!ok)
            s.number = 1;
    }
}

QString TGenData::generateFormattedString(const QString &mask, int index, int columnSize, bool sequence, bool padded,
                                          bool fullLength, bool numericKey, const QString &padding)
{
    if (!sequence) {
        QString t = expandMask(mask, columnSize);
        if (t.endsWith(QLatin1Char('*'))) {
            t.chop(1);
            if (t.size() < columnSize) {
                t += randomString(static_cast<int>(columnSize - t.size()), fullLength);
                if (fullLength && t.size() != columnSize)
                    DebugLog(QStringLiteral("String length does not match with MaxLength. Inside generateFormattedString."));
            }
        }
        return t;
    }
    Sequence &s = m_sequences.at(static_cast<size_t>(index));
    if (numericKey) {
        s.number += 1;
        QString value = QString::number(s.number);
        if (padded && !padding.isEmpty() && value.size() < columnSize) {
            const qsizetype room = columnSize - value.size();
            QString pad;
            while (pad.size() < room)
                pad += padding;
            pad.truncate(room);
            value.prepend(pad);
        }
        return value;
    }
    if (s.text.isEmpty())
        s.text = expandMask(mask, static_cast<int>(mask.size()));
    s.text = incrementFormatted(s.text, mask);
    return s.text;
}

QString TGenData::incrementFormatted(const QString &value, const QString &mask)
{
    if (value.isEmpty())
        return value;
    // The mask's positions with escaped characters made literal ('\0' marks one).
    QString m = mask;
    if (m.endsWith(QLatin1Char('*')))
        m.chop(1);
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
    QString out = value;
    for (qsizetype k = positions.size() - 1; k >= 0; --k) {
        if (k >= out.size())
            continue;
        const ushort mc = positions.at(k).unicode();
        const ushort c = out.at(k).unicode();
        if (mc == '#') {
            if (c >= '0' && c < '9') {
                out[k] = QChar(c + 1);
                return out;
            }
            out[k] = QLatin1Char('0');
            if (c != '9')
                return out;
        } else if (mc == '$' || (mc == '@' && !(c >= '0' && c <= '9'))) {
            const bool small = c >= 'a' && c <= 'z';
            const ushort first = small ? 'a' : 'A';
            const ushort last = small ? 'z' : 'Z';
            if (c >= first && c < last) {
                out[k] = QChar(c + 1);
                return out;
            }
            out[k] = QChar(first);
            if (c != last)
                return out;
        } else if (mc == '@') {
            if (c < '9') {
                out[k] = QChar(c + 1);
                return out;
            }
            out[k] = QLatin1Char('A');
        }
        // literals and the other mask characters: the carry moves on
    }
    return out;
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
    const qint64 v = low + Draw() % (high - low);
    if (!decimals)
        return QString::number(v);
    const qint64 thousandths = v * 1000 + Draw() % 1000;
    const qint64 magnitude = thousandths < 0 ? -thousandths : thousandths;
    QString text = thousandths < 0 ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 1000) + QLatin1Char('.')
            + QString::number(magnitude % 1000).rightJustified(3, QLatin1Char('0'));
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString TGenData::fitNumber(const QString &text, int precision, int scale, bool decimals, int sqlType, bool *ok)
{
    if (ok)
        *ok = true;
    // Sign, whole digits and fraction digits, kept as digits so that whole
    // numbers stay exact however large.
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.at(0) == QLatin1Char('-');
        t.remove(0, 1);
    }
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? t : t.left(point);
    QString fraction = point < 0 ? QString() : t.mid(point + 1);
    bool digitsOnly = !(whole.isEmpty() && fraction.isEmpty());
    for (const QChar c : whole + fraction)
        digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!digitsOnly) {
        // Exponent forms and the like: through a double.
        bool good = false;
        const double d = text.trimmed().toDouble(&good);
        if (!good) {
            if (ok)
                *ok = false;
            return text;
        }
        return fitNumber(QString::number(d, 'f', 6), precision, scale, decimals, sqlType, ok);
    }
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    const qint64 limit = WholePartLimit(precision, scale, sqlType);
    // Divided by ten while the whole part is over the limit.
    while (whole.size() > 18 || whole.toLongLong() > limit) {
        if (whole == QLatin1String("0"))
            break;
        fraction.prepend(whole.back());
        whole.chop(1);
        if (whole.isEmpty())
            whole = QStringLiteral("0");
    }
    QString out = whole;
    // Approximate types have no fixed scale: their fraction stays.
    const bool approximate = sqlType == SQL_FLOAT || sqlType == SQL_REAL || sqlType == SQL_DOUBLE;
    if (decimals && (scale > 0 || approximate)) {
        if (scale > 0)
            fraction.truncate(scale);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        if (!fraction.isEmpty())
            out += QLatin1Char('.') + fraction;
    } else {
        fraction.clear();
    }
    if (negative && (out != QLatin1String("0")))
        out.prepend(QLatin1Char('-'));
    return out;
}

void TGenData::randomDate(SQL_TIMESTAMP_STRUCT *ts, int scale, QDate start, QDate end, bool includeTime)
{
    const QDate today = QDate::currentDate();
    if (!start.isValid())
        start = today.addDays(-18250);
    if (!end.isValid())
        end = today.addDays(730);
    const qint64 span = start.daysTo(end);
    QDate date = start;
    if (span != 0)
        date = start.addDays(Draw() % (span < 0 ? -span : span));
    ts->year = static_cast<SQLSMALLINT>(date.year());
    ts->month = static_cast<SQLUSMALLINT>(date.month());
    ts->day = static_cast<SQLUSMALLINT>(date.day());
    ts->fraction = 0;
    if (includeTime) {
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
    ts->fraction = static_cast<SQLUINTEGER>(ms % 1000) * 1000000u;
}
