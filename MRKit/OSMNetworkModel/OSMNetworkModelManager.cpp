/*
 * Keeps nodes and ways as locations and paths of a track network store, with a cache of objects in
 * front of it. Work on the caches goes through the private dispatch queue, and work on stored
 * objects is nested inside it in the context's performBlockAndWait. Lookups try the cache and then
 * the store, the add methods fill both, and saveWithCompletion is the step that saves the context.
 * Stored identifiers carry a prefix and a type, while the caches use the bare OSM identifier. When
 * no model manager could be made, lookups find nothing new and adds do nothing.
 */
#include "OSMNetworkModelManager.h"

#include "OSMNode.h"
#include "OSMWay.h"
#include "TNLocation.h"
#include "TNModelDescription.h"
#include "TNPath.h"
#include "TrackNetworkModelManager.h"

#include "Bundle+MRKitAdditions.h"
#include "GeoLocationCoordinate2D.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QDir>
#include <QFileInfo>

#include <mutex>

namespace OSMNetworkModelManagerTypes {

// The middle part of stored identifiers, as in "osm/node/42". Changing either string would make
// objects already in a store impossible to find.
const QString NodeType = QStringLiteral("node");
const QString WayType = QStringLiteral("way");

} // namespace OSMNetworkModelManagerTypes


// Opens the store on the first call; threads that arrive meanwhile wait in call_once. The static
// pointer keeps the manager alive until the process exits.
const std::shared_ptr<OSMNetworkModelManager> &OSMNetworkModelManager::applicationModelManager()
{
    static std::once_flag once;
    static std::shared_ptr<OSMNetworkModelManager> manager;
    std::call_once(once, [] {
        const QString folder = MRKitAdditions::applicationSupportFolder(platform::Bundle::main());
        manager = std::make_shared<OSMNetworkModelManager>(
            QUrl::fromLocalFile(QDir(folder).filePath(StoreFileName)));
    });
    return manager;
}

OSMNetworkModelManager::OSMNetworkModelManager(const QUrl &storeURL)
    : _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMNetworkModelManager.private")))
{
    // Needs the dispatch queue from the initialiser list, because the new model manager is given
    // that queue and is set up on it.
    _trackNetworkModelManager = createTrackNetworkModelManagerWithStoreURL(storeURL);
}

OSMNetworkModelManager::~OSMNetworkModelManager()
{
    // The model manager and its context hold each other until the manager is disposed.
    if (_trackNetworkModelManager)
        onQueue([this] {
            // A pending save holds a shared reference, so destruction cannot begin before its
            // block has run.
            _trackNetworkModelManager->dispose();
            return true;
        });
}

std::shared_ptr<TrackNetworkModelManager> OSMNetworkModelManager::createTrackNetworkModelManagerWithStoreURL(const QUrl &storeURL)
{
    HVEnsure(!TrackNetworkModelManager::modelPath().isEmpty());
    const platform::ManagedObjectModelPtr managedObjectModel = TrackNetworkModelManager::managedObjectModel();
    // Returning null leaves the object usable but without a store; the methods below test for that
    // before they touch the context.
    if (!HVEnsureNotNil(managedObjectModel))
        return nullptr;
    auto coordinator = platform::PersistentStoreCoordinator::create(managedObjectModel);
    // The steps must be in place before the store is added, since adding it with the options below
    // is what may trigger a migration.
    coordinator->setMigrationSteps(TNModelDescription::migrationSteps());
    const QVariantMap options{{platform::PersistentStore::MigratePersistentStoresAutomaticallyOption, true},
                              {platform::PersistentStore::InferMappingModelAutomaticallyOption, true}};
    const QString path = storeURL.toLocalFile();
    // SQLite creates a missing file but not its folder. A URL that is not local gives an empty
    // path and skips this.
    if (!path.isEmpty())
        QDir().mkpath(QFileInfo(path).absolutePath());
    // A failure is logged and kept in _openingError, but the setup continues, so a non-null
    // manager does not prove that the store was opened.
    if (!coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, QString(), storeURL,
                                                 options, &_openingError))
        HVLogError(_openingError);

    // A context with a queue of its own must be used through its perform blocks, which is why the
    // methods below wrap their store access.
    auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::PrivateQueue);
    context->setPersistentStoreCoordinator(coordinator);
    if (!HVEnsureNotNil(_dispatchQueue))
        return nullptr;
    auto manager = std::make_shared<TrackNetworkModelManager>(_dispatchQueue);
    onQueue([&] {
        manager->setManagedObjectContext(context);
        return true;
    });
    // Without an undo manager the context records no undo steps for its changes.
    context->setUndoManager(nullptr);
    return manager;
}

// Repeated lookups return the same object as long as it stays in the cache. A cached node is
// returned even when there is no store.
OSMNodePtr OSMNetworkModelManager::nodeWithIdentifier(const QString &identifier)
{
    return onQueue([&]() -> OSMNodePtr {
        if (OSMNodePtr cached = _nodesCache.value(identifier))
            return cached;
        if (!_trackNetworkModelManager)
            return nullptr;
        OSMNodePtr node;
        // The node is built inside the block because the stored location belongs to the context's
        // queue. The call waits, so filling the local variable by reference is sound.
        _trackNetworkModelManager->managedObjectContext()->performBlockAndWait([&] {
            if (const auto location = _trackNetworkModelManager->locationWithIdentifier(
                    modelIdentifierForType(OSMNetworkModelManagerTypes::NodeType, identifier)))
                node = OSMNode::initWithModelLocation(location);
        });
        // A miss is not remembered, so the next lookup asks the store again.
        if (node)
            _nodesCache.insert(identifier, node);
        return node;
    });
}

// Works as nodeWithIdentifier does, with its own cache and the way type, so a node and a way may
// share the number 42 without clashing.
OSMWayPtr OSMNetworkModelManager::wayWithIdentifier(const QString &identifier)
{
    return onQueue([&]() -> OSMWayPtr {
        if (OSMWayPtr cached = _waysCache.value(identifier))
            return cached;
        if (!_trackNetworkModelManager)
            return nullptr;
        OSMWayPtr way;
        _trackNetworkModelManager->managedObjectContext()->performBlockAndWait([&] {
            if (const auto path = _trackNetworkModelManager->pathWithIdentifier(modelIdentifierForType(OSMNetworkModelManagerTypes::WayType, identifier)))
                way = OSMWay::initWithModelPath(path);
        });
        if (way)
            _waysCache.insert(identifier, way);
        return way;
    });
}

// Goes to the store for the whole list and does not consult the cache first; a location that
// yields no node is left out.
std::vector<OSMNodePtr> OSMNetworkModelManager::allNodes()
{
    return onQueue([&] {
        std::vector<OSMNodePtr> nodes;
        if (!_trackNetworkModelManager)
            return nodes;
        _trackNetworkModelManager->managedObjectContext()->performBlockAndWait([&] {
            for (const auto &location : _trackNetworkModelManager->allLocations())
                if (OSMNodePtr node = OSMNode::initWithModelLocation(location)) {
                    // Replaces what the cache held for this identifier, so later lookups return
                    // the object from this list. It has to precede the push, which moves the
                    // pointer away and leaves node null.
                    _nodesCache.insert(node->identifier(), node);
                    nodes.push_back(std::move(node));
                }
        });
        return nodes;
    });
}

std::vector<OSMWayPtr> OSMNetworkModelManager::allWays()
{
    return onQueue([&] {
        std::vector<OSMWayPtr> ways;
        if (!_trackNetworkModelManager)
            return ways;
        _trackNetworkModelManager->managedObjectContext()->performBlockAndWait([&] {
            for (const auto &path : _trackNetworkModelManager->allPaths())
                if (OSMWayPtr way = OSMWay::initWithModelPath(path)) {
                    // As in allNodes, the caching comes before the move. Should two paths carry
                    // one identifier, both are in the result and the later one stays in the cache.
                    _waysCache.insert(way->identifier(), way);
                    ways.push_back(std::move(way));
                }
        });
        return ways;
    });
}

// A null node is turned away, whereas the identifier, coordinate and duplicate checks report a
// broken precondition without a return of their own. An identifier is meant to be added once.
void OSMNetworkModelManager::addNode(const OSMNodePtr &node)
{
    if (!HVEnsureNotNil(node))
        return;
    HVEnsureNotNil(node->identifier());
    if (!GeoLocationCoordinate2DIsValid(node->coordinate()))
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for GeoLocationCoordinate2DIsValid(node.coordinate)");
    if (nodeWithIdentifier(node->identifier()))
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([self nodeWithIdentifier:node.identifier])");
    onQueue([&] {
        // Without a store the node is not cached either, so a lookup does not claim a node that
        // was never added.
        if (!_trackNetworkModelManager)
            return false;
        const auto context = _trackNetworkModelManager->managedObjectContext();
        context->performBlockAndWait([&] {
            // Copies the node into the new location on the context's queue. This method does not
            // save; that is left to saveWithCompletion.
            if (const auto location = _trackNetworkModelManager->addLocation())
                node->migrateToModelLocation(location);
        });
        // Caching the caller's own object means later lookups return that object and not a second
        // one built from the store.
        _nodesCache.insert(node->identifier(), node);
        return true;
    });
}

// Follows the same order as addNode: check, fill a new stored path, then cache the caller's
// object. There is no coordinate check here.
void OSMNetworkModelManager::addWay(const OSMWayPtr &way)
{
    if (!HVEnsureNotNil(way))
        return;
    HVEnsureNotNil(way->identifier());
    if (wayWithIdentifier(way->identifier()))
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !([self wayWithIdentifier:way.identifier])");
    onQueue([&] {
        if (!_trackNetworkModelManager)
            return false;
        _trackNetworkModelManager->managedObjectContext()->performBlockAndWait([&] {
            if (const auto path = _trackNetworkModelManager->addPath())
                way->migrateToModelPath(path);
        });
        _waysCache.insert(way->identifier(), way);
        return true;
    });
}

// Returns at once. As the queue is serial, additions made before this call are part of the save.
// The completion runs on that private queue, so long work in it holds up later lookups.
void OSMNetworkModelManager::saveWithCompletion(SaveCompletion completion)
{
    _dispatchQueue->asynchronouslyDispatchBlock([self = shared_from_this(), completion = std::move(completion)] {
        platform::Error error;
        // With no model manager there is nothing to save, and the error kept from opening is the
        // answer.
        if (!self->_trackNetworkModelManager) {
            error = self->_openingError;
        } else {
            const auto context = self->_trackNetworkModelManager->managedObjectContext();
            context->performBlockAndWait([&] { context->save(&error); });
        }
        if (completion)
            completion(error);
    });
}

// The overload chosen by the pointer's class supplies the type; null is reported and gives an
// empty string.
QString OSMNetworkModelManager::modelIdentifierForOSMObject(const OSMNode *node)
{
    if (!node) {
        hvdebug::fail(HV_CHECK_SITE(false), "unknown osm model class");
        return {};
    }
    return modelIdentifierForType(OSMNetworkModelManagerTypes::NodeType, node->identifier());
}

QString OSMNetworkModelManager::modelIdentifierForOSMObject(const OSMWay *way)
{
    if (!way) {
        hvdebug::fail(HV_CHECK_SITE(false), "unknown osm model class");
        return {};
    }
    return modelIdentifierForType(OSMNetworkModelManagerTypes::WayType, way->identifier());
}

// Builds "osm/way/42" from "way" and "42". Lookups and the public overloads share this one
// function, so they cannot disagree on the form.
QString OSMNetworkModelManager::modelIdentifierForType(const QString &type, const QString &osmIdentifier)
{
    return QStringList{QStringLiteral("osm"), type, osmIdentifier}.join(QLatin1Char('/'));
}

// Undoes the prefixing: "osm/way/42" and "osm/way/42/" both give "42", and a bare "42" stays as it
// is. The type is lost, so a node and a way of the same number give equal results.
QString OSMNetworkModelManager::osmIdentifierForModelIdentifier(const QString &modelIdentifier)
{
    // As a path's last component: trailing separators do not count.
    return modelIdentifier.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
}
