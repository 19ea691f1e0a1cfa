/*
 * Exercises collapsing, intermediate merges, section merges, and way point and route merges of the
 * merge controller on a small named network. Each test sets its scene, runs one operation inside a
 * round trip that also undoes it, and states the network expected afterwards in a second lambda.
 * The edit is still in force when the round trip ends, so a test that goes on from the earlier
 * network calls undo first. Sections, way points and routes that were replaced are followed
 * through the mapped lookups of the controller, while the names of the fixture keep giving the
 * original objects. Refused calls come in two kinds: those that return false, null or their own
 * argument, and those that raise.
 */
#include "MRModelMergeController.h"
#include "MRModelMergeControllerUIDelegate.h"
#include "MRModelSnapshot.h"
#include "MergeNetworkFixture.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace MRModelMergeControllerCollapseMergeTestsFile {

using namespace routetest;

using Sections = QList<std::shared_ptr<MRSection>>;
using WayPoints = QList<std::shared_ptr<MRWayPoint>>;

// The merge network with loops, spurs and scene changes of its own.
class MRModelMergeControllerCollapseMergeTest : public modeltest::MergeNetworkFixture
{
public:
    // A loop at the way point over two track points about 10 m away: some 30 m long.
    static MRSectionPtr shortLoopAt(const std::shared_ptr<MRWayPoint> &at)
    {
        // The same way point opens and closes the list, which is what makes the section a loop;
        // the track points between give it its length.
        MRTrack::TrackPoints points{at};
        points.append(MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(at->longitude(), at->latitude() + 0.0001)));
        points.append(MRTrackPoint::trackPointWithGeoPosition(
            modeltest::geoPoint(at->longitude() + 0.0001, at->latitude() + 0.0001)));
        points.append(at);
        return MRSection::sectionWithTrackPoints(points);
    }

    // Sets the scene: changes that are no part of the edit under test, recorded for no undo.
    void unrecorded(const std::function<void()> &change)
    {
        // Undoing the merge under test then returns to the scene as set here and not to a state
        // before it.
        undo->disableUndoRegistration();
        change();
        undo->enableUndoRegistration();
    }

    // The call leaves the network as it was and records nothing to undo.
    void expectNoChange(const std::function<void()> &call)
    {
        // The whole network is compared in its dictionary form, so a change to a section or route
        // the test doesn't name is noticed too.
        const QVariantMap before = dictionaryForm();
        call();
        EXPECT_TRUE(dictionaryForm() == before);
        // This asks that nothing can be undone at all, not just that nothing was added. A recorded
        // edit still in force from an earlier step would fail it, so undo that edit before calling
        // this.
        EXPECT_FALSE(undo->canUndo());
    }

    // C2 a few metres beside C, with a section to E and the route "spur" C2-E over it.
    void addSpurNearC()
    {
        // The way point gets a name of its own, so that walks over the spur can tell C2 from C:
        // before a merge the spur starts at C2, afterwards at whatever took its place.
        nearC = net.add(QStringLiteral("C2"), 8.52003, 47.30002);
        model->addSection(section("C2", "E"));
        spur = net.route({QStringLiteral("C2"), QStringLiteral("E")});
        model->addRoute(spur);
    }

    // Both stay null until addSpurNearC() has run; tests that don't call it must not use them.
    std::shared_ptr<MRWayPoint> nearC;
    MRRoutePtr spur;
};

// ---- Collapsing ----

TEST_F(MRModelMergeControllerCollapseMergeTest, OnlyShortLoopsCollapse)
{
    const auto longLoop = loopAt(wp("C"));
    model->addSection(longLoop);
    // Each call is refused for another reason: A-B is no loop, the long loop is too long, the
    // empty list has nothing to collapse, and the route passes no loop. All of them answer false
    // and none raises.
    expectNoChange([&] {
        EXPECT_FALSE(merge->collapseSection(section("A", "B")));
        EXPECT_FALSE(merge->collapseSection(longLoop));
        EXPECT_FALSE(merge->collapseSections({section("A", "B"), longLoop}));
        EXPECT_FALSE(merge->collapseSections({}));
        EXPECT_FALSE(merge->collapseSectionsForRoute(forward));
    });
    // A null section is a broken precondition, unlike a section that merely doesn't qualify, so it
    // raises and doesn't answer false.
    EXPECT_TRUE(raises([&] { merge->collapseSection(nullptr); }));
    EXPECT_EQ(merge->snapshotLevel(), 0u);
}

// The loop sits in the middle of a route, A-B, loop, B-C. Once it is gone the neighbours must meet
// at B directly, so the walk reads A, B, C with B named once, and the route forward, which never
// used the loop, keeps its walk.
TEST_F(MRModelMergeControllerCollapseMergeTest, ACollapsedLoopLeavesEveryRouteAndTheNetwork)
{
    // The loop is built by a function, so each case makes its section when its turn comes and from
    // the network as it is then.
    struct Case
    {
        const char *name;
        std::function<MRSectionPtr()> make;
    };
    const QList<Case> cases{
        {"short loop", [&] { return shortLoopAt(wp("B")); }},
        {"two track points", [&] { return MRSection::sectionWithTrackPoints({wp("B"), wp("B")}); }},
    };
    for (const auto &loopCase : cases) {
        SCOPED_TRACE(loopCase.name);
        const auto loop = loopCase.make();
        // If the fixture's loop were not collapsible, the expectations below would fail for the
        // wrong reason, so the test stops here.
        ASSERT_TRUE(loop->shouldCollapse());
        model->addSection(loop);
        const auto detouring = routeWith(wp("A"), {section("A", "B"), loop, section("B", "C")});
        model->addRoute(detouring);
        expectUndoRoundTrip([&] { EXPECT_TRUE(merge->collapseSection(loop)); },
                            [&] {
                                EXPECT_EQ(walk(detouring), (QStringList{"A", "B", "C"}));
                                EXPECT_FALSE(model->containsSection(loop.get()));
                                // A collapsed loop has no successor, so its mapping is null. This
                                // differs from a merge, where the old section maps to the one that
                                // replaced it.
                                EXPECT_EQ(merge->mappedSection(loop), nullptr);
                                EXPECT_EQ(walk(forward), (QStringList{"A", "B", "C", "D"}));
                            });
        // The undo brings the loop back into both the network and the route. Only then can the
        // route and, after it, the section be taken out, which gives the next case the network the
        // first one began with.
        undo->undo();
        model->removeRoute(detouring);
        model->removeSection(loop);
        EXPECT_EQ(merge->snapshotLevel(), 0u);
    }
}

TEST_F(MRModelMergeControllerCollapseMergeTest, CollapsingCollectionsAndRoutes)
{
    const auto atB = shortLoopAt(wp("B"));
    const auto atC = shortLoopAt(wp("C"));
    model->addSections({atB, atC});
    const auto detouring = routeWith(wp("A"), {section("A", "B"), atB, section("B", "C")});
    model->addRoute(detouring);

    // A section outside the network fails the expectation before anything collapses.
    EXPECT_TRUE(raises([&] { merge->collapseSections({atB, atC, parallel("A", "B", 0.0004)}); }));
    // Both loops stand before the outsider in the list and would collapse by themselves. That they
    // are still there shows the whole list is checked before the first collapse.
    EXPECT_TRUE(model->containsSection(atB.get()));
    EXPECT_TRUE(model->containsSection(atC.get()));

    // Of a route only its own loops collapse.
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->collapseSectionsForRoute(detouring)); },
                        [&] {
                            EXPECT_FALSE(model->containsSection(atB.get()));
                            EXPECT_TRUE(model->containsSection(atC.get()));
                            EXPECT_EQ(walk(detouring), (QStringList{"A", "B", "C"}));
                        });
    // The loop at B is already gone here, as the collapse above is still in force. A-B can't
    // collapse, yet the answer is true: one collapsed section in the list is enough, and the
    // others are passed over.
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->collapseSections({section("A", "B"), atC})); },
                        [&] { EXPECT_FALSE(model->containsSection(atC.get())); });
}

// ---- Intermediate merges ----

TEST_F(MRModelMergeControllerCollapseMergeTest, IntermediateOfWayPointsTakesTheirPlaces)
{
    addSpurNearC();
    std::shared_ptr<MRWayPoint> made;
    // The positions are taken as values before the merge, so the midpoint expected below doesn't
    // depend on what the merge does to the two way points.
    const GeoPoint c = wp("C")->geoPosition();
    const GeoPoint c2 = nearC->geoPosition();
    expectUndoRoundTrip([&] { made = merge->mergeIntermediateOfWayPoints({wp("C"), nearC}); },
                        [&] {
                            ASSERT_TRUE(made);
                            EXPECT_NEAR(made->longitude(), (c.lon + c2.lon) / 2, 1e-6);
                            EXPECT_NEAR(made->latitude(), (c.lat + c2.lat) / 2, 1e-6);
                            // The new way point takes the name of the first one listed, C and not
                            // C2. That is also why the walk of forward reads the same as before
                            // although the object behind the name is another.
                            EXPECT_EQ(made->name(), QStringLiteral("C"));
                            EXPECT_FALSE(model->containsWayPoint(wp("C").get()));
                            EXPECT_FALSE(model->containsWayPoint(nearC.get()));
                            EXPECT_EQ(merge->mappedWayPoint(nearC), made);
                            // The three are B-C and C-D, which ended at C, and the spur's section,
                            // which ended at C2.
                            EXPECT_EQ(model->sectionsContainingWayPoint(made.get()).size(), 3);
                            EXPECT_EQ(spur->startWayPoint(), made);
                            EXPECT_EQ(walk(forward), (QStringList{"A", "B", "C", "D"}));
                            // The route backward passes D, C, B, so its second section is B-C
                            // travelled against its own direction. The new way point is therefore
                            // the end of the section, though the route enters the section there.
                            EXPECT_EQ(backward->sections().at(1)->endWayPoint(), made);
                        });
    EXPECT_EQ(merge->mergeIntermediateOfWayPoints({}), nullptr);
}

TEST_F(MRModelMergeControllerCollapseMergeTest, IntermediateOfParallelSectionsReplacesThemAll)
{
    const auto other = parallel("A", "B", 0.0003);
    model->addSection(other);
    // This route starts at B and so runs over the parallel section towards A. It checks that
    // replacing a section keeps the direction of travel of a route, here B to A, whichever way the
    // new section is stored.
    const auto overOther = routeWith(wp("B"), {other});
    model->addRoute(overOther);
    MRSectionPtr made;
    expectUndoRoundTrip([&] { made = merge->mergeIntermediateOfSections({section("A", "B"), other}); },
                        [&] {
                            ASSERT_TRUE(made);
                            // The intermediate must be a third section and not one of the two
                            // changed in place, for both originals leave the network.
                            EXPECT_NE(made, section("A", "B"));
                            EXPECT_NE(made, other);
                            EXPECT_TRUE(made->isParallelWith(other.get()));
                            EXPECT_FALSE(model->containsSection(section("A", "B").get()));
                            EXPECT_FALSE(model->containsSection(other.get()));
                            // Two sections go in and one comes out: both map to the same
                            // successor, and the list names it once.
                            EXPECT_EQ(merge->mappedSections({section("A", "B"), other}), Sections{made});
                            EXPECT_EQ(forward->sections().first(), made);
                            EXPECT_EQ(overOther->sections(), Sections{made});
                            EXPECT_EQ(walk(overOther), (QStringList{"B", "A"}));
                        });
    EXPECT_EQ(merge->snapshotLevel(), 0u);
}

TEST_F(MRModelMergeControllerCollapseMergeTest, IntermediateOfSectionsThatCannotBeMerged)
{
    // One section alone breaks the precondition and raises, whereas an empty list quietly gives
    // null. Callers must not treat the two alike.
    EXPECT_TRUE(raises([&] { merge->mergeIntermediateOfSections({section("A", "B")}); }));
    EXPECT_EQ(merge->mergeIntermediateOfSections({}), nullptr);
    // Sections that are not parallel have no intermediate.
    expectNoChange([&] { EXPECT_EQ(merge->mergeIntermediateOfSections({section("A", "B"), section("B", "C")}), nullptr); });
    EXPECT_EQ(merge->snapshotLevel(), 0u);
}

TEST_F(MRModelMergeControllerCollapseMergeTest, AnIntermediateThatIsOneOfTheSectionsKeepsThatOne)
{
    // A section of no accuracy has no say: the other is the intermediate as it is.
    const auto other = parallel("A", "B", 0.0003);
    model->addSection(other);
    unrecorded([&] { section("A", "B")->setAccuracy(0); });
    MRSectionPtr made;
    expectUndoRoundTrip([&] { made = merge->mergeIntermediateOfSections({other, section("A", "B")}); },
                        [&] {
                            // The very object that was handed in comes back, and it is neither
                            // copied nor removed. Only A-B leaves, and the routes over it move to
                            // the section that stayed.
                            EXPECT_EQ(made, other);
                            EXPECT_TRUE(model->containsSection(other.get()));
                            EXPECT_FALSE(model->containsSection(section("A", "B").get()));
                            EXPECT_EQ(merge->mappedSection(section("A", "B")), other);
                            EXPECT_EQ(forward->sections().first(), other);
                        });
}

// ---- Section merges ----

TEST_F(MRModelMergeControllerCollapseMergeTest, KeepBetterKeepsTheMoreAccurateOrTheOlder)
{
    const auto other = parallel("A", "B", 0.0003);
    model->addSection(other);
    // A section can't be merged with itself, which is a plain false. Two sections that are not
    // parallel, as A-B and B-C, raise.
    EXPECT_FALSE(merge->mergeKeepBetterOfSection(other, other));
    EXPECT_TRUE(raises([&] { merge->mergeKeepBetterOfSection(section("A", "B"), section("B", "C")); }));

    // Equal accuracy: the earlier one stays and takes over the other's comment.
    unrecorded([&] {
        section("A", "B")->setCreationDate(100);
        other->setCreationDate(200);
        other->setComment(QStringLiteral("lane"));
    });
    // The section that stays is handed in second here, so the choice can't come from the order of
    // the arguments: 100 is earlier than 200, and A-B stays.
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->mergeKeepBetterOfSection(other, section("A", "B"))); },
                        [&] {
                            EXPECT_FALSE(model->containsSection(other.get()));
                            EXPECT_EQ(merge->mappedSection(other), section("A", "B"));
                            EXPECT_EQ(section("A", "B")->comment(), QStringLiteral("lane"));
                        });
    // The other section must be back in the network before its accuracy is changed for the second
    // half.
    undo->undo();
    // The more accurate one stays, whichever comes first.
    unrecorded([&] { other->setAccuracy(5); });
    // A-B is still the older one, with 100 against 200, and comes first, but it loses: accuracy is
    // weighed before age, and age decides only between equals.
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->mergeKeepBetterOfSection(section("A", "B"), other)); },
                        [&] {
                            EXPECT_FALSE(model->containsSection(section("A", "B").get()));
                            EXPECT_EQ(forward->sections().first(), other);
                        });
}

TEST_F(MRModelMergeControllerCollapseMergeTest, MergeSectionWithItsMatchSettlesTheResult)
{
    const auto other = parallel("A", "B", 0.0003);
    // The section asked about need not be in the network itself. Here it isn't, and the A-B it
    // runs beside is found.
    EXPECT_TRUE(model->containsSectionParallelWith(other.get())) << "A-B of the network, before the other joins it";
    EXPECT_FALSE(model->containsSectionParallelWith(section("A", "B").get())) << "a section is not parallel to itself";
    model->addSection(other);
    EXPECT_TRUE(model->containsSectionParallelWith(other.get()));
    EXPECT_TRUE(model->containsSectionParallelWith(section("A", "B").get()));
    EXPECT_FALSE(model->containsSectionParallelWith(section("B", "C").get()));
    // The only candidate is the section itself, or a section far away.
    expectNoChange([&] {
        // The last argument chooses the result: false keeps the better of the two sections, true
        // makes an intermediate. Without a usable candidate either one answers false.
        EXPECT_FALSE(merge->mergeSection(other, {other}, false));
        EXPECT_FALSE(merge->mergeSection(other, {section("C", "D")}, true));
        EXPECT_FALSE(merge->mergeSection(other, {}, true));
    });
    // Nothing may be settled by a merge that didn't happen.
    EXPECT_TRUE(merge->settledSections().isEmpty());

    // Keeping the better: the older A-B stays.
    unrecorded([&] {
        section("A", "B")->setCreationDate(100);
        other->setCreationDate(200);
    });
    // The section itself stands among its candidates and is passed over, so a caller can hand in a
    // list without filtering it first.
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->mergeSection(other, {other, section("A", "B")}, false)); },
                        [&] {
                            EXPECT_FALSE(model->containsSection(other.get()));
                            EXPECT_EQ(merge->settledSections(), Sections{section("A", "B")});
                        });
}

TEST_F(MRModelMergeControllerCollapseMergeTest, MergeSectionsIntoIntermediatesTellsTheDelegate)
{
    const auto otherAB = parallel("A", "B", 0.0003);
    const auto otherCD = parallel("C", "D", 0.0003);
    model->addSections({otherAB, otherCD});
    const auto recorder = std::make_shared<modeltest::MergeTaskRecorder>();
    // The delegate is set before the merge, as it hears of each section while the list is being
    // worked through.
    merge->setUiDelegate(recorder);
    // The intermediate of C-D meets B-C alone at C, where no route starts, ends or turns: the
    // two are joined into one section B-D.
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->mergeSections({otherAB, otherCD}, true)); },
                        [&] {
                            EXPECT_FALSE(model->containsWayPoint(wp("C").get()));
                            // Five sections become two: A-B and C-D each merge with their twin,
                            // leaving three, and then the new C-D is joined with B-C. B is not
                            // joined away in the same manner because the route backward ends
                            // there.
                            EXPECT_EQ(model->sections().size(), 2);
                            EXPECT_FALSE(model->containsSection(otherAB.get()));
                            EXPECT_FALSE(model->containsSection(otherCD.get()));
                            EXPECT_FALSE(model->containsSection(section("A", "B").get()));
                            EXPECT_EQ(walk(forward), (QStringList{"A", "B", "D"}));
                            EXPECT_EQ(walk(backward), (QStringList{"D", "B"}));
                            // The intermediate of C-D was settled and afterwards went into B-D.
                            // The mapped list follows it to the section now in the network, which
                            // is why it can be compared with those of the route.
                            const auto settled = merge->mappedSettledSections();
                            EXPECT_EQ(settled.size(), 2);
                            EXPECT_TRUE(settled.contains(forward->sections().first()));
                            EXPECT_TRUE(settled.contains(forward->sections().last()));
                        });
    // One task for each of the two sections handed in; undoing the merge adds none.
    EXPECT_EQ(recorder->tasks, QStringList(2, QStringLiteral("mergeSections:withSections:settleIntermediate:")));
    EXPECT_FALSE(merge->mergeSections({}, true));
}

// ---- Way point and route merges ----

TEST_F(MRModelMergeControllerCollapseMergeTest, AWayPointWithoutMatchStaysAsItIs)
{
    // The second argument is the mode: 0 lets the way point give way to its match, 1 puts a new
    // one between them. Without a match both return the way point handed in, never null, so the
    // result alone can be used further; the list form answers false.
    expectNoChange([&] {
        EXPECT_EQ(merge->mergeWayPointWithExisting(wp("E"), 0), wp("E"));
        EXPECT_EQ(merge->mergeWayPointWithExisting(wp("E"), 1), wp("E"));
        EXPECT_FALSE(merge->mergeWayPointsWithExisting({wp("A"), wp("E")}, 0));
        EXPECT_FALSE(merge->mergeWayPointsWithExisting({}, 0));
    });
    EXPECT_TRUE(raises([&] { merge->mergeWayPointWithExisting(nullptr, 0); }));
}

TEST_F(MRModelMergeControllerCollapseMergeTest, AWayPointGivesWayToItsMatchOrMergesBetween)
{
    addSpurNearC();
    // The result is the way point that stays, C, and not the one handed in. Callers must go on
    // with the result, since C2 is no longer in the network.
    expectUndoRoundTrip([&] { EXPECT_EQ(merge->mergeWayPointWithExisting(nearC, 0), wp("C")); },
                        [&] {
                            EXPECT_FALSE(model->containsWayPoint(nearC.get()));
                            EXPECT_EQ(walk(spur), (QStringList{"C", "E"}));
                            EXPECT_EQ(merge->mappedWayPoint(nearC), wp("C"));
                        });
    // C2 has to be back at the start of the spur before the other mode can be tried on the same
    // pair.
    undo->undo();
    std::shared_ptr<MRWayPoint> made;
    expectUndoRoundTrip([&] { made = merge->mergeWayPointWithExisting(nearC, 1); },
                        [&] {
                            ASSERT_TRUE(made);
                            // Both old way points give way to a new one in this mode, and the
                            // sections of both, two from C and one from C2, end at it.
                            EXPECT_NE(made, wp("C"));
                            EXPECT_NE(made, nearC);
                            EXPECT_FALSE(model->containsWayPoint(wp("C").get()));
                            EXPECT_EQ(spur->startWayPoint(), made);
                            EXPECT_EQ(model->sectionsContainingWayPoint(made.get()).size(), 3);
                        });
}

TEST_F(MRModelMergeControllerCollapseMergeTest, OfEquallyNearMatchesTheFirstListedWins)
{
    // Two way points exactly as far east and west of X.
    const double step = 1.0 / 16384;
    const auto X = net.add(QStringLiteral("X"), 8.5, 47.5);
    model->addWayPoints({X, net.add(QStringLiteral("West"), 8.5 - step, 47.5), net.add(QStringLiteral("East"), 8.5 + step, 47.5)});
    const auto matches = model->wayPointsMatchingWayPoint(X, X->perimeter());
    ASSERT_EQ(matches.size(), 2);
    // The expectation takes the first match from the list itself, so it holds whether West or East
    // is listed first. What counts is that an equal distance doesn't displace an earlier match.
    EXPECT_EQ(merge->mergeWayPointWithExisting(X, 0), matches.first());
    EXPECT_FALSE(model->containsWayPoint(X.get()));
}

TEST_F(MRModelMergeControllerCollapseMergeTest, UpNorthAWayPointNineMetresEastGivesWayToTheExistingOne)
{
    // Sections from the existing way point at 70 degrees north, and a new way point 9 m due east
    // of it, well within its perimeter of 20 m.
    const double metre = 0.001 / GeoUtils::distanceBetweenGeoPoint(modeltest::geoPoint(20, 70), modeltest::geoPoint(20.001, 70));
    const auto existing = net.add(QStringLiteral("N"), 20, 70);
    const auto arrived = net.add(QStringLiteral("N2"), 20 + 9 * metre, 70);
    const auto north = net.add(QStringLiteral("M"), 20, 70.01);
    // This local section hides the fixture's route of the same name, which this test doesn't use.
    const auto spur = sectionBetween(arrived, north);
    model->addSections({section("N", "M"), spur});
    expectUndoRoundTrip([&] { EXPECT_EQ(merge->mergeWayPointWithExisting(arrived, 0), existing); },
                        [&] {
                            EXPECT_FALSE(model->containsWayPoint(arrived.get()));
                            // Both sections now run between N and M, and they remain two: merging
                            // way points moves the ends of sections but doesn't merge the sections
                            // themselves.
                            EXPECT_EQ(model->sectionsContainingWayPoint(existing.get()).size(), 2);
                        });
}

TEST_F(MRModelMergeControllerCollapseMergeTest, MergingWayPointsAndRouteEdges)
{
    addSpurNearC();
    const auto nearE = net.add(QStringLiteral("E2"), 8.54002, 47.32001);
    model->addWayPoint(nearE);
    // A has no match and stays, yet the answer is true because the other two are merged.
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->mergeWayPointsWithExisting({wp("A"), nearE, nearC}, 0)); },
                        [&] {
                            EXPECT_FALSE(model->containsWayPoint(nearE.get()));
                            EXPECT_FALSE(model->containsWayPoint(nearC.get()));
                            EXPECT_TRUE(model->containsWayPoint(wp("A").get()));
                        });
    undo->undo();
    // The spur's start merges with C; its end E merges with the nearby E2.
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->mergeEdgesForRoute(spur, 0)); },
                        [&] {
                            EXPECT_EQ(spur->startWayPoint(), wp("C"));
                            // Here E goes and E2 stays, the reverse of the list above. The way
                            // point being merged is the one that gives way, and for a route that
                            // is its own start or end.
                            EXPECT_EQ(spur->lastWayPoint(), nearE);
                            EXPECT_FALSE(model->containsWayPoint(wp("E").get()));
                        });
    // Without this undo the merge above could still be undone, and expectNoChange() would fail on
    // it.
    undo->undo();
    expectNoChange([&] { EXPECT_FALSE(merge->mergeEdgesForRoute(forward, 0)); });
}

TEST_F(MRModelMergeControllerCollapseMergeTest, ARouteMatchingAnExistingOneGivesWay)
{
    // The route backward has no equal in the network, so it comes back itself and nothing is
    // removed.
    expectNoChange([&] { EXPECT_EQ(merge->mergeRouteWithExisting(backward), backward); });
    const auto again = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    model->addRoute(again);
    // The new route passes the same stops as forward. The one handed in goes, the existing one
    // stays and is returned, and the old route maps to it.
    expectUndoRoundTrip([&] { EXPECT_EQ(merge->mergeRouteWithExisting(again), forward); },
                        [&] {
                            EXPECT_FALSE(model->containsRoute(again.get()));
                            EXPECT_EQ(merge->mappedRoute(again), forward);
                        });
    EXPECT_TRUE(raises([&] { merge->mergeRouteWithExisting(nullptr); }));
}

TEST_F(MRModelMergeControllerCollapseMergeTest, MergingARoutesOwnSectionsWhileTheMergeRewritesThem)
{
    // The list handed in is the route's own, which every merge below replaces: the operations
    // work on the members as they were at the call.
    const auto otherAB = parallel("A", "B", 0.0003);
    const auto otherCD = parallel("C", "D", 0.0003);
    model->addSections({otherAB, otherCD});
    // The early dates make the twins win under the mode that keeps the better section, so the
    // sections of forward really are replaced while its list is being worked through.
    unrecorded([&] {
        otherAB->setCreationDate(100);
        otherCD->setCreationDate(100);
    });
    expectUndoRoundTrip([&] { EXPECT_TRUE(merge->mergeSections(forward->sections(), false)); },
                        [&] {
                            // The older twins stayed; C, between two sections now, was joined away.
                            EXPECT_EQ(forward->sections().first(), otherAB);
                            // Both ends of the list were merged, the first and the last section.
                            // Had the work followed the changing list, C-D could have been skipped
                            // or a section that replaced it taken up in its stead.
                            EXPECT_FALSE(model->containsSection(section("A", "B").get()));
                            EXPECT_FALSE(model->containsSection(section("C", "D").get()));
                            EXPECT_FALSE(model->containsWayPoint(wp("C").get()));
                            EXPECT_EQ(walk(forward), (QStringList{"A", "B", "D"}));
                        });
}

} // namespace MRModelMergeControllerCollapseMergeTestsFile
