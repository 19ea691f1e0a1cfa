// What the consolidated merge makes of new routes for each option value its callers use: 13 and
// 15 (the merging import's modes 1 and 2), 4 (committing a laid-out route), 7 (a route made
// from a workout) and 11 (the merge of one section). New geometry lies beside, along or across
// a small network laid out in metres; each merge is one undo step that the undo oracle checks.

#include "MRModelMergeController.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "MergeNetworkGenerator.h"
#include "ModelControllerFixture.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace MRModelMergeControllerMergeOptionsTestsFile {

using namespace routetest;
using mergegen::Metres;

using Sections = QList<std::shared_ptr<MRSection>>;
using WayPoints = QList<std::shared_ptr<MRWayPoint>>;

constexpr std::int64_t ImportMode1 = 13; // way points, existing route, sections
constexpr std::int64_t ImportMode2 = 15; // and the consolidation passes
constexpr std::int64_t LaidOutRoute = 4;
constexpr std::int64_t WorkoutRoute = 7;

// The network: A, B and C 1 km apart from west to east, D 1 km north of B; the sections A-B,
// B-C and B-D with a track point every 50 m; the route "home" A-B-C.
class MRModelMergeControllerMergeOptionsTest : public modeltest::ModelControllerFixture
{
public:
    void SetUp() override
    {
        ModelControllerFixture::SetUp();
        leaveSelectionToOperations();
        undo = model->undoManager();
        // Each step below is its own undo group, opened and closed by the test.
        undo->setGroupsByEvent(false);
        A = place("A", 0, 0);
        B = place("B", 1000, 0);
        C = place("C", 2000, 0);
        D = place("D", 1000, 1000);
        ab = road(A, B);
        bc = road(B, C);
        bd = road(B, D);
        model->addSections({ab, bc, bd});
        home = routeWith(A, {ab, bc});
        home->setName(QStringLiteral("home"));
        model->addRoute(home);
        merger = MRModelMergeController::modelMergeControllerModelController(model);
    }

    std::shared_ptr<MRWayPoint> place(const char *name, double east, double north)
    {
        const GeoPoint position = plane.at(east, north);
        return net.add(QString::fromUtf8(name), position.lon, position.lat);
    }

    Metres metres(const std::shared_ptr<MRWayPoint> &wayPoint) const { return plane.metres(wayPoint->geoPosition()); }

    // A surveyed road between two way points: straight, a track point every 50 m.
    MRSectionPtr road(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to) const
    {
        const auto line = mergegen::alongPolyline({metres(from), metres(to)}, 50);
        return plane.section(from, line.mid(1, line.size() - 2), to);
    }

    // A recorded track through the corners: a point every 10 m, each off by GPS-like noise of
    // the deviation (metres), the first and last exactly at their corners.
    static QList<Metres> recorded(const QList<Metres> &corners, std::uint32_t seed, double deviation = 1.5)
    {
        QList<Metres> points = mergegen::withNoise(mergegen::alongPolyline(corners, 10), deviation, seed);
        points.first() = corners.first();
        points.last() = corners.last();
        return points;
    }

    // The route an import makes of the track, added to the model as one undo step.
    MRRoutePtr addImported(const QList<Metres> &positions)
    {
        return addRoute(mergegen::importedRoute(plane, positions, QStringLiteral("imported")));
    }

    // A section drawn through the corners as recorded() samples them, added to the model as one
    // undo step.
    MRSectionPtr addDrawn(const QList<Metres> &corners, std::uint32_t seed)
    {
        const QList<Metres> points = recorded(corners, seed);
        const auto section = plane.section(plane.wayPoint(points.first()), points.mid(1, points.size() - 2),
                                           plane.wayPoint(points.last()));
        undo->beginUndoGrouping();
        model->undoableAddSection(section);
        undo->endUndoGrouping();
        return section;
    }

    MRRoutePtr addRoute(const MRRoutePtr &route)
    {
        undo->beginUndoGrouping();
        model->undoableAddRoute(route);
        undo->endUndoGrouping();
        return route;
    }

    // The whole merge as one undo step under the undo oracle, then the rules every merge keeps.
    MRRoutePtr mergeRoute(const MRRoutePtr &route, std::int64_t options, const std::function<void(const MRRoutePtr &)> &check)
    {
        MRRoutePtr merged;
        expectUndoRoundTrip([&] { merged = merger->consolidatedMergeRoute(route, options); },
                            [&] {
                                ASSERT_TRUE(merged);
                                expectMerged(merged, options);
                                check(merged);
                            });
        return merged;
    }

    // What every merge leaves: the returned route is a valid route of the model, the snapshot
    // level is back at 0 and the settled set is empty. With bit 1 its end way points coincide
    // with the network's (no other way point lies within their perimeter); with bit 2 or 8 no
    // two sections of the network match each other.
    void expectMerged(const MRRoutePtr &route, std::int64_t options)
    {
        EXPECT_TRUE(model->containsRoute(route.get()));
        EXPECT_TRUE(route->validateForConsistency());
        EXPECT_EQ(merger->snapshotLevel(), 0u);
        EXPECT_TRUE(merger->settledSections().isEmpty());
        if (options & MRModelMergeController::MergeEdgesOption) {
            for (const auto &end : {route->startWayPoint(), route->lastWayPoint()})
                EXPECT_TRUE(model->wayPointsMatchingWayPoint(end, end->perimeter()).isEmpty()) << end->description().toStdString();
        }
        if (options & (MRModelMergeController::MergeSplitRouteOption | MRModelMergeController::MergeSectionsOption))
            expectNoDuplicateSections();
    }

    // The merge, under the undo oracle, ends with the route giving way to "home": the route
    // leaves the model and maps to "home", which is returned and keeps its walk.
    void expectGivingWayToHome(const MRRoutePtr &route, std::int64_t options, const std::function<void()> &check)
    {
        MRRoutePtr merged;
        expectUndoRoundTrip([&] { merged = merger->consolidatedMergeRoute(route, options); },
                            [&] {
                                EXPECT_EQ(merged, home);
                                EXPECT_FALSE(model->containsRoute(route.get()));
                                EXPECT_EQ(merger->mappedRoute(route), home);
                                EXPECT_EQ(model->routes(), (QList<MRRoutePtr>{home}));
                                EXPECT_EQ(RouteNetwork::walk(*home), (QStringList{"A", "B", "C"}));
                                EXPECT_EQ(merger->snapshotLevel(), 0u);
                                EXPECT_TRUE(merger->settledSections().isEmpty());
                                check();
                            });
    }

    void expectNoDuplicateSections() const
    {
        const auto sections = model->sections();
        for (qsizetype i = 0; i < sections.size(); ++i) {
            for (qsizetype j = i + 1; j < sections.size(); ++j)
                EXPECT_FALSE(sections.at(i)->matchesSection(sections.at(j).get()))
                    << "duplicates: " << sections.at(i)->description().toStdString() << " and "
                    << sections.at(j)->description().toStdString();
        }
    }

    // Whether the section runs between the two way points, in either direction.
    static bool joins(const MRSectionPtr &section, const std::shared_ptr<MRWayPoint> &a, const std::shared_ptr<MRWayPoint> &b)
    {
        return (section->startWayPoint() == a && section->endWayPoint() == b) ||
               (section->startWayPoint() == b && section->endWayPoint() == a);
    }

    // The sections of the model between the two way points.
    Sections between(const std::shared_ptr<MRWayPoint> &a, const std::shared_ptr<MRWayPoint> &b) const
    {
        Sections found;
        for (const auto &section : model->sections())
            if (joins(section, a, b))
                found.append(section);
        return found;
    }

    double metresBetween(const std::shared_ptr<MRWayPoint> &wayPoint, const Metres &position) const
    {
        return GeoUtils::distanceBetweenGeoPoint(wayPoint->geoPosition(), plane.at(position));
    }

    mergegen::Plane plane;
    std::shared_ptr<MRWayPoint> A, B, C, D;
    MRSectionPtr ab, bc, bd;
    MRRoutePtr home;
    std::shared_ptr<MRModelMergeController> merger;
    platform::UndoManager *undo = nullptr;
};

// ---- Merge mode 1 (13): way points, an existing route, sections; no splitting ----

TEST_F(MRModelMergeControllerMergeOptionsTest, Mode1MergesEndsIntoIntermediatesAndTheDuplicateIntoAnIntermediateSection)
{
    // Recorded along A-B, starting 5 m and ending 4 m off the network's way points.
    const Metres start(3, -4);
    const Metres end(1002, 3.5);
    const auto route = addImported(recorded({start, {500, 1}, end}, 1));
    const auto imported = route->firstSection();
    mergeRoute(route, ImportMode1, [&](const MRRoutePtr &merged) {
        EXPECT_EQ(merged, route);
        // Each end and the network's way point gave way to one between them, which took the
        // network way point's name and its sections.
        const auto a = merged->startWayPoint();
        const auto b = merged->lastWayPoint();
        EXPECT_FALSE(model->containsWayPoint(A.get()));
        EXPECT_FALSE(model->containsWayPoint(B.get()));
        EXPECT_EQ(a->name(), QStringLiteral("A"));
        EXPECT_EQ(b->name(), QStringLiteral("B"));
        EXPECT_NEAR(metresBetween(a, (start + metres(A)) / 2), 0, 0.5);
        EXPECT_NEAR(metresBetween(b, (end + metres(B)) / 2), 0, 0.5);
        EXPECT_EQ(merger->mappedWayPoint(A), a);
        EXPECT_EQ(merger->mappedWayPoint(B), b);
        // The imported section and A-B became one intermediate section, which
        // the imported route and "home" travel.
        ASSERT_EQ(merged->sections().size(), 1);
        const auto intermediate = merged->firstSection();
        EXPECT_TRUE(joins(intermediate, a, b));
        EXPECT_EQ(between(a, b), Sections{intermediate});
        EXPECT_FALSE(model->containsSection(imported.get()));
        EXPECT_FALSE(model->containsSection(ab.get()));
        EXPECT_EQ(home->firstSection(), intermediate);
        EXPECT_EQ(RouteNetwork::walk(*home), (QStringList{"A", "B", "C"}));
        EXPECT_EQ(model->wayPoints().size(), 4);
        EXPECT_EQ(model->sections().size(), 3);
        EXPECT_EQ(model->routes().size(), 2);
    });
}

TEST_F(MRModelMergeControllerMergeOptionsTest, Mode1LeavesACrossingUnsplit)
{
    // From 500 m south of B-C to 500 m north of it, across it at 1500 m east: without bit 2
    // nothing splits, and nothing lies near the route's ends or along it.
    const auto route = addImported(recorded({{1500, -500}, {1500, 500}}, 2));
    const QVariantMap before = dictionaryForm();
    EXPECT_EQ(merger->consolidatedMergeRoute(route, ImportMode1), route);
    expectInvariants();
    EXPECT_TRUE(dictionaryForm() == before);
    EXPECT_EQ(route->sections().size(), 1);
    EXPECT_TRUE(model->containsSection(bc.get()));
    EXPECT_EQ(merger->snapshotLevel(), 0u);
}

// ---- Merge mode 2 (15): the consolidation passes as well ----

TEST_F(MRModelMergeControllerMergeOptionsTest, Mode2SplitsAtTheNetworkAndMergesTheStretchesAlongIt)
{
    // From 5 m off A along A-B a little south of it, north along B-D a little east of it, on
    // beyond D to F on new ground; so B and D lie inside the route's bounds.
    const Metres start(-3, -4);
    const Metres F(1002, 1600);
    const auto route = addImported(recorded({start, {1002, -2}, {1002, 1000}, F}, 3));
    const auto imported = route->firstSection();
    mergeRoute(route, ImportMode2, [&](const MRRoutePtr &merged) {
        EXPECT_EQ(merged, route);
        const auto a = merged->startWayPoint();
        EXPECT_EQ(a->name(), QStringLiteral("A"));
        EXPECT_FALSE(model->containsWayPoint(A.get()));
        EXPECT_NEAR(metresBetween(a, (start + metres(A)) / 2), 0, 0.5);
        EXPECT_NEAR(metresBetween(merged->lastWayPoint(), F), 0, 0.01);
        // The route was split at B and D, its stretch along A-B and along B-D merged with them
        // into intermediate sections; D, then a way point between just two sections that no
        // route starts, ends or turns at, was joined away: B-F is one section now.
        EXPECT_FALSE(model->containsSection(imported.get()));
        EXPECT_FALSE(model->containsSection(ab.get()));
        EXPECT_FALSE(model->containsSection(bd.get()));
        EXPECT_FALSE(model->containsWayPoint(D.get()));
        EXPECT_EQ(RouteNetwork::walk(*merged), (QStringList{"A", "B", ""}));
        ASSERT_EQ(merged->sections().size(), 2);
        EXPECT_TRUE(joins(merged->sections().at(0), a, B));
        EXPECT_EQ(between(a, B), Sections{merged->sections().at(0)});
        EXPECT_EQ(home->sections(), (Sections{merged->sections().at(0), bc}));
        EXPECT_EQ(model->wayPoints().size(), 4);
        EXPECT_EQ(model->sections().size(), 3);
        // The first pass changed the network, the second found nothing left to do.
        EXPECT_EQ(merger->lastConsolidationPasses(), 2);
    });
}

TEST_F(MRModelMergeControllerMergeOptionsTest, Mode2CutsARouteAndASectionItCrossesAtOneNewWayPoint)
{
    const Metres G(1500, -500);
    const Metres H(1500, 500);
    const auto route = addImported(recorded({G, H}, 4));
    mergeRoute(route, ImportMode2, [&](const MRRoutePtr &merged) {
        EXPECT_EQ(merged, route);
        // Both the route and B-C now pass one new way point at the crossing, which "home"
        // passes too.
        ASSERT_EQ(merged->sections().size(), 2);
        const auto X = merged->sections().at(0)->endWayPoint();
        EXPECT_NEAR(metresBetween(X, {1500, 0}), 0, 5);
        EXPECT_NEAR(metresBetween(merged->startWayPoint(), G), 0, 0.01);
        EXPECT_NEAR(metresBetween(merged->lastWayPoint(), H), 0, 0.01);
        EXPECT_FALSE(model->containsSection(bc.get()));
        EXPECT_EQ(between(B, X).size(), 1);
        EXPECT_EQ(between(X, C).size(), 1);
        EXPECT_EQ(model->sectionsContainingWayPoint(X.get()).size(), 4);
        EXPECT_EQ(RouteNetwork::walk(*home), (QStringList{"A", "B", "", "C"}));
        EXPECT_TRUE(joins(home->sections().at(1), B, X));
        EXPECT_EQ(model->wayPoints().size(), 7);
        EXPECT_EQ(model->sections().size(), 6);
        EXPECT_EQ(merger->lastConsolidationPasses(), 2);
    });
}

TEST_F(MRModelMergeControllerMergeOptionsTest, Mode2CutsARouteWhereItPassesItsOwnStartAgain)
{
    // On new ground east of C: from S north, east, south and back west through S, on to T.
    const Metres S(3000, 0);
    const Metres T(2600, 0);
    const auto route = addImported(recorded({S, {3000, 400}, {3300, 400}, {3300, 0}, T}, 5));
    const auto wayPointCount = model->wayPoints().size();
    mergeRoute(route, ImportMode2, [&](const MRRoutePtr &merged) {
        EXPECT_EQ(merged, route);
        // A loop at S, then on from S to T.
        ASSERT_EQ(merged->sections().size(), 2);
        const auto start = merged->startWayPoint();
        EXPECT_TRUE(merged->sections().at(0)->buildsLoop());
        EXPECT_EQ(merged->sections().at(0)->startWayPoint(), start);
        EXPECT_TRUE(joins(merged->sections().at(1), start, merged->lastWayPoint()));
        EXPECT_NEAR(metresBetween(merged->lastWayPoint(), T), 0, 0.01);
        EXPECT_EQ(model->wayPoints().size(), wayPointCount);
        EXPECT_EQ(model->sections().size(), 5);
        EXPECT_EQ(home->sections(), (Sections{ab, bc}));
        EXPECT_EQ(merger->lastConsolidationPasses(), 2);
    });
}

TEST_F(MRModelMergeControllerMergeOptionsTest, ARouteMatchingAnExistingOneGivesWayAfterItsEndsWereMerged)
{
    // "home" recorded again, from 4 m off A to 4 m off C. Bit 1 merges the ends first, then the
    // route gives way to "home"; neither the passes nor bit 8 run, so the imported section stays
    // as it is, unsplit, beside the network's.
    const auto route = addImported(recorded({{2, 3.5}, {1000, 0}, {1997, -2.5}}, 6));
    const auto imported = route->firstSection();
    expectGivingWayToHome(route, ImportMode2, [&] {
        EXPECT_FALSE(model->containsWayPoint(A.get()));
        EXPECT_FALSE(model->containsWayPoint(C.get()));
        // The imported section, ending at the merged way points now.
        EXPECT_FALSE(model->containsSection(imported.get()));
        EXPECT_EQ(between(home->startWayPoint(), home->lastWayPoint()).size(), 1);
        EXPECT_EQ(model->sections().size(), 4);
    });
}

// ---- Committing a laid-out route (4) ----

TEST_F(MRModelMergeControllerMergeOptionsTest, ALaidOutRouteMatchingAnExistingOneIsReplacedByIt)
{
    const auto laidOut = addRoute(routeWith(A, {ab, bc}));
    expectGivingWayToHome(laidOut, LaidOutRoute, [&] { EXPECT_EQ(model->sections(), (Sections{ab, bc, bd})); });
}

TEST_F(MRModelMergeControllerMergeOptionsTest, ALaidOutRouteWithoutMatchStaysAsItIs)
{
    struct Case
    {
        const char *what;
        std::function<MRRoutePtr()> make;
    };
    const QList<Case> cases{
        {"over the network", [&] { return routeWith(A, {ab, bd}); }},
        // Its own way point 5 m off A and its own section along A-B: only bit 4 is asked for,
        // so neither the way points nor the sections are merged.
        {"beside the network", [&] { return mergegen::importedRoute(plane, recorded({{3, 4}, {700, 2}, {996, 0}}, 7)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto laidOut = addRoute(c.make());
        const QVariantMap before = dictionaryForm();
        EXPECT_EQ(merger->consolidatedMergeRoute(laidOut, LaidOutRoute), laidOut);
        expectInvariants();
        EXPECT_TRUE(dictionaryForm() == before);
        EXPECT_EQ(merger->snapshotLevel(), 0u);
        undo->undo();
        ASSERT_FALSE(model->containsRoute(laidOut.get()));
    }
}

// ---- A route made from a workout (7): ends, existing route and passes, no final merge ----

TEST_F(MRModelMergeControllerMergeOptionsTest, AWorkoutRouteIsCutWhereItCrossesAndMergedWhereItRunsAlong)
{
    // A run from 4 m off C west along C-B a little north of it to B, then south a little west
    // of B to G on new ground: the stretch along B-C is merged, the route split at B.
    const Metres start(2003, 2.5);
    const Metres G(996, -600);
    MRTrack::TrackPoints points;
    double time = 600000000;
    for (const Metres &position : recorded({start, {996, 2}, G}, 8)) {
        auto point = MRWorkoutPoint::workoutPointWithGeoPoint(plane.at(position));
        point->setTime(time += 3);
        points.append(point);
    }
    const auto workout = MRWorkout::workoutWithWorkoutPoints(points);
    workout->setName(QStringLiteral("run"));
    const auto route = addRoute(MRRoute::routeWithWorkout(workout));
    const auto imported = route->firstSection();
    mergeRoute(route, WorkoutRoute, [&](const MRRoutePtr &merged) {
        EXPECT_EQ(merged, route);
        EXPECT_EQ(merged->workout(), workout);
        const auto c = merged->startWayPoint();
        EXPECT_EQ(c->name(), QStringLiteral("C"));
        EXPECT_NEAR(metresBetween(c, (start + metres(C)) / 2), 0, 0.5);
        EXPECT_FALSE(model->containsSection(imported.get()));
        EXPECT_FALSE(model->containsSection(bc.get()));
        EXPECT_EQ(RouteNetwork::walk(*merged), (QStringList{"C", "B", ""}));
        ASSERT_EQ(merged->sections().size(), 2);
        EXPECT_EQ(between(B, c), Sections{merged->firstSection()});
        EXPECT_EQ(home->sections(), (Sections{ab, merged->firstSection()}));
        EXPECT_NEAR(metresBetween(merged->lastWayPoint(), G), 0, 0.01);
        EXPECT_EQ(model->sections().size(), 4);
        EXPECT_EQ(merger->lastConsolidationPasses(), 2);
    });
}

// ---- Merging one section (11) ----

TEST_F(MRModelMergeControllerMergeOptionsTest, ASectionAlongOneOfTheNetworkBecomesAnIntermediateOfBoth)
{
    // Drawn along B-C from 4 m off B to 3 m off C.
    const Metres start(1002, -3.5);
    const Metres end(1997.5, 1.5);
    const auto drawn = addDrawn({start, {1500, 1}, end}, 9);
    MRSectionPtr merged;
    expectUndoRoundTrip([&] { merged = merger->consolidatedMergeSection(drawn); },
                        [&] {
                            ASSERT_TRUE(merged);
                            EXPECT_TRUE(model->containsSection(merged.get()));
                            EXPECT_FALSE(model->containsSection(drawn.get()));
                            EXPECT_FALSE(model->containsSection(bc.get()));
                            const auto b = merger->mappedWayPoint(B);
                            const auto c = merger->mappedWayPoint(C);
                            ASSERT_TRUE(b && c);
                            EXPECT_NE(b, B);
                            EXPECT_NE(c, C);
                            EXPECT_NEAR(metresBetween(b, (start + metres(B)) / 2), 0, 0.5);
                            EXPECT_TRUE(joins(merged, b, c));
                            EXPECT_EQ(between(b, c), Sections{merged});
                            // The temporary route is gone again.
                            EXPECT_EQ(model->routes(), (QList<MRRoutePtr>{home}));
                            EXPECT_EQ(home->sections().last(), merged);
                            EXPECT_EQ(RouteNetwork::walk(*home), (QStringList{"A", "B", "C"}));
                            EXPECT_EQ(model->sections().size(), 3);
                            EXPECT_EQ(merger->snapshotLevel(), 0u);
                            expectNoDuplicateSections();
                        });
}

TEST_F(MRModelMergeControllerMergeOptionsTest, ASectionAcrossOneIsCutAtTheCrossingAndItsFirstPieceReturned)
{
    // Drawn from G west of B-D east to H, across B-D halfway up.
    const Metres G(700, 500);
    const Metres H(1300, 500);
    const auto drawn = addDrawn({G, H}, 10);
    MRSectionPtr merged;
    expectUndoRoundTrip([&] { merged = merger->consolidatedMergeSection(drawn); },
                        [&] {
                            ASSERT_TRUE(merged);
                            EXPECT_TRUE(model->containsSection(merged.get()));
                            EXPECT_EQ(merged->startWayPoint(), drawn->startWayPoint());
                            const auto X = merged->endWayPoint();
                            EXPECT_NEAR(metresBetween(X, {1000, 500}), 0, 5);
                            EXPECT_EQ(model->sectionsContainingWayPoint(X.get()).size(), 4);
                            EXPECT_FALSE(model->containsSection(bd.get()));
                            EXPECT_EQ(between(B, X).size(), 1);
                            EXPECT_EQ(between(X, D).size(), 1);
                            EXPECT_EQ(model->routes(), (QList<MRRoutePtr>{home}));
                            EXPECT_EQ(model->sections().size(), 6);
                        });
}

TEST_F(MRModelMergeControllerMergeOptionsTest, ASectionExtendingADeadEndIsJoinedWithIt)
{
    // Drawn from 4 m off D north to F: D and its end give way to one way point between them,
    // which then lies between just two sections and no route: the two are joined into one
    // section from B to F, which is returned.
    const Metres start(1003, 1002.5);
    const Metres F(1000, 1600);
    const auto drawn = addDrawn({start, F}, 11);
    const auto end = drawn->endWayPoint();
    MRSectionPtr merged;
    expectUndoRoundTrip([&] { merged = merger->consolidatedMergeSection(drawn); },
                        [&] {
                            ASSERT_TRUE(merged);
                            EXPECT_TRUE(joins(merged, B, end));
                            EXPECT_FALSE(model->containsWayPoint(D.get()));
                            EXPECT_FALSE(model->containsSection(bd.get()));
                            EXPECT_FALSE(model->containsSection(drawn.get()));
                            EXPECT_EQ(model->wayPoints().size(), 4);
                            EXPECT_EQ(model->sections(), (Sections{ab, bc, merged}));
                            EXPECT_EQ(model->routes(), (QList<MRRoutePtr>{home}));
                        });
}

} // namespace MRModelMergeControllerMergeOptionsTestsFile
