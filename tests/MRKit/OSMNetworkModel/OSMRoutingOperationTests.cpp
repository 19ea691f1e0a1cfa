#include "OSMOverpassStub.h"
#include "OSMRoutingTestSupport.h"
#include "OSMTestNetwork.h"

#include "OSMGridCity.h"
#include "OSMMapRenderer.h"
#include "OSMTileSerializer.h"

#include "ElevationServiceScope.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "GeoLocationTrack.h"
#include "MKGeometry.h"
#include "UserDefaultScope.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "Platform/Net/URLError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace OSMRoutingOperationTests {

using osmtest::RouteAnswer;

// Small networks in one region of the model (the zoom-13 tile of 48.078–48.107 N, 11.470–11.514 E).
//
// The spur: source edge S (s0–s1) and target edge T (t0–t1) on one line, joined only over a
// junction a north of them by two primary roads (foot: avoid); from a a preferred footway spur
// leads to the dead end b, cheaper per metre than the primary onwards.
struct SpurNetwork
{
    OSMNodePtr s0 = osmtest::node(1, 48.090, 11.480);
    OSMNodePtr s1 = osmtest::node(2, 48.090, 11.481);
    OSMNodePtr t0 = osmtest::node(3, 48.090, 11.485);
    OSMNodePtr t1 = osmtest::node(4, 48.090, 11.486);
    OSMNodePtr a = osmtest::node(5, 48.091, 11.483);
    OSMNodePtr b = osmtest::node(6, 48.0915, 11.483);
    OSMWayPtr sourceWay = osmtest::way(101, {s0, s1}, {{"highway", "footway"}});
    OSMWayPtr targetWay = osmtest::way(102, {t0, t1}, {{"highway", "footway"}});
    OSMWayPtr west = osmtest::way(103, {s1, a}, {{"highway", "primary"}});
    OSMWayPtr east = osmtest::way(104, {t0, a}, {{"highway", "primary"}});
    OSMWayPtr spur = osmtest::way(105, {a, b}, {{"highway", "footway"}});
    // A footway of its own, touching nothing.
    OSMNodePtr i0 = osmtest::node(7, 48.100, 11.500);
    OSMNodePtr i1 = osmtest::node(8, 48.100, 11.501);
    OSMWayPtr island = osmtest::way(106, {i0, i1}, {{"highway", "footway"}});
    // One long footway along 48.095 N: nodes w0 … w5, 0.001° apart.
    std::vector<OSMNodePtr> w = osmtest::row(20, 6, 48.095, 11.480);
    OSMWayPtr longWay = osmtest::way(107, w, {{"highway", "footway"}});

    std::vector<OSMWayPtr> ways() const { return {sourceWay, targetWay, west, east, spur, island, longWay}; }

    static constexpr CLLocationCoordinate2D source{48.090, 11.4805};
    static constexpr CLLocationCoordinate2D target{48.090, 11.4855};
};

std::vector<std::uint64_t> wayIDs(const OSMSequencePtr &sequence)
{
    std::vector<std::uint64_t> ids;
    for (const OSMSegmentPtr &segment : sequence->segments())
        ids.push_back(segment->way()->wayID());
    return ids;
}

class OSMRoutingOperationSmallTest : public ::testing::Test
{
protected:
    void TearDown() override { model->dispose(); }

    std::shared_ptr<osmtest::RouteAnswer> route(CLLocationCoordinate2D from, CLLocationCoordinate2D to,
                                                std::uint64_t options = 0)
    {
        operation = OSMRoutingOperation::initWithModel(model, 0);
        auto answer = osmtest::startRoute(operation, from, to, options);
        EXPECT_TRUE(osmtest::waitForRoute(answer));
        return answer;
    }

    SpurNetwork net;
    std::shared_ptr<OSMRoutingModel> model = osmtest::modelWithWays(net.ways());
    std::shared_ptr<OSMRoutingOperation> operation;
};

TEST_F(OSMRoutingOperationSmallTest, bothSearchesMeetOnTheCheapestRoute)
{
    ASSERT_EQ(model->regionIndexForCoordinate(net.s0->coordinate()), model->regionIndexForCoordinate(net.i1->coordinate()));
    const auto answer = route(SpurNetwork::source, SpurNetwork::target);
    ASSERT_FALSE(answer->error) << answer->error.localizedDescription().toStdString();
    ASSERT_TRUE(answer->sequence);
    EXPECT_EQ(answer->calls.load(), 1);
    // S, west, east, T: the spur, cheaper per metre but leading nowhere, is no part of it.
    EXPECT_EQ(wayIDs(answer->sequence), (std::vector<std::uint64_t>{101, 103, 104, 102}));
    EXPECT_TRUE(osmtest::isContinuous(answer->sequence));
    // The two halves that met are inspected: the forward one from the source edge, the
    // reverse one from the target edge; neither went down the spur.
    const auto inspected = model->dispatchQueue()->synchronouslyRead([&] { return operation->renderer()->sequences(); });
    ASSERT_EQ(inspected.size(), 2u);
    EXPECT_EQ(inspected[0]->segments().front()->way(), net.sourceWay);
    EXPECT_EQ(inspected[1]->segments().front()->way(), net.targetWay);
    for (const OSMSequencePtr &half : inspected)
        for (const std::uint64_t id : wayIDs(half))
            EXPECT_NE(id, 105u);
    // From the source point to the target point along the roads.
    const double expected = MKMetersBetweenMapPoints(MKMapPointForCoordinate(SpurNetwork::source), net.s1->mapPoint())
                            + MKMetersBetweenMapPoints(net.s1->mapPoint(), net.a->mapPoint())
                            + MKMetersBetweenMapPoints(net.a->mapPoint(), net.t0->mapPoint())
                            + MKMetersBetweenMapPoints(net.t0->mapPoint(), MKMapPointForCoordinate(SpurNetwork::target));
    EXPECT_NEAR(answer->sequence->distance(), expected, 0.5);
    const auto track = answer->sequence->track();
    ASSERT_TRUE(track);
    EXPECT_NEAR(track->locations().first().coordinate().latitude, SpurNetwork::source.latitude, 1e-6);
    EXPECT_NEAR(track->locations().first().coordinate().longitude, SpurNetwork::source.longitude, 1e-6);
    EXPECT_NEAR(track->locations().last().coordinate().longitude, SpurNetwork::target.longitude, 1e-6);
}

TEST_F(OSMRoutingOperationSmallTest, joiningHalvesThatEndOnAnEdgeWalkedTheSameWayDropsIt)
{
    // A search held before its first step, so that its completion is still to come.
    operation = OSMRoutingOperation::initWithModel(model, 0);
    model->dispatchQueue()->synchronouslyRead([&] {
        operation->suspend();
        return true;
    });
    const auto answer = osmtest::startRoute(operation, SpurNetwork::source, SpurNetwork::target);
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [&] { return model->dispatchQueue()->synchronouslyRead([&] { return operation->targetSegment() != nullptr; }); }));
    model->dispatchQueue()->synchronouslyRead([&] {
        const auto edge = [](const OSMWayPtr &way) { return OSMSegment::initWithWay(way, 0, OSMSegmentDirectionUnknown); };
        // Both halves end on the spur a → b: the forward one over west, the reverse one over east.
        OSMSequencePtr forward = OSMSequence::sequenceWithSegment(operation->sourceSegment(), OSMRoutingTypeFoot,
                                                                  SpurNetwork::target);
        forward = forward->sequenceByAppendingSegment(edge(net.west))->sequenceByAppendingSegment(edge(net.spur));
        OSMSequencePtr reverse = OSMSequence::sequenceWithSegment(
            OSMSegment::initWithWay(net.targetWay, 0, OSMSegmentDirectionUnknown, SpurNetwork::target), OSMRoutingTypeFoot,
            SpurNetwork::source);
        reverse = reverse->sequenceByAppendingSegment(edge(net.east))->sequenceByAppendingSegment(edge(net.spur));
        EXPECT_TRUE(forward->lastSegment()->isEqual(reverse->lastSegment().get()));
        operation->completeWithSequence(forward, reverse);
        return true;
    });
    ASSERT_TRUE(osmtest::waitForRoute(answer));
    ASSERT_FALSE(answer->error);
    EXPECT_EQ(wayIDs(answer->sequence), (std::vector<std::uint64_t>{101, 103, 104, 102}));
    EXPECT_TRUE(osmtest::isContinuous(answer->sequence));
    EXPECT_NEAR(answer->sequence->track()->locations().last().coordinate().longitude, SpurNetwork::target.longitude, 1e-6);
}

TEST_F(OSMRoutingOperationSmallTest, oneDirectionSearchesWithoutAReverseSearch)
{
    const auto answer = route(SpurNetwork::source, SpurNetwork::target, OSMRoutingOperationOptionOneDirection);
    ASSERT_FALSE(answer->error);
    EXPECT_EQ(wayIDs(answer->sequence), (std::vector<std::uint64_t>{101, 103, 104, 102}));
    EXPECT_TRUE(osmtest::isContinuous(answer->sequence));
    // It reached the target itself: no meeting was inspected, no reverse search expanded anything.
    const auto state = model->dispatchQueue()->synchronouslyRead([&] {
        return std::make_pair(operation->renderer()->sequences().size(), operation->revereseOperation() == nullptr);
    });
    EXPECT_EQ(state.first, 0u);
    EXPECT_TRUE(state.second);
    // The forward search alone expanded s1, a, s0 (the source edge's other end), b (the spur's
    // end, whose key was smaller than t0's) and t0, from which the target point was taken.
    EXPECT_EQ(operation->statistics().expandedSequences, 5u);
}

TEST_F(OSMRoutingOperationSmallTest, pointsOnOneWayFollowThatWayWithoutASearch)
{
    struct Case
    {
        const char *name;
        double fromLongitude;
        double toLongitude;
        std::size_t segments;
    };
    // The way's edges are 0.001° long from 11.480 on; the points lie inside edges.
    const Case cases[] = {
        {"neighbouring edges", 11.4805, 11.4815, 2},
        {"edges apart, eastwards", 11.4805, 11.4845, 5},
        {"edges apart, westwards", 11.4845, 11.4805, 5},
    };
    for (const Case &c : cases) {
        const CLLocationCoordinate2D from{48.095, c.fromLongitude};
        const CLLocationCoordinate2D to{48.095, c.toLongitude};
        const auto answer = route(from, to);
        ASSERT_FALSE(answer->error) << c.name;
        ASSERT_TRUE(answer->sequence) << c.name;
        EXPECT_EQ(answer->sequence->segments().size(), c.segments) << c.name;
        for (const std::uint64_t id : wayIDs(answer->sequence))
            EXPECT_EQ(id, 107u) << c.name;
        EXPECT_TRUE(osmtest::isContinuous(answer->sequence)) << c.name;
        EXPECT_NEAR(answer->sequence->distance(),
                    GeoLocationCoordinate2DDistance(from, to), 0.5)
            << c.name;
        EXPECT_EQ(operation->statistics().expandedSequences, 0u) << c.name;
    }
}

TEST_F(OSMRoutingOperationSmallTest, noRoadNearAnEndOrNoConnectionEndsWithCode2)
{
    // 300 m south of every road of the network.
    const auto far = route({48.0873, 11.4805}, SpurNetwork::target);
    EXPECT_EQ(far->error.domain(), OSMErrorsDomain);
    EXPECT_EQ(far->error.code(), 2);
    EXPECT_EQ(far->error.localizedDescription(), QStringLiteral("cannotFindConnectionBetweenLocations"));
    EXPECT_FALSE(far->sequence);

    // The island: its own reverse search runs out first and ends the forward one.
    for (const std::uint64_t options : {std::uint64_t(0), OSMRoutingOperationOptionOneDirection}) {
        const auto island = route(SpurNetwork::source, {48.100, 11.5005}, options);
        EXPECT_EQ(island->error.code(), 2) << options;
        EXPECT_EQ(island->calls.load(), 1) << options;
    }
}

// A 10 × 10 grid of mixed ways (preferred, normal, avoided; one row forbidden to walkers), cut
// into ways of four nodes with some left out, in one region of the model. Its cheapest routes
// come from a plain search over the same ways here, for comparison with what the operation finds
// in both of its modes.
class OSMRoutingOperationOptimalityTest : public ::testing::Test
{
protected:
    static constexpr int Side = 10;
    static constexpr double LatitudeStep = 0.0012;
    static constexpr double LongitudeStep = 0.0016;

    static CLLocationCoordinate2D junction(int r, int c) { return {48.081 + r * LatitudeStep, 11.473 + c * LongitudeStep}; }
    static bool isHole(int line, int chunk) { return (line * 3 + chunk * 5) % 7 == 0; }

    OSMRoutingOperationOptimalityTest()
    {
        const char *types[] = {"footway", "residential", "primary", "path", "service"};
        for (int r = 0; r < Side; ++r)
            for (int c = 0; c < Side; ++c)
                nodes.push_back(osmtest::node(1000 + r * Side + c, junction(r, c).latitude, junction(r, c).longitude));
        for (int line = 0; line < 2 * Side; ++line) {
            const bool isRow = line < Side;
            const int index = isRow ? line : line - Side;
            OSMTags tags{{"highway", types[(isRow ? index : index + 2) % 5]}};
            if (isRow && index == 5)
                tags.insert("foot", "no");
            for (int chunk = 0; chunk * 3 < Side - 1; ++chunk) {
                if (isHole(line, chunk))
                    continue;
                std::vector<OSMNodePtr> part;
                for (int k = chunk * 3; k <= std::min(chunk * 3 + 3, Side - 1); ++k)
                    part.push_back(isRow ? nodes[index * Side + k] : nodes[k * Side + index]);
                ways.push_back(osmtest::way(100 + line * 10 + chunk, part, tags));
            }
        }
        model = osmtest::modelWithWays(ways);
    }
    void TearDown() override { model->dispose(); }

    static double multiplier(const OSMWayPtr &way)
    {
        return OSMSequence::multiplierForPriority(way->wayPriorityForRoutingType(OSMRoutingTypeFoot));
    }

    // The cheapest cost between the points, each in the middle of a row edge, over the nodes.
    double referenceCost(CLLocationCoordinate2D from, CLLocationCoordinate2D to) const
    {
        std::map<const OSMNode *, std::vector<std::pair<const OSMNode *, double>>> edges;
        std::map<const OSMNode *, double> cost;
        std::map<const OSMNode *, double> toTarget;
        for (const OSMWayPtr &way : ways) {
            if (!(way->wayTypes() & OSMWayTypeFoot))
                continue;
            const auto &wayNodes = way->nodes();
            for (std::size_t i = 1; i < wayNodes.size(); ++i) {
                const OSMNode *a = wayNodes[i - 1].get();
                const OSMNode *b = wayNodes[i].get();
                const double w = GeoLocationCoordinate2DDistance(a->coordinate(), b->coordinate()) * multiplier(way);
                edges[a].push_back({b, w});
                edges[b].push_back({a, w});
                // The end points lie inside edges: their pieces start and end the route.
                for (const auto &[point, table] : {std::pair{from, &cost}, std::pair{to, &toTarget}}) {
                    const double along = GeoLocationCoordinate2DDistanceToLine(point, a->coordinate(), b->coordinate());
                    if (along < 0.01) {
                        (*table)[a] = GeoLocationCoordinate2DDistance(point, a->coordinate()) * multiplier(way);
                        (*table)[b] = GeoLocationCoordinate2DDistance(point, b->coordinate()) * multiplier(way);
                    }
                }
            }
        }
        std::set<std::pair<double, const OSMNode *>> open;
        for (const auto &[node, c] : cost)
            open.insert({c, node});
        std::set<const OSMNode *> done;
        double best = HUGE_VAL;
        while (!open.empty()) {
            const auto [c, node] = *open.begin();
            open.erase(open.begin());
            if (!done.insert(node).second)
                continue;
            if (toTarget.count(node))
                best = std::min(best, c + toTarget[node]);
            for (const auto &[next, w] : edges[node]) {
                if (done.count(next) || (cost.count(next) && cost[next] <= c + w))
                    continue;
                cost[next] = c + w;
                open.insert({c + w, next});
            }
        }
        return best;
    }

    static double routeCost(const OSMSequencePtr &route)
    {
        double total = 0;
        for (const OSMSegmentPtr &segment : route->segments())
            total += segment->distance() * multiplier(segment->way());
        return total;
    }

    std::vector<OSMNodePtr> nodes;
    std::vector<OSMWayPtr> ways;
    std::shared_ptr<OSMRoutingModel> model;
};

TEST_F(OSMRoutingOperationOptimalityTest, bothModesFindTheCheapestRouteBetweenEveryPair)
{
    // Middles of row edges away from the forbidden row and the holes, spread over the grid.
    std::vector<CLLocationCoordinate2D> points;
    for (const auto &[r, c] : std::vector<std::pair<int, int>>{{0, 1}, {1, 7}, {3, 4}, {8, 2}, {9, 8}, {6, 0}, {4, 6}, {2, 1}, {7, 5}})
        if (!isHole(r, c / 3))
            points.push_back({junction(r, c).latitude, junction(r, c).longitude + LongitudeStep / 2});
    ASSERT_GE(points.size(), 6u);
    int compared = 0;
    for (const CLLocationCoordinate2D from : points) {
        for (const CLLocationCoordinate2D to : points) {
            if (from.latitude == to.latitude)
                continue; // one row: the route follows its way without a search
            const double expected = referenceCost(from, to);
            ASSERT_TRUE(std::isfinite(expected));
            for (const std::uint64_t options : {std::uint64_t(0), OSMRoutingOperationOptionOneDirection}) {
                const auto operation = OSMRoutingOperation::initWithModel(model, 0);
                const auto answer = osmtest::startRoute(operation, from, to, options);
                ASSERT_TRUE(osmtest::waitForRoute(answer));
                ASSERT_FALSE(answer->error) << answer->error.localizedDescription().toStdString();
                EXPECT_TRUE(osmtest::isContinuous(answer->sequence));
                // The end pieces are measured along their cut tracks, a few centimetres off the
                // straight line here; another route would differ by metres.
                EXPECT_NEAR(routeCost(answer->sequence), expected, 0.5)
                    << from.latitude << "," << from.longitude << " → " << to.latitude << "," << to.longitude
                    << " options " << options;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 60);
}

TEST_F(OSMRoutingOperationSmallTest, aForbiddenWayIsTakenWhenNothingElseConnects)
{
    // Two footways joined by one way walkers may not use: the only route crosses it.
    const OSMNodePtr a0 = osmtest::node(31, 48.085, 11.480);
    const OSMNodePtr a1 = osmtest::node(32, 48.085, 11.481);
    const OSMNodePtr b0 = osmtest::node(33, 48.085, 11.483);
    const OSMNodePtr b1 = osmtest::node(34, 48.085, 11.484);
    const std::vector<OSMWayPtr> ways{osmtest::way(201, {a0, a1}, {{"highway", "footway"}}),
                                      osmtest::way(202, {a1, b0}, {{"highway", "footway"}, {"foot", "no"}}),
                                      osmtest::way(203, {b0, b1}, {{"highway", "footway"}})};
    model->dispose();
    model = osmtest::modelWithWays(ways);
    for (const std::uint64_t options : {std::uint64_t(0), OSMRoutingOperationOptionOneDirection}) {
        const auto answer = route({48.085, 11.4805}, {48.085, 11.4835}, options);
        ASSERT_FALSE(answer->error) << options;
        EXPECT_EQ(wayIDs(answer->sequence), (std::vector<std::uint64_t>{201, 202, 203})) << options;
    }
}

TEST(OSMRoutingOperationErrors, errorMakers)
{
    const platform::Error cancelled = OSMRoutingOperation::makeErrorForUserCancelled();
    EXPECT_EQ(cancelled.domain(), platform::Error::CocoaDomain);
    EXPECT_EQ(cancelled.code(), 3072);
    EXPECT_EQ(cancelled.localizedDescription(), QStringLiteral("userCancelled"));
    const platform::Error timeout = OSMRoutingOperation::makeErrorForRequestTimeout();
    EXPECT_EQ(timeout.domain(), QStringLiteral("de.halvern.OSMErrorsDomain"));
    EXPECT_EQ(timeout.code(), 1);
    EXPECT_EQ(timeout.localizedDescription(), QStringLiteral("timeout"));
    EXPECT_EQ(timeout.userInfo().size(), 1);
    EXPECT_EQ(OSMRoutingOperation::makeErrorForCannotFindConnectionBetweenLocations().code(), 2);
    EXPECT_EQ(OSMRoutingOperation::wayTypesForRoutingType(OSMRoutingTypeFoot), OSMWayTypeFoot);
    EXPECT_EQ(OSMRoutingOperation::wayTypesForRoutingType(OSMRoutingTypeBike), OSMWayTypeBike);
    EXPECT_EQ(OSMRoutingOperation::wayTypesForRoutingType(OSMRoutingTypeMotorized), OSMWayTypeMotorized);
    EXPECT_EQ(OSMRoutingOperation::wayTypesForRoutingType(7), OSMWayTypeMotorized);
}

// ---- Over the grid city, loaded region by region from the Overpass stand-in ----

constexpr OSMRoutingImportOptions Load = OSMRoutingImportOptionReadTile | OSMRoutingImportOptionDownload;

class OSMRoutingOperationCityTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir();
        city = new osmtest::GridCity(osmtest::writeGridCity(folder->path(), 30, 30));
    }
    static void TearDownTestSuite()
    {
        delete city;
        delete folder;
    }
    void SetUp() override
    {
        stub.install(server);
        clearTiles();
        ASSERT_TRUE(moraveltest::runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
    }
    void TearDown() override
    {
        model->dispose();
        clearTiles();
    }
    static void clearTiles() { QDir(OSMTileSerializer::applicationCachesDirectoryURL().toLocalFile()).removeRecursively(); }

    static QTemporaryDir *folder;
    static osmtest::GridCity *city;
    LocalHttpServer server;
    osmtest::OverpassStub stub{city->overpassJSON};
    osmtest::OverpassServerScope scope{server};
    std::shared_ptr<OSMRoutingModel> model =
        OSMRoutingModel::initWithDispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel("OSMRoutingOperationTest"), 13);
};
QTemporaryDir *OSMRoutingOperationCityTest::folder = nullptr;
osmtest::GridCity *OSMRoutingOperationCityTest::city = nullptr;

// Row 1 column 1 of the city, in region (4357, 2844); row 25 column 25, in region (4358, 2843).
constexpr CLLocationCoordinate2D SouthWest{48.101, 11.501};
constexpr CLLocationCoordinate2D NorthEast{48.125, 11.525};

TEST_F(OSMRoutingOperationCityTest, findsARouteAcrossRegionsLoadingThemOnTheWay)
{
    const auto operation = OSMRoutingOperation::initWithModel(model, Load);
    const auto answer = osmtest::startRoute(operation, SouthWest, NorthEast);
    ASSERT_TRUE(osmtest::waitForRoute(answer));
    ASSERT_FALSE(answer->error) << answer->error.localizedDescription().toStdString();
    EXPECT_TRUE(osmtest::isContinuous(answer->sequence));
    // At least the Manhattan distance of the 24 × 24 blocks, and not much more.
    const double manhattan = MKMetersBetweenMapPoints(MKMapPointForCoordinate(SouthWest), MKMapPointForCoordinate({48.125, 11.501}))
                             + MKMetersBetweenMapPoints(MKMapPointForCoordinate({48.125, 11.501}), MKMapPointForCoordinate(NorthEast));
    EXPECT_GE(answer->sequence->distance(), manhattan * 0.999);
    EXPECT_LE(answer->sequence->distance(), manhattan * 1.3);
    EXPECT_GE(operation->statistics().regionLoads, 1u);
    // The route uses no way that foot may not use.
    for (const OSMSegmentPtr &segment : answer->sequence->segments())
        EXPECT_NE(segment->way()->wayTypes() & OSMWayTypeFoot, 0u) << segment->description().toStdString();

    // Asked again with every region loaded, the search waits for nothing and finds the same
    // route: what it kept about the nodes met while road data arrived did not lead it astray.
    const auto again = OSMRoutingOperation::initWithModel(model, Load);
    const auto warm = osmtest::startRoute(again, SouthWest, NorthEast);
    ASSERT_TRUE(osmtest::waitForRoute(warm));
    ASSERT_FALSE(warm->error) << warm->error.localizedDescription().toStdString();
    EXPECT_EQ(again->statistics().regionLoads, 0u);
    const auto identifiers = [](const OSMSequencePtr &sequence) {
        QStringList list;
        for (const OSMSegmentPtr &segment : sequence->segments())
            list << segment->identifier();
        return list;
    };
    EXPECT_EQ(identifiers(warm->sequence), identifiers(answer->sequence));
    EXPECT_DOUBLE_EQ(warm->sequence->distance(), answer->sequence->distance());
}

// The routes over the city stay as they were, node for node and to the millimetre, for each
// routing type and in both modes: equal costs are frequent on a grid, so this also holds which
// of several cheapest routes a search settles on. The junction of row r and column c is node
// 1000000 + 30 r + c.
TEST_F(OSMRoutingOperationCityTest, routesOverTheCityStayNodeForNode)
{
    struct Route
    {
        CLLocationCoordinate2D from;
        CLLocationCoordinate2D to;
        OSMRoutingType routingType;
        std::uint64_t options;
        double metres;
        std::vector<std::uint64_t> nodes;
    };
    const Route routes[] = {
        {SouthWest, NorthEast, OSMRoutingTypeFoot, 0, 4455.1887,
         {1000032, 1000031, 1000061, 1000062, 1000092, 1000122, 1000152, 1000182, 1000212, 1000242, 1000272,
          1000302, 1000332, 1000362, 1000392, 1000422, 1000452, 1000482, 1000512, 1000542, 1000572, 1000602,
          1000632, 1000633, 1000634, 1000635, 1000636, 1000637, 1000638, 1000639, 1000640, 1000641, 1000642,
          1000643, 1000644, 1000645, 1000646, 1000647, 1000648, 1000649, 1000650, 1000651, 1000652, 1000653,
          1000654, 1000684, 1000714, 1000744, 1000745, 1000775, 1000776}},
        {SouthWest, NorthEast, OSMRoutingTypeFoot, OSMRoutingOperationOptionOneDirection, 4455.1887,
         {1000032, 1000031, 1000061, 1000062, 1000092, 1000122, 1000152, 1000182, 1000212, 1000242, 1000272,
          1000302, 1000332, 1000362, 1000392, 1000422, 1000452, 1000482, 1000512, 1000542, 1000572, 1000602,
          1000632, 1000633, 1000634, 1000635, 1000636, 1000637, 1000638, 1000639, 1000640, 1000641, 1000642,
          1000643, 1000644, 1000645, 1000646, 1000647, 1000648, 1000649, 1000650, 1000651, 1000652, 1000653,
          1000654, 1000684, 1000714, 1000744, 1000745, 1000775, 1000776}},
        {{48.103, 11.520}, {48.122, 11.504}, OSMRoutingTypeFoot, 0, 3304.0949,
         {1000111, 1000110, 1000109, 1000139, 1000169, 1000199, 1000229, 1000259, 1000289, 1000319, 1000349,
          1000379, 1000409, 1000439, 1000469, 1000499, 1000529, 1000559, 1000589, 1000619, 1000649, 1000648,
          1000647, 1000646, 1000645, 1000644, 1000643, 1000642, 1000641, 1000640, 1000639, 1000638, 1000637,
          1000636, 1000635, 1000634, 1000664, 1000694}},
        {{48.1055, 11.512}, {48.121, 11.5035}, OSMRoutingTypeFoot, 0, 2356.9751,
         {1000162, 1000192, 1000222, 1000252, 1000282, 1000312, 1000342, 1000372, 1000402, 1000432, 1000462,
          1000492, 1000522, 1000552, 1000582, 1000612, 1000642, 1000641, 1000640, 1000639, 1000638, 1000637,
          1000636, 1000635, 1000634, 1000633}},
        {{48.102, 11.502}, {48.120, 11.527}, OSMRoutingTypeBike, 0, 4010.3898,
         {1000063, 1000062, 1000061, 1000091, 1000121, 1000151, 1000181, 1000211, 1000241, 1000271, 1000301,
          1000331, 1000361, 1000391, 1000421, 1000451, 1000481, 1000482, 1000483, 1000484, 1000485, 1000486,
          1000487, 1000488, 1000489, 1000490, 1000491, 1000492, 1000493, 1000494, 1000495, 1000496, 1000497,
          1000498, 1000499, 1000500, 1000501, 1000502, 1000503, 1000504, 1000505, 1000535, 1000565, 1000595,
          1000625, 1000626, 1000627, 1000628}},
        {{48.105, 11.505}, {48.127, 11.518}, OSMRoutingTypeMotorized, 0, 3415.1291,
         {1000155, 1000185, 1000215, 1000245, 1000246, 1000247, 1000248, 1000278, 1000308, 1000338, 1000339,
          1000340, 1000370, 1000400, 1000430, 1000460, 1000490, 1000520, 1000550, 1000580, 1000610, 1000640,
          1000670, 1000700, 1000730, 1000760, 1000761, 1000762, 1000763, 1000764, 1000765, 1000766, 1000767,
          1000768, 1000798, 1000828, 1000858}},
    };
    for (const Route &route : routes) {
        const auto operation = OSMRoutingOperation::initWithModel(model, Load);
        const auto answer = osmtest::startRoute(operation, route.from, route.to, route.options, route.routingType);
        ASSERT_TRUE(osmtest::waitForRoute(answer));
        ASSERT_FALSE(answer->error) << answer->error.localizedDescription().toStdString();
        std::vector<std::uint64_t> nodes;
        for (const OSMSegmentPtr &segment : answer->sequence->segments())
            for (const OSMNodePtr &node : segment->nodes())
                if (nodes.empty() || nodes.back() != node->nodeID())
                    nodes.push_back(node->nodeID());
        std::string listed;
        for (const std::uint64_t node : nodes)
            listed += std::to_string(node) + ", ";
        EXPECT_NEAR(answer->sequence->distance(), route.metres, 0.001)
            << route.from.latitude << "," << route.from.longitude << " type " << route.routingType;
        EXPECT_EQ(nodes, route.nodes) << route.from.latitude << "," << route.from.longitude << " type "
                                      << route.routingType << ": " << listed;
    }
}

// With the road services' options, which ask for heights, and the elevation service out of
// reach (as north of 60 degrees, where it has no tiles), the route is found over roads without
// heights.
TEST_F(OSMRoutingOperationCityTest, aRouteIsFoundOverRoadsWhoseHeightsCouldNotBeHad)
{
    ElevationServiceScope elevation(server.address(QString()));
    const auto operation = OSMRoutingOperation::initWithModel(model, OSMRoutingImportOptionsDefault);
    const auto answer = osmtest::startRoute(operation, SouthWest, NorthEast);
    ASSERT_TRUE(osmtest::waitForRoute(answer));
    ASSERT_FALSE(answer->error) << answer->error.localizedDescription().toStdString();
    ASSERT_TRUE(answer->sequence);
    EXPECT_TRUE(osmtest::isContinuous(answer->sequence));
    EXPECT_GE(operation->statistics().regionLoads, 1u);
    for (const OSMSegmentPtr &segment : answer->sequence->segments())
        for (const OSMNodePtr &node : segment->way()->nodes())
            ASSERT_FALSE(node->altitude()) << node->nodeID();
}

TEST_F(OSMRoutingOperationCityTest, aCancelWhileWaitingForRoadDataEndsWithUserCancelledOnceTheDataArrives)
{
    // The snapping loads both end regions; the search's first region load is held back.
    std::atomic<int> held{0};
    stub.override = [this, &held](const osmtest::OverpassQuery &query, int index) -> std::optional<LocalHttpServer::Route> {
        if (index < 2)
            return std::nullopt;
        ++held;
        LocalHttpServer::Route route;
        route.headers = {{"Content-Type", "application/json"}};
        route.body = stub.answerForQuery(query);
        route.delayMs = 1500;
        return route;
    };
    const auto operation = OSMRoutingOperation::initWithModel(model, Load);
    const auto answer = osmtest::startRoute(operation, SouthWest, NorthEast);
    ASSERT_TRUE(moraveltest::runMainLoopUntil(
        [&] { return model->dispatchQueue()->synchronouslyRead([&] { return operation->isWaiting(); }); }, 20000));
    model->dispatchQueue()->synchronouslyRead([&] {
        operation->cancel();
        return true;
    });
    EXPECT_FALSE(answer->done.load());
    ASSERT_TRUE(osmtest::waitForRoute(answer));
    EXPECT_EQ(answer->error.domain(), platform::Error::CocoaDomain);
    EXPECT_EQ(answer->error.code(), 3072);
    EXPECT_EQ(answer->error.localizedDescription(), QStringLiteral("userCancelled"));
    EXPECT_EQ(answer->calls.load(), 1);
    EXPECT_GE(held.load(), 1);
    // The held region did arrive: the search ended only then.
    EXPECT_FALSE(model->dispatchQueue()->synchronouslyRead([&] { return operation->isWaiting(); }));
}

TEST_F(OSMRoutingOperationCityTest, waysThatLaterRoadDataReplacesStayWholeInTheRoute)
{
    // The regions the search loads bring a newer version of every way, one node shorter: the
    // ways reaching into them from the end regions are replaced in the model while the search
    // has labels over them, and the route made of those labels must still find them whole.
    std::set<qint64> early;
    stub.override = [this, &early](const osmtest::OverpassQuery &query, int index) -> std::optional<LocalHttpServer::Route> {
        QJsonObject answer = QJsonDocument::fromJson(stub.answerForQuery(query)).object();
        QJsonArray elements = answer.value("elements").toArray();
        for (qsizetype i = 0; i < elements.size(); ++i) {
            QJsonObject element = elements[i].toObject();
            if (element.value("type") != QLatin1String("way"))
                continue;
            if (index < 2) {
                early.insert(element.value("id").toInteger());
                continue;
            }
            QJsonArray refs = element.value("nodes").toArray();
            if (refs.size() < 3)
                continue;
            refs.removeFirst();
            element.insert("nodes", refs);
            elements[i] = element;
        }
        answer.insert("elements", elements);
        LocalHttpServer::Route route;
        route.headers = {{"Content-Type", "application/json"}};
        route.body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        return route;
    };
    const auto operation = OSMRoutingOperation::initWithModel(model, Load);
    const auto answer = osmtest::startRoute(operation, SouthWest, NorthEast);
    ASSERT_TRUE(osmtest::waitForRoute(answer));
    ASSERT_FALSE(answer->error) << answer->error.localizedDescription().toStdString();
    ASSERT_TRUE(answer->sequence);
    EXPECT_TRUE(osmtest::isContinuous(answer->sequence));
    EXPECT_GE(operation->statistics().regionLoads, 1u);
    for (const OSMSegmentPtr &segment : answer->sequence->segments()) {
        ASSERT_TRUE(segment->way());
        EXPECT_NE(segment->way()->wayTypes() & OSMWayTypeFoot, 0u) << segment->description().toStdString();
        EXPECT_GE(segment->way()->nodes().size(), 2u);
    }
    // Some ways of the end regions were replaced by their shorter versions.
    std::map<qint64, qsizetype> cityLengths;
    for (const QJsonObject &way : stub.ways())
        cityLengths[way.value("id").toInteger()] = way.value("nodes").toArray().size();
    const int replaced = model->dispatchQueue()->synchronouslyRead([&] {
        int count = 0;
        for (const qint64 identifier : early)
            if (const OSMWayPtr way = model->wayWithID(std::uint64_t(identifier)))
                count += qsizetype(way->nodes().size()) < cityLengths[identifier] ? 1 : 0;
        return count;
    });
    EXPECT_GT(replaced, 0);
}

TEST_F(OSMRoutingOperationCityTest, anUnreachableTargetEndsOnceTheSearchBoxIsSearched)
{
    // The track along the city's southern edge touches no street: every street of the box is
    // searched in vain. Nothing outside the box around both ends (widened by 2 km) is asked for.
    const CLLocationCoordinate2D onTrack{48.099, 11.51};
    const auto operation = OSMRoutingOperation::initWithModel(model, Load);
    const auto answer = osmtest::startRoute(operation, {48.105, 11.505}, onTrack, OSMRoutingOperationOptionOneDirection);
    ASSERT_TRUE(osmtest::waitForRoute(answer));
    EXPECT_EQ(answer->error.domain(), OSMErrorsDomain);
    EXPECT_EQ(answer->error.code(), 2);
    const double margin = 2000.0 / 111320.0;
    for (const osmtest::OverpassQuery &query : stub.queries()) {
        EXPECT_LT(query.box.south, 48.105 + margin) << query.text.toStdString();
        EXPECT_GT(query.box.north, 48.099 - margin) << query.text.toStdString();
    }
    // Each region of the box once, at most four.
    EXPECT_LE(stub.queries().size(), 4);
    EXPECT_GT(operation->statistics().expandedSequences, 100u);
}

TEST_F(OSMRoutingOperationCityTest, aSearchPastItsTimeLimitEndsWithTimeout)
{
    // Every search region answers late; the limit passes while the search waits.
    UserDefaultScope limit(OSMRoutingOperation::TimeoutKey, 0.3);
    stub.override = [this](const osmtest::OverpassQuery &query, int index) -> std::optional<LocalHttpServer::Route> {
        if (index < 2)
            return std::nullopt;
        LocalHttpServer::Route route;
        route.headers = {{"Content-Type", "application/json"}};
        route.body = stub.answerForQuery(query);
        route.delayMs = 3000;
        return route;
    };
    const auto operation = OSMRoutingOperation::initWithModel(model, Load);
    const auto answer = osmtest::startRoute(operation, SouthWest, NorthEast);
    ASSERT_TRUE(osmtest::waitForRoute(answer));
    // Without the limit the held regions would arrive and the route be found.
    EXPECT_FALSE(answer->sequence);
    EXPECT_EQ(answer->error.domain(), OSMErrorsDomain);
    EXPECT_EQ(answer->error.code(), 1);
    EXPECT_EQ(answer->error.localizedDescription(), QStringLiteral("timeout"));
    // The late data changes nothing: one answer.
    moraveltest::runMainLoopUntil([&] { return !model->dispatchQueue()->synchronouslyRead([&] { return operation->isWaiting(); }); }, 6000);
    EXPECT_EQ(answer->calls.load(), 1);
}

// An interpreter address that redirects to itself: the route ends with the download's error
// (a chain too long, -1007). A region load costs the first request and 5 redirects and is not
// fetched again; the search gives up at the first region that fails, so the whole route costs
// one region's 6 requests (Qt at times sends one of them again on a fresh connection: up to
// three times 6, 18, reach the server). Before, Qt's own limit of 50 redirects made 51.
TEST_F(OSMRoutingOperationCityTest, aRedirectLoopEndsTheRouteAfterOneRegionsFiveHops)
{
    stub.override = [this](const osmtest::OverpassQuery &query, int) -> std::optional<LocalHttpServer::Route> {
        QUrl self(server.address(OSMJSONImporter::InterpreterPath));
        self.setQuery(QStringLiteral("data=") + QString::fromLatin1(QUrl::toPercentEncoding(query.text)));
        LocalHttpServer::Route route;
        route.redirectTo = self.toString(QUrl::FullyEncoded);
        return route;
    };
    const auto operation = OSMRoutingOperation::initWithModel(model, Load);
    const auto answer = osmtest::startRoute(operation, SouthWest, NorthEast);
    ASSERT_TRUE(osmtest::waitForRoute(answer));
    EXPECT_FALSE(answer->sequence);
    EXPECT_EQ(answer->error.code(), platform::URLError::HTTPTooManyRedirects)
        << answer->error.description().toStdString();
    const qsizetype requests = server.requests().size();
    EXPECT_GE(requests, 6);
    EXPECT_LE(requests, 18) << QStringList(server.requests()).join(" ").left(2000).toStdString();
    EXPECT_EQ(answer->calls.load(), 1);
}

} // namespace OSMRoutingOperationTests
