// Naming tiles on the pipeline's hot path: every redraw asks a server for the reference string of
// each visible tile (hundreds per frame with overlays), which the base keeps per place in its
// reference-string cache. Warm look-ups of a view's tiles through the server against the same
// text formatted straight from the tile coordinate; and the grid key (level 14, linear cells)
// against the cell's index formatted directly.

#include "PlainComparison.h"
#include "AbstractMapServer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace AbstractMapServerBench {

class BenchServer : public AbstractMapServer
{
public:
    QString serverIdentifier() const override { return QStringLiteral("tiles.bench"); }
};

// The centres of a square block of tiles around Zurich at the level, `count` of them.
std::vector<GeoPoint> tileCentres(int count, long level)
{
    std::vector<GeoPoint> result;
    const int side = int(std::ceil(std::sqrt(double(count))));
    const GeoRect first = AbstractMapServer::integralGeoRectForGeoPoint(HVMakeGeoPoint(0, 0, 8.5417, 47.3769), level);
    const double width = first.topRight.lon - first.botLeft.lon;
    const double height = first.topRight.lat - first.botLeft.lat;
    for (int i = 0; i < count; ++i)
        result.push_back(HVMakeGeoPoint(0, 0, first.botLeft.lon + (i % side + 0.5) * width,
                                        first.botLeft.lat + (i / side + 0.5) * height * 0.5));
    return result;
}

void BM_MapServerReferenceStrings(benchmark::State &state)
{
    const long level = 5;
    const std::vector<GeoPoint> input = tileCentres(int(state.range(0)), level);
    const auto server = std::make_shared<BenchServer>();
    for (const GeoPoint &point : input)
        server->imageReferenceStringForGeoPoint(point, level);
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        qsizetype length = 0;
        auto start = std::chrono::steady_clock::now();
        for (const GeoPoint &point : input)
            length += server->imageReferenceStringForGeoPoint(point, level).size();
        times.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(length);
        length = 0;
        start = std::chrono::steady_clock::now();
        for (const GeoPoint &point : input) {
            const CGPoint tile = AbstractMapServer::tileCoordinateForGeoPoint(point, level);
            length += QString::asprintf("%.0f,%.0f", tile.x, tile.y).size();
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(length);
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_MapServerReferenceStrings)->Arg(450)->Arg(4500)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_MapServerGridKeys(benchmark::State &state)
{
    const long level = 14;
    const std::vector<GeoPoint> input = tileCentres(int(state.range(0)), level);
    const auto server = std::make_shared<BenchServer>();
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        qsizetype length = 0;
        auto start = std::chrono::steady_clock::now();
        for (const GeoPoint &point : input)
            length += server->gridReferenceStringForGeoPoint(point, level).size();
        times.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(length);
        length = 0;
        start = std::chrono::steady_clock::now();
        const CGSize extent = AbstractMapServer::linearGridTileExtentAtZoomLevel(level);
        for (const GeoPoint &point : input) {
            length += QString::asprintf("%.0f,%.0f", std::floor(point.lon / extent.width),
                                        std::floor(point.lat / extent.height))
                          .size();
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(length);
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_MapServerGridKeys)->Arg(450)->Arg(4500)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace AbstractMapServerBench
