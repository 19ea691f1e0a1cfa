#include "OSMTestNetwork.h"

#include "OSMNode.h"
#include "OSMPath.h"
#include "OSMSegment.h"
#include "OSMSequence.h"
#include "OSMWay.h"

#include "HVCompareAscending.h"
#include "GeoLocationTrack.h"
#include "MKMapPointPath.h"
#include "MKGeometry.h"
#include "OutputCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace OSMSequenceTests {

// A small network east and north of (48.0, 11.0):
//   way 10 footway     n1 - n2 - n3          (foot: prefer, 1.0)
//   way 20 residential n3 - n4               (foot: normal, 1.2)
//   way 30 primary     n4 - n5               (foot: avoid, 2.0)
//   way 50 footway, foot=no  n5 - n8         (foot: forbidden)
//   way 40 footway     n6 - n7, touching nothing
struct Network
{
    OSMNodePtr n1 = osmtest::node(1, 48.0, 11.000);
    OSMNodePtr n2 = osmtest::node(2, 48.0, 11.001);
    OSMNodePtr n3 = osmtest::node(3, 48.0, 11.002);
    OSMNodePtr n4 = osmtest::node(4, 48.001, 11.002);
    OSMNodePtr n5 = osmtest::node(5, 48.002, 11.002);
    OSMNodePtr n6 = osmtest::node(6, 48.01, 11.01);
    OSMNodePtr n7 = osmtest::node(7, 48.01, 11.011);
    OSMNodePtr n8 = osmtest::node(8, 48.003, 11.002);
    OSMWayPtr footway = osmtest::way(10, {n1, n2, n3}, {{"highway", "footway"}});
    OSMWayPtr residential = osmtest::way(20, {n3, n4}, {{"highway", "residential"}});
    OSMWayPtr primary = osmtest::way(30, {n4, n5}, {{"highway", "primary"}});
    OSMWayPtr forbidden = osmtest::way(50, {n5, n8}, {{"highway", "footway"}, {"foot", "no"}});
    OSMWayPtr island = osmtest::way(40, {n6, n7}, {{"highway", "footway"}});

    static OSMSegmentPtr segment(const OSMWayPtr &way, std::uint64_t index, OSMSegmentDirection direction)
    {
        return OSMSegment::initWithWay(way, index, direction);
    }
};

double mapDistance(MKMapPoint a, MKMapPoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Reports of the assertion hook written while the block runs.
template<typename Block>
QByteArray reportsOf(Block &&block)
{
    OutputCapture capture;
    block();
    return capture.standardError() + capture.standardOutput();
}

TEST(OSMSequenceTest, OneSegmentQualityIsItsLengthTimesTheWayMultiplierWhateverTheTarget)
{
    Network net;
    struct Case
    {
        const char *name;
        OSMSegmentPtr segment;
        double multiplier;
    };
    const Case cases[] = {
        {"prefer", Network::segment(net.footway, 0, OSMSegmentDirectionForward), 1.0},
        {"normal", Network::segment(net.residential, 0, OSMSegmentDirectionForward), 1.2},
        {"avoid", Network::segment(net.primary, 0, OSMSegmentDirectionReverse), 2.0},
    };
    const CLLocationCoordinate2D targets[] = {{48.05, 11.05}, {47.9, 10.9}};
    for (const Case &c : cases) {
        for (const CLLocationCoordinate2D target : targets) {
            const OSMSequencePtr sequence = OSMSequence::sequenceWithSegment(c.segment, OSMRoutingTypeFoot, target);
            EXPECT_NEAR(sequence->quality(), c.segment->distance() * c.multiplier, 1e-9 * c.segment->distance())
                << c.name;
            EXPECT_DOUBLE_EQ(sequence->quality(), sequence->estimatedCost()) << c.name;
        }
        // Without a target the estimate is the distance walked, and the quality the same.
        const OSMSequencePtr untargeted = OSMSequence::sequenceWithSegment(c.segment, OSMRoutingTypeFoot);
        EXPECT_DOUBLE_EQ(untargeted->estimatedDistanceCost(), untargeted->currentDistanceCost()) << c.name;
        EXPECT_NEAR(untargeted->quality(), c.segment->distance() * c.multiplier, 1e-9 * c.segment->distance())
            << c.name;
    }
}

TEST(OSMSequenceTest, MultiplierTableAndCosts)
{
    EXPECT_EQ(OSMSequence::multiplierForPriority(1), 2.0);
    EXPECT_EQ(OSMSequence::multiplierForPriority(2), 1.2);
    EXPECT_EQ(OSMSequence::multiplierForPriority(3), 1.0);
    EXPECT_EQ(OSMSequence::multiplierForPriority(0), DBL_MAX);
    EXPECT_EQ(OSMSequence::multiplierForPriority(4), DBL_MAX);
    EXPECT_EQ(OSMSequence::multiplierForPriority(-1), DBL_MAX);

    // Two segments: each segment's length × multiplier over the estimate of the sequence that
    // ended with it, summed; the costs are the distance costs times that sum.
    Network net;
    const CLLocationCoordinate2D target{48.002, 11.002};
    const MKMapPoint targetPoint = MKMapPointForCoordinate(target);
    const OSMSegmentPtr first = Network::segment(net.footway, 1, OSMSegmentDirectionForward);
    const OSMSequencePtr one = OSMSequence::sequenceWithSegment(first, OSMRoutingTypeFoot, target);
    const OSMSequencePtr two = one->sequenceByAppendingSegment(Network::segment(net.residential, 0, OSMSegmentDirectionUnknown));
    ASSERT_TRUE(two);
    const double e1 = first->path()->pointDistance() + mapDistance(net.n3->mapPoint(), targetPoint);
    const double e2 = two->currentDistanceCost() + mapDistance(net.n4->mapPoint(), targetPoint);
    EXPECT_NEAR(one->estimatedDistanceCost(), e1, 1e-9 * e1);
    EXPECT_NEAR(two->estimatedDistanceCost(), e2, 1e-9 * e2);
    const double multiplier = first->distance() * 1.0 / e1 + two->lastSegment()->distance() * 1.2 / e2;
    EXPECT_NEAR(two->weightedPrioritiesMultiplier(), multiplier, 1e-12 * multiplier);
    EXPECT_NEAR(two->currentCost(), two->currentDistanceCost() * multiplier, 1e-9 * two->currentCost());
    EXPECT_NEAR(two->estimatedCost(), e2 * multiplier, 1e-9 * two->estimatedCost());
    EXPECT_DOUBLE_EQ(two->quality(), two->estimatedCost());
    // The length in metres is the two segments' lengths; the path is joined, not copied.
    EXPECT_NEAR(two->distance(), first->distance() + two->lastSegment()->distance(), 1e-6);
}

TEST(OSMSequenceTest, ForbiddenWayKeepsTheLargestMultiplierOnEveryRequestAndEveryExtension)
{
    Network net;
    const CLLocationCoordinate2D target{48.02, 11.02};
    const OSMSegmentPtr blocked = Network::segment(net.forbidden, 0, OSMSegmentDirectionForward);
    ASSERT_EQ(net.forbidden->wayPriorityForRoutingType(OSMRoutingTypeFoot), 0);
    const OSMSequencePtr sequence = OSMSequence::sequenceWithSegment(blocked, OSMRoutingTypeFoot, target);
    EXPECT_EQ(sequence->weightedPrioritiesMultiplier(), DBL_MAX);
    EXPECT_EQ(sequence->weightedPrioritiesMultiplier(), DBL_MAX);
    // The estimate is far above one map point: the quality overflows.
    EXPECT_GT(sequence->estimatedDistanceCost(), 1.0);
    EXPECT_TRUE(std::isinf(sequence->quality()));

    // Walked on from the forbidden way onto a preferred one: still the largest finite double.
    const OSMNodePtr n9 = osmtest::node(9, 48.004, 11.002);
    const OSMWayPtr onwards = osmtest::way(60, {net.n8, n9}, {{"highway", "footway"}});
    const OSMSequencePtr longer = sequence->sequenceByAppendingSegment(Network::segment(onwards, 0, OSMSegmentDirectionForward));
    ASSERT_TRUE(longer);
    EXPECT_EQ(longer->weightedPrioritiesMultiplier(), DBL_MAX);
    EXPECT_TRUE(std::isinf(longer->quality()));
}

TEST(OSMSequenceTest, AppendingDirectsTheSegmentFromWhereTheSequenceEnds)
{
    Network net;
    // Undirected single segment: the first match of the end nodes decides both directions.
    struct Case
    {
        const char *name;
        OSMSegmentPtr first;
        OSMSegmentPtr next;
        OSMSegmentDirection firstDirection;
        OSMSegmentDirection nextDirection;
    };
    const Case cases[] = {
        // footway[1] = n2→n3, residential[0] = n3→n4: last = first.
        {"last=first", Network::segment(net.footway, 1, 0), Network::segment(net.residential, 0, 0), 1, 1},
        // footway[1] = n2→n3, a way n4→n3: last = last.
        {"last=last", Network::segment(net.footway, 1, 0), Network::segment(osmtest::way(70, {net.n4, net.n3}), 0, 0), 1, -1},
        // residential[0] = n3→n4, footway[1] = n2→n3: first = last.
        {"first=last", Network::segment(net.residential, 0, 0), Network::segment(net.footway, 1, 0), -1, -1},
        // residential[0] = n3→n4, a way n3→n2: first = first.
        {"first=first", Network::segment(net.residential, 0, 0), Network::segment(osmtest::way(71, {net.n3, net.n2}), 0, 0), -1, 1},
    };
    for (const Case &c : cases) {
        const OSMSequencePtr one = OSMSequence::sequenceWithSegment(c.first, OSMRoutingTypeFoot);
        const OSMSequencePtr two = one->sequenceByAppendingSegment(c.next);
        ASSERT_TRUE(two) << c.name;
        const std::vector<OSMSegmentPtr> segments = two->segments();
        ASSERT_EQ(segments.size(), 2u) << c.name;
        EXPECT_EQ(segments[0]->direction(), c.firstDirection) << c.name;
        EXPECT_EQ(segments[1]->direction(), c.nextDirection) << c.name;
        EXPECT_EQ(segments[0]->nodes().back(), segments[1]->nodes().front()) << c.name;
        // The receiver stays as it was.
        EXPECT_EQ(one->lastSegment()->direction(), 0) << c.name;
        EXPECT_EQ(one->segments().size(), 1u) << c.name;
    }

    // A directed sequence goes on from its last node; a reverse leaving segment stays reverse.
    const OSMSequencePtr directed =
        OSMSequence::sequenceWithSegment(Network::segment(net.residential, 0, -1), OSMRoutingTypeFoot);
    const OSMSequencePtr back = directed->sequenceByAppendingSegment(Network::segment(net.footway, 1, -1));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->lastSegment()->direction(), -1);
    EXPECT_EQ(back->lastNodes(), std::vector<OSMNodePtr>{net.n2});
    // The same leaving segment object is kept when its direction is right already.
    const OSMSegmentPtr leaving = Network::segment(net.footway, 1, -1);
    EXPECT_EQ(directed->sequenceByAppendingSegment(leaving)->lastSegment(), leaving);
}

TEST(OSMSequenceTest, AppendingASegmentThatSharesNoNode)
{
    Network net;
    const OSMSegmentPtr far = Network::segment(net.island, 0, 1);

    // After a directed segment: reported, appended without direction.
    const OSMSequencePtr directed = OSMSequence::sequenceWithSegment(Network::segment(net.footway, 0, 1), OSMRoutingTypeFoot);
    OSMSequencePtr appended;
    const QByteArray reports = reportsOf([&] { appended = directed->sequenceByAppendingSegment(far); });
    EXPECT_TRUE(reports.contains("cannot append segment")) << reports.toStdString();
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->lastSegment()->direction(), 0);
    EXPECT_EQ(appended->segments().size(), 2u);

    // After an undirected single segment: both stay undirected, nothing is reported.
    const OSMSequencePtr undirected = OSMSequence::sequenceWithSegment(Network::segment(net.footway, 0, 0), OSMRoutingTypeFoot);
    OSMSequencePtr both;
    const QByteArray quiet = reportsOf([&] { both = undirected->sequenceByAppendingSegment(far); });
    EXPECT_FALSE(quiet.contains("cannot append segment")) << quiet.toStdString();
    ASSERT_TRUE(both);
    EXPECT_EQ(both->segments()[0]->direction(), 0);
    EXPECT_EQ(both->segments()[1]->direction(), 0);
}

TEST(OSMSequenceTest, CompareOrdersByQualityAndFollowsTheAscendingFlag)
{
    Network net;
    const OSMSequencePtr shortOne = OSMSequence::sequenceWithSegment(Network::segment(net.footway, 0, 1), OSMRoutingTypeFoot);
    const OSMSequencePtr same = OSMSequence::sequenceWithSegment(Network::segment(net.footway, 0, -1), OSMRoutingTypeFoot);
    const OSMSequencePtr dearer = OSMSequence::sequenceWithSegment(Network::segment(net.primary, 0, 1), OSMRoutingTypeFoot);
    ASSERT_LT(shortOne->quality(), dearer->quality());
    ASSERT_EQ(shortOne->quality(), same->quality());

    EXPECT_EQ(shortOne->compare(*dearer), -1);
    EXPECT_EQ(dearer->compare(*shortOne), 1);
    EXPECT_EQ(shortOne->compare(*same), 0);
    HVCompareAscending = false;
    EXPECT_EQ(shortOne->compare(*dearer), 1);
    EXPECT_EQ(dearer->compare(*shortOne), -1);
    EXPECT_EQ(shortOne->compare(*same), 0);
    HVCompareAscending = true;
}

TEST(OSMSequenceTest, VisitableSegmentsLeaveOutTheEdgeWalkedAndOtherWayTypesAndAreCachedPerOptions)
{
    Network net;
    // Ending at n3, coming from n2: the footway back is the same edge; residential goes on.
    const OSMSequencePtr sequence = OSMSequence::sequenceWithSegment(Network::segment(net.footway, 1, 1), OSMRoutingTypeFoot);
    const std::vector<OSMSegmentPtr> foot = sequence->visitableSegmentsWithOptions(0, OSMWayTypeFoot);
    ASSERT_EQ(foot.size(), 1u);
    EXPECT_EQ(foot[0]->way(), net.residential);
    EXPECT_EQ(foot[0]->direction(), 1);
    // The same options with another mask answer the first list.
    EXPECT_EQ(sequence->visitableSegmentsWithOptions(0, OSMWayTypeTrain).size(), 1u);
    // Other options compute anew: no railway leaves n3.
    EXPECT_TRUE(sequence->visitableSegmentsWithOptions(OSMSequenceVisitableOptionExcludeContained, OSMWayTypeTrain).empty());

    // An undirected segment can be left at both ends.
    const OSMSequencePtr undirected = OSMSequence::sequenceWithSegment(Network::segment(net.footway, 1, 0), OSMRoutingTypeFoot);
    const std::vector<OSMSegmentPtr> both = undirected->visitableSegmentsWithOptions(0, OSMWayTypeTravel);
    ASSERT_EQ(both.size(), 2u); // footway[0] reverse from n2, residential from n3

    // With option 2 a segment the chain holds already is left out.
    const OSMSequencePtr there = sequence->sequenceByAppendingSegment(Network::segment(net.residential, 0, 1));
    const OSMSequencePtr andBack = there->sequenceByAppendingSegment(Network::segment(net.residential, 0, -1));
    ASSERT_TRUE(andBack);
    const auto &withLoop = andBack->visitableSegmentsWithOptions(0, OSMWayTypeFoot);
    const auto &withoutLoop = andBack->visitableSegmentsWithOptions(OSMSequenceVisitableOptionExcludeContained, OSMWayTypeFoot);
    EXPECT_EQ(withLoop.size(), 1u);   // footway[1] reverse, not yet in the chain
    EXPECT_EQ(withoutLoop.size(), 1u);
    const OSMSequencePtr loop = there->sequenceByAppendingSegment(Network::segment(net.residential, 0, -1))
                                    ->sequenceByAppendingSegment(Network::segment(net.footway, 1, -1))
                                    ->sequenceByAppendingSegment(Network::segment(net.footway, 1, 1));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->visitableSegmentsWithOptions(0, OSMWayTypeFoot).size(), 1u);
    EXPECT_TRUE(loop->visitableSegmentsWithOptions(OSMSequenceVisitableOptionExcludeContained, OSMWayTypeFoot).empty());
}

TEST(OSMSequenceTest, DerivationsAndQueries)
{
    Network net;
    const OSMSegmentPtr first = Network::segment(net.footway, 0, 1);
    const OSMSequencePtr one = OSMSequence::sequenceWithSegment(first, OSMRoutingTypeFoot);
    EXPECT_EQ(one->sequenceByRemovingLastSegment(), nullptr);
    const OSMSequencePtr two = one->sequenceByAppendingSegment(Network::segment(net.footway, 1, 1));
    const OSMSequencePtr three = two->sequenceByAppendingSegment(Network::segment(net.residential, 0, 1));
    ASSERT_TRUE(three);
    EXPECT_EQ(three->sequenceByRemovingLastSegment(), two);
    EXPECT_EQ(three->prefixSequence()->prefixSequence(), one);
    EXPECT_TRUE(three->containsSegment(Network::segment(net.footway, 1, 1)));
    EXPECT_FALSE(three->containsSegment(Network::segment(net.footway, 1, -1)));

    // Replacing the last segment appends to the prefix; a single one keeps routing type and target.
    const OSMSequencePtr replaced = three->sequenceByReplacingLastSegmentWith(Network::segment(osmtest::way(72, {net.n3, net.n6}), 0, 0));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->prefixSequence(), two);
    EXPECT_EQ(replaced->lastNodes(), std::vector<OSMNodePtr>{net.n6});
    const OSMSequencePtr targeted = OSMSequence::sequenceWithSegment(first, OSMRoutingTypeBike, CLLocationCoordinate2D{48.1, 11.1});
    const OSMSequencePtr single = targeted->sequenceByReplacingLastSegmentWith(Network::segment(net.primary, 0, 1));
    EXPECT_EQ(single->routingType(), OSMRoutingTypeBike);
    EXPECT_EQ(single->targetMapPoint().x, targeted->targetMapPoint().x);

    // Splitting at a segment of the chain: the given sequence, the segment, then what followed it.
    const OSMSegmentPtr n3n4 = Network::segment(osmtest::way(73, {net.n2, net.n4}), 0, 0);
    const OSMSequencePtr other = OSMSequence::sequenceWithSegment(Network::segment(osmtest::way(74, {net.n7, net.n2}), 0, 1), OSMRoutingTypeFoot);
    OSMSequencePtr result;
    OSMSequencePtr prefix;
    EXPECT_FALSE(three->canSplitPrefixAtSegment(n3n4, other, &result, &prefix));
    EXPECT_EQ(result, nullptr);
    ASSERT_TRUE(three->canSplitPrefixAtSegment(Network::segment(net.footway, 1, 1), other, &result, &prefix));
    EXPECT_EQ(prefix, two);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->segments().size(), 3u);
    EXPECT_EQ(result->segments()[1]->way(), net.footway);
    EXPECT_EQ(result->segments()[2]->way(), net.residential);

    // Replacing the prefix up to where the sequence reaches the given one's end node.
    const OSMSequencePtr start = OSMSequence::sequenceWithSegment(Network::segment(osmtest::way(75, {net.n7, net.n2}), 0, 1), OSMRoutingTypeFoot);
    const OSMSequencePtr rejoined = three->sequenceByReplacingPrefixWithSequence(start);
    ASSERT_TRUE(rejoined);
    ASSERT_EQ(rejoined->segments().size(), 3u);
    EXPECT_EQ(rejoined->segments()[1]->way(), net.footway);
    EXPECT_EQ(rejoined->lastNodes(), std::vector<OSMNodePtr>{net.n4});
    // A chain that begins undirected ends at two nodes there: no answer.
    const OSMSequencePtr loose = OSMSequence::sequenceWithSegment(Network::segment(net.footway, 0, 0), OSMRoutingTypeFoot);
    EXPECT_EQ(loose->sequenceByReplacingPrefixWithSequence(OSMSequence::sequenceWithSegment(Network::segment(net.island, 0, 1), OSMRoutingTypeFoot)), nullptr);

    // Track and map-point path run over all segments; the copy shares the chain.
    EXPECT_EQ(three->track()->locations().size(), 4);
    EXPECT_EQ(three->mapPointPath()->count(), 4u);
    const OSMSequencePtr copied = three->copy();
    EXPECT_EQ(copied->prefixSequence(), two);
    EXPECT_EQ(copied->lastSegment(), three->lastSegment());
    EXPECT_DOUBLE_EQ(copied->quality(), three->quality());
    EXPECT_TRUE(three->description().contains(QStringLiteral("quality: ")));
    three->didReceiveMemoryWarning();
    EXPECT_NEAR(three->distance(), copied->distance(), 1e-9);
}

TEST(OSMSequenceTest, AVoidTargetLeavesTheEstimateAtTheDistanceWalked)
{
    Network net;
    const OSMSequencePtr sequence = OSMSequence::sequenceWithSegment(Network::segment(net.footway, 0, 1), OSMRoutingTypeFoot)
                                        ->sequenceByAppendingSegment(Network::segment(net.footway, 1, 1));
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->targetMapPoint().x, MKMapPointVoid.x);
    EXPECT_DOUBLE_EQ(sequence->estimatedDistanceCost(), sequence->currentDistanceCost());
    EXPECT_GT(sequence->currentDistanceCost(), 0);
}

TEST(OSMSequenceTest, ALongChainIsFreedWithoutRecursion)
{
    // 200,000 sequences over one edge walked to and fro: freeing the last frees them all.
    const OSMNodePtr a = osmtest::node(1, 48.0, 11.0);
    const OSMNodePtr b = osmtest::node(2, 48.0, 11.001);
    const OSMWayPtr way = osmtest::way(1, {a, b}, {{"highway", "footway"}});
    const OSMSegmentPtr there = OSMSegment::initWithWay(way, 0, 1);
    const OSMSegmentPtr back = OSMSegment::initWithWay(way, 0, -1);
    OSMSequencePtr sequence = OSMSequence::sequenceWithSegment(there, OSMRoutingTypeFoot);
    std::weak_ptr<OSMSequence> first = sequence;
    for (int i = 0; i < 200000; ++i)
        sequence = OSMSequence::initWithSequence(sequence, i % 2 ? there : back);
    EXPECT_FALSE(first.expired());
    sequence.reset();
    EXPECT_TRUE(first.expired());
}

} // namespace OSMSequenceTests
