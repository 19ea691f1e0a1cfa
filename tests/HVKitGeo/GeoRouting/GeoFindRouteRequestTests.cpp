#include "GeoFindRouteRequest.h"

#include "GeoFindRouteServiceProtocol.h"
#include "GeoRoutingTestSupport.h"
#include "HVQueue.h"
#include "HVRange.h"

#include <gtest/gtest.h>

using namespace GeoRoutingTestSupport;

namespace {

TEST(GeoFindRoutePredicateTests, HashCombinesOfflineNetworkTypeAndTheWholePartOfTheDistance)
{
    struct Case
    {
        std::uint64_t networkType;
        std::uint64_t offline;
        double distance;
        std::size_t hash;
    };
    const Case cases[] = {
        {2, 0, 0, 16}, {0, 1, 0, 32}, {2, 0, 0.5, 16}, {2, 0, 1.5, 17}, {6, 1, 0, 80},
    };
    for (const Case &c : cases) {
        auto predicate = GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(c.networkType);
        predicate->setOffline(c.offline);
        predicate->setDistance(c.distance);
        EXPECT_EQ(predicate->hash(), c.hash) << c.networkType << " " << c.offline << " " << c.distance;
        EXPECT_EQ(predicate->isShorestDistance(), c.distance == 0);
    }
    // Copying hands out the very object, so a request shares its criteria with the caller.
    auto predicate = GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(2);
    auto request = GeoFindRouteRequest::routeFinderRequestWithPredicate(predicate);
    EXPECT_EQ(request->predicate(), predicate);
}

TEST(GeoFindRouteTransitLocationTests, CoordinateDescriptionAndLinearDistance)
{
    GeoFindRouteTransitLocation empty;
    EXPECT_EQ(empty.coordinate().latitude, -188);
    EXPECT_EQ(empty.coordinate().longitude, -366);

    const auto a = via(47.0, 8.0, true);
    EXPECT_TRUE(a->isOffRoad());
    EXPECT_TRUE(a->description().endsWith(QStringLiteral(" coordinate: 47.000000, 8.000000 offRoad: 1")))
        << a->description().toStdString();
    a->dispose();
    EXPECT_FALSE(a->location().has_value());

    const auto b = via(47.0, 8.0);
    const auto c = via(47.01, 8.0);
    const double bc = GeoLocationCoordinate2DStepDistance(b->coordinate(), c->coordinate());
    EXPECT_GT(bc, 1000);
    EXPECT_EQ(GeoFindRouteTransitLocation::linearDistanceForTransitLocations({}), 0);
    EXPECT_EQ(GeoFindRouteTransitLocation::linearDistanceForTransitLocations({b}), 0);
    // The same object twice in a row adds nothing.
    EXPECT_DOUBLE_EQ(GeoFindRouteTransitLocation::linearDistanceForTransitLocations({b, b, c}), bc);
    EXPECT_DOUBLE_EQ(GeoFindRouteTransitLocation::linearDistanceForTransitLocations({b, c, b}), 2 * bc);
}

TEST(GeoFindRouteRequestTests, SignatureIsProviderHashAndViaPointsAndStaysUntilFlush)
{
    auto request = rootRequest({via(47.3769, 8.5417), via(47.05, 8.31)});
    request->setProvider(GeoFindRouteServiceGraphHopper);
    EXPECT_EQ(request->signature(), QStringLiteral("105|16|47.376900, 8.541700|47.050000, 8.310000"));

    request->setProvider(0);
    request->setTransitLocations({via(1, 2), via(3, 4)});
    EXPECT_EQ(request->signature(), QStringLiteral("105|16|47.376900, 8.541700|47.050000, 8.310000"));
    request->flush();
    EXPECT_EQ(request->signature(), QStringLiteral("0|16|1.000000, 2.000000|3.000000, 4.000000"));

    // Off-road flags are not part of it.
    auto offRoad = rootRequest({via(1, 2, true), via(3, 4, true)});
    EXPECT_EQ(offRoad->signature(), request->signature());
}

TEST(GeoFindRouteRequestTests, CloneSegmentAndCopiesTakeWhatTheySay)
{
    auto root = rootRequest({via(1, 2), via(3, 4), via(5, 6)}, 4);
    root->setProvider(GeoFindRouteServiceGraphHopper);
    root->setCaches(false);
    root->setRoundTrip(true);
    root->setState(HVQueueItemStateFailed);
    root->setError(platform::Error(QStringLiteral("test"), 1));
    root->resultSegmentTracks().append(track({{1, 2}, {3, 4}}));
    root->setLocked(true);

    const auto clone = root->clone();
    EXPECT_EQ(clone->transitLocations(), root->transitLocations());
    EXPECT_EQ(clone->predicate(), root->predicate());
    EXPECT_EQ(clone->provider(), GeoFindRouteServiceGraphHopper);
    EXPECT_TRUE(clone->isRoundTrip());
    EXPECT_TRUE(clone->isCaching());
    EXPECT_FALSE(clone->isLocked());
    EXPECT_EQ(clone->state(), HVQueueItemStateInitialized);
    EXPECT_FALSE(clone->error());
    EXPECT_TRUE(clone->resultSegmentTracks().isEmpty());
    EXPECT_TRUE(clone->childRequests().isEmpty());

    const auto segment = GeoFindRouteRequest::routeFinderSegmentRequestWithRequest(*root);
    EXPECT_FALSE(segment->isCaching());
    EXPECT_EQ(segment->provider(), GeoFindRouteServiceGraphHopper);
    EXPECT_EQ(segment->predicate(), root->predicate());
    EXPECT_TRUE(segment->transitLocations().isEmpty());
    EXPECT_FALSE(segment->isRoundTrip());
    EXPECT_FALSE(segment->parentRequest());

    // reset clears results and error but keeps children, state and lock.
    root->addChildRequest(segment);
    root->reset();
    EXPECT_TRUE(root->resultSegmentTracks().isEmpty());
    EXPECT_FALSE(root->error());
    EXPECT_EQ(root->state(), HVQueueItemStateFailed);
    EXPECT_TRUE(root->isLocked());
    EXPECT_EQ(root->childRequests().size(), 1);
}

TEST(GeoFindRouteRequestTests, TreeLinksParentsAndCompletion)
{
    auto root = rootRequest({via(1, 2), via(3, 4)});
    EXPECT_TRUE(root->allChildRequestsCompleted());
    EXPECT_TRUE(root->isRootRequest());
    auto segment = root->clone();
    auto fetch = segment->clone();
    root->addChildRequest(segment);
    segment->addChildRequest(fetch);
    EXPECT_EQ(fetch->rootRequest(), root);
    EXPECT_EQ(fetch->parentRequest(), segment);
    EXPECT_FALSE(segment->isRootRequest());
    EXPECT_FALSE(root->allChildRequestsCompleted());
    for (std::uint64_t state : {HVQueueItemStateFinished, HVQueueItemStateFailed, HVQueueItemStateCanceled}) {
        segment->setState(state);
        EXPECT_TRUE(root->allChildRequestsCompleted());
    }

    // A child of another parent is reported and left with its parent.
    auto other = rootRequest({via(1, 2), via(3, 4)});
    other->removeChildRequest(fetch);
    EXPECT_EQ(fetch->parentRequest(), segment);
    segment->removeChildRequest(fetch);
    EXPECT_FALSE(fetch->parentRequest());
    EXPECT_TRUE(segment->childRequests().isEmpty());
    // A child without parent is just removed from the list.
    segment->removeChildRequest(fetch);

    segment->addChildRequest(fetch);
    root->dispose();
    EXPECT_TRUE(root->isDisposed());
    EXPECT_TRUE(segment->isDisposed());
    EXPECT_TRUE(fetch->isDisposed());
    EXPECT_TRUE(root->childRequests().isEmpty());
    EXPECT_TRUE(root->transitLocations().isEmpty());
    EXPECT_FALSE(segment->parentRequest());
}

TEST(GeoFindRouteRequestTests, WithoutResultsAndWithoutViaPoints)
{
    auto request = rootRequest({});
    EXPECT_TRUE(request->isOffRoad());
    EXPECT_FALSE(request->containsOffRoad());
    EXPECT_FALSE(request->resultTrack());
    EXPECT_EQ(request->distance(), 0);
    EXPECT_TRUE(request->resultSegmentLocations().isEmpty());
    EXPECT_EQ(request->segmentIndexForCoordinate({1, 2}, 1000), NSNotFound);

    auto mixed = rootRequest({via(1, 2, true), via(3, 4)});
    EXPECT_FALSE(mixed->isOffRoad());
    EXPECT_TRUE(mixed->containsOffRoad());

    // A request is a queue item: it sits in a collection queue under its signature.
    const auto queue = HVQueue::collectionQueue();
    queue->addItem(mixed);
    EXPECT_EQ(queue->anyItemWithSignature(mixed->signature()), mixed);
}

TEST(GeoFindRouteRequestTests, JoinedTrackSegmentLocationsAndSegmentLookup)
{
    auto request = rootRequest({via(47.0, 8.0), via(47.01, 8.0), via(47.02, 8.0)});
    const auto first = track({{47.0, 8.0}, {47.005, 8.0}, {47.01, 8.0}});
    const auto second = track({{47.01, 8.0}, {47.015, 8.0}, {47.02, 8.0}});
    request->replaceResultSegmentTracksWith({first, second});

    const auto joined = request->resultTrack();
    ASSERT_TRUE(joined);
    // The shared point is taken once.
    EXPECT_EQ(joined->count(), 5u);
    EXPECT_EQ(request->resultTrack(), joined);
    EXPECT_NEAR(request->distance(), first->distance() + second->distance(), 1.0);
    const QList<platform::Location> ends = request->resultSegmentLocations();
    ASSERT_EQ(ends.size(), 3);
    EXPECT_DOUBLE_EQ(ends[0].coordinate().latitude, 47.0);
    EXPECT_DOUBLE_EQ(ends[1].coordinate().latitude, 47.01);
    EXPECT_DOUBLE_EQ(ends[2].coordinate().latitude, 47.02);

    // Near the first track only; the shared end point is as near to both, and the later wins.
    EXPECT_EQ(request->segmentIndexForCoordinate({47.004, 8.0001}, 100), 0u);
    EXPECT_EQ(request->segmentIndexForCoordinate({47.01, 8.0}, 100), 1u);
    // Farther away than the accuracy: none.
    EXPECT_EQ(request->segmentIndexForCoordinate({47.004, 8.01}, 100), NSNotFound);
}

TEST(GeoFindRouteRequestTests, DescriptionNamesStateProviderTypeAndSignature)
{
    auto request = rootRequest({via(1, 2), via(3, 4)}, 5);
    request->setProvider(105);
    const QString text = request->description();
    EXPECT_TRUE(text.contains(QStringLiteral("\n state=0"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n provider=105")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n type=5")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n signature=105|40|1.000000, 2.000000|3.000000, 4.000000")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n children=()")));
}

} // namespace
