/*
 * Checks how MRRouteController fits a route to a wanted length: how it judges candidates, closes a
 * route, bends it and looks up a new one. The unit of comparison is the best fit, a distance and a
 * rating kept in the controller and replaced or forgotten through setBestFitRoute. Tests on the
 * row A-B-C-D cover cases without a choice of ways, while tests on the grid offer detours of
 * nearly known length. Fitted routes are compared by their distance to the target, their ends and
 * their consistency. Several tests also check what a search leaves behind in the shared model:
 * interaction states and the relation caching process.
 */
#include "MRRouteController.h"

#include "ModelControllerFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace MRRouteControllerTargetDistanceTestsFile {

using namespace routetest;

// The fixture's row A-B-C-D in the model, and beside it a small grid of three rows and four
// columns named G<row><col> (about 150 m between columns, 220 m between rows).
class MRRouteControllerTargetDistanceTest : public modeltest::ModelControllerFixture
{
public:
    void SetUp() override
    {
        ModelControllerFixture::SetUp();
        controller = MRRouteController::routeControllerWithModel(model);
    }

    // SetUp adds no sections, so a test picks its network by calling this or addGrid.
    void addRow() { model->addSections({section("A", "B"), section("B", "C"), section("C", "D")}); }

    // Row first, then column: G12 is row 1, column 2. One digit for each keeps the names unique
    // for the sizes used here.
    static QString gridName(int row, int col) { return QStringLiteral("G%1%2").arg(row).arg(col); }

    void addGrid()
    {
        for (int row = 0; row < Rows; ++row) {
            for (int col = 0; col < Cols; ++col)
                grid.add(gridName(row, col), 8.60 + 0.002 * col, 47.40 + 0.002 * row);
        }
        // Each way point is joined to its neighbour in the next column and the next row, if there
        // is one. For 3 rows and 4 columns that makes 9 sections along the rows and 8 between
        // them, 17 in all. The way points must be in the grid before this loop looks them up by
        // name.
        MRModelController::Sections sections;
        for (int row = 0; row < Rows; ++row) {
            for (int col = 0; col < Cols; ++col) {
                if (col + 1 < Cols)
                    sections.append(grid.section(gridName(row, col), gridName(row, col + 1)));
                if (row + 1 < Rows)
                    sections.append(grid.section(gridName(row, col), gridName(row + 1, col)));
            }
        }
        model->addSections(sections);
    }

    std::shared_ptr<MRWayPoint> g(int row, int col) const { return grid.at(gridName(row, col)); }
    // The straight way from G00 to G03, three sections and about 450 m long, from which the
    // fitting tests start.
    MRRoutePtr bottomRow() { return grid.route({"G00", "G01", "G02", "G03"}); }

    // Goes over the whole model, so marks forgotten on sections that a search merely tried are
    // found as well. A section of the route must be exactly Used.
    void expectAllIdleExcept(const MRRoute &route) const
    {
        for (const auto &section : model->sections()) {
            const auto expected = route.containsSection(section.get()) ? MRSectionInteractionStateUsed
                                                                        : MRSectionInteractionStateIdle;
            EXPECT_EQ(section->interactionState(), std::uint64_t(expected)) << section->shortDescription().toStdString();
        }
    }

    static constexpr int Rows = 3;
    static constexpr int Cols = 4;
    std::shared_ptr<MRRouteController> controller;
    RouteNetwork grid;
};

TEST_F(MRRouteControllerTargetDistanceTest, DeviationNeverGoesBelowHalfAMetreAndBoundsTheRangeStrictly)
{
    controller->setMaximumDeviation(0.2);
    EXPECT_DOUBLE_EQ(controller->maximumDeviation(), 0.5);
    controller->setMaximumDeviation(10);
    EXPECT_DOUBLE_EQ(controller->maximumDeviation(), 10);
    EXPECT_TRUE(controller->distanceInRangeOfTargetDistance(1009.9, 1000));
    // The difference of 10 equals the deviation and is already out of range, while 9.9 is still
    // inside; the same holds below the target.
    EXPECT_FALSE(controller->distanceInRangeOfTargetDistance(1010, 1000));
    EXPECT_FALSE(controller->distanceInRangeOfTargetDistance(990, 1000));
    EXPECT_TRUE(controller->distanceInRangeOfTargetDistance(990.1, 1000));
}

TEST_F(MRRouteControllerTargetDistanceTest, TheBestFitIsRecordedAndForgotten)
{
    addRow();
    const auto route = net.route({"A", "B", "C"});
    section("A", "B")->setRating(4);
    controller->setBestFitRoute(route, 1000);
    EXPECT_DOUBLE_EQ(controller->bestFitRouteDistance(), route->distance());
    EXPECT_DOUBLE_EQ(controller->bestFitRouteRating(), route->rating());
    // Null forgets the best fit. The distance then becomes a huge positive number and the rating a
    // huge negative one.
    controller->setBestFitRoute(nullptr, 1000);
    EXPECT_DOUBLE_EQ(controller->bestFitRouteDistance(), 9999999.999999);
    EXPECT_DOUBLE_EQ(controller->bestFitRouteRating(), -9999999.999999);
}

TEST_F(MRRouteControllerTargetDistanceTest, BetterQualityWeighsClosenessAgainstRating)
{
    addRow();
    // Without a best fit any valid route is better; an empty one never.
    const auto shortRoute = net.route({"A", "B"});
    EXPECT_TRUE(controller->betterQualityForRoute(shortRoute, 5000));
    EXPECT_FALSE(controller->betterQualityForRoute(MRRoute::routeFromWayPoint(wp("A")), 5000));
    EXPECT_TRUE(raises([&] { controller->betterQualityForRoute(nullptr, 5000); }));

    // The best fit A-B rated 2; the candidate A-B-C-D is longer, rated 3 or 1 by its other sections.
    section("A", "B")->setRating(2);
    controller->setBestFitRoute(shortRoute, 5000);
    const auto candidate = net.route({"A", "B", "C", "D"});
    const double best = shortRoute->distance();
    const double longer = candidate->distance();
    // Makes the cases below distinct: a deviation of 0.5 is far smaller than the difference in
    // length, and a deviation of that difference plus 1 just covers it.
    ASSERT_GT(longer - best, 100);

    struct Case
    {
        const char *label;
        std::int64_t otherRating;
        double target;
        double deviation;
        bool better;
    };
    // Say A-B is 1000 m and the candidate 3000 m. With a target of 3010 the candidate is 10 off
    // and the best fit 2010. With a target of 1000 the candidate is 2000 off: a deviation of 2001
    // admits it for its rating, 0.5 does not. A worse rating wins only if the candidate is closer
    // and the 2000 m between the two exceed the deviation.
    const Case cases[] = {
        {"better rated, closer", 3, longer + 10, 0.5, true},
        {"better rated, farther, within the deviation", 3, best, longer - best + 1, true},
        {"better rated, farther", 3, best, 0.5, false},
        {"worse rated, closer and differing by more than the deviation", 1, longer + 10, 0.5, true},
        {"worse rated, closer but within the deviation of the best", 1, longer + 10, longer - best + 1, false},
    };
    for (const Case &c : cases) {
        section("B", "C")->setRating(c.otherRating);
        section("C", "D")->setRating(c.otherRating);
        // The ratings were changed on the sections, so the route has to forget its cached values
        // before it is judged. The best fit needs no such step, as A-B keeps its rating of 2.
        candidate->flushCaches();
        controller->setMaximumDeviation(c.deviation);
        EXPECT_EQ(controller->betterQualityForRoute(candidate, c.target), c.better) << c.label;
    }
}

TEST_F(MRRouteControllerTargetDistanceTest, ClosingAppendsTheShortestPathToTheDestination)
{
    addRow();
    const auto route = net.route({"A", "B"});
    EXPECT_TRUE(controller->closeRoute(route, wp("D"), 0));
    EXPECT_EQ(RouteNetwork::walk(*route), (QStringList{"A", "B", "C", "D"}));
    EXPECT_TRUE(route->validateForConsistency());

    // To its own last way point: nothing to append.
    const auto again = net.route({"A", "B"});
    EXPECT_FALSE(controller->closeRoute(again, wp("B"), 0));
    EXPECT_EQ(RouteNetwork::walk(*again), (QStringList{"A", "B"}));

    // Back over the route's last section: refused, even when that section may be used twice.
    section("A", "B")->setMultiuse(true);
    // The shortest path from B to A is the section the route has just come over. Multiuse is
    // switched on to show that the refusal does not depend on it.
    EXPECT_FALSE(controller->closeRoute(again, wp("A"), 0));
    EXPECT_EQ(RouteNetwork::walk(*again), (QStringList{"A", "B"}));
    EXPECT_TRUE(raises([&] { controller->closeRoute(nullptr, wp("A"), 0); }));
}

TEST_F(MRRouteControllerTargetDistanceTest, AWayPointAtEitherEndOfTheRouteIsNotChanged)
{
    addGrid();
    const auto route = bottomRow();
    // A copy of the section list, compared after both calls to show that a false result means an
    // untouched route.
    const auto before = route->sections();
    EXPECT_FALSE(controller->relaxRouteAtWayPoint(route, g(0, 0), 2000));
    EXPECT_FALSE(controller->relaxRouteAtWayPoint(route, g(0, 3), 2000));
    EXPECT_EQ(route->sections(), before);
    EXPECT_TRUE(raises([&] { controller->relaxRouteAtWayPoint(nullptr, g(0, 1), 2000); }));
}

TEST_F(MRRouteControllerTargetDistanceTest, ARouteWithoutAlternativesStaysAsItIs)
{
    addRow();
    model->addWayPoint(wp("E"));
    const auto route = net.route({"A", "B", "C", "D"});
    const auto before = route->sections();
    // The target of twice the length would call for a detour, but the row has just one way from A
    // to D and E is not connected to it.
    EXPECT_FALSE(controller->relaxRoute(route, route->distance() * 2));
    EXPECT_EQ(route->sections(), before);
    EXPECT_EQ(route->startWayPoint(), wp("A"));
    // The route's sections stay marked as used.
    expectAllIdleExcept(*route);
    EXPECT_FALSE(controller->relaxRoute(MRRoute::routeFromWayPoint(wp("A")), 1000));
}

TEST_F(MRRouteControllerTargetDistanceTest, FittingBendsTheRouteTowardsALongerTarget)
{
    addGrid();
    const auto route = bottomRow();
    const double start = route->distance();
    // The detour G01-G11-G12-G02 replaces one section of the bottom row by one of the middle row
    // plus two between the rows. That is about 450 + 440 = 890 m, so a route close to the target
    // exists. The test asks for a closer route, not for an exact hit.
    const double target = start + 2 * grid.section("G01", "G11")->distance();
    EXPECT_TRUE(controller->relaxRoute(route, target));
    EXPECT_TRUE(route->validateForConsistency());
    EXPECT_EQ(route->startWayPoint(), g(0, 0));
    EXPECT_EQ(route->lastWayPoint(), g(0, 3));
    EXPECT_LT(std::fabs(route->distance() - target), std::fabs(start - target));
    EXPECT_DOUBLE_EQ(controller->bestFitRouteDistance(), route->distance());
    expectAllIdleExcept(*route);
}

TEST_F(MRRouteControllerTargetDistanceTest, FittingInsideAndOutsideACachingProcessAgrees)
{
    addGrid();
    const double detour = 2 * grid.section("G01", "G11")->distance();
    const auto target = [detour](MRRoute &route) { return route.distance() + detour; };
    const auto alone = bottomRow();
    const double aloneTarget = target(*alone);
    EXPECT_TRUE(controller->relaxRoute(alone, aloneTarget));
    // A process it opened for itself is closed again.
    EXPECT_TRUE(model->allowsRelationCaching());
    const auto sectionsAfterAlone = model->sections();

    const auto inside = bottomRow();
    model->setAllowsRelationCaching(true);
    EXPECT_TRUE(controller->relaxRoute(inside, target(*inside)));
    // The caller's process stays open.
    EXPECT_FALSE(model->allowsRelationCaching());
    model->setAllowsRelationCaching(false);
    // Equal targets on equal starting routes must give the same sections, whoever opened the
    // caching process. The model's own section list must not change either, including its order.
    EXPECT_EQ(inside->sections(), alone->sections());
    EXPECT_EQ(model->sections(), sectionsAfterAlone);
    expectAllIdleExcept(*inside);
}

TEST_F(MRRouteControllerTargetDistanceTest, FittingTakesDetoursOutBackToAShorterTarget)
{
    addGrid();
    // Bottom row with a detour over the middle row between G01 and G02.
    const auto route = grid.route({"G00", "G01", "G11", "G12", "G02", "G03"});
    const double start = route->distance();
    // The detour makes the route about 440 m longer than the bottom row, so coming nearer to this
    // target means dropping sections, the opposite of the fitting test above.
    const double target = bottomRow()->distance();
    EXPECT_TRUE(controller->relaxRoute(route, target));
    EXPECT_LT(std::fabs(route->distance() - target), std::fabs(start - target));
    EXPECT_EQ(route->startWayPoint(), g(0, 0));
    EXPECT_EQ(route->lastWayPoint(), g(0, 3));
}

TEST_F(MRRouteControllerTargetDistanceTest, ALoopAtTheWayPointIsTheLoopRoute)
{
    addRow();
    const auto loop = loopAt(wp("A"));
    model->addSection(loop);
    // Forgets any best fit, so the loop is not measured against an earlier route. The lookup then
    // records the loop itself as the best fit.
    controller->setBestFitRoute(nullptr, 100);
    const auto route = controller->lookupLoopRouteFrom(wp("A"), 100);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->sections(), MRRoute::Sections{loop});
    EXPECT_EQ(route->startWayPoint(), wp("A"));
    EXPECT_EQ(route->lastWayPoint(), wp("A"));
    EXPECT_DOUBLE_EQ(controller->bestFitRouteDistance(), loop->distance());
    // B has no loop of its own, and the row offers no way round back to it.
    EXPECT_EQ(controller->lookupLoopRouteFrom(wp("B"), 100), nullptr);
}

TEST_F(MRRouteControllerTargetDistanceTest, ARouteOfATargetDistanceNeedsATargetOfAMetreAtLeast)
{
    addGrid();
    EXPECT_EQ(controller->lookupRouteFromToWithDistance(g(0, 0), g(0, 3), 0.5), nullptr);
    EXPECT_TRUE(raises([&] { controller->lookupRouteFromToWithDistance(nullptr, g(0, 3), 1000.0); }));
    // Neither the early return for 0.5 m nor the failed assertion may leave a caching process open
    // in the model.
    EXPECT_FALSE(model->cachedProcess());
}

TEST_F(MRRouteControllerTargetDistanceTest, ARouteOfATargetDistanceBecomesTheLayoutRoute)
{
    addGrid();
    const double straight = bottomRow()->distance();
    const double target = straight + 2 * grid.section("G01", "G11")->distance();
    const auto route = controller->lookupRouteFromToWithDistance(g(0, 0), g(0, 3), target);
    ASSERT_TRUE(route);
    EXPECT_EQ(controller->layoutRoute(), route);
    EXPECT_EQ(route->startWayPoint(), g(0, 0));
    EXPECT_EQ(route->lastWayPoint(), g(0, 3));
    EXPECT_TRUE(route->validateForConsistency());
    EXPECT_LT(std::fabs(route->distance() - target), std::fabs(straight - target));
    EXPECT_FALSE(model->cachedProcess()) << "relation caching is switched off again";

    // Unreachable: no route, no layout route, nothing left marked.
    auto other = MRRouteController::routeControllerWithModel(model);
    model->addWayPoint(wp("E"));
    EXPECT_EQ(other->lookupRouteFromToWithDistance(g(0, 0), wp("E"), target), nullptr);
    EXPECT_EQ(other->layoutRoute(), nullptr);
    // The states are shared through the model, so this also covers the sections of the route found
    // by the first controller.
    for (const auto &section : model->sections())
        EXPECT_EQ(section->interactionState(), std::uint64_t(MRSectionInteractionStateIdle));
}

TEST_F(MRRouteControllerTargetDistanceTest, AReplacementChangingTheLengthByLessThan25MetresIsNotTried)
{
    addRow();
    const auto base = section("B", "C");
    // Parallel sections between B and C, bent further and further out, until one is 10 to 20 m
    // and one 30 to 45 m longer than B-C.
    MRSectionPtr slightlyLonger;
    MRSectionPtr longer;
    // Moves the bend outwards in small steps and keeps the first section that falls into each
    // window. The windows stay clear of the 25 m limit on both sides, so small differences in the
    // computed distance cannot tip the result.
    for (double offset = 0.0001; offset < 0.01 && !(slightlyLonger && longer); offset += 0.00001) {
        const auto candidate = sectionBetween(wp("B"), wp("C"), offset);
        const double extra = candidate->distance() - base->distance();
        if (!slightlyLonger && extra >= 10 && extra <= 20)
            slightlyLonger = candidate;
        if (!longer && extra >= 30 && extra <= 45)
            longer = candidate;
    }
    ASSERT_TRUE(slightlyLonger && longer);

    for (const auto &[parallel, tried] : {std::pair{slightlyLonger, false}, std::pair{longer, true}}) {
        model->addSection(parallel);
        const auto route = net.route({"A", "B", "C", "D"});
        controller->setBestFitRoute(nullptr, 0);
        // The target lies 100 m above the present length, so 15 m more and 35 m more would both
        // bring the route nearer. What separates the two rounds is therefore the 25 m limit and
        // not the quality of the fit.
        EXPECT_EQ(controller->relaxRouteUsingSpanTreeFrom(route, wp("B"), nullptr, route->distance() + 100), tried);
        EXPECT_EQ(route->containsSection(parallel.get()), tried);
        EXPECT_TRUE(route->validateForConsistency());
        // Taken out again so that the second round has one parallel section to choose, not two.
        model->removeSection(parallel);
    }
}

} // namespace MRRouteControllerTargetDistanceTestsFile
