#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Object.h"

#include <cstdint>

// The totals and averages of the diary entries of a history period, shared by stored and
// temporary periods. Each reads the entries' values through their accessors and counts only the
// values that are present and at least 1e-5 in size; sums add them, averages are plain means,
// maxima the largest. No counted entry gives 0.
namespace ASHistoryPeriodAggregates {

// The period types.
inline constexpr std::uint64_t HistoryPeriodUndefinedType = 0;
inline constexpr std::uint64_t HistoryPeriodWeekType = 1;

// "HistoryPeriodWeekType" for the week, "HistoryPeriodType_OTHER" otherwise.
QString nameForHistoryPeriodType(std::uint64_t type);

double ASHistoryPeriodDuration(const platform::ObjectList &entries);
double ASHistoryPeriodDistance(const platform::ObjectList &entries);
double ASHistoryPeriodAvgSpeed(const platform::ObjectList &entries);
double ASHistoryPeriodAvgHeartrate(const platform::ObjectList &entries);
// The larger of the largest average and the largest maximum, so entries with only an average count.
double ASHistoryPeriodMaxHeartrate(const platform::ObjectList &entries);
double ASHistoryPeriodAvgPower(const platform::ObjectList &entries);
double ASHistoryPeriodMaxPower(const platform::ObjectList &entries);
double ASHistoryPeriodAscent(const platform::ObjectList &entries);
double ASHistoryPeriodFitness(const platform::ObjectList &entries);
double ASHistoryPeriodTemperature(const platform::ObjectList &entries);
double ASHistoryPeriodWeight(const platform::ObjectList &entries);
double ASHistoryPeriodBodyMassIndex(const platform::ObjectList &entries);

// Whether the date lies in the period of the type that starts at the start date: for the week,
// the same Monday-to-Sunday week. Raises for the undefined type ("missing implementation");
// other types contain no date.
bool ASHistoryPeriodContainsDate(platform::Date date, std::uint64_t type, platform::Date startDate);

// The week of a date: Monday 12:00 and Sunday 12:00 local time, and its number counted from the
// week of 1 January 2001, which is week 1. Weeks before it count down through 0 to negative
// numbers, so every week keeps a number of its own.
platform::Date weekStartDate(platform::Date date);
platform::Date weekEndDate(platform::Date date);
qint64 weekIndexForDate(platform::Date date);

} // namespace ASHistoryPeriodAggregates
