#pragma once

#include "GPXEventReader.h"
#include "TNImportRoute.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLElement.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class GeoLocationTrackPoint;
class TBDispatchQueue;
class TNRoute;

// The framework's own GPX dialect, in both directions: one route of the track network travels as
// a GPX 1.1 file with everything the network knows about it, in extension elements of the "mrv"
// namespace (version 3): its attributes and collections in the metadata, its landmarks as way
// points, its via points as a route, its course as a track.
//
// The writer fills the framework's GPX skeleton ("template-mrv.gpx"); the reader accepts more
// than the writer writes: files without metadata or extensions, older element names, GPX in a
// default namespace, any format version. Documents are built and read on the low-priority queue
// and handed back on the queue the caller names; jobs count in processStack_ from their start
// until their callback returned, so the starting queue and the callback queue are one serial
// queue.
class TNModelToGPXConverter : public platform::Object
{
public:
    using DocumentCallback = std::function<void(const std::optional<platform::XMLDocument> &document, const platform::Error &error)>;
    using RouteCallback = std::function<void(const TNImportRoutePtr &route, const platform::Error &error)>;

    static std::shared_ptr<TNModelToGPXConverter> sharedConverter();

    // The landmark keys written as plain GPX children of a way point, and those written as
    // extension elements, in this order.
    static const QStringList &waypointNativeProperties();
    static const QStringList &waypointExtensionProperties();

    bool isBusy() const { return processStack_.load() > 0; }
    quint64 version() const { return 3; }

    // ---- Writing ----
    // Converts the stored route into an import route on the calling queue (its store's), then
    // writes that.
    void xmlDocumentForRoute(TNRoute *route, const std::shared_ptr<TBDispatchQueue> &callbackQueue,
                             const DocumentCallback &callback);
    // Builds the document on the low-priority queue and calls back on the given queue.
    void xmlDocumentForImportRoute(const TNImportRoutePtr &importRoute, const std::shared_ptr<TBDispatchQueue> &callbackQueue,
                                   const DocumentCallback &callback);
    // Builds the document on the calling queue; nothing when the error slot already holds an
    // error or the skeleton cannot be read.
    std::optional<platform::XMLDocument> xmlDocumentForImportRoute(const TNImportRoutePtr &importRoute, platform::Error *error);
    // "mrv:collections" with one "mrv:collection" per item; nothing for none.
    std::optional<platform::XMLElement> collectionsNodeFromCollections(const std::optional<TNImportCollectionList> &collections);
    // One "wpt" per landmark, the given element first; nothing for none.
    std::optional<QList<platform::XMLElement>> waypointNodesForWaypoints(const std::optional<TNImportLandmarkList> &waypoints,
                                                                         platform::XMLElement firstElement,
                                                                         platform::Error *error);
    // One "rtept" per via point; nothing for none.
    std::optional<QList<platform::XMLElement>> routeNodesForTransitLocations(const std::optional<TNTransitLocationList> &transitLocations);
    // A "trkseg" with a "trkpt" per track point, timed from the start date on.
    platform::XMLElement trackSegmentNodeForTrackPoints(const QList<std::shared_ptr<GeoLocationTrackPoint>> &trackPoints,
                                                       std::optional<platform::Date> startDate);

    // ---- Reading ----
    // Reads and parses the file on the low-priority queue and calls back on the given queue.
    void parseImportRouteFromXMLDocumentAtPath(const QString &filePath, const std::shared_ptr<TBDispatchQueue> &callbackQueue,
                                               const RouteCallback &callback);
    // Parses a document; calls the block once, or not at all when the document has no way
    // point, route point or track.
    void parseImportRouteFromXMLDocument(const platform::XMLDocument &document, const RouteCallback &block);
    // The same of a file's bytes, read in one pass without a tree; data that is no XML calls
    // the block with no route and the parser's error.
    void parseImportRouteFromData(const QByteArray &data, const RouteCallback &block);
    // The usable way points; nothing when none.
    std::optional<TNImportLandmarkList> waypointsFromWaypointNodes(const QList<platform::XMLNode> &nodes);
    TNImportLandmarkPtr waypointFromWaypointNode(const platform::XMLNode &node);
    // The via points of the route points that have a usable coordinate; nothing when none.
    std::optional<TNTransitLocationList> transitLocationsForRoutePointNodes(const QList<platform::XMLNode> &nodes);
    // A collection named by its title (the older single-collection form).
    TNImportCollectionPtr collectionWithTitle(const QString &title, std::optional<platform::Date> date, platform::Error *error);
    // The collections of an "mrv:collections" element; nothing when none has an identifier.
    std::optional<TNImportCollectionList> collectionsFromXMLNode(const platform::XMLNode &node, platform::Error *error);

    // The same conversions of what the event reader gathered.
    TNImportRoutePtr importRouteFromDocument(const GPXEventReader::Document &document, platform::Error *error);
    TNImportLandmarkPtr waypointFromPoint(const GPXEventReader::Point &point);
    std::optional<TNTransitLocationList> transitLocationsForRoutePoints(const QList<GPXEventReader::Point> &points);
    std::optional<TNImportCollectionList> collectionsFromCollections(const QList<GPXEventReader::Collection> &collections);

private:
    // Jobs started and not yet called back.
    std::atomic<qint64> processStack_{0};
};
