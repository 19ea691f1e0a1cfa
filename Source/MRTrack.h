#pragma once

#include "GeoUtils.h"
#include "HVObservableObject.h"
#include "HVRange.h"
#include "MRTrackPoint.h"
#include "MRTrackPointOwner.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <memory>

// An ordered sequence of track points and the values derived from them: distance, duration,
// speeds, moving duration, altitude range, ascent and descent, slope and bounds. Sections,
// routes and workouts keep their geometry in tracks; MRWorkout derives from this class and
// overrides many of the operations, so they are virtual.
//
// Derived values are computed on first use and kept in fields that hold NoValue while unset;
// flush() drops them all. A track that owns its points is their `owner`; the points refer to it
// weakly, so the track costs nothing per point beyond its array. The track must be held by a
// std::shared_ptr for the points to name it.
//
// A track is used by one thread at a time; the document's tracks live on the main thread.
class MRTrack : public HVObservableObject, public MRTrackPointOwner, public platform::Coding
{
public:
    using TrackPoints = QList<std::shared_ptr<MRTrackPoint>>;

    // The mark of an unset value, and the start value of minimum searches.
    static constexpr double NoValue = -9999999.999999;
    static constexpr double NoMinimum = 9999999.999999;

    // indexOfTrackPoint options: match by identity instead of position; match only at index 0.
    static constexpr unsigned IdentityOption = 2;
    static constexpr unsigned AnchoredOption = 8;

    // The text of MRTrackAggregateValuesChangedNotification.
    static inline const QString AggregateValuesChangedNotification = QStringLiteral("aggregateValuesChanged");

    MRTrack();
    ~MRTrack() override;

    // ---- Points and ownership ----

    const QString &name() const { return _name; }
    void setName(const QString &name) { _name = name; }

    TrackPoints trackPoints() const override { return _trackPoints; }
    // Flushes unless the new points lie where the present ones do; releases the present points
    // when the track owns them. The new points' owner links are left as they are.
    virtual void setTrackPoints(const TrackPoints &trackPoints);
    const TrackPoints &primitiveTrackPoints() const { return _trackPoints; }
    // The other track's points (the same objects, owners unchanged) and its scale.
    void setTrack(const MRTrack &track);

    std::size_t count() const { return std::size_t(_trackPoints.size()); }
    bool isEmpty() const { return _trackPoints.isEmpty(); }
    // nullptr for NSNotFound; an index past the end raises "NSRangeException".
    std::shared_ptr<MRTrackPoint> trackPointAtIndex(std::size_t index) const;
    std::size_t indexOfTrackPoint(const MRTrackPoint *point, unsigned options, NSRange range) const;
    // By identity over the whole track.
    std::size_t indexOfTrackPoint(const MRTrackPoint *point) const;

    // The owner of the last point; nullptr for an empty track.
    std::shared_ptr<platform::Object> trackPointsOwner() const;
    void setTrackPointsOwner(const std::shared_ptr<platform::Object> &owner);
    virtual void updateOwner();
    void removeOwner();
    // Releases the points when the middle point says the track owns them.
    void removeIfOwner();
    void validateTrackPointsOwner() const;
    void validateIsOwnerOfAllTrackPoints() const;

    // ---- Making tracks and point copies ----

    // A new MRTrack of the points that have coordinates (nullptr when none has); the track
    // owns them unless one of them already had an owner.
    static std::shared_ptr<MRTrack> trackWithTrackPoints(const TrackPoints &trackPoints);
    // A track owning coordinate-only copies of the points; no points at all raise.
    static std::shared_ptr<MRTrack> trackWithCopiedTrackPoints(const TrackPoints &trackPoints);
    // New plain points with the longitude, latitude and altitude of the given ones.
    static TrackPoints clonedTrackPoints(const TrackPoints &trackPoints);
    TrackPoints trackPointsAsClone(const TrackPoints &trackPoints) const { return clonedTrackPoints(trackPoints); }
    // A new track (owning them) of coordinate-only copies of the points, with the same scale.
    std::shared_ptr<MRTrack> clonedTrack() const;
    // The same, in reverse order when there is more than one point.
    std::shared_ptr<MRTrack> reversedTrack() const;

    // ---- Derived values ----

    // Metres, multiplied by the scale.
    virtual double distance();
    double distanceForTrackPointAtIndex(std::size_t index);
    double distanceFromTrackPointAtIndex(std::size_t start, std::size_t end);
    // Seconds.
    virtual double duration();
    double durationFromTrackPointAtIndex(std::size_t start, std::size_t end);
    virtual double movingDuration();
    // Metres per second.
    virtual double avgSpeed();
    double speed() { return avgSpeed(); }
    virtual double minSpeed();
    virtual double maxSpeed();
    virtual double movingSpeed();
    // Metres; the descent is the ascent of the reversed walk.
    virtual double ascent();
    virtual double descent();
    double ascentWithReverse(bool reverse) const;
    double altitudeDifference();
    double altitudeMinValue();
    double altitudeMaxValue();
    double altitudeQuality();
    bool hasElevation();
    // The point's altitude on the grid of the altitude step; 0 for a point without altitude.
    double altitudeForTrackPointAtIndex(std::size_t index) const;
    // Percent, negative when the track drops more than it climbs.
    double slope();
    virtual GeoRect geoBounds();
    bool hasCoordinates();
    bool hasDistance() const;
    void setHasDistance(bool hasDistance) { _hasDistance = hasDistance; }
    virtual bool isValid();

    double scale() const override { return _scale; }
    virtual void setScale(double scale);

    // ---- Cache control ----

    void flush() override;
    virtual void updateAggregateValues();
    void updateAggregateValuesAtIndex(std::size_t index);
    void mayUpdateAggregateValues();
    void setNeedsUpdateAggregateValues(bool update) override;

    // ---- Values written into the points ----

    // Times from the start time (seconds since 2001) at a constant speed (m/s).
    void updateTrackPointTimingWithStartTime(double startTime, double metersPerSecond);
    // Cumulative distances, segment speeds and courses.
    void updateTrackPointCourse();
    void removeTrackPointsOrderedAggregates();
    void removeTrackPointTime();
    void removeTrackPointDistance();

    // The altitude noise filter: a 12-metre altitude step while on, 2 metres while off.
    static bool usesAltitudeNoiseFilter();
    static void setUsesAltitudeNoiseFilter(bool uses);
    static double altitudeStep();

    // ---- Equality and text ----

    bool isEqualToTrackPoints(const TrackPoints &trackPoints) const;
    bool isEqualToTrack(const MRTrack *track) const;
    QString description() const override;

    void dispose() override;

    // ---- Archive and copying ----

    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;
    // The keyed archive of the track, kept until the next flush; empty for a track without
    // points (or when the archiver fails).
    virtual QByteArray encode();
    // The track stored in the data (of the stored class), nullptr for empty data or a track
    // whose duration or distance is not finite. Damaged data answers nullptr with the error set.
    static std::shared_ptr<MRTrack> decode(const QByteArray &data, platform::Error *error = nullptr);
    void setCachedEncoding(const QByteArray &data) { _cachedEncoding = data; }
    const QByteArray &cachedEncoding() const { return _cachedEncoding; }

    // A track of the same class with copies of the points (not owned) and the scale.
    virtual std::shared_ptr<MRTrack> copy() const;
    virtual void setTrackPointsDeepCopy(const TrackPoints &trackPoints);

    // ---- Operations ----

    // ---- Dictionary form ----

protected:
    // The altitude range of the points into the four altitude fields.
    void updateForAltitude();

    // Read directly by the workout.
    double _cachedMovingMinSpeed = NoValue;
    double _cachedMovingMaxSpeed = NoValue;
    // The last compressed copy and its accuracy.
    std::shared_ptr<MRTrack> _cachedCompressedTrack;
    double _cachedCompressedAccuracy = 0;

protected:
    QString _name;
    QByteArray _cachedEncoding;
    double _scale = 1.0;
    GeoRect _cachedGeoBounds = HVZeroGeoRect;
    bool _needsToUpdateAggregateValues = true;
    double _cachedAscent = NoValue;
    double _cachedDescent = NoValue;
    bool _hasDistance = false;
    double _cachedDistance = NoValue;
    double _cachedDuration = NoValue;
    double _cachedAltitudeDifference = NoValue;
    double _cachedAltitudeQuality = NoValue;
    double _cachedAltitudeMinValue = NoValue;
    double _cachedAltitudeMaxValue = NoValue;
    bool _cachedAltitudeIsUpdated = false;
    double _cachedSpeed = NoValue;
    double _cachedMinSpeed = NoValue;
    double _cachedMaxSpeed = NoValue;
    double _cachedMovingDuration = NoValue;
    double _cachedMovingAvgSpeed = NoValue;
    TrackPoints _trackPoints;
};
