// Reading a long KML file, as the document import (the exchange converter) and the track
// network's import do: a generated walk of placemarks with one line string each, its tuples on
// indented lines of their own as Google Earth writes them, and one gx:Track of the same points.
// Each run is timed against a plain walk of the same bytes' events that reads every text (what
// any reader of them has to do at least), in the same run; the counters give both medians and
// their ratio. Two sizes show how the cost grows.
//   build/bin/MoravelBench --benchmark_filter=KML

#include "KMLDocumentImporter.h"
#include "MRGPXExchange.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "PlainComparison.h"

#include "Platform/XML/XMLStreamReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <vector>

// A namespace of its own: the benchmark sources are compiled in batches.
namespace kmlreadingbench {

constexpr int PointsPerPlacemark = 500;

QByteArray generatedWalk(int pointCount)
{
    QByteArray kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\" "
                     "xmlns:gx=\"http://www.google.com/kml/ext/2.2\">\n<Document>\n<name>Walk</name>\n<Folder>\n";
    const auto position = [](int i) {
        // A slow spiral, so that every step moves on.
        const double angle = i * 0.001;
        return std::pair(8.0 + 0.03 * std::cos(angle), 47.0 + 0.02 * std::sin(angle) + i * 0.0000002);
    };
    for (int start = 0; start < pointCount; start += PointsPerPlacemark) {
        kml += "<Placemark>\n<name>Leg " + QByteArray::number(start / PointsPerPlacemark)
               + "</name>\n<description><![CDATA[A <b>leg</b> of the walk]]></description>\n<LineString>\n<tessellate>1</tessellate>\n<coordinates>\n";
        for (int i = start; i < std::min(pointCount, start + PointsPerPlacemark); ++i) {
            const auto [lon, lat] = position(i);
            kml += "          " + QByteArray::number(lon, 'f', 6) + "," + QByteArray::number(lat, 'f', 6) + ","
                   + QByteArray::number(400 + 20 * std::sin(i * 0.01), 'f', 1) + "\n";
        }
        kml += "</coordinates>\n</LineString>\n</Placemark>\n";
    }
    kml += "</Folder>\n<Placemark>\n<name>Track</name>\n<gx:Track>\n";
    for (int i = 0; i < pointCount; ++i)
        kml += "<when>2024-05-18T06:" + QByteArray::number(i / 60 % 60).rightJustified(2, '0') + ":"
               + QByteArray::number(i % 60).rightJustified(2, '0') + "Z</when>\n";
    for (int i = 0; i < pointCount; ++i) {
        const auto [lon, lat] = position(i);
        kml += "<gx:coord>" + QByteArray::number(lon, 'f', 6) + " " + QByteArray::number(lat, 'f', 6) + " 400</gx:coord>\n";
    }
    kml += "</gx:Track>\n</Placemark>\n</Document>\n</kml>\n";
    return kml;
}

const QByteArray &walk(int pointCount)
{
    static std::map<int, QByteArray> files;
    QByteArray &bytes = files[pointCount];
    if (bytes.isEmpty())
        bytes = generatedWalk(pointCount);
    return bytes;
}

// Every event, every text read.
qsizetype plainWalk(const QByteArray &bytes)
{
    platform::XMLStreamReader reader(bytes);
    qsizetype characters = 0;
    while (!reader.atEnd())
        if (reader.readNext() == platform::XMLStreamReader::Event::Text)
            characters += reader.textUtf8().size();
    return characters;
}

template <typename Read>
void compareWithPlainWalk(benchmark::State &state, Read read)
{
    const QByteArray &bytes = walk(int(state.range(0)));
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!read(bytes)) {
            state.SkipWithError("the walk did not read");
            return;
        }
        times.push_back(plaincomparison::secondsSince(start));
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainWalk(bytes));
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["MB"] = double(bytes.size()) / 1e6;
}

void BM_KMLConverterRead(benchmark::State &state)
{
    compareWithPlainWalk(state, [](const QByteArray &bytes) {
        const auto result = MRGPXExchange::sharedInstance().unarchiveElementsFromKMLWithData(bytes);
        if (!result || result->routes.isEmpty())
            return false;
        // A workout and its route hold each other until disposed, as their importer does.
        for (const auto &workout : result->workouts)
            workout->dispose();
        for (const auto &route : result->routes)
            route->dispose();
        return true;
    });
}
BENCHMARK(BM_KMLConverterRead)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KMLTrackNetworkImport(benchmark::State &state)
{
    compareWithPlainWalk(state, [](const QByteArray &bytes) {
        qsizetype locations = 0;
        KMLDocumentImporter().parseRoutesFromData(bytes, QStringLiteral("walk.kml"), platform::Date(0),
                                                  [&](const TNImportRouteList &routes, const platform::Error &) {
                                                      for (const TNImportRoutePtr &route : routes)
                                                          locations += route->courseLocations()->size();
                                                  });
        return locations > 0;
    });
}
BENCHMARK(BM_KMLTrackNetworkImport)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace kmlreadingbench
