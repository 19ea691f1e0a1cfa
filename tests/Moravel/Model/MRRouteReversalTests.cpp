#include "MRRoute.h"
#include "RouteNetworkFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace MRRouteReversalTestsFile {

using routetest::RouteNetwork;

QStringList names(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

// A network for loops at W: a spur S below W, a short stem W - X straight north, a long stem
// X - Q - W to the east, its mirror image X - P - W to the west (as long as the long stem),
// and an inner loop X - I - J - X north of X. A and B make a simple loop W - A - B - W.
struct LoopNetwork
{
    LoopNetwork()
    {
        network.add(QStringLiteral("S"), 10.0, 49.998);
        network.add(QStringLiteral("W"), 10.0, 50.0);
        network.add(QStringLiteral("X"), 10.0, 50.003);
        network.add(QStringLiteral("Q"), 10.004, 50.0015);
        network.add(QStringLiteral("P"), 9.996, 50.0015);
        network.add(QStringLiteral("I"), 9.998, 50.004);
        network.add(QStringLiteral("J"), 10.002, 50.004);
        network.add(QStringLiteral("A"), 10.002, 49.999);
        network.add(QStringLiteral("B"), 10.003, 50.001);
    }

    MRRoutePtr route(const char *text) { return network.route(names(text)); }

    RouteNetwork network;
};

TEST(MRRouteReversal, ReverseTheWholeRoute)
{
    LoopNetwork f;
    auto route = f.route("S W X");
    const double distance = route->distance();
    route->reverse();
    EXPECT_EQ(RouteNetwork::walk(*route), names("X W S"));
    EXPECT_EQ(route->startWayPoint(), f.network.at(QStringLiteral("X")));
    EXPECT_EQ(route->endWayPoint(), f.network.at(QStringLiteral("S")));
    EXPECT_NEAR(route->distance(), distance, 0.001);
    EXPECT_TRUE(route->validateForConsistency());

    // One section that is no loop has no direction of its own within the route.
    auto single = f.route("S W");
    single->reverse();
    EXPECT_EQ(single->startWayPoint(), f.network.at(QStringLiteral("S")));
    EXPECT_EQ(single->endWayPoint(), f.network.at(QStringLiteral("W")));

    auto empty = std::make_shared<MRRoute>();
    empty->reverse();
    EXPECT_TRUE(empty->sections().isEmpty());
    auto startOnly = MRRoute::initWithStartWayPoint(f.network.at(QStringLiteral("W")));
    startOnly->reverse();
    EXPECT_EQ(startOnly->startWayPoint(), f.network.at(QStringLiteral("W")));

    // A single loop section is itself reversed.
    const auto w = f.network.at(QStringLiteral("W"));
    auto loopSection = routetest::loopAt(w);
    ASSERT_TRUE(loopSection->buildsLoop());
    const double secondLongitude = loopSection->trackPointAtIndex(2)->longitude();
    auto loop = routetest::routeWith(w, {loopSection});
    loop->reverse();
    EXPECT_EQ(loop->sections(), (MRRoute::Sections{loopSection}));
    EXPECT_EQ(loopSection->trackPointAtIndex(1)->longitude(), secondLongitude);
    EXPECT_EQ(loop->startWayPoint(), w);
    EXPECT_EQ(loop->endWayPoint(), w);
}

TEST(MRRouteReversal, SimpleLoops)
{
    LoopNetwork f;
    const auto w = f.network.at(QStringLiteral("W"));

    // W passed once: nothing to reverse.
    auto once = f.route("S W A");
    EXPECT_FALSE(once->reverseFrom(w));
    EXPECT_FALSE(std::make_shared<MRRoute>()->reverseFrom(w));

    auto route = f.route("S W A B W S");
    const double distance = route->distance();
    EXPECT_TRUE(route->reverseFrom(w));
    EXPECT_EQ(RouteNetwork::walk(*route), names("S W B A W S"));
    EXPECT_NEAR(route->distance(), distance, 0.5);
    EXPECT_TRUE(route->validateForConsistency());

    // On a closed round trip the repeated way point found is the route's end.
    auto roundTrip = f.route("W A B W");
    EXPECT_FALSE(roundTrip->reverseFrom(w));
    EXPECT_EQ(RouteNetwork::walk(*roundTrip), names("W A B W"));
}

TEST(MRRouteReversal, InterleavedLoopsAreRefused)
{
    // X, first met inside the loop at W, is met again after W's last visit.
    LoopNetwork f;
    auto route = f.route("S W X A W B X S");
    ASSERT_TRUE(route->validateForConsistency());
    EXPECT_FALSE(route->reverseFrom(f.network.at(QStringLiteral("W"))));
    EXPECT_EQ(RouteNetwork::walk(*route), names("S W X A W B X S"));
}

TEST(MRRouteReversal, StemsAroundAnInnerLoop)
{
    const auto w = QStringLiteral("W");
    struct Case
    {
        const char *name;
        const char *route;
        bool longFirst;
        bool answer;
        const char *result;
    };
    // The stem W - X is shorter than X - Q - W and than W - P - X, which are as long as each
    // other.
    const Case cases[] = {
        {"short stem first, long first", "S W X I J X Q W S", true, true, "S W Q X I J X W S"},
        {"short stem first", "S W X I J X Q W S", false, true, "S W Q X I J X W S"},
        {"long stem first, long first", "S W Q X I J X W S", true, false, "S W Q X I J X W S"},
        {"long stem first", "S W Q X I J X W S", false, true, "S W X I J X Q W S"},
        {"equal stems, long first", "S W P X I J X Q W S", true, false, "S W P X I J X Q W S"},
        {"equal stems", "S W P X I J X Q W S", false, false, "S W P X I J X Q W S"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopNetwork f;
        auto route = f.route(c.route);
        const double distance = route->distance();
        const bool answer = c.longFirst ? route->reverseForLongSequenceFirstFrom(f.network.at(w))
                                        : route->reverseFrom(f.network.at(w));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(RouteNetwork::walk(*route), names(c.result));
        EXPECT_NEAR(route->distance(), distance, 0.5);
        EXPECT_TRUE(route->validateForConsistency());
        EXPECT_EQ(route->startWayPoint(), f.network.at(QStringLiteral("S")));
        EXPECT_EQ(route->endWayPoint(), f.network.at(QStringLiteral("S")));
    }
}

TEST(MRRouteReversal, OptimizeLeavesEveryRepeatedWayPointAlongItsLongerStem)
{
    LoopNetwork f;
    auto route = f.route("S W X I J X Q W S");
    route->optimizeWith(1);
    EXPECT_EQ(RouteNetwork::walk(*route), names("S W X I J X Q W S"));

    // W's stems are exchanged; the inner loop at X turns round at X's first entry and back
    // at its second; S's stems are one section each way.
    const double distance = route->distance();
    route->optimizeWith(0);
    EXPECT_EQ(RouteNetwork::walk(*route), names("S W Q X I J X W S"));
    EXPECT_NEAR(route->distance(), distance, 0.5);
    EXPECT_TRUE(route->validateForConsistency());
}

} // namespace MRRouteReversalTestsFile
