// The activity store with many diary entries, each against a plain SQLite reference in the same
// run:
//
// - Import: workouts of 3,600 recorded points (an hour at one point a second) become diary
//   entries of one diary (each filed into its week), with a save after every 100, as a diary
//   import does. Reference: the same workouts archived into blobs of a plain table, a
//   transaction per 100. Reported: time, its ratio to the reference ("ratio", goal <= 2), and the
//   growth of the resident set ("peakMB"; goal: at 1,000 workouts at most 1.3 times that at 500,
//   that is memory does not grow with the number of entries imported).
// - Week: a store of 1k or 10k entries is opened and one week with its entries' summaries is
//   read, as the diary window does on opening (goal < 50 ms and the same at both sizes, with no
//   workout decoded: "decoded" must stay 0).
// - List: the 10k entries by date with their distances, against a plain SELECT of the same
//   columns (goal: within 5 times).
//
// Each benchmark reports medians over its iterations; run with --benchmark_repetitions for more.

#include "ASActivity.h"
#include "ASHistoryPeriod.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "ActivityStoreModel.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "ResidentSet.h"
#include "WorkoutToDataTransformer.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"
#include "Platform/Store/SortDescriptor.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ActivityStoreBench {

constexpr int PointsPerWorkout = 3600;
constexpr int SaveEvery = 100;
// 2021-01-04, a Monday, in seconds since 2001-01-01.
constexpr double FirstDay = 631411200.0;

std::atomic<long> decodedWorkouts{0};
std::atomic<long> encodedWorkouts{0};

// The store's transformer, counting the workouts it decodes and encodes.
class CountingWorkoutTransformer : public WorkoutToDataTransformer
{
public:
    QVariant transformedValue(const QVariant &value) const override
    {
        ++encodedWorkouts;
        return WorkoutToDataTransformer::transformedValue(value);
    }
    QVariant reverseTransformedValue(const QVariant &value) const override
    {
        ++decodedWorkouts;
        return WorkoutToDataTransformer::reverseTransformedValue(value);
    }
};

void installCountingTransformer()
{
    static const bool installed = [] {
        ActivityStoreModel::registerValueTransformers();
        platform::ValueTransformer::setValueTransformer(std::make_shared<CountingWorkoutTransformer>(),
                                                        WorkoutToDataTransformer::Name);
        return true;
    }();
    (void)installed;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Workout n: `points` samples a second apart going north from 46.9° N, 7.4° E at 3 m/s with a
// heart rate, starting on day n at 07:00 (entries spread over the weeks one a day).
std::shared_ptr<MRWorkout> workout(int n, int points = PointsPerWorkout)
{
    MRTrack::TrackPoints samples;
    samples.reserve(points);
    const double start = FirstDay + 86400.0 * n + 7 * 3600;
    for (int i = 0; i < points; ++i) {
        GeoPoint position = HVZeroGeoPoint;
        position.lon = 7.4 + 0.00001 * (n % 50);
        position.lat = 46.9 + i * 3.0 / 111195.0;
        position.alt = 500 + 20 * std::sin(i / 300.0);
        auto point = MRWorkoutPoint::workoutPointWithGeoPoint(position);
        point->setTime(start + i);
        point->setHeartRate(120 + (i % 40));
        samples.append(point);
    }
    auto made = MRWorkout::workoutWithWorkoutPoints(samples);
    made->setName(QStringLiteral("Workout %1").arg(n));
    return made;
}

platform::PersistentStoreCoordinatorPtr openCoordinator(const QString &path)
{
    auto coordinator = platform::PersistentStoreCoordinator::create(ActivityStoreModel::managedObjectModel());
    coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path), {},
                                            nullptr);
    return coordinator;
}

struct Opened
{
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<ActivityStoreController> controller;
};

Opened open(const QString &path)
{
    auto context = platform::ManagedObjectContext::create();
    context->setPersistentStoreCoordinator(openCoordinator(path));
    return {context, ActivityStoreController::activityStoreControllerWithManagedObjectContext(context)};
}

// Imports `count` workouts (made by `make`) as entries of the store's one diary, saving after
// every 100. Saved entries are turned back into faults, as an importer that keeps going does, so
// that the recordings written are let go of.
void importEntries(const QString &path, int count, const std::function<std::shared_ptr<MRWorkout>(int)> &make)
{
    auto [context, controller] = open(path);
    const auto athlete = controller->activeAthlete();
    const auto diary = controller->allDiariesForAthlete(athlete).value(0);
    QList<std::shared_ptr<ASActivity>> unsaved;
    for (int n = 0; n < count; ++n) {
        const auto recorded = make(n);
        auto entry = controller->addActivityToDiary(diary, recorded->date());
        entry->setWorkout(recorded);
        unsaved << entry;
        if ((n + 1) % SaveEvery == 0 || n + 1 == count) {
            controller->saveStore();
            for (const auto &saved : std::as_const(unsaved)) {
                if (const auto stored = platform::objectFromVariant<platform::ManagedObject>(saved->valueForKey("storedWorkout")))
                    context->refreshObject(stored, false);
            }
            unsaved.clear();
        }
    }
}

// The reference: the same archives as blobs of a plain table, a transaction per 100.
void importBlobs(const QString &path, int count)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE workouts (id INTEGER PRIMARY KEY, date REAL, data BLOB)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO workouts (date, data) VALUES (?, ?)", -1, &insert, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int n = 0; n < count; ++n) {
        const auto recorded = workout(n);
        const QByteArray data = recorded->encode();
        sqlite3_bind_double(insert, 1, recorded->date().timeIntervalSinceReferenceDate());
        sqlite3_bind_blob(insert, 2, data.constData(), int(data.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        if ((n + 1) % SaveEvery == 0 || n + 1 == count) {
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            if (n + 1 < count)
                sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

void ActivityStoreImport(benchmark::State &state)
{
    installCountingTransformer();
    const int count = int(state.range(0));
    std::vector<double> ours, reference, peaks, referencePeaks;
    encodedWorkouts = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        residentset::resetPeakResidentSet();
        long before = residentset::statusKiB("VmRSS");
        QElapsedTimer timer;
        timer.start();
        importEntries(folder.filePath("ActivityStore.sqlite"), count, [](int n) { return workout(n); });
        ours.push_back(timer.nsecsElapsed() / 1e6);
        peaks.push_back((residentset::statusKiB("VmHWM") - before) / 1024.0);

        residentset::resetPeakResidentSet();
        before = residentset::statusKiB("VmRSS");
        timer.restart();
        importBlobs(folder.filePath("Reference.sqlite"), count);
        reference.push_back(timer.nsecsElapsed() / 1e6);
        referencePeaks.push_back((residentset::statusKiB("VmHWM") - before) / 1024.0);
    }
    state.counters["ms"] = median(ours);
    state.counters["reference_ms"] = median(reference);
    state.counters["ratio"] = median(ours) / median(reference);
    state.counters["peakMB"] = median(peaks);
    state.counters["reference_peakMB"] = median(referencePeaks);
    // Each workout is archived once: the store writes what the importer handed it.
    state.counters["encoded_per_workout"] = double(encodedWorkouts.load()) / double(count * state.iterations());
    std::printf("import of %d workouts: %.0f ms (reference %.0f ms, ratio %.2f), peak +%.1f MB (reference +%.1f MB)\n",
                count, median(ours), median(reference), median(ours) / median(reference), median(peaks),
                median(referencePeaks));
}
BENCHMARK(ActivityStoreImport)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

// A store of `count` entries, one a day, each with a short recording (the week benchmarks only
// show that the recordings are not read); made once per size.
const QString &storeOfEntries(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    static std::map<int, QString> paths;
    if (!paths.count(count)) {
        auto folder = std::make_unique<QTemporaryDir>();
        const QString path = folder->filePath("ActivityStore.sqlite");
        importEntries(path, count, [](int n) { return workout(n, 120); });
        folders[count] = std::move(folder);
        paths[count] = path;
    }
    return paths[count];
}

void ActivityStoreWeek(benchmark::State &state)
{
    installCountingTransformer();
    const int count = int(state.range(0));
    const QString path = storeOfEntries(count);
    std::vector<double> times;
    long entries = 0;
    decodedWorkouts = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto [context, controller] = open(path);
        const auto diary = controller->allDiariesForAthlete(controller->activeAthlete()).value(0);
        // The week of the middle of the store.
        const platform::Date day(FirstDay + 86400.0 * (count / 2) + 12 * 3600);
        const auto week = controller->historyPeriodForDiary(diary, ASHistoryPeriod::WeekPeriodType, day);
        double sum = 0;
        entries = 0;
        for (const auto &member : week ? week->activities() : platform::ObjectList()) {
            const auto entry = std::dynamic_pointer_cast<ASActivity>(member);
            sum += entry->distance().toDouble() + entry->duration().toDouble() + entry->avgSpeed().toDouble()
                   + entry->valueForKey("avgHeartRate").toDouble() + entry->calculatedCalories().toDouble();
            benchmark::DoNotOptimize(entry->title());
            ++entries;
        }
        benchmark::DoNotOptimize(sum);
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    state.counters["median_ms"] = median(times);
    state.counters["entries"] = double(entries);
    state.counters["decoded"] = double(decodedWorkouts.load());
    std::printf("open %d entries and fetch a week: %.2f ms median, %ld entries, %ld workouts decoded\n", count,
                median(times), entries, decodedWorkouts.load());
}
BENCHMARK(ActivityStoreWeek)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(20);

void ActivityStoreList(benchmark::State &state)
{
    installCountingTransformer();
    const QString path = storeOfEntries(10000);
    auto [context, controller] = open(path);
    std::vector<double> ours, reference, fetchTimes;
    for (auto _ : state) {
        context->reset();
        QElapsedTimer timer;
        timer.start();
        platform::FetchRequest request(QStringLiteral("ASActivity"));
        request.sortDescriptors = {platform::SortDescriptor(QStringLiteral("date"), true)};
        double sum = 0;
        const QVariantList rows = context->executeFetchRequest(request);
        fetchTimes.push_back(timer.nsecsElapsed() / 1e6);
        for (const QVariant &row : rows) {
            const auto entry = platform::objectFromVariant<ASActivity>(row);
            sum += entry->date().timeIntervalSinceReferenceDate() + entry->distance().toDouble();
        }
        benchmark::DoNotOptimize(sum);
        ours.push_back(timer.nsecsElapsed() / 1e6);

        timer.restart();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT date, distance FROM ASWorkoutSummary WHERE belongsToSportDiary IS NOT NULL "
                           "ORDER BY date",
                           -1, &select, nullptr);
        double plain = 0;
        while (sqlite3_step(select) == SQLITE_ROW)
            plain += sqlite3_column_double(select, 0) + sqlite3_column_double(select, 1);
        sqlite3_finalize(select);
        sqlite3_close(db);
        benchmark::DoNotOptimize(plain);
        reference.push_back(timer.nsecsElapsed() / 1e6);
    }
    state.counters["ms"] = median(ours);
    state.counters["reference_ms"] = median(reference);
    state.counters["ratio"] = median(ours) / median(reference);
    std::printf("list 10k entries by date: %.1f ms, of which the fetch %.1f ms (plain SELECT %.1f ms, ratio %.2f)\n",
                median(ours), median(fetchTimes), median(reference), median(ours) / median(reference));
}
BENCHMARK(ActivityStoreList)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace ActivityStoreBench
