/*
 * Reads and writes a route through string keys: plain attributes go to the object's own keys,
 * others to its additional properties, and via points to a second course object with index-matched
 * lists of types and titles beside it. Whether via points exist tells planned routes from recorded
 * ones, and so decides if updateDuration may stamp computed times into the course. Way points and
 * nearby landmarks are cached on the object and saved as identifiers, with the model manager
 * supplying the landmarks. Notified key changes pass through didChangeValueForKey to that manager.
 * Routes fetched on the main queue without a distance get it in a later turn.
 */
#include "TNRoute.h"

#include "GeoLocationTrack.h"
#include "HVBoolValueType.h"
#include "HVCGPointPath.h"
#include "HVDebug.h"
#include "HVDurationValueType.h"
#include "HVRatingValueType.h"
#include "HVStringLocalizer.h"
#include "HVStringValueType.h"
#include "HVTraceLog.h"
#include "SportActivityTools.h"
#include "TBDispatchQueue.h"
#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNLandmarksNearbyValueType.h"
#include "TNRoadNetworkValueType.h"
#include "TNRouteCreationValueType.h"
#include "TNSportActivityValueType.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <algorithm>
#include <cmath>

namespace TNRouteFile {

// These strings are the names under which values are stored and observed, so changing one cuts the
// route off from values already saved under it.
const QString RouteToponymKey = QStringLiteral("toponym");
const QString RouteQualifiedForActivitiesKey = QStringLiteral("qualifiedForActivities");
const QString RouteAccessibilityKey = QStringLiteral("accessibility");
const QString RouteRatingKey = QStringLiteral("rating");
const QString RouteCollectionsKey = QStringLiteral("collections");
const QString RouteCourseKey = QStringLiteral("course");
// The stored relation carries the "_i" suffix. Code that observes or reads via points by key must
// use this text, not "transitLocations".
const QString RouteTransitLocationsKey = QStringLiteral("transitLocations_i");
const QString RouteDurationKey = QStringLiteral("duration");
const QString RouteDistanceKey = QStringLiteral("distance");
const QString RouteLocationsKey = QStringLiteral("locations");
const QString RouteTransitLocationTypesKey = QStringLiteral("transitLocationTypes");
const QString RouteTransitLocationTitlesKey = QStringLiteral("transitLocationTitles");
const QString RouteRoundTripKey = QStringLiteral("roundTrip");
const QString RouteOutAndBackTripKey = QStringLiteral("outAndBackTrip");
const QString RouteEditingKey = QStringLiteral("editing_i");
const QString RouteCollectionKey = QStringLiteral("collection");
const QString RouteActivityTypeKey = QStringLiteral("activityType");
const QString RouteActivitySpeedKey = QStringLiteral("activitySpeed");
const QString RouteWaypointIdentifiersKey = QStringLiteral("waypointIdentifiers");
// Two keys for one list: this one holds the saved copy in the additional properties, while
// "landmarksNearby" below is the computed value that is shown and observed.
const QString RouteLandmarksNearbyStoredKey = QStringLiteral("landmarksNearby_i");
const QString RouteLandmarksNearbyKey = QStringLiteral("landmarksNearby");
const QString RouteUuidKey = QStringLiteral("uuid");

// Shared answer for the marker operations registered below. The route argument is there for the
// signature and is not looked at.
bool yes(TNRoute &)
{
    return true;
}

// The additional-property keys answer YES through "<key>IsAdditionalProperty" (the activity
// speed is the one kept there without being marked); "uuid" of older stores is always one.
const auto registration =
    platform::ClassRegistration<TNRoute, TNAbstractPath>(QStringLiteral("TNRoute"))
        .property(RouteLandmarksNearbyKey, &TNRoute::landmarksNearby)
        .property(QStringLiteral("searchDescription"), &TNRoute::searchDescription)
        // Kept in the additional properties without being marked: reached through its accessors.
        .property(RouteActivitySpeedKey, &TNRoute::activitySpeed, &TNRoute::setActivitySpeed)
        .operation(QStringLiteral("updateDuration"), &TNRoute::updateDuration)
        .operation(QStringLiteral("transitLocationTypesIsAdditionalProperty"), &yes)
        .operation(QStringLiteral("transitLocationTitlesIsAdditionalProperty"), &yes)
        .operation(QStringLiteral("roundTripIsAdditionalProperty"), &yes)
        .operation(QStringLiteral("outAndBackTripIsAdditionalProperty"), &yes)
        .operation(QStringLiteral("editing_iIsAdditionalProperty"), &yes)
        .operation(QStringLiteral("collectionIsAdditionalProperty"), &yes)
        .operation(QStringLiteral("activityTypeIsAdditionalProperty"), &yes)
        .operation(QStringLiteral("waypointIdentifiersIsAdditionalProperty"), &yes)
        .operation(QStringLiteral("landmarksNearby_iIsAdditionalProperty"), &yes)
        .operation(QStringLiteral("uuidIsAdditionalProperty"), &yes)
        .manualNotification({RouteLandmarksNearbyKey})
        .dependentKeys(QStringLiteral("collections"), {RouteLandmarksNearbyKey})
        .dependentKeys(QStringLiteral("userCollections"), {RouteCollectionsKey});

// Only a null string becomes "(null)"; an empty one stays empty, so the two can be told apart in
// the output.
QString describedOrNil(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

// Unset, null and false all count as false, so callers need not check first whether a flag was
// ever stored.
bool isTrue(const QVariant &value)
{
    return value.isValid() && !platform::isNilOrNull(value) && value.toBool();
}

// Blocks of routes fetched on the main queue, run one per turn of the main queue.
QList<std::function<void()>> &awakeFromFetchQueue()
{
    // Built on first use and not locked. It is meant for the main queue alone, which
    // appendAwakeFromFetchBlock checks.
    static QList<std::function<void()>> queue;
    return queue;
}

// Whether a call that runs the next block is already waiting on the main queue. The main queue
// runs every call that waited when its turn began: one waiting call per fetched route would run
// all their blocks in that one turn, and a fetch of thousands of routes would then hold the main
// loop (and make the manager follow thousands of changed routes at once).
bool &awakeFromFetchCallWaiting()
{
    static bool waiting = false;
    return waiting;
}

// Asks for one turn of the queue unless one is already on its way. The flag goes up before the
// dispatch and comes down at the start of processNextAwakeFromFetchBlock, so ten appends in one
// turn still make a single waiting call.
void dispatchNextAwakeFromFetchBlock()
{
    bool &waiting = awakeFromFetchCallWaiting();
    if (waiting)
        return;
    waiting = true;
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([] { TNRoute::processNextAwakeFromFetchBlock(); });
}

} // namespace TNRouteFile

using namespace TNRouteFile;

// ---- Relationship naming ----

QString TNRoute::entityNameForRelation(const QString &) const
{
    // The course and the via points use the same entity, so the relation does not matter here; the
    // two methods below tell them apart.
    return QStringLiteral("TNRouteCourse");
}

// Any relation other than the via points is treated as the course. A third relation would need its
// own case here and in the inverse below.
QString TNRoute::propertyNameForRelation(const QString &relation) const
{
    return relation == RouteTransitLocationsKey ? RouteTransitLocationsKey : RouteCourseKey;
}

// The two inverses have different names because both relations point at the same entity; a course
// object thus knows which role it plays for its route.
QString TNRoute::propertyNameForInverseRelation(const QString &relation) const
{
    return relation == RouteTransitLocationsKey ? QStringLiteral("belongsToTransitLocations") : QStringLiteral("belongsToCourse");
}

// ---- Stored fields ----

QString TNRoute::toponym() const
{
    return valueForKey(RouteToponymKey).toString();
}

void TNRoute::setToponym(const QString &toponym)
{
    // A null string is stored as no value, an empty one as an empty text. Reading an unset toponym
    // gives a null string back.
    setValueForKey(toponym.isNull() ? QVariant() : QVariant(toponym), RouteToponymKey);
}

// Returned as a variant so that "never set" stays distinct from a stored 0; the same holds for
// accessibility and rating.
QVariant TNRoute::qualifiedForActivities() const
{
    return valueForKey(RouteQualifiedForActivitiesKey);
}

void TNRoute::setQualifiedForActivities(const QVariant &activities)
{
    setValueForKey(activities, RouteQualifiedForActivitiesKey);
}

QVariant TNRoute::accessibility() const
{
    return valueForKey(RouteAccessibilityKey);
}

void TNRoute::setAccessibility(const QVariant &accessibility)
{
    setValueForKey(accessibility, RouteAccessibilityKey);
}

QVariant TNRoute::rating() const
{
    return valueForKey(RouteRatingKey);
}

void TNRoute::setRating(const QVariant &rating)
{
    setValueForKey(rating, RouteRatingKey);
}

QList<std::shared_ptr<TNCollection>> TNRoute::collections() const
{
    return platform::objectListFromVariant<TNCollection>(valueForKey(RouteCollectionsKey));
}

void TNRoute::setCollections(const QList<std::shared_ptr<TNCollection>> &collections)
{
    setValueForKey(platform::toVariant(collections), RouteCollectionsKey);
}

// ---- Additional properties ----

QVariantList TNRoute::transitLocationTypes() const
{
    // Gives an empty list when nothing is stored. Entry i belongs to location i of the via-point
    // object, so change it through setTransitLocations to keep the lists matched.
    return additionalPropertyForKey(RouteTransitLocationTypesKey).toList();
}

void TNRoute::setTransitLocationTypes(const QVariantList &types)
{
    setAdditionalProperty(types, RouteTransitLocationTypesKey);
}

QStringList TNRoute::transitLocationTitles() const
{
    return additionalPropertyForKey(RouteTransitLocationTitlesKey).toStringList();
}

void TNRoute::setTransitLocationTitles(const QStringList &titles)
{
    setAdditionalProperty(titles, RouteTransitLocationTitlesKey);
}

bool TNRoute::roundTrip() const
{
    return isTrue(additionalPropertyForKey(RouteRoundTripKey));
}

void TNRoute::setRoundTrip(bool roundTrip)
{
    setAdditionalProperty(roundTrip, RouteRoundTripKey);
}

bool TNRoute::outAndBackTrip() const
{
    return isTrue(additionalPropertyForKey(RouteOutAndBackTripKey));
}

void TNRoute::setOutAndBackTrip(bool outAndBackTrip)
{
    setAdditionalProperty(outAndBackTrip, RouteOutAndBackTripKey);
}

QVariant TNRoute::editing_i() const
{
    // The raw value, which may be unset; isEditing reads unset as false.
    return additionalPropertyForKey(RouteEditingKey);
}

void TNRoute::setEditing_i(const QVariant &editing)
{
    setAdditionalProperty(editing, RouteEditingKey);
}

bool TNRoute::isEditing() const
{
    return isTrue(editing_i());
}

void TNRoute::setEditing(bool editing)
{
    // Compared through isEditing, so setting false on a route that never had the flag writes
    // nothing and sends no change.
    if (editing == isEditing())
        return;
    setEditing_i(QVariant(editing));
    if (platform::debugEnabled())
        setDbg_lockModificationDate(false);
}

QString TNRoute::collection() const
{
    return additionalPropertyForKey(RouteCollectionKey).toString();
}

void TNRoute::setCollection(const QString &collection)
{
    setAdditionalProperty(collection.isNull() ? QVariant() : QVariant(collection), RouteCollectionKey);
}

QVariant TNRoute::activityType() const
{
    return additionalPropertyForKey(RouteActivityTypeKey);
}

void TNRoute::setActivityType(const QVariant &activityType)
{
    setAdditionalProperty(activityType, RouteActivityTypeKey);
}

QVariant TNRoute::activitySpeed() const
{
    return additionalPropertyForKey(RouteActivitySpeedKey);
}

void TNRoute::setActivitySpeed(const QVariant &speed)
{
    setAdditionalProperty(speed, RouteActivitySpeedKey);
}

QStringList TNRoute::landmarksNearby_i() const
{
    return additionalPropertyForKey(RouteLandmarksNearbyStoredKey).toStringList();
}

void TNRoute::setLandmarksNearby_i(const QStringList &identifiers)
{
    setAdditionalProperty(identifiers, RouteLandmarksNearbyStoredKey);
}

// ---- Via points ----

TNTransitLocationList TNRoute::transitLocations() const
{
    // The relation is read with the base class's own valueForKey between the two access calls, so
    // the access is still announced although no override is used.
    willAccessValueForKey(RouteTransitLocationsKey);
    const auto store = platform::objectFromVariant<platform::ManagedObject>(platform::ManagedObject::valueForKey(RouteTransitLocationsKey));
    // A via-point object that is already deleted may still be referenced for a while; it is read
    // as no via points.
    const QList<platform::Location> locations =
        store && !store->isDeleted() ? store->valueForKey(RouteLocationsKey).value<QList<platform::Location>>()
                                     : QList<platform::Location>();
    didAccessValueForKey(RouteTransitLocationsKey);
    const QVariantList types = transitLocationTypes();
    const QStringList titles = transitLocationTitles();
    TNTransitLocationList transitLocations;
    transitLocations.reserve(locations.size());
    // The locations decide how many via points there are, and the other lists only add to them.
    // With 3 locations, types [2] and no titles, the types come out as 2, 0, 0 and none gets a
    // title; surplus types or titles are ignored.
    for (qsizetype i = 0; i < locations.size(); ++i) {
        const quint64 type = i < types.size() ? types.at(i).toULongLong() : 0;
        auto transitLocation = TNTransitLocation::transitLocationWithCoordinate(locations.at(i).coordinate(), type);
        if (i < titles.size() && !titles.at(i).isEmpty())
            transitLocation->setTitle(titles.at(i));
        transitLocations << transitLocation;
    }
    return transitLocations;
}

void TNRoute::setTransitLocations(const TNTransitLocationList &transitLocations)
{
    // Null entries are only reported here. They are left out below, before the count is taken.
    for (const auto &transitLocation : transitLocations)
        if (!transitLocation)
            HVDebugBreak(QStringLiteral("%1 contains object not of class %2")
                             .arg(QStringLiteral("transitLocations"), QStringLiteral("[TNTransitLocation class]")));
    willChangeValueForKey(RouteTransitLocationsKey);
    TNTransitLocationList valid;
    for (const auto &transitLocation : transitLocations)
        if (transitLocation)
            valid << transitLocation;
    // The count is of the entries that are not null: a list of one point and one null has size 2
    // but only 1 valid entry, so it clears the via points.
    if (valid.size() >= 2) {
        QList<platform::Location> locations;
        QVariantList types;
        QStringList titles;
        for (const auto &transitLocation : valid) {
            const CLLocationCoordinate2D coordinate = transitLocation->coordinate();
            // Via points keep neither altitude nor time.
            locations << platform::Location(coordinate.latitude, coordinate.longitude);
            types << QVariant(transitLocation->type());
            // An empty text holds the place of a missing title, so index i means the same via
            // point in all three lists; transitLocations reads it back as untitled.
            titles << (transitLocation->title().isNull() ? QString(QLatin1String("")) : transitLocation->title());
        }
        setLocations(locations, RouteTransitLocationsKey);
        setTransitLocationTypes(types);
        setTransitLocationTitles(titles);
    } else {
        // All three parts go together. Types left behind would be matched by index to the next via
        // points stored.
        setLocations({}, RouteTransitLocationsKey);
        removeAdditionalPropertyForKey(RouteTransitLocationTypesKey);
        removeAdditionalPropertyForKey(RouteTransitLocationTitlesKey);
    }
    // Sent after locations, types and titles are all written, so an observer that reads the via
    // points on this notification gets matching lists.
    didChangeValueForKey(RouteTransitLocationsKey);
}

// For a round trip, A, B, C comes back as A, B, C, A. The closing point is never in the stored
// list, so do not pass this result to setTransitLocations: the next call would close the trip a
// second time. The last entry is a clone, so changing it leaves the first alone.
TNTransitLocationList TNRoute::transitLocationsIncludingRoundTrip() const
{
    TNTransitLocationList transitLocations = this->transitLocations();
    if (roundTrip() && transitLocations.size() >= 2)
        transitLocations << transitLocations.first()->clone();
    return transitLocations;
}

bool TNRoute::containsFreehandTransitLocations() const
{
    for (const auto &transitLocation : transitLocations())
        if (transitLocation->isFreehand())
            return true;
    return false;
}

bool TNRoute::containsLocationTransitLocations() const
{
    // The types are at hand on the route; the locations are another stored object. The manager
    // asks this of every route when it lists them, so the locations are read only when a type
    // says a via point may be the current location.
    const QVariantList types = transitLocationTypes();
    if (std::none_of(types.cbegin(), types.cend(), [](const QVariant &type) {
            return type.toULongLong() == TNTransitLocation::NetworkTypeCurrentLocation;
        }))
        return false;
    // The types alone do not settle it: the list may be longer than the stored locations, or the
    // via-point object may be gone. Only a type that belongs to a rebuilt via point counts.
    for (const auto &transitLocation : transitLocations())
        if (transitLocation->type() == TNTransitLocation::NetworkTypeCurrentLocation)
            return true;
    return false;
}

// ---- Way points ----

QList<std::shared_ptr<TNLandmark>> TNRoute::waypoints()
{
    // An unset optional means "not resolved yet", an empty list means "resolved, none". A route
    // without way points is therefore looked up only once.
    if (!_waypoints) {
        _waypoints.emplace();
        const QStringList identifiers = additionalPropertyForKey(RouteWaypointIdentifiersKey).toStringList();
        const auto manager = modelManager();
        bool unresolved = false;
        for (const QString &identifier : identifiers) {
            auto landmark = manager ? std::dynamic_pointer_cast<TNLandmark>(
                                          manager->objectWithIdentifier(identifier, TNLandmark::entityName()))
                                    : nullptr;
            // The order of the stored identifiers is kept among the landmarks that were found.
            if (landmark)
                _waypoints->append(landmark);
            else
                unresolved = true;
        }
        // Written back only when an identifier had no landmark, so that an ordinary read does not
        // change the route.
        if (unresolved)
            updateStoredWaypointIdentifiers();
    }
    return *_waypoints;
}

// Replaces the cache without resolving the old identifiers first. Null entries are dropped;
// duplicates and order are kept.
void TNRoute::setWaypoints(const QList<std::shared_ptr<TNLandmark>> &waypoints)
{
    _waypoints.emplace();
    for (const auto &landmark : waypoints)
        if (landmark)
            _waypoints->append(landmark);
    updateStoredWaypointIdentifiers();
}

bool TNRoute::usesWaypoint(const std::shared_ptr<TNLandmark> &landmark)
{
    // Compares pointers, not identifiers, so the landmark has to be the same object the manager
    // hands out. The first call may resolve the whole list.
    return waypoints().contains(landmark);
}

// Makes the store follow the cache. The cache must be filled before the call: while it is unset,
// the stored identifiers are removed and nothing takes their place.
void TNRoute::updateStoredWaypointIdentifiers()
{
    // Removed first, so that an empty list, or one without usable identifiers, leaves no entry at
    // all instead of an empty array.
    removeAdditionalPropertyForKey(RouteWaypointIdentifiersKey);
    if (!_waypoints || _waypoints->isEmpty())
        return;
    QStringList identifiers;
    for (const auto &landmark : *_waypoints) {
        if (landmark->isDisposed())
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(landmark.isDisposed)")));
        const QString identifier = landmark->identifier();
        // A landmark without an identifier stays in the cache for this object's lifetime but is
        // not saved, as it could not be found again.
        if (!identifier.isEmpty())
            identifiers << identifier;
    }
    if (!identifiers.isEmpty())
        setAdditionalProperty(identifiers, RouteWaypointIdentifiersKey);
}

// ---- Nearby landmarks ----

QStringList TNRoute::landmarksNearby() const
{
    // Emptiness stands for "not loaded", so a route that truly has no landmarks nearby queues a
    // new refresh on each call until one is found.
    if (_landmarksNearby.isEmpty()) {
        // Shown at once from the store, refreshed shortly after.
        _landmarksNearby = landmarksNearby_i();
        if (const auto manager = modelManager()) {
            // The weak reference keeps a waiting refresh from holding the route alive. The
            // constness added by this const method is cast away again in the block, because the
            // refresh changes the route.
            std::weak_ptr<const platform::Object> weakSelf = shared_from_this();
            manager->dispatchQueue()->asynchronouslyDispatchBlock([weakSelf] {
                auto route = std::const_pointer_cast<TNRoute>(std::static_pointer_cast<const TNRoute>(weakSelf.lock()));
                if (route && !route->isDisposed())
                    route->updateLandmarksNearby();
            });
        }
    }
    return _landmarksNearby;
}

// Searches around the route's region, with LandmarksNearbyAccuracy as the margin passed on, and
// replaces both the cache and the saved copy. Without a manager the result is an empty list, which
// is saved too.
void TNRoute::updateLandmarksNearby()
{
    const GeoLocationRegion region = coordinateRegion();
    const auto manager = modelManager();
    willChangeValueForKey(RouteLandmarksNearbyKey);
    QStringList identifiers;
    if (manager)
        for (const auto &landmark : manager->landmarksWithinGeoLocationRegion(region, LandmarksNearbyAccuracy))
            identifiers << landmark->identifier();
    // The cache is replaced before the closing notification, so an observer that reads
    // landmarksNearby then gets the new list and does not start another refresh unless it is
    // empty.
    _landmarksNearby = identifiers;
    setLandmarksNearby_i(identifiers);
    didChangeValueForKey(RouteLandmarksNearbyKey);
}

// Drops only the cache, without a notification. The next read shows the saved list again and
// queues a refresh.
void TNRoute::resetLandmarksNearby()
{
    _landmarksNearby.clear();
}

// ---- Timing ----

double TNRoute::duration()
{
    double result = 0;
    if (hasTiming()) {
        result = track()->duration();
    } else {
        const double speed = activitySpeed().toDouble();
        const double distance = this->distance().value_or(0);
        if (speed > 0 && distance > 0)
            result = distance / speed;
    }
    const QVariant stored = primitiveValueForKey(RouteDurationKey);
    // Compared before writing, so that repeated reads of an unchanged duration do not touch the
    // stored value.
    if (platform::isNilOrNull(stored) || std::isnan(result) || stored.toDouble() != result)
        setPrimitiveValueForKey(QVariant(result), RouteDurationKey);
    return result;
}

void TNRoute::updateDuration()
{
    // A recorded course carries times that were measured; stamping planned ones would overwrite
    // them.
    if (isRecording())
        return;
    const auto track = this->track();
    if (!track)
        return;
    double speed = activitySpeed().toDouble();
    // Written as a negation so that NaN is caught along with zero and negative speeds. The base
    // speed of the sport is then stored on the route, and later calls and duration() use the same
    // figure.
    if (!(speed > 0)) {
        speed = SportActivityTools::baseSpeedForSportKind(activityType().toUInt());
        setActivitySpeed(QVariant(speed));
    }
    if (!(speed > 0)) {
        HVTrace(QStringLiteral("activityType %1").arg(activityType().toString()));
        const QVariant activitySpeed = this->activitySpeed();
        if (platform::isNilOrNull(activitySpeed))
            HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.activitySpeed")));
        speed = activitySpeed.toDouble();
        if (!(speed > 0)) {
            HVTrace(QStringLiteral("activityType %1 activitySpeed %2").arg(activityType().toString()).arg(speed));
            HVDebugBreak(QStringLiteral("%1 > %2 (%3 > %4)").arg(QStringLiteral("baseSpeed"), QStringLiteral("0")).arg(qint64(speed)).arg(0));
            // Without a positive speed there is no planned time to stamp: the course stays as it is.
            return;
        }
    }
    // Spreads times over the whole track, from distance 0 to its end. This changes the track only;
    // the course gets them when the track's locations are stored back below.
    track->updateDurationFromDistance(0, track->distance(), speed);
    const QList<platform::Location> locations = track->trackPointLocations();
    // The times are derived from speed and distance, so storing them must not become an undo step
    // of its own.
    undoRegistrationDisabled([this, locations] { setCourseLocations(locations); });
}

// False without a track, so duration() may use the track without a check of its own once this is
// true.
bool TNRoute::hasTiming()
{
    const auto track = this->track();
    return track && track->hasTiming();
}

// Asks only whether one of the two course objects is attached, not whether it holds any locations.
// Either is enough: a planned route may have via points before it has a course.
bool TNRoute::isValid() const
{
    return platform::objectFromVariant<platform::ManagedObject>(platform::ManagedObject::valueForKey(RouteCourseKey))
           || platform::objectFromVariant<platform::ManagedObject>(platform::ManagedObject::valueForKey(RouteTransitLocationsKey));
}

bool TNRoute::isRecording() const
{
    // Comes first because a route being edited may have no via points yet, and would otherwise
    // pass for a recording.
    if (isEditing())
        return false;
    return transitLocations().isEmpty();
}

// 1 for a recorded route, 0 for a planned or edited one. It is worked out on each call, so it
// changes as soon as via points are added or removed.
qint64 TNRoute::creationType() const
{
    return isRecording() ? 1 : 0;
}

// ---- Collections, identity, text ----

QList<std::shared_ptr<TNCollection>> TNRoute::userCollections() const
{
    QList<std::shared_ptr<TNCollection>> result;
    // A collection whose system flag was never set counts as one of the user's.
    for (const auto &collection : collections())
        if (!isTrue(collection->isSystem()))
            result << collection;
    return result;
}

// Found through the context on each call, not kept. It is null for a route without a context, and
// also when the context's manager is of another class; callers have to check.
std::shared_ptr<TrackNetworkModelManager> TNRoute::modelManager() const
{
    const auto *context = managedObjectContext();
    if (!context)
        return nullptr;
    return std::dynamic_pointer_cast<TrackNetworkModelManager>(HVAbstractModelManager::modelManager(*context));
}

QString TNRoute::searchDescription() const
{
    // All four texts go into one arg call, which replaces the markers in a single pass. A title
    // that itself contains "%2" is therefore left as it is, which chained calls would not ensure.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(describedOrNil(title()), describedOrNil(toponym()), describedOrNil(collection()), describedOrNil(comment()));
}

QString TNRoute::description() const
{
    return TNAbstractPath::description() + QStringLiteral("\nadditionalProperties: ")
           + QStringLiteral("%1 = %2;\n").arg(QStringLiteral("isEditing")).arg(int(isEditing()))
           + QStringLiteral("%1 = %2;\n").arg(RouteToponymKey, describedOrNil(toponym()))
           + QStringLiteral("%1 = %2;\n").arg(RouteActivityTypeKey, describedOrNil(activityType().toString()));
}

// ---- Keys and value types ----

QStringList TNRoute::keyPathsForPredicate()
{
    // Lists the computed "landmarksNearby", not its saved "_i" twin, and "creationType" as the key
    // that separates recorded from planned routes.
    return {QStringLiteral("title"),         QStringLiteral("comment"),          QStringLiteral("flagged"),
            QStringLiteral("distance"),      QStringLiteral("ascent"),           QStringLiteral("descent"),
            QStringLiteral("duration"),      QStringLiteral("toponym"),          QStringLiteral("landmarksNearby"),
            QStringLiteral("color"),         QStringLiteral("rating"),           QStringLiteral("roundTrip"),
            QStringLiteral("outAndBackTrip"), QStringLiteral("creationType"),    QStringLiteral("qualifiedForActivities"),
            QStringLiteral("activityType"),  QStringLiteral("creationDate"),     QStringLiteral("modificationDate")};
}

// Built once, by the first route that asks, and then shared by all. The set must therefore not
// depend on the state of a single route.
QSet<QString> TNRoute::keyPathsForValuesNotAffectingModificationDate() const
{
    static const QSet<QString> keys = [this] {
        QSet<QString> set = TNAbstractPath::keyPathsForValuesNotAffectingModificationDate();
        // Added to the base class's set are values the code fills in by itself, such as distance,
        // activity speed and nearby landmarks. Without them here, merely fetching or refreshing a
        // route would make it look newly edited.
        set.unite({RouteActivitySpeedKey, RouteDistanceKey, QStringLiteral("additionalProperties"), RouteEditingKey, RouteToponymKey,
                   RouteCollectionsKey, RouteLandmarksNearbyKey, RouteUuidKey});
        return set;
    }();
    return keys;
}

QVariant TNRoute::qualifiedForActivitiesValueType()
{
    return platform::toVariant(TNRoadNetworkValueType::valueType());
}

QVariant TNRoute::ratingValueType()
{
    return platform::toVariant(HVRatingValueType::valueType());
}

QVariant TNRoute::toponymValueType()
{
    return platform::toVariant(HVStringValueType::valueType());
}

QVariant TNRoute::roundTripValueType()
{
    return platform::toVariant(HVBoolValueType::valueType());
}

QVariant TNRoute::outAndBackTripValueType()
{
    return platform::toVariant(HVBoolValueType::valueType());
}

QVariant TNRoute::isRecordingValueType()
{
    return platform::toVariant(HVBoolValueType::valueType());
}

QVariant TNRoute::activityTypeValueType()
{
    return platform::toVariant(TNSportActivityValueType::valueType());
}

QVariant TNRoute::durationValueType()
{
    return platform::toVariant(HVDurationValueType::valueType());
}

QVariant TNRoute::creationTypeValueType()
{
    return platform::toVariant(TNRouteCreationValueType::valueType());
}

QVariant TNRoute::landmarksNearbyValueTypeInContext(const std::shared_ptr<TrackNetworkModelManager> &manager)
{
    return platform::toVariant(TNLandmarksNearbyValueType::valueTypeInContext(manager));
}

// ---- Awake-from-fetch queue ----

void TNRoute::appendAwakeFromFetchBlock(std::function<void()> block)
{
    // A call from another queue is reported but not turned away; the block is still added.
    if (!TBDispatchQueue::mainQueue()->isCurrentDispatchQueue())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("TBDispatchQueue.mainQueue.isCurrentDispatchQueue")));
    awakeFromFetchQueue().append(std::move(block));
    dispatchNextAwakeFromFetchBlock();
}

void TNRoute::processNextAwakeFromFetchBlock()
{
    // Cleared before anything else, so that a block that appends another, or the check at the end,
    // can ask for the next turn. If it stayed set, no further call would be dispatched and the
    // queue would stand still.
    awakeFromFetchCallWaiting() = false;
    auto &queue = awakeFromFetchQueue();
    if (queue.isEmpty())
        return;
    // Taken out before it runs, because the block may itself append to the queue. Blocks added as
    // A, B, C run as C, B, A.
    const std::function<void()> block = queue.takeLast(); // newest first
    block();
    if (!queue.isEmpty())
        dispatchNextAwakeFromFetchBlock();
}

// ---- Editing clone ----

std::shared_ptr<TNRoute> TNRoute::cloneAndInsertWithTransitLocationType(quint64 networkType)
{
    // Works on a flat point path with latitude in x and longitude in y; both loops must keep that
    // order. Altitude and time of the course are not carried over.
    const QList<platform::Location> locations = courseLocations();
    HVCGPointPath pointPath(std::size_t(locations.size()));
    for (const auto &location : locations)
        pointPath.appendPoint(CGPoint{location.coordinate().latitude, location.coordinate().longitude});
    // Measures on the globe instead of in degrees, so that EditingCloneAccuracy works as a
    // distance in metres at any latitude.
    pointPath.setDistanceComparator([](CGPoint a, CGPoint b) {
        return GeoLocationCoordinate2DDistance({a.x, a.y}, {b.x, b.y});
    });
    const auto compressed = pointPath.pointPathByCompressingPathWithAccuracy(EditingCloneAccuracy);
    // When the compression gives no path, the count is 0 and the clone ends up with an empty
    // course and no via points.
    const std::size_t compressedCount = compressed ? compressed->count() : 0;
    HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("pointPath.count")).arg(pointPath.count()));
    HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("compressedPointPath.count")).arg(compressedCount));
    QList<platform::Location> compressedLocations;
    QList<CLLocationCoordinate2D> coordinates;
    for (std::size_t i = 0; i < compressedCount; ++i) {
        const CGPoint point = compressed->pointAtIndex(i);
        compressedLocations << platform::Location(point.x, point.y);
        coordinates << CLLocationCoordinate2D{point.x, point.y};
    }
    auto clone = std::dynamic_pointer_cast<TNRoute>(cloneAndInsert());
    if (!HVEnsureNotNil(clone))
        return nullptr;
    // Set after cloning, to replace the course and via points taken from this route. Both come
    // from the same reduced points, so each course point is also a via point; with fewer than two
    // points no via points are stored.
    clone->setCourseLocations(compressedLocations);
    clone->setTransitLocations(TNTransitLocation::transitLocationsWithLocations(coordinates, networkType));
    return clone;
}

// ---- Lifecycle ----

void TNRoute::awakeFromFetch()
{
    TNAbstractPath::awakeFromFetch();
    const QVariant stored = primitiveValueForKey(RouteDistanceKey);
    // An unset distance reads as 0 and is handled like a stored 0. Fetches on other queues stop
    // here, since the block queue has no lock.
    if (stored.toDouble() != 0 || !TBDispatchQueue::mainQueue()->isCurrentDispatchQueue())
        return;
    // Distances of many fetched routes are filled in one per turn, not all in this one.
    std::weak_ptr<platform::Object> weakSelf = shared_from_this();
    // The block runs in a later turn, when the route may have been released, deleted or taken out
    // of its context, so it checks all three before touching the route.
    appendAwakeFromFetchBlock([weakSelf] {
        auto route = std::static_pointer_cast<TNRoute>(weakSelf.lock());
        if (!route || route->isBeingDeleted() || !route->managedObjectContext())
            return;
        // The distance may have been filled in while the block was waiting; then the track need
        // not be built.
        if (route->primitiveValueForKey(RouteDistanceKey).toDouble() != 0)
            return;
        const auto track = route->track();
        // A track of length 0 writes nothing, so the route is queued again at its next fetch. The
        // write is an ordinary, notified one, and "distance" is among the keys that leave the
        // modification date alone.
        if (track && track->distance() > 0)
            route->setValueForKey(QVariant(track->distance()), RouteDistanceKey);
    });
}

void TNRoute::updateAfterAwake()
{
    TNAbstractPath::updateAfterAwake();
    const QVariant title = primitiveValueForKey(QStringLiteral("title"));
    // Only a missing or empty title is replaced; one made of blanks stays. The text is stored in
    // the language in use at that moment and does not follow a later change.
    if (platform::isNilOrNull(title) || title.toString().isEmpty())
        setPrimitiveValueForKey(HVStringLocalizer::localize(QStringLiteral("untitled"), static_cast<HVStringLocalizerDelegate *>(nullptr)),
                                QStringLiteral("title"));
}

void TNRoute::updateBeforeDelete()
{
    TNAbstractPath::updateBeforeDelete();
    setDbg_lockModificationDate(false);
    // The via points live in an object of their own; clearing them here takes it away together
    // with the types and titles while the route can still be changed.
    setTransitLocations({});
}

void TNRoute::copyAdditionalProperties(const HVAbstractManagedObject &object)
{
    TNAbstractPath::copyAdditionalProperties(object);
    // These three are stored fields of the route, not entries of the additional properties, so
    // they are copied one by one. A source that is no route leaves them as they are.
    if (const auto *other = dynamic_cast<const TNRoute *>(&object)) {
        setAccessibility(other->accessibility());
        setQualifiedForActivities(other->qualifiedForActivities());
        setRating(other->rating());
    }
}

void TNRoute::didCloneFrom(const platform::ManagedObjectPtr &source)
{
    TNAbstractPath::didCloneFrom(source);
    const auto route = std::dynamic_pointer_cast<TNRoute>(source);
    if (!route)
        return;
    // Via points and course are passed on as values through the setters, not by handing over the
    // source's relation objects, which belong to the source.
    setTransitLocations(route->transitLocations());
    setCourseLocations(route->courseLocations());
    HVStringLocalizerDelegate *controller = nullptr; // routes look up no keys of their own
    // The localized suffix is added to whatever title the source has, so a copy of a copy carries
    // it twice.
    setTitle(QStringLiteral("%1 %2").arg(route->title(), HVStringLocalizer::localize(QStringLiteral("copyPostfix"), controller)));
}

void TNRoute::didChangeValueForKey(const QString &key)
{
    TNAbstractPath::didChangeValueForKey(key);
    // Locking the weak pointer gives null while the object is being built or torn down, where
    // shared_from_this would throw.
    const auto self = std::static_pointer_cast<TNRoute>(weak_from_this().lock());
    if (!self)
        return; // going away: nothing to keep in step
    // Told after the base class has handled the change, for every key that arrives here. If the
    // manager changes the route in response, that change comes through this method again.
    if (const auto manager = modelManager())
        manager->didChangeValueForRoute(self, key);
}

void TNRoute::setupDependencies()
{
    TNAbstractPath::setupDependencies();
    // Marks the duration for an update when the sport or the course changes. The activity speed is
    // not listed; updateDuration may write it itself.
    setValueShouldUpdateForKey(RouteDurationKey, QStringList{RouteActivityTypeKey, RouteCourseKey});
}
