#pragma once

#include "GeoUtils.h"
#include "HVObservableObject.h"
#include "HVRange.h"
#include "MRPackedColumn.h"
#include "MRSerializable.h"
#include "MRTrackPoint.h"
#include "MRTrackPointOwner.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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
class MRTrack : public HVObservableObject, public MRTrackPointOwner, public platform::Coding, public MRSerializable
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

    TrackPoints trackPoints() const override
    {
        restoreCompactTrackPoints();
        return _trackPoints;
    }
    // Flushes unless the new points lie where the present ones do; releases the present points
    // when the track owns them. The new points' owner links are left as they are.
    virtual void setTrackPoints(const TrackPoints &trackPoints);
    const TrackPoints &primitiveTrackPoints() const
    {
        restoreCompactTrackPoints();
        return _trackPoints;
    }
    // The other track's points (the same objects, owners unchanged) and its scale.
    void setTrack(const MRTrack &track);

    // Through trackPoints(): a workout keeps its points in its laps, not in the field.
    std::size_t count() const { return trackPointCount(); }
    bool isEmpty() const { return count() == 0; }
    // The position of the point at the index, which must lie within the points; read from the
    // shared block while the track has one (see below), so no point object is made.
    GeoPoint geoPositionAtIndex(std::size_t index) const;
    // Whether the track's own points are values still (deferred, or viewed in a shared block), so
    // that geoPositionAtIndex() reads every position without making a point object.
    bool holdsPositionsAsValues() const { return deferredPositions() != nullptr || viewedCoordinates() != nullptr; }
    // MRTrackPoint::stepDistanceTo() from the point at one index to the point at the other: a
    // step of the track, to be summed, measured however short it is.
    double distanceBetweenTrackPointsAtIndex(std::size_t from, std::size_t to) const;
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

    // ---- Compact points ----
    //
    // A section that leaves the document stays alive in the undo stack with its track, and a
    // merge that splits a long section many times leaves one such track per split. Their points
    // are held as plain values meanwhile: compactTrackPoints() replaces the point objects by the
    // values of every field, and the first use of the points makes objects again with the very
    // state they had (position and track values, the identifiers made so far, flags, this track
    // as owner). Points that something else holds, observes or owns, or that are of another
    // class, stay objects: the call then answers NO.
    bool compactTrackPoints();
    bool hasCompactTrackPoints() const { return _compactTrackPoints != nullptr; }

    // ---- Coordinate copies sharing one block ----
    //
    // A merge splits one long recording hundreds of times, and every split copies the coordinates
    // of the rest of it into a new piece. Such a piece need not make a point object per copied
    // point: setCoordinateCopies() makes the track view an immutable block of coordinate-only
    // positions, which every piece cut from the same points shares. The points come to exist, as
    // the coordinate-only copies owned by this track that cloning would have made, on the first
    // use of the point objects. Until then the count, positions, run boxes, bounds and distances
    // are answered from the block, and the distances that distance() leaves in the points are kept
    // beside it. Removing the piece from a document then has nothing to compact.
    // The coordinate-only positions of a track's copies: their longitude, latitude and
    // altitude, packed as a recording's samples are (MRPackedColumn), since a recording's route
    // holds one per sample.
    struct CoordinateArray
    {
        using Degrees = MRPackedColumn<double, MRPackedColumnCodec::AsSemicircles>;
        using Altitudes = MRPackedColumn<double, MRPackedColumnCodec::AsFloat>;
        // An array of the columns' first `count` values, sharing them: a recording's route
        // takes its samples' coordinates without copying them.
        static std::shared_ptr<CoordinateArray> ofColumns(Degrees longitudes, Degrees latitudes, Altitudes altitudes,
                                                          std::size_t count);
        void reserve(std::size_t count) { _reserved = qsizetype(count); }
        // Keeps the position's longitude, latitude and altitude.
        void append(const GeoPoint &position);
        std::size_t size() const { return std::size_t(_count); }
        // The coordinate-only GeoPoint (MRTrackPoint::coordinateOnlyGeoPoint) at the index.
        GeoPoint at(std::size_t index) const
        {
            GeoPoint position = HVZeroGeoPoint;
            position.lon = _lon.at(qsizetype(index));
            position.lat = _lat.at(qsizetype(index));
            position.alt = _alt.at(qsizetype(index));
            return position;
        }

        // MRTrackPoint::stepDistanceTo() from the copy at the index to the copy before it (the
        // no-value mark for the first and beside a position without coordinates), so that a
        // piece's distance() is a sum of these. All are measured together when the first is
        // asked for: an array whose distances nobody reads (a recording's route on its way
        // into the import list) costs no measuring.
        double segmentLength(std::size_t index) const;

    private:
        Degrees _lon, _lat;
        Altitudes _alt;
        qsizetype _count = 0;
        qsizetype _reserved = 0;
        mutable std::once_flag _measured;
        mutable std::vector<double> _segmentLengths;
    };
    struct CoordinateBlock
    {
        // A first position of its own (the new end of a split piece), before the shared ones.
        std::optional<GeoPoint> leading;
        std::shared_ptr<const CoordinateArray> positions;
        std::size_t offset = 0;
        // Of the shared positions.
        std::size_t count = 0;
        // A last position of its own (the way point a split piece was tracked to), after the
        // shared ones, with every field of the point made for it.
        std::optional<GeoPoint> trailing;

        std::size_t size() const { return (leading ? 1 : 0) + count + (trailing ? 1 : 0); }
        GeoPoint at(std::size_t index) const
        {
            if (leading) {
                if (index == 0)
                    return *leading;
                --index;
            }
            return index < count ? positions->at(offset + index) : *trailing;
        }
        // The positions in the range (which must lie within the block), sharing the same array.
        CoordinateBlock subBlock(NSRange range) const;
    };
    // The coordinate-only positions of the points: the track's own block while it has one (a
    // piece cut from it shares the array), else a new block.
    CoordinateBlock coordinateBlock() const;
    // Replaces the points, as setTrackPoints() would, by coordinate-only copies of the leading
    // position (when there is one) followed by the block's positions in the range, owned by this
    // track. The track must be held by a std::shared_ptr and be of class MRTrack; otherwise the
    // copies are made as point objects at once.
    void setCoordinateCopies(const std::optional<GeoPoint> &leading, const CoordinateBlock &block, NSRange range);
    bool hasSharedCoordinates() const { return viewedCoordinates() != nullptr; }

    // ---- Points made on first use ----
    //
    // A recording's samples are kept as plain values by the workout that holds them (see
    // MRWorkoutSamples), and a track of them, a route's for one, need not make them either:
    // setDeferredTrackPoints() replaces the points, as setTrackPoints() would, by a count and the
    // call that makes the very point objects when they are first read. Until then the count is
    // known and an owner given to the points (setTrackPointsOwner) is kept for them; the call
    // then hands them over and they are this track's points as if they had been set.
    //
    // A holder that knows the values of the points meanwhile gives them too (DeferredValues):
    // their positions answer the positions, bounds, ascent, descent and times of the track, and
    // where the holder also keeps the distances that distance() leaves in the points (all of
    // them of one owner), the distances and the speed pass are answered as well, all without
    // making the points.
    struct DeferredValues
    {
        // The position of the point at the index as it will be made.
        std::function<GeoPoint(std::size_t)> positionAt;
        // Writes the stored distance of the point at the index; none: read the points for that.
        std::function<void(std::size_t, double)> setDistanceAt;
    };
    void setDeferredTrackPoints(std::size_t count, std::function<TrackPoints()> make, DeferredValues values = {});
    bool hasDeferredTrackPoints() const { return deferredPoints() != nullptr; }
    // Whether endSharedCoordinates() applies: the track views a block and has no last position
    // of its own yet.
    bool canEndSharedCoordinates() const;
    // For a track viewing a block, what taking its point objects, appending a point made of the
    // position (when one is given) and dropping the distances of them all, then setting them,
    // would do: a split piece is tracked to its new end way point without making its points.
    void endSharedCoordinates(const std::optional<GeoPoint> &last);

    // ---- Runs of points for searches ----
    //
    // The box of longitudes and latitudes of each run of TrackPointRunLength consecutive points
    // (the last run may be shorter), so that a search along a long track can pass over whole runs
    // that lie out of its reach. Each box is measured when first asked for, so a search that
    // stops early reads no more positions than it would without them; boxes are dropped with the
    // other derived values and whenever the points are replaced. A run holding a point without
    // valid coordinates has no box (usable is NO).
    struct TrackPointRunBox
    {
        double west = 0;
        double south = 0;
        double east = 0;
        double north = 0;
        bool usable = false;
        bool measured = false;
    };
    static constexpr std::size_t TrackPointRunLength = 32;
    // The box of the run holding the point at the index, which must lie within the points.
    const TrackPointRunBox &trackPointRunBox(std::size_t index) const;
    // The same for groups of TrackPointGroupLength points (the last may be shorter), so that a
    // search along a track of a hundred thousand points passes over a thousand at a time, and for
    // all the points (not usable for a track without points). Each is the union of the boxes it
    // holds and usable when all of them are.
    static constexpr std::size_t TrackPointGroupLength = 32 * TrackPointRunLength;
    TrackPointRunBox trackPointGroupBox(std::size_t index) const;
    TrackPointRunBox trackPointsBox() const;

    // ---- Making tracks and point copies ----

    // A new MRTrack of the points that have coordinates (nullptr when none has); the track
    // owns them unless one of them already had an owner.
    static std::shared_ptr<MRTrack> trackWithTrackPoints(const TrackPoints &trackPoints);
    // A track owning coordinate-only copies of the points; no points at all raise.
    static std::shared_ptr<MRTrack> trackWithCopiedTrackPoints(const TrackPoints &trackPoints);
    // New plain points with the longitude, latitude and altitude of the given ones.
    static TrackPoints clonedTrackPoints(const TrackPoints &trackPoints);
    TrackPoints trackPointsAsClone(const TrackPoints &trackPoints) const { return clonedTrackPoints(trackPoints); }
    // A new track owning coordinate-only copies of the points (times 0, no distances), with the
    // same scale; nullptr when no point has coordinates, and a track without points raises.
    std::shared_ptr<MRTrack> clonedTrack() const;
    // The same in reverse order for more than one point; copy() otherwise.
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
    //
    // Geometric operations. They read the track through trackPoints(), distance() and
    // geoBounds(), so a workout's own answers apply. Each leaves the receiver unchanged, except
    // that compressedTrackWithAccuracy keeps its result until the next flush and that reading
    // distance() of a track of scale 1 may fill in the points' distances.

    // trackByAppendingTrack options: join only when the other track starts at most 100 metres
    // after this one ends; only when it starts not before this one ends and at most 120 s later.
    static constexpr unsigned MRTrackAdjacentLocationOption = 1;
    static constexpr unsigned MRTrackAdjacentTimeOption = 2;

    // The index of the point at or before the course distance (binary search over the stored
    // point distances, so the points must carry distances); count − 1 at or past the end. A NaN
    // distance raises.
    std::size_t geoLocationTrack_indexBeforeCourseDistance(double targetDistance);
    std::size_t indexOfTrackPointBeforeDistance(double distance) { return geoLocationTrack_indexBeforeCourseDistance(distance); }
    std::size_t indexOfTrackPointAtDistance(double distance) { return geoLocationTrack_indexBeforeCourseDistance(distance); }
    // The position at the course distance (clamped to 0 … distance()), interpolated between the
    // neighbouring points, time included; weightCount 1, no distance, course or speed.
    GeoPoint geoPointAtDistance(double distance);
    // The position at a share (0 … 1) of the length measured in squared degrees per segment;
    // HVZeroGeoPoint at 1 or beyond and for fewer than two points.
    GeoPoint geoPointAtDistancePercent(double percent) const;
    // The first of the nearest points closer than 10 metres, or NSNotFound.
    std::size_t indexOfTrackPointNearGeoPoint(const GeoPoint &geoPoint) const;
    // Metres to the nearest segment; 9999999.999999 for fewer than two points or when no
    // segment has the foot of the position.
    double distanceToGeoPoint(const GeoPoint &geoPoint) const;
    // The foot of the position on its nearest segment; HVZeroGeoPoint when there is none.
    GeoPoint orthogonalGeoPointForGeoPoint(const GeoPoint &geoPoint) const;
    // Whether a point, or the bounding rectangle of a segment, meets the rectangle.
    bool intersectsWithGeoRect(const GeoRect &geoRect);
    // The screen point of every point for the calibration; empty for a track without points.
    QList<CGPoint> screenPointsWithCalibration(const GeoRect &calibration) const;

    // Douglas–Peucker over the points' longitude and latitude: the farthest point of a stretch
    // is chosen in the plane of degrees, and kept when it deviates more than epsilon metres from
    // the chord. Up to two points come back as they are; the answer holds the same objects.
    static TrackPoints douglasPeucker(const TrackPoints &trackPoints, double epsilon);
    // A track owning coordinate-only copies of the points that Douglas–Peucker keeps at the
    // accuracy (metres). Kept, and answered again for an accuracy within 1e-5, until the next
    // flush.
    std::shared_ptr<MRTrack> compressedTrackWithAccuracy(double accuracy);
    // The receiver's own points that Douglas–Peucker keeps with the smallest epsilon (within one
    // metre) that leaves at most maxTrackPointCount of them; the new track does not own them.
    // A count below 2 cannot be met (the ends always stay): the check fails and the answer is
    // nullptr.
    std::shared_ptr<MRTrack> compressedTrackWithMaxTrackPointCount(std::size_t maxTrackPointCount);

    // Whether the other track runs the same course, in either direction, within the accuracy
    // (metres). Raises for a null other and for a track without points on either side.
    bool isEqualToTrack(MRTrack *other, double accuracy);
    // Compares the parts leftFraction … rightFraction (shares of each track's own length) at
    // their midpoints, halving them until they are shorter than half the accuracy.
    bool equalsTrack(MRTrack *other, double leftFraction, double rightFraction, double accuracy);

    // The index range where the other track's points run inside this track's points, starting
    // within the search range; IdentityOption compares by identity, AnchoredOption accepts only
    // a match at index 0. HVZeroRange when there is none. A match cut short by the end of this
    // track covers the compared part only.
    NSRange rangeOfTrack(const MRTrack *other, unsigned options, NSRange range) const;
    NSRange rangeOfTrack(const MRTrack *other, unsigned options) const;
    NSRange rangeOfTrack(const MRTrack *other) const { return rangeOfTrack(other, 0); }

    // The points whose time lies within startTime … startTime + duration (seconds since 2001),
    // the same objects, still owned by this track; nullptr when none does.
    std::shared_ptr<MRTrack> subTrackFromStartTime(double startTime, double duration) const;
    // New points at both distances (metres) and at the positions in between; owned by the new
    // track. The start must lie below the end.
    std::shared_ptr<MRTrack> subTrackFromDistance(double startDistance, double toDistance);
    // Copies of the points in the range; a range outside the points raises "NSRangeException".
    std::shared_ptr<MRTrack> subTrackWithRange(NSRange range) const;
    // New points of this track followed by new points of the other (a shared joint point once),
    // the other's stored distances continued from this track's length. nullptr when an option
    // refuses the join (one trace line says why).
    std::shared_ptr<MRTrack> trackByAppendingTrack(const MRTrack *other, unsigned withOption);
    // Coordinate-only copies of this track's points (the argument is not read); nullptr when
    // the track has no points.
    std::shared_ptr<MRTrack> trackWithTrack(const MRTrack *track) const;

    // The mean course of two tracks that run side by side with ends at most 10 metres apart,
    // compressed to at most both point counts together; nullptr otherwise.
    std::shared_ptr<MRTrack> intermediateTrackWith(MRTrack *other);
    // The mean over the shares inRangeLower … inRangeUpper of both tracks' lengths.
    std::shared_ptr<MRTrack> intermediateTrackWith(MRTrack *other, double inRangeLower, double inRangeUpper);

    // ---- Dictionary form ----

    // Always generated: a track has no identifier.
    QString serializedObjectID() const override;
    // "id" and "trackPoints", the points' forms in order (each in its own class's form); without
    // points the form holds "id" only.
    QVariantMap serialize() const override;
    // Rebuilds the points as MRTrackPoint objects, owned by the track, and enters the track in
    // the mapping under "id". A form without a text "id" or whose "trackPoints" is no list is
    // refused before anything enters the mapping; a point whose form is refused is left out.
    bool initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping) override;

protected:
    // The "trackPoints" of a form rebuilt as points of class T (each entering the mapping), in
    // order, leaving out elements that are no dictionaries or whose form is refused; nothing when
    // the entry is there but no list. For the track and its subclasses' own readings.
    template<typename T = MRTrackPoint>
    static std::optional<TrackPoints> trackPointsFromSerializedForm(const QVariantMap &dictionary,
                                                                    MRSerializationMapping &mapping)
    {
        const auto found = dictionary.constFind(SerializedTrackPointsKey);
        if (found == dictionary.constEnd())
            return TrackPoints{};
        if (found->typeId() != QMetaType::QVariantList)
            return std::nullopt;
        TrackPoints points;
        for (const QVariant &element : found->toList()) {
            if (element.typeId() != QMetaType::QVariantMap)
                continue;
            auto point = std::make_shared<T>();
            if (point->initWithDictionary(element.toMap(), mapping))
                points.append(std::move(point));
        }
        return points;
    }
    static inline const QString SerializedTrackPointsKey = QStringLiteral("trackPoints");

    // The altitude range of the points into the four altitude fields.
    void updateForAltitude();
    // The number of points, without making them where they are not objects yet.
    virtual std::size_t trackPointCount() const;

    // Read directly by the workout.
    double _cachedMovingMinSpeed = NoValue;
    double _cachedMovingMaxSpeed = NoValue;
    // The last compressed copy and its accuracy.
    std::shared_ptr<MRTrack> _cachedCompressedTrack;
    double _cachedCompressedAccuracy = 0;

    // The stored state; the workout reads and fills the caches of its own totals.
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

private:
    struct CompactTrackPoints;
    struct SharedCoordinates;
    struct DeferredTrackPoints;
    // Makes the point objects again when they are held as values or viewed in a shared block;
    // reading the points does it, so it is done from const members too.
    void restoreCompactTrackPoints() const
    {
        if (deferredPoints())
            restoreDeferredTrackPoints();
        else if (_compactTrackPoints)
            restoreTrackPointObjects();
        else if (_sharedCoordinates)
            restoreSharedCoordinates();
    }
    void restoreTrackPointObjects() const;
    void restoreSharedCoordinates() const;
    void restoreDeferredTrackPoints() const;
    // The deferred points while their objects are not made; nullptr once they are. As with the
    // shared block below, readers on two threads may meet: one makes the objects while the other
    // waits for them, and the values stay, unchanged, for a reader still looking at them, until
    // the next change of the track drops them (settleMadePoints()).
    DeferredTrackPoints *deferredPoints() const;
    // The deferred points' positions, while the holder gives them; nullptr otherwise.
    const DeferredTrackPoints *deferredPositions() const;
    // The same when the holder keeps their distances too.
    DeferredTrackPoints *deferredDistances() const;
    // distanceFromTrackPointAtIndex() answered from the deferred values.
    double deferredDistanceFromIndex(DeferredTrackPoints &deferred, std::size_t start, std::size_t end);
    // What a search along the course reads of the points: their count, and the position and
    // distance (MRTrackPoint::distance()) of each. While the points are held as values with
    // their distances they are read from the values, the very numbers the objects will have;
    // otherwise from the objects.
    struct CoursePoints
    {
        std::size_t count = 0;
        std::function<GeoPoint(std::size_t)> positionAt;
        std::function<double(std::size_t)> distanceAt;
    };
    CoursePoints coursePoints();
    // geoLocationTrack_indexBeforeCourseDistance() over the points read.
    std::size_t indexBeforeCourseDistance(const CoursePoints &points, double targetDistance);
    // updateAggregateValues() of the deferred values.
    void updateDeferredAggregateValues(DeferredTrackPoints &deferred);
    // The shared block while the points are viewed in it; nullptr once their objects are made.
    // Reading makes them, and readers on two threads may meet: the block then stays, unchanged,
    // for a reader that is still looking at it, until the next change of the track drops it
    // (settleMadePoints()).
    SharedCoordinates *viewedCoordinates() const;
    // Drops the shared block and the deferred values once their objects are made: a change is
    // never made beside a reader, so none is looking at them any more.
    void settleMadePoints();
    std::size_t sharedCoordinateCount() const;
    // distanceFromTrackPointAtIndex() and durationFromTrackPointAtIndex() over points read once
    // by the caller.
    double distanceFromTrackPointAtIndex(const TrackPoints &points, std::size_t start, std::size_t end);
    double durationFromTrackPointAtIndex(const TrackPoints &points, std::size_t start, std::size_t end) const;
    // The speed and moving-time aggregates: reset at the first point, then one segment at a time.
    void resetSegmentAggregates();
    void addSegmentToAggregates(double distance, double duration);
    // distanceFromTrackPointAtIndex() answered from the shared block.
    double sharedDistanceFromIndex(std::size_t start, std::size_t end);

    mutable TrackPoints _trackPoints;
    mutable std::unique_ptr<CompactTrackPoints> _compactTrackPoints;
    mutable std::unique_ptr<SharedCoordinates> _sharedCoordinates;
    mutable std::unique_ptr<DeferredTrackPoints> _deferredTrackPoints;
    // The run boxes, then the group boxes, then the box of all points; dropped all together.
    mutable std::vector<TrackPointRunBox> _trackPointRunBoxes;
    // Sizes the boxes for the points; answers their count.
    std::size_t prepareTrackPointBoxes() const;
};
