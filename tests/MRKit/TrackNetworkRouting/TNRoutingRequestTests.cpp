// Routing requests: the legs of round trips, the joined track, the derived requests, the legs
// found for a coordinate and the mapping between routing types and network types.

#include "TNRoutingRequest.h"

#include "GeoLocationTrack.h"
#include "TNRoute.h"
#include "TNRoutingEditorRoutingTypes.h"

#include "RoutingTestSupport.h"

#include "Platform/Foundation/KeyValueObserver.h"

#include <gtest/gtest.h>

namespace TNRoutingRequestTests {

using namespace RoutingTestSupport;

// Degrees of latitude for a distance in metres (near enough for the 10 m rules).
double north(double metres)
{
    // Holds along a meridian only: a degree of longitude shrinks with latitude, so the tests place
    // their near points due north. 9 m gives about 0.000081°.
    return metres / 111195.0;
}

// The flags, legs and results are left for the caller to set, since the tests differ in exactly
// those. An empty list gives a request without points.
TNRoutingRequestPtr requestWith(const TNTransitLocationList &transits)
{
    auto request = TNRoutingRequest::create();
    request->setTransitLocations(transits);
    request->setRoutingType(1);
    return request;
}

// Points run north in steps of 0.001°, about 111 m. trackOf(3) ends at 47.002, so trackOf(3,
// 47.002) starts on its last point; the joining tests rely on that shared point.
GeoLocationTrackPtr trackOf(int count, double fromLatitude = 47.0)
{
    QList<platform::Location> locations;
    for (int k = 0; k < count; ++k)
        locations.append(at(fromLatitude + 0.001 * k, 8.0));
    return GeoLocationTrack::trackWithLocations(locations);
}

struct RoundTripCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // characters gtest accepts there.
    const char *name;
    double closingMetres; // distance of the last via point from the first; < 0: no last point
    QList<int> expected;  // indexes into A, B, C; 3 stands for a clone of A
};

class RoundTripLegs : public ::testing::TestWithParam<RoundTripCase>
{
};

// The last point c lies closingMetres north of the first point a, while b is about 760 m to the
// east. Only the gap between the two ends therefore varies from row to row.
TEST_P(RoundTripLegs, ClosingPointFollowsTheDistanceOfTheEnds)
{
    const RoundTripCase &row = GetParam();
    const auto a = via(47.0, 8.0);
    const auto b = via(47.0, 8.01);
    const auto c = via(47.0 + north(row.closingMetres), 8.0);
    auto request = requestWith({a, b, c});
    request->setRoundTrip(true);
    const TNTransitLocationList legs = request->transitLocationsIncludingRoundTrip();
    const TNTransitLocationList originals {a, b, c};
    // Must stop the test on a mismatch: the loop below indexes row.expected by the position in
    // legs and would run past its end.
    ASSERT_EQ(legs.size(), row.expected.size());
    for (qsizetype i = 0; i < legs.size(); ++i) {
        const int expected = row.expected[i];
        // Pointers are compared first, then positions: the closing point has to be an object of
        // its own that lies exactly on a.
        if (expected == 3) {
            EXPECT_NE(legs[i], a) << "the closing point is a clone";
            EXPECT_DOUBLE_EQ(legs[i]->distanceTo(a.get()), 0.0);
        } else {
            EXPECT_EQ(legs[i], originals[expected]) << i;
        }
    }
}

// With a gap of 7 m the clone of a takes the place of c, giving three points. With 12 m c stays
// and the clone follows it, giving four. With 0 m c already closes the loop, so the list stays as
// it was placed.
INSTANTIATE_TEST_SUITE_P(Table, RoundTripLegs,
                         ::testing::Values(RoundTripCase {"at7m", 7.0, {0, 1, 3}}, RoundTripCase {"at12m", 12.0, {0, 1, 2, 3}},
                                           RoundTripCase {"onTheFirst", 0.0, {0, 1, 2}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TNRoutingRequestTest, RoundTripOfOnePointIsThatPointAndTheListIsKeptOnceRead)
{
    const auto a = via(47.0, 8.0);
    // With a single point there is nothing to return from, so no closing clone is added.
    auto request = requestWith({a});
    request->setRoundTrip(true);
    EXPECT_EQ(request->transitLocationsIncludingRoundTrip(), TNTransitLocationList {a});

    auto open = requestWith({a, via(47.0, 8.01)});
    const auto first = open->transitLocationsIncludingRoundTrip();
    EXPECT_EQ(first.size(), 2);
    // Turning the trip after the list was read leaves that list alone; the direction shows in
    // resolvedTransitLocations(), which now starts with the former last point.
    open->setReversedTrip(true);
    EXPECT_EQ(open->transitLocationsIncludingRoundTrip(), first);
    EXPECT_EQ(open->resolvedTransitLocations().first(), first.last());
    // The two points lie about 760 m apart, so closing the trip adds a third entry. Getting two
    // here would mean the list read earlier was still being served.
    open->setRoundTrip(true);
    EXPECT_EQ(open->transitLocationsIncludingRoundTrip().size(), 3) << "a change of the round trip drops the list";
}

// Records the key path of each notification in order of arrival, so a test can check both how many
// were posted and for which property.
class ChangeCounter : public platform::KeyValueObserver
{
public:
    void observeValueForKeyPath(const QString &keyPath, platform::Object *, const platform::KeyValueChange &, void *) override
    {
        keys.append(keyPath);
    }
    QStringList keys;
};

TEST(TNRoutingRequestTest, RoundTripAndOutAndBackExcludeEachOtherAndAnnounceOnlyChanges)
{
    auto request = requestWith({via(47.0, 8.0), via(47.0, 8.01)});
    ChangeCounter counter;
    request->addObserver(&counter, QStringLiteral("roundTrip"));
    request->addObserver(&counter, QStringLiteral("outAndBackTrip"));

    // Out-and-back is switched on first so that switching on the round trip has something to
    // clear.
    request->setOutAndBackTrip(true);
    request->setRoundTrip(true);
    EXPECT_TRUE(request->isRoundTrip());
    EXPECT_FALSE(request->isOutAndBackTrip());
    // The exact number of posts is left open and only bounded from below. The figure serves as the
    // baseline for the setters that follow, which repeat values already in place.
    const qsizetype announced = counter.keys.size();
    EXPECT_GE(announced, 4);
    EXPECT_TRUE(counter.keys.contains(QStringLiteral("outAndBackTrip")));

    request->setRoundTrip(true);
    request->setOutAndBackTrip(false);
    EXPECT_EQ(counter.keys.size(), announced) << "unchanged values post nothing";

    request->setOutAndBackTrip(true);
    EXPECT_FALSE(request->isRoundTrip());
    EXPECT_TRUE(request->isOutAndBackTrip());
    // The counter is a local declared after the request and so is destroyed before it; it has to
    // be unregistered while it still exists.
    request->removeObserver(&counter, QStringLiteral("roundTrip"));
    request->removeObserver(&counter, QStringLiteral("outAndBackTrip"));
}

TEST(TNRoutingRequestTest, TrackJoinsLegsAndRefusesShortLaterLegs)
{
    auto request = requestWith({});
    EXPECT_EQ(request->track(), nullptr);

    // The middle leg is the single point 47.004, the place where the first leg ends and the third
    // begins. One such leg costs the whole track, not just its own part.
    request->setTrackSegments({trackOf(5), trackOf(1, 47.004), trackOf(4, 47.004)});
    EXPECT_EQ(request->track(), nullptr) << "a later leg of one point";

    // The one point of the first leg is also the start of the second: 1 + 4 − 1 = 4.
    request->setTrackSegments({trackOf(1), trackOf(4)});
    ASSERT_NE(request->track(), nullptr) << "the first leg is not checked";
    EXPECT_EQ(request->track()->count(), 4u) << "the shared point is dropped";

    // Both legs contain 47.002, which is counted once: 3 + 3 − 1 = 5.
    request->setTrackSegments({trackOf(3), trackOf(3, 47.002)});
    EXPECT_EQ(request->track()->count(), 5u);
}

TEST(TNRoutingRequestTest, OutAndBackTrackRunsThereAndBack)
{
    auto request = requestWith({via(47.0, 8.0), via(47.003, 8.0)});
    request->setOutAndBackTrip(true);
    // The way back repeats all points but the turning point: 4 + 3 = 7. Index 3 is that turning
    // point at 47.003, and the last point is the start again.
    request->setTrackSegments({trackOf(4)});
    const auto track = request->track();
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->count(), 7u);
    EXPECT_DOUBLE_EQ(track->locations().first().coordinate().latitude, 47.0);
    EXPECT_DOUBLE_EQ(track->locations().at(3).coordinate().latitude, 47.003);
    EXPECT_DOUBLE_EQ(track->locations().last().coordinate().latitude, 47.0);
}

TEST(TNRoutingRequestTest, AppendingNearTheEndChangesNothingAndReversedRequestsGrowInFront)
{
    const auto a = via(47.0, 8.0);
    const auto b = via(47.01, 8.0);
    auto request = requestWith({a, b});
    // A point 9 m from the last one yields the receiver itself instead of a copy, so callers can
    // tell by the pointer that nothing was added.
    EXPECT_EQ(request->requestByAppendingTransitLocation(via(47.01 + north(9), 8.0)), request);

    // About 1.1 km past b, well clear of the 10 m rule. Its freehand network type is what makes
    // the signature end in Offroad.
    const auto c = via(47.02, 8.0, TNTransitLocation::NetworkTypeFreehand);
    const auto appended = request->requestByAppendingTransitLocation(c);
    ASSERT_NE(appended, request);
    EXPECT_EQ(appended->transitLocations(), (TNTransitLocationList {a, b, c}));
    EXPECT_EQ(appended->signature(), QStringLiteral("requestByAppendingTransitLocation:Offroad"));
    EXPECT_EQ(request->transitLocations(), (TNTransitLocationList {a, b})) << "the receiver never changes";

    auto reversed = requestWith({a, b});
    reversed->setReversedTrip(true);
    EXPECT_EQ(reversed->requestByAppendingTransitLocation(via(47.0 + north(9), 8.0)), reversed)
        << "the first point counts on a reversed request";
    // On a forward request this point would be refused for lying 9 m from b. A reversed request
    // measures from a, so the point is accepted and goes in front.
    const auto nearEnd = via(47.01 + north(9), 8.0);
    const auto inFront = reversed->requestByAppendingTransitLocation(nearEnd);
    EXPECT_EQ(inFront->transitLocations(), (TNTransitLocationList {nearEnd, a, b}));
    EXPECT_EQ(inFront->signature(), QStringLiteral("requestByAppendingTransitLocation:Onroad"));
    EXPECT_EQ(inFront->state(), HVQueueItemStateInitialized);
}

TEST(TNRoutingRequestTest, RemovingInsertingReplacingAndReversing)
{
    const auto a = via(47.0, 8.0);
    const auto b = via(47.01, 8.0);
    const auto c = via(47.02, 8.0);
    // The point a is listed twice to show which occurrence is removed, and legs are set so that
    // their loss can be seen.
    auto request = requestWith({a, b, a});
    request->setTrackSegments({trackOf(2), trackOf(2)});

    const auto removed = request->requestByRemovingTransitLocation(a);
    EXPECT_EQ(removed->transitLocations(), (TNTransitLocationList {a, b})) << "only the last element goes";
    EXPECT_TRUE(removed->trackSegments().isEmpty());
    EXPECT_EQ(request->requestByRemovingTransitLocation(b)->transitLocations(), (TNTransitLocationList {a, a}));

    auto open = requestWith({a, b});
    EXPECT_EQ(open->requestByInsertingTransitLocation(c, b), open) << "after the last point is appending";
    EXPECT_EQ(open->requestByInsertingTransitLocation(c, a)->transitLocations(), (TNTransitLocationList {a, c, b}));
    // An anchor that is not in the list leaves the points as they were, without c.
    EXPECT_EQ(open->requestByInsertingTransitLocation(c, via(1, 1))->transitLocations(), (TNTransitLocationList {a, b}));
    EXPECT_EQ(open->requestByInsertingTransitLocation(nullptr, a), nullptr);

    const auto replaced = open->requestByReplacingTransitLocation(a, c);
    EXPECT_EQ(replaced->transitLocations(), (TNTransitLocationList {c, b}));
    EXPECT_EQ(replaced->signature(), QStringLiteral("requestByReplacingTransitLocation:with:"));
    EXPECT_EQ(open->requestByReplacingTransitLocation(a, nullptr), nullptr);

    const auto reversed = open->requestByReversingTransitLocationsWithState(true);
    EXPECT_TRUE(reversed->isReversedTrip());
    EXPECT_EQ(reversed->transitLocations(), (TNTransitLocationList {b, a}));
    // The argument is the wanted state, not a toggle: asking for reversed again keeps the order b,
    // a.
    EXPECT_EQ(reversed->requestByReversingTransitLocationsWithState(true)->transitLocations(), (TNTransitLocationList {b, a}));
}

TEST(TNRoutingRequestTest, CloneKeepsTheJobAndResultButNotSignatureOrState)
{
    auto parent = requestWith({via(47.0, 8.0), via(47.01, 8.0)});
    auto request = requestWith({via(47.0, 8.0), via(47.01, 8.0)});
    request->setParentRequest(parent);
    request->setRoutingType(16);
    request->setOutAndBackTrip(true);
    request->setTrackSegments({trackOf(3)});
    request->setError(platform::Error(QStringLiteral("test"), 7));
    request->setSignature(QStringLiteral("a step"));
    request->setState(HVQueueItemStateFinished);
    int ended = 0;
    // Counts through a reference to a local, so the block may run only within this test. Calling
    // it through the clone below proves that the block was carried over.
    request->setDidEndBlock([&ended](const TNRoutingRequestPtr &, const platform::Error &) { ++ended; });

    const auto clone = request->clone();
    EXPECT_EQ(clone->state(), HVQueueItemStateInitialized);
    EXPECT_EQ(clone->routingType(), 16u);
    EXPECT_TRUE(clone->isOutAndBackTrip());
    EXPECT_EQ(clone->parentRequest(), parent);
    EXPECT_EQ(clone->trackSegments().size(), 1);
    EXPECT_EQ(clone->error().code(), 7);
    EXPECT_NE(clone->signature(), QStringLiteral("a step"));
    clone->didEndBlock()(clone, platform::Error());
    EXPECT_EQ(ended, 1);

    // The parent was untouched until here; state, error and legs now arrive together.
    request->migrateResultToParentRequest();
    EXPECT_EQ(parent->state(), HVQueueItemStateFinished);
    EXPECT_EQ(parent->error().code(), 7);
    EXPECT_EQ(parent->trackSegments().size(), 1);

    request->dispose();
    EXPECT_TRUE(request->isDisposed());
    EXPECT_TRUE(request->transitLocations().isEmpty());
    EXPECT_FALSE(request->didEndBlock());
    EXPECT_FALSE(request->error());
}

TEST(TNRoutingRequestTest, LegNearestACoordinateTakesTheLaterLegOnATie)
{
    // Two legs side by side, 0.001° of longitude (about 76 m) east and west of the probe.
    auto request = requestWith({via(47.0, 7.999), via(47.01, 7.999), via(47.0, 8.001)});
    QList<platform::Location> west {at(47.0, 7.999), at(47.01, 7.999)};
    QList<platform::Location> east {at(47.01, 8.001), at(47.0, 8.001)};
    request->setTrackSegments({GeoLocationTrack::trackWithLocations(west), GeoLocationTrack::trackWithLocations(east)});
    // The probe is about 76 m from both legs, inside the limit of 100 m, so the tie decides.
    EXPECT_EQ(request->segmentIndexForCoordinate({47.005, 8.0}, 100), 1u);
    // Now the west leg is about 38 m away and the east one about 114 m, beyond the limit.
    EXPECT_EQ(request->segmentIndexForCoordinate({47.005, 7.9995}, 100), 0u);
    // Both legs are 76 m away and the limit is 50 m, so neither qualifies.
    EXPECT_EQ(request->segmentIndexForCoordinate({47.005, 8.0}, 50), std::size_t(NSNotFound));
    EXPECT_EQ(requestWith({})->segmentIndexForCoordinate({47.005, 8.0}, 100), std::size_t(NSNotFound));
}

TEST(TNRoutingRequestTest, LeftAndRightOfALegAndResolvingARoundTrip)
{
    const auto a = via(47.0, 8.0);
    const auto b = via(47.01, 8.0);
    const auto c = via(47.02, 8.0);
    const auto d = via(47.03, 8.0);
    auto request = requestWith({a, b, c, d});
    request->setTrackSegments({trackOf(2), trackOf(2), trackOf(2)});
    // Leg 1 runs from b to c. Its own start belongs to the left side and its own end to the right,
    // so no point appears on both.
    EXPECT_EQ(request->leftTransitLocationsOfSegmentAtIndex(1), (TNTransitLocationList {a, b}));
    EXPECT_EQ(request->rightTransitLocationsOfSegmentAtIndex(1), (TNTransitLocationList {c, d}));

    EXPECT_EQ(request->requestByResolvingRoundTrip(), request);
    auto loop = requestWith({a, b, c});
    loop->setRoundTrip(true);
    loop->setReversedTrip(true);
    // Three points need three legs here, the third leading from c back to the start.
    loop->setTrackSegments({trackOf(2), trackOf(2), trackOf(2)});
    const auto resolved = loop->requestByResolvingRoundTrip();
    EXPECT_FALSE(resolved->isRoundTrip());
    EXPECT_FALSE(resolved->isReversedTrip());
    ASSERT_EQ(resolved->transitLocations().size(), 4);
    // Closed, the points are a, b, c and a again; read backwards, c comes second.
    EXPECT_EQ(resolved->transitLocations().at(1), c) << "in the order the points were placed";
    EXPECT_EQ(resolved->trackSegments().size(), 3);
}

TEST(TNRoutingRequestTest, MappingBetweenActivityBitsAndNetworkTypes)
{
    // The pairs must be looked up, not computed from the bit position: 256 maps to 5 but 128 to 6.
    const std::pair<std::uint64_t, std::uint64_t> table[] = {{1, 0}, {8, 1}, {16, 2}, {32, 3}, {64, 4}, {256, 5}, {128, 6}};
    for (const auto &[activity, network] : table) {
        EXPECT_EQ(TNRoutingEditorMappedActivityTypeToGeoRoutingType(activity), network) << activity;
        EXPECT_EQ(TNRoutingEditorMappedGeoRoutingTypeToActivityType(network), activity) << network;
    }
    // 129 combines the mapped values 128 and 1 and still counts as unmapped. The answer 0 is also
    // the network type of activity 1, so it does not by itself tell a failed lookup.
    for (const std::uint64_t unmapped : {0u, 2u, 129u})
        EXPECT_EQ(TNRoutingEditorMappedActivityTypeToGeoRoutingType(unmapped), 0u) << unmapped;
    EXPECT_EQ(TNRoutingEditorMappedGeoRoutingTypeToActivityType(7), 0u);
    EXPECT_EQ(TNRoutingEditorMappedGeoRoutingTypeToActivityTypeValue(3).toULongLong(), 32u);
    EXPECT_EQ(TNRoutingEditorMappedActivityTypeValueToGeoRoutingType(QVariant(64)), 4u);
}

class TNRoutingRequestRouteTest : public RoutingStoreFixture
{
};

TEST_F(TNRoutingRequestRouteTest, ReadsAndWritesRoutes)
{
    auto route = manager->addRoute();
    route->setTransitLocations({via(47.0, 8.0), via(47.01, 8.0)});
    route->setQualifiedForActivities(0);
    // Both flags are set on the route, although a request holds only one of them at a time; this
    // brings out which one is kept.
    route->setRoundTrip(true);
    route->setOutAndBackTrip(true);

    auto request = TNRoutingRequest::create();
    request->updateFromRoute(route);
    EXPECT_EQ(request->routingType(), 16u) << "no activity is read as biking";
    EXPECT_EQ(request->transitLocations().size(), 2);
    EXPECT_TRUE(request->isOutAndBackTrip()) << "out-and-back is read last and wins";
    EXPECT_FALSE(request->isRoundTrip());

    // Eleven points there and ten back, with the turning point counted once, make the 21 course
    // locations.
    request->setTrackSegments({trackOf(11)});
    // A second, fresh route is written, so the values checked below cannot be left over from the
    // one that was read.
    auto written = manager->addRoute();
    request->updateRoute(written);
    EXPECT_EQ(written->transitLocations().size(), 2);
    EXPECT_EQ(written->courseLocations().size(), 21) << "there and back";
    EXPECT_EQ(written->qualifiedForActivities().toULongLong(), 16u);
    EXPECT_TRUE(written->outAndBackTrip());
}

} // namespace TNRoutingRequestTests
