#include "MRRouteController.h"

#include "ModelControllerFixture.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

namespace MRRouteControllerDetoursTestsFile {

using namespace routetest;

QStringList names(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *name : list)
        result.append(QString::fromUtf8(name));
    return result;
}

// A row P0..P5 (about 150 m apart) with a bypass P1-Q1-Q2-P4 beside it; P1 and P4 are the only
// junctions. Sparse chains for the widening search are built on demand.
class MRRouteControllerDetoursTest : public modeltest::ModelControllerFixture
{
public:
    void SetUp() override
    {
        ModelControllerFixture::SetUp();
        controller = MRRouteController::routeControllerWithModel(model);
        for (int i = 0; i < 6; ++i)
            ladder.add(QStringLiteral("P%1").arg(i), 8.50 + 0.002 * i, 47.30);
        ladder.add(QStringLiteral("Q1"), 8.502, 47.302);
        ladder.add(QStringLiteral("Q2"), 8.508, 47.302);
        MRModelController::Sections sections;
        for (int i = 0; i + 1 < 6; ++i)
            sections.append(ladder.section(QStringLiteral("P%1").arg(i), QStringLiteral("P%1").arg(i + 1)));
        sections.append(ladder.section(QStringLiteral("P1"), QStringLiteral("Q1")));
        sections.append(ladder.section(QStringLiteral("Q1"), QStringLiteral("Q2")));
        sections.append(ladder.section(QStringLiteral("Q2"), QStringLiteral("P4")));
        model->addSections(sections);
    }

    std::shared_ptr<MRWayPoint> p(const char *name) const { return ladder.at(QString::fromUtf8(name)); }
    MRSectionPtr ls(const char *a, const char *b) { return ladder.section(QString::fromUtf8(a), QString::fromUtf8(b)); }
    MRRoutePtr row() { return ladder.route(names({"P0", "P1", "P2", "P3", "P4", "P5"})); }
    MRRoutePtr bypassed() { return ladder.route(names({"P0", "P1", "Q1", "Q2", "P4", "P5"})); }

    // A chain C0..C<count-1> about 75 m apart without junctions; with a bypass, the way points
    // at the two indexes are joined over B1 and B2 north of the chain.
    MRRoutePtr addChain(int count, int bypassFrom = -1, int bypassTo = -1)
    {
        QStringList chainNames;
        MRModelController::Sections sections;
        for (int i = 0; i < count; ++i) {
            chainNames.append(QStringLiteral("C%1").arg(i));
            chain.add(chainNames.last(), 8.60 + 0.001 * i, 47.40);
            if (i > 0)
                sections.append(chain.section(chainNames.at(i - 1), chainNames.at(i)));
        }
        if (bypassFrom >= 0) {
            chain.add(QStringLiteral("B1"), 8.60 + 0.001 * bypassFrom, 47.41);
            chain.add(QStringLiteral("B2"), 8.60 + 0.001 * bypassTo, 47.41);
            sections.append(chain.section(chainNames.at(bypassFrom), QStringLiteral("B1")));
            sections.append(chain.section(QStringLiteral("B1"), QStringLiteral("B2")));
            sections.append(chain.section(QStringLiteral("B2"), chainNames.at(bypassTo)));
        }
        model->addSections(sections);
        return chain.route(chainNames);
    }

    static QStringList chainWalk(int count, int bypassFrom, int bypassTo)
    {
        QStringList walk;
        for (int i = 0; i < count; ++i) {
            if (i > bypassFrom && i < bypassTo)
                continue;
            walk.append(QStringLiteral("C%1").arg(i));
            if (i == bypassFrom)
                walk << QStringLiteral("B1") << QStringLiteral("B2");
        }
        return walk;
    }

    void expectAllIdle() const
    {
        for (const auto &section : model->sections())
            EXPECT_EQ(section->interactionState(), std::uint64_t(MRSectionInteractionStateIdle));
    }

    void expectAllIdleExcept(const MRRoute &route) const
    {
        for (const auto &section : model->sections()) {
            const auto expected = route.containsSection(section.get()) ? MRSectionInteractionStateUsed
                                                                        : MRSectionInteractionStateIdle;
            EXPECT_EQ(section->interactionState(), std::uint64_t(expected));
        }
    }

    std::shared_ptr<MRRouteController> controller;
    RouteNetwork ladder;
    RouteNetwork chain;
};

// ---- Section difference ----

TEST_F(MRRouteControllerDetoursTest, SectionDifferenceStripsCommonHeadAndTail)
{
    const auto pqr = routeWith(wp("A"), {section("A", "B"), section("B", "C"), section("C", "D")});
    const auto ptur = routeWith(wp("A"), {section("A", "B"), section("B", "E"), section("E", "C"), section("C", "D")});
    EXPECT_EQ(MRRouteController::pathSectionDifferenceForRoute(pqr, pqr), 0u);
    EXPECT_EQ(MRRouteController::pathSectionDifferenceForRoute(pqr, ptur), 2u);
    EXPECT_EQ(MRRouteController::pathSectionDifferenceForRoute(ptur, pqr), 2u);
    EXPECT_EQ(MRRouteController::pathSectionDifferenceForRoute(nullptr, nullptr), 0u);
    EXPECT_EQ(MRRouteController::pathSectionDifferenceForRoute(nullptr, ptur), 4u);
    EXPECT_EQ(MRRouteController::pathSectionDifferenceForRoute(pqr, MRRoute::routeFromWayPoint(wp("A"))), 3u);
    // Nothing in common at either end: the longer route counts.
    const auto other = routeWith(wp("B"), {section("B", "C"), section("C", "D")});
    EXPECT_EQ(MRRouteController::pathSectionDifferenceForRoute(pqr, other), 1u);
    EXPECT_EQ(RouteNetwork::walk(*pqr), names({"A", "B", "C", "D"})) << "the routes themselves stay";
}

// ---- Detours that change the route ----

TEST_F(MRRouteControllerDetoursTest, RelaxBetweenTwoWayPointsTakesAnotherPath)
{
    const auto route = bypassed();
    EXPECT_TRUE(controller->relaxRoute(route, p("P1"), p("P4")));
    EXPECT_EQ(RouteNetwork::walk(*route), names({"P0", "P1", "P2", "P3", "P4", "P5"}));

    // A destination before the start of the detour changes nothing.
    const auto again = bypassed();
    EXPECT_FALSE(controller->relaxRoute(again, p("P4"), p("P1")));
    EXPECT_FALSE(controller->relaxRoute(again, std::shared_ptr<MRWayPoint>(), p("P1")));
    EXPECT_EQ(RouteNetwork::walk(*again), names({"P0", "P1", "Q1", "Q2", "P4", "P5"}));
}

TEST_F(MRRouteControllerDetoursTest, RelaxBetweenTwoWayPointsFailsItsAssertions)
{
    const auto route = row();
    EXPECT_THROW(controller->relaxRoute(route, p("P2"), p("P2")), platform::InternalInconsistencyException);
    EXPECT_THROW(controller->relaxRoute(route, p("Q1"), p("P2")), platform::InternalInconsistencyException);
    EXPECT_THROW(controller->relaxRoute(MRRoutePtr(), p("P1"), p("P2")), platform::InternalInconsistencyException);
    EXPECT_EQ(RouteNetwork::walk(*route), names({"P0", "P1", "P2", "P3", "P4", "P5"}));
}

TEST_F(MRRouteControllerDetoursTest, ExcursionLeavesAndRejoinsTheRoute)
{
    // From P3 nothing leads off the route; the excursion leaves at P1, the nearest way point
    // before it with a way to Q2, and rejoins at P4.
    const auto route = row();
    EXPECT_TRUE(controller->relaxRoute(route, p("P3"), p("Q2")));
    EXPECT_EQ(RouteNetwork::walk(*route), names({"P0", "P1", "Q1", "Q2", "P4", "P5"}));

    // Nothing to leave from before the start, and nothing to rejoin after the end.
    const auto fromStart = row();
    EXPECT_FALSE(controller->relaxRoute(fromStart, p("P0"), p("Q2")));
    const auto fromEnd = row();
    EXPECT_FALSE(controller->relaxRoute(fromEnd, p("P5"), p("Q2")));
    EXPECT_EQ(RouteNetwork::walk(*fromEnd), names({"P0", "P1", "P2", "P3", "P4", "P5"}));
}

TEST_F(MRRouteControllerDetoursTest, ExcursionRejoinsWhereTheWayBackIsShortest)
{
    // The fixture's row A-B-C-D with E joined to B, C and D: from E, C is reached first but D is
    // nearer, so the excursion comes back at D.
    model->addSections({section("A", "B"), section("B", "C"), section("C", "D"), section("B", "E"),
                        section("E", "C"), section("E", "D")});
    const auto route = net.route(names({"A", "B", "C", "D"}));
    EXPECT_TRUE(controller->relaxRoute(route, wp("B"), wp("E")));
    EXPECT_EQ(RouteNetwork::walk(*route), names({"A", "B", "E", "D"}));
}

TEST_F(MRRouteControllerDetoursTest, DetourOverAWayPointOffTheRoute)
{
    const auto route = row();
    EXPECT_TRUE(controller->detourRoute(route, p("Q1")));
    EXPECT_EQ(RouteNetwork::walk(*route), names({"P0", "P1", "Q1", "Q2", "P4", "P5"}));
    expectAllIdleExcept(*route);

    // A way point on the route, or none, is no detour.
    EXPECT_FALSE(controller->relaxRoute(route, p("Q2")));
    EXPECT_FALSE(controller->relaxRoute(route, std::shared_ptr<MRWayPoint>()));
    // Cut off from the route: no way point to branch from.
    ladder.add(QStringLiteral("X"), 8.60, 47.60);
    model->addWayPoint(ladder.at(QStringLiteral("X")));
    EXPECT_FALSE(controller->relaxRoute(route, ladder.at(QStringLiteral("X"))));
    EXPECT_EQ(RouteNetwork::walk(*route), names({"P0", "P1", "Q1", "Q2", "P4", "P5"}));
}

TEST_F(MRRouteControllerDetoursTest, DetourBetweenTwoWayPointsInEitherOrder)
{
    const auto forward = bypassed();
    EXPECT_TRUE(controller->detourRoute(forward, p("P1"), p("P4")));
    EXPECT_EQ(RouteNetwork::walk(*forward), names({"P0", "P1", "P2", "P3", "P4", "P5"}));
    expectAllIdleExcept(*forward);

    const auto backward = bypassed();
    EXPECT_TRUE(controller->detourRoute(backward, p("P4"), p("P1")));
    EXPECT_EQ(RouteNetwork::walk(*backward), names({"P0", "P1", "P2", "P3", "P4", "P5"}));

    EXPECT_FALSE(controller->detourRoute(backward, p("P1"), p("P1")));
}

TEST_F(MRRouteControllerDetoursTest, DetourFromTheStartOfARoundTripIsRefused)
{
    const auto roundTrip = ladder.route(names({"P1", "P2", "P3", "P4", "Q2", "Q1", "P1"}));
    ASSERT_TRUE(roundTrip->isClosedRoundTrip());
    EXPECT_FALSE(controller->detourRoute(roundTrip, p("P1"), p("P0")));
    EXPECT_EQ(RouteNetwork::walk(*roundTrip), names({"P1", "P2", "P3", "P4", "Q2", "Q1", "P1"}));
}

// ---- Passing a section the route was dragged onto ----

TEST_F(MRRouteControllerDetoursTest, DraggedOntoASectionAtTheWayPointBeforeNeedsNoFirstConnection)
{
    const auto route = row();
    const auto detour = controller->findDetourRoute(route, ls("P1", "Q1"), std::size_t(2));
    ASSERT_TRUE(detour);
    EXPECT_EQ(RouteNetwork::walk(*detour), names({"P0", "P1", "Q1", "Q2", "P4", "P5"}));
    EXPECT_EQ(RouteNetwork::walk(*route), names({"P0", "P1", "P2", "P3", "P4", "P5"}));
    expectAllIdle();
}

TEST_F(MRRouteControllerDetoursTest, DraggedOntoASectionConnectsBothSides)
{
    const auto route = row();
    const auto detour = controller->findDetourRoute(route, ls("Q1", "Q2"), std::size_t(3));
    ASSERT_TRUE(detour);
    EXPECT_TRUE(detour->containsSection(ls("Q1", "Q2").get()));
    EXPECT_EQ(detour->startWayPoint(), p("P0"));
    EXPECT_EQ(detour->lastWayPoint(), p("P5"));
    EXPECT_TRUE(detour->validateForConsistency());
}

TEST_F(MRRouteControllerDetoursTest, DraggedOntoASectionRefusesTheEndsAndMissingRoutes)
{
    const auto route = row();
    const auto section = ls("Q1", "Q2");
    EXPECT_FALSE(controller->findDetourRoute(route, section, std::size_t(0)));
    EXPECT_FALSE(controller->findDetourRoute(route, section, std::size_t(5)));
    EXPECT_FALSE(controller->findDetourRoute(route, section, std::size_t(NSNotFound)));
    EXPECT_FALSE(controller->findDetourRoute(MRRoutePtr(), section, std::size_t(2)));
    EXPECT_FALSE(controller->findDetourRoute(MRRoute::routeFromWayPoint(p("P0")), section, std::size_t(2)));
}

// ---- Re-routing around deleted elements ----

TEST_F(MRRouteControllerDetoursTest, DeletingASectionFindsTheBypass)
{
    const auto route = row();
    const auto detour = controller->findDetourRoute(route, ls("P2", "P3"));
    ASSERT_TRUE(detour);
    EXPECT_EQ(RouteNetwork::walk(*detour), names({"P0", "P1", "Q1", "Q2", "P4", "P5"}));
    EXPECT_EQ(RouteNetwork::walk(*route), names({"P0", "P1", "P2", "P3", "P4", "P5"}));
    expectAllIdle();

    // Not on the route, or nothing given.
    EXPECT_FALSE(controller->findDetourRoute(bypassed(), ls("P2", "P3")));
    EXPECT_FALSE(controller->findDetourRoute(route, MRSectionPtr()));
    EXPECT_FALSE(controller->findDetourRoute(MRRoutePtr(), ls("P2", "P3")));
}

TEST_F(MRRouteControllerDetoursTest, DeletingASectionUsedTwiceRemovesEveryUse)
{
    // A second bypass P2-R1-P3 south of the row; the route goes out along the row, back over the
    // first bypass and along the row again, so it crosses P2-P3 twice.
    ladder.add(QStringLiteral("R1"), 8.505, 47.298);
    model->addSections({ls("P2", "R1"), ls("R1", "P3")});
    const auto route = ladder.route(names({"P1", "P2", "P3", "P4", "Q2", "Q1", "P1", "P2", "P3", "P4", "P5"}));
    ASSERT_EQ(route->countUsesOfSection(ls("P2", "P3").get()), 2u);
    const auto detour = controller->findDetourRoute(route, ls("P2", "P3"));
    ASSERT_TRUE(detour);
    EXPECT_EQ(RouteNetwork::walk(*detour),
              names({"P1", "P2", "R1", "P3", "P4", "Q2", "Q1", "P1", "P2", "R1", "P3", "P4", "P5"}));
    EXPECT_EQ(route->countUsesOfSection(ls("P2", "P3").get()), 2u);
    expectAllIdle();
}

TEST_F(MRRouteControllerDetoursTest, DeletingAWayPointFindsTheBypass)
{
    const auto route = row();
    const auto detour = controller->findDetourRoute(route, p("P3"));
    ASSERT_TRUE(detour);
    EXPECT_EQ(RouteNetwork::walk(*detour), names({"P0", "P1", "Q1", "Q2", "P4", "P5"}));

    // The start and end of a route cannot be taken away; a way point off it is no question.
    EXPECT_FALSE(controller->findDetourRoute(route, p("P0")));
    EXPECT_FALSE(controller->findDetourRoute(route, p("P5")));
    EXPECT_FALSE(controller->findDetourRoute(route, p("Q1")));
    EXPECT_FALSE(controller->findDetourRoute(route, std::shared_ptr<MRWayPoint>()));
}

TEST_F(MRRouteControllerDetoursTest, DeletingInASparseNetworkFindsTheFarBypass)
{
    // 41 way points, junctions only at C2 and C38. The widening walk goes left to C0, then every
    // right end for the left ends C0 and C1, then right from C2 until C38: each pair once.
    const auto route = addChain(41, 2, 38);
    const auto detour = controller->findDetourRoute(route, chain.section(QStringLiteral("C20"), QStringLiteral("C21")));
    ASSERT_TRUE(detour);
    EXPECT_EQ(RouteNetwork::walk(*detour), chainWalk(41, 2, 38));
    // (20..0, 21): 21 pairs; (0, 22..40): 19; (1, 22..40): 19; (2, 22..38): 17.
    EXPECT_EQ(controller->detourIndexPairCount(), 76u);

    const auto byWayPoint = controller->findDetourRoute(route, chain.at(QStringLiteral("C20")));
    ASSERT_TRUE(byWayPoint);
    EXPECT_EQ(RouteNetwork::walk(*byWayPoint), chainWalk(41, 2, 38));
    expectAllIdle();
}

TEST_F(MRRouteControllerDetoursTest, DeletingNearALateBypassFinishes)
{
    // The bypass starts just left of the deleted section, so the walk first exhausts every left
    // end from C17 down: along every path that would be about C(37, 18) tries, once each it is
    // (20..0, 21): 21; (0..17, 22..40): 18 * 19; (18, 22..38): 17.
    const auto route = addChain(41, 18, 38);
    const auto detour = controller->findDetourRoute(route, chain.section(QStringLiteral("C20"), QStringLiteral("C21")));
    ASSERT_TRUE(detour);
    EXPECT_EQ(RouteNetwork::walk(*detour), chainWalk(41, 18, 38));
    EXPECT_EQ(controller->detourIndexPairCount(), 21u + 18u * 19u + 17u);

    const auto byWayPoint = controller->findDetourRoute(route, chain.at(QStringLiteral("C21")));
    ASSERT_TRUE(byWayPoint);
    EXPECT_EQ(RouteNetwork::walk(*byWayPoint), chainWalk(41, 18, 38));
}

TEST_F(MRRouteControllerDetoursTest, WideningVisitsEachPairOnceWithoutADetour)
{
    // Without junctions every pair fails; walking them along every path would take C(39, 20)
    // steps, once each it is 21 left ends times 20 right ends.
    const auto route = addChain(41);
    EXPECT_FALSE(controller->findDetourRoute(route, chain.section(QStringLiteral("C20"), QStringLiteral("C21"))));
    EXPECT_EQ(controller->detourIndexPairCount(), 21u * 20u);
}

TEST_F(MRRouteControllerDetoursTest, WideningGivesUpAtTheCap)
{
    // 71 left ends times 70 right ends exceed the cap.
    const auto route = addChain(141);
    EXPECT_FALSE(controller->findDetourRoute(route, chain.section(QStringLiteral("C70"), QStringLiteral("C71"))));
    EXPECT_EQ(controller->detourIndexPairCount(), MRRouteController::MaximumDetourIndexPairs);
}

// ---- Moving the ends ----

TEST_F(MRRouteControllerDetoursTest, TruncatingKeepsAtLeastTwoSections)
{
    const auto route = row();
    struct Case
    {
        int direction;
        const char *wayPoint;
        QStringList walk; // empty: no route
    };
    const QList<Case> cases{
        {MRRoute::NSPositionBeginning, "P2", names({"P2", "P3", "P4", "P5"})},
        {MRRoute::NSPositionBeginning, "P3", names({"P3", "P4", "P5"})},
        {MRRoute::NSPositionBeginning, "P4", {}},
        {MRRoute::NSPositionBeginning, "P0", {}},
        {MRRoute::NSPositionEnd, "P3", names({"P0", "P1", "P2", "P3"})},
        {MRRoute::NSPositionEnd, "P2", names({"P0", "P1", "P2"})},
        {MRRoute::NSPositionEnd, "P1", {}},
        {MRRoute::NSPositionEnd, "P5", {}},
    };
    for (const Case &c : cases) {
        const auto truncated = controller->truncatedRoute(route, c.direction, p(c.wayPoint));
        const QStringList walk = truncated ? RouteNetwork::walk(*truncated) : QStringList();
        EXPECT_EQ(walk, c.walk) << c.direction << " " << c.wayPoint;
    }
    EXPECT_THROW(controller->truncatedRoute(route, MRRoute::NSPositionBeginning, p("Q1")),
                 platform::InternalInconsistencyException);
}

TEST_F(MRRouteControllerDetoursTest, MovingAnEdgeToAWayPointOffTheRoute)
{
    const auto route = row();
    const auto movedStart = controller->findDetourRouteFromEdgeFor(route, false, p("Q2"));
    ASSERT_TRUE(movedStart);
    EXPECT_EQ(RouteNetwork::walk(*movedStart), names({"Q2", "Q1", "P1", "P2", "P3", "P4", "P5"}));
    // The route's own sections are marked used again.
    expectAllIdleExcept(*route);

    const auto movedEnd = controller->findDetourRouteFromEdgeFor(route, true, p("Q1"));
    ASSERT_TRUE(movedEnd);
    EXPECT_EQ(RouteNetwork::walk(*movedEnd), names({"P0", "P1", "P2", "P3", "P4", "Q2", "Q1"}));

    // The first junction is the end itself: nothing would be kept.
    const auto shortRoute = ladder.route(names({"P0", "P1"}));
    EXPECT_FALSE(controller->findDetourRouteFromEdgeFor(shortRoute, false, p("Q2")));
    EXPECT_THROW(controller->findDetourRouteFromEdgeFor(route, false, std::shared_ptr<MRWayPoint>()),
                 platform::InternalInconsistencyException);
}

TEST_F(MRRouteControllerDetoursTest, DraggingAWayPointDispatchesByIndex)
{
    const auto route = row();
    // The start onto a way point further along cuts the route there; onto the second-to-last
    // way point one section would remain.
    const auto cut = controller->findDetourRouteFor(route, 0, p("P2"));
    ASSERT_TRUE(cut);
    EXPECT_EQ(RouteNetwork::walk(*cut), names({"P2", "P3", "P4", "P5"}));
    EXPECT_FALSE(controller->findDetourRouteFor(route, 0, p("P4")));
    const auto cutEnd = controller->findDetourRouteFor(route, 5, p("P3"));
    ASSERT_TRUE(cutEnd);
    EXPECT_EQ(RouteNetwork::walk(*cutEnd), names({"P0", "P1", "P2", "P3"}));

    // The start or end onto a way point off the route moves that end.
    const auto movedStart = controller->findDetourRouteFor(route, 0, p("Q2"));
    ASSERT_TRUE(movedStart);
    EXPECT_EQ(RouteNetwork::walk(*movedStart), names({"Q2", "Q1", "P1", "P2", "P3", "P4", "P5"}));

    // A way point inside the route onto one off it: an excursion on a copy.
    const auto dragged = controller->findDetourRouteFor(route, 3, p("Q2"));
    ASSERT_TRUE(dragged);
    EXPECT_EQ(RouteNetwork::walk(*dragged), names({"P0", "P1", "Q1", "Q2", "P4", "P5"}));
    EXPECT_EQ(RouteNetwork::walk(*route), names({"P0", "P1", "P2", "P3", "P4", "P5"}));
    expectAllIdle();

    EXPECT_THROW(controller->findDetourRouteFor(route, 6, p("Q2")), platform::InternalInconsistencyException);
    EXPECT_THROW(controller->findDetourRouteFor(MRRoutePtr(), 1, p("Q2")), platform::InternalInconsistencyException);
}

} // namespace MRRouteControllerDetoursTestsFile
