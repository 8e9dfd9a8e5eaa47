/*
 * Turns date-times and durations into texts and numbers, and two of these forms back into
 * date-times. DateTimeToCommaList and CommaListToDateTime share the comma list, DateTimeToDays and
 * DaysToDateTime the double counted from DayZero; change each pair together, because one reads
 * what the other writes. Durations come from MonotonicMs marks or from two date-times, and PadLeft
 * supplies the leading zeros of the time texts.
 */
#include "app/datetimeutil.h"
#include "app/msgbox.h"

#include <QLocale>
#include <QStringList>

#include <chrono>
#include <cmath>

namespace {
constexpr qint64 kMsPerDay = 86400000;

QString TwoDigits(int value) { return PadLeft(QString::number(value), 2, QLatin1Char('0')); }

QString ShortMonthName(int month) { return QLocale().monthName(month, QLocale::ShortFormat); }

// With an English locale 2 January 2005 gives "Jan_02_05": the year is 2005 % 100 = 5, padded to
// two digits. The month name follows the default locale, unlike the fixed English weekday names.
QString DatePart(const QDateTime &now)
{
    const QDate d = now.date();
    return ShortMonthName(d.month()) + QLatin1Char('_') + TwoDigits(d.day()) + QLatin1Char('_')
           + TwoDigits(d.year() % 100);
}

QString TimePart(const QDateTime &now)
{
    const QTime t = now.time();
    return TwoDigits(t.hour()) + QLatin1Char('_') + TwoDigits(t.minute()) + QLatin1Char('_') + TwoDigits(t.second());
}

void ReplaceFirst(QString &text, const QString &placeholder, const QString &value)
{
    const qsizetype at = text.indexOf(placeholder, 0, Qt::CaseSensitive);
    if (at >= 0)
        text.replace(at, placeholder.size(), value);
}

QDateTime Jan1st1990() { return QDateTime(QDate(1990, 1, 1), QTime(0, 0)); }
} // namespace

QString ExpandDateTimePlaceholdersAt(const QString &text, const QDateTime &now)
{
    static const char *const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    QString result = text;
    if (result.contains(QLatin1Char('$'))) {
        // dayOfWeek counts from 1 for Monday to 7 for Sunday, hence the minus one; `now` has to
        // hold a valid date for the index to stay in range.
        ReplaceFirst(result, QStringLiteral("$CURRENT_DAY$"), QLatin1String(kDays[now.date().dayOfWeek() - 1]));
        ReplaceFirst(result, QStringLiteral("$CURRENT_DATETIME$"), DatePart(now) + QLatin1Char('_') + TimePart(now));
        ReplaceFirst(result, QStringLiteral("$CURRENT_DATE$"), DatePart(now));
        ReplaceFirst(result, QStringLiteral("$CURRENT_TIME$"), TimePart(now));
    }
    return result;
}

QString ExpandDateTimePlaceholders(const QString &text)
{
    return ExpandDateTimePlaceholdersAt(text, QDateTime::currentDateTime());
}

QString FormatElapsedMs(qint64 ms)
{
    if (ms < 1000)
        return QString::number(ms) + QStringLiteral(" ms");
    // The larger units drop the smaller ones without rounding: 3725000 ms gives h = 1, m = 62 % 60
    // = 2 and s = 5, shown as "1:02 hours".
    const qint64 h = ms / 3600000;
    const qint64 m = ms / 60000 % 60;
    const qint64 s = ms / 1000 % 60;
    const qint64 f = ms % 1000;
    if (h > 0)
        return QString::number(h) + QLatin1Char(':') + TwoDigits(int(m)) + QStringLiteral(" hours");
    if (m > 0)
        return QString::number(m) + QLatin1Char(':') + TwoDigits(int(s)) + QStringLiteral(" minutes");
    return QString::number(s) + QLatin1Char('.') + PadLeft(QString::number(f), 3, QLatin1Char('0'))
           + QStringLiteral(" seconds");
}

QString FormatElapsedBetween(const QDateTime &start, const QDateTime &end)
{
    qint64 span = start.msecsTo(end);
    QString sign;
    if (span < 0) { // a start in the future: the same texts with a minus sign
        sign = QStringLiteral("-");
        span = -span;
    }
    // 26 hours are 93600000 ms: d = 1, rest = 7200000, h = 2, so "1 day(s) and 2 hours". With the
    // sign already taken off, no part can carry a minus of its own.
    const qint64 d = span / kMsPerDay;
    const qint64 rest = span % kMsPerDay;
    const qint64 h = rest / 3600000;
    const qint64 m = rest / 60000 % 60;
    const qint64 s = rest / 1000 % 60;
    const qint64 f = rest % 1000;
    if (d != 0)
        return sign + QString::number(d) + QStringLiteral(" day(s) and ") + QString::number(h) + QStringLiteral(" hours");
    if (h != 0)
        return sign + QString::number(h) + QLatin1Char(':') + TwoDigits(int(m)) + QStringLiteral(" hours");
    if (m != 0)
        return sign + QString::number(m) + QLatin1Char(':') + TwoDigits(int(s)) + QStringLiteral(" minutes");
    if (s != 0)
        return sign + QString::number(s) + QLatin1Char('.') + PadLeft(QString::number(f), 3, QLatin1Char('0'))
               + QStringLiteral(" seconds");
    return sign + QString::number(f) + QStringLiteral(" milliseconds");
}

QString FormatElapsedSince(const QDateTime &start)
{
    return FormatElapsedBetween(start, QDateTime::currentDateTime());
}

int TimeOfDayMs(const QTime &value)
{
    // An invalid QTime reports -1 for its parts, which would add up to a negative count. The
    // highest valid result, 86399999, fits an int.
    if (!value.isValid())
        return 0;
    return value.hour() * 3600000 + value.minute() * 60000 + value.second() * 1000 + value.msec();
}

int TimeOfDayMs(const QDateTime &value) { return TimeOfDayMs(value.time()); }

qint64 MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 ElapsedMsSince(qint64 startMark) { return MonotonicMs() - startMark; }

QString DateTimeToStampText(const QDateTime &value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    return QString::number(d.year()) + QString::number(d.month()) + QString::number(d.day()) + QLatin1Char('_')
           + QString::number(t.hour()) + QLatin1Char('_') + QString::number(t.minute()) + QLatin1Char('_')
           + QString::number(t.second()) + QLatin1Char('_') + QString::number(t.msec());
}

QString DateTimeToCommaList(const QDateTime &value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    for (int n : {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()})
        out += QString::number(n) + QLatin1Char(',');
    return out;
}

bool CommaListToDateTimeQuiet(const QString &text, QDateTime *value)
{
    *value = Jan1st1990();
    if (text.trimmed().isEmpty())
        return true;
    const QStringList items = text.split(QLatin1Char(','));
    int n[7] = {};
    // DateTimeToCommaList ends with a comma, so its text splits into eight items, the last one
    // empty. Seven or more are accepted, and those after the seventh are ignored.
    bool ok = items.size() >= 7;
    for (int i = 0; ok && i < 7; ++i)
        n[i] = items.at(i).trimmed().toInt(&ok);
    if (!ok)
        return false;
    // Seven numbers can parse and still form no date, such as 2005,2,30, so the parts are checked
    // before `value` is replaced.
    const QDate date(n[0], n[1], n[2]);
    const QTime time(n[3], n[4], n[5], n[6]);
    if (!date.isValid() || !time.isValid())
        return false;
    *value = QDateTime(date, time);
    return true;
}

QDateTime CommaListToDateTime(const QString &text)
{
    QDateTime value;
    if (!CommaListToDateTimeQuiet(text, &value))
        ShowError(QStringLiteral("Date conversion error. The date is set to January 1, 1990"));
    return value;
}

QString PadLeft(const QString &text, int width, QChar fill)
{
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), fill) + text;
}

QString PadLeftW(const QString &text, int width, QChar fill) { return PadLeft(text, width, fill); }

QString FitToWidth(const QString &text, int width, QChar fill)
{
    // Needed before left(), which returns the whole text for a negative width.
    if (width <= 0)
        return QString();
    if (text.size() >= width)
        return text.left(width);
    return text + QString(width - text.size(), fill);
}

QString FitToWidthW(const QString &text, int width, QChar fill) { return FitToWidth(text, width, fill); }

QString PadRightIfShorter(const QString &text, int width, QChar fill)
{
    return text.size() < width ? FitToWidth(text, width, fill) : text;
}

QDateTime DayZero() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

double DateTimeToDays(const QDateTime &value)
{
    // An invalid value gives 0.0, the same number as DayZero, so the two cannot be told apart once
    // stored.
    if (!value.isValid())
        return 0.0;
    const qint64 days = DayZero().date().daysTo(value.date());
    const double fraction = double(TimeOfDayMs(value.time())) / double(kMsPerDay);
    // Before day zero the fraction still counts forward from the day's midnight,
    // stored with the day's sign: -1.25 is 29 December 1899, 06:00.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime DaysToDateTime(double days)
{
    // NaN, infinities and counts beyond three million days give an invalid QDateTime, which keeps
    // the integer conversions below in range.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QDateTime();
    const double whole = std::trunc(days);
    // The absolute value makes the time count forward on negative days too: -1.25 splits into
    // whole = -1 and 0.25 of a day, 21600000 ms, giving 29 December 1899, 06:00. Between -1 and 0
    // the whole part is 0, so -0.25 reads as 30 December, 06:00.
    qint64 ms = qint64(std::llround(std::fabs(days - whole) * double(kMsPerDay)));
    qint64 dayCount = qint64(whole);
    // For 2.9999999999 the product rounds to 86400000, which is no valid time of day, so the
    // result becomes day 3, midnight.
    if (ms >= kMsPerDay) { // rounding reached the next midnight
        ms -= kMsPerDay;
        dayCount += 1; // the time counts forward from the day's midnight
    }
    return QDateTime(DayZero().date().addDays(dayCount), QTime::fromMSecsSinceStartOfDay(int(ms)));
}
