#pragma once
#include <QDateTime>
#include <QString>

#include <bitset>

// A five-field cron expression (minute hour day-of-month month day-of-week)
// with "*", numbers, ranges "a-b", steps "/n" and lists "a,b". When both day
// fields are restricted a day matches either of them, as cron runs it.
class TCronExpression
{
public:
    // False with *error set when the text is not a valid expression.
    bool Parse(const QString &text, QString *error = nullptr);
    // The first run strictly after `after`, in local time; invalid when none
    // within five years. Minutes that do not exist on a clock change are skipped.
    QDateTime NextRun(const QDateTime &after) const;

private:
    bool Matches(const QDate &date) const;
    std::bitset<60> m_minutes;
    std::bitset<24> m_hours;
    std::bitset<32> m_days;
    std::bitset<13> m_months;
    std::bitset<8> m_weekdays; // 0 = Sunday
    bool m_dayStar = true;
    bool m_weekdayStar = true;
};
