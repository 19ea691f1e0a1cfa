/*
 * Reads and writes a route group's stored values by key and keeps its member list in step with a
 * predicate. The list is computed whole from the manager's routes, on the first count() and when
 * setPredicate brings a different predicate, or adjusted for one changed route by updateWithRoute.
 * Those adjustments go through addRoutesFromArray and removeRoutesInArray, which edit both sides
 * of the relationship and then tell the manager. The predicate in force is cached in _predicate,
 * while _didUpdateRoutesFromPredicate holds back a second lazy computation.
 */
#include "TNCollection.h"

#include "HVDebug.h"
#include "String+MRKitAdditions.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QSet>

namespace TNCollectionFile {

const QString CollectionRoutesKey = QStringLiteral("routes");
const QString CollectionCollectionsKey = QStringLiteral("collections");
const QString CollectionIsSystemKey = QStringLiteral("isSystem");
const QString CollectionIsDynamicKey = QStringLiteral("isDynamic");
const QString CollectionPredicateStoredKey = QStringLiteral("predicate_i");
const QString CollectionFlaggedKey = QStringLiteral("flagged");
const QString CollectionColorKey = QStringLiteral("color");
const QString CollectionSortDescriptorKey = QStringLiteral("sortDescriptor");

// Must stand below the key constants: objects of one source file are initialised in the order of
// their definition, and the dependent keys read CollectionRoutesKey. They make "count" depend on
// both the members and the predicate.
const auto registration = platform::ClassRegistration<TNCollection, HVAbstractManagedObject>(QStringLiteral("TNCollection"))
                              .property(QStringLiteral("searchDescription"), &TNCollection::searchDescription)
                              .dependentKeys(QStringLiteral("count"), {CollectionRoutesKey, QStringLiteral("predicate")});

// The stored flags have three states: true, false and not set. Not set, whether an invalid variant
// or a null, counts as false here.
bool isTrue(const QVariant &value)
{
    return value.isValid() && !platform::isNilOrNull(value) && value.toBool();
}

// Members compared by object identity, so order and duplicates drop out: the lists A, B and B, A,
// A give equal sets. The raw pointers are good only while the lists keep the routes alive.
template<typename T>
QSet<T *> identities(const QList<std::shared_ptr<T>> &list)
{
    QSet<T *> set;
    for (const auto &element : list)
        set.insert(element.get());
    return set;
}

// Null routes are dropped, as the loops of the callers skip them too.
platform::ManagedObjectList managedObjectsOf(const QList<std::shared_ptr<TNRoute>> &routes)
{
    platform::ManagedObjectList objects;
    objects.reserve(routes.size());
    for (const auto &route : routes)
        if (route)
            objects << route;
    return objects;
}

// Null while the collection is in no context, or when the context's manager is of another class;
// callers must test for it.
std::shared_ptr<TrackNetworkModelManager> managerOf(const TNCollection &collection)
{
    const auto *context = collection.managedObjectContext();
    if (!context)
        return nullptr;
    return std::dynamic_pointer_cast<TrackNetworkModelManager>(HVAbstractModelManager::modelManager(*context));
}

// Two distinct predicate objects count as equal when their format text is the same. Two nulls are
// equal through the first test; a null and a predicate are not.
bool samePredicate(const platform::PredicatePtr &a, const platform::PredicatePtr &b)
{
    if (a == b)
        return true;
    return a && b && a->predicateFormat() == b->predicateFormat();
}

} // namespace TNCollectionFile

using namespace TNCollectionFile;

QList<std::shared_ptr<TNRoute>> TNCollection::routes() const
{
    return platform::objectListFromVariant<TNRoute>(valueForKey(CollectionRoutesKey));
}

void TNCollection::setRoutes(const QList<std::shared_ptr<TNRoute>> &routes)
{
    if (routes == this->routes())
        return;
    setValueForKey(platform::toVariant(routes), CollectionRoutesKey);
}

QVariant TNCollection::isSystem() const
{
    return valueForKey(CollectionIsSystemKey);
}

void TNCollection::setIsSystem(const QVariant &flag)
{
    setValueForKey(flag, CollectionIsSystemKey);
}

QVariant TNCollection::isDynamic() const
{
    return valueForKey(CollectionIsDynamicKey);
}

void TNCollection::setIsDynamic(const QVariant &flag)
{
    setValueForKey(flag, CollectionIsDynamicKey);
}

platform::PredicatePtr TNCollection::predicate_i() const
{
    return valueForKey(CollectionPredicateStoredKey).value<platform::PredicatePtr>();
}

void TNCollection::setPredicate_i(const platform::PredicatePtr &predicate)
{
    // A null predicate is stored as an empty value, which predicate_i() reads back as a null
    // pointer.
    setValueForKey(predicate ? QVariant::fromValue(predicate) : QVariant(), CollectionPredicateStoredKey);
}

QVariant TNCollection::flagged() const
{
    return valueForKey(CollectionFlaggedKey);
}

void TNCollection::setFlagged(const QVariant &flag)
{
    setValueForKey(flag, CollectionFlaggedKey);
}

QColor TNCollection::color() const
{
    return valueForKey(CollectionColorKey).value<QColor>();
}

void TNCollection::setColor(const QColor &color)
{
    // An invalid colour is stored as no value, and color() turns a missing value back into an
    // invalid QColor.
    setValueForKey(color.isValid() ? QVariant(color) : QVariant(), CollectionColorKey);
}

QVariant TNCollection::sortDescriptor() const
{
    return valueForKey(CollectionSortDescriptorKey);
}

void TNCollection::setSortDescriptor(const QVariant &sortDescriptor)
{
    setValueForKey(sortDescriptor, CollectionSortDescriptorKey);
}

bool TNCollection::isDynamicUserCollection() const
{
    return !isTrue(isSystem()) && isTrue(isDynamic());
}

platform::PredicatePtr TNCollection::predicate() const
{
    if (_predicate)
        return _predicate;
    // Returns before the cache is filled, so a later call still finds what setPredicate has put
    // there.
    if (isTrue(isSystem()))
        return nullptr; // set by the manager after loading
    // The contained-in predicate takes in the identifier as it is at this first call and is then
    // cached. A dynamic collection without a stored predicate caches nothing and looks again at
    // the next call.
    _predicate = isTrue(isDynamic()) ? predicate_i() : createContainedInCollectionPredicate();
    return _predicate;
}

void TNCollection::setPredicate(const platform::PredicatePtr &predicate)
{
    if (!isTrue(isDynamic()) && !isTrue(isSystem()))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("self.isDynamic.boolValue || self.isSystem.boolValue")));
    if (samePredicate(predicate, this->predicate()))
        return;
    // The cache must be set before the members are recomputed, because updateRoutesFromPredicate
    // asks predicate() for the rule to apply.
    _predicate = predicate;
    if (!isTrue(isSystem()))
        setPredicate_i(predicate);
    updateRoutesFromPredicate();
}

void TNCollection::setPredicateLeavingRoutes(const platform::PredicatePtr &predicate)
{
    _predicate = predicate;
    if (!isTrue(isSystem()))
        setPredicate_i(predicate);
    // Counts as the first computation, so a later count() does not run through all the routes
    // while the caller is bringing them up to date one at a time.
    _didUpdateRoutesFromPredicate = true;
}

platform::PredicatePtr TNCollection::createContainedInCollectionPredicate() const
{
    return platform::Predicate::withFormat(QStringLiteral("ANY collections.identifier == %@"), {identifier()});
}

void TNCollection::updateRoutesFromPredicateIfNeeded()
{
    if (_didUpdateRoutesFromPredicate)
        return;
    // Set before the work, so that a call coming back here during the recomputation returns at
    // once.
    _didUpdateRoutesFromPredicate = true;
    updateRoutesFromPredicate();
}

void TNCollection::updateRoutesFromPredicate()
{
    const platform::PredicatePtr predicate = this->predicate();
    // No predicate means no members: a dynamic collection with nothing stored, or a system
    // collection whose predicate has not been set yet.
    if (!predicate) {
        setValueForKey(QVariant(), CollectionRoutesKey);
        return;
    }
    // With members B, A and matches A, B the sets are equal and the order B, A stays. With matches
    // A, B, C the sets differ, and the whole list becomes A, B, C.
    QList<std::shared_ptr<TNRoute>> matching;
    if (const auto manager = managerOf(*this))
        for (const auto &route : manager->allRoutes())
            if (predicate->evaluateWithObject(platform::toVariant(route)))
                matching << route;
    // The same members in another order keep the user's order.
    if (identities(matching) != identities(routes()))
        setRoutes(matching);
}

void TNCollection::updateWithRoute(const std::shared_ptr<TNRoute> &route)
{
    if (!route)
        return;
    // Asked on the route's side, which the store keeps in step: a route is in a few collections,
    // a collection may hold thousands of routes, and every changed route asks every collection.
    const auto self = std::static_pointer_cast<TNCollection>(shared_from_this());
    const bool member = route->collections().contains(self);
    if (isTrue(isDynamic())) {
        const platform::PredicatePtr predicate = this->predicate();
        // A route being edited or deleted never belongs to a dynamic collection, even when it
        // matches. A missing predicate matches nothing.
        const bool belongs = predicate && predicate->evaluateWithObject(platform::toVariant(route)) && !route->isEditing()
                             && !route->isBeingDeleted();
        // Only a difference between belonging and membership leads to a change; when they agree,
        // neither the store nor the manager is troubled.
        if (belongs && !member)
            addRoutesFromArray({route});
        else if (!belongs && member)
            removeRoutesInArray({route});
    } else if (route->isEditing() && member) {
        // Outside dynamic collections the predicate is not asked: a member leaves once it is being
        // edited, and no route is added here.
        removeRoutesInArray({route});
    }
}

qsizetype TNCollection::count()
{
    updateRoutesFromPredicateIfNeeded();
    return routes().size();
}

void TNCollection::addRoutesFromArray(const QList<std::shared_ptr<TNRoute>> &routes)
{
    // Added one by one to the relationship, not by setting the whole list again: a collection may
    // hold thousands of routes and every changed route may join it.
    addObjects(managedObjectsOf(routes), CollectionRoutesKey);
    const auto self = std::static_pointer_cast<TNCollection>(shared_from_this());
    for (const auto &route : routes) {
        if (!route)
            continue;
        QList<std::shared_ptr<TNCollection>> collections = route->collections();
        // The route's side may already name this collection through the store, so it is looked up
        // first; otherwise the collection would be listed twice.
        if (!collections.contains(self)) {
            collections << self;
            route->setCollections(collections);
        }
        routeMembershipDidChange(route);
    }
}

void TNCollection::routeMembershipDidChange(const std::shared_ptr<TNRoute> &route)
{
    // The store keeps the route's side in step with ours without telling the route, so the
    // manager hears of the route's new collections here: the other collections follow them.
    if (const auto manager = managerOf(*this))
        manager->didChangeValueForRoute(route, CollectionCollectionsKey);
}

void TNCollection::removeRoutesInArray(const QList<std::shared_ptr<TNRoute>> &routes)
{
    removeObjects(managedObjectsOf(routes), CollectionRoutesKey);
    const auto self = std::static_pointer_cast<TNCollection>(shared_from_this());
    for (const auto &route : routes) {
        if (!route)
            continue;
        QList<std::shared_ptr<TNCollection>> collections = route->collections();
        // removeAll returns how many entries went. With 0 the route's side is already right and is
        // not written again, though the manager is still told below.
        if (collections.removeAll(self) > 0)
            route->setCollections(collections);
        routeMembershipDidChange(route);
    }
}

QString TNCollection::searchDescription() const
{
    // Only a null title ends the search text here; an empty title that is not null still lets the
    // routes' texts follow. "Alps" with routes giving "Ridge" and "Lake" yields "Alps Ridge Lake".
    const QString title = this->title();
    if (title.isNull())
        return {};
    QString text = title;
    for (const auto &route : routes())
        text += QStringLiteral(" %1").arg(route->searchDescription());
    return text;
}

QString TNCollection::identifierFromTitleString(const QString &title)
{
    return QStringLiteral("TNCollection_%1").arg(MRKitAdditions::stringAsBase24ForHash(title));
}

void TNCollection::awakeFromFetch()
{
    HVAbstractManagedObject::awakeFromFetch();
    // The sort descriptors come back through their value transformer, which checks their
    // classes as it reads them: nothing further to allow here.
}
