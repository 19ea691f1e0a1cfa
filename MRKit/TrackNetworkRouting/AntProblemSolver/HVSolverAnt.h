#pragma once

#include "HVSolverNode.h"

#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <memory>
#include <optional>

class HVSolverColony;

enum HVSolverAntState : std::size_t {
    HVSolverAntStateIdle = 0,
    HVSolverAntStateRunning = 1,
    HVSolverAntStateSolved = 2,
    // The tour ended without being solved.
    HVSolverAntStateFailed = 3,
    HVSolverAntStateDisposed = 4,
};

// One ant of a colony: walks a tour from the colony's start node, choosing each step by
// pheromone times the delegate's priority, until the delegate calls the tour solved or offers
// nothing more. Keeps per-ant values for the delegate.
//
// Used on the queue of its colony's solve. An ant knows its colony without keeping it: the
// colony owns its ants, and a copy (the best ant so far) has none.
class HVSolverAnt : public platform::Object
{
public:
    // The marker of an objective value not computed yet.
    static constexpr double UnsetObjectiveValue = -9999999.999999;

    HVSolverAnt() = default;
    ~HVSolverAnt() override;

    static std::shared_ptr<HVSolverAnt> antWithColony(const std::shared_ptr<HVSolverColony> &colony);

    // Switches every ant of the process between random draws and the reproducible sequence.
    static void setDeterministicMode(bool deterministic);
    // A number in [0, x): in deterministic mode a process-wide running value, raised by
    // 0.3141592653589793 at each draw and never reset, modulo x; otherwise a system random number.
    static double randomDouble(double x);

    std::size_t state() const { return _state; }
    void setState(std::size_t state) { _state = state; }
    std::shared_ptr<HVSolverColony> colony() const { return _colony.lock(); }
    void setColony(const std::shared_ptr<HVSolverColony> &colony) { _colony = colony; }
    const QList<HVSolverNodePtr> &tour() const { return _tour; }
    // Replaces the tour as it stands (nothing is told or counted), for a copy handed elsewhere.
    void setTour(const QList<HVSolverNodePtr> &tour) { _tour = tour; }
    const QList<HVSolverNodePtr> &notYetVisited() const { return _notYetVisited; }
    // The counted set of appended nodes: visits by node index, a node's identity.
    const QHash<std::size_t, qsizetype> &visitedNodes() const { return _visitedNodes; }
    // How often a node equal to the given one (same index) was appended.
    qsizetype countForVisitedNode(const HVSolverNodePtr &node) const;
    bool hasVisitedNode(const HVSolverNodePtr &node) const { return countForVisitedNode(node) > 0; }

    // The quality of the solved tour, asked of the colony's delegate on first read.
    double objectiveValue();

    // A nil value removes the key.
    void setAdditionalProperty(const QVariant &value, const QString &key);
    QVariant additionalPropertyForKey(const QString &key) const;

    // Back to idle: no objective, empty tour and visited set, the colony's nodes not yet visited,
    // no additional properties.
    void reset();
    // One tour (see the class comment); ends in state solved or failed.
    void run();
    // Adds the node to the tour and the visited set, drops it from the not-yet-visited list and
    // tells the delegate.
    void appendNode(const HVSolverNodePtr &node);
    // The pheromone of the step times the delegate's priority of the to-node.
    double priorityFrom(const HVSolverNodePtr &from, const HVSolverNodePtr &to);

    // A new ant without a colony with this one's objective value (computed first), tour, state
    // and additional properties; nothing visited or left to visit (copyWithZone:).
    std::shared_ptr<HVSolverAnt> copy();

    void dispose();

private:
    std::shared_ptr<HVSolverAnt> self();

    std::size_t _state = HVSolverAntStateIdle;
    double _objectiveValue = UnsetObjectiveValue;
    std::weak_ptr<HVSolverColony> _colony;
    QList<HVSolverNodePtr> _tour;
    QList<HVSolverNodePtr> _notYetVisited;
    QHash<std::size_t, qsizetype> _visitedNodes;
    std::optional<QHash<QString, QVariant>> _additionalProperties;
};

using HVSolverAntPtr = std::shared_ptr<HVSolverAnt>;
