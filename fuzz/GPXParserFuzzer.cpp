// libFuzzer target for the GPX parser and the readers built on it: the exchange converter's
// (route documents, workouts and the phone application's activities) and the track network's
// (the GPX document importer and the reader of the own GPX dialect). Any input must give what each reader gives or nothing, never a
// crash, a hang, a failed assertion or unbounded memory: the parser hands only finite numbers and
// bounded texts under either reader's options; a converter result is never empty (unless it
// counts way points left out), holds no missing object and comes without an error; the track network keeps no course point without a
// usable coordinate (the no-coordinate marker far outside the world). Bytes go through the
// streaming readers; what parses as XML also goes through the entry points that take a tree.
// The saved inputs in corpus/GPXReader and corpus/GPXImporter are replayed by the normal test
// suite as well.

#include "GPXDocumentImporter.h"
#include "GPXParser.h"
#include "GeoLocationCoordinate2D.h"
#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWorkout.h"
#include "TNModelToGPXConverter.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLStreamReader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// A workout and its route hold each other until they are disposed, as the document or importer
// that takes them does when it lets them go; without this every input would leak.
void dispose(const QList<std::shared_ptr<MRWorkout>> &workouts)
{
    for (const auto &workout : workouts)
        workout->dispose();
}

template<typename T>
bool holdsNull(const QList<std::shared_ptr<T>> &objects)
{
    return std::any_of(objects.cbegin(), objects.cend(), [](const auto &object) { return !object; });
}

// Whether a result holds a missing object, which every consumer would trip over.
bool holdsNull(const std::optional<MRImportResult> &result)
{
    return result
           && (holdsNull(result->waypoints) || holdsNull(result->routes) || holdsNull(result->workouts)
               || holdsNull(result->lappoints) || holdsNull(result->sections));
}

// Whether a result holds nothing to import: then it is there only to count the way points left
// out, which the user is told of.
bool isEmpty(const std::optional<MRImportResult> &result)
{
    return result && result->isEmpty() && result->refusedWayPoints == 0;
}

void dispose(const std::optional<MRImportResult> &result)
{
    if (!result)
        return;
    dispose(result->workouts);
    for (const auto &route : result->routes)
        route->dispose();
    for (const auto &section : result->sections)
        section->dispose();
}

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

// What the parser hands: finite numbers, texts within the bound, every track ended.
class CheckingDelegate : public GPXParser::Delegate
{
public:
    int openTracks = 0;

    void parserFoundWayPoint(const GPXParsedPoint &point) override { checkPoint(point); }
    void parserBeganTrack(bool) override { ++openTracks; }
    void parserFoundTrackPoint(const GPXParsedPoint &point, GPXPointPlace, bool) override
    {
        check(openTracks == 1);
        checkPoint(point);
    }
    void parserEndedTrack(const GPXParsedTrack &track) override
    {
        --openTracks;
        checkText(track.name);
        checkText(track.description);
        checkText(track.type);
    }

private:
    static void checkText(const QString &text) { check(text.toUtf8().size() <= GPXParser::MaximumTextLength); }
    static void checkNumber(const std::optional<double> &number) { check(!number || std::isfinite(*number)); }
    static void checkPoint(const GPXParsedPoint &point)
    {
        checkNumber(point.latitude);
        checkNumber(point.longitude);
        checkNumber(point.elevation);
        check(std::isfinite(point.distance) && std::isfinite(point.speed));
        check(point.hasLatitude || !point.latitude);
        checkText(point.name);
        checkText(point.description);
    }
};

void parse(const QByteArray &input, GPXParser::Options options)
{
    platform::XMLStreamReader reader(input);
    CheckingDelegate delegate;
    GPXParser parser(reader, delegate, options);
    parser.parseDocument();
    check(delegate.openTracks == 0 || reader.hasError());
}

// The exchange converter's readers.
void readForRouteDocuments(const QByteArray &input)
{
    const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
    platform::Error error;
    const auto result = exchange.unarchiveElementsFromGPXWithData(input, &error);
    if (result && (isEmpty(result) || !error.isNull() || holdsNull(result)))
        std::abort(); // a result is never empty, holds no missing object and comes without an error
    dispose(result);
    // The phone application's activities, read from the bytes and from the parsed root.
    platform::Error activityError;
    const auto activity = exchange.unarchiveElementsFromGPXActivitiesWithData(input, &activityError);
    if (activity && (isEmpty(activity) || !activityError.isNull() || holdsNull(activity)))
        std::abort();
    dispose(activity);

    const platform::XMLDocument document = platform::XMLDocument::fromData(input);
    if (!document)
        return;
    const auto activityFromDocument = exchange.unarchiveFromGPXActivity(document.rootElement());
    if (isEmpty(activityFromDocument) || holdsNull(activityFromDocument))
        std::abort();
    dispose(activityFromDocument);
    const auto fromDocument = exchange.unarchiveElementsFromGPXWithXMLDocument(document);
    if (isEmpty(fromDocument) || holdsNull(fromDocument))
        std::abort();
    dispose(fromDocument);
    platform::Error networkError;
    const auto network = exchange.unarchiveTrackNetworkFromGPXDocument(document, &networkError);
    if (isEmpty(network) || holdsNull(network))
        std::abort();
    dispose(network);
    for (const QString &path : {QStringLiteral("./gpx/trk"), QStringLiteral("./gpx/rte")})
        for (const auto &node : document.nodesForXPath(path))
            dispose(exchange.unarchiveWorkoutsFromGPXTrackNode(node.toElement()));
}

// The track network's readers.
void readForTrackNetwork(const QByteArray &input)
{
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
        return;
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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const bool nested : {false, true}) {
        GPXParser::Options options;
        options.searchesNestedPoints = nested;
        options.acceptsElementsWithoutNamespace = !nested;
        parse(input, options);
    }
    readForRouteDocuments(input);
    readForTrackNetwork(input);
    return 0;
}
