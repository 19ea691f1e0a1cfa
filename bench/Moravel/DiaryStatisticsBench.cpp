// The diary's figures over a real activity store of 300 workouts a year, for one and for ten
// years, the newest today. Targets: the figures of one year (its entries gathered, then count,
// distance, ascent, speed, heart rates and fitness read) ≤ 50 ms; the weeks view's statistics
// grid (the last 4 and 10 weeks and the whole diary, with the best performance of each) ≤ 50 ms.
//
// Each beside plain SQLite in the same run: the same aggregates as SQL over the same store file.

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "ASTemporaryHistoryPeriod.h"
#include "ActivityStoreController.h"
#include "ActivityStoreModel.h"
#include "Diary/DiaryWindowController.h"
#include "HVLabelGridView.h"

#include "PlainComparison.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>

namespace DiaryStatisticsBench {

using Clock = std::chrono::steady_clock;
constexpr int WorkoutsPerYear = 300;
// A year of 365 days in seconds, without leap days; the spacing of the entries and the queried
// range both use it, which keeps them in step.
constexpr double Year = 365.0 * 86400;

// A store of the years' entries in one diary, saved, opened again as the application opens it,
// with a diary window over it.
struct Diary
{
    explicit Diary(int years)
    {
        path = folder.filePath(QStringLiteral("ActivityStore.sqlite"));
        now = platform::Date::now();
        {
            // The writing context and its store controller live only in this block, so the figures
            // are later read through a fresh context over the saved file and not from the objects
            // just made.
            auto made = open(path);
            auto store = ActivityStoreController::activityStoreControllerWithManagedObjectContext(made);
            const auto diary = store->activeSportDiary();
            diary->setKind(3);
            const int count = years * WorkoutsPerYear;
            for (int index = 0; index < count; ++index) {
                // Entry 0 lies an hour before now and each further one 105120 seconds earlier.
                // Entry 299 is 31434480 seconds back, inside a year of 31536000, and entry 300 is
                // an hour outside it, so the last year holds exactly 300 entries.
                const auto entry = store->addActivityToDiary(diary, now.addingTimeInterval(-index * Year / WorkoutsPerYear - 3600));
                entry->setValueForKey(5000.0 + (index % 13) * 1000, QStringLiteral("distance"));
                entry->setValueForKey(1800.0 + (index % 7) * 300, QStringLiteral("duration"));
                entry->setValueForKey(50.0 + index % 90, QStringLiteral("ascent"));
                // The averages run from 130 to 159, so every entry passes the plain query's limit
                // of 120 and none is skipped there.
                entry->setValueForKey(130.0 + index % 30, QStringLiteral("avgHeartRate"));
                entry->setValueForKey(160.0 + index % 25, QStringLiteral("maxHeartRate"));
                entry->setValueForKey(40.0 + index % 17, QStringLiteral("fitness"));
            }
            // The entries must be in the file before the block ends, since both the second context
            // and the plain SQLite connection read them from there.
            store->saveStore();
        }
        context = open(path);
        store = ActivityStoreController::activityStoreControllerWithManagedObjectContext(context);
        store->setActiveSportDiary(store->activeSportDiary());
        window = std::make_shared<DiaryWindowController>();
        window->setStoreController(store);
        // Taken from the reopened store, which must therefore be set by now; the SQL reference
        // uses it to pick out this diary's rows.
        diaryKey = sqliteDiaryKey();
    }

    static platform::ManagedObjectContextPtr open(const QString &at)
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(ActivityStoreModel::managedObjectModel());
        coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(at), {},
                                                nullptr);
        auto made = platform::ManagedObjectContext::create();
        made->setPersistentStoreCoordinator(coordinator);
        return made;
    }

    // The diary's primary key, as the belongsToSportDiary column refers to it, or 0 if there is no
    // active diary or it has no object ID.
    qint64 sqliteDiaryKey() const
    {
        const auto diary = store->activeSportDiary();
        return diary && diary->objectID() ? diary->objectID()->primaryKey() : 0;
    }

    // The first member is destroyed last, so the directory outlives the context, the store
    // controller and the window that work on its file.
    QTemporaryDir folder;
    QString path;
    platform::Date now;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<ActivityStoreController> store;
    std::shared_ptr<DiaryWindowController> window;
    qint64 diaryKey = 0;
};

// The same figures by SQL over the store file.
struct Plain
{
    // Opens its own read-only connection to the store file and prepares both statements once, so
    // the timed runs bind and step but do not parse SQL.
    explicit Plain(const Diary &diary)
        : diaryKey(diary.diaryKey)
    {
        sqlite3_open_v2(diary.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(db,
                           "SELECT COUNT(*), SUM(distance), SUM(ascent), SUM(duration), AVG(avgHeartRate), "
                           "MAX(maxHeartRate), AVG(fitness) FROM ASWorkoutSummary "
                           "WHERE belongsToSportDiary = ?1 AND date BETWEEN ?2 AND ?3",
                           -1, &aggregates, nullptr);
        // The best performance is the entry of highest fitness, the newer one on a tie. It takes
        // the same three parameters as the aggregates, so run() serves both statements.
        sqlite3_prepare_v2(db,
                           "SELECT date, distance, duration, avgHeartRate, maxHeartRate, fitness FROM ASWorkoutSummary "
                           "WHERE belongsToSportDiary = ?1 AND date BETWEEN ?2 AND ?3 AND avgHeartRate >= 120 "
                           "ORDER BY fitness DESC, date DESC LIMIT 1",
                           -1, &best, nullptr);
    }
    ~Plain()
    {
        // Statements have to be finalized first, as sqlite3_close refuses to close a connection
        // that still has some.
        sqlite3_finalize(aggregates);
        sqlite3_finalize(best);
        sqlite3_close(db);
    }

    // Runs one statement over a range of dates, both ends included, in seconds since the reference
    // date. The sum of all columns has no meaning of its own: it forces every value to be read and
    // gives the caller something to keep. A NULL column, such as SUM over no rows, adds 0.
    double run(sqlite3_stmt *statement, double from, double to) const
    {
        sqlite3_bind_int64(statement, 1, diaryKey);
        sqlite3_bind_double(statement, 2, from);
        sqlite3_bind_double(statement, 3, to);
        double sum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                sum += sqlite3_column_double(statement, column);
        // A stepped statement must be reset before it can take new bindings, and both statements
        // are used again and again.
        sqlite3_reset(statement);
        return sum;
    }

    sqlite3 *db = nullptr;
    sqlite3_stmt *aggregates = nullptr;
    sqlite3_stmt *best = nullptr;
    qint64 diaryKey;
};

// Builds the diary for a number of years on first request and keeps it for the rest of the
// process, so both benchmarks share one store and its 300 or 3000 entries are written once. The
// returned reference stays valid as the map grows.
Diary &diaryOfYears(int years)
{
    static std::map<int, std::unique_ptr<Diary>> diaries;
    auto &diary = diaries[years];
    if (!diary)
        diary = std::make_unique<Diary>(years);
    return *diary;
}

void BM_YearStatistics(benchmark::State &state)
{
    Diary &diary = diaryOfYears(int(state.range(0)));
    Plain plain(diary);
    // The last whole year back from now.
    const platform::Date end = diary.now;
    // Counted back from the moment the diary was built and not from the present, so the range
    // covers the same 300 entries however late the benchmark runs.
    const platform::Date start = end.addingTimeInterval(-Year);
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto began = Clock::now();
        const auto period = diary.window->historicalAggregatesFromDate(start, end);
        // The figures are read inside the timed span, so work done by the getters counts as well.
        // A null period adds up to 0.
        double sum = period ? double(period->units()) + period->distance() + period->ascent() + period->avgSpeed()
                                  + period->avgHeartRate() + period->maxHeartRate() + period->fitness()
                            : 0;
        // Keeps the compiler from dropping the reads, whose sum is not used otherwise.
        benchmark::DoNotOptimize(sum);
        times.push_back(plaincomparison::secondsSince(began));
        state.PauseTiming();
        began = Clock::now();
        sum = plain.run(plain.aggregates, start.timeIntervalSinceReferenceDate(), end.timeIntervalSinceReferenceDate());
        benchmark::DoNotOptimize(sum);
        plainTimes.push_back(plaincomparison::secondsSince(began));
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}

void BM_WeeksStatisticsGrid(benchmark::State &state)
{
    Diary &diary = diaryOfYears(int(state.range(0)));
    Plain plain(diary);
    // The weeks view is chosen through the shared user defaults, once before the loop, so that the
    // write is not timed.
    platform::UserDefaults::standard().setObject(qlonglong(DiaryWindowController::WeeksView),
                                                 DiaryWindowController::DataViewSwitcherKey);
    HVLabelGridView grid;
    grid.resize(320, 900);
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto began = Clock::now();
        // Each pass starts from an empty grid, and clearing the old rows is part of the measured
        // time.
        grid.removeAllRows();
        diary.window->reloadLabelGridView(&grid);
        times.push_back(plaincomparison::secondsSince(began));
        state.PauseTiming();
        began = Clock::now();
        const double now = platform::Date::now().timeIntervalSinceReferenceDate();
        double sum = 0;
        // Three ranges with two queries each, as the grid has them. Four weeks reach back over 23
        // entries and ten over 58; a million weeks, some 19000 years, takes in the whole diary.
        for (double weeks : {4.0, 10.0, 1e6}) {
            sum += plain.run(plain.aggregates, now - weeks * 604800, now);
            sum += plain.run(plain.best, now - weeks * 604800, now);
        }
        benchmark::DoNotOptimize(sum);
        plainTimes.push_back(plaincomparison::secondsSince(began));
        state.ResumeTiming();
    }
    // Read after the loop, so it is the row count left by the last reload.
    state.counters["rows"] = double(grid.content().size());
    plaincomparison::reportMedians(state, times, plainTimes);
}

} // namespace DiaryStatisticsBench

BENCHMARK(DiaryStatisticsBench::BM_YearStatistics)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(DiaryStatisticsBench::BM_WeeksStatisticsGrid)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(20);
