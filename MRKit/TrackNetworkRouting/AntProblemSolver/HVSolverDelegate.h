#pragma once

#include <QList>

#include <memory>

class HVSolverAnt;
class HVSolverColony;
class HVSolverNode;

// Everything of a problem that the ant colony solves: where an ant may go next and how much it
// likes each step, when a tour is acceptable, how good it is and when to stop. The colony calls
// it on the queue of its solve.
class HVSolverDelegate
{
public:
    virtual ~HVSolverDelegate() = default;

    // The candidates for the ant's next step; none ends its tour.
    virtual QList<std::shared_ptr<HVSolverNode>> reachableNodesForAnt(const std::shared_ptr<HVSolverAnt> &ant) = 0;
    // How attractive the candidate is; multiplied with the pheromone of the step.
    virtual double priorityForAnt(const std::shared_ptr<HVSolverAnt> &ant, const std::shared_ptr<HVSolverNode> &node) = 0;
    // Told after every node appended to a tour, the start node included.
    virtual void didAppendNode(const std::shared_ptr<HVSolverNode> &node, const std::shared_ptr<HVSolverAnt> &ant) = 0;
    // NO ends the ant's tour as failed.
    virtual bool validateObjectiveReachableForAnt(const std::shared_ptr<HVSolverAnt> &ant) = 0;
    // YES ends the ant's tour as solved; also decides whether an iteration's best ant counts.
    virtual bool validateObjectiveForAnt(const std::shared_ptr<HVSolverAnt> &ant) = 0;
    // The quality of a solved tour; higher is better.
    virtual double objectiveValueForAnt(const std::shared_ptr<HVSolverAnt> &ant) = 0;
    // YES stops the solve; the ant is the best so far, or null before there is one.
    virtual bool isSolvedWithAnt(const std::shared_ptr<HVSolverAnt> &ant) = 0;
    // Told once at the end of a solve with the best ant, when there is one.
    virtual void solverDidSolveWithAnt(const std::shared_ptr<HVSolverColony> &solver, const std::shared_ptr<HVSolverAnt> &ant) = 0;
};
