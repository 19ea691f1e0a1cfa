/*
 * Calendar arithmetic on dates in the local time zone. Week functions go through weekdayNoon(),
 * which stands each week on a Monday, and the day, month, season and year functions through
 * localDay(). Spans in weeks, months, seasons and years have no sign and count both ends, so 1
 * means the same period; daysSinceDate() is signed and starts at 0.
 */
#include "Date+MRKitAdditions.h"

#include <cmath>
#include <cstdlib>

namespace MRKitAdditions {

namespace {

QDateTime localDateTime(platform::Date date)
{
    return date.toDateTime().toLocalTime();
}

constexpr double SecondsPerWeek = 604800;
constexpr double SecondsInTwoWeeks = 1209600;

QDate localDay(platform::Date date)
{
    return localDateTime(date).date();
}

// Noon of the day `daysAfterMonday` after the Monday of the date's week, local time, with the
// date's fraction of a second.
platform::Date weekdayNoon(platform::Date date, int daysAfterMonday)
{
    const QDate day = localDay(date);
    // Qt counts Monday 1 to Sunday 7.
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    // Kept for its fraction of a second, which the noon built from whole seconds lacks.
    const double seconds = date.timeIntervalSinceReferenceDate();
    const platform::Date noon =
        platform::Date::fromDateTime(QDateTime(monday.addDays(daysAfterMonday), QTime(12, 0), Qt::LocalTime));
    // floor() keeps the fraction from 0 up to 1 before the reference date too: -1.25 gives 0.75.
    return noon.addingTimeInterval(seconds - std::floor(seconds));
}

} // namespace

double doubleValue(platform::Date date)
{
    return date.timeIntervalSinceReferenceDate();
}

QDateTime calendarDate(platform::Date date)
{
    return localDateTime(date);
}

platform::Date firstDayOfWeek(platform::Date date)
{
    return weekdayNoon(date, 0);
}

platform::Date lastDayOfWeek(platform::Date date)
{
    return weekdayNoon(date, 6);
}

platform::Date earlierDateWithWeeks(platform::Date date, std::uint64_t weeks)
{
    // The count becomes a double before the minus sign, as negating the unsigned value would wrap.
    // 0 weeks gives the Monday of the date's own week.
    return firstDayOfWeek(date.addingTimeInterval(-double(weeks) * SecondsPerWeek));
}

bool sameWeekAsDate(platform::Date date, platform::Date other)
{
    // A shortcut only: dates this far apart cannot share a week, and the Mondays need not be
    // worked out.
    if (std::fabs(date.timeIntervalSinceDate(other)) >= SecondsInTwoWeeks)
        return false;
    // The two noons of one week can still differ by the dates' fractions of a second, hence a
    // tolerance instead of equality.
    return std::fabs(firstDayOfWeek(date).timeIntervalSinceDate(firstDayOfWeek(other))) < 1;
}

std::int64_t daysSinceDate(platform::Date date, platform::Date other)
{
    // Counted in calendar days: dividing the time between the two midnights by 86,400 would
    // call the day after the spring daylight-saving change (23 hours) the same day.
    return localDay(other).daysTo(localDay(date));
}

std::int64_t weeksSinceDate(platform::Date date, platform::Date other)
{
    const double between = std::fabs(firstDayOfWeek(date).timeIntervalSinceDate(firstDayOfWeek(other)));
    // Rounding absorbs a daylight-saving hour: Mondays 167 hours apart give 0.994 + 1, which
    // rounds to 2.
    return std::int64_t(std::round(between / SecondsPerWeek + 1));
}

std::int64_t monthsSinceDate(platform::Date date, platform::Date other)
{
    const QDate a = localDay(date);
    const QDate b = localDay(other);
    // Months are numbered through the years: December 2023 is 24288 and February 2024 is 24290, so
    // the span is 3.
    return std::llabs((std::int64_t(b.year()) * 12 + b.month()) - (std::int64_t(a.year()) * 12 + a.month())) + 1;
}

std::int64_t yearsSinceDate(platform::Date date, platform::Date other)
{
    // Only the year numbers count: 31 December and 1 January give 2.
    return std::llabs(std::int64_t(localDay(date).year()) - localDay(other).year()) + 1;
}

// Five values for four seasons: 0 is the winter running on from the year before, 4 the winter that
// starts on 22 December.
std::int32_t seasonOfYear(platform::Date date)
{
    const QDate day = localDay(date);
    const int month = day.month();
    const int dayOfMonth = day.day();
    if (month < 3 || (month == 3 && dayOfMonth < 21))
        return 0;
    if (month < 6 || (month == 6 && dayOfMonth < 21))
        return 1;
    if (month < 9 || (month == 9 && dayOfMonth < 23))
        return 2;
    if (month < 12 || (month == 12 && dayOfMonth < 22))
        return 3;
    return 4;
}

std::int64_t seasonOfCommonEra(platform::Date date)
{
    // Makes both parts of a winter one number: 22 December 2023 is 2023 * 4 + 4 and 1 January 2024
    // is 2024 * 4 + 0, both 8096. seasonsSinceDate() relies on this.
    return std::int64_t(localDay(date).year()) * 4 + seasonOfYear(date);
}

std::int64_t seasonsSinceDate(platform::Date date, platform::Date other)
{
    return std::llabs(seasonOfCommonEra(other) - seasonOfCommonEra(date)) + 1;
}

QString descriptionWithISOFormat(platform::Date date)
{
    const QDateTime local = calendarDate(date);
    const int offset = local.offsetFromUtc();
    // The sign is written separately: an offset of -12600 seconds is 210 minutes and gives
    // "-0330".
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH.mm.ss"))
           + QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

bool isDateBetweenDate(platform::Date date, platform::Date first, platform::Date second)
{
    // The bounds may come in either order, and both belong to the range.
    return std::min(first, second) <= date && date <= std::max(first, second);
}

bool isEarlierAsDate(platform::Date date, platform::Date other)
{
    return date < other;
}

bool isEarlierSecondsAsDate(platform::Date date, platform::Date other)
{
    // Compares whole seconds, so 10.2 is not earlier than 10.9. floor() keeps -0.5 and 0.5 in
    // different seconds, where truncation would join them.
    return std::floor(date.timeIntervalSinceReferenceDate()) < std::floor(other.timeIntervalSinceReferenceDate());
}

bool isLaterSecondsAsDate(platform::Date date, platform::Date other)
{
    return !isEarlierSecondsAsDate(date, other);
}

bool isEqualSecondsAsDate(platform::Date date, platform::Date other)
{
    // Goes by distance, not by whole seconds: 10.9 and 11.1 count as equal.
    return isEqualToDate(date, other, 1);
}

bool isEqualToDate(platform::Date date, platform::Date other, double threshold)
{
    // The threshold itself is outside, so a threshold of 0 never matches.
    return std::fabs(date.timeIntervalSinceDate(other)) < threshold;
}

} // namespace MRKitAdditions
