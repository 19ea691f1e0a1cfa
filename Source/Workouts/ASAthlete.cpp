/*
 * Supplies the athlete's figures and fills in some that are missing. Reading the maximum heart
 * rate passes through willAccessValueForKey, which has updateMaxHeartRate work it out from weight,
 * gender and age when nothing usable is stored; heartRateRangeForZone depends on that hook for its
 * input. awakeFromInsert gives a new athlete starting values, so the fallbacks matter once a value
 * is cleared or zero.
 */
#include "ASAthlete.h"

#include "ASSportDiary.h"
#include "Date+MRKitAdditions.h"
#include "SportActivityTools.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace {

const QString MaxHeartRateKey = QStringLiteral("maxHeartRate");
const QString GenderKey = QStringLiteral("gender");

// Thirty years of 365 days.
constexpr double DefaultAgeSeconds = 946080000.0;

const auto aSAthleteRegistration = platform::ClassRegistration<ASAthlete, ActivityStoreObject>(QStringLiteral("ASAthlete"))
                              .property(QStringLiteral("age"), &ASAthlete::age)
                              .operation(QStringLiteral("updateMaxHeartRate"), &ASAthlete::updateMaxHeartRate);

double number(const platform::ManagedObject &object, const QString &key)
{
    const QVariant value = object.valueForKey(key);
    return platform::isNilOrNull(value) ? 0.0 : value.toDouble();
}

} // namespace

QString ASAthlete::currentUserName()
{
    // An account without a password entry falls back to the USER variable, which may be empty. The
    // entry lies in storage that getpwuid reuses, so the name is copied at once.
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

quint64 ASAthlete::gender() const
{
    const QVariant value = valueForKey(GenderKey);
    // A stored -1 converts back to all ones here, so the unknown gender survives the round trip; a
    // missing value reads as 0, the same as male.
    return platform::isNilOrNull(value) ? 0 : value.toULongLong();
}

void ASAthlete::setGender(quint64 gender)
{
    // The store keeps a signed number: the unknown gender (all ones) is kept as -1.
    setValueForKey(static_cast<qint64>(gender), GenderKey);
}

double ASAthlete::age() const
{
    const QVariant birthdate = valueForKey(QStringLiteral("birthdate"));
    if (platform::isNilOrNull(birthdate))
        return 30.0;
    return double(MRKitAdditions::yearsSinceDate(platform::Date::now(), birthdate.value<platform::Date>()) - 1);
}

void ASAthlete::updateMaxHeartRate()
{
    const double weight = number(*this, QStringLiteral("weight"));
    const double rate = SportActivityTools::maxHeartRateWithWeight(weight, gender(), age());
    setPrimitiveValueForKey(rate, MaxHeartRateKey);
}

void ASAthlete::willAccessValueForKey(const QString &key) const
{
    if (key == MaxHeartRateKey) {
        // Read as a primitive, since valueForKey would enter this hook again for the same key. A
        // stored 0 counts as missing.
        const QVariant stored = primitiveValueForKey(MaxHeartRateKey);
        if (platform::isNilOrNull(stored) || stored.toDouble() == 0.0)
            const_cast<ASAthlete *>(this)->updateMaxHeartRate();
    }
    ActivityStoreObject::willAccessValueForKey(key);
}

ASAthlete::HeartRateRange ASAthlete::heartRateRangeForZone(int zone) const
{
    // A negative zone is raised to 0 first; cast directly, -1 would become 4294967295.
    const NSRange range = SportActivityTools::sharedInstance().heartRateRangeForZone(
        unsigned(std::max(zone, 0)), number(*this, MaxHeartRateKey), number(*this, QStringLiteral("restingHeartRate")));
    return {int(range.location), int(range.length)};
}

QList<std::shared_ptr<ASSportDiary>> ASAthlete::sportDiaries() const
{
    QList<std::shared_ptr<ASSportDiary>> diaries;
    for (const auto &object : objectsForKey(QStringLiteral("sportTypes")))
        if (auto diary = std::dynamic_pointer_cast<ASSportDiary>(object))
            diaries << diary;
    std::stable_sort(diaries.begin(), diaries.end(), [](const auto &a, const auto &b) {
        return a->date().timeIntervalSinceReferenceDate() < b->date().timeIntervalSinceReferenceDate();
    });
    return diaries;
}

void ASAthlete::awakeFromInsert()
{
    ActivityStoreObject::awakeFromInsert();
    const platform::Date now = platform::Date::now();
    setValueForKey(QVariant::fromValue(now), QStringLiteral("date"));
    setValueForKey(currentUserName(), QStringLiteral("name"));
    setValueForKey(QVariant::fromValue(now.addingTimeInterval(-DefaultAgeSeconds)), QStringLiteral("birthdate"));
    setValueForKey(0, GenderKey);
    setValueForKey(70.0, QStringLiteral("weight"));
    setValueForKey(1.7, QStringLiteral("height"));
    // Not zero, so the access hook leaves it alone: a new athlete keeps 180 until it is
    // overwritten or updateMaxHeartRate is called.
    setValueForKey(180.0, MaxHeartRateKey);
    setValueForKey(70.0, QStringLiteral("restingHeartRate"));
}
