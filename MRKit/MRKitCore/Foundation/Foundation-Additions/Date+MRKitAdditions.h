#pragma once

#include "Platform/Foundation/Date.h"

#include <QDateTime>
#include <QString>

#include <cstdint>

// Calendar arithmetic of the training diary, in the local time zone: weeks from Monday, counted
// by their starts (Monday noon, so that a daylight-saving change never moves a week start into
// another day); day, week, month, season and year counts, both ends counted; comparisons on
// whole seconds or within a tolerance.
//
// Seasons within a year: 0 (1 January to 20 March), 1 (21 March to 20 June), 2 (21 June to 22
// September), 3 (23 September to 21 December), 4 (22 to 31 December). The season of the common
// era is year × 4 + season, so the last days of December share a number with the next winter.
namespace MRKitAdditions {

// Seconds since the reference date.
double doubleValue(platform::Date date);
// The same instant as a local calendar date.
QDateTime calendarDate(platform::Date date);

// Monday 12:00:00 local time of the date's week; the fraction of the second stays.
platform::Date firstDayOfWeek(platform::Date date);
// The week start plus six days: Sunday noon.
platform::Date lastDayOfWeek(platform::Date date);
// The week start of the date `weeks` × 604,800 seconds earlier.
platform::Date earlierDateWithWeeks(platform::Date date, std::uint64_t weeks);
// Less than 14 days apart with the same week start.
bool sameWeekAsDate(platform::Date date, platform::Date other);

// Calendar days from the other date to the date, negative when the other is later.
std::int64_t daysSinceDate(platform::Date date, platform::Date other);
// Weeks, months and years spanned, both ends counted (the same week gives 1).
std::int64_t weeksSinceDate(platform::Date date, platform::Date other);
std::int64_t monthsSinceDate(platform::Date date, platform::Date other);
std::int64_t yearsSinceDate(platform::Date date, platform::Date other);

std::int32_t seasonOfYear(platform::Date date);
std::int64_t seasonOfCommonEra(platform::Date date);
std::int64_t seasonsSinceDate(platform::Date date, platform::Date other);

// "2015-03-05T15.30.09+0100" in local time.
QString descriptionWithISOFormat(platform::Date date);

// Between the two dates in either order, ends included.
bool isDateBetweenDate(platform::Date date, platform::Date first, platform::Date second);
bool isEarlierAsDate(platform::Date date, platform::Date other);
// Compared on whole seconds since the reference date; the same second counts as later.
bool isEarlierSecondsAsDate(platform::Date date, platform::Date other);
bool isLaterSecondsAsDate(platform::Date date, platform::Date other);
// Less than one second apart.
bool isEqualSecondsAsDate(platform::Date date, platform::Date other);
// Less than the threshold apart, in seconds.
bool isEqualToDate(platform::Date date, platform::Date other, double threshold);

} // namespace MRKitAdditions
