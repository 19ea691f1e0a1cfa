/*
 * Finds a route of a wanted length between two saved locations by letting an ant colony solver
 * build tours and call back here for the choices. executeFetchRequest runs on the main thread: it
 * clones the model manager onto a private serial queue, starts the search there and turns the main
 * event loop until the search ends. A tour alternates location and profile nodes, and
 * didAppendNode keeps a matching sequence on the ant, from which the reachability, validation and
 * scoring callbacks read the length. A span tree rooted at the target gives the way home. The
 * winning sequence is translated to the caller's manager before the clone is disposed.
 */
#include "TrackNetworkRouteFinder.h"

#include "HVSolverAnt.h"
#include "HVSolverColony.h"
#include "HVSolverNode.h"
#include "TNLocation.h"
#include "TNPath.h"
#include "TNPathProfile.h"
#include "TNRouteFinderRequest.h"
#include "TNSequence.h"
#include "TNSpanTree.h"
#include "TrackNetworkModelManager.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "TBDispatchMainQueue.h"
#include "TBSerialDispatchQueue.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QEventLoop>

#include <atomic>
#include <cmath>

namespace TrackNetworkRouteFinderFile {

const auto registration =
    platform::ClassRegistration<TrackNetworkRouteFinder, platform::Object>(QStringLiteral("TrackNetworkRouteFinder"));

// A route scoring above this ends the search at once.
constexpr double SolvedObjective = 0.9;
// A tour that reaches the target scoring at least this is a solution.
constexpr double AcceptedObjective = 0.3;
// Past this many nodes a tour leaves a mark in the trace.
constexpr qsizetype LongTour = 500;

// Null for a missing node and also for a node whose context is something other than a location, so
// callers can use the result as a type test.
std::shared_ptr<TNLocation> locationOfNode(const std::shared_ptr<HVSolverNode> &node)
{
    return node ? std::dynamic_pointer_cast<TNLocation>(node->context()) : nullptr;
}

std::shared_ptr<TNPathProfile> profileOfNode(const std::shared_ptr<HVSolverNode> &node)
{
    return node ? std::dynamic_pointer_cast<TNPathProfile>(node->context()) : nullptr;
}

// A missing profile, path or stored distance counts as 0, so a sum over a tour skips it without
// failing.
double pathDistance(const std::shared_ptr<TNPathProfile> &profile)
{
    const auto path = profile ? profile->path() : nullptr;
    return path ? path->distance().value_or(0) : 0;
}

// Every step of every ant is validated; a line each would flood the log of a running search, so
// they are written in debug runs only, as the checks' reports are.
bool logsEverySearchStep()
{
    return platform::debugEnabled();
}

// A temporary ID marks an object that has not been saved yet; the cloned manager could not look it
// up by that ID.
bool isSavedObject(const std::shared_ptr<TNLocation> &location)
{
    const auto objectID = location ? location->objectID() : nullptr;
    return objectID && !objectID->isTemporaryID();
}

} // namespace TrackNetworkRouteFinderFile

TrackNetworkRouteFinder::TrackNetworkRouteFinder() = default;

// A running search holds a shared pointer to the finder, so this is not reached while the search
// queue still works with the members.
TrackNetworkRouteFinder::~TrackNetworkRouteFinder()
{
    if (!isDisposed())
        TrackNetworkRouteFinder::dispose();
}

std::shared_ptr<TrackNetworkRouteFinder> TrackNetworkRouteFinder::routeFinderWithModelManager(
    const std::shared_ptr<TrackNetworkModelManager> &modelManager)
{
    auto finder = std::make_shared<TrackNetworkRouteFinder>();
    finder->setModelManager(modelManager);
    return finder;
}

// Needs the finder to be owned by a shared_ptr, as the factory makes it; on a stack object
// shared_from_this throws.
std::shared_ptr<TrackNetworkRouteFinder> TrackNetworkRouteFinder::self()
{
    return std::static_pointer_cast<TrackNetworkRouteFinder>(shared_from_this());
}

// The clone while a search runs, the finder's own manager otherwise. Callbacks on the search queue
// go through this, so that they do not touch objects of the main thread's manager.
const std::shared_ptr<TrackNetworkModelManager> &TrackNetworkRouteFinder::searchModelManager() const
{
    return _searchModelManager ? _searchModelManager : _modelManager;
}

// Made on first use and kept for later searches. executeFetchRequest calls this on the main thread
// before it posts any work, so the creation does not race with the search.
std::shared_ptr<TBSerialDispatchQueue> TrackNetworkRouteFinder::searchQueue()
{
    if (!_searchQueue)
        _searchQueue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("TrackNetworkRouteFinder.private"));
    return _searchQueue;
}

// ---- The search ----

std::shared_ptr<TNSequence> TrackNetworkRouteFinder::executeFetchRequest(const std::shared_ptr<TNRouteFinderRequest> &request,
                                                                         const UpdateBlock &updateBlock)
{
    using namespace TrackNetworkRouteFinderFile;
    if (!hvdebug::checkNil(_modelManager, false, "self.modelManager", "", HV_CHECK_SITE(false))
        || !HVEnsureNotNil(request)
        || !hvdebug::checkNil(request->startLocation(), false, "request.startLocation", "", HV_CHECK_SITE(false)))
        return nullptr;
    if (!request->startLocation()->managedObjectContext()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [request.startLocation managedObjectContext]");
        return nullptr;
    }
    if (!hvdebug::checkNil(request->endLocation(), false, "request.endLocation", "", HV_CHECK_SITE(false)))
        return nullptr;
    if (!request->endLocation()->managedObjectContext()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [request.endLocation managedObjectContext]");
        return nullptr;
    }
    // The caller waits on the main thread, where the manager's objects live, turning its queue.
    const auto &managerQueue = _modelManager->dispatchQueue();
    // Both conditions matter: the manager's objects are read directly here, and the wait below
    // turns the main event loop, which progress calls from the search rely on.
    if (!managerQueue || !managerQueue->isCurrentDispatchQueue() || !TBDispatchQueue::mainQueue()->isCurrentDispatchQueue()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.modelManager.dispatchQueue.isCurrentDispatchQueue");
        return nullptr;
    }
    // The wait below runs other main queue work, which may call this method again. Such a nested
    // call is reported and gets null, since the cache, the tree and the request members serve one
    // search at a time.
    if (_fetching) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.fetchRequest == nil");
        return nullptr;
    }
    // The search reads the saved network: a location never saved is not there.
    if (!isSavedObject(request->startLocation()) || !isSavedObject(request->endLocation())) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for ![[request.startLocation objectID] isTemporaryID]");
        return nullptr;
    }

    _fetching = true;
    _fetchResult.reset();
    _updateHandler = updateBlock;
    // Work run while waiting may dispose the finder; the search goes on with what it began with.
    const auto manager = _modelManager;
    const auto queue = searchQueue();
    const auto search = manager->clonedModelManagerOnDispatchQueue(queue);
    _searchModelManager = search;
    // Only the IDs cross to the search queue, where the locations are looked up again in the
    // clone's context. The request is copied for the same reason: its locations are replaced
    // there, while the caller's request keeps its own.
    const platform::ManagedObjectIDPtr startID = request->startLocation()->objectID();
    const platform::ManagedObjectIDPtr endID = request->endLocation()->objectID();
    const auto searchRequest = request->copy();

    std::atomic<bool> done{false};
    std::shared_ptr<TNSequence> found;
    const auto me = self();
    // Captures the locals by reference, which holds only because this method does not return
    // before the block has finished: the synchronous dispatch to the same serial queue further
    // down waits for its last line too. The copy of me keeps the finder alive meanwhile.
    queue->asynchronouslyDispatchBlock([&, me] {
        platform::Error error;
        const auto context = search ? search->managedObjectContext() : nullptr;
        const auto start = context ? std::dynamic_pointer_cast<TNLocation>(context->existingObjectWithID(startID, &error)) : nullptr;
        const auto end = context ? std::dynamic_pointer_cast<TNLocation>(context->existingObjectWithID(endID, &error)) : nullptr;
        if (error)
            HVLogError(error);
        // If either location can't be found the search is skipped and found stays null; the flag
        // below is still set, or the main thread would wait for ever.
        if (start && end) {
            searchRequest->setStartLocation(start);
            searchRequest->setEndLocation(end);
            found = me->solveOnSearchQueue(searchRequest);
        }
        // Set before the wake-up is posted. The other way round, the main thread could handle the
        // wake-up, still read false and go back to sleep with nothing left to wake it. The release
        // store pairs with the acquire load in the wait, which makes found visible there.
        done.store(true, std::memory_order_release);
        // Wakes the waiting main thread.
        HVDispatchMain([] {});
    });
    // Work posted to the main queue goes on (the progress calls among it); user input waits.
    QEventLoop loop;
    while (!done.load(std::memory_order_acquire))
        loop.processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);

    // The search is over: its objects are read here while its queue is idle, then let go there.
    std::shared_ptr<TNSequence> result = found ? manager->localRegisteredSequenceForSequence(found) : nullptr;
    // Runs on the search queue, and waits for it, so that the clone's objects are dropped where
    // they were used. The result, the cached nodes and the tree go before the clone that they came
    // from is disposed.
    queue->synchronouslyDispatchBlock([&] {
        found.reset();
        forgetSearchObjects();
        if (search)
            search->dispose();
    });
    _searchModelManager.reset();
    _fetchRequest.reset();
    _updateHandler = nullptr;
    _fetchResult = result;
    _fetching = false;
    // A dispose during the wait only marked the finder and left its objects to the search; they
    // are released now that _fetching is false.
    if (isDisposed())
        releaseObjects();
    return result;
}

// Runs on the search queue with a request whose locations belong to the clone. The colony gets the
// finder as its delegate, so the callbacks below run from within solveWithStartNode, and
// solverDidSolveWithAnt leaves the answer in _fetchResult. Without that call the result is null.
std::shared_ptr<TNSequence> TrackNetworkRouteFinder::solveOnSearchQueue(const std::shared_ptr<TNRouteFinderRequest> &request)
{
    _fetchRequest = request;
    _fetchResult.reset();
    const auto colony = HVSolverColony::initOnDispatchQueue(_searchQueue, self());
    _colony = colony;
    // This node is not entered in the node cache, so a tour that returns to the start location
    // gets a second node with the same context. Locations are therefore to be compared through
    // their contexts, not through their nodes.
    const auto startNode = makeSolverNode();
    startNode->setContext(request->startLocation());
    startNode->setType(LocationNodeType);
    if (request->maximumFetchDuration() > 0)
        colony->setMaximumCalculationTime(request->maximumFetchDuration());
    colony->solveWithStartNode(startNode);
    _colony.reset();
    colony->dispose();
    // Empties the member while handing the sequence on, so the finder does not keep hold of an
    // object from the clone.
    return std::exchange(_fetchResult, nullptr);
}

void TrackNetworkRouteFinder::forgetSearchObjects()
{
    _nodesCache.clear();
    if (_spanTree)
        _spanTree->dispose();
    _spanTree.reset();
    _colony.reset();
}

// Runs on the main thread while the search queue waits. It changes the ant it is given, so the
// caller passes a snapshot and not the solver's own ant. If the finder was released there is no
// manager to translate to, and the ant comes back as it is.
std::shared_ptr<HVSolverAnt> TrackNetworkRouteFinder::antInModelContext(const std::shared_ptr<HVSolverAnt> &ant) const
{
    if (!ant || !_modelManager)
        return ant;
    QList<std::shared_ptr<HVSolverNode>> tour;
    for (const auto &node : ant->tour()) {
        // The node is copied before its context is replaced: the cache hands one node to many
        // tours, and changing it in place would put main thread objects into the running search.
        auto local = node->copy();
        local->setContext(_modelManager->localRegisteredObjectForObject(std::dynamic_pointer_cast<platform::ManagedObject>(node->context())));
        tour.append(local);
    }
    ant->setTour(tour);
    if (const auto sequence = sequenceForAnt(ant))
        ant->setAdditionalProperty(platform::toVariant(_modelManager->localRegisteredSequenceForSequence(sequence)), SequenceKey);
    return ant;
}

// The tree is rooted at the target and not at the node, so one tree can serve the ways home of
// many ants. The sequence thus runs from the target to the node, and a caller walking home has to
// reverse it. Null when the node is the target itself or lies beyond the cut-off.
std::shared_ptr<TNSequence> TrackNetworkRouteFinder::shortestPathToNode(const std::shared_ptr<TNLocation> &node)
{
    if (!HVEnsureNotNil(node))
        return nullptr;
    if (!hvdebug::checkNil(_fetchRequest, false, "self.fetchRequest", "", HV_CHECK_SITE(false)))
        return nullptr;
    const std::shared_ptr<TNLocation> &target = _fetchRequest->endLocation();
    // The greatest length a route may have. With 5000 wanted and an accuracy of 500 the tree stops
    // at 5500, since a longer way home could not be part of an accepted tour.
    const double cutOff = _fetchRequest->distance() + _fetchRequest->distanceAccuracy();
    if (!_spanTree) {
        _spanTree = TNSpanTree::spanTreeWithModelManager(searchModelManager());
        _spanTree->setStartLocation(target);
        _spanTree->setMaxDistance(cutOff);
    } else if (_spanTree->startLocation() != target || _spanTree->maxDistance() != cutOff
               || _spanTree->modelManager() != searchModelManager()) {
        // A tree of another target or cut-off would answer other ways home.
        _spanTree->setModelManager(searchModelManager());
        _spanTree->setStartLocation(target);
        _spanTree->setMaxDistance(cutOff);
        _spanTree->reset();
    }
    // A build stops once its end location is settled, so a node further out may be missing from
    // the tree. The reset makes shortestSequence build again with that node as the end; a node
    // already contained is answered without a build.
    if (!_spanTree->containsLocation(node))
        _spanTree->reset();
    _spanTree->setEndLocation(node);
    return _spanTree->shortestSequence();
}

std::shared_ptr<HVSolverNode> TrackNetworkRouteFinder::makeSolverNode()
{
    return std::make_shared<HVSolverNode>(_nodeCount++);
}

// Gives one node per element for the length of a search, so that asking an ant whether it has
// visited the node amounts to asking about the element.
std::shared_ptr<HVSolverNode> TrackNetworkRouteFinder::solverNodeForNextElement(const platform::ObjectPtr &element,
                                                                                const std::shared_ptr<HVSolverAnt> &)
{
    if (!HVEnsureNotNil(element))
        return nullptr;
    if (const auto cached = _nodesCache.constFind(element.get()); cached != _nodesCache.cend())
        return cached->second;
    auto node = makeSolverNode();
    node->setContext(element);
    node->setType(std::dynamic_pointer_cast<TNPathProfile>(element) ? PathProfileNodeType : LocationNodeType);
    // The key is a bare address, so the entry holds the element as well: were it freed, another
    // object could take its address and be given the wrong node.
    _nodesCache.insert(element.get(), {element, node});
    return node;
}

std::shared_ptr<TNSequence> TrackNetworkRouteFinder::sequenceForAnt(const std::shared_ptr<HVSolverAnt> &ant) const
{
    return ant ? platform::objectFromVariant<TNSequence>(ant->additionalPropertyForKey(SequenceKey)) : nullptr;
}

void TrackNetworkRouteFinder::setSequence(const std::shared_ptr<TNSequence> &sequence, const std::shared_ptr<HVSolverAnt> &ant)
{
    if (ant)
        ant->setAdditionalProperty(sequence ? platform::toVariant(sequence) : QVariant(), SequenceKey);
}

double TrackNetworkRouteFinder::distanceForAnt(const std::shared_ptr<HVSolverAnt> &ant) const
{
    const auto sequence = sequenceForAnt(ant);
    return sequence ? sequence->distance() : 0;
}

// Scores only the length, from 0.00001 to 1. With 5000 wanted and an accuracy of 500 the range is
// 5500: a tour of 4450 deviates by 550 / 5500 = 0.1 and scores 0.9, an exact one scores 1. The
// lower bound keeps the score above 0, which objectiveValueForAnt checks for.
double TrackNetworkRouteFinder::distanceObjectiveForAnt(const std::shared_ptr<HVSolverAnt> &ant)
{
    const double distance = distanceForAnt(ant);
    const double wanted = _fetchRequest ? _fetchRequest->distance() : 0;
    const double accuracy = _fetchRequest ? _fetchRequest->distanceAccuracy() : 0;
    const double range = wanted + accuracy;
    // Without a wanted length nothing is near it.
    const double deviation = range > 0 ? std::fabs(wanted - distance) / range : 1.0;
    const double result = std::max(1.0 - std::min(1.0, deviation), 0.00001);
    if (TrackNetworkRouteFinderFile::logsEverySearchStep())
        HVTrace(QString::asprintf("%s: %.3f", "result", result));
    return result;
}

void TrackNetworkRouteFinder::logArrangedPathForAnt(const std::shared_ptr<HVSolverAnt> &ant)
{
    using namespace TrackNetworkRouteFinderFile;
    if (!ant || !logsEverySearchStep())
        return;
    double distance = 0;
    QString path;
    for (const auto &node : ant->tour()) {
        if (const auto profile = profileOfNode(node)) {
            distance += pathDistance(profile);
            const auto owner = profile->path();
            path += QStringLiteral(" %1 ").arg(owner ? owner->identifier() : QStringLiteral("(null)"));
        } else if (const auto location = locationOfNode(node)) {
            path += location->identifier();
        }
    }
    platform::systemLog(QString::asprintf("<%p> distance: %.0f, path: ", static_cast<void *>(ant.get()), distance) + path);
}

// ---- HVSolverDelegate ----

QList<std::shared_ptr<HVSolverNode>> TrackNetworkRouteFinder::reachableNodesForAnt(const std::shared_ptr<HVSolverAnt> &ant)
{
    using namespace TrackNetworkRouteFinderFile;
    if (!HVEnsureNotNil(ant) || ant->tour().isEmpty() || !_fetchRequest)
        return {};
    const QList<std::shared_ptr<HVSolverNode>> &tour = ant->tour();
    const std::shared_ptr<HVSolverNode> last = tour.last();

    // Here the tour ends in a profile, and the node before it is the location it was entered from.
    // opositeNode needs that location to tell which end lies ahead, hence the demand for at least
    // two nodes.
    if (last->type() == PathProfileNodeType) {
        // A profile leads on to its far end only, visited or not.
        if (!hvdebug::compareIntegers(tour.size(), 1, std::greater<long long>(), "[ant.tour count]", ">", "1",
                                      HV_CHECK_SITE(false)))
            return {};
        const auto from = locationOfNode(tour.at(tour.size() - 2));
        const auto profile = profileOfNode(last);
        const auto farEnd = profile ? profile->opositeNode(from) : nullptr;
        if (!HVEnsureNotNil(farEnd))
            return {};
        return {solverNodeForNextElement(farEnd, ant)};
    }
    if (last->type() != LocationNodeType)
        return {};

    const auto location = locationOfNode(last);
    const auto &manager = searchModelManager();
    if (!HVEnsureNotNil(location) || !HVEnsureNotNil(manager))
        return {};
    QList<std::shared_ptr<HVSolverNode>> candidates;
    for (const auto &profile : manager->pathProfilesForLocation(location)) {
        const auto node = solverNodeForNextElement(profile, ant);
        // Visited profiles are left out, so an ant does not choose the same one twice. The way
        // home below is appended without this test and may repeat profiles.
        if (node && !ant->hasVisitedNode(node))
            candidates.append(node);
    }

    // The way home.
    if (tour.size() > LongTour && logsEverySearchStep())
        HVTrace(QString());
    const auto sequence = sequenceForAnt(ant);
    if (!sequence)
        return candidates;
    const double distance = sequence->distance();
    const auto endNode = sequence->endNode();
    const auto wayHome = endNode ? shortestPathToNode(endNode) : nullptr;
    const double minDistance = distance + (wayHome ? wayHome->distance() : 0);
    const double wanted = _fetchRequest->distance();
    const double accuracy = _fetchRequest->distanceAccuracy();
    // Ends the tour without a solution when even the shortest way home makes it too long: with
    // 5000 wanted and an accuracy of 500, 4000 walked plus 2200 home is 6200, above 5500. A
    // missing way home also ends it, unless the walk is back at its start; in a round trip that is
    // the target itself, from which the ant may go on.
    if (distance > 0 && (minDistance > wanted + accuracy || (sequence->startNode() != endNode && !wayHome)))
        return {};
    // The tour now fits only if it goes straight home: 3000 walked plus 2200 home is 5200, above
    // the wanted 5000 but within 5500. At 4000 in total it would still be free to wander and get
    // the candidates instead.
    if (wayHome && minDistance > wanted) {
        std::shared_ptr<TNLocation> current = endNode;
        const auto reversed = wayHome->sequenceReversed();
        for (const auto &profile : reversed->pathProfiles()) {
            // Appends each profile and then its far end, keeping the alternation that the next
            // call and the validation expect. current must follow along, as each far end is found
            // from the location before it.
            ant->appendNode(solverNodeForNextElement(profile, ant));
            current = profile->opositeNode(current);
            if (!HVEnsureNotNil(current))
                break;
            ant->appendNode(solverNodeForNextElement(current, ant));
        }
        // The sequence is read again because didAppendNode stores a new one on the ant for each
        // profile; the one fetched above still ends where the way home began.
        const auto newSequence = sequenceForAnt(ant);
        if (!newSequence || !(std::fabs(minDistance - newSequence->distance()) < 0.1))
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for fabs(minDistance - newSequence.distance) < 0.1");
        // The empty list returned next is the same as for a failed tour; the state is what tells
        // the two apart.
        ant->setState(HVSolverAntStateSolved);
        logArrangedPathForAnt(ant);
        return {};
    }
    return candidates;
}

// The weight for choosing a node: 1 for a location, 0 for a profile already visited. Other
// profiles get 1 plus their share of the visits at this location, so 3 of 4 visits give about
// 1.75, or 0.175 when the profile leads to a dead end.
double TrackNetworkRouteFinder::priorityForAnt(const std::shared_ptr<HVSolverAnt> &ant, const std::shared_ptr<HVSolverNode> &node)
{
    using namespace TrackNetworkRouteFinderFile;
    if (!node || node->type() != PathProfileNodeType)
        return 1.0;
    if (!ant || ant->hasVisitedNode(node))
        return 0;
    const auto location = ant->tour().isEmpty() ? nullptr : locationOfNode(ant->tour().last());
    const auto profile = profileOfNode(node);
    const auto &manager = searchModelManager();
    if (!HVEnsureNotNil(location) || !HVEnsureNotNil(profile) || !HVEnsureNotNil(manager))
        return 0;
    const auto farEnd = profile->opositeNode(location);
    // A dead end is worth a tenth.
    const double base = farEnd && farEnd->objectsForKey(QStringLiteral("paths")).size() == 1 ? 0.1 : 1.0;
    // Starts slightly above 0 so that a location whose profiles have no visits yet does not divide
    // 0 by 0; each of them then weighs the same, apart from dead ends.
    double allVisits = 0.00001;
    for (const auto &each : manager->pathProfilesForLocation(location))
        allVisits += double(each->visits());
    return base * (1.0 + double(profile->visits()) / allVisits);
}

// The first node of a tour must be a location, as it becomes the start of the sequence. After that
// only profiles extend it; a location node adds nothing, because the profile before it already
// brought its length and far end.
void TrackNetworkRouteFinder::didAppendNode(const std::shared_ptr<HVSolverNode> &node, const std::shared_ptr<HVSolverAnt> &ant)
{
    using namespace TrackNetworkRouteFinderFile;
    if (!HVEnsureNotNil(node) || !HVEnsureNotNil(ant))
        return;
    const auto sequence = sequenceForAnt(ant);
    if (!sequence) {
        setSequence(TNSequence::sequenceWithStartNode(locationOfNode(node)), ant);
        return;
    }
    if (node->type() != LocationNodeType)
        setSequence(sequence->sequenceByAppendingPathProfile(profileOfNode(node)), ant);
}

// Gives up no tour; those that have become too long are ended in reachableNodesForAnt, which
// returns no nodes for them.
bool TrackNetworkRouteFinder::validateObjectiveReachableForAnt(const std::shared_ptr<HVSolverAnt> &)
{
    return true;
}

bool TrackNetworkRouteFinder::validateObjectiveForAnt(const std::shared_ptr<HVSolverAnt> &ant)
{
    using namespace TrackNetworkRouteFinderFile;
    if (!ant || ant->tour().isEmpty() || ant->tour().last()->type() == PathProfileNodeType)
        return false;
    logArrangedPathForAnt(ant);
    // Locations are compared by identity, which works because the request's end location was
    // replaced by the clone's object before the search. The length test is wide: with 5000 wanted
    // and an accuracy of 500, a score of 0.3 allows a deviation of 3850.
    return _fetchRequest && locationOfNode(ant->tour().last()) == _fetchRequest->endLocation()
           && distanceObjectiveForAnt(ant) >= AcceptedObjective;
}

// Starts from the length score and multiplies it down for repeated profiles. The factor applies at
// each occurrence after the first position: in a sequence of 10, a profile counted twice, at
// positions 3 and 7, gives 0.8 * 0.8 = 0.64.
double TrackNetworkRouteFinder::objectiveValueForAnt(const std::shared_ptr<HVSolverAnt> &ant)
{
    double result = distanceObjectiveForAnt(ant);
    const auto sequence = sequenceForAnt(ant);
    if (sequence && sequence->count() > 0) {
        const QList<std::shared_ptr<TNPathProfile>> &profiles = sequence->pathProfiles();
        const qsizetype n = profiles.size();
        // The first profile is never weighed: a route may leave by the way it comes back.
        for (qsizetype i = 1; i < n; ++i) {
            const qsizetype k = sequence->countOfPathProfile(profiles.at(i));
            if (k < 2)
                continue;
            result *= std::max(double(n - k) / double(n), 0.1);
            if (i >= 2) {
                // Only reached for a repeated profile. Finding its path two places back as well
                // means the walk went to and fro on it, which costs another factor of 0.1.
                const auto path = profiles.at(i)->path();
                if (path && path == profiles.at(i - 2)->path())
                    result *= 0.1;
            }
        }
    }
    // Both checks are written as negations so that a NaN, for which every comparison is false, is
    // reported too.
    if (!(result <= 1.0))
        hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("%1 <= %2 (%3 <= %4)")
                                                .arg(QStringLiteral("result"), QStringLiteral("1.0"))
                                                .arg(static_cast<long>(result))
                                                .arg(1L));
    if (!(result > 0))
        hvdebug::fail(HV_CHECK_SITE(false), hvdebug::comparisonText("result", ">", ".0", static_cast<long long>(result), 0));
    return result;
}

// True ends the search at once. Otherwise the ant is passed to the update handler, if there is
// one, and the search goes on.
bool TrackNetworkRouteFinder::isSolvedWithAnt(const std::shared_ptr<HVSolverAnt> &ant)
{
    if (ant && ant->objectiveValue() > TrackNetworkRouteFinderFile::SolvedObjective)
        return true;
    if (!_updateHandler)
        return false;
    // A copy, since a block that is only posted to the main queue may run after _updateHandler has
    // been cleared.
    const UpdateBlock handler = _updateHandler;
    if (_searchModelManager && _searchModelManager != _modelManager) {
        // The search's objects are the clone's: the main thread takes them over while the search
        // waits for it, and hands its own to the handler.
        const auto snapshot = ant ? ant->copy() : nullptr;
        // Blocks the search queue until the main thread has run the handler. That works because
        // the main thread is turning its event loop in executeFetchRequest; were it blocked on
        // this queue instead, each would wait for the other.
        TBDispatchQueue::mainQueue()->synchronouslyDispatchBlock([&] { handler(antInModelContext(snapshot)); });
    } else {
        HVDispatchMain([handler, ant] { handler(ant); });
    }
    return false;
}

void TrackNetworkRouteFinder::solverDidSolveWithAnt(const std::shared_ptr<HVSolverColony> &, const std::shared_ptr<HVSolverAnt> &ant)
{
    // Still the clone's sequence; solveOnSearchQueue picks it up, and executeFetchRequest
    // translates it for the caller.
    _fetchResult = sequenceForAnt(ant);
}

// ---- HVCacheTreeDelegate ----

QString TrackNetworkRouteFinder::descriptionForKey(const QVariant &key)
{
    const platform::ObjectPtr object = platform::objectFromVariant(key);
    // The cache is keyed by locations and profiles, with solver nodes as values, so a node
    // arriving as a key is reported as misuse.
    if (std::dynamic_pointer_cast<HVSolverNode>(object)) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for ![key isKindOfClass:[HVSolverNode class]]");
        return QString();
    }
    if (const auto location = std::dynamic_pointer_cast<TNLocation>(object))
        return location->identifier();
    if (const auto profile = std::dynamic_pointer_cast<TNPathProfile>(object))
        return profile->identifier();
    return QString();
}

QString TrackNetworkRouteFinder::descriptionForValue(const QVariant &value)
{
    if (const auto node = platform::objectFromVariant<HVSolverNode>(value))
        return descriptionForSolverNode(node);
    return QString();
}

QString TrackNetworkRouteFinder::descriptionForSolverNode(const std::shared_ptr<HVSolverNode> &node) const
{
    if (!HVEnsureNotNil(node))
        return QString();
    const auto context = std::dynamic_pointer_cast<HVAbstractManagedObject>(node->context());
    if (!hvdebug::checkNil(node->context(), false, "node.context", "", HV_CHECK_SITE(false)))
        return QString();
    return QStringLiteral("<%1 %2> idx: %3 context: %4")
        .arg(node->className(), QString::asprintf("%p", static_cast<void *>(node.get())))
        .arg(node->index())
        .arg(context ? context->identifier() : QStringLiteral("(null)"));
}

// ---- HVDisposing ----

void TrackNetworkRouteFinder::dispose()
{
    // The state is set even while a search runs: executeFetchRequest reads it at its end to decide
    // whether the release is still to be done.
    _disposingState = HVDisposingStateDisposed;
    _HVDisposingDisposeControllerHandler(this);
    // A running search uses these on its own queue; it lets go of them when it ends.
    if (!_fetching)
        releaseObjects();
}

// Called from dispose when no search runs, or else from executeFetchRequest once the search has
// ended. With the manager gone, a later fetch fails its first check and returns null.
void TrackNetworkRouteFinder::releaseObjects()
{
    _updateHandler = nullptr;
    _colony.reset();
    _modelManager.reset();
    _fetchRequest.reset();
    _nodesCache.clear();
    if (_spanTree)
        _spanTree->reset();
}
