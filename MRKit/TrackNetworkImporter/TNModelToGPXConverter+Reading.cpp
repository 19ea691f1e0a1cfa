// The reader of the own GPX dialect.

#include "TNModelToGPXConverter.h"

#include "Color+HVPlattformOSColorEncoding.h"
#include "DocumentImporterSupport.h"
#include "GPXDocumentImporter.h"
#include "GeoLocationCoordinate2D.h"
#include "HVDebug.h"
#include "HVFileManager.h"
#include "HVSystemInfo.h"
#include "HVTraceLog.h"
#include "Date+ISO8601.h"
#include "SportActivityTools.h"
#include "TBDispatchQueue.h"
#include "TNCollection.h"
#include "TNRoute.h"
#include "TNValueTypesDisplay.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileData.h"
#include "Platform/Foundation/Scanner.h"
#include "Platform/XML/XMLStreamReader.h"

#include <exception>

using platform::Location;

namespace TNModelToGPXConverterReadingFile {

// The error of a query with the "mrv" prefix in a document whose root does not declare it, as
// the XML layer reports an expression it cannot evaluate.
platform::Error undeclaredPrefixError(const QString &xpath)
{
    return platform::Error::withDescription(platform::XMLDocument::ErrorDomain, 1207,
                                            QStringLiteral("XPath \u201c%1\u201d: Undefined namespace prefix").arg(xpath));
}

std::optional<platform::Date> dateOfText(const QString &text)
{
    if (text.isNull())
        return std::nullopt;
    return ISO8601::dateFromUTCString(text);
}

// The coordinate of a point's attributes as given; the no-coordinate marker stands in for a
// missing one, which the usability test then refuses.
CLLocationCoordinate2D coordinateOf(const GPXEventReader::Position &position)
{
    return {position.latitude.value_or(GeoLocationCoordinate2DZero.latitude),
            position.longitude.value_or(GeoLocationCoordinate2DZero.longitude)};
}

} // namespace TNModelToGPXConverterReadingFile

TNImportLandmarkPtr TNModelToGPXConverter::waypointFromPoint(const GPXEventReader::Point &point)
{
    const CLLocationCoordinate2D coordinate = TNModelToGPXConverterReadingFile::coordinateOf(point.position);
    if (!GeoLocationCoordinate2DIsValid(coordinate))
        return nullptr;
    auto landmark = TNImportLandmark::importLandmarkWithCoordinate(coordinate);
    if (point.position.elevation)
        landmark->setAltitude(*point.position.elevation);
    if (!point.name.isNull())
        landmark->setTitle(point.name);
    if (const QString comment = GPXStringWithHTMLStripped(point.description); !comment.isNull())
        landmark->setComment(comment);
    for (const QString &key : waypointExtensionProperties()) {
        QString found = key;
        if (!point.lastExtensions.contains(found) && key == QLatin1String("creationDate"))
            found = QStringLiteral("creationTimestamp");
        if (!point.lastExtensions.contains(found) && key == QLatin1String("modificationDate"))
            found = QStringLiteral("lastChangeTimestamp");
        if (!point.lastExtensions.contains(found))
            continue;
        landmark->setValueForKey(landmark->valueForString(point.lastExtensions.value(found), key), key);
    }
    if (!landmark->creationDate()) {
        // A way point of another program: new to the network, whatever identifier it claims.
        const platform::Date now = platform::Date::now();
        landmark->setCreationDate(now);
        landmark->setModificationDate(now);
        landmark->setIdentifier(HVSystemInfoGetRandomGUID());
    }
    landmark->validate();
    return landmark;
}

std::optional<TNTransitLocationList> TNModelToGPXConverter::transitLocationsForRoutePoints(const QList<GPXEventReader::Point> &points)
{
    const auto display = TNValueTypesDisplay::sharedInstance();
    TNTransitLocationList transitLocations;
    for (const GPXEventReader::Point &point : points) {
        // A via point needs a usable coordinate: one at the no-coordinate marker would send the
        // route to the far side of the world.
        const CLLocationCoordinate2D coordinate = TNModelToGPXConverterReadingFile::coordinateOf(point.position);
        if (!GeoLocationCoordinate2DIsValid(coordinate))
            continue;
        const QString networkType = point.extensions.value(QStringLiteral("networkType"));
        const quint64 type = networkType.isNull() ? 0 : display->mappedNetworkTypeForString(networkType);
        auto transitLocation = TNTransitLocation::transitLocationWithCoordinate(coordinate, type);
        transitLocation->setTitle(point.name);
        transitLocations << transitLocation;
    }
    return transitLocations.isEmpty() ? std::nullopt : std::optional(transitLocations);
}

std::optional<TNImportCollectionList> TNModelToGPXConverter::collectionsFromCollections(const QList<GPXEventReader::Collection> &collections)
{
    TNImportCollectionList items;
    for (const GPXEventReader::Collection &collection : collections) {
        auto item = std::make_shared<TNImportCollection>();
        item->setIdentifier(collection.values.value(QStringLiteral("identifier")));
        if (item->identifier().isEmpty()) {
            if (platform::debugEnabled())
                HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("collection.identifier")));
            continue;
        }
        item->setCreationDate(TNModelToGPXConverterReadingFile::dateOfText(collection.values.value(QStringLiteral("creationDate"))));
        item->setModificationDate(TNModelToGPXConverterReadingFile::dateOfText(collection.values.value(QStringLiteral("modificationDate"))));
        item->setTitle(collection.values.value(QStringLiteral("title")));
        item->setComment(collection.values.value(QStringLiteral("comment")));
        if (!item->creationDate())
            item->setCreationDate(TNModelToGPXConverterReadingFile::dateOfText(collection.values.value(QStringLiteral("creationTimestamp"))));
        if (!item->modificationDate())
            item->setModificationDate(
                TNModelToGPXConverterReadingFile::dateOfText(collection.values.value(QStringLiteral("lastChangeTimestamp"))));
        items << item;
    }
    return items.isEmpty() ? std::nullopt : std::optional(items);
}

TNImportCollectionPtr TNModelToGPXConverter::collectionWithTitle(const QString &title, std::optional<platform::Date> date,
                                                                 platform::Error *)
{
    auto collection = std::make_shared<TNImportCollection>();
    collection->setIdentifier(TNCollection::identifierFromTitleString(title));
    collection->setCreationDate(date);
    collection->setModificationDate(date);
    collection->setTitle(title);
    if (collection->identifier().isEmpty()) {
        if (platform::debugEnabled())
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("collection.identifier")));
        return nullptr;
    }
    return collection;
}

TNImportRoutePtr TNModelToGPXConverter::importRouteFromDocument(const GPXEventReader::Document &document, platform::Error *error)
{
    bool anyRoutePoint = false;
    for (const GPXEventReader::Track &route : document.routes)
        anyRoutePoint = anyRoutePoint || !route.routePoints.isEmpty();
    if (document.wayPoints.isEmpty() && !anyRoutePoint && document.tracks.isEmpty())
        return nullptr;

    auto route = std::make_shared<TNImportRoute>();
    const GPXEventReader::Metadata &metadata = document.metadata;
    const QHash<QString, QString> &extensions = metadata.extensions;
    QString titleCandidate;
    if (metadata.present) {
        titleCandidate = metadata.name;
        if (const QString identifier = extensions.value(QStringLiteral("identifier")); !identifier.isEmpty())
            route->setIdentifier(identifier);
        if (metadata.time)
            route->setCreationDate(metadata.time);
        if (const auto lastChange = TNModelToGPXConverterReadingFile::dateOfText(extensions.value(QStringLiteral("lastChange"))))
            route->setModificationDate(lastChange);
        if (const QString comment = GPXStringWithHTMLStripped(metadata.description); !comment.isNull())
            route->setComment(comment);
        if (extensions.contains(QStringLiteral("toponym")))
            route->setToponym(extensions.value(QStringLiteral("toponym")));
        if (extensions.contains(QStringLiteral("color"))) {
            const QColor color = TNValueTypesDisplay::sharedInstance()->mappedLabelColorForColor(
                HVPlattformOSColorEncoding::asColor(extensions.value(QStringLiteral("color"))));
            if (color.isValid())
                route->setColor(color);
        }
        if (extensions.contains(QStringLiteral("routingType"))) {
            const QVariant activities =
                TrackNetworkModelManager::activityTypeForRoadNetworkType(extensions.value(QStringLiteral("routingType")));
            if (activities.isValid())
                route->setQualifiedForActivities(activities);
        }
        if (extensions.contains(QStringLiteral("activityType")))
            route->setActivityType(quint64(SportActivityTools::sportTypeForName(extensions.value(QStringLiteral("activityType")))));
        if (extensions.contains(QStringLiteral("roundTrip")))
            route->setRoundTrip(DocumentImporterSupport::flagOfText(extensions.value(QStringLiteral("roundTrip"))));
        if (extensions.contains(QStringLiteral("outAndBackTrip")))
            route->setOutAndBackTrip(DocumentImporterSupport::flagOfText(extensions.value(QStringLiteral("outAndBackTrip"))));
        if (extensions.contains(QStringLiteral("flagged")))
            route->setFlagged(DocumentImporterSupport::flagOfText(extensions.value(QStringLiteral("flagged"))));
        if (extensions.contains(QStringLiteral("rating")))
            route->setRating(platform::Scanner::doubleValueOfString(extensions.value(QStringLiteral("rating"))));
        if (extensions.contains(QStringLiteral("collectionName"))) {
            const TNImportCollectionPtr collection =
                collectionWithTitle(extensions.value(QStringLiteral("collectionName")), route->modificationDate(), error);
            route->setCollections(collection ? std::optional(TNImportCollectionList{collection}) : std::nullopt);
        } else if (metadata.hasCollections) {
            route->setCollections(collectionsFromCollections(metadata.collections));
        }
    }

    QList<Location> course;
    std::optional<platform::Date> firstTime;
    for (const GPXEventReader::Track &track : document.tracks) {
        if (titleCandidate.isNull())
            titleCandidate = track.name;
        for (const GPXEventReader::Position &position : track.positions) {
            const std::optional<Location> location = GPXDocumentImporter::locationForPosition(position);
            if (!location)
                continue;
            course << *location;
            if (!firstTime && location->timestamp())
                firstTime = location->timestamp();
        }
    }
    if (!course.isEmpty())
        route->setCourseLocations(course);

    if (!document.wayPoints.isEmpty()) {
        TNImportLandmarkList landmarks;
        for (const GPXEventReader::Point &point : document.wayPoints)
            if (TNImportLandmarkPtr landmark = waypointFromPoint(point))
                landmarks << landmark;
        if (!landmarks.isEmpty())
            route->setWaypoints(landmarks);
    }
    QList<GPXEventReader::Point> routePoints;
    for (const GPXEventReader::Track &routeElement : document.routes)
        routePoints << routeElement.routePoints;
    if (const auto transitLocations = transitLocationsForRoutePoints(routePoints))
        route->setTransitLocations(transitLocations);

    if (route->identifier().isEmpty())
        route->setIdentifier(HVAbstractManagedObject::createUniqueIdentifier(TNRoute::entityName()));
    if (!titleCandidate.isEmpty())
        route->setTitle(titleCandidate);
    if (!route->creationDate())
        route->setCreationDate(firstTime);

    // The extension queries of a document whose root does not declare the prefix cannot be
    // evaluated: the last of them is reported with the route.
    if (error && !document.namespaces.declaresExtension) {
        bool wayPointExtensions = false;
        for (const GPXEventReader::Point &point : document.wayPoints)
            wayPointExtensions = wayPointExtensions || !point.lastExtensions.isEmpty();
        if (!routePoints.isEmpty())
            *error = TNModelToGPXConverterReadingFile::undeclaredPrefixError(QStringLiteral("./extensions/mrv:networkType"));
        else if (wayPointExtensions)
            *error = TNModelToGPXConverterReadingFile::undeclaredPrefixError(QStringLiteral("./mrv:collectionName"));
        else if (metadata.present)
            *error = TNModelToGPXConverterReadingFile::undeclaredPrefixError(QStringLiteral("./extensions/mrv:collections"));
    }
    route->validate();
    return route;
}

void TNModelToGPXConverter::parseImportRouteFromData(const QByteArray &data, const RouteCallback &block)
{
    platform::XMLStreamReader reader(data);
    GPXEventReader events(reader);
    const GPXEventReader::Document document = events.readDocument();
    if (document.error) {
        if (block)
            block(nullptr, document.error);
        return;
    }
    platform::Error error;
    const TNImportRoutePtr route = importRouteFromDocument(document, &error);
    if (route && block)
        block(route, error);
}

void TNModelToGPXConverter::parseImportRouteFromXMLDocument(const platform::XMLDocument &document, const RouteCallback &block)
{
    if (document.isNull())
        return;
    platform::XMLStreamReader reader(document.documentNode());
    GPXEventReader events(reader);
    platform::Error error;
    const TNImportRoutePtr route = importRouteFromDocument(events.readDocument(), &error);
    if (route && block)
        block(route, error);
}

void TNModelToGPXConverter::parseImportRouteFromXMLDocumentAtPath(const QString &filePath,
                                                                  const std::shared_ptr<TBDispatchQueue> &callbackQueue,
                                                                  const RouteCallback &callback)
{
    if (filePath.isNull())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("filePath")));
    else if (!HVFileManager::sharedInstance().fileExistsAtPath(filePath))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[HVFileManager.sharedInstance fileExistsAtPath:filePath]")));
    ++processStack_;
    auto self = std::static_pointer_cast<TNModelToGPXConverter>(shared_from_this());
    auto result = std::make_shared<std::pair<TNImportRoutePtr, platform::Error>>();
    const bool willCallBack = callbackQueue && callback;
    TBDispatchQueue::globalLowPriorityQueue()->asynchronouslyDispatchBlock(
        [self, filePath, result, willCallBack] {
            platform::Error error;
            const QByteArray data = platform::FileData::read(filePath, &error);
            if (!data.isNull()) {
                try {
                    self->parseImportRouteFromData(data, [&](const TNImportRoutePtr &route, const platform::Error &parseError) {
                        result->first = route;
                        error = parseError;
                    });
                } catch (const std::exception &e) {
                    HVTrace(QStringLiteral("%1 %2 %3").arg(QStringLiteral("e"), QString::asprintf("%p", static_cast<const void *>(&e)),
                                                           QString::fromUtf8(e.what())));
                }
            }
            result->second = error;
            if (!willCallBack)
                --self->processStack_;
        },
        callbackQueue, [self, result, callback] {
            callback(result->first, result->second);
            --self->processStack_;
        });
}

std::optional<TNImportLandmarkList> TNModelToGPXConverter::waypointsFromWaypointNodes(const QList<platform::XMLNode> &nodes)
{
    TNImportLandmarkList landmarks;
    for (const platform::XMLNode &node : nodes)
        if (TNImportLandmarkPtr landmark = waypointFromWaypointNode(node))
            landmarks << landmark;
    return landmarks.isEmpty() ? std::nullopt : std::optional(landmarks);
}

TNImportLandmarkPtr TNModelToGPXConverter::waypointFromWaypointNode(const platform::XMLNode &node)
{
    if (node.isNull())
        return nullptr;
    platform::XMLStreamReader reader(node);
    GPXEventReader events(reader);
    return waypointFromPoint(events.readPointElement(GPXEventReader::namespacesOfDocumentOf(node)));
}

std::optional<TNTransitLocationList> TNModelToGPXConverter::transitLocationsForRoutePointNodes(const QList<platform::XMLNode> &nodes)
{
    QList<GPXEventReader::Point> points;
    for (const platform::XMLNode &node : nodes) {
        if (node.isNull())
            continue;
        platform::XMLStreamReader reader(node);
        GPXEventReader events(reader);
        points << events.readPointElement(GPXEventReader::namespacesOfDocumentOf(node));
    }
    return transitLocationsForRoutePoints(points);
}

std::optional<TNImportCollectionList> TNModelToGPXConverter::collectionsFromXMLNode(const platform::XMLNode &node, platform::Error *)
{
    if (node.isNull())
        return std::nullopt;
    platform::XMLStreamReader reader(node);
    GPXEventReader events(reader);
    return collectionsFromCollections(events.readCollectionsElement(GPXEventReader::namespacesOfDocumentOf(node)));
}
