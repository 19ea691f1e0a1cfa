#pragma once

#include "HVCacheTreeDelegate.h"
#include "HVDisposing.h"
#include "HVSolverDelegate.h"

#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

class HVSolverAnt;
class HVSolverColony;
class HVSolverNode;
class TBSerialDispatchQueue;
class TNLocation;
class TNPathProfile;
class TNRouteFinderRequest;
class TNSequence;
class TNSpanTree;
class TrackNetworkModelManager;

// Proposes a route of a wanted length over the user's stored track network, from a start to a
// target location (the start itself for a round trip), by stating the problem to the ant-colony
// solver: solver nodes stand for locations (type 0) and path profiles (type 1), ants wander from
// location to location, and an ant whose distance so far plus the shortest way back to the
// target would exceed the wanted length is led home along that way, which a span tree rooted at
// the target gives. Each ant keeps its route so far as a TNSequence under "sequence".
//
// A search reads the saved network through a clone of the model manager on a queue of its own,
// so the window stays responsive: the caller, on the manager's queue, waits running that queue's
// work but no user input, and gets back objects of its own context. The span tree, the solver
// nodes and their cache belong to the search's clone and go with it.
class TrackNetworkRouteFinder : public platform::Object,
                                public HVSolverDelegate,
                                public HVCacheTreeDelegate,
                                public HVDisposing
{
public:
    using UpdateBlock = std::function<void(const std::shared_ptr<HVSolverAnt> &)>;

    static constexpr qint64 LocationNodeType = 0;
    static constexpr qint64 PathProfileNodeType = 1;
    static inline const QString SequenceKey = QStringLiteral("sequence");

    TrackNetworkRouteFinder();
    ~TrackNetworkRouteFinder() override;

    static std::shared_ptr<TrackNetworkRouteFinder> routeFinderWithModelManager(
        const std::shared_ptr<TrackNetworkModelManager> &modelManager);

    const std::shared_ptr<TrackNetworkModelManager> &modelManager() const { return _modelManager; }
    void setModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager) { _modelManager = modelManager; }
    // The colony of the running search; null otherwise.
    const std::shared_ptr<HVSolverColony> &colony() const { return _colony; }
    // The request the delegate operations answer for: the running one (with the locations of the
    // search's context) or one set by the caller of those operations.
    const std::shared_ptr<TNRouteFinderRequest> &fetchRequest() const { return _fetchRequest; }
    void setFetchRequest(const std::shared_ptr<TNRouteFinderRequest> &request) { _fetchRequest = request; }

    // Runs one search and answers the best route found (in the context of the model manager), or
    // null. Called on the model manager's queue; the update block is called there with the best
    // ant so far while the search runs.
    std::shared_ptr<TNSequence> executeFetchRequest(const std::shared_ptr<TNRouteFinderRequest> &request,
                                                    const UpdateBlock &updateBlock);

    // The shortest walk from the request's end location to the location, or null.
    std::shared_ptr<TNSequence> shortestPathToNode(const std::shared_ptr<TNLocation> &node);
    // A new node with the next index.
    std::shared_ptr<HVSolverNode> makeSolverNode();
    // The cached node of a location or path profile, made the first time.
    std::shared_ptr<HVSolverNode> solverNodeForNextElement(const platform::ObjectPtr &element,
                                                           const std::shared_ptr<HVSolverAnt> &ant);
    std::shared_ptr<TNSequence> sequenceForAnt(const std::shared_ptr<HVSolverAnt> &ant) const;
    void setSequence(const std::shared_ptr<TNSequence> &sequence, const std::shared_ptr<HVSolverAnt> &ant);
    // Metres of the ant's sequence; 0 without one.
    double distanceForAnt(const std::shared_ptr<HVSolverAnt> &ant) const;
    // 1 − min(1, |wanted − distance| ÷ (wanted + accuracy)), at least 0.00001.
    double distanceObjectiveForAnt(const std::shared_ptr<HVSolverAnt> &ant);
    void logArrangedPathForAnt(const std::shared_ptr<HVSolverAnt> &ant);

    // ---- HVSolverDelegate ----
    QList<std::shared_ptr<HVSolverNode>> reachableNodesForAnt(const std::shared_ptr<HVSolverAnt> &ant) override;
    double priorityForAnt(const std::shared_ptr<HVSolverAnt> &ant, const std::shared_ptr<HVSolverNode> &node) override;
    void didAppendNode(const std::shared_ptr<HVSolverNode> &node, const std::shared_ptr<HVSolverAnt> &ant) override;
    bool validateObjectiveReachableForAnt(const std::shared_ptr<HVSolverAnt> &ant) override;
    bool validateObjectiveForAnt(const std::shared_ptr<HVSolverAnt> &ant) override;
    double objectiveValueForAnt(const std::shared_ptr<HVSolverAnt> &ant) override;
    bool isSolvedWithAnt(const std::shared_ptr<HVSolverAnt> &ant) override;
    void solverDidSolveWithAnt(const std::shared_ptr<HVSolverColony> &solver, const std::shared_ptr<HVSolverAnt> &ant) override;

    // ---- HVCacheTreeDelegate ----
    QString descriptionForKey(const QVariant &key) override;
    QString descriptionForValue(const QVariant &value) override;
    QString descriptionForSolverNode(const std::shared_ptr<HVSolverNode> &node) const;

    // ---- HVDisposing ----
    void flush() override {}
    void dispose() override;

private:
    std::shared_ptr<TrackNetworkRouteFinder> self();
    // The manager the delegate operations read through: the search's clone while one runs.
    const std::shared_ptr<TrackNetworkModelManager> &searchModelManager() const;
    std::shared_ptr<TBSerialDispatchQueue> searchQueue();
    // The solve itself, on the search's queue over its clone; answers the route in the clone's
    // context.
    std::shared_ptr<TNSequence> solveOnSearchQueue(const std::shared_ptr<TNRouteFinderRequest> &request);
    // A copy of the ant whose nodes and sequence are the model manager's own objects.
    std::shared_ptr<HVSolverAnt> antInModelContext(const std::shared_ptr<HVSolverAnt> &ant) const;
    void forgetSearchObjects();
    // What dispose lets go of.
    void releaseObjects();

    std::shared_ptr<TrackNetworkModelManager> _modelManager;
    std::shared_ptr<TrackNetworkModelManager> _searchModelManager;
    std::shared_ptr<TBSerialDispatchQueue> _searchQueue;
    std::shared_ptr<TNSpanTree> _spanTree;
    // The solver node of each location or profile, by identity (the element is held as well).
    QHash<const platform::Object *, std::pair<platform::ObjectPtr, std::shared_ptr<HVSolverNode>>> _nodesCache;
    std::size_t _nodeCount = 0;
    std::shared_ptr<HVSolverColony> _colony;
    UpdateBlock _updateHandler;
    std::shared_ptr<TNRouteFinderRequest> _fetchRequest;
    std::shared_ptr<TNSequence> _fetchResult;
    bool _fetching = false;
};
