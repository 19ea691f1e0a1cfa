// Diary entries of the store: adding, deleting and finding the entry at a time.

#include "ActivityStoreController.h"

#include "ASActivity.h"
#include "ASHistoryPeriod.h"
#include "ASEquipment.h"
#include "ASSportDiary.h"
#include "Date+GMTDateScanners.h"
#include "GeoUtils.h"
#include "HVDebug.h"
#include "HVExceptionAlertPresenter.h"
#include "HVTraceLog.h"
#include "MRWorkout.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace {

// Entries recorded before 2009 carry times that are less exact.
platform::Date exactTimesSince()
{
    // Parsed on the first call and kept, so going through many entries does not read the text
    // again.
    static const platform::Date since = GMTDateScanners::dateWithISO8601DateString(QStringLiteral("2009-01-01")).value();
    return since;
}
// Both tolerances are in seconds: 12 minutes for entries before 2009, 5 minutes for later ones.
// The larger one is also the shift with which activityForDiary reaches into the neighbouring
// weeks, so it must stay the larger of the two, or matches across a week's edge would be missed.
constexpr double OldEntryTolerance = 720;
constexpr double EntryTolerance = 300;
// Entries whose bounds' corners lie together no farther apart than this are near each other.
constexpr double NearLocationDistance = 5000;

// Newest first. The list is taken by value, so the caller's own order is untouched, and the stable
// sort leaves entries with equal dates in the order they came in.
QList<std::shared_ptr<ASActivity>> sortedByDateDescending(QList<std::shared_ptr<ASActivity>> activities)
{
    std::stable_sort(activities.begin(), activities.end(),
                     [](const auto &a, const auto &b) { return a->date() > b->date(); });
    return activities;
}

// The equipment of the entries in their order, each item once, at most limit + 1 items.
std::optional<QList<std::shared_ptr<ASEquipment>>> equipmentUsedBy(const QList<std::shared_ptr<ASActivity>> &activities,
                                                                   std::optional<std::uint64_t> limit)
{
    QList<std::shared_ptr<ASEquipment>> items;
    for (const auto &activity : activities) {
        // Entries without equipment give a null item and are skipped. Items are compared by
        // pointer, so two items with the same title both stay.
        if (auto item = platform::objectFromVariant<ASEquipment>(activity->valueForKey(QStringLiteral("equipment")));
            item && !items.contains(item))
            items << item;
        // The test follows the append: with a limit of 3, three items pass (3 > 3 is false) and
        // the fourth ends the loop. A limit of 0 still lets one item through.
        if (limit && std::uint64_t(items.size()) > *limit)
            break;
    }
    if (items.isEmpty())
        return std::nullopt;
    return items;
}

} // namespace

void ActivityStoreController::assertDiary(const std::shared_ptr<ASSportDiary> &diary)
{
    if (!HVAssertNotNil(diary) || !HVAssert(!diary->isDisposed()))
        return;
    try {
        // Reading the two values is part of the test: an exception raised by a read lands in the
        // handler below, just like one raised by a check.
        const QVariant date = diary->valueForKey(QStringLiteral("date"));
        HVAssert(!platform::isNilOrNull(date));
        const QVariant athlete = diary->valueForKey(QStringLiteral("belongsToAthlete"));
        HVAssert(!platform::isNilOrNull(athlete));
    } catch (...) {
        // A diary that cannot take entries (its row was deleted, its athlete is gone) is no
        // longer offered: forgetting it lets the next look-up fall back to a usable diary.
        // Only addresses: reading the diary's values may be what failed.
        HVTrace(QStringLiteral("diary <%1 0x%2>").arg(diary->className()).arg(quintptr(diary.get()), 0, 16));
        HVTrace(QStringLiteral("context 0x%1").arg(quintptr(diary->managedObjectContext()), 0, 16));
        // This drops the remembered address from the user defaults and leaves the diary object
        // itself alone.
        resetActiveSportDiary();
        // The cast gives null when there is no application object or when it cannot show alerts;
        // the alert is then skipped. The exception goes on to the caller either way, so code after
        // assertDiary does not run with a diary that failed here.
        if (auto *presenter = dynamic_cast<HVExceptionAlertPresenter *>(QCoreApplication::instance()))
            presenter->showAlertWithException(std::current_exception());
        throw;
    }
}

QList<std::shared_ptr<ASActivity>> ActivityStoreController::allActivitiesForActiveSportDiary()
{
    // Not a plain read: activeSportDiary can create an athlete and a diary, saves the whole
    // context and rewrites the remembered address. Whoever calls this with half-made changes in
    // the context gets them saved too.
    const auto diary = activeSportDiary();
    assertDiary(diary);
    QList<std::shared_ptr<ASActivity>> activities;
    // Members of another class are left out, and so are entries that no longer belong to a
    // context.
    for (const auto &member : diary->objectsForKey(QStringLiteral("activities")))
        if (auto activity = std::dynamic_pointer_cast<ASActivity>(member); activity && activity->managedObjectContext())
            activities << activity;
    return sortedByDateDescending(activities);
}

std::optional<QList<std::shared_ptr<ASActivity>>> ActivityStoreController::flaggedActivitiesForActiveSportDiary()
{
    // Keeps the newest-first order. A missing flag converts to false and counts as not flagged;
    // when nothing is flagged the answer is nullopt, not an empty list.
    QList<std::shared_ptr<ASActivity>> flagged;
    for (const auto &activity : allActivitiesForActiveSportDiary())
        if (activity->valueForKey(QStringLiteral("flagged")).toBool())
            flagged << activity;
    if (flagged.isEmpty())
        return std::nullopt;
    return flagged;
}

std::optional<QList<std::shared_ptr<ASActivity>>>
ActivityStoreController::activitiesWithSimilarDistanceToActivity(const std::shared_ptr<ASActivity> &reference)
{
    // Two kinds of "nothing" are told apart: an empty list means the reference has no distance to
    // compare with, nullopt means the entries were compared and none matched. A reference with a
    // positive distance that is itself in the active diary is among the matches.
    if (!reference || !reference->distance().isValid() || reference->distance().toDouble() == 0)
        return QList<std::shared_ptr<ASActivity>>();
    QList<std::shared_ptr<ASActivity>> similar;
    for (const auto &activity : allActivitiesForActiveSportDiary())
        if (hasActivitySimilarDistanceLike(activity, reference))
            similar << activity;
    if (similar.isEmpty())
        return std::nullopt;
    return similar;
}

bool ActivityStoreController::isActivity(const std::shared_ptr<ASActivity> &activity, const GeoRect &location)
{
    // An entry without coordinates is near nothing. For the others overlap is tested first, and
    // the distance counts for bounds that do not overlap.
    if (!HVAssertNotNil(activity) || !activity->hasCoordinates())
        return false;
    const GeoRect bounds = activity->geoBounds();
    return GeoUtils::intersectsGeoRect(bounds, location)
           || GeoUtils::distanceBetweenGeoRect(bounds, location) <= NearLocationDistance;
}

bool ActivityStoreController::hasActivitySimilarLocationLike(const std::shared_ptr<ASActivity> &activity,
                                                             const std::shared_ptr<ASActivity> &reference)
{
    if (!HVAssertNotNil(reference) || !HVAssertNotNil(activity))
        return false;
    // isActivity tests the coordinates of the entry but knows nothing of the reference, so the
    // reference is tested here before its bounds are read.
    return reference->hasCoordinates() && activity->hasCoordinates() && isActivity(activity, reference->geoBounds());
}

std::optional<QList<std::shared_ptr<ASActivity>>>
ActivityStoreController::activitiesNearLocationToActivity(const std::shared_ptr<ASActivity> &reference)
{
    const auto workout = reference ? reference->workout() : nullptr;
    // The reference is judged by its workout's coordinates, and without them the answer is an
    // empty list. As with similar distances, nullopt means that entries were compared and none lay
    // near.
    if (!workout || !workout->hasCoordinates())
        return QList<std::shared_ptr<ASActivity>>();
    QList<std::shared_ptr<ASActivity>> near;
    for (const auto &activity : allActivitiesForActiveSportDiary())
        if (hasActivitySimilarLocationLike(activity, reference))
            near << activity;
    if (near.isEmpty())
        return std::nullopt;
    return near;
}

std::optional<QList<std::shared_ptr<ASEquipment>>>
ActivityStoreController::allEquipmentsForActiveSportDiaryOrderedByUsageDateDescendingLimitCount(std::uint64_t limit)
{
    // The order follows the newest use: entries using A, B, A, C from newest to oldest give A, B,
    // C, and with a limit of 1 they give A, B.
    return equipmentUsedBy(allActivitiesForActiveSportDiary(), limit);
}

std::optional<QList<std::shared_ptr<ASEquipment>>> ActivityStoreController::allEquimpentItemsOrderedByUsageDateDescending()
{
    // Covers the entries of all diaries. allActivities asks for no order, so the sort here is what
    // puts the latest used item first.
    return equipmentUsedBy(sortedByDateDescending(allActivities()), std::nullopt);
}

std::optional<QStringList> ActivityStoreController::allWorkoutTypesForActiveSportDiary()
{
    QStringList types;
    for (const auto &activity : allActivitiesForActiveSportDiary()) {
        // Types are collected by exact text, so "Run" and "run" both stay in the list.
        const QVariant type = activity->valueForKey(QStringLiteral("workoutType"));
        if (!platform::isNilOrNull(type) && !types.contains(type.toString()))
            types << type.toString();
    }
    if (types.isEmpty())
        return std::nullopt;
    // Case is ignored for the order, so types that differ just in case compare as equal and may
    // come out either way round.
    std::sort(types.begin(), types.end(), [](const QString &a, const QString &b) {
        return QString::localeAwareCompare(a.toLower(), b.toLower()) < 0;
    });
    return types;
}

std::shared_ptr<ASActivity> ActivityStoreController::addActivityToDiary(const std::shared_ptr<ASSportDiary> &diary,
                                                                        platform::Date date)
{
    // Checked before the insert, so that an exception from here leaves no entry without a diary in
    // the context. The new entry is not saved by this method.
    assertDiary(diary);
    auto activity =
        std::dynamic_pointer_cast<ASActivity>(managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("ASActivity")));
    activity->setValueForKey(platform::toVariant(diary), QStringLiteral("belongsToSportDiary"));
    activity->setValueForKey(QVariant::fromValue(date), QStringLiteral("date"));
    return activity;
}

void ActivityStoreController::deleteActivity(const std::shared_ptr<ASActivity> &activity)
{
    // An entry can be deleted just through the context it belongs to; one from another context is
    // left alone.
    if (!HVAssertNotNil(activity) || !HVAssertNotNil(activity->managedObjectContext())
        || !HVAssert(activity->managedObjectContext() == managedObjectContext().get()))
        return;
    managedObjectContext()->deleteObject(activity);
}

void ActivityStoreController::deleteActivities(const QList<std::shared_ptr<ASActivity>> &activities)
{
    for (const auto &activity : activities)
        deleteActivity(activity);
}

std::shared_ptr<ASActivity> ActivityStoreController::activityForDiary(const std::shared_ptr<ASSportDiary> &diary,
                                                                      platform::Date date)
{
    if (!HVAssertNotNil(diary))
        return nullptr;
    // An entry just across a week's edge lies in the neighbouring week's period: look there too,
    // so Monday 00:01 finds the entry of Sunday 23:58.
    QList<std::shared_ptr<ASHistoryPeriod>> periods;
    // The unshifted date comes first, so a match in the date's own week wins over one next door.
    // For Monday 00:01 the shift back gives Sunday 23:49, which is in the week before. In midweek
    // all three dates give the same period, and it is searched once.
    for (const double shift : {0.0, -OldEntryTolerance, OldEntryTolerance}) {
        const auto period = historyPeriodForDiary(diary, ASHistoryPeriod::WeekPeriodType, date.addingTimeInterval(shift));
        if (period && !periods.contains(period))
            periods << period;
    }
    for (const auto &period : periods) {
        for (const auto &member : period->activities()) {
            const auto activity = std::dynamic_pointer_cast<ASActivity>(member);
            if (!activity)
                continue;
            const platform::Date when = activity->date();
            const double difference = std::fabs(when.timeIntervalSinceDate(date));
            // The entry's own date picks the tolerance, not the date asked for. An entry 600
            // seconds away matches if it is from 2008 (600 < 720) but not if it is from 2010 (600
            // against 300). The first match is returned, without looking for a closer one.
            const double tolerance = when.timeIntervalSinceDate(exactTimesSince()) < 0 ? OldEntryTolerance : EntryTolerance;
            if (difference < tolerance)
                return activity;
        }
    }
    return nullptr;
}

bool ActivityStoreController::hasActivitySimilarDistanceLike(const std::shared_ptr<ASActivity> &activity,
                                                             const std::shared_ptr<ASActivity> &reference)
{
    if (!HVAssertNotNil(reference) || !activity)
        return false;
    const QVariant r = reference->distance();
    const QVariant a = activity->distance();
    // A missing distance counts as 0. A reference of 0 therefore matches just entries whose
    // distance is 0 or missing.
    const double referenceDistance = r.isValid() ? r.toDouble() : 0.0;
    const double distance = a.isValid() ? a.toDouble() : 0.0;
    // The margin is 2.5 % of the reference, ends included, so swapping the two can change the
    // answer: for a reference of 40 the margin is 1 and 39 matches, while for a reference of 39 it
    // is 0.975 and 40 does not.
    return std::fabs(distance - referenceDistance) <= 0.025 * referenceDistance;
}
