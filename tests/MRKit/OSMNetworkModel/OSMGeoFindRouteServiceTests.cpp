/*
 * Checks a routing service for foot legs against a small network built in memory: which legs it
 * accepts, what its type numbers map to, how its import options follow reachability, and how a
 * search ends in a track or an error. The fixture feeds its ways to a model and the model to the
 * service. Searches answer later on the main queue, so a test hands over a request and then runs
 * the main loop until its completion lambda has set a flag.
 */
#include "OSMRoutingTestSupport.h"
#include "OSMTestNetwork.h"

#include "OSMGeoFindRouteService.h"
#include "OSMMapRenderer.h"

#include "GeoFindRoutePredicate.h"
#include "GeoFindRouteRequest.h"
#include "GeoFindRouteService.h"
#include "GeoFindRouteTransitLocation.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "HVNetworkMonitor.h"
#include "HVQueueItemProtocol.h"
#include "MKGeometry.h"

#include "Platform/Net/NetworkReachability.h"

#include <gtest/gtest.h>

namespace OSMGeoFindRouteServiceTests {

GeoFindRouteTransitLocationPtr at(CLLocationCoordinate2D coordinate)
{
    return GeoFindRouteTransitLocation::transitLocationWithCoordinate2D(coordinate, false);
}

// Two transit locations make a request of one leg. The default network type 0 is the one the
// service accepts, as the first test shows.
GeoFindRouteRequestPtr legRequest(CLLocationCoordinate2D from, CLLocationCoordinate2D to, std::uint64_t networkType = 0)
{
    const GeoFindRouteRequestPtr request = GeoFindRouteRequest::routeFinderRequestWithPredicate(
        GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(networkType));
    request->setTransitLocations({at(from), at(to)});
    return request;
}

// Two footways joined at a junction, and a third touching nothing, in one region.
struct Network
{
    std::vector<OSMNodePtr> west = osmtest::row(1, 4, 48.090, 11.480);
    // Starts with the very node object that ends the west footway, not a copy at the same place,
    // so the two ways meet in it. It reads west and so has to be declared after it.
    std::vector<OSMNodePtr> north = {west.back(), osmtest::node(10, 48.091, 11.483), osmtest::node(11, 48.092, 11.483)};
    // The failing search aims here, since no way links these nodes to the other two footways.
    std::vector<OSMNodePtr> island = osmtest::row(20, 2, 48.100, 11.500);
    std::vector<OSMWayPtr> ways = {osmtest::way(1, west, {{"highway", "footway"}}),
                                   osmtest::way(2, north, {{"highway", "footway"}}),
                                   osmtest::way(3, island, {{"highway", "footway"}})};
};

class OSMGeoFindRouteServiceTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        service->dispose();
        model->dispose();
        // The simulated reachability outlives the fixture. Teardown also runs after a failed
        // ASSERT, so a test that stopped while unreachable does not pass that state on.
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    }

    // Members are initialised in this order: the model takes the ways of the network, and the
    // service takes the model.
    Network net;
    std::shared_ptr<OSMRoutingModel> model = osmtest::modelWithWays(net.ways);
    std::shared_ptr<OSMGeoFindRouteService> service = OSMGeoFindRouteService::initWithModel(model);
};

TEST_F(OSMGeoFindRouteServiceTest, takesFootLegsOfAtMost40Kilometres)
{
    EXPECT_EQ(service->identifier(), QStringLiteral("de.halvern.OSM"));
    EXPECT_EQ(OSMGeoFindRouteService::classIdentifier(), QStringLiteral("de.halvern.OSM"));
    EXPECT_EQ(service->priority(), 1.0);

    // The point due north of the start whose straight distance is 40,000 m, found by halving.
    const CLLocationCoordinate2D start{48.0, 11.0};
    // Low stays within 40,000 m and high beyond it. One degree of latitude is about 111 km, so the
    // limit lies between 48 and 49. Eighty halvings are more than a double can resolve, which
    // leaves low at the last value within the limit.
    double low = 48.0;
    double high = 49.0;
    for (int i = 0; i < 80; ++i) {
        const double middle = (low + high) / 2;
        (GeoLocationCoordinate2DDistance(start, {middle, 11.0}) <= 40000.0 ? low : high) = middle;
    }
    const QList<GeoFindRouteTransitLocationPtr> exactly = {at(start), at({low, 11.0})};
    // A millionth of a degree of latitude is about 0.11 m, just enough to pass the limit.
    const QList<GeoFindRouteTransitLocationPtr> beyond = {at(start), at({low + 1e-6, 11.0})};
    // The search used the coordinate distance, while these lines use the distance of transit
    // locations. Both must agree on the side of the limit, or the expectations below would prove
    // nothing.
    ASSERT_LE(GeoFindRouteTransitLocation::linearDistanceForTransitLocations(exactly), 40000.0);
    ASSERT_GT(GeoFindRouteTransitLocation::linearDistanceForTransitLocations(beyond), 40000.0);

    const auto foot = GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(0);
    EXPECT_TRUE(service->canEvaluatePredicate(foot, exactly));
    EXPECT_FALSE(service->canEvaluatePredicate(foot, beyond));
    // Any other network type is declined, however short the leg.
    const QList<GeoFindRouteTransitLocationPtr> near = {at(start), at({48.001, 11.0})};
    EXPECT_TRUE(service->canEvaluatePredicate(foot, near));
    // Types 1 and 8 map to foot routing in the table of the next test and are still declined here,
    // so the choice goes by the network type and not by the routing type.
    for (const std::uint64_t type : {1, 2, 3, 4, 5, 6, 7, 8})
        EXPECT_FALSE(service->canEvaluatePredicate(GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(type), near))
            << type;
    EXPECT_FALSE(service->canEvaluatePredicate(nullptr, near));
}

TEST(OSMGeoFindRouteServiceTypes, networkTypesMapToRoutingTypesAndWayTypes)
{
    struct Row
    {
        std::uint64_t networkType;
        OSMRoutingType routingType;
        OSMWayTypes wayTypes;
    };
    // The way types add up as bits: type 3 has 12, which is the 8 of the foot rows plus the 4 of
    // type 2, and type 4 has 6, which is 4 + 2. The number 1000, far beyond the others, pins foot
    // and 8 as the answer there.
    const Row rows[] = {{0, OSMRoutingTypeFoot, 8},      {1, OSMRoutingTypeFoot, 8},      {2, OSMRoutingTypeBike, 4},
                        {3, OSMRoutingTypeBike, 12},     {4, OSMRoutingTypeBike, 6},      {5, OSMRoutingTypeMotorized, 2},
                        {6, OSMRoutingTypeMotorized, 2}, {7, OSMRoutingTypeMotorized, 2}, {8, OSMRoutingTypeFoot, 8},
                        {1000, OSMRoutingTypeFoot, 8}};
    for (const Row &row : rows) {
        EXPECT_EQ(OSMGeoFindRouteService::osmRoutingTypeForGeoFindRouteNetworkType(row.networkType), row.routingType)
            << row.networkType;
        EXPECT_EQ(OSMGeoFindRouteService::osmWayTypeForGeoFindRouteNetworkType(row.networkType), row.wayTypes)
            << row.networkType;
    }
}

TEST_F(OSMGeoFindRouteServiceTest, downloadsOnlyWhileTheNetworkIsNotReportedUnreachable)
{
    platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    // The monitor takes up a change while the main loop runs, so each step waits for the new state
    // before it reads the options.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return service->networkMonitorState() == 2; }));
    EXPECT_EQ(service->importOptions(), 30u);
    platform::NetworkReachability::simulate(0);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return service->networkMonitorState() == 1; }));
    // 28 is 30 less the bit of value 2. The other options stay when the network goes.
    EXPECT_EQ(service->importOptions(), 28u);
    platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return service->networkMonitorState() == 2; }));
    EXPECT_EQ(service->importOptions(), 30u);
}

TEST_F(OSMGeoFindRouteServiceTest, answersALegWithItsTrackOnTheMainQueue)
{
    const CLLocationCoordinate2D from{48.090, 11.4805};
    const CLLocationCoordinate2D to{48.0915, 11.483};
    const GeoFindRouteRequestPtr request = legRequest(from, to);
    bool called = false;
    platform::Error received;
    service->findRouteWithRequest(request, [](double, double) {}, [&](const platform::Error &error) {
        EXPECT_TRUE(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
        called = true;
        received = error;
    });
    // The completion comes on the main queue, so this thread has to keep the loop running;
    // blocking here would hold the answer back.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return called; }, 20000));
    EXPECT_FALSE(received);
    EXPECT_EQ(request->state(), HVQueueItemStateFinished);
    ASSERT_EQ(request->resultSegmentTracks().size(), 1);
    const GeoLocationTrackPtr track = request->resultSegmentTracks().first();
    // Both ends lie between nodes, for example latitude 48.0915 between 48.091 and 48.092, so the
    // track has to begin and end part of the way along a segment instead of at the nearest node.
    EXPECT_NEAR(track->locations().first().coordinate().longitude, from.longitude, 1e-6);
    EXPECT_NEAR(track->locations().last().coordinate().latitude, to.latitude, 1e-6);
    // Along the west footway to the junction, then north.
    const double expected = GeoLocationCoordinate2DDistance(from, {48.090, 11.483})
                            + GeoLocationCoordinate2DDistance({48.090, 11.483}, to);
    // About 186 m east plus 167 m north, some 353 m together. A straight line between the ends
    // would be far shorter and fail.
    EXPECT_NEAR(track->distance(), expected, 1.0);
    EXPECT_EQ(service->operationCount(), 0u);
    // The inspection keeps the result.
    const auto inspected = model->dispatchQueue()->synchronouslyRead([&] { return service->renderer()->sequences(); });
    ASSERT_EQ(inspected.size(), 1u);
}

TEST_F(OSMGeoFindRouteServiceTest, failsALegWithTheSearchError)
{
    const GeoFindRouteRequestPtr request = legRequest({48.090, 11.4805}, {48.100, 11.5005});
    bool called = false;
    platform::Error received;
    // A null progress block is accepted.
    service->findRouteWithRequest(request, nullptr, [&](const platform::Error &error) {
        called = true;
        received = error;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return called; }, 20000));
    EXPECT_EQ(received.code(), 2);
    EXPECT_EQ(request->state(), HVQueueItemStateFailed);
    // The request keeps the same error that the completion received, so either can be read
    // afterwards.
    EXPECT_EQ(request->error().code(), 2);
    EXPECT_TRUE(request->resultSegmentTracks().isEmpty());
}

TEST_F(OSMGeoFindRouteServiceTest, cancellingARequestWithoutASearchDoesNothing)
{
    // This request is never handed to the service. Cancelling it must therefore leave its state as
    // it was, and a null request must be tolerated.
    const GeoFindRouteRequestPtr request = legRequest({48.090, 11.4805}, {48.0915, 11.483});
    service->cancelRequest(request);
    service->cancelRequest(nullptr);
    service->cancelAllOperations();
    EXPECT_EQ(service->operationCount(), 0u);
    EXPECT_EQ(request->state(), HVQueueItemStateInitialized);
}

TEST_F(OSMGeoFindRouteServiceTest, theGeoKitsRouteFinderHandsFootLegsToIt)
{
    // A route finder of its own, with this provider beside the web one: the foot legs come here.
    const auto finder = std::make_shared<GeoFindRouteService>();
    finder->installService(service);
    // The installed provider stands at the front of the finder's list.
    ASSERT_EQ(finder->services().first(), service);
    const GeoFindRouteRequestPtr root = GeoFindRouteRequest::routeFinderRequestWithPredicate(
        GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(0));
    root->setCaches(false);
    // Three locations make two legs, one along the west footway and one around the junction, hence
    // the two tracks expected below.
    root->setTransitLocations({at({48.090, 11.4805}), at({48.090, 11.4825}), at({48.0915, 11.483})});
    bool finished = false;
    // This completion carries no error, so the outcome is read from the root request.
    finder->findRouteWithRequest(root, [](double, double) {}, [&] { finished = true; });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return finished; }, 20000));
    EXPECT_FALSE(root->error()) << root->error().localizedDescription().toStdString();
    EXPECT_EQ(root->resultSegmentTracks().size(), 2);
    finder->dispose();
}

} // namespace OSMGeoFindRouteServiceTests
