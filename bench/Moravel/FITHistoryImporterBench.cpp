// The FIT history importer's two passes over FIT activities of 100,000 and 1,000,000 records (a
// recording at 1 Hz with position, altitude, heart rate, distance and speed, a lap every 1,000
// records and one session), written by the tests' FIT encoder: what File ▸ Import does with a
// FIT file before the import window lists its workout. Beside it, on the same file and in the
// same run, `FITParseFile` alone (the dictionary decode) and gpsbabel's reading of the file
// (`gpsbabel -i garmin_fit -f FILE -o unicsv -F /dev/null`, when it is on PATH).
//
// Counters: "medianMs" both passes (list, then the session's content into one workout with its
// laps and its route), "plainMs" `FITParseFile` alone, "ratio" the two; "gpsbabelMs" gpsbabel's
// run and "gpsbabelRatio" gpsbabel's time over the importer's (how many times faster the
// importer is); "floorMs" the least any import into the diary's model does, `FITParseFile` and
// then one workout point object per record with its position, time, distance, speed and heart
// rate, and "floorGpsbabelRatio" gpsbabel's time over that floor (the most that the importer
// could reach with these objects); "msPer100k" both passes per 100,000 records;
// "peakRSSGrowthMiB" the growth of the peak resident set over both passes and "MB" the file's
// size. Equal figures per 100,000 records for both sizes show that the time grows linearly.
//   build/bin/MoravelBench --benchmark_filter=FITHistoryImporter
// BM_FITFileIntoTheDiary takes the same files the whole way File ▸ Import takes them, through the
// workout import window into a diary entry (see there).
//   build/bin/MoravelBench --benchmark_filter=FITFileIntoTheDiary

#include "../../tests/Moravel/Workouts/ActivityStoreTestSupport.h"

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "Diary/DiaryWindowController.h"
#include "Document/MyDocument.h"
#include "FITHistoryImporter.h"
#include "FITDecoder.h"
#include "FITParseFile.h"
#include "FITRecordList.h"
#include "FITTestEncoder.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "PlainComparison.h"
#include "ResidentSet.h"
#include "WorkoutCourseImportController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <unistd.h>

// A namespace of its own: the benchmark sources are compiled in batches.
namespace fithistoryimporterbench {

QString activityPath(int records)
{
    static QTemporaryDir folder;
    static std::map<int, QString> made;
    if (made.count(records))
        return made[records];
    using E = FITTestEncoder;
    const quint32 start = E::fitTime(QDateTime(QDate(2024, 5, 18), QTime(6, 0), QTimeZone::utc()));
    E e;
    e.define(0, 0, {{0, E::Enum}, {1, E::UInt16}});
    e.write(0, {4, 1});
    e.define(1, 20, {{253, E::UInt32}, {0, E::SInt32}, {1, E::SInt32}, {2, E::UInt16}, {3, E::UInt8}, {5, E::UInt32},
                     {6, E::UInt16}});
    e.define(2, 19, {{2, E::UInt32}, {7, E::UInt32}, {8, E::UInt32}, {9, E::UInt32}});
    for (int i = 0; i < records; ++i) {
        const double angle = i * 0.001;
        const double lat = 47.0 + 0.02 * std::sin(angle) + i * 0.0000002;
        const double lon = 8.0 + 0.03 * std::cos(angle);
        e.write(1, {double(start + quint32(i)), double(E::semicircles(lat)), double(E::semicircles(lon)),
                    std::round((400 + 20 * std::sin(i * 0.01) + 500) * 5), double(130 + i % 40), i * 280.0, 2800});
        if (i % 1000 == 999)
            e.write(2, {double(start + quint32(i) - 999), 999000, 999000, 279720});
    }
    e.define(3, 18, {{2, E::UInt32}, {5, E::Enum}, {7, E::UInt32}, {8, E::UInt32}});
    e.write(3, {double(start), 1, (records - 1) * 1000.0, (records - 1) * 1000.0});
    const QString path = folder.filePath(QStringLiteral("activity-%1.fit").arg(records));
    QFile file(path);
    const QByteArray bytes = e.file();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    made[records] = path;
    return path;
}

void BM_FITHistoryImporter(benchmark::State &state)
{
    const int records = int(state.range(0));
    const QString path = activityPath(records);
    if (path.isEmpty()) {
        state.SkipWithError("the activity could not be written");
        return;
    }
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    std::vector<double> times;
    std::vector<double> plainTimes;
    std::vector<double> gpsbabelTimes;
    std::vector<double> floorTimes;
    double peakMiB = 0;
    for (auto _ : state) {
        const bool canReset = residentset::resetPeakResidentSet();
        const long before = residentset::statusKiB("VmRSS");
        auto start = std::chrono::steady_clock::now();
        {
            auto importer = std::make_shared<FITHistoryImporter>(nullptr, path);
            importer->loadList();
            const auto items = importer->scheduledItems();
            const auto result = items.size() == 1 ? importer->loadContentItem(items.first()) : std::nullopt;
            times.push_back(plaincomparison::secondsSince(start));
            if (canReset)
                peakMiB = std::max(peakMiB, double(residentset::statusKiB("VmHWM") - before) / 1024);
            if (!result || result->workouts.size() != 1 || result->workouts.first()->laps().size() != records / 1000) {
                state.SkipWithError("the importer did not give the workout with its laps");
                return;
            }
            importer->dispose();
        }
        start = std::chrono::steady_clock::now();
        {
            const auto dictionary = FITParseFile(path.toUtf8().constData());
            plainTimes.push_back(plaincomparison::secondsSince(start));
            if (!dictionary) {
                state.SkipWithError("FITParseFile failed");
                return;
            }
        }
        start = std::chrono::steady_clock::now();
        {
            const auto dictionary = FITParseFile(path.toUtf8().constData());
            const FITRecordList records = dictionary ? dictionary->value(QStringLiteral("trackPoints")).value<FITRecordList>()
                                                     : FITRecordList();
            MRTrack::TrackPoints points;
            points.reserve(records.size());
            for (const FITRecordMesg &record : records) {
                GeoPoint position = HVZeroGeoPoint;
                position.lat = double(record.positionLat.value_or(0)) * FITDecoder::DegreesPerSemicircle;
                position.lon = double(record.positionLong.value_or(0)) * FITDecoder::DegreesPerSemicircle;
                position.alt = record.altitude.value_or(0);
                position.time = double(record.timestamp.value_or(0)) - FITDecoder::FITTimeOffsetToReferenceDate;
                position.distance = record.distance.value_or(0);
                position.speed = record.speed.value_or(0);
                auto point = MRWorkoutPoint::workoutPointWithGeoPoint(position);
                point->setHeartRate(record.heartRate.value_or(0));
                points.append(std::move(point));
            }
            floorTimes.push_back(plaincomparison::secondsSince(start));
            if (points.size() != records.size()) {
                state.SkipWithError("the floor did not make a point per record");
                return;
            }
        }
        if (!gpsbabel.isEmpty()) {
            QProcess process;
            start = std::chrono::steady_clock::now();
            process.start(gpsbabel, {QStringLiteral("-i"), QStringLiteral("garmin_fit"), QStringLiteral("-f"), path,
                                     QStringLiteral("-o"), QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("/dev/null")});
            if (process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
                gpsbabelTimes.push_back(plaincomparison::secondsSince(start));
        }
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["msPer100k"] = plaincomparison::median(times) * 1000 * 100000.0 / records;
    if (!gpsbabelTimes.empty()) {
        state.counters["gpsbabelMs"] = plaincomparison::median(gpsbabelTimes) * 1000;
        state.counters["gpsbabelRatio"] = plaincomparison::median(gpsbabelTimes) / plaincomparison::median(times);
        state.counters["floorGpsbabelRatio"] = plaincomparison::median(gpsbabelTimes) / plaincomparison::median(floorTimes);
    }
    state.counters["floorMs"] = plaincomparison::median(floorTimes) * 1000;
    state.counters["peakRSSGrowthMiB"] = peakMiB;
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

// gpsbabel's reading of the file (`gpsbabel -i garmin_fit -f FILE -o unicsv -F /dev/null`); nothing
// when it is not on PATH or fails.
std::optional<double> gpsbabelSeconds(const QString &path)
{
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    if (gpsbabel.isEmpty())
        return std::nullopt;
    QProcess process;
    const auto start = std::chrono::steady_clock::now();
    process.start(gpsbabel, {QStringLiteral("-i"), QStringLiteral("garmin_fit"), QStringLiteral("-f"), path,
                             QStringLiteral("-o"), QStringLiteral("unicsv"), QStringLiteral("-F"), QStringLiteral("/dev/null")});
    if (process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return plaincomparison::secondsSince(start);
    return std::nullopt;
}

// File ▸ Import of the FIT file as the application takes it: the workout import window reads
// the file on the background queue (list, then content), takes the importer's reports on the
// main thread (each item's workout, route and target diary), and its lone item becomes a diary
// entry of a real activity store (`addDiaryEntriesForRouteItems`, what the Import button does
// before it saves the store). Counters as above: "medianMs" the whole path, "listedMs" up to the
// window's finished list, "gpsbabelMs", "gpsbabelRatio" (gpsbabel ÷ the whole path),
// "peakRSSGrowthMiB" over the whole path (the most of any import: the first, which also pays
// what the process sets up once), "peakRSSGrowthMedianMiB" the median import's, "MB" the file.
void BM_FITFileIntoTheDiary(benchmark::State &state)
{
    const int records = int(state.range(0));
    const QString path = activityPath(records);
    if (path.isEmpty()) {
        state.SkipWithError("the activity could not be written");
        return;
    }
    platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
    std::vector<double> times, listedTimes, gpsbabelTimes;
    double peakMiB = 0;
    std::vector<double> peaks;
    for (auto _ : state) {
        QTemporaryDir dir;
        const auto context = activitytest::openActivityStore(dir.filePath(QStringLiteral("ActivityStore.sqlite")));
        if (!context) {
            state.SkipWithError("the activity store could not be opened");
            return;
        }
        const auto store = ActivityStoreController::activityStoreControllerWithManagedObjectContext(context);
        const auto diaryWindow = std::make_shared<DiaryWindowController>();
        diaryWindow->setStoreController(store);
        DiaryWindowController::setSharedInstance(diaryWindow);
        auto document = MyDocument::create();
        auto window = std::make_shared<WorkoutCourseImportController>(document.get());
        window->loadedWindow();
        window->setImportType(WorkoutCourseImportController::FileImportType);
        QCoreApplication::processEvents();

        const bool canReset = residentset::resetPeakResidentSet();
        const long before = residentset::statusKiB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        platform::Error error;
        bool complete = window->updateDataSourceWithFile(path, &error);
        const auto listed = [&] {
            const auto items = window->routeItems();
            return !window->importScheduled() && items.size() == 1 && items.first()->workout();
        };
        // The main thread sleeps until events come, as the application's loop does: the timed
        // processEvents drops the wait flag and would spin, taking the processor from the
        // importer's thread. The ticker only bounds a wait that nothing would end.
        QTimer ticker;
        ticker.start(100);
        QDeadlineTimer deadline(600000);
        while (complete && !listed() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        ticker.stop();
        listedTimes.push_back(plaincomparison::secondsSince(start));
        complete = complete && listed() && !window->checkedRouteItems().isEmpty();
        std::optional<QList<std::shared_ptr<ASActivity>>> entries;
        if (complete)
            entries = window->addDiaryEntriesForRouteItems(window->checkedRouteItems(), &error);
        times.push_back(plaincomparison::secondsSince(start));
        if (canReset) {
            const double peak = double(residentset::statusKiB("VmHWM") - before) / 1024;
            peakMiB = std::max(peakMiB, peak);
            peaks.push_back(peak);
        }
        complete = complete && entries && entries->size() == 1 && entries->first()->workout()
                   && entries->first()->workout()->laps().size() == records / 1000;

        window->close();
        window->dispose();
        window.reset();
        document->dispose();
        document.reset();
        DiaryWindowController::setSharedInstance(nullptr);
        diaryWindow->close();
        QCoreApplication::processEvents();
        if (!complete) {
            state.SkipWithError("the window did not enter the workout with its laps into the diary");
            return;
        }
        if (const auto seconds = gpsbabelSeconds(path))
            gpsbabelTimes.push_back(*seconds);
    }
    state.counters["medianMs"] = plaincomparison::median(times) * 1000;
    state.counters["listedMs"] = plaincomparison::median(listedTimes) * 1000;
    state.counters["msPer100k"] = plaincomparison::median(times) * 1000 * 100000.0 / records;
    if (!gpsbabelTimes.empty()) {
        state.counters["gpsbabelMs"] = plaincomparison::median(gpsbabelTimes) * 1000;
        state.counters["gpsbabelRatio"] = plaincomparison::median(gpsbabelTimes) / plaincomparison::median(times);
    }
    state.counters["peakRSSGrowthMiB"] = peakMiB;
    if (!peaks.empty())
        state.counters["peakRSSGrowthMedianMiB"] = plaincomparison::median(peaks);
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

} // namespace fithistoryimporterbench

BENCHMARK(fithistoryimporterbench::BM_FITHistoryImporter)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(fithistoryimporterbench::BM_FITFileIntoTheDiary)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
