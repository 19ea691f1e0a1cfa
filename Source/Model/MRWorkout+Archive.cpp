// The keyed archive, the dictionary form and the migration timing of workouts and laps.
//
// Workout archives are stored data of the activity store and of the older run-log store, so
// every version ever written must still read: the reader branches on "MRWorkout_version" (0
// when the key is missing) and keeps the keys, the spelling "weigth" included, as they stand.

#include "MRWorkout.h"
#include "MRModelShared.h"
#include "MRWorkoutLap.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QStringList>

namespace {

const QString WorkoutVersionKey = QStringLiteral("MRWorkout_version");
using MRModelShared::NameKey;
using MRModelShared::IdentifierKey;
const QString StartDistanceKey = QStringLiteral("startDistance");
const QString SportActivityKey = QStringLiteral("sportActivity");
const QString LapsKey = QStringLiteral("laps");
const QString RouteIdentifierKey = QStringLiteral("routeIdentifier");
const QString StartTimeKey = QStringLiteral("startTime");
const QString DurationKey = QStringLiteral("duration");
const QString MovingDurationKey = QStringLiteral("movingDuration");
using MRModelShared::DistanceKey;
const QString HasDistanceKey = QStringLiteral("hasDistance");
const QString AscentKey = QStringLiteral("ascent");
const QString DescentKey = QStringLiteral("descent");
const QString WeigthKey = QStringLiteral("weigth");
const QString CaloriesKey = QStringLiteral("calories");
const QString AvgSpeedKey = QStringLiteral("avgSpeed");
const QString MaxSpeedKey = QStringLiteral("maxSpeed");
const QString AvgHeartRateKey = QStringLiteral("avgHeartRate");
const QString MaxHeartRateKey = QStringLiteral("maxHeartRate");
const QString AvgCadenceKey = QStringLiteral("avgCadence");
const QString MaxCadenceKey = QStringLiteral("maxCadence");
const QString AvgPowerKey = QStringLiteral("avgPower");
const QString MaxPowerKey = QStringLiteral("maxPower");
const QString AvgVerticalOscillationKey = QStringLiteral("avgVerticalOscillation");
const QString MinVerticalOscillationKey = QStringLiteral("minVerticalOscillation");
// Keys of versions 0 to 8 only.
const QString WorkoutPointsKey = QStringLiteral("workoutPoints");
using MRModelShared::ScaleKey;
const QString FixDistanceKey = QStringLiteral("fixDistance");
// The lap's key.
const QString RoundKey = QStringLiteral("round");
// The dictionary form's key of the element's id.
using MRModelShared::SerializedIDKey;

const QStringList &stringClasses()
{
    static const QStringList classes{QStringLiteral("NSString")};
    return classes;
}

int archivedVersion(platform::KeyedUnarchiver &coder)
{
    return coder.containsValueForKey(WorkoutVersionKey) ? coder.decodeInt32ForKey(WorkoutVersionKey) : 0;
}

platform::Error damagedWorkoutError(const QString &description)
{
    return platform::Error(platform::Error::CocoaDomain, platform::KeyedUnarchiver::ReadCorruptError,
                           {{platform::Error::LocalizedDescriptionKey, description}});
}

} // namespace

// ---- Archive ----

void MRWorkout::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    static const int version = platform::ClassRegistry::classForType(typeid(MRWorkout))->version();
    // The track's part holds the workout's own point list, which a workout with laps does not
    // have: its points travel inside the laps.
    MRTrack::encodeWithCoder(coder);
    coder.encodeIntegerForKey(version, WorkoutVersionKey);
    coder.encodeObjectForKey(name(), NameKey);
    coder.encodeObjectForKey(_identifier, IdentifierKey);
    coder.encodeDoubleForKey(_startDistance, StartDistanceKey);
    coder.encodeIntegerForKey(qint64(_sportActivity), SportActivityKey);
    if (_laps.isEmpty())
        coder.encodeObjectForKey(QVariant(), LapsKey);
    else
        coder.encodeObjectForKey(_laps, LapsKey);
    coder.encodeObjectForKey(_routeIdentifier, RouteIdentifierKey);
    // The stores as they are: unset ones travel as the unset mark and read back unset.
    coder.encodeDoubleForKey(_fixStartTime, StartTimeKey);
    coder.encodeDoubleForKey(_fixDuration, DurationKey);
    coder.encodeDoubleForKey(_fixMovingDuration, MovingDurationKey);
    coder.encodeDoubleForKey(_fixDistance, DistanceKey);
    coder.encodeBoolForKey(_hasDistance, HasDistanceKey);
    coder.encodeDoubleForKey(_ascent, AscentKey);
    coder.encodeDoubleForKey(_descent, DescentKey);
    coder.encodeDoubleForKey(_weigth, WeigthKey);
    coder.encodeDoubleForKey(_calories, CaloriesKey);
    coder.encodeDoubleForKey(_avgSpeed, AvgSpeedKey);
    coder.encodeDoubleForKey(_maxSpeed, MaxSpeedKey);
    coder.encodeDoubleForKey(_avgHeartRate, AvgHeartRateKey);
    coder.encodeDoubleForKey(_maxHeartRate, MaxHeartRateKey);
    coder.encodeDoubleForKey(_avgCadence, AvgCadenceKey);
    coder.encodeDoubleForKey(_maxCadence, MaxCadenceKey);
    coder.encodeDoubleForKey(_avgPower, AvgPowerKey);
    coder.encodeDoubleForKey(_maxPower, MaxPowerKey);
    coder.encodeDoubleForKey(_avgVerticalOscillation, AvgVerticalOscillationKey);
    coder.encodeDoubleForKey(_minVerticalOscillation, MinVerticalOscillationKey);
}

bool MRWorkout::initWithCoder(platform::KeyedUnarchiver &coder)
{
    // The instance comes from the class factory, initialised with a generated identifier. The
    // track's part takes the points of "trackPoints" over and sets the scale.
    if (!MRTrack::initWithCoder(coder))
        return false;
    const int version = archivedVersion(coder);
    if (coder.hasFailed())
        return false;
    if (version <= 8)
        return setupWithCoder_8(coder);

    // Everything is read before anything is set, so that a value of the wrong kind leaves no
    // half-read workout behind (the unarchiver discards the object).
    const QString name = coder.decodeObjectForKey(NameKey, stringClasses()).toString();
    const QString identifier = coder.decodeObjectForKey(IdentifierKey, stringClasses()).toString();
    const double startDistance = coder.decodeDoubleForKey(StartDistanceKey);
    const QString routeIdentifier = coder.decodeObjectForKey(RouteIdentifierKey, stringClasses()).toString();
    const Laps laps = coder.decodeArrayOfObjectsOfClass<MRWorkoutLap>(LapsKey);
    // Version 9 knew running only.
    const std::uint64_t sportActivity =
        version >= 10 ? std::uint64_t(coder.decodeInt64ForKey(SportActivityKey)) : SportActivityRunning;
    const double startTime = coder.decodeDoubleForKey(StartTimeKey);
    double duration = coder.decodeDoubleForKey(DurationKey);
    double movingDuration = version >= 11 ? coder.decodeDoubleForKey(MovingDurationKey) : NoValue;
    double distance = coder.decodeDoubleForKey(DistanceKey);
    const bool hasDistance = coder.decodeBoolForKey(HasDistanceKey);
    // A key missing from the archive reads 0, which is a stored 0.
    const double ascent = coder.decodeDoubleForKey(AscentKey);
    const double descent = coder.decodeDoubleForKey(DescentKey);
    const double weigth = coder.decodeDoubleForKey(WeigthKey);
    const double calories = coder.decodeDoubleForKey(CaloriesKey);
    const double avgSpeed = coder.decodeDoubleForKey(AvgSpeedKey);
    const double maxSpeed = coder.decodeDoubleForKey(MaxSpeedKey);
    const double avgHeartRate = coder.decodeDoubleForKey(AvgHeartRateKey);
    const double maxHeartRate = coder.decodeDoubleForKey(MaxHeartRateKey);
    const double avgCadence = coder.decodeDoubleForKey(AvgCadenceKey);
    const double maxCadence = coder.decodeDoubleForKey(MaxCadenceKey);
    const double avgPower = coder.decodeDoubleForKey(AvgPowerKey);
    const double maxPower = coder.decodeDoubleForKey(MaxPowerKey);
    const double avgVerticalOscillation = coder.decodeDoubleForKey(AvgVerticalOscillationKey);
    const double minVerticalOscillation = coder.decodeDoubleForKey(MinVerticalOscillationKey);
    if (coder.hasFailed())
        return false;
    // Laps hold points only. A lap with laps of its own (in a cycle, the lap itself or a lap
    // still being read that refers back to it) would make the point list endless.
    for (const auto &lap : laps) {
        if (lap.get() == this || lap->hasLaps()) {
            coder.failWithError(damagedWorkoutError(QStringLiteral("A lap of the workout holds laps of its own.")));
            return false;
        }
    }

    setName(name);
    // Replaces the generated identifier, by none when the archive has none.
    _identifier = identifier;
    _startDistance = startDistance;
    _routeIdentifier = routeIdentifier;
    if (!laps.isEmpty()) {
        setTrackPoints({});
        setLaps(laps);
        updateOwner();
    }
    _sportActivity = sportActivity;
    // Totals stored as exactly 0 were never measured: they are computed from the points.
    if (duration == 0)
        duration = NoValue;
    if (movingDuration == 0)
        movingDuration = NoValue;
    if (distance == 0)
        distance = NoValue;
    _fixStartTime = startTime;
    _fixDuration = duration;
    _fixMovingDuration = movingDuration;
    _fixDistance = distance;
    setHasDistance(hasDistance);
    _ascent = ascent;
    _descent = descent;
    _weigth = weigth;
    _calories = calories;
    _avgSpeed = avgSpeed;
    _maxSpeed = maxSpeed;
    _avgHeartRate = avgHeartRate;
    _maxHeartRate = maxHeartRate;
    _avgCadence = avgCadence;
    _maxCadence = maxCadence;
    _avgPower = avgPower;
    _maxPower = maxPower;
    _avgVerticalOscillation = avgVerticalOscillation;
    _minVerticalOscillation = minVerticalOscillation;
    return true;
}

bool MRWorkout::setupWithCoder_8(platform::KeyedUnarchiver &coder)
{
    // Each version added keys to those of the one before; name, start time, duration, laps
    // and sport kind came later and keep the values of a new workout.
    const int version = archivedVersion(coder);
    TrackPoints workoutPoints;
    double scale = 0;
    if (version < 3) {
        workoutPoints = coder.decodeArrayOfObjectsOfClass<MRTrackPoint>(WorkoutPointsKey);
        scale = coder.decodeDoubleForKey(ScaleKey);
    }
    double distance = coder.decodeDoubleForKey(DistanceKey);
    QString routeIdentifier;
    if (version >= 2)
        routeIdentifier = coder.decodeObjectForKey(RouteIdentifierKey, stringClasses()).toString();
    double maxHeartRate = _maxHeartRate;
    double avgHeartRate = _avgHeartRate;
    if (version >= 4) {
        maxHeartRate = coder.decodeDoubleForKey(MaxHeartRateKey);
        avgHeartRate = coder.decodeDoubleForKey(AvgHeartRateKey);
    }
    // Before version 5 every workout had distances.
    const bool hasDistance = version >= 5 ? coder.decodeBoolForKey(HasDistanceKey) : true;
    double maxSpeed = _maxSpeed;
    double avgSpeed = _avgSpeed;
    if (version >= 6) {
        maxSpeed = coder.decodeDoubleForKey(MaxSpeedKey);
        avgSpeed = coder.decodeDoubleForKey(AvgSpeedKey);
    }
    double ascent = _ascent;
    double descent = _descent;
    if (version >= 7) {
        ascent = coder.decodeDoubleForKey(AscentKey);
        descent = coder.decodeDoubleForKey(DescentKey);
    }
    // Version 8 kept the stored distance apart from the one it computed.
    if (version == 8)
        distance = coder.decodeDoubleForKey(FixDistanceKey);
    if (coder.hasFailed())
        return false;

    if (version < 3) {
        setWorkoutPoints(workoutPoints);
        // Finite: the track's part read the same key and refused anything else.
        setScale(scale);
    }
    setDistance(distance);
    _routeIdentifier = routeIdentifier;
    _maxHeartRate = maxHeartRate;
    _avgHeartRate = avgHeartRate;
    setHasDistance(hasDistance);
    _maxSpeed = maxSpeed;
    _avgSpeed = avgSpeed;
    _ascent = ascent;
    _descent = descent;
    return true;
}

std::shared_ptr<MRWorkout> MRWorkout::decode(const QByteArray &data, platform::Error *error)
{
    if (data.isEmpty())
        return nullptr;
    platform::Error readError;
    auto workout = platform::KeyedUnarchiver::unarchivedObjectOfClass<MRWorkout>(data, &readError);
    if (workout && !workout->MRTrack::isValid()) {
        readError = damagedWorkoutError(QStringLiteral("The duration or distance of the workout is not a finite number."));
        workout = nullptr;
    }
    if (!workout) {
        if (readError.isNull())
            readError = damagedWorkoutError(QStringLiteral("The data holds no workout."));
        if (error)
            *error = readError;
        return nullptr;
    }
    // Unlike the track's reading, a workout too short for the summary computations is kept:
    // it was stored, so it must read back.
    workout->updateAggregateValues();
    // After the update, whose flush would drop it: an unchanged workout saves the same bytes.
    workout->setCachedEncoding(data);
    workout->updateOwner();
    return workout;
}

void MRWorkoutLap::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    MRWorkout::encodeWithCoder(coder);
    coder.encodeIntegerForKey(qint64(_round), RoundKey);
}

bool MRWorkoutLap::initWithCoder(platform::KeyedUnarchiver &coder)
{
    // The points get their owner when the enclosing workout takes the laps.
    if (!MRWorkout::initWithCoder(coder))
        return false;
    const qint64 round = coder.decodeInt64ForKey(RoundKey);
    if (coder.hasFailed())
        return false;
    _round = std::uint64_t(round);
    return true;
}

// ---- Dictionary form ----

QString MRWorkout::serializedObjectID() const
{
    return _identifier.isEmpty() ? MRTrack::serializedObjectID() : _identifier;
}

bool MRWorkout::initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping)
{
    const auto self = sharedElement(this);
    if (!self)
        return false;
    // Without an id the workout could never be found in the mapping again: the form is refused
    // before any of its points enters it.
    const auto id = stringForKey(dictionary, SerializedIDKey);
    if (!HVEnsure(id && !id->isEmpty()))
        return false;
    const auto points = trackPointsFromSerializedForm<MRWorkoutPoint>(dictionary, mapping);
    if (!HVEnsure(points) || !HVEnsure(_laps.isEmpty()))
        return false;
    setIdentifier(*id);
    setPrimitiveWorkoutPoints(*points);
    mapping.insert(*id, self);
    return true;
}

// ---- Migration timing ----

void MRWorkout::updateWithStartTime(double startTime, double pace)
{
    const TrackPoints points = trackPoints();
    if (points.isEmpty())
        return;
    if (startTime == 0 || pace == 0) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("invalid update parameters for %1").arg(className()));
        return;
    }
    const MRRoutePoint *previous = nullptr;
    for (const auto &point : points) {
        auto *sample = dynamic_cast<MRWorkoutPoint *>(point.get());
        if (!sample) {
            hvdebug::fail(HV_CHECK_SITE(true), "invalid class, expected MRWorkoutPoint");
            return;
        }
        if (previous)
            sample->setTimeWithAppendTo(previous, pace);
        else
            sample->setTime(startTime);
        previous = sample;
    }
    updateAggregateValues();
}

void MRWorkout::setTrackPoints(const TrackPoints &trackPoints, double startTime, double pace)
{
    MRTrack::setTrackPoints({});
    if (trackPoints.isEmpty())
        return;
    // The track's own setter: the points keep their order and distances.
    MRTrack::setTrackPoints(convertTrackPointsToWorkoutPoints(trackPoints));
    updateWithStartTime(startTime, pace);
    setTrackPointsOwner(sharedWorkout());
    updateAggregateValues();
}
