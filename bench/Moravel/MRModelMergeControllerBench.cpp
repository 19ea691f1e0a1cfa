// Merging a recorded track into a region's network as the merging import does in its second
// mode (options 15: end way points, an existing route, the consolidation passes, a last section
// merge). The network is a square grid of way points 600 m apart with about 1,000 or 5,000
// sections, each with a track point every 10 m. The track snakes over the grid band by band:
// along a row for two cells 2 m beside its sections, diagonally across a cell (crossing the
// section between) to the next row, along that row, back across, and north along a column at
// each band's end; a point every 3 m (closer when the walk is too short for the point count),
// with GPS-like noise of 2 m. It comes in as an import brings it: one section between two new
// way points, the first 4 m off the grid's south-west corner.
//
// Each case runs once on a freshly built network. Reported: the time of the merge alone,
// "passes" (consolidation passes run), "peakRSSMB" (the process's peak resident memory during
// the merge, counted from its resident memory at the start; the peak is reset before each
// merge), "undoActions" (undo actions the merge registered: its undo stack), and the network's
// size before and after. The 100,000-point cases also report "timeTo10k": their merge time
// divided by that of the 10,000-point case over the same network in the same run (near 10 when
// the merge grows linearly with the track, a little above for n log n), and print it.

#include "MRModelMergeController.h"
#include "MRRoute.h"

#include "../../tests/Moravel/Model/MergeNetworkGenerator.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QMap>

#include <chrono>

#include <cstdint>
#include <cstdio>

namespace {

using mergegen::Metres;

// An undo manager that counts the actions registered with it outside undo and redo.
class CountingUndoManager : public HVUndoManager
{
public:
    void forwardInvocation(const void *target, Action action) override
    {
        if (action && isUndoRegistrationEnabled() && !isUndoing() && !isRedoing())
            ++registered;
        HVUndoManager::forwardInvocation(target, std::move(action));
    }

    std::uint64_t registered = 0;
};

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); 0 where there is none.
double statusKilobytes(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').first().toDouble();
    }
    return 0;
}

// Resets the peak resident memory of the process to its current resident memory.
void resetPeakResidentMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Merge seconds of the cases run so far, by point count and section count.
QMap<std::pair<int, int>, double> &mergeSeconds()
{
    static QMap<std::pair<int, int>, double> seconds;
    return seconds;
}

constexpr double GridSpacing = 600;
constexpr double RoadPointSpacing = 10;

void BM_MergeRecordedTrackIntoGrid(benchmark::State &state)
{
    const int pointCount = int(state.range(0));
    const int side = mergegen::GridNetwork::sideForSectionCount(int(state.range(1)));
    const mergegen::Plane plane(8.5, 47.3);
    for (auto _ : state) {
        state.PauseTiming();
        const auto undo = std::make_shared<CountingUndoManager>();
        undo->setGroupsByEvent(false);
        const auto model = mergegen::newModelController(undo);
        const mergegen::GridNetwork grid(plane, side, GridSpacing, RoadPointSpacing);
        grid.fill(model);
        const auto route = mergegen::importedRoute(plane, mergegen::recordedSnakingTrack(grid, pointCount), QStringLiteral("recorded"));
        model->addRoute(route);
        const auto merger = MRModelMergeController::modelMergeControllerModelController(model);
        state.counters["sections"] = double(grid.sections.size());
        state.counters["networkPoints"] = double(grid.trackPointCount());
        state.counters["trackPoints"] = double(route->firstSection()->trackPointCount());
        resetPeakResidentMemory();
        const double residentBefore = statusKilobytes("VmRSS");
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        undo->beginUndoGrouping();
        const auto merged = merger->consolidatedMergeRoute(route, 15);
        undo->endUndoGrouping();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        state.PauseTiming();
        state.counters["passes"] = double(merger->lastConsolidationPasses());
        state.counters["peakRSSMB"] = (statusKilobytes("VmHWM") - residentBefore) / 1024.0;
        state.counters["undoActions"] = double(undo->registered);
        state.counters["routeSections"] = merged ? double(merged->sections().size()) : 0.0;
        state.counters["sectionsAfter"] = double(model->sections().size());
        const int sectionCount = int(state.range(1));
        mergeSeconds().insert({pointCount, sectionCount}, seconds);
        if (pointCount == 100000 && mergeSeconds().contains({10000, sectionCount})) {
            const double small = mergeSeconds().value({10000, sectionCount});
            state.counters["timeTo10k"] = seconds / small;
            std::printf("merge of %d sections: 10k points %.3f s, 100k points %.3f s, ratio %.1f, peak +%.0f MB\n",
                        sectionCount, small, seconds, seconds / small, state.counters["peakRSSMB"].value);
        }
        merger->dispose();
        model->dispose();
        state.ResumeTiming();
    }
}
// The 100,000-point merges run for minutes: one run each, reported in milliseconds.
BENCHMARK(BM_MergeRecordedTrackIntoGrid)
    ->ArgNames({"points", "sections"})
    ->Args({10000, 1000})
    ->Args({10000, 5000})
    ->Args({100000, 1000})
    ->Args({100000, 5000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
