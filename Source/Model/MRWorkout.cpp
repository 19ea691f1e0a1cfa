/*
 * Implements a recorded workout that holds its data either as its own time-ordered points or as a
 * list of laps, and derives times, totals and summary values from whichever it has. A value set
 * explicitly wins over one computed from laps, which wins over one computed from points. Computed
 * values are cached until flush(), so code that replaces points, laps or the start time has to
 * flush. Points may also arrive as packed samples, which become point objects on demand. Ownership
 * is assigned through a shared pointer to the workout, so it must be held by one before its owner
 * is updated.
 */
#include "MRWorkout.h"

#include "MRModelShared.h"

#include "HVDebug.h"
#include "MRWorkoutLap.h"
#include "MRWorkoutSamples.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"
#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

using MRModelShared::Tolerance;
// Segment speeds and lap-weighted average speeds below this count as walking pace.
constexpr double WalkingSpeedThreshold = 1.1;
// Workouts shorter than this have no meaningful time-weighted averages.
constexpr double SparseMinimumDuration = 60;

// The process-wide counter of default names.
std::size_t sDefaultNameIndex = 1;

// Lets the registration's const lambdas call getters that are not const. Those getters fill caches
// on first use, so reading a registered property can change the cached state of the workout even
// though it is passed as const.
template<typename T>
double getter(const T &workout, double (T::*member)())
{
    return (const_cast<T &>(workout).*member)();
}

template<typename T>
bool test(const T &workout, bool (T::*member)())
{
    return (const_cast<T &>(workout).*member)();
}

// This namespace-scope object registers the class while static data is initialised. The strings
// are lookup keys and must stay as spelled, including "weigth", for readers that use them. An
// entry with a getter alone is read-only. The two manual notification keys are the ones setLaps()
// announces itself, with a will-change and a did-change call around the assignment.
const auto mrWorkoutRegistration =
    platform::ClassRegistration<MRWorkout, MRTrack>(QStringLiteral("MRWorkout"))
        .version(12)
        .property("identifier", &MRWorkout::identifier, &MRWorkout::setIdentifier)
        .property("sportActivity", &MRWorkout::sportActivity, &MRWorkout::setSportActivity)
        .property("activityIdentifier", &MRWorkout::activityIdentifier, &MRWorkout::setActivityIdentifier)
        .property("laps", &MRWorkout::laps)
        .property("hasLaps", &MRWorkout::hasLaps)
        .property("numLaps", [](const MRWorkout &w) { return quint64(w.numLaps()); })
        .property("startTime", [](const MRWorkout &w) { return getter(w, &MRWorkout::startTime); },
                  &MRWorkout::setStartTime)
        .property("hasTime", [](const MRWorkout &w) { return test(w, &MRWorkout::hasTime); })
        // The start as a date, for forms that show when the workout took place.
        .property("date", [](const MRWorkout &w) { return QVariant::fromValue(const_cast<MRWorkout &>(w).date()); })
        .property("startDistance", &MRWorkout::startDistance, &MRWorkout::setStartDistance)
        .property("distance", [](const MRWorkout &w) { return getter<MRWorkout>(w, &MRWorkout::distance); },
                  &MRWorkout::setDistance)
        .property("duration", [](const MRWorkout &w) { return getter<MRWorkout>(w, &MRWorkout::duration); },
                  &MRWorkout::setDuration)
        .property("movingDuration",
                  [](const MRWorkout &w) { return getter<MRWorkout>(w, &MRWorkout::movingDuration); },
                  &MRWorkout::setMovingDuration)
        .property("hasSpeed", [](const MRWorkout &w) { return test(w, &MRWorkout::hasSpeed); })
        .property("maxSpeed", [](const MRWorkout &w) { return getter<MRWorkout>(w, &MRWorkout::maxSpeed); },
                  &MRWorkout::setMaxSpeed)
        .property("avgSpeed", [](const MRWorkout &w) { return getter<MRWorkout>(w, &MRWorkout::avgSpeed); },
                  &MRWorkout::setAvgSpeed)
        .property("hasHeartRate", [](const MRWorkout &w) { return test(w, &MRWorkout::hasHeartRate); })
        .property("maxHeartRate", [](const MRWorkout &w) { return getter(w, &MRWorkout::maxHeartRate); },
                  &MRWorkout::setMaxHeartRate)
        .property("avgHeartRate", [](const MRWorkout &w) { return getter(w, &MRWorkout::avgHeartRate); },
                  &MRWorkout::setAvgHeartRate)
        .property("hasCalories", [](const MRWorkout &w) { return test(w, &MRWorkout::hasCalories); })
        .property("calories", [](const MRWorkout &w) { return getter(w, &MRWorkout::calories); },
                  &MRWorkout::setCalories)
        .property("hasTrainingEffect", &MRWorkout::hasTrainingEffect)
        .property("trainingEffect", &MRWorkout::trainingEffect, &MRWorkout::setTrainingEffect)
        .property("ascent", [](const MRWorkout &w) { return getter<MRWorkout>(w, &MRWorkout::ascent); },
                  &MRWorkout::setAscent)
        .property("descent", [](const MRWorkout &w) { return getter<MRWorkout>(w, &MRWorkout::descent); },
                  &MRWorkout::setDescent)
        .property("hasWeigth", [](const MRWorkout &w) { return test(w, &MRWorkout::hasWeigth); })
        .property("weigth", [](const MRWorkout &w) { return getter(w, &MRWorkout::weigth); }, &MRWorkout::setWeigth)
        .property("hasCadence", [](const MRWorkout &w) { return test(w, &MRWorkout::hasCadence); })
        .property("avgCadence", [](const MRWorkout &w) { return getter(w, &MRWorkout::avgCadence); },
                  &MRWorkout::setAvgCadence)
        .property("maxCadence", [](const MRWorkout &w) { return getter(w, &MRWorkout::maxCadence); },
                  &MRWorkout::setMaxCadence)
        .property("hasPower", [](const MRWorkout &w) { return test(w, &MRWorkout::hasPower); })
        .property("avgPower", [](const MRWorkout &w) { return getter(w, &MRWorkout::avgPower); },
                  &MRWorkout::setAvgPower)
        .property("maxPower", [](const MRWorkout &w) { return getter(w, &MRWorkout::maxPower); },
                  &MRWorkout::setMaxPower)
        .property("hasVerticalOscillation",
                  [](const MRWorkout &w) { return test(w, &MRWorkout::hasVerticalOscillation); })
        .property("avgVerticalOscillation",
                  [](const MRWorkout &w) { return getter(w, &MRWorkout::avgVerticalOscillation); },
                  &MRWorkout::setAvgVerticalOscillation)
        .property("minVerticalOscillation",
                  [](const MRWorkout &w) { return getter(w, &MRWorkout::minVerticalOscillation); },
                  &MRWorkout::setMinVerticalOscillation)
        .property("hasTemperature", [](const MRWorkout &w) { return test(w, &MRWorkout::hasTemperature); })
        .property("avgTemperature", [](const MRWorkout &w) { return getter(w, &MRWorkout::avgTemperature); },
                  &MRWorkout::setAvgTemperature)
        .property("route", [](const MRWorkout &w) { return std::dynamic_pointer_cast<platform::Object>(w.route()); })
        .property("workoutPoints", &MRWorkout::workoutPoints)
        .manualNotification({QStringLiteral("laps"), QStringLiteral("numLaps")});

using MRModelShared::isUnset;

// The start of a minimum search: a minimum that never found a value.
bool isNoMinimum(double value)
{
    return std::fabs(value - MRTrack::NoMinimum) < Tolerance;
}

// Both corners at zero mean that no bounds have been computed yet; geoBounds() uses this to decide
// whether its cached rectangle can be returned.
bool isZeroGeoRect(const GeoRect &rect)
{
    return HVIsZeroGeoPoint(rect.botLeft) && HVIsZeroGeoPoint(rect.topRight);
}

} // namespace

// State shared by the deferred-point closures that setWorkoutSamples() creates. The closure that
// makes the points holds it strongly, while the workout and the distance setter hold it weakly, so
// it lives as long as the points can still be made from samples or a caller is using it.
struct MRWorkout::PackedPoints
{
    // Already in time order when stored here. Later distance changes are written into these
    // samples, so points made afterwards carry them.
    std::shared_ptr<MRWorkoutSamples> samples;
    // The first point is made once, alone for the lap points (firstWorkoutPoint()) or with the
    // others, whichever reader comes first: the lap points and the workout's points are read on
    // two threads at once.
    std::mutex firstLock;
    // Null until someone asks for it; read and written under firstLock.
    std::shared_ptr<MRWorkoutPoint> first;
};

// initValues() has to run before the object is used, because it puts the unset markers into the
// stores that the getters test. The qualified call makes plain that the version of this class
// runs, as virtual dispatch does not reach a subclass during construction.
MRWorkout::MRWorkout()
{
    MRWorkout::initValues();
    updateIdentifier();
}

// Does nothing if dispose() was already called, since that method checks isDisposed() first. A
// subclass part is gone by now, so this class's version is named explicitly.
MRWorkout::~MRWorkout()
{
    MRWorkout::dispose();
}

// ---- Record and identity ----

void MRWorkout::updateIdentifier()
{
    // An identifier that is already there is kept, which makes this harmless to repeat: the
    // constructor calls it, and so does updateAggregateValues().
    if (_identifier.isNull())
        _identifier = HVObservableObject::generatedIdentifierForObject(this);
}

void MRWorkout::setDefaultNameIndexStart(std::size_t index)
{
    sDefaultNameIndex = index;
}

void MRWorkout::setDefaultNameWithPrefix(const QString &prefix)
{
    // Pads the number to at least three digits: with the counter at 7 and the prefix "Run " the
    // name is "Run 007", while 1000 is written with its four digits. The counter then moves on, so
    // the next default name differs even if this one is changed later.
    setName(prefix + QString::asprintf("%03d", int(sDefaultNameIndex)));
    ++sDefaultNameIndex;
}

void MRWorkout::setProperty(const QVariant &value, const QString &key)
{
    // An invalid QVariant stands for "no value" and removes the key. This matches
    // propertyForKey(), which returns an invalid QVariant for a key that is absent, so a value
    // read from one workout can be set on another without adding empty entries.
    if (value.isValid())
        _properties.insert(key, value);
    else
        _properties.remove(key);
}

QVariant MRWorkout::propertyForKey(const QString &key) const
{
    return _properties.value(key);
}

void MRWorkout::copyPropertiesFromObject(const platform::Object *object)
{
    const auto *other = dynamic_cast<const MRWorkout *>(object);
    // The cast gives null both for a null object and for one of another class, and in either case
    // nothing is copied. Only descriptive properties follow below; points, laps and measured
    // values stay as they are.
    if (!HVAssert(other != nullptr))
        return;
    setName(other->name());
    setSportActivity(other->sportActivity());
    setActivityIdentifier(other->activityIdentifier());
    setRoute(other->route());
}

// ---- Start time ----

double MRWorkout::startTime()
{
    // The sources are tried in order of authority: an explicitly set start, then the start of the
    // first lap, then the time of the first point. A workout with none of them answers 0, and a
    // negative first time is raised to 0.
    if (!isUnset(_fixStartTime))
        return _fixStartTime;
    if (!_laps.isEmpty())
        return _laps.first()->startTime();
    if (isEmpty())
        return 0;
    const double t = geoPositionAtIndex(0).time;
    return t >= 0 ? t : 0;
}

// The averages over points are weighed from the start time, so the computed values are dropped and
// worked out again on the next read.
void MRWorkout::setStartTime(double startTime)
{
    _fixStartTime = startTime;
    flush();
}

bool MRWorkout::hasTime()
{
    // A start taken from a first point without a time (an untimed track made a workout) is no
    // time: its 0 would read as the reference date, a recording on 2001-01-01.
    if (isUnset(_fixStartTime) && _laps.isEmpty() && !isEmpty()
        && std::fabs(geoPositionAtIndex(0).time) < MRTrackPoint::PresenceTolerance)
        return false;
    return !isUnset(startTime());
}

platform::Date MRWorkout::startTimeDate()
{
    return platform::Date(startTime());
}

// ---- Stored and computed values ----

bool MRWorkout::isSetValue(double value)
{
    // The neutral start of the minimum searches is no measured value either: a store or
    // aggregate still holding it has not been set.
    return !isUnset(value) && !isNoMinimum(value);
}

// Answers a summary value from two places: store holds what was set explicitly, aggregate what was
// computed. If the computed aggregate is 240, maxPower() gives 240; after setMaxPower(300) it
// gives 300 without computing anything. A value that is still unset at the end is reported as 0,
// so callers never see the markers NoValue or NoMinimum when store is given.
double MRWorkout::aggregateValueForStore(double *store, double *aggregate)
{
    if (!HVAssertNotNil(store))
        return NoValue;
    if (isSetValue(*store))
        return *store;
    double result;
    // Weight and calories have no aggregate and pass null. For them the lap pass may write the
    // store itself, as it does with the calorie sum, and the store is read again afterwards.
    if (aggregate) {
        mayUpdateAggregateValues();
        result = *aggregate;
    } else {
        if (!_laps.isEmpty())
            updateAggregateValuesWithLaps();
        result = *store;
    }
    return isSetValue(result) ? result : 0;
}

// Stores an explicit value, which the getter then prefers. It is refused while there are laps,
// because the summary then comes from them. Zero means "not set": setAvgPower(0) puts NoValue into
// the store, and the average is taken from the computed aggregate again. The old aggregate is
// marked unset in either case.
void MRWorkout::setAggregateValue(double value, double *store, double *aggregate)
{
    if (!HVAssert(_laps.isEmpty()))
        return;
    if (!HVAssertNotNil(store))
        return;
    *store = value == 0 ? NoValue : value;
    if (aggregate)
        *aggregate = NoValue;
}

bool MRWorkout::hasAggregateValueForStore(double *store, double *aggregate)
{
    if (!HVAssertNotNil(store) || !HVAssertNotNil(aggregate))
        return false;
    aggregateValueForStore(store, aggregate);
    return isSetValue(*store) && isSetValue(*aggregate);
}

// Tells whether a channel varies enough to be worth a histogram, by probing it at evenly spaced
// points instead of reading the whole list. Fewer than six points answer false at once.
bool MRWorkout::hasHistogramForAggregate(const QString &key)
{
    const TrackPoints points = workoutPoints();
    const std::size_t count = std::size_t(points.size());
    std::size_t samples;
    if (count > 98)
        samples = 32;
    else if (count >= 6)
        samples = count / 3;
    else
        return false;

    enum class Channel { HeartRate, Speed, Power, VerticalOscillation, Temperature, Time, None };
    // An unknown key leaves None, for which each probe reads 0; nothing varies and the answer is
    // false.
    Channel channel = Channel::None;
    if (key == QLatin1String("heartRate"))
        channel = Channel::HeartRate;
    else if (key == QLatin1String("speed"))
        channel = Channel::Speed;
    else if (key == QLatin1String("power"))
        channel = Channel::Power;
    else if (key == QLatin1String("verticalOscillation"))
        channel = Channel::VerticalOscillation;
    else if (key == QLatin1String("temperature"))
        channel = Channel::Temperature;
    else if (key == QLatin1String("time"))
        channel = Channel::Time;

    const auto valueAt = [&](std::size_t index) -> double {
        const auto *point = dynamic_cast<const MRWorkoutPoint *>(points.at(qsizetype(index)).get());
        switch (channel) {
        case Channel::HeartRate:
            return point ? double(point->heartRate()) : 0;
        case Channel::Speed:
            // Goes through the helper because a point may have no speed of its own; the helper
            // then measures it from the neighbouring point.
            return speedForTrackPointAtIndex(index);
        case Channel::Power:
            return point ? double(point->power()) : 0;
        case Channel::VerticalOscillation:
            return point ? point->verticalOscillation() : 0;
        case Channel::Temperature:
            return point ? point->temperature() : 0;
        case Channel::Time:
            return points.at(qsizetype(index))->time();
        case Channel::None:
            break;
        }
        return 0;
    };

    // Spacing of the probes. With 100 points there are 32 samples and a step of 3, so the loop
    // reads the indexes 3, 6 and so on up to 93. With 10 points there are 3 samples, again a step
    // of 3, and the indexes 3 and 6 are read.
    const std::size_t step = count / samples;
    std::size_t previousIndex = NSNotFound;
    double previousValue = 0;
    double sum = 0;
    for (std::size_t i = 1; i < samples; ++i) {
        std::size_t j = i * step;
        if (j >= count - 1)
            j = count - 1;
        if (j == previousIndex)
            break;
        const double value = valueAt(j);
        // The first probe has no predecessor. Comparing it with the initial 0 would make a
        // constant heart rate of 150 look like a change of 150.
        if (i > 1)
            sum += std::fabs(value - previousValue);
        previousValue = value;
        previousIndex = j;
    }
    // Absolute differences are summed so that a rise and a fall do not cancel out: 140, 150, 140
    // gives 20, not 0.
    return sum >= Tolerance;
}

double MRWorkout::weigth()
{
    return aggregateValueForStore(&_weigth, nullptr);
}

void MRWorkout::setWeigth(double weigth)
{
    setAggregateValue(weigth, &_weigth, nullptr);
}

bool MRWorkout::hasWeigth()
{
    return weigth() > 0;
}

double MRWorkout::calories()
{
    return aggregateValueForStore(&_calories, nullptr);
}

void MRWorkout::setCalories(double calories)
{
    setAggregateValue(calories, &_calories, nullptr);
}

bool MRWorkout::hasCalories()
{
    return calories() > 0;
}

double MRWorkout::avgSpeed()
{
    const double value = aggregateValueForStore(&_avgSpeed, &_avgSpeedAggregate);
    // Zero here means that neither an explicit nor a computed average exists, so the base class
    // answers instead.
    if (std::fabs(value) < Tolerance)
        return MRTrack::avgSpeed();
    return value;
}

void MRWorkout::setAvgSpeed(double avgSpeed)
{
    setAggregateValue(avgSpeed, &_avgSpeed, &_avgSpeedAggregate);
}

double MRWorkout::maxSpeed()
{
    return aggregateValueForStore(&_maxSpeed, &_maxSpeedAggregate);
}

void MRWorkout::setMaxSpeed(double maxSpeed)
{
    setAggregateValue(maxSpeed, &_maxSpeed, &_maxSpeedAggregate);
}

bool MRWorkout::hasSpeed()
{
    // A constant speed does not count as speed data: the maximum must be positive and differ from
    // the average by at least the tolerance. A single speed spread over the whole workout
    // therefore answers false.
    const double maximum = maxSpeed();
    return maximum > 0 && std::fabs(maximum - avgSpeed()) >= Tolerance;
}

double MRWorkout::avgHeartRate()
{
    return aggregateValueForStore(&_avgHeartRate, &_avgHeartRateAggregate);
}

void MRWorkout::setAvgHeartRate(double avgHeartRate)
{
    setAggregateValue(avgHeartRate, &_avgHeartRate, &_avgHeartRateAggregate);
}

double MRWorkout::maxHeartRate()
{
    return aggregateValueForStore(&_maxHeartRate, &_maxHeartRateAggregate);
}

void MRWorkout::setMaxHeartRate(double maxHeartRate)
{
    setAggregateValue(maxHeartRate, &_maxHeartRate, &_maxHeartRateAggregate);
}

bool MRWorkout::hasHeartRate()
{
    // Testing the maximum is enough, since it stays unset until a non-zero reading arrives and is
    // then reported as 0 when read. As with the other has-tests built on a getter, the call may
    // trigger the computation of the aggregates.
    return maxHeartRate() > 0;
}

double MRWorkout::avgCadence()
{
    return aggregateValueForStore(&_avgCadence, &_avgCadenceAggregate);
}

void MRWorkout::setAvgCadence(double avgCadence)
{
    setAggregateValue(avgCadence, &_avgCadence, &_avgCadenceAggregate);
}

double MRWorkout::maxCadence()
{
    return aggregateValueForStore(&_maxCadence, &_maxCadenceAggregate);
}

void MRWorkout::setMaxCadence(double maxCadence)
{
    setAggregateValue(maxCadence, &_maxCadence, &_maxCadenceAggregate);
}

bool MRWorkout::hasCadence()
{
    return maxCadence() > 0;
}

double MRWorkout::avgPower()
{
    return aggregateValueForStore(&_avgPower, &_avgPowerAggregate);
}

void MRWorkout::setAvgPower(double avgPower)
{
    setAggregateValue(avgPower, &_avgPower, &_avgPowerAggregate);
}

double MRWorkout::maxPower()
{
    return aggregateValueForStore(&_maxPower, &_maxPowerAggregate);
}

void MRWorkout::setMaxPower(double maxPower)
{
    setAggregateValue(maxPower, &_maxPower, &_maxPowerAggregate);
}

bool MRWorkout::hasPower()
{
    return maxPower() > 0;
}

double MRWorkout::avgVerticalOscillation()
{
    return aggregateValueForStore(&_avgVerticalOscillation, &_avgVerticalOscillationAggregate);
}

void MRWorkout::setAvgVerticalOscillation(double avgVerticalOscillation)
{
    setAggregateValue(avgVerticalOscillation, &_avgVerticalOscillation, &_avgVerticalOscillationAggregate);
}

double MRWorkout::minVerticalOscillation()
{
    return aggregateValueForStore(&_minVerticalOscillation, &_minVerticalOscillationAggregate);
}

void MRWorkout::setMinVerticalOscillation(double minVerticalOscillation)
{
    setAggregateValue(minVerticalOscillation, &_minVerticalOscillation, &_minVerticalOscillationAggregate);
}

bool MRWorkout::hasVerticalOscillation()
{
    // The minimum search starts from NoMinimum, which the getter turns into 0. Without this
    // conversion a workout that has no readings would appear to have a very valid minimum.
    return minVerticalOscillation() > 0;
}

double MRWorkout::avgTemperature()
{
    return aggregateValueForStore(&_avgTemperature, &_avgTemperatureAggregate);
}

void MRWorkout::setAvgTemperature(double avgTemperature)
{
    setAggregateValue(avgTemperature, &_avgTemperature, &_avgTemperatureAggregate);
}

bool MRWorkout::hasTemperature()
{
    return hasAggregateValueForStore(&_avgTemperature, &_avgTemperatureAggregate);
}

// ---- Totals ----

double MRWorkout::duration()
{
    // An explicit duration comes first and the cached one second. Otherwise laps are summed, so
    // pauses between laps are not part of the result; without laps it is the last point's time
    // minus the start. The base class decides when there are no points or no positive start time.
    if (!isUnset(_fixDuration))
        return _fixDuration;
    if (!isUnset(_cachedDuration))
        return _cachedDuration;
    double result;
    if (!_laps.isEmpty()) {
        result = 0;
        for (const auto &lap : std::as_const(_laps))
            result += lap->duration();
    } else if (!isEmpty() && startTime() > 0) {
        result = geoPositionAtIndex(count() - 1).time - startTime();
    } else {
        result = MRTrack::duration();
    }
    _cachedDuration = result;
    return result;
}

void MRWorkout::updateDuration()
{
    const TrackPoints points = workoutPoints();
    if (points.isEmpty())
        return;
    // Freezes the span between the start and the last point as an explicit duration. From then on
    // duration() returns it ahead of lap sums and cached values, until it is set anew.
    _fixDuration = points.last()->time() - startTime();
}

double MRWorkout::movingDuration()
{
    double result;
    // Unlike duration() and distance(), the result is not cached in this method, so with laps it
    // is summed again on each call. The assertion at the end catches a sum that became infinite or
    // not a number.
    if (!isUnset(_fixMovingDuration)) {
        result = _fixMovingDuration;
    } else if (!_laps.isEmpty()) {
        result = 0;
        for (const auto &lap : std::as_const(_laps))
            result += lap->movingDuration();
    } else {
        result = MRTrack::movingDuration();
    }
    HVAssert(std::isfinite(result));
    return result;
}

double MRWorkout::distance()
{
    // Works like duration(): the explicit value, then the cache, then the sum over laps, then the
    // base class. Two laps of 400 and 600 give 1000 as long as no distance was set.
    if (!isUnset(_fixDistance))
        return _fixDistance;
    if (!isUnset(_cachedDistance))
        return _cachedDistance;
    double result;
    if (!_laps.isEmpty()) {
        result = 0;
        for (const auto &lap : std::as_const(_laps))
            result += lap->distance();
    } else {
        result = MRTrack::distance();
    }
    _cachedDistance = result;
    return result;
}

double MRWorkout::ascent()
{
    // Climb follows the same order of sources, but a lap sum is returned without being stored, so
    // _ascent keeps meaning "set explicitly". descent() does the same.
    if (!isUnset(_ascent))
        return _ascent;
    if (!_laps.isEmpty()) {
        double sum = 0;
        for (const auto &lap : std::as_const(_laps))
            sum += lap->ascent();
        return sum;
    }
    return MRTrack::ascent();
}

double MRWorkout::descent()
{
    if (!isUnset(_descent))
        return _descent;
    if (!_laps.isEmpty()) {
        double sum = 0;
        for (const auto &lap : std::as_const(_laps))
            sum += lap->descent();
        return sum;
    }
    return MRTrack::descent();
}

// ---- Aggregate computation ----

void MRWorkout::updateAggregateValues()
{
    // A workout that isValid() rejects as too short keeps the values it had, normally those
    // flush() left. The check reads distance and duration but none of the aggregates, so in this
    // class it does not lead back here.
    if (!isValid())
        return;
    if (!_laps.isEmpty()) {
        updateAggregateValuesWithLaps();
        return;
    }
    // The base class runs first, and the sparse pass follows to work out heart rate, cadence,
    // power, oscillation and temperature from the recorded points.
    MRTrack::updateAggregateValues();
    updateSparseAggregateValues();
    if (isEmpty())
        return;
    updateIdentifier();
    // Without distances there is no minimum or maximum to find among the segments, so both take
    // the one overall speed.
    if (!hasDistance()) {
        _cachedMinSpeed = _cachedSpeed;
        _cachedMaxSpeed = _cachedSpeed;
    }
    // At walking pace the maximum is taken from the moving maximum instead. The test needs the
    // average the base pass has produced, so it has to come after it.
    if (_avgSpeedAggregate < WalkingSpeedThreshold)
        _maxSpeedAggregate = _cachedMovingMaxSpeed;
}

// Computes time-weighted averages and the extremes for sensors that do not report at each point. A
// total below 60 leaves everything untouched. A reading of 0 counts as "no reading" for heart
// rate, cadence and power, whereas temperature has an unset marker, because 0 degrees is a real
// value.
void MRWorkout::updateSparseAggregateValues()
{
    const double total = duration();
    if (total < SparseMinimumDuration)
        return;
    const double start = startTime();
    // Each sample stands for the time since the channel's sample before it (the first one since
    // the start). The mean is taken over the time the samples cover, not the whole workout: a
    // sensor that sent three values in a long run averages those three, not a fraction of them.
    struct Channel
    {
        // Time of this channel's latest sample, starting at the workout's start. Each channel
        // keeps its own, since sensors report at different moments.
        double last;
        double weighted = 0;
        void add(double t, double value)
        {
            // Example with start 0: a heart rate of 120 at second 10 adds 1200, and 150 at second
            // 30 adds 20 times 150, or 3000. The mean is 4200 / 30 = 140, while a plain average of
            // the two readings would be 135.
            weighted += (t - last) * value;
            last = t;
        }
        // If last never moved past the start, the covered time is 0. This also holds when the
        // samples all fell on the start itself, so mean() is not asked to divide by zero.
        bool sampled(double from) const { return last != from; }
        double mean(double from) const { return weighted / (last - from); }
    };
    Channel heartRates{start}, cadences{start}, powers{start}, oscillations{start}, temperatures{start};
    _maxHeartRateAggregate = NoValue;

    const auto add = [&](double time, double heartRate, double cadence, double power, double oscillation,
                         double temperature) {
        // A sample from before the start (a device's points are taken with a few seconds'
        // slack) counts from the start: weighed by its own time it would weigh negatively.
        const double t = std::max(time, start);
        if (heartRate != 0) {
            heartRates.add(t, heartRate);
            // The maximum searches start from NoValue and the minimum from NoMinimum. A channel
            // without readings thus keeps its marker and is recognised as unset by isSetValue().
            _maxHeartRateAggregate = std::max(_maxHeartRateAggregate, heartRate);
        }
        if (cadence != 0) {
            cadences.add(t, cadence);
            _maxCadenceAggregate = std::max(_maxCadenceAggregate, cadence);
        }
        if (power != 0) {
            powers.add(t, power);
            _maxPowerAggregate = std::max(_maxPowerAggregate, power);
        }
        if (std::fabs(oscillation) >= Tolerance) {
            oscillations.add(t, oscillation);
            _minVerticalOscillationAggregate = std::min(_minVerticalOscillationAggregate, oscillation);
        }
        if (!isUnset(temperature))
            temperatures.add(t, temperature);
    };
    // Packed samples are read directly, which gives the same figures without creating a point
    // object for each of them. Both loops begin at index 1, so the first entry adds no reading.
    if (const auto samples = workoutSamples()) {
        for (qsizetype i = 1; i < samples->count(); ++i)
            add(samples->timeAt(i), double(samples->heartRateAt(i)), double(samples->cadenceAt(i)),
                double(samples->powerAt(i)), samples->verticalOscillationAt(i), samples->temperatureAt(i));
    } else {
        const TrackPoints &points = primitiveTrackPoints();
        for (qsizetype i = 1; i < points.size(); ++i) {
            const auto *point = dynamic_cast<const MRWorkoutPoint *>(points.at(i).get());
            // A point of another class ends the computation before the averages below are written.
            if (!HVAssert(point != nullptr))
                return;
            add(point->time(), double(point->heartRate()), double(point->cadence()), double(point->power()),
                point->verticalOscillation(), point->temperature());
        }
    }
    // A channel without a single sample has no average.
    const auto mean = [start](const Channel &channel) { return channel.sampled(start) ? channel.mean(start) : NoValue; };
    _avgHeartRateAggregate = mean(heartRates);
    _avgCadenceAggregate = mean(cadences);
    _avgPowerAggregate = mean(powers);
    _avgVerticalOscillationAggregate = mean(oscillations);
    _avgTemperatureAggregate = mean(temperatures);
}

void MRWorkout::updateAggregateValuesWithLaps()
{
    // The maxima, the minimum and the calorie sum are accumulated in place, so values from an
    // earlier run have to go first; otherwise a lap that has since been removed could still
    // provide the maximum.
    flush();
    // The lap sum goes straight into the store, because calories have no separate aggregate.
    _calories = 0;
    // An average over laps weighs each lap by its duration among the laps that recorded the
    // value: a rest lap of a swim without heart rate, or a lap without a power meter, is no lap
    // at 0 bpm or 0 W.
    struct Average
    {
        double sum = 0;
        double weight = 0;
        void add(double value, double lapWeight)
        {
            sum += value * lapWeight;
            weight += lapWeight;
        }
        // Example: 600 seconds at 150 bpm and 300 seconds at 120 bpm give (90000 + 36000) / 900 =
        // 140. A third lap without heart rate changes neither the sum nor the weight. If no lap
        // contributed, the answer is 0 instead of a division by zero.
        double value() const { return weight > 0 ? sum / weight : 0; }
    };
    Average speed, heartRate, cadence, power, oscillation, temperature;
    for (const auto &lap : std::as_const(_laps)) {
        // A lap of no duration weighs nothing.
        const double weight = lap->duration() > 0 ? lap->duration() : 0;
        // Each value is guarded by the lap's own has-test, so a lap takes part in some averages
        // and not in others. Calories are a total and are added without a weight.
        if (lap->hasCalories())
            _calories += lap->calories();
        if (lap->hasSpeed()) {
            speed.add(lap->avgSpeed(), weight);
            _maxSpeedAggregate = std::max(_maxSpeedAggregate, lap->maxSpeed());
        }
        if (lap->hasHeartRate()) {
            heartRate.add(lap->avgHeartRate(), weight);
            _maxHeartRateAggregate = std::max(_maxHeartRateAggregate, lap->maxHeartRate());
        }
        if (lap->hasCadence()) {
            cadence.add(lap->avgCadence(), weight);
            _maxCadenceAggregate = std::max(_maxCadenceAggregate, lap->maxCadence());
        }
        if (lap->hasPower()) {
            power.add(lap->avgPower(), weight);
            _maxPowerAggregate = std::max(_maxPowerAggregate, lap->maxPower());
        }
        if (lap->hasVerticalOscillation()) {
            oscillation.add(lap->avgVerticalOscillation(), weight);
            _minVerticalOscillationAggregate =
                std::min(_minVerticalOscillationAggregate, lap->minVerticalOscillation());
        }
        if (lap->hasTemperature())
            temperature.add(lap->avgTemperature(), weight);
    }
    _avgSpeedAggregate = speed.value();
    _avgHeartRateAggregate = heartRate.value();
    _avgCadenceAggregate = cadence.value();
    _avgPowerAggregate = power.value();
    _avgVerticalOscillationAggregate = oscillation.value();
    _avgTemperatureAggregate = temperature.value();
}

// ---- Speeds ----

void MRWorkout::updateSpeed()
{
    // Measures each speed again from the preceding point and overwrites what was recorded. The
    // first point has no predecessor and keeps its speed.
    const TrackPoints points = workoutPoints();
    for (qsizetype i = 1; i < points.size(); ++i)
        points.at(i)->setSpeed(points.at(i - 1)->speedTo(points.at(i).get()));
}

void MRWorkout::updateSpeed(bool force)
{
    // Runs once between two flushes. While the flag is set even a forced update returns here, so a
    // caller that changed points and wants new speeds has to flush first.
    if (_cachedSpeedValuesAreUpdated)
        return;
    updateSpeedInRange(NSMakeRange(0, std::size_t(workoutPoints().size())), force);
    _cachedSpeedValuesAreUpdated = true;
}

void MRWorkout::updateSpeedInRange(NSRange range, bool forceUpdate)
{
    const TrackPoints points = workoutPoints();
    const std::size_t count = std::size_t(points.size());
    if (!HVAssertLessOrEqual(NSMaxRange(range), count))
        return;
    if (range.location == 0 && NSMaxRange(range) == count && _cachedSpeedValuesAreUpdated)
        return;
    // The range is half-open and its first point serves as the predecessor only. A range at
    // location 3 with length 4 therefore writes the speeds of the points 4, 5 and 6. Without
    // forceUpdate, speeds that are already present are kept.
    for (std::size_t i = range.location + 1; i < NSMaxRange(range); ++i) {
        MRTrackPoint *point = points.at(qsizetype(i)).get();
        if (forceUpdate || !point->hasSpeed())
            point->setSpeed(points.at(qsizetype(i - 1))->speedTo(point));
    }
}

// Prefers the point's own speed, then the speed from the point before it. The first point has none
// before it and borrows the answer for index 1, which ends the recursion after one step. The index
// must lie within the list.
double MRWorkout::speedForTrackPointAtIndex(std::size_t index)
{
    const TrackPoints points = workoutPoints();
    const MRTrackPoint *point = points.at(qsizetype(index)).get();
    if (point->hasSpeed())
        return point->speed();
    if (index > 0)
        return points.at(qsizetype(index - 1))->speedTo(point);
    // A single point without a speed of its own has nothing to measure against.
    if (points.size() < 2)
        return 0;
    return speedForTrackPointAtIndex(1);
}

// ---- Time in ranges ----

double MRWorkout::durationWithHeartrate()
{
    // Only a positive result counts as cached. A workout whose answer is 0 goes through the
    // calculation again on the next call.
    if (_cachedDurationWithHeartrate > 0)
        return _cachedDurationWithHeartrate;
    // Covers readings from 0 up to but not including 500. Points that read 0 are treated as having
    // no heart rate and hand their time on.
    _cachedDurationWithHeartrate = durationInHeartrateRange(NSMakeRange(0, 500));
    return _cachedDurationWithHeartrate;
}

// Walks neighbouring points and hands the visitor the later point with the seconds that led to it.
// Pairs are formed inside one lap, so the gap between two laps is not counted, and resting laps
// are skipped altogether.
void MRWorkout::forEachMovingStretch(const std::function<void(const MRTrackPoint &, double)> &visit)
{
    const auto walk = [&visit](const TrackPoints &points) {
        for (qsizetype i = 1; i < points.size(); ++i) {
            const MRTrackPoint &from = *points.at(i - 1);
            const MRTrackPoint &to = *points.at(i);
            const double seconds = to.time() - from.time();
            // Written as a negation so that a difference that is not a number is skipped together
            // with zero and backward steps.
            if (!(seconds > 0))
                continue;
            // Where the distance is known a stop shows as a segment too slow to be moving;
            // without it (an indoor workout) every segment counts.
            const double metres = to.stepDistanceTo(&from);
            const bool measured = metres != MRTrackPoint::NoDistance && std::isfinite(metres);
            // A stop is still visited, but with 0 seconds. Its point may hold a reading, and
            // durationInChannel() needs it to settle the time that earlier points without a
            // reading have passed on.
            visit(to, measured && metres / seconds <= MRModelShared::MovingSpeedThreshold ? 0 : seconds);
        }
    };
    if (_laps.isEmpty()) {
        walk(primitiveTrackPoints());
        return;
    }
    for (const auto &lap : std::as_const(_laps))
        if (lap->intensity() != MRWorkoutLap::IntensityResting)
            walk(lap->workoutPoints());
}

// Sums the moving time whose reading lies in low <= value < high. Adjacent ranges thus share no
// time: a value of 140 belongs to 140–160 and not to 120–140.
double MRWorkout::durationInChannel(const std::function<std::optional<double>(const MRTrackPoint &)> &valueOf,
                                    double low, double high)
{
    // A point without the channel passes its time on to the next point that has it.
    double sum = 0;
    // Example: 5 seconds lead to a point without a heart rate and 5 more to one that reads 150.
    // The second point settles both stretches, so 10 seconds go to the range that contains 150.
    // Time after the last reading stays pending and is not counted.
    double pending = 0;
    forEachMovingStretch([&](const MRTrackPoint &point, double seconds) {
        pending += seconds;
        const std::optional<double> value = valueOf(point);
        if (!value)
            return;
        if (low <= *value && *value < high)
            sum += pending;
        // Cleared even if the value was outside the range, since that time has then been
        // attributed to a different range.
        pending = 0;
    });
    return sum;
}

double MRWorkout::durationInHeartrateRange(NSRange range)
{
    if (!hasHeartRate())
        return 0;
    return durationInChannel(
        [](const MRTrackPoint &trackPoint) -> std::optional<double> {
            const auto *point = dynamic_cast<const MRWorkoutPoint *>(&trackPoint);
            if (!point || point->heartRate() == 0)
                return std::nullopt;
            return double(point->heartRate());
        },
        double(range.location), double(NSMaxRange(range)));
}

double MRWorkout::durationInSpeedBetween(double low, double high)
{
    if (!hasSpeed())
        return 0;
    // Must come before the walk: the lambda reads the speed stored in each point, and points
    // without one would otherwise be taken as having no reading. Recorded speeds are left alone
    // because force is false.
    updateSpeed(false);
    return durationInChannel(
        [](const MRTrackPoint &point) -> std::optional<double> {
            if (point.speed() <= 0)
                return std::nullopt;
            return point.speed();
        },
        low, high);
}

double MRWorkout::durationInPowerBetween(double low, double high)
{
    if (!hasPower())
        return 0;
    return durationInChannel(
        [](const MRTrackPoint &trackPoint) -> std::optional<double> {
            const auto *point = dynamic_cast<const MRWorkoutPoint *>(&trackPoint);
            if (!point || point->power() == 0)
                return std::nullopt;
            return double(point->power());
        },
        low, high);
}

// ---- Track overrides ----

GeoRect MRWorkout::geoBounds()
{
    if (_laps.isEmpty())
        return MRTrack::geoBounds();
    // The zero rectangle doubles as "not computed", so no separate flag is needed. The union
    // begins with the first lap instead of an empty rectangle, which would pull the bounds towards
    // the coordinate origin.
    if (!isZeroGeoRect(_cachedGeoBounds))
        return _cachedGeoBounds;
    GeoRect bounds = _laps.first()->geoBounds();
    for (qsizetype i = 1; i < _laps.size(); ++i)
        bounds = HVUnionGeoRect(bounds, _laps.at(i)->geoBounds());
    _cachedGeoBounds = bounds;
    return bounds;
}

bool MRWorkout::isValid()
{
    if (!MRTrack::isValid())
        return false;
    const double d = distance();
    // A distance of 0 passes, so an indoor workout without distance can be valid, while 50 is
    // rejected as too short. Duration differs: 0 is rejected together with everything below 60.
    if (d > 0 && d < 100)
        return false;
    const double t = duration();
    if (t >= 0 && t < SparseMinimumDuration)
        return false;
    return true;
}

QString MRWorkout::description() const
{
    // The getters used here are not const because they fill caches, so printing a workout may
    // compute its start and duration.
    auto &self = const_cast<MRWorkout &>(*this);
    QString text = QString::asprintf("<MRWorkout: %p>\n", static_cast<const void *>(this));
    text += QStringLiteral(" identifier = %1;\n").arg(_identifier);
    text += QStringLiteral(" name = %1;\n").arg(name());
    text += QStringLiteral(" startTime = %1;\n").arg(self.startTimeDate().toDateTime().toString(Qt::ISODate));
    text += QString::asprintf(" startDistance = %.2f;\n", _startDistance);
    text += QString::asprintf(" duration = %.2f;\n", self.duration());
    text += QStringLiteral(" routeIdentifier = %1;\n").arg(_routeIdentifier);
    text += QString::asprintf(" laps = %d; <%p>\n", int(_laps.size()), static_cast<const void *>(_laps.constData()));
    text += QString::asprintf(" route = <%p>;\n", static_cast<const void *>(_route.get()));
    text += QStringLiteral(" track = ( %1 ) ;").arg(MRTrack::description());
    return text;
}

void MRWorkout::flush()
{
    // Drops what was computed and leaves what was set: the explicit start, duration, distance and
    // value stores are not touched. Maxima return to NoValue and the minimum to NoMinimum, the
    // starting points their searches rely on. The joined point list and the speed flag go too,
    // because they depend on the same points.
    MRTrack::flush();
    _avgSpeedAggregate = 0;
    _avgHeartRateAggregate = 0;
    _avgCadenceAggregate = 0;
    _avgPowerAggregate = 0;
    _avgVerticalOscillationAggregate = 0;
    _maxSpeedAggregate = NoValue;
    _maxHeartRateAggregate = NoValue;
    _maxCadenceAggregate = NoValue;
    _maxPowerAggregate = NoValue;
    _minVerticalOscillationAggregate = NoMinimum;
    _avgTemperatureAggregate = NoValue;
    _cachedDurationWithHeartrate = 0;
    _cachedSpeedValuesAreUpdated = false;
    _cachedLapTrackPoints.clear();
    _cachedLapTrackPointsValid = false;
}

void MRWorkout::initValues()
{
    setHasDistance(true);
    _sportActivity = 0;
    _properties.clear();
    _fixStartTime = NoValue;
    _fixDuration = NoValue;
    _fixMovingDuration = NoValue;
    _fixDistance = NoValue;
    _ascent = NoValue;
    _descent = NoValue;
    _weigth = NoValue;
    _calories = NoValue;
    _avgSpeed = NoValue;
    _maxSpeed = NoValue;
    _avgHeartRate = NoValue;
    _maxHeartRate = NoValue;
    _avgCadence = NoValue;
    _maxCadence = NoValue;
    _avgPower = NoValue;
    _maxPower = NoValue;
    _avgVerticalOscillation = NoValue;
    _avgTemperature = NoValue;
    _minVerticalOscillation = NoMinimum;
    // Comes last in the reset, so that the computed values start out as unset as the stores above.
    flush();
}

void MRWorkout::dispose()
{
    // Both an explicit call and the destructor lead here, and the second one must find nothing
    // left to do.
    if (isDisposed())
        return;
    _identifier = QString();
    setName(QString());
    _route.reset();
    _routeIdentifier = QString();
    _cachedLapTrackPoints.clear();
    _cachedLapTrackPointsValid = false;
    _properties.clear();
    // The laps are disposed and the ownership is removed while _laps still holds them; clearing
    // the list first would leave nothing to go through.
    for (const auto &lap : std::as_const(_laps))
        lap->dispose();
    removeIfOwner();
    _laps.clear();
    MRTrack::dispose();
}

// ---- Laps ----

void MRWorkout::setLaps(const Laps &laps)
{
    // Setting the very list that is already held changes nothing and would cost the caches and
    // send two notifications.
    if (laps.isSharedWith(_laps) && laps.size() == _laps.size())
        return;
    // A workout has laps or points of its own, not both, so its points go before laps come in.
    // When the laps are being removed, ownership is released while _laps still holds the old list.
    if (!laps.isEmpty())
        setTrackPoints({});
    else
        removeIfOwner();
    willChangeValueForKey(QStringLiteral("numLaps"));
    willChangeValueForKey(QStringLiteral("laps"));
    _laps = laps;
    // The summary values and the point list come from the laps: they change with them.
    flush();
    didChangeValueForKey(QStringLiteral("laps"));
    didChangeValueForKey(QStringLiteral("numLaps"));
    // Ownership can only be passed on once the new laps are in place, as updateOwner() chooses its
    // path by whether _laps is empty.
    if (!_laps.isEmpty())
        updateOwner();
}

// Removes laps that have fewer than two points without losing a point, and returns whether
// anything changed. Laps of 1, 5, 0, 4 and 1 points become two laps: the first point joins the
// second lap, making 6, the empty lap goes, and the last point joins the fourth, making 5.
bool MRWorkout::normalizeLaps()
{
    if (_laps.isEmpty())
        return false;
    bool changed = false;
    bool dropped = false;
    TrackPoints collected;
    Laps remaining;
    for (const auto &lap : std::as_const(_laps)) {
        const TrackPoints points = lap->workoutPoints();
        if (points.isEmpty()) {
            dropped = changed = true;
            continue;
        }
        if (points.size() == 1) {
            collected.append(points.first());
            dropped = changed = true;
            continue;
        }
        // Points left over from preceding one-point laps go in front of this lap's points, which
        // keeps the time order.
        if (!collected.isEmpty()) {
            lap->setPrimitiveWorkoutPoints(collected + points);
            collected.clear();
            changed = true;
        }
        remaining.append(lap);
    }
    // One-point laps at the end have no later lap to join, so their points are appended to the
    // last one kept.
    if (!collected.isEmpty() && !remaining.isEmpty()) {
        const auto &last = remaining.last();
        last->setPrimitiveWorkoutPoints(last->workoutPoints() + collected);
        collected.clear();
        changed = true;
    }
    // No lap had two points. The laps are removed first, because setPrimitiveWorkoutPoints()
    // refuses points while laps exist; the collected points then become the workout's own.
    if (remaining.isEmpty()) {
        setLaps({});
        setPrimitiveWorkoutPoints(collected);
        updateOwner();
        return changed;
    }
    if (!dropped) {
        // The laps stay; their points may have moved.
        if (changed)
            flush();
        return changed;
    }
    // If dropping laps leaves a single one, the division has no meaning any more and its points
    // move to the workout. The list is taken before setLaps({}) releases the lap. A sole lap that
    // was there from the beginning does not get here, because nothing was dropped.
    if (remaining.size() == 1) {
        const TrackPoints points = remaining.first()->workoutPoints();
        setLaps({});
        setWorkoutPoints(points);
    } else {
        setLaps(remaining);
    }
    return changed;
}

MRWorkout::Laps MRWorkout::lapsAsClone() const
{
    // The clones are returned without an owner being set here; handing them to setLaps() of a
    // workout does that.
    Laps clones;
    if (!HVAssert(!_laps.isEmpty()))
        return clones;
    clones.reserve(_laps.size());
    for (const auto &lap : _laps)
        clones.append(std::static_pointer_cast<MRWorkoutLap>(lap->copy()));
    return clones;
}

MRTrack::TrackPoints MRWorkout::lapTrackPoints() const
{
    TrackPoints result;
    std::uint64_t number = 0;
    for (const auto &lap : _laps) {
        // Counted before the empty laps are skipped, so the numbers match positions in the lap
        // list: if the second of three laps is empty, the two returned points carry 1 and 3. The
        // number is written into the lap's own first point, not into a copy.
        ++number;
        if (lap->isEmpty())
            continue;
        // Made alone while the lap's samples are values still.
        const std::shared_ptr<MRTrackPoint> first =
            lap->hasDeferredTrackPoints() ? std::shared_ptr<MRTrackPoint>(lap->firstWorkoutPoint())
                                         : lap->primitiveTrackPoints().first();
        if (auto *routePoint = dynamic_cast<MRRoutePoint *>(first.get()))
            routePoint->setLap(number);
        result.append(first);
    }
    return result;
}

void MRWorkout::updateLapDistancesWithOffset(double offset)
{
    if (!HVAssert(!_laps.isEmpty()))
        return;
    // The point list is read before any lap is moved, because the first point's distance is the
    // reference for all of them.
    const TrackPoints points = workoutPoints();
    if (!HVAssert(!points.isEmpty()))
        return;
    const double first = points.first()->distance();
    for (const auto &lap : std::as_const(_laps))
        lap->updateDistanceWithOffset(offset - first);
    flush();
}

// ---- Points ----

MRTrack::TrackPoints MRWorkout::trackPoints() const
{
    // With laps, the points are joined in lap order and cached until the next flush. The list
    // holds the same point objects as the laps, so changing a point through it changes the lap
    // too.
    if (_laps.isEmpty())
        return MRTrack::trackPoints();
    if (_cachedLapTrackPointsValid)
        return _cachedLapTrackPoints;
    qsizetype total = 0;
    for (const auto &lap : _laps)
        total += lap->primitiveTrackPoints().size();
    TrackPoints points;
    points.reserve(total);
    for (const auto &lap : _laps)
        points.append(lap->primitiveTrackPoints());
    if (platform::debugEnabled() && !points.isEmpty())
        HVAssert(points.first()->owner() != nullptr);
    _cachedLapTrackPoints = points;
    _cachedLapTrackPointsValid = true;
    return points;
}

void MRWorkout::setWorkoutPoints(const TrackPoints &points)
{
    // An empty list just clears the points; the steps below read the first, middle and last point
    // and need at least one.
    if (points.isEmpty()) {
        MRTrack::setTrackPoints({});
        return;
    }
    TrackPoints sorted = points;
    const auto byTime = [](const std::shared_ptr<MRTrackPoint> &a, const std::shared_ptr<MRTrackPoint> &b) {
        return a->time() < b->time();
    };
    // Recordings arrive in time order: the check spares the sort.
    if (!std::is_sorted(sorted.cbegin(), sorted.cend(), byTime))
        std::stable_sort(sorted.begin(), sorted.end(), byTime);
    // Read through the const accessor: the list still shares the caller's points, and taking
    // the first one for writing would copy the whole list for nothing.
    if (!dynamic_cast<const MRWorkoutPoint *>(sorted.constFirst().get()))
        sorted = convertTrackPointsToWorkoutPoints(sorted);
    // One point from the middle stands for the list, such as index 2 of 5. If it belongs to
    // another object, the points are cloned, so that the distances and the owner set below do not
    // alter that object's points.
    const auto owner = sorted.at(qsizetype(double(sorted.size()) * 0.5))->owner();
    if (owner && owner.get() != static_cast<const platform::Object *>(this))
        sorted = workoutPointsClonedFromWorkoutPoints(sorted);
    // The distances are filled in after sorting, because they add up from one point to the next.
    updateDistanceForRoutePoints(sorted);
    setPrimitiveWorkoutPoints(sorted);
    updateOwner();
}

void MRWorkout::setPrimitiveWorkoutPoints(const TrackPoints &points)
{
    // Takes the points as they are, without sorting, distances or owner. Callers that need an
    // owner call updateOwner() afterwards.
    if (!HVAssert(_laps.isEmpty()))
        return;
    MRTrack::setTrackPoints(points);
}

void MRWorkout::setTrackPoints(const TrackPoints &trackPoints)
{
    // Clears the workout's own points in any case. With laps present the new points are then
    // ignored, since the points come from the laps.
    MRTrack::setTrackPoints({});
    if (!trackPoints.isEmpty() && _laps.isEmpty())
        setWorkoutPoints(convertTrackPointsToWorkoutPoints(trackPoints));
}

void MRWorkout::setWorkoutSamples(const std::shared_ptr<MRWorkoutSamples> &given)
{
    if (!HVAssert(_laps.isEmpty()))
        return;
    if (!given || given->isEmpty()) {
        _packedPoints.reset();
        MRTrack::setTrackPoints({});
        return;
    }
    // What setWorkoutPoints() does with new points: in time order, with distances filled in.
    std::shared_ptr<MRWorkoutSamples> samples = given;
    const qsizetype count = samples->count();
    bool inOrder = true;
    // Equal times count as in order. Sorting is done only when a time goes backwards, and it is
    // stable, so samples of the same moment keep their sequence.
    for (qsizetype i = 1; inOrder && i < count; ++i)
        inOrder = !(samples->timeAt(i) < samples->timeAt(i - 1));
    if (!inOrder) {
        std::vector<qsizetype> order(static_cast<std::size_t>(count));
        for (qsizetype i = 0; i < count; ++i)
            order[std::size_t(i)] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return samples->timeAt(a) < samples->timeAt(b); });
        samples = samples->samplesAtIndexes(order);
    }
    // The last sample shows whether distances were recorded: as they add up, a recorded track ends
    // above 0. Otherwise they are summed here, starting at _startDistance; a step that cannot be
    // measured adds nothing, so its sample repeats the sum so far.
    if (samples->hasCoordinatesAt(count - 1) && samples->pointDistanceAt(count - 1) <= 0) {
        double sum = _startDistance;
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0) {
                const double d = samples->stepDistanceAt(i, i - 1);
                if (d != MRTrackPoint::NoDistance && std::isfinite(d))
                    sum += d;
            }
            samples->setDistanceAt(i, sum);
        }
        setScale(1.0);
    }
    auto packed = std::make_shared<PackedPoints>();
    packed->samples = samples;
    // The workout keeps a weak reference. Once the closure that makes the points is released, it
    // expires and workoutSamples() answers null.
    _packedPoints = packed;
    DeferredValues values;
    values.positionAt = [samples](std::size_t i) { return samples->positionAt(qsizetype(i)); };
    values.setDistanceAt = [weakPacked = std::weak_ptr<PackedPoints>(packed)](std::size_t i, double distance) {
        if (const auto held = weakPacked.lock()) {
            held->samples->setDistanceAt(qsizetype(i), distance);
            // The first point may already exist apart from the samples. It is reused when the
            // others are made, so it would keep its old distance if only the sample were changed.
            if (i == 0) {
                const std::lock_guard lock(held->firstLock);
                if (held->first)
                    held->first->setDistance(distance);
            }
        }
    };
    setDeferredTrackPoints(
        std::size_t(count),
        [packed] {
            TrackPoints points;
            points.reserve(packed->samples->count());
            {
                const std::lock_guard lock(packed->firstLock);
                if (!packed->first)
                    packed->first = packed->samples->makePoint(0);
                // Uses the same object that firstWorkoutPoint() may have handed out, so a lap
                // number set on it by lapTrackPoints() is not lost when the full list is made.
                points.append(packed->first);
            }
            for (qsizetype i = 1; i < packed->samples->count(); ++i)
                points.append(packed->samples->makePoint(i));
            return points;
        },
        std::move(values));
    updateOwner();
}

std::shared_ptr<MRWorkoutSamples> MRWorkout::workoutSamples() const
{
    // Once the points exist as objects they are the data, and the samples are no longer offered.
    // Callers must be ready for null and read the points instead.
    if (!hasDeferredTrackPoints())
        return nullptr;
    const auto packed = _packedPoints.lock();
    return packed ? packed->samples : nullptr;
}

std::shared_ptr<MRWorkoutPoint> MRWorkout::firstWorkoutPoint() const
{
    if (hasDeferredTrackPoints()) {
        if (const auto packed = _packedPoints.lock()) {
            // The lock covers both the test and the creation; two threads that arrive together
            // would otherwise make two different first points. Index 0 exists, because
            // setWorkoutSamples() does not pack an empty recording.
            const std::lock_guard lock(packed->firstLock);
            if (!packed->first) {
                packed->first = packed->samples->makePoint(0);
                // The owner the points are given when they are made.
                packed->first->setOwner(trackPointsOwner());
            }
            return packed->first;
        }
    }
    const TrackPoints &points = primitiveTrackPoints();
    return points.isEmpty() ? nullptr : std::dynamic_pointer_cast<MRWorkoutPoint>(points.first());
}

bool MRWorkout::hasWorkoutPointWithCoordinates() const
{
    // Asks for positions by index instead of taking the point list, and stops at the first match.
    // With laps, the first lap that has a match ends the search.
    const auto hasCoordinates = [](const MRTrack &track) {
        const std::size_t n = track.count();
        for (std::size_t i = 0; i < n; ++i) {
            const GeoPoint p = track.geoPositionAtIndex(i);
            // MRTrackPoint::hasCoordinates() of the point.
            if (HVIsValidWGSGeoPoint(p) && p.lon != 0 && p.lat != 0)
                return true;
        }
        return false;
    };
    if (_laps.isEmpty())
        return hasCoordinates(*this);
    return std::any_of(_laps.cbegin(), _laps.cend(), [&](const auto &lap) { return hasCoordinates(*lap); });
}

std::size_t MRWorkout::trackPointCount() const
{
    if (_laps.isEmpty())
        return MRTrack::trackPointCount();
    if (_cachedLapTrackPointsValid)
        return std::size_t(_cachedLapTrackPoints.size());
    // Adds up the laps' counts without building the joined list, which would be wasted work if
    // just the number is needed.
    std::size_t total = 0;
    for (const auto &lap : _laps)
        total += lap->count();
    return total;
}

void MRWorkout::setTrackPointsDeepCopy(const TrackPoints &trackPoints)
{
    if (!_laps.isEmpty())
        return;
    MRTrack::setTrackPointsDeepCopy(trackPoints);
}

MRTrack::TrackPoints MRWorkout::convertTrackPointsToWorkoutPoints(const TrackPoints &points)
{
    if (points.isEmpty())
        return {};
    // The first point decides for the list: if it is a workout point already, the list is returned
    // unchanged and shares its objects with the input.
    if (dynamic_cast<const MRWorkoutPoint *>(points.first().get()))
        return points;
    TrackPoints result;
    result.reserve(points.size());
    const MRWorkoutPoint *previous = nullptr;
    for (const auto &source : points) {
        // The new point starts from the geographic position alone. Its distance is then the route
        // point's own, if that is finite and not zero, or else is accumulated from the point
        // before it.
        auto point = MRWorkoutPoint::workoutPointWithGeoPoint(source->geoPosition());
        const auto *routePoint = dynamic_cast<const MRRoutePoint *>(source.get());
        const double routeDistance = routePoint ? routePoint->distance() : 0;
        if (routePoint && std::isfinite(routeDistance) && std::fabs(routeDistance) >= Tolerance)
            point->setDistance(routeDistance);
        else if (point->hasCoordinates())
            point->setCumulativeDistanceWithAppendTo(previous);
        // The raw pointer stays valid after the move below, since the result list then keeps the
        // object alive.
        previous = point.get();
        result.append(std::move(point));
    }
    return result;
}

MRTrack::TrackPoints MRWorkout::workoutPointsClonedFromWorkoutPoints(const TrackPoints &points)
{
    TrackPoints clones;
    clones.reserve(points.size());
    for (const auto &point : points) {
        const auto *workoutPoint = dynamic_cast<const MRWorkoutPoint *>(point.get());
        // One point of another class makes the whole result empty; a partial list is not returned.
        if (!HVAssert(workoutPoint != nullptr))
            return {};
        clones.append(workoutPoint->copy());
    }
    return clones;
}

MRTrack::TrackPoints MRWorkout::workoutPointsAsClone() const
{
    return workoutPointsClonedFromWorkoutPoints(workoutPoints());
}

void MRWorkout::updateOwner()
{
    if (_laps.isEmpty()) {
        MRTrack::updateOwner();
        return;
    }
    // Null as long as no shared pointer holds the workout, for example during construction.
    // Nothing is assigned then, and the call has to be repeated later.
    const auto self = sharedWorkout();
    if (!self)
        return;
    for (const auto &lap : std::as_const(_laps)) {
        lap->setTrackPointsOwner(self);
        lap->setOwner(self);
    }
}

void MRWorkout::updateDistanceForRoutePoints(const TrackPoints &points)
{
    if (points.isEmpty())
        return;
    const MRTrackPoint *last = points.last().get();
    if (!HVAssert(dynamic_cast<const MRRoutePoint *>(last) != nullptr))
        return;
    // As in setWorkoutSamples(), the last point tells whether distances are missing. If it has one
    // above 0, recorded distances are kept.
    if (!last->hasCoordinates() || last->distance() > 0)
        return;
    double sum = _startDistance;
    const MRTrackPoint *previous = nullptr;
    for (const auto &point : points) {
        if (previous) {
            const double d = point->stepDistanceTo(previous);
            // A segment to a point without coordinates cannot be measured; it adds nothing.
            if (d != MRTrackPoint::NoDistance && std::isfinite(d))
                sum += d;
        }
        // With a start distance of 100 and steps of 10, unmeasurable and 12, the four points get
        // 100, 110, 110 and 122.
        point->setDistance(sum);
        previous = point.get();
    }
    setScale(1.0);
}

void MRWorkout::updateDistanceForWorkoutPoints()
{
    updateDistanceForRoutePoints(workoutPoints());
}

std::shared_ptr<MRWorkoutPoint> MRWorkout::workoutPointAtIndex(std::size_t index) const
{
    // A search that found nothing may be passed straight in, as workoutPointAtDistance() does, and
    // gives null. Another index outside the list is a caller's mistake and throws.
    if (index == NSNotFound)
        return nullptr;
    const TrackPoints points = workoutPoints();
    if (index >= std::size_t(points.size()))
        throw platform::Exception(QStringLiteral("NSRangeException"),
                                  QStringLiteral("index %1 beyond bounds [0 .. %2]")
                                      .arg(index)
                                      .arg(qint64(points.size()) - 1));
    auto point = std::dynamic_pointer_cast<MRWorkoutPoint>(points.at(qsizetype(index)));
    if (!point)
        hvdebug::fail(HV_CHECK_SITE(true), "MRWorkout:workoutPointAtIndex is not of class MRWorkoutPoint");
    return point;
}

std::shared_ptr<MRWorkoutPoint> MRWorkout::workoutPointAtDistance(double distance)
{
    return workoutPointAtIndex(indexOfTrackPointAtDistance(distance));
}

// Finds the interval that contains a time and returns the index of the point that opens it, or
// NSNotFound outside the workout. With points at 100, 110, 120, 130 and 140, the time 125 gives 2,
// 120 gives 1, and 140 gives 3. The points must be in time order, because it is a binary search.
std::size_t MRWorkout::indexOfTrackPointBeforeTime(double time)
{
    const TrackPoints points = workoutPoints();
    const std::size_t count = std::size_t(points.size());
    const double start = startTime();
    const double end = start + std::floor(duration());
    const double t = std::floor(time);
    // Fewer than two points have no interval to find; the end answer below would underflow.
    if (count < 2)
        return NSNotFound;
    if (std::fabs(t - start) < Tolerance)
        return 0;
    // The end closes the last interval, which begins at the point before the last.
    if (std::fabs(t - end) < Tolerance)
        return count - 2;
    if (t > end || t < start)
        return NSNotFound;
    std::size_t lo = 0;
    std::size_t hi = count - 1;
    for (;;) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const double m = points.at(qsizetype(mid))->time();
        HVAssert(lo < hi);
        // The returns below leave at least two steps between lo and hi, so the middle lies
        // strictly between them. The exception is a list of two points, where lo and mid are both
        // 0.
        HVAssert(lo < mid || (lo == 0 && mid == 0));
        HVAssert(mid < hi);
        if (mid == lo + 1 && t < m)
            return lo;
        // A time met exactly answers the point before it, as at the end; answering lo here
        // would depend on where the search happened to probe (the first probe gives 0).
        if (std::fabs(t - m) < Tolerance)
            return mid > 0 ? mid - 1 : 0;
        if (mid == hi - 1 && t > m)
            return mid;
        if (t > m)
            lo = mid;
        else
            hi = mid;
        if (lo == hi)
            return hi;
    }
}

MRTrack::TrackPoints MRWorkout::workoutPointsWithType(std::int32_t dataType) const
{
    // Collects the workout's own point objects, not copies; points of another class have no data
    // type and are left out.
    TrackPoints result;
    for (const auto &point : workoutPoints()) {
        const auto *workoutPoint = dynamic_cast<const MRWorkoutPoint *>(point.get());
        if (workoutPoint && workoutPoint->dataType() == dataType)
            result.append(point);
    }
    return result;
}

MRTrack::TrackPoints MRWorkout::workoutPointsWithCoordinates() const
{
    TrackPoints result;
    for (const auto &point : workoutPoints()) {
        if (point->hasCoordinates())
            result.append(point);
    }
    return result;
}

void MRWorkout::dbg_setAllWorkoutPointsDataTypeGenuine()
{
    for (const auto &point : workoutPoints()) {
        if (auto *workoutPoint = dynamic_cast<MRWorkoutPoint *>(point.get()))
            workoutPoint->setDataType(MRWorkoutPointDataTypeGenuine);
    }
}

// ---- Constructors ----

std::shared_ptr<MRWorkout> MRWorkout::workout()
{
    return workoutWithRoute(nullptr, {});
}

std::shared_ptr<MRWorkout> MRWorkout::workoutWithRoute(const std::shared_ptr<MRWorkoutRoute> &route)
{
    return workoutWithRoute(route, {});
}

std::shared_ptr<MRWorkout> MRWorkout::workoutWithRoute(const std::shared_ptr<MRWorkoutRoute> &route,
                                                       const TrackPoints &routePoints)
{
    // Created through make_shared first and initialised afterwards, because the route and the
    // points need a shared pointer to the workout, which does not exist inside the constructor.
    auto workout = std::make_shared<MRWorkout>();
    workout->initWithRoute(route, routePoints);
    return workout;
}

void MRWorkout::initWithRoute(const std::shared_ptr<MRWorkoutRoute> &route, const TrackPoints &routePoints)
{
    setRoute(route);
    if (route)
        route->setWorkout(sharedWorkout());
    // Points passed in take precedence over the route's arranged points. Without a route the given
    // list is used even if it is empty.
    setWorkoutPoints(!routePoints.isEmpty() || !route ? routePoints : route->arrangedRoutePoints());
    // A route with a known length fixes the workout's distance, and distance() then returns it
    // ahead of anything measured from the points.
    if (_route && _route->distance() > 0)
        _fixDistance = _route->distance();
    setName(route ? route->name() : QString());
}

std::shared_ptr<MRWorkout> MRWorkout::workoutWithTrack(const MRTrack *track)
{
    // A missing track or one without points gives null instead of an empty workout.
    if (!HVAssertNotNil(track) || !HVAssert(!track->trackPoints().isEmpty()))
        return nullptr;
    auto workout = std::make_shared<MRWorkout>();
    // The points keep the order they have in the track; this path neither sorts them nor fills in
    // distances over the list as setWorkoutPoints() does.
    workout->setPrimitiveWorkoutPoints(convertTrackPointsToWorkoutPoints(track->trackPoints()));
    workout->updateOwner();
    return workout;
}

std::shared_ptr<MRWorkout> MRWorkout::workoutWithWorkoutPoints(const TrackPoints &points)
{
    auto workout = std::make_shared<MRWorkout>();
    // The last point's owner shows whether the points are in use elsewhere. If so, the new workout
    // gets clones and the other object keeps its own.
    workout->initWithWorkoutPoints(
        !points.isEmpty() && points.last()->owner() ? workoutPointsClonedFromWorkoutPoints(points) : points);
    return workout;
}

// ---- Helpers ----

std::shared_ptr<MRWorkout> MRWorkout::sharedWorkout() const
{
    // Locking the weak reference gives null instead of throwing when no shared pointer holds the
    // object, and the callers can test for that.
    auto self = std::const_pointer_cast<platform::Object>(weak_from_this().lock());
    return std::static_pointer_cast<MRWorkout>(self);
}

// ---- Copying ----

std::shared_ptr<MRTrack> MRWorkout::copy() const
{
    // The registered class creates the instance, so a subclass can be copied as its own type. The
    // copy gets an identifier of its own when it is constructed; the original's is not carried
    // over.
    auto copy = std::dynamic_pointer_cast<MRWorkout>(objectClass().createInstance());
    if (!copy)
        copy = std::make_shared<MRWorkout>();
    if (_laps.isEmpty())
        copy->setTrackPointsDeepCopy(primitiveTrackPoints());
    copy->setScale(_scale);
    copy->setName(name());
    copy->_sportActivity = _sportActivity;
    if (!_laps.isEmpty()) {
        Laps laps;
        laps.reserve(_laps.size());
        for (const auto &lap : _laps)
            laps.append(std::static_pointer_cast<MRWorkoutLap>(lap->copy()));
        // Must come before the values below: setLaps() flushes, which would wipe the aggregates if
        // they were copied first.
        copy->setLaps(laps);
        copy->updateOwner();
    }
    copy->_routeIdentifier = _routeIdentifier;
    copy->_startDistance = _startDistance;
    copy->_fixStartTime = _fixStartTime;
    copy->_fixDuration = _fixDuration;
    copy->_fixMovingDuration = _fixMovingDuration;
    copy->_fixDistance = _fixDistance;
    copy->setHasDistance(_hasDistance);
    copy->_ascent = _ascent;
    copy->_descent = _descent;
    copy->_weigth = _weigth;
    copy->_calories = _calories;
    copy->_avgSpeed = _avgSpeed;
    copy->_maxSpeed = _maxSpeed;
    copy->_avgHeartRate = _avgHeartRate;
    copy->_maxHeartRate = _maxHeartRate;
    copy->_avgCadence = _avgCadence;
    copy->_maxCadence = _maxCadence;
    copy->_avgPower = _avgPower;
    copy->_maxPower = _maxPower;
    copy->_avgVerticalOscillation = _avgVerticalOscillation;
    copy->_minVerticalOscillation = _minVerticalOscillation;
    // The computed values are taken over as well, so the copy starts with the same summary figures
    // as the original.
    copy->_avgSpeedAggregate = _avgSpeedAggregate;
    copy->_maxSpeedAggregate = _maxSpeedAggregate;
    copy->_avgHeartRateAggregate = _avgHeartRateAggregate;
    copy->_maxHeartRateAggregate = _maxHeartRateAggregate;
    copy->_avgCadenceAggregate = _avgCadenceAggregate;
    copy->_maxCadenceAggregate = _maxCadenceAggregate;
    copy->_avgPowerAggregate = _avgPowerAggregate;
    copy->_maxPowerAggregate = _maxPowerAggregate;
    copy->_avgVerticalOscillationAggregate = _avgVerticalOscillationAggregate;
    copy->_minVerticalOscillationAggregate = _minVerticalOscillationAggregate;
    copy->_avgTemperatureAggregate = _avgTemperatureAggregate;
    return copy;
}
