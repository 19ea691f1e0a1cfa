/*
 * Moves a route's descriptive data between three holders: a stored or import route, a map of
 * attributes keyed by the constants of GPXDocumentImporter, and a track. The logic sits once in
 * the templates attributesOfRoute, applyToRoute and applyTrackToRoute; small overloads of colorOf,
 * setColor, isFlagged and setCourse hide where the two route classes differ. The public methods
 * for routes only pick the template instance. Tracks take attributes through a separate loop that
 * stores them as named properties.
 */
#include "TNRouteToGeoLocationTrackTransformer.h"

#include "Color+HVPlattformOSColorEncoding.h"
#include "DocumentImporterSupport.h"
#include "GPXDocumentImporter.h"
#include "HVColorValueType.h"
#include "HVDebug.h"
#include "SportActivityTools.h"
#include "TNImportRoute.h"
#include "TNImportValues.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/Date.h"

namespace TNRouteToGeoLocationTrackTransformerFile {

using Keys = GPXDocumentImporter;
// These are plain property names, apart from the importer's attribute keys. ColorProperty serves
// twice: as the key of a stored route's colour value and as a track property.
const QString LocationsProperty = QStringLiteral("locations");
const QString ColorProperty = QStringLiteral("color");
const QString RoutingTypeProperty = QStringLiteral("routingType");
const QString ActivityTypeProperty = QStringLiteral("activityType");

// The two kinds of route differ only in how they hold colour, flag and course; the steps below
// read and write them through these.
QColor colorOf(const TNRoute &route)
{
    // A stored route is read by key and yields a variant, so the colour has to be unpacked here
    // and packed again in setColor; the import route holds a QColor directly.
    return TNImportValues::colorOf(route.valueForKey(ColorProperty));
}
QColor colorOf(const TNImportRoute &route)
{
    return route.color();
}
void setColor(TNRoute &route, const QColor &color)
{
    route.setValueForKey(TNImportValues::colorVariant(color), ColorProperty);
}
void setColor(TNImportRoute &route, const QColor &color)
{
    route.setColor(color);
}
bool isFlagged(const TNRoute &route)
{
    return route.isFlagged();
}
bool isFlagged(const TNImportRoute &route)
{
    // The flag of an import route is a variant that can be absent; absent counts as not flagged.
    return !TNImportValues::isAbsent(route.flagged()) && route.flagged().toBool();
}
void setCourse(TNRoute &route, const QList<platform::Location> &locations)
{
    route.setCourseLocations(locations);
}
void setCourse(TNImportRoute &route, const QList<platform::Location> &locations)
{
    route.setCourseLocations(locations);
}

// Skips empty text, so attributesOfRoute can pass every value without checking it and a text key
// in its map implies a non-empty value.
void insertText(QVariantMap &attributes, const QString &key, const QString &text)
{
    if (!text.isEmpty())
        attributes.insert(key, text);
}

QString textOf(const QVariantMap &attributes, const QString &key)
{
    return TNImportValues::textOf(attributes.value(key));
}

// Builds the map from the values that are present. Title, creation date and course are not put in,
// although applyToRoute accepts a name and a date when another source supplies them.
template<typename Route>
std::optional<QVariantMap> attributesOfRoute(const Route &route)
{
    QVariantMap attributes;
    insertText(attributes, Keys::IdentifierKey, route.identifier());
    insertText(attributes, Keys::ToponymKey, route.toponym());
    // Only a set flag is written. On reading, a missing key leaves the target's flag as it was, so
    // the map of an unflagged route does not clear a flag.
    if (isFlagged(route))
        attributes.insert(Keys::FlaggedKey, QStringLiteral("true"));
    insertText(attributes, Keys::CommentKey, route.comment());
    if (const QColor color = colorOf(route); color.isValid())
        attributes.insert(Keys::EncodedColorKey, HVPlattformOSColorEncoding::asString(color));
    insertText(attributes, Keys::EncodedRoutingTypeKey,
               TrackNetworkModelManager::roadNetworkTypeForActivityType(route.qualifiedForActivities()));
    const QVariant activityType = route.activityType();
    // An absent activity type is looked up as sport kind 0; whether a key results depends on that
    // kind having a non-empty name.
    const unsigned sportKind = TNImportValues::isAbsent(activityType) ? 0u : activityType.toUInt();
    insertText(attributes, Keys::EncodedActivityTypeKey, SportActivityTools::nameForSportKind(sportKind));
    // Callers get no map at all rather than an empty one when the route has nothing to tell.
    if (attributes.isEmpty())
        return std::nullopt;
    return attributes;
}

std::optional<platform::Date> dateOf(const QVariant &value)
{
    // The conversion check matters because value() hands back a default-constructed date for a
    // variant it cannot convert, which would pass for a real one.
    if (TNImportValues::isAbsent(value) || !value.canConvert<platform::Date>())
        return std::nullopt;
    return value.value<platform::Date>();
}

// Two rules apply here. Toponym, comment and colour are assigned whenever the map has any entry,
// even if their own keys are missing; the remaining values change only when their key is there. A
// map holding just a name therefore also overwrites the comment. An empty map changes nothing.
template<typename Route>
void applyToRoute(const QVariantMap &attributes, Route &route)
{
    if (attributes.isEmpty())
        return;
    route.setToponym(textOf(attributes, Keys::ToponymKey));
    route.setComment(textOf(attributes, Keys::CommentKey));
    const QString encodedColor = textOf(attributes, Keys::EncodedColorKey);
    // Only a null text leads to the invalid colour; a text that is empty but not null still goes
    // to the decoder.
    setColor(route, encodedColor.isNull() ? QColor() : HVPlattformOSColorEncoding::asColor(encodedColor));
    // Read as the dialect reads its flags: a file that says "false" does not flag the route.
    if (attributes.contains(Keys::FlaggedKey))
        route.setFlagged(DocumentImporterSupport::flagOfText(textOf(attributes, Keys::FlaggedKey)));
    if (attributes.contains(Keys::EncodedRoutingTypeKey))
        route.setQualifiedForActivities(
            TrackNetworkModelManager::activityTypeForRoadNetworkType(textOf(attributes, Keys::EncodedRoutingTypeKey)));
    if (attributes.contains(Keys::EncodedActivityTypeKey))
        route.setActivityType(SportActivityTools::sportTypeForName(attributes.value(Keys::EncodedActivityTypeKey)));
    if (attributes.contains(Keys::NameKey)) {
        const QString name = textOf(attributes, Keys::NameKey);
        // Title, date and identifier are compared first, so an equal value causes no write to the
        // route.
        if (name != route.title())
            route.setTitle(name);
    }
    if (const auto date = dateOf(attributes.value(Keys::DateKey)); date && date != route.creationDate())
        route.setCreationDate(date);
    if (attributes.contains(Keys::IdentifierKey)) {
        const QString identifier = textOf(attributes, Keys::IdentifierKey);
        // An empty identifier never replaces the one the route has.
        if (!identifier.isEmpty() && identifier != route.identifier())
            route.setIdentifier(identifier);
    }
}

template<typename Route>
void applyTrackToRoute(const GeoLocationTrack *track, Route &route)
{
    if (!HVEnsureNotNil(track))
        return;
    // The date is the first location's: a track without any has nothing to give, and the route
    // keeps its course rather than losing it to an empty one.
    if (track->isEmpty()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("track.count > 0")));
        return;
    }
    // Reached only with at least one location. The title is replaced whatever the track's title
    // is, while the creation date stays if the track gives none.
    setCourse(route, track->locations());
    route.setTitle(track->title());
    if (const auto date = track->date())
        route.setCreationDate(date);
}

} // namespace TNRouteToGeoLocationTrackTransformerFile

namespace transformerFile = TNRouteToGeoLocationTrackTransformerFile;

std::shared_ptr<TNRouteToGeoLocationTrackTransformer> TNRouteToGeoLocationTrackTransformer::sharedTransformer()
{
    // Created on the first call; C++ guarantees that a local static is initialised once even when
    // several threads arrive together.
    static const auto transformer = std::make_shared<TNRouteToGeoLocationTrackTransformer>();
    return transformer;
}

std::optional<QVariantMap> TNRouteToGeoLocationTrackTransformer::attributesForFoute(const TNRoute &route) const
{
    return transformerFile::attributesOfRoute(route);
}

std::optional<QVariantMap> TNRouteToGeoLocationTrackTransformer::attributesForFoute(const TNImportRoute &route) const
{
    return transformerFile::attributesOfRoute(route);
}

void TNRouteToGeoLocationTrackTransformer::setAttributes(const QVariantMap &attributes, TNRoute &route) const
{
    transformerFile::applyToRoute(attributes, route);
}

void TNRouteToGeoLocationTrackTransformer::setAttributes(const QVariantMap &attributes, TNImportRoute &route) const
{
    transformerFile::applyToRoute(attributes, route);
}

// Colour, routing type and activity type are decoded and stored under two names each: the plain
// property name and the attribute key, which then holds the decoded value instead of its text.
void TNRouteToGeoLocationTrackTransformer::setAttributes(const QVariantMap &attributes, GeoLocationTrack &track) const
{
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        if (key == transformerFile::Keys::IdentifierKey) {
            track.setProperty(value, transformerFile::Keys::IdentifierKey);
        } else if (key == transformerFile::Keys::EncodedColorKey) {
            const QColor color = HVPlattformOSColorEncoding::asColor(TNImportValues::textOf(value));
            // The plain colour property gets the mapped label colour, while the encoded key keeps
            // the colour exactly as decoded.
            track.setProperty(TNImportValues::colorVariant(mappedLabelColorForColor(color)), transformerFile::ColorProperty);
            track.setProperty(TNImportValues::colorVariant(color), transformerFile::Keys::EncodedColorKey);
        } else if (key == transformerFile::Keys::EncodedRoutingTypeKey) {
            const QVariant activities = TrackNetworkModelManager::activityTypeForRoadNetworkType(TNImportValues::textOf(value));
            track.setProperty(activities, transformerFile::RoutingTypeProperty);
            track.setProperty(activities, transformerFile::Keys::EncodedRoutingTypeKey);
        } else if (key == transformerFile::Keys::EncodedActivityTypeKey) {
            const QVariant sportKind(SportActivityTools::sportTypeForName(value));
            track.setProperty(sportKind, transformerFile::ActivityTypeProperty);
            track.setProperty(sportKind, transformerFile::Keys::EncodedActivityTypeKey);
        } else {
            // Keys without a special meaning pass through unchanged and become track properties of
            // the same name.
            track.setProperty(value, key);
        }
    }
    // Comes after the loop so that it also overrides a "locations" entry which the map itself may
    // have brought in through the last branch.
    track.setProperty(QVariant(), transformerFile::LocationsProperty);
}

void TNRouteToGeoLocationTrackTransformer::setAttributesFromTrack(const GeoLocationTrack *track, TNRoute &route) const
{
    transformerFile::applyTrackToRoute(track, route);
}

void TNRouteToGeoLocationTrackTransformer::setAttributesFromTrack(const GeoLocationTrack *track, TNImportRoute &route) const
{
    transformerFile::applyTrackToRoute(track, route);
}

QColor TNRouteToGeoLocationTrackTransformer::mappedLabelColorForColor(const QColor &color) const
{
    return HVColorValueType::valueType()->mappedLabelColorForColor(color);
}
