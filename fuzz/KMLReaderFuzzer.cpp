// libFuzzer target for the KML parser that the exchange converter and the track network import
// share, and for what both make of it. Any input must give parsed values whose indexes hold,
// then routes and workouts or nothing from the converter and import routes or nothing from the
// document importer: never a crash, a hang, a failed assertion or unbounded memory, a result
// that comes with an error, or a course point without a usable coordinate. What parses as XML
// goes through the entry points that take a tree as well. The saved inputs in corpus/KMLReader
// are replayed by the normal test suites of both readers too.

#include "GeoLocationCoordinate2D.h"
#include "KMLDocumentImporter.h"
#include "KMLParser.h"
#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRWorkout.h"

#include "Platform/XML/XMLDocument.h"
#include "Platform/XML/XMLStreamReader.h"

#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkParsedData(const KMLParsedData &data)
{
    for (qsizetype i = 0; i < data.containers.size(); ++i) {
        const KMLParsedContainer &container = data.containers.at(i);
        // A container comes after the one it stands in.
        check(i == 0 ? container.parent == -1 : container.parent >= 0 && container.parent < i);
        for (const qsizetype child : container.containers)
            check(child > i && child < data.containers.size() && data.containers.at(child).parent == i);
        for (const qsizetype placemark : container.placemarks)
            check(placemark >= 0 && placemark < data.placemarks.size() && data.placemarks.at(placemark).container == i);
    }
    for (const KMLParsedPlacemark &placemark : data.placemarks)
        check(placemark.container >= 0 && placemark.container < data.containers.size());
}

void checkConverterResult(const std::optional<MRImportResult> &result, const platform::Error &error)
{
    if (!result)
        return;
    // A result is never empty and never comes with an error.
    check(!result->isEmpty() && error.isNull());
    for (const auto &workout : result->workouts)
        check(std::isfinite(workout->duration()));
    // A workout and its route hold each other until their owner disposes of them, as the
    // document does with what it imported.
    for (const auto &workout : result->workouts)
        workout->dispose();
    for (const auto &route : result->routes)
        route->dispose();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Sport names and the trace log look for the application object.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    platform::XMLStreamReader events(input);
    KMLParser parser(events);
    if (parser.read())
        checkParsedData(parser.data);
    else
        check(parser.data.containers.isEmpty() && parser.data.placemarks.isEmpty());

    platform::Error error;
    checkConverterResult(MRGPXExchange::sharedInstance().unarchiveElementsFromKMLWithData(input, &error), error);

    int calls = 0;
    KMLDocumentImporter::sharedDocumentImporter()->parseRoutesFromData(
        input, QStringLiteral("fuzz.kml"), platform::Date(0), [&](const TNImportRouteList &routes, const platform::Error &failure) {
            ++calls;
            check(failure.isNull());
            for (const TNImportRoutePtr &route : routes) {
                check(route && route->courseLocations() && route->courseLocations()->size() >= 2);
                for (const platform::Location &location : *route->courseLocations())
                    check(GeoLocationCoordinate2DIsValid(location.coordinate()));
            }
        });
    check(calls == 1);

    if (const platform::XMLDocument document = platform::XMLDocument::fromData(input))
        checkConverterResult(MRGPXExchange::sharedInstance().unarchiveElementsFromKMLWithXMLDocument(document), {});
    return 0;
}
