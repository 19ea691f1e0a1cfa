// A line row of 10,000 and 100,000 points with a scale and a selection, drawn into a 1600 × 400
// image (GraphRowBenchFixture.h). Targets for 100,000 points:
// - reload to the full drawing ≤ 60 ms: the rows reload (data columns, analyser), draw the
//   preview, the queued compression runs (the queue's 0.1 s wait is skipped with a manual
//   clock) and the rows draw the full paths; the compression's own part ≤ 16 ms (counter
//   "compressionMs");
// - a repaint from cached paths ≤ 8 ms;
// - 10,000 hit tests (dataPointForViewPoint:distance:) ≤ 10 ms in all.
//
// Each beside a plain implementation of the same work in the same run: C++ accessors of the
// points, a plain transform into a vector, the plain Douglas–Peucker of the kit's simplification
// benchmarks (after keeping each pixel column's ends and extremes, as the row does), a
// QPainterPath stroked into the same image, and std::lower_bound over the view x.

#include "GraphRowBenchFixture.h"

#include "../HVKitCore/PlainDouglasPeucker.h"
#include "PlainComparison.h"

#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace GraphRowBench {

using Clock = std::chrono::steady_clock;

// The plain chart: the same points placed with the same scales, compressed at 1.0 point and
// stroked with the same pen.
struct PlainChart
{
    // The calls build on each other: placePoints fills xy, compress turns xy into the path, and
    // draw strokes that path. A changed xy reaches the image only after another compress.
    explicit PlainChart(const platform::ObjectList &data)
        : data(data)
    {
    }

    // Reads the points and places them into the line row's rect.
    void placePoints()
    {
        // View points lie interleaved in xy: x of point i at 2 * i, y at 2 * i + 1.
        const std::size_t count = std::size_t(data.size());
        xy.resize(2 * count);
        double minY = 1e300;
        double maxY = -1e300;
        for (const auto &object : data) {
            const auto *p = static_cast<const HVGraphSamplePoint *>(object.get());
            minY = std::min(minY, p->y);
            maxY = std::max(maxY, p->y);
        }
        // The x range is taken from the two ends alone, so the data must be sorted by x and hold
        // at least one point.
        const auto *first = static_cast<const HVGraphSamplePoint *>(data.first().get());
        const auto *last = static_cast<const HVGraphSamplePoint *>(data.last().get());
        // A range below 1 counts as 1, which keeps a single point or a flat line from dividing by
        // zero. At a height of 400 the y scale spreads the values over 358.5, so the lowest point
        // lands at 30 and the highest at 388.5.
        const double xs = GraphRowBenchFixture::width / std::max(last->x - first->x, 1.0);
        const double ys = (GraphRowBenchFixture::height - 40 - 1.5) / std::max(maxY - minY, 1.0);
        for (std::size_t i = 0; i < count; ++i) {
            const auto *p = static_cast<const HVGraphSamplePoint *>(data.at(qsizetype(i)).get());
            xy[2 * i] = xs * (p->x - first->x);
            xy[2 * i + 1] = (p->y - minY) * ys + 30;
        }
    }

    // Of the points in one pixel column, the first, lowest, highest and last, as the row keeps
    // them before its compression.
    std::vector<double> reducedToColumns() const
    {
        // Walks over runs of neighbouring points whose x has the same whole part. This takes xy to
        // be ascending in x; otherwise one column would break into several runs.
        std::vector<double> reduced;
        const std::size_t count = xy.size() / 2;
        std::size_t start = 0;
        while (start < count) {
            const double column = std::floor(xy[2 * start]);
            std::size_t end = start + 1;
            std::size_t low = start;
            std::size_t high = start;
            for (; end < count && std::floor(xy[2 * end]) == column; ++end) {
                // The strict comparisons keep the earliest point among equal extremes.
                if (xy[2 * end + 1] < xy[2 * low + 1])
                    low = end;
                if (xy[2 * end + 1] > xy[2 * high + 1])
                    high = end;
            }
            // Indices in ascending order, so the reduced line never runs backwards. For a column
            // with the y values 5, 9, 7, 2, 4 the low is index 3 and the high index 1, which keeps
            // 0, 1, 3, 4 and drops the 7.
            std::size_t kept[4] = {start, std::min(low, high), std::max(low, high), end - 1};
            for (int i = 0; i < 4; ++i) {
                // Equal indices are always neighbours in the ascending array, so a look at the
                // previous one is enough. A column with a single point has the same index four
                // times and adds it once.
                if (i > 0 && kept[i] == kept[i - 1])
                    continue;
                reduced.push_back(xy[2 * kept[i]]);
                reduced.push_back(xy[2 * kept[i] + 1]);
            }
            start = end;
        }
        return reduced;
    }

    // Starts from an empty path each time, so repeated runs don't append to the line of the run
    // before. The tolerance of 1.0 is in view points, since xy is already scaled.
    void compress()
    {
        compressed = plainDouglasPeucker(reducedToColumns(), 1.0);
        path = QPainterPath();
        for (std::size_t i = 0; i + 1 < compressed.size(); i += 2) {
            if (i == 0)
                path.moveTo(compressed[0], compressed[1]);
            else
                path.lineTo(compressed[i], compressed[i + 1]);
        }
    }

    void draw(QImage &image) const
    {
        // Clears the line of the previous run; the fill is part of the measured drawing.
        image.fill(Qt::white);
        QPainter painter(&image);
        // Turns the y axis upwards: in an image 400 high, y = 30 ends up 370 below the top. The
        // translation has to come before the scale, as the other order would map it to -430,
        // outside the image.
        painter.translate(0, image.height());
        painter.scale(1, -1);
        painter.setPen(QPen(Qt::red, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(path);
    }

    platform::ObjectList data;
    std::vector<double> xy;
    std::vector<double> compressed;
    QPainterPath path;
};

// Puts a manual clock in place for its own lifetime. The benchmarks declare it before the fixture,
// so the fixture is destroyed first, with the manual clock still installed.
struct ManualClockInstall
{
    ManualClockInstall() { platform::Clock::install(clock); }
    ~ManualClockInstall() { platform::Clock::install(nullptr); }
    // Initialised before the constructor body runs, so install receives an existing clock.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
};

// The plain side runs outside the benchmark loop, so it needs a count of its own for the median.
constexpr int plainRuns = 5;

void BM_GraphRowReloadToFullDrawing(benchmark::State &state)
{
    ManualClockInstall manual;
    GraphRowBenchFixture fixture(std::size_t(state.range(0)));
    std::vector<double> times;
    std::vector<double> compressionTimes;
    std::vector<double> previewTimes;
    std::vector<double> finalDrawTimes;
    for (auto _ : state) {
        state.PauseTiming();
        // New rows for each iteration, made outside the library's timing.
        fixture.makeRows();
        state.ResumeTiming();
        // This start spans all three stages, while the stage vectors split the same stretch:
        // reload with the preview, the compression, and the last drawing.
        const auto start = Clock::now();
        fixture.reload();
        fixture.draw();
        previewTimes.push_back(plaincomparison::secondsSince(start));
        const auto compressionStart = Clock::now();
        fixture.runPendingCompressions(*manual.clock);
        compressionTimes.push_back(plaincomparison::secondsSince(compressionStart));
        const auto drawStart = Clock::now();
        fixture.draw();
        finalDrawTimes.push_back(plaincomparison::secondsSince(drawStart));
        times.push_back(plaincomparison::secondsSince(start));
        // Work still pending here would mean that the last drawing had not been made from the
        // finished compression.
        if (fixture.hasPendingCompression())
            state.SkipWithError("the compression did not run");
    }
    std::vector<double> plainTimes;
    PlainChart plain(fixture.owner.sortedData);
    QImage image(GraphRowBenchFixture::width, GraphRowBenchFixture::height, QImage::Format_ARGB32_Premultiplied);
    for (int run = 0; run < plainRuns; ++run) {
        const auto start = Clock::now();
        // Placing is repeated in each run because the row's time includes its reload, which reads
        // the data again.
        plain.placePoints();
        plain.compress();
        plain.draw(image);
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["previewMs"] = 1000 * plaincomparison::median(previewTimes);
    state.counters["compressionMs"] = 1000 * plaincomparison::median(compressionTimes);
    state.counters["finalDrawMs"] = 1000 * plaincomparison::median(finalDrawTimes);
}
BENCHMARK(BM_GraphRowReloadToFullDrawing)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GraphRowCompression(benchmark::State &state)
{
    ManualClockInstall manual;
    GraphRowBenchFixture fixture(std::size_t(state.range(0)));
    std::vector<double> times;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.makeRows();
        fixture.reload();
        // The drawing is what leaves a compression pending, so it has to come before the timed
        // part.
        fixture.draw();
        state.ResumeTiming();
        const auto start = Clock::now();
        fixture.runPendingCompressions(*manual.clock);
        times.push_back(plaincomparison::secondsSince(start));
    }
    std::vector<double> plainTimes;
    PlainChart plain(fixture.owner.sortedData);
    for (int run = 0; run < plainRuns; ++run) {
        const auto start = Clock::now();
        // The plain time covers reading and placing the points as well as the simplification.
        plain.placePoints();
        plain.compress();
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_GraphRowCompression)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GraphRowRepaintFromCachedPaths(benchmark::State &state)
{
    ManualClockInstall manual;
    GraphRowBenchFixture fixture(std::size_t(state.range(0)));
    // Brings the rows to their settled state before the loop: the first drawing queues the
    // compression, running it finishes the paths, and the second drawing uses them once. The loop
    // then measures repaints alone.
    fixture.reload();
    fixture.draw();
    fixture.runPendingCompressions(*manual.clock);
    fixture.draw();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        fixture.draw();
        times.push_back(plaincomparison::secondsSince(start));
    }
    PlainChart plain(fixture.owner.sortedData);
    // Placing and compressing stay outside the timing, so the plain runs too measure only the
    // stroke of a ready path.
    plain.placePoints();
    plain.compress();
    QImage image(GraphRowBenchFixture::width, GraphRowBenchFixture::height, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> plainTimes;
    for (int run = 0; run < 20; ++run) {
        const auto start = Clock::now();
        plain.draw(image);
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_GraphRowRepaintFromCachedPaths)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_GraphRowHitTests10k(benchmark::State &state)
{
    constexpr int probes = 10000;
    GraphRowBenchFixture fixture(std::size_t(state.range(0)));
    // The hit tests need the reloaded data but no drawing, so neither a manual clock nor a
    // compression is involved.
    fixture.reload();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        double sum = 0;
        for (int i = 0; i < probes; ++i) {
            double distance = 0;
            // Probes move evenly from the left edge to just before the right one at a fixed y of
            // 200: with a width of 1600 the step is 0.16, and probe 5,000 is at x = 800.
            const CGPoint probe{double(i) * GraphRowBenchFixture::width / probes, 200};
            benchmark::DoNotOptimize(fixture.line->dataPointForViewPoint(probe, &distance));
            sum += distance;
        }
        benchmark::DoNotOptimize(sum);
        times.push_back(plaincomparison::secondsSince(start));
    }
    PlainChart plain(fixture.owner.sortedData);
    plain.placePoints();
    // A separate array of the x values, because std::lower_bound needs them as one ascending
    // sequence and xy has the y values in between. It is built before the timing.
    std::vector<double> viewX(plain.xy.size() / 2);
    for (std::size_t i = 0; i < viewX.size(); ++i)
        viewX[i] = plain.xy[2 * i];
    std::vector<double> plainTimes;
    for (int run = 0; run < 20; ++run) {
        const auto start = Clock::now();
        double sum = 0;
        for (int i = 0; i < probes; ++i) {
            const double x = double(i) * GraphRowBenchFixture::width / probes;
            auto it = std::lower_bound(viewX.begin(), viewX.end(), x);
            std::size_t index = std::size_t(it - viewX.begin());
            // The search gives the first x not below the probe, but the point before it may be
            // nearer. With points at 10 and 20, a probe at 13 finds 20 and steps back, as 3 < 7;
            // at 15 the tie stays with 20. The test for the end comes first, so a probe beyond the
            // last point takes that point without reading past the array.
            if (index == viewX.size() || (index > 0 && x - viewX[index - 1] < viewX[index] - x))
                --index;
            sum += std::hypot(viewX[index] - x, plain.xy[2 * index + 1] - 200);
            // Fetches the object too, since the row's hit test also returns a data point and not
            // just a distance.
            benchmark::DoNotOptimize(plain.data.at(qsizetype(index)));
        }
        benchmark::DoNotOptimize(sum);
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_GraphRowHitTests10k)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace GraphRowBench
