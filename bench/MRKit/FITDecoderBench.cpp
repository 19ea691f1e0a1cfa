// Decoding FIT activity files of 100,000 and 1,000,000 records (a recording at 1 Hz with
// position, altitude, heart rate, cadence, distance, speed and power, a lap every 1,000 records
// and a session), written by the tests' FIT encoder. Beside it, on the same file and in the same
// run, gpsbabel's reading of it (`gpsbabel -i garmin_fit ... -o unicsv`), when it is on PATH.
//
// Counters: "typedMsPer100k" the typed decode (integrity check included) per 100,000 records
// (goal: at most 20), "parseFileMsPer100k" `FITParseFile` from the file to the dictionary per
// 100,000 records (goal: at most 100), "gpsbabelMsPer100k" gpsbabel's run per 100,000 records,
// "peakRSSGrowthMiB" the growth of the peak resident set over `FITParseFile`, "MB" the file's
// size. Equal figures per 100,000 records for both sizes show that the time grows linearly.
//   build/bin/MRKitBench --benchmark_filter=FIT

#include "FITDecoder.h"
#include "FITParseFile.h"
#include "FITRecordList.h"
#include "FITTestEncoder.h"
#include "PlainComparison.h"
#include "ResidentSet.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

// A namespace of its own: the benchmark sources are compiled in batches.
namespace fitdecoderbench {

struct Activity
{
    QString path;
    QByteArray bytes;
};

const Activity &activity(int records)
{
    static QTemporaryDir folder;
    static std::map<int, Activity> made;
    Activity &activity = made[records];
    if (!activity.bytes.isEmpty())
        return activity;
    using E = FITTestEncoder;
    const quint32 start = E::fitTime(QDateTime(QDate(2024, 5, 18), QTime(6, 0), QTimeZone::utc()));
    E e;
    e.define(0, 0, {{0, E::Enum}, {1, E::UInt16}, {2, E::UInt16}, {3, E::UInt32z}, {4, E::UInt32}});
    e.write(0, {4, 1, 3121, 3999999999.0, double(start)});
    e.define(1, 20,
             {{253, E::UInt32}, {0, E::SInt32}, {1, E::SInt32}, {2, E::UInt16}, {3, E::UInt8}, {4, E::UInt8},
              {5, E::UInt32}, {6, E::UInt16}, {7, E::UInt16}});
    e.define(2, 19, {{253, E::UInt32}, {2, E::UInt32}, {7, E::UInt32}, {9, E::UInt32}, {13, E::UInt16}, {15, E::UInt8}});
    double distance = 0;
    for (int i = 0; i < records; ++i) {
        // A slow spiral, so that every step moves on.
        const double angle = i * 0.001;
        const double lat = 47.0 + 0.02 * std::sin(angle) + i * 0.0000002;
        const double lon = 8.0 + 0.03 * std::cos(angle);
        e.write(1, {double(start + quint32(i)), double(E::semicircles(lat)), double(E::semicircles(lon)),
                    std::round((400 + 20 * std::sin(i * 0.01) + 500) * 5), double(130 + i % 40), double(80 + i % 9),
                    std::round(distance * 100), double(2800 + (i % 7) * 50), double(200 + i % 60)});
        distance += 2.8;
        if (i % 1000 == 999)
            e.write(2, {double(start + quint32(i)), double(start + quint32(i) - 999), 1000000, 280000, 2800, 140});
    }
    e.define(3, 18, {{253, E::UInt32}, {2, E::UInt32}, {5, E::Enum}, {7, E::UInt32}, {26, E::UInt16}});
    e.write(3, {double(start + quint32(records)), double(start), 1, records * 1000.0, double(records / 1000)});
    activity.bytes = e.file();
    activity.path = folder.filePath(QStringLiteral("activity-%1.fit").arg(records));
    QFile file(activity.path);
    if (!file.open(QIODevice::WriteOnly) || file.write(activity.bytes) != activity.bytes.size())
        activity.bytes.clear();
    return activity;
}

void BM_FITDecoder(benchmark::State &state)
{
    const int records = int(state.range(0));
    const Activity &input = activity(records);
    if (input.bytes.isEmpty()) {
        state.SkipWithError("the activity could not be written");
        return;
    }
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    std::vector<double> typedTimes;
    std::vector<double> parseTimes;
    std::vector<double> gpsbabelTimes;
    double peakMiB = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            const auto result = FITDecoder::decode(input.bytes);
            typedTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (result.status != FITDecoder::Result::Status::Complete || result.activity.records.size() != size_t(records)) {
                state.SkipWithError("the typed decode failed");
                return;
            }
        }
        const bool canReset = residentset::resetPeakResidentSet();
        const long before = residentset::statusKiB("VmRSS");
        start = std::chrono::steady_clock::now();
        {
            const auto dictionary = FITParseFile(input.path.toUtf8().constData());
            parseTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (canReset)
                peakMiB = std::max(peakMiB, double(residentset::statusKiB("VmHWM") - before) / 1024);
            if (!dictionary || dictionary->value(QStringLiteral("trackPoints")).value<FITRecordList>().size() != records) {
                state.SkipWithError("FITParseFile failed");
                return;
            }
        }
        if (!gpsbabel.isEmpty()) {
            state.PauseTiming();
            QProcess process;
            start = std::chrono::steady_clock::now();
            process.start(gpsbabel, {QStringLiteral("-i"), QStringLiteral("garmin_fit"), QStringLiteral("-f"), input.path,
                                     QStringLiteral("-o"), QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("/dev/null")});
            if (process.waitForFinished(600000) && process.exitCode() == 0)
                gpsbabelTimes.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            state.ResumeTiming();
        }
    }
    const double per100k = 100000.0 / records;
    state.counters["typedMsPer100k"] = plaincomparison::median(typedTimes) * 1000 * per100k;
    state.counters["parseFileMsPer100k"] = plaincomparison::median(parseTimes) * 1000 * per100k;
    state.counters["gpsbabelMsPer100k"] = plaincomparison::median(gpsbabelTimes) * 1000 * per100k;
    state.counters["peakRSSGrowthMiB"] = peakMiB;
    state.counters["MB"] = input.bytes.size() / 1e6;
}

} // namespace fitdecoderbench

BENCHMARK(fitdecoderbench::BM_FITDecoder)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
