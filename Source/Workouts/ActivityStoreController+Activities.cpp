// Diary entries of the store: adding, deleting and finding the entry at a time.

#include "ActivityStoreController.h"

#include "ASActivity.h"
#include "ASHistoryPeriod.h"
#include "ASSportDiary.h"
#include "HVDebug.h"

#include "Platform/Foundation/Null.h"

#include <QDateTime>

#include <cmath>

namespace {

// Entries recorded before 2009 carry times that are less exact.
const platform::Date ExactTimesSince = platform::Date::fromDateTime(QDateTime(QDate(2009, 1, 1), QTime(0, 0), Qt::UTC));
constexpr double OldEntryTolerance = 720;
constexpr double EntryTolerance = 300;

} // namespace

void ActivityStoreController::assertDiary(const std::shared_ptr<ASSportDiary> &diary)
{
    if (!HVAssertNotNil(diary) || !HVAssert(!diary->isDisposed()))
        return;
    const QVariant date = diary->valueForKey(QStringLiteral("date"));
    const QVariant athlete = diary->valueForKey(QStringLiteral("belongsToAthlete"));
    HVAssert(!platform::isNilOrNull(date));
    HVAssert(!platform::isNilOrNull(athlete));
}

std::shared_ptr<ASActivity> ActivityStoreController::addActivityToDiary(const std::shared_ptr<ASSportDiary> &diary,
                                                                        platform::Date date)
{
    assertDiary(diary);
    auto activity =
        std::dynamic_pointer_cast<ASActivity>(managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("ASActivity")));
    activity->setValueForKey(platform::toVariant(diary), QStringLiteral("belongsToSportDiary"));
    activity->setValueForKey(QVariant::fromValue(date), QStringLiteral("date"));
    return activity;
}

void ActivityStoreController::deleteActivity(const std::shared_ptr<ASActivity> &activity)
{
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
            const double tolerance = when.timeIntervalSinceDate(ExactTimesSince) < 0 ? OldEntryTolerance : EntryTolerance;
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
    const double referenceDistance = r.isValid() ? r.toDouble() : 0.0;
    const double distance = a.isValid() ? a.toDouble() : 0.0;
    return std::fabs(distance - referenceDistance) <= 0.025 * referenceDistance;
}
