/*
 * Exercises how a route checks and repairs its chain of sections, how parts are cut out of it, and
 * how routes are built from way points, sections, sequences, other routes, tracks and workouts.
 * The consistency tests build a sound route first and then break it through the setPrimitive
 * setters, so the check under test meets a known defect. Outcomes differ by defect: a repaired
 * route, a plain false, a raised exception or a report to the model controller. The factory tests
 * pin down which unusable inputs give null and which raise. Way points and sections come from the
 * fixture and are compared by identity.
 */
#include "MRRoute.h"
#include "MRRoutePoint.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "RouteTestSupport.h"

#include <gtest/gtest.h>

namespace MRRouteConsistencyTestsFile {

using namespace routetest;

// A chain S - P - Q - R - T along a parallel, a way point P2 at P's place, and G far off.
struct RouteConsistencyTest : ::testing::Test
{
    std::shared_ptr<MRWayPoint> S = wayPointAt(10.000, 50, QStringLiteral("S"));
    std::shared_ptr<MRWayPoint> P = wayPointAt(10.010, 50, QStringLiteral("P"));
    std::shared_ptr<MRWayPoint> Q = wayPointAt(10.020, 50, QStringLiteral("Q"));
    std::shared_ptr<MRWayPoint> R = wayPointAt(10.030, 50, QStringLiteral("R"));
    std::shared_ptr<MRWayPoint> T = wayPointAt(10.040, 50, QStringLiteral("T"));
    std::shared_ptr<MRWayPoint> G = wayPointAt(11.000, 51, QStringLiteral("G"));
    // Members are initialised in declaration order, so the sections must stay below the way points
    // they join; moved above them, they would be built from null pointers.
    MRSectionPtr SP = sectionBetween(S, P);
    MRSectionPtr PQ = sectionBetween(P, Q);
    MRSectionPtr QR = sectionBetween(Q, R);
    MRSectionPtr RT = sectionBetween(R, T);
    MRSectionPtr QG = sectionBetween(Q, G);

    // Holds the global debug switch at a chosen value for one scope, so a test cannot leak its
    // setting into the tests that run after it.
    struct DebugFlag
    {
        // This initialiser runs before the constructor body, so it captures the old value before
        // the body overwrites it.
        bool saved = platform::debugEnabled();
        explicit DebugFlag(bool on) { platform::setDebugEnabled(on); }
        // Runs on every way out of the scope, including the early return of a failed ASSERT.
        ~DebugFlag() { platform::setDebugEnabled(saved); }
    };
};

// Sets no times on the points, which matters in RouteFromTrack: only the track of timed route
// points is expected back as the route's own there.
MRTrack::TrackPoints pointsAt(const QList<GeoPoint> &positions)
{
    MRTrack::TrackPoints points;
    for (const GeoPoint &position : positions)
        points.append(MRTrackPoint::trackPointWithGeoPosition(position));
    return points;
}

// ---- Basic check ----

TEST_F(RouteConsistencyTest, BasicCheck)
{
    // The basic check raises instead of returning false while debugging is on, so the EXPECT_FALSE
    // lines below depend on this being off.
    DebugFlag debug(false);
    auto bare = std::make_shared<MRRoute>();
    bare->setPrimitiveSections({SP, PQ});
    // Sections without a start or an end being set still pass; a start whose end is missing, as in
    // noEnd below, does not.
    EXPECT_TRUE(bare->selfCheckBasic());

    auto foreignStart = routeWith(S, {SP, PQ});
    // Q lies on the route but not on its first section SP, so no walk can begin there.
    foreignStart->setPrimitiveStartWayPoint(Q);
    EXPECT_FALSE(foreignStart->selfCheckBasic());
    EXPECT_FALSE(foreignStart->validateForConsistency());

    auto noEnd = routeWith(S, {SP, PQ});
    noEnd->setPrimitiveEndWayPoint(nullptr);
    EXPECT_FALSE(noEnd->selfCheckBasic());
    EXPECT_FALSE(noEnd->validateForConsistency());
}

TEST_F(RouteConsistencyTest, BasicCheckRaisesOnlyWhileDebugging)
{
    auto route = routeWith(S, {SP, PQ});
    route->setPrimitiveStartWayPoint(Q);
    // Switched on only once the bad start is in place, so that the check is what raises.
    DebugFlag debug(true);
    EXPECT_TRUE(raises([&] { route->selfCheckBasic(); }));
}

// ---- Full check ----

TEST_F(RouteConsistencyTest, RepairsTheEnd)
{
    // Two sections, wrong end: the walked end.
    auto route = routeWith(S, {SP, PQ});
    // The walk S, P, Q fixes the end at Q, so the check overwrites T and still returns true:
    // validating can change the route.
    route->setPrimitiveEndWayPoint(T);
    EXPECT_TRUE(route->validateForConsistency());
    EXPECT_EQ(route->endWayPoint(), Q);

    // One section: its far end from the start.
    auto single = routeWith(S, {SP});
    single->setPrimitiveEndWayPoint(G);
    EXPECT_TRUE(single->validateForConsistency());
    EXPECT_EQ(single->endWayPoint(), P);
}

TEST_F(RouteConsistencyTest, UnrepairableEndFails)
{
    // Out and back over one section: the chain does not fix the end, and T is on neither end.
    auto route = routeWith(S, {SP, SP});
    route->setPrimitiveEndWayPoint(T);
    EXPECT_FALSE(route->validateForConsistency());
    // A failed check leaves the wrong end as it was.
    EXPECT_EQ(route->endWayPoint(), T);
}

TEST_F(RouteConsistencyTest, GapFailsAndMarksBothSections)
{
    auto route = routeWith(S, {SP, PQ});
    route->setPrimitiveSections({SP, QR, RT});
    // T fits the last section RT, which leaves the gap between SP and QR as the only defect.
    route->setPrimitiveEndWayPoint(T);
    EXPECT_TRUE(raises([&] { route->validateForConsistency(); }));
    EXPECT_EQ(SP->labelColor(), MRSection::InvalidLabelColor);
    EXPECT_EQ(QR->labelColor(), MRSection::InvalidLabelColor);
    // RT shares R with QR, so it is not part of the gap and keeps its colour.
    EXPECT_NE(RT->labelColor(), MRSection::InvalidLabelColor);
}

TEST_F(RouteConsistencyTest, OutOfStepChainTellsTheController)
{
    auto controller = std::make_shared<modeltest::RecordingModelController>();
    // S -SP- P -PQ- Q, then PQ again from P's side while the walk stands at Q ... walking back
    // reaches P; then QR does not hold P.
    auto route = routeWith(S, {SP, PQ});
    route->setModelController(controller);
    // Each neighbouring pair shares a way point, so comparing pairs finds no gap here; only
    // following the walk from S shows the break. That gives false and one report to the
    // controller, where a gap raises.
    route->setPrimitiveSections({SP, PQ, PQ, QR});
    route->setPrimitiveEndWayPoint(R);
    EXPECT_FALSE(route->validateForConsistency());
    EXPECT_EQ(controller->modelChangeExceptions, 1);
}

TEST_F(RouteConsistencyTest, LockedWayPointMustLieOnTheRoute)
{
    auto route = routeWith(S, {SP, PQ});
    route->setLockWayPoint(P);
    EXPECT_TRUE(route->validateForConsistency());
    // G is on neither SP nor PQ, so the lock now points off the route.
    route->setLockWayPoint(G);
    EXPECT_TRUE(raises([&] { route->validateForConsistency(); }));
}

TEST_F(RouteConsistencyTest, StartAtTheJunctionIsAnError)
{
    auto route = routeWith(S, {SP, PQ});
    // P is on the first section, unlike the foreign start in BasicCheck, but from P the walk over
    // SP arrives at S, which PQ does not hold.
    route->setPrimitiveStartWayPoint(P);
    EXPECT_TRUE(raises([&] { route->validateForConsistency(); }));
}

// ---- Unsharp check ----

TEST_F(RouteConsistencyTest, UnsharpCheckWalksByPosition)
{
    auto route = routeWith(S, {SP, PQ, QR});
    EXPECT_TRUE(route->selfCheckUnsharp());

    // PQ entered at a twin of P: same place, other object.
    auto P2 = wayPointAt(10.010, 50, QStringLiteral("P2"));
    auto twin = sectionBetween(P2, Q);
    // Every position still joins up and only the object at the junction differs; the check is
    // expected to refuse that too.
    route->setPrimitiveSections({SP, twin, QR});
    EXPECT_FALSE(route->selfCheckUnsharp());
}

// ---- Sub-routes ----

TEST_F(RouteConsistencyTest, RouteBetweenWayPointIndexes)
{
    auto route = routeWith(S, {SP, PQ, QR, RT});
    // Arguments are way point indexes, with S at 0 and T at 4. Section i joins way points i and i
    // + 1, so 1 to 3 takes sections 1 and 2, PQ and QR.
    auto middle = route->makeRouteFromWayPointAt(1, 3);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->startWayPoint(), P);
    EXPECT_EQ(middle->endWayPoint(), R);
    EXPECT_EQ(middle->sections(), (MRRoute::Sections{PQ, QR}));

    auto one = route->makeRouteFromWayPointAt(3, 4);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->startWayPoint(), R);
    EXPECT_EQ(one->endWayPoint(), T);

    // Equal indexes leave no section, and 5 is past the last index 4; both give null and do not
    // raise.
    EXPECT_EQ(route->makeRouteFromWayPointAt(2, 2), nullptr);
    EXPECT_EQ(route->makeRouteFromWayPointAt(3, 5), nullptr);
}

TEST_F(RouteConsistencyTest, RouteBetweenDistances)
{
    auto route = routeWith(S, {SP, PQ});
    const double length = route->distance();
    // SP and PQ are equally long, so a quarter to a half of the length is the second half of SP:
    // one section, starting at a new way point inside SP and not at S.
    const auto part = std::dynamic_pointer_cast<MRRoute>(route->makeRouteFromDistance(length / 4, length / 2));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->sectionsCount(), 1u);
    EXPECT_NEAR(part->distance(), length / 4, length / 100);
    EXPECT_NE(part->startWayPoint(), S);
    // A range that ends before it starts raises, unlike the unusable indexes above.
    EXPECT_TRUE(raises([&] { route->makeRouteFromDistance(10, 5); }));
}

// ---- Factories ----

TEST_F(RouteConsistencyTest, PlainFactories)
{
    EXPECT_TRUE(MRRoute::route()->isEmpty());
    EXPECT_EQ(MRRoute::routeFromWayPoint(nullptr), nullptr);
    auto single = MRRoute::routeFromWayPoint(S);
    EXPECT_EQ(single->startWayPoint(), S);
    EXPECT_TRUE(single->sections().isEmpty());

    auto fromSection = MRRoute::routeWithSection(PQ);
    EXPECT_EQ(fromSection->startWayPoint(), P);
    EXPECT_EQ(fromSection->endWayPoint(), Q);

    // The start decides the direction: from Q, PQ is walked back to P and SP back to S, so the end
    // is S.
    auto fromSequence = MRRoute::routeWithSequence(MRSequence::sequenceWithStart(Q, {PQ, SP}));
    EXPECT_EQ(fromSequence->startWayPoint(), Q);
    EXPECT_EQ(fromSequence->endWayPoint(), S);
    EXPECT_EQ(fromSequence->sections(), (MRRoute::Sections{PQ, SP}));
}

TEST_F(RouteConsistencyTest, CopyOfARoute)
{
    auto route = routeWith(S, {SP, PQ});
    route->setName(QStringLiteral("Copy me"));
    auto copy = MRRoute::routeWithRoute(route);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->sections(), route->sections());
    EXPECT_EQ(copy->startWayPoint(), S);
    EXPECT_EQ(copy->endWayPoint(), Q);
    EXPECT_EQ(copy->name(), QStringLiteral("Copy me"));

    // A missing or empty source raises here, while routeFromWayPoint answers null with null.
    EXPECT_TRUE(raises([&] { MRRoute::routeWithRoute(nullptr); }));
    EXPECT_TRUE(raises([&] { MRRoute::routeWithRoute(std::make_shared<MRRoute>()); }));
}

TEST_F(RouteConsistencyTest, CopyOfSomeSections)
{
    auto route = routeWith(S, {SP, PQ, QR, RT});
    // The set holds section positions, not way point indexes: 1 and 2 pick PQ and QR. The start P
    // is where the walk enters the first section picked.
    auto part = MRRoute::routeWithRoute(route, HVIndexSet{1, 2});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->startWayPoint(), P);
    EXPECT_EQ(part->endWayPoint(), R);
    EXPECT_EQ(part->sections(), (MRRoute::Sections{PQ, QR}));
    EXPECT_EQ(MRRoute::routeWithRoute(route, HVIndexSet{}), nullptr);
}

TEST_F(RouteConsistencyTest, RouteFromTrack)
{
    EXPECT_EQ(MRRoute::routeWithTrack(nullptr), nullptr);
    EXPECT_EQ(MRRoute::routeWithTrack(MRTrack::trackWithTrackPoints({})), nullptr);

    auto track = MRTrack::trackWithTrackPoints(pointsAt(
        {modeltest::geoPoint(10, 50), modeltest::geoPoint(10.01, 50), modeltest::geoPoint(10.02, 50.001)}));
    track->setName(QStringLiteral("Tour"));
    auto route = MRRoute::routeWithTrack(track);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->name(), QStringLiteral("Tour"));
    EXPECT_EQ(route->sectionsCount(), 1u);
    EXPECT_TRUE(route->validateForConsistency());
    // Plain points without times do not make the given track the route's timed track.
    EXPECT_NE(route->routePointProxiesTrack(), track);

    // A timed track of route points becomes the route's timed track.
    MRTrack::TrackPoints routePoints;
    double time = 1000;
    for (const GeoPoint &position : {modeltest::geoPoint(10, 50), modeltest::geoPoint(10.01, 50)}) {
        auto point = MRRoutePoint::routePointWithGeoPoint(position);
        // The time is raised before use, so the points get 1100 and 1200, in rising order.
        point->setTime(time += 100);
        routePoints.append(point);
    }
    auto timed = MRTrack::trackWithTrackPoints(routePoints);
    auto timedRoute = MRRoute::routeWithTrack(timed);
    ASSERT_TRUE(timedRoute);
    // Compares pointers: the route must hold this very track, not a copy.
    EXPECT_EQ(timedRoute->routePointProxiesTrack(), timed);
}

TEST_F(RouteConsistencyTest, RouteFromTrackPointsDropsZeroPositions)
{
    EXPECT_EQ(MRRoute::routeWithTrackPoints({}), nullptr);
    const GeoPoint a = modeltest::geoPoint(10, 50);
    const GeoPoint b = modeltest::geoPoint(10.005, 50);
    const GeoPoint c = modeltest::geoPoint(10.01, 50);
    struct Case
    {
        const char *name;
        QList<GeoPoint> positions;
        // Points expected in the timed track once zero positions are gone; the first case has five
        // points, two of them zero, which leaves 3.
        std::size_t kept;
    };
    // Timed route points: the track they make becomes the route's timed track. A track keeps
    // only points with coordinates, so a zero position between valid ends goes there too.
    const QList<Case> cases = {
        {"zero at the start", {HVZeroGeoPoint, a, HVZeroGeoPoint, b, c}, 3},
        {"zero at the end", {a, b, HVZeroGeoPoint, c, HVZeroGeoPoint}, 3},
        {"valid ends", {a, HVZeroGeoPoint, b, c}, 3},
    };
    for (const Case &cs : cases) {
        MRTrack::TrackPoints points;
        double time = 100;
        for (const GeoPoint &position : cs.positions) {
            auto point = MRRoutePoint::routePointWithGeoPoint(position);
            // Time advances for zero positions too, so dropping them leaves uneven but still
            // rising times: 120, 140 and 150 in the first case.
            point->setTime(time += 10);
            points.append(point);
        }
        auto route = MRRoute::routeWithTrackPoints(points);
        ASSERT_TRUE(route) << cs.name;
        // Fixed at 3 because a, b and c are the valid positions in every case.
        EXPECT_EQ(route->firstSection()->trackPointCount(), 3u) << cs.name;
        ASSERT_TRUE(route->routePointProxiesTrack()) << cs.name;
        EXPECT_EQ(route->routePointProxiesTrack()->count(), cs.kept) << cs.name;
    }
}

TEST_F(RouteConsistencyTest, RouteFromWorkout)
{
    MRTrack::TrackPoints points;
    double time = 10000;
    for (const GeoPoint &position :
         {modeltest::geoPoint(10, 50), modeltest::geoPoint(10.005, 50), modeltest::geoPoint(10.01, 50)}) {
        auto point = MRWorkoutPoint::trackPointWithGeoPosition(position);
        point->setTime(time += 60);
        points.append(point);
    }
    auto workout = MRWorkout::workoutWithWorkoutPoints(points);
    workout->setName(QString(QLatin1String("")));
    auto route = MRRoute::routeWithWorkout(workout);
    ASSERT_TRUE(route);
    // The name must come from the route's own identifier here.
    EXPECT_EQ(route->name(), route->identifier());
    EXPECT_EQ(route->workout(), workout);
    EXPECT_TRUE(route->routePointProxiesTrack());

    // Clones are passed because the original points already belong to the workout above. The
    // string becomes the identifier, and the route has a workout although only points were given.
    auto named = MRRoute::routeWithWorkoutPoints(MRTrack::clonedTrackPoints(points), QStringLiteral("route-7"));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->identifier(), QStringLiteral("route-7"));
    EXPECT_TRUE(named->hasWorkout());

    // A workout without points gives null, just as a missing workout does.
    EXPECT_EQ(MRRoute::routeWithWorkout(MRWorkout::workoutWithWorkoutPoints({})), nullptr);
    EXPECT_EQ(MRRoute::routeWithWorkout(nullptr), nullptr);
}

} // namespace MRRouteConsistencyTestsFile
