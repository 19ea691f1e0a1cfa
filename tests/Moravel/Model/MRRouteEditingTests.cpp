#include "MRRoute.h"
#include "MRSequence.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "RouteFixtures.h"
#include "RouteTestSupport.h"

#include "Platform/Foundation/UndoManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace MRRouteEditingTestsFile {

using namespace routetest;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A small network, in metres from the origin:
//
//            Y (100,100)
//            |
//   S ---A--- X ---B--- E ---D--- F
//   (0,0)   (100,0)   (200,0)   (300,0)
//
// A2 runs from S to X over a bend (parallel to A), B2 from X to E over a bend (parallel to B),
// C from X to Y, L is a loop from X back to X, and P a 15 m spur from X north-east.
struct RouteEditingTest : ::testing::Test
{
    WayPointPtr S = wayPoint(0, 0, QStringLiteral("S"));
    WayPointPtr X = wayPoint(100, 0, QStringLiteral("X"));
    WayPointPtr E = wayPoint(200, 0, QStringLiteral("E"));
    WayPointPtr F = wayPoint(300, 0, QStringLiteral("F"));
    WayPointPtr Y = wayPoint(100, 100, QStringLiteral("Y"));
    WayPointPtr P = wayPoint(110, 11.18, QStringLiteral("P"));
    MRSectionPtr A = section(S, X);
    MRSectionPtr A2 = section(S, X, {at(50, 30)});
    MRSectionPtr B = section(X, E);
    MRSectionPtr B2 = section(X, E, {at(150, -30)});
    MRSectionPtr C = section(X, Y);
    MRSectionPtr D = section(E, F);
    MRSectionPtr L = section(X, X, {at(120, 20), at(140, 0), at(120, -20)});
    MRSectionPtr Spur = section(X, P);

    std::shared_ptr<modeltest::RecordingModelController> controller =
        std::make_shared<modeltest::RecordingModelController>();

    MRSequencePtr seq(const WayPointPtr &start, const Sections &sections)
    {
        return MRSequence::sequenceWithStart(start, sections);
    }
};

// ---- Appending ----

TEST_F(RouteEditingTest, AppendingFromAStartWayPoint)
{
    auto route = MRRoute::route();
    route->setStartWayPoint(S);
    EXPECT_EQ(route->appendSection(A), X);
    EXPECT_EQ(route->endWayPoint(), X);
    EXPECT_EQ(route->appendSection(B), E);
    EXPECT_EQ(route->sections(), (Sections{A, B}));
    EXPECT_EQ(route->startWayPoint(), S);

    // Appending the last section again is refused by the test, unless it is multi-use; the
    // append itself does not ask and turns back.
    EXPECT_FALSE(route->canAppendSection(B.get()));
    EXPECT_TRUE(route->canAppendSection(D.get()));
    B->setMultiuse(true);
    EXPECT_TRUE(route->canAppendSection(B.get()));
    B->setMultiuse(false);
    EXPECT_EQ(route->appendSection(B), X);
    EXPECT_EQ(route->sections(), (Sections{A, B, B}));

    EXPECT_FALSE(route->canAppendSections({}));
    EXPECT_FALSE(route->canAppendSections({B, D}));
    EXPECT_TRUE(route->canAppendSections({C}));
}

TEST_F(RouteEditingTest, AppendingToASingleSectionWithoutStart)
{
    auto route = MRRoute::route();
    route->setPrimitiveSections({A});
    ASSERT_EQ(route->startWayPoint(), nullptr);

    // A2 joins the same two way points: the two build a circle, and the append is refused.
    EXPECT_EQ(route->appendSection(A2), nullptr);
    EXPECT_EQ(route->sections(), (Sections{A}));
    EXPECT_EQ(route->startWayPoint(), nullptr);

    // B continues at X: the start becomes A's other end.
    EXPECT_EQ(route->appendSection(B), E);
    EXPECT_EQ(route->startWayPoint(), S);
    EXPECT_EQ(route->sections(), (Sections{A, B}));
}

TEST_F(RouteEditingTest, AppendingRoutes)
{
    auto first = routeWith(S, {A});
    auto second = routeWith(X, {B, D});
    EXPECT_TRUE(first->canAppendRoute(second.get()));
    EXPECT_FALSE(second->canAppendRoute(first.get()));
    first->appendRoute(second.get());
    EXPECT_EQ(first->sections(), (Sections{A, B, D}));
    EXPECT_EQ(first->endWayPoint(), F);

    EXPECT_FALSE(routetest::failureText([&] { second->appendRoute(first.get()); }).isEmpty());
    EXPECT_THAT(failure([&] { first->appendRoute(nullptr); }), EndsWith("#ensure failed for otherRoute != nil"));
}

// ---- Removing ----

TEST_F(RouteEditingTest, RemovingTheFirstAndLastSections)
{
    auto single = routeWith(S, {A});
    EXPECT_EQ(single->removeFirstSection(), X);
    EXPECT_EQ(single->startWayPoint(), X);
    EXPECT_TRUE(single->sections().isEmpty());
    EXPECT_EQ(single->removeFirstSection(), X); // nothing left: the start stays

    auto other = routeWith(S, {A});
    EXPECT_EQ(other->removeLastSection(), S);
    EXPECT_EQ(other->endWayPoint(), S);
    EXPECT_TRUE(other->sections().isEmpty());

    auto chain = routeWith(S, {A, B, D});
    EXPECT_EQ(chain->removeLastSection(), E);
    EXPECT_EQ(chain->removeFirstSection(), X);
    EXPECT_EQ(chain->sections(), (Sections{B}));
    EXPECT_EQ(chain->startWayPoint(), X);
    EXPECT_EQ(chain->endWayPoint(), E);
}

TEST_F(RouteEditingTest, RemovingAllSectionsKeepsTheStartAndQueuesTheChange)
{
    auto chain = routeWith(S, {A, B});
    chain->setModelController(controller);
    chain->removeAllSections();
    EXPECT_TRUE(chain->sections().isEmpty());
    EXPECT_EQ(chain->startWayPoint(), S);
    EXPECT_EQ(chain->endWayPoint(), nullptr);
    ASSERT_EQ(controller->changeNotifications.size(), 1);
    EXPECT_EQ(controller->changeNotifications.first().keyPath, QStringLiteral("routeSectionsPath"));
    EXPECT_EQ(controller->changeNotifications.first().target, chain.get());
}

TEST_F(RouteEditingTest, RemovingSectionsInside)
{
    // Every occurrence of a section goes; the out-and-back over C leaves A, B.
    auto outAndBack = routeWith(S, {A, C, C, B});
    outAndBack->removeSection(C.get());
    EXPECT_EQ(outAndBack->sections(), (Sections{A, B}));

    // From X to X over the loop: the loop goes, the rest stays.
    auto loop = routeWith(S, {A, L, B});
    loop->removeSectionsFrom(X, X);
    EXPECT_EQ(loop->sections(), (Sections{A, B}));
    EXPECT_EQ(loop->startWayPoint(), S);
    EXPECT_EQ(loop->endWayPoint(), E);

    auto indexed = routeWith(S, {A, C, C, B});
    indexed->removeSectionAtIndex(2);
    indexed->removeSectionAtIndex(1);
    EXPECT_EQ(indexed->sections(), (Sections{A, B}));
    EXPECT_THAT(failure([&] { indexed->removeSectionAtIndex(NSNotFound); }), EndsWith("invalid index"));
}

// ---- Spur compression ----

TEST_F(RouteEditingTest, CompressionRemovesShortSpursCrossedThereAndBack)
{
    WayPointPtr far = wayPoint(120, 20, QStringLiteral("far"));
    MRSectionPtr longSpur = section(X, far); // about 28 m
    ASSERT_LT(Spur->distance(), 20.0);
    ASSERT_GT(Spur->distance(), 10.0);
    ASSERT_GT(longSpur->distance(), 20.0);

    // K, M and N are short sections one after the other from S; Z leads far away.
    WayPointPtr k1 = wayPoint(0, 5), k2 = wayPoint(0, 10), k3 = wayPoint(0, 15);
    MRSectionPtr K = section(S, k1), M = section(k1, k2), N = section(k2, k3), Z = section(S, F);
    // P2 returns to X from P over another track: a section used twice, not in a row.
    MRSectionPtr back = section(P, X, {at(100, 10)});

    struct Case
    {
        const char *what;
        WayPointPtr start;
        Sections sections;
        Sections expected;
    };
    const Case cases[] = {
        {"a 15 m spur goes", S, {A, Spur, Spur, B}, {A, B}},
        {"a 28 m spur stays", S, {A, longSpur, longSpur, B}, {A, longSpur, longSpur, B}},
        {"twice, not in a row", S, {A, Spur, back, Spur}, {A, Spur, back, Spur}},
        {"a spur at the start", X, {Spur, Spur, B}, {B}},
        // After the inner pair the comparison section is the stale one before it (M), so the
        // outermost pair stays.
        {"nested spurs", S, {K, M, N, N, M, K, Z}, {K, K, Z}},
    };
    for (const Case &c : cases) {
        auto spurred = routeWith(c.start, c.sections);
        const WayPointPtr end = spurred->endWayPoint();
        spurred->compressWithAccuracy(10.0);
        EXPECT_EQ(spurred->sections(), c.expected) << c.what;
        EXPECT_EQ(spurred->startWayPoint(), c.start) << c.what;
        EXPECT_EQ(spurred->endWayPoint(), end) << c.what;
    }
}

// ---- Replacing single sections ----

TEST_F(RouteEditingTest, ReplacingAParallelSection)
{
    auto chain = routeWith(S, {A, B, B, B});
    chain->setModelController(controller);
    EXPECT_FALSE(chain->replaceSection(B, B));
    EXPECT_TRUE(controller->changeNotifications.isEmpty());
    EXPECT_TRUE(chain->replaceSection(B, B2));
    EXPECT_EQ(chain->sections(), (Sections{A, B2, B2, B2}));
    EXPECT_EQ(controller->changeNotifications.size(), 1);
    EXPECT_FALSE(chain->replaceSection(B, B2)); // nothing left to replace

    EXPECT_THAT(failure([&] { chain->replaceSection(A, B); }),
                EndsWith("replacement section for route is not parallel"));
    EXPECT_EQ(chain->sections(), (Sections{A, B2, B2, B2}));

    // Through the parallel section the route holds.
    EXPECT_TRUE(chain->replaceSectionsWithParallelSection(A2));
    EXPECT_EQ(chain->sections(), (Sections{A2, B2, B2, B2}));
    EXPECT_FALSE(chain->replaceSectionsWithParallelSection(C));
    EXPECT_THAT(failure([&] { chain->replaceSectionsWithParallelSection(nullptr); }),
                EndsWith("cannot replace NULL section in section sequence"));
}

TEST_F(RouteEditingTest, ReplacingCompressesShortSpurs)
{
    // A second spur track from X to P: once it replaces the first, the pair is crossed there
    // and back and goes.
    MRSectionPtr spur2 = section(X, P, {at(104, 8)});
    auto spurred = routeWith(S, {A, Spur, spur2, B});
    EXPECT_TRUE(spurred->replaceSection(spur2, Spur));
    EXPECT_EQ(spurred->sections(), (Sections{A, B}));
}

TEST_F(RouteEditingTest, NewReplaceSectionNeitherCompressesNorAsksForParallels)
{
    MRSectionPtr spur2 = section(X, P, {at(104, 8)});
    auto spurred = routeWith(S, {A, Spur, spur2, B});
    EXPECT_FALSE(spurred->new_replaceSection(C, D));
    EXPECT_TRUE(spurred->new_replaceSection(spur2, Spur));
    EXPECT_EQ(spurred->sections(), (Sections{A, Spur, Spur, B}));

    EXPECT_THAT(failure([&] { spurred->new_replaceSection(A, A); }),
                EndsWith("#ensure failed for oldSection != newSection"));
    EXPECT_THAT(failure([&] { spurred->new_replaceSection(nullptr, A); }),
                EndsWith("#ensure failed for oldSection != nil"));
}

// ---- Replacing runs ----

TEST_F(RouteEditingTest, ReplacingSequences)
{
    auto chain = routeWith(S, {A, B, D});
    EXPECT_TRUE(chain->replaceSequence(seq(X, {B}).get(), seq(X, {B2}).get()));
    EXPECT_EQ(chain->sections(), (Sections{A, B2, D}));

    // Not found: nothing changes.
    EXPECT_FALSE(chain->replaceSequence(seq(X, {B}).get(), seq(X, {B2}).get()));
    EXPECT_EQ(chain->sections(), (Sections{A, B2, D}));

    // Equal sequences are refused.
    EXPECT_THAT(failure([&] { chain->replaceSequence(seq(X, {B2}).get(), seq(X, {B2}).get()); }),
                EndsWith("#ensure failed for [oldSequence isEqual:newSequence] == 0"));

    // Removing a run: an empty new sequence.
    auto looped = routeWith(S, {A, L, B});
    EXPECT_TRUE(looped->replaceSequence(seq(X, {L}).get(), MRSequence::sequenceWithStart(X).get()));
    EXPECT_EQ(looped->sections(), (Sections{A, B}));
}

TEST_F(RouteEditingTest, ReplacingASequenceByOneThatContainsItEnds)
{
    // The new sequence X - Y - X - E holds the old one, X - E, at its end: the replacement
    // covers the runs of the route as it stood and ends.
    auto chain = routeWith(S, {A, B, B, B});
    EXPECT_TRUE(chain->replaceSequence(seq(X, {B}).get(), seq(X, {C, C, B}).get()));
    EXPECT_EQ(chain->sections(), (Sections{A, C, C, B, B, C, C, B}));
    EXPECT_EQ(chain->startWayPoint(), S);
    EXPECT_EQ(chain->endWayPoint(), E);
}

TEST_F(RouteEditingTest, ReplacingSectionsBetweenWayPointIndexes)
{
    auto chain = routeWith(S, {A, B, D});
    EXPECT_TRUE(chain->replaceSectionsFromWayPointIndex(1, 2, {C, C, B2}));
    EXPECT_EQ(chain->sections(), (Sections{A, C, C, B2, D}));
    EXPECT_EQ(chain->endWayPoint(), F);

    // B three times: refused, the route stays.
    auto other = routeWith(S, {A, B, D});
    EXPECT_FALSE(other->replaceSectionsFromWayPointIndex(1, 2, {B, B, B}));
    EXPECT_EQ(other->sections(), (Sections{A, B, D}));

    EXPECT_THAT(failure([&] { other->replaceSectionsFromWayPointIndex(2, 2, {B}); }), EndsWith("invalid indexes"));
    EXPECT_THAT(failure([&] { other->replaceSectionsFromWayPointIndex(2, 1, {B}); }), EndsWith("invalid indexes"));
}

TEST_F(RouteEditingTest, ReplacingSectionsBetweenWayPoints)
{
    auto chain = routeWith(S, {A, B, D});
    EXPECT_TRUE(chain->replaceSectionsFrom(X, E, {B2}));
    EXPECT_EQ(chain->sections(), (Sections{A, B2, D}));

    // From a way point to itself the new sections go in there and nothing is dropped.
    EXPECT_TRUE(chain->replaceSectionsFrom(X, X, {C, C}));
    EXPECT_EQ(chain->sections(), (Sections{A, C, C, B2, D}));
    EXPECT_EQ(chain->endWayPoint(), F);

    struct Case
    {
        const char *what;
        WayPointPtr from, to;
        Sections sections;
        const char *text;
    };
    const Case cases[] = {
        {"no sections", X, E, {}, "exchangeSectionsBetween: newSectionsSegment empty"},
        {"first misses the start", X, E, {D}, "exchangeSectionsBetween not in Range"},
        {"last misses the end", X, E, {B, C}, "exchangeSectionsBetween: newSectionsSegment not in Range"},
        {"start not on the route", Y, X, {C}, "exchangeSectionsBetween: waypoint not in Range"},
    };
    auto plain = routeWith(S, {A, B});
    for (const Case &c : cases)
        EXPECT_THAT(failure([&] { plain->replaceSectionsFrom(c.from, c.to, c.sections); }), EndsWith(c.text)) << c.what;

    // A locked way point inside the stretch.
    auto locked = routeWith(S, {A, B, D});
    locked->setLockWayPoint(X);
    EXPECT_THAT(failure([&] { locked->replaceSectionsFrom(X, E, {B2}); }), EndsWith("segment locked"));
    EXPECT_TRUE(locked->replaceSectionsFrom(E, F, {D}));
}

TEST_F(RouteEditingTest, InsertingAfterASection)
{
    auto chain = routeWith(S, {A, B});
    chain->insertSection(L, A.get());
    EXPECT_EQ(chain->sections(), (Sections{A, L, B}));
    EXPECT_THAT(failure([&] { chain->insertSection(L, D.get()); }),
                StartsWith("insertSection:after: 0x"));
    EXPECT_THAT(failure([&] { chain->insertSection(L, D.get()); }), HasSubstr("could not insert section"));
    EXPECT_EQ(chain->sections(), (Sections{A, L, B}));
}

// ---- Sequence view and workout ----

TEST_F(RouteEditingTest, AsSequence)
{
    auto chain = routeWith(S, {A, B});
    auto sequence = chain->asSequence();
    EXPECT_EQ(sequence->start(), S);
    EXPECT_EQ(sequence->path(), (Sections{A, B}));
    EXPECT_EQ(sequence->end(), E);

    auto single = MRRoute::route();
    single->setStartWayPoint(S);
    EXPECT_EQ(single->asSequence()->path(), Sections{});
    EXPECT_EQ(single->asSequence()->start(), S);
}

TEST_F(RouteEditingTest, TheWorkoutTakesTheRouteAsItsCourse)
{
    auto chain = routeWith(S, {A, B});
    chain->updateWorkout(); // no workout: nothing happens

    // A workout without coordinates, 400 m in 200 s.
    MRTrack::TrackPoints samples;
    for (int second = 0; second <= 200; second += 20) {
        auto sample = MRWorkoutPoint::workoutPoint();
        sample->setTime(599616000.0 + second);
        sample->setDistance(2.0 * second);
        samples.append(sample);
    }
    auto workout = MRWorkout::workoutWithWorkoutPoints(samples);
    chain->setWorkout(workout);
    ASSERT_FALSE(workout->hasCoordinates());
    chain->updateWorkout();
    // The samples now lie along the route, in proportion to their distances.
    const MRTrack::TrackPoints course = workout->workoutPoints();
    ASSERT_FALSE(course.isEmpty());
    EXPECT_TRUE(workout->hasCoordinates());
    EXPECT_LT(course.first()->distanceToGeoPoint(S->geoPosition()), 1.0);
    EXPECT_LT(course.last()->distanceToGeoPoint(E->geoPosition()), 1.0);
    EXPECT_LT(course.at(course.size() / 2)->distanceToGeoPoint(X->geoPosition()), 1.0);
}

TEST_F(RouteEditingTest, DetachingTheWorkout)
{
    auto chain = routeWith(S, {A, B});
    auto workout = MRWorkout::workout();
    chain->setWorkout(workout);
    chain->setActivityIdentifier(QStringLiteral("activity"));
    chain->detachWorkout();
    EXPECT_EQ(chain->workout(), nullptr);
    EXPECT_TRUE(chain->activityIdentifier().isEmpty());
}

// ---- Undoable setters ----

TEST_F(RouteEditingTest, UndoAndRedoOfSettingASequence)
{
    platform::UndoManager undo;
    auto chain = routeWith(S, {A, B});
    chain->undoableSetSequence(seq(X, {C}), &undo);
    EXPECT_EQ(chain->startWayPoint(), X);
    EXPECT_EQ(chain->sections(), (Sections{C}));
    EXPECT_EQ(chain->endWayPoint(), Y);
    EXPECT_EQ(undo.undoActionName(), QString());

    // Undoing announces the chain, then what follows from it.
    KeyRecorder recorder(chain, {QStringLiteral("distance"), QStringLiteral("geoBounds"), QStringLiteral("track"),
                                 QStringLiteral("routeSectionsPath")});
    undo.undo();
    EXPECT_EQ(chain->startWayPoint(), S);
    EXPECT_EQ(chain->sections(), (Sections{A, B}));
    EXPECT_EQ(chain->endWayPoint(), E);
    EXPECT_EQ(recorder.lastHeard(), (QStringList{QStringLiteral("routeSectionsPath"), QStringLiteral("track"),
                                                  QStringLiteral("geoBounds"), QStringLiteral("distance")}));
    ASSERT_TRUE(undo.canRedo());

    undo.redo();
    EXPECT_EQ(chain->startWayPoint(), X);
    EXPECT_EQ(chain->sections(), (Sections{C}));
    EXPECT_EQ(chain->endWayPoint(), Y);
    EXPECT_TRUE(undo.canUndo());
}

TEST_F(RouteEditingTest, UndoAndRedoOfSettingARoute)
{
    platform::UndoManager undo;
    auto chain = routeWith(S, {A, B});
    chain->setName(QStringLiteral("chain"));
    chain->setSpeed(2.5);
    chain->setDate(platform::Date(1000));
    auto other = routeWith(X, {C});
    other->setName(QStringLiteral("other"));
    other->setSpeed(4.0);
    other->setDate(platform::Date(2000));

    chain->undoableSetRoute(other, &undo);
    EXPECT_EQ(chain->sections(), (Sections{C}));
    EXPECT_EQ(chain->startWayPoint(), X);
    EXPECT_DOUBLE_EQ(chain->speed(), 4.0);
    EXPECT_DOUBLE_EQ(chain->date().timeIntervalSinceReferenceDate(), 2000);
    EXPECT_EQ(chain->name(), QStringLiteral("chain"));

    undo.undo();
    EXPECT_EQ(chain->sections(), (Sections{A, B}));
    EXPECT_EQ(chain->startWayPoint(), S);
    EXPECT_DOUBLE_EQ(chain->speed(), 2.5);
    EXPECT_DOUBLE_EQ(chain->date().timeIntervalSinceReferenceDate(), 1000);

    undo.redo();
    EXPECT_EQ(chain->sections(), (Sections{C}));

    auto empty = MRRoute::route();
    EXPECT_FALSE(routetest::failureText([&] { empty->undoableSetRoute(other, &undo); }).isEmpty());
}

} // namespace MRRouteEditingTestsFile
