/*
 * Builds five-field cron expressions from simple schedule choices and lists the coming runs of an
 * expression. The builders take minute and hour from At, add the day fields, and report bad values
 * through Fail. NextRuns works in the other direction, with TCronExpression doing the parsing and
 * the search.
 */
#include "automation/scheduletrigger.h"

#include "automation/cronexpression.h"

#include <QStringList>

#include <algorithm>

namespace {
// Returns the empty text that marks failure, so a builder can report and leave in one statement.
QString Fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return QString();
}

// Cron puts the minute before the hour: 07:05 gives "5 7".
QString At(const QTime &at)
{
    return QStringLiteral("%1 %2").arg(at.minute()).arg(at.hour());
}
} // namespace

QString DailyTrigger(const QTime &at)
{
    return At(at) + QStringLiteral(" * * *");
}

QString WeeklyTrigger(const QList<int> &days, const QTime &at, QString *error)
{
    QList<int> sorted = days;
    // std::unique removes equal neighbours only, so sorting has to come first: 5, 1, 5 becomes
    // "1,5".
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted.isEmpty())
        return Fail(error, QStringLiteral("Choose at least one day of the week."));
    QStringList names;
    for (int d : sorted) {
        if (d < 0 || d > 6)
            return Fail(error, QStringLiteral("Invalid day of the week: %1").arg(d));
        names << QString::number(d);
    }
    return At(at) + QStringLiteral(" * * ") + names.join(QLatin1Char(','));
}

QString MonthlyTrigger(int day, const QTime &at, QString *error)
{
    if (day < 1 || day > 31)
        return Fail(error, QStringLiteral("The day of the month must be between 1 and 31."));
    return At(at) + QStringLiteral(" %1 * *").arg(day);
}

QString EveryMinutesTrigger(int minutes, QString *error)
{
    if (minutes >= 1 && minutes < 60)
        return minutes == 1 ? QStringLiteral("* * * * *") : QStringLiteral("*/%1 * * * *").arg(minutes);
    if (minutes >= 60 && minutes <= 1440 && minutes % 60 == 0 && 24 % (minutes / 60) == 0)
        return minutes == 1440 ? QStringLiteral("0 0 * * *") : QStringLiteral("0 */%1 * * *").arg(minutes / 60);
    return Fail(error, QStringLiteral("Every N minutes takes 1 to 59 minutes, or whole hours that divide a day."));
}

QList<QDateTime> NextRuns(const QString &expression, const QDateTime &from, int count, QString *error)
{
    TCronExpression cron;
    if (!cron.Parse(expression, error))
        return {};
    QList<QDateTime> runs;
    QDateTime at = from;
    while (runs.size() < count) {
        // Each run found is the starting point for the next search. An invalid time ends the list
        // early, so it can be shorter than `count` without an error.
        at = cron.NextRun(at);
        if (!at.isValid())
            break;
        runs << at;
    }
    return runs;
}
