/*
 * Turns what GPXParser reports into the values the GPX readers work with. For a whole document,
 * readDocument runs the parser with a Builder as its delegate; the Builder gathers points while a
 * track or route is open and files it in the document when it ends. Its pending state is emptied
 * after each one, so nothing carries over to the next. The two element readers use the parser's
 * return value instead and need the Builder only as a delegate. The XML reader is held by
 * reference, so it must outlive this object, and parsing moves it forward.
 */
#include "GPXEventReader.h"

#include "Platform/XML/XMLElement.h"
#include "Platform/XML/XMLStreamReader.h"

#include <utility>

using platform::XMLStreamReader;

namespace GPXEventReaderFile {

// A text the queries found: never null, an element without text gives an empty one; null when
// no element was found.
QString foundText(bool found, const QString &text)
{
    if (!found)
        return QString();
    return text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace GPXEventReaderFile

class GPXEventReader::Builder : public GPXParser::Delegate
{
public:
    Document document;

    void parserFoundDocumentTime(const std::optional<platform::Date> &time) override { document.time = time; }

    void parserFoundMetadata(const GPXParsedMetadata &parsed) override
    {
        Metadata &metadata = document.metadata;
        // Starting from an empty value makes a later "metadata" replace an earlier one whole: a
        // name given only in the first does not survive the second.
        metadata = Metadata();
        metadata.present = true;
        metadata.name = GPXEventReaderFile::foundText(parsed.hasName, parsed.name);
        metadata.description = GPXEventReaderFile::foundText(parsed.hasDescription, parsed.description);
        metadata.time = parsed.time;
        metadata.extensions = parsed.ownExtensions;
        metadata.hasCollections = parsed.hasCollections;
        metadata.collections = parsed.collections;
    }

    void parserFoundWayPoint(const GPXParsedPoint &point) override { document.wayPoints << pointOf(point); }

    // The flag is ignored: parserEndedTrack decides between track and route, and until then the
    // points of the two kinds are gathered in separate lists.
    void parserBeganTrack(bool) override { _track = Track(); }

    void parserFoundTrackPoint(const GPXParsedPoint &point, GPXPointPlace place, bool firstOfSegment) override
    {
        // A "trk" gives the points of its segments, an "rte" its route points.
        if (place == GPXPointPlace::SegmentPoint) {
            // The first point's "time", when it has one, is the latest match of the document's
            // query for the time of a segment's first point.
            if (firstOfSegment && point.hasTime)
                _segmentPointTime = point.time;
            _segmentPoints << positionOf(point);
        } else if (place == GPXPointPlace::RoutePoint) {
            const Point routePoint = pointOf(point);
            _track.positions << routePoint.position;
            _track.routePoints << routePoint;
        }
    }

    void parserEndedTrack(const GPXParsedTrack &parsed) override
    {
        _track.name = GPXEventReaderFile::foundText(parsed.hasName, parsed.name);
        _track.description = GPXEventReaderFile::foundText(parsed.hasDescription, parsed.description);
        if (parsed.isRoute) {
            document.routes << std::move(_track);
        } else {
            // Segment points overwrite the route points gathered in positions, so an "rtept"
            // reported inside a "trk" gives nothing. The route branch does not read
            // _segmentPoints, which drops a "trkpt" reported inside an "rte" in the same way.
            _track.positions = std::move(_segmentPoints);
            _track.routePoints.clear();
            // Committed only for a "trk". A track whose segments have no "time" in their first
            // points leaves the value of an earlier track in place.
            if (_segmentPointTime)
                document.firstSegmentPointTime = *_segmentPointTime;
            document.tracks << std::move(_track);
        }
        // The lists were moved from and have no content to rely on, so they are set afresh before
        // the next element.
        _track = Track();
        _segmentPoints.clear();
        _segmentPointTime.reset();
    }

private:
    Track _track;
    QList<Position> _segmentPoints;
    // The outer optional tells whether a segment's first point had a "time" at all, the inner one
    // whether that gave a date. If the first segment starts at 10:00 and the second has a "time"
    // without a date, the result is no date rather than 10:00, because the last match counts.
    std::optional<std::optional<platform::Date>> _segmentPointTime;
};

GPXEventReader::GPXEventReader(XMLStreamReader &reader)
    : _reader(reader)
{
}

GPXParser::Options GPXEventReader::parserOptions()
{
    GPXParser::Options options;
    options.acceptsElementsWithoutNamespace = true;
    return options;
}

std::optional<double> GPXEventReader::numberOfText(QByteArrayView text)
{
    return GPXParser::numberOfText(text);
}

GPXEventReader::Namespaces GPXEventReader::namespacesOfDocumentOf(const platform::XMLNode &node)
{
    Namespaces namespaces;
    namespaces.names = MRExchangeXMLNames(node.rootElement().namespaces());
    namespaces.declaresExtension = namespaces.names.namespaceOfPrefix(GPXParser::OwnExtensionPrefix) != nullptr;
    return namespaces;
}

GPXEventReader::Position GPXEventReader::positionOf(const GPXParsedPoint &point)
{
    Position position;
    position.latitude = point.latitude;
    position.longitude = point.longitude;
    position.elevation = point.elevation;
    position.time = point.time;
    return position;
}

GPXEventReader::Point GPXEventReader::pointOf(const GPXParsedPoint &parsed)
{
    Point point;
    point.position = positionOf(parsed);
    point.name = GPXEventReaderFile::foundText(parsed.hasName, parsed.name);
    point.description = GPXEventReaderFile::foundText(parsed.hasDescription, parsed.description);
    point.extensions = parsed.ownExtensions;
    point.lastExtensions = parsed.lastOwnExtensions;
    return point;
}

GPXEventReader::Point GPXEventReader::readPointElement(const Namespaces &namespaces)
{
    Builder builder;
    GPXParser parser(_reader, namespaces.names, builder, parserOptions());
    return pointOf(parser.parsePointElement());
}

QList<GPXEventReader::Collection> GPXEventReader::readCollectionsElement(const Namespaces &namespaces)
{
    Builder builder;
    GPXParser parser(_reader, namespaces.names, builder, parserOptions());
    return parser.parseCollectionsElement();
}

GPXEventReader::Document GPXEventReader::readDocument()
{
    Builder builder;
    GPXParser parser(_reader, builder, parserOptions());
    parser.parseDocument();
    // A document is read whole or not at all: a fault after the last point makes it no XML.
    while (!_reader.atEnd())
        _reader.readNext();
    if (_reader.hasError()) {
        Document failed;
        failed.error = _reader.error();
        return failed;
    }
    Document document = std::move(builder.document);
    document.isGPX = parser.isGPX();
    // Only the flag is filled here; namespaces.names stays as constructed. Names for reading a
    // single element come from namespacesOfDocumentOf.
    document.namespaces.declaresExtension = parser.declaresOwnExtension();
    return document;
}
