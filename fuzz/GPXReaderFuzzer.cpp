// libFuzzer target for the GPX readers: any input must give an import result or nothing, never
// a crash, a hang, a failed assertion or unbounded memory. Bytes go through the streaming
// reader; what parses as XML also goes through the readers of a parsed document, the
// track-network reader of the pasteboard and the reader of single "trk" and "rte" elements
// that the history importers use. The saved inputs in corpus/GPXReader are replayed by the
// normal test suite as well.

#include "MRGPXExchange.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const MRGPXExchange &exchange = MRGPXExchange::sharedInstance();
    platform::Error error;
    const auto result = exchange.unarchiveElementsFromGPXWithData(input, &error);
    if (result && (result->isEmpty() || !error.isNull()))
        std::abort(); // a result is never empty, and comes without an error

    const platform::XMLDocument document = platform::XMLDocument::fromData(input);
    if (!document)
        return 0;
    const auto fromDocument = exchange.unarchiveElementsFromGPXWithXMLDocument(document);
    if (fromDocument && fromDocument->isEmpty())
        std::abort();
    platform::Error networkError;
    const auto network = exchange.unarchiveTrackNetworkFromGPXDocument(document, &networkError);
    if (network && network->isEmpty())
        std::abort();
    for (const QString &path : {QStringLiteral("./gpx/trk"), QStringLiteral("./gpx/rte")})
        for (const auto &node : document.nodesForXPath(path))
            exchange.unarchiveWorkoutsFromGPXTrackNode(node.toElement());
    return 0;
}
