/*
 * Turns GPX documents into dictionaries, locations or route items, and writes locations back as
 * GPX. On the reading side, bytes or an XML tree feed a stream reader, GPXEventReader collects
 * metadata, tracks and routes from it, and the positions become locations here.
 * dictionaryForDocument shapes the result for the dictionary readers, while parseRoutesFromData
 * builds TNImportRoute items and hands them to a block. Writing parses a fresh copy of the bundled
 * template and hangs track, route and metadata nodes into it.
 */
#include "GPXDocumentImporter.h"

#include "CLLocation+CLLocationAdditions.h"
#include "Date+ISO8601.h"
#include "GeoLocationCoordinate2D.h"
#include "HVDebug.h"
#include "String+HTMLEncoding.h"
#include "TNTransitLocation.h"
#include "XMLElement+HVKitAdditions.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/XML/XMLStreamReader.h"

#include <QFile>
#include <QLocale>

#include <cmath>
#include <mutex>

using platform::Location;
using platform::XMLElement;
using platform::XMLNode;

namespace GPXDocumentImporterFile {

const auto registration =
    platform::ClassRegistration<GPXDocumentImporter, AbstractDocumentImporter>(QStringLiteral("GPXDocumentImporter"));

// A value within this of 0 counts as none: an altitude, a time.
constexpr double Infinitesimal = 0.00001;

// HTML in descriptions is decoded again as long as that changes it, for text encoded twice or
// three times over; a hostile text nested deeper stops here instead of costing a pass per level.
constexpr int MaximumHTMLPasses = 8;

// A text that is there and not empty, as the writer's attributes count values.
QString presentText(const QVariant &value)
{
    // Missing, nil and empty values all come out as a null string, so callers need to test only
    // isNull().
    if (!value.isValid() || platform::isNilOrNull(value))
        return {};
    const QString text = value.toString();
    return text.isEmpty() ? QString() : text;
}

GPXEventReader::Document readDocument(platform::XMLStreamReader &reader)
{
    GPXEventReader events(reader);
    return events.readDocument();
}

QString onePassOfHTMLStripping(const QString &text)
{
    // "&amp;" comes first so that "&amp;uuml;" turns into "&uuml;" and then into "ü" within the
    // same pass. "<br>" comes last, after the angle brackets are decoded and before the tags are
    // stripped, or line breaks would be lost with the other tags.
    static const std::pair<QString, QString> entities[] = {
        {QStringLiteral("&amp;"), QStringLiteral("&")},   {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},    {QStringLiteral("&#xD;"), QString()},
        {QStringLiteral("&auml;"), QStringLiteral("ä")},  {QStringLiteral("&Auml;"), QStringLiteral("Ä")},
        {QStringLiteral("&ouml;"), QStringLiteral("ö")},  {QStringLiteral("&Ouml;"), QStringLiteral("Ö")},
        {QStringLiteral("&uuml;"), QStringLiteral("ü")},  {QStringLiteral("&Uuml;"), QStringLiteral("Ü")},
        {QStringLiteral("&szlig;"), QStringLiteral("ß")}, {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&nbsp;"), QStringLiteral(" ")},  {QStringLiteral("<br>"), QStringLiteral("\n")},
    };
    QString result = text;
    // Each replacement goes once through the text, in this order: "&lt;br&gt;" becomes a line
    // break within one pass.
    for (const auto &[from, to] : entities)
        if (result.contains(from))
            result.replace(from, to);
    // Stripping follows the decoding, so markup that was written as entities goes as well.
    result = HTMLEncoding::stringByStrippingTagsIgnoring(result, {});
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One replacement only halves a run of blanks: four become two, and the next pass makes them
    // one.
    result.replace(QStringLiteral("  "), QStringLiteral(" "));
    return result;
}

} // namespace GPXDocumentImporterFile


// Repeats the pass until the text no longer changes or the limit is reached. "&amp;amp;auml;"
// becomes "&amp;auml;", then "ä", and the third pass finds nothing to do. Null or empty text gives
// a null string, which callers take as no description and so keep the one they have.
QString GPXStringWithHTMLStripped(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString result = text;
    for (int pass = 0; pass < GPXDocumentImporterFile::MaximumHTMLPasses; ++pass) {
        const QString next = GPXDocumentImporterFile::onePassOfHTMLStripping(result);
        if (next == result)
            break;
        result = next;
    }
    return platform::CharacterSet::whitespaceAndNewlineCharacterSet().trim(result);
}

QString GPXGetStringWithHTMLStripped(const XMLNode &node, const QString &xpath)
{
    return GPXStringWithHTMLStripped(HVKitCoreAdditions::stringForXPath(node, xpath));
}

std::shared_ptr<GPXDocumentImporter> GPXDocumentImporter::sharedDocumentImporter()
{
    static std::once_flag once;
    static std::shared_ptr<GPXDocumentImporter> shared;
    std::call_once(once, [] { shared = std::make_shared<GPXDocumentImporter>(); });
    return shared;
}

// Makes a location of a position read from the file, or nothing when the coordinate is invalid;
// the callers that build lists then leave the point out.
std::optional<Location> GPXDocumentImporter::locationForPosition(const GPXEventReader::Position &position)
{
    // A missing latitude or longitude takes its value from GeoLocationCoordinate2DZero, so the
    // validity check below alone decides whether such a position is kept.
    const CLLocationCoordinate2D coordinate{position.latitude.value_or(GeoLocationCoordinate2DZero.latitude),
                                            position.longitude.value_or(GeoLocationCoordinate2DZero.longitude)};
    if (!GeoLocationCoordinate2DIsValid(coordinate))
        return std::nullopt;
    const double elevation = position.elevation.value_or(0.0);
    // An elevation of 0, given or assumed, is stored as no altitude: 0.000001 becomes NoValue, 0.5
    // stays. A point exactly at sea level therefore has no altitude either.
    const double altitude = std::abs(elevation) < GPXDocumentImporterFile::Infinitesimal ? NoValue : elevation;
    return Location(coordinate, altitude, 0, 0, position.time);
}

// Invalid positions are dropped before sorting, so the result may be shorter than the input, or
// empty.
QList<Location> GPXDocumentImporter::sortedLocationsForPositions(const QList<GPXEventReader::Position> &positions) const
{
    QList<Location> locations;
    locations.reserve(positions.size());
    for (const GPXEventReader::Position &position : positions)
        if (const auto location = locationForPosition(position))
            locations << *location;
    return locations.isEmpty() ? locations : sortedLocationsForLocations(locations);
}

std::optional<QVariantMap> GPXDocumentImporter::parseData(const QByteArray &data)
{
    platform::XMLStreamReader reader(data);
    return GPXDocumentImporter().dictionaryForDocument(GPXDocumentImporterFile::readDocument(reader));
}

// Walks the parsed tree with the same event reader that parseData uses on bytes, so both forms of
// a document go through the same rules.
std::optional<QVariantMap> GPXDocumentImporter::parseWithXMLDocument(const platform::XMLDocument &document)
{
    if (document.isNull())
        return std::nullopt;
    platform::XMLStreamReader reader(document.documentNode());
    return dictionaryForDocument(GPXDocumentImporterFile::readDocument(reader));
}

// Answers nothing when there is neither a track nor a route point. A document whose tracks all
// lack usable positions still gives a dictionary, with an empty list under TracksKey, so callers
// must not take a dictionary as proof of a track.
std::optional<QVariantMap> GPXDocumentImporter::dictionaryForDocument(const GPXEventReader::Document &document) const
{
    // A route element without points does not count as content here.
    bool anyRoutePoint = false;
    for (const GPXEventReader::Track &route : document.routes)
        anyRoutePoint = anyRoutePoint || !route.positions.isEmpty();
    if (document.tracks.isEmpty() && !anyRoutePoint)
        return std::nullopt;

    const GPXEventReader::Metadata &metadata = document.metadata;
    // Name and description live outside the loop and carry over from track to track. With the
    // metadata name "Tour", a first track "Day 1" and a second without a name, both entries are
    // called "Day 1". A track skipped below for want of locations still passes its name on.
    QString name = metadata.name;
    QString description = GPXStringWithHTMLStripped(metadata.description);
    QVariantList tracks;
    for (const GPXEventReader::Track &track : document.tracks) {
        if (!track.name.isNull())
            name = track.name;
        if (const QString stripped = GPXStringWithHTMLStripped(track.description); !stripped.isNull())
            description = stripped;
        const QList<Location> locations = sortedLocationsForPositions(track.positions);
        if (locations.isEmpty())
            continue;
        QVariantMap entry;
        entry.insert(LocationsKey, QVariant::fromValue(locations));
        // The date is the document's own, the same for each entry; without one the key is left
        // out.
        if (document.time)
            entry.insert(DateKey, QVariant::fromValue(*document.time));
        const auto addText = [&](const QString &key, const QString &text) {
            if (!text.isEmpty())
                entry.insert(key, text);
        };
        // These values come from the document's metadata, so all entries of one file share them.
        addText(IdentifierKey, metadata.extensions.value(QStringLiteral("identifier")));
        addText(NameKey, name);
        addText(ToponymKey, metadata.extensions.value(QStringLiteral("toponym")));
        addText(FlaggedKey, metadata.extensions.value(QStringLiteral("flagged")));
        addText(RatingKey, metadata.extensions.value(QStringLiteral("rating")));
        addText(CommentKey, description);
        addText(EncodedColorKey, metadata.extensions.value(QStringLiteral("color")));
        addText(EncodedActivityTypeKey, metadata.extensions.value(QStringLiteral("activityType")));
        addText(EncodedRoutingTypeKey, metadata.extensions.value(QStringLiteral("routingType")));
        tracks << entry;
    }

    QVariantMap dictionary;
    dictionary.insert(TracksKey, tracks);
    // The points of all routes are joined into one list and stay in file order, unlike those of
    // tracks, which are sorted. Indexes into the list, as the writer uses for off-road points,
    // depend on that order.
    QList<Location> routePoints;
    for (const GPXEventReader::Track &route : document.routes)
        for (const GPXEventReader::Position &position : route.positions)
            if (const auto location = locationForPosition(position))
                routePoints << *location;
    if (!routePoints.isEmpty())
        dictionary.insert(RoutePointsKey, QVariant::fromValue(routePoints));
    return dictionary;
}

// Gives the last track of the document through the out parameters, each of which may be null. On
// false nothing is written to them. On true, locations and name are still left untouched when the
// document holds only route points, so callers should set them beforehand.
bool GPXDocumentImporter::getLocationsFromGPXDocument(const platform::XMLDocument &document, QList<Location> *locations,
                                                      QString *name, QVariantMap *additionalAttributes)
{
    if (document.isNull())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("xmlDoc")));
    if (!locations)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("locations")));
    const std::optional<QVariantMap> dictionary = parseWithXMLDocument(document);
    if (!dictionary || dictionary->isEmpty())
        return false;
    const QVariantList tracks = dictionary->value(TracksKey).toList();
    const QVariantMap lastTrack = tracks.isEmpty() ? QVariantMap() : tracks.last().toMap();
    if (!tracks.isEmpty()) {
        if (locations)
            *locations = lastTrack.value(LocationsKey).value<QList<Location>>();
        if (name)
            *name = lastTrack.value(NameKey).toString();
    }
    if (additionalAttributes) {
        // Carries the route points and everything in the last track's entry, its locations and
        // name included. The track is copied second, so its value would win if a key occurred in
        // both.
        QVariantMap attributes;
        if (dictionary->contains(RoutePointsKey))
            attributes.insert(RoutePointsKey, dictionary->value(RoutePointsKey));
        for (auto it = lastTrack.cbegin(); it != lastTrack.cend(); ++it)
            attributes.insert(it.key(), it.value());
        *additionalAttributes = attributes;
    }
    return true;
}

// Reads a single point element. Nothing means a null node or an invalid coordinate; the error
// argument is not filled in.
std::optional<Location> GPXDocumentImporter::locationForNode(const XMLNode &node, platform::Error *)
{
    if (node.isNull())
        return std::nullopt;
    platform::XMLStreamReader reader(node);
    GPXEventReader events(reader);
    // Reading starts below the root, where the namespace prefixes are usually declared, so they
    // are collected from the node's document and handed in.
    const GPXEventReader::Point point = events.readPointElement(GPXEventReader::namespacesOfDocumentOf(node));
    return locationForPosition(point.position);
}

// Calls the block once, before returning: with an error when the document could not be read, with
// an empty list and no error when it has no tracks or routes, otherwise with an item for each
// track and route that has usable locations.
void GPXDocumentImporter::parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                                              const std::optional<platform::Date> &creationDate, const ParseBlock &block)
{
    if (data.isNull())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("data")));
    if (identifierPrefix.isNull())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("identifierPrefix")));
    if (!creationDate)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("creationDate")));
    // The block may be empty; the document is then parsed without anyone being told.
    const auto finish = [&](const TNImportRouteList &routes, const platform::Error &error) {
        if (block)
            block(routes, error);
    };

    platform::XMLStreamReader reader(data);
    const GPXEventReader::Document document = GPXDocumentImporterFile::readDocument(reader);
    if (document.error) {
        // Not a file the importer could read: said so, rather than passed off as a file without
        // tracks.
        finish({}, document.error);
        return;
    }
    if (document.tracks.isEmpty() && document.routes.isEmpty()) {
        finish({}, {});
        return;
    }

    // The root's time wins over the time of the first point of the last segment, which wins over
    // the date the caller gives.
    std::optional<platform::Date> date = creationDate;
    if (document.firstSegmentPointTime)
        date = document.firstSegmentPointTime;
    if (document.time)
        date = document.time;
    // Holds what the items have in common: dates, title and comment. Each item starts as a clone
    // of it and overrides only what its own track or route supplies, so nothing carries over from
    // one item to the next.
    auto templateRoute = std::make_shared<TNImportRoute>();
    templateRoute->setCreationDate(date);
    templateRoute->setModificationDate(date);
    // A document without a name is titled with the identifier prefix.
    templateRoute->setTitle(document.metadata.name.isNull() ? identifierPrefix : document.metadata.name);
    if (const QString comment = GPXStringWithHTMLStripped(document.metadata.description); !comment.isNull())
        templateRoute->setComment(comment);

    TNImportRouteList routes;
    const auto itemFor = [&](const GPXEventReader::Track &track, const char *suffix) {
        auto item = std::dynamic_pointer_cast<TNImportRoute>(templateRoute->clone());
        // The number is the count of items made so far. It runs on from tracks to routes, and
        // skipped ones use none up: with the prefix "a", two tracks and a route give "a_trk_000",
        // "a_trk_001" and "a_rte_002". The suffix must contain exactly one integer format.
        item->setIdentifier(identifierPrefix + QString::asprintf(suffix, int(routes.size())));
        if (!track.name.isNull())
            item->setTitle(track.name);
        if (const QString comment = GPXStringWithHTMLStripped(track.description); !comment.isNull())
            item->setComment(comment);
        return item;
    };
    for (const GPXEventReader::Track &track : document.tracks) {
        const QList<Location> locations = sortedLocationsForPositions(track.positions);
        if (locations.isEmpty())
            continue;
        auto item = itemFor(track, "_trk_%03d");
        item->setCreationDate(templateRoute->creationDate());
        item->setCourseLocations(locations);
        routes << item;
    }
    for (const GPXEventReader::Track &route : document.routes) {
        // Route points are sorted here, whereas dictionaryForDocument keeps them in file order.
        const QList<Location> locations = sortedLocationsForPositions(route.positions);
        if (locations.isEmpty())
            continue;
        auto item = itemFor(route, "_rte_%03d");
        // Routes take the date the caller gave, where tracks take the one worked out from the
        // document above.
        item->setCreationDate(creationDate);
        item->setCourseLocations(locations);
        // Only the coordinates go into the transit locations; altitude and time remain in the
        // course locations.
        QList<CLLocationCoordinate2D> coordinates;
        coordinates.reserve(locations.size());
        for (const Location &location : locations)
            coordinates << location.coordinate();
        item->setTransitLocations(TNTransitLocation::transitLocationsWithLocations(coordinates, TNTransitLocation::NetworkTypeFreehand));
        routes << item;
    }
    finish(routes, {});
}

// Removes namespace declarations by scanning the text, without parsing it: <gpx xmlns="u"
// version="1.1"> becomes <gpx version="1.1">. Prefixes on element and attribute names stay as they
// are.
QByteArray GPXDocumentImporter::dataWithStrippedNamespacesForData(const QByteArray &data)
{
    const QString text = QString::fromUtf8(data);
    if (text.isNull() && !data.isNull())
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("xmlString")));
    const auto skipBlanks = [&](qsizetype position) {
        while (position < text.size() && text.at(position).isSpace())
            ++position;
        return position;
    };
    QString stripped;
    stripped.reserve(text.size());
    // Blanks before the first character are dropped, since an XML declaration must stand at the
    // very start.
    qsizetype position = skipBlanks(0);
    while (position < text.size()) {
        const qsizetype declaration = text.indexOf(QLatin1String("xmlns"), position);
        if (declaration < 0) {
            stripped.append(QStringView(text).sliced(position));
            break;
        }
        // Keeps what lies between the previous declaration and this one.
        stripped.append(QStringView(text).sliced(position, declaration - position));
        // Up to and including the second double quote: prefix, "=" and the quoted value.
        const qsizetype opening = text.indexOf(QLatin1Char('"'), declaration);
        const qsizetype closing = opening < 0 ? -1 : text.indexOf(QLatin1Char('"'), opening + 1);
        // Without a complete quoted value the scan ends, and the text from this declaration on is
        // not copied.
        if (closing < 0)
            break;
        // The blanks after the value go with it, so the one before the declaration is left as
        // separator. The position moves past the closing quote each time, which ends the loop.
        position = skipBlanks(closing + 1);
    }
    return stripped.toUtf8();
}

// The C locale writes a point as decimal sign whatever language the user has set, and the shortest
// form still reads back as the same double: 7.5 gives "7.5".
QString GPXDocumentImporter::decimalText(double value)
{
    // Fixed notation: XML Schema decimals have no exponent ("1e-05" would not validate).
    return QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
}

// Loads the template once and keeps it. A resource that is missing or cannot be opened leaves the
// text null for the rest of the process, as the load is not tried again.
QString GPXDocumentImporter::gpxTemplateText()
{
    static std::once_flag once;
    static QString text;
    std::call_once(once, [] {
        const QString path = platform::Bundle::named(QStringLiteral("MRKit")).pathForResource(QStringLiteral("template-mrv"),
                                                                                              QStringLiteral("gpx"));
        if (path.isEmpty()) {
            HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("path")));
            return;
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
    });
    return text;
}

// Builds a segment that belongs to no document yet. Within a point the elevation is added before
// the time, because the GPX schema fixes the order of child elements.
XMLElement GPXDocumentImporter::trackSegmentNodeForLocations(const QList<Location> &locations)
{
    XMLElement segment = XMLNode::elementWithName(QStringLiteral("trkseg"));
    for (const Location &location : locations) {
        XMLElement point = HVKitAdditions::addChildWithName(segment, QStringLiteral("trkpt"));
        point.addAttribute(XMLNode::attributeWithName(QStringLiteral("lat"), decimalText(location.coordinate().latitude)));
        point.addAttribute(XMLNode::attributeWithName(QStringLiteral("lon"), decimalText(location.coordinate().longitude)));
        // Leaving the element out keeps "no altitude" apart from a height of zero.
        if (CLLocationAdditions::hasAltitude(location))
            HVKitAdditions::addChildWithName(point, QStringLiteral("ele"), decimalText(location.altitude()));
        // A timestamp within 0.00001 seconds of the reference date counts as no time and is not
        // written.
        if (location.timestamp() && std::abs(location.timestamp()->timeIntervalSinceReferenceDate()) >= GPXDocumentImporterFile::Infinitesimal)
            HVKitAdditions::addChildWithName(point, QStringLiteral("time"), ISO8601::stringForUTCWithFormatISO8601(*location.timestamp()));
    }
    return segment;
}

QList<XMLElement> GPXDocumentImporter::routeNodesForLocations(const QList<Location> &locations,
                                                              const QVariantMap &additionalAttributes)
{
    // The indexes count positions in the given list, starting at 0; one beyond its end matches no
    // point. The set spares a search through the list for each point.
    QSet<qint64> offRoad;
    for (const QVariant &index : additionalAttributes.value(OffRoadRoutePointIndexesKey).toList())
        offRoad.insert(index.toLongLong());
    QList<XMLElement> points;
    for (qsizetype index = 0; index < locations.size(); ++index) {
        const Location &location = locations.at(index);
        XMLElement point = XMLNode::elementWithName(QStringLiteral("rtept"));
        point.addAttribute(XMLNode::attributeWithName(QStringLiteral("lat"), decimalText(location.coordinate().latitude)));
        point.addAttribute(XMLNode::attributeWithName(QStringLiteral("lon"), decimalText(location.coordinate().longitude)));
        // A point without a time has no "time": an empty one is no date and breaks the schema.
        if (location.timestamp())
            HVKitAdditions::addChildWithName(point, QStringLiteral("time"), ISO8601::stringForUTCWithFormatISO8601(*location.timestamp()));
        if (offRoad.contains(index)) {
            XMLElement extensions = HVKitAdditions::addChildWithName(point, QStringLiteral("extensions"));
            HVKitAdditions::addChildWithName(extensions, QStringLiteral("mrv:offRoad"), QStringLiteral("true"));
        }
        points << point;
    }
    return points;
}

// Answers nothing when there are no locations or the template cannot be parsed. A template without
// a gpx root is returned unfilled, and a missing metadata, route or track element just leaves that
// part out.
std::optional<platform::XMLDocument> GPXDocumentImporter::xmlDocumentWithLocations(const QList<Location> &locations,
                                                                                   const QString &name,
                                                                                   const QVariantMap &additionalAttributes)
{
    if (locations.isEmpty())
        return std::nullopt;
    const XMLElement segment = trackSegmentNodeForLocations(locations);
    const QList<XMLElement> routePoints = routeNodesForLocations(
        additionalAttributes.value(RoutePointsKey).value<QList<Location>>(), additionalAttributes);

    platform::Error error;
    // Parsed anew for each call, so filling one document does not touch the next.
    platform::XMLDocument document = platform::XMLDocument::fromString(gpxTemplateText(), &error);
    if (document.isNull()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("xmlDocument")));
        return std::nullopt;
    }
    XMLElement root = HVKitCoreAdditions::elementForXPath(document.documentNode(), QStringLiteral("./gpx")).toElement();
    if (root.isNull()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("gpxElement")));
        return document;
    }

    XMLElement metadata = HVKitCoreAdditions::elementForXPath(root, QStringLiteral("./metadata")).toElement();
    if (metadata) {
        HVKitAdditions::onValueAddChildWithName(metadata, QStringLiteral("name"), name);
        HVKitAdditions::onValueAddChildWithName(metadata, QStringLiteral("desc"), GPXDocumentImporterFile::presentText(additionalAttributes.value(CommentKey)));
        XMLElement extensions = XMLNode::elementWithName(QStringLiteral("extensions"));
        // Pairs element names with attribute keys. dictionaryForDocument looks the same names up
        // when reading, so a name changed on one side only would lose the value on the way back.
        const std::pair<const char *, const QString *> entries[] = {
            {"identifier", &IdentifierKey},   {"toponym", &ToponymKey},
            {"flagged", &FlaggedKey},         {"rating", &RatingKey},
            {"color", &EncodedColorKey},      {"routingType", &EncodedRoutingTypeKey},
            {"activityType", &EncodedActivityTypeKey},
        };
        // The extensions are attached only when an entry was written, so the document gets no
        // empty element. They go in after name and description, as the schema wants them last.
        bool any = false;
        for (const auto &[element, key] : entries) {
            const QString text = GPXDocumentImporterFile::presentText(additionalAttributes.value(*key));
            if (text.isNull())
                continue;
            HVKitAdditions::addChildWithName(extensions, QStringLiteral("mrv:%1").arg(QLatin1String(element)), text);
            any = true;
        }
        if (any)
            metadata.addChild(extensions);
    }
    // The writer adds no way points, and an empty way point breaks the schema.
    if (XMLNode wayPoint = HVKitCoreAdditions::elementForXPath(root, QStringLiteral("./wpt")))
        wayPoint.detach();
    if (XMLElement route = HVKitCoreAdditions::elementForXPath(root, QStringLiteral("./rte")).toElement()) {
        // An empty route would be read back as a route without points, so the template's element
        // is removed.
        if (routePoints.isEmpty()) {
            route.detach();
        } else {
            for (const XMLElement &point : routePoints)
                route.addChild(point);
        }
    }
    if (XMLElement track = HVKitCoreAdditions::elementForXPath(root, QStringLiteral("./trk")).toElement()) {
        // The name goes in before the segment, again for the order the schema demands.
        HVKitAdditions::onValueAddChildWithName(track, QStringLiteral("name"), name);
        track.addChild(segment);
    }
    return document;
}
