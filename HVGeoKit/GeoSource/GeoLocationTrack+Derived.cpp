// New tracks made from a track (ranges, trimming, splitting, reversing, joining) and the
// comparison of two tracks.

#include "GeoLocationTrack.h"

#include "Array+HVKitAdditions.h"
#include "CLLocation+CLLocationAdditions.h"
#include "HVCGPointPath.h"
#include "HVDebug.h"
#include "HVFloatRange.h"

#include <algorithm>
#include <array>
#include <cmath>

// A check reported with the given text in place of the C++ expression.
#define GeoTrackEnsureText(cond, text) (static_cast<bool>(cond) || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for " text))

namespace {

// Appending drops the receiver's last location when the other track starts closer than this.
constexpr double DerivedTrackJoinDistance = 3;
// Degrees of longitude per metre, as the comparison's plane paths are measured.
constexpr double DerivedTrackDegreesPerMetre = 1.40271152352449e-5;
// The default tolerance of a path search: 3 m.
constexpr double DerivedTrackDefaultPathTolerance = 4.20813457057347e-5;

// Tests each bound separately and only reports, so the caller carries on with the fraction as
// given. The caller passes its own check site for the report to use.
void derivedTrackEnsureFraction(double fraction, const hvdebug::CheckSite &site)
{
    if (!(fraction >= 0))
        hvdebug::fail(site, hvdebug::comparisonText("fraction", ">=", "0", static_cast<long long>(fraction), 0));
    if (!(fraction <= 1.0))
        hvdebug::fail(site, hvdebug::comparisonText("fraction", "<=", "1.0", static_cast<long long>(fraction), 1));
}

} // namespace

GeoLocationTrackPtr GeoLocationTrack::trackWithLocationsFromRange(NSRange range) const
{
    const QList<platform::Location> &rebuilt = trackPointLocations();
    // The start is clamped before the length, so the subtraction cannot wrap below zero and
    // location + length is never formed. With 10 locations, {8, 5} yields the last 2, and {12, 3}
    // becomes start 10, length 0: an empty track.
    const std::size_t start = std::min(range.location, std::size_t(rebuilt.size()));
    const std::size_t length = std::min(range.length, std::size_t(rebuilt.size()) - start);
    return trackWithLocations(rebuilt.mid(qsizetype(start), qsizetype(length)), QStringLiteral(""));
}

GeoLocationTrackPtr GeoLocationTrack::trackByTrimmingToRange(const HVFloatRange &range) const
{
    const double total = distance();
    // The range holds fractions of the whole course: 0.25 to 0.75 of a 2000 m track asks for the
    // locations between 500 m and 1500 m.
    const std::optional<QList<platform::Location>> locations =
        locationsBetweenCourseDistance(range.minValue() * total, range.maxValue() * total);
    // When no locations come back the result is still a track, an empty one with the same title
    // and properties, not a null pointer.
    GeoLocationTrackPtr track = trackWithLocations(locations.value_or(QList<platform::Location>()), _title);
    track->addPropertiesFromDictionary(_properties);
    return track;
}

// Returns two tracks that share the split location, or an empty list when no track point is found
// at that distance. The split location is worked out before the end cases because they need it
// too.
QList<GeoLocationTrackPtr> GeoLocationTrack::tracksBySplittingAtFraction(double fraction)
{
    derivedTrackEnsureFraction(fraction, HV_CHECK_SITE(false));
    const double splitDistance = distance() * fraction;
    const GeoLocationTrackPointPtr splitPoint = trackPointAtDistance(splitDistance);
    if (!splitPoint)
        return {};
    const platform::Location split = splitPoint->location();
    // The receiver stands for itself at the ends; one that no shared pointer holds is cloned.
    GeoLocationTrackPtr self = std::static_pointer_cast<GeoLocationTrack>(weak_from_this().lock());
    if (!self)
        self = clone();
    // At either end one half is the receiver itself, not a copy, so changes to it show in both
    // places. The other half repeats the split location, which gives it a first and a last
    // location but no length.
    if (fraction == 0)
        return {trackWithLocations({split, split}, _title), self};
    if (fraction == 1)
        return {self, trackWithLocations({split, split}, _title)};
    // The index names the last location before the split. With five locations and index 1, the
    // head is locations 0, 1 and the split, and the tail is the split followed by locations 2, 3
    // and 4.
    const std::size_t index = indexBeforeCourseDistance(splitDistance);
    QList<platform::Location> head = _locations.mid(0, qsizetype(index) + 1);
    head.append(split);
    QList<platform::Location> tail{split};
    tail.append(_locations.mid(qsizetype(index) + 1));
    return {trackWithLocations(head, _title), trackWithLocations(tail, _title)};
}

GeoLocationTrackPtr GeoLocationTrack::trackByReversing() const
{
    // A null title stays null, so an untitled track does not end up called just " reversed".
    const QString title = _title.isNull() ? QString() : _title + QStringLiteral(" reversed");
    GeoLocationTrackPtr track = trackWithLocations(HVKitAdditions::reversedArray(_locations), title);
    track->setColor(color());
    return track;
}

// Only coordinate and altitude are carried over, so a joined track does not mix the times of two
// recordings.
QList<platform::Location> GeoLocationTrack::locationsWithoutTimes(const QList<platform::Location> &locations)
{
    QList<platform::Location> result;
    result.reserve(locations.size());
    for (const platform::Location &location : locations)
        result.append(CLLocationAdditions::locationWithCoordinate2D(location.coordinate(), location.altitude()));
    return result;
}

GeoLocationTrackPtr GeoLocationTrack::trackByAppendingTrack(const GeoLocationTrack *other) const
{
    // A null track is only reported; the result is then the receiver's own locations without their
    // times.
    HVEnsureNotNil(other);
    QList<platform::Location> locations = locationsWithoutTimes(_locations);
    if (other && !other->_locations.isEmpty()) {
        const QList<platform::Location> appended = locationsWithoutTimes(other->_locations);
        // Two nearly equal points at the seam are reduced to one: at a gap of 2 m the receiver's
        // last location goes and the other track's first stays. At exactly 3 m both are kept.
        if (!locations.isEmpty()
            && locations.last().distanceFromLocation(appended.first()) < DerivedTrackJoinDistance)
            locations.removeLast();
        locations.append(appended);
    }
    return trackWithLocations(locations, _title);
}

// Joins the tracks at whichever pair of ends lies closest, reversing or reordering them as needed.
// The track that comes first in the join supplies the title.
GeoLocationTrackPtr GeoLocationTrack::trackByConcatenatingTrack(const GeoLocationTrack *other) const
{
    // Joining a track to itself is reported but still carried out.
    GeoTrackEnsureText(!(this == other), "!(self == other)");
    if (!HVEnsureNotNil(other))
        return clone();
    const QList<GeoLocationTrackPointPtr> &points = trackPoints();
    const QList<GeoLocationTrackPointPtr> &otherPoints = other->trackPoints();
    // An empty track has no ends to measure, and first() and last() below need at least one point.
    if (points.isEmpty() || otherPoints.isEmpty())
        return trackByAppendingTrack(other);
    const GeoLocationTrackPoint *first = points.first().get();
    const GeoLocationTrackPoint *end = points.last().get();
    const GeoLocationTrackPoint *otherFirst = otherPoints.first().get();
    const GeoLocationTrackPoint *otherEnd = otherPoints.last().get();
    // The candidates in a fixed order; on equal gaps the first one wins.
    const std::array<double, 4> gaps{end->distanceTo(otherFirst), end->distanceTo(otherEnd),
                                     first->distanceTo(otherEnd), first->distanceTo(otherFirst)};
    // min_element returns the earliest of equal minima. Gaps of {50, 10, 80, 10} choose index 1,
    // end to end, so the other track is appended reversed. The case numbers below depend on the
    // order of the array.
    const auto chosen = std::distance(gaps.begin(), std::min_element(gaps.begin(), gaps.end()));
    switch (chosen) {
    case 0:
        return trackByAppendingTrack(other);
    case 1:
        // The reversed track is a temporary that lives until the whole expression has finished, so
        // the raw pointer stays valid during the call.
        return trackByAppendingTrack(other->trackByReversing().get());
    case 2:
        // The other track's end is nearest to this track's start, so it goes first and neither
        // track needs reversing.
        return other->trackByAppendingTrack(this);
    default:
        return trackByReversing()->trackByAppendingTrack(other);
    }
}

// ---- Comparison ----

GeoLocationTrack::PointPathWithPoints GeoLocationTrack::pointPathWithPoints() const
{
    PointPathWithPoints result{HVCGPointPath::pointPath(), {}};
    for (const GeoLocationTrackPointPtr &point : trackPoints()) {
        const CLLocationCoordinate2D coordinate = point->location().coordinate();
        // Latitude is x here. A point is kept only if the path accepted it, so that index i means
        // the same element in both lists; the distance functions rely on this.
        if (result.path->appendPoint(CGPoint{coordinate.latitude, coordinate.longitude}))
            result.points.append(point);
    }
    return result;
}

std::shared_ptr<HVCGPointPath> GeoLocationTrack::asPointPath() const
{
    return pointPathWithPoints().path;
}

// Looks for the other track's path within this one. The returned range counts path elements, which
// can be fewer than the track points because consecutive repeats are left out.
NSRange GeoLocationTrack::indexed_rangeOfPath(const GeoLocationTrack &other, double accuracy) const
{
    if (count() < other.count())
        return NSMakeRange(0, 0);
    // A negative accuracy selects the 3 m default; otherwise metres become degrees, so 10 gives
    // about 0.00014.
    const double tolerance = accuracy < 0 ? DerivedTrackDefaultPathTolerance : accuracy * DerivedTrackDegreesPerMetre;
    return asPointPath()->indexed_rangeOfPath(*other.asPointPath(), tolerance);
}

// Goes from cheap tests to costly ones: identity, emptiness, the gaps between the ends, and only
// then the full path search in both directions.
bool GeoLocationTrack::isEqual(const GeoLocationTrack *other, double accuracy, std::int32_t options) const
{
    if (!HVEnsureNotNil(other))
        return false;
    if (other == this)
        return true;
    // An empty track equals only itself, through the identity test above.
    if (_locations.isEmpty() || other->_locations.isEmpty())
        return false;
    const auto gap = [](const platform::Location &a, const platform::Location &b) {
        return a.distanceFromLocation(b);
    };
    // Each value is the worse of two end gaps: start to start and end to end here, start to end
    // and end to start in the next one.
    const double same = std::max(gap(_locations.first(), other->_locations.first()),
                                 gap(_locations.last(), other->_locations.last()));
    const double cross = std::max(gap(_locations.first(), other->_locations.last()),
                                  gap(_locations.last(), other->_locations.first()));
    // Option 0 demands the same direction, option 1 accepts either. With accuracy 20, a same gap
    // of 500 and a cross gap of 8, option 0 fails and option 1 goes on. Other values skip both end
    // tests.
    if (options == 0 && same > accuracy)
        return false;
    if (options == 1 && same > accuracy && cross > accuracy)
        return false;
    if (count() == 2 && other->count() == 2)
        return true;

    // The points behind each path element, not the raw track points: the paths leave out
    // consecutive repeats, and the search's indexes count path elements.
    const PointPathWithPoints mine = pointPathWithPoints();
    const PointPathWithPoints theirs = other->pointPathWithPoints();
    // Each search is one-sided: a short track lying along part of a long one is near it
    // everywhere, while the long one has stretches far from the short. Both directions are
    // therefore needed.
    const HVCGPointPathDistanceRange forward = mine.path->nearestDistanceRangeToPath(*theirs.path);
    const HVCGPointPathDistanceRange backward = theirs.path->nearestDistanceRangeToPath(*mine.path);
    // The larger of the two one-sided results decides.
    const bool useForward = backward.distance < forward.distance;
    const HVCGPointPathDistanceRange &range = useForward ? forward : backward;
    if (GeoLocationTrackValuesEqual(range.distance, GeoLocationFarValue))
        return false;
    // An exact match returns here because the final comparison is strict and would reject it at an
    // accuracy of 0.
    if (GeoLocationTrackValuesEqual(range.distance, 0))
        return true;
    // The range's indexes belong to the direction that was searched, so the point lists must be
    // passed in that same order.
    const double metres = useForward ? HVCGPointPathGeoDistance(mine.points, theirs.points, range)
                                     : HVCGPointPathGeoDistance(theirs.points, mine.points, range);
    return metres < accuracy;
}

// Measured from this track to the other only, so swapping the two can give a different distance.
// The search runs on plane paths in degrees, and the track points behind them then give the result
// as a geographic distance.
double GeoLocationTrack::distanceToTrack(const GeoLocationTrack &other) const
{
    const PointPathWithPoints mine = pointPathWithPoints();
    const PointPathWithPoints theirs = other.pointPathWithPoints();
    return HVCGPointPathGeoDistance(mine.points, theirs.points, mine.path->nearestDistanceRangeToPath(*theirs.path));
}

#undef GeoTrackEnsureText
