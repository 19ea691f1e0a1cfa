#pragma once

#include "HVCollectionValues.h"
#include "MRTrack.h"
#include "MRWorkoutPoint.h"
#include "MRWorkoutRoute.h"

#include "Platform/Foundation/Date.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class MRWorkoutLap;
class MRWorkoutSamples;

namespace platform {
class UndoManager;
}

// One recorded workout: a track of workout points in time order, either in one list of its own
// or divided into laps (MRWorkoutLap, itself a workout), with a name, an identifier, a sport
// kind, a start time, a link to a planned route and its summary values.
//
// Most summary values have two sources: the store, set explicitly by an importer, the archive
// or an edit, and the aggregate, computed from the points (or from the laps when there are
// any). A set store always wins; the aggregate is used while the store is unset. A double holds
// no value while it lies within 1e-5 of NoValue (−9999999.999999).
//
// A workout with laps has no point list of its own: its points are those of its laps, lap after
// lap, and it owns all of them (so every point distance is scaled by the workout's scale). It
// accepts no stored summary values; they come from the laps.
//
// Importers build workouts on their background queues; nothing here ties a workout to the main
// thread until it is observed there. A workout is used by one thread at a time.
class MRWorkout : public MRTrack
{
public:
    using Laps = QList<std::shared_ptr<MRWorkoutLap>>;

    // Sport kinds of the sport catalogue (0 other … 14 motorbiking).
    static constexpr std::uint64_t SportActivityRunning = 3;

    MRWorkout();
    ~MRWorkout() override;

    // ---- Record and identity ----

    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    // Gives a workout without identifier a generated one ("<class>_" and 22 characters).
    void updateIdentifier();

    // The process-wide counter of default names; it starts at 1.
    static void setDefaultNameIndexStart(std::size_t index);
    // Names the workout "<prefix><counter, three digits>" and advances the counter; a null
    // prefix counts as empty.
    void setDefaultNameWithPrefix(const QString &prefix);

    virtual std::uint64_t sportActivity() const { return _sportActivity; }
    void setSportActivity(std::uint64_t sportActivity) { _sportActivity = sportActivity; }
    const QString &activityIdentifier() const { return _activityIdentifier; }
    void setActivityIdentifier(const QString &activityIdentifier) { _activityIdentifier = activityIdentifier; }
    double startDistance() const { return _startDistance; }
    void setStartDistance(double startDistance) { _startDistance = startDistance; }
    double trainingEffect() const { return _trainingEffect; }
    void setTrainingEffect(double trainingEffect) { _trainingEffect = trainingEffect; }
    bool hasTrainingEffect() const { return _trainingEffect > 0; }

    // Free extra values of importers and the exchange converter; an invalid value removes the
    // key. Neither archived nor copied.
    void setProperty(const QVariant &value, const QString &key);
    QVariant propertyForKey(const QString &key) const;

    // Name, sport kind, activity identifier and route of another workout; anything that is not
    // a workout fails an assertion.
    void copyPropertiesFromObject(const platform::Object *object);

    // ---- Start time ----

    // Seconds since 2001-01-01 UTC: the store when set, else the first lap's start, else the
    // first point's time (0 when negative).
    double startTime();
    // Stores the start time and flushes.
    void setStartTime(double startTime);
    bool hasTime();
    platform::Date startTimeDate();
    platform::Date date() { return startTimeDate(); }

    // ---- Stored and computed values ----

    // The store when set; else the aggregate (after updating stale aggregates); without an
    // aggregate the store as the lap pass leaves it. An unset result reads as 0.
    double aggregateValueForStore(double *store, double *aggregate);
    // Stores the value (0 as unset) and unsets the aggregate; a workout with laps fails an
    // assertion.
    void setAggregateValue(double value, double *store, double *aggregate);
    bool hasAggregateValueForStore(double *store, double *aggregate);
    // Whether the channel ("heartRate", "speed", "power", "verticalOscillation",
    // "temperature", "time") varies along the workout, from at most 32 samples.
    bool hasHistogramForAggregate(const QString &key);

    double weigth();
    void setWeigth(double weigth);
    bool hasWeigth();
    double calories();
    void setCalories(double calories);
    bool hasCalories();
    double avgSpeed() override;
    void setAvgSpeed(double avgSpeed);
    double maxSpeed() override;
    void setMaxSpeed(double maxSpeed);
    bool hasSpeed();
    double avgHeartRate();
    void setAvgHeartRate(double avgHeartRate);
    double maxHeartRate();
    void setMaxHeartRate(double maxHeartRate);
    bool hasHeartRate();
    double avgCadence();
    void setAvgCadence(double avgCadence);
    double maxCadence();
    void setMaxCadence(double maxCadence);
    bool hasCadence();
    double avgPower();
    void setAvgPower(double avgPower);
    double maxPower();
    void setMaxPower(double maxPower);
    bool hasPower();
    double avgVerticalOscillation();
    void setAvgVerticalOscillation(double avgVerticalOscillation);
    double minVerticalOscillation();
    void setMinVerticalOscillation(double minVerticalOscillation);
    bool hasVerticalOscillation();
    double avgTemperature();
    void setAvgTemperature(double avgTemperature);
    bool hasTemperature();

    bool hasTimeHistogram() { return hasHistogramForAggregate(QStringLiteral("time")); }
    bool hasHeartRateHistogram() { return hasHistogramForAggregate(QStringLiteral("heartRate")); }
    bool hasSpeedHistogram() { return hasHistogramForAggregate(QStringLiteral("speed")); }
    bool hasPowerHistogram() { return hasHistogramForAggregate(QStringLiteral("power")); }
    bool hasVerticalOscillationHistogram() { return hasHistogramForAggregate(QStringLiteral("verticalOscillation")); }
    bool hasTemperatureHistogram() { return hasHistogramForAggregate(QStringLiteral("temperature")); }

    // Totals with stores of their own; the setters store the value as given (0 included) and
    // do not flush.
    double duration() override;
    void setDuration(double duration) { _fixDuration = duration; }
    // Stores last point time − start time as the duration.
    void updateDuration();
    double movingDuration() override;
    void setMovingDuration(double movingDuration) { _fixMovingDuration = movingDuration; }
    double distance() override;
    void setDistance(double distance) { _fixDistance = distance; }
    double ascent() override;
    void setAscent(double ascent) { _ascent = ascent; }
    double descent() override;
    void setDescent(double descent) { _descent = descent; }

    // ---- Aggregate computation ----

    void updateAggregateValues() override;
    void updateAggregateValuesWithLaps();
    // Time-weighted averages of heart rate, cadence, power, vertical oscillation and temperature.
    void updateSparseAggregateValues();

    // ---- Speeds ----

    // Every point's speed from it to the next, regardless of what the points hold.
    void updateSpeed();
    // Fills the speeds of points without one (all with force), once per flush.
    void updateSpeed(bool force);
    void updateSpeedInRange(NSRange range, bool forceUpdate);
    double speedForTrackPointAtIndex(std::size_t index);

    // ---- Time in ranges (seconds) ----

    double durationWithHeartrate();
    // Heart rates from location up to (not including) location + length.
    // These count moving time inside laps: the pause between two laps, a resting lap and a
    // stretch spent standing still lie in no range. A point without the value passes its time on
    // to the next point that has it.
    double durationInHeartrateRange(NSRange range);
    double durationInSpeedBetween(double low, double high);
    double durationInPowerBetween(double low, double high);

    // ---- Track overrides ----

    GeoRect geoBounds() override;
    bool isValid() override;
    QString description() const override;
    void flush() override;
    // The initial values: distance flag on, sport kind 0, stores unset, then flush.
    virtual void initValues();
    void dispose() override;

    // ---- Laps ----

    const Laps &laps() const { return _laps; }
    // Takes a copy of the list; an empty list means no laps.
    void setLaps(const Laps &laps);
    bool hasLaps() const { return !_laps.isEmpty(); }
    // The lap count; 1 without laps.
    std::size_t numLaps() const { return _laps.isEmpty() ? 1 : std::size_t(_laps.size()); }
    // Drops empty laps, moves single points into the next lap (the last one's into the one
    // before) and dissolves a single remaining lap; whether anything changed.
    bool normalizeLaps();
    // A copy of each lap; a workout without laps fails an assertion.
    Laps lapsAsClone() const;
    // The first point of each lap, numbered from 1 (the points' lap field is set); empty
    // without laps.
    TrackPoints lapTrackPoints() const;
    // Moves the distances of all laps so that the first lap starts at the offset.
    void updateLapDistancesWithOffset(double offset);

    // ---- Points ----

    // Without laps the workout's own points; with laps those of all laps in order.
    TrackPoints trackPoints() const override;
    TrackPoints workoutPoints() const { return trackPoints(); }
    // Takes a point list over: sorted by time, converted to workout points, cloned when it
    // belongs to another track, given distances when missing, owned by this workout.
    void setWorkoutPoints(const TrackPoints &points);
    // Stores the list as it is; a workout with laps fails an assertion.
    void setPrimitiveWorkoutPoints(const TrackPoints &points);
    // Clears the points, then takes the converted points over when there are no laps.
    void setTrackPoints(const TrackPoints &trackPoints) override;
    // A recording's samples enter as values and stay so until a caller reads the points:
    // setWorkoutSamples() takes them over as setWorkoutPoints() takes new points (in time order,
    // distances filled in when missing, owned by this workout), and the first reading of the
    // points makes the objects (see MRTrack::setDeferredTrackPoints). The samples may be
    // changed meanwhile: the points are made of them as they are then. A workout with laps
    // fails an assertion.
    void setWorkoutSamples(const std::shared_ptr<MRWorkoutSamples> &samples);
    // The samples while the points are values still; nullptr once they are objects.
    std::shared_ptr<MRWorkoutSamples> workoutSamples() const;
    // The first of the workout's own points (nullptr for none), made alone while the others are
    // values still; they are made with it later.
    std::shared_ptr<MRWorkoutPoint> firstWorkoutPoint() const;
    // Whether any point (of any lap) has coordinates, read without making the points.
    bool hasWorkoutPointWithCoordinates() const;
    void setTrackPointsDeepCopy(const TrackPoints &trackPoints) override;
    // Workout points at the positions of the given points (the same list when it already holds
    // workout points).
    static TrackPoints convertTrackPointsToWorkoutPoints(const TrackPoints &points);
    // Unowned copies; an element that is not a workout point fails an assertion.
    static TrackPoints workoutPointsClonedFromWorkoutPoints(const TrackPoints &points);
    TrackPoints workoutPointsAsClone() const;
    void updateOwner() override;
    // Cumulative distances from the start distance, when the last point has coordinates but no
    // positive distance.
    void updateDistanceForRoutePoints(const TrackPoints &points);
    void updateDistanceForWorkoutPoints();
    std::shared_ptr<MRWorkoutPoint> workoutPointAtIndex(std::size_t index) const;
    std::shared_ptr<MRWorkoutPoint> workoutPointAtDistance(double distance);
    // The index of the last point before the time (seconds since 2001, whole seconds): 0 at the
    // start, the point before the last at the end; NSNotFound outside the workout.
    std::size_t indexOfTrackPointBeforeTime(double time);
    TrackPoints workoutPointsWithType(std::int32_t dataType) const;
    TrackPoints workoutPointsWithCoordinates() const;
    void dbg_setAllWorkoutPointsDataTypeGenuine();

    // ---- Constructors ----

    static std::shared_ptr<MRWorkout> workout();
    static std::shared_ptr<MRWorkout> workoutWithRoute(const std::shared_ptr<MRWorkoutRoute> &route);
    static std::shared_ptr<MRWorkout> workoutWithRoute(const std::shared_ptr<MRWorkoutRoute> &route,
                                                       const TrackPoints &routePoints);
    // Attaches the route (which keeps this workout) and takes the points, or the route's points
    // when none are given; the route's distance and name become the workout's.
    void initWithRoute(const std::shared_ptr<MRWorkoutRoute> &route, const TrackPoints &routePoints);
    // The track's points as workout points, neither sorted nor cloned; a missing or empty track
    // fails an assertion.
    static std::shared_ptr<MRWorkout> workoutWithTrack(const MRTrack *track);
    static std::shared_ptr<MRWorkout> workoutWithWorkoutPoints(const TrackPoints &points);
    void initWithWorkoutPoints(const TrackPoints &points) { setWorkoutPoints(points); }

    // ---- Route link ----

    const std::shared_ptr<MRWorkoutRoute> &route() const { return _route; }
    void setPrimitiveRoute(const std::shared_ptr<MRWorkoutRoute> &route) { _route = route; }
    // Links the route; a workout without coordinates is stretched to the route's length.
    void setRoute(const std::shared_ptr<MRWorkoutRoute> &route);
    const QString &routeIdentifier() const { return _routeIdentifier; }

    // ---- New workouts from this one ----

    // Points of a range that starts at 0 or ends at the last point.
    std::shared_ptr<MRWorkout> subWorkoutWithRange(NSRange range) const;
    std::shared_ptr<MRWorkout> subWorkoutFromDistance(double start, double end) const;
    // Edge 0: the points after the index; any other edge: the points before it.
    std::shared_ptr<MRWorkout> trimmedWorkoutAtIndex(std::size_t index, int edge) const;
    // A workout whose laps take the points between each lap's start time and end.
    std::shared_ptr<MRWorkout> workoutSplittedForLaps(const Laps &laps);
    // The two workouts as laps of a new workout, the earlier first.
    std::shared_ptr<MRWorkout> workoutByAppendingWorkout(const std::shared_ptr<MRWorkout> &other);

    // ---- Changes ----

    bool removeWorkoutPointsAtIndexes(const HVIndexSet &indexes);
    void updateDistanceWithOffset(double offset);
    void clearMergedWorkoutPoints();
    void mergeWithRoute(const std::shared_ptr<MRWorkoutRoute> &route);
    void mergeLapWithRoute(const std::shared_ptr<MRWorkoutRoute> &route);
    void replaceCourseWithRoute(const std::shared_ptr<MRWorkoutRoute> &route);
    void replaceLapCourseWithRoute(const std::shared_ptr<MRWorkoutRoute> &route);
    void undoableSetWorkoutPoints(const TrackPoints &points, platform::UndoManager *undoManager);
    void undoableMergeWithRoute(const std::shared_ptr<MRWorkoutRoute> &route, platform::UndoManager *undoManager);
    void undoableReplaceCourseWithRoute(const std::shared_ptr<MRWorkoutRoute> &route,
                                        platform::UndoManager *undoManager);

    // ---- Copying ----

    // An independent copy with a new identifier, copies of the points (or laps) and the
    // stores; not copied: the route object, activity identifier, temperature store, training
    // effect and property dictionary.
    std::shared_ptr<MRTrack> copy() const override;

    // ---- Archive and dictionary form ----

    // The keyed archive of class version 12: the track's part, then the workout's keys (the
    // body weight under "weigth"); laps are archived whole, and the points only inside them.
    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    // Reads every version from 0 on, branching on "MRWorkout_version"; a value of the wrong
    // kind fails the decoding and discards the workout.
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;
    // The keys of versions 0 to 8, read into this initialised workout.
    bool setupWithCoder_8(platform::KeyedUnarchiver &coder);
    // The workout (or lap) stored in the data, with its aggregates updated and the data kept as
    // its encoding; nullptr for empty data. Stored workouts read back whatever their length:
    // only data that is damaged, holds no workout or gives no finite duration or distance
    // answers nullptr, with the error set.
    static std::shared_ptr<MRWorkout> decode(const QByteArray &data, platform::Error *error = nullptr);

    // The identifier; the track's generated id while there is none.
    QString serializedObjectID() const override;
    // "id" becomes the identifier and the points become workout points, stored as they are
    // (the workout does not take them over); the workout enters the mapping under "id".
    bool initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping) override;

    // For stores of older versions, whose samples carry distances but no times: times the
    // points from the start time (seconds since 2001) at a constant speed (m/s), then updates
    // the aggregates. Nothing happens without points; a zero start time or speed, and points
    // that are not workout points, fail assertions.
    void updateWithStartTime(double startTime, double pace);
    // Replaces the points by the given ones as workout points, neither sorted nor given
    // distances, timed as above and owned by this workout.
    void setTrackPoints(const TrackPoints &trackPoints, double startTime, double pace);

protected:
    // The value of a store or aggregate field as a resolved number: unset marks read as 0.
    static bool isSetValue(double value);
    // With laps the points of all laps, counted without assembling them.
    std::size_t trackPointCount() const override;
    // A shared pointer to this workout (which must be held by one).
    std::shared_ptr<MRWorkout> sharedWorkout() const;

private:
    friend class MRWorkoutLap;

    // Registers the restoration of the present points (of the laps, when there are any).
    void registerUndoOfPoints(platform::UndoManager *undoManager);
    void undoableSetLaps(const Laps &laps, platform::UndoManager *undoManager);
    // Every point but the first of each counted lap (of the workout's own points without laps),
    // with the seconds moved since the point before it.
    void forEachMovingStretch(const std::function<void(const MRTrackPoint &, double)> &visit);
    // The moving time of the points whose value (none: the point lacks it) lies in [low, high).
    double durationInChannel(const std::function<std::optional<double>(const MRTrackPoint &)> &valueOf, double low,
                             double high);

    QString _identifier;
    double _startDistance = 0;
    std::uint64_t _sportActivity = 0;
    QString _activityIdentifier;
    double _cachedDurationWithHeartrate = 0;
    bool _cachedSpeedValuesAreUpdated = false;
    QVariantMap _properties;
    Laps _laps;
    mutable TrackPoints _cachedLapTrackPoints;
    mutable bool _cachedLapTrackPointsValid = false;
    // The samples behind the points while they are values, and the first point when a caller
    // took it already: the call that makes the points holds them, so that they go once the
    // objects are made.
    struct PackedPoints;
    std::weak_ptr<PackedPoints> _packedPoints;
    std::shared_ptr<MRWorkoutRoute> _route;
    QString _routeIdentifier;

    // The stores.
    double _fixStartTime = NoValue;
    double _fixDuration = NoValue;
    double _fixMovingDuration = NoValue;
    double _fixDistance = NoValue;
    double _ascent = NoValue;
    double _descent = NoValue;
    double _weigth = NoValue;
    double _calories = NoValue;
    double _avgSpeed = NoValue;
    double _maxSpeed = NoValue;
    double _avgHeartRate = NoValue;
    double _maxHeartRate = NoValue;
    double _avgCadence = NoValue;
    double _maxCadence = NoValue;
    double _avgPower = NoValue;
    double _maxPower = NoValue;
    double _avgVerticalOscillation = NoValue;
    double _minVerticalOscillation = NoMinimum;
    double _avgTemperature = NoValue;

    // The computed aggregates.
    double _avgSpeedAggregate = 0;
    double _maxSpeedAggregate = NoValue;
    double _avgHeartRateAggregate = 0;
    double _maxHeartRateAggregate = NoValue;
    double _avgCadenceAggregate = 0;
    double _maxCadenceAggregate = NoValue;
    double _avgPowerAggregate = 0;
    double _maxPowerAggregate = NoValue;
    double _avgVerticalOscillationAggregate = 0;
    double _minVerticalOscillationAggregate = NoMinimum;
    double _avgTemperatureAggregate = NoValue;

    double _trainingEffect = 0;
};
