// The tile grid on the map's hot path: the pipeline names the tile of every point it is asked
// about, and the calibration of every frame change starts from the centre's tile. Points
// through the grid (tile coordinates, rows from the north) against a plain Web-Mercator
// implementation of the same numbers (std::sin, std::log, powers of two per call).

#include "PlainComparison.h"
#include "GeoGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace GeoGridBench {

std::vector<GeoPoint> points(int count)
{
    std::vector<GeoPoint> result;
    result.reserve(size_t(count));
    quint32 state = 2463534242u;
    for (int i = 0; i < count; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double u = (state & 0xFFFF) / 65536.0;
        const double v = (state >> 16) / 65536.0;
        result.push_back(HVMakeGeoPoint(0, 0, -180 + 360 * u, -80 + 160 * v));
    }
    return result;
}

CGPoint plainTile(const GeoPoint &point, unsigned long z)
{
    const double size = 256 * std::pow(2.0, double(z));
    const double x = std::floor(point.lon / 360 * size + size / 2);
    const double s = std::sin(point.lat * std::numbers::pi / 180);
    const double y = std::floor(0.5 * std::log((1 + s) / (1 - s)) * size / (2 * std::numbers::pi) + size / 2);
    return {std::floor(x / 256), std::pow(2.0, double(z)) - std::floor(y / 256) - 1};
}

void BM_GeoGridTileCoordinates(benchmark::State &state)
{
    const std::vector<GeoPoint> input = points(int(state.range(0)));
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        double sum = 0;
        auto start = std::chrono::steady_clock::now();
        for (const GeoPoint &point : input) {
            const CGPoint tile = GeoGrid::tileCoordinateForLocation(point, 13, true);
            sum += tile.x + tile.y;
        }
        times.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(sum);
        sum = 0;
        start = std::chrono::steady_clock::now();
        for (const GeoPoint &point : input) {
            const CGPoint tile = plainTile(point, 13);
            sum += tile.x + tile.y;
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(sum);
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_GeoGridTileCoordinates)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace GeoGridBench
