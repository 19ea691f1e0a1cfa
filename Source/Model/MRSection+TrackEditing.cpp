// Drawing, closing, re-tracking, reversing and joining a section's track. Every edit builds a new
// point array and hands it to the track with setTrackPointsNoCopy, so points are cloned only
// where an operation says so; edits that change how the track meets the way points end with a
// consistency check.

#include "MRModelShared.h"
#include "MRSection.h"
#include "MRSequence.h"

#include "BezierPath+HVKitAdditions.h"
#include "HVDebug.h"
#include "Object+MRVAdditions.h"
#include "Value+HVKitAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/InvalidArgumentException.h"

#include <algorithm>

namespace {

// Beyond this many metres the open end of a track grows by a point instead of being dragged.
constexpr double ExtendDistance = 10.0;
// A loop at most this long (metres) is degenerate.
constexpr double CollapseDistance = 50.0;
// Screen units within which the drawn line may leave out points.
constexpr double DrawingAccuracy = 0.5;
// How near the track (metres) a position must be for a point to be inserted there.
constexpr double InsertHitAccuracy = 10.0;

using MRModelShared::TrackPointsKey;

// An assertion with its own description, reported with the operation and file.
#define MRTrackEditingFailure(description) hvdebug::fail(HV_CHECK_SITE(true), (description))

// The distances along the track that points keep are a cache the track fills from its first
// point on and trusts while its points keep them. Once points are reordered, moved, dropped or
// brought in with the distances of another track, those values measure the wrong legs (a
// reversed track would count its legs from the far end), so an edit drops them before it hands
// the new array over and the track measures afresh.
void dropStoredDistances(const MRTrack::TrackPoints &points)
{
    for (const auto &point : points) {
        if (point && !point->isImmutable())
            point->setDistance(MRTrackPoint::NoDistance);
    }
}

} // namespace

MRSectionPtr MRSection::sectionWithSequence(const std::shared_ptr<MRSequence> &sequence)
{
    if (!HVAssertNotNil(sequence))
        return nullptr;
    return sequence->asSection();
}

// ---- Lookup ----

bool MRSection::shouldCollapse() const
{
    if (!_startWayPoint || _startWayPoint != _endWayPoint)
        return false;
    return trackPointCount() == 2 || distance() <= CollapseDistance;
}

bool MRSection::canRemoveSelectedTrackPoint()
{
    return selectedTrackPointIndex() != NSNotFound && trackPointCount() > 2;
}

bool MRSection::isWayPointAtOrigin(const MRWayPoint *wayPoint) const
{
    HVAssert(wayPoint && (wayPoint == _startWayPoint.get() || wayPoint == _endWayPoint.get()));
    return wayPoint == _startWayPoint.get();
}

QPainterPath MRSection::bezierPathWithCalibration(const GeoRect &calibration) const
{
    if (trackPointCount() == 0 || (HVIsZeroGeoPoint(calibration.botLeft) && HVIsZeroGeoPoint(calibration.topRight)))
        return {};
    QList<CGPoint> screenPoints = _track->screenPointsWithCalibration(calibration);
    // While the end is dragged the line bends at the anchor, where the end was fixed.
    if (!HVIsZeroGeoPoint(_movingLastPoint) && !screenPoints.isEmpty()) {
        const CGPoint dragged = screenPoints.takeLast();
        screenPoints.append(CGPoint{_movingLastPoint.x, _movingLastPoint.y});
        screenPoints.append(dragged);
    }
    QVariantList boxed;
    boxed.reserve(screenPoints.size());
    for (const CGPoint &point : std::as_const(screenPoints))
        boxed.append(HVKitAdditions::valueWithCGPoint(point));
    const QVariantList thinned = GeoUtils::compressPoints(boxed, DrawingAccuracy);
    if (thinned.isEmpty())
        return {};
    return HVKitAdditions::bezierPathWithPoints(thinned);
}

bool MRSection::canExtendFromPoint(const GeoPoint &a, const GeoPoint &b) const
{
    if (!validScaleFactor())
        MRTrackEditingFailure(QStringLiteral("cannot check canLineToPoint with invalid scaleFactor"));
    if (!HVIsValidGeoPoint(a) || !HVIsValidGeoPoint(b))
        return false;
    const double distance = GeoUtils::distanceBetweenGeoPoint(a, b);
    // Projected coordinates measure in the track's own units.
    if (HVIsValidWGSGeoPoint(a) && HVIsValidWGSGeoPoint(b))
        return distance > ExtendDistance;
    return distance * scale() > ExtendDistance;
}

// ---- Drawing and closing an open section ----

void MRSection::moveToGeoPoint(const GeoPoint &geoPoint)
{
    setTrackPoints({MRTrackPoint::trackPointWithGeoPosition(geoPoint)});
}

void MRSection::lineToGeoPoint(const GeoPoint &geoPoint)
{
    if (!HVIsValidGeoPoint(geoPoint))
        return;
    const std::shared_ptr<MRTrackPoint> last = lastTrackPoint();
    if (!last || !HVIsValidGeoPoint(last->geoPosition()))
        MRTrackEditingFailure(QStringLiteral("invalid zero trackpoint"));
    const bool far = canExtendFromPoint(last->geoPosition(), geoPoint);
    // A single start point waits until the pointer has moved away from it.
    if (!far && segmentCount() == 0)
        return;

    MRTrack::TrackPoints points = trackPoints();
    const GeoPoint anchor = _movingLastPoint;
    const bool anchored = HVIsValidGeoPoint(anchor);
    const bool farFromAnchor = anchored && canExtendFromPoint(anchor, geoPoint) && segmentCount() > 0;
    if (far || farFromAnchor) {
        // The dragged point goes back to where it was fixed before a new point is added.
        if (farFromAnchor)
            last->setGeoPosition(anchor);
        points.append(MRTrackPoint::trackPointWithGeoPosition(geoPoint));
        _movingLastPoint = HVZeroGeoPoint;
    } else {
        if (!anchored)
            _movingLastPoint = last->geoPosition();
        last->setGeoPosition(geoPoint);
    }
    dropStoredDistances(points);
    setTrackPointsNoCopy(points);
    HVAssert(validateForConsistencyWithError(nullptr));
}

void MRSection::appendTrackPoint(const std::shared_ptr<MRTrackPoint> &trackPoint)
{
    HVAssertNil(_endWayPoint);
    MRTrack::TrackPoints points = trackPoints();
    points.append(trackPoint);
    dropStoredDistances(points);
    setTrackPointsNoCopy(points);
}

void MRSection::appendTrackPoints(const MRTrack::TrackPoints &trackPoints)
{
    appendTrackPoints(trackPoints, NSMakeRange(0, std::size_t(trackPoints.size())));
}

void MRSection::appendTrackPoints(const MRTrack::TrackPoints &trackPoints, NSRange range)
{
    if (range.length == 0)
        return;
    const MRTrack::TrackPoints present = this->trackPoints();
    const auto first = trackPoints.cbegin() + qsizetype(range.location);
    const auto end = first + qsizetype(range.length);
    // The joint is kept once, as the first new point.
    const bool joint = !present.isEmpty() && present.last()->isEqualToTrackPoint(first->get());
    MRTrack::TrackPoints points;
    points.reserve(present.size() - (joint ? 1 : 0) + qsizetype(range.length));
    for (auto point = present.cbegin(); point != present.cend() - (joint ? 1 : 0); ++point)
        points.append(MRTrackPoint::trackPointWithCoordinateFromTrackPoint(point->get()));
    for (auto point = first; point != end; ++point)
        points.append(MRTrackPoint::trackPointWithCoordinateFromTrackPoint(point->get()));
    setTrackPointsNoCopy(points);
}

void MRSection::appendCoordinateCopies(const MRTrack::CoordinateBlock &block, NSRange range)
{
    if (range.length == 0)
        return;
    const MRTrack::TrackPoints present = this->trackPoints();
    // The joint is kept once, as the first new point; as appendTrackPoints() decides it.
    const auto first = MRTrackPoint::trackPointWithGeoPosition(block.at(range.location));
    const bool joint = !present.isEmpty() && present.last()->isEqualToTrackPoint(first.get());
    const qsizetype kept = present.size() - (joint ? 1 : 0);
    // A block carries one leading position at most; a longer track takes objects at once.
    if (kept > 1) {
        MRTrack::TrackPoints points;
        points.reserve(kept + qsizetype(range.length));
        for (qsizetype i = 0; i < kept; ++i)
            points.append(MRTrackPoint::trackPointWithCoordinateFromTrackPoint(present.at(i).get()));
        for (std::size_t i = range.location; i < NSMaxRange(range); ++i)
            points.append(MRTrackPoint::trackPointWithGeoPosition(block.at(i)));
        setTrackPointsNoCopy(points);
        return;
    }
    std::optional<GeoPoint> leading;
    if (kept == 1)
        leading = present.first()->geoPosition();
    willChangeValueForKey(QStringLiteral("trackPoints"));
    HVAssertNotNil(_track);
    _track->setCoordinateCopies(leading, block, range);
    _track->updateOwner();
    touchModificationDate();
    didChangeValueForKey(QStringLiteral("trackPoints"));
}

void MRSection::removeLastTrackPoint()
{
    HVAssertNil(_endWayPoint);
    if (trackPointCount() < 2)
        return;
    MRTrack::TrackPoints points = trackPoints();
    points.removeLast();
    setTrackPointsNoCopy(points);
}

std::shared_ptr<MRWayPoint> MRSection::closeTrack()
{
    if (!_startWayPoint)
        MRTrackEditingFailure(QStringLiteral("closeTrack: can't close with no start-waypoint"));
    if (_endWayPoint)
        MRTrackEditingFailure(QStringLiteral("closeTrack: can't close with existing end-waypoint"));
    if (segmentCount() == 0)
        MRTrackEditingFailure(QStringLiteral("closeTrack: can't close an empty track"));
    if (!validScaleFactor())
        MRTrackEditingFailure(QStringLiteral("closeTrack: invalid scale factor"));
    const std::shared_ptr<MRTrackPoint> last = lastTrackPoint();
    // A track drawn back to its start closes as a loop at the start way point itself.
    const std::shared_ptr<MRWayPoint> end =
        _startWayPoint->isEqualToTrackPoint(last.get()) ? _startWayPoint : MRWayPoint::wayPointWithTrackPoint(last.get());
    setEndWayPoint(end);
    flushCaches(true);
    HVAssert(validateForConsistencyWithError(nullptr));
    return end;
}

void MRSection::trackToWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!validScaleFactor())
        MRTrackEditingFailure(QStringLiteral("trackToWayPoint: with no scale factor set"));
    if (!wayPoint)
        MRTrackEditingFailure(QStringLiteral("trackToWayPoint: can't track to NULL wayPoint"));
    if (_endWayPoint)
        MRTrackEditingFailure(QStringLiteral("trackToWayPoint: can't track with existing end-waypoint"));
    if (wayPoint == _startWayPoint && segmentCount() == 0) {
        throw platform::InvalidArgumentException(
            QStringLiteral("%1 line to section start will lead to a zero length section").arg(QStringLiteral("trackToWayPoint:")));
    }
    if (_track && _track->canEndSharedCoordinates() && _track->count() > 0) {
        // A split piece viewing its coordinates in a shared block keeps doing so: making its
        // points here would only have them compacted again when the piece leaves the network.
        const auto last = MRTrackPoint::trackPointWithGeoPosition(_track->geoPositionAtIndex(_track->count() - 1));
        willChangeValueForKey(QStringLiteral("trackPoints"));
        _track->endSharedCoordinates(last->isEqualToTrackPoint(wayPoint.get()) ? std::nullopt
                                                                                : std::optional<GeoPoint>(wayPoint->geoPosition()));
        _track->updateOwner();
        touchModificationDate();
        didChangeValueForKey(QStringLiteral("trackPoints"));
    } else {
        MRTrack::TrackPoints points = trackPoints();
        if (points.isEmpty() || !points.last()->isEqualToTrackPoint(wayPoint.get()))
            points.append(MRTrackPoint::trackPointWithGeoPosition(wayPoint->geoPosition()));
        dropStoredDistances(points);
        setTrackPointsNoCopy(points);
    }
    setEndWayPoint(wayPoint);
    HVAssert(validateForConsistencyWithError(nullptr));
}

// ---- Editing points of a section ----

void MRSection::setLocation(const GeoPoint &geoPoint, std::size_t index)
{
    HVAssert(_startWayPoint && _endWayPoint);
    const std::shared_ptr<MRTrackPoint> point = trackPointAtIndex(index);
    HVAssertNotNil(point);
    willChangeValueForKey(TrackPointsKey);
    point->setGeoPosition(geoPoint);
    dropStoredDistances(trackPoints());
    if (index == 0)
        _startWayPoint->setGeoPosition(geoPoint);
    if (index == indexOfLastTrackPoint())
        _endWayPoint->setGeoPosition(geoPoint);
    didChangeValueForKey(TrackPointsKey);
}

void MRSection::removeTrackPointAtIndex(std::size_t index)
{
    // Callers pass indexes of the track; another one is the array's range failure, never a
    // removal somewhere else.
    if (index >= trackPointCount()) {
        throw platform::Exception(QStringLiteral("NSRangeException"),
                                  QStringLiteral("removeTrackPointAtIndex: index %1 beyond bounds [0 .. %2]")
                                      .arg(index)
                                      .arg(qint64(trackPointCount()) - 1));
    }
    MRTrack::TrackPoints points = trackPoints();
    points.removeAt(qsizetype(index));
    dropStoredDistances(points);
    setTrackPointsNoCopy(points);
}

void MRSection::removeSelectedTrackPoint()
{
    if (!canRemoveSelectedTrackPoint())
        return;
    willChangeValueForKey(TrackPointsKey);
    MRTrack::TrackPoints points = trackPoints();
    points.removeAt(qsizetype(selectedTrackPointIndex()));
    setTrackPoints(points);
    didChangeValueForKey(TrackPointsKey);
}

std::shared_ptr<MRTrackPoint> MRSection::insertTrackPointAtGeoPoint(const GeoPoint &geoPoint)
{
    if (!HVIsValidGeoPoint(geoPoint))
        return nullptr;
    const GeoRange hit = hitRangeForGeoPoint(geoPoint, InsertHitAccuracy);
    if (HVIsEmptyGeoRange(hit))
        return nullptr;
    if (hit.edge != NSNotFound)
        return trackPointAtIndex(hit.edge);

    const auto inserted = MRTrackPoint::trackPointWithGeoPosition(hit.geoLocation);
    const MRTrack::TrackPoints old = trackPoints();
    MRTrack::TrackPoints points = old;
    points.insert(qsizetype(hit.segment), inserted);
    willChangeValueForKey(TrackPointsKey);
    dropStoredDistances(points);
    setTrackPointsNoCopy(points);
    didChangeValueForKey(TrackPointsKey);
    // Observers that compare the arrays get the old one once more.
    MRVAdditions::triggerChangeValueForKey(this, TrackPointsKey, platform::toVariant(old));
    return inserted;
}

bool MRSection::compressForDuplicates()
{
    if (trackPointCount() <= 2 || indexOfLastTrackPoint() == 0)
        return false;
    MRTrack::TrackPoints points = trackPoints();
    bool removed = false;
    qsizetype i = 1;
    while (i < points.size()) {
        if (!points.at(i)->isEqualToTrackPoint(points.at(i - 1).get())) {
            ++i;
            continue;
        }
        // The last point sits at the end way point: its predecessor gives way instead.
        points.removeAt(i == points.size() - 1 ? i - 1 : i);
        removed = true;
    }
    if (removed) {
        dropStoredDistances(points);
        setTrackPointsNoCopy(points);
    }
    return removed;
}

void MRSection::updateTrackEdges()
{
    updateTrackForWayPoint(_startWayPoint);
    updateTrackForWayPoint(_endWayPoint);
}

// ---- Direction, way points and chaining ----

void MRSection::appendSection(const MRSectionPtr &section)
{
    if (!section)
        MRTrackEditingFailure(QStringLiteral("invalid NULL section to append"));
    if (_endWayPoint != section->startWayPoint())
        section->reverse();
    if (_endWayPoint != section->startWayPoint())
        MRTrackEditingFailure(QStringLiteral("invalid direction of sections to append"));
    // Reopen at the joint, follow the other's inner points and close at its end.
    setEndWayPoint(nullptr);
    const MRTrack::TrackPoints inner = section->trackPoints();
    for (qsizetype i = 1; i + 1 < inner.size(); ++i)
        lineToGeoPoint(inner.at(i)->geoPosition());
    trackToWayPoint(section->endWayPoint());
}

void MRSection::reverse()
{
    const std::size_t selected = selectedTrackPointIndex();
    const std::size_t last = indexOfLastTrackPoint();
    MRTrack::TrackPoints points = trackPoints();
    std::reverse(points.begin(), points.end());
    dropStoredDistances(points);
    setTrackPointsNoCopy(points);
    // The ends change places as they are: the reversed track already meets them.
    const std::shared_ptr<MRWayPoint> start = _startWayPoint;
    changeValueForKey("startWayPoint", _startWayPoint, _endWayPoint);
    changeValueForKey("endWayPoint", _endWayPoint, start);
    if (selected != NSNotFound)
        setSelectedTrackPointIndex(last - selected);
}

void MRSection::reverseWithOrigin(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!isWayPointAtOrigin(wayPoint.get()))
        reverse();
}

void MRSection::exchangeWayPoint(const std::shared_ptr<MRWayPoint> &oldWayPoint,
                                 const std::shared_ptr<MRWayPoint> &wayPoint)
{
    HVAssertNotNil(oldWayPoint);
    HVAssertNotNil(wayPoint);
    HVAssert(containsWayPoint(oldWayPoint.get()));
    if (oldWayPoint == wayPoint)
        return;
    if (_startWayPoint == oldWayPoint)
        setStartWayPoint(wayPoint);
    if (_endWayPoint == oldWayPoint)
        setEndWayPoint(wayPoint);
}

bool MRSection::exchangeWayPointNear(const GeoPoint &geoPoint, const std::shared_ptr<MRWayPoint> &wayPoint,
                                     double accuracy)
{
    bool exchanged = false;
    if (_startWayPoint && _startWayPoint != wayPoint && _startWayPoint->distanceToGeoPoint(geoPoint) < accuracy) {
        exchangeWayPoint(_startWayPoint, wayPoint);
        exchanged = true;
    }
    // The end as the first step left it (a loop has changed both ends already).
    if (_endWayPoint && _endWayPoint != wayPoint && _endWayPoint->distanceToGeoPoint(geoPoint) < accuracy) {
        exchangeWayPoint(_endWayPoint, wayPoint);
        exchanged = true;
    }
    return exchanged;
}

MRSectionPtr MRSection::joinAtWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, const MRSectionPtr &section) const
{
    HVAssertNotNil(wayPoint);
    HVAssertNotNil(section);
    if (!containsWayPoint(wayPoint.get()) || !section->containsWayPoint(wayPoint.get())) {
        throw platform::InvalidArgumentException(QStringLiteral("%1 cannot join section %2 and %3, at %4")
                                                     .arg(QStringLiteral("joinAtWayPoint:withSection:"), shortDescription(),
                                                          section->shortDescription(), wayPoint->description()));
    }
    const auto sequence = MRSequence::sequenceWithStart(opositeWayPoint(wayPoint), {self(), section});
    const MRSectionPtr joined = sectionWithSequence(sequence);
    joined->copyPropertiesFromSection(*this, true);
    return joined;
}
