#pragma once

#include "AbstractDocumentImporter.h"
#include "GPXEventReader.h"

#include "Platform/XML/XMLElement.h"

#include <QVariantMap>

// Reads plain GPX files (1.0, 1.1 and files without a namespace) into imported routes, one per
// track and per route, and writes a plain one-track GPX document from locations. It also reads a
// document into a dictionary of its tracks (for the location-track import), reads one point
// element into a location (for the own GPX dialect), and serves the course recording's track-log
// export through its writer.
//
// Documents are read in one pass over their events (GPXEventReader); the entry points that take
// a tree walk the same events. The importer holds no state: one shared instance serves every
// caller on any thread.
//
// A point needs a usable coordinate: given values are kept as they are, and a point whose
// "lat" or "lon" is missing, is no number, lies out of range or at (0, 0) is left out, so it
// never enters a course at the no-coordinate marker.
class GPXDocumentImporter : public AbstractDocumentImporter
{
public:
    // Keys of the document dictionary and of the writer's attributes.
    static inline const QString TracksKey = QStringLiteral("tracks");
    static inline const QString RoutePointsKey = QStringLiteral("routePoints");
    static inline const QString LocationsKey = QStringLiteral("locations");
    static inline const QString DateKey = QStringLiteral("date");
    static inline const QString IdentifierKey = QStringLiteral("identifier");
    static inline const QString NameKey = QStringLiteral("name");
    static inline const QString ToponymKey = QStringLiteral("toponym");
    static inline const QString FlaggedKey = QStringLiteral("flagged");
    static inline const QString RatingKey = QStringLiteral("rating");
    static inline const QString CommentKey = QStringLiteral("comment");
    static inline const QString EncodedColorKey = QStringLiteral("encodedColor");
    static inline const QString EncodedActivityTypeKey = QStringLiteral("encodedActivityType");
    static inline const QString EncodedRoutingTypeKey = QStringLiteral("encodedRoutingType");
    static inline const QString WayPointsKey = QStringLiteral("wayPoints");
    // An index set (a list of numbers) of the positions in "routePoints" that lie off road.
    static inline const QString OffRoadRoutePointIndexesKey = QStringLiteral("kTrackAttributesOffRoadRoutePointIndexesIdentifier");

    static std::shared_ptr<GPXDocumentImporter> sharedDocumentImporter();

    // The document dictionary of GPX bytes; nothing when the data is no GPX with tracks or route
    // points.
    static std::optional<QVariantMap> parseData(const QByteArray &data);

    // One imported route per track ("<prefix>_trk_000", ...) and per route ("_rte_..."),
    // numbered together; tracks and routes without a usable point give none. The block is called
    // once, before this returns: with no routes and no error for a document without tracks and
    // routes, with no routes and the parser's error for data that is not well-formed XML.
    void parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                             const std::optional<platform::Date> &creationDate, const ParseBlock &block) override;

    // "tracks": per track with a usable point its "locations" (ordered as the importers order
    // tracks), the document's "date" and the names and extension texts in force; "routePoints":
    // every usable route point, when there is one. Nothing without tracks and route points.
    std::optional<QVariantMap> parseWithXMLDocument(const platform::XMLDocument &document);
    // The last track's locations and name, and the route points with the last track's entries;
    // false when the document has no tracks and no route points.
    bool getLocationsFromGPXDocument(const platform::XMLDocument &document, QList<platform::Location> *locations,
                                     QString *name = nullptr, QVariantMap *additionalAttributes = nullptr);
    // The location of a "trkpt", "rtept" or "wpt" element: its coordinate, the altitude of "ele"
    // (the no-value number when missing or within 1e-5 of 0), the time of "time", accuracies 0.
    // Nothing when the coordinate is not usable.
    std::optional<platform::Location> locationForNode(const platform::XMLNode &node, platform::Error *error = nullptr);
    // The data without namespace declarations (see the source); nothing calls it.
    QByteArray dataWithStrippedNamespacesForData(const QByteArray &data);

    // A one-track GPX document of the locations, with the name and the attributes' extension
    // texts in the metadata and their route points as a route; nothing for no locations.
    std::optional<platform::XMLDocument> xmlDocumentWithLocations(const QList<platform::Location> &locations,
                                                                  const QString &name,
                                                                  const QVariantMap &additionalAttributes) override;
    // One "rtept" per location; those at the attributes' off-road indexes carry mrv:offRoad.
    QList<platform::XMLElement> routeNodesForLocations(const QList<platform::Location> &locations,
                                                       const QVariantMap &additionalAttributes);
    // A "trkseg" with a "trkpt" per location.
    platform::XMLElement trackSegmentNodeForLocations(const QList<platform::Location> &locations);

    // The location of a point as read (see locationForNode); nothing when its coordinate is not
    // usable.
    static std::optional<platform::Location> locationForPosition(const GPXEventReader::Position &position);
    // The track-ordering rule applied to the usable points of the positions.
    QList<platform::Location> sortedLocationsForPositions(const QList<GPXEventReader::Position> &positions) const;
    // The document dictionary of a document as read.
    std::optional<QVariantMap> dictionaryForDocument(const GPXEventReader::Document &document) const;

    // The text of the framework's GPX skeleton (resource "template-mrv.gpx"), read once; shared
    // with the own GPX dialect's writer. Null (reported) when the resource is missing.
    static QString gpxTemplateText();
    // Coordinates and altitudes as written: plain decimals, as short as reads back the same.
    static QString decimalText(double value);
};

// The plain text of the element found at the XPath under the node: entities decoded, tags
// removed, blank runs shortened; nil when the element is missing or its text empty.
QString GPXGetStringWithHTMLStripped(const platform::XMLNode &node, const QString &xpath);
// The same of a text already read; nil for a null or empty text.
QString GPXStringWithHTMLStripped(const QString &text);
