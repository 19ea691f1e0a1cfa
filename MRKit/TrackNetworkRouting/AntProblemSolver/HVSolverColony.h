#pragma once

#include "HVSolverAnt.h"
#include "HVSolverDelegate.h"
#include "HVSolverMatrix.h"
#include "HVSolverNode.h"

#include "TBDispatchQueue.h"

#include "Platform/Foundation/Object.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <memory>

// The evaporation share per iteration, and the numerator of an ant's pheromone deposit.
extern const double kSolverDecayFactor;
// The pheromone of a pair with no stored value; stored values are always above it.
inline constexpr double kStartPheromon = 1.0;

// An ant-colony optimiser over the abstract graph of a delegate: ten ants walk tours from one
// start node for at most 500 iterations within a time budget; after each iteration the pheromone
// evaporates and the iteration's best ant, when it improves on the best so far, lays pheromone
// on its tour. The best ant found is handed to the delegate at the end.
//
// A solve runs synchronously on the calling queue, which must be the queue the colony (and its
// pheromone matrix) was made for. The budget is one span of time for the whole solve: it is
// checked inside every tour step, after every ant and after every iteration.
class HVSolverColony : public platform::Object
{
public:
    static constexpr int AntsPerColony = 10;
    static constexpr int MaximumIterations = 500;
    static constexpr qsizetype MaximumTourLength = 5000;
    static constexpr double DefaultMaximumCalculationTime = 30.0;

    // A colony without nodes, ants or matrix (plain init).
    HVSolverColony() = default;
    ~HVSolverColony() override;

    // Nodes and ants arrays, a pheromone matrix bound to the queue, ten ants and a 30 s budget.
    static std::shared_ptr<HVSolverColony> initOnDispatchQueue(const TBDispatchQueuePtr &dispatchQueue);
    static std::shared_ptr<HVSolverColony> initOnDispatchQueue(const TBDispatchQueuePtr &dispatchQueue,
                                                               const std::shared_ptr<HVSolverDelegate> &delegate);

    const QList<HVSolverNodePtr> &nodes() const { return _nodes; }
    void setNodes(const QList<HVSolverNodePtr> &nodes) { _nodes = nodes; }
    const QList<HVSolverAntPtr> &ants() const { return _ants; }
    const std::shared_ptr<HVSolverMatrix> &pheromone() const { return _pheromone; }
    const HVSolverNodePtr &startNode() const { return _startNode; }
    void setStartNode(const HVSolverNodePtr &node) { _startNode = node; }
    const std::shared_ptr<HVSolverDelegate> &delegate() const { return _delegate; }
    void setDelegate(const std::shared_ptr<HVSolverDelegate> &delegate) { _delegate = delegate; }
    double maximumCalculationTime() const { return _maximumCalculationTime; }
    void setMaximumCalculationTime(double seconds) { _maximumCalculationTime = seconds; }

    // Runs the whole optimisation from the node (see the class comment).
    void solveWithStartNode(const HVSolverNodePtr &aStartNode);

    // kStartPheromon for a pair without a stored value.
    double pheromoneFrom(const HVSolverNodePtr &from, const HVSolverNodePtr &to) const;
    void setPheromone(double value, const HVSolverNodePtr &from, const HVSolverNodePtr &to);
    void addPheromone(double amount, const HVSolverNodePtr &from, const HVSolverNodePtr &to);
    // Every stored value falls to 70 %; a value that would reach 1.0 or less is removed.
    void decayPheromone();
    // kSolverDecayFactor ÷ the ant's objective value on each step of its tour, read backwards.
    void layPheromoneForAnt(const HVSolverAntPtr &ant);
    void resetPheromone();

    // The solved ant with the highest objective value, the earlier one on a tie; null if none.
    HVSolverAntPtr bestAnt() const;
    HVSolverNodePtr nodeWithIndex(std::size_t index) const;
    // NO once the budget is spent; otherwise the delegate's answer.
    bool validateObjectiveReachableForAnt(const HVSolverAntPtr &ant);

    // Seconds since the solve began, on the process's clock.
    double elapsedTime() const;

    // "%f" of the best ant's objective value.
    QString description() const override;

    void dispose();

private:
    bool isOverBudget() const;

    QList<HVSolverNodePtr> _nodes;
    QList<HVSolverAntPtr> _ants;
    std::shared_ptr<HVSolverMatrix> _pheromone;
    HVSolverNodePtr _startNode;
    std::shared_ptr<HVSolverDelegate> _delegate;
    double _maximumCalculationTime = DefaultMaximumCalculationTime;
    // Monotonic seconds at the start of the solve.
    double _startTime = 0;
    bool _disposed = false;
};

using HVSolverColonyPtr = std::shared_ptr<HVSolverColony>;
