/*
 * Keeps a diary's attributes in the store and derives its speed settings from its sport kind.
 * Writing the kind leads through didChangeValueForKey to updateSportKindUnits, which stores the
 * matching base speed and unit, so callers need not do this themselves. awakeFromInsert relies on
 * that path when it sets up a new diary. Distance is summed from the entries on each read, and
 * calories combine the kind with the athlete's weight.
 */
#include "ASSportDiary.h"

#include "HVDebug.h"
#include "Object+MRVAdditions.h"
#include "SportActivityTools.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Null.h"

#include <QUuid>

namespace {

const QString KindKey = QStringLiteral("kind");
const QString DistanceKey = QStringLiteral("distance");

// The distance is registered with its setter, which ignores the value, so a write by key is
// accepted without effect. The operation makes the unit update callable by name.
const auto aSSportDiaryRegistration = platform::ClassRegistration<ASSportDiary, ActivityStoreObject>(QStringLiteral("ASSportDiary"))
                              .property(DistanceKey, &ASSportDiary::distance, &ASSportDiary::setDistance)
                              .operation(QStringLiteral("updateSportKindUnits"), &ASSportDiary::updateSportKindUnits);

} // namespace

std::uint64_t ASSportDiary::kind() const
{
    // Tested before the stored value is read, so no read is attempted on a deleted or detached
    // diary.
    if (!managedObjectContext() || isDeleted())
        return 0;
    try {
        const QVariant value = valueForKey(KindKey);
        return platform::isNilOrNull(value) ? 0 : value.toULongLong();
    } catch (const std::exception &) {
        // A read that throws a standard exception counts as kind 0, so callers of this getter need
        // no handler for it.
        return 0;
    }
}

void ASSportDiary::setKind(std::uint64_t kind)
{
    setValueForKey(static_cast<qint64>(kind), KindKey);
}

bool ASSportDiary::isEmpty() const
{
    return objectsForKey(QStringLiteral("activities")).isEmpty();
}

QString ASSportDiary::speedUnit() const
{
    const QVariant value = valueForKey(QStringLiteral("speedUnit"));
    return platform::isNilOrNull(value) ? QString() : value.toString();
}

std::optional<double> ASSportDiary::defaultSpeed() const
{
    const QVariant value = valueForKey(QStringLiteral("defaultSpeed"));
    // Keeps "not set" apart from a stored speed of 0, which is returned as 0.
    if (platform::isNilOrNull(value))
        return std::nullopt;
    return value.toDouble();
}

void ASSportDiary::setDefaultSpeed(const std::optional<double> &speed)
{
    // An empty optional is written as an invalid variant, which defaultSpeed() reads back as none.
    setValueForKey(speed ? QVariant(*speed) : QVariant(), QStringLiteral("defaultSpeed"));
}

QString ASSportDiary::title() const
{
    const QVariant value = valueForKey(QStringLiteral("title"));
    return platform::isNilOrNull(value) ? QString() : value.toString();
}

platform::Date ASSportDiary::date() const
{
    const QVariant value = valueForKey(QStringLiteral("date"));
    return platform::isNilOrNull(value) ? platform::Date() : value.value<platform::Date>();
}

double ASSportDiary::distance() const
{
    // The relation is copied into an ObjectList because the aggregation takes one wrapped in a
    // variant. Entries of 5000 and 10000 metres plus one without a distance give 15000.
    platform::ObjectList entries;
    for (const auto &entry : objectsForKey(QStringLiteral("activities")))
        entries << entry;
    return MRVAdditions::aggregateValueForkeyPath(QVariant::fromValue(entries), QStringLiteral("@sum.distance"), true);
}

void ASSportDiary::setNilValueForKey(const QString &key)
{
    // The distance is a plain double and cannot hold nil, so 0.0 is passed on instead. Other keys
    // get the base class's treatment.
    if (key == DistanceKey) {
        setValueForKey(0.0, key);
        return;
    }
    ActivityStoreObject::setNilValueForKey(key);
}

double ASSportDiary::caloriesWithDuration(double duration, double distance)
{
    // The weight comes from the athlete, not from an entry, so the result follows the athlete's
    // current value.
    const auto athlete = platform::objectFromVariant<platform::ManagedObject>(valueForKey(QStringLiteral("belongsToAthlete")));
    if (!(athlete || hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for self.belongsToAthlete != nil")))
        return 0.0;
    const QVariant weight = athlete->valueForKey(QStringLiteral("weight"));
    // A missing weight and a weight of 0 both end here, before the calculation is asked.
    if (platform::isNilOrNull(weight) || weight.toDouble() == 0.0)
        return 0.0;
    return SportActivityTools::sharedInstance().caloriesForSportActivity(unsigned(kind()), duration, distance,
                                                                         weight.toDouble());
}

void ASSportDiary::updateSportKindUnits()
{
    const auto sport = unsigned(kind());
    // Replaces a default speed set earlier through setDefaultSpeed. Both writes may report a
    // change of their own, but neither key is the kind, so didChangeValueForKey does not call back
    // into this method.
    setValueForKey(SportActivityTools::baseSpeedForSportKind(sport), QStringLiteral("defaultSpeed"));
    setValueForKey(SportActivityTools::speedUnitForSportKind(sport), QStringLiteral("speedUnit"));
}

void ASSportDiary::didChangeValueForKey(const QString &key)
{
    // The base class handles the change first, so its work is done before the derived speed and
    // unit are written.
    ActivityStoreObject::didChangeValueForKey(key);
    if (key == KindKey)
        updateSportKindUnits();
}

void ASSportDiary::awakeFromInsert()
{
    ActivityStoreObject::awakeFromInsert();
    setValueForKey(QVariant::fromValue(platform::Date::now()), QStringLiteral("date"));
    // Speed and unit are not set here, as the change of kind brings them along. The title is
    // written only once, below: a later change of kind leaves it as it is.
    setKind(SportActivityTools::SportKindRunning);
    setValueForKey(SportActivityTools::localizedNameForSportKind(SportActivityTools::SportKindRunning),
                   QStringLiteral("title"));
    // Settings such as the browser's stored filter name a diary by its identifier; without one a
    // chosen diary could not be found again after a restart.
    setValueForKey(QUuid::createUuid().toString(QUuid::WithoutBraces), QStringLiteral("identifier"));
}
