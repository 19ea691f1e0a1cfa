#pragma once

#include <QDate>
#include <QLocale>

namespace platform {

// The week rules of a Gregorian calendar: the first day of the week and the minimum number of
// days of the year that its first week must hold, as the locale's region has them (the United
// States: Sunday and 1; Germany and most of Europe: Monday and 4, the ISO 8601 weeks).
class Calendar
{
public:
    explicit Calendar(const QLocale &locale);
    // The rules of the user's locale as it is at the call.
    static Calendar autoupdatingCurrentCalendar() { return Calendar(QLocale()); }

    Qt::DayOfWeek firstWeekday() const { return _firstWeekday; }
    void setFirstWeekday(Qt::DayOfWeek day) { _firstWeekday = day; }
    int minimumDaysInFirstWeek() const { return _minimumDays; }
    void setMinimumDaysInFirstWeek(int days) { _minimumDays = days; }

    // The number of the date's week, 1 to 53; days before the first week of their year belong
    // to the last week of the year before, days after the last one to week 1 of the next.
    int weekOfYear(const QDate &date) const;

private:
    // The first day of the first week of the year.
    QDate firstWeekStart(int year) const;

    Qt::DayOfWeek _firstWeekday;
    int _minimumDays;
};

} // namespace platform
