// The GPX importer on a recorded track of 10,000 and of 100,000 points (a GPX 1.1 file with
// elevation and time per point, about 8 MB at the larger size), read from the file's bytes into
// an import route, beside xmllint --noout of the same file, which only parses it. Counters: the
// median time of an import and of xmllint's run, their ratio, and the points of the course. An
// import of 100,000 points is to take at most 0.2 s.

#include "GPXDocumentImporter.h"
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

struct Recording
{
    QTemporaryDir folder;
    QString path;
};

// A walk northwards and back with a point every second, as a device records it.
const Recording &recording(int points)
{
    static std::map<int, Recording> made;
    Recording &recording = made[points];
    if (recording.path.isEmpty() && recording.folder.isValid()) {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\" creator=\"bench\">\n"
                          "<metadata><name>Recording</name><time>2020-05-01T08:00:00Z</time></metadata>\n"
                          "<trk><name>Walk</name><trkseg>\n";
        text.reserve(points * 96);
        for (int i = 0; i < points; ++i) {
            const double latitude = 46.9 + 0.00001 * double(i % 20000) * (i / 20000 % 2 ? -1 : 1);
            const double longitude = 7.4 + 0.000005 * double(i);
            const double elevation = 540 + 20 * std::sin(double(i) / 300);
            const int seconds = i % 60, minutes = i / 60 % 60, hours = 8 + i / 3600;
            text += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>2020-05-%4T%5:%6:%7Z</time></trkpt>\n")
                        .arg(latitude, 0, 'f', 7)
                        .arg(longitude, 0, 'f', 7)
                        .arg(elevation, 0, 'f', 1)
                        .arg(1 + hours / 24, 2, 10, QLatin1Char('0'))
                        .arg(hours % 24, 2, 10, QLatin1Char('0'))
                        .arg(minutes, 2, 10, QLatin1Char('0'))
                        .arg(seconds, 2, 10, QLatin1Char('0'))
                        .toUtf8();
        }
        text += "</trkseg></trk>\n</gpx>\n";
        const QString path = recording.folder.filePath(QStringLiteral("recording.gpx"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size())
            recording.path = path;
    }
    return recording;
}

bool runXmllint(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void BM_GPXImportRecording(benchmark::State &state)
{
    const int points = int(state.range(0));
    const Recording &input = recording(points);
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
