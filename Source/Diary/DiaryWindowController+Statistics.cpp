// The figures of the diary: aggregates and best entry of a date range, the hardness-weighted
// distance of a route, and what the workout graph pane and the weeks graph ask of the window.

#include "DiaryWindowController.h"

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "ASTemporaryHistoryPeriod.h"
#include "Date+MRKitAdditions.h"
#include "HVDebug.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "SportActivityTools.h"

#include <cmath>

namespace DiaryWindowControllerStatisticsFile {

// Whether the entry's date lies in the range; no range (either end missing) takes every entry.
bool inRange(const std::shared_ptr<ASActivity> &entry, const std::optional<platform::Date> &start,
             const std::optional<platform::Date> &end)
{
    if (!start || !end)
        return true;
    // Both ends are known to be set here, so the dereferences hold. A range with one end missing
    // is not treated as open-ended; it does not filter at all.
    return MRKitAdditions::isDateBetweenDate(entry->date(), *start, *end);
}

} // namespace DiaryWindowControllerStatisticsFile

using namespace DiaryWindowControllerStatisticsFile;

double DiaryWindowController::numberForKey(const std::shared_ptr<ASActivity> &entry, const QString &key)
{
    // A null entry reads as 0, and so does a value that QVariant cannot turn into a number.
    // Callers therefore cannot tell a missing figure from a real 0.
    return entry ? entry->valueForKey(key).toDouble() : 0;
}

std::shared_ptr<ASTemporaryHistoryPeriod>
DiaryWindowController::historicalAggregatesFromDate(const std::optional<platform::Date> &start,
                                                    const std::optional<platform::Date> &end) const
{
    return historicalAggregatesOfEntries(diaryEntries(), start, end);
}

std::shared_ptr<ASTemporaryHistoryPeriod>
DiaryWindowController::historicalAggregatesOfEntries(const QList<std::shared_ptr<ASActivity>> &entries,
                                                     const std::optional<platform::Date> &start,
                                                     const std::optional<platform::Date> &end)
{
    // The dates kept here come from the entries taken, not from the range asked for: with entries
    // on days 3 and 20 of a four-week range, the period runs from day 3 to day 20.
    platform::ObjectList taken;
    std::optional<double> earliest;
    std::optional<double> latest;
    for (const auto &entry : entries) {
        if (!inRange(entry, start, end))
            continue;
        // The entry is taken before its date is looked at, so one dated exactly at the reference
        // date still counts in the activities and merely does not move the start or end.
        taken.append(entry);
        // The kit's aggregate over a key path leaves values of 0 out.
        const double seconds = entry->date().timeIntervalSinceReferenceDate();
        if (seconds == 0)
            continue;
        if (!earliest || seconds < *earliest)
            earliest = seconds;
        if (!latest || seconds > *latest)
            latest = seconds;
    }
    // An empty range gives null rather than a period of zeros; addActivitiesHistoryForGridView
    // relies on this to leave out the whole section.
    if (taken.isEmpty())
        return nullptr;
    auto period = std::make_shared<ASTemporaryHistoryPeriod>();
    // The fallback of 0 applies when the dates of all entries taken were 0, which is then also the
    // correct start and end.
    period->setStartDate(platform::Date(earliest.value_or(0)));
    period->setEndDate(platform::Date(latest.value_or(0)));
    period->setActivities(taken);
    return period;
}

std::shared_ptr<ASActivity> DiaryWindowController::bestActivityFromDate(const std::optional<platform::Date> &start,
                                                                        const std::optional<platform::Date> &end) const
{
    return bestActivityOfEntries(diaryEntries(), start, end);
}

std::shared_ptr<ASActivity> DiaryWindowController::bestActivityOfEntries(const QList<std::shared_ptr<ASActivity>> &entries,
                                                                         const std::optional<platform::Date> &start,
                                                                         const std::optional<platform::Date> &end)
{
    // Starting at 0 with a strict comparison means an entry without fitness can never be best, and
    // the first of two equal entries wins. The result thus depends on the order of the list, which
    // the caller has to provide.
    double bestFitness = 0;
    std::shared_ptr<ASActivity> best;
    // Newest first: of equal fitness the newer entry stays the best.
    for (const auto &entry : entries) {
        if (!inRange(entry, start, end))
            continue;
        const double fitness = numberForKey(entry, QStringLiteral("fitness"));
        const double heartRate = numberForKey(entry, QStringLiteral("avgHeartRate"));
        // An average heart rate below 120 rules an entry out whatever its fitness: 50 at 118 beats
        // loses to 42 at 120.
        if (fitness > bestFitness && heartRate >= 120) {
            best = entry;
            bestFitness = fitness;
        }
    }
    return best;
}

double DiaryWindowController::hardnessDistanceForRoute(const std::shared_ptr<MRRoute> &route) const
{
    if (!route) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for route != nil");
        return 0;
    }
    // The route's distance is scaled by how hard its workouts were against the reference for that
    // distance. With a distance of 10, hardnesses of 60 and 80 and a reference of 50, the result
    // is 10 * 70 / 50 = 14.
    const double distance = route->distance();
    const auto entries = entriesForRouteIdentifier(route->identifier());
    if (!entries)
        return distance;
    double sum = 0;
    int counted = 0;
    for (const auto &entry : *entries) {
        if (!entry->workout())
            continue;
        sum += entry->hardness();
        ++counted;
    }
    const double reference = SportActivityTools::sharedInstance().hardnessForDistance(distance, 0);
    // Without a workout among the entries, or without a reference hardness, there is nothing to
    // scale by: the route counts with its own distance.
    if (counted == 0 || reference == 0 || !std::isfinite(reference))
        return distance;
    const double result = distance * (sum / counted) / reference;
    // The division can still overflow, or carry on a hardness that is not finite; the plain
    // distance is returned then.
    return std::isfinite(result) ? result : distance;
}

unsigned DiaryWindowController::sportActivityTypeForContent() const
{
    const auto entry = selectedActivity();
    if (!entry)
        return 0;
    const auto diary = entry->belongsToSportDiary();
    if (!diary) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for selectedEntry.belongsToSportDiary");
        return 0;
    }
    // The result 0 stands for no selection or no diary, so callers need no separate check.
    return unsigned(diary->kind());
}

QVariant DiaryWindowController::valueForKeyPathOfContent(const QString &keyPath) const
{
    const auto entry = selectedActivity();
    return entry ? entry->valueForKeyPath(keyPath) : QVariant();
}

std::optional<QList<std::shared_ptr<MRWorkout>>> DiaryWindowController::workoutsToDisplay() const
{
    QList<std::shared_ptr<MRWorkout>> workouts;
    for (const auto &entry : selectedActivities())
        if (auto workout = entry->workout())
            workouts.append(std::move(workout));
    // An empty list is turned into no value, so a caller that gets a list can count on at least
    // one workout in it.
    if (workouts.isEmpty())
        return std::nullopt;
    return workouts;
}

void DiaryWindowController::updateWorkoutGraphViewControllerWithWorkout(const std::shared_ptr<MRWorkout> &)
{
    // The workout passed in is ignored: the callback takes no argument, and whoever set it has to
    // fetch what to show, for instance through workoutsToDisplay.
    if (workoutGraphReload)
        workoutGraphReload();
}

void DiaryWindowController::selectHistoryWeekForSelectedEntry()
{
    if (!historyGraphSelectWeeks)
        return;
    const auto selected = selectedActivities();
    if (selected.isEmpty()) {
        // Two missing dates tell the graph that nothing is selected.
        historyGraphSelectWeeks(std::nullopt, std::nullopt);
        return;
    }
    // The selection may come in any order, so the earliest and latest dates are searched for. A
    // single entry gives the same date twice.
    platform::Date first = selected.first()->date();
    platform::Date last = first;
    for (const auto &entry : selected) {
        const platform::Date date = entry->date();
        if (date.timeIntervalSinceDate(first) < 0)
            first = date;
        if (date.timeIntervalSinceDate(last) > 0)
            last = date;
    }
    historyGraphSelectWeeks(first, last);
}
