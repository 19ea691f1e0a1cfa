// libFuzzer target for the GPX readers of the track network: the GPX document importer and the
// reader of the own GPX dialect. Any input must give imported routes, a document dictionary or
// nothing, never a crash, a hang, a failed assertion or unbounded memory, and never a course
// point without a usable coordinate (the no-coordinate marker far outside the world). Bytes go
// through the streaming readers; what parses as XML also goes through the entry points that take
// a tree. The saved inputs in corpus/GPXImporter are replayed by the normal test suite as well.

#include "GPXDocumentImporter.h"
#include "GeoLocationCoordinate2D.h"
#include "TNModelToGPXConverter.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/XML/XMLDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkCourse(const std::optional<QList<platform::Location>> &course)
{
    if (!course)
        return;
    for (const platform::Location &location : *course)
        check(GeoLocationCoordinate2DIsValid(location.coordinate()));
}

void checkRoute(const TNImportRoutePtr &route)
{
    check(route != nullptr);
    checkCourse(route->courseLocations());
    if (route->transitLocations())
        for (const auto &via : *route->transitLocations())
            check(via && GeoLocationCoordinate2DIsValid(via->coordinate()));
    if (route->waypoints())
        for (const auto &landmark : *route->waypoints())
            check(landmark && GeoLocationCoordinate2DIsValid(landmark->coordinate()) && landmark->creationDate());
    // What the cloud synchronisation would archive of it reads back.
    route->setCreationDate(route->creationDate().value_or(platform::Date(0)));
    route->setModificationDate(route->modificationDate().value_or(platform::Date(0)));
    const QByteArray archive = platform::KeyedArchiver::archivedData(route);
    check(!archive.isEmpty());
    check(platform::KeyedUnarchiver::unarchivedObjectOfClass<TNImportRoute>(archive) != nullptr);
}

void checkDictionary(const std::optional<QVariantMap> &dictionary)
{
    if (!dictionary)
        return;
    for (const QVariant &track : dictionary->value(GPXDocumentImporter::TracksKey).toList()) {
        const auto locations = track.toMap().value(GPXDocumentImporter::LocationsKey).value<QList<platform::Location>>();
        check(!locations.isEmpty());
        checkCourse(locations);
    }
    checkCourse(dictionary->value(GPXDocumentImporter::RoutePointsKey).value<QList<platform::Location>>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto importer = GPXDocumentImporter::sharedDocumentImporter();
    int calls = 0;
    importer->parseRoutesFromData(input, QStringLiteral("fuzz.gpx"), platform::Date(0),
                                  [&](const TNImportRouteList &routes, const platform::Error &error) {
                                      ++calls;
                                      check(error.isNull() || routes.isEmpty());
                                      for (const TNImportRoutePtr &route : routes) {
                                          check(route && route->courseLocations() && !route->courseLocations()->isEmpty());
                                          check(route->identifier().startsWith(QStringLiteral("fuzz.gpx_")));
                                          checkRoute(route);
                                      }
                                  });
    check(calls == 1);
    checkDictionary(GPXDocumentImporter::parseData(input));

    const auto converter = TNModelToGPXConverter::sharedConverter();
    int dialectCalls = 0;
    converter->parseImportRouteFromData(input, [&](const TNImportRoutePtr &route, const platform::Error &) {
        ++dialectCalls;
        if (route)
            checkRoute(route);
    });
    check(dialectCalls <= 1);

    const platform::XMLDocument document = platform::XMLDocument::fromData(input);
    if (!document)
        return 0;
    checkDictionary(importer->parseWithXMLDocument(document));
    converter->parseImportRouteFromXMLDocument(document, [&](const TNImportRoutePtr &route, const platform::Error &) {
        checkRoute(route);
    });
    for (const platform::XMLNode &node : document.nodesForXPath(QStringLiteral("./gpx/trk/trkseg/trkpt"))) {
        if (const auto location = importer->locationForNode(node))
            check(GeoLocationCoordinate2DIsValid(location->coordinate()));
    }
    for (const platform::XMLNode &node : document.nodesForXPath(QStringLiteral("./gpx/wpt")))
        if (const TNImportLandmarkPtr landmark = converter->waypointFromWaypointNode(node))
            check(GeoLocationCoordinate2DIsValid(landmark->coordinate()));
    return 0;
}
