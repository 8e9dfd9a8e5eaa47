/*
 * Checks elapsed-time texts, date conversions and padding helpers against exact strings, mostly by
 * running a table of cases through one loop that names the failing input. Conversions that can be
 * undone are also run there and back. Error boxes go to a BoxRecorder, so a test can tell quiet
 * handling of blank input from a reported failure. The placeholder test changes the default locale
 * of the whole process and sets the C locale when it ends.
 */
#include "app/datetimeutil.h"
#include "boxes.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
std::string S(const QString &s) { return s.toStdString(); }
}

// The unit changes at 1000 ms, one minute and one hour, and smaller parts are cut off, not
// rounded: 3599999 ms is still 59:59 minutes. Hours do not roll over into days (90000000 ms is
// 25:00 hours), and negative spans stay in plain milliseconds.
TEST(ElapsedTexts, FormatElapsedMs)
{
    struct Case {
        qint64 ms;
        const char *text;
    } cases[] = {
        {999, "999 ms"},        {0, "0 ms"},          {-5, "-5 ms"},
        {-86400000, "-86400000 ms"},
        {1000, "1.000 seconds"}, {1005, "1.005 seconds"}, {59999, "59.999 seconds"},
        {65000, "1:05 minutes"}, {3599999, "59:59 minutes"},
        {3600000, "1:00 hours"}, {3660000, "1:01 hours"}, {90000000, "25:00 hours"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(S(FormatElapsedMs(c.ms)), c.text) << c.ms;
}

// Unlike FormatElapsedMs, this one has a day form and keeps the sign in larger units: -65000 ms
// becomes -1:05 minutes. 3665000 ms gives 1:01 hours, with the last 5 seconds dropped.
TEST(ElapsedTexts, FormatElapsedBetweenMoments)
{
    const QDateTime start(QDate(2024, 3, 1), QTime(10, 0));
    struct Case {
        qint64 ms;
        const char *text;
    } cases[] = {
        {26LL * 3600000, "1 day(s) and 2 hours"},
        {3600000 + 65000, "1:01 hours"},
        {65000, "1:05 minutes"},
        {3010, "3.010 seconds"},
        {15, "15 milliseconds"},
        {0, "0 milliseconds"},
        {-65000, "-1:05 minutes"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(S(FormatElapsedBetween(start, start.addMSecs(c.ms))), c.text) << c.ms;
    // Only whole hours are shown, so the moment that passes between building the argument and
    // reading the clock does not change the text.
    EXPECT_EQ(S(FormatElapsedSince(QDateTime::currentDateTime().addSecs(-26 * 3600))), "1 day(s) and 2 hours");
}

TEST(ElapsedTexts, ClockReadingsAndMonotonicSpans)
{
    // The span crosses an hour: 39601000 - 39599000 = 2000.
    EXPECT_EQ(TimeOfDayMs(QTime(11, 0, 1)) - TimeOfDayMs(QTime(10, 59, 59)), 2000);
    EXPECT_EQ(TimeOfDayMs(QDateTime(QDate(2020, 1, 1), QTime(23, 59, 59, 999))), 86399999);
    EXPECT_EQ(TimeOfDayMs(QTime(0, 0)), 0);
    // The steady clock never goes backwards, whatever the wall clock does.
    const qint64 mark = MonotonicMs();
    qint64 previous = mark;
    for (int i = 0; i < 1000; ++i) {
        const qint64 now = MonotonicMs();
        // Equal readings are allowed, because many turns of the loop fall within one millisecond.
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_GE(ElapsedMsSince(mark), 0);
}

TEST(DateTimeTexts, StampAndCommaList)
{
    const QDateTime value(QDate(2005, 1, 2), QTime(3, 4, 5, 6));
    // The stamp has no leading zeros and no separator inside the date, so it cannot be read back:
    // 12 January and 2 November 2005 both begin with 2005112.
    EXPECT_EQ(S(DateTimeToStampText(value)), "200512_3_4_5_6");
    EXPECT_EQ(S(DateTimeToCommaList(value)), "2005,1,2,3,4,5,6,");

    BoxRecorder boxes;
    for (const QDateTime &v : {value, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999)),
                               QDateTime(QDate(1, 1, 1), QTime(0, 0))})
        EXPECT_EQ(CommaListToDateTime(DateTimeToCommaList(v)), v);
    EXPECT_EQ(boxes.Count(), 0);

    // Blank input gives this date quietly; malformed input gives the same date plus an error box.
    const QDateTime jan1990(QDate(1990, 1, 1), QTime(0, 0));
    EXPECT_EQ(CommaListToDateTime(QString()), jan1990);
    EXPECT_EQ(CommaListToDateTime(QStringLiteral("   ")), jan1990);
    EXPECT_EQ(boxes.Count(), 0);

    // One fault in each text: month 13, missing milliseconds, a letter for the day, 29 February
    // outside a leap year, hour 24.
    const char *bad[] = {"2005,13,2,3,4,5,6,", "2005,1,2,3,4,5", "2005,1,x,3,4,5,6,", "2005,2,29,0,0,0,0,",
                         "2005,1,2,24,0,0,0,"};
    int expected = 0;
    for (const char *text : bad) {
        EXPECT_EQ(CommaListToDateTime(QString::fromLatin1(text)), jan1990) << text;
        ++expected;
        // Stops here on a mismatch, so last() below is not called on an empty list.
        ASSERT_EQ(boxes.Count(), expected) << text;
        EXPECT_EQ(S(boxes.Requests().last().text), "Date conversion error. The date is set to January 1, 1990");
        EXPECT_EQ(boxes.Requests().last().kind, BoxKind::Error);
    }
}

TEST(DateTimeTexts, Placeholders)
{
    // The expected month and day names are English, whatever the machine's own locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime now(QDate(2024, 3, 5), QTime(7, 8, 9)); // a Tuesday
    // Only the first occurrence of a placeholder is replaced.
    EXPECT_EQ(S(ExpandDateTimePlaceholdersAt(QStringLiteral("out_$CURRENT_DATE$_$CURRENT_DATE$.txt"), now)),
              "out_Mar_05_24_$CURRENT_DATE$.txt");
    // The closing dollar sign is part of the name, so $CURRENT_DATE$ does not match the start of
    // $CURRENT_DATETIME$.
    EXPECT_EQ(S(ExpandDateTimePlaceholdersAt(QStringLiteral("$CURRENT_DAY$ $CURRENT_DATETIME$ $CURRENT_TIME$"), now)),
              "Tuesday Mar_05_24_07_08_09 07_08_09");
    EXPECT_EQ(S(ExpandDateTimePlaceholdersAt(QStringLiteral("$current_date$"), now)), "$current_date$");
    EXPECT_EQ(S(ExpandDateTimePlaceholdersAt(QStringLiteral("$CURRENT_DAY$"), QDateTime(QDate(2024, 3, 10), QTime()))),
              "Sunday");
    EXPECT_FALSE(ExpandDateTimePlaceholders(QStringLiteral("$CURRENT_TIME$")).contains(QLatin1Char('$')));
    QLocale::setDefault(QLocale::c());
}

TEST(Padding, PadAndFit)
{
    const QChar zero = QLatin1Char('0');
    const QChar dot = QLatin1Char('.');
    EXPECT_EQ(S(PadLeft(QStringLiteral("7"), 2, zero)), "07");
    EXPECT_EQ(S(PadLeft(QStringLiteral("123"), 2, zero)), "123");
    EXPECT_EQ(S(PadLeft(QStringLiteral("ab"), -1, zero)), "ab");
    // Width counts characters, not UTF-8 bytes: the accented letter is one, so two bullets are
    // added.
    EXPECT_EQ(PadLeftW(QStringLiteral("\u00e9"), 3, QChar(0x2022)), QStringLiteral("\u2022\u2022\u00e9"));
    // FitToWidth cuts as well as pads, while PadLeft and PadRightIfShorter leave longer text
    // whole.
    EXPECT_EQ(S(FitToWidth(QStringLiteral("abcde"), 3, dot)), "abc");
    EXPECT_EQ(S(FitToWidth(QStringLiteral("abcde"), 8, dot)), "abcde...");
    EXPECT_EQ(S(FitToWidth(QStringLiteral("abcde"), 0, dot)), "");
    EXPECT_EQ(S(FitToWidthW(QStringLiteral("abc"), -2, dot)), "");
    EXPECT_EQ(S(PadRightIfShorter(QStringLiteral("ab"), 4, dot)), "ab..");
    EXPECT_EQ(S(PadRightIfShorter(QStringLiteral("abcdef"), 4, dot)), "abcdef");
}

TEST(StoredDateTime, DaysSinceDayZero)
{
    // Before day zero the sign belongs to the whole days, while the fraction still counts forward
    // from midnight: 29 December at 06:00 is day -1 plus a quarter, written -1.25 and not -0.75.
    struct Case {
        QDateTime value;
        double days;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1899, 12, 31), QTime(6, 0)), 1.25},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {QDateTime(QDate(2000, 1, 1), QTime(12, 0)), 36526.5},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(DateTimeToDays(c.value), c.days);
        EXPECT_EQ(DaysToDateTime(c.days), c.value) << c.days;
    }
    // One millisecond is about 1.16e-8 of a day, so the way back has to round to the nearest
    // millisecond; cutting could lose one.
    const QDateTime ms(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    EXPECT_EQ(DaysToDateTime(DateTimeToDays(ms)), ms);
    EXPECT_FALSE(DaysToDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(DaysToDateTime(1e300).isValid());
}
