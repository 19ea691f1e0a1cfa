/*
 * Finds shortest paths through the track network from a start location with Dijkstra's algorithm,
 * where locations are nodes and path profiles are edges. updateTree() takes the nearest unsettled
 * location, settles it and offers its neighbours shorter distances, recording the profile that led
 * to each. The queries run it when an update is required and then walk those predecessor profiles
 * back from the end location. Settled locations and profiles share one map, and reset() clears all
 * of this search state together.
 */
#include "TNSpanTree.h"

#include "Set+HVKitAdditions.h"
#include "TNLocation.h"
#include "TNPath.h"
#include "TNPathProfile.h"
#include "TNSequence.h"
#include "TrackNetworkModelManager.h"

#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>

namespace TNSpanTreeFile {

const auto registration = platform::ClassRegistration<TNSpanTree, platform::Object>(QStringLiteral("TNSpanTree"));

// A missing profile, path or distance counts as length 0, so such an edge costs nothing to cross.
double pathDistance(const std::shared_ptr<TNPathProfile> &profile)
{
    const auto path = profile ? profile->path() : nullptr;
    return path ? path->distance().value_or(0) : 0;
}

} // namespace TNSpanTreeFile

TNSpanTree::TNSpanTree()
{
    reset();
}

TNSpanTree::~TNSpanTree()
{
    dispose();
}

// A null manager is reported, yet a tree is still returned; its queries then come back null or
// empty.
std::shared_ptr<TNSpanTree> TNSpanTree::spanTreeWithModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager)
{
    auto tree = std::make_shared<TNSpanTree>();
    HVEnsureNotNil(modelManager);
    tree->setModelManager(modelManager);
    return tree;
}

// Start, end and manager survive, so updateTree() can call this right before it seeds the search.
void TNSpanTree::reset()
{
    _settledElements.clear();
    _unsettledLocations.clear();
    _unsettledEntries.clear();
    _shortestDistances.clear();
    _predecessorProfiles.clear();
    _requiresUpdate = true;
}

// The map is keyed by address and also holds the object, which keeps it alive so that its address
// cannot be reused by another element during the search.
void TNSpanTree::settle(const platform::ObjectPtr &element)
{
    _settledElements.insert(element.get(), element);
}

bool TNSpanTree::checkStartAndManager()
{
    // Each missing value is reported; nothing meaningful can follow without them.
    const bool hasStart = hvdebug::checkNil(_startLocation, false, "self.startLocation", "", HV_CHECK_SITE(false));
    const bool hasManager = hvdebug::checkNil(_modelManager, false, "self.modelManager", "", HV_CHECK_SITE(false));
    return hasStart && hasManager;
}

bool TNSpanTree::checkLocationsAndManager()
{
    const bool hasStart = hvdebug::checkNil(_startLocation, false, "self.startLocation", "", HV_CHECK_SITE(false));
    const bool hasEnd = hvdebug::checkNil(_endLocation, false, "self.endLocation", "", HV_CHECK_SITE(false));
    const bool hasManager = hvdebug::checkNil(_modelManager, false, "self.modelManager", "", HV_CHECK_SITE(false));
    return hasStart && hasEnd && hasManager;
}

void TNSpanTree::setShortestDistanceFor(const std::shared_ptr<TNLocation> &location, double distance)
{
    if (!HVEnsureNotNil(location))
        return;
    // A location has at most one queue entry. The old one must go before the new one is added, or
    // the location would be extracted twice; its key is read through the iterator, so the queue is
    // erased first.
    if (const auto entry = _unsettledEntries.constFind(location.get()); entry != _unsettledEntries.cend()) {
        _unsettledLocations.erase(*entry);
        _unsettledEntries.erase(entry);
    }
    _shortestDistances.insert(location->hashKey(), distance);
    // The running number keeps keys unique and breaks ties by age: (120, 4) comes out before (120,
    // 7).
    const std::pair<double, std::uint64_t> entry{distance, _nextEntry++};
    _unsettledLocations.emplace(entry, location);
    _unsettledEntries.insert(location.get(), entry);
}

// Returns 1 when the first location is farther from the start. Two unreached locations compare as
// equal.
int TNSpanTree::compareLocation(const std::shared_ptr<TNLocation> &location, const std::shared_ptr<TNLocation> &other) const
{
    const double first = shortestDistanceToLocation(location);
    const double second = shortestDistanceToLocation(other);
    if (first == second)
        return 0;
    return first > second ? 1 : -1;
}

std::shared_ptr<TNLocation> TNSpanTree::extractMinimum()
{
    if (_unsettledLocations.empty())
        return nullptr;
    const auto first = _unsettledLocations.begin();
    std::shared_ptr<TNLocation> location = first->second;
    _unsettledEntries.remove(location.get());
    _unsettledLocations.erase(first);
    return location;
}

QList<std::shared_ptr<TNPathProfile>> TNSpanTree::profilesReachableFromLocation(const std::shared_ptr<TNLocation> &location,
                                                                               bool ignoreSettled)
{
    if (!_modelManager || !location)
        return {};
    QList<std::shared_ptr<TNPathProfile>> profiles = _modelManager->pathProfilesForLocation(location);
    if (ignoreSettled)
        profiles.removeIf([this](const std::shared_ptr<TNPathProfile> &profile) { return isSettled(profile.get()); });
    return profiles;
}

void TNSpanTree::relaxNeighbors(const std::shared_ptr<TNLocation> &location)
{
    const double distanceToLocation = shortestDistanceToLocation(location);
    for (const auto &profile : profilesReachableFromLocation(location, true)) {
        const std::shared_ptr<TNLocation> farEnd = profile->opositeNode(location);
        // With no negative path lengths a settled location already has its final distance, so it
        // needs no further offer.
        if (!farEnd || isSettled(farEnd.get()))
            continue;
        const double distance = distanceToLocation + TNSpanTreeFile::pathDistance(profile);
        // A limit of 0 means none. With a limit of 500, a location at 300 and a path of 250 give
        // 550 and are refused; a total of exactly 500 is allowed.
        if (_maxDistance > 0 && distance > _maxDistance) {
            // Never offered again.
            settle(profile);
            continue;
        }
        // If the far end stood at 900 and this way gives 550, the distance, queue place and
        // predecessor all change together; the walk back relies on predecessor and distance
        // describing the same path.
        if (shortestDistanceToLocation(farEnd) > distance) {
            setShortestDistanceFor(farEnd, distance);
            _predecessorProfiles.insert(farEnd->hashKey(), profile);
            settle(profile);
        }
    }
}

void TNSpanTree::updateTree()
{
    if (!checkStartAndManager())
        return;
    reset();
    setShortestDistanceFor(_startLocation, 0);
    while (const std::shared_ptr<TNLocation> location = extractMinimum()) {
        settle(location);
        relaxNeighbors(location);
        // The end's distance is final once it is extracted, so the search can stop. Without an end
        // location the loop runs until the queue is empty and covers everything within reach.
        if (location == _endLocation)
            break;
    }
    _requiresUpdate = false;
}

// With S, A, E the walk starts at E, collects A-E and then S-A, and the reversal puts them in
// travel order. An end that was never reached has no predecessor, so the result is null, as it is
// when start and end are the same.
std::shared_ptr<TNSequence> TNSpanTree::shortestSequence()
{
    if (!checkLocationsAndManager())
        return nullptr;
    if (_startLocation == _endLocation)
        return nullptr;
    if (_requiresUpdate)
        updateTree();

    QList<std::shared_ptr<TNPathProfile>> profiles;
    std::shared_ptr<TNLocation> current = _endLocation;
    // Each step leads to a location settled earlier, so the walk ends; the bound only guards it.
    for (qsizetype steps = 0; steps <= _predecessorProfiles.size(); ++steps) {
        const std::shared_ptr<TNPathProfile> profile = _predecessorProfiles.value(current->hashKey());
        if (!profile)
            break;
        profiles.append(profile);
        current = profile->opositeNode(current);
        if (!current || current == _startLocation)
            break;
    }
    if (profiles.isEmpty())
        return nullptr;
    std::reverse(profiles.begin(), profiles.end());
    auto resultSequence = TNSequence::sequenceWithStartNode(_startLocation, profiles);
    if (resultSequence->endNode() != _endLocation)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for resultSequence.endNode == self.endLocation");
    return resultSequence;
}

QList<std::shared_ptr<TNLocation>> TNSpanTree::branchLocations()
{
    if (!checkLocationsAndManager())
        return {};
    if (_requiresUpdate)
        updateTree();
    if (_startLocation == _endLocation)
        return {};

    QList<std::shared_ptr<TNLocation>> locations;
    std::shared_ptr<TNLocation> current = _endLocation;
    for (qsizetype steps = 0; steps <= _predecessorProfiles.size(); ++steps) {
        const std::shared_ptr<TNPathProfile> profile = _predecessorProfiles.value(current->hashKey());
        if (!profile)
            break;
        const std::shared_ptr<TNLocation> farEnd = profile->opositeNode(current);
        if (!farEnd || farEnd == _startLocation)
            break;
        // Settled profiles are counted too, because the ones on the path itself were settled while
        // the tree was built. The start and end locations are never added.
        if (profilesReachableFromLocation(farEnd, false).size() > 1)
            locations.append(farEnd);
        current = farEnd;
    }
    std::reverse(locations.begin(), locations.end());
    return locations;
}

// Needs no end location. The cast picks the profiles out of the mixed map, and sorting by creation
// date gives an order that does not depend on object addresses.
QList<std::shared_ptr<TNPathProfile>> TNSpanTree::allProfiles()
{
    if (!checkStartAndManager())
        return {};
    if (_requiresUpdate)
        updateTree();
    HVSet<std::shared_ptr<TNPathProfile>> profiles;
    for (const platform::ObjectPtr &element : std::as_const(_settledElements))
        if (auto profile = std::dynamic_pointer_cast<TNPathProfile>(element))
            profiles.insert(std::move(profile));
    return HVKitAdditions::allObjectsSortedByKeyPath(profiles, QStringLiteral("creationDate"), true);
}

// Answers from the last built tree without updating it. The start has no predecessor and is
// therefore not contained.
bool TNSpanTree::containsLocation(const std::shared_ptr<TNLocation> &location) const
{
    return location && _predecessorProfiles.contains(location->hashKey());
}

// relaxNeighbors() counts on the value for unknown locations being larger than real distances, so
// that a first offer is taken.
double TNSpanTree::shortestDistanceToLocation(const std::shared_ptr<TNLocation> &location) const
{
    return location ? _shortestDistances.value(location->hashKey(), UnreachedDistance) : UnreachedDistance;
}

// The destructor calls this as well, so it has to work on an object that was already disposed.
void TNSpanTree::dispose()
{
    reset();
    _modelManager.reset();
    _startLocation.reset();
    _endLocation.reset();
}
