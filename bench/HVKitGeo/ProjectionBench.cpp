// Projecting many coordinates, as the tile sources, the prefetcher and track drawing do: to
// bitmap pixels, to tiles (pixel and tile index), and to map points of the shared core; each
// against a plain loop of the same formulas written here, over 100k and 1M coordinates.

#include "GeoLocationPixelProjection.h"
#include "MKGeometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// Measures three coordinate conversions in pairs, one benchmark calling the library and one
// running the formula inline. Each builds its points before the timed loop, so generation costs no
// measured time, then converts the whole set once per iteration. The results are added into a sum
// that exists to keep the work from being optimised away. Pairs are compared by reading their
// separate timings at the same size.
std::vector<CLLocationCoordinate2D> coordinates(std::size_t count)
{
    // The fixed seed gives both benchmarks of a pair identical points at a given size.
    std::mt19937_64 random(42);
    // Stopping at 80 degrees keeps the logarithms finite: at 90 the sine is 1 and 1 - s would be
    // zero. At 80 the Mercator ordinate is about 2.44, below pi, so points also stay inside the
    // square world.
    std::uniform_real_distribution<double> latitude(-80, 80);
    std::uniform_real_distribution<double> longitude(-179, 179);
    std::vector<CLLocationCoordinate2D> result(count);
    for (CLLocationCoordinate2D &c : result)
        c = {latitude(random), longitude(random)};
    return result;
}

// At this zoom the world is 256 * 2^15 = 8388608 pixels wide, or 32768 tiles.
constexpr std::uint64_t Zoom = 15;

void BM_ProjectionToPixel(benchmark::State &state)
{
    const auto points = coordinates(static_cast<std::size_t>(state.range(0)));
    const GeoLocationPixelProjection &projection = GeoLocationPixelProjection::sharedInstance();
    for (auto _ : state) {
        double sum = 0;
        for (const CLLocationCoordinate2D &c : points) {
            const GeoLocationPixelCoordinate p = projection.pixelCoordinateForCoordinate(c, Zoom);
            sum += p.x + p.y;
        }
        // Without this use of the sum the compiler could drop the whole loop.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProjectionToPixel)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PlainToPixel(benchmark::State &state)
{
    const auto points = coordinates(static_cast<std::size_t>(state.range(0)));
    // Computed once outside the timed loop, as it depends on the zoom alone.
    const double width = 256.0 * std::ldexp(1.0, Zoom);
    for (auto _ : state) {
        double sum = 0;
        for (const CLLocationCoordinate2D &c : points) {
            const double s = std::sin(c.latitude * std::numbers::pi / 180);
            const double x = c.longitude * width / 360 + width / 2;
            // Half the log of (1 + s) / (1 - s) is the Mercator ordinate without a tangent.
            // Latitude 0 gives log 1 = 0, hence y = 4194304, the middle; y grows northwards.
            const double y = 0.5 * std::log((1 + s) / (1 - s)) * width / (2 * std::numbers::pi) + width / 2;
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainToPixel)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ProjectionToTile(benchmark::State &state)
{
    const auto points = coordinates(static_cast<std::size_t>(state.range(0)));
    const GeoLocationPixelProjection &projection = GeoLocationPixelProjection::sharedInstance();
    for (auto _ : state) {
        // A 64-bit sum is needed: a million tiles, with x + y up to about 65000 each, would
        // overflow 32 bits.
        std::int64_t sum = 0;
        for (const CLLocationCoordinate2D &c : points) {
            const GeoLocationIndexCoordinate tile = projection.tileIndexCoordinateForLocation(c, Zoom);
            sum += tile.x + tile.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ProjectionToTile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PlainToTile(benchmark::State &state)
{
    const auto points = coordinates(static_cast<std::size_t>(state.range(0)));
    const double width = 256.0 * std::ldexp(1.0, Zoom);
    const auto tiles = std::int64_t{1} << Zoom;
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (const CLLocationCoordinate2D &c : points) {
            const double s = std::sin(c.latitude * std::numbers::pi / 180);
            const double x = c.longitude * width / 360 + width / 2;
            const double y = 0.5 * std::log((1 + s) / (1 - s)) * width / (2 * std::numbers::pi) + width / 2;
            // Pixel y grows northwards but rows count from the north, so the row is flipped after
            // flooring. For y = 4194400, floor(y / 256) is 16384 and the row is 32768 - 16384 - 1
            // = 16383.
            sum += static_cast<std::int64_t>(std::floor(x / 256))
                   + (tiles - static_cast<std::int64_t>(std::floor(y / 256)) - 1);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainToTile)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_CoreToMapPoint(benchmark::State &state)
{
    const auto points = coordinates(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (const CLLocationCoordinate2D &c : points) {
            const MKMapPoint p = MKMapPointForCoordinate(c);
            sum += p.x + p.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CoreToMapPoint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PlainToMapPoint(benchmark::State &state)
{
    const auto points = coordinates(static_cast<std::size_t>(state.range(0)));
    // The width scales both axes below, which takes the world as square.
    const double world = MKMapSizeWorld.width;
    for (auto _ : state) {
        double sum = 0;
        for (const CLLocationCoordinate2D &c : points) {
            const double x = (c.longitude + 180) / 360 * world;
            // Dividing by 360 gives half the latitude in radians. Latitude 0 yields tan(pi / 4) =
            // 1, log 0 and y at half the world; subtracting the log makes y grow southwards,
            // opposite to the pixel formula above.
            const double y =
                (0.5 - std::log(std::tan(std::numbers::pi / 4 + c.latitude * std::numbers::pi / 360)) / (2 * std::numbers::pi))
                * world;
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainToMapPoint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
