#include "OSMTestNetwork.h"

#include "OSMNode.h"
#include "OSMPath.h"
#include "OSMWay.h"

#include "GeoLocationCoordinate2D.h"
#include "MKGeometry.h"
#include "OutputCapture.h"

#include <cmath>

namespace OSMPathTests {

using osmtest::node;
using osmtest::row;

double mapDistance(CLLocationCoordinate2D a, CLLocationCoordinate2D b)
{
    const MKMapPoint p = MKMapPointForCoordinate(a);
    const MKMapPoint q = MKMapPointForCoordinate(b);
    return std::hypot(q.x - p.x, q.y - p.y);
}

// Nodes a footpath's survey puts 0.37 m apart (5e-6° of longitude at 48° N, within the
// coordinates' equality of 1e-5°): the path is as long as its ten steps, not 0 m.
TEST(OSMPath, aPathOfStepsUnderAMetreIsAsLongAsTheirSum)
{
    const OSMPathPtr path = OSMPath::pathWithNodes(row(1, 11, 48.0, 11.0, 0.000005));
    const double step = 6378137 * 0.000005 * 3.141592653589793 / 180 * std::cos(48.0 * 3.141592653589793 / 180);
    EXPECT_NEAR(path->distance(), 10 * step, 1e-3);
}

TEST(OSMPath, aPathOfNodesCarriesTheirPointsAndLengths)
{
    const auto nodes = row(1, 3, 48.0, 11.0, 0.01);
    nodes[0]->setAltitude(500.0);
    const OSMPathPtr path = OSMPath::pathWithNodes(nodes);
    ASSERT_EQ(path->count(), 3u);
    EXPECT_DOUBLE_EQ(path->elementAtIndex(0).altitude, 500.0);
    // A node without a height gives the no-value altitude.
    EXPECT_DOUBLE_EQ(path->elementAtIndex(1).altitude, -9999999.999999);
    EXPECT_EQ(path->elementAtIndex(2).coordinate, nodes[2]->coordinate());
    const double metres = GeoLocationCoordinate2DStepDistance(nodes[0]->coordinate(), nodes[1]->coordinate())
                          + GeoLocationCoordinate2DStepDistance(nodes[1]->coordinate(), nodes[2]->coordinate());
    EXPECT_DOUBLE_EQ(path->distance(), metres);
    EXPECT_NEAR(path->distance(), 1490, 5); // two steps of 0.01° of longitude at 48° N
    EXPECT_DOUBLE_EQ(path->pointDistance(), mapDistance(nodes[0]->coordinate(), nodes[1]->coordinate())
                                                + mapDistance(nodes[1]->coordinate(), nodes[2]->coordinate()));
    EXPECT_EQ(path->copy(), path);
}

TEST(OSMPath, aPathOfLocationsTakesTheirAltitudes)
{
    const QList<CLLocation> locations{CLLocation({47.0, 8.0}, 400, 5, 3, std::nullopt),
                                      CLLocation({47.001, 8.0}, 410, 5, 3, std::nullopt)};
    const OSMPathPtr path = OSMPath::pathWithLocations(locations);
    ASSERT_EQ(path->count(), 2u);
    EXPECT_DOUBLE_EQ(path->elementAtIndex(1).altitude, 410.0);
    EXPECT_NEAR(path->distance(), 111.3, 0.5);
}

TEST(OSMPath, twoNodesAtOnePlaceGiveAPathOfNoLength)
{
    const OSMPathPtr path = OSMPath::pathWithNodes({node(1, 48, 11), node(2, 48, 11)});
    EXPECT_EQ(path->distance(), 0.0);
    EXPECT_EQ(path->pointDistance(), 0.0);
}

TEST(OSMPath, aJoinedPathHasNoPointsAndTheSumsOfItsParts)
{
    const OSMPathPtr first = OSMPath::pathWithNodes(row(1, 3));
    const OSMPathPtr second = OSMPath::pathWithNodes(row(10, 2, 47.0));
    const OSMPathPtr joined = first->pathByAppendingPath(second);
    EXPECT_EQ(joined->count(), 0u);
    EXPECT_EQ(joined->subPath(), first);
    EXPECT_EQ(joined->nextPath(), second);
    EXPECT_DOUBLE_EQ(joined->distance(), first->distance() + second->distance());
    EXPECT_DOUBLE_EQ(joined->pointDistance(), first->pointDistance() + second->pointDistance());
    const OSMPathPtr longer = joined->pathByAppendingPath(first);
    EXPECT_DOUBLE_EQ(longer->distance(), 2 * first->distance() + second->distance());

    OutputCapture capture;
    EXPECT_EQ(joined->elementAtIndex(0).altitude, OSMPathElementVoid.altitude);
    EXPECT_TRUE(capture.standardError().contains("index < self.count (0 < 0)"));
}

TEST(OSMPath, tooFewNodesAreReported)
{
    OutputCapture capture;
    const OSMPathPtr single = OSMPath::pathWithNodes({node(1, 48, 11)});
    EXPECT_EQ(single->count(), 1u);
    EXPECT_EQ(single->distance(), 0.0);
    EXPECT_TRUE(capture.standardError().contains("nodes.count > 1 (1 > 1)"));
}

TEST(OSMPath, theStoreGrowsByHalfItsSize)
{
    OSMPath path;
    path.initStoreToCapacity(4);
    path.resizeStoreToCount(4);
    EXPECT_EQ(path.capacity(), 4u);
    path.resizeStoreToCount(5);
    EXPECT_EQ(path.capacity(), 6u);
    EXPECT_EQ(path.count(), 5u);
    path.resizeStoreToCount(20);
    EXPECT_EQ(path.capacity(), 20u);

    OutputCapture capture;
    path.resizeStoreToCount(20);
    EXPECT_TRUE(capture.standardError().contains("newCount > self.count (20 > 20)"));
}

TEST(OSMPath, aWayBuildsItsPathOnceUntilItsNodeCachesAreDropped)
{
    const OSMWayPtr way = osmtest::way(5, row(1, 4));
    const OSMPathPtr path = way->osmPath();
    EXPECT_EQ(way->osmPath(), path);
    EXPECT_EQ(path->count(), 4u);
    way->invalidateNodeCaches();
    const OSMPathPtr again = way->osmPath();
    EXPECT_NE(again, path);
    EXPECT_DOUBLE_EQ(again->distance(), path->distance());
    way->didReceiveMemoryWarning();
    EXPECT_NE(way->osmPath(), again);
}

} // namespace OSMPathTests
