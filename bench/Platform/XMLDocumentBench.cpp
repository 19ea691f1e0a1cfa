// Reading the values of every point of a GPX track the way the track readers do: one XPath
// per value relative to the point, in a document with a default namespace, so that each
// query finds nothing first and is evaluated again bound to that namespace.

#include "Platform/XML/XMLDocument.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray namespacedTrack(int points)
{
    QByteArray gpx = "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\"><trk><trkseg>";
    for (int i = 0; i < points; ++i)
        gpx += "<trkpt lat=\"47." + QByteArray::number(i) + "\" lon=\"8.5\"><ele>" + QByteArray::number(400 + i % 50)
               + "</ele><time>2023-05-01T10:00:00Z</time></trkpt>";
    gpx += "</trkseg></trk></gpx>";
    return gpx;
}

void BM_XPathPerPointWithNamespaceRetry(benchmark::State &state)
{
    const platform::XMLDocument document = platform::XMLDocument::fromData(namespacedTrack(int(state.range(0))));
    const QList<platform::XMLNode> points = document.nodesForXPath(QStringLiteral("./gpx/trk/trkseg/trkpt"));
    for (auto _ : state) {
        double sum = 0;
        for (const platform::XMLNode &point : points) {
            sum += point.nodesForXPath(QStringLiteral("./ele")).last().doubleValue();
            benchmark::DoNotOptimize(point.nodesForXPath(QStringLiteral("./time")).last().dateValue());
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * points.size());
}
BENCHMARK(BM_XPathPerPointWithNamespaceRetry)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_XMLParse(benchmark::State &state)
{
    const QByteArray data = namespacedTrack(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::XMLDocument::fromData(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_XMLParse)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
