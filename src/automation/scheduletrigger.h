#pragma once
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

// The schedule dialog's kinds of trigger, each written as a cron expression.
// A builder gives an empty text and sets *error when its values cannot be
// expressed.
QString DailyTrigger(const QTime &at);
// `days`: 0 = Sunday .. 6 = Saturday; at least one.
QString WeeklyTrigger(const QList<int> &days, const QTime &at, QString *error = nullptr);
// `day` 1..31; months without that day are skipped, as cron does.
QString MonthlyTrigger(int day, const QTime &at, QString *error = nullptr);
// Below an hour: "*/n"; whole hours up to a day: at minute 0 every n/60 hours.
QString EveryMinutesTrigger(int minutes, QString *error = nullptr);

// The next `count` runs of an expression after `from`; empty with *error
// when the expression is invalid.
QList<QDateTime> NextRuns(const QString &expression, const QDateTime &from, int count = 5, QString *error = nullptr);
