// Reading a long TCX activity into the model, as the document import and the history importers
// do: a generated recording at 1 Hz with positions, altitudes, distances, heart rates, cadences
// and speed extensions, in laps of 500 points, read from its file. Two sizes show how the time
// grows. Beside it, on the same file and in the same run, the parse alone by `xmllint --noout`
// and a reading by gpsbabel, when they are on PATH.
//
// Counters: "MB" the file's size, "peakMB" the growth of the process's peak resident memory
// over the reading (the peak is reset before it), "peakWithBytesMB" the same with the file's
// bytes read inside the measure, as the document import holds them.
//   build/bin/MoravelBench --benchmark_filter=TCX

#include "MRGPXExchange.h"
#include "TCXActivityFile.h"
#include "MRRoute.h"
#include "MRWorkout.h"

#include "Platform/Foundation/FileData.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>

// A namespace of its own: the benchmark sources are compiled in batches.
namespace tcxreadingbench {

constexpr int LapLength = 500;

QString generatedActivity(QTemporaryDir &folder, int pointCount)
{
    const QString path = folder.filePath(QStringLiteral("activity-%1.tcx").arg(pointCount));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // 2024-05-18T06:00:00Z.
    const qint64 start = 1716012000;
    const auto timeText = [&](qint64 offset) {
        return QDateTime::fromSecsSinceEpoch(start + offset, QTimeZone::utc()).toString(Qt::ISODate).toUtf8();
    };
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2">
 <Activities>
  <Activity Sport="Running">
   <Id>)" + timeText(0) + "</Id>\n");
    double distance = 0;
    for (int lapStart = 0; lapStart < pointCount; lapStart += LapLength) {
        const int lapEnd = std::min(pointCount, lapStart + LapLength);
        file.write("   <Lap StartTime=\"" + timeText(lapStart) + "\">\n    <TotalTimeSeconds>"
                   + QByteArray::number(lapEnd - lapStart) + "</TotalTimeSeconds>\n    <DistanceMeters>"
                   + QByteArray::number((lapEnd - lapStart) * 2.8) + "</DistanceMeters>\n    <Calories>31</Calories>\n"
                   + "    <Intensity>Active</Intensity>\n    <TriggerMethod>Distance</TriggerMethod>\n    <Track>\n");
        QByteArray points;
        for (int i = lapStart; i < lapEnd; ++i) {
            // A slow spiral, so that every step moves on.
            const double angle = i * 0.001;
            const double lat = 47.0 + 0.02 * std::sin(angle) + i * 0.0000002;
            const double lon = 8.0 + 0.03 * std::cos(angle);
            points += "     <Trackpoint>\n      <Time>" + timeText(i) + "</Time>\n      <Position>\n       <LatitudeDegrees>"
                      + QByteArray::number(lat, 'f', 7) + "</LatitudeDegrees>\n       <LongitudeDegrees>"
                      + QByteArray::number(lon, 'f', 7) + "</LongitudeDegrees>\n      </Position>\n      <AltitudeMeters>"
                      + QByteArray::number(400 + 20 * std::sin(i * 0.01), 'f', 1) + "</AltitudeMeters>\n      <DistanceMeters>"
                      + QByteArray::number(distance, 'f', 2) + "</DistanceMeters>\n      <HeartRateBpm>\n       <Value>"
                      + QByteArray::number(130 + i % 40) + "</Value>\n      </HeartRateBpm>\n      <Extensions>\n"
                      + "       <TPX xmlns=\"http://www.garmin.com/xmlschemas/ActivityExtension/v2\">\n        <Speed>"
                      + QByteArray::number(2.8 + (i % 7) * 0.05, 'f', 3) + "</Speed>\n        <RunCadence>"
                      + QByteArray::number(80 + i % 9) + "</RunCadence>\n       </TPX>\n      </Extensions>\n     </Trackpoint>\n";
            distance += 2.8;
        }
        file.write(points);
        file.write("    </Track>\n   </Lap>\n");
    }
    file.write("  </Activity>\n </Activities>\n</TrainingCenterDatabase>\n");
    return path;
}

// One file per size for the whole run, so that the reading and the references see the same bytes.
QString activityFile(int pointCount)
{
    static QTemporaryDir folder;
    static std::map<int, QString> files;
    auto &path = files[pointCount];
    if (path.isEmpty())
        path = generatedActivity(folder, pointCount);
    return path;
}

// Kibibytes of a line of /proc/self/status ("VmHWM:", "VmRSS:").
double statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toDouble();
    return 0;
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

void BM_TCXActivityRead(benchmark::State &state)
{
    const QString path = activityFile(int(state.range(0)));
    double peakGrowth = 0, peakWithBytes = 0;
    std::size_t points = 0;
    for (auto _ : state) {
        resetPeakMemory();
        const double start = statusKiB("VmRSS:");
        const QByteArray bytes = platform::FileData::read(path);
        const double before = statusKiB("VmRSS:");
        const auto result = MRGPXExchange::sharedInstance().unarchiveElementsFromTCXWithData(bytes);
        const double peak = statusKiB("VmHWM:");
        peakGrowth = std::max(peakGrowth, peak - before);
        peakWithBytes = std::max(peakWithBytes, peak - start);
        if (!result || result->workouts.isEmpty()) {
            state.SkipWithError("the activity did not read");
            return;
        }
        points = result->workouts[0]->count();
        benchmark::DoNotOptimize(result->workouts.constData());
        // A workout and its route hold each other until disposed, as their importer does when
        // it lets them go; else every run would keep its model and the next one start on
        // fresh memory.
        for (const auto &workout : result->workouts)
            workout->dispose();
        for (const auto &route : result->routes)
            route->dispose();
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
    state.counters["peakMB"] = peakGrowth / 1024;
    state.counters["peakWithBytesMB"] = peakWithBytes / 1024;
    state.counters["points"] = double(points);
}
BENCHMARK(BM_TCXActivityRead)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The wall time of an outside program on the file; skipped when it is not on PATH.
void runReference(benchmark::State &state, const QString &program, QStringList arguments)
{
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) {
        state.SkipWithError("not on PATH");
        return;
    }
    arguments.replaceInStrings(QStringLiteral("FILE"), activityFile(int(state.range(0))));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(executable, arguments);
        if (!process.waitForFinished(600000) || process.exitCode() != 0) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void BM_TCXReferenceXmllint(benchmark::State &state)
{
    runReference(state, QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("FILE")});
}
BENCHMARK(BM_TCXReferenceXmllint)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_TCXReferenceGPSBabel(benchmark::State &state)
{
    runReference(state, QStringLiteral("gpsbabel"),
                 {QStringLiteral("-i"), QStringLiteral("gtrnctr"), QStringLiteral("-f"), QStringLiteral("FILE"),
                  QStringLiteral("-o"), QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("/dev/null")});
}
BENCHMARK(BM_TCXReferenceGPSBabel)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace tcxreadingbench
