#include "OSMTestNetwork.h"

#include "OSMNode.h"
#include "OSMPath.h"
#include "OSMSegment.h"
#include "OSMWay.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "MKMapPointPath.h"
#include "OutputCapture.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace OSMSegmentTests {

using osmtest::node;
using osmtest::row;

using Edge = std::tuple<std::uint64_t, std::uint64_t, OSMSegmentDirection>; // way, index, direction

std::set<Edge> edgesOf(const OSMNodePtr &n)
{
    std::set<Edge> edges;
    for (const OSMSegmentPtr &segment : n->segments()) {
        edges.insert({segment->way()->wayID(), segment->index(), segment->direction()});
        // Every leaving segment starts at the node.
        EXPECT_EQ(segment->nodes().front(), n) << segment->identifier().toStdString();
    }
    return edges;
}

TEST(OSMSegment, aNodeIsLeftTowardsEveryNeighbourOnEveryWayThroughIt)
{
    // Way 1: A B C D B E, which passes B twice; way 2: C F.
    const OSMNodePtr A = node(1, 48.000, 11.000), B = node(2, 48.000, 11.001), C = node(3, 48.000, 11.002),
                     D = node(4, 48.001, 11.002), E = node(5, 48.001, 11.000), F = node(6, 47.999, 11.002);
    const OSMWayPtr one = osmtest::way(1, {A, B, C, D, B, E});
    const OSMWayPtr two = osmtest::way(2, {C, F});
    const OSMSegmentDirection fwd = OSMSegmentDirectionForward, rev = OSMSegmentDirectionReverse;

    EXPECT_EQ(edgesOf(A), (std::set<Edge>{{1, 0, fwd}}));                                  // first node
    EXPECT_EQ(edgesOf(E), (std::set<Edge>{{1, 4, rev}}));                                  // last node
    EXPECT_EQ(edgesOf(D), (std::set<Edge>{{1, 2, rev}, {1, 3, fwd}}));                    // middle node
    EXPECT_EQ(edgesOf(B), (std::set<Edge>{{1, 0, rev}, {1, 1, fwd}, {1, 3, rev}, {1, 4, fwd}})); // twice
    EXPECT_EQ(edgesOf(C), (std::set<Edge>{{1, 1, rev}, {1, 2, fwd}, {2, 0, fwd}}));       // two ways
    EXPECT_EQ(edgesOf(F), (std::set<Edge>{{2, 0, rev}}));
}

TEST(OSMSegment, theLeavingSegmentsFollowTheWaysOfTheNode)
{
    const auto nodes = row(1, 3);
    const OSMWayPtr first = osmtest::way(1, {nodes[0], nodes[1]});
    EXPECT_EQ(nodes[1]->segments().size(), 1u);
    const OSMWayPtr second = osmtest::way(2, {nodes[1], nodes[2]});
    EXPECT_EQ(nodes[1]->segments().size(), 2u);
    nodes[1]->didReceiveMemoryWarning();
    EXPECT_EQ(nodes[1]->segments().size(), 2u);
}

TEST(OSMSegment, aWayOfOneNodeIsReportedAndGivesNoSegments)
{
    const OSMNodePtr lonely = node(1, 48, 11);
    const OSMWayPtr w = osmtest::way(3, {lonely});
    OutputCapture capture;
    EXPECT_TRUE(lonely->segments().empty());
    EXPECT_TRUE(capture.standardError().contains("way.nodes.count > 1 (1 > 1)"));
}

TEST(OSMSegment, nodesAndLastNodesFollowTheDirection)
{
    const auto n = row(1, 3);
    const OSMWayPtr w = osmtest::way(9, n);
    const auto forward = OSMSegment::initWithWay(w, 1, OSMSegmentDirectionForward);
    EXPECT_EQ(forward->nodes(), (std::vector<OSMNodePtr>{n[1], n[2]}));
    EXPECT_EQ(forward->lastNode(), n[2]);
    EXPECT_EQ(forward->lastNodes(), std::vector<OSMNodePtr>{n[2]});
    const auto reverse = OSMSegment::initWithWay(w, 1, OSMSegmentDirectionReverse);
    EXPECT_EQ(reverse->nodes(), (std::vector<OSMNodePtr>{n[2], n[1]}));
    EXPECT_EQ(reverse->lastNode(), n[1]);
    EXPECT_TRUE(reverse->isReverse());
    const auto unknown = OSMSegment::initWithWay(w, 0, OSMSegmentDirectionUnknown);
    EXPECT_EQ(unknown->lastNodes(), (std::vector<OSMNodePtr>{n[0], n[1]}));

    OutputCapture capture;
    EXPECT_EQ(unknown->lastNode(), n[1]);
    EXPECT_TRUE(capture.standardError().contains("_direction != OSMSegmentDirectionUnknown (0 != 0)"));
}

TEST(OSMSegment, anEdgeBeyondTheWayIsReportedAndHasNoNodes)
{
    const OSMWayPtr w = osmtest::way(9, row(1, 3));
    OutputCapture capture;
    const auto beyond = OSMSegment::initWithWay(w, 2, OSMSegmentDirectionForward);
    EXPECT_TRUE(beyond->nodes().empty());
    EXPECT_EQ(beyond->lastNode(), nullptr);
    EXPECT_TRUE(capture.standardError().contains("index + 1 < way.nodes.count (3 < 3)"));
}

TEST(OSMSegment, applyingADirection)
{
    const OSMWayPtr w = osmtest::way(9, row(1, 3));
    struct Case
    {
        OSMSegmentDirection from;
        OSMSegmentDirection applied;
        OSMSegmentDirection to;
    };
    const Case cases[] = {{-1, -1, 1}, {1, -1, -1}, {0, 1, 1}, {0, -1, -1}, {1, 1, 1}, {-1, 1, -1}};
    for (const Case &c : cases) {
        const auto segment = OSMSegment::initWithWay(w, 0, c.from);
        segment->setReversesTransitCoordinateTrack(true);
        const auto applied = segment->segmentWithAppliedDirection(c.applied);
        EXPECT_EQ(applied->direction(), c.to) << c.from << " × " << c.applied;
        EXPECT_TRUE(applied->reversesTransitCoordinateTrack());
        // The segment itself when nothing changes.
        EXPECT_EQ(applied == segment, c.from == c.to);
    }
}

TEST(OSMSegment, bothDirectionsOfAnEdgeShareItsTargetingHashButAreNotEqual)
{
    auto w = std::make_shared<OSMWay>(7);
    w->appendNodes(row(1, 5));
    const auto forward = OSMSegment::initWithWay(w, 3, OSMSegmentDirectionForward);
    const auto reverse = OSMSegment::initWithWay(w, 3, OSMSegmentDirectionReverse);
    EXPECT_TRUE(forward->targetsSameSegment(reverse.get()));
    EXPECT_EQ(forward->targetingHash(), 458755u); // 7 × 65536 + 3
    EXPECT_EQ(reverse->targetingHash(), 458755u);
    EXPECT_FALSE(forward->isEqual(reverse.get()));
    EXPECT_FALSE(forward->targetsSameSegment(OSMSegment::initWithWay(w, 2, OSMSegmentDirectionForward).get()));
    // Index 1024 of one way and index 0 of the next way are different edges.
    auto next = std::make_shared<OSMWay>(8);
    next->appendNodes(row(100, 2));
    auto longWay = std::make_shared<OSMWay>(7);
    longWay->appendNodes(row(1000, 1030));
    EXPECT_NE(OSMSegment::initWithWay(longWay, 1024, OSMSegmentDirectionForward)->targetingHash(),
              OSMSegment::initWithWay(next, 0, OSMSegmentDirectionForward)->targetingHash());
}

TEST(OSMSegment, aWayTooLongForTheTargetingHashIsReportedOnEveryAsk)
{
    auto w = std::make_shared<OSMWay>(1);
    const OSMNodePtr a = node(1, 48, 11), b = node(2, 48, 11.001);
    std::vector<OSMNodePtr> nodes;
    nodes.reserve(OSMWayNodeCountLimit);
    for (std::uint64_t i = 0; i < OSMWayNodeCountLimit; ++i)
        nodes.push_back(i % 2 ? b : a);
    w->appendNodes(nodes);
    const auto segment = OSMSegment::initWithWay(w, 0, OSMSegmentDirectionForward);
    OutputCapture capture;
    segment->targetingHash();
    segment->targetingHash();
    EXPECT_EQ(capture.standardError().count("self.way.nodes.count < (NSUInteger)pow(2,kShift) (65536 < 65536)"), 2);
}

TEST(OSMSegment, identifiersAndDescription)
{
    auto w = osmtest::way(7, {node(1, 52.5, 13.39), node(2, 52.5, 13.41), node(3, 52.51, 13.41), node(4, 52.51, 13.4),
                              node(5, 52.5, 13.4)},
                          {{"highway", "footway"}});
    EXPECT_EQ(OSMSegment::initWithWay(w, 3, OSMSegmentDirectionReverse)->identifier(), "7/3/reverse");
    EXPECT_EQ(OSMSegment::initWithWay(w, 3, OSMSegmentDirectionReverse, {52.5, 13.4})->identifier(),
              "7/3/reverse/52.500000, 13.400000");
    EXPECT_EQ(OSMSegment::initWithWay(w, 0, OSMSegmentDirectionUnknown)->identifier(), "7/0/unknown");
    EXPECT_EQ(OSMSegment::initWithWay(w, 0, 5)->identifier(), "7/0");
    const QString text = OSMSegment::initWithWay(w, 1, OSMSegmentDirectionForward)->description();
    EXPECT_TRUE(text.startsWith("<OSMSegment: 0x")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" 7/1/forward bike,foot")) << text.toStdString();
}

TEST(OSMSegment, equalityAndHashFollowTheirFormulas)
{
    const OSMWayPtr w = osmtest::way(5, row(1, 3));
    const auto plain = OSMSegment::initWithWay(w, 1, OSMSegmentDirectionForward);
    const auto transit = OSMSegment::initWithWay(w, 1, OSMSegmentDirectionForward, {48.0, 11.0015});
    const auto nearlyTheSame = OSMSegment::initWithWay(w, 1, OSMSegmentDirectionForward, {48.000001, 11.0015});
    EXPECT_TRUE(transit->isEqual(nearlyTheSame.get()));
    EXPECT_FALSE(transit->isEqual(plain.get()));
    EXPECT_FALSE(plain->hasTransitCoordinate());
    EXPECT_TRUE(transit->hasTransitCoordinate());
    EXPECT_EQ(plain->transitMapPoint(), MKMapPointVoid);
    EXPECT_EQ(transit->transitMapPoint(), MKMapPointForCoordinate({48.0, 11.0015}));

    // 38 × (646 + index) + direction, then the transit coordinate's degrees shifted by 400,
    // then the way number; without a transit point the "no coordinate" marker (-188, -366).
    const std::uint64_t h1 = 38 * (646 + 1) + 1;
    const std::uint64_t h2 = 38 * h1 + 100000 * 212;
    const std::uint64_t h3 = 38 * h2 + 100000 * 34;
    EXPECT_EQ(plain->hash(), 38 * h3 + 5);
    const std::uint64_t r1 = 38 * (646 + 1) + std::uint64_t(-1);
    const std::uint64_t r2 = 38 * r1 + 100000 * 448;
    const std::uint64_t r3 = 38 * r2 + 100000 * 411;
    EXPECT_EQ(OSMSegment::initWithWay(w, 1, OSMSegmentDirectionReverse, {48.0, 11.0015})->hash(), 38 * r3 + 5);
}

TEST(OSMSegment, aSegmentWithoutTransitCoordinateCoversItsWholeEdge)
{
    const auto n = row(1, 3);
    const OSMWayPtr w = osmtest::way(5, n);
    const auto segment = OSMSegment::initWithWay(w, 0, OSMSegmentDirectionReverse);
    EXPECT_EQ(segment->track()->count(), 2u);
    EXPECT_EQ(segment->track()->locations().front().coordinate(), n[1]->coordinate());
    EXPECT_DOUBLE_EQ(segment->distance(), GeoLocationCoordinate2DStepDistance(n[0]->coordinate(), n[1]->coordinate()));
    EXPECT_EQ(segment->path()->count(), 2u);
    EXPECT_EQ(segment->mapPointPath()->count(), 2u);
}

TEST(OSMSegment, aTransitCoordinateCutsTheEdge)
{
    const auto n = row(1, 2, 48.0, 11.0, 0.002);
    const OSMWayPtr w = osmtest::way(5, n);
    const CLLocationCoordinate2D middle{48.0, 11.0005}; // a quarter of the edge from its start
    const double edge = GeoLocationCoordinate2DDistance(n[0]->coordinate(), n[1]->coordinate());

    // A start segment runs from the transit point to the segment's end.
    const auto start = OSMSegment::initWithWay(w, 0, OSMSegmentDirectionForward, middle);
    EXPECT_NEAR(start->distance(), edge * 0.75, 0.5);
    EXPECT_NEAR(start->track()->locations().front().coordinate().longitude, 11.0005, 1e-6);
    EXPECT_EQ(start->track()->locations().back().coordinate(), n[1]->coordinate());
    EXPECT_NEAR(start->path()->distance(), edge * 0.75, 0.5);
    EXPECT_EQ(start->mapPointPath()->count(), 2u);

    // A target segment, its flag set, runs from the segment's start to the transit point.
    const auto target = start->segmentReversingTransitCoordinateTrack();
    EXPECT_TRUE(target->isEqual(start.get()));
    EXPECT_NEAR(target->distance(), edge * 0.25, 0.5);
    EXPECT_EQ(target->track()->locations().front().coordinate(), n[0]->coordinate());

    // A transit point more than 3 m away from the edge is no point of it.
    OutputCapture capture;
    const auto far = OSMSegment::initWithWay(w, 0, OSMSegmentDirectionForward, {48.001, 11.0005});
    EXPECT_EQ(far->track()->count(), 2u);
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for didHit"));
}

TEST(OSMSegment, disposeLetsTheWayGo)
{
    std::weak_ptr<OSMWay> watched;
    OSMSegmentPtr segment;
    {
        const OSMWayPtr w = osmtest::way(5, row(1, 3));
        watched = w;
        segment = OSMSegment::initWithWay(w, 0, OSMSegmentDirectionForward);
        segment->track();
    }
    EXPECT_FALSE(watched.expired());
    segment->dispose();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(segment->way(), nullptr);
}

} // namespace OSMSegmentTests
