/*
 * Times how fast an attribute and two child values are read from the nodes of a parsed XML track.
 * The document is built and parsed once, on first use, and its point nodes are gathered before
 * timing starts. Each iteration then reads three numbers from every node into one sum.
 */
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/XML/XMLDocument.h"

#include <benchmark/benchmark.h>

namespace {

// A GPX 1.1 track of 100k points in the default namespace, read point by point as the
// exchange-file readers do: attributes, then elevation and time by relative XPath.
const platform::XMLDocument &track()
{
    static const platform::XMLDocument document = [] {
        QByteArray xml = "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">"
                         "<trk><trkseg>\n";
        // The hour stays at 10, so the times repeat every 3600 points: point 3661 gets minute 1
        // and second 1, as point 61 does.
        for (int i = 0; i < 100000; ++i)
            xml += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>2026-01-01T10:%4:%5Z</time></trkpt>\n")
                       .arg(47.0 + i * 1e-5, 0, 'f', 6)
                       .arg(8.0 + i * 1e-5, 0, 'f', 6)
                       .arg(400 + i % 100)
                       .arg((i / 60) % 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .toUtf8();
        xml += "</trkseg></trk></gpx>\n";
        return platform::XMLDocument::fromData(xml);
    }();
    return document;
}

void BM_ReadTrackPoints(benchmark::State &state)
{
    const QList<platform::XMLNode> points = track().nodesForXPath(QStringLiteral("./gpx/trk/trkseg/trkpt"));
    for (auto _ : state) {
        double sum = 0;
        for (const platform::XMLNode &point : points) {
            sum += HVKitCoreAdditions::doubleForAttribute(point, QStringLiteral("lat"));
            sum += HVKitCoreAdditions::doubleForXPath(point, QStringLiteral("./ele"));
            sum += HVKitCoreAdditions::timeIntervalForXPath(point, QStringLiteral("./time"));
        }
        // Handing the sum over keeps the compiler from dropping reads whose results nothing else
        // uses.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * points.size());
}
BENCHMARK(BM_ReadTrackPoints)->Unit(benchmark::kMillisecond);

} // namespace
