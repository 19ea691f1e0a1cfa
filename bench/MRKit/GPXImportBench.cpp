// The GPX importer on a recorded track of 10,000 and of 100,000 points (a GPX 1.1 file with
// elevation and time per point, about 8 MB at the larger size), read from the file's bytes into
// an import route, beside xmllint --noout of the same file, which only parses it. Counters: the
// median time of an import and of xmllint's run, their ratio, and the points of the course. An
// import of 100,000 points is to take at most 0.2 s.

#include "GPXDocumentImporter.h"
#include "GPXRecording.h"
#include "PlainComparison.h"

#include "Platform/Foundation/FileData.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

namespace {

bool runXmllint(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void BM_GPXImportRecording(benchmark::State &state)
{
    const int points = int(state.range(0));
    const gpxrecording::Recording &input = gpxrecording::recording(points);
    if (input.path.isEmpty()) {
        state.SkipWithError("the recording could not be written");
        return;
    }
    const auto importer = GPXDocumentImporter::sharedDocumentImporter();
    std::vector<double> importTimes;
    std::vector<double> xmllintTimes;
    qsizetype coursePoints = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const QByteArray data = platform::FileData::read(input.path);
        importer->parseRoutesFromData(data, QStringLiteral("recording.gpx"), platform::Date(0),
                                      [&](const TNImportRouteList &routes, const platform::Error &) {
                                          coursePoints = routes.isEmpty() || !routes.first()->courseLocations()
                                                             ? 0
                                                             : routes.first()->courseLocations()->size();
                                      });
        importTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        if (!runXmllint(input.path)) {
            state.SkipWithError("xmllint failed");
            return;
        }
        xmllintTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.ResumeTiming();
    }
    const double import = plaincomparison::median(importTimes);
    const double xmllint = plaincomparison::median(xmllintTimes);
    state.counters["importMs"] = import * 1000;
    state.counters["xmllintMs"] = xmllint * 1000;
    state.counters["ratio"] = xmllint > 0 ? import / xmllint : 0;
    state.counters["points"] = double(coursePoints);
}

} // namespace

BENCHMARK(BM_GPXImportRecording)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
