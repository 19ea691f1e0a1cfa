/*
 * Sets up, clones, flushes and disposes of the model manager, caches locations by index cell,
 * looks up objects by identifier and announces route changes. Each manager works on one dispatch
 * queue, chosen at construction and asserted by checkQueue, while saving and removing duplicates
 * belong to the main thread. Changes in the context are gathered into a TrackNetworkModelChange
 * and posted on the main thread. A lookup by identifier can delete duplicates in the context and
 * then flush the caches, so it may change the network.
 */
#include "TrackNetworkModelManager.h"

#include "HVCollectionMatrix.h"
#include "HVKeyValueCollectionObserver.h"
#include "TNCollection.h"
#include "TNRoute.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUserDefaults.h"
#include "ManagedObjectContext+HVKitAdditions.h"
#include "NotificationCenter+TBDispatchExtensions.h"
#include "TBDispatchMainQueue.h"
#include "TBDispatchQueue.h"
#include "TNLocation.h"
#include "TNPath.h"
#include "TNModelDescription.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/SortDescriptor.h"

#include <QSet>

#include <mutex>

namespace TrackNetworkModelManagerFile {

const QString routeEntity = QStringLiteral("TNRoute");

// The save token's lock guards nothing; revoking only passes through it.
std::mutex &saveTokenLock()
{
    static std::mutex lock;
    return lock;
}

// Climbs from the object's entity through its superentities, so an object of a subentity counts as
// well. A null object starts the loop with no entity and gives false.
bool isEntityKind(const platform::ManagedObjectPtr &object, const QString &entityName)
{
    for (const platform::EntityDescription *entity = object ? object->entity() : nullptr; entity;
         entity = entity->superentity())
        if (entity->name() == entityName)
            return true;
    return false;
}

// A key absent from the notification gives an empty list, so callers need not test for it.
platform::ManagedObjectList objectsOf(const platform::Notification &notification, const QString &key)
{
    platform::ManagedObjectList objects;
    for (const auto &object : notification.userInfo.value(key).value<platform::ObjectList>())
        if (auto managed = std::dynamic_pointer_cast<platform::ManagedObject>(object))
            objects << managed;
    return objects;
}

// Matrix cells are non-negative: index coordinates move up by 2^31.
std::size_t cellIndex(std::int64_t index)
{
    // Index -1 becomes 2147483647, 0 becomes 2147483648, and -2^31 is the lowest that fits, at 0.
    // Adding, finding and removing must all go through this shift, or they would address different
    // cells.
    return std::size_t(index + (std::int64_t(1) << 31));
}

} // namespace TrackNetworkModelManagerFile

using namespace TrackNetworkModelManagerFile;

QString TrackNetworkModelManager::modelPath()
{
    return TNModelDescription::modelName();
}

platform::ManagedObjectModelPtr TrackNetworkModelManager::managedObjectModel()
{
    return TNModelDescription::model();
}

// Each constructor comes through here, but the defaults are registered once per process, however
// many managers are made and on whatever threads.
void TrackNetworkModelManager::initialize()
{
    static std::once_flag once;
    std::call_once(once, &TrackNetworkModelManager::registerDefaults);
}

void TrackNetworkModelManager::registerDefaults()
{
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    // A threshold the user kept from before this defaults version is dropped, once.
    if (!defaults->objectForKey(DefaultsVersionKey).isValid())
        defaults->removeObjectForKey(AscentThresholdKey);
    defaults->registerDefaults({{AscentThresholdKey, 12.0}});
    // Stored only when it is not there yet: a set marks the defaults for writing, and a launch
    // that changes nothing writes nothing before it quits.
    if (defaults->objectForKey(DefaultsVersionKey).toULongLong() != 1)
        defaults->setObject(QVariant::fromValue(quint64(1)), DefaultsVersionKey);
}

TrackNetworkModelManager::TrackNetworkModelManager()
    : _dispatchQueue(TBDispatchQueue::mainQueue())
{
    initialize();
}

// The delegated constructor has already put the main queue in place, so a null queue raises the
// assertion and leaves the manager on the main queue rather than without one.
TrackNetworkModelManager::TrackNetworkModelManager(std::shared_ptr<TBDispatchQueue> dispatchQueue)
    : TrackNetworkModelManager()
{
    if (HVEnsureNotNil(dispatchQueue))
        _dispatchQueue = std::move(dispatchQueue);
}

TrackNetworkModelManager::~TrackNetworkModelManager()
{
    // Disposing explicitly beforehand is allowed; the test keeps the work from running twice. The
    // qualified call names this class's own version, the one a destructor would reach anyway.
    if (!isDisposed())
        TrackNetworkModelManager::dispose();
}

void TrackNetworkModelManager::dispose()
{
    HVAbstractModelManager::dispose();
    revokeSaveToken();
    if (_routesObserver)
        _routesObserver->dispose();
    _routesObserver.reset();
    _cachedAllCollections.reset();
    _unassignedCollection.reset();
    _importCollection.reset();
    _flaggedCollection.reset();
    _updateRoutesForCollections.reset();
    _placedLocationsByTile.clear();
}

// Empties what can be built again on demand: cacheLocation creates a new matrix when it next needs
// one. It runs after duplicates are deleted so that no cache goes on handing out a deleted object.
void TrackNetworkModelManager::flush()
{
    HVAbstractModelManager::flush();
    _cachedAllCollections.reset();
    if (_cachedLocationsMatrix)
        _cachedLocationsMatrix->removeAllObjects();
    _cachedLocationsMatrix.reset();
    if (_cachedRegionsMatrix)
        _cachedRegionsMatrix->removeAllObjects();
    _cachedRegionsMatrix.reset();
}

void TrackNetworkModelManager::cacheLocation(const std::shared_ptr<TNLocation> &location)
{
    if (!HVEnsureNotNil(location))
        return;
    // The matrix is created with the first location, so null simply means that nothing has been
    // cached since the start or the last flush.
    if (!_cachedLocationsMatrix)
        _cachedLocationsMatrix = HVCollectionMatrix<platform::ManagedObjectPtr>::initOnDispatchQueue(_dispatchQueue);
    const GeoLocationIndexCoordinate index = location->indexCoordinate();
    _cachedLocationsMatrix->addObject(location, cellIndex(index.x), cellIndex(index.y));
    // Looks the location up again by its plain coordinate, which checks that its own index
    // coordinate and the one computed from the coordinate lead to the same cell.
    HVEnsureNotNil(cachedLocationAtCoordinate(location->coordinate()));
}

// Null says only that the cache has nothing in that cell; the store may still hold a location
// there. Coordinates that share an index cell get the same answer.
std::shared_ptr<TNLocation> TrackNetworkModelManager::cachedLocationAtCoordinate(CLLocationCoordinate2D coordinate) const
{
    if (!_cachedLocationsMatrix)
        return nullptr;
    const GeoLocationIndexCoordinate index = TNLocation::indexCoordinateForCoordinate(coordinate);
    const auto cell = _cachedLocationsMatrix->objectsAtRow(cellIndex(index.x), cellIndex(index.y));
    if (!cell || cell->empty())
        return nullptr;
    // A cell is meant to hold one location. More than one trips the assertion, and the first is
    // returned all the same.
    HVEnsureEqualInts(int(cell->size()), 1);
    return std::dynamic_pointer_cast<TNLocation>(*cell->begin());
}

// The cell is worked out from the location's present index coordinate, so this has to run before
// the location is moved or deleted; afterwards the old cell would not be found.
void TrackNetworkModelManager::uncacheLocation(const std::shared_ptr<TNLocation> &location)
{
    if (!_cachedLocationsMatrix || !location)
        return;
    const GeoLocationIndexCoordinate index = location->indexCoordinate();
    _cachedLocationsMatrix->removeObject(location, cellIndex(index.x), cellIndex(index.y));
}

// The new manager shares this one's queue, whereas clonedModelManagerOnDispatchQueue puts the copy
// on the queue it is given.
std::shared_ptr<HVAbstractModelManager> TrackNetworkModelManager::newModelManager() const
{
    return std::make_shared<TrackNetworkModelManager>(_dispatchQueue);
}

std::shared_ptr<TrackNetworkModelManager>
TrackNetworkModelManager::clonedModelManagerOnDispatchQueue(std::shared_ptr<TBDispatchQueue> queue) const
{
    if (!HVEnsureNotNil(queue))
        return nullptr;
    return std::static_pointer_cast<TrackNetworkModelManager>(
        cloneOnto(std::make_shared<TrackNetworkModelManager>(std::move(queue))));
}

void TrackNetworkModelManager::deliverContextChange(Block delivery)
{
    // The context's reports are read where the context lives: on the manager's queue.
    if (_dispatchQueue)
        _dispatchQueue->asynchronouslyDispatchBlock(std::move(delivery));
    else
        HVAbstractModelManager::deliverContextChange(std::move(delivery));
}

// A manager without a queue fails the check too. The methods here call it as an assertion and
// carry on whatever it returns.
bool TrackNetworkModelManager::checkQueue() const
{
    return HVEnsure(_dispatchQueue && _dispatchQueue->isCurrentDispatchQueue());
}

// Returns the verdict as well as asserting it, so that methods about to change the network can
// stop on false.
bool TrackNetworkModelManager::checkWritable() const
{
    return HVEnsure(!isReadOnly());
}

// Only routes are reported. Changes to other objects leave the change empty, and notifyChange
// drops it without posting.
void TrackNetworkModelManager::updateAfterManagedObjectContextObjectsDidChange(const platform::Notification &notification)
{
    HVAbstractModelManager::updateAfterManagedObjectContextObjectsDidChange(notification);
    auto change = std::make_shared<TrackNetworkModelChange>();
    for (const auto &object : objectsOf(notification, platform::ContextKeys::Deleted))
        if (isEntityKind(object, routeEntity))
            change->removedRoutes().insert(object);
    for (const auto &object : objectsOf(notification, platform::ContextKeys::Inserted)) {
        if (!isEntityKind(object, routeEntity))
            continue;
        HVEnsure(!object->isDeleted());
        change->addedRoutes().insert(object);
    }
    // The context can list a deleted route among the updated ones too; the test keeps it from
    // being announced as changed as well as removed.
    for (const auto &object : objectsOf(notification, platform::ContextKeys::Updated))
        if (!object->isDeleted() && isEntityKind(object, routeEntity))
            change->changedRoutes().insert(object);
    notifyChange(change);
}

void TrackNetworkModelManager::notifyChange(const std::shared_ptr<TrackNetworkModelChange> &change)
{
    if (!change || !change->hasChanges())
        return;
    // Off the main thread the block runs later, when the manager may be gone, so it holds the
    // manager weakly and then posts nothing. On the main thread it posts before notifyChange
    // returns.
    std::weak_ptr<platform::Object> weak = weak_from_this();
    auto post = [weak, change] {
        auto self = weak.lock();
        if (!self)
            return;
        platform::NotificationCenter::defaultCenter().post(TNModelDidChangeNotification, self.get(),
                                                            {{QStringLiteral("change"), platform::toVariant(change)}});
    };
    // Observers hear the network on the main queue, whatever queue the manager works on.
    if (platform::DispatchQueue::isMainThread())
        post();
    else
        platform::DispatchQueue::main()->async(std::move(post));
}

// Registered for this manager as the sender, so changes announced by other managers do not reach
// the block. It is bound to the main queue, where notifyChange posts.
std::shared_ptr<TBDispatchNotificationObserver> TrackNetworkModelManager::createObserverForModelDidChange(
    std::function<void(const std::shared_ptr<TrackNetworkModelChange> &)> block)
{
    HVEnsure(platform::DispatchQueue::isMainThread());
    return TBDispatchExtensions::addObserverForName(
        platform::NotificationCenter::defaultCenter(), TNModelDidChangeNotification, this, TBDispatchQueue::mainQueue(),
        TBDispatchKindDynamic, [block = std::move(block)](const platform::Notification &note) {
            block(platform::objectFromVariant<TrackNetworkModelChange>(note.userInfo.value(QStringLiteral("change"))));
        });
}

bool TrackNetworkModelManager::canSave() const
{
    return platform::DispatchQueue::isMainThread();
}

void TrackNetworkModelManager::revokeSaveToken()
{
    std::lock_guard guard(saveTokenLock());
}

bool TrackNetworkModelManager::save(platform::Error *error)
{
    checkQueue();
    // False here means that there was nothing to save: the error is left untouched, and the
    // main-thread assertion below is not reached.
    if (!managedObjectContext() || !managedObjectContext()->hasChanges())
        return false;
    HVEnsure(canSave());
    return HVAbstractModelManager::save(error);
}

bool TrackNetworkModelManager::hasObjectWithIdentifier(const QString &identifier, const QString &entityName) const
{
    checkQueue();
    if (!HVEnsureNotNil(identifier) || !HVEnsureNotNil(entityName) || !HVEnsureNotNil(managedObjectContext()))
        return false;
    // The stored hash narrows the search; the identifier itself decides, so two identifiers of
    // one hash are told apart.
    return HVKitAdditions::hasObjectWithIdentifier(*managedObjectContext(), identifier, entityName);
}

// On the main thread with a writable manager this can delete surplus paths and locations of the
// same identifier before it answers, so callers should not treat it as a plain read.
platform::ManagedObjectPtr TrackNetworkModelManager::objectWithIdentifier(const QString &identifier, const QString &entityName)
{
    checkQueue();
    if (!HVEnsureNotNil(identifier) || !HVEnsureNotNil(entityName) || !HVEnsureNotNil(managedObjectContext()))
        return nullptr;
    platform::ManagedObjectList found;
    managedObjectContext()->performBlockAndWait([&] {
        found = HVKitAdditions::dbg_objectsWithIdentifier(*managedObjectContext(), identifier, entityName);
    });
    if (found.isEmpty())
        return nullptr;
    // The identifier is compared once more, so an object found under a different identifier is not
    // returned.
    for (const auto &object : deleteModelItemsWithDuplicateIdentifiers(found))
        if (object->valueForKey(QStringLiteral("identifier")).toString() == identifier)
            return object;
    return nullptr;
}

platform::ManagedObjectList TrackNetworkModelManager::objectsWithIdentifierPrefix(const QString &prefix,
                                                                                  const QString &entityName) const
{
    checkQueue();
    if (!HVEnsureNotNil(prefix) || !HVEnsureNotNil(entityName) || !HVEnsureNotNil(managedObjectContext()))
        return {};
    platform::FetchRequest request(entityName);
    request.predicate = platform::Predicate::withFormat(QStringLiteral("%K BEGINSWITH %@"), {QStringLiteral("identifier"), prefix});
    request.sortDescriptors = {platform::SortDescriptor(QStringLiteral("identifier"))};
    platform::Error error;
    const auto objects = managedObjectContext()->fetchObjects(request, &error);
    if (error)
        return {};
    return objects;
}

// Keeps the first object of each identifier: from A, B, A, C it keeps A, B, C and tries to delete
// the second A. A duplicate that cannot be deleted is appended to the end, giving A, B, C, A. Off
// the main thread the list comes back unchanged.
platform::ManagedObjectList
TrackNetworkModelManager::deleteModelItemsWithDuplicateIdentifiers(const platform::ManagedObjectList &objects)
{
    if (!platform::DispatchQueue::isMainThread())
        return objects;
    platform::ManagedObjectList kept;
    platform::ManagedObjectList duplicates;
    QSet<QString> seen;
    for (const auto &object : objects) {
        const QString identifier = object->valueForKey(QStringLiteral("identifier")).toString();
        if (seen.contains(identifier)) {
            duplicates << object;
            continue;
        }
        seen.insert(identifier);
        kept << object;
    }
    // Duplicates stay while the network may not be changed: the clean-up waits for a writable manager.
    if (duplicates.isEmpty() || !checkWritable())
        return duplicates.isEmpty() ? kept : objects;
    qint64 deleted = 0;
    for (const auto &duplicate : std::as_const(duplicates)) {
        // Paths and locations are removed through their own delete methods instead of straight
        // from the context, so the steps that belong to their deletion run as well.
        if (auto path = std::dynamic_pointer_cast<TNPath>(duplicate)) {
            deletePath(path);
            ++deleted;
        } else if (auto location = std::dynamic_pointer_cast<TNLocation>(duplicate); location && canDeleteLocation(location)) {
            // A location that still ends paths is not thrown away under them.
            deleteLocation(location);
            ++deleted;
        } else {
            // Objects of other kinds, and locations that may not go, stay in the result, so the
            // caller still sees everything that exists.
            kept << duplicate;
        }
    }
    if (deleted > 0) {
        // Deleted in the context only: a query never saves, so it never writes someone's
        // unrelated edits; the next save of the owner writes the clean-up too.
        HVTrace(QStringLiteral("deleted: %1").arg(deleted));
        // Only needed when something was deleted, since the caches may still refer to it;
        // otherwise they stay filled.
        flush();
    }
    return kept;
}

