/*
 * Carries a route's values between an in-memory item, a stored TNRoute and a keyed archive.
 * migrateFrom fills the item from the store, migrateUserPropertiesTo writes it back, and
 * encodeWithCoder and initWithCoder do the same for an archive; isEqualToRoute tells whether item
 * and stored route still agree. The base class handles the values shared by import items, and
 * these methods add the route's own. The small helpers at the top settle how absent values, flags
 * and list counts are treated, so that absent stays distinct from zero or false on every path that
 * uses them.
 */
#include "TNImportRoute.h"

#include "CLLocation+CLLocationAdditions.h"
#include "Color+HVPlattformOSColorEncoding.h"
#include "GeoLocationTrack.h"
#include "GeoPolylineDecoder.h"
#include "HVDebug.h"
#include "ManagedObjectContext+HVKitAdditions.h"
#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNRoute.h"
#include "TNImportValues.h"
#include "TNValueTypesDisplay.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Store/ManagedObjectContext.h"

namespace TNImportRouteFile {

using TNImportValues::colorOf;
using TNImportValues::colorVariant;
using TNImportValues::isAbsent;
using TNImportValues::sameNumber;
using TNImportValues::textOf;
using TNImportValues::textVariant;

// The keys stand above the registration on purpose: objects at namespace scope in one source file
// are initialised in the order of their definition, and the registration reads these strings while
// it is being built. The same keys name the archive entries, so changing a text makes existing
// archives lose that value on reading.
const QString ToponymKey = QStringLiteral("toponym");
const QString ColorKey = QStringLiteral("color");
const QString QualifiedForActivitiesKey = QStringLiteral("qualifiedForActivities");
const QString ActivityTypeKey = QStringLiteral("activityType");
const QString RoundTripKey = QStringLiteral("roundTrip");
const QString OutAndBackTripKey = QStringLiteral("outAndBackTrip");
const QString FlaggedKey = QStringLiteral("flagged");
const QString RatingKey = QStringLiteral("rating");
const QString CourseLocationsKey = QStringLiteral("courseLocations");
const QString TransitLocationsKey = QStringLiteral("transitLocations");
const QString CollectionsKey = QStringLiteral("collections");


// An absent flag counts as not set, so a collection without a system or dynamic flag passes as a
// plain one in migrateFrom.
bool isTrue(const QVariant &value)
{
    return !isAbsent(value) && value.toBool();
}

// Reduces any number to a real boolean but keeps absent as absent: 1 becomes true, 0 becomes
// false, and an unset value stays unset instead of turning into false.
QVariant flagVariant(const QVariant &value)
{
    return isAbsent(value) ? QVariant() : QVariant(value.toBool());
}





// Makes the scalar attributes reachable by key. Toponym and colour go through converters because
// their getters return a QString and a QColor, which have their own form of absent, while the
// others are QVariant already. The four lists and the track are not registered here, so code that
// works by key has to treat them separately, as clone and the coder methods do.
const auto registration =
    platform::ClassRegistration<TNImportRoute, TNAbstractImportItem>(QStringLiteral("TNImportRoute"))
        .property(ToponymKey, [](const TNImportRoute &item) { return textVariant(item.toponym()); },
                  [](TNImportRoute &item, const QVariant &value) { item.setToponym(textOf(value)); })
        .property(ColorKey, [](const TNImportRoute &item) { return colorVariant(item.color()); },
                  [](TNImportRoute &item, const QVariant &value) { item.setColor(colorOf(value)); })
        .property(QualifiedForActivitiesKey, &TNImportRoute::qualifiedForActivities,
                  &TNImportRoute::setQualifiedForActivities)
        .property(ActivityTypeKey, &TNImportRoute::activityType, &TNImportRoute::setActivityType)
        .property(RoundTripKey, &TNImportRoute::roundTrip, &TNImportRoute::setRoundTrip)
        .property(OutAndBackTripKey, &TNImportRoute::outAndBackTrip, &TNImportRoute::setOutAndBackTrip)
        .property(FlaggedKey, &TNImportRoute::flagged, &TNImportRoute::setFlagged)
        .property(RatingKey, &TNImportRoute::rating, &TNImportRoute::setRating);

// Absent and empty both count as 0, so an item without way points matches a stored route that has
// an empty list of them.
template<typename T>
qsizetype countOf(const std::optional<QList<T>> &list)
{
    return list ? list->size() : 0;
}

} // namespace TNImportRouteFile


TNImportRoute::TNImportRoute()
{
    setDefaultValues();
}

// A null route still yields an item: migrateFrom reports it and leaves this class's fields at
// their constructor defaults.
std::shared_ptr<TNImportRoute> TNImportRoute::importRouteWithRoute(TNRoute *route)
{
    auto item = std::make_shared<TNImportRoute>();
    item->migrateFrom(route);
    return item;
}

// Sets the activities and touches nothing else, so calling it on a filled item does not clear the
// other attributes.
void TNImportRoute::setDefaultValues()
{
    _qualifiedForActivities = QVariant(quint64(0));
}

void TNImportRoute::validate() const
{
    if (!creationDate())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.creationDate")));
}

// The base makes the new object, and the cast requires it to be of this class; otherwise the
// result is null. A field added to this class has to be copied here too. Collections and way
// points are lists of shared pointers, so the clone gets its own lists but the same items: a
// change to a landmark item shows in both routes.
std::shared_ptr<TNAbstractImportItem> TNImportRoute::clone() const
{
    auto made = std::dynamic_pointer_cast<TNImportRoute>(TNAbstractImportItem::clone());
    if (!made)
        return nullptr;
    made->_toponym = _toponym;
    made->_color = _color;
    made->_qualifiedForActivities = _qualifiedForActivities;
    made->_activityType = _activityType;
    made->_roundTrip = _roundTrip;
    made->_outAndBackTrip = _outAndBackTrip;
    made->_flagged = _flagged;
    made->_rating = _rating;
    made->_courseLocations = _courseLocations;
    made->_transitLocations = _transitLocations;
    made->_waypoints = _waypoints;
    made->_collections = _collections;
    return made;
}

void TNImportRoute::migrateFrom(platform::Object *other)
{
    // A null or foreign object ends up as a null route here. It is reported, the base still takes
    // what it can from the object, and the route's own fields keep their former values.
    auto *route = dynamic_cast<TNRoute *>(other);
    if (!route)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("route")));
    else if (!route->creationDate())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("route.creationDate")));
    TNAbstractImportItem::migrateFrom(other);
    if (!route)
        return;
    _toponym = route->toponym();
    _color = TNImportRouteFile::colorOf(route->valueForKey(TNImportRouteFile::ColorKey));
    _qualifiedForActivities = route->qualifiedForActivities();
    _activityType = route->activityType();
    _roundTrip = route->valueForKey(TNImportRouteFile::RoundTripKey);
    _outAndBackTrip = route->valueForKey(TNImportRouteFile::OutAndBackTripKey);
    _flagged = route->valueForKey(TNImportRouteFile::FlaggedKey);
    _rating = route->rating();
    // From here on the optional holds a list, possibly an empty one, which is why it can be
    // dereferenced below without a check.
    _courseLocations = route->courseLocations();
    _transitLocations = route->transitLocations();
    // The route's track when it has made one; otherwise a track of the same course, title, colour
    // and identifier, whose points are measured only when someone reads them. The route's own
    // track measures every step of its course at once (the cloud sync's archive, which converts
    // every route it uploads, never reads the track).
    if (route->hasCachedTrack() || route->isDisposed()) {
        _track = route->track();
    } else if (!_courseLocations->isEmpty()) {
        _track = GeoLocationTrack::trackWithLocations(*_courseLocations, route->title());
        // The colour is handed on as the route's raw stored value, not as the QColor converted
        // above.
        _track->setProperty(route->valueForKey(QStringLiteral("color")), QStringLiteral("color"));
        _track->setProperty(route->identifier(), QStringLiteral("identifier"));
    } else {
        // Without a course there is nothing to build a track from; the reset also drops a track
        // left over from an earlier use of this item.
        _track.reset();
    }

    TNImportCollectionList collections;
    for (const auto &collection : route->collections()) {
        if (!collection) {
            HVDebugBreak(QStringLiteral("%1 is not of class %2").arg(QStringLiteral("collection"), QStringLiteral("[TNCollection class]")));
            continue;
        }
        if (TNImportRouteFile::isTrue(collection->isSystem()) || TNImportRouteFile::isTrue(collection->isDynamic()))
            continue;
        collections << TNImportCollection::importCollectionWithCollection(collection.get());
    }
    // No plain user collection means absent, not empty. A route held by one system and one dynamic
    // collection ends with no list at all, and encodeWithCoder then writes no entry for it.
    _collections = collections.isEmpty() ? std::nullopt : std::optional(collections);

    TNImportLandmarkList waypoints;
    for (const auto &landmark : route->waypoints()) {
        if (!landmark) {
            HVDebugBreak(QStringLiteral("%1 is not of class %2").arg(QStringLiteral("waypoint"), QStringLiteral("TNLandmark.class")));
            continue;
        }
        waypoints << TNImportLandmark::importLandmarkWithLandmark(landmark.get());
    }
    _waypoints = waypoints.isEmpty() ? std::nullopt : std::optional(waypoints);

    setModificationDate(route->modificationDate());
}

void TNImportRoute::migrateUserPropertiesTo(HVAbstractManagedObject *other) const
{
    // The mirror of migrateFrom: for anything but a route, the base values are still passed on and
    // the method leaves before editing is switched on.
    auto *route = dynamic_cast<TNRoute *>(other);
    if (!route) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("route")));
        TNAbstractImportItem::migrateUserPropertiesTo(other);
        return;
    }
    platform::ManagedObjectContext *context = route->managedObjectContext();
    // A route without a context is reported but still written. No lookup is possible then, so both
    // relation lists below stay empty and are set that way.
    if (!context)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("route.managedObjectContext")));
    // Everything up to the matching call with false runs in editing mode. A return added in
    // between would leave the route in that mode.
    route->setEditing(true);
    TNAbstractImportItem::migrateUserPropertiesTo(route);
    route->setToponym(_toponym);
    route->setValueForKey(TNImportRouteFile::colorVariant(_color), TNImportRouteFile::ColorKey);
    route->setQualifiedForActivities(_qualifiedForActivities);
    route->setActivityType(_activityType);
    route->setAdditionalProperty(TNImportRouteFile::flagVariant(_roundTrip), TNImportRouteFile::RoundTripKey);
    route->setAdditionalProperty(TNImportRouteFile::flagVariant(_outAndBackTrip), TNImportRouteFile::OutAndBackTripKey);
    route->setFlagged(TNImportRouteFile::flagVariant(_flagged));
    route->setRating(_rating);
    // The stored route takes plain lists, so absent is flattened to empty here; an item without a
    // course therefore empties the route's course.
    route->setCourseLocations(_courseLocations.value_or(QList<platform::Location>()));
    route->setTransitLocations(_transitLocations.value_or(TNTransitLocationList()));

    // Collections and landmarks are found by identifier; those the store lacks are dropped, never
    // made here.
    QList<std::shared_ptr<TNCollection>> collections;
    // Keeps the order of the items and drops those that cannot be resolved: of three items, one
    // without identifier and one unknown to the store, a single collection remains. Collections
    // must therefore be in the store before this runs if the route is to be linked to them.
    for (const auto &item : _collections.value_or(TNImportCollectionList())) {
        if (!item) {
            HVDebugBreak(QStringLiteral("%1 is not of class %2").arg(QStringLiteral("importCollection"), QStringLiteral("[TNImportCollection class]")));
            continue;
        }
        if (!context || item->identifier().isEmpty())
            continue;
        if (auto found = std::dynamic_pointer_cast<TNCollection>(
                HVKitAdditions::objectWithIdentifier(*context, item->identifier(), TNCollection::entityName())))
            collections << found;
    }
    route->setCollections(collections);

    QList<std::shared_ptr<TNLandmark>> waypoints;
    for (const auto &item : _waypoints.value_or(TNImportLandmarkList())) {
        if (!item) {
            HVDebugBreak(QStringLiteral("%1 is not of class %2").arg(QStringLiteral("importLandmark"), QStringLiteral("[TNImportLandmark class]")));
            continue;
        }
        if (!context || item->identifier().isEmpty())
            continue;
        // The cast also filters by type: a found object that is not a TNLandmark counts as not
        // found.
        if (auto found = std::dynamic_pointer_cast<TNLandmark>(
                HVKitAdditions::objectWithIdentifier(*context, item->identifier(), TNLandmark::entityName())))
            waypoints << found;
    }
    route->setWaypoints(waypoints);

    route->setEditing(false);
    // Written after editing has ended and after every other value, so that the item's date is the
    // last thing set on the route here.
    route->setModificationDate(modificationDate());
}

// For the two coded keys an absent value gives a null string at once, without asking the base, so
// the raw number never shows up in place of a name.
QString TNImportRoute::stringValueForKey(const QString &key) const
{
    const auto display = TNValueTypesDisplay::sharedInstance();
    if (key == TNImportRouteFile::ActivityTypeKey)
        return TNImportRouteFile::isAbsent(_activityType) ? QString() : display->stringForSportActivityTypeValue(_activityType);
    if (key == TNImportRouteFile::QualifiedForActivitiesKey)
        return TNImportRouteFile::isAbsent(_qualifiedForActivities) ? QString() : display->stringForRoadNetworkTypeValue(_qualifiedForActivities);
    return TNAbstractImportItem::stringValueForKey(key);
}

// Checks in steps and stops at the first difference. Differences in toponym, colour and the
// numbers are traced with both values; differing list counts are not traced. Since lists are
// compared by size alone, a course of 120 points with one point moved still counts as equal.
bool TNImportRoute::isEqualToRoute(TNRoute *route) const
{
    if (!isEqualToAbstractManagedObject(route) || !route)
        return false;
    // Qt treats a null and an empty QString as equal, so a missing toponym matches an empty one.
    if (_toponym != route->toponym()) {
        traceMismatch("self.toponym", "route.toponym", TNImportRouteFile::textVariant(_toponym), TNImportRouteFile::textVariant(route->toponym()));
        return false;
    }
    const QColor storedColor = TNImportRouteFile::colorOf(route->valueForKey(TNImportRouteFile::ColorKey));
    if (!TNImportValues::sameColor(_color, storedColor)) {
        traceMismatch("self.color", "route.color", TNImportRouteFile::colorVariant(_color), TNImportRouteFile::colorVariant(storedColor));
        return false;
    }
    // Each entry pairs the item's value with the route's, in that order, because the trace below
    // labels the first as "self." and the second as "route.". A new numeric attribute needs just
    // one more entry here.
    const std::pair<const char *, std::pair<QVariant, QVariant>> values[] = {
        {"qualifiedForActivities", {_qualifiedForActivities, route->qualifiedForActivities()}},
        {"activityType", {_activityType, route->activityType()}},
        {"roundTrip", {_roundTrip, route->valueForKey(TNImportRouteFile::RoundTripKey)}},
        {"outAndBackTrip", {_outAndBackTrip, route->valueForKey(TNImportRouteFile::OutAndBackTripKey)}},
        {"flagged", {_flagged, route->valueForKey(TNImportRouteFile::FlaggedKey)}},
        {"rating", {_rating, route->rating()}},
    };
    for (const auto &[name, pair] : values) {
        if (!TNImportRouteFile::sameNumber(pair.first, pair.second)) {
            // The joined names live in local byte arrays because traceMismatch takes raw character
            // pointers, which must stay valid during the call.
            const QByteArray selfName = QByteArray("self.") + name;
            const QByteArray otherName = QByteArray("route.") + name;
            traceMismatch(selfName.constData(), otherName.constData(), pair.first, pair.second);
            return false;
        }
    }
    // Collections are counted against the route's user collections, since migrateFrom leaves
    // system and dynamic ones out; counting all of them would make a freshly converted item differ
    // from its own route.
    return TNImportRouteFile::countOf(_courseLocations) == route->courseLocations().size()
           && TNImportRouteFile::countOf(_transitLocations) == route->transitLocations().size()
           && TNImportRouteFile::countOf(_waypoints) == route->waypoints().size()
           && TNImportRouteFile::countOf(_collections) == route->userCollections().size();
}

// The flag for elevation must match the one in decodedCourseLocations, or the numbers would be
// grouped wrongly on reading. Rounding example: latitude 47.123456 travels as 47.12346 and
// altitude 512.347 as 512.35, so a decoded course is close to the original but not identical.
QString TNImportRoute::encodedCourseLocations(const QList<platform::Location> &locations)
{
    return GeoPolylineDecoder().encodePolylineWithElevation(
        true, locations.size(),
        [&](qsizetype index) {
            const platform::Location &location = locations.at(index);
            return GeoPolylineElement{location.coordinate().latitude, location.coordinate().longitude, location.altitude()};
        },
        GeoPolylineDecoder::Rounding::Nearest);
}

QList<platform::Location> TNImportRoute::decodedCourseLocations(const QString &text)
{
    QList<platform::Location> locations;
    GeoPolylineDecoder().decodePolylineString(text, true, [&](double latitude, double longitude, double elevation, bool *) {
        locations << CLLocationAdditions::locationWithCoordinate2D(CLLocationCoordinate2D{latitude, longitude}, elevation);
    });
    return locations;
}

// Absent values get no entry, and initWithCoder reads a missing entry as absent. Activities and
// sport type are stored by name rather than number, so both directions depend on
// TNValueTypesDisplay knowing the same names.
void TNImportRoute::encodeWithCoder(platform::KeyedArchiver &coder) const
{
    TNAbstractImportItem::encodeWithCoder(coder);
    const auto display = TNValueTypesDisplay::sharedInstance();
    // The test is for null, not for empty: a toponym deliberately set to an empty text is written.
    if (!_toponym.isNull())
        coder.encodeObjectForKey(_toponym, TNImportRouteFile::ToponymKey);
    if (!TNImportRouteFile::isAbsent(_qualifiedForActivities)) {
        const QString name = display->stringForRoadNetworkTypeValue(_qualifiedForActivities);
        // A value the display has no name for is left out, and so comes back as absent instead of
        // as its number.
        if (!name.isNull())
            coder.encodeObjectForKey(name, TNImportRouteFile::QualifiedForActivitiesKey);
    }
    if (!TNImportRouteFile::isAbsent(_activityType)) {
        const QString name = display->stringForSportActivityTypeValue(_activityType);
        if (!name.isNull())
            coder.encodeObjectForKey(name, TNImportRouteFile::ActivityTypeKey);
    }
    if (!TNImportRouteFile::isAbsent(_roundTrip))
        coder.encodeObjectForKey(TNImportRouteFile::flagVariant(_roundTrip), TNImportRouteFile::RoundTripKey);
    if (!TNImportRouteFile::isAbsent(_outAndBackTrip))
        coder.encodeObjectForKey(TNImportRouteFile::flagVariant(_outAndBackTrip), TNImportRouteFile::OutAndBackTripKey);
    if (!TNImportRouteFile::isAbsent(_flagged))
        coder.encodeObjectForKey(TNImportRouteFile::flagVariant(_flagged), TNImportRouteFile::FlaggedKey);
    if (_color.isValid())
        coder.encodeObjectForKey(HVPlattformOSColorEncoding::asString(_color), TNImportRouteFile::ColorKey);
    // Written even without a course, as the polyline of an empty list. The difference between
    // absent and empty is not kept for the course: after reading, the item holds a list in either
    // case.
    coder.encodeObjectForKey(encodedCourseLocations(_courseLocations.value_or(QList<platform::Location>())),
                             TNImportRouteFile::CourseLocationsKey);
    // Here the presence of the entry carries the difference: an empty list is written, an absent
    // one is not, and initWithCoder asks for the key before decoding.
    if (_transitLocations)
        coder.encodeObjectForKey(*_transitLocations, TNImportRouteFile::TransitLocationsKey);
    if (_collections)
        coder.encodeObjectForKey(*_collections, TNImportRouteFile::CollectionsKey);
}

// Overwrites every field of this class, so an item that was in use before keeps nothing of its old
// content. If the base fails, the method stops before touching them.
bool TNImportRoute::initWithCoder(platform::KeyedUnarchiver &coder)
{
    if (!TNAbstractImportItem::initWithCoder(coder))
        return false;
    static const QStringList numbers{QStringLiteral("NSNumber")};
    static const QStringList strings{QStringLiteral("NSString")};
    const auto display = TNValueTypesDisplay::sharedInstance();
    // A missing entry becomes a null string, which the isNull checks below rely on to tell absent
    // from a stored text.
    const auto text = [&](const QString &key) {
        const QVariant value = coder.decodeObjectForKey(key, strings);
        return value.isValid() ? value.toString() : QString();
    };
    // Archives carry what was set: the defaults of a new item do not apply.
    _toponym = text(TNImportRouteFile::ToponymKey);
    const QString activities = text(TNImportRouteFile::QualifiedForActivitiesKey);
    _qualifiedForActivities = activities.isNull() ? QVariant() : display->roadNetworkTypeValueForString(activities);
    const QString activityType = text(TNImportRouteFile::ActivityTypeKey);
    _activityType = activityType.isNull() ? QVariant() : display->sportActivityTypeValueForString(activityType);
    // The flag helper lets a missing entry stay absent and turns a stored number into a boolean.
    _roundTrip = TNImportRouteFile::flagVariant(coder.decodeObjectForKey(TNImportRouteFile::RoundTripKey, numbers));
    _outAndBackTrip = TNImportRouteFile::flagVariant(coder.decodeObjectForKey(TNImportRouteFile::OutAndBackTripKey, numbers));
    _flagged = TNImportRouteFile::flagVariant(coder.decodeObjectForKey(TNImportRouteFile::FlaggedKey, numbers));
    const QString color = text(TNImportRouteFile::ColorKey);
    _color = color.isNull() ? QColor() : HVPlattformOSColorEncoding::colorFromString(color);
    _courseLocations = decodedCourseLocations(text(TNImportRouteFile::CourseLocationsKey));
    if (coder.containsValueForKey(TNImportRouteFile::TransitLocationsKey))
        _transitLocations = coder.decodeArrayOfObjectsOfClass<TNTransitLocation>(TNImportRouteFile::TransitLocationsKey);
    else
        _transitLocations.reset();
    if (coder.containsValueForKey(TNImportRouteFile::CollectionsKey))
        _collections = coder.decodeArrayOfObjectsOfClass<TNImportCollection>(TNImportRouteFile::CollectionsKey);
    else
        _collections.reset();
    // These three have no entry in the archive, so they are cleared rather than left with values
    // from before.
    _rating = QVariant();
    _waypoints.reset();
    _track.reset();
    // Decoding errors are collected by the coder and asked for once at the end. On false the
    // fields have already been replaced, so the caller should discard the item.
    return !coder.hasFailed();
}
