/*
 * Answers a history period's questions from two sources: its own attributes, read and written by
 * key, and its linked entries, whose totals are worked out anew. The class adds no data members,
 * so type, dates, index, diary and entries all live behind valueForKey and objectsForKey. The week
 * rules and the sums belong to ASHistoryPeriodAggregates; the methods here supply the stored type,
 * the start date or the entry list. Run initializeForType before containsDate, because an unset
 * type reads as the undefined one, and set the diary before inserting entries, because
 * insertActivity compares the two.
 */
#include "ASHistoryPeriod.h"

#include "ASSportDiary.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/Null.h"

#include <QCoreApplication>
#include <QThread>

using namespace ASHistoryPeriodAggregates;

namespace {

// These keys name stored relations. DiaryKey is read on the entries as well as on the period, so
// both sides must use the same name.
const QString ActivitiesKey = QStringLiteral("activities");
const QString DiaryKey = QStringLiteral("belongsToSportDiary");

platform::Date dateValue(const platform::ManagedObject &object, const QString &key)
{
    // A missing or null value becomes a default-constructed date, so startDate() and endDate()
    // never convert an empty variant.
    const QVariant value = object.valueForKey(key);
    return platform::isNilOrNull(value) ? platform::Date() : value.value<platform::Date>();
}

// Makes the computed figures readable by key as well as by C++ call. Each has a getter and no
// setter, since it follows from the entries. A new figure needs a line here before it can be read
// by key through this registration.
const auto aSHistoryPeriodRegistration =
    platform::ClassRegistration<ASHistoryPeriod, ActivityStoreObject>(QStringLiteral("ASHistoryPeriod"))
        .property(QStringLiteral("units"), &ASHistoryPeriod::units)
        .property(QStringLiteral("duration"), &ASHistoryPeriod::duration)
        .property(QStringLiteral("distance"), &ASHistoryPeriod::distance)
        .property(QStringLiteral("avgSpeed"), &ASHistoryPeriod::avgSpeed)
        .property(QStringLiteral("avgHeartRate"), &ASHistoryPeriod::avgHeartRate)
        .property(QStringLiteral("maxHeartRate"), &ASHistoryPeriod::maxHeartRate)
        .property(QStringLiteral("avgPower"), &ASHistoryPeriod::avgPower)
        .property(QStringLiteral("maxPower"), &ASHistoryPeriod::maxPower)
        .property(QStringLiteral("ascent"), &ASHistoryPeriod::ascent)
        .property(QStringLiteral("temperature"), &ASHistoryPeriod::temperature)
        .property(QStringLiteral("weight"), &ASHistoryPeriod::weight)
        .property(QStringLiteral("bodyMassIndex"), &ASHistoryPeriod::bodyMassIndex)
        .property(QStringLiteral("fitness"), &ASHistoryPeriod::fitness);

} // namespace

std::shared_ptr<ASSportDiary> ASHistoryPeriod::belongsToSportDiary() const
{
    return platform::objectFromVariant<ASSportDiary>(valueForKey(DiaryKey));
}

void ASHistoryPeriod::setBelongsToSportDiary(const std::shared_ptr<ASSportDiary> &diary)
{
    setValueForKey(platform::toVariant(diary), DiaryKey);
}

std::uint64_t ASHistoryPeriod::type() const
{
    const QVariant value = valueForKey(QStringLiteral("type"));
    // An unset type reads as 0, which equals HistoryPeriodUndefinedType.
    return platform::isNilOrNull(value) ? 0 : value.toULongLong();
}

void ASHistoryPeriod::setType(std::uint64_t type)
{
    // Stored as a signed 64-bit number; type() turns it back into an unsigned one.
    setValueForKey(static_cast<qint64>(type), QStringLiteral("type"));
}

qint64 ASHistoryPeriod::index() const
{
    const QVariant value = valueForKey(QStringLiteral("index"));
    return platform::isNilOrNull(value) ? 0 : value.toLongLong();
}

platform::Date ASHistoryPeriod::startDate() const
{
    return dateValue(*this, QStringLiteral("startDate"));
}

platform::Date ASHistoryPeriod::endDate() const
{
    return dateValue(*this, QStringLiteral("endDate"));
}

QString ASHistoryPeriod::title() const
{
    const QVariant value = valueForKey(QStringLiteral("title"));
    return platform::isNilOrNull(value) ? QString() : value.toString();
}

void ASHistoryPeriod::initializeForType(std::uint64_t type, platform::Date date)
{
    setType(type);
    // The branch follows the type read back through the virtual getter, not the argument, so an
    // override of type() decides which dates are set.
    const std::uint64_t held = this->type();
    if (held == HistoryPeriodWeekType) {
        // For Wednesday 10 January 2001 this stores Monday 8 January and Sunday 14 January, both
        // at 12:00 local time. All three values come from the same date and must stay in step.
        setValueForKey(QVariant::fromValue(weekStartDate(date)), QStringLiteral("startDate"));
        setValueForKey(QVariant::fromValue(weekEndDate(date)), QStringLiteral("endDate"));
        setValueForKey(weekIndexForDate(date), QStringLiteral("index"));
    } else if (held == HistoryPeriodUndefinedType) {
        // A type that is neither week nor undefined passes both branches: it is stored, and the
        // dates and index stay as they were.
        hvdebug::fail(HV_CHECK_SITE(true), "missing implementation");
    }
}

qint64 ASHistoryPeriod::indexForDate(platform::Date date, std::uint64_t type)
{
    // Must give the same number that initializeForType stores as the index, or a look-up by this
    // key would miss the period; both call weekIndexForDate.
    if (type == HistoryPeriodWeekType)
        return weekIndexForDate(date);
    if (type == HistoryPeriodUndefinedType)
        hvdebug::fail(HV_CHECK_SITE(true), "missing implementation");
    return 0;
}

bool ASHistoryPeriod::containsDate(platform::Date date) const
{
    // Only the type and the start date decide; the stored end date is not consulted. With a start
    // of Monday 8 January 2001, the 14th is inside and the 15th is not.
    return ASHistoryPeriodContainsDate(date, type(), startDate());
}

void ASHistoryPeriod::insertActivity(const platform::ManagedObjectPtr &activity)
{
    if (!HVAssertNotNil(activity))
        return;
    // Both links are resolved to object pointers, so the comparison asks for the same diary
    // object, not an equal one. An entry and a period that both lack a diary also match.
    const auto entryDiary = platform::objectFromVariant<platform::Object>(activity->valueForKey(DiaryKey));
    const auto periodDiary = platform::objectFromVariant<platform::Object>(valueForKey(DiaryKey));
    // The failure call is evaluated only on a mismatch.
    if (!(entryDiary == periodDiary
          || hvdebug::fail(HV_CHECK_SITE(true), "activity.belongsToSportDiary == self.belongsToSportDiary")))
        return;
    addObject(activity, ActivitiesKey);
}

void ASHistoryPeriod::removeActivity(const platform::ManagedObjectPtr &activity)
{
    if (!HVAssertNotNil(activity))
        return;
    // The diary is not compared here, so an entry that has since moved to another diary can still
    // be unlinked.
    removeObject(activity, ActivitiesKey);
}

platform::ObjectList ASHistoryPeriod::activities() const
{
    // Copies the relation into the list type the aggregate functions take. The list is new on each
    // call, so changing it does not change the period.
    platform::ObjectList entries;
    for (const auto &entry : objectsForKey(ActivitiesKey))
        entries << entry;
    return entries;
}

// Counts every linked entry, even one without values, so it can exceed the number of entries
// behind an average: three entries, two with a heart rate, give 3 units and a mean over two.
std::uint64_t ASHistoryPeriod::units() const { return std::uint64_t(objectsForKey(ActivitiesKey).size()); }
// This and the figures below each build their own entry list and nothing is cached, so a caller
// needing one figure repeatedly should keep the result.
double ASHistoryPeriod::duration() const { return ASHistoryPeriodDuration(activities()); }
double ASHistoryPeriod::distance() const { return ASHistoryPeriodDistance(activities()); }
double ASHistoryPeriod::avgSpeed() const { return ASHistoryPeriodAvgSpeed(activities()); }
double ASHistoryPeriod::avgHeartRate() const { return ASHistoryPeriodAvgHeartrate(activities()); }
double ASHistoryPeriod::maxHeartRate() const { return ASHistoryPeriodMaxHeartrate(activities()); }
double ASHistoryPeriod::avgPower() const { return ASHistoryPeriodAvgPower(activities()); }
double ASHistoryPeriod::maxPower() const { return ASHistoryPeriodMaxPower(activities()); }
double ASHistoryPeriod::ascent() const { return ASHistoryPeriodAscent(activities()); }
double ASHistoryPeriod::temperature() const { return ASHistoryPeriodTemperature(activities()); }
double ASHistoryPeriod::weight() const { return ASHistoryPeriodWeight(activities()); }
double ASHistoryPeriod::bodyMassIndex() const { return ASHistoryPeriodBodyMassIndex(activities()); }
double ASHistoryPeriod::fitness() const { return ASHistoryPeriodFitness(activities()); }

void ASHistoryPeriod::didChangeValueForKey(const QString &key)
{
    ActivityStoreObject::didChangeValueForKey(key);
    // The thread check is skipped while no application object exists, because there is then no
    // main thread to compare with. It runs after the base class has handled the change.
    HVAssert(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
}
