// Highlighting while the pointer moves over a chart: 10,000 hit tests "which of three rows is
// nearest to the pointer" (HVGraphRowsView::nearestDataRowForViewPoint) over a 1600 × 400 chart
// of three primary rows of 10,000 and 100,000 points each (target for 10k tests: 50 ms). The rows'
// paths are built and compressed before the timing, as they are after the first drawing.
//
// The plain comparison does the same geometry on the same compressed view points: for each
// pointer position the distance to every segment of the three polylines, the smallest winning.

#include "HVCGPointPath.h"
#include "HVGraphRow.h"
#include "HVGraphRowsView.h"
#include "HVGraphSampleData.h"
#include "HVGraphView.h"
#include "HVTaskQueue.h"

#include "PlainComparison.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <vector>

namespace GraphNearestRowBench {

constexpr int HitTests = 10000;

double segmentDistance(CGPoint p, CGPoint a, CGPoint b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double lengthSquared = dx * dx + dy * dy;
    double t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

void BM_GraphNearestOfThreeRows(benchmark::State &state)
{
    const auto count = std::size_t(state.range(0));
    HVGraphView view;
    view.setLegendViewDisplayOrientation(HVViewLayoutOrientationNone);
    view.setSelectionViewDisplayOrientation(HVViewLayoutOrientationNone);
    view.resize(1600, 400);
    for (int index = 0; index < 3; ++index) {
        auto row = view.makeRowWithType(HVGraphRowTypePointLine, QStringLiteral("row%1").arg(index));
        row->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
        row->setPrimaryGridRange(10);
        row->setDataPoints(HVGraphSampleWave(count));
        view.addRow(row);
    }
    view.reloadData();
    HVGraphRowsView *rowsView = view.rowsView();
    // The paths as the first drawing leaves them: built, then compressed by the task queue.
    for (const auto &row : view.rows())
        row->pointPathForLine();
    HVTaskQueue::defaultMainQueue()->waitAllTasksDone();
    std::vector<std::vector<CGPoint>> lines;
    for (const auto &row : view.rows()) {
        if (!row->isPrimaryType())
            continue;
        const auto path = row->pointPathForLine();
        std::vector<CGPoint> line;
        for (std::size_t index = 0; path && index < path->count(); ++index)
            line.push_back(path->pointAtIndex(index));
        lines.push_back(std::move(line));
    }
    std::vector<CGPoint> pointer;
    for (int index = 0; index < HitTests; ++index)
        pointer.push_back(CGPointMake(std::fmod(index * 7.31, 1600.0), std::fmod(index * 3.17, 400.0)));

    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const CGPoint &point : pointer)
            benchmark::DoNotOptimize(rowsView->nearestDataRowForViewPoint(point));
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        for (const CGPoint &point : pointer) {
            double best = std::numeric_limits<double>::max();
            std::size_t nearest = lines.size();
            for (std::size_t line = 0; line < lines.size(); ++line) {
                const auto &points = lines[line];
                for (std::size_t index = 1; index < points.size(); ++index) {
                    const double distance = segmentDistance(point, points[index - 1], points[index]);
                    if (distance < best) {
                        best = distance;
                        nearest = line;
                    }
                }
            }
            benchmark::DoNotOptimize(nearest);
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    view.dispose();
}

BENCHMARK(BM_GraphNearestOfThreeRows)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace GraphNearestRowBench
