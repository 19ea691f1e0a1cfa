// Routes, landmarks and the deletion records every deleted route and landmark leaves behind.

#include "TrackNetworkModelManager.h"

#include "HVDebug.h"
#include "HVKeyValueCollectionObserver.h"
#include "HVKeyValueObserverHelper.h"
#include "HVTraceLog.h"
#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNPath.h"
#include "TNRegion.h"
#include "TNRoute.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectID.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <utility>

namespace TrackNetworkModelManagerRoutesFile {

// Entity names double as keys for the deletion records: insertDeletionForObject stores the
// object's entity name, and the deletedRouteIDsSince and deletedLandmarkIDsSince queries match it
// against these strings.
const QString RouteEntity = QStringLiteral("TNRoute");
const QString LandmarkEntity = QStringLiteral("TNLandmark");
const QString DeletedObjectEntity = QStringLiteral("TNDeletedObject");
// The one route key the manager observes: a change to it leads to updateRegionsForRoute through
// the callback that observeRoute installs.
const QString CourseChangeCountKey = QStringLiteral("courseChangeCount");

// Metres per degree of latitude, and of longitude at the equator, of the platform's map regions.
constexpr double MetersPerDegree = 111319.49079327357;

// The platform's region of the given north-south and east-west extent centred on the coordinate.
GeoLocationRegion regionMakeWithDistance(CLLocationCoordinate2D center, double latitudinalMeters, double longitudinalMeters)
{
    // A degree of longitude shrinks with the cosine of the latitude, so the same metres span more
    // degrees away from the equator. At latitude 60 the cosine is 0.5, and 111319.49 m make 1
    // degree north-south but 2 degrees east-west. At a pole the cosine is about 6e-17, below
    // 1e-12, and the whole circle of 360 degrees is taken instead of dividing by almost nothing.
    // The cap below covers latitudes just short of the pole.
    const double cosine = std::cos(center.latitude * M_PI / 180.0);
    const double longitudeDelta = cosine > 1e-12 ? longitudinalMeters / (MetersPerDegree * cosine) : 360.0;
    return {center, {latitudinalMeters / MetersPerDegree, std::min(longitudeDelta, 360.0)}};
}

// The order of allLandmarks: the stored ones as the store keeps them (by primary key), then the
// new ones in the order they were inserted.
void orderAsAllLandmarks(const platform::ManagedObjectContext &context, QList<std::shared_ptr<TNLandmark>> &landmarks)
{
    if (landmarks.size() < 2)
        return;
    // Filled only when at least one landmark still has a temporary ID, since stored landmarks sort
    // by primary key and never look here.
    QHash<const platform::ManagedObject *, qsizetype> insertionOrder;
    if (std::any_of(landmarks.cbegin(), landmarks.cend(), [](const auto &landmark) { return landmark->objectID()->isTemporaryID(); })) {
        const auto inserted = context.insertedObjects();
        for (qsizetype i = 0; i < inserted.size(); ++i)
            insertionOrder.insert(inserted[i].get(), i);
    }
    // The first number puts stored landmarks before new ones, the second orders them within their
    // group. Stored landmarks with primary keys 7 and 3 and a new one inserted first give (0,7),
    // (0,3) and (1,0), which sort as 3, 7, new. A new landmark absent from the context's inserted
    // objects counts as position 0.
    auto key = [&](const std::shared_ptr<TNLandmark> &landmark) {
        const auto id = landmark->objectID();
        return id->isTemporaryID() ? std::pair<int, qint64>(1, insertionOrder.value(landmark.get(), 0))
                                   : std::pair<int, qint64>(0, id->primaryKey());
    };
    // Stable, so landmarks with equal keys keep the order in which they came.
    std::stable_sort(landmarks.begin(), landmarks.end(), [&](const auto &a, const auto &b) { return key(a) < key(b); });
}

// Besides NaN and coordinates out of range, this refuses the zero coordinate and everything within
// 1e-5 degrees of it: (0.000005, 0.000005) gives a sum of squares of 5e-11, which is below 1e-10.
// The callers use it in assertions on coordinates they are handed.
bool isValidCoordinate(CLLocationCoordinate2D coordinate)
{
    return !GeoLocationCoordinate2DEquals(coordinate, GeoLocationCoordinate2DZero) && GeoLocationCoordinate2DIsValid(coordinate)
           && !std::isnan(coordinate.latitude) && !std::isnan(coordinate.longitude)
           && coordinate.latitude * coordinate.latitude + coordinate.longitude * coordinate.longitude >= 1e-10;
}

// Keeps the order of the input but leaves out null entries and objects of another class, so the
// result can be shorter than the list passed in.
template<typename T>
QList<std::shared_ptr<T>> cast(const platform::ManagedObjectList &objects)
{
    QList<std::shared_ptr<T>> list;
    list.reserve(objects.size());
    for (const auto &object : objects)
        if (auto typed = std::dynamic_pointer_cast<T>(object))
            list << typed;
    return list;
}

// Without a date everything is returned, even objects that have no modification date; with one,
// those are left out. The comparison is strict: for a date of 100.0 seconds an object modified at
// 100.0 is omitted and one at 100.5 is kept.
template<typename T>
QList<std::shared_ptr<T>> modifiedSince(const QList<std::shared_ptr<T>> &objects, const std::optional<platform::Date> &date)
{
    if (!date)
        return objects;
    QList<std::shared_ptr<T>> list;
    for (const auto &object : objects) {
        const auto modified = object->modificationDate();
        if (modified && modified->timeIntervalSinceReferenceDate() > date->timeIntervalSinceReferenceDate())
            list << object;
    }
    return list;
}

} // namespace TrackNetworkModelManagerRoutesFile

using namespace TrackNetworkModelManagerRoutesFile;

// ---- Routes ----

bool TrackNetworkModelManager::isPersistentRoute(const std::shared_ptr<TNRoute> &route) const
{
    // The filter that separates allRoutes and persistentRoutesAmong from the raw fetches. The null
    // test comes first because the other tests call into the route.
    return route && !route->isEditing() && !route->containsLocationTransitLocations() && route->isValid();
}

// Returns routes under edit and invalid ones too; allRoutes filters them. The fetch is also the
// moment at which routes come under observation: while the observer holds no observation, each
// fetched route is registered. Once it holds one, the loop is skipped, and a route created later
// is registered by addRoute.
QList<std::shared_ptr<TNRoute>> TrackNetworkModelManager::allPrimitiveRoutes()
{
    const auto routes = cast<TNRoute>(allObjectsForEntity(RouteEntity));
    if (!_routesObserver || !_routesObserver->hasObservations())
        for (const auto &route : routes)
            observeRoute(route);
    return routes;
}

// Like allPrimitiveRoutes, but the request asks for the routes without their property values, for
// callers that need the objects before their contents. A missing context or a failed fetch gives
// an empty list and registers no observation.
QList<std::shared_ptr<TNRoute>> TrackNetworkModelManager::allPrimitiveRoutesUnread()
{
    const auto context = managedObjectContext();
    if (!HVEnsureNotNil(context))
        return {};
    platform::FetchRequest request(RouteEntity);
    request.includesPropertyValues = false;
    platform::Error error;
    const auto routes = cast<TNRoute>(context->fetchObjects(request, &error));
    if (error)
        return {};
    if (!_routesObserver || !_routesObserver->hasObservations())
        for (const auto &route : routes)
            observeRoute(route);
    return routes;
}

// Keeps the order of the list and drops null, disposed and non-persistent routes. Disposal is
// tested before isPersistentRoute, which would otherwise query a disposed route for its state.
QList<std::shared_ptr<TNRoute>> TrackNetworkModelManager::persistentRoutesAmong(const QList<std::shared_ptr<TNRoute>> &routes)
{
    if (const auto context = managedObjectContext()) {
        platform::ManagedObjectList objects;
        objects.reserve(routes.size());
        for (const auto &route : routes)
            objects << route;
        // Whether a route is persistent, and later which collections it belongs to, is read of
        // every route; a few queries for the slice rather than some per route.
        context->prefetchToMany(objects, QStringLiteral("collections"));
    }
    QList<std::shared_ptr<TNRoute>> persistent;
    for (const auto &route : routes)
        if (route && !route->isDisposed() && isPersistentRoute(route))
            persistent << route;
    return persistent;
}

// While _routesForSystemCollections is set, that list is handed back as it stands: no fetch, no
// filter and no registration of observers happens here.
QList<std::shared_ptr<TNRoute>> TrackNetworkModelManager::allRoutes()
{
    if (_routesForSystemCollections)
        return *_routesForSystemCollections;
    QList<std::shared_ptr<TNRoute>> routes;
    for (const auto &route : allPrimitiveRoutes())
        if (isPersistentRoute(route))
            routes << route;
    return routes;
}

QList<std::shared_ptr<TNRoute>> TrackNetworkModelManager::allRoutesModifiedSince(const std::optional<platform::Date> &date)
{
    return modifiedSince(allRoutes(), date);
}

// Counts the records of the entity without applying isPersistentRoute, so the number can be larger
// than the size of allRoutes when routes are under edit or invalid.
qint64 TrackNetworkModelManager::countOfRoutes() const
{
    return qint64(countObjectsForEntity(RouteEntity));
}

// Not a pure read: objectWithIdentifier may remove path and location duplicates that it meets on
// the main thread, which is why this method is not const.
std::shared_ptr<TNRoute> TrackNetworkModelManager::routeWithIdentifier(const QString &identifier)
{
    if (!HVEnsureNotNil(identifier))
        return nullptr;
    return std::dynamic_pointer_cast<TNRoute>(objectWithIdentifier(identifier, RouteEntity));
}

// Can be called repeatedly for the same route, as the fetches, addRoute and the undo of a deletion
// may do: a route already observed for this key is left alone, so one change does not start
// several region updates.
void TrackNetworkModelManager::observeRoute(const std::shared_ptr<TNRoute> &route)
{
    if (!HVEnsureNotNil(route))
        return;
    if (!_routesObserver)
        _routesObserver = std::make_shared<HVKeyValueCollectionObserver>();
    if (_routesObserver->hasObservationOnObject(route, CourseChangeCountKey))
        return;
    // The manager owns the observer and the observer holds the callback, so a strong reference to
    // the manager would keep it alive through itself. With weak ones the callback does nothing
    // once the manager or the route is gone, or the route has been disposed.
    std::weak_ptr<TNRoute> weakRoute = route;
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    _routesObserver->observeObject(route, CourseChangeCountKey, HVKeyValueObserverTriggerChange,
                                   [weakRoute, weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
        auto self = std::static_pointer_cast<TrackNetworkModelManager>(weakSelf.lock());
        auto observed = weakRoute.lock();
        if (self && observed && !observed->isDisposed())
            self->updateRegionsForRoute(observed);
    });
}

// Without an observer nothing was registered, so none is created just to remove a route from it.
void TrackNetworkModelManager::unobserveRoute(const std::shared_ptr<TNRoute> &route)
{
    if (!HVEnsureNotNil(route) || !_routesObserver)
        return;
    _routesObserver->removeObject(route);
}

bool TrackNetworkModelManager::isObservingRoute(const std::shared_ptr<TNRoute> &route) const
{
    return _routesObserver && _routesObserver->hasObservationsOnObject(route);
}

// Gives null when the manager is read-only, has no context, or the inserted object is not a
// TNRoute. The observation is in place before updateAfterInsert runs, so a change to
// courseChangeCount made there already reaches updateRegionsForRoute.
std::shared_ptr<TNRoute> TrackNetworkModelManager::addRoute()
{
    checkQueue();
    if (!checkWritable() || !managedObjectContext())
        return nullptr;
    auto route = std::dynamic_pointer_cast<TNRoute>(managedObjectContext()->insertNewObjectForEntityForName(RouteEntity));
    if (!HVEnsureNotNil(route))
        return nullptr;
    observeRoute(route);
    // The observation lives in the manager rather than in the store, so undoing the insertion
    // needs this action of its own to end it. The action holds the route strongly, to have it at
    // hand when undo runs, and the manager only weakly, so the undo stack does not keep the
    // manager alive.
    if (auto *undo = undoManager(); undo && undo->isUndoRegistrationEnabled()) {
        std::weak_ptr<platform::Object> weakSelf = weak_from_this();
        undo->registerUndo(this, [weakSelf, route] {
            if (auto self = std::static_pointer_cast<TrackNetworkModelManager>(weakSelf.lock()))
                self->unobserveRoute(route);
        });
    }
    route->updateAfterInsert();
    return route;
}

// Membership in collections does not hold a route back, in contrast to a landmark, which cannot go
// while paths refer to it. primitive_deleteRoute brings the collections up to date instead.
bool TrackNetworkModelManager::canDeleteRoute(const std::shared_ptr<TNRoute> &route) const
{
    return route != nullptr;
}

void TrackNetworkModelManager::deleteRoute(const std::shared_ptr<TNRoute> &route)
{
    checkQueue();
    checkWritable();
    // A route already being deleted, or no longer in a context, is left alone, so a repeated call
    // writes no second deletion record.
    if (!HVEnsureNotNil(route) || route->isBeingDeleted() || !route->managedObjectContext())
        return;
    HVEnsure(!route->identifier().isEmpty());
    HVEnsure(!route->isDisposed());
    HVEnsure(canDeleteRoute(route));
    // Observation ends before the deletion starts, so changes made to the route on its way out do
    // not trigger a region update. The undo action below takes it up again when the deletion is
    // undone.
    unobserveRoute(route);
    if (auto *undo = undoManager(); undo && undo->isUndoRegistrationEnabled()) {
        std::weak_ptr<platform::Object> weakSelf = weak_from_this();
        undo->registerUndo(this, [weakSelf, route] {
            if (auto self = std::static_pointer_cast<TrackNetworkModelManager>(weakSelf.lock()))
                self->observeRoute(route);
        });
    }
    primitive_deleteRoute(route);
}

void TrackNetworkModelManager::primitive_deleteRoute(const std::shared_ptr<TNRoute> &route)
{
    checkQueue();
    // The order matters: the hooks, the deletion record and the collection update all work on the
    // route, and the record reads its identifier, title and entity, so deleteObject comes last.
    route->willBeDeleted();
    route->updateBeforeDelete();
    // A route under edit is a working copy: other stores never knew it.
    if (!route->isEditing())
        insertDeletionForObject(route);
    updateCollectionsForChangedRoute(route);
    managedObjectContext()->deleteObject(route);
}

QStringList TrackNetworkModelManager::deletedRouteIDsSince(const std::optional<platform::Date> &date)
{
    return deletedObjectsIDsOfEntity(RouteEntity, date);
}

void TrackNetworkModelManager::didChangeValueForRoute(const std::shared_ptr<TNRoute> &route, const QString &key)
{
    Q_UNUSED(key) // every key can change a membership
    coalescedUpdateCollectionsForChangedRoute(route);
}

// Landmarks and routes are related by nearness, so adding or deleting a landmark can outdate what
// any route holds about its surroundings. The methods that add landmarks and deleteLandmark all
// come through here.
void TrackNetworkModelManager::resetRouteToLandmarksNearbyRelation()
{
    for (const auto &route : allRoutes())
        route->resetLandmarksNearby();
}

// ---- Landmarks ----

bool TrackNetworkModelManager::canAddLandmarkAtCoordinate(CLLocationCoordinate2D coordinate)
{
    return canAddLocationAtCoordinate(coordinate);
}

// Does not ask canAddLandmarkAtCoordinate first, unlike addLandmarkAtFreeCoordinate. The nearby
// landmarks of the routes are reset after the insertion, so that they are next worked out with the
// new landmark present.
std::shared_ptr<TNLandmark> TrackNetworkModelManager::addLandmarkAtCoordinate(CLLocationCoordinate2D coordinate)
{
    if (!checkWritable())
        return nullptr;
    HVEnsure(isValidCoordinate(coordinate));
    auto landmark = std::dynamic_pointer_cast<TNLandmark>(addLocationTypeAtCoordinate(coordinate, LandmarkEntity));
    resetRouteToLandmarksNearbyRelation();
    return landmark;
}

std::shared_ptr<TNLandmark> TrackNetworkModelManager::addLandmarkAtFreeCoordinate(CLLocationCoordinate2D coordinate)
{
    // A coordinate that cannot take a landmark is an ordinary outcome and gives null. It is asked
    // before checkWritable, so a refused place does not raise the read-only assertion as well.
    if (!canAddLandmarkAtCoordinate(coordinate) || !checkWritable())
        return nullptr;
    HVEnsure(isValidCoordinate(coordinate));
    auto landmark = std::dynamic_pointer_cast<TNLandmark>(addLocationTypeAtFreeCoordinate(coordinate, LandmarkEntity));
    resetRouteToLandmarksNearbyRelation();
    return landmark;
}

QList<std::shared_ptr<TNLandmark>> TrackNetworkModelManager::landmarksWithinGeoLocationRegion(const GeoLocationRegion &region,
                                                                                               double accuracy)
{
    const auto context = managedObjectContext();
    if (!context)
        return {};
    // Through the store's coordinate index instead of reading every landmark: a landmark of the
    // usual perimeter whose box meets the region lies within half its box of the region.
    // Landmarks given a wider perimeter in memory are added from their own list.
    QList<std::shared_ptr<TNLandmark>> candidates;
    // A landmark with a wide perimeter can come both from the coordinate index and from the list
    // of wide ones; this set lets it in once. The bare pointers stay valid because candidates
    // holds the owning ones.
    QSet<const TNLandmark *> seen;
    auto consider = [&](const std::shared_ptr<TNLandmark> &landmark) {
        if (landmark && !landmark->isDeleted() && !seen.contains(landmark.get())) {
            seen.insert(landmark.get());
            candidates << landmark;
        }
    };
    // A box centred on a landmark reaches half its width to each side: a width of 100 m plus an
    // accuracy of 20 m reaches 60 m, so the region is widened by that much. A negative accuracy
    // counts as 0 here, which can only let in more candidates; the test below uses the accuracy as
    // given.
    const double halfBox = (TNLandmark::LandmarkPerimeter + std::max(accuracy, 0.0)) / 2;
    for (const auto &location : locationsWithCoordinateInBox(TNRegion::regionWidenedByAtLeastMetres(region, halfBox), LandmarkEntity))
        consider(std::dynamic_pointer_cast<TNLandmark>(location));
    for (const auto &landmark : TNLandmark::landmarksWiderThanUsualInContext(context.get()))
        consider(landmark);
    // Their rows in one read rather than one each.
    context->prefetchFaults(platform::ManagedObjectList(candidates.cbegin(), candidates.cend()));

    QList<std::shared_ptr<TNLandmark>> found;
    for (const auto &landmark : std::as_const(candidates)) {
        // The exact test uses the landmark's own perimeter, not the usual one, so it also drops
        // the candidates that the widened search let in too generously.
        const double extent = landmark->perimeter() + accuracy;
        if (GeoLocationRegionIntersects(regionMakeWithDistance(landmark->coordinate(), extent, extent), region))
            found << landmark;
    }
    // Candidates arrive in the order of the index, with the wide ones last; sorting gives callers
    // the order of allLandmarks whichever way a landmark was found.
    orderAsAllLandmarks(*context, found);
    return found;
}

// Picks the nearest landmark among the locations found within the accuracy, or null when there is
// none. Only the order of distances counts, so squares in plain degrees are compared without a
// root: offsets of (0.0003, 0) and (0.0001, 0.0002) give 9e-8 and 5e-8, and the second wins. On a
// tie the first one found stays.
std::shared_ptr<TNLandmark> TrackNetworkModelManager::landmarkAtCoordinate(CLLocationCoordinate2D coordinate, double accuracy)
{
    HVEnsure(isValidCoordinate(coordinate));
    std::shared_ptr<TNLandmark> nearest;
    double nearestSquare = 0;
    for (const auto &location : locationsAtCoordinate(coordinate, accuracy)) {
        auto landmark = std::dynamic_pointer_cast<TNLandmark>(location);
        // The lookup takes no entity name, so locations of other kinds can turn up here and are
        // passed over.
        if (!landmark)
            continue;
        const CLLocationCoordinate2D at = landmark->coordinate();
        const double dLat = at.latitude - coordinate.latitude;
        const double dLon = at.longitude - coordinate.longitude;
        const double square = dLat * dLat + dLon * dLon;
        if (!nearest || square < nearestSquare) {
            nearest = landmark;
            nearestSquare = square;
        }
    }
    return nearest;
}

QList<std::shared_ptr<TNLandmark>> TrackNetworkModelManager::allLandmarksModifiedSince(const std::optional<platform::Date> &date)
{
    return modifiedSince(cast<TNLandmark>(allLandmarks()), date);
}

qint64 TrackNetworkModelManager::countOfLandmarks() const
{
    return qint64(countObjectsForEntity(LandmarkEntity));
}

// A landmark at which paths still end must stay, since deleting it would leave them without that
// end. Null counts as not deletable.
bool TrackNetworkModelManager::canDeleteLandmark(const std::shared_ptr<TNLandmark> &landmark) const
{
    checkQueue();
    return landmark && landmark->objectsForKey(QStringLiteral("paths")).isEmpty();
}

// Paths that still refer to the landmark are deleted first, as far as they can be; the landmark
// itself goes only when none is left.
void TrackNetworkModelManager::deleteLandmark(const std::shared_ptr<TNLandmark> &landmark)
{
    checkQueue();
    if (!HVEnsureNotNil(landmark))
        return;
    if (!canDeleteLandmark(landmark)) {
        QList<std::shared_ptr<TNPath>> paths;
        for (const auto &path : landmark->objectsForKey(QStringLiteral("paths")))
            if (auto typed = std::dynamic_pointer_cast<TNPath>(path))
                paths << typed;
        // The callback receives the paths that could not be deleted. It only reports them; whether
        // the landmark may go is decided below.
        attemptToDeletePaths(paths, [landmark](const QList<std::shared_ptr<TNPath>> &remaining) {
            if (remaining.isEmpty())
                return;
            HVTrace(landmark->dbg_connectedNetworkItems());
            if (platform::debugEnabled())
                HVDebugBreak(QStringLiteral("cannot remove"));
        });
    }
    // Asked again because the attempt above may have left paths behind. In that case the landmark
    // stays and keeps its routes' nearby relations untouched.
    if (canDeleteLandmark(landmark)) {
        resetRouteToLandmarksNearbyRelation();
        primitive_deleteLandmark(landmark);
    } else if (platform::debugEnabled()) {
        HVEnsure(canDeleteLandmark(landmark));
    }
}

void TrackNetworkModelManager::primitive_deleteLandmark(const std::shared_ptr<TNLandmark> &landmark)
{
    checkWritable();
    checkQueue();
    if (!HVEnsureNotNil(landmark))
        return;
    HVEnsure(!landmark->isDisposed());
    HVEnsure(canDeleteLandmark(landmark));
    // Everything that reads the landmark comes before deleteObject: the record needs its
    // identifier and title, and uncacheLocation needs its index coordinate. If it stayed in the
    // cache, cachedLocationAtCoordinate would go on returning the deleted landmark.
    landmark->willBeDeleted();
    landmark->updateBeforeDelete();
    insertDeletionForObject(landmark);
    uncacheLocation(landmark);
    managedObjectContext()->deleteObject(landmark);
}

QStringList TrackNetworkModelManager::deletedLandmarkIDsSince(const std::optional<platform::Date> &date)
{
    return deletedObjectsIDsOfEntity(LandmarkEntity, date);
}

// ---- Deletion records ----

void TrackNetworkModelManager::insertDeletionForObject(const std::shared_ptr<HVAbstractManagedObject> &object)
{
    if (!HVEnsureNotNil(object) || !managedObjectContext())
        return;
    const QString identifier = object->identifier();
    if (identifier.isEmpty()) {
        if (platform::debugEnabled())
            HVEnsure(!identifier.isEmpty());
        return; // nothing to tell other stores about
    }
    auto record = managedObjectContext()->insertNewObjectForEntityForName(DeletedObjectEntity);
    record->setValueForKey(identifier, QStringLiteral("identifier"));
    // The time of the deletion, not the object's last change: deletedObjectsIDsOfEntity compares
    // this value with the date it is asked about.
    record->setValueForKey(QVariant::fromValue(platform::Date::now()), QStringLiteral("modificationDate"));
    // A null title is stored as no value, while a title that is empty but not null stays an empty
    // string.
    record->setValueForKey(object->title().isNull() ? QVariant() : QVariant(object->title()), QStringLiteral("title"));
    record->setValueForKey(object->entity()->name(), QStringLiteral("objectEntity"));
}

// With a date, only records strictly later than it count, so a deletion at exactly that moment is
// left out; without one, all records of the entity do. An identifier with two records appears
// twice. A failed fetch is traced and yields the same empty list as no deletions.
QStringList TrackNetworkModelManager::deletedObjectsIDsOfEntity(const QString &entityName,
                                                                const std::optional<platform::Date> &date)
{
    checkQueue();
    if (!managedObjectContext())
        return {};
    platform::FetchRequest request(DeletedObjectEntity);
    request.predicate = date ? platform::Predicate::withFormat(QStringLiteral("modificationDate > %@ AND objectEntity == %@"),
                                                               {QVariant::fromValue(*date), entityName})
                             : platform::Predicate::withFormat(QStringLiteral("objectEntity == %@"), {entityName});
    platform::Error error;
    const auto records = managedObjectContext()->fetchObjects(request, &error);
    if (error) {
        HVTrace(QStringLiteral("error %1").arg(error.localizedDescription()));
        return {};
    }
    QStringList identifiers;
    for (const auto &record : records)
        identifiers << record->valueForKey(QStringLiteral("identifier")).toString();
    return identifiers;
}

// Returns a single record even where an identifier has several, because objectWithIdentifier stops
// at the first match.
platform::ManagedObjectPtr TrackNetworkModelManager::deletedObjectEntryWithIdentifier(const QString &identifier)
{
    return objectWithIdentifier(identifier, DeletedObjectEntity);
}
