// Both passes of the TCX history importer over one long activity (the list, then the content of
// its one item into a workout with its laps), on generated recordings of 10,000 and 100,000
// points. The goal is within 2× of gpsbabel converting the same file from TCX to GPX, timed in the
// same run; two sizes show how the time grows.
//
// Counters: "medianMs" both passes, "plainMs" gpsbabel's conversion (the wall time of the
// program, its start included), "ratio" the two, "points" the points of the decoded workout.
//   build/bin/MoravelBench --benchmark_filter=TCXHistoryImporter

#include "MRImportItem.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "TCXActivityFile.h"
#include "TCXHistoryImporter.h"

#include "PlainComparison.h"

#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

namespace tcxhistoryimporterbench {

void BM_TCXHistoryImporterBothPasses(benchmark::State &state)
{
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty()) {
        state.SkipWithError("gpsbabel is not on PATH");
        return;
    }
    const int pointCount = int(state.range(0));
    const QString path = tcxreadingbench::activityFile(pointCount);
    if (path.isEmpty()) {
        state.SkipWithError("the activity could not be written");
        return;
    }
    std::vector<double> times, plainTimes;
    qsizetype points = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            auto importer = std::make_shared<TCXHistoryImporter>(nullptr, path);
            importer->loadList();
            const auto items = importer->scheduledItems();
            const auto result = items.size() == 1 ? importer->loadContentItem(items.first()) : std::nullopt;
            times.push_back(plaincomparison::secondsSince(start));
            if (!result || result->workouts.size() != 1
                || result->workouts.first()->laps().size() != (pointCount + 499) / 500) {
                state.SkipWithError("the importer did not give the workout with its laps");
                return;
            }
            points = result->workouts.first()->workoutPoints().size();
            // A workout and its route hold each other until disposed, as the import window does
            // when it lets them go.
            for (const auto &workout : result->workouts)
                workout->dispose();
            for (const auto &route : result->routes)
                route->dispose();
            importer->dispose();
        }

        start = std::chrono::steady_clock::now();
        QProcess process;
        process.start(gpsbabel, {QStringLiteral("-i"), QStringLiteral("gtrnctr"), QStringLiteral("-f"), path,
                                 QStringLiteral("-o"), QStringLiteral("gpx"), QStringLiteral("-F"), QStringLiteral("/dev/null")});
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            state.SkipWithError("gpsbabel failed");
            return;
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["points"] = double(points);
}
BENCHMARK(BM_TCXHistoryImporterBothPasses)->ArgName("points")->Arg(10000)->Arg(100000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace tcxhistoryimporterbench
