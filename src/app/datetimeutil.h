#pragma once
#include <QDateTime>
#include <QString>

// Conversions between date-times, durations and texts, and the padding of
// texts to fixed widths.
//
// Date-times are local QDateTime values. The files of the program store a
// date-time as a double: days since 30 December 1899 with the time of day as
// the fraction (DateTimeToDays / DaysToDateTime convert).

// "$CURRENT_DAY$", "$CURRENT_DATETIME$", "$CURRENT_DATE$" and "$CURRENT_TIME$"
// (in that order, letter case counting, only the first occurrence of each)
// replaced by the English weekday, "mmm_dd_yy_hh_nn_ss", "mmm_dd_yy" and
// "hh_nn_ss" of now.
QString ExpandDateTimePlaceholders(const QString &text);
// The same for a given moment (each placeholder reads `now`).
QString ExpandDateTimePlaceholdersAt(const QString &text, const QDateTime &now);

// "999 ms", "1.005 seconds", "1:05 minutes", "1:01 hours".
QString FormatElapsedMs(qint64 ms);
// The time from `start` to now: "1 day(s) and 2 hours", "1:05 minutes",
// "3.010 seconds", "15 milliseconds".
QString FormatElapsedSince(const QDateTime &start);
QString FormatElapsedBetween(const QDateTime &start, const QDateTime &end);

// Milliseconds since the value's midnight. This is a clock reading, not a
// way to measure spans: two readings across midnight subtract to a negative
// number. Measure durations with MonotonicMs.
int TimeOfDayMs(const QDateTime &value);
int TimeOfDayMs(const QTime &value);
// A steady millisecond count for measuring durations: take it at the start
// and at the end and subtract. Never goes backwards (midnight, clock changes).
qint64 MonotonicMs();
// MonotonicMs() - startMark.
qint64 ElapsedMsSince(qint64 startMark);

// Year, month and day run together, then "_" hour "_" minute "_" second "_"
// millisecond, all without leading zeros: 2 January 2005 03:04:05.006 gives
// "200512_3_4_5_6".
QString DateTimeToStampText(const QDateTime &value);
// "year,month,day,hour,minute,second,millisecond," (each followed by a comma).
QString DateTimeToCommaList(const QDateTime &value);
// The reverse. An empty (or blank) text gives 1 January 1990, midnight; a text
// that does not hold seven numbers forming a valid date and time shows
// "Date conversion error. The date is set to January 1, 1990" and gives the
// same value.
QDateTime CommaListToDateTime(const QString &text);
// The same without a box: false for a text that does not convert, `value`
// then being 1 January 1990 (also what an empty text gives, with true).
bool CommaListToDateTimeQuiet(const QString &text, QDateTime *value);

// Fill characters in front of a shorter text up to `width`; never cuts.
QString PadLeft(const QString &text, int width, QChar fill);
QString PadLeftW(const QString &text, int width, QChar fill);
// Padded on the right and cut to exactly `width` characters (empty for 0 or below).
QString FitToWidth(const QString &text, int width, QChar fill);
QString FitToWidthW(const QString &text, int width, QChar fill);
// FitToWidth when the text is shorter than `width`, else the text.
QString PadRightIfShorter(const QString &text, int width, QChar fill);

// The stored double form of a date-time: days since 30 December 1899, the
// fraction being the time of day (also for days before that date, where the
// fraction counts forward from the day's midnight).
double DateTimeToDays(const QDateTime &value);
QDateTime DaysToDateTime(double days);
// Day zero of the stored form: 30 December 1899, midnight.
QDateTime DayZero();
