/*
 * Exercises what changes a route: setting its start, sections or sequence, its date, name, speed
 * and workout, and the notifications those changes send. A manual clock stands in for the system
 * time, so dates can be compared exactly and move on when a test advances them. KeyRecorder notes
 * the keys a route announces, and the recording model controller those it queues. The ordinary
 * setters work out the ends of the chain, while setPrimitiveSections swaps the sections and leaves
 * the ends alone, which tests use to build unfinished or inconsistent chains.
 */
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "RouteTestSupport.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace MRRouteTestsFile {

using namespace routetest;

// S - X - E along a parallel, a section from X to a third way point Y, and a loop at L.
struct RouteTest : ::testing::Test
{
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<MRWayPoint> S = wayPointAt(10.000, 50, QStringLiteral("S"));
    std::shared_ptr<MRWayPoint> X = wayPointAt(10.010, 50, QStringLiteral("X"));
    std::shared_ptr<MRWayPoint> E = wayPointAt(10.020, 50, QStringLiteral("E"));
    std::shared_ptr<MRWayPoint> Y = wayPointAt(10.010, 50.010, QStringLiteral("Y"));
    MRSectionPtr A = sectionBetween(S, X);
    MRSectionPtr B = sectionBetween(X, E);
    MRSectionPtr C = sectionBetween(X, Y);
    MRSectionPtr L = loopAt(S);

    // The members above are built before this body runs, so the way points and sections exist
    // before the manual clock is in place; routes made inside the tests come after it.
    RouteTest() { platform::Clock::install(clock); }
    // Takes the manual clock out again; it is installed for the whole program, and a frozen clock
    // would reach into the tests that run next.
    ~RouteTest() override { platform::Clock::install(nullptr); }

    double now() const { return platform::Date::now().timeIntervalSinceReferenceDate(); }
};

// ---- Identity, names and dates ----

TEST_F(RouteTest, NewRouteDefaults)
{
    auto route = std::make_shared<MRRoute>();
    EXPECT_DOUBLE_EQ(route->date().timeIntervalSinceReferenceDate(), now());
    EXPECT_DOUBLE_EQ(route->lastModifiedDate().timeIntervalSinceReferenceDate(), now());
    EXPECT_FALSE(route->hasName());
    EXPECT_DOUBLE_EQ(route->speed(), 3.33);
    EXPECT_EQ(route->runs(), 0u);
    EXPECT_TRUE(route->isEmpty());
    EXPECT_FALSE(route->isMutatingCourse());

    const QString identifier = route->identifier();
    EXPECT_TRUE(identifier.startsWith(QStringLiteral("MRRoute_")));
    // Eight characters for the prefix MRRoute_ and 22 after it. The identifier stays the same on
    // later reads and differs between two routes.
    EXPECT_EQ(identifier.size(), 8 + 22);
    EXPECT_EQ(route->identifier(), identifier);
    EXPECT_NE(std::make_shared<MRRoute>()->identifier(), identifier);
}

TEST_F(RouteTest, DateAtOrBeforeTheEpochReadsAsNow)
{
    auto route = std::make_shared<MRRoute>();
    for (double since1970 : {0.0, -1.0, -86400.0}) {
        route->setDate(platform::Date::fromTimeIntervalSince1970(since1970));
        // The clock moves after the date was set, so the route must take the current time when it
        // is read; a time stored by the setter would be 10 s behind.
        clock->advance(10);
        EXPECT_DOUBLE_EQ(route->date().timeIntervalSinceReferenceDate(), now()) << since1970;
    }
    route->setDate(platform::Date(1000));
    EXPECT_DOUBLE_EQ(route->date().timeIntervalSinceReferenceDate(), 1000);
}

TEST_F(RouteTest, MissingDateComesFromTheFirstTimedPoint)
{
    A->trackPointAtIndex(0)->setTime(5000);
    auto route = routeWith(S, {A, B});
    route->setDate(std::nullopt);
    EXPECT_DOUBLE_EQ(route->date().timeIntervalSinceReferenceDate(), 5000);

    // Untimed first point: the current time.
    A->trackPointAtIndex(0)->setTime(0);
    auto untimed = routeWith(S, {A});
    untimed->setDate(std::nullopt);
    EXPECT_DOUBLE_EQ(untimed->date().timeIntervalSinceReferenceDate(), now());
}

TEST_F(RouteTest, EveryChangeStampsTheModificationDate)
{
    auto route = std::make_shared<MRRoute>();
    KeyRecorder recorder(route, {QStringLiteral("name")});
    clock->advance(60);
    route->setName(QStringLiteral("Ridge"));
    EXPECT_DOUBLE_EQ(route->lastModifiedDate().timeIntervalSinceReferenceDate(), now());
    clock->advance(60);
    // A bare pair of will and did calls is enough to stamp the route, with no setter involved:
    // code outside the route can report changes to its network in this way.
    route->willChangeValueForKey(QStringLiteral("arrangedRoutePoints"));
    route->didChangeValueForKey(QStringLiteral("arrangedRoutePoints"));
    EXPECT_DOUBLE_EQ(route->lastModifiedDate().timeIntervalSinceReferenceDate(), now());
}

TEST_F(RouteTest, CopyPropertiesTakesOverTheOtherModificationDate)
{
    auto other = std::make_shared<MRRoute>();
    other->setName(QStringLiteral("Other"));
    other->setRuns(4);
    other->setDate(platform::Date(777));
    // Read before the clock moves on. Copying runs after that, so a stamp left by the copying
    // itself would show a time 100 s later.
    const platform::Date otherModified = other->lastModifiedDate();
    clock->advance(100);

    auto route = std::make_shared<MRRoute>();
    route->copyPropertiesFromRoute(*other);
    EXPECT_EQ(route->identifier(), other->identifier());
    EXPECT_EQ(route->name(), QStringLiteral("Other"));
    EXPECT_EQ(route->runs(), 4u);
    EXPECT_DOUBLE_EQ(route->date().timeIntervalSinceReferenceDate(), 777);
    EXPECT_EQ(route->lastModifiedDate(), otherModified);
}

TEST_F(RouteTest, LastWorkoutDateIsTheLaterOne)
{
    struct Case
    {
        double workoutStart;
        double routeDate;
        double expected;
    };
    for (const Case &c : {Case{2000, 1000, 2000}, Case{1000, 3000, 3000}}) {
        auto route = std::make_shared<MRRoute>();
        route->setDate(platform::Date(c.routeDate));
        auto point = MRWorkoutPoint::trackPointWithGeoPosition(modeltest::geoPoint(10, 50));
        point->setTime(c.workoutStart);
        auto workout = MRWorkout::workoutWithWorkoutPoints({point});
        route->primitiveSetWorkout(workout);
        EXPECT_DOUBLE_EQ(route->lastWorkoutDate().timeIntervalSinceReferenceDate(), c.expected);
    }
    auto bare = std::make_shared<MRRoute>();
    bare->setDate(platform::Date(1234));
    EXPECT_DOUBLE_EQ(bare->lastWorkoutDate().timeIntervalSinceReferenceDate(), 1234);
}

TEST_F(RouteTest, DebugNameShowsTheWorkoutKind)
{
    auto route = std::make_shared<MRRoute>();
    route->setName(QStringLiteral("Loop"));
    auto workout = MRWorkout::workoutWithWorkoutPoints(
        {MRWorkoutPoint::trackPointWithGeoPosition(modeltest::geoPoint(10, 50))});
    route->primitiveSetWorkout(workout);
    // The debug switch is global, so its value is kept and put back at the end. The checks between
    // are EXPECT, which go on after a failure and so still reach that line.
    const bool debug = platform::debugEnabled();
    platform::setDebugEnabled(true);
    // The name was stored before debugging was switched on, so the mark is added on reading. A
    // name that already holds a bar, as A|B, is left as it is.
    EXPECT_EQ(route->name(), QStringLiteral("Loop|W"));
    route->setName(QStringLiteral("A|B"));
    EXPECT_EQ(route->name(), QStringLiteral("A|B"));
    platform::setDebugEnabled(false);
    route->setName(QStringLiteral("Loop"));
    EXPECT_EQ(route->name(), QStringLiteral("Loop"));
    platform::setDebugEnabled(debug);
}

// ---- Speed ----

TEST_F(RouteTest, InvalidSpeedsStoreTheDefault)
{
    for (double invalid : {-1.0, 0.0, std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(), 0.000001}) {
        auto route = routeWith(S, {A, B});
        // Starting from 5 shows that a bad value replaces the earlier speed with the default
        // instead of being ignored. The last value, 0.000001, is positive but too small to count.
        route->setSpeed(5);
        route->setSpeed(invalid);
        EXPECT_DOUBLE_EQ(route->speed(), 3.33) << invalid;
    }
}

TEST_F(RouteTest, SameSpeedNotifiesNobody)
{
    auto route = routeWith(S, {A, B});
    route->setSpeed(4);
    KeyRecorder recorder(route, {QStringLiteral("track"), QStringLiteral("geoBounds")});
    // A difference of 0.000001 is taken as no change: nothing is announced and the stored speed
    // remains 4. Writing the new value in silence would fail the check on speed().
    route->setSpeed(4.000001);
    EXPECT_TRUE(recorder.heard.isEmpty());
    EXPECT_DOUBLE_EQ(route->speed(), 4);
    route->setSpeed(5);
    EXPECT_EQ(recorder.firstHeard(), (QStringList{QStringLiteral("track"), QStringLiteral("geoBounds")}));
    EXPECT_DOUBLE_EQ(route->speed(), 5);
}

// A new speed times the proxies track from the route's date as the speed is set, even when the
// track is built only later; a track dropped after the speed was set comes back without it.
TEST_F(RouteTest, SpeedTimesTheProxiesTrackFromTheDateWhenSet)
{
    // Walks the track and adds distance / speed for each step, starting from the given time: with
    // points 10 m apart and a speed of 5, the times go up by 2 s. ASSERT inside a lambda leaves
    // only the lambda, so the test itself goes on.
    const auto expectTimed = [](const std::shared_ptr<MRTrack> &track, double start, double speed) {
        ASSERT_TRUE(track);
        const MRTrack::TrackPoints points = track->trackPoints();
        ASSERT_GE(points.size(), 3);
        double t = start;
        for (qsizetype i = 0; i < points.size(); ++i) {
            if (i > 0)
                t += points.at(i - 1)->distanceTo(points.at(i).get()) / speed;
            EXPECT_DOUBLE_EQ(points.at(i)->time(), t) << i;
            EXPECT_DOUBLE_EQ(points.at(i)->speed(), speed) << i;
        }
    };
    auto route = routeWith(S, {A, B});
    route->setDate(platform::Date(5000));
    route->setSpeed(5);
    // A later date leaves the timing the speed gave.
    route->setDate(platform::Date(9000));
    expectTimed(route->routePointProxiesTrack(), 5000, 5);
    // Setting a speed again reads the date anew, so the times now start at 9000.
    route->setSpeed(4);
    expectTimed(route->routePointProxiesTrack(), 9000, 4);

    route->setSpeed(2);
    // The speed of 2 is set and then the track is thrown away; its timing goes with it, so the
    // first point of the new track is not at 9000.
    route->flushRoutePointProxiesTrack();
    const auto rebuilt = route->routePointProxiesTrack();
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt->trackPointAtIndex(0)->time(), 9000);

    // Putting a track in place (here none) drops the timing too.
    route->setSpeed(3);
    route->setRoutePointProxiesTrack(nullptr);
    EXPECT_NE(route->routePointProxiesTrack()->trackPointAtIndex(0)->time(), 9000);
}

// ---- Setting the chain ----

TEST_F(RouteTest, StartWayPointOfOneSectionDerivesTheEnd)
{
    auto route = std::make_shared<MRRoute>();
    route->setPrimitiveSections({A});
    // A section on its own fits either way round, so the start decides: from X the route ends at
    // S, from S it ends at X.
    route->setStartWayPoint(X);
    EXPECT_EQ(route->endWayPoint(), S);
    route->setStartWayPoint(S);
    EXPECT_EQ(route->endWayPoint(), X);

    auto loop = std::make_shared<MRRoute>();
    loop->setPrimitiveSections({L});
    // The far end of a loop section is the way point it starts from, which closes the round trip.
    loop->setStartWayPoint(S);
    EXPECT_EQ(loop->startWayPoint(), S);
    EXPECT_EQ(loop->endWayPoint(), S);
    EXPECT_TRUE(loop->isClosedRoundTrip());

    EXPECT_TRUE(raises([&] { route->setStartWayPoint(nullptr); }));
}

TEST_F(RouteTest, StartWayPointKeepsAStoredEndOfLongerChains)
{
    auto route = routeWith(S, {A, B});
    route->setStartWayPoint(S);
    EXPECT_EQ(route->endWayPoint(), E);

    // No end is stored here, so it is found by walking from S over A to X and over B to E.
    auto open = std::make_shared<MRRoute>();
    open->setPrimitiveSections({A, B});
    open->setStartWayPoint(S);
    EXPECT_EQ(open->endWayPoint(), E);
}

TEST_F(RouteTest, SetSectionsDerivesStartAndEnd)
{
    auto route = std::make_shared<MRRoute>();
    // A and B share X, which leaves S as the start of A and E as the end of B.
    route->setSections({A, B});
    EXPECT_EQ(route->startWayPoint(), S);
    EXPECT_EQ(route->endWayPoint(), E);

    // Reversed order: the walk starts at E.
    route->setSections({B, A});
    EXPECT_EQ(route->startWayPoint(), E);
    EXPECT_EQ(route->endWayPoint(), S);

    route->setSections({});
    EXPECT_EQ(route->startWayPoint(), nullptr);
    EXPECT_EQ(route->endWayPoint(), nullptr);
    EXPECT_TRUE(route->sections().isEmpty());
}

TEST_F(RouteTest, SetSectionsOfALoopStartsAtTheLoop)
{
    auto route = std::make_shared<MRRoute>();
    // L comes back to S, so A is walked from S to X even though the loop has no second way point
    // to tell the direction.
    route->setSections({L, A});
    EXPECT_EQ(route->startWayPoint(), S);
    EXPECT_EQ(route->endWayPoint(), X);
}

TEST_F(RouteTest, SetSectionsQueuesTheChainNotification)
{
    auto controller = std::make_shared<modeltest::RecordingModelController>();
    auto route = std::make_shared<MRRoute>();
    route->setModelController(controller);
    route->setSections({A, B});
    ASSERT_EQ(controller->changeNotifications.size(), 1);
    EXPECT_EQ(controller->changeNotifications.first().keyPath, QStringLiteral("routeSectionsPath"));
    EXPECT_EQ(controller->changeNotifications.first().target, route.get());
}

TEST_F(RouteTest, SetSequenceSetsTheWholeChain)
{
    auto route = std::make_shared<MRRoute>();
    route->setSequence(MRSequence::sequenceWithStart(E, {B, C}));
    EXPECT_EQ(route->startWayPoint(), E);
    EXPECT_EQ(route->endWayPoint(), Y);
    EXPECT_EQ(route->sections(), (MRRoute::Sections{B, C}));
    EXPECT_FALSE(route->isMutatingCourse());
    EXPECT_TRUE(raises([&] { route->setSequence(nullptr); }));
}

TEST_F(RouteTest, ReplaceSectionsPath)
{
    auto controller = std::make_shared<modeltest::RecordingModelController>();
    auto route = routeWith(S, {A});
    // The controller is attached after the route is built, so building it queues nothing here. The
    // three replacements then queue 1, 2 and 1 notifications.
    route->setModelController(controller);

    route->replaceSectionsPathWith({B, C}, E, Y);
    EXPECT_EQ(route->startWayPoint(), E);
    EXPECT_EQ(route->endWayPoint(), Y);

    // Without ends: derived from the chain.
    route->replaceSectionsPathWith({A, B});
    EXPECT_EQ(route->startWayPoint(), S);
    EXPECT_EQ(route->endWayPoint(), E);

    // A single section keeps the old start when it still fits.
    route->replaceSectionsPathWith({A});
    EXPECT_EQ(route->startWayPoint(), S);
    EXPECT_EQ(route->endWayPoint(), X);

    // Two sections through "sections" queue one more from the setter itself.
    EXPECT_EQ(controller->changeNotifications.size(), 4);
    EXPECT_TRUE(raises([&] { route->replaceSectionsPathWith({}); }));
}

TEST_F(RouteTest, LastWayPointAndWalkedEnd)
{
    auto route = std::make_shared<MRRoute>();
    route->setStartWayPoint(S);
    EXPECT_EQ(route->lastWayPoint(), S);
    EXPECT_EQ(route->calculateLastWayPoint(), S);

    auto chain = routeWith(S, {A, C});
    EXPECT_EQ(chain->lastWayPoint(), Y);
    EXPECT_EQ(chain->calculateLastWayPoint(), Y);
    EXPECT_TRUE(chain->canCalulateWayPointSequence());

    // Out and back over one section: the first two sections do not fix the direction.
    auto outAndBack = routeWith(S, {A, A});
    // A shares both ends with itself, so the order S, X cannot be read from the sections alone.
    // The walk still succeeds because it begins at the stored start: S to X and back to S.
    EXPECT_FALSE(outAndBack->canCalulateWayPointSequence());
    EXPECT_EQ(outAndBack->calculateLastWayPoint(), S);
}

// ---- Change propagation ----

TEST_F(RouteTest, ChainChangeNotificationOrder)
{
    auto route = routeWith(S, {A});
    KeyRecorder recorder(route, {QStringLiteral("distance"), QStringLiteral("geoBounds"), QStringLiteral("track"),
                                 QStringLiteral("routeSectionsPath")});
    route->setSequence(MRSequence::sequenceWithStart(S, {A, B}));
    EXPECT_EQ(recorder.heard.first(), QStringLiteral("routeSectionsPath"));
    // The path is announced before the values that depend on it, and distance comes last, after
    // the track and the bounds.
    EXPECT_EQ(recorder.lastHeard(), (QStringList{QStringLiteral("routeSectionsPath"), QStringLiteral("track"),
                                                  QStringLiteral("geoBounds"), QStringLiteral("distance")}));
}

TEST_F(RouteTest, NetworkChangeReannouncesTheDerivedKeys)
{
    auto route = routeWith(S, {A, B});
    // Reading the bounds now gives the route a chance to keep them, so the last check would catch
    // an old value being returned after the move.
    const GeoRect before = route->geoBounds();
    KeyRecorder recorder(route, {QStringLiteral("distance"), QStringLiteral("geoBounds"), QStringLiteral("track")});

    // The model controller moves X and re-tracks the sections at it, then tells the route.
    route->willChangeValueForKey(QStringLiteral("arrangedRoutePoints"));
    // The move stands between the will and did calls: X goes 0.005 degrees north, and both
    // sections must follow it before the route announces its derived keys, or observers would read
    // the old tracks.
    X->setGeoPosition(modeltest::geoPoint(10.010, 50.005));
    A->updateTrackForWayPoint(X);
    B->updateTrackForWayPoint(X);
    route->didChangeValueForKey(QStringLiteral("arrangedRoutePoints"));

    EXPECT_EQ(recorder.heard.first(), QStringLiteral("track"));
    EXPECT_EQ(recorder.lastHeard(),
              (QStringList{QStringLiteral("track"), QStringLiteral("geoBounds"), QStringLiteral("distance")}));
    EXPECT_GT(route->geoBounds().topRight.lat, before.topRight.lat);
}

TEST_F(RouteTest, CourseChangesNestAndSkipDisposedRoutes)
{
    auto route = routeWith(S, {A, B});
    bool innerSaw = false;
    route->performChangeCourse([&] {
        EXPECT_TRUE(route->isMutatingCourse());
        route->performChangeCourse([&] { innerSaw = route->isMutatingCourse(); });
        // The inner change has ended, but the outer one still runs, so the end of the inner one
        // must not clear the mark.
        EXPECT_TRUE(route->isMutatingCourse());
    });
    EXPECT_TRUE(innerSaw);
    EXPECT_FALSE(route->isMutatingCourse());

    route->dispose();
    bool ran = false;
    route->performChangeCourse([&] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST_F(RouteTest, CourseChangeExpectsAConsistentRoute)
{
    auto route = routeWith(S, {A, B});
    // The route starts at S, which B does not touch, so the chain {B, A} breaks at once. The swap
    // itself passes; the check on leaving the block raises.
    EXPECT_TRUE(raises([&] { route->performChangeCourse([&] { route->setPrimitiveSections({B, A}); }); }));
}

TEST_F(RouteTest, KeyMustBeGiven)
{
    auto route = std::make_shared<MRRoute>();
    EXPECT_TRUE(raises([&] { route->willChangeValueForKey(QString()); }));
    EXPECT_TRUE(raises([&] { route->didChangeValueForKey(QString()); }));
}

TEST_F(RouteTest, GeoBoundsAnnouncementsDoNotNest)
{
    auto route = routeWith(S, {A, B});
    // Answers the announcement by asking for another one. Without a guard in the route this would
    // recurse without end; with it the observer hears one.
    struct Reentering : platform::KeyValueObserver
    {
        MRRoute *route = nullptr;
        int heard = 0;
        void observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &,
                                    void *) override
        {
            ++heard;
            route->updateForGeoBoundsChange();
        }
    } observer;
    observer.route = route.get();
    route->addObserver(&observer, QStringLiteral("geoBounds"));
    route->updateForGeoBoundsChange();
    EXPECT_EQ(observer.heard, 1);
    // The observer is on the stack and is destroyed before the route, so it has to be taken off
    // first.
    route->removeObserver(&observer, QStringLiteral("geoBounds"));
}

TEST_F(RouteTest, SectionRatingChangeReachesTheRoute)
{
    A->setRating(4);
    B->setRating(2);
    auto route = routeWith(S, {A, B});
    // About 3, the mean over two sections of equal length. Reading it before the change also means
    // that a kept value would be noticed afterwards.
    const double before = route->rating();
    KeyRecorder recorder(route, {QStringLiteral("rating")});
    B->setRating(4);
    EXPECT_EQ(recorder.heard, QStringList{QStringLiteral("rating")});
    EXPECT_NE(route->rating(), before);
    EXPECT_NEAR(route->rating(), 4, 1e-9);
}

TEST_F(RouteTest, WorkoutLink)
{
    auto route = routeWith(S, {A, B});
    auto point = MRWorkoutPoint::trackPointWithGeoPosition(modeltest::geoPoint(10, 50));
    auto workout = MRWorkout::workoutWithWorkoutPoints({point});
    route->setWorkout(workout);
    EXPECT_TRUE(route->hasWorkout());
    EXPECT_EQ(workout->route().get(), static_cast<MRWorkoutRoute *>(route.get()));

    KeyRecorder recorder(route, {QStringLiteral("geoBounds")});
    // A change of the workout's bounds is a change of the route's bounds.
    workout->willChangeValueForKey(QStringLiteral("geoBounds"));
    workout->setTrackPoints({MRWorkoutPoint::trackPointWithGeoPosition(modeltest::geoPoint(10, 50)),
                             MRWorkoutPoint::trackPointWithGeoPosition(modeltest::geoPoint(10.02, 50.01))});
    workout->didChangeValueForKey(QStringLiteral("geoBounds"));
    EXPECT_EQ(recorder.heard, QStringList{QStringLiteral("geoBounds")});

    // primitiveSetWorkout leaves the workout's back link alone.
    auto other = routeWith(S, {A});
    other->primitiveSetWorkout(workout);
    EXPECT_EQ(workout->route().get(), static_cast<MRWorkoutRoute *>(route.get()));

    route->setWorkout(nullptr);
    EXPECT_FALSE(route->hasWorkout());
    workout->dispose();
}

TEST_F(RouteTest, DefaultNameFromTheDistance)
{
    // 12,340 m due north: the length of a meridian arc on the model sphere.
    const double degrees = 12340.0 / 6378137.0 * 180.0 / M_PI;
    auto south = wayPointAt(10, 1.0);
    auto north = wayPointAt(10, 1.0 + degrees);
    // 12340 m is about 0.00193 radians, or 0.111 degrees. The section's third argument of 0 keeps
    // it at the length of that arc, which the next line confirms.
    auto route = routeWith(south, {sectionBetween(south, north, 0)});
    ASSERT_NEAR(route->distance(), 12340, 0.01);
    route->setDefaultNameWithPrefix(QString());
    // The name holds the distance in steps of 10 m, so 12340 m gives 1234. The second call
    // replaces this name instead of adding to it.
    EXPECT_EQ(route->name(), QStringLiteral("1234"));
    route->setDefaultNameWithPrefix(QStringLiteral("Tour "));
    EXPECT_EQ(route->name(), QStringLiteral("Tour 1234"));
}

TEST_F(RouteTest, SetRouteTakesOverChainPropertiesAndWorkout)
{
    auto other = routeWith(E, {B, C});
    other->setName(QStringLiteral("Other"));
    other->setRuns(2);
    auto workout = MRWorkout::workoutWithWorkoutPoints(
        {MRWorkoutPoint::trackPointWithGeoPosition(modeltest::geoPoint(10, 50))});
    other->setWorkout(workout);

    auto route = routeWith(S, {A});
    route->setSpeed(7);
    route->setRoute(other);
    EXPECT_EQ(route->startWayPoint(), E);
    EXPECT_EQ(route->endWayPoint(), Y);
    EXPECT_EQ(route->sections(), other->sections());
    EXPECT_EQ(route->name(), QStringLiteral("Other"));
    EXPECT_EQ(route->identifier(), other->identifier());
    EXPECT_EQ(route->runs(), 2u);
    // The other's unset speed arrives as the default.
    EXPECT_DOUBLE_EQ(route->speed(), 3.33);
    EXPECT_EQ(route->workout(), workout);
    EXPECT_EQ(workout->route().get(), static_cast<MRWorkoutRoute *>(other.get()));

    EXPECT_TRUE(raises([&] { route->setRoute(nullptr); }));
    EXPECT_TRUE(raises([&] { route->setRoute(std::make_shared<MRRoute>()); }));
    workout->dispose();
}

TEST_F(RouteTest, SetSectionsThroughTheKeyIsAnnounced)
{
    auto route = routeWith(S, {A});
    KeyRecorder recorder(route, {QStringLiteral("sections"), QStringLiteral("track")});
    // Setting by key takes the list as a variant and has to do the same work as setSections: E is
    // derived as the new end, and sections is announced ahead of track.
    route->setValueForKey(platform::toVariant(MRRoute::Sections{A, B}), QStringLiteral("sections"));
    EXPECT_EQ(route->endWayPoint(), E);
    EXPECT_EQ(recorder.lastHeard(), (QStringList{QStringLiteral("sections"), QStringLiteral("track")}));
    EXPECT_FALSE(route->isMutatingCourse());
}

TEST_F(RouteTest, CheckPointAltitudeIsABoundsAndAscentChange)
{
    auto route = routeWith(S, {A, B});
    auto checkPoint = MRRouteCheckPoint::checkPointWithWayPoint(X, route);
    // Registering makes the route listen to this check point; after unobserveCheckPoint a further
    // change of altitude brings no announcement from the route.
    route->observeCheckPoint(checkPoint);
    KeyRecorder recorder(route, {QStringLiteral("geoBounds"), QStringLiteral("ascent")});
    checkPoint->setAltitude(420);
    EXPECT_TRUE(recorder.heard.contains(QStringLiteral("geoBounds")));
    EXPECT_TRUE(recorder.heard.contains(QStringLiteral("ascent")));

    route->unobserveCheckPoint(checkPoint);
    recorder.heard.clear();
    checkPoint->setAltitude(430);
    EXPECT_TRUE(recorder.heard.isEmpty());
}

} // namespace MRRouteTestsFile
