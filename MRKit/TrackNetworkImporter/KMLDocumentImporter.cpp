#include "KMLDocumentImporter.h"

#include "CLLocation+CLLocationAdditions.h"
#include "Date+ISO8601.h"
#include "DocumentImporterSupport.h"
#include "GPXDocumentImporter.h"
#include "HVDebug.h"
#include "TNCollection.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"

#include <mutex>

using platform::Date;
using platform::Error;
using platform::Location;
using platform::XMLNode;

namespace KMLDocumentImporterFile {

const auto registration = platform::ClassRegistration<KMLDocumentImporter, AbstractDocumentImporter>(
    QStringLiteral("KMLDocumentImporter"));

// A line string of coordinate text with fewer pieces gives no locations.
constexpr qsizetype MinimumCoordinatePieces = 6;

bool isWhiteSpace(QChar c)
{
    return c.isSpace();
}

// The text without white space on either side of its commas, in one pass.
QString withoutSpaceAroundCommas(const QString &text)
{
    QString result;
    result.reserve(text.size());
    bool afterComma = false;
    for (const QChar c : text) {
        if (c == u',') {
            while (!result.isEmpty() && isWhiteSpace(result.back()))
                result.chop(1);
            result += c;
            afterComma = true;
        } else if (afterComma && isWhiteSpace(c)) {
            continue;
        } else {
            result += c;
            afterComma = false;
        }
    }
    return result;
}

// The pieces between single characters of the kind, empty ones included.
template<typename Separator>
QList<QStringView> splitAt(QStringView text, Separator isSeparator)
{
    QList<QStringView> pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isSeparator(text[i])) {
            pieces << text.sliced(start, i - start);
            start = i + 1;
        }
    }
    pieces << text.sliced(start);
    return pieces;
}

// Whether the placemark's line strings are those of its geometry collections.
bool readsGeometryCollections(const KMLDocumentImporter::Placemark &placemark)
{
    return !placemark.hasTrack && !(placemark.hasTimeStamp && placemark.hasPoint) && placemark.lineStrings[0].isEmpty()
           && placemark.lineStrings[1].isEmpty() && !placemark.lineStrings[2].isEmpty();
}

} // namespace KMLDocumentImporterFile

using namespace KMLDocumentImporterFile;


std::shared_ptr<KMLDocumentImporter> KMLDocumentImporter::sharedDocumentImporter()
{
    static std::once_flag once;
    static std::shared_ptr<KMLDocumentImporter> shared;
    std::call_once(once, [] {
        if (!platform::DispatchQueue::isMainThread())
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[NSThread isMainThread]")));
        shared = std::make_shared<KMLDocumentImporter>();
    });
    return shared;
}

// Reading

QString KMLDocumentImporter::readLineString(DocumentImporterEventReader &reader)
{
    QString coordinates;
    const int depth = reader.depth();
    while (reader.toNextChild(depth))
        if (reader.isStep("coordinates"))
            coordinates = reader.readWholeText();
    return coordinates;
}

KMLDocumentImporter::Placemark KMLDocumentImporter::readPlacemark(DocumentImporterEventReader &reader,
                                                                  QList<Placemark> *geometryCollections,
                                                                  bool isGeometryCollection)
{
    Placemark placemark;
    QList<Placemark> collections;
    const int depth = reader.depth();
    while (reader.toNextChild(depth)) {
        if (reader.isStep("name")) {
            placemark.name = reader.readText();
        } else if (reader.isStep("description")) {
            placemark.description = reader.readText();
        } else if (reader.isPrefixedStep("gx", "Track")) {
            // The last track counts.
            placemark.hasTrack = true;
            placemark.trackTimes.clear();
            placemark.trackCoordinates.clear();
            const int trackDepth = reader.depth();
            while (reader.toNextChild(trackDepth)) {
                if (reader.isQualifiedName("when"))
                    placemark.trackTimes << reader.readText();
                else if (reader.isQualifiedName("gx:coord"))
                    placemark.trackCoordinates << reader.readText();
            }
        } else if (reader.isStep("TimeStamp")) {
            placemark.hasTimeStamp = true;
            const int stampDepth = reader.depth();
            while (reader.toNextChild(stampDepth))
                if (reader.isStep("when"))
                    placemark.timeStampWhen = reader.readText();
        } else if (reader.isStep("Point")) {
            placemark.hasPoint = true;
            const int pointDepth = reader.depth();
            while (reader.toNextChild(pointDepth))
                if (reader.isStep("coordinates"))
                    placemark.pointCoordinates = reader.readWholeText();
        } else if (reader.isStep("LineString")) {
            placemark.lineStrings[0] << readLineString(reader);
        } else if (reader.isStep("MultiGeometry")) {
            const int multiDepth = reader.depth();
            while (reader.toNextChild(multiDepth))
                if (reader.isStep("LineString"))
                    placemark.lineStrings[1] << readLineString(reader);
        } else if (reader.isStep("GeometryCollection")) {
            if (!isGeometryCollection) {
                // Read as a placemark of its own, and as the placemark's third kind of line strings.
                const Placemark collection = readPlacemark(reader, nullptr, true);
                placemark.lineStrings[2] << collection.lineStrings[0];
                collections << collection;
            } else {
                // Below a geometry collection only the line strings of the next one count: no
                // query reaches deeper, and nesting costs no stack.
                const int collectionDepth = reader.depth();
                while (reader.toNextChild(collectionDepth))
                    if (reader.isStep("LineString"))
                        placemark.lineStrings[2] << readLineString(reader);
            }
        }
    }
    if (geometryCollections) {
        const bool read = readsGeometryCollections(placemark);
        for (Placemark &collection : collections) {
            collection.readByPlacemark = read;
            *geometryCollections << collection;
        }
    }
    return placemark;
}

KMLDocumentImporter::DocumentElement KMLDocumentImporter::readDocumentElement(DocumentImporterEventReader &reader)
{
    DocumentElement document;
    QList<Placemark> placemarks, inFolders, inSubfolders, geometryCollections;
    const int depth = reader.depth();
    while (reader.toNextChild(depth)) {
        if (reader.isStep("name")) {
            document.name = reader.readText();
        } else if (reader.isStep("snippet")) {
            document.snippet = reader.readText();
        } else if (reader.isStep("description")) {
            document.description = reader.readText();
        } else if (reader.isStep("Placemark")) {
            placemarks << readPlacemark(reader, &geometryCollections, false);
        } else if (reader.isStep("Folder")) {
            const int folderDepth = reader.depth();
            while (reader.toNextChild(folderDepth)) {
                if (reader.isStep("Placemark")) {
                    inFolders << readPlacemark(reader, nullptr, false);
                } else if (reader.isStep("Folder")) {
                    const int subfolderDepth = reader.depth();
                    while (reader.toNextChild(subfolderDepth))
                        if (reader.isStep("Placemark"))
                            inSubfolders << readPlacemark(reader, nullptr, false);
                }
            }
        }
    }
    document.placemarks = placemarks + inFolders + inSubfolders + geometryCollections;
    return document;
}

KMLDocumentImporter::Folder KMLDocumentImporter::readFolder(DocumentImporterEventReader &reader)
{
    Folder folder;
    const int depth = reader.depth();
    while (reader.toNextChild(depth)) {
        if (reader.isStep("name"))
            folder.name = reader.readText();
        else if (reader.isStep("description"))
            folder.description = reader.readText();
        else if (reader.isStep("Document"))
            folder.documents << readDocumentElement(reader);
        else if (reader.isStep("Placemark"))
            folder.placemarks << readPlacemark(reader, nullptr, false);
    }
    return folder;
}

KMLDocumentImporter::Document KMLDocumentImporter::readDocument(const QByteArray &data)
{
    Document document;
    DocumentImporterEventReader reader(data);
    if (reader.toFirstElement() && reader.isStep("kml")) {
        while (reader.toNextChild(0)) {
            if (reader.isStep("Document"))
                document.documents << readDocumentElement(reader);
            else if (reader.isStep("Folder"))
                document.folder = readFolder(reader);
        }
    }
    // A parsed tree would hold nothing of bytes that break off anywhere.
    if (!reader.readToEnd())
        return {};
    return document;
}

QList<KMLDocumentImporter::Placemark> KMLDocumentImporter::readPlacemarkNodes(const QList<XMLNode> &nodes)
{
    QList<Placemark> placemarks;
    placemarks.reserve(nodes.size());
    for (const XMLNode &node : nodes) {
        DocumentImporterEventReader reader(node);
        placemarks << (reader.toFirstElement() ? readPlacemark(reader, nullptr, false) : Placemark());
    }
    // A geometry collection handed over beside its placemark, which read it already.
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        if (nodes.at(i).localName() != QLatin1String("GeometryCollection"))
            continue;
        const qsizetype owner = nodes.indexOf(nodes.at(i).parent());
        if (owner >= 0 && readsGeometryCollections(placemarks.at(owner)))
            placemarks[i].readByPlacemark = true;
    }
    return placemarks;
}

// Locations

std::optional<Location> KMLDocumentImporter::locationForCoordinateString(const QString &string, double time) const
{
    const QList<QStringView> parts = splitAt(QStringView(string), [](QChar c) { return c == u' ' || c == u','; });
    if (parts.size() < 2)
        return std::nullopt;
    const std::optional<double> longitude = DocumentImporterEventReader::numberOfText(parts.at(0));
    const std::optional<double> latitude = DocumentImporterEventReader::numberOfText(parts.at(1));
    if (!DocumentImporterSupport::isUsableCoordinate(latitude, longitude))
        return std::nullopt;
    const double altitude = parts.size() >= 3 ? DocumentImporterEventReader::numberOfText(parts.at(2)).value_or(0) : 0;
    return CLLocationAdditions::locationWithCoordinate2D({*latitude, *longitude}, altitude, Date(time));
}

std::optional<QList<Location>> KMLDocumentImporter::locationsForCoordinates(const QString &coordinates) const
{
    if (coordinates.isEmpty())
        return std::nullopt;
    const QString joined = withoutSpaceAroundCommas(coordinates);
    const QList<QStringView> pieces = splitAt(QStringView(joined), isWhiteSpace);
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

std::optional<QList<Location>> KMLDocumentImporter::locationsForTrack(const Placemark &placemark) const
{
    QList<Location> locations;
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

std::optional<QList<Location>> KMLDocumentImporter::locationsForPolyline(const Placemark &placemark) const
{
    for (const QList<QString> &lineStrings : placemark.lineStrings) {
        if (lineStrings.isEmpty())
            continue;
        QList<Location> locations;
        for (const QString &coordinates : lineStrings)
            if (const auto some = locationsForCoordinates(coordinates))
                locations << *some;
        if (locations.isEmpty())
            return std::nullopt;
        return locations;
    }
    return std::nullopt;
}

std::optional<QList<Location>> KMLDocumentImporter::decodeLocations(const Placemark &placemark) const
{
    if (placemark.hasTrack)
        return locationsForTrack(placemark);
    if (placemark.hasTimeStamp && placemark.hasPoint)
        return std::nullopt;
    return locationsForPolyline(placemark);
}

bool KMLDocumentImporter::updateImportRoute(TNImportRoute &route, const QList<Placemark> &placemarks,
                                            const TNImportCollectionPtr &collection) const
{
    QList<Location> locations;
    for (const Placemark &placemark : placemarks) {
        if (placemark.readByPlacemark)
            continue;
        if (route.title().isEmpty() && !placemark.name.isNull())
            route.setTitle(placemark.name);
        if (route.comment().isEmpty())
            route.setComment(GPXStringWithHTMLStripped(placemark.description));
        if (const auto some = decodeLocations(placemark))
            locations << *some;
    }
    if (locations.size() < 2)
        return false;
    route.setCourseLocations(sortedLocationsForLocations(locations));
    route.setCollections(collection ? std::optional<TNImportCollectionList>({collection}) : std::nullopt);
    return true;
}

// Routes

TNImportCollectionPtr KMLDocumentImporter::collectionWithTitle(const QString &title, const std::optional<Date> &date,
                                                               Error *) const
{
    auto collection = std::make_shared<TNImportCollection>();
    collection->setIdentifier(TNCollection::identifierFromTitleString(title));
    if (collection->identifier().isEmpty()) {
        HVDebugBreak(QStringLiteral("collection.identifier"));
        return nullptr;
    }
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
    const Document document = readDocument(data);
    const TNImportRoutePtr metadata = DocumentImporterSupport::templateRoute(identifierPrefix, creationDate);
    TNImportCollectionPtr collection;
    QList<DocumentElement> documents = document.documents;
    if (documents.isEmpty() && document.folder) {
        const Folder &folder = *document.folder;
        documents = folder.documents;
        const QString description = GPXStringWithHTMLStripped(folder.description);
        if (!folder.name.isEmpty())
            metadata->setTitle(folder.name);
        if (!description.isNull())
            metadata->setComment(description);
        if (!folder.name.isEmpty()) {
            collection = collectionWithTitle(folder.name, creationDate, nullptr);
            if (collection)
                collection->setComment(description);
        }
    }

    if (!document.folder || !documents.isEmpty()) {
        for (const DocumentElement &element : documents) {
            // A document without placemarks adds nothing; the documents after it still count.
            if (element.placemarks.isEmpty())
                continue;
            const TNImportRoutePtr route = DocumentImporterSupport::cloneRoute(*metadata);
            if (!element.name.isEmpty())
                route->setTitle(element.name);
            if (const QString snippet = GPXStringWithHTMLStripped(element.snippet); !snippet.isNull())
                route->setComment(snippet);
            if (const QString description = GPXStringWithHTMLStripped(element.description); !description.isNull())
                route->setComment(description);
            if (updateImportRoute(*route, element.placemarks, collection))
                routes << route;
        }
    } else if (!document.folder->placemarks.isEmpty()) {
        const TNImportRoutePtr route = DocumentImporterSupport::cloneRoute(*metadata);
        if (updateImportRoute(*route, document.folder->placemarks, collection))
            routes << route;
    }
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
    return updateImportRoute(*route, readPlacemarkNodes(placemarkNodes), collection);
}

std::optional<QList<Location>> KMLDocumentImporter::decodeLocationsFromPlacemarkNode(const XMLNode &placemarkNode)
{
    return decodeLocations(readPlacemarkNodes({placemarkNode}).first());
}

std::optional<QList<Location>> KMLDocumentImporter::locationsForTrackNode(const XMLNode &placemarkNode)
{
    return locationsForTrack(readPlacemarkNodes({placemarkNode}).first());
}

std::optional<QList<Location>> KMLDocumentImporter::localtionsForPolylineInNode(const XMLNode &placemarkNode)
{
    return locationsForPolyline(readPlacemarkNodes({placemarkNode}).first());
}

std::optional<QList<Location>> KMLDocumentImporter::locationsForCoordinatesNode(const XMLNode &lineStringNode, Error *)
{
    DocumentImporterEventReader reader(lineStringNode);
    if (!reader.toFirstElement())
        return std::nullopt;
    return locationsForCoordinates(readLineString(reader));
}

std::optional<QList<Location>> KMLDocumentImporter::locationsForTimedNodes(const QList<XMLNode> &placemarkNodes, Error *)
{
    if (placemarkNodes.isEmpty())
        return std::nullopt;
    QList<Location> locations;
    for (const Placemark &placemark : readPlacemarkNodes(placemarkNodes)) {
        const std::optional<Date> date =
            placemark.timeStampWhen.isNull() ? std::nullopt : ISO8601::dateFromUTCString(placemark.timeStampWhen);
        const double time = date ? date->timeIntervalSinceReferenceDate() : 0;
        if (const auto location = locationForCoordinateString(placemark.pointCoordinates, time))
            locations << *location;
    }
    return locations;
}

std::optional<platform::XMLDocument> KMLDocumentImporter::xmlDocumentWithLocations(const QList<Location> &, const QString &,
                                                                                   const QVariantMap &)
{
    HVDebugBreak(QStringLiteral("NOT_YET_IMPLEMENTED"));
    return std::nullopt;
}
