/*
 * Checks a path of map points from construction through measuring, copying, closing, uniting and
 * joining to its cached polyline and map rect. Helpers place points as small offsets from one
 * origin, either straight into a point path or by way of locations, where thinning applies.
 * Accuracies and lengths are metres while coordinates are map points, so the tests convert with
 * the scale at the latitude in use. Where a call reports a failed expectation on stderr and still
 * returns a result, both are checked. The last test compares the path's own nearest-place search
 * with the search of the point path it wraps.
 */
#include "MKMapPointPath.h"

#include "CLLocation+CLLocationAdditions.h"
#include "GeoLocationCoordinate2D.h"
#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace mapPointPathTests {

// A place in Bavaria, where one metre is about ten map points.
const MKMapPoint origin = MKMapPointForCoordinate({48.1, 11.5});

// Points are appended in the given order and the path stays open; an empty list gives a path
// without points.
std::shared_ptr<HVCGPointPath> pointPath(std::initializer_list<MKMapPoint> points)
{
    auto path = HVCGPointPath::pointPath();
    for (const MKMapPoint &point : points)
        path->appendPoint({point.x, point.y});
    return path;
}

// Every given point is kept, whatever the zoom scale: the enumeration test puts five points 1 map
// point apart at zoom scale 1 and visits them all, while the same spacing given as locations would
// be thinned.
std::shared_ptr<MKMapPointPath> mapPath(std::initializer_list<MKMapPoint> points, double zoomScale = 1)
{
    return MKMapPointPath::initWithPointPath(pointPath(points), zoomScale);
}

// Map points grow eastwards in x and southwards in y, so a negative dy lies north of the origin.
MKMapPoint offset(double dx, double dy)
{
    return {origin.x + dx, origin.y + dy};
}

// Locations at the given map points.
QList<CLLocation> locationsAt(const std::vector<MKMapPoint> &points)
{
    QList<CLLocation> locations;
    // Each point goes to a coordinate here and back to a map point inside the path, which leaves
    // rounding errors; compare the results with expectNear, not for equality.
    for (const MKMapPoint &point : points)
        locations.append(CLLocationAdditions::locationWithCoordinate2D(MKCoordinateForMapPoint(point), 0.0));
    return locations;
}

std::vector<MKMapPoint> mapPoints(const MKMapPointPath &path)
{
    std::vector<MKMapPoint> points;
    // The block never sets the stop flag, so the walk reaches the last point.
    path.enumerateMapPointsUsingBlock([&](std::size_t, MKMapPoint point, bool *) { points.push_back(point); });
    return points;
}

// The tolerance is in map points. The default covers rounding alone; callers whose expected value
// comes from a conversion to metres pass a wider one.
void expectNear(MKMapPoint actual, MKMapPoint expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// The distance is taken from the last kept location, not from the one just before. With spacing 1
// at zoom scale 1, location 1 is dropped, and location 2 is then 2 away from location 0 and stays.
TEST(MKMapPointPathTests, LocationsCloserThanOneAndAHalfZoomScaleToTheLastKeptAreLeftOut)
{
    struct Case
    {
        double spacing;
        double zoomScale;
        std::vector<std::size_t> kept;
    };
    // In the last row the limit is 1.5 * 4 = 6: offsets 2.5 and 5 are dropped, 7.5 is kept, and 10
    // is dropped for being 2.5 further on. The final location gets no special treatment.
    const Case cases[] = {
        {1, 1.0, {0, 2, 4}},          // 1 is not above 1.5, 2 is
        {1, 0.5, {0, 1, 2, 3, 4}},    // 1 / 0.5 = 2
        {1.49, 1.0, {0, 2, 4}},
        {1.51, 1.0, {0, 1, 2, 3, 4}},
        {2, 2.0, {0, 2, 4}},          // at zoom scale 2 the rule is 3 map points
        {2.5, 4.0, {0, 3}},           // 6 map points
    };
    for (const Case &c : cases) {
        std::vector<MKMapPoint> points;
        for (int index = 0; index < 5; ++index)
            points.push_back(offset(index * c.spacing, 0));
        const auto path = MKMapPointPath::initWithWithLocations(locationsAt(points), c.zoomScale);
        SCOPED_TRACE(testing::Message() << "spacing " << c.spacing << " zoom scale " << c.zoomScale);
        EXPECT_EQ(path->zoomScale(), c.zoomScale);
        const std::vector<MKMapPoint> built = mapPoints(*path);
        // Fatal on a mismatch, because the loop below indexes both lists by the expected size.
        ASSERT_EQ(built.size(), c.kept.size());
        for (std::size_t k = 0; k < c.kept.size(); ++k)
            expectNear(built[k], points[c.kept[k]]);
    }

    // The first location is measured from map point (0, 0).
    const auto corner = MKMapPointPath::pointPathWithLocations(locationsAt({{1, 1}, {10, 10}, {20, 10}}));
    // (1, 1) is about 1.41 from (0, 0), under the limit of 1.5, so it is dropped; (10, 10) becomes
    // the first point and (20, 10) the second.
    ASSERT_EQ(corner->count(), 2u);
    expectNear(corner->firstMapPoint(), {10, 10});
}

TEST(MKMapPointPathTests, TooFewLocationsAreReportedAndStillBuilt)
{
    OutputCapture capture;
    const auto single = MKMapPointPath::pointPathWithLocations(locationsAt({origin}));
    // Two locations one map point apart make a path of one point, which has no map rect.
    const auto close = MKMapPointPath::pointPathWithLocations(locationsAt({origin, offset(1, 0)}));
    const QByteArray log = capture.standardError();
    // One report for two calls: the check counts the locations passed in, so the pair passes it
    // although thinning leaves one point.
    EXPECT_EQ(log.count("#ensure failed for locations.count > 1"), 1) << log.constData();
    EXPECT_EQ(single->count(), 1u);
    EXPECT_EQ(close->count(), 1u);
    // A rect needs more than one point; a path of one and a path of none both answer with the null
    // rect.
    EXPECT_TRUE(MKMapRectIsNull(close->mapRect()));
    EXPECT_TRUE(MKMapRectIsNull(mapPath({})->mapRect()));
}

TEST(MKMapPointPathTests, LengthsAndAccuraciesAreMetres)
{
    // About ten map points per metre here; each distance below is written in metres and multiplied
    // by this.
    const double perMeter = MKMapPointsPerMeterAtLatitude(48.1);
    // A straight stretch of 1000 m eastwards.
    const auto path = mapPath({origin, offset(1000 * perMeter, 0)});
    expectNear(path->mapPointAtFraction(0.5), offset(500 * perMeter, 0), 1e-3);
    // The geodesic on the ellipsoid and the sphere's map scale differ by a few parts in a thousand.
    EXPECT_NEAR(path->asPointPath()->length(), 1000, 5);

    // A probe 100 m north of the 250 m mark.
    const MKMapPoint probe = offset(250 * perMeter, -100 * perMeter);
    // The accuracies 105 and 95 bracket the true 100 m, with enough room for the small difference
    // between ellipsoid and sphere. The foot of the probe is 250 m along 1000 m, hence 0.25.
    EXPECT_NEAR(path->fractionForMapPoint(probe, 105), 0.25, 1e-3);
    EXPECT_EQ(path->fractionForMapPoint(probe, 95), GeoLocationUndefinedValue);
    MKMapPointPathDistanceRange range;
    // A preset that no distance can equal, which shows that a failed search leaves the caller's
    // range untouched.
    range.distance = -1;
    EXPECT_FALSE(path->getDistanceToPoint(probe, 95, &range));
    EXPECT_EQ(range.distance, -1);
    ASSERT_TRUE(path->getDistanceToPoint(probe, 105, &range));
    EXPECT_NEAR(range.distance, 100, 1);
    // The nearest place lies between points 0 and 1, so the range covers both ends of that
    // segment: location 0, length 2.
    EXPECT_EQ(range.secondRange.location, 0u);
    EXPECT_EQ(range.secondRange.length, 2u);
    expectNear(range.point, offset(250 * perMeter, 0), 1e-3);

    // A single point has no stretch to take a fraction of, so even a probe lying on it gets the
    // undefined value.
    EXPECT_EQ(mapPath({origin})->fractionForMapPoint(origin, 1000), GeoLocationUndefinedValue);
}

TEST(MKMapPointPathTests, CrossingPathsIntersectForAnyPositiveAccuracy)
{
    // The two diagonals of one square cross at its centre, so they are 0 apart.
    const auto a = mapPath({offset(0, 0), offset(100, 100)});
    const auto b = mapPath({offset(0, 100), offset(100, 0)});
    EXPECT_TRUE(a->intersectsWithPath(*b, 0.001));
    EXPECT_TRUE(b->intersectsWithPath(*a, 0.001));
    // The distance must be strictly below the accuracy, and 0 is not below 0.
    EXPECT_FALSE(a->intersectsWithPath(*b, 0));
}

TEST(MKMapPointPathTests, PathsComeNearWithinAnAccuracyInMetres)
{
    // Two parallel paths 50 m apart; the nearest place is a point of one above a segment of the
    // other, whichever path asks.
    const double perMeter = MKMapPointsPerMeterAtLatitude(48.1);
    // The points are staggered so that none faces another. The closest pair of points is 100 m
    // along and 50 m across, about 112 m apart, so comparing points with points alone would miss
    // the paths at 51.
    const auto south = mapPath({offset(0, 0), offset(500 * perMeter, 0), offset(1000 * perMeter, 0)});
    const auto north = mapPath({offset(100 * perMeter, -50 * perMeter), offset(400 * perMeter, -50 * perMeter),
                                offset(900 * perMeter, -50 * perMeter)});
    // Both orders are asked, because the search has to measure the points of either path against
    // the segments of the other.
    for (const auto &[a, b] : {std::pair{south, north}, std::pair{north, south}}) {
        EXPECT_TRUE(a->intersectsWithPath(*b, 51));
        EXPECT_FALSE(a->intersectsWithPath(*b, 49));
    }
}

TEST(MKMapPointPathTests, CopiesShareThePointsAndDisposingOneEmptiesBoth)
{
    const auto original = mapPath({offset(0, 0), offset(100, 0), offset(100, 100)});
    const auto other = mapPath({offset(0, 100), offset(100, 0)});
    const auto copy = original->copy();
    // The very same point path object, not an equal one; a change made through one copy shows in
    // the other.
    EXPECT_EQ(copy->asPointPath(), original->asPointPath());
    EXPECT_EQ(copy->zoomScale(), original->zoomScale());
    EXPECT_TRUE(original->intersectsWithPath(*other, 0.001));

    // Disposing works on the shared points, so the loop expects the same emptied state from the
    // original, which was not disposed itself.
    copy->dispose();
    for (const auto &path : {original, copy}) {
        EXPECT_EQ(path->count(), 0u);
        // An emptied path has zero bounds but, further down, a null map rect; the two are not
        // interchangeable.
        EXPECT_EQ(path->bounds(), (MKMapRect{{0, 0}, {0, 0}}));
        EXPECT_FALSE(path->asPointPath());
        // An emptied path counts as 0 away from the other: near for a positive accuracy, not near
        // for 0.
        EXPECT_TRUE(path->intersectsWithPath(*other, 0.001));
        EXPECT_FALSE(path->intersectsWithPath(*other, 0));
        EXPECT_TRUE(MKMapRectIsNull(path->mapRect()));
        // The polyline is still an object, only without points, whereas asPointPath() and
        // closedPath() give null.
        EXPECT_EQ(path->asPolyline()->pointCount(), 0u);
        EXPECT_EQ(path->fractionForMapPoint(origin, 10), GeoLocationUndefinedValue);
        EXPECT_FALSE(path->closedPath());
    }
    // Disposing the other copy as well does no harm.
    original->dispose();
    EXPECT_EQ(original->count(), 0u);
}

TEST(MKMapPointPathTests, ClosedPathLeavesTheReceiverOpen)
{
    const auto open = mapPath({offset(0, 0), offset(10, 0), offset(10, 10), offset(0, 10)});
    const auto closed = open->closedPath();
    EXPECT_TRUE(closed->isClosedPath());
    // Closing repeats the first point at the end, so 4 points become 5. It happens on a copy,
    // which is why the receiver still has 4 below.
    EXPECT_EQ(closed->count(), 5u);
    EXPECT_NE(closed, open->asPointPath());
    EXPECT_FALSE(open->asPointPath()->isClosedPath());
    EXPECT_EQ(open->count(), 4u);

    const auto ring = MKMapPointPath::initWithPointPath(closed, 1);
    // A path that is closed already is handed back as the same object, so a caller may be sharing
    // the receiver's points and should not modify the result.
    EXPECT_EQ(ring->closedPath(), closed);
}

TEST(MKMapPointPathTests, UnionPiecesAreNewPathsAtTheReceiversZoomScale)
{
    // The receiver's zoom scale of 0.25 differs from the 1 of the others, so the result shows
    // whose scale the pieces take.
    const auto square = mapPath({offset(0, 0), offset(100, 0), offset(100, 100), offset(0, 100)}, 0.25);
    const auto overlapping = mapPath({offset(50, 50), offset(150, 50), offset(150, 150), offset(50, 150)});
    const auto apart = mapPath({offset(500, 0), offset(600, 0), offset(600, 100), offset(500, 100)});

    // With nothing to unite, the single piece is the receiver's own outline, closed.
    const auto alone = square->pathsWithUnionOfPaths({});
    ASSERT_EQ(alone.size(), 1);
    EXPECT_TRUE(alone[0]->asPointPath()->isEqual(square->closedPath().get()));

    const auto merged = square->pathsWithUnionOfPaths({overlapping});
    ASSERT_EQ(merged.size(), 1);
    EXPECT_EQ(merged[0]->zoomScale(), 0.25);
    EXPECT_TRUE(merged[0]->asPointPath()->isClosedPath());
    // The squares cover offsets 0 to 100 and 50 to 150, so the union spans 150 each way. Its
    // stepped outline is as long as that of its box, 4 * 150 = 600 map points.
    const MKMapRect bounds = merged[0]->bounds();
    EXPECT_NEAR(bounds.origin.x, origin.x, 1e-6);
    EXPECT_NEAR(bounds.size.width, 150, 1e-6);
    EXPECT_NEAR(bounds.size.height, 150, 1e-6);
    // The pieces measure in metres as well: 600 map points around are about 60 m here.
    EXPECT_NEAR(merged[0]->asPointPath()->length(), 600 / MKMapPointsPerMeterAtLatitude(48.1), 0.5);

    // Paths that do not overlap come back as separate pieces, one for each.
    EXPECT_EQ(square->pathsWithUnionOfPaths({apart}).size(), 2);
}

TEST(MKMapPointPathTests, AppendingSkipsTheJoiningPointAndReportsUnequalZoomScales)
{
    const auto first = mapPath({offset(0, 0), offset(10, 0)});
    const auto second = mapPath({offset(10, 0), offset(20, 0), offset(30, 0)});
    const auto joined = first->pathByAppendingPath(*second);
    // 2 + 3 points less the shared one at offset 10 make 4.
    EXPECT_EQ(joined->count(), 4u);
    expectNear(joined->lastMapPoint(), offset(30, 0));
    // The receiver's points are copied, not extended.
    EXPECT_EQ(first->count(), 2u);

    OutputCapture capture;
    // This path starts at offset 40, not where the first one ends, so no point is skipped and 2 +
    // 2 stay 4. The unequal zoom scale is reported, and the result takes the receiver's.
    const auto mixed = first->pathByAppendingPath(*mapPath({offset(40, 0), offset(50, 0)}, 0.5));
    const QByteArray log = capture.standardError();
    EXPECT_TRUE(log.contains("self.zoomScale == other.zoomScale")) << log.constData();
    EXPECT_EQ(mixed->count(), 4u);
    EXPECT_EQ(mixed->zoomScale(), 1.0);
}

TEST(MKMapPointPathTests, PolylineAndMapRectAreKeptUntilFlush)
{
    const auto path = mapPath({offset(0, 0), offset(30, -20), offset(10, 40)});
    const auto polyline = path->asPolyline();
    // The same object on a second call, so the polyline is built once and kept.
    EXPECT_EQ(path->asPolyline(), polyline);
    ASSERT_EQ(polyline->pointCount(), 3u);
    expectNear(polyline->points()[1], offset(30, -20));
    // The y offsets run from -20 to 40 and the x offsets from 0 to 30, hence 60 high and 30 wide.
    const MKMapRect rect = path->mapRect();
    EXPECT_NEAR(rect.origin.y, origin.y - 20, 1e-6);
    EXPECT_NEAR(rect.size.width, 30, 1e-6);
    EXPECT_NEAR(rect.size.height, 60, 1e-6);

    // This point goes directly into the point path, past the map path that holds the polyline. The
    // old polyline is therefore still served until flush() drops it; code that changes the points
    // this way has to flush.
    path->asPointPath()->appendPoint({origin.x + 100, origin.y});
    EXPECT_EQ(path->asPolyline(), polyline);
    path->flush();
    EXPECT_EQ(path->asPolyline()->pointCount(), 4u);
    EXPECT_NEAR(path->mapRect().size.width, 100, 1e-6);
}

TEST(MKMapPointPathTests, EnumerationStopsOnRequestAndReadsTheCountAgain)
{
    const auto path = mapPath({offset(0, 0), offset(1, 0), offset(2, 0), offset(3, 0), offset(4, 0)});
    std::vector<std::size_t> visited;
    // The flag is looked at after the block returns, so index 2, which sets it, is still visited.
    path->enumerateMapPointsUsingBlock([&](std::size_t index, MKMapPoint, bool *stop) {
        visited.push_back(index);
        *stop = index == 2;
    });
    EXPECT_EQ(visited, (std::vector<std::size_t>{0, 1, 2}));

    visited.clear();
    // The point added while visiting index 4 is reached as index 5, since the count is read afresh
    // at each step. The block adds it once only, or the walk would not end.
    path->enumerateMapPointsFromIndex(3, [&](std::size_t index, MKMapPoint, bool *) {
        visited.push_back(index);
        if (index == 4)
            path->asPointPath()->appendPoint({origin.x + 5, origin.y});
    });
    EXPECT_EQ(visited, (std::vector<std::size_t>{3, 4, 5}));

    OutputCapture capture;
    // An empty path has no last point; the call reports that and answers (0, 0).
    expectNear(mapPath({})->lastMapPoint(), {0, 0});
    EXPECT_FALSE(capture.standardError().isEmpty());
}

// The nearest place, found measuring only the places that the plane does not rule out, is the
// one that measuring every place of the path finds, record for record: a street of a city grid
// (32 nodes, with a dog-leg and a stretch back) at several latitudes, one of them beside the
// antimeridian, probed at its nodes, at feet between them, on both sides and out to beyond the
// accuracy.
TEST(MKMapPointPathTests, TheNearestPlaceIsTheOneMeasuringEveryPlaceFindsWithFewerMeasures)
{
    struct Case
    {
        CLLocationCoordinate2D start;
        double accuracy;
    };
    // The starts take in both hemispheres, a place almost on the equator, one just west of the
    // antimeridian, and one near the upper edge of the Mercator map, where the scale changes
    // quickly with latitude.
    const Case cases[] = {{{48.1, 11.5}, 200}, {{0.0005, 30.0}, 200}, {{-33.9, 151.2}, 50},
                          {{70.0, 25.0}, 1000},  {{48.1, 179.97}, 200}, {{84.9, -40.0}, 200}};
    for (const Case &c : cases) {
        std::vector<MKMapPoint> nodes;
        // The way back puts nodes 26 to 31 exactly on nodes 24 to 19, so many probes have two
        // equally near places, and both searches must settle on the same one.
        for (int index = 0; index < 32; ++index) {
            // East 74 m a step, a dog-leg north after node 10, and back west for the last six.
            const double east = (index < 26 ? index : 50 - index) * 74.0;
            const double north = index > 10 ? 111.0 : 0.0;
            nodes.push_back(MKMapPointForCoordinate(
                {c.start.latitude + north / 111320.0,
                 c.start.longitude + east / (111320.0 * std::cos(c.start.latitude * M_PI / 180))}));
        }
        const auto path = MKMapPointPath::pointPathWithLocations(locationsAt(nodes));
        const std::shared_ptr<HVCGPointPath> points = path->asPointPath();
        ASSERT_TRUE(points);
        // The original comparator is kept so that the counting wrapper returns unchanged
        // distances. Both searches run on this one point path, so the wrapper counts the measures
        // of either.
        const HVCGPointPath::DistanceComparator metres = points->distanceComparator();
        int measured = 0;
        points->setDistanceComparator([&](CGPoint a, CGPoint b) {
            ++measured;
            return metres(a, b);
        });
        int measuredByPath = 0;
        int measuredByAll = 0;
        int found = 0;
        const double perMeter = MKMapPointsPerMeterAtLatitude(c.start.latitude);
        for (const MKMapPoint &node : nodes) {
            // East and north in metres: on the node, halfway along a 74 m step, halfway up the 111
            // m dog-leg, and so on to places just within or beyond an accuracy of 200.
            for (const auto &[dx, dy] : std::vector<std::pair<double, double>>{
                     {0, 0}, {37, 0}, {0, 55.5}, {-20, 30}, {10, -150}, {37, 250}, {-300, 0}, {5, 199.5}}) {
                // North is minus y in map points, hence the subtraction.
                const MKMapPoint probe{node.x + dx * perMeter, node.y - dy * perMeter};
                MKMapPointPathDistanceRange ours{-1, {9, 9}, {9, 9}, {-1, -1}};
                HVCGPointPathDistanceRange every{-1, {9, 9}, {9, 9}, {-1, -1}};
                // The wrapper adds to one shared counter, so it starts from 0 before each search.
                measured = 0;
                const bool ourAnswer = path->getDistanceToPoint(probe, c.accuracy, &ours);
                measuredByPath += measured;
                measured = 0;
                const bool everyAnswer = points->getDistanceToPoint({probe.x, probe.y}, c.accuracy, &every, 0);
                measuredByAll += measured;
                ASSERT_EQ(ourAnswer, everyAnswer) << c.start.latitude << " " << dx << "," << dy;
                if (!everyAnswer)
                    continue;
                ++found;
                // Compared exactly, without tolerance: leaving places out must not change the
                // arithmetic for the place that wins.
                EXPECT_EQ(ours.distance, every.distance) << c.start.latitude << " " << dx << "," << dy;
                EXPECT_EQ(ours.secondRange.location, every.secondRange.location);
                EXPECT_EQ(ours.secondRange.length, every.secondRange.length);
                EXPECT_EQ(ours.point.x, every.point.x);
                EXPECT_EQ(ours.point.y, every.point.y);
            }
        }
        // Each case makes 32 * 8 = 256 probes; asking for more than 100 hits keeps the comparison
        // from passing on misses alone.
        EXPECT_GT(found, 100) << c.start.latitude;
        // Beside the antimeridian only equal answers are required, not the saving. Elsewhere the
        // path must need less than a third of the measures.
        if (std::abs(c.start.longitude) < 179) {
            EXPECT_LT(3 * measuredByPath, measuredByAll) << c.start.latitude;
        }
    }
}

} // namespace mapPointPathTests
