#include "HVCGPointPath.h"
#include "PlainComparison.h"
#include "PlainDouglasPeucker.h"
#include "ResidentSet.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Pseudo-random numbers in 0 … 1 from a mixing hash.
double mixed(std::uint64_t index)
{
    std::uint64_t x = (index + 1) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    return double(x >> 11) / 9007199254740992.0;
}

std::shared_ptr<HVCGPointPath> randomWalk(std::size_t count)
{
    auto path = HVCGPointPath::pointPathWithCapacity(count);
    CGPoint point{0, 0};
    for (std::size_t index = 0; path->count() < count; ++index) {
        const double angle = 2 * M_PI * mixed(index);
        point = {point.x + std::cos(angle), point.y + std::sin(angle)};
        path->appendPoint(point);
    }
    return path;
}

// 100 turns whatever the count, the radius growing from 10 to 110.
std::shared_ptr<HVCGPointPath> spiral(std::size_t count)
{
    auto path = HVCGPointPath::pointPathWithCapacity(count);
    for (std::size_t index = 0; index < count; ++index) {
        const double fraction = double(index) / double(count);
        const double angle = fraction * 200 * M_PI;
        const double radius = 10 + 100 * fraction;
        path->appendPoint({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return path;
}

// Douglas–Peucker of a path of state.range(0) points: a random walk of unit steps (range(1) 0,
// accuracy 1) or a spiral (range(1) 1, accuracy 0.01). Counters: the points kept, the peak
// growth of the resident set during the runs (MiB, the larger of ours and the reference's,
// which run by turns; from ru_maxrss when the peak cannot be reset, then it is the process's
// peak since start), the median time of a run, and the median of the plain reference on the
// same points with the ratio of the two.
void BM_PointPathCompress(benchmark::State &state)
{
    const auto count = std::size_t(state.range(0));
    const bool isSpiral = state.range(1) == 1;
    const auto path = isSpiral ? spiral(count) : randomWalk(count);
    const double accuracy = isSpiral ? 0.01 : 1.0;

    std::vector<double> xy;
    xy.reserve(2 * count);
    for (std::size_t index = 0; index < count; ++index) {
        xy.push_back(path->pointAtIndex(index).x);
        xy.push_back(path->pointAtIndex(index).y);
    }
    const bool canReset = residentset::resetPeakResidentSet();
    const long before = residentset::statusKiB("VmRSS");
    std::size_t kept = 0;
    std::size_t referenceKept = 0;
    std::vector<double> times;
    std::vector<double> referenceTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto result = path->pointPathByCompressingPathWithAccuracy(accuracy);
        kept = result->count();
        benchmark::DoNotOptimize(kept);
        times.push_back(plaincomparison::secondsSince(start));
        // The reference on the same points, run by turns with the code so that both see the
        // same load of the machine.
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        const std::vector<double> reference = plainDouglasPeucker(xy, accuracy);
        referenceTimes.push_back(plaincomparison::secondsSince(start));
        referenceKept = reference.size() / 2;
        state.ResumeTiming();
    }
    double peakMiB;
    if (canReset) {
        peakMiB = double(residentset::statusKiB("VmHWM") - before) / 1024;
    } else {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        peakMiB = double(usage.ru_maxrss) / 1024;
    }

    if (referenceKept != kept)
        state.SkipWithError("the reference keeps other points");
    state.counters["medianMs"] = 1000 * plaincomparison::median(times);
    state.counters["referenceMs"] = 1000 * plaincomparison::median(referenceTimes);
    state.counters["ratio"] = plaincomparison::median(times) / plaincomparison::median(referenceTimes);
    state.counters["kept"] = double(kept);
    state.counters["peakMiB"] = peakMiB;
    state.SetItemsProcessed(state.iterations() * std::int64_t(count));
    state.SetLabel(isSpiral ? "spiral" : "random walk");
}

} // namespace

BENCHMARK(BM_PointPathCompress)
    ->ArgNames({"points", "spiral"})
    ->ArgsProduct({{100000, 1000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
