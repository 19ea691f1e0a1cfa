#include "HVCGGeometry.h"
#include "HVCGPointPath.h"
#include "Value+HVKitAdditions.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

// Pseudo-random heights in 0 … 1 from a mixing hash, so the farthest point of a stretch lies
// anywhere in it and the splits stay balanced.
double jaggedY(int index)
{
    std::uint64_t x = std::uint64_t(index) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    return double(x >> 11) / 9007199254740992.0;
}

CGPoint spiralPoint(int index)
{
    const double angle = index * 0.01;
    const double radius = 1 + index * 0.001;
    return {radius * std::cos(angle), radius * std::sin(angle)};
}

constexpr int MillionPoints = 1000000;

} // namespace

// Appending a million points and measuring the path's length, bounds and a fraction lookup.
static void BM_PointPathAppendAndMeasure(benchmark::State &state)
{
    for (auto _ : state) {
        auto path = HVCGPointPath::pointPath();
        for (int index = 0; index < MillionPoints; ++index)
            path->appendPoint(spiralPoint(index));
        benchmark::DoNotOptimize(path->length());
        benchmark::DoNotOptimize(path->bounds());
        benchmark::DoNotOptimize(path->pointAtFraction(0.5));
    }
    state.SetItemsProcessed(state.iterations() * MillionPoints);
}
BENCHMARK(BM_PointPathAppendAndMeasure)->Unit(benchmark::kMillisecond);

// Douglas–Peucker over a million boxed points of a jagged line.
static void BM_PointArrayCompress(benchmark::State &state)
{
    QVariantList points;
    points.reserve(MillionPoints);
    for (int index = 0; index < MillionPoints; ++index)
        points.append(HVKitAdditions::valueWithCGPoint({double(index), jaggedY(index)}));
    for (auto _ : state)
        benchmark::DoNotOptimize(HVCGPointArrayCompress(points, 0.01));
    state.SetItemsProcessed(state.iterations() * MillionPoints);
}
BENCHMARK(BM_PointArrayCompress)->Unit(benchmark::kMillisecond);
