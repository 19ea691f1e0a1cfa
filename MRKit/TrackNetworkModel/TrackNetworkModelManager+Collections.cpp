// Collections of routes: the cached list, the system collections, and the update of every
// collection after a route changed, gathered per change report.

#include "TrackNetworkModelManager.h"

#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "TNCollection.h"
#include "TNRoute.h"

#include "Platform/Store/ManagedObjectContext.h"

#include <QScopeGuard>

namespace TrackNetworkModelManagerCollectionsFile {

const QString CollectionEntity = QStringLiteral("TNCollection");
const QString RouteCollectionsRelationship = QStringLiteral("collections");

// The fixed traits of a system collection. It holds the key of the title, not the text, because
// systemCollection() localizes it whenever it runs.
struct SystemCollection
{
    QString identifier;
    QString titleKey;
    bool dynamic;
};

// Any identifier besides the first three gets the region's traits, so a further system collection
// needs a branch of its own here and, if its members follow a rule, in systemPredicate().
SystemCollection systemCollectionFor(const QString &identifier)
{
    if (identifier == TrackNetworkModelManager::UnassignedCollectionIdentifier)
        return {identifier, QStringLiteral("void.unassigned"), true};
    if (identifier == TrackNetworkModelManager::ImportCollectionIdentifier)
        return {identifier, QStringLiteral("imported"), false};
    if (identifier == TrackNetworkModelManager::FlaggedCollectionIdentifier)
        return {identifier, QStringLiteral("flagged"), true};
    return {identifier, QStringLiteral("region"), false};
}

// The predicate the manager gives a system collection that has none (it is never stored).
platform::PredicatePtr systemPredicate(const TNCollection &collection)
{
    const QString identifier = collection.identifier();
    // The second half of the format keeps membership stable. A route in no collection has count 0
    // and matches; once it is in this collection its count is 1 and it still matches; when another
    // collection takes it too, the count is 2 and it no longer does.
    if (identifier == TrackNetworkModelManager::UnassignedCollectionIdentifier)
        return platform::Predicate::withFormat(
            QStringLiteral("collections.@count == 0 OR (collections.@count == 1 AND ANY collections.identifier == %@)"),
            {identifier});
    if (identifier == TrackNetworkModelManager::FlaggedCollectionIdentifier)
        return platform::Predicate::withFormat(QStringLiteral("flagged == %@"), {QVariant(true)});
    // The import and region collections have no rule over a route's properties; their predicate
    // asks for containment in the collection itself.
    return collection.createContainedInCollectionPredicate();
}

} // namespace TrackNetworkModelManagerCollectionsFile

using namespace TrackNetworkModelManagerCollectionsFile;

QList<std::shared_ptr<TNCollection>> TrackNetworkModelManager::allCollections()
{
    if (_cachedAllCollections)
        return *_cachedAllCollections;
    QList<std::shared_ptr<TNCollection>> collections;
    for (const auto &object : allObjectsForEntity(CollectionEntity))
        if (auto collection = std::dynamic_pointer_cast<TNCollection>(object))
            collections << collection;
    // Stored before the system collections are set up, so that a nested call finds a list instead
    // of fetching again. addCollection() drops it when one has to be made.
    _cachedAllCollections = collections;
    ensureSystemCollections();
    // Creating a system collection dropped the list: fetch it again with them.
    if (!_cachedAllCollections) {
        collections.clear();
        for (const auto &object : allObjectsForEntity(CollectionEntity))
            if (auto collection = std::dynamic_pointer_cast<TNCollection>(object))
                collections << collection;
        _cachedAllCollections = collections;
    }
    return *_cachedAllCollections;
}

// Adding and deleting a collection both come through here. Lists handed out earlier are copies and
// keep their content.
void TrackNetworkModelManager::resetCachedAllCollections()
{
    _cachedAllCollections.reset();
}

qint64 TrackNetworkModelManager::countOfCollections()
{
    checkQueue();
    // Without this the number would depend on whether someone had asked for the system collections
    // before.
    ensureSystemCollections();
    return qint64(countObjectsForEntity(CollectionEntity));
}

// Answers the first match, or null. It goes through allCollections() and may therefore create the
// system collections on the way.
std::shared_ptr<TNCollection> TrackNetworkModelManager::collectionWithIdentifier(const QString &identifier)
{
    for (const auto &collection : allCollections())
        if (collection->identifier() == identifier)
            return collection;
    return nullptr;
}

// Reads the store on each call and sets nothing up. The three system collections kept in members
// are searched this way, because collectionWithIdentifier() would lead through
// ensureSystemCollections() back into the set-up still running.
std::shared_ptr<TNCollection> TrackNetworkModelManager::uncachedCollectionWithIdentifier(const QString &identifier)
{
    for (const auto &object : allObjectsForEntity(CollectionEntity)) {
        auto collection = std::dynamic_pointer_cast<TNCollection>(object);
        if (collection && collection->identifier() == identifier)
            return collection;
    }
    return nullptr;
}

void TrackNetworkModelManager::ensureSystemCollections()
{
    // Only the call that found no route list may fill and drop it; a nested call works with the
    // list already there. When all three members are set, no routes are read.
    const bool outermost = !_routesForSystemCollections;
    if (outermost && (!_unassignedCollection || !_importCollection || !_flaggedCollection)) {
        _routesForSystemCollections = allRoutes();
        // Finding their members asks every route for its collections: those are read in a few
        // queries here rather than one per route.
        if (const auto context = managedObjectContext()) {
            platform::ManagedObjectList routes;
            routes.reserve(_routesForSystemCollections->size());
            for (const auto &route : *_routesForSystemCollections)
                routes << route;
            context->prefetchToMany(routes, RouteCollectionsRelationship);
        }
    }
    // Runs on every way out, an exception included, so that the route list does not outlive the
    // set-up and go stale.
    const auto forget = qScopeGuard([this, outermost] {
        if (outermost)
            _routesForSystemCollections.reset();
    });
    unassignedCollection();
    importCollection();
    flaggedCollection();
    // A call from elsewhere also ends a set-up in steps, since this one handles all three at once;
    // gathered routes can be processed again from here on.
    _systemCollectionsInSteps = false;
}

// The mode is switched on only if one of the three is still to be set up. While it is on,
// updateCollectionsForGatheredRoutes() leaves its routes waiting.
void TrackNetworkModelManager::beginSystemCollectionsInSteps()
{
    _systemCollectionsInSteps = !(_unassignedCollection && _importCollection && _flaggedCollection);
}

// Sets up one collection that has no member yet per call, in the order unassigned, import,
// flagged. After beginSystemCollectionsInSteps() with none of them there, three successful calls
// answer false, false and true.
bool TrackNetworkModelManager::ensureNextSystemCollection(const QList<std::shared_ptr<TNRoute>> &routes)
{
    if (_unassignedCollection && _importCollection && _flaggedCollection) {
        _systemCollectionsInSteps = false;
        return true;
    }
    // What ensureSystemCollections would read at once stands in for allRoutes meanwhile.
    const bool outermost = !_routesForSystemCollections;
    if (outermost)
        _routesForSystemCollections = routes;
    // A list that an outer call put there stays; it is that call's to drop.
    const auto forget = qScopeGuard([this, outermost] {
        if (outermost)
            _routesForSystemCollections.reset();
    });
    if (!_unassignedCollection)
        unassignedCollection();
    else if (!_importCollection)
        importCollection();
    else
        flaggedCollection();
    if (_unassignedCollection && _importCollection && _flaggedCollection)
        _systemCollectionsInSteps = false;
    return !_systemCollectionsInSteps;
}

// Finds the collection or makes it. `cached` means that the caller keeps the result in a member,
// and then the search bypasses the cached list. Null means that the collection was missing and
// addCollection() could not make it.
std::shared_ptr<TNCollection> TrackNetworkModelManager::systemCollection(const QString &identifier, bool cached)
{
    const SystemCollection system = systemCollectionFor(identifier);
    auto collection = cached ? uncachedCollectionWithIdentifier(identifier) : collectionWithIdentifier(identifier);
    bool made = false;
    if (!collection) {
        collection = addCollection();
        if (!collection)
            return nullptr;
        // Has to precede the predicate: systemPredicate() chooses by the identifier.
        collection->setIdentifier(identifier);
        collection->setIsSystem(true);
        if (system.dynamic)
            collection->setIsDynamic(true);
        made = true;
    }
    if (!collection->predicate()) {
        // Made anew step by step, a collection does not read every route now: a plain one has no
        // members yet (no route names it), a dynamic one takes them route by route (see below).
        if (made && _systemCollectionsInSteps) {
            collection->setPredicateLeavingRoutes(systemPredicate(*collection));
            // Once true it stays true for the collections that follow: the unassigned one sets it,
            // and the import one, which is not dynamic, does not clear it.
            _systemCollectionsAwaitTheirRoutes = _systemCollectionsAwaitTheirRoutes || system.dynamic;
        } else {
            // Taken outside the steps, and during them for a collection that was found in the
            // store, not made by this call.
            collection->setPredicate(systemPredicate(*collection));
        }
    }
    // Written to a collection found in the store as well, so a title stored earlier gives way to
    // the current localization.
    collection->setTitle(HVStringLocalizer::localize(system.titleKey, static_cast<HVStringLocalizerDelegate *>(nullptr)));
    return collection;
}

// If the collection cannot be made, the member stays null and the next call tries again. The
// import and flagged collections work the same way.
std::shared_ptr<TNCollection> TrackNetworkModelManager::unassignedCollection()
{
    if (!_unassignedCollection)
        _unassignedCollection = systemCollection(UnassignedCollectionIdentifier, true);
    return _unassignedCollection;
}

std::shared_ptr<TNCollection> TrackNetworkModelManager::importCollection()
{
    if (!_importCollection)
        _importCollection = systemCollection(ImportCollectionIdentifier, true);
    return _importCollection;
}

std::shared_ptr<TNCollection> TrackNetworkModelManager::flaggedCollection()
{
    if (!_flaggedCollection)
        _flaggedCollection = systemCollection(FlaggedCollectionIdentifier, true);
    return _flaggedCollection;
}

// Kept in no member and not part of ensureSystemCollections(): it is first made when someone asks
// for it, and each call searches the list and sets the title again.
std::shared_ptr<TNCollection> TrackNetworkModelManager::regionCollection()
{
    return systemCollection(RegionCollectionIdentifier, false);
}

std::shared_ptr<TNCollection> TrackNetworkModelManager::addCollection()
{
    checkQueue();
    if (!checkWritable() || !managedObjectContext())
        return nullptr;
    auto collection =
        std::dynamic_pointer_cast<TNCollection>(managedObjectContext()->insertNewObjectForEntityForName(CollectionEntity));
    // Dropped before updateAfterInsert(), so that a list fetched from there is not the one from
    // before the insertion.
    resetCachedAllCollections();
    if (collection)
        collection->updateAfterInsert();
    return collection;
}

std::shared_ptr<TNCollection> TrackNetworkModelManager::addDynamicCollectionWithPredicate(const platform::PredicatePtr &predicate)
{
    checkQueue();
    auto collection = addCollection();
    if (!collection)
        return nullptr;
    // Marked dynamic before it gets the predicate, the same order as in systemCollection().
    collection->setIsDynamic(true);
    collection->setPredicate(predicate);
    return collection;
}

void TrackNetworkModelManager::deleteCollection(const std::shared_ptr<TNCollection> &collection)
{
    checkWritable();
    checkQueue();
    if (!HVEnsureNotNil(collection))
        return;
    HVEnsure(!collection->isDisposed());
    // The data migration deletes system collections on purpose (after clearing their flag);
    // anyone else is told, and the deletion goes on.
    HVEnsure(!collection->isSystem().toBool());
    // Runs while the collection is not yet deleted in the context.
    collection->updateBeforeDelete();
    resetCachedAllCollections();
    // The member has to go with the object. Otherwise the set-up would take the collection for
    // present and unassignedCollection() would hand out a deleted object; with null, the next use
    // makes a new one.
    if (collection == _unassignedCollection)
        _unassignedCollection.reset();
    if (collection == _importCollection)
        _importCollection.reset();
    if (collection == _flaggedCollection)
        _flaggedCollection.reset();
    if (managedObjectContext())
        managedObjectContext()->deleteObject(collection);
}

QList<std::shared_ptr<TNCollection>>
TrackNetworkModelManager::collectionsContainingRoutes(const QList<std::shared_ptr<TNRoute>> &routes)
{
    checkQueue();
    QList<std::shared_ptr<TNCollection>> result;
    // A union in order of first appearance: routes in {A, B} and {B, C} give A, B, C.
    for (const auto &route : routes)
        for (const auto &collection : route->collections())
            if (!result.contains(collection))
                result << collection;
    return result;
}

std::optional<QList<std::shared_ptr<TNCollection>>>
TrackNetworkModelManager::collectionsContainedInAllRoutes(const QList<std::shared_ptr<TNRoute>> &routes)
{
    checkQueue();
    // No routes gives nullopt, which differs from an empty list: that one means the routes have no
    // collection in common.
    if (routes.isEmpty())
        return std::nullopt;
    QList<std::shared_ptr<TNCollection>> shared = routes.first()->collections();
    // Starts with the first route's collections and strikes out what each further route lacks: {A,
    // B, C}, {B, C} and {C, D} leave first B, C and then C.
    for (qsizetype i = 1; i < routes.size(); ++i) {
        const auto collections = routes.at(i)->collections();
        shared.removeIf([&collections](const std::shared_ptr<TNCollection> &c) { return !collections.contains(c); });
    }
    return shared;
}

QList<std::shared_ptr<TNCollection>>
TrackNetworkModelManager::collectionsNotContainedInAllRoutes(const QList<std::shared_ptr<TNRoute>> &routes)
{
    checkQueue();
    // With no routes nothing counts as shared, so the result is every collection. A collection
    // that holds some of the routes but not all is in the result too.
    const auto shared = collectionsContainedInAllRoutes(routes).value_or(QList<std::shared_ptr<TNCollection>>());
    QList<std::shared_ptr<TNCollection>> result;
    for (const auto &collection : allCollections())
        if (!shared.contains(collection))
            result << collection;
    return result;
}

void TrackNetworkModelManager::coalescedUpdateCollectionsForChangedRoute(const std::shared_ptr<TNRoute> &route)
{
    if (!route)
        return;
    if (!_updateRoutesForCollections)
        _updateRoutesForCollections.emplace();
    // A route that changes several times before the report is updated once.
    if (!_updateRoutesForCollections->contains(route))
        _updateRoutesForCollections->append(route);
    // The waiting block must not keep the manager alive; if the manager is gone by then, the block
    // does nothing.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    performOnProcessPendingChanges([weakSelf] {
        // An earlier block of this report, or an update on request, took the routes.
        if (auto self = std::static_pointer_cast<TrackNetworkModelManager>(weakSelf.lock()))
            self->updateCollectionsForGatheredRoutes();
    });
}

void TrackNetworkModelManager::updateCollectionsForGatheredRoutes()
{
    // During a set-up in steps the routes stay gathered. No new block is registered here, so they
    // wait for the next gathered change or a direct call.
    if (!_updateRoutesForCollections || _systemCollectionsInSteps)
        return;
    // The list is taken out and the member reset before the loop, so routes gathered during the
    // updates start a new list and do not alter the one being walked.
    const QList<std::shared_ptr<TNRoute>> routes = *_updateRoutesForCollections;
    _updateRoutesForCollections.reset();
    // A route may have left its context or been deleted since it was gathered; such a route is
    // skipped.
    for (const auto &changed : routes)
        if (changed->managedObjectContext() && !changed->isDeleted())
            updateCollectionsForChangedRoute(changed);
}

void TrackNetworkModelManager::updateCollectionsForChangedRoute(const std::shared_ptr<TNRoute> &route)
{
    // The list first: when it sets up the system collections, the three of them read the routes
    // once between them.
    const auto collections = allCollections();
    const auto unassigned = unassignedCollection();
    // The loop walks its own copy, so an update that drops the cached list does not disturb it.
    for (const auto &collection : collections)
        if (collection != unassigned)
            collection->updateWithRoute(route);
    // Last, so that it sees the memberships the other collections just settled.
    if (unassigned)
        unassigned->updateWithRoute(route);
}
