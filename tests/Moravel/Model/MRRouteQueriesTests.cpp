/*
 * Asks routes of up to four sections for what they know of their own chain: where a way point or
 * section lies in it, how far apart two way points are, and the rating, bounds, duration, tracks
 * and texts that follow from it. GoogleTest builds the fixture anew for every test, so a test may
 * change ratings, names or sections without disturbing another. Routes are built from a start way
 * point and a list of sections, and the start sets the direction of travel. The last test turns to
 * notifications, which pass from the proxies track to the route.
 */
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "RouteTestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/InvalidArgumentException.h"

#include <gtest/gtest.h>

namespace MRRouteQueriesTestsFile {

using namespace routetest;

// Way points along a meridian, so that section lengths are proportional to the latitude steps:
// S, X and E 1 km and 3 km apart; Y and Z off to the east of X.
struct RouteQueriesTest : ::testing::Test
{
    // The way points come first because the sections below are built from them and C++ initialises
    // members in the order they are declared. Latitude steps of 0.009 and 0.027 degrees make B
    // three times as long as A.
    std::shared_ptr<MRWayPoint> S = wayPointAt(10, 1.0, QStringLiteral("S"));
    std::shared_ptr<MRWayPoint> X = wayPointAt(10, 1.009, QStringLiteral("X"));
    std::shared_ptr<MRWayPoint> E = wayPointAt(10, 1.036, QStringLiteral("E"));
    std::shared_ptr<MRWayPoint> Y = wayPointAt(10.01, 1.009, QStringLiteral("Y"));
    std::shared_ptr<MRWayPoint> Z = wayPointAt(10.01, 1.02, QStringLiteral("Z"));
    MRSectionPtr A = sectionBetween(S, X, 0);
    MRSectionPtr B = sectionBetween(X, E, 0);
    MRSectionPtr C = sectionBetween(X, Y);
    MRSectionPtr C2 = sectionBetween(Y, X, 0.0003);
    MRSectionPtr D = sectionBetween(Y, Z);

    MRRoutePtr sxe() { return routeWith(S, {A, B}); }
};

// ---- Shape ----

TEST_F(RouteQueriesTest, EmptyRoute)
{
    auto route = std::make_shared<MRRoute>();
    route->setStartWayPoint(S);
    EXPECT_TRUE(route->isEmpty());
    EXPECT_EQ(route->distance(), 0);
    EXPECT_EQ(route->ascent(), 0);
    EXPECT_EQ(route->descent(), 0);
    EXPECT_EQ(route->geoBounds(), HVZeroGeoRect);
    EXPECT_EQ(route->track(), nullptr);
    EXPECT_EQ(route->routePointProxiesTrack(), nullptr);
    EXPECT_EQ(route->firstSection(), nullptr);
    EXPECT_EQ(route->lastSection(), nullptr);
    EXPECT_EQ(route->wayPointAtIndex(0), nullptr);
    EXPECT_EQ(route->indexOfLastWayPoint(), NSNotFound);
    EXPECT_EQ(route->lastSectionIndex(), NSNotFound);
    EXPECT_EQ(route->firstIndexOfWayPoint(S.get()), NSNotFound);
    EXPECT_EQ(route->countUsesOfWayPoint(S.get()), 0u);
    // This lookup does find the start way point of an empty route, unlike firstIndexOfWayPoint
    // above. The distance from S to itself is then 0, while -1 says that X cannot be reached.
    EXPECT_EQ(route->indexOfWayPoint(S.get(), MRRoute::NSPositionBeginning), 0u);
    EXPECT_EQ(route->distanceFromWayPoint(S.get(), S.get()), 0);
    EXPECT_EQ(route->distanceFromWayPoint(S.get(), X.get()), -1);
    EXPECT_EQ(route->duration(), 0);
    // The arrival of a route of no duration lies about 900 s ahead of now. The fixture installs no
    // clock of its own, so time may pass between the two readings and the 5 s margin absorbs it.
    const double slack = route->arrival().timeIntervalSinceNow();
    EXPECT_NEAR(slack, 900, 5);
    EXPECT_FALSE(route->isClosedRoundTrip());
    EXPECT_FALSE(route->validRoute(false));
}

TEST_F(RouteQueriesTest, ChainThroughX)
{
    auto route = sxe();
    EXPECT_FALSE(route->isEmpty());
    EXPECT_EQ(route->wayPointAtIndex(0), S);
    EXPECT_EQ(route->wayPointAtIndex(1), X);
    EXPECT_EQ(route->wayPointAtIndex(2), E);
    EXPECT_EQ(route->wayPointAtIndex(3), nullptr);
    EXPECT_DOUBLE_EQ(route->distanceFromWayPoint(S.get(), E.get()), A->distance() + B->distance());
    EXPECT_DOUBLE_EQ(route->distanceFromWayPoint(X.get(), E.get()), B->distance());
    // Distances follow the direction of travel, so going back from E to S gives -1 and not the
    // same length again.
    EXPECT_EQ(route->distanceFromWayPoint(E.get(), S.get()), -1);
    // True when the first way point comes later on the route than the second: E is at index 2, S
    // at 0.
    EXPECT_TRUE(route->wayPoint(E.get(), S.get()));
    EXPECT_FALSE(route->wayPoint(S.get(), E.get()));
    EXPECT_TRUE(route->edgesOnSection(B.get()));
    EXPECT_FALSE(route->edgesOnSection(A.get()));
    EXPECT_EQ(route->indexOfLastWayPoint(), 2u);
    EXPECT_EQ(route->lastSectionIndex(), 1u);
    EXPECT_EQ(route->firstIndexOfWayPoint(E.get()), 2u);
    EXPECT_EQ(route->firstIndexOfWayPoint(Y.get()), NSNotFound);
    EXPECT_TRUE(route->containsWayPoint(X.get()));
    EXPECT_FALSE(route->containsWayPoint(Y.get()));
    EXPECT_TRUE(route->containsSection(B.get()));
    EXPECT_FALSE(route->containsSection(C.get()));
    EXPECT_TRUE(route->validRoute(true));
    EXPECT_FALSE(route->isClosedRoundTrip());
    EXPECT_NEAR(route->distance(), A->distance() + B->distance(), 1e-6);
}

TEST_F(RouteQueriesTest, OutAndBack)
{
    auto route = routeWith(S, {A, A});
    EXPECT_TRUE(route->isTurnPoint(X.get()));
    EXPECT_FALSE(route->isTurnPoint(S.get()));
    EXPECT_EQ(route->countUsesOfWayPoint(S.get()), 2u);
    EXPECT_EQ(route->countUsesOfWayPoint(X.get()), 1u);
    EXPECT_EQ(route->countUsesOfSection(A.get()), 2u);
    EXPECT_TRUE(route->isClosedRoundTrip());
    EXPECT_TRUE(route->validSectionPath(route->sections()));
    // A section may follow itself once, as out and back, but not a second time in a row.
    EXPECT_FALSE(route->validSectionPath({A, A, A}));
    EXPECT_TRUE(route->validSectionPath({}));
    EXPECT_EQ(route->indexesForWayPoint(S), (HVIndexSet{0, 2}));
    // The start of a closed round trip reaches itself over the whole route.
    EXPECT_DOUBLE_EQ(route->distanceFromWayPoint(S.get(), S.get()), 2 * A->distance());
}

TEST_F(RouteQueriesTest, WayPointIndexFromEitherEnd)
{
    // S -A- X -C- Y -C2- X -B- E: X at 1 and 3.
    auto route = routeWith(S, {A, C, C2, B});
    EXPECT_EQ(route->indexOfWayPoint(X.get(), MRRoute::NSPositionBeginning), 1u);
    // Searched from the end, the answer is still an index counted from the start: 3, not 1.
    EXPECT_EQ(route->indexOfWayPoint(X.get(), MRRoute::NSPositionEnd), 3u);
    EXPECT_EQ(route->indexOfWayPoint(E.get(), MRRoute::NSPositionEnd), 4u);
    EXPECT_EQ(route->indexOfWayPoint(Z.get(), MRRoute::NSPositionEnd), NSNotFound);
    EXPECT_THROW(route->indexOfWayPoint(X.get(), 1), platform::InvalidArgumentException);

    // The second argument picks the visit, from 0. X has visits 0 and 1, so 5 falls back to the
    // last one and its section B.
    EXPECT_EQ(route->sectionFollowingWayPoint(X.get(), 0), C);
    EXPECT_EQ(route->sectionFollowingWayPoint(X.get(), 1), B);
    EXPECT_EQ(route->sectionFollowingWayPoint(X.get(), 5), B);
    EXPECT_EQ(route->sectionFollowingWayPoint(E.get(), 0), nullptr);
    EXPECT_EQ(route->sectionsContainingWayPoint(X.get()), (MRRoute::Sections{A, C, C2, B}));
    EXPECT_TRUE(route->sectionsContainingWayPoint(Z.get()).isEmpty());
    EXPECT_EQ(route->sectionContainingWayPoint(Y.get()), C);
    EXPECT_EQ(route->sectionParallelToSection(C2.get()), C);
}

TEST_F(RouteQueriesTest, SectionLookups)
{
    auto route = sxe();
    EXPECT_EQ(route->sectionAtIndex(MRRoute::LastSectionIndex), B);
    EXPECT_EQ(route->sectionAtIndex(0), A);
    EXPECT_THROW(route->sectionAtIndex(2), platform::Exception);
    EXPECT_EQ(route->sectionAtDistance(0), A);
    // A distance exactly at a joint belongs to the section that ends there; a metre more is on the
    // next one.
    EXPECT_EQ(route->sectionAtDistance(A->distance()), A);
    EXPECT_EQ(route->sectionAtDistance(A->distance() + 1), B);
    EXPECT_EQ(route->sectionAtDistance(A->distance() + B->distance() + 1), nullptr);
    // Track point indexes split the same way: 4 is still on A, 5 is on B, and 9 is past the end of
    // the route.
    EXPECT_EQ(route->sectionAtTrackPointIndex(4), A);
    EXPECT_EQ(route->sectionAtTrackPointIndex(5), B);
    EXPECT_EQ(route->sectionAtTrackPointIndex(9), nullptr);
}

TEST_F(RouteQueriesTest, LockedSegment)
{
    auto route = routeWith(S, {A, B});
    EXPECT_FALSE(route->segmentIsLockedFromWayPoint(S.get(), E.get()));
    route->setLockWayPoint(X);
    // A segment that ends at the lock way point is free; one that starts there or runs across it
    // is locked.
    EXPECT_TRUE(route->segmentIsLockedFromWayPoint(X.get(), E.get()));
    EXPECT_FALSE(route->segmentIsLockedFromWayPoint(S.get(), X.get()));
    EXPECT_TRUE(route->segmentIsLockedFromWayPoint(S.get(), E.get()));
    EXPECT_FALSE(route->segmentIsLockedFromWayPoint(Y.get(), E.get()));
}

TEST_F(RouteQueriesTest, Membership)
{
    auto route = routeWith(S, {A, C, D});
    EXPECT_TRUE(route->containsSequence(MRSequence::sequenceWithStart(X, {C, D}).get()));
    EXPECT_FALSE(route->containsSequence(MRSequence::sequenceWithStart(X, {B}).get()));
    EXPECT_TRUE(route->containsRoute(routeWith(S, {A, C}).get()));
    EXPECT_FALSE(route->containsRoute(routeWith(X, {B}).get()));
}

// ---- Aggregates ----

TEST_F(RouteQueriesTest, Rating)
{
    struct Case
    {
        const char *name;
        int ratingA, ratingB;
        MRRoute::Sections path;
        double penalty;
    };
    // The weighted mean over A (1 km) and B (3 km), lowered for every passage of X when it
    // joins three (0.25) or four (0.5) distinct sections of the route.
    const QList<Case> cases = {
        {"weighted", 4, 2, {A, B}, 0},
        {"unrated", 0, 0, {A, B}, 0},
        {"junction of three", 4, 2, {A, C, C, B}, 2 * 0.25},
        {"junction of four", 4, 2, {A, C, C2, B}, 2 * 0.5},
    };
    ASSERT_NEAR(B->distance(), 3 * A->distance(), 1e-6);
    for (const Case &c : cases) {
        A->setRating(c.ratingA);
        B->setRating(c.ratingB);
        auto route = routeWith(S, c.path);
        // With 1 km at 4 and 3 km at 2 the mean is (4 + 6) / 4 = 2.5. The detours over C and C2
        // leave it alone, since these sections are given no rating; X is passed twice there, so
        // the last two cases give 2.0 and 1.5.
        const double mean = c.ratingA == 0 ? 0 : 2.5;
        EXPECT_NEAR(route->rating(), mean - c.penalty, 1e-9) << c.name;
    }
}

TEST_F(RouteQueriesTest, BoundsCoverStartAndSections)
{
    auto route = routeWith(S, {A, C});
    const GeoRect bounds = route->geoBounds();
    // The way points' bounds reach a little beyond their positions.
    EXPECT_NEAR(bounds.botLeft.lat, 1.0, 2e-4);
    EXPECT_NEAR(bounds.botLeft.lon, 10, 2e-4);
    EXPECT_NEAR(bounds.topRight.lon, 10.01, 2e-4);
    EXPECT_NEAR(bounds.topRight.lat, 1.009 + 0.0001, 2e-4);
    EXPECT_EQ(route->geoBounds(), bounds);
}

TEST_F(RouteQueriesTest, DurationFromSpeed)
{
    auto route = sxe();
    const auto proxies = route->routePointProxiesTrack();
    // The default speed of 3.33 is tested only when the proxies track has no duration of its own,
    // because the route's duration may otherwise come from there.
    if (!proxies || proxies->duration() <= 0) {
        EXPECT_NEAR(route->duration(), route->distance() / 3.33, 1e-6);
    }
    route->setSpeed(5);
    EXPECT_NEAR(route->duration(), route->distance() / 5, 1);
}

TEST_F(RouteQueriesTest, TrackHoldsCopiesInTravelOrder)
{
    auto route = routeWith(E, {B, A});
    const auto track = route->track();
    ASSERT_TRUE(track);
    ASSERT_EQ(track->count(), 7u);
    // The track holds its own point at E's place, not the way point object, so the two have to be
    // compared by position.
    EXPECT_NE(track->trackPointAtIndex(0), E);
    EXPECT_EQ(track->trackPointAtIndex(0)->geoPosition().lat, E->latitude());
    EXPECT_EQ(track->trackPointAtIndex(6)->geoPosition().lat, S->latitude());
    EXPECT_EQ(route->track(), track);
}

TEST_F(RouteQueriesTest, RoutePointAtDistance)
{
    auto route = sxe();
    const auto proxies = route->routePointProxiesTrack();
    ASSERT_TRUE(proxies);
    const auto second = std::dynamic_pointer_cast<MRRoutePoint>(proxies->trackPointAtIndex(1));
    ASSERT_TRUE(second);
    EXPECT_EQ(route->routePointAtDistance(second->distance()), second);

    // 10 m past a proxy there is none to return, so a new route point is made for exactly that
    // distance.
    const double between = second->distance() + 10;
    const auto made = route->routePointAtDistance(between);
    ASSERT_TRUE(made);
    EXPECT_NE(made, second);
    EXPECT_DOUBLE_EQ(made->distance(), between);
}

// ---- Texts ----

TEST_F(RouteQueriesTest, SearchableString)
{
    auto unnamedStart = wayPointAt(10, 0.991);
    auto section = sectionBetween(unnamedStart, S);
    auto route = routeWith(unnamedStart, {section, A, B});
    // The route has four way points, but two are nameless: the start was made without a name and X
    // loses its own here. They leave no empty wp: entry behind.
    X->setName(QString());
    route->setName(QStringLiteral("Loop"));
    EXPECT_EQ(route->searchableString(), QStringLiteral("rte:Loop, wp:S, wp:E"));

    auto plain = routeWith(wayPointAt(11, 1), {});
    EXPECT_EQ(std::make_shared<MRRoute>()->searchableString(), QStringLiteral("rte:"));
}

TEST_F(RouteQueriesTest, DescriptionsMarkABrokenChain)
{
    auto route = sxe();
    EXPECT_FALSE(route->longDescription().contains(QStringLiteral("#ERROR")));
    EXPECT_TRUE(route->description().contains(QStringLiteral("\n sections:2")));
    route->setPrimitiveSections({A, D});
    const QStringList lines = route->longDescription().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One heading and one line for each of the two sections. D joins Y and Z and does not touch X,
    // where A ends, so the break is marked on D's line.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(lines.at(1).endsWith(QStringLiteral("#ERROR")));
    EXPECT_TRUE(lines.at(2).endsWith(QStringLiteral("#ERROR")));
    EXPECT_TRUE(route->shortDescription().startsWith(QStringLiteral("<MRRoute ")));
}

TEST_F(RouteQueriesTest, ProxiesTrackChangesReachTheRouteBounds)
{
    auto route = sxe();
    const auto proxies = route->routePointProxiesTrack();
    ASSERT_TRUE(proxies);
    KeyRecorder recorder(route, {QStringLiteral("geoBounds"), QStringLiteral("distance")});
    proxies->setNeedsUpdateAggregateValues(true);
    EXPECT_TRUE(recorder.heard.contains(QStringLiteral("geoBounds")));
    EXPECT_TRUE(recorder.heard.contains(QStringLiteral("distance")));

    // A dropped track is no longer observed.
    route->flushRoutePointProxiesTrack();
    // The local pointer keeps the dropped track alive, so it can still announce changes. Clearing
    // the recorder makes sure that what was heard before is not taken for a new message.
    recorder.heard.clear();
    proxies->setNeedsUpdateAggregateValues(true);
    EXPECT_TRUE(recorder.heard.isEmpty());
}

} // namespace MRRouteQueriesTestsFile
