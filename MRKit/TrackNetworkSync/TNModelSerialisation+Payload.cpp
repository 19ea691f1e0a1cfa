// The payload's object graph: which keys each import item writes, in which order and as which
// kind of value, and how read values become items again. Readers of other devices depend on
// every detail here, so values keep their kinds: coordinates as coordinates (32-bit floats),
// flags as booleans, names of value types as strings, the course as one mutable string.
#include "TNModelSerialisation.h"

#include "HVDebug.h"
#include "Color+HVPlattformOSColorEncoding.h"
#include "TNImportCollection.h"
#include "TNImportLandmark.h"
#include "TNImportRoute.h"
#include "TNTransitLocation.h"
#include "TNValueTypesDisplay.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Store/Predicate.h"

namespace {

using platform::ObjectGraphObject;
using platform::ObjectGraphObjectPtr;

// These class names are part of the payload: they are written with each object and compared again
// on reading, so changing one turns payloads already written into null items or shorter lists. The
// root checks in TNModelSerialisation.cpp repeat the landmark and route names as literals, so both
// places have to agree.
const QString LandmarkClassName = QStringLiteral("TNImportLandmark");
const QString RouteClassName = QStringLiteral("TNImportRoute");
const QString CollectionClassName = QStringLiteral("TNImportCollection");
const QString TransitLocationClassName = QStringLiteral("TNTransitLocation");
// A dynamic collection's filter travels as an object of the platform's predicate class holding
// only its text form, which parses back into the same filter.
const QString PredicateClassName = QStringLiteral("NSPredicate");
// Shared by objectForCollection and collectionFromObject; the two must use the same key or the
// filter is lost on the way.
const QString PredicateFormatKey = QStringLiteral("predicateFormat");

// No value comes in two forms, an invalid variant and the platform's null object, and both have to
// count. A flag of false or a number 0 is a value and not absent.
bool isAbsent(const QVariant &value)
{
    return !value.isValid() || platform::isNilOrNull(value);
}

// Only a null string counts as absent. An empty string stays a string, so a title cleared to ""
// remains distinct from a title that was not set.
QVariant text(const QString &string)
{
    return string.isNull() ? QVariant() : QVariant(string);
}

// Forces the boolean kind, so an integer 1 becomes true. An absent flag stays absent instead of
// turning into false, which lets the reader tell "not set" from "set to no".
QVariant flag(const QVariant &value)
{
    return isAbsent(value) ? QVariant() : QVariant(value.toBool());
}

// A number keeps its kind: a flag stays boolean, a whole number an integer, a float a float.
QVariant number(const QVariant &value)
{
    if (isAbsent(value))
        return {};
    // The switch goes by the stored type, not by the value: a double 4.0 stays a double and is not
    // narrowed to the integer 4.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double:
        return value;
    // Integers of all these widths become one 64-bit kind, the only integer kind that numberOf
    // accepts when reading. An int 5 is therefore written as a 64-bit 5.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        // Anything else goes through Qt's conversion: the string "12.5" becomes 12.5, and a value
        // that cannot be converted becomes 0.
        return value.toDouble();
    }
}

// An invalid QColor stands for "no colour" and becomes an absent value; colorOf maps an absent
// value back to an invalid QColor.
QVariant color(const QColor &value)
{
    return value.isValid() ? QVariant(HVPlattformOSColorEncoding::asString(value)) : QVariant();
}

// The date keeps its own type instead of becoming a number or a string, because dateOf accepts
// exactly this type and nothing that merely converts to it.
QVariant date(const std::optional<platform::Date> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The pair is wrapped in its own type so that it travels as one coordinate value; coordinateOf
// looks for this type and ignores a pair of plain numbers.
QVariant coordinate(CLLocationCoordinate2D value)
{
    return QVariant::fromValue(platform::ObjectGraphCoordinate{value.latitude, value.longitude});
}

// Writes the fields shared by landmarks, routes and collections. The encoders call it before they
// add keys of their own, which keeps these five at the front. The checks only report: encoding
// goes on after them, and a missing identifier or date is passed on as an absent value.
void encodeHead(ObjectGraphObject &object, const TNAbstractImportItem &item)
{
    if (item.identifier().isNull())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.identifier")));
    if (!item.creationDate())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.creationDate")));
    if (!item.modificationDate())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("self.modificationDate")));
    object.encodeValue(text(item.identifier()), QStringLiteral("identifier"));
    object.encodeValue(date(item.creationDate()), QStringLiteral("creationDate"));
    object.encodeValue(date(item.modificationDate()), QStringLiteral("modificationDate"));
    object.encodeValue(text(item.title()), QStringLiteral("title"));
    object.encodeValue(text(item.comment()), QStringLiteral("comment"));
}

// The type is written by name, so the numeric values of the enumeration are not part of the
// payload. The freehand flag is written beside it although the two can overlap;
// transitLocationFromObject settles which one wins.
ObjectGraphObjectPtr objectForTransitLocation(const TNTransitLocation &location)
{
    auto object = std::make_shared<ObjectGraphObject>(TransitLocationClassName);
    object->encodeValue(text(location.title()), QStringLiteral("title"));
    object->encodeValue(coordinate(location.coordinate()), QStringLiteral("coordinate"));
    object->encodeValue(location.isFreehand(), QStringLiteral("freehand"));
    object->encodeValue(text(TNValueTypesDisplay::sharedInstance()->mappedStringForNetworkType(location.type())),
                        QStringLiteral("type"));
    return object;
}

// The filter is written only for a dynamic collection that has one. A predicate set on a
// collection whose flag is false or absent does not reach the payload, and collectionFromObject
// applies the same condition when reading.
ObjectGraphObjectPtr objectForCollection(const TNImportCollection &item)
{
    auto object = std::make_shared<ObjectGraphObject>(CollectionClassName);
    encodeHead(*object, item);
    object->encodeValue(flag(item.isDynamic()), QStringLiteral("isDynamic"));
    if (!isAbsent(item.isDynamic()) && item.isDynamic().toBool() && item.predicate()) {
        auto predicate = std::make_shared<ObjectGraphObject>(PredicateClassName);
        predicate->encodeValue(item.predicate()->predicateFormat(), PredicateFormatKey);
        object->encodeValue(QVariant::fromValue(predicate), QStringLiteral("predicate"));
    }
    return object;
}

// ---- Reading: a value of another kind than the key's counts as absent ----

QString stringOf(const ObjectGraphObject &object, const QString &key)
{
    // The type is compared before converting, because QVariant would otherwise turn a number 7
    // into the string "7". Callers test the result with isNull, so an empty string still counts as
    // present.
    const QVariant value = object.valueForKey(key);
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

// Accepts the kinds that number() produces and gives an invalid variant for the rest, including
// numeric text.
QVariant numberOf(const ObjectGraphObject &object, const QString &key)
{
    const QVariant value = object.valueForKey(key);
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value;
    case QMetaType::Float:
        // Widened so that items hold one floating kind. The float's rounding comes along: a stored
        // 0.1f reads as about 0.100000001, not as 0.1.
        return double(value.toFloat());
    default:
        return {};
    }
}

// Built on numberOf, so a flag stored as the number 1 or 0 is understood as well as a boolean. The
// string "true" is not a number and leaves the flag absent.
QVariant flagOf(const ObjectGraphObject &object, const QString &key)
{
    const QVariant value = numberOf(object, key);
    return value.isValid() ? QVariant(value.toBool()) : QVariant();
}

// The exact type check matters, since value<Date>() on another kind would yield a default date
// that looks real. Without a modification date, applyImportLandmark and applyImportRoute do not
// merge an item into an object that is already stored.
std::optional<platform::Date> dateOf(const ObjectGraphObject &object, const QString &key)
{
    const QVariant value = object.valueForKey(key);
    if (value.metaType() != QMetaType::fromType<platform::Date>())
        return std::nullopt;
    return value.value<platform::Date>();
}

// Empty when the key is missing or holds another kind; the callers here then put 0, 0 in its
// place, because the factories they use need a coordinate.
std::optional<CLLocationCoordinate2D> coordinateOf(const ObjectGraphObject &object, const QString &key)
{
    const QVariant value = object.valueForKey(key);
    if (value.metaType() != QMetaType::fromType<platform::ObjectGraphCoordinate>())
        return std::nullopt;
    const auto point = value.value<platform::ObjectGraphCoordinate>();
    return CLLocationCoordinate2D{point.latitude, point.longitude};
}

// A null string is caught first, so the colour decoder is called only with text that was really in
// the payload.
QColor colorOf(const ObjectGraphObject &object, const QString &key)
{
    const QString string = stringOf(object, key);
    return string.isNull() ? QColor() : HVPlattformOSColorEncoding::colorFromString(string);
}

// The objects of the class in an array value; elements of other kinds are passed over.
QList<ObjectGraphObjectPtr> objectsOf(const ObjectGraphObject &object, const QString &key, const QString &className,
                                      bool *present)
{
    // Reports whether the key held an array at all, apart from what is in it. An empty array gives
    // an empty list with present set to true, a missing key gives the same list with present set
    // to false.
    const QVariant value = object.valueForKey(key);
    *present = value.metaType().id() == QMetaType::QVariantList;
    QList<ObjectGraphObjectPtr> objects;
    for (const QVariant &element : value.toList()) {
        // An element that is not an object gives a null pointer here and is skipped. With two
        // transit locations and one string in the array, the result has two entries and present
        // stays true.
        const auto elementObject = element.value<ObjectGraphObjectPtr>();
        if (elementObject && elementObject->className() == className)
            objects.append(elementObject);
    }
    return objects;
}

// Sets all five fields whether or not their keys exist, so whatever a newly created item already
// held is replaced. A missing identifier thus ends up null, and the apply methods reject the item
// for it instead of storing it under some other identity.
void decodeHead(TNAbstractImportItem &item, const ObjectGraphObject &object)
{
    item.setIdentifier(stringOf(object, QStringLiteral("identifier")));
    item.setCreationDate(dateOf(object, QStringLiteral("creationDate")));
    item.setModificationDate(dateOf(object, QStringLiteral("modificationDate")));
    item.setTitle(stringOf(object, QStringLiteral("title")));
    item.setComment(stringOf(object, QStringLiteral("comment")));
}

std::shared_ptr<TNTransitLocation> transitLocationFromObject(const ObjectGraphObject &object)
{
    const auto display = TNValueTypesDisplay::sharedInstance();
    // The network type passed here is only a starting value; the flag and the type name from the
    // payload are applied to it below.
    auto location = TNTransitLocation::transitLocationWithCoordinate(
        coordinateOf(object, QStringLiteral("coordinate")).value_or(CLLocationCoordinate2D{0, 0}), TNTransitLocation::NetworkTypeOSM);
    location->setTitle(stringOf(object, QStringLiteral("title")));
    // Has to run before setType, which must have the last word. A missing flag reads as false, and
    // when the payload names no type, the state left by this call stands.
    location->setFreehand(flagOf(object, QStringLiteral("freehand")).toBool());
    // Where flag and type disagree, the type decides.
    const QString type = stringOf(object, QStringLiteral("type"));
    if (!type.isNull())
        location->setType(display->mappedNetworkTypeForString(type));
    return location;
}

// Mirrors objectForCollection: the predicate key is looked at only when the flag reads as true. An
// absent flag is an invalid variant, whose toBool gives false.
std::shared_ptr<TNImportCollection> collectionFromObject(const ObjectGraphObject &object)
{
    auto item = std::make_shared<TNImportCollection>();
    decodeHead(*item, object);
    item->setIsDynamic(flagOf(object, QStringLiteral("isDynamic")));
    if (item->isDynamic().toBool()) {
        // A missing predicate, or a value that is not an object, gives a null pointer. It then
        // passes through as an empty format, so the collection stays dynamic with no filter set.
        const auto predicate = object.valueForKey(QStringLiteral("predicate")).value<ObjectGraphObjectPtr>();
        const QString format = predicate ? stringOf(*predicate, PredicateFormatKey) : QString();
        // A text that does not parse leaves the collection without a filter.
        if (!format.isEmpty())
            item->setPredicate(platform::Predicate::withFormat(format));
    }
    return item;
}

} // namespace

// The classes the decoder is told to accept for a landmark payload. If objectForImportLandmark
// starts to nest another class, that class has to be added here too, or the reading side will not
// be allowed to decode it.
const QSet<QString> &TNModelSerialisation::landmarkPayloadClasses()
{
    static const QSet<QString> classes{LandmarkClassName};
    return classes;
}

// Covers the route itself and everything objectForImportRoute can nest below it: transit
// locations, collections and, inside a dynamic collection, its predicate. Since nested classes are
// accepted as well, importRouteFromData checks the class of the root separately.
const QSet<QString> &TNModelSerialisation::routePayloadClasses()
{
    static const QSet<QString> classes{RouteClassName, TransitLocationClassName, CollectionClassName, PredicateClassName};
    return classes;
}

// Works on the import item alone and does not touch the model object it was copied from, which is
// what lets the encoders run it on the serialisation queue. Keep the order of the calls, as it is
// the order in which the keys are written.
platform::ObjectGraphObjectPtr TNModelSerialisation::objectForImportLandmark(const TNImportLandmark &item)
{
    const auto display = TNValueTypesDisplay::sharedInstance();
    auto object = std::make_shared<ObjectGraphObject>(LandmarkClassName);
    encodeHead(*object, item);
    object->encodeValue(coordinate(item.coordinate()), QStringLiteral("coordinate"));
    object->encodeValue(number(item.altitude()), QStringLiteral("altitude"));
    object->encodeValue(number(item.perimeter()), QStringLiteral("perimeter"));
    object->encodeValue(text(item.toponym()), QStringLiteral("toponym"));
    // Tested before the lookup, so that the display table is not asked to name a value that does
    // not exist. The key is then left out entirely.
    if (!isAbsent(item.type()))
        object->encodeValue(text(display->stringForLandmarkTypeValue(item.type())), QStringLiteral("type"));
    if (!isAbsent(item.displayZoomLevel()))
        object->encodeValue(text(display->stringForLandmarkDisplayZoomLevelTypeValue(item.displayZoomLevel())),
                            QStringLiteral("displayZoomLevel"));
    if (!isAbsent(item.qualifiedForActivities()))
        object->encodeValue(text(display->stringForRoadNetworkTypeValue(item.qualifiedForActivities())),
                            QStringLiteral("qualifiedForActivities"));
    object->encodeValue(color(item.color()), QStringLiteral("color"));
    object->encodeValue(flag(item.flagged()), QStringLiteral("flagged"));
    object->encodeValue(number(item.rating()), QStringLiteral("rating"));
    object->encodeValue(text(item.collectionName()), QStringLiteral("collectionName"));
    return object;
}

// Follows the landmark's pattern and adds the course, transit locations and collections. A route's
// rating is not written, which is why importRouteFromObject clears it.
platform::ObjectGraphObjectPtr TNModelSerialisation::objectForImportRoute(const TNImportRoute &item)
{
    const auto display = TNValueTypesDisplay::sharedInstance();
    auto object = std::make_shared<ObjectGraphObject>(RouteClassName);
    encodeHead(*object, item);
    object->encodeValue(text(item.toponym()), QStringLiteral("toponym"));
    if (!isAbsent(item.qualifiedForActivities()))
        object->encodeValue(text(display->stringForRoadNetworkTypeValue(item.qualifiedForActivities())),
                            QStringLiteral("qualifiedForActivities"));
    if (!isAbsent(item.activityType()))
        object->encodeValue(text(display->stringForSportActivityTypeValue(item.activityType())), QStringLiteral("activityType"));
    object->encodeValue(flag(item.roundTrip()), QStringLiteral("roundTrip"));
    object->encodeValue(flag(item.outAndBackTrip()), QStringLiteral("outAndBackTrip"));
    object->encodeValue(flag(item.flagged()), QStringLiteral("flagged"));
    object->encodeValue(color(item.color()), QStringLiteral("color"));
    // Written even when the route has no course: a missing list is encoded like an empty one, so
    // the two cannot be told apart after reading.
    object->encodeValue(QVariant::fromValue(platform::ObjectGraphMutableString{
                            TNImportRoute::encodedCourseLocations(item.courseLocations().value_or(QList<platform::Location>()))}),
                        QStringLiteral("courseLocations"));
    // A list that is not set leaves the key out, while an empty list writes an empty array, and
    // the reader restores that difference. Null entries are dropped, so the array may be shorter
    // than the list.
    if (item.transitLocations()) {
        QVariantList locations;
        for (const auto &location : *item.transitLocations())
            if (location)
                locations.append(QVariant::fromValue(objectForTransitLocation(*location)));
        object->encodeValue(locations, QStringLiteral("transitLocations"));
    }
    // Carries full descriptions and not just identifiers, because applyImportRoute creates from
    // them the collections that the receiving model does not have yet.
    if (item.collections()) {
        QVariantList collections;
        for (const auto &collection : *item.collections())
            if (collection)
                collections.append(QVariant::fromValue(objectForCollection(*collection)));
        object->encodeValue(collections, QStringLiteral("collections"));
    }
    return object;
}

std::shared_ptr<TNImportLandmark> TNModelSerialisation::importLandmarkFromObject(const platform::ObjectGraphObject &object)
{
    const auto display = TNValueTypesDisplay::sharedInstance();
    // The factory needs a position before anything else is read, so a missing or unreadable
    // coordinate starts the item at 0, 0.
    auto item = TNImportLandmark::importLandmarkWithCoordinate(
        coordinateOf(object, QStringLiteral("coordinate")).value_or(CLLocationCoordinate2D{0, 0}));
    decodeHead(*item, object);
    item->setAltitude(numberOf(object, QStringLiteral("altitude")));
    item->setPerimeter(numberOf(object, QStringLiteral("perimeter")));
    item->setToponym(stringOf(object, QStringLiteral("toponym")));
    // The null check keeps "no type in the payload" apart from a name: without the key the field
    // is set to an invalid variant and no lookup takes place. Zoom level and activities follow the
    // same rule.
    const QString type = stringOf(object, QStringLiteral("type"));
    item->setType(type.isNull() ? QVariant() : display->landmarkTypeValueForString(type));
    const QString level = stringOf(object, QStringLiteral("displayZoomLevel"));
    item->setDisplayZoomLevel(level.isNull() ? QVariant() : display->landmarkZoomLevelTypeValueForString(level));
    const QString activities = stringOf(object, QStringLiteral("qualifiedForActivities"));
    item->setQualifiedForActivities(activities.isNull() ? QVariant() : display->roadNetworkTypeValueForString(activities));
    item->setColor(colorOf(object, QStringLiteral("color")));
    item->setFlagged(flagOf(object, QStringLiteral("flagged")));
    item->setRating(numberOf(object, QStringLiteral("rating")));
    item->setCollectionName(stringOf(object, QStringLiteral("collectionName")));
    return item;
}

std::shared_ptr<TNImportRoute> TNModelSerialisation::importRouteFromObject(const platform::ObjectGraphObject &object)
{
    const auto display = TNValueTypesDisplay::sharedInstance();
    auto item = std::make_shared<TNImportRoute>();
    decodeHead(*item, object);
    // What the payload carries, without the defaults of a new item.
    item->setToponym(stringOf(object, QStringLiteral("toponym")));
    const QString activities = stringOf(object, QStringLiteral("qualifiedForActivities"));
    item->setQualifiedForActivities(activities.isNull() ? QVariant() : display->roadNetworkTypeValueForString(activities));
    const QString activityType = stringOf(object, QStringLiteral("activityType"));
    item->setActivityType(activityType.isNull() ? QVariant() : display->sportActivityTypeValueForString(activityType));
    item->setRoundTrip(flagOf(object, QStringLiteral("roundTrip")));
    item->setOutAndBackTrip(flagOf(object, QStringLiteral("outAndBackTrip")));
    item->setFlagged(flagOf(object, QStringLiteral("flagged")));
    item->setColor(colorOf(object, QStringLiteral("color")));
    // Route payloads have no rating key, so the field is cleared explicitly; otherwise a value
    // from the new item could pass for one that was transferred.
    item->setRating(QVariant());
    item->setCourseLocations(TNImportRoute::decodedCourseLocations(stringOf(object, QStringLiteral("courseLocations"))));
    // One variable serves both objectsOf calls, and each call overwrites it. The transit locations
    // must therefore be set before the collections are read.
    bool present = false;
    TNTransitLocationList transits;
    for (const auto &transit : objectsOf(object, QStringLiteral("transitLocations"), TransitLocationClassName, &present))
        transits.append(transitLocationFromObject(*transit));
    // An empty array gives an empty list, a missing key gives no list at all, matching what
    // objectForImportRoute wrote.
    item->setTransitLocations(present ? std::optional(transits) : std::nullopt);
    TNImportCollectionList collections;
    for (const auto &collection : objectsOf(object, QStringLiteral("collections"), CollectionClassName, &present))
        collections.append(collectionFromObject(*collection));
    // By now present describes the collections key, set by the second call.
    item->setCollections(present ? std::optional(collections) : std::nullopt);
    return item;
}
