// The data analyser over a workout's points: 10,000 and 100,000 points one metre apart, sorted
// by "distance" and analysed on "altitude" at an interval of 10 m (target for 100,000: 25 ms).
// One run is what a graph row asks of a new analyser: creation (the sort), the extremes, the
// median and the deviation, and the per-interval minimum, maximum and median points it draws.
//
// The plain comparison does the same work over the same objects with the C++ accessors of the
// point class instead of key paths: a sort by distance, the cut into cells, a sort of each
// cell's values and the same picks and sums.

#include "HVDataAnalyser.h"

#include "PlainComparison.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numeric>

namespace DataAnalyserBench {

class WorkoutSample : public platform::Object
{
public:
    WorkoutSample(double distance, double altitude) : _distance(distance), _altitude(altitude) {}
    double distance() const { return _distance; }
    double altitude() const { return _altitude; }

private:
    double _distance;
    double _altitude;
};

const auto registration =
    platform::ClassRegistration<WorkoutSample, platform::Object>(QStringLiteral("BenchWorkoutSample"))
        .property(QStringLiteral("distance"), &WorkoutSample::distance)
        .property(QStringLiteral("altitude"), &WorkoutSample::altitude);

// A hilly track with some noise, from a fixed seed.
platform::ObjectList workoutPoints(int count)
{
    platform::ObjectList points;
    points.reserve(count);
    std::uint32_t seed = 12345;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(seed >> 8) / double(1u << 24) - 0.5;
        points << std::make_shared<WorkoutSample>(double(i), 400 + 80 * std::sin(i / 700.0) + 3 * noise);
    }
    return points;
}

struct Figures
{
    double minimum = 0;
    double maximum = 0;
    double median = 0;
    double deviation = 0;
    qsizetype points = 0;
};

Figures analyse(const platform::ObjectList &points)
{
    HVDataAnalyser analyser(points, QStringLiteral("distance"), QStringLiteral("altitude"));
    analyser.setInterval(10);
    Figures figures;
    figures.minimum = analyser.minimum();
    figures.maximum = analyser.maximum();
    figures.median = analyser.median();
    figures.deviation = analyser.deviation();
    figures.points = analyser.minDataPoints().size() + analyser.maxDataPoints().size()
                     + analyser.medianDataPoints().size();
    return figures;
}

const WorkoutSample &sampleAt(const platform::ObjectList &points, std::size_t index)
{
    return static_cast<const WorkoutSample &>(*points[qsizetype(index)]);
}

Figures plainAnalyse(const platform::ObjectList &points)
{
    const double width = 10;
    std::vector<std::size_t> order(std::size_t(points.size()));
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return sampleAt(points, a).distance() < sampleAt(points, b).distance();
    });
    platform::ObjectList sorted;
    sorted.reserve(points.size());
    for (std::size_t index : order)
        sorted << points[qsizetype(index)];

    platform::ObjectList mins, maxs, medians;
    double minimum = 1e300, maximum = -1e300, medianSum = 0, deviationSum = 0;
    std::size_t cells = 0;
    std::vector<std::size_t> cell;
    auto closeCell = [&] {
        std::stable_sort(cell.begin(), cell.end(), [&](std::size_t a, std::size_t b) {
            return sampleAt(sorted, a).altitude() < sampleAt(sorted, b).altitude();
        });
        const double low = sampleAt(sorted, cell.front()).altitude();
        const double high = sampleAt(sorted, cell.back()).altitude();
        const std::size_t med = cell.size() > 2 ? cell.size() / 2 : cell.size() - 1;
        const double middle = sampleAt(sorted, cell[med]).altitude();
        mins << sorted[qsizetype(cell.front())];
        maxs << sorted[qsizetype(cell.back())];
        medians << sorted[qsizetype(cell[med])];
        minimum = std::min(minimum, low);
        maximum = std::max(maximum, high);
        medianSum += middle;
        if (high - low >= 1e-5)
            deviationSum += std::max(middle - low, high - middle) / (high - low);
        ++cells;
        cell.clear();
    };
    const double first = sampleAt(sorted, 0).distance();
    double border = first + width;
    for (std::size_t i = 0; i < std::size_t(sorted.size()); ++i) {
        const double distance = sampleAt(sorted, i).distance();
        if (i > 0 && border <= distance) {
            closeCell();
            border = std::floor((distance - first) / width) * width + first + width;
        }
        cell.push_back(i);
    }
    closeCell();
    return {minimum, maximum, medianSum / double(cells), deviationSum / double(cells),
            mins.size() + maxs.size() + medians.size()};
}

void BM_DataAnalyserWorkoutAtInterval10(benchmark::State &state)
{
    const platform::ObjectList points = workoutPoints(int(state.range(0)));
    const Figures expected = plainAnalyse(points);
    const Figures got = analyse(points);
    if (got.minimum != expected.minimum || got.maximum != expected.maximum || got.points != expected.points
        || std::fabs(got.median - expected.median) > 1e-9 || std::fabs(got.deviation - expected.deviation) > 1e-9) {
        state.SkipWithError("the analyser and the plain loop disagree");
        return;
    }
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(analyse(points).points);
        times.push_back(plaincomparison::secondsSince(start));
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainAnalyse(points).points);
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_DataAnalyserWorkoutAtInterval10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace DataAnalyserBench
