#include "TNModelToGPXConverter.h"

#include "Color+HVPlattformOSColorEncoding.h"
#include "Date+ISO8601.h"
#include "GPXDocumentImporter.h"
#include "GeoLocationTrack.h"
#include "GeoLocationTrackPoint.h"
#include "HVDebug.h"
#include "TBDispatchQueue.h"
#include "TNRoute.h"
#include "TNValueTypesDisplay.h"
#include "TrackNetworkModelManager.h"
#include "XMLElement+HVKitAdditions.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"

#include <mutex>

using platform::XMLElement;
using platform::XMLNode;

namespace TNModelToGPXConverterFile {

const auto registration = platform::ClassRegistration<TNModelToGPXConverter>(QStringLiteral("TNModelToGPXConverter"));

// A text to write: present, not the null object, not empty.
bool hasText(const QString &text)
{
    return !text.isEmpty();
}

bool isTrue(const QVariant &value)
{
    return value.isValid() && !platform::isNilOrNull(value) && value.toBool();
}

void addAttributes(XMLElement &element, CLLocationCoordinate2D coordinate)
{
    element.addAttribute(XMLNode::attributeWithName(QStringLiteral("lat"), GPXDocumentImporter::decimalText(coordinate.latitude)));
    element.addAttribute(XMLNode::attributeWithName(QStringLiteral("lon"), GPXDocumentImporter::decimalText(coordinate.longitude)));
}

} // namespace TNModelToGPXConverterFile

std::shared_ptr<TNModelToGPXConverter> TNModelToGPXConverter::sharedConverter()
{
    static std::once_flag once;
    static std::shared_ptr<TNModelToGPXConverter> shared;
    std::call_once(once, [] { shared = std::make_shared<TNModelToGPXConverter>(); });
    return shared;
}

const QStringList &TNModelToGPXConverter::waypointNativeProperties()
{
    static const QStringList keys{QStringLiteral("altitude"), QStringLiteral("title"), QStringLiteral("comment")};
    return keys;
}

const QStringList &TNModelToGPXConverter::waypointExtensionProperties()
{
    static const QStringList keys = [] {
        QStringList list;
        for (const QString &key : TNImportLandmark::valueKeys())
            if (!waypointNativeProperties().contains(key))
                list << key;
        return list;
    }();
    return keys;
}

void TNModelToGPXConverter::xmlDocumentForRoute(TNRoute *route, const std::shared_ptr<TBDispatchQueue> &callbackQueue,
                                                const DocumentCallback &callback)
{
    if (!route)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("route")));
    else if (route->isDisposed())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(route.isDisposed)")));
    if (route && route->isDeleted())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(route.isDeleted)")));
    if (route && platform::debugEnabled() && route->isEditing())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("!(route.isEditing)")));
    auto importRoute = std::make_shared<TNImportRoute>();
    importRoute->migrateFrom(route);
    xmlDocumentForImportRoute(importRoute, callbackQueue, callback);
}

void TNModelToGPXConverter::xmlDocumentForImportRoute(const TNImportRoutePtr &importRoute,
                                                      const std::shared_ptr<TBDispatchQueue> &callbackQueue,
                                                      const DocumentCallback &callback)
{
    if (!importRoute)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("importRoute")));
    ++processStack_;
    auto self = std::static_pointer_cast<TNModelToGPXConverter>(shared_from_this());
    auto result = std::make_shared<std::pair<std::optional<platform::XMLDocument>, platform::Error>>();
    // The completion runs only when both a queue and a block are given; without them the job
    // still counts off, so the converter is not left busy.
    const bool willCallBack = callbackQueue && callback;
    TBDispatchQueue::globalLowPriorityQueue()->asynchronouslyDispatchBlock(
        [self, importRoute, result, willCallBack] {
            platform::Error error;
            result->first = self->xmlDocumentForImportRoute(importRoute, &error);
            result->second = error;
            if (!willCallBack)
                --self->processStack_;
        },
        callbackQueue, [self, result, callback] {
            callback(result->first, result->second);
            --self->processStack_;
        });
}

std::optional<XMLElement> TNModelToGPXConverter::collectionsNodeFromCollections(const std::optional<TNImportCollectionList> &collections)
{
    if (!collections || collections->isEmpty())
        return std::nullopt;
    XMLElement node = XMLNode::elementWithName(QStringLiteral("mrv:collections"));
    for (const TNImportCollectionPtr &collection : *collections) {
        if (!collection) {
            HVDebugBreak(QStringLiteral("%1 is not of class %2").arg(QStringLiteral("collection"), QStringLiteral("[TNImportCollection class]")));
            continue;
        }
        XMLElement element = HVKitAdditions::addChildWithName(node, QStringLiteral("mrv:collection"));
        HVKitAdditions::onValueAddChildWithName(element, QStringLiteral("mrv:identifier"), collection->identifier());
        HVKitAdditions::onValueAddChildWithName(element, QStringLiteral("mrv:creationDate"), collection->creationDate());
        HVKitAdditions::onValueAddChildWithName(element, QStringLiteral("mrv:modificationDate"), collection->modificationDate());
        HVKitAdditions::onValueAddChildWithName(element, QStringLiteral("mrv:title"), collection->title());
        HVKitAdditions::onValueAddChildWithName(element, QStringLiteral("mrv:comment"), collection->comment());
    }
    return node;
}

std::optional<QList<XMLElement>> TNModelToGPXConverter::waypointNodesForWaypoints(const std::optional<TNImportLandmarkList> &waypoints,
                                                                                 XMLElement firstElement, platform::Error *)
{
    if (!waypoints)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("importWaypoints")));
    if (!waypoints || waypoints->isEmpty())
        return std::nullopt;
    QList<XMLElement> nodes;
    for (const TNImportLandmarkPtr &landmark : *waypoints) {
        if (!landmark) {
            HVDebugBreak(QStringLiteral("%1 is not of class %2").arg(QStringLiteral("importWaypoint"), QStringLiteral("[TNImportLandmark class]")));
            continue;
        }
        XMLElement element = nodes.isEmpty() && firstElement ? firstElement : XMLNode::elementWithName(QStringLiteral("wpt"));
        TNModelToGPXConverterFile::addAttributes(element, landmark->coordinate());
        if (landmark->hasAltitude())
            HVKitAdditions::addChildWithName(element, QStringLiteral("ele"), GPXDocumentImporter::decimalText(landmark->altitude().toDouble()));
        if (TNModelToGPXConverterFile::hasText(landmark->title()))
            HVKitAdditions::addChildWithName(element, QStringLiteral("name"), landmark->title());
        if (TNModelToGPXConverterFile::hasText(landmark->comment()))
            HVKitAdditions::addChildWithName(element, QStringLiteral("desc"), landmark->comment());
        if (landmark->type().isValid() && !platform::isNilOrNull(landmark->type()))
            HVKitAdditions::addChildWithName(element, QStringLiteral("sym"), landmark->stringValueForKey(QStringLiteral("type")));
        if (landmark->qualifiedForActivities().isValid() && !platform::isNilOrNull(landmark->qualifiedForActivities())) {
            const QString name = landmark->stringValueForKey(QStringLiteral("qualifiedForActivities"));
            HVKitAdditions::addChildWithName(element, QStringLiteral("type"), name.isNull() ? QString(QLatin1String("")) : name);
        }
        XMLElement extensions = XMLNode::elementWithName(QStringLiteral("extensions"));
        bool any = false;
        for (const QString &key : waypointExtensionProperties()) {
            const QString text = landmark->stringValueForKey(key);
            if (!TNModelToGPXConverterFile::hasText(text))
                continue;
            HVKitAdditions::addChildWithName(extensions, QStringLiteral("mrv:") + key, text);
            any = true;
        }
        if (any)
            element.addChild(extensions);
        nodes << element;
    }
    return nodes.isEmpty() ? std::nullopt : std::optional(nodes);
}

std::optional<QList<XMLElement>> TNModelToGPXConverter::routeNodesForTransitLocations(const std::optional<TNTransitLocationList> &transitLocations)
{
    if (!transitLocations || transitLocations->isEmpty())
        return std::nullopt;
    const auto display = TNValueTypesDisplay::sharedInstance();
    QList<XMLElement> nodes;
    for (const auto &transitLocation : *transitLocations) {
        if (!transitLocation) {
            HVDebugBreak(QStringLiteral("%1 contains object not of class %2")
                             .arg(QStringLiteral("transitLocations"), QStringLiteral("[TNTransitLocation class]")));
            continue;
        }
        XMLElement point = XMLNode::elementWithName(QStringLiteral("rtept"));
        TNModelToGPXConverterFile::addAttributes(point, transitLocation->coordinate());
        if (TNModelToGPXConverterFile::hasText(transitLocation->title()))
            HVKitAdditions::addChildWithName(point, QStringLiteral("name"), transitLocation->title());
        if (transitLocation->type() != TNTransitLocation::NetworkTypeOSM) {
            XMLElement extensions = HVKitAdditions::addChildWithName(point, QStringLiteral("extensions"));
            HVKitAdditions::addChildWithName(extensions, QStringLiteral("mrv:networkType"),
                                             display->mappedStringForNetworkType(transitLocation->type()));
        }
        nodes << point;
    }
    return nodes.isEmpty() ? std::nullopt : std::optional(nodes);
}

XMLElement TNModelToGPXConverter::trackSegmentNodeForTrackPoints(const QList<GeoLocationTrackPointPtr> &trackPoints,
                                                                  std::optional<platform::Date> startDate)
{
    XMLElement segment = XMLNode::elementWithName(QStringLiteral("trkseg"));
    for (const GeoLocationTrackPointPtr &trackPoint : trackPoints) {
        if (!trackPoint) {
            HVDebugBreak(QStringLiteral("%1 contains object not of class %2")
                             .arg(QStringLiteral("trackPoints"), QStringLiteral("[GeoLocationTrackPoint class]")));
            continue;
        }
        XMLElement point = HVKitAdditions::addChildWithName(segment, QStringLiteral("trkpt"));
        TNModelToGPXConverterFile::addAttributes(point, trackPoint->location().coordinate());
        if (trackPoint->hasAltitude())
            HVKitAdditions::addChildWithName(point, QStringLiteral("ele"), GPXDocumentImporter::decimalText(trackPoint->altitude()));
        // Without a date to count from there is no time to write.
        if (startDate)
            HVKitAdditions::addChildWithName(point, QStringLiteral("time"),
                                             ISO8601::stringForUTCWithFormatISO8601(startDate->addingTimeInterval(trackPoint->duration())));
    }
    return segment;
}

std::optional<platform::XMLDocument> TNModelToGPXConverter::xmlDocumentForImportRoute(const TNImportRoutePtr &importRoute,
                                                                                      platform::Error *error)
{
    if (!error)
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("error")));
    if (!importRoute) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("importRoute")));
        return std::nullopt;
    }
    const std::optional<platform::Date> modificationDate = importRoute->modificationDate();
    // A route read from a file has its course but no track yet: the course is written then, so
    // that the file does not lose it.
    GeoLocationTrackPtr track = importRoute->track();
    if (!track && importRoute->courseLocations() && !importRoute->courseLocations()->isEmpty())
        track = GeoLocationTrack::trackWithLocations(*importRoute->courseLocations());
    const QList<GeoLocationTrackPointPtr> trackPoints = track ? track->trackPoints() : QList<GeoLocationTrackPointPtr>();
    const XMLElement segment = trackSegmentNodeForTrackPoints(trackPoints, modificationDate);
    const std::optional<QList<XMLElement>> routePoints = routeNodesForTransitLocations(importRoute->transitLocations());
    if (error && *error)
        return std::nullopt;

    const QString templateText = GPXDocumentImporter::gpxTemplateText();
    if (templateText.isNull()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("xmlTemplateString")));
        return std::nullopt;
    }
    platform::XMLDocument document = platform::XMLDocument::fromString(templateText, error);
    if (document.isNull()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("xmlDocument")));
        return std::nullopt;
    }
    XMLElement root = HVKitCoreAdditions::elementForXPath(document.documentNode(), QStringLiteral("./gpx")).toElement();
    if (!root) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("gpxElement")));
        return document;
    }

    if (XMLElement metadata = HVKitCoreAdditions::elementForXPath(root, QStringLiteral("./metadata")).toElement()) {
        if (TNModelToGPXConverterFile::hasText(importRoute->title()))
            HVKitAdditions::addChildWithName(metadata, QStringLiteral("name"), importRoute->title());
        if (TNModelToGPXConverterFile::hasText(importRoute->comment()))
            HVKitAdditions::addChildWithName(metadata, QStringLiteral("desc"), importRoute->comment());
        if (importRoute->creationDate())
            HVKitAdditions::addChildWithName(metadata, QStringLiteral("time"),
                                             ISO8601::stringForUTCWithFormatISO8601(*importRoute->creationDate()));
        XMLElement extensions = XMLNode::elementWithName(QStringLiteral("extensions"));
        const auto addText = [&](const char *name, const QString &text) {
            if (TNModelToGPXConverterFile::hasText(text))
                HVKitAdditions::addChildWithName(extensions, QStringLiteral("mrv:%1").arg(QLatin1String(name)), text);
        };
        addText("version", QString::asprintf("%d", int(version())));
        addText("identifier", importRoute->identifier());
        if (modificationDate)
            addText("lastChange", ISO8601::stringForUTCWithFormatISO8601(*modificationDate));
        addText("toponym", importRoute->toponym());
        if (importRoute->color().isValid())
            addText("color", HVPlattformOSColorEncoding::asString(importRoute->color()));
        addText("routingType", TrackNetworkModelManager::roadNetworkTypeForActivityType(importRoute->qualifiedForActivities()));
        addText("activityType", importRoute->stringValueForKey(QStringLiteral("activityType")));
        if (TNModelToGPXConverterFile::isTrue(importRoute->roundTrip()))
            addText("roundTrip", QStringLiteral("true"));
        if (TNModelToGPXConverterFile::isTrue(importRoute->outAndBackTrip()))
            addText("outAndBackTrip", QStringLiteral("true"));
        if (TNModelToGPXConverterFile::isTrue(importRoute->flagged()))
            addText("flagged", QStringLiteral("true"));
        const QVariant rating = importRoute->rating();
        if (rating.isValid() && !platform::isNilOrNull(rating) && rating.toDouble() > 0)
            addText("rating", QString::asprintf("%d", int(rating.toDouble())));
        if (const auto collections = collectionsNodeFromCollections(importRoute->collections()))
            extensions.addChild(*collections);
        metadata.addChild(extensions);
    }

    XMLNode wayPoint = HVKitCoreAdditions::elementForXPath(root, QStringLiteral("./wpt"));
    std::optional<QList<XMLElement>> wayPoints;
    if (wayPoint && importRoute->waypoints() && !importRoute->waypoints()->isEmpty())
        wayPoints = waypointNodesForWaypoints(importRoute->waypoints(), wayPoint.toElement(), error);
    if (wayPoints && !wayPoints->isEmpty()) {
        // The first is the skeleton's element itself; the others follow it in list order.
        for (qsizetype index = wayPoints->size() - 1; index >= 1; --index)
            wayPoint.insertNextSibling(wayPoints->at(index));
    } else if (wayPoint) {
        wayPoint.detach();
    }
    if (platform::debugEnabled()) {
        const qsizetype built = wayPoints ? wayPoints->size() : 0;
        const qsizetype listed = importRoute->waypoints() ? importRoute->waypoints()->size() : 0;
        if (listed != built)
            HVDebugBreak(hvdebug::comparisonText("importRoute.waypoints.count", "==", "waypointNodes.count", listed, built));
        const qsizetype inDocument = root.nodesForXPath(QStringLiteral("./wpt")).size();
        if (inDocument != built)
            HVDebugBreak(hvdebug::comparisonText("nodes.count", "==", "waypointNodes.count", inDocument, built));
    }

    if (XMLElement route = HVKitCoreAdditions::elementForXPath(root, QStringLiteral("./rte")).toElement()) {
        if (routePoints) {
            for (const XMLElement &point : *routePoints)
                route.addChild(point);
        } else {
            route.detach();
        }
    }
    if (XMLElement trackElement = HVKitCoreAdditions::elementForXPath(root, QStringLiteral("./trk")).toElement()) {
        if (TNModelToGPXConverterFile::hasText(importRoute->title()))
            HVKitAdditions::addChildWithName(trackElement, QStringLiteral("name"), importRoute->title());
        trackElement.addChild(segment);
    }
    return document;
}
