// The ant colony on a scripted problem: draws, pheromone, tours, the choice of the best ant and
// the time budget.

#include "HVSolverAnt.h"
#include "HVSolverColony.h"
#include "HVSolverDelegate.h"
#include "HVSolverNode.h"

#include "ManualClockScope.h"
#include "TBDispatchMainQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace HVSolverColonyTests {

// Runs a real colony against a delegate whose answers are lambdas, so a test sets the graph, the
// priorities and the end condition and then looks at tours, states and pheromone. The fixture
// makes a new colony for each test and disposes of it afterwards. Tests call solveWithStartNode
// for whole iterations, or set a start node and then reset and run one ant by hand. Reproducible
// draws come from a running value that outlives a test, so expected draws are worked out from the
// value read at that moment, which grows by the step below with each draw.
constexpr double step = 0.3141592653589793;

// A problem told by the test: each answer comes from a function it may replace.
class ScriptedDelegate : public HVSolverDelegate
{
public:
    // The defaults describe a problem without a way out: no node can be reached and no tour is
    // valid. An ant then asks for candidates once and ends at the start node.
    std::function<QList<HVSolverNodePtr>(const HVSolverAntPtr &)> reachable = [](const HVSolverAntPtr &) {
        return QList<HVSolverNodePtr>();
    };
    std::function<double(const HVSolverAntPtr &, const HVSolverNodePtr &)> priority = [](const HVSolverAntPtr &,
                                                                                         const HVSolverNodePtr &) {
        return 1.0;
    };
    std::function<bool(const HVSolverAntPtr &)> validate = [](const HVSolverAntPtr &) { return false; };
    std::function<double(const HVSolverAntPtr &)> objective = [](const HVSolverAntPtr &) { return 0.5; };
    std::function<bool(const HVSolverAntPtr &)> solved = [](const HVSolverAntPtr &) { return false; };

    // The counters show how far a solve came: one reachable question for a step of an ant, two
    // solved questions for an iteration of the colony.
    int reachableCalls = 0;
    int solvedCalls = 0;
    QList<HVSolverAntPtr> solutions;

    QList<HVSolverNodePtr> reachableNodesForAnt(const HVSolverAntPtr &ant) override
    {
        ++reachableCalls;
        return reachable(ant);
    }
    double priorityForAnt(const HVSolverAntPtr &ant, const HVSolverNodePtr &node) override { return priority(ant, node); }
    void didAppendNode(const HVSolverNodePtr &, const HVSolverAntPtr &) override {}
    // Tests cannot replace this answer. The goal counts as reachable throughout, so a tour ends by
    // a valid objective, by a lack of usable candidates or by the time budget.
    bool validateObjectiveReachableForAnt(const HVSolverAntPtr &) override { return true; }
    bool validateObjectiveForAnt(const HVSolverAntPtr &ant) override { return validate(ant); }
    double objectiveValueForAnt(const HVSolverAntPtr &ant) override { return objective(ant); }
    bool isSolvedWithAnt(const HVSolverAntPtr &ant) override
    {
        ++solvedCalls;
        return solved(ant);
    }
    void solverDidSolveWithAnt(const std::shared_ptr<HVSolverColony> &, const HVSolverAntPtr &ant) override
    {
        solutions.append(ant);
    }
};

// Each call makes a new object. Scripts that compare nodes with == compare pointers, so a test
// keeps the node it wants to recognise; isEqual goes by the index instead.
HVSolverNodePtr node(std::size_t index)
{
    return std::make_shared<HVSolverNode>(index);
}

class HVSolverColonyTest : public ::testing::Test
{
protected:
    void SetUp() override { colony = HVSolverColony::initOnDispatchQueue(TBDispatchQueue::mainQueue(), delegate); }
    void TearDown() override
    {
        // The mode is static and would carry over into the next test. Resetting it here also
        // covers a test that left early through a failed ASSERT.
        HVSolverAnt::setDeterministicMode(false);
        // Runs a second time after the test that disposes of the colony itself, so dispose has to
        // bear being repeated.
        colony->dispose();
    }

    // An ant of the colony that walked the tour and is solved with the objective value.
    HVSolverAntPtr solvedAnt(const QList<HVSolverNodePtr> &tour, double objective)
    {
        auto ant = HVSolverAnt::antWithColony(colony);
        for (const auto &each : tour)
            ant->appendNode(each);
        // The ant never ran, so the state that a run would have reached is set by hand.
        ant->setState(HVSolverAntStateSolved);
        // This replaces the answer for every ant that asks later, not just this one. The value is
        // captured by copy because the lambda outlives the call.
        delegate->objective = [objective](const HVSolverAntPtr &) { return objective; };
        EXPECT_DOUBLE_EQ(ant->objectiveValue(), objective);
        return ant;
    }

    // The running value of the reproducible draws, read by a draw too wide for the modulo.
    static double runningValue() { return HVSolverAnt::randomDouble(1e12); }

    // Made by the member initialiser, so it exists before SetUp passes it to the colony.
    std::shared_ptr<ScriptedDelegate> delegate = std::make_shared<ScriptedDelegate>();
    HVSolverColonyPtr colony;
};

TEST_F(HVSolverColonyTest, nodesAreEqualByIndexAndCopiesKeepEverything)
{
    auto first = node(3);
    first->setType(1);
    first->setContext(node(9));
    auto copy = first->copy();
    EXPECT_NE(copy, first);
    EXPECT_TRUE(copy->isEqual(first.get()));
    EXPECT_EQ(copy->hash(), first->hash());
    EXPECT_EQ(copy->type(), 1);
    EXPECT_EQ(copy->context(), first->context());
    EXPECT_FALSE(node(4)->isEqual(first.get()));
    EXPECT_EQ(HVSolverNode::solverNode()->index(), 0u);
    // The description nests that of the context, which is why the context is a node here too.
    EXPECT_TRUE(first->description().contains(QStringLiteral(" index:3 context:<HVSolverNode")));
}

TEST_F(HVSolverColonyTest, aColonyHasTenAntsAndThirtySeconds)
{
    EXPECT_EQ(colony->ants().size(), 10);
    EXPECT_DOUBLE_EQ(colony->maximumCalculationTime(), 30.0);
    EXPECT_TRUE(colony->pheromone());
    EXPECT_EQ(colony->ants().first()->colony(), colony);
    EXPECT_EQ(colony->description(), QStringLiteral("0.000000")) << "no best ant yet";
    // A colony made without initOnDispatchQueue has neither ants nor a pheromone table, which is
    // why the fixture goes through that function.
    HVSolverColony plain;
    EXPECT_TRUE(plain.ants().isEmpty());
    EXPECT_FALSE(plain.pheromone());
}

// The reproducible draws are one running sequence for the process: 0.314…, 0.628…, 0.942…,
// then 1.2566… modulo 1 = 0.2566… from a start at 0.
TEST_F(HVSolverColonyTest, deterministicDrawsAddPiTenthsModuloTheRange)
{
    HVSolverAnt::setDeterministicMode(true);
    const double start = runningValue();
    // Rounding of the many sums before this test may add up to a little.
    EXPECT_NEAR(std::fmod(start / step + 0.5, 1.0), 0.5, 1e-3) << "the running value is a multiple of the step";
    double running = start;
    for (int i = 0; i < 4; ++i) {
        // The same additions in the same order as the draws themselves; start + i × step would
        // round differently and could miss the exact comparison.
        running += step;
        EXPECT_DOUBLE_EQ(HVSolverAnt::randomDouble(1.0), std::fmod(running, 1.0));
    }
    // The range shapes only the result, not the running value. A running value of 0.628 gives
    // 0.628 for a range of 1 but 0.128 for a range of 0.5.
    running += step;
    EXPECT_DOUBLE_EQ(HVSolverAnt::randomDouble(0.5), std::fmod(running, 0.5));

    // The first draws of a process, as the same sums give them.
    double fromZero = 0;
    QList<double> firstDraws;
    for (int i = 0; i < 4; ++i) {
        fromZero += step;
        firstDraws << std::fmod(fromZero, 1.0);
    }
    EXPECT_DOUBLE_EQ(firstDraws[0], 0.3141592653589793);
    EXPECT_DOUBLE_EQ(firstDraws[1], 0.6283185307179586);
    EXPECT_DOUBLE_EQ(firstDraws[2], 0.9424777960769379);
    // The fourth sum is 1.2566…, and taking 1 away leaves the rounding error of the larger number,
    // so this comparison has a tolerance of its own.
    EXPECT_NEAR(firstDraws[3], 0.25663706143591725, 1e-15);

    HVSolverAnt::setDeterministicMode(false);
    for (int i = 0; i < 100; ++i) {
        const double draw = HVSolverAnt::randomDouble(2.0);
        EXPECT_GE(draw, 0.0);
        EXPECT_LT(draw, 2.0);
    }
    // An empty range gives zero, where a plain floating-point modulo by zero would give NaN.
    EXPECT_EQ(HVSolverAnt::randomDouble(0), 0.0);
}

TEST_F(HVSolverColonyTest, pheromoneStartsAtOneAndDecaysToSeventyPercentUntilItWouldReachOne)
{
    auto a = node(1);
    auto b = node(2);
    // A pair that was never set reads as the start value, without needing an entry in the table.
    EXPECT_DOUBLE_EQ(colony->pheromoneFrom(a, b), kStartPheromon);
    colony->setPheromone(3.0, a, b);
    // Pairs have a direction: b to a is still unset although a to b holds 3.0. The amount is added
    // to the start value, 1.0 + 0.5 = 1.5.
    colony->addPheromone(0.5, b, a);
    EXPECT_DOUBLE_EQ(colony->pheromoneFrom(b, a), 1.5);

    // 3.0 → 2.1 → 1.47 → 1.029 → gone; 1.5 → 1.05 → gone.
    const QList<std::pair<double, double>> expected{{2.1, 1.05}, {1.47, 1.0}, {1.029, 1.0}, {1.0, 1.0}};
    // A removed pair reads as 1.0 again, not as its last product: 1.05 × 0.7 = 0.735 is dropped,
    // and the row expects 1.0.
    for (const auto &[ab, ba] : expected) {
        colony->decayPheromone();
        EXPECT_NEAR(colony->pheromoneFrom(a, b), ab, 1e-12);
        EXPECT_NEAR(colony->pheromoneFrom(b, a), ba, 1e-12);
    }
    // Only the count can tell a removed entry from one stored as 1.0, since both read the same.
    EXPECT_EQ(colony->pheromone()->count(), 0u) << "values falling to 1.0 or below are removed";
    colony->setPheromone(2.0, a, b);
    colony->resetPheromone();
    EXPECT_EQ(colony->pheromone()->count(), 0u);
}

TEST_F(HVSolverColonyTest, anAntLaysThreeTenthsOverItsObjectiveOnEachStepReadBackwards)
{
    auto a = node(1);
    auto b = node(2);
    auto c = node(3);
    struct Case
    {
        double objective;
        double deposit;
    };
    // A smaller objective value is the better one and lays more: 0.3 / 0.5 = 0.6 against 0.3 / 1.0
    // = 0.3.
    for (const Case &each : {Case{0.5, 0.6}, Case{1.0, 0.3}}) {
        SCOPED_TRACE(each.objective);
        // Deposits add up, so without the reset the second case would find 1.6 + 0.3 = 1.9 instead
        // of 1.3.
        colony->resetPheromone();
        colony->layPheromoneForAnt(solvedAnt({a, b, c}, each.objective));
        EXPECT_DOUBLE_EQ(colony->pheromoneFrom(b, a), 1.0 + each.deposit);
        EXPECT_DOUBLE_EQ(colony->pheromoneFrom(c, b), 1.0 + each.deposit);
        EXPECT_DOUBLE_EQ(colony->pheromoneFrom(a, b), 1.0) << "the forward step gets nothing";
        EXPECT_EQ(colony->pheromone()->count(), 2u);
    }
    colony->resetPheromone();
    // One node makes no pair of neighbours, so there is no step to lay pheromone on.
    colony->layPheromoneForAnt(solvedAnt({a}, 0.5));
    EXPECT_EQ(colony->pheromone()->count(), 0u) << "a tour of one node";
}

TEST_F(HVSolverColonyTest, anAntChoosesByTheDrawAmongSharesOfPheromoneTimesPriority)
{
    HVSolverAnt::setDeterministicMode(true);
    auto start = node(0);
    const QList<HVSolverNodePtr> candidates{node(1), node(2), node(3)};
    colony->setStartNode(start);
    // Only the step to the third candidate is raised; the steps to the other two keep reading as
    // 1.0.
    colony->setPheromone(2.0, start, candidates[2]);
    // Shares: 1 × 1, 1 × 2, 2 × 1 of 5 → 0.2, 0.6, 1.0 cumulative.
    delegate->priority = [&](const HVSolverAntPtr &, const HVSolverNodePtr &to) { return to == candidates[1] ? 2.0 : 1.0; };
    // Candidates are offered only while the ant stands at the start, so a run makes one choice,
    // takes one draw and then ends.
    delegate->reachable = [&](const HVSolverAntPtr &ant) {
        return ant->tour().size() == 1 ? candidates : QList<HVSolverNodePtr>();
    };
    for (int round = 0; round < 6; ++round) {
        // Reading the running value is itself a draw and moves it on by a step. The ant gets the
        // draw after that, hence the added step.
        const double draw = std::fmod(runningValue() + step, 1.0);
        // A draw of 0.2566 lies past the first share, 0.2, and below the second bound, 0.6, so it
        // picks node 2.
        const std::size_t expected = draw < 0.2 ? 1 : draw < 0.6 ? 2 : 3;
        auto ant = colony->ants().first();
        // The same ant serves all six rounds, so the tour and state of the last round have to go
        // before it runs again.
        ant->reset();
        ant->run();
        ASSERT_EQ(ant->tour().size(), 2);
        EXPECT_EQ(ant->tour().last()->index(), expected) << "draw " << draw;
        EXPECT_EQ(ant->state(), std::size_t(HVSolverAntStateFailed)) << "no more candidates and not solved";
        // The start node counts as visited although no choice led to it.
        EXPECT_EQ(ant->countForVisitedNode(start), 1);
    }
}

TEST_F(HVSolverColonyTest, anAntWhoseCandidatesAllHavePriorityZeroFailsWhereItStands)
{
    colony->setStartNode(node(0));
    delegate->reachable = [](const HVSolverAntPtr &) { return QList<HVSolverNodePtr>{node(1), node(2)}; };
    // Weights are pheromone times priority, so both are 0 and so is their sum. There is no share
    // for a draw to fall into, and neither node joins the tour.
    delegate->priority = [](const HVSolverAntPtr &, const HVSolverNodePtr &) { return 0.0; };
    auto ant = colony->ants().first();
    ant->reset();
    ant->run();
    EXPECT_EQ(ant->state(), std::size_t(HVSolverAntStateFailed));
    EXPECT_EQ(ant->tour().size(), 1);
}

TEST_F(HVSolverColonyTest, theEarlierOfEquallyGoodAntsIsBestAndOnlyAnImprovementLaysPheromone)
{
    HVSolverAnt::setDeterministicMode(true);
    auto start = node(0);
    auto goal = node(1);
    // Every ant walks start → goal and is solved there with the same value.
    delegate->reachable = [&](const HVSolverAntPtr &ant) {
        return ant->tour().size() == 1 ? QList<HVSolverNodePtr>{goal} : QList<HVSolverNodePtr>();
    };
    delegate->validate = [&](const HVSolverAntPtr &ant) { return ant->tour().last() == goal; };
    delegate->objective = [](const HVSolverAntPtr &) { return 0.5; };
    int iterations = 0;
    // Counts questions, not rounds: with two questions in each iteration, the sixth answer ends
    // the third iteration.
    delegate->solved = [&](const HVSolverAntPtr &) { return ++iterations >= 6; };
    colony->solveWithStartNode(start);

    // All the ants tie at 0.5, so the first stays best only if a later one has to be strictly
    // better to replace it.
    EXPECT_EQ(colony->bestAnt(), colony->ants().first());
    ASSERT_EQ(delegate->solutions.size(), 1);
    const auto best = delegate->solutions.first();
    EXPECT_NE(best, colony->ants().first()) << "the solution is a copy";
    // The copy handed to the delegate has no link to the colony, yet still carries its tour and
    // value.
    EXPECT_FALSE(best->colony());
    EXPECT_DOUBLE_EQ(best->objectiveValue(), 0.5);
    EXPECT_EQ(best->tour(), (QList<HVSolverNodePtr>{start, goal}));
    // Laid once (0.6) in the first iteration and then decayed twice more (three iterations, each
    // asking twice): 1.6 × 0.7 × 0.7 = 0.784 would be below one, so the entry is gone.
    EXPECT_EQ(iterations, 6);
    // This is the reading of a missing entry. Laying 0.6 again in every iteration would have kept
    // the value above one, so it also shows that equal results lay nothing.
    EXPECT_DOUBLE_EQ(colony->pheromoneFrom(goal, start), 1.0);
}

TEST_F(HVSolverColonyTest, aDelegateSolvedWithoutAnAntStopsAfterTheFirstIteration)
{
    auto start = node(0);
    // No tour is valid here, so there is no best ant and the colony asks with null. A delegate has
    // to expect that argument.
    delegate->solved = [](const HVSolverAntPtr &ant) { return ant == nullptr; };
    colony->solveWithStartNode(start);
    EXPECT_EQ(delegate->solvedCalls, 2) << "asked twice in the one iteration";
    EXPECT_EQ(delegate->reachableCalls, 10) << "each ant ran once";
    EXPECT_TRUE(delegate->solutions.isEmpty());
    EXPECT_EQ(colony->startNode(), start);
}

// The budget is one span for the whole solve: each tour step costs a second here, and the solve
// ends a step past the budget, not after ten budgets' worth of steps of the first ant.
TEST_F(HVSolverColonyTest, theTimeBudgetEndsTheSolveInsideATour)
{
    // Has to be in place before the solve starts, so that the budget is measured on the clock the
    // script moves.
    ManualClockScope clock;
    colony->setMaximumCalculationTime(5);
    // An endless problem: a new node, numbered by the length of the tour, is always in reach.
    // Nothing but the budget can end the first ant's walk.
    delegate->reachable = [&](const HVSolverAntPtr &ant) {
        clock.advanceSeconds(1);
        return QList<HVSolverNodePtr>{node(std::size_t(ant->tour().size()))};
    };
    colony->solveWithStartNode(node(0));
    // Five calls bring the clock to 5 s, which is not yet past the budget; the sixth brings it to
    // 6 s, and no seventh follows.
    EXPECT_EQ(delegate->reachableCalls, 6);
    EXPECT_EQ(colony->ants().first()->state(), std::size_t(HVSolverAntStateFailed));
    EXPECT_EQ(colony->ants().at(1)->state(), std::size_t(HVSolverAntStateIdle)) << "the other ants were skipped";
    // Running out of time does not skip the two questions that close the iteration.
    EXPECT_EQ(delegate->solvedCalls, 2);
}

TEST_F(HVSolverColonyTest, disposingBreaksTheLinksBetweenColonyAntsAndDelegate)
{
    // Taken out before disposing, because the colony's list is empty afterwards and the ant could
    // not be looked at any more.
    auto ant = colony->ants().first();
    colony->dispose();
    EXPECT_TRUE(colony->ants().isEmpty());
    EXPECT_FALSE(colony->delegate());
    EXPECT_FALSE(colony->pheromone());
    EXPECT_EQ(ant->state(), std::size_t(HVSolverAntStateDisposed));
    EXPECT_FALSE(ant->colony());
}

TEST_F(HVSolverColonyTest, additionalPropertiesAreKeptPerAntAndCopied)
{
    auto ant = solvedAnt({node(0), node(5)}, 0.25);
    EXPECT_FALSE(ant->additionalPropertyForKey(QStringLiteral("sequence")).isValid());
    ant->setAdditionalProperty(42, QStringLiteral("sequence"));
    auto copy = ant->copy();
    // Setting an invalid QVariant clears the key. The copy was made before and keeps 42, so the
    // two ants do not share their properties.
    ant->setAdditionalProperty(QVariant(), QStringLiteral("sequence"));
    EXPECT_FALSE(ant->additionalPropertyForKey(QStringLiteral("sequence")).isValid());
    EXPECT_EQ(copy->additionalPropertyForKey(QStringLiteral("sequence")).toInt(), 42);
    EXPECT_DOUBLE_EQ(copy->objectiveValue(), 0.25);
    EXPECT_EQ(copy->state(), std::size_t(HVSolverAntStateSolved));
    // A copy keeps the result, that is value, state and properties, but not the bookkeeping an ant
    // needs while walking.
    EXPECT_TRUE(copy->notYetVisited().isEmpty());
    EXPECT_TRUE(copy->visitedNodes().isEmpty());
}

} // namespace HVSolverColonyTests
