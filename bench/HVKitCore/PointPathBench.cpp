#include "HVCGGeometry.h"
#include "HVCGPointPath.h"
#include "Value+HVKitAdditions.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

namespace {

// Distinct pseudo-random heights in 0 … 1 (a multiplicative hash is a bijection on 32 bits), so
// the farthest point of a stretch lies anywhere in it.
double jaggedY(int index)
{
    return double(std::uint32_t(index) * 2654435761u) / 4294967296.0;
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
