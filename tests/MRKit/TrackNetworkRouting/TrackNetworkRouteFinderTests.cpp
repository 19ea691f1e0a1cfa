// The track-network route finder over a real store: its scores and priorities, the way home
// from the span tree, and whole searches that run beside a responsive main thread.

#include "TrackNetworkRoutingFixture.h"

#include "HVSolverAnt.h"
#include "HVSolverColony.h"
#include "HVSolverNode.h"
#include "TNRouteFinderRequest.h"
#include "TNSequence.h"
#include "TrackNetworkRouteFinder.h"

#include "OutputCapture.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Exception.h"

#include <QCoreApplication>
#include <QThread>

namespace TrackNetworkRouteFinderTests {

using Profiles = QList<std::shared_ptr<TNPathProfile>>;

class TrackNetworkRouteFinderTest : public TrackNetworkRoutingFixture
{
protected:
    void SetUp() override
    {
        TrackNetworkRoutingFixture::SetUp();
        finder = TrackNetworkRouteFinder::routeFinderWithModelManager(manager);
    }
    void TearDown() override
    {
        HVSolverAnt::setDeterministicMode(false);
        finder->dispose();
        TrackNetworkRoutingFixture::TearDown();
    }

    static std::shared_ptr<TNRouteFinderRequest> request(const std::shared_ptr<TNLocation> &start,
                                                         const std::shared_ptr<TNLocation> &end, double distance,
                                                         double accuracy)
    {
        auto made = std::make_shared<TNRouteFinderRequest>();
        made->setStartLocation(start);
        made->setEndLocation(end);
        made->setDistance(distance);
        made->setDistanceAccuracy(accuracy);
        return made;
    }

    // An ant (outside any colony) that walked the sequence.
    std::shared_ptr<HVSolverAnt> antWalking(const std::shared_ptr<TNLocation> &start, const Profiles &profiles)
    {
        auto ant = std::make_shared<HVSolverAnt>();
        finder->setSequence(profiles.isEmpty() ? TNSequence::sequenceWithStartNode(start)
                                               : TNSequence::sequenceWithStartNode(start, profiles),
                            ant);
        return ant;
    }

    std::shared_ptr<TrackNetworkRouteFinder> finder;
};

TEST_F(TrackNetworkRouteFinderTest, scoresTheDistanceAgainstTheWantedLengthAndItsAccuracy)
{
    auto S = location(0, 0);
    auto T = location(0, 1);
    auto st = link(S, T, 7000);
    finder->setFetchRequest(request(S, T, 10000, 1000));
    // Solved ants ask their colony's delegate, the finder, for their objective value.
    const auto colony = HVSolverColony::initOnDispatchQueue(TBDispatchQueue::mainQueue(), finder);
    struct Case
    {
        double metres;
        double objective;
        bool accepted;
    };
    // 1 − |10000 − d| ÷ 11000: 7000 m → 0.7273; 2000 m → 0.2727, below the 0.3 a solution needs.
    for (const Case &c : {Case{7000, 0.72727, true}, Case{2000, 0.27273, false}, Case{10000, 1.0, true},
                          Case{8900, 0.9, true}, Case{30000, 0.00001, false}}) {
        SCOPED_TRACE(c.metres);
        st->path()->setValueForKey(QVariant(c.metres), QStringLiteral("distance"));
        auto ant = antWalking(S, {st});
        ant->appendNode(finder->solverNodeForNextElement(T, ant));
        EXPECT_NEAR(finder->distanceObjectiveForAnt(ant), c.objective, 1e-5);
        EXPECT_EQ(finder->validateObjectiveForAnt(ant), c.accepted) << "at the target";
        ant->setState(HVSolverAntStateSolved);
        ant->setColony(colony);
        // Only a route within 1100 m of the wanted length ends the search at once.
        EXPECT_EQ(finder->isSolvedWithAnt(ant), c.objective > 0.9 + 1e-9);
    }
    colony->dispose();
    auto away = antWalking(S, {st});
    away->appendNode(finder->solverNodeForNextElement(S, away));
    EXPECT_FALSE(finder->validateObjectiveForAnt(away)) << "not at the target";
    away->appendNode(finder->solverNodeForNextElement(st, away));
    EXPECT_FALSE(finder->validateObjectiveForAnt(away)) << "standing on a profile";
}

// Ten profiles of 1000 m with x twice, at positions 1 and 5: 0.8 × 0.8 of the distance score.
TEST_F(TrackNetworkRouteFinderTest, repeatedProfilesCostTheirShareAndADirectReturnATenth)
{
    auto S = location(0, 0);
    auto A = location(0, 1);
    auto B = location(0, 2);
    auto C = location(1, 2);
    auto D = location(1, 1);
    auto E = location(0, 3);
    auto F = location(0, 4);
    auto G = location(0, 5);
    auto H = location(0, 6);
    auto sa = link(S, A, 1000);
    auto x = link(A, B, 1000);
    auto bc = link(B, C, 1000);
    auto cd = link(C, D, 1000);
    auto da = link(D, A, 1000);
    auto be = link(B, E, 1000);
    auto ef = link(E, F, 1000);
    auto fg = link(F, G, 1000);
    auto gh = link(G, H, 1000);
    finder->setFetchRequest(request(S, H, 10000, 1000));
    auto twice = antWalking(S, {sa, x, bc, cd, da, x, be, ef, fg, gh});
    EXPECT_NEAR(finder->objectiveValueForAnt(twice), 0.64, 1e-12);

    auto once = antWalking(S, {sa, x, bc, cd, da});
    finder->setFetchRequest(request(S, A, 5000, 0));
    EXPECT_DOUBLE_EQ(finder->objectiveValueForAnt(once), 1.0);

    // Back and forth on one path: at position 1 the share (3 − 3) ÷ 3 is raised to 0.1; at
    // position 2 again 0.1, and 0.1 more for the path two profiles earlier.
    finder->setFetchRequest(request(A, B, 3000, 0));
    EXPECT_NEAR(finder->objectiveValueForAnt(antWalking(A, {x, x, x})), 0.001, 1e-12);
    EXPECT_NEAR(finder->objectiveValueForAnt(antWalking(A, {})), 0.00001, 1e-12) << "only the distance score";
}

TEST_F(TrackNetworkRouteFinderTest, prefersTravelledProfilesAndGivesDeadEndsATenth)
{
    auto S = location(0, 0);
    auto A = location(0, 1);
    auto B = location(1, 1);
    auto Z = location(1, 0);
    auto sa = link(S, A, 1000);
    auto ab = link(A, B, 1000);
    auto sz = link(S, Z, 1000);
    auto ant = std::make_shared<HVSolverAnt>();
    ant->appendNode(finder->solverNodeForNextElement(S, ant));
    const auto toA = finder->solverNodeForNextElement(sa, ant);
    const auto toZ = finder->solverNodeForNextElement(sz, ant);
    EXPECT_EQ(toA->type(), TrackNetworkRouteFinder::PathProfileNodeType);
    EXPECT_EQ(finder->solverNodeForNextElement(sa, ant), toA) << "cached";
    EXPECT_DOUBLE_EQ(finder->priorityForAnt(ant, toA), 1.0);
    EXPECT_DOUBLE_EQ(finder->priorityForAnt(ant, toZ), 0.1) << "Z ends one path only";
    EXPECT_DOUBLE_EQ(finder->priorityForAnt(ant, finder->solverNodeForNextElement(A, ant)), 1.0) << "a location";

    sa->setValueForKey(qint64(3), QStringLiteral("visits"));
    sz->setValueForKey(qint64(1), QStringLiteral("visits"));
    EXPECT_DOUBLE_EQ(finder->priorityForAnt(ant, toA), 1.0 + 3 / 4.00001);
    EXPECT_DOUBLE_EQ(finder->priorityForAnt(ant, toZ), 0.1 * (1.0 + 1 / 4.00001));
    ant->appendNode(toA);
    EXPECT_DOUBLE_EQ(finder->priorityForAnt(ant, toA), 0.0) << "a profile already walked";
    (void)ab;
}

// The way home comes from a tree rooted at the request's target with its cut-off; another target
// or cut-off gets a tree of its own.
TEST_F(TrackNetworkRouteFinderTest, findsTheWayHomeFromATreeOfTheCurrentTargetAndCutOff)
{
    auto S = location(0, 0);
    auto T = location(0, 1);
    auto U = location(1, 0);
    auto st = link(S, T, 3000);
    auto su = link(S, U, 4000);
    finder->setFetchRequest(request(S, T, 6500, 500));
    auto home = finder->shortestPathToNode(U);
    ASSERT_TRUE(home) << "U lies exactly at the cut-off of 7000 m";
    EXPECT_EQ(home->startNode(), T);
    EXPECT_EQ(home->pathProfiles(), (Profiles{st, su}));

    finder->setFetchRequest(request(S, U, 6500, 500));
    home = finder->shortestPathToNode(T);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->startNode(), U);
    EXPECT_EQ(home->pathProfiles(), (Profiles{su, st}));

    finder->setFetchRequest(request(S, U, 6500, 0));
    EXPECT_FALSE(finder->shortestPathToNode(T)) << "7000 m lie beyond the new cut-off of 6500 m";
    EXPECT_FALSE(finder->shortestPathToNode(U)) << "no way from the target to itself";
}

// A search of the saved network: every ant finds the one 7000 m route and is solved at the
// target, never above 0.9, so the search runs all its iterations, reporting the best so far.
TEST_F(TrackNetworkRouteFinderTest, searchesBesideTheMainThreadAndAnswersObjectsOfItsContext)
{
    auto S = location(0, 0);
    auto T = location(0, 1);
    auto st = link(S, T, 7000);
    save();
    HVSolverAnt::setDeterministicMode(true);

    int updates = 0;
    bool updatesOnMainThread = true;
    bool updatesInOwnContext = true;
    double objective = 0;
    double budget = 0;
    QString searchQueue;
    bool returned = false;
    bool postedWorkRanMeanwhile = false;
    HVDispatchMain([&] { postedWorkRanMeanwhile = !returned; });
    auto route = finder->executeFetchRequest(request(S, T, 10000, 1000), [&](const std::shared_ptr<HVSolverAnt> &ant) {
        ++updates;
        updatesOnMainThread = updatesOnMainThread && QThread::currentThread() == qApp->thread();
        auto sequence = finder->sequenceForAnt(ant);
        updatesInOwnContext = updatesInOwnContext && sequence && sequence->startNode() == S
                              && ant->tour().last()->context() == T;
        objective = ant ? ant->objectiveValue() : 0;
        if (const auto colony = finder->colony()) {
            budget = colony->maximumCalculationTime();
            searchQueue = colony->pheromone()->dispatchQueue()->label();
        }
    });
    returned = true;
    ASSERT_TRUE(route);
    EXPECT_EQ(route->startNode(), S) << "the caller's own objects";
    EXPECT_EQ(route->pathProfiles(), (Profiles{st}));
    EXPECT_DOUBLE_EQ(route->distance(), 7000);
    EXPECT_TRUE(postedWorkRanMeanwhile);
    EXPECT_EQ(updates, 2 * HVSolverColony::MaximumIterations) << "asked twice per iteration";
    EXPECT_TRUE(updatesOnMainThread);
    EXPECT_TRUE(updatesInOwnContext);
    EXPECT_NEAR(objective, 0.7273, 1e-4);
    EXPECT_DOUBLE_EQ(budget, 30.0) << "no duration of its own keeps the solver's";
    EXPECT_EQ(searchQueue, QStringLiteral("TrackNetworkRouteFinder.private"));
    EXPECT_FALSE(finder->colony());
    EXPECT_FALSE(finder->fetchRequest());
}

// Work the main thread runs while it waits may dispose the finder: the search ends as it began,
// and the finder lets go of its objects once it is over.
TEST_F(TrackNetworkRouteFinderTest, aFinderDisposedDuringItsSearchFinishesItFirst)
{
    auto S = location(0, 0);
    auto T = location(0, 1);
    auto st = link(S, T, 7000);
    save();
    int updates = 0;
    auto route = finder->executeFetchRequest(request(S, T, 10000, 1000), [&](const std::shared_ptr<HVSolverAnt> &) {
        if (++updates == 1)
            finder->dispose();
    });
    ASSERT_TRUE(route);
    EXPECT_EQ(route->pathProfiles(), (Profiles{st}));
    EXPECT_GT(updates, 1) << "the search went on";
    EXPECT_TRUE(finder->isDisposed());
    EXPECT_FALSE(finder->modelManager());
}

// Round the square S–A–B–C of 2500 m sides: the ant that closes it scores 1.0 and ends the
// search in its first iteration.
TEST_F(TrackNetworkRouteFinderTest, findsARoundTripOfTheWantedLength)
{
    auto S = location(0, 0);
    auto A = location(0, 1);
    auto B = location(1, 1);
    auto C = location(1, 0);
    auto spur = location(2, 0);
    link(S, A, 2500);
    link(A, B, 2500);
    link(B, C, 2500);
    link(C, S, 2500);
    link(C, spur, 800);
    save();
    HVSolverAnt::setDeterministicMode(true);
    int updates = 0;
    auto trip = request(S, S, 10000, 1000);
    trip->setMaximumFetchDuration(20);
    auto route = finder->executeFetchRequest(trip, [&](const std::shared_ptr<HVSolverAnt> &) { ++updates; });
    ASSERT_TRUE(route);
    EXPECT_EQ(route->startNode(), S);
    EXPECT_EQ(route->endNode(), S);
    EXPECT_NEAR(route->distance(), 10000, 1e-6);
    EXPECT_EQ(route->count(), 4);
    EXPECT_EQ(updates, 0) << "solved in the first iteration";

    // The same finder answers the next request over its own tree and nodes.
    auto again = finder->executeFetchRequest(request(S, B, 5000, 500), nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->endNode(), B);
    EXPECT_NEAR(again->distance(), 5000, 1e-6);
}

TEST_F(TrackNetworkRouteFinderTest, refusesRequestsItCannotSearch)
{
    auto S = location(0, 0);
    auto T = location(0, 1);
    link(S, T, 1000);
    save();
    EXPECT_FALSE(finder->executeFetchRequest(nullptr, nullptr));
    EXPECT_FALSE(finder->executeFetchRequest(request(nullptr, T, 1000, 100), nullptr));
    EXPECT_FALSE(finder->executeFetchRequest(request(S, nullptr, 1000, 100), nullptr));
    // A location that was never saved is not in the network the search reads.
    auto unsaved = location(5, 5);
    EXPECT_FALSE(finder->executeFetchRequest(request(S, unsaved, 1000, 100), nullptr));
    auto orphan = TrackNetworkRouteFinder::routeFinderWithModelManager(nullptr);
    EXPECT_FALSE(orphan->executeFetchRequest(request(S, T, 1000, 100), nullptr));
    // A target out of reach gives no route.
    auto far = location(6, 6);
    save();
    auto none = request(S, far, 1000, 100);
    none->setMaximumFetchDuration(2);
    EXPECT_FALSE(finder->executeFetchRequest(none, nullptr));
}

TEST_F(TrackNetworkRouteFinderTest, describesItsNodesByTheirElements)
{
    auto S = location(0, 0);
    auto T = location(0, 1);
    auto st = link(S, T, 1000);
    auto ant = std::make_shared<HVSolverAnt>();
    auto node = finder->solverNodeForNextElement(st, ant);
    EXPECT_EQ(finder->descriptionForKey(platform::toVariant(S)), S->identifier());
    EXPECT_EQ(finder->descriptionForKey(platform::toVariant(st)), st->identifier());
    EXPECT_TRUE(finder->descriptionForKey(platform::toVariant(node)).isNull());
    EXPECT_TRUE(finder->descriptionForValue(QVariant(3)).isNull());
    EXPECT_EQ(finder->descriptionForValue(platform::toVariant(node)),
              QStringLiteral("<HVSolverNode %1> idx: %2 context: %3")
                  .arg(QString::asprintf("%p", static_cast<void *>(node.get())))
                  .arg(node->index())
                  .arg(st->identifier()));
    finder->dispose();
    EXPECT_TRUE(finder->isDisposed());
    EXPECT_FALSE(finder->modelManager());
}

// Every validated step logs the ant's path; a search validates thousands, so only debug runs
// write them.
TEST_F(TrackNetworkRouteFinderTest, logsTheArrangedPathOfAnAntInDebugRunsOnly)
{
    auto S = location(0, 0);
    auto T = location(0, 1);
    auto st = link(S, T, 7000.4);
    auto ant = std::make_shared<HVSolverAnt>();
    for (const platform::ObjectPtr &element : {platform::ObjectPtr(S), platform::ObjectPtr(st), platform::ObjectPtr(T)})
        ant->appendNode(finder->solverNodeForNextElement(element, ant));
    const bool wasEnabled = platform::debugEnabled();
    {
        OutputCapture capture;
        platform::setDebugEnabled(false);
        finder->logArrangedPathForAnt(ant);
        EXPECT_FALSE(capture.standardError().contains("distance:"));
    }
    {
        OutputCapture capture;
        platform::setDebugEnabled(true);
        finder->logArrangedPathForAnt(ant);
        platform::setDebugEnabled(wasEnabled);
        const QString expected = QString::asprintf("<%p> distance: 7000, path: ", static_cast<void *>(ant.get()))
                                 + S->identifier() + QStringLiteral(" ") + st->path()->identifier() + QStringLiteral(" ")
                                 + T->identifier();
        EXPECT_TRUE(QString::fromUtf8(capture.standardError()).contains(expected)) << expected.toStdString();
    }
    platform::setDebugEnabled(wasEnabled);
}

} // namespace TrackNetworkRouteFinderTests
