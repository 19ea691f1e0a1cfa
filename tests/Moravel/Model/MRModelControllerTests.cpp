/*
 * Checks how an MRModelController takes in, holds and gives up way points, sections and routes.
 * The tests draw their elements from the fixture's network, where asking twice for the same names
 * yields the same object, so membership can be checked by identity. Elements depend on each other
 * in one direction: a route needs its sections and a section needs its two way points, so
 * additions pull in what is needed and removals have to run the other way. Most tests change the
 * model, then let expectInvariants check it as a whole before looking at details. Expected
 * assertions are caught by failureText, which returns an empty text when nothing was raised.
 */
#include "ModelControllerFixture.h"

#include <gtest/gtest.h>

#include <QSet>

namespace MRModelControllerTestsFile {

using namespace routetest;

using MRModelControllerTest = modeltest::ModelControllerFixture;

TEST_F(MRModelControllerTest, AddingASectionAddsItsWayPointsOnceAndAnnouncesTheInsertion)
{
    const auto ab = section("A", "B");
    model->addSection(ab);
    expectInvariants();
    // The section was handed over alone, so both ends must have been brought in by addSection,
    // start before end.
    EXPECT_EQ(model->wayPoints(), (MRModelController::WayPoints{wp("A"), wp("B")}));
    EXPECT_EQ(model->sections(), MRModelController::Sections{ab});

    // Adding it again is declined silently.
    model->addSection(ab);
    EXPECT_EQ(model->sections().size(), 1);

    // A loop starts and ends at one way point, which is added once.
    const auto loop = loopAt(wp("E"));
    model->addSection(loop);
    expectInvariants();
    // A and B came with the first section and E came once with the loop, which makes 3 way points
    // for 2 sections.
    EXPECT_EQ(model->wayPoints().size(), 3);
    EXPECT_EQ(model->sections().size(), 2);
}

// Covers null arguments, a section the model does not hold, and a controller that was never given
// its array controllers.
TEST_F(MRModelControllerTest, SectionAssertionsRaiseWithTheirTexts)
{
    EXPECT_TRUE(modeltest::failureText([&] { model->addSection(nullptr); }).contains("cannot add NULL section"));
    EXPECT_TRUE(modeltest::failureText([&] { model->removeSection(nullptr); }).contains("cannot remove NULL section"));
    EXPECT_TRUE(modeltest::failureText([&] { model->removeSection(section("A", "B")); })
                    .contains("section to remove not part of the map"));

    // Built without the fixture's setup, so there is no sections controller to add to. Adding
    // raises, while asking for the sections still answers with an empty list.
    auto bare = std::make_shared<MRModelController>();
    EXPECT_TRUE(modeltest::failureText([&] { bare->addSection(section("A", "B")); }).contains("sectionsController is NULL"));
    EXPECT_TRUE(bare->sections().isEmpty());
}

// Plain removal refuses whatever something else still depends on: a way point that ends a section,
// or a section that a route runs over.
TEST_F(MRModelControllerTest, ConnectedWayPointsAndUsedSectionsAreNeverRemoved)
{
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    model->addRoute(route);
    expectInvariants();
    ASSERT_EQ(model->sections().size(), 2);

    // B ends both A-B and B-C, so the question is answered with false and the removal itself
    // raises.
    EXPECT_FALSE(model->canRemoveWayPoint(wp("B").get()));
    EXPECT_TRUE(modeltest::failureText([&] { model->removeWayPoint(wp("B")); }).contains("cannot remove connected waypoint"));
    EXPECT_TRUE(modeltest::failureText([&] { model->removeSection(section("A", "B")); })
                    .contains("cannot remove section still contained in route"));
    // E exists in the network but has not been added yet, which gives a different text from that
    // of a connected way point.
    EXPECT_TRUE(modeltest::failureText([&] { model->removeWayPoint(wp("E")); }).contains("removeWayPoint not in map"));
    // A failed assertion leaves the model as it was.
    EXPECT_TRUE(model->containsWayPoint(wp("B").get()));
    EXPECT_TRUE(model->containsSection(section("A", "B").get()));
    expectInvariants();

    // A way point that ends no section goes.
    model->addWayPoint(wp("E"));
    EXPECT_TRUE(model->canRemoveWayPoint(wp("E").get()));
    model->removeWayPoint(wp("E"));
    EXPECT_FALSE(model->containsWayPoint(wp("E").get()));
    // Leaving the model also clears the way point's pointer back to it.
    EXPECT_EQ(wp("E")->modelController(), nullptr);
    expectInvariants();
}

TEST_F(MRModelControllerTest, RemovingASectionClearsItsControllerAndResetsItsState)
{
    const auto ab = section("A", "B");
    model->addSection(ab);
    // The state is moved away from idle first; otherwise the check for idle after the removal
    // would pass even if nothing were reset.
    model->setSectionToState(ab, MRSectionInteractionStateUsed);
    model->removeSection(ab);
    EXPECT_EQ(ab->modelController(), nullptr);
    EXPECT_EQ(ab->interactionState(), std::uint64_t(MRSectionInteractionStateIdle));
    // Its way points stay.
    EXPECT_EQ(model->wayPoints().size(), 2);
    expectInvariants();
}

// Outside the model a section's track holds its points in compact form, and after the return it
// has point objects again. The round trip must not lose or alter anything that is serialized.
TEST_F(MRModelControllerTest, ARemovedSectionKeepsItsPointsAsValuesAndComesBackTheSame)
{
    const auto ab = section("A", "B");
    model->addSection(ab);
    ab->geoPointAtDistance(0);
    // Taken while the section is in the model, as the reference for the comparison after it has
    // left and come back.
    const QVariantMap form = ab->serialize();
    model->removeSection(ab);
    ASSERT_TRUE(ab->track());
    EXPECT_TRUE(ab->track()->hasCompactTrackPoints());
    model->addSection(ab);
    EXPECT_EQ(ab->serialize(), form);
    EXPECT_FALSE(ab->track()->hasCompactTrackPoints());
    // The points seen after the return must belong to the section's present track, not stand
    // without an owner.
    EXPECT_EQ(ab->trackPointAtIndex(1)->owner(), ab->track());
    expectInvariants();
}

TEST_F(MRModelControllerTest, AddingARouteBringsItsWayPointsAndSectionsAndKeepsIdentifiersUnique)
{
    const auto first = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    const auto second = net.route({QStringLiteral("C"), QStringLiteral("D")});
    // Forces a clash: both routes now carry the same identifier, and the one added later has to be
    // given another.
    second->setIdentifier(first->identifier());
    model->addRoute(first);
    model->addRoute(second);
    expectInvariants();
    EXPECT_EQ(model->routes(), (MRModelController::Routes{first, second}));
    EXPECT_NE(second->identifier(), first->identifier());
    EXPECT_TRUE(second->identifier().startsWith(QStringLiteral("MRRoute_")));
    // A-B and B-C from the first route and C-D from the second make 3 sections. The routes share
    // C, so there are 4 way points and not 5.
    EXPECT_EQ(model->sections().size(), 3);
    EXPECT_EQ(model->wayPoints().size(), 4);

    // The same route again is refused and changes nothing.
    model->addRoute(first);
    EXPECT_EQ(model->routes().size(), 2);
}

TEST_F(MRModelControllerTest, RemovingARouteKeepsItsContentAndLeavesTheSelection)
{
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    model->addRoute(route);
    // Selected on purpose, so that the removal has a selection to clean up. A removed route left
    // in it would be a selected object that the model no longer holds.
    model->routesController()->setSelectedObjects({route});
    model->removeRoute(route);
    expectInvariants();
    EXPECT_TRUE(model->routes().isEmpty());
    EXPECT_TRUE(model->routesController()->selectedObjects().isEmpty());
    EXPECT_EQ(route->modelController(), nullptr);
    // Removing a route does not cascade downwards: A-B and B-C stay, and with them A, B and C.
    EXPECT_EQ(model->sections().size(), 2);
    EXPECT_EQ(model->wayPoints().size(), 3);
    // A null route is accepted without an assertion, unlike a null section, which raises.
    model->removeRoute(nullptr);
}

TEST_F(MRModelControllerTest, CascadingRemovalTakesTheRoutesUsingTheSectionFirst)
{
    const auto one = net.route({QStringLiteral("A"), QStringLiteral("B")});
    const auto other = net.route({QStringLiteral("C"), QStringLiteral("D")});
    model->addRoutes({one, other});
    // The second argument asks for the cascade. Without it this call would raise, because route
    // A-B still contains the section; with it that route goes first. The route C-D does not use
    // the section and stays.
    model->removeSection(section("A", "B"), true);
    expectInvariants();
    EXPECT_EQ(model->routes(), MRModelController::Routes{other});
    EXPECT_FALSE(model->containsSection(section("A", "B").get()));
}

TEST_F(MRModelControllerTest, ReplacingWayPointsTouchesOnlyTheDifference)
{
    model->setWayPoints({wp("A"), wp("B"), wp("C")});
    const auto b = wp("B");
    // From A, B, C to B, D: A and C leave, D joins, and B stays as the same object.
    model->setWayPoints({wp("B"), wp("D")});
    expectInvariants();
    EXPECT_EQ(model->wayPoints(), (MRModelController::WayPoints{b, wp("D")}));
    EXPECT_EQ(wp("A")->modelController(), nullptr);
}

// The order matters because a section in a route and a way point that ends a section both refuse
// removal. Any other order would run into those assertions.
TEST_F(MRModelControllerTest, DisposeRemovesRoutesThenSectionsThenWayPoints)
{
    // The path goes over B-C and back, so one section occurs twice in the route and must still be
    // removed without trouble.
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("B")});
    model->addRoute(route);
    model->addSection(section("D", "E"));
    // An empty text means that no assertion was raised on the way.
    EXPECT_TRUE(modeltest::failureText([&] { model->dispose(); }).isEmpty());
    EXPECT_EQ(model->routesController(), nullptr);
    EXPECT_EQ(model->undoManager(), nullptr);
    EXPECT_EQ(route->modelController(), nullptr);
    // Runs over the whole network, so it covers the way points of the route and those of the
    // separate section D-E alike.
    for (const auto &wayPoint : net.wayPoints)
        EXPECT_EQ(wayPoint->modelController(), nullptr);
    for (const auto &made : net.sections)
        EXPECT_EQ(made->modelController(), nullptr);
}

TEST_F(MRModelControllerTest, RouteStatesMarkRepeatedSections)
{
    // A-B is passed once and B-C twice, there and back, which gives the two different used states
    // checked below.
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("B")});
    model->addRoute(route);
    model->addSection(section("D", "E"));
    // Starts from a known state, so that what is read afterwards comes from marking the route.
    model->setSectionsState(MRSectionInteractionStateIdle);
    model->setSectionsStateForRoute(route);
    EXPECT_EQ(section("A", "B")->interactionState(), std::uint64_t(MRSectionInteractionStateUsed));
    EXPECT_EQ(section("B", "C")->interactionState(), std::uint64_t(MRSectionInteractionStateUsedRepeatedly));
    EXPECT_EQ(section("D", "E")->interactionState(), std::uint64_t(MRSectionInteractionStateIdle));
    // Resetting answers whether any state changed.
    EXPECT_TRUE(model->setSectionsToState(model->sections(), MRSectionInteractionStateIdle));
    // The first reset changed A-B and B-C; this one finds everything idle already and answers
    // false.
    EXPECT_FALSE(model->setSectionsToState(model->sections(), MRSectionInteractionStateIdle));
    EXPECT_FALSE(model->cachedProcess());
}

TEST_F(MRModelControllerTest, HasCoordinatesOnAnEmptyModelAndOnAPlacedNetwork)
{
    // With no points to look at, the answer is true.
    EXPECT_TRUE(model->hasCoordinates());
    model->addSection(section("A", "B"));
    EXPECT_TRUE(model->hasCoordinates());
}

TEST_F(MRModelControllerTest, AnEmptyModelsAnswerIsNotKeptSoTheFirstPointsDecide)
{
    // Asked before anything is added: if this true were kept, it would hide the points that arrive
    // next.
    EXPECT_TRUE(model->hasCoordinates());
    const auto ab = section("A", "B");
    for (const auto &point : ab->trackPoints())
        point->setGeoPosition(GeoPoint{});
    model->addSection(ab);
    EXPECT_FALSE(model->hasCoordinates());
}

TEST_F(MRModelControllerTest, OnePointAtTheZeroPositionMeansNoCoordinates)
{
    // A single inner point is moved to latitude and longitude zero while the section's other
    // points and its altitude are left alone. That is enough to turn the answer for the whole
    // model.
    const auto bc = section("B", "C");
    const auto inner = bc->trackPoints().at(bc->trackPoints().size() / 2);
    GeoPoint zero = inner->geoPosition();
    zero.lat = 0;
    zero.lon = 0;
    inner->setGeoPosition(zero);
    model->addSections({section("A", "B"), bc});
    EXPECT_FALSE(model->hasCoordinates());
}

TEST_F(MRModelControllerTest, SingleStateChangesKeepTheSectionArraySortedByState)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    const auto cd = section("C", "D");
    model->addSections({ab, bc, cd});
    EXPECT_TRUE(model->setSectionToState(ab, MRSectionInteractionStateUsed));
    // Setting the state the section already has reports no change.
    EXPECT_FALSE(model->setSectionToState(ab, MRSectionInteractionStateUsed));
    auto sorted = model->sections();
    // A copy is sorted by the model's own ordering. If the copy comes out equal to the original,
    // the array was in that order already.
    MRModelController::Sections expected = sorted;
    model->reorderSectionsByInteractionState(&expected);
    EXPECT_EQ(sorted, expected);
    // Ascending by state: the used section moves behind the idle ones.
    EXPECT_EQ(sorted.indexOf(ab), 2);
    expectInvariants();
}

TEST_F(MRModelControllerTest, StateResetsThatChangeNoOrderLeaveTheSectionArrayAlone)
{
    // Counts the notifications it gets and ignores what they say, since the test asks just whether
    // observers were told.
    struct ContentObserver : platform::KeyValueObserver
    {
        int heard = 0;
        void observeValueForKeyPath(const QString &, platform::Object *, const platform::KeyValueChange &, void *) override
        {
            ++heard;
        }
    } observer;
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    const auto cd = section("C", "D");
    model->addSections({ab, bc, cd});
    const auto &controller = model->sectionsController();
    controller->addObserver(&observer, QStringLiteral("content"));
    // The address of the list's storage. If it is the same later on, the content was neither
    // replaced nor rewritten into a new list.
    const auto *before = controller->content()->constData();

    // Every section idle already: nothing changes, nobody hears of it.
    EXPECT_FALSE(model->setSectionsToState(model->sections(), MRSectionInteractionStateIdle));
    model->setSectionsState(MRSectionInteractionStateIdle);
    EXPECT_EQ(observer.heard, 0);
    EXPECT_EQ(controller->content()->constData(), before);

    // The last section marked: the array stays in state order, so it stays as it is.
    EXPECT_TRUE(model->setSectionToState(cd, MRSectionInteractionStateUsed));
    EXPECT_EQ(observer.heard, 0);
    EXPECT_EQ(model->sections(), (MRModelController::Sections{ab, bc, cd}));

    // The first one marked: the array is sorted again and its observers hear of it.
    EXPECT_TRUE(model->setSectionToState(ab, MRSectionInteractionStateUsed));
    // A-B and C-D are now both used and B-C is idle, so B-C comes first. The two used sections
    // keep their order, which gives B-C, A-B, C-D.
    EXPECT_EQ(observer.heard, 1);
    EXPECT_EQ(model->sections(), (MRModelController::Sections{bc, ab, cd}));
    model->setSectionsState(MRSectionInteractionStateIdle);
    EXPECT_EQ(ab->interactionState(), std::uint64_t(MRSectionInteractionStateIdle));
    EXPECT_EQ(cd->interactionState(), std::uint64_t(MRSectionInteractionStateIdle));
    EXPECT_FALSE(model->cachedProcess());
    // The observer lives on this stack frame and the controller belongs to the model, so it must
    // be unregistered before the test returns.
    controller->removeObserver(&observer, QStringLiteral("content"));
    expectInvariants();
}

TEST_F(MRModelControllerTest, MovingAWayPointPullsTheEndsOfItsSections)
{
    const auto ab = section("A", "B");
    model->addSection(ab);
    // The shift of 0.001 degrees is far larger than the tolerance of 1e-9 below, so an end that
    // stayed behind could not pass.
    GeoPoint moved = wp("B")->geoPosition();
    moved.lon += 0.001;
    moved.lat += 0.001;
    wp("B")->setGeoPosition(moved);
    // B is the end of A-B, so it is the last track point that has to follow.
    const auto points = ab->trackPoints();
    ASSERT_FALSE(points.isEmpty());
    EXPECT_NEAR(points.last()->geoPosition().lon, moved.lon, 1e-9);
    EXPECT_NEAR(points.last()->geoPosition().lat, moved.lat, 1e-9);
}

TEST_F(MRModelControllerTest, ReplacingSectionsAndRoutesWithTheirOwnContentChangesNothing)
{
    const auto route = net.route({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    model->addRoute(route);
    // Handing back the sections that the route uses must not try to remove them.
    EXPECT_TRUE(modeltest::failureText([&] { model->setSections(model->sections()); }).isEmpty());
    model->setRoutes(model->routes());
    EXPECT_EQ(model->routes(), MRModelController::Routes{route});
    // The routes have to go first: A-B and B-C are in use until then, and replacing the sections
    // would try to remove them.
    model->setRoutes({});
    model->setSections({section("D", "E")});
    expectInvariants();
    EXPECT_EQ(model->sections(), MRModelController::Sections{section("D", "E")});
}

TEST_F(MRModelControllerTest, WayPointFactoriesLeaveTheModelAlone)
{
    // The arguments are longitude, latitude, altitude and name. The way point is made but not
    // added, as the empty model below shows.
    const auto made = model->makeWayPointWithLongitude(8.6, 47.4, 410, QStringLiteral("Home"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->name(), QStringLiteral("Home"));
    EXPECT_DOUBLE_EQ(made->geoPosition().alt, 410);
    EXPECT_TRUE(model->wayPoints().isEmpty());
    EXPECT_EQ(model->makeSectionFromWayPoint(nullptr), nullptr);
    // The way point belongs to no section or route, and its distance is given as 0.
    EXPECT_DOUBLE_EQ(model->distanceToOriginForWayPoint(made.get()), 0);
}

// The same section object is invalid before it is added and valid afterwards, with nothing about
// the section itself changed.
TEST_F(MRModelControllerTest, ValidModelSectionFollowsMembership)
{
    const auto ab = section("A", "B");
    EXPECT_FALSE(model->validModelSection(ab));
    model->addSection(ab);
    EXPECT_TRUE(model->validModelSection(ab));
}

// Elements in the model are registered with the undo controller: a rename is undoable while the
// way point is in the model and no longer recorded once it has left.
TEST_F(MRModelControllerTest, RenamesOfModelWayPointsAreUndoable)
{
    auto *undo = model->undoManager();
    ASSERT_NE(undo, nullptr);
    model->addWayPoint(wp("E"));
    undo->beginUndoGrouping();
    wp("E")->setName(QStringLiteral("Summit"));
    undo->endUndoGrouping();
    // Needed before undo is called, as the rename must have been recorded as a step.
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(wp("E")->name(), QStringLiteral("E"));

    model->removeWayPoint(wp("E"));
    // Clears whatever was recorded up to here, so that a later undoable step could come from
    // nothing but the rename that follows.
    undo->removeAllActions();
    undo->beginUndoGrouping();
    wp("E")->setName(QStringLiteral("Gone"));
    undo->endUndoGrouping();
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(MRModelControllerTest, AttributeChangesOfModelSectionsAreUndoable)
{
    auto *undo = model->undoManager();
    const auto ab = section("A", "B");
    // Set before the section joins the model, to have a known comment to return to.
    ab->setComment(QStringLiteral("Old road"));
    model->addSection(ab);
    const std::int64_t rating = ab->rating();
    undo->removeAllActions();

    undo->beginUndoGrouping();
    ab->setComment(QStringLiteral("Ridge"));
    ab->setMultiuse(!ab->multiuse());
    // Offset from the current rating, so the new value differs whatever the network gave the
    // section.
    ab->setRating(rating + 2);
    undo->endUndoGrouping();
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(ab->comment(), QStringLiteral("Old road"));
    EXPECT_EQ(ab->rating(), rating);
    // Redo has to bring back the comment and the rating together, as they were set in one group.
    undo->redo();
    EXPECT_EQ(ab->comment(), QStringLiteral("Ridge"));
    EXPECT_EQ(ab->rating(), rating + 2);
    expectInvariants();

    // A new course of the section is undone whole.
    const auto before = ab->track();
    const auto other = sectionBetween(wp("A"), wp("B"), 0.0003);
    undo->beginUndoGrouping();
    ab->setTrack(other->track());
    undo->endUndoGrouping();
    ASSERT_NE(ab->track(), before);
    undo->undo();
    EXPECT_EQ(ab->track(), before);
    // Passing null asks for the verdict alone, without an error object.
    EXPECT_TRUE(ab->validateForConsistencyWithError(nullptr));
    expectInvariants();
}

// Containment answers from a set kept for the content list it was taken from: every way of
// changing an array controller's content, also behind the model's back, must show at once,
// whether a question comes once or again for the same content.
TEST_F(MRModelControllerTest, ContainmentFollowsEveryChangeOfTheContent)
{
    const auto ab = section("A", "B");
    const auto bc = section("B", "C");
    const auto sections = model->sectionsController();
    // Asks the same question twice in a row, so that an answer given for content seen for the
    // first time and one given for unchanged content are both checked and must agree.
    const auto askTwice = [&](const MRSection *s) {
        const bool first = model->containsSection(s);
        EXPECT_EQ(model->containsSection(s), first);
        return first;
    };
    EXPECT_FALSE(askTwice(ab.get()));
    model->addSection(ab);
    EXPECT_TRUE(askTwice(ab.get()));
    EXPECT_FALSE(askTwice(bc.get()));

    // Straight through the array controller.
    sections->addObjects({bc});
    // B-C was asked about just before and was absent, so a kept set that missed this addition
    // would still say no.
    EXPECT_TRUE(askTwice(bc.get()));
    sections->removeObjects({ab});
    EXPECT_FALSE(askTwice(ab.get()));
    EXPECT_TRUE(askTwice(bc.get()));
    // A new content list of the same length with another member.
    sections->setContent(platform::ObjectList{ab});
    // The list held B-C alone and now holds A-B alone. Its length is 1 both times, so the length
    // cannot tell the two contents apart.
    EXPECT_TRUE(askTwice(ab.get()));
    EXPECT_FALSE(askTwice(bc.get()));
    sections->setContent(std::nullopt);
    EXPECT_FALSE(askTwice(ab.get()));
    // Null is answered with false and raises nothing.
    EXPECT_FALSE(model->containsSection(nullptr));

    // The other two arrays keep their own sets.
    model->addWayPoint(wp("E"));
    EXPECT_TRUE(model->containsWayPoint(wp("E").get()));
    EXPECT_TRUE(model->containsWayPoint(wp("E").get()));
    EXPECT_FALSE(model->containsWayPoint(wp("D").get()));
    model->wayPointsController()->removeObjects({wp("E")});
    EXPECT_FALSE(model->containsWayPoint(wp("E").get()));
    // An empty route is enough here, because it goes straight into the array controller and not
    // through addRoute.
    const auto route = std::make_shared<MRRoute>();
    EXPECT_FALSE(model->containsRoute(route.get()));
    model->routesController()->addObjects({route});
    EXPECT_TRUE(model->containsRoute(route.get()));
    EXPECT_TRUE(model->containsRoute(route.get()));
    model->routesController()->setContent(platform::ObjectList());
    EXPECT_FALSE(model->containsRoute(route.get()));

    const auto cd = section("C", "D");
    const auto ac = section("A", "C");
    // Through the model with the set built: each addition and removal is taken into the set,
    // also when a change behind the model's back came between.
    model->addSection(cd);
    EXPECT_TRUE(askTwice(cd.get()));
    model->addSection(ac);
    EXPECT_TRUE(model->containsSection(ac.get()));
    model->removeSection(cd);
    EXPECT_FALSE(model->containsSection(cd.get()));
    EXPECT_TRUE(model->containsSection(ac.get()));
    // Put back behind the model's back just before a removal through the model. The removal of A-C
    // must not leave a set that lacks C-D.
    sections->addObjects({cd});
    model->removeSection(ac);
    EXPECT_FALSE(askTwice(ac.get()));
    EXPECT_TRUE(askTwice(cd.get()));
    model->removeSection(cd);
    EXPECT_FALSE(askTwice(cd.get()));
}

} // namespace MRModelControllerTestsFile
