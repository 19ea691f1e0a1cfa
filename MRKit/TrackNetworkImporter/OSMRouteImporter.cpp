/*
 * Turns the bytes of a routing answer into import routes in three steps: the position texts of
 * each route geometry are collected, the texts become locations, and each list that is not empty
 * becomes the course of a cloned template route. The event reader moves forward through the bytes,
 * so each nested loop has to take what it needs while the reader stands on that element. Locations
 * are made only after the whole input has been read to its end, so input that breaks off late
 * yields no routes and no reports about single positions.
 */
#include "OSMRouteImporter.h"

#include "CLLocation+CLLocationAdditions.h"
#include "DocumentImporterSupport.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QStringList>

#include <mutex>

using platform::Date;
using platform::Location;

namespace OSMRouteImporterFile {

// The initialiser runs when the program's static objects are set up, not on first use of the
// importer; nothing else in this file refers to the variable.
const auto registration =
    platform::ClassRegistration<OSMRouteImporter, AbstractDocumentImporter>(QStringLiteral("OSMRouteImporter"));

} // namespace OSMRouteImporterFile


std::shared_ptr<OSMRouteImporter> OSMRouteImporter::sharedDocumentImporter()
{
    static std::once_flag once;
    static std::shared_ptr<OSMRouteImporter> shared;
    std::call_once(once, [] { shared = std::make_shared<OSMRouteImporter>(); });
    return shared;
}

QStringList OSMRouteImporter::readGeometry(DocumentImporterEventReader &reader)
{
    QStringList positions;
    // The depth of the geometry element bounds the loop: it ends with the last child, leaving the
    // reader where the caller's own loop can go on to the next geometry. Several line strings in
    // one geometry run together into one list.
    const int depth = reader.depth();
    while (reader.toNextChild(depth)) {
        if (!reader.isPrefixedStep("gml", "LineString"))
            continue;
        const int lineDepth = reader.depth();
        while (reader.toNextChild(lineDepth))
            if (reader.isPrefixedStep("gml", "pos"))
                positions << reader.readText();
    }
    return positions;
}

QList<QStringList> OSMRouteImporter::readGeometries(const QByteArray &data)
{
    QList<QStringList> geometries;
    DocumentImporterEventReader reader(data);
    if (reader.toFirstElement() && reader.isPrefixedStep("xls", "XLS")) {
        // The numbers are the depths of the enclosing elements: 0 is the root, 1 a Response, 2 a
        // DetermineRouteResponse. Each must match the nesting of its loop, or the loop would walk
        // the children of another level.
        while (reader.toNextChild(0)) {
            if (!reader.isPrefixedStep("xls", "Response"))
                continue;
            while (reader.toNextChild(1)) {
                if (!reader.isPrefixedStep("xls", "DetermineRouteResponse"))
                    continue;
                while (reader.toNextChild(2))
                    if (reader.isPrefixedStep("xls", "RouteGeometry"))
                        geometries << readGeometry(reader);
            }
        }
    }
    // A parsed tree would hold nothing of bytes that break off anywhere.
    if (!reader.readToEnd())
        return {};
    return geometries;
}

QList<Location> OSMRouteImporter::locationsForPositions(const QStringList &positions)
{
    QList<Location> locations;
    for (const QString &position : positions) {
        const QStringList parts = position.split(QLatin1Char(' '));
        // "8.68 49.41" gives longitude 8.68 and latitude 49.41, a third number such as a height is
        // ignored, and "8.68" alone is skipped without a report.
        if (parts.size() < 2)
            continue;
        const std::optional<double> longitude = DocumentImporterEventReader::numberOfText(parts.at(0));
        const std::optional<double> latitude = DocumentImporterEventReader::numberOfText(parts.at(1));
        if (!DocumentImporterSupport::isUsableCoordinate(latitude, longitude)) {
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("GeoLocationCoordinate2DIsValid(coordinate)")));
            continue;
        }
        // The order turns round here: the text has longitude first, the coordinate takes latitude
        // first.
        locations << CLLocationAdditions::locationWithCoordinate2D({*latitude, *longitude});
    }
    return locations;
}

void OSMRouteImporter::parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                                           const std::optional<Date> &creationDate, const ParseBlock &block)
{
    DocumentImporterSupport::ensureParseArguments(data, identifierPrefix, creationDate);
    TNImportRouteList routes;
    const QList<QStringList> geometries = readGeometries(data);
    const TNImportRoutePtr metadata = DocumentImporterSupport::templateRoute(identifierPrefix, creationDate);
    for (const QStringList &positions : geometries) {
        const TNImportRoutePtr route = DocumentImporterSupport::cloneRoute(*metadata);
        const QList<Location> locations = locationsForPositions(positions);
        // A geometry without usable positions gives no route; its clone is simply dropped.
        if (locations.isEmpty())
            continue;
        route->setCourseLocations(locations);
        routes << route;
    }
    // Runs for an empty list too, so a caller learns of unreadable input only by receiving no
    // routes.
    if (block)
        block(routes, platform::Error());
}

std::optional<platform::XMLDocument> OSMRouteImporter::xmlDocumentWithLocations(const QList<Location> &, const QString &,
                                                                                const QVariantMap &)
{
    HVDebugBreak(QStringLiteral("NOT YET IMPLEMENTED"));
    return std::nullopt;
}
