#include "HVCGGeometry.h"
#include "HVCGPointPath.h"
#include "PlainDouglasPeucker.h"
#include "Value+HVKitAdditions.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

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

// Douglas–Peucker over a million boxed points of a jagged line, by turns with the plain
// reference on the same points as doubles. Counters: the median of each and their ratio.
static void BM_PointArrayCompress(benchmark::State &state)
{
    QVariantList points;
    std::vector<double> xy;
    points.reserve(MillionPoints);
    for (int index = 0; index < MillionPoints; ++index) {
        points.append(HVKitAdditions::valueWithCGPoint({double(index), jaggedY(index)}));
        xy.push_back(double(index));
        xy.push_back(jaggedY(index));
    }
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> times, referenceTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const QVariantList result = HVCGPointArrayCompress(points, 0.01);
        times.push_back(since(start));
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        const std::vector<double> reference = plainDouglasPeucker(xy, 0.01);
        referenceTimes.push_back(since(start));
        if (reference.size() / 2 != std::size_t(result.size()))
            state.SkipWithError("the reference keeps other points");
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    std::sort(referenceTimes.begin(), referenceTimes.end());
    const double median = times[times.size() / 2];
    const double referenceMedian = referenceTimes[referenceTimes.size() / 2];
    state.counters["medianMs"] = 1000 * median;
    state.counters["referenceMs"] = 1000 * referenceMedian;
    state.counters["ratio"] = median / referenceMedian;
    state.SetItemsProcessed(state.iterations() * MillionPoints);
}
BENCHMARK(BM_PointArrayCompress)->Unit(benchmark::kMillisecond);
