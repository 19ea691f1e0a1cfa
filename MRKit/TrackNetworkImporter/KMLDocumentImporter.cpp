/*
 * Reads KML into routes by flattening its placemarks into lists of locations. KMLParser turns the
 * bytes into a KMLParsedData, parseRoutesFromData() picks the documents or the top folder in it,
 * and updateImportRoute() decodes the placemarks of each into one course. The methods that take
 * XML nodes first read them with readPlacemarkNode() or KMLParser and then share the same
 * decoding. Placemark entries hold bare pointers into the parsed data, which must therefore
 * outlive every list made from it.
 */
#include "KMLDocumentImporter.h"

#include "CLLocation+CLLocationAdditions.h"
#include "Date+ISO8601.h"
#include "DocumentImporterEventReader.h"
#include "DocumentImporterSupport.h"
#include "GPXDocumentImporter.h"
#include "HVDebug.h"
#include "KMLParser.h"
#include "TNCollection.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/XML/XMLStreamReader.h"

#include <mutex>
#include <utility>

using platform::Date;
using platform::Error;
using platform::Location;
using platform::XMLNode;

namespace KMLDocumentImporterFile {

const auto registration = platform::ClassRegistration<KMLDocumentImporter, AbstractDocumentImporter>(
    QStringLiteral("KMLDocumentImporter"));

// A line string of coordinate text with fewer pieces gives no locations.
constexpr qsizetype MinimumCoordinatePieces = 6;

// The parts of a tuple between single spaces or commas, empty ones included.
QList<QStringView> tupleParts(QStringView text)
{
    // Splits both "8.5,47.3,400" and the space-separated "8.5 47.3 400" into three parts. "8.5,
    // 47.3" gives "8.5", an empty part and "47.3", so stray spaces shift the values. The parts are
    // views and are valid only as long as the text.
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u' ' || text[i] == u',') {
            parts << text.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << text.sliced(start);
    return parts;
}

// Whether the placemark's line strings are those of its geometry collections.
bool readsGeometryCollections(const KMLParsedFeature &placemark)
{
    // Mirrors the precedence of decodeLocations(): a track, a point with a time stamp or line
    // strings found elsewhere keep the collections from being used. When this is true, the
    // placemark already yields the lines of its collections, and listing these separately would
    // add their points twice.
    return !placemark.hasTrack && !(placemark.hasTimeStamp && placemark.hasPoint) && placemark.lineStrings.isEmpty()
           && placemark.multiGeometryLineStrings.isEmpty() && !placemark.collectionLineStrings.isEmpty();
}

// The file as read from its bytes; nothing of bytes that are not well-formed XML.
KMLParsedData parsedDocument(const QByteArray &data)
{
    platform::XMLStreamReader events(data);
    KMLParser parser(events);
    parser.setMatchesUnprefixedStepsInNoNamespace(true);
    if (!parser.read())
        return {};
    // The explicit move is needed because a member of a local object is not moved on return by
    // itself. Without it the parsed lists would be copied.
    return std::move(parser.data);
}

// The placemarks of a document or folder: "./Placemark", "./Folder/Placemark",
// "./Folder/Folder/Placemark" and "./Placemark/GeometryCollection", one list after the other.
QList<KMLDocumentImporter::Placemark> placemarksOfDocument(const KMLParsedData &data, qsizetype document)
{
    using Kind = KMLParsedContainer::Kind;
    // Containers and placemarks refer to each other by index into the lists of the parsed data.
    // The entries returned point into data.placemarks, so data must neither change nor go away
    // while they are in use.
    const auto &containers = data.containers;
    // Four lists keep the result ordered by depth and not by place in the file. The order matters,
    // since the first placemark with a name or description can supply the title or comment of the
    // route.
    QList<KMLDocumentImporter::Placemark> placemarks, inFolders, inSubfolders, geometryCollections;
    for (const qsizetype index : containers.at(document).placemarks) {
        const KMLParsedPlacemark &placemark = data.placemarks.at(index);
        placemarks.append({&placemark, false});
        // Passed on to each collection of the placemark, so that updateImportRoute() can skip
        // those already read with it.
        const bool read = readsGeometryCollections(placemark);
        for (const KMLParsedFeature &collection : placemark.geometryCollections)
            geometryCollections.append({&collection, read});
    }
    for (const qsizetype folder : containers.at(document).containers) {
        // Documents nested in this one are passed over here.
        if (containers.at(folder).kind != Kind::Folder)
            continue;
        for (const qsizetype index : containers.at(folder).placemarks)
            inFolders.append({&data.placemarks.at(index), false});
        // The descent ends at this level: a placemark inside a third nested folder is not
        // collected. Geometry collections are listed only for the placemarks directly in the
        // document.
        for (const qsizetype subfolder : containers.at(folder).containers) {
            if (containers.at(subfolder).kind != Kind::Folder)
                continue;
            for (const qsizetype index : containers.at(subfolder).placemarks)
                inSubfolders.append({&data.placemarks.at(index), false});
        }
    }
    return placemarks + inFolders + inSubfolders + geometryCollections;
}

} // namespace KMLDocumentImporterFile

using namespace KMLDocumentImporterFile;


std::shared_ptr<KMLDocumentImporter> KMLDocumentImporter::sharedDocumentImporter()
{
    static std::once_flag once;
    static std::shared_ptr<KMLDocumentImporter> shared;
    // The first call makes the instance and is expected on the main thread. A first call from
    // elsewhere triggers the debug break, yet still creates the instance if execution continues.
    std::call_once(once, [] {
        if (!platform::DispatchQueue::isMainThread())
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[NSThread isMainThread]")));
        shared = std::make_shared<KMLDocumentImporter>();
    });
    return shared;
}

// Reading

KMLParsedPlacemark KMLDocumentImporter::readPlacemarkNode(const XMLNode &node)
{
    if (node.isNull())
        return {};
    platform::XMLStreamReader events(node);
    KMLParser parser(events, MRExchangeXMLNames::forElement(node));
    parser.setMatchesUnprefixedStepsInNoNamespace(true);
    // A node that does not read as a placemark becomes an empty one. updateImportRoute() relies on
    // getting one result per node, because it matches nodes and results by index.
    return parser.readPlacemarkElement().value_or(KMLParsedPlacemark());
}

// Locations

std::optional<Location> KMLDocumentImporter::locationForCoordinateString(const QString &string, double time) const
{
    // KML puts the longitude first: "8.5,47.3,400" becomes latitude 47.3, longitude 8.5 and
    // altitude 400. Fewer than two parts or an unusable coordinate give nothing.
    const QList<QStringView> parts = tupleParts(string);
    if (parts.size() < 2)
        return std::nullopt;
    const std::optional<double> longitude = DocumentImporterEventReader::numberOfText(parts.at(0));
    const std::optional<double> latitude = DocumentImporterEventReader::numberOfText(parts.at(1));
    if (!DocumentImporterSupport::isUsableCoordinate(latitude, longitude))
        return std::nullopt;
    // A missing or unreadable altitude becomes 0 and does not cost the point.
    const double altitude = parts.size() >= 3 ? DocumentImporterEventReader::numberOfText(parts.at(2)).value_or(0) : 0;
    // The time counts seconds from the reference date, so callers without a time pass 0 and get
    // the reference date itself.
    return CLLocationAdditions::locationWithCoordinate2D({*latitude, *longitude}, altitude, Date(time));
}

std::optional<QList<Location>> KMLDocumentImporter::locationsForCoordinates(const QString &coordinates) const
{
    if (coordinates.isEmpty())
        return std::nullopt;
    // Held in a variable because the pieces are views into its characters. Passing a temporary
    // would leave them dangling.
    const QString joined = KMLParser::withoutSpaceAroundCommas(coordinates);
    const QList<QStringView> pieces = KMLParser::coordinatePieces(joined);
    // The count is taken before a piece is examined: five pieces give nothing, while six of which
    // only one is usable still give one location.
    if (pieces.size() < MinimumCoordinatePieces)
        return std::nullopt;
    QList<Location> locations;
    for (const QStringView piece : pieces)
        if (const auto location = locationForCoordinateString(piece.toString(), 0))
            locations << *location;
    if (locations.isEmpty())
        return std::nullopt;
    return locations;
}

std::optional<QList<Location>> KMLDocumentImporter::locationsForTrack(const KMLParsedFeature &placemark) const
{
    QList<Location> locations;
    // Times and coordinates are paired by index, and whatever is left over in the longer list is
    // ignored. Five times with four coordinates give at most four locations.
    const qsizetype count = qMin(placemark.trackTimes.size(), placemark.trackCoordinates.size());
    for (qsizetype i = 0; i < count; ++i) {
        // A time that does not read takes its own coordinate along, and no other.
        const std::optional<Date> date = ISO8601::dateFromUTCString(placemark.trackTimes.at(i));
        if (!date)
            continue;
        if (const auto location = locationForCoordinateString(placemark.trackCoordinates.at(i), date->timeIntervalSinceReferenceDate()))
            locations << *location;
    }
    if (locations.isEmpty())
        return std::nullopt;
    return locations;
}

std::optional<QList<Location>> KMLDocumentImporter::locationsForPolyline(const KMLParsedFeature &placemark) const
{
    QList<Location> locations;
    // All lines are joined into one list in their order, without a mark where one ends. A line
    // that gives no locations is left out and does not spoil the others.
    for (const QString &coordinates : placemark.lineGeometries())
        if (const auto some = locationsForCoordinates(coordinates))
            locations << *some;
    if (locations.isEmpty())
        return std::nullopt;
    return locations;
}

std::optional<QList<Location>> KMLDocumentImporter::decodeLocations(const KMLParsedFeature &placemark) const
{
    // A track wins even when it yields nothing; there is no fallback to line strings.
    if (placemark.hasTrack)
        return locationsForTrack(placemark);
    // A single timed point makes no course of its own. Such points are read by
    // locationsForTimedNodes().
    if (placemark.hasTimeStamp && placemark.hasPoint)
        return std::nullopt;
    return locationsForPolyline(placemark);
}

bool KMLDocumentImporter::updateImportRoute(TNImportRoute &route, const QList<Placemark> &placemarks,
                                            const TNImportCollectionPtr &collection) const
{
    QList<Location> locations;
    for (const Placemark &found : placemarks) {
        if (found.readByPlacemark || !found.feature)
            continue;
        const KMLParsedFeature &placemark = *found.feature;
        // A title the caller has set stays, so placemark names only fill a gap. The same holds for
        // the comment below.
        if (route.title().isEmpty() && !placemark.name.isNull())
            route.setTitle(placemark.name);
        if (route.comment().isEmpty())
            route.setComment(GPXStringWithHTMLStripped(placemark.description));
        if (const auto some = decodeLocations(placemark))
            locations << *some;
    }
    // One point makes no course. Title and comment may have been changed by then, so on false the
    // caller should not count on the route being untouched.
    if (locations.size() < 2)
        return false;
    // The locations of all placemarks are sorted together, since they form one course however many
    // tracks or lines they came from.
    route.setCourseLocations(sortedLocationsForLocations(locations));
    // Without a collection the route's collections are set to nothing, not to an empty list.
    route.setCollections(collection ? std::optional<TNImportCollectionList>({collection}) : std::nullopt);
    return true;
}

// Routes

TNImportCollectionPtr KMLDocumentImporter::collectionWithTitle(const QString &title, const std::optional<Date> &date,
                                                               Error *) const
{
    auto collection = std::make_shared<TNImportCollection>();
    collection->setIdentifier(TNCollection::identifierFromTitleString(title));
    // A title from which no identifier can be made gives no collection. parseRoutesFromData() then
    // carries on and its routes belong to none.
    if (collection->identifier().isEmpty()) {
        HVDebugBreak(QStringLiteral("collection.identifier"));
        return nullptr;
    }
    // Both dates are the one handed in, which may be absent. The comment is left null for the
    // caller to fill in.
    collection->setCreationDate(date);
    collection->setModificationDate(date);
    collection->setTitle(title);
    collection->setComment(QString());
    return collection;
}

void KMLDocumentImporter::parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                                              const std::optional<Date> &creationDate, const ParseBlock &block)
{
    DocumentImporterSupport::ensureParseArguments(data, identifierPrefix, creationDate);
    TNImportRouteList routes;
    const KMLParsedData document = parsedDocument(data);
    const auto &containers = document.containers;
    // "./kml/Document" and the last "./kml/Folder".
    QList<qsizetype> documents;
    std::optional<qsizetype> folder;
    if (document.isKML) {
        // The first container stands for the kml element, so only its direct children are looked
        // at. It is touched only after isKML has confirmed the root.
        for (const qsizetype index : containers.first().containers) {
            if (containers.at(index).kind == KMLParsedContainer::Kind::Document)
                documents << index;
            else if (containers.at(index).kind == KMLParsedContainer::Kind::Folder)
                folder = index;
        }
    }
    // Serves as a template: each route starts as a clone of it, so that the title or comment of
    // one document cannot leak into the next.
    const TNImportRoutePtr metadata = DocumentImporterSupport::templateRoute(identifierPrefix, creationDate);
    TNImportCollectionPtr collection;
    // The top folder counts only when no document stands beside it. Its documents then take their
    // place, and its name and description become defaults for their routes.
    if (documents.isEmpty() && folder) {
        const KMLParsedContainer &top = containers.at(*folder);
        for (const qsizetype index : top.containers)
            if (containers.at(index).kind == KMLParsedContainer::Kind::Document)
                documents << index;
        const QString description = GPXStringWithHTMLStripped(top.description);
        if (!top.name.isEmpty())
            metadata->setTitle(top.name);
        if (!description.isNull())
            metadata->setComment(description);
        if (!top.name.isEmpty()) {
            // Made once and shared by all routes of the folder. A folder without a name gives no
            // collection.
            collection = collectionWithTitle(top.name, creationDate, nullptr);
            if (collection)
                collection->setComment(description);
        }
    }

    // Three cases meet here. Documents give up to one route each, a folder without documents goes
    // to the branch below, and a file with neither runs the loop over an empty list. Testing the
    // folder first also keeps the branch below from dereferencing an absent one.
    if (!folder || !documents.isEmpty()) {
        for (const qsizetype index : documents) {
            const KMLParsedContainer &element = containers.at(index);
            const QList<Placemark> placemarks = placemarksOfDocument(document, index);
            // A document without placemarks adds nothing; the documents after it still count.
            if (placemarks.isEmpty())
                continue;
            const TNImportRoutePtr route = DocumentImporterSupport::cloneRoute(*metadata);
            // The document's own name replaces the title taken over from the folder. A document
            // without one keeps the folder's.
            if (!element.name.isEmpty())
                route->setTitle(element.name);
            if (const QString snippet = GPXStringWithHTMLStripped(element.snippet); !snippet.isNull())
                route->setComment(snippet);
            // Set after the snippet, so the description wins when both are present. The folder's
            // comment remains only when both are null.
            if (const QString description = GPXStringWithHTMLStripped(element.description); !description.isNull())
                route->setComment(description);
            // A document with fewer than two usable locations adds no route, and the loop goes on
            // with the next.
            if (updateImportRoute(*route, placemarks, collection))
                routes << route;
        }
    } else if (!containers.at(*folder).placemarks.isEmpty()) {
        // Only placemarks lying directly in the folder count here, and together they make a single
        // route. Those in its subfolders are not visited.
        QList<Placemark> placemarks;
        for (const qsizetype index : containers.at(*folder).placemarks)
            placemarks.append({&document.placemarks.at(index), false});
        const TNImportRoutePtr route = DocumentImporterSupport::cloneRoute(*metadata);
        if (updateImportRoute(*route, placemarks, collection))
            routes << route;
    }
    // Called once, before this method returns. A file that yields no route is reported as an empty
    // list without an error.
    if (block)
        block(routes, Error());
}

// The entry points of a parsed tree

bool KMLDocumentImporter::updateImportRoute(const TNImportRoutePtr &route, const QList<XMLNode> &placemarkNodes,
                                            const TNImportCollectionPtr &collection, Error *)
{
    if (!route) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("route")));
        return false;
    }
    // Must be filled completely before the list below takes pointers to its elements, since
    // appending later could move them.
    QList<KMLParsedPlacemark> read;
    read.reserve(placemarkNodes.size());
    for (const XMLNode &node : placemarkNodes)
        read << readPlacemarkNode(node);
    QList<Placemark> placemarks;
    placemarks.reserve(read.size());
    for (const KMLParsedPlacemark &placemark : read)
        placemarks.append({&placemark, false});
    // A geometry collection handed over beside its placemark, which read it already.
    for (qsizetype i = 0; i < placemarkNodes.size(); ++i) {
        if (placemarkNodes.at(i).localName() != QLatin1String("GeometryCollection"))
            continue;
        // Finds the placemark in the same list that owns the collection. For a placemark followed
        // by its own collection, i is 1 and owner is 0, so entry 1 is skipped if the placemark
        // reads its collections. When the parent was not handed over, owner is -1 and the
        // collection is read by itself.
        const qsizetype owner = placemarkNodes.indexOf(placemarkNodes.at(i).parent());
        if (owner >= 0 && readsGeometryCollections(read.at(owner)))
            placemarks[i].readByPlacemark = true;
    }
    return updateImportRoute(*route, placemarks, collection);
}

std::optional<QList<Location>> KMLDocumentImporter::decodeLocationsFromPlacemarkNode(const XMLNode &placemarkNode)
{
    // Applies the full precedence of track, timed point and lines, unlike the two methods below,
    // which each read one kind of geometry.
    return decodeLocations(readPlacemarkNode(placemarkNode));
}

std::optional<QList<Location>> KMLDocumentImporter::locationsForTrackNode(const XMLNode &placemarkNode)
{
    // Goes straight to the track, whatever else the placemark holds.
    return locationsForTrack(readPlacemarkNode(placemarkNode));
}

std::optional<QList<Location>> KMLDocumentImporter::localtionsForPolylineInNode(const XMLNode &placemarkNode)
{
    // Reads the lines even of a placemark that has a track or a timed point, which
    // decodeLocations() would not do.
    return locationsForPolyline(readPlacemarkNode(placemarkNode));
}

std::optional<QList<Location>> KMLDocumentImporter::locationsForCoordinatesNode(const XMLNode &lineStringNode, Error *)
{
    if (lineStringNode.isNull())
        return std::nullopt;
    platform::XMLStreamReader events(lineStringNode);
    KMLParser parser(events, MRExchangeXMLNames::forElement(lineStringNode));
    parser.setMatchesUnprefixedStepsInNoNamespace(true);
    const std::optional<QString> coordinates = parser.readLineStringElement();
    // An element that does not read as a line string ends here. One that does must still pass the
    // minimum number of pieces in locationsForCoordinates().
    if (!coordinates)
        return std::nullopt;
    return locationsForCoordinates(*coordinates);
}

std::optional<QList<Location>> KMLDocumentImporter::locationsForTimedNodes(const QList<XMLNode> &placemarkNodes, Error *)
{
    if (placemarkNodes.isEmpty())
        return std::nullopt;
    QList<Location> locations;
    for (const XMLNode &node : placemarkNodes) {
        const KMLParsedPlacemark placemark = readPlacemarkNode(node);
        // A missing or unreadable time keeps the point and gives it time 0, whereas
        // locationsForTrack() drops such a point.
        const std::optional<Date> date = placemark.when.isNull() ? std::nullopt : ISO8601::dateFromUTCString(placemark.when);
        const double time = date ? date->timeIntervalSinceReferenceDate() : 0;
        if (const auto location = locationForCoordinateString(placemark.pointCoordinates, time))
            locations << *location;
    }
    // Stays in the order of the nodes, unsorted. Once there are nodes, the answer is a list, an
    // empty one if none had a usable point; only an empty input gives nothing.
    return locations;
}

std::optional<platform::XMLDocument> KMLDocumentImporter::xmlDocumentWithLocations(const QList<Location> &, const QString &,
                                                                                   const QVariantMap &)
{
    HVDebugBreak(QStringLiteral("NOT_YET_IMPLEMENTED"));
    return std::nullopt;
}
