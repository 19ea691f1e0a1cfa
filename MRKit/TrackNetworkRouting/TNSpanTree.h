#pragma once

#include "HVKeyHashing.h"

#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

class TNLocation;
class TNPathProfile;
class TNSequence;
class TrackNetworkModelManager;

// A shortest-path tree (Dijkstra's algorithm) over the stored track network: locations are its
// nodes, path profiles (one travel direction of a path) its edges, path distances its weights.
// Rooted at the start location, it stops growing once the end location is settled and never
// takes an edge beyond the optional maximum distance. It answers the shortest walk from the start
// to the end location, the locations on it where the network branches, and every profile it
// touched.
//
// Distances and predecessors are kept by the locations' hash keys. A build that stopped at the
// end location leaves provisional distances in the open set; asking for another end location
// already contained answers from them without a new build.
//
// Used on the queue of its model manager, which the profile queries require.
class TNSpanTree : public platform::Object
{
public:
    // The distance of a location the tree has not reached.
    static constexpr double UnreachedDistance = 9999999.999999;

    TNSpanTree();
    ~TNSpanTree() override;

    // A new tree over the manager; a missing manager is reported, and the tree made all the same.
    static std::shared_ptr<TNSpanTree> spanTreeWithModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager);

    // Plain stores: a caller that changes the start location or the cut-off calls reset itself.
    const std::shared_ptr<TrackNetworkModelManager> &modelManager() const { return _modelManager; }
    void setModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager) { _modelManager = modelManager; }
    const std::shared_ptr<TNLocation> &startLocation() const { return _startLocation; }
    void setStartLocation(const std::shared_ptr<TNLocation> &location) { _startLocation = location; }
    const std::shared_ptr<TNLocation> &endLocation() const { return _endLocation; }
    void setEndLocation(const std::shared_ptr<TNLocation> &location) { _endLocation = location; }
    // Metres from the start; 0 or less: no cut-off.
    double maxDistance() const { return _maxDistance; }
    void setMaxDistance(double metres) { _maxDistance = metres; }
    bool requiresUpdate() const { return _requiresUpdate; }

    // Forgets the tree; the next query builds it again.
    void reset();
    void updateTree();

    // From the start to the end location; null when they are the same location, or the end is
    // not reached.
    std::shared_ptr<TNSequence> shortestSequence();
    // The locations of the shortest walk (neither end) from which more than one profile leads on,
    // nearest to the start first; empty when none.
    QList<std::shared_ptr<TNLocation>> branchLocations();
    // Every profile ever taken as a predecessor or cut off at the maximum distance, oldest first;
    // empty when none.
    QList<std::shared_ptr<TNPathProfile>> allProfiles();
    // Whether a predecessor is stored for the location (never for the start); builds nothing.
    bool containsLocation(const std::shared_ptr<TNLocation> &location) const;
    // The stored distance, or UnreachedDistance; builds nothing.
    double shortestDistanceToLocation(const std::shared_ptr<TNLocation> &location) const;

    // ---- The steps of a build ----
    // Stores the distance and puts the location (back) into the open set.
    void setShortestDistanceFor(const std::shared_ptr<TNLocation> &location, double distance);
    // 0 for equal stored distances, 1 when the first is larger, -1 otherwise.
    int compareLocation(const std::shared_ptr<TNLocation> &location, const std::shared_ptr<TNLocation> &other) const;
    // Takes the nearest location out of the open set (of equally near ones, the one that entered
    // it first); null when it is empty.
    std::shared_ptr<TNLocation> extractMinimum();
    // The profiles that can be travelled away from the location, in the manager's order; with
    // ignoreSettled without those already settled.
    QList<std::shared_ptr<TNPathProfile>> profilesReachableFromLocation(const std::shared_ptr<TNLocation> &location,
                                                                       bool ignoreSettled);
    // Offers the far end of every reachable profile the distance through the settled location.
    void relaxNeighbors(const std::shared_ptr<TNLocation> &location);

    // Lets go of the tree, the manager and both locations.
    void dispose();

private:
    bool isSettled(const platform::Object *element) const { return _settledElements.contains(element); }
    void settle(const platform::ObjectPtr &element);
    bool checkStartAndManager();
    bool checkLocationsAndManager();

    std::shared_ptr<TrackNetworkModelManager> _modelManager;
    std::shared_ptr<TNLocation> _startLocation;
    std::shared_ptr<TNLocation> _endLocation;
    double _maxDistance = 0;
    bool _requiresUpdate = true;

    // Settled locations, and the profiles ever taken as a predecessor or cut off; by identity.
    QHash<const platform::Object *, platform::ObjectPtr> _settledElements;
    // The open set. The tree is described by a linear scan of it in the order locations entered
    // it, the first of the nearest winning; ordering it by (distance, entry) gives the same
    // answers without the scan, which made a build quadratic in the network's size.
    std::map<std::pair<double, std::uint64_t>, std::shared_ptr<TNLocation>> _unsettledLocations;
    QHash<const TNLocation *, std::pair<double, std::uint64_t>> _unsettledEntries;
    std::uint64_t _nextEntry = 0;
    QHash<QString, double> _shortestDistances;
    QHash<QString, std::shared_ptr<TNPathProfile>> _predecessorProfiles;
};
