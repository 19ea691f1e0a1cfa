/*
 * Holds the sensor values of one sample on top of a route point and carries them through copies,
 * the keyed archive and the dictionary form. Absent values have marks of their own, which
 * supplementWith() reads so that it fills gaps and leaves present values alone.
 * mergeWithGeoPoint() puts another position in place and sets the old one aside for undoMerge(),
 * and the data type tells which state the point is in. Archive reading branches on the version
 * number stored with the point.
 */
#include "MRWorkoutPoint.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <cmath>

namespace {

// These texts are part of the archive format: a changed key would no longer find the values in
// archives already stored.
const QString WorkoutPointVersionKey = QStringLiteral("MRWorkoutPoint_version");
const QString HeartRateKey = QStringLiteral("heartRate");
const QString CadenceKey = QStringLiteral("cadence");
const QString PointCaloriesKey = QStringLiteral("calories");
const QString PowerKey = QStringLiteral("power");
const QString TemperatureKey = QStringLiteral("temperature");
const QString DataTypeKey = QStringLiteral("MRWorkoutPointDataType");

constexpr double PointTolerance = MRTrackPoint::PresenceTolerance;

// The version given here is the number encodeWithCoder() writes and initWithCoder() compares
// against, so a new archive key needs a higher number and a branch in the reader.
const auto mrWorkoutPointRegistration =
    platform::ClassRegistration<MRWorkoutPoint, MRRoutePoint>(QStringLiteral("MRWorkoutPoint"))
        .version(5)
        .property("heartRate", &MRWorkoutPoint::heartRate, &MRWorkoutPoint::setHeartRate)
        .property("cadence", &MRWorkoutPoint::cadence, &MRWorkoutPoint::setCadence)
        .property("power", &MRWorkoutPoint::power, &MRWorkoutPoint::setPower)
        .property("calories", &MRWorkoutPoint::calories, &MRWorkoutPoint::setCalories)
        .property("temperature", &MRWorkoutPoint::temperature, &MRWorkoutPoint::setTemperature)
        .property("dataType", &MRWorkoutPoint::dataType, &MRWorkoutPoint::setDataType)
        .property("verticalOscillation", &MRWorkoutPoint::verticalOscillation,
                  &MRWorkoutPoint::setVerticalOscillation);

} // namespace

MRWorkoutPoint::MRWorkoutPoint()
    : MRRoutePoint(WithoutRouteDefaults{})
{
    MRWorkoutPoint::initValues();
}

MRWorkoutPoint::~MRWorkoutPoint() = default;

std::shared_ptr<MRWorkoutPoint> MRWorkoutPoint::workoutPoint()
{
    return std::make_shared<MRWorkoutPoint>();
}

std::shared_ptr<MRWorkoutPoint> MRWorkoutPoint::workoutPointWithGeoPoint(const GeoPoint &geoPoint)
{
    auto point = workoutPoint();
    point->setGeoPosition(geoPoint);
    return point;
}

std::shared_ptr<MRWorkoutPoint> MRWorkoutPoint::workoutPointWithDistance(double distance, double time)
{
    // An implausible distance is only traced; the point still takes it.
    if (distance > ImplausibleDistance)
        HVTrace(QString());
    auto point = workoutPoint();
    point->setDistance(distance);
    point->setTime(time);
    point->setLap(1);
    return point;
}

void MRWorkoutPoint::initValues()
{
    _dataType = MRWorkoutPointDataTypeGenuine;
    _temperature = NoTemperature;
    _mergeOriginalGeoPoint.reset();
}

void MRWorkoutPoint::supplementWith(const MRWorkoutPoint *other)
{
    if (!HVAssertNotNil(other))
        return;
    if (std::fabs(time()) < PointTolerance)
        setTime(other->time());
    // Latitude and longitude are taken together, so the point never combines one coordinate of its
    // own with one of the other sample.
    if (!hasCoordinates()) {
        setLatitude(other->latitude());
        setLongitude(other->longitude());
    }
    if (std::fabs(altitude()) < PointTolerance)
        setAltitude(other->altitude());
    if (!hasDistance())
        setDistance(other->distance());
    // The mark for a missing speed is −1, not 0: a speed of −1 gives −1 + 1 = 0, which lies below
    // the tolerance.
    if (std::fabs(speed() + 1) < PointTolerance)
        setSpeed(other->speed());
    if (_heartRate == 0)
        _heartRate = other->_heartRate;
    if (_cadence == 0)
        _cadence = other->_cadence;
    if (_power == 0)
        _power = other->_power;
    if (_calories == 0)
        _calories = other->_calories;
    // Temperature has two forms of absence, 0 and NoTemperature, and either lets the other
    // sample's value in.
    if (_temperature == 0 || std::fabs(_temperature - NoTemperature) < PointTolerance)
        _temperature = other->_temperature;
}

void MRWorkoutPoint::mergeWithGeoPoint(const GeoPoint &geoPoint)
{
    if (!HVAssert(HVIsValidWGSGeoPoint(geoPoint)))
        return;
    // The whole position is saved before anything changes. The merged one starts as its copy, so
    // only latitude, longitude and altitude differ and the distance stays that of the recording.
    _mergeOriginalGeoPoint = std::make_unique<GeoPoint>(geoPosition());
    GeoPoint merged = *_mergeOriginalGeoPoint;
    merged.lat = geoPoint.lat;
    merged.lon = geoPoint.lon;
    merged.alt = geoPoint.alt;
    // Naming the base class calls its version directly, so no override of setGeoPosition() runs
    // during a merge or its undoing.
    MRTrackPoint::setGeoPosition(merged);
    _dataType = MRWorkoutPointDataTypeMerged;
}

void MRWorkoutPoint::undoMerge()
{
    // Time and distance are read before the saved position goes back in, because setting a
    // position may replace them.
    const double time = this->time();
    const double distance = this->distance();
    const GeoPoint original = mergeOriginalGeoPoint();
    MRTrackPoint::setGeoPosition(original);
    // When the saved position carries no distance, the point keeps the time and distance it had
    // just before the undo.
    if (std::fabs(original.distance - NoDistance) < PointTolerance) {
        setTime(time);
        setDistance(distance);
    }
    _mergeOriginalGeoPoint.reset();
    _dataType = MRWorkoutPointDataTypeGenuine;
}

std::shared_ptr<MRTrackPoint> MRWorkoutPoint::copy() const
{
    auto copy = MRRoutePoint::copy();
    // The base class creates the object, so the cast confirms that it is a workout point before
    // the fields are written.
    if (auto *workoutPoint = dynamic_cast<MRWorkoutPoint *>(copy.get())) {
        workoutPoint->_heartRate = _heartRate;
        workoutPoint->_cadence = _cadence;
        workoutPoint->_power = _power;
        workoutPoint->_calories = _calories;
        workoutPoint->_temperature = _temperature;
        workoutPoint->_dataType = _dataType;
    }
    return copy;
}

std::shared_ptr<MRWorkoutPoint> MRWorkoutPoint::clone() const
{
    return std::dynamic_pointer_cast<MRWorkoutPoint>(copy());
}

QString MRWorkoutPoint::description() const
{
    return MRRoutePoint::description()
           + QString::asprintf("\n time:%.2f\n heartRate:%ld\n cadence:%ld\n calories:%ld\n speed:%.2f\n "
                               "temperature: %.2f type:%ld",
                               time(), long(_heartRate), long(_cadence), long(_calories), speed(), _temperature,
                               long(_dataType));
}

void MRWorkoutPoint::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    // The registry is asked once, on the first call, and the number is kept for all later points.
    static const int version = platform::ClassRegistry::classForType(typeid(MRWorkoutPoint))->version();
    coder.encodeIntegerForKey(version, WorkoutPointVersionKey);
    MRRoutePoint::encodeWithCoder(coder);
    coder.encodeIntegerForKey(qint64(_heartRate), HeartRateKey);
    coder.encodeIntegerForKey(qint64(_cadence), CadenceKey);
    coder.encodeIntegerForKey(qint64(_calories), PointCaloriesKey);
    coder.encodeIntegerForKey(qint64(_power), PowerKey);
    coder.encodeDoubleForKey(_temperature, TemperatureKey);
    coder.encodeInt32ForKey(_dataType, DataTypeKey);
}

bool MRWorkoutPoint::initWithCoder(platform::KeyedUnarchiver &coder)
{
    const int version = archivedVersion(coder, WorkoutPointVersionKey);
    if (!MRRoutePoint::initWithCoder(coder))
        return false;
    // Sets the defaults that stand where an older archive has no key. A version 3 archive, for
    // example, yields its data type, but power stays 0 and temperature stays NoTemperature.
    initValues();
    const qint64 heartRate = coder.decodeInt64ForKey(HeartRateKey);
    const qint64 cadence = coder.decodeInt64ForKey(CadenceKey);
    const qint64 calories = coder.decodeInt64ForKey(PointCaloriesKey);
    qint32 dataType = MRWorkoutPointDataTypeGenuine;
    qint64 power = 0;
    double temperature = _temperature;
    if (version >= 2)
        dataType = coder.decodeInt32ForKey(DataTypeKey);
    if (version >= 4)
        power = coder.decodeInt64ForKey(PowerKey);
    if (version >= 5)
        temperature = coder.decodeDoubleForKey(TemperatureKey);
    // Failure is checked once after all the reads, so the fields below are assigned only when
    // every value was decoded.
    if (coder.hasFailed())
        return false;
    _heartRate = std::uint64_t(heartRate);
    _cadence = std::uint64_t(cadence);
    _calories = std::uint64_t(calories);
    _dataType = dataType;
    _power = std::uint64_t(power);
    _temperature = temperature;
    return true;
}

// ---- Dictionary form ----

namespace {

const QString SerializedHeartRateKey = QStringLiteral("heartRate");
const QString SerializedSpeedKey = QStringLiteral("speed");
const QString PointSerializedTimeKey = QStringLiteral("time");

} // namespace

QVariantMap MRWorkoutPoint::serialize() const
{
    QVariantMap form = MRRoutePoint::serialize();
    // The explicit type makes the variant hold an unsigned 64-bit number on every platform.
    form.insert(SerializedHeartRateKey, QVariant::fromValue<quint64>(_heartRate));
    form.insert(SerializedSpeedKey, speed());
    form.insert(PointSerializedTimeKey, time());
    return form;
}

bool MRWorkoutPoint::initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping)
{
    // Checked first: the track point's reading enters the sample in the mapping.
    const auto heartRate = unsignedForKey(dictionary, SerializedHeartRateKey, 0);
    const auto sampleSpeed = doubleForKey(dictionary, SerializedSpeedKey, 0);
    // This asks whether both values could be read, not what they are: a heart rate or speed of 0
    // passes.
    if (!HVEnsure(heartRate && sampleSpeed))
        return false;
    if (!MRRoutePoint::initWithDictionary(dictionary, mapping))
        return false;
    setHeartRate(*heartRate);
    setSpeed(*sampleSpeed);
    return true;
}
