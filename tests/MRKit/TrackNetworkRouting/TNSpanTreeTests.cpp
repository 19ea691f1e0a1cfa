// The span tree over a real track-network store: shortest walks, the cut-off, ties and the
// answers a partly built tree gives.

#include "TrackNetworkRoutingFixture.h"

#include "TNSequence.h"
#include "TNSpanTree.h"

namespace TNSpanTreeTests {

using Profiles = QList<std::shared_ptr<TNPathProfile>>;
using Locations = QList<std::shared_ptr<TNLocation>>;

// A line of 100 m paths with a 50 m spur at B:
//
//     A --ab-- B --bc-- C --cd-- D        F (not linked)
//              |
//              be
//              E
class TNSpanTreeTest : public TrackNetworkRoutingFixture
{
protected:
    void SetUp() override
    {
        TrackNetworkRoutingFixture::SetUp();
        A = location(0, 0);
        B = location(0, 1);
        C = location(0, 2);
        D = location(0, 3);
        E = location(1, 1);
        F = location(3, 3);
        ab = link(A, B, 100);
        bc = link(B, C, 100);
        cd = link(C, D, 100);
        be = link(B, E, 50);
    }

    std::shared_ptr<TNSpanTree> tree(const std::shared_ptr<TNLocation> &start, const std::shared_ptr<TNLocation> &end,
                                     double maxDistance = 0)
    {
        auto made = TNSpanTree::spanTreeWithModelManager(manager);
        made->setStartLocation(start);
        made->setEndLocation(end);
        made->setMaxDistance(maxDistance);
        return made;
    }

    std::shared_ptr<TNLocation> A, B, C, D, E, F;
    std::shared_ptr<TNPathProfile> ab, bc, cd, be;
};

TEST_F(TNSpanTreeTest, findsTheShortestWalkAndTheBranchesOnIt)
{
    auto span = tree(A, D);
    auto sequence = span->shortestSequence();
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->startNode(), A);
    EXPECT_EQ(sequence->pathProfiles(), (Profiles{ab, bc, cd}));
    EXPECT_EQ(sequence->endNode(), D);
    EXPECT_DOUBLE_EQ(sequence->distance(), 300);
    EXPECT_FALSE(span->requiresUpdate());
    EXPECT_DOUBLE_EQ(span->shortestDistanceToLocation(C), 200);
    EXPECT_TRUE(span->containsLocation(D));
    EXPECT_FALSE(span->containsLocation(A)) << "the start has no predecessor";
    // B leads on to C and E, C back to B and on to D: both branch; neither end is listed.
    EXPECT_EQ(span->branchLocations(), (Locations{B, C}));
}

TEST_F(TNSpanTreeTest, passesOverLocationsWithOneWayOnAndListsNothingForOneProfile)
{
    // One-way paths: from G only g1 leads away, so G is no branch.
    auto G = location(2, 0);
    auto H = location(2, 1);
    auto I = location(2, 2);
    auto g0 = link(G, H, 100, 1);
    auto g1 = link(H, I, 100, 1);
    auto span = tree(G, I);
    ASSERT_TRUE(span->shortestSequence());
    EXPECT_EQ(span->shortestSequence()->pathProfiles(), (Profiles{g0, g1}));
    EXPECT_TRUE(span->branchLocations().isEmpty());

    EXPECT_TRUE(tree(A, B)->branchLocations().isEmpty()) << "a walk along one profile";
}

TEST_F(TNSpanTreeTest, answersNothingFromALocationToItselfOrToOneNotLinked)
{
    auto same = tree(B, B);
    EXPECT_FALSE(same->shortestSequence());
    EXPECT_TRUE(same->branchLocations().isEmpty());

    auto unlinked = tree(A, F);
    EXPECT_FALSE(unlinked->shortestSequence());
    EXPECT_FALSE(unlinked->containsLocation(F));
    EXPECT_DOUBLE_EQ(unlinked->shortestDistanceToLocation(F), TNSpanTree::UnreachedDistance);
    // Without an end the tree settles everything it reaches.
    EXPECT_DOUBLE_EQ(unlinked->shortestDistanceToLocation(E), 150);
}

TEST_F(TNSpanTreeTest, acceptsALocationAtExactlyTheCutOffAndListsProfilesCutBeyondIt)
{
    struct Case
    {
        double maxDistance;
        bool reachesD;
    };
    for (const Case &c : {Case{300, true}, Case{299.5, false}, Case{0, true}, Case{-1, true}}) {
        SCOPED_TRACE(c.maxDistance);
        auto span = tree(A, D, c.maxDistance);
        auto sequence = span->shortestSequence();
        EXPECT_EQ(bool(sequence), c.reachesD);
        EXPECT_EQ(span->containsLocation(D), c.reachesD);
        // The cut profile is no tree edge, yet the tree lists it among those it touched.
        const Profiles touched = span->allProfiles();
        EXPECT_TRUE(touched.contains(cd));
        EXPECT_EQ(touched, (Profiles{ab, bc, cd, be}));
    }
}

TEST_F(TNSpanTreeTest, settlesTheLocationThatEnteredTheOpenSetFirstOnATie)
{
    auto span = tree(A, D);
    span->setShortestDistanceFor(C, 5);
    span->setShortestDistanceFor(E, 5);
    span->setShortestDistanceFor(B, 7);
    EXPECT_EQ(span->compareLocation(C, E), 0);
    EXPECT_EQ(span->compareLocation(B, C), 1);
    EXPECT_EQ(span->compareLocation(C, B), -1);
    // Storing C's distance again puts it back behind E.
    span->setShortestDistanceFor(C, 5);
    EXPECT_EQ(span->extractMinimum(), E);
    EXPECT_EQ(span->extractMinimum(), C);
    EXPECT_EQ(span->extractMinimum(), B);
    EXPECT_EQ(span->extractMinimum(), nullptr);
}

// Two walks of 200 m from P to S: the one through the location relaxed first keeps S, and the
// other, no shorter, changes nothing.
TEST_F(TNSpanTreeTest, keepsTheFirstOfTwoEqualWaysInTheManagersOrder)
{
    auto P = location(4, 0);
    auto Q = location(4, 1);
    auto R = location(5, 0);
    auto S = location(5, 1);
    auto pq = link(P, Q, 100);
    auto pr = link(P, R, 100);
    auto qs = link(Q, S, 100);
    auto rs = link(R, S, 100);
    auto span = tree(P, S);
    auto sequence = span->shortestSequence();
    ASSERT_TRUE(sequence);
    EXPECT_EQ(sequence->pathProfiles(), (Profiles{pq, qs}));
    EXPECT_EQ(span->allProfiles(), (Profiles{pq, pr, qs})) << "rs was never taken";
    (void)rs;
}

TEST_F(TNSpanTreeTest, answersAnotherEndFromTheBuiltTreeUntilReset)
{
    auto span = tree(A, B);
    ASSERT_TRUE(span->shortestSequence());
    // Stopping at B left C provisional and D unreached.
    span->setEndLocation(C);
    ASSERT_TRUE(span->containsLocation(C));
    auto toC = span->shortestSequence();
    ASSERT_TRUE(toC);
    EXPECT_EQ(toC->pathProfiles(), (Profiles{ab, bc}));
    EXPECT_FALSE(span->requiresUpdate()) << "answered without a new build";

    span->setEndLocation(D);
    EXPECT_FALSE(span->containsLocation(D));
    EXPECT_FALSE(span->shortestSequence());
    span->reset();
    ASSERT_TRUE(span->shortestSequence());
    EXPECT_EQ(span->shortestSequence()->endNode(), D);
}

TEST_F(TNSpanTreeTest, disposingLetsGoOfTheTree)
{
    auto span = tree(A, D);
    ASSERT_TRUE(span->shortestSequence());
    span->dispose();
    EXPECT_FALSE(span->modelManager());
    EXPECT_FALSE(span->startLocation());
    EXPECT_FALSE(span->endLocation());
    EXPECT_FALSE(span->containsLocation(D));
    EXPECT_TRUE(span->requiresUpdate());
}

} // namespace TNSpanTreeTests
