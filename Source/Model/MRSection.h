#pragma once

#include "GeoUtils.h"
#include "HVRange.h"
#include "HVUndoableObject.h"
#include "MRMapModelObject.h"
#include "MRPositionable.h"
#include "MRSerializable.h"
#include "MRTrack.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/Coding.h"
#include "Platform/Foundation/Error.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {
class UndoManager;
}

class MRSection;
class MRSequence;
using MRSectionPtr = std::shared_ptr<MRSection>;

// How the route finder and the model controller currently use a section. Not archived.
enum MRSectionInteractionState : std::uint64_t {
    MRSectionInteractionStateBlocked = 0,         // never visited by route finding
    MRSectionInteractionStateIdle = 1,            // not used by the current route
    MRSectionInteractionStateUsed = 2,            // used once, or reached by the search
    MRSectionInteractionStateUsedRepeatedly = 3,  // used more than once
};

// An edge of a route document's network: a track running from a start way point to an end way
// point, with the user's attributes (rating, comment, label colour, multi-use flag), an accuracy
// that weighs its geometry against parallel sections, dates, a stable identifier and the
// transient interaction state of route finding.
//
// Invariant: the track's first point sits at the start way point and, once the section is
// closed, its last point at the end way point. The section holds its way points strongly; they
// are shared with other sections and routes. Sections live on the main thread and must be held
// by a std::shared_ptr.
class MRSection : public MRMapModelObject,
                  public MRPositionable,
                  public platform::Coding,
                  public MRSerializable,
                  public HVUndoableObject
{
public:
    static constexpr std::uint64_t DefaultLabelColor = 111;
    // The colour a section gets when its track no longer meets its way points.
    static constexpr std::uint64_t InvalidLabelColor = 200;
    static constexpr std::int64_t MaximumRating = 5;
    static constexpr double DefaultMatchAccuracy = 50.0;
    // The error domain and code of failed validation.
    static inline const QString ModelErrorDomain = QStringLiteral("MRModelDomain");
    static constexpr qint64 InvalidSectionErrorCode = 1;

    MRSection();
    ~MRSection() override;

    // ---- Construction ----

    // Selection none, accuracy 1.0, a generated identifier, idle, caches dropped. Also the
    // first step of reading an archive.
    virtual void initValues();
    // A section of one track point at the way point's position (all zero for nullptr).
    static MRSectionPtr initWithStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // The way point must be given and have a position (failed assertion otherwise).
    static MRSectionPtr sectionWithStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    static MRSectionPtr sectionWithStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                 const MRSection *templateSection);
    // nullptr when fewer than two points have coordinates. A first or last point that is a way
    // point becomes the end itself.
    static MRSectionPtr sectionWithTrackPoints(const MRTrack::TrackPoints &trackPoints);
    // The same for points given by their positions, none of them a way point: a recording's
    // samples held as values give their route without being made points. The caller gathers the
    // coordinates of the valid positions (HVIsValidGeoPoint) and gives the first and last of
    // those positions whole.
    static MRSectionPtr sectionWithCoordinates(std::shared_ptr<const MRTrack::CoordinateArray> coordinates,
                                               const GeoPoint &start, const GeoPoint &end);
    // The track must have points. nullptr with the error filled when the result is
    // inconsistent; nullptr without an error for fewer than two usable points.
    static MRSectionPtr sectionWithTrack(const std::shared_ptr<MRTrack> &track, platform::Error *error);
    static MRSectionPtr sectionWithSection(const MRSection &section) { return section.sectionAsClone(); }
    static MRSectionPtr sectionWithReversedSection(const MRSection &section) { return section.sectionWithReverse(); }
    // Shares the way points; the track points are new objects.
    MRSectionPtr sectionAsClone() const;
    // From the end to the start, with new track points.
    MRSectionPtr sectionWithReverse() const;

    // ---- Copying attributes and geometry ----

    void copyPropertiesFromSection(const MRSection &section, bool merge);
    // Takes over the other's way points and point objects (not clones), then its attributes.
    void setSection(const MRSection &section, bool merge);
    void setSection(const MRSection &section) { setSection(section, true); }
    static MRTrack::TrackPoints cloneTrackPoints(const MRTrack::TrackPoints &trackPoints);

    // ---- Way points ----

    const std::shared_ptr<MRWayPoint> &startWayPoint() const { return _startWayPoint; }
    const std::shared_ptr<MRWayPoint> &endWayPoint() const { return _endWayPoint; }
    // Stores only.
    void setPrimitiveStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Re-tracks the start edge and touches the modification date.
    void setStartWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Stores and, for a different non-nil way point, re-tracks the end edge.
    void setPrimitiveEndWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    void setEndWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    bool isClosed() const { return _startWayPoint && _endWayPoint; }

    // ---- Track ----

    const std::shared_ptr<MRTrack> &track() const { return _track; }
    void setTrack(const std::shared_ptr<MRTrack> &track);
    MRTrack::TrackPoints trackPoints() const;
    // Stores clones; the array the track already holds changes nothing.
    void setTrackPoints(const MRTrack::TrackPoints &trackPoints);
    // Hands the array itself to the track, which becomes the points' owner.
    void setTrackPointsNoCopy(const MRTrack::TrackPoints &trackPoints);
    std::size_t count() const { return trackPointCount(); }
    std::size_t trackPointCount() const { return _track ? _track->count() : 0; }
    // trackPointAtIndex(index)->geoPosition(), without making point objects of a track that has
    // none yet.
    GeoPoint trackPointPositionAtIndex(std::size_t index) const;
    // trackPointCount - 1, 0 without points.
    std::size_t segmentCount() const;
    // Fewer than two points.
    bool isEmpty() const { return segmentCount() == 0; }
    // 0 (not NSNotFound) without points.
    std::size_t indexOfLastTrackPoint() const;
    NSRange allTrackPointsRange() const { return NSRange{0, trackPointCount()}; }
    // nullptr for NSNotFound; an index beyond the points raises the range failure.
    std::shared_ptr<MRTrackPoint> trackPointAtIndex(std::size_t index) const;
    // The index of that very object, NSNotFound when absent or nullptr.
    std::size_t indexOfTrackPoint(const MRTrackPoint *trackPoint) const;
    std::shared_ptr<MRTrackPoint> lastTrackPoint() const;
    double scale() const { return _track ? _track->scale() : 1.0; }
    void setScale(double scale);
    bool validScaleFactor() const { return scale() > 0; }
    double distance() const;
    bool calibratedForWGS84() const;

    // Moves point i to the position (no change notification for "trackPoints"); the index must
    // lie within the track.
    void setTrackPointPosition(const GeoPoint &geoPosition, std::size_t index);
    // Moves the track's point at the way point's end to the way point; the way point must be an
    // end of the section.
    void updateTrackForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    const GeoPoint &movingLastPoint() const { return _movingLastPoint; }
    void setMovingLastPoint(const GeoPoint &geoPoint) { _movingLastPoint = geoPoint; }

    // ---- Measures along the track ----

    GeoPoint geoPointOnLegBeforeTrackPointAtIndex(std::size_t index, double fraction) const;
    double distanceOnPathFromTrackPointAtIndex(std::size_t startIndex, std::size_t endIndex) const;
    double distanceOnPathForTrackPointRange(NSRange range) const;
    double distanceOnPathForGeoRange(const GeoRange &geoRange) const;

    // ---- Attributes ----

    QString identifier() const;
    void setIdentifier(const QString &identifier);
    const QString &comment() const { return _comment; }
    void setComment(const QString &comment) { changeValueForKey("comment", _comment, comment); }
    bool multiuse() const { return _multiuse; }
    void setMultiuse(bool multiuse) { changeValueForKey("multiuse", _multiuse, multiuse); }
    double accuracy() const { return _accuracy; }
    void setAccuracy(double accuracy) { changeValueForKey("accuracy", _accuracy, accuracy); }
    std::int64_t rating() const { return _rating; }
    // Caps at 5; no lower bound.
    void setRating(std::int64_t rating);
    QString ratingString() const;
    void setRatingString(const QString &) {}
    // nil for 0, else the integer part clamped to 0..5 as stars.
    static QString stringForRatingLabelWithSection(double rating);
    std::uint64_t labelColor() const { return _labelColor; }
    // Also given to both end way points.
    void setLabelColor(std::uint64_t labelColor);
    double creationDate() const { return _creationDate; }
    void setCreationDate(double date) { changeValueForKey("creationDate", _creationDate, date); }
    double modificationDate() const { return _modificationDate; }
    void setModificationDate(double date) { changeValueForKey("modificationDate", _modificationDate, date); }
    void touchModificationDate();
    void setNilValueForKey(const QString &key) override;

    // ---- Selection and position ----

    std::size_t selectedTrackPointIndex();
    void setSelectedTrackPointIndex(std::size_t index);
    std::shared_ptr<MRTrackPoint> selectedTrackPoint();
    void setSelectedTrackPoint(const MRTrackPoint *trackPoint);
    double selectedAltitude();
    void setSelectedAltitude(double altitude);
    GeoPoint geoPosition() const override;
    void setGeoPosition(const GeoPoint &geoPosition) override;
    GeoRect geoBounds() const override;

    // ---- Interaction state ----

    std::uint64_t interactionState() const { return _interactionState; }
    // Always notifies, even for the same value.
    void setInteractionState(std::uint64_t state);
    bool hasInteractionState(std::uint64_t state) const { return _interactionState == state; }
    bool canBeVisited() const;
    // Ascending by state.
    int compareInteractionState(const MRSection &other) const;

    // ---- Identity ----

    // Computed once from names, comment and distance, then kept; "invalid-signature" (not
    // kept) while the section is not valid.
    QString signature();
    QString shortDescription() const;
    QString description() const override { return shortDescription(); }

    // ---- Caches ----

    void flushCaches(bool deep);
    void flushCaches() { flushCaches(true); }
    // The sections connected to this one, itself included; nullptr when there is no cache. The
    // entry of the section itself does not own it, so the cache makes no cycle.
    const QList<MRSectionPtr> *cachedConnectedSections() const { return _cachedConnectedSections.get(); }

    // ---- Observation ----

    void didChangeValueForKey(const QString &key) override;
    static QStringList keyPathsForValuesAffectingGeoBounds();
    static QStringList keyPathsForValuesAffectingDistance();

    // ---- Validation ----

    // At least one way point and a track.
    bool valid() const { return (_startWayPoint || _endWayPoint) && _track; }
    bool validateTrackForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);
    bool validateForConsistencyWithError(platform::Error *error);
    bool failValidationWithReason(const QString &reason, platform::Error *error) const;

    // ---- Relations to way points ----

    // The other end for an end (by identity, else by matching within 10 m); the section must
    // be valid and the way point one of its ends.
    std::shared_ptr<MRWayPoint> opositeWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    // The end within the accuracy that is nearer to the point; the start on a tie.
    std::shared_ptr<MRWayPoint> wayPointNearGeoPoint(const GeoPoint &geoPoint, double accuracy) const;
    std::shared_ptr<MRWayPoint> wayPointNearGeoPoint(const GeoPoint &geoPoint) const;
    // Start and end, missing ones left out; empty when both are missing. A loop lists its way
    // point twice.
    QList<std::shared_ptr<MRWayPoint>> arrangedWayPoints() const;
    bool containsWayPoint(const MRWayPoint *wayPoint) const;
    // The end shared with the other section; raises the invalid-argument failure for two
    // sections that build a circle.
    std::shared_ptr<MRWayPoint> wayPointOnEdgeToSection(const MRSection *section) const;
    std::shared_ptr<MRWayPoint> wayPointNotOnEdgeToSection(const MRSection *section) const;

    // ---- Relations between sections ----

    bool buildsLoop() const { return _startWayPoint == _endWayPoint; }
    bool isParallelWith(const MRSection *section) const;
    bool connectedWith(const MRSection *section) const;
    bool buildsCircleWithSection(const MRSection *section) const;
    // Whether every track point of the other section and the middle of each of its legs lie
    // within the accuracy (metres) of this section's track. The other must be given and not
    // this section.
    bool includesSection(const MRSection *section, double accuracy) const;
    // Parallel sections whose tracks include each other within the accuracy; tracks of more than
    // two points are first thinned to half the accuracy.
    bool matchesSection(const MRSection *section, double accuracy) const;
    bool matchesSection(const MRSection *section) const { return matchesSection(section, DefaultMatchAccuracy); }
    // A clone (sharing the way points) whose track is the track's Douglas–Peucker thinning with
    // the tolerance, as the track caches it.
    MRSectionPtr compressedSectionWithAccuracy(double accuracy) const;
    // Higher accuracy, then the earlier creation; the sections must be parallel.
    bool isBetterQualityAs(const MRSection *section) const;
    // Orders by the grid cell (about one metre) of the start way points, longitude first.
    // Cells are compared exactly, so the order is a strict weak order that sorts can rely on.
    int compareLocation(const MRSection *section) const;
    // The location key of a coordinate: the lower edge of its grid cell (step degrees) for a
    // value within ±bound, the value itself otherwise; values closer to 0 than one cell count
    // as 0. Keys are compared exactly: with a tolerance larger than a cell the order would not
    // be transitive.
    static double locationKey(double value, double bound, double step);

    // ---- Measures from an end ----

    std::shared_ptr<MRTrack> trackFromEdge(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    MRTrack::TrackPoints trackPointsFromEdge(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    double ascentWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    double descentWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    double altitudeDiffWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    // Percent; not finite for a section of zero length.
    double slopeWithStartingPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;

    // ---- Connection cache ----

    void addSectionToCachedConnectedSections(const MRSectionPtr &section);
    void removeSectionFromCachedConnectedSections(const MRSection *section);
    void keepCachedConnectedSections(bool keep);
    void flushCachedConnectedSections() { _cachedConnectedSections.reset(); }

    // ---- Track editing ----

    // A section along the whole walk of the sequence (which must be given); outside any model.
    static MRSectionPtr sectionWithSequence(const std::shared_ptr<MRSequence> &sequence);

    // A degenerate loop: both ends the same way point and a track of exactly 2 points or at
    // most 50 m long.
    bool shouldCollapse() const;
    // A selected point on a track of more than 2 points (the end points are never selected).
    bool canRemoveSelectedTrackPoint();
    // Whether the way point, which must be an end, is the start.
    bool isWayPointAtOrigin(const MRWayPoint *wayPoint) const;
    // The line the map draws for the track under the calibration, thinned to half a screen unit;
    // while the end is dragged it runs through the anchor to the dragged point. Empty (no path)
    // without points or for the zero calibration. Stroked with round caps and joins.
    QPainterPath bezierPathWithCalibration(const GeoRect &calibration) const;
    // Whether the track may grow from a to b: both have coordinates and lie more than 10 m
    // apart (in projected coordinates the distance is scaled). The scale must be positive.
    bool canExtendFromPoint(const GeoPoint &a, const GeoPoint &b) const;

    // Drawing an open section (no end way point yet).

    // The track becomes a single new point at the position.
    void moveToGeoPoint(const GeoPoint &geoPoint);
    // Drags the open end towards the position: moves within 10 m drag the last point (its fixed
    // place kept as movingLastPoint), a move beyond 10 m of it or of that anchor adds a point.
    void lineToGeoPoint(const GeoPoint &geoPoint);
    // Appends the point object itself; the section must be open.
    void appendTrackPoint(const std::shared_ptr<MRTrackPoint> &trackPoint);
    // Appends copies; a last point equal to the first new one gives way to it. All point
    // objects of the track are new afterwards.
    void appendTrackPoints(const MRTrack::TrackPoints &trackPoints);
    // The same for the points of the range (which must lie within the list), without copying
    // the list first: a split hands over half of a long track this way.
    void appendTrackPoints(const MRTrack::TrackPoints &trackPoints, NSRange range);
    // The same for the positions of a coordinate block in the range: the copies share the
    // block until their objects are first used (see MRTrack::setCoordinateCopies).
    void appendCoordinateCopies(const MRTrack::CoordinateBlock &block, NSRange range);
    // Removes the last point unless it is the first; the section must be open.
    void removeLastTrackPoint();
    // Closes the section at its last point: at the start way point itself when the last point
    // lies there, else at a new way point. Returns the end way point.
    std::shared_ptr<MRWayPoint> closeTrack();
    // Closes the section at the way point, adding a point there unless the track ends there.
    // Tracking a single-point section to its own start raises the invalid-argument failure.
    void trackToWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint);

    // Editing points of a closed section.

    // Moves point i, and the way point at an end when i is the first or last index, between
    // change notifications of "trackPoints". Both way points must be set.
    void setLocation(const GeoPoint &geoPoint, std::size_t index);
    // An index beyond the track raises the range failure.
    void removeTrackPointAtIndex(std::size_t index);
    // Only when canRemoveSelectedTrackPoint; the remaining points are stored as clones.
    void removeSelectedTrackPoint();
    // A position within 10 m of the track: the track point hit there, or a new point at the foot
    // on the hit leg, inserted before the point that ends the leg. nullptr for a miss.
    std::shared_ptr<MRTrackPoint> insertTrackPointAtGeoPoint(const GeoPoint &geoPoint);
    // Removes repeated positions; the point at the end way point stays. YES when a point went.
    bool compressForDuplicates();
    // Re-tracks the start edge, then the end edge.
    void updateTrackEdges();

    // Direction, way points and chaining.

    // Continues this section, which must end where the other starts (the other is reversed when
    // it runs the wrong way), over the other's inner points to the other's end way point.
    void appendSection(const MRSectionPtr &section);
    // Points in reverse order and the ends swapped, without re-tracking; the selection follows
    // its point.
    void reverse();
    // Reverses unless the way point already is the start.
    void reverseWithOrigin(const std::shared_ptr<MRWayPoint> &wayPoint);
    // Every end that is the old way point becomes the new one (both ends of a loop), through the
    // observed setters. The section must contain the old way point.
    void exchangeWayPoint(const std::shared_ptr<MRWayPoint> &oldWayPoint, const std::shared_ptr<MRWayPoint> &wayPoint);
    // Gives the way point the place of an end closer than the accuracy (metres) to the position,
    // first the start, then the end. YES when an end was exchanged.
    bool exchangeWayPointNear(const GeoPoint &geoPoint, const std::shared_ptr<MRWayPoint> &wayPoint, double accuracy);
    // A new section over this one and the other, both containing the way point, with this one's
    // attributes merged in; neither input changes. Sections that do not meet at the way point
    // raise the invalid-argument failure.
    MRSectionPtr joinAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, const MRSectionPtr &section) const;

    // ---- Distances, hit ranges and angles ----
    //
    // Distances to geo points are metres, distances to screen points are screen units of the
    // calibration; 9999999.999999 stands for "no distance". A hit range is a GeoRange whose
    // `range` covers the hit track-point indexes (empty: no hit), whose `geoLocation` is the
    // nearest hit and in which exactly one of `edge` (a track point hit directly) and `segment`
    // (the track point ending a hit segment) is set.

    // The position of the index-th track point counted from the way point's end (0 is the point
    // at the way point); HVZeroGeoPoint beyond the track. The way point must be an end.
    GeoPoint geoPositionForTrackPointFollowingWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                       std::size_t index) const;
    // The smallest distance of the point to a segment of the track drawn on the screen.
    double distanceToScreenPoint(CGPoint screenPoint, const GeoRect &calibration) const;
    // Metres to the segments of the range and to the points ending them; the first point of the
    // range counts only through its segment. Exact distances are computed only where planar
    // pre-tests promise a smaller one, so the result may exceed the accurate one.
    double fastDistanceToGeoPoint(const GeoPoint &geoPoint, NSRange range) const;
    double accurateDistanceToGeoPoint(const GeoPoint &geoPoint, NSRange range) const;
    // Over the whole track.
    double distanceToGeoPoint(const GeoPoint &geoPoint) const;
    // The screen position on the section nearest to the click within 10 screen units, or
    // HVNotFoundPoint. The last segment of a section still being drawn is not hit.
    CGPoint hitByScreenPoint(CGPoint screenPoint, const GeoRect &calibration) const;
    // The track point nearest to the click within 10 screen units, NSNotFound when none is.
    std::size_t indexOfTrackPointNearScreenPoint(CGPoint screenPoint, const GeoRect &calibration) const;
    // The track point farthest from the other section (or way point); NSNotFound when every
    // distance is 0. The other must be given and not this section.
    std::size_t indexOfTrackPointWithMaxDistanceToSection(const MRSection *other) const;
    std::size_t indexOfTrackPointWithMaxDistanceToWayPoint(const MRWayPoint *wayPoint) const;
    // Degrees from the way point (an end) to the first track point into the section, against the
    // base vector of GeoUtils::angleToBaseBetweenGeoPoint.
    double arcToBaseVectorFromWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;
    // The counter-clockwise angle (0 … 360) at the shared way point from this section's first
    // step away from it to the other's; 360 for the same section, a circle or a loop.
    double arcToSection(const MRSection *other) const;
    // |angle at point index − 1 between the next two points − 180|: 180 for straight on. The
    // index must be an inner one.
    double arcForTrackPointAtIndex(std::size_t index) const;
    // A point hit at the index whose range covers the neighbours closer along the path than the
    // accuracy; around an inner point it never reaches the section's ends.
    GeoRange hitRangeForTrackPointAtIndex(std::size_t index, double accuracy) const;
    // The first contiguous run of track points and segments within the accuracy of the point
    // along the range, located at its nearest hit; HVZeroGeoRange when nothing is hit. The range
    // must lie within the track.
    GeoRange hitRangeForGeoPoint(const GeoPoint &geoPoint, NSRange checkRange, double accuracy) const;
    GeoRange hitRangeForGeoPoint(const GeoPoint &geoPoint, double accuracy) const;
    // The hit range counted from the section's other end; applied twice it gives the original.
    GeoRange reversedGeoRange(const GeoRange &geoRange) const;

    // ---- Positions along the track ----

    // The track's position at the course distance (metres, clamped to the track's length) and
    // at a share (0 … 1) of its length; a GeoPoint of all zeros without a track.
    GeoPoint geoPointAtDistance(double distance) const;
    GeoPoint geoPointAtDistancePercent(double percent) const;

    // ---- Splitting at way points ----
    //
    // A split never changes the section: it builds two new sections that meet at the split way
    // point, the first from the start way point to it and the second from it to the end way
    // point, and returns them as a split sequence (an MRSequence starting at the start way
    // point). The new sections and a new split way point are in no model yet; the caller puts
    // them in place of the section. A refusal is nullptr (or NO from a test).

    // Whether a hit range leaves track points on both sides: never for an empty range or one
    // covering the first point, nor for a point hit reaching the last point (a segment hit may).
    bool canSplitWithHitRange(const GeoRange &geoRange) const;
    // canSplitWithHitRange, and the way point is not the end that a point hit on the first or
    // last track point would cut off.
    bool canSplitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, const GeoRange &geoRange) const;
    // The split at the hit range with no length limit: the points before the range go left, the
    // rest (from the point ending a hit segment, or after a hit point) go right.
    std::shared_ptr<MRSequence> primitiveSplitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                         const GeoRange &geoRange) const;
    // The same, refused when either new section is shorter than 25 m.
    std::shared_ptr<MRSequence> splitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                const GeoRange &geoRange) const;
    // At a new way point on the track point of the index, without the length limit; nullptr for
    // an index beyond the track.
    std::shared_ptr<MRSequence> splitAtTrackPointIndex(std::size_t index) const;
    // Whether the track runs on for more than the accuracy (metres) after the point, and, for an
    // index in the first half, also before it.
    bool canSplitAtTrackPointIndex(std::size_t index, double accuracy) const;
    // Whether both parts around the (non-empty) hit range are longer than the accuracy.
    bool canSplitWithHitRange(const GeoRange &geoRange, double accuracy) const;
    // NO for a section shorter than 50 m; else canSplitWithHitRange of the point's hit range
    // within the accuracy (10 m without one).
    bool canSplitAtGeoPoint(const GeoPoint &geoPoint) const;
    bool canSplitAtGeoPoint(const GeoPoint &geoPoint, double accuracy) const;
    // Finds the way point within its perimeter on the range of the track, at the first run of
    // points from the start where a split is allowed, and splits there (25 m limit included).
    // A degenerate loop is not split.
    std::shared_ptr<MRSequence> splitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                NSRange segmentRange) const;
    std::shared_ptr<MRSequence> splitAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const;

    // Two split sequences of a split at one shared way point: index 0 for the receiver, index 1
    // for the other section. Empty when the sections cannot be split.
    using SplitResult = QList<std::shared_ptr<MRSequence>>;
    // The section at sectionsIndex of the sequence at sequencesIndex; both must exist.
    static MRSectionPtr sectionFromSplitResult(const SplitResult &splitResult, std::size_t sequencesIndex,
                                               std::size_t sectionsIndex);

    // ---- Overlap splits and intermediate sections ----
    //
    // Where two sections run along the same way, these cut both at the ends of the common stretch
    // with new way points they share, so that the stretch becomes two parallel sections; and they
    // replace two parallel sections by one whose track is their weighted mean. Index ranges name
    // track points of this section (self range) and of the other (other range). Like the splits
    // above they return new sections and leave the inputs' way points and geometry untouched;
    // only intermediateSectionWithSection sets the weights of its inputs' track points.

    // A track point of this section within the range lying on the other section within the
    // accuracy, probing the middle first and then each half; NSNotFound when none does.
    std::size_t middleHitIndexOnSection(const MRSection *other, NSRange range, NSRange otherRange,
                                        double accuracy) const;
    // The box of the longitudes and latitudes of the track points in the range (which must lie
    // within the track); HVZeroGeoRect when one of them has no valid coordinates.
    GeoRect boundsOfTrackPoints(NSRange range) const;
    // The contiguous run of such track points around the one middleHitIndexOnSection finds;
    // HVZeroRange when there is none.
    NSRange hitIndexRangeOnSection(const MRSection *other, NSRange range, NSRange otherRange, double accuracy) const;
    // Whether this section splits at the track point and the other at its hit range, each with
    // more than 50 m on either side.
    bool canSplitWithSection(const MRSection *other, std::size_t index, const GeoRange &otherGeoRange) const;
    // Cuts this section at the track point and the other at the hit range with one new way point
    // at the weighted mean of both places.
    SplitResult splitWithSection(const MRSectionPtr &other, std::size_t index, const GeoRange &otherGeoRange) const;
    // Cuts both sections at the ends of their common stretch within the ranges: at both ends when
    // the stretch is longer than 50 m on both, else at the one end where both can be cut.
    SplitResult splitAtOverlapWithSection(const MRSectionPtr &other, NSRange range, NSRange otherRange,
                                          double accuracy) const;
    // Attaches a section lying along this one (not parallel to it): a loop at its track point
    // farthest from this section's start, otherwise at its start or end way point; the other
    // comes back whole (cloned, or reversed to begin at that way point).
    SplitResult splitWithSubSection(const MRSectionPtr &other) const;
    // Cuts two parallel sections that do not match where they diverge most.
    SplitResult splitDividedAtOverlapWithSection(const MRSectionPtr &other, double accuracy) const;
    // The merge's entry: parallel sections are divided, a section lying along the other is
    // attached, other pairs are cut at their common stretch.
    SplitResult splitAtOverlapWithSection(const MRSectionPtr &other) const;
    // Whether splitAtOverlapWithSection() has nothing to cut for certain: the sections are not
    // parallel and their track points' boxes lie farther apart than any of its tests reaches. A
    // merge asks it of every section around a route, nearly all of them far off.
    bool liesApartFromSection(const MRSection *other) const;
    // A section of at least 100 m and 3 points that runs out and back along itself, cut at its
    // turning point and at its overlap with itself; a sequence from the start way point.
    std::shared_ptr<MRSequence> splitSelfDivided() const;
    // The same limits; split where the track passes its own start, else its own end way point.
    std::shared_ptr<MRSequence> splitSelfWithEdge() const;
    // splitSelfDivided, else splitSelfWithEdge.
    std::shared_ptr<MRSequence> splitSelf() const;
    // Gives every track point the weight of the section's accuracy, rounded half away from zero,
    // at least 1.
    void updateWeightCount();
    // One section between the way points of this and the parallel other whose track is the
    // weighted mean of both, with both accuracies summed; an input of accuracy 10 or more (or
    // the other of 0) comes back unchanged. nullptr for the section itself or one not parallel.
    MRSectionPtr intermediateSectionWithSection(const MRSectionPtr &other);

    // ---- Dictionary form ----

    // The identifier, or a generated id when it is empty.
    QString serializedObjectID() const override;
    // "id", "start" and "end" (the way points' ids; left out for a missing way point), "name"
    // (the comment, the empty text when there is none) and "track" (the track's form).
    QVariantMap serialize() const override;
    // The way points are the mapping's objects for "start" and "end" (none when not found),
    // the track is rebuilt from "track" with the same mapping, and the section enters the
    // mapping under its identifier. A form with a value of the wrong kind, or whose track is
    // refused, is refused before anything enters the mapping.
    bool initWithDictionary(const QVariantMap &dictionary, MRSerializationMapping &mapping) override;

    // ---- Undo ----

    // The key paths whose changes the model's undo controller records, once the section is in
    // a model.
    static const QStringList &undoableKeysOfClass();
    QStringList undoableKeys() const override { return undoableKeysOfClass(); }
    void setValueForUndoableKeyPath(const QVariant &value, const QString &keyPath) override;
    void undoableSetTrack(const std::shared_ptr<MRTrack> &track, platform::UndoManager *undoManager);
    void undoableSetSection(const MRSectionPtr &section, platform::UndoManager *undoManager);

    // ---- Lifecycle and archive ----

    void dispose() override;
    void encodeWithCoder(platform::KeyedArchiver &coder) const override;
    bool initWithCoder(platform::KeyedUnarchiver &coder) override;

private:
    void reportDistanceChange();
    MRSectionPtr self() const;

    mutable QMutex _identifierLock;
    QString _identifier;
    std::shared_ptr<MRTrack> _track;
    bool _multiuse = false;
    std::int64_t _rating = 0;
    double _accuracy = 1.0;
    QString _comment;
    std::uint64_t _labelColor = DefaultLabelColor;
    double _creationDate = 0;
    double _modificationDate = 0;
    GeoPoint _movingLastPoint = HVZeroGeoPoint;
    std::uint64_t _interactionState = MRSectionInteractionStateIdle;
    std::unique_ptr<QList<MRSectionPtr>> _cachedConnectedSections;
    QString _signature;
    std::size_t _selectedTrackPointIndex = NSNotFound;
    std::shared_ptr<MRWayPoint> _startWayPoint;
    std::shared_ptr<MRWayPoint> _endWayPoint;
};
