/*
 * Reduces a list of diary entries to single figures and places dates in weeks. The figures differ
 * only in the key path they pass to one helper, which hands the work to MRVAdditions, so each key
 * must be readable on the entries. The week functions take calendar days from MRKitAdditions and
 * add only the numbering. Nothing here keeps state.
 */
#include "ASHistoryPeriodAggregates.h"

#include "Date+MRKitAdditions.h"
#include "HVDebug.h"
#include "Object+MRVAdditions.h"

#include <algorithm>
#include <cmath>

namespace ASHistoryPeriodAggregates {

namespace {

double aggregate(const platform::ObjectList &entries, const char *keyPath)
{
    // An empty list is answered here, so the key path is never evaluated without entries.
    if (entries.isEmpty())
        return 0.0;
    return MRVAdditions::aggregateValueForkeyPath(QVariant::fromValue(entries), QString::fromLatin1(keyPath), true);
}

// 7 days of 24 hours of 3600 seconds.
constexpr double SecondsPerWeek = 604800.0;

} // namespace

QString nameForHistoryPeriodType(std::uint64_t type)
{
    // The undefined type and unknown types share one text, so the name cannot be turned back into
    // a type.
    return type == HistoryPeriodWeekType ? QStringLiteral("HistoryPeriodWeekType")
                                         : QStringLiteral("HistoryPeriodType_OTHER");
}

double ASHistoryPeriodDuration(const platform::ObjectList &entries) { return aggregate(entries, "@sum.duration"); }
double ASHistoryPeriodDistance(const platform::ObjectList &entries) { return aggregate(entries, "@sum.distance"); }
// The mean is not weighted by time or distance: a short entry at 5 and a long one at 3 give 4.
double ASHistoryPeriodAvgSpeed(const platform::ObjectList &entries) { return aggregate(entries, "@avg.avgSpeed"); }
double ASHistoryPeriodAvgHeartrate(const platform::ObjectList &entries) { return aggregate(entries, "@avg.avgHeartRate"); }
double ASHistoryPeriodMaxHeartrate(const platform::ObjectList &entries)
{
    // With one entry of average 140 and no maximum, and another of average 130 and maximum 135,
    // the two parts are 140 and 135, and the result is 140.
    return std::max(aggregate(entries, "@max.avgHeartRate"), aggregate(entries, "@max.maxHeartRate"));
}
double ASHistoryPeriodAvgPower(const platform::ObjectList &entries) { return aggregate(entries, "@avg.avgPower"); }
double ASHistoryPeriodMaxPower(const platform::ObjectList &entries)
{
    // Same rule as for the heart rate: a recorded average can never exceed the period's maximum.
    return std::max(aggregate(entries, "@max.avgPower"), aggregate(entries, "@max.maxPower"));
}
double ASHistoryPeriodAscent(const platform::ObjectList &entries) { return aggregate(entries, "@sum.ascent"); }
double ASHistoryPeriodFitness(const platform::ObjectList &entries) { return aggregate(entries, "@avg.fitness"); }
double ASHistoryPeriodTemperature(const platform::ObjectList &entries) { return aggregate(entries, "@avg.temperature"); }
double ASHistoryPeriodWeight(const platform::ObjectList &entries) { return aggregate(entries, "@avg.weight"); }
double ASHistoryPeriodBodyMassIndex(const platform::ObjectList &entries)
{
    return aggregate(entries, "@avg.bodyMassIndex");
}

bool ASHistoryPeriodContainsDate(platform::Date date, std::uint64_t type, platform::Date startDate)
{
    if (type == HistoryPeriodWeekType)
        return MRKitAdditions::sameWeekAsDate(startDate, date);
    if (type == HistoryPeriodUndefinedType)
        hvdebug::fail(HV_CHECK_SITE(true), "missing implementation");
    return false;
}

platform::Date weekStartDate(platform::Date date)
{
    return MRKitAdditions::firstDayOfWeek(date);
}

platform::Date weekEndDate(platform::Date date)
{
    return MRKitAdditions::lastDayOfWeek(date);
}

qint64 weekIndexForDate(platform::Date date)
{
    // The same first-day rule is applied to both ends, so their distance is a whole number of
    // weeks, give or take a clock change.
    const platform::Date reference = MRKitAdditions::firstDayOfWeek(platform::Date(0));
    // A start 14 days after the reference gives 1209600 / 604800 = 2, so index 3. One hour less
    // gives about 1.994, which still rounds to 2; truncating would yield 1 and repeat the previous
    // week's number. One week before the reference gives -1 + 1 = 0.
    const platform::Date start = MRKitAdditions::firstDayOfWeek(date);
    // Signed: a week before the reference week must not share its number with one after it.
    // Rounding absorbs the hour that summer time adds to or takes from some weeks.
    return qint64(std::llround(start.timeIntervalSinceDate(reference) / SecondsPerWeek)) + 1;
}

} // namespace ASHistoryPeriodAggregates
