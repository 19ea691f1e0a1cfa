// libFuzzer target for the GPX readers: any input must give an import result or nothing, never
// a crash, a hang, a failed assertion or unbounded memory. Bytes go through the streaming
// reader; what parses as XML also goes through the readers of a parsed document, the
// track-network reader of the pasteboard and the reader of single "trk" and "rte" elements
// that the history importers use. The saved inputs in corpus/GPXReader are replayed by the
// normal test suite as well.

#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRWorkout.h"

#include <algorithm>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
    platform::Error error;
    const auto result = exchange.unarchiveElementsFromGPXWithData(input, &error);
    if (result && (result->isEmpty() || !error.isNull() || holdsNull(result)))
        std::abort(); // a result is never empty, holds no missing object and comes without an error
    dispose(result);

    const platform::XMLDocument document = platform::XMLDocument::fromData(input);
    if (!document)
        return 0;
    const auto fromDocument = exchange.unarchiveElementsFromGPXWithXMLDocument(document);
    if ((fromDocument && fromDocument->isEmpty()) || holdsNull(fromDocument))
        std::abort();
    dispose(fromDocument);
    platform::Error networkError;
    const auto network = exchange.unarchiveTrackNetworkFromGPXDocument(document, &networkError);
    if ((network && network->isEmpty()) || holdsNull(network))
        std::abort();
    dispose(network);
    for (const QString &path : {QStringLiteral("./gpx/trk"), QStringLiteral("./gpx/rte")})
        for (const auto &node : document.nodesForXPath(path))
            dispose(exchange.unarchiveWorkoutsFromGPXTrackNode(node.toElement()));
    return 0;
}
