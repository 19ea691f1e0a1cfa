/*
 * Runs the iterations of the optimisation and keeps the pheromone that links them. In each one the
 * ants walk in turn, the old trails decay, and a best ant that beats the best so far lays new
 * pheromone, which biases the draws of later iterations. Trails live in a sparse matrix keyed by
 * from-index and to-index, where a missing entry stands for the start value. The ants call back
 * into the colony during their tours for pheromone and for the budget check, so the start time and
 * start node must be set before the first ant runs.
 */
#include "HVSolverColony.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Clock.h"

#include <cmath>
#include <optional>
#include <vector>

const double kSolverDecayFactor = 0.3;

namespace HVSolverColonyFile {

const auto registration = platform::ClassRegistration<HVSolverColony, platform::Object>(QStringLiteral("HVSolverColony"));

double now()
{
    // Monotonic time keeps a change of the system's wall clock from stretching or cutting the
    // budget.
    return double(platform::Clock::current().monotonicNanoseconds()) / 1e9;
}

// A stored pheromone is above the start value and finite; anything else is reported (and kept).
void checkPheromone(double value, const char *aboveStart, const QString &name, const hvdebug::CheckSite &site)
{
    // Written as a negated comparison so that NaN, for which every ordering test is false, is
    // reported here too.
    if (!(value > kStartPheromon))
        hvdebug::fail(site, aboveStart);
    if (std::isnan(value))
        hvdebug::fail(site, QStringLiteral("#ensure failed for !isnan(%1)").arg(name));
    if (std::isinf(value))
        hvdebug::fail(site, QStringLiteral("#ensure failed for !isinf(%1)").arg(name));
}

} // namespace HVSolverColonyFile

HVSolverColony::~HVSolverColony()
{
    // The matrix goes with the colony; emptying it here could be on another queue than its own.
    if (!_disposed)
        for (const auto &ant : std::as_const(_ants))
            ant->dispose();
}

std::shared_ptr<HVSolverColony> HVSolverColony::initOnDispatchQueue(const TBDispatchQueuePtr &dispatchQueue)
{
    auto colony = std::make_shared<HVSolverColony>();
    colony->_pheromone = HVSolverMatrix::initOnDispatchQueue(dispatchQueue);
    // The colony must already be held by a shared pointer here, because each ant takes a weak
    // reference to it.
    for (int i = 0; i < AntsPerColony; ++i)
        colony->_ants.append(HVSolverAnt::antWithColony(colony));
    colony->_maximumCalculationTime = DefaultMaximumCalculationTime;
    return colony;
}

std::shared_ptr<HVSolverColony> HVSolverColony::initOnDispatchQueue(const TBDispatchQueuePtr &dispatchQueue,
                                                                    const std::shared_ptr<HVSolverDelegate> &delegate)
{
    auto colony = initOnDispatchQueue(dispatchQueue);
    colony->_delegate = delegate;
    return colony;
}

double HVSolverColony::elapsedTime() const
{
    // Before the first solve _startTime is 0, so this gives the plain clock reading.
    return HVSolverColonyFile::now() - _startTime;
}

bool HVSolverColony::isOverBudget() const
{
    // One budget for the whole solve: dividing it among the ants let a single iteration run ten
    // budgets long.
    return elapsedTime() > _maximumCalculationTime;
}

void HVSolverColony::solveWithStartNode(const HVSolverNodePtr &aStartNode)
{
    if (!HVEnsureNotNil(aStartNode))
        return;
    // Keeps the colony alive to the end of the solve even if a callback releases its last other
    // owner.
    const auto self = std::static_pointer_cast<HVSolverColony>(shared_from_this());
    // Trails of an earlier solve would steer the ants of this one.
    resetPheromone();
    _startNode = aStartNode;
    _startTime = HVSolverColonyFile::now();

    HVSolverAntPtr bestSoFar;
    for (long iteration = 1; iteration <= MaximumIterations; ++iteration) {
        // The delegate may drop the colony (dispose) from any of its answers.
        const QList<HVSolverAntPtr> ants = _ants;
        // Walking the copied list keeps the loop and its ants valid when dispose() empties _ants.
        for (const auto &ant : ants) {
            ant->reset();
            ant->run();
            // The ants not run in this iteration keep their state and tour from the one before,
            // and bestAnt() still looks at them.
            if (isOverBudget())
                break;
            if (!(ant->tour().size() < MaximumTourLength))
                hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [iteratorAnt.tour count] < 5000");
        }
        // Decay comes before the new deposit, so fresh pheromone acts at full strength in the next
        // iteration.
        decayPheromone();

        // A local copy, so the delegate outlives its own callbacks below; null after a dispose,
        // which ends the solve.
        const auto delegate = _delegate;
        if (!delegate)
            break;
        const HVSolverAntPtr best = bestAnt();
        // Only a strictly better ant lays pheromone: a tour that merely equals the best so far
        // leaves the trails as they are.
        if (best && delegate->validateObjectiveForAnt(best)
            && (!bestSoFar || best->objectiveValue() > bestSoFar->objectiveValue())) {
            layPheromoneForAnt(best);
            // A copy is needed because the ant itself is reset and walks again in the next
            // iteration.
            bestSoFar = best->copy();
            HVTrace(QString::asprintf("%03ld: bestAnt: <%p>, %f", iteration, static_cast<void *>(bestSoFar.get()),
                                      bestSoFar->objectiveValue()));
        }
        // Asked twice; the second answer counts.
        delegate->isSolvedWithAnt(bestSoFar);
        if (delegate->isSolvedWithAnt(bestSoFar))
            break;
        if (isOverBudget())
            break;
    }
    // Reads the member rather than the loop's local copy, so a colony disposed during the solve
    // sends no final message.
    if (bestSoFar && _delegate)
        _delegate->solverDidSolveWithAnt(self, bestSoFar);
}

double HVSolverColony::pheromoneFrom(const HVSolverNodePtr &from, const HVSolverNodePtr &to) const
{
    // Row is the from-node and column the to-node, so the two directions of a pair have separate
    // values.
    if (!from || !to || !_pheromone || !_pheromone->hasValueAtRow(from->index(), to->index()))
        return kStartPheromon;
    const double result = _pheromone->doubleAtRow(from->index(), to->index());
    HVSolverColonyFile::checkPheromone(result, "#ensure failed for result > kStartPheromon", QStringLiteral("result"),
                                       HV_CHECK_SITE(false));
    return result;
}

void HVSolverColony::setPheromone(double value, const HVSolverNodePtr &from, const HVSolverNodePtr &to)
{
    HVSolverColonyFile::checkPheromone(value, "#ensure failed for value > kStartPheromon", QStringLiteral("value"),
                                       HV_CHECK_SITE(false));
    if (!HVEnsureNotNil(from) || !HVEnsureNotNil(to) || !HVEnsureNotNil(_pheromone))
        return;
    _pheromone->setDouble(value, from->index(), to->index());
}

void HVSolverColony::addPheromone(double amount, const HVSolverNodePtr &from, const HVSolverNodePtr &to)
{
    // The first deposit on a pair builds on the start value: adding 0.15 stores 1.15, which keeps
    // stored values above 1.0 for any positive amount.
    setPheromone(pheromoneFrom(from, to) + amount, from, to);
}

void HVSolverColony::decayPheromone()
{
    if (!_pheromone)
        return;
    // The matrix is immutable while it is walked, so the new values are gathered first and
    // stored (or removed) after the walk.
    struct Change
    {
        std::size_t row;
        std::size_t column;
        std::optional<double> value;
    };
    std::vector<Change> changes;
    changes.reserve(_pheromone->count());
    _pheromone->enumerateObjectsUsingBlock([&](const QVariant &object, std::size_t row, std::size_t column, bool *) {
        const double value = object.toDouble();
        if (value == 0)
            return;
        // For example, 1.6 falls to 1.12 and is kept; the next decay gives 0.784, so the entry is
        // removed and the pair reads as 1.0 again. A trail therefore never sinks below an
        // untouched step.
        const double reduced = value * (1.0 - kSolverDecayFactor);
        changes.push_back({row, column, reduced <= 1.0 ? std::nullopt : std::optional<double>(reduced)});
    });
    for (const Change &change : changes) {
        if (change.value)
            _pheromone->setDouble(*change.value, change.row, change.column);
        else
            _pheromone->removeObjectAtRow(change.row, change.column);
    }
}

void HVSolverColony::layPheromoneForAnt(const HVSolverAntPtr &ant)
{
    if (!HVEnsureNotNil(ant))
        return;
    const double objective = ant->objectiveValue();
    // The negated form turns NaN away as well as zero and negative values.
    if (!(objective > 0)) {
        hvdebug::fail(HV_CHECK_SITE(false),
                      hvdebug::comparisonText("ant.objectiveValue", ">", "0", static_cast<long long>(objective), 0));
        // A deposit of 0.3 ÷ 0 (or of a negative share) would store an infinite or lowered value.
        return;
    }
    // An objective of 2 gives 0.3 ÷ 2 = 0.15 for each step. A step that occurs twice in the tour
    // receives it twice, and a tour of one node receives none.
    const double deposit = kSolverDecayFactor / objective;
    const QList<HVSolverNodePtr> &tour = ant->tour();
    // Laid on the step read backwards: from the later node to the earlier one.
    for (qsizetype i = 1; i < tour.size(); ++i)
        addPheromone(deposit, tour.at(i), tour.at(i - 1));
}

void HVSolverColony::resetPheromone()
{
    if (_pheromone)
        _pheromone->removeAllObjects();
}

HVSolverAntPtr HVSolverColony::bestAnt() const
{
    HVSolverAntPtr best;
    for (const auto &ant : _ants) {
        // The state is tested before the objective is read, because objectiveValue() reports a
        // failure for an ant that is not solved.
        if (ant->state() != HVSolverAntStateSolved || ant->tour().isEmpty())
            continue;
        if (!best || ant->objectiveValue() > best->objectiveValue())
            best = ant;
    }
    return best;
}

HVSolverNodePtr HVSolverColony::nodeWithIndex(std::size_t index) const
{
    // A linear search that skips null entries; if two nodes share an index, the first in the list
    // is returned.
    for (const auto &node : _nodes)
        if (node && node->index() == index)
            return node;
    return nullptr;
}

bool HVSolverColony::validateObjectiveReachableForAnt(const HVSolverAntPtr &ant)
{
    // Ants ask this after each step, so a spent budget stops a tour midway, without the delegate
    // being asked.
    if (isOverBudget())
        return false;
    return _delegate ? _delegate->validateObjectiveReachableForAnt(ant) : true;
}

QString HVSolverColony::description() const
{
    const HVSolverAntPtr best = bestAnt();
    return QString::asprintf("%f", best ? best->objectiveValue() : 0.0);
}

void HVSolverColony::dispose()
{
    // Tells the destructor that the ants are already disposed.
    _disposed = true;
    for (const auto &ant : std::as_const(_ants))
        ant->dispose();
    // Unlike the destructor, this empties the matrix, so it has to run on the matrix's own queue.
    if (_pheromone)
        _pheromone->dispose();
    _pheromone.reset();
    _nodes.clear();
    _ants.clear();
    _startNode.reset();
    // The colony holds its delegate strongly; letting go here breaks the cycle when the delegate
    // also holds the colony.
    _delegate.reset();
}
