#include "Platform/Foundation/Calendar.h"

#include <QSet>

namespace platform {

namespace {

// Regions whose first week must hold four days of the year (the common locale data's week
// data); everywhere else one day is enough.
bool needsFourDays(QLocale::Country country)
{
    static const QSet<QLocale::Country> regions = {
        QLocale::Andorra,       QLocale::Austria,      QLocale::Belgium,       QLocale::Bulgaria,
        QLocale::Switzerland,   QLocale::Czechia,      QLocale::Germany,       QLocale::Denmark,
        QLocale::Estonia,       QLocale::Spain,        QLocale::Finland,       QLocale::FaroeIslands,
        QLocale::France,        QLocale::UnitedKingdom, QLocale::Guernsey,     QLocale::Gibraltar,
        QLocale::Greece,        QLocale::Hungary,      QLocale::Ireland,       QLocale::IsleOfMan,
        QLocale::Iceland,       QLocale::Italy,        QLocale::Jersey,        QLocale::Liechtenstein,
        QLocale::Lithuania,     QLocale::Luxembourg,   QLocale::Monaco,        QLocale::Netherlands,
        QLocale::Norway,        QLocale::Poland,       QLocale::Portugal,      QLocale::Russia,
        QLocale::Sweden,        QLocale::Slovakia,     QLocale::SanMarino,     QLocale::VaticanCity,
        QLocale::AlandIslands,  QLocale::FrenchGuiana, QLocale::Guadeloupe,    QLocale::Martinique,
        QLocale::Reunion,       QLocale::SvalbardAndJanMayen, QLocale::Fiji,
    };
    return regions.contains(country);
}

// The first day of the week that holds the date.
QDate weekStart(const QDate &date, Qt::DayOfWeek firstWeekday)
{
    return date.addDays(-((date.dayOfWeek() - firstWeekday + 7) % 7));
}

} // namespace

Calendar::Calendar(const QLocale &locale)
    : _firstWeekday(locale.firstDayOfWeek())
    , _minimumDays(needsFourDays(locale.territory()) ? 4 : 1)
{
}

QDate Calendar::firstWeekStart(int year) const
{
    const QDate january1(year, 1, 1);
    const QDate start = weekStart(january1, _firstWeekday);
    const qint64 daysInYear = 7 - start.daysTo(january1);
    return daysInYear >= _minimumDays ? start : start.addDays(7);
}

int Calendar::weekOfYear(const QDate &date) const
{
    QDate first = firstWeekStart(date.year());
    if (date < first)
        first = firstWeekStart(date.year() - 1);
    else if (const QDate next = firstWeekStart(date.year() + 1); date >= next)
        first = next;
    return int(first.daysTo(date) / 7) + 1;
}

} // namespace platform
