// How a section lies relative to a point: distances on the screen and on the earth, hit tests and
// hit ranges, and the angles at its ends and between its legs. Nothing here changes the section.

#include "MRSection.h"

#include "HVGeoReach.h"
#include "MRSectionChecks.h"

#include "HVDebug.h"
#include "HVShape.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double NoDistance = HVCGPointNotFoundMarker;
// Screen units within which a click hits the section or one of its points.
constexpr double ScreenHitDistance = 10.0;

bool isNoDistance(double distance)
{
    return std::fabs(distance - NoDistance) < HVCGPointMarkerTolerance;
}

} // namespace

GeoPoint MRSection::geoPositionForTrackPointFollowingWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                                                              std::size_t index) const
{
    HVAssertNotNil(wayPoint);
    HVAssert(wayPoint == _startWayPoint || wayPoint == _endWayPoint);
    const std::size_t count = trackPointCount();
    if (index >= count)
        return HVZeroGeoPoint;
    // A loop is counted from its start.
    const std::size_t position = wayPoint == _startWayPoint ? index : indexOfLastTrackPoint() - index;
    return _track->geoPositionAtIndex(position);
}

double MRSection::distanceToScreenPoint(CGPoint screenPoint, const GeoRect &calibration) const
{
    if (trackPointCount() < 2)
        return NoDistance;
    const MRTrack::TrackPoints &points = _track->primitiveTrackPoints();
    double result = NoDistance;
    CGPoint previous = points.first()->screenPositionWithCalibration(calibration);
    for (qsizetype i = 1; i < points.size(); ++i) {
        const CGPoint current = points.at(i)->screenPositionWithCalibration(calibration);
        result = std::min(result, GeoUtils::distanceFromPoint(screenPoint, previous, current));
        previous = current;
    }
    return result;
}

namespace {

// Metres from the position to the nearest point or segment of positions within the range, which
// holds at least two. The great-circle distance of the point nearest in the plane of degrees is
// one of the candidates; a segment or point that lies out of its reach cannot be nearer and is
// not measured. The minimum is the same as over every candidate. The index of the point that ends
// the nearest candidate (the point or the segment before it) goes to nearestEnd when asked for.
template<typename PositionAt>
double accurateDistanceAmongPositions(const GeoPoint &geoPoint, NSRange range, PositionAt positionAt,
                                      std::size_t *nearestEnd = nullptr)
{
    std::size_t nearest = NSNotFound;
    double nearestPlanar = NoDistance;
    for (std::size_t i = range.location + 1; i < NSMaxRange(range); ++i) {
        const double planar = GeoUtils::sketchyDistanceBetweenGeoPoint(positionAt(i), geoPoint);
        if (nearest == NSNotFound || planar < nearestPlanar) {
            nearest = i;
            nearestPlanar = planar;
        }
    }
    // A range of one point has no segment.
    if (nearest == NSNotFound)
        return NoDistance;
    double maximumLatitude = std::fabs(geoPoint.lat);
    for (std::size_t i = range.location; i < NSMaxRange(range); ++i)
        maximumLatitude = std::max(maximumLatitude, std::fabs(positionAt(i).lat));
    const double seed = GeoUtils::distanceBetweenGeoPoint(geoPoint, positionAt(nearest));
    const HVGeoReach reach(geoPoint, seed, maximumLatitude);
    double result = NoDistance;
    std::size_t resultEnd = nearest;
    const auto take = [&](double candidate, std::size_t end) {
        if (candidate < result) {
            result = candidate;
            resultEnd = end;
        }
    };
    for (std::size_t i = range.location + 1; i < NSMaxRange(range); ++i) {
        const GeoPoint a = positionAt(i - 1);
        const GeoPoint b = positionAt(i);
        if (!reach.excludesBox(std::min(a.lon, b.lon), std::min(a.lat, b.lat), std::max(a.lon, b.lon),
                               std::max(a.lat, b.lat)))
            take(GeoUtils::distanceFromGeoPoint(geoPoint, a, b), i);
        if (i == nearest || !reach.excludes(b))
            take(GeoUtils::distanceBetweenGeoPoint(geoPoint, b), i);
    }
    if (nearestEnd)
        *nearestEnd = resultEnd;
    return result;
}

} // namespace

double MRSection::accurateDistanceToGeoPoint(const GeoPoint &geoPoint, NSRange range) const
{
    if (range.length == 0 || trackPointCount() < 2)
        return NoDistance;
    // A range beyond the track raises the range failure, as reading its points would.
    if (NSMaxRange(range) > trackPointCount())
        trackPointAtIndex(NSMaxRange(range) - 1);
    const MRTrack &track = *_track;
    return accurateDistanceAmongPositions(geoPoint, range, [&track](std::size_t i) { return track.geoPositionAtIndex(i); });
}

double MRSection::fastDistanceToGeoPoint(const GeoPoint &geoPoint, NSRange range) const
{
    if (range.length == 0 || trackPointCount() < 2)
        return NoDistance;
    // Planar squared degrees order candidates cheaply; great-circle metres are computed only for
    // a candidate that is at least as near as every one before it.
    double result = NoDistance;
    double segmentMinimum = NoDistance;
    double pointMinimum = NoDistance;
    for (std::size_t i = range.location + 1; i < NSMaxRange(range); ++i) {
        const GeoPoint a = trackPointPositionAtIndex(i - 1);
        const GeoPoint b = trackPointPositionAtIndex(i);
        const double segment = GeoUtils::sketchyDistanceFromGeoPoint(geoPoint, a, b);
        const double point = GeoUtils::sketchyDistanceBetweenGeoPoint(b, geoPoint);
        if (segment <= segmentMinimum) {
            result = std::min(result, GeoUtils::distanceFromGeoPoint(geoPoint, a, b));
            segmentMinimum = segment;
        }
        if (point <= pointMinimum) {
            result = std::min(result, GeoUtils::distanceBetweenGeoPoint(geoPoint, b));
            pointMinimum = point;
        }
    }
    return result;
}

double MRSection::distanceToGeoPoint(const GeoPoint &geoPoint) const
{
    return accurateDistanceToGeoPoint(geoPoint, HVMakeRangeWithAbsolute(0, indexOfLastTrackPoint()));
}

CGPoint MRSection::hitByScreenPoint(CGPoint screenPoint, const GeoRect &calibration) const
{
    if (trackPointCount() < 2)
        return HVNotFoundPoint;
    const MRTrack::TrackPoints &points = _track->primitiveTrackPoints();
    const qsizetype last = points.size() - 1;
    double best = NoDistance;
    CGPoint result = HVNotFoundPoint;
    CGPoint previous = points.first()->screenPositionWithCalibration(calibration);
    for (qsizetype i = 1; i <= last; ++i) {
        // The last leg of a section still being drawn follows the mouse: it cannot be clicked.
        if (!_endWayPoint && i == last)
            break;
        const CGPoint current = points.at(i)->screenPositionWithCalibration(calibration);
        const double pointDistance = HVCGPointDistanceToPoint(screenPoint, current);
        if (pointDistance < ScreenHitDistance && pointDistance < best) {
            result = current;
            best = pointDistance;
        } else {
            const double lineDistance = GeoUtils::distanceFromPoint(screenPoint, previous, current);
            if (lineDistance < ScreenHitDistance && lineDistance < best) {
                const CGPoint foot = GeoUtils::point(screenPoint, previous, current);
                if (foot != HVNotFoundPoint) {
                    result = foot;
                    best = lineDistance;
                }
            }
        }
        previous = current;
    }
    return result;
}

std::size_t MRSection::indexOfTrackPointNearScreenPoint(CGPoint screenPoint, const GeoRect &calibration) const
{
    constexpr double reach = ScreenHitDistance * ScreenHitDistance;
    std::size_t result = NSNotFound;
    double best = reach;
    const std::size_t count = trackPointCount();
    const MRTrack::TrackPoints &points = _track->primitiveTrackPoints();
    for (std::size_t i = 0; i < count; ++i) {
        const CGPoint position = points.at(qsizetype(i))->screenPositionWithCalibration(calibration);
        const double distance = HVCGPointSquareDistanceToPoint(screenPoint, position);
        if (distance < best) {
            best = distance;
            result = i;
        }
    }
    return result;
}

std::size_t MRSection::indexOfTrackPointWithMaxDistanceToSection(const MRSection *other) const
{
    HVAssertNotNil(other);
    MRSectionEnsure(this != other, "self != other");
    std::size_t result = NSNotFound;
    double best = 0;
    const std::size_t count = trackPointCount();
    // Every point is measured against the whole other track: its positions are read once here
    // instead of three times per point. The measure is distanceToGeoPoint's.
    std::vector<GeoPoint> otherPositions;
    if (other->trackPointCount() >= 2) {
        otherPositions.reserve(other->trackPointCount());
        const MRTrack &otherTrack = *other->track();
        for (std::size_t k = 0; k < other->trackPointCount(); ++k)
            otherPositions.push_back(otherTrack.geoPositionAtIndex(k));
    }
    const NSRange otherRange = NSMakeRange(0, otherPositions.size());
    const auto otherPositionAt = [&otherPositions](std::size_t k) -> const GeoPoint & { return otherPositions[k]; };
    // The point's distance is the least over the other track's candidates, so the distance to any
    // one of them bounds it from above: a point whose bound is no farther than the best so far
    // cannot be the answer and is not measured in full. Neighbouring points lie near the same
    // part of the other track, so the candidate nearest to the last point measured serves.
    std::size_t nearestEnd = 1;
    const auto boundAt = [&otherPositions](const GeoPoint &position, std::size_t end) {
        const GeoPoint &a = otherPositions[end - 1];
        const GeoPoint &b = otherPositions[end];
        if (!HVIsValidWGSGeoPoint(position) || !HVIsValidWGSGeoPoint(a) || !HVIsValidWGSGeoPoint(b))
            return NoDistance;
        return std::min(GeoUtils::distanceFromGeoPoint(position, a, b), GeoUtils::distanceBetweenGeoPoint(position, b));
    };
    for (std::size_t i = 0; i < count; ++i) {
        const GeoPoint position = _track->geoPositionAtIndex(i);
        if (result != NSNotFound && !otherPositions.empty()) {
            const double bound = boundAt(position, nearestEnd);
            if (bound >= 0 && bound <= best)
                continue;
        }
        const double distance = otherPositions.empty()
                                    ? NoDistance
                                    : accurateDistanceAmongPositions(position, otherRange, otherPositionAt, &nearestEnd);
        if (distance > best && !isNoDistance(distance)) {
            best = distance;
            result = i;
        }
    }
    return result;
}

std::size_t MRSection::indexOfTrackPointWithMaxDistanceToWayPoint(const MRWayPoint *wayPoint) const
{
    HVAssertNotNil(wayPoint);
    std::size_t result = NSNotFound;
    double best = 0;
    const std::size_t count = trackPointCount();
    for (std::size_t i = 0; i < count; ++i) {
        const double distance = trackPointAtIndex(i)->distanceTo(wayPoint);
        if (distance > best && !isNoDistance(distance)) {
            best = distance;
            result = i;
        }
    }
    return result;
}

double MRSection::arcToBaseVectorFromWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint) const
{
    const GeoPoint next = geoPositionForTrackPointFollowingWayPoint(wayPoint, 1);
    return GeoUtils::angleToBaseBetweenGeoPoint(wayPoint->geoPosition(), next);
}

double MRSection::arcToSection(const MRSection *other) const
{
    if (other == this || buildsCircleWithSection(other) || buildsLoop() || (other && other->buildsLoop()))
        return 360;
    const auto junction = other ? wayPointOnEdgeToSection(other) : nullptr;
    if (!junction) {
        hvdebug::fail(HV_CHECK_SITE(true),
                      QStringLiteral("no junction between sections: %1 and %2")
                          .arg(shortDescription(), other ? other->shortDescription() : QStringLiteral("(null)")));
        return 360;
    }
    const GeoPoint own = geoPositionForTrackPointFollowingWayPoint(junction, 1);
    const GeoPoint others = other->geoPositionForTrackPointFollowingWayPoint(junction, 1);
    return GeoUtils::angleBetweenVectorsFromGeoPoint(junction->geoPosition(), own, others);
}

double MRSection::arcForTrackPointAtIndex(std::size_t index) const
{
    if (!(index > 0 && index < indexOfLastTrackPoint()))
        hvdebug::fail(HV_CHECK_SITE(true), "invalid index for arc");
    // The angle is measured at the preceding point, so a straight run in travel order gives 180.
    const double angle = GeoUtils::angleBetweenVectorsFromGeoPoint(trackPointPositionAtIndex(index - 1),
                                                                   trackPointPositionAtIndex(index),
                                                                   trackPointPositionAtIndex(index + 1));
    return std::fabs(angle - 180);
}

GeoRange MRSection::hitRangeForTrackPointAtIndex(std::size_t index, double accuracy) const
{
    MRSectionEnsure(valid(), "[self valid]");
    MRSectionEnsure(NSLocationInRange(index, allTrackPointsRange()),
                    "NSLocationInRange(index, [self allTrackPointsRange])");
    const std::size_t last = indexOfLastTrackPoint();
    std::size_t left = index;
    std::size_t right = index;
    std::size_t low = index;
    std::size_t high = index;
    // Both sides grow in turns until neither can; the scans stop before the section's ends.
    for (bool moved = true; moved;) {
        moved = false;
        if (left != 0 && distanceOnPathFromTrackPointAtIndex(left, index) < accuracy) {
            low = left--;
            moved = true;
        }
        if (right < last && distanceOnPathFromTrackPointAtIndex(index, right) < accuracy) {
            high = right++;
            moved = true;
        }
    }
    GeoRange result = HVMakeGeoRangeWithLocationAtIndex(trackPointPositionAtIndex(index), index, true);
    result.range = HVMakeRangeWithAbsolute(low, high);
    return result;
}

GeoRange MRSection::hitRangeForGeoPoint(const GeoPoint &geoPoint, NSRange checkRange, double accuracy) const
{
    MRSectionEnsure(valid(), "[self valid]");
    MRSectionEnsure(NSMaxRange(checkRange) <= trackPointCount(),
                    "HVContainsRange([self allTrackPointsRange], checkRange)");
    if (HVIsZeroGeoPoint(geoPoint))
        return HVZeroGeoRange;
    // The planar threshold in squared degrees; generous, it only spares exact distances.
    const double sketchyAccuracy = 2 * accuracy * accuracy * HVGeoLongitudeDegreesPerMeter;
    const GeoRect bounds = geoBounds();
    // What the reach excludes lies farther than the accuracy for certain: it is passed over
    // without measuring (the planar threshold above lets through everything within kilometres).
    const HVGeoReach reach(geoPoint, accuracy, std::max(std::fabs(bounds.botLeft.lat), std::fabs(bounds.topRight.lat)));
    if (reach.excludesBox(bounds) || GeoUtils::sketchyDistanceFromGeoPoint(geoPoint, bounds) > sketchyAccuracy
        || GeoUtils::distanceFromGeoPoint(geoPoint, bounds) > accuracy)
        return HVZeroGeoRange;

    const MRTrack &track = *_track;
    // A long track is searched run by run: a run whose points, and the point before it, lie out of
    // reach holds neither a point hit nor a segment hit, so it is passed over as a whole.
    const bool byRuns = checkRange.length >= 4 * MRTrack::TrackPointRunLength;
    const auto outOfReach = [&](const MRTrack::TrackPointRunBox &run, bool hasPrevious, const GeoPoint &previous) {
        if (!run.usable)
            return false;
        if (!hasPrevious)
            return reach.excludesBox(run.west, run.south, run.east, run.north);
        if (!(previous.lon >= -180 && previous.lon <= 180 && previous.lat >= -90 && previous.lat <= 90))
            return false;
        return reach.excludesBox(std::min(run.west, previous.lon), std::min(run.south, previous.lat),
                                 std::max(run.east, previous.lon), std::max(run.north, previous.lat));
    };
    GeoRange result = HVZeroGeoRange;
    double best = NoDistance;
    bool started = false;
    GeoPoint previous = HVZeroGeoPoint;
    for (std::size_t i = checkRange.location; i < NSMaxRange(checkRange); ++i) {
        // A group out of reach is passed over as its runs would be, one after the other.
        if (byRuns && i % MRTrack::TrackPointGroupLength == 0 && i + MRTrack::TrackPointGroupLength <= NSMaxRange(checkRange)
            && outOfReach(_track->trackPointGroupBox(i), i > checkRange.location, previous)) {
            if (started)
                break;
            i += MRTrack::TrackPointGroupLength - 1;
            previous = track.geoPositionAtIndex(i);
            continue;
        }
        if (byRuns && i % MRTrack::TrackPointRunLength == 0 && i + MRTrack::TrackPointRunLength <= NSMaxRange(checkRange)
            && outOfReach(_track->trackPointRunBox(i), i > checkRange.location, previous)) {
            // Its first point would end a run of hits.
            if (started)
                break;
            i += MRTrack::TrackPointRunLength - 1;
            previous = track.geoPositionAtIndex(i);
            continue;
        }
        const GeoPoint current = track.geoPositionAtIndex(i);
        bool hit = false;
        if (!reach.excludes(current) && GeoUtils::sketchyDistanceBetweenGeoPoint(current, geoPoint) < sketchyAccuracy) {
            const double distance = GeoUtils::distanceBetweenGeoPoint(current, geoPoint);
            if (distance <= accuracy) {
                hit = true;
                if (distance < best) {
                    result = HVExtendGeoRangeWithLocationAtIndex(result, i, true, current);
                    best = distance;
                } else {
                    result = HVExtendGeoRangeToIndex(result, i);
                }
            }
        }
        // A point within reach of the segment's start is that point's hit, not the segment's.
        // The foot on a segment lies within the box of its ends.
        if (!hit && i > checkRange.location
            && !reach.excludesBox(std::min(previous.lon, current.lon), std::min(previous.lat, current.lat),
                                  std::max(previous.lon, current.lon), std::max(previous.lat, current.lat))
            && GeoUtils::sketchyDistanceFromGeoPoint(geoPoint, previous, current) < sketchyAccuracy) {
            const double distance = GeoUtils::distanceFromGeoPoint(geoPoint, previous, current);
            if (distance <= accuracy && GeoUtils::distanceBetweenGeoPoint(geoPoint, previous) > accuracy) {
                hit = true;
                if (distance < best) {
                    const GeoPoint foot = GeoUtils::nearestGeoPointFrom(geoPoint, previous, current);
                    result = HVExtendGeoRangeWithLocationAtIndex(result, i, false, foot);
                    best = distance;
                } else {
                    result = HVExtendGeoRangeToIndex(result, i);
                }
            }
        }
        if (hit)
            started = true;
        else if (started)
            break;
        previous = current;
    }
    return result;
}

GeoRange MRSection::hitRangeForGeoPoint(const GeoPoint &geoPoint, double accuracy) const
{
    return hitRangeForGeoPoint(geoPoint, allTrackPointsRange(), accuracy);
}

GeoRange MRSection::reversedGeoRange(const GeoRange &geoRange) const
{
    if (HVIsEmptyGeoRange(geoRange))
        return HVZeroGeoRange;
    const std::size_t lastIndex = indexOfLastTrackPoint();
    const std::size_t firstRangeIndex = geoRange.range.location;
    const std::size_t lastRangeIndex = NSMaxRange(geoRange.range) - 1;
    MRSectionEnsure(firstRangeIndex <= lastIndex, "firstRangeIndex <= lastIndex");
    MRSectionEnsure(lastRangeIndex <= lastIndex, "lastRangeIndex <= lastIndex");
    // A segment is named by the point that ends it. Seen from the other end, the same leg ends at
    // the mirror of the point that started it, one index further on: a segment hit moves by one
    // so that it still names the leg it hit (a point hit needs no such shift).
    const std::size_t shift = geoRange.segment != NSNotFound ? 1 : 0;
    GeoRange result = geoRange;
    result.range = HVMakeRangeWithAbsolute(lastIndex - lastRangeIndex + shift, lastIndex - firstRangeIndex + shift);
    const auto mirrored = [this, shift](std::uint64_t index) {
        return index == NSNotFound ? index : segmentCount() - index + shift;
    };
    result.segment = mirrored(geoRange.segment);
    result.edge = mirrored(geoRange.edge);
    return result;
}
