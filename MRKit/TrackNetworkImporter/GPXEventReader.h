#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/XML/XMLNode.h"

#include "GPXParser.h"
#include "MRExchangeXMLNames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace platform {
class XMLStreamReader;
}

// What the GPX readers of the track network ask of a GPX document, gathered while the GPX parser
// reads it: the root's time, the metadata with its "mrv" extension texts and collections, the
// tracks with their names and points, the routes, the way points.
//
// The readers' queries are XPath expressions without prefixes ("./gpx/trk/trkseg/trkpt") that
// the XML layer tries once more in the root's default namespace, and extension queries with the
// prefix "mrv" declared on the root: the parser matches names the same way. Where a query takes
// the last match, so does the reader (the last "name" of a track, the last "time" of a point,
// the last "metadata").
class GPXEventReader
{
public:
    // The names the queries resolve against, from the root element's declarations.
    struct Namespaces
    {
        MRExchangeXMLNames names;
        bool declaresExtension = false;
    };

    // A position as a point element gives it: the attributes "lat" and "lon" read as numbers
    // (nothing when missing or not a number), the number of the last "ele" and the date of the
    // last "time".
    struct Position
    {
        std::optional<double> latitude;
        std::optional<double> longitude;
        std::optional<double> elevation;
        std::optional<platform::Date> time;
    };

    // A "wpt" or "rtept": the position and the texts of its last "name" and "desc" (null when
    // the element is missing, trimmed), and its "mrv" extension texts.
    struct Point
    {
        Position position;
        QString name;
        QString description;
        // "./extensions/mrv:<key>": the last match among all "extensions" children.
        QHash<QString, QString> extensions;
        // "./mrv:<key>" under the last "extensions" child.
        QHash<QString, QString> lastExtensions;
    };

    // One "mrv:collection": the texts of its "mrv" children by local name (the last of each).
    using Collection = GPXParsedCollection;

    struct Metadata
    {
        bool present = false;
        QString name;
        QString description;
        std::optional<platform::Date> time;
        // "./extensions/mrv:<key>", the last match; present keys only.
        QHash<QString, QString> extensions;
        // The children of the last "./extensions/mrv:collections".
        bool hasCollections = false;
        QList<Collection> collections;
    };

    // A "trk" (points of "./trkseg/trkpt") or an "rte" (points of "./rtept").
    struct Track
    {
        QString name;
        QString description;
        QList<Position> positions;
        // Route points with their texts ("rte" only).
        QList<Point> routePoints;
    };

    struct Document
    {
        // Whether the root element is "gpx"; nothing below is filled otherwise.
        bool isGPX = false;
        Namespaces namespaces;
        std::optional<platform::Date> time; // "./gpx/time", the last
        Metadata metadata;                  // "./gpx/metadata", the last
        QList<Track> tracks;                // "./gpx/trk"
        QList<Track> routes;                // "./gpx/rte"
        QList<Point> wayPoints;             // "./gpx/wpt"
        // "./gpx/trk/trkseg/trkpt[1]/time": the date of the last match, the time of the first
        // point of the last segment that has one.
        std::optional<platform::Date> firstSegmentPointTime;
        // Set when the input is not well formed XML (what was read before the fault is dropped).
        platform::Error error;
    };

    // The most bytes of UTF-8 a text keeps: a name or description beyond it is cut while it
    // streams in, so a hostile file with a huge text reads in bounded memory.
    static constexpr qsizetype MaximumTextLength = GPXParser::MaximumTextLength;

    explicit GPXEventReader(platform::XMLStreamReader &reader);

    // Reads the whole input.
    Document readDocument();
    // Reads the reader's first element as a point element, with the given namespaces (those of
    // the root of the document it belongs to).
    Point readPointElement(const Namespaces &namespaces);
    // Reads the reader's first element as an "mrv:collections" element.
    QList<Collection> readCollectionsElement(const Namespaces &namespaces);

    // The root declarations of the document the node belongs to.
    static Namespaces namespacesOfDocumentOf(const platform::XMLNode &node);
    // The number of a text as the platform reads it; nothing when no number stands at its start.
    static std::optional<double> numberOfText(QByteArrayView text);

private:
    // What the parser tells, made the readers' values.
    class Builder;

    static GPXParser::Options parserOptions();
    static Position positionOf(const GPXParsedPoint &point);
    static Point pointOf(const GPXParsedPoint &point);

    platform::XMLStreamReader &_reader;
};
