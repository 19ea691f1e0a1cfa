// The geometric operations of the track: positions and indexes along the course, nearest points
// and distances, rectangle tests, compression, comparison within an accuracy, sequence search,
// sub-tracks, joins, copies and the mean of two tracks.

#include "MRTrack.h"

#include "HVCGGeometry.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MRModelShared.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using MRModelShared::Tolerance;
// A point closer than this to a position is "at" it; ends of two tracks closer than this can be
// averaged; a part of a track shorter than this is averaged as one point.
constexpr double NearDistance = 10;
// The adjacency limits of the join options.
constexpr double AdjacentLocationLimit = 100;
constexpr double AdjacentTimeLimit = 120;
// The squared-degree segment lengths are small; scaled up they keep the share arithmetic away
// from the tolerance.
constexpr double SketchyLengthFactor = 1000000;

using TrackPoints = MRTrack::TrackPoints;

// Reports "#ensure failed for <text>" through the raising form when the value is NaN.
#define MR_ENSURE_NOT_NAN(value, text)                                                                   \
    do {                                                                                                 \
        if (std::isnan(value))                                                                           \
            hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for !std::isnan(" text ")");              \
    } while (false)

// "%s <= %s (%ld <= %ld)" through the raising form; answers whether a <= b.
#define MR_ASSERT_INDEX_AT_MOST(a, b, textA, textB)                                                      \
    hvdebug::compareIntegers((a), (b), std::less_equal<long long>(), textA, "<=", textB, HV_CHECK_SITE(true))

// The value between a and b at the fraction.
double interpolate(double a, double b, double fraction)
{
    return a + fraction * (b - a);
}

// Weighted mean of two altitudes where 0 means "no altitude": both present averaged, else the
// present one, else 0.
double meanAltitude(double a, double weightA, double b, double weightB)
{
    if (a != 0 && b != 0)
        return (weightA * a + weightB * b) / (weightA + weightB);
    return a != 0 ? a : b;
}

} // namespace

// ---- Positions and indexes along the course ----

std::size_t MRTrack::geoLocationTrack_indexBeforeCourseDistance(double targetDistance)
{
    MR_ENSURE_NOT_NAN(targetDistance, "targetDistance");
    return indexBeforeCourseDistance(coursePoints(), targetDistance);
}

std::size_t MRTrack::indexBeforeCourseDistance(const CoursePoints &points, double targetDistance)
{
    const std::size_t n = points.count;
    if (targetDistance == 0)
        return 0;
    // Nothing lies before a distance on a track without points.
    if (n == 0)
        return NSNotFound;
    if (targetDistance >= distance())
        return n - 1;

    const double base = points.distanceAt(0);
    NSRange range = HVMakeRangeWithAbsolute(0, n - 1);
    std::size_t index = NSNotFound;
    while (true) {
        index = HVMidIndexForRange(range);
        if (!MR_ASSERT_INDEX_AT_MOST(index, n - 1, "index", "[self.trackPoints count]-1"))
            return NSNotFound;
        double g = points.distanceAt(index);
        if (range.length == 1)
            break;
        g -= base;
        if (targetDistance == g)
            break;
        range = targetDistance > g ? HVRightRangeIncludingIndex(range, index) : HVLeftRangeFromIndex(range, index);
        if (range.length == 0)
            break;
    }
    // Only a consistency check of the stored distances, so it runs while debugging only.
    if (platform::debugEnabled() && index < n - 1) {
        const double next = points.distanceAt(index + 1);
        if (!(next >= targetDistance))
            hvdebug::fail(HV_CHECK_SITE(true), hvdebug::comparisonText("location.distance", ">=", "targetDistance",
                                                                       static_cast<long long>(next),
                                                                       static_cast<long long>(targetDistance)));
    }
    return index;
}

GeoPoint MRTrack::geoPointAtDistance(double distance)
{
    const double length = this->distance();
    if (distance < 0)
        distance = 0;
    if (distance > length)
        distance = length;
    MR_ENSURE_NOT_NAN(distance, "distance");

    // A recording held as values is read without making its points.
    const CoursePoints points = coursePoints();
    // Nothing lies along a track without points.
    if (points.count == 0)
        return HVZeroGeoPoint;
    const std::size_t index = indexBeforeCourseDistance(points, distance);
    if (index == NSNotFound)
        return HVZeroGeoPoint;
    const std::size_t last = points.count - 1;
    if (index == last)
        return points.positionAt(index);
    const std::size_t nextIndex = index + 1;
    if (!MR_ASSERT_INDEX_AT_MOST(nextIndex, last, "nextIndex", "self.count-1"))
        return HVZeroGeoPoint;

    const double d0 = distanceForTrackPointAtIndex(index);
    const double d1 = distanceForTrackPointAtIndex(nextIndex);
    const GeoPoint p = points.positionAt(index);
    const GeoPoint q = points.positionAt(nextIndex);
    if (std::fabs(d1 - d0) < Tolerance)
        return p;

    const double f = (distance - d0) / (d1 - d0);
    GeoPoint result = GeoUtils::geoPointBetweenGeoPoint(p, q, f);
    result.x = interpolate(p.x, q.x, f);
    result.y = interpolate(p.y, q.y, f);
    result.time = interpolate(p.time, q.time, f);
    result.alt = p.alt != 0 && q.alt != 0 ? interpolate(p.alt, q.alt, f) : 0;
    return result;
}

GeoPoint MRTrack::geoPointAtDistancePercent(double percent) const
{
    const TrackPoints points = trackPoints();
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += points.at(i - 1)->sketchyDistanceTo(points.at(i).get()) * SketchyLengthFactor;
    const double target = total * percent;

    double sum = 0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const MRTrackPoint &from = *points.at(i - 1);
        const MRTrackPoint &to = *points.at(i);
        const double c = from.sketchyDistanceTo(&to) * SketchyLengthFactor;
        if (target < sum + c) {
            const double f = std::fabs(c) < Tolerance ? 0 : (target - sum) / c;
            const GeoPoint p = from.geoPosition();
            const GeoPoint q = to.geoPosition();
            GeoPoint result = GeoUtils::geoPointBetweenGeoPoint(p, q, f);
            result.alt = p.alt != 0 && q.alt != 0 ? interpolate(p.alt, q.alt, f) : 0;
            return result;
        }
        sum += c;
    }
    return HVZeroGeoPoint;
}

// ---- Nearest points and distances ----

std::size_t MRTrack::indexOfTrackPointNearGeoPoint(const GeoPoint &geoPoint) const
{
    const TrackPoints points = trackPoints();
    if (HVIsZeroGeoPoint(geoPoint) || points.isEmpty())
        return NSNotFound;
    double best = NoMinimum;
    std::size_t found = NSNotFound;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const double t = points.at(i)->distanceToGeoPoint(geoPoint);
        if (t < best && t < NearDistance) {
            found = std::size_t(i);
            best = t;
        }
        if (best == 0)
            break;
    }
    return found;
}

double MRTrack::distanceToGeoPoint(const GeoPoint &geoPoint) const
{
    const TrackPoints points = trackPoints();
    double best = NoMinimum;
    double bestFast = NoMinimum;
    // The squared-degree distance decides which segments are worth the exact measure.
    for (qsizetype i = 1; i < points.size(); ++i) {
        const GeoPoint from = points.at(i - 1)->geoPosition();
        const GeoPoint to = points.at(i)->geoPosition();
        const double fast = GeoUtils::sketchyDistanceFromGeoPoint(geoPoint, from, to);
        if (fast < bestFast) {
            const double exact = GeoUtils::distanceFromGeoPoint(geoPoint, from, to);
            if (exact < best) {
                best = exact;
                bestFast = fast;
            }
        }
    }
    return best;
}

GeoPoint MRTrack::orthogonalGeoPointForGeoPoint(const GeoPoint &geoPoint) const
{
    const TrackPoints points = trackPoints();
    GeoPoint result = HVZeroGeoPoint;
    double best = NoMinimum;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const GeoPoint foot =
            GeoUtils::nearestGeoPointFrom(geoPoint, points.at(i - 1)->geoPosition(), points.at(i)->geoPosition());
        if (HVIsZeroGeoPoint(foot))
            continue;
        const double e = GeoUtils::distanceBetweenGeoPoint(foot, geoPoint);
        if (e < best) {
            result = foot;
            best = e;
        }
    }
    return result;
}

bool MRTrack::intersectsWithGeoRect(const GeoRect &geoRect)
{
    if (!GeoUtils::intersectsGeoRect(geoBounds(), geoRect))
        return false;
    const TrackPoints points = trackPoints();
    GeoPoint previous = HVZeroGeoPoint;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const GeoPoint p = points.at(i)->geoPosition();
        if (HVIsGeoPointContainedInGeoRect(p, geoRect))
            return true;
        // The segment's bounding rectangle stands for the segment: cheap, and generous near a
        // corner of the rectangle.
        if (i > 0 && GeoUtils::intersectsGeoRect(HVMakeGeoRectWithGeoPoints(previous, p), geoRect))
            return true;
        previous = p;
    }
    return false;
}

QList<CGPoint> MRTrack::screenPointsWithCalibration(const GeoRect &calibration) const
{
    // A recording's route held as values or shared coordinates is drawn without making its points.
    if (holdsPositionsAsValues()) {
        const std::size_t n = count();
        QList<CGPoint> screenPoints;
        screenPoints.reserve(qsizetype(n));
        for (std::size_t i = 0; i < n; ++i)
            screenPoints.append(GeoUtils::transformedScreenPointForGeoPoint(geoPositionAtIndex(i), calibration));
        return screenPoints;
    }
    const TrackPoints points = trackPoints();
    QList<CGPoint> screenPoints;
    screenPoints.reserve(points.size());
    for (const auto &point : points)
        screenPoints.append(GeoUtils::transformedScreenPointForGeoPoint(point->geoPosition(), calibration));
    return screenPoints;
}

// ---- Compression ----

namespace {

std::vector<GeoPoint> positionsOf(const TrackPoints &trackPoints)
{
    std::vector<GeoPoint> positions;
    positions.reserve(std::size_t(trackPoints.size()));
    for (const auto &point : trackPoints)
        positions.push_back(point->geoPosition());
    return positions;
}

// Douglas–Peucker over the positions: the points kept at the epsilon (metres), in order.
TrackPoints douglasPeuckerOfPositions(const TrackPoints &trackPoints, const std::vector<GeoPoint> &positions,
                                      double epsilon)
{
    if (trackPoints.size() <= 2)
        return trackPoints;
    // The farthest point is found in the plane of degrees; whether it stays is decided by its
    // deviation from the chord in metres.
    const std::vector<bool> keep = HVCGPointIndexesCompress(
        positions.size(), [&](std::size_t index) { return CGPoint{positions[index].lon, positions[index].lat}; },
        [&](std::size_t first, std::size_t last, std::size_t farthest, double square) {
            // Every inner point on the chord: the ends suffice.
            if (!(square > 0))
                return false;
            const GeoPoint &p = positions[farthest];
            const CGPoint foot =
                GeoUtils::orthognalCrossingPointFor(CGPoint{p.lon, p.lat}, CGPoint{positions[first].lon, positions[first].lat},
                                                    CGPoint{positions[last].lon, positions[last].lat});
            return GeoUtils::distanceBetweenGeoPoint(p, HVMakeGeoPoint(0, 0, foot.x, foot.y)) > epsilon;
        });

    TrackPoints kept;
    for (qsizetype i = 0; i < trackPoints.size(); ++i) {
        if (keep[std::size_t(i)])
            kept.append(trackPoints.at(i));
    }
    return kept;
}

// For each position, the epsilon (metres) below which Douglas–Peucker keeps it: the ends stay at
// any epsilon; a split point stays while its own deviation and those of all the splits above it
// exceed the epsilon; a point that never splits a stretch never stays. The walk and the deviation
// are those of douglasPeuckerOfPositions, taken all the way down.
std::vector<double> douglasPeuckerThresholdsOfPositions(const std::vector<GeoPoint> &positions)
{
    constexpr double always = std::numeric_limits<double>::infinity();
    std::vector<double> thresholds(positions.size(), -always);
    if (positions.empty())
        return thresholds;
    thresholds.front() = always;
    thresholds.back() = always;
    HVCGPointIndexesCompress(
        positions.size(), [&](std::size_t index) { return CGPoint{positions[index].lon, positions[index].lat}; },
        [&](std::size_t first, std::size_t last, std::size_t farthest, double square) {
            // Every inner point on the chord: the walk stops here at any epsilon.
            if (!(square > 0))
                return false;
            const GeoPoint &p = positions[farthest];
            const CGPoint foot =
                GeoUtils::orthognalCrossingPointFor(CGPoint{p.lon, p.lat}, CGPoint{positions[first].lon, positions[first].lat},
                                                    CGPoint{positions[last].lon, positions[last].lat});
            const double deviation = GeoUtils::distanceBetweenGeoPoint(p, HVMakeGeoPoint(0, 0, foot.x, foot.y));
            // The stretch exists only below the threshold of the split that made it, which is the
            // smaller of its ends' (an end's threshold never lies below its descendants').
            thresholds[farthest] = std::min(deviation, std::min(thresholds[first], thresholds[last]));
            return true;
        });
    return thresholds;
}

} // namespace

TrackPoints MRTrack::douglasPeucker(const TrackPoints &trackPoints, double epsilon)
{
    if (trackPoints.size() <= 2)
        return trackPoints;
    return douglasPeuckerOfPositions(trackPoints, positionsOf(trackPoints), epsilon);
}

std::shared_ptr<MRTrack> MRTrack::compressedTrackWithAccuracy(double accuracy)
{
    if (_cachedCompressedTrack && std::fabs(_cachedCompressedAccuracy - accuracy) < Tolerance)
        return _cachedCompressedTrack;
    auto track = trackWithCopiedTrackPoints(douglasPeucker(trackPoints(), accuracy));
    _cachedCompressedTrack = track;
    _cachedCompressedAccuracy = accuracy;
    return track;
}

std::shared_ptr<MRTrack> MRTrack::compressedTrackWithMaxTrackPointCount(std::size_t maxTrackPointCount)
{
    // The compression always keeps both ends, so a smaller count would never be reached.
    if (!HVEnsureGreaterOrEqual(maxTrackPointCount, 2))
        return nullptr;
    const TrackPoints points = trackPoints();
    // Where the walk splits does not depend on the epsilon, only where it stops does: one walk
    // gives each point the epsilon below which it stays, and each pass of the search is a count
    // over those, keeping exactly the points a new walk at that epsilon would keep.
    const std::vector<double> thresholds = douglasPeuckerThresholdsOfPositions(positionsOf(points));
    std::vector<double> descending = thresholds;
    std::sort(descending.begin(), descending.end(), std::greater<double>());
    const auto keptCount = [&](double epsilon) {
        if (points.size() <= 2)
            return std::size_t(points.size());
        // The points whose threshold lies above the epsilon.
        return std::size_t(std::upper_bound(descending.begin(), descending.end(), epsilon, std::greater<double>())
                           - descending.begin());
    };
    // Bisect the epsilon (metres) down to one metre: the smallest that keeps at most the count.
    double lower = 1;
    double upper = distance();
    // Whether a pass at the upper epsilon kept at most the count.
    bool upperHolds = false;
    double middle = 0;
    while (true) {
        middle = (upper - lower) * 0.5 + lower;
        if (keptCount(middle) > maxTrackPointCount) {
            lower = middle;
            // The length is the upper epsilon only while it covers the course's deviations. A
            // scale below 1, or a workout's stored distance, can make it shorter; then the search
            // closes in on a bound that never holds and would not end: widen the bound instead.
            if (!upperHolds && upper - lower < 1)
                upper = std::max(upper, lower) * 2 + 1;
            continue;
        }
        if (std::fabs(middle - lower) < 1)
            break;
        upper = middle;
        upperHolds = true;
    }
    TrackPoints kept;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (points.size() <= 2 || thresholds[std::size_t(i)] > middle)
            kept.append(points.at(i));
    }
    return trackWithTrackPoints(kept);
}

// ---- Comparison within an accuracy ----

bool MRTrack::isEqualToTrack(MRTrack *other, double accuracy)
{
    if (!HVAssertNotNil(other))
        return false;
    if (count() == 0)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for self.count > 0");
    if (other->count() == 0)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [other count] > 0");
    if (other == this || isEqualToTrack(static_cast<const MRTrack *>(other)))
        return true;
    // Cheap rejections first: bounds, then the ends.
    if (!GeoUtils::intersectsGeoRect(geoBounds(), other->geoBounds()))
        return false;
    const auto first = trackPoints().first();
    const TrackPoints otherPoints = other->trackPoints();
    const double toOtherFirst = first->distanceTo(otherPoints.first().get());
    if (toOtherFirst > accuracy && first->distanceTo(otherPoints.last().get()) > accuracy)
        return false;

    const auto compressed = compressedTrackWithAccuracy(0.5 * accuracy);
    auto otherCompressed = other->compressedTrackWithAccuracy(0.5 * accuracy);
    // Only tracks without a point with coordinates have no compressed copy.
    if (!compressed || !otherCompressed)
        return false;
    // The other track runs the other way.
    if (toOtherFirst > accuracy)
        otherCompressed = otherCompressed->reversedTrack();
    return compressed->equalsTrack(otherCompressed.get(), 0, 1, accuracy);
}

bool MRTrack::equalsTrack(MRTrack *other, double leftFraction, double rightFraction, double accuracy)
{
    const double length = distance();
    if (0.5 * accuracy > length * rightFraction - length * leftFraction)
        return true;
    const double middle = (rightFraction - leftFraction) * 0.5 + leftFraction;
    const GeoPoint p = geoPointAtDistance(length * middle);
    const GeoPoint q = other->geoPointAtDistance(other->distance() * middle);
    if (GeoUtils::sketchyDistanceBetweenGeoPoint(p, q) > 2 * accuracy * accuracy * HVGeoLongitudeDegreesPerMeter)
        return false;
    if (GeoUtils::distanceBetweenGeoPoint(p, q) > accuracy)
        return false;
    return equalsTrack(other, leftFraction, middle, accuracy) && equalsTrack(other, middle, rightFraction, accuracy);
}

// ---- Search of a point sequence ----

NSRange MRTrack::rangeOfTrack(const MRTrack *other, unsigned options, NSRange range) const
{
    if (!other || other->count() > count())
        return HVZeroRange;
    const TrackPoints points = trackPoints();
    const TrackPoints otherPoints = other->trackPoints();
    const std::size_t n = std::size_t(points.size());
    const std::size_t otherCount = std::size_t(otherPoints.size());
    const bool identity = options & IdentityOption;
    const MRTrackPoint *otherFirst = otherPoints.isEmpty() ? nullptr : otherPoints.first().get();
    const std::size_t searchEnd = range.location + range.length;

    std::size_t next = range.location;
    std::size_t found = range.location;
    while (next < n) {
        found = indexOfTrackPoint(otherFirst, options, NSMakeRange(next, n - next));
        if (found == NSNotFound || ((options & AnchoredOption) && found != 0) || found > searchEnd)
            return HVZeroRange;
        next = found;
        bool matched = true;
        for (std::size_t i = 0; i < otherCount; ++i) {
            const MRTrackPoint *mine = points.at(qsizetype(next)).get();
            const MRTrackPoint *theirs = otherPoints.at(qsizetype(i)).get();
            if (!(identity ? mine == theirs : mine->isEqualToTrackPoint(theirs))) {
                next = found + 1;
                matched = false;
                break;
            }
            // The end of this track ends the comparison as a match of the compared part.
            if (++next == n)
                break;
        }
        if (searchEnd < next)
            return HVZeroRange;
        if (matched)
            break;
    }
    if (!(found < n) || !(next <= n))
        hvdebug::fail(HV_CHECK_SITE(true), "invalid result");
    return NSMakeRange(found, next - found);
}

NSRange MRTrack::rangeOfTrack(const MRTrack *other, unsigned options) const
{
    return rangeOfTrack(other, options, NSMakeRange(0, count()));
}

// ---- Sub-tracks ----

std::shared_ptr<MRTrack> MRTrack::subTrackFromStartTime(double startTime, double duration) const
{
    HVAssert(duration >= .0);
    const double endTime = startTime + duration;
    TrackPoints kept;
    for (const auto &point : trackPoints()) {
        const double t = point->time();
        if (t >= startTime && t <= endTime)
            kept.append(point);
    }
    if (kept.isEmpty())
        return nullptr;
    return trackWithTrackPoints(kept);
}

std::shared_ptr<MRTrack> MRTrack::subTrackFromDistance(double startDistance, double endDistance)
{
    HVAssert(startDistance < endDistance);
    const std::size_t startIndex = indexOfTrackPointBeforeDistance(startDistance);
    const std::size_t endIndex = indexOfTrackPointBeforeDistance(endDistance);
    const GeoPoint start = geoPointAtDistance(startDistance);
    const GeoPoint end = geoPointAtDistance(endDistance);

    const TrackPoints points = trackPoints();
    TrackPoints newPoints;
    newPoints.append(MRTrackPoint::trackPointWithGeoPosition(start));
    if (startIndex != NSNotFound && endIndex != NSNotFound) {
        for (std::size_t i = startIndex + 1; i <= endIndex; ++i)
            newPoints.append(MRTrackPoint::trackPointWithGeoPosition(points.at(qsizetype(i))->geoPosition()));
    }
    newPoints.append(MRTrackPoint::trackPointWithGeoPosition(end));
    // The points in between keep the receiver's stored distances. Without distances of their own
    // the new ends would be measured against those as if they were course distances of the cut
    // (a cut from 5 to 25 metres would measure 25); with the receiver's distances at their places
    // the cut measures endDistance − startDistance.
    if (!points.isEmpty() && points.first()->hasDistance()) {
        const double base = points.first()->distance();
        const double length = distance();
        newPoints.first()->setDistance(base + std::clamp(startDistance, 0.0, length));
        newPoints.last()->setDistance(base + std::clamp(endDistance, 0.0, length));
    }
    return trackWithTrackPoints(newPoints);
}

std::shared_ptr<MRTrack> MRTrack::subTrackWithRange(NSRange range) const
{
    const std::size_t n = count();
    if (range.location > n || range.length > n - range.location)
        throw platform::Exception(QStringLiteral("NSRangeException"),
                                  QStringLiteral("range {%1, %2} extends beyond bounds [0 .. %3]")
                                      .arg(range.location)
                                      .arg(range.length)
                                      .arg(qint64(n) - 1));
    const auto shared = trackWithTrackPoints(trackPoints().mid(qsizetype(range.location), qsizetype(range.length)));
    return shared ? shared->copy() : nullptr;
}

// ---- Joins and copies ----

std::shared_ptr<MRTrack> MRTrack::trackByAppendingTrack(const MRTrack *other, unsigned withOption)
{
    if (!HVAssertNotNil(other))
        return nullptr;
    const TrackPoints points = trackPoints();
    const TrackPoints otherPoints = other->trackPoints();
    const std::shared_ptr<MRTrackPoint> last = points.isEmpty() ? nullptr : points.last();
    const std::shared_ptr<MRTrackPoint> otherFirst = otherPoints.isEmpty() ? nullptr : otherPoints.first();
    const std::shared_ptr<MRTrackPoint> first = points.isEmpty() ? nullptr : points.first();
    const auto describe = [](const std::shared_ptr<MRTrackPoint> &point) {
        return point ? point->description() : QStringLiteral("(null)");
    };

    if (withOption & MRTrackAdjacentLocationOption) {
        const double gap = last && otherFirst ? last->distanceTo(otherFirst.get()) : NoMinimum;
        if (gap > AdjacentLocationLimit) {
            HVTrace(QStringLiteral("#split for MRTrackAdjacentLocationOption\n%1\n%2\n%3")
                        .arg(describe(last), describe(otherFirst), QString::asprintf("%f", gap)));
            return nullptr;
        }
    }
    if (withOption & MRTrackAdjacentTimeOption) {
        const double gap = last && otherFirst ? otherFirst->time() - last->time() : NoMinimum;
        if (gap < 0 || gap > AdjacentTimeLimit) {
            HVTrace(QStringLiteral("#split for MRTrackAdjacentTimeOption\n%1\n%2\n%3")
                        .arg(describe(last), describe(otherFirst), QString::asprintf("%f", gap)));
            return nullptr;
        }
    }

    TrackPoints newPoints;
    newPoints.reserve(points.size() + otherPoints.size());
    for (const auto &point : points)
        newPoints.append(MRTrackPoint::trackPointWithGeoPosition(point->geoPosition()));

    double offset = 0;
    // The joint point appears once; the other's distances then count from it.
    if (last && last->isEqualToTrackPoint(otherFirst.get())) {
        newPoints.removeLast();
        if (otherFirst->hasDistance())
            offset = -otherFirst->distance();
        else if (first->hasDistance())
            offset = -first->distance();
    }
    const double length = distance();
    for (const auto &point : otherPoints) {
        auto newPoint = MRTrackPoint::trackPointWithGeoPosition(point->geoPosition());
        if (newPoint->hasDistance())
            newPoint->setDistance(newPoint->distance() + length + offset);
        newPoints.append(std::move(newPoint));
    }
    return trackWithTrackPoints(newPoints);
}

std::shared_ptr<MRTrack> MRTrack::trackWithTrack(const MRTrack *track) const
{
    Q_UNUSED(track);
    const TrackPoints points = trackPoints();
    if (points.isEmpty())
        return nullptr;
    return trackWithCopiedTrackPoints(points);
}

std::shared_ptr<MRTrack> MRTrack::clonedTrack() const
{
    auto track = trackWithCopiedTrackPoints(trackPoints());
    if (!track)
        return nullptr;
    track->removeTrackPointsOrderedAggregates();
    // A section's length is its track's scaled length: a copy that dropped the scale would
    // measure a section drawn on an uncalibrated map differently from its original.
    track->setScale(scale());
    return track;
}

std::shared_ptr<MRTrack> MRTrack::reversedTrack() const
{
    TrackPoints points = trackPoints();
    if (points.size() <= 1)
        return copy();
    std::reverse(points.begin(), points.end());
    auto track = trackWithCopiedTrackPoints(points);
    if (!track)
        return nullptr;
    track->removeTrackPointsOrderedAggregates();
    track->setScale(scale());
    return track;
}

// ---- The mean of two tracks ----

std::shared_ptr<MRTrack> MRTrack::intermediateTrackWith(MRTrack *other)
{
    if (!other || isEmpty() || other->isEmpty())
        return nullptr;
    const TrackPoints points = trackPoints();
    const TrackPoints otherPoints = other->trackPoints();
    if (points.first()->distanceTo(otherPoints.first().get()) > NearDistance
        || points.last()->distanceTo(otherPoints.last().get()) > NearDistance)
        return nullptr;

    const auto start = trackWithTrackPoints({points.first()->intermediateTrackPointWith(otherPoints.first().get())});
    const auto end = trackWithTrackPoints({points.last()->intermediateTrackPointWith(otherPoints.last().get())});
    const auto middle = intermediateTrackWith(other, 0, 1);
    if (!start || !end || !middle)
        return nullptr;
    if (platform::debugEnabled()) {
        start->validateIsOwnerOfAllTrackPoints();
        middle->validateIsOwnerOfAllTrackPoints();
        end->validateIsOwnerOfAllTrackPoints();
    }
    auto joined = start->trackByAppendingTrack(middle.get(), 0);
    if (joined)
        joined = joined->trackByAppendingTrack(end.get(), 0);
    if (!joined)
        return nullptr;
    if (platform::debugEnabled())
        joined->validateIsOwnerOfAllTrackPoints();
    if (joined->count() <= 1)
        return nullptr;
    return joined->compressedTrackWithMaxTrackPointCount(count() + other->count());
}

std::shared_ptr<MRTrack> MRTrack::intermediateTrackWith(MRTrack *other, double inRangeLower, double inRangeUpper)
{
    if (platform::debugEnabled()) {
        validateIsOwnerOfAllTrackPoints();
        other->validateIsOwnerOfAllTrackPoints();
    }
    const double length = distance();
    const double otherLength = other->distance();
    const double middle = (inRangeUpper - inRangeLower) * 0.5 + inRangeLower;

    // Halve both parts while each is longer than the near distance.
    if (length * inRangeUpper - length * inRangeLower > NearDistance
        && otherLength * inRangeUpper - otherLength * inRangeLower > NearDistance) {
        const auto left = intermediateTrackWith(other, inRangeLower, middle);
        const auto right = intermediateTrackWith(other, middle, inRangeUpper);
        if (!left || !right)
            return left ? left : right;
        return left->trackByAppendingTrack(right.get(), 0);
    }

    const GeoPoint p = geoPointAtDistance(length * middle);
    const GeoPoint q = other->geoPointAtDistance(otherLength * middle);
    const double weight = double(p.weightCount);
    const double otherWeight = double(q.weightCount);
    GeoPoint mean = HVZeroGeoPoint;
    mean.lon = (otherWeight * q.lon + weight * p.lon) / (otherWeight + weight);
    mean.lat = (otherWeight * q.lat + weight * p.lat) / (otherWeight + weight);
    mean.weightCount = p.weightCount + q.weightCount;
    mean.alt = meanAltitude(p.alt, weight, q.alt, otherWeight);
    return trackWithTrackPoints({MRTrackPoint::trackPointWithGeoPosition(mean)});
}
