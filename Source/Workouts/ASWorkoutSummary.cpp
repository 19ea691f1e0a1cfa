/*
 * Copies the figures of a track or workout into a summary's keyed values and converts its
 * geographic bounds to and from text. A full update from a workout includes the track update,
 * which in turn stores the bounds. Measurements the workout does not have are written as empty
 * values, so figures from an earlier update do not linger.
 */
#include "ASWorkoutSummary.h"

#include "HVDebug.h"
#include "MRTrack.h"
#include "MRWorkout.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"

#include <algorithm>
#include <cmath>

namespace {

const QString GeoBoundsKey = QStringLiteral("geoBounds");

const auto aSWorkoutSummaryRegistration =
    platform::ClassRegistration<ASWorkoutSummary, ActivityStoreObject>(QStringLiteral("ASWorkoutSummary"))
        .operation(QStringLiteral("geoBoundsIsAdditionalProperty"), [](ASWorkoutSummary &) {});

// Keeps "not measured" apart from a measured zero: without heart rate the average becomes an empty
// variant, not 0.
QVariant valueOrNothing(bool present, double value)
{
    return present ? QVariant(value) : QVariant();
}

} // namespace

GeoRect ASWorkoutSummary::geoBounds() const
{
    // The additional property is read directly, so the access has to be announced by hand, before
    // and after.
    willAccessValueForKey(GeoBoundsKey);
    const QVariant stored = additionalPropertyForKey(GeoBoundsKey);
    didAccessValueForKey(GeoBoundsKey);
    if (platform::isNilOrNull(stored) || stored.toString().isEmpty())
        return HVZeroGeoRect;
    // For example, "8.5,47.1,8.9,47.4" gives a bottom left of longitude 8.5, latitude 47.1 and a
    // top right of longitude 8.9, latitude 47.4. Parts after the fourth are ignored.
    const QStringList parts = stored.toString().split(QLatin1Char(','));
    // A text of fewer than four numbers keeps no bounds; neither does one whose parts are not
    // numbers, which must not read as a place at (0, 0).
    if (parts.size() < 4)
        return HVZeroGeoRect;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok)
            return HVZeroGeoRect;
    }
    GeoRect bounds = HVZeroGeoRect;
    bounds.botLeft.lon = values[0];
    bounds.botLeft.lat = values[1];
    bounds.topRight.lon = values[2];
    bounds.topRight.lat = values[3];
    return bounds;
}

void ASWorkoutSummary::setGeoBounds(const GeoRect &bounds)
{
    // Each axis is ordered on its own: corners with longitudes 8.9 and 8.5 are written as 8.500000
    // first and 8.900000 third, whichever corner held them. The order of the four numbers must
    // match the reading in geoBounds.
    const QString text = QString::asprintf("%f,%f,%f,%f", std::min(bounds.botLeft.lon, bounds.topRight.lon),
                                           std::min(bounds.botLeft.lat, bounds.topRight.lat),
                                           std::max(bounds.botLeft.lon, bounds.topRight.lon),
                                           std::max(bounds.botLeft.lat, bounds.topRight.lat));
    // The text bypasses the ordinary keyed setter, so observers of the bounds learn of the change
    // only through this pair of calls.
    willChangeValueForKey(GeoBoundsKey);
    setAdditionalProperty(text, GeoBoundsKey);
    didChangeValueForKey(GeoBoundsKey);
}

bool ASWorkoutSummary::hasCoordinates() const
{
    // Parses the stored text on each call; missing or unreadable text reaches the test as
    // HVZeroGeoRect.
    return HVIsValidGeoRect(geoBounds());
}

void ASWorkoutSummary::updateFromTrack(const std::shared_ptr<MRTrack> &track)
{
    if (!HVAssertNotNil(track))
        return;
    setValueForKey(track->distance(), QStringLiteral("distance"));
    setValueForKey(track->ascent(), QStringLiteral("ascent"));
    setValueForKey(track->descent(), QStringLiteral("descent"));
    setGeoBounds(track->geoBounds());
}

void ASWorkoutSummary::updateFromWorkout(const std::shared_ptr<MRWorkout> &workout)
{
    if (!HVAssertNotNil(workout))
        return;
    // A null name clears the title, while an empty but non-null name is stored as an empty title.
    setValueForKey(workout->name().isNull() ? QVariant() : QVariant(workout->name()), QStringLiteral("title"));
    setValueForKey(QVariant::fromValue(workout->date()), QStringLiteral("date"));
    // A missing duration counts as 0. With 3600 stored, 3600.000005 is left alone and 3600.5 is
    // written; with nothing stored, a workout of duration 0 leaves the value missing.
    const QVariant stored = valueForKey(QStringLiteral("duration"));
    const double current = platform::isNilOrNull(stored) ? 0.0 : stored.toDouble();
    // An unchanged duration posts no change.
    if (std::fabs(workout->duration() - current) >= 1e-5)
        setValueForKey(workout->duration(), QStringLiteral("duration"));
    setValueForKey(workout->movingDuration(), QStringLiteral("movingDuration"));
    // The workout's lap count, as the import window shows it: a workout without laps is one lap.
    setValueForKey(qint64(workout->numLaps()), QStringLiteral("numLaps"));
    // The workout is passed on as a track. The call is virtual, so a subclass that overrides
    // updateFromTrack takes part here as well.
    updateFromTrack(workout);
    // One flag governs both average and maximum, so they are present or absent together. The
    // getters are still called when the flag is false, since arguments are evaluated first.
    const bool heartRate = workout->hasHeartRate();
    setValueForKey(valueOrNothing(heartRate, workout->avgHeartRate()), QStringLiteral("avgHeartRate"));
    setValueForKey(valueOrNothing(heartRate, workout->maxHeartRate()), QStringLiteral("maxHeartRate"));
    setValueForKey(workout->avgSpeed(), QStringLiteral("avgSpeed"));
    setValueForKey(workout->maxSpeed(), QStringLiteral("maxSpeed"));
    const bool cadence = workout->hasCadence();
    setValueForKey(valueOrNothing(cadence, workout->avgCadence()), QStringLiteral("avgCadence"));
    setValueForKey(valueOrNothing(cadence, workout->maxCadence()), QStringLiteral("maxCadence"));
    const bool power = workout->hasPower();
    setValueForKey(valueOrNothing(power, workout->avgPower()), QStringLiteral("avgPower"));
    setValueForKey(valueOrNothing(power, workout->maxPower()), QStringLiteral("maxPower"));
    setValueForKey(valueOrNothing(workout->hasCalories(), workout->calories()), QStringLiteral("calories"));
}

void ASWorkoutSummary::awakeFromInsert()
{
    // The base class goes first, so the defaults below have the last word on these two keys.
    ActivityStoreObject::awakeFromInsert();
    // Defaults are no user change: set without notification.
    setPrimitiveValueForKey(QVariant::fromValue(platform::Date::now()), QStringLiteral("date"));
    setPrimitiveValueForKey(1, QStringLiteral("numLaps"));
}
