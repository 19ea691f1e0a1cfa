/*
 * Builds one ant's tour by weighted random choice. A run appends the colony's start node, then
 * keeps asking the delegate for candidates, weighs them by pheromone times priority and draws one,
 * until the tour is solved or cannot go on. Appending keeps the tour, the visit counts and the
 * not-yet-visited list in step before the delegate hears of the node. A run does not clear what an
 * earlier one left, so a reset has to come first. The objective value is fetched late and cached
 * until the next reset.
 */
#include "HVSolverAnt.h"

#include "HVSolverColony.h"
#include "HVSolverDelegate.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QRandomGenerator>

#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace HVSolverAntFile {

const auto registration = platform::ClassRegistration<HVSolverAnt, platform::Object>(QStringLiteral("HVSolverAnt"));

// The reproducible draws are one sequence for the whole process, whichever ant or solve (and
// thread) draws next.
std::atomic<bool> deterministicMode{false};
// Guards deterministicValue, whose raise and read must be one step; the mode flag is atomic and is
// read outside the lock.
std::mutex deterministicMutex;
double deterministicValue = 0;
constexpr double deterministicStep = 0.3141592653589793;

} // namespace HVSolverAntFile

HVSolverAnt::~HVSolverAnt()
{
    // An explicit dispose has already set this state, so the cleanup is not repeated. Nothing on
    // the dispose path may call self(), which needs a living shared owner.
    if (_state != HVSolverAntStateDisposed)
        dispose();
}

std::shared_ptr<HVSolverAnt> HVSolverAnt::antWithColony(const std::shared_ptr<HVSolverColony> &colony)
{
    auto ant = std::make_shared<HVSolverAnt>();
    ant->setColony(colony);
    return ant;
}

void HVSolverAnt::setDeterministicMode(bool deterministic)
{
    HVSolverAntFile::deterministicMode = deterministic;
}

double HVSolverAnt::randomDouble(double x)
{
    using namespace HVSolverAntFile;
    if (deterministicMode) {
        std::lock_guard lock(deterministicMutex);
        deterministicValue += deterministicStep;
        // Only the result is wrapped, not the running value. With x = 1 the first draws of the
        // process are about 0.314, 0.628 and 0.942; the fourth, 1.257, wraps to 0.257.
        return std::fmod(deterministicValue, x);
    }
    if (x == 0)
        return 0;
    // The draw has 100000 equal steps, so x itself is not reached: a remainder of 25000 with x = 2
    // gives 0.5.
    return double(QRandomGenerator::global()->generate() % 100000) / 100000.0 * x;
}

std::shared_ptr<HVSolverAnt> HVSolverAnt::self()
{
    return std::static_pointer_cast<HVSolverAnt>(shared_from_this());
}

qsizetype HVSolverAnt::countForVisitedNode(const HVSolverNodePtr &node) const
{
    return node ? _visitedNodes.value(node->index(), 0) : 0;
}

double HVSolverAnt::objectiveValue()
{
    if (_state != HVSolverAntStateSolved)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.state == HVSolverAntStateSolved");
    // The exact comparison works because the marker is assigned, never calculated. Without a
    // colony or delegate the marker stays and is returned, and the next call asks again.
    if (_objectiveValue == UnsetObjectiveValue) {
        const auto colony = this->colony();
        if (const auto delegate = colony ? colony->delegate() : nullptr)
            _objectiveValue = delegate->objectiveValueForAnt(self());
    }
    return _objectiveValue;
}

void HVSolverAnt::setAdditionalProperty(const QVariant &value, const QString &key)
{
    if (!value.isValid()) {
        if (_additionalProperties)
            _additionalProperties->remove(key);
        return;
    }
    if (!_additionalProperties)
        _additionalProperties.emplace();
    _additionalProperties->insert(key, value);
}

QVariant HVSolverAnt::additionalPropertyForKey(const QString &key) const
{
    return _additionalProperties ? _additionalProperties->value(key) : QVariant();
}

void HVSolverAnt::reset()
{
    _objectiveValue = UnsetObjectiveValue;
    _state = HVSolverAntStateIdle;
    _tour.clear();
    const auto colony = this->colony();
    // Changes to the colony's node list reach the ant only here, at its next reset.
    _notYetVisited = colony ? colony->nodes() : QList<HVSolverNodePtr>();
    _visitedNodes.clear();
    if (_additionalProperties)
        _additionalProperties->clear();
}

void HVSolverAnt::run()
{
    const auto colony = this->colony();
    const HVSolverNodePtr startNode = colony ? colony->startNode() : nullptr;
    if (!startNode) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.colony.startNode");
        _state = HVSolverAntStateFailed;
        return;
    }
    // The local shared pointers to ant, colony and delegate keep all three alive for the whole
    // tour, even if a delegate callback disposes the colony.
    const auto me = self();
    _state = HVSolverAntStateRunning;
    appendNode(startNode);

    const auto delegate = colony->delegate();
    std::vector<double> priorities;
    while (_state == HVSolverAntStateRunning && delegate) {
        // last() needs a non-empty tour, which appending the start node has provided.
        const HVSolverNodePtr last = _tour.last();
        const QList<HVSolverNodePtr> candidates = delegate->reachableNodesForAnt(me);
        if (candidates.isEmpty())
            break;
        priorities.clear();
        priorities.reserve(std::size_t(candidates.size()));
        double sum = 0;
        for (const auto &candidate : candidates) {
            const double priority = priorityFrom(last, candidate);
            priorities.push_back(priority);
            sum += priority;
        }
        // With no weight on any candidate the shares below would be 0 ÷ 0; the tour ends here and
        // counts as failed.
        if (sum == 0)
            break;

        const double draw = randomDouble(1.0);
        double share = 0;
        HVSolverNodePtr selected;
        // Each candidate owns a slice of [0, 1) as wide as its share. Priorities 2, 1, 1 add up to
        // 0.5, 0.75 and 1.0, so a draw of 0.6 selects the second. The strict comparison keeps a
        // leading candidate of priority 0 from being chosen on a draw of 0.
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            share += priorities[std::size_t(i)] / sum;
            if (share > draw) {
                selected = candidates.at(i);
                break;
            }
        }
        if (!selected) {
            // Only rounding leaves the shares short of the draw: the last candidate that has a
            // share at all is the one the walk would have reached.
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for selectedNode != ((void *)0)");
            for (qsizetype i = candidates.size() - 1; i >= 0 && !selected; --i)
                if (priorities[std::size_t(i)] > 0)
                    selected = candidates.at(i);
            if (!selected)
                break;
        }
        appendNode(selected);
        // Asked before the objective is, so a step that uses up the time budget fails the tour
        // even if it would have solved it.
        if (!colony->validateObjectiveReachableForAnt(me))
            break;
        if (delegate->validateObjectiveForAnt(me))
            _state = HVSolverAntStateSolved;
    }
    // Each break above leaves the state at running, which is how an unsolved end is told from a
    // solved one.
    if (_state == HVSolverAntStateRunning)
        _state = HVSolverAntStateFailed;
}

void HVSolverAnt::appendNode(const HVSolverNodePtr &node)
{
    if (!HVEnsureNotNil(node))
        return;
    _tour.append(node);
    _notYetVisited.removeIf([&](const HVSolverNodePtr &candidate) { return candidate == node; });
    _visitedNodes[node->index()] += 1;
    const auto colony = this->colony();
    if (const auto delegate = colony ? colony->delegate() : nullptr)
        delegate->didAppendNode(node, self());
}

double HVSolverAnt::priorityFrom(const HVSolverNodePtr &from, const HVSolverNodePtr &to)
{
    const auto colony = this->colony();
    const auto delegate = colony ? colony->delegate() : nullptr;
    if (!HVEnsureNotNil(delegate))
        return 0;
    // An untouched step has pheromone 1.0 and so weighs exactly its priority; a priority of 0
    // rules the node out whatever the trail.
    return colony->pheromoneFrom(from, to) * delegate->priorityForAnt(self(), to);
}

std::shared_ptr<HVSolverAnt> HVSolverAnt::copy()
{
    auto ant = std::make_shared<HVSolverAnt>();
    // Read through the method, not the field: the copy has no colony and could not ask for the
    // value later.
    ant->_objectiveValue = objectiveValue();
    ant->_tour = _tour;
    ant->_state = _state;
    ant->_additionalProperties = _additionalProperties;
    return ant;
}

void HVSolverAnt::dispose()
{
    // reset() refills the not-yet-visited list while the colony lives and sets the state to idle,
    // so the clearing and the disposed state must follow it.
    reset();
    _colony.reset();
    _tour.clear();
    _notYetVisited.clear();
    _visitedNodes.clear();
    _state = HVSolverAntStateDisposed;
}
