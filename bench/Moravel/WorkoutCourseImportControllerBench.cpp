// The workout import window listing many workouts: an importer lists 100 or 1,000 items at
// once, as the file importers do, then decodes each into its workout on the background queue;
// the window (shown on the offscreen platform) takes each report on the main thread, makes the
// item's route and fills its table row. The goal is no main-thread stall above 50 ms while
// they are listed. A precise 1 ms timer on the main thread measures the stalls: the longest
// gap between its ticks is the longest time the main thread did not get back to its events.
//
// Counters: "longestStallMs" the largest gap of all runs, "medianStallMs" the median of the
// runs' largest gaps, "listedMs" the median time from opening the source until every item holds
// its workout and the loading has finished. The reference, "idleStallMs", is the median largest
// gap of the same ticker on an idle event loop for as long as a listing took: what the machine
// itself adds to every figure.
//   build/bin/MoravelBench --benchmark_filter=WorkoutCourseImportController

#include "AbstractHistoryImporter.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "WorkoutCourseImportController.h"

#include "Document/MyDocument.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"

#include "PlainComparison.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace workoutimportwindowbench {

// A precise 1 ms timer on the main thread: the longest gap between its ticks is the longest
// time the main thread did not get back to its events.
class StallMeter
{
public:
    StallMeter()
    {
        _ticker.setTimerType(Qt::PreciseTimer);
        _ticker.setInterval(1);
        QObject::connect(&_ticker, &QTimer::timeout, [this] {
            _longestMs = std::max(_longestMs, double(_sinceTick.nsecsElapsed()) / 1e6);
            _sinceTick.restart();
        });
    }
    void start()
    {
        _sinceTick.start();
        _ticker.start();
    }
    void stop() { _ticker.stop(); }
    double longestMs() const { return _longestMs; }

private:
    QElapsedTimer _sinceTick;
    QTimer _ticker;
    double _longestMs = 0;
};

// The longest stall of an event loop that runs for `milliseconds` with nothing else to do.
double idleLongestGap(int milliseconds)
{
    StallMeter meter;
    meter.start();
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return meter.longestMs();
}

// The workouts the bench importer hands out, made on the main thread before the measure.
QMutex workoutsLock;
QList<std::shared_ptr<MRWorkout>> benchWorkouts;

// 2024-06-01T12:00:00Z, the window's "now": the workouts lie in the four weeks before it, so
// that they start checked as recent recordings do.
const platform::Date Now(738936000);

// A 20-minute run at 1 Hz with positions, distances and heart rates.
std::shared_ptr<MRWorkout> workoutAt(double start, int index)
{
    auto workout = MRWorkout::workout();
    MRTrack::TrackPoints points;
    for (int second = 0; second <= 1200; ++second) {
        auto point = MRWorkoutPoint::workoutPoint();
        const double angle = second * 0.005 + index;
        point->setLatitude(47.0 + 0.01 * std::sin(angle) + index * 0.0001);
        point->setLongitude(8.0 + 0.015 * std::cos(angle));
        point->setTime(start + second);
        point->setDistance(second * 2.8);
        point->setHeartRate(130 + second % 30);
        points.append(point);
    }
    workout->setWorkoutPoints(points);
    workout->setStartTime(start);
    return workout;
}

// Lists one item per workout, dated by it, and decodes each into its workout.
class BenchImporter : public AbstractHistoryImporter
{
public:
    using AbstractHistoryImporter::AbstractHistoryImporter;

    void loadList() override
    {
        QList<std::shared_ptr<MRWorkout>> workouts;
        {
            QMutexLocker locker(&workoutsLock);
            workouts = benchWorkouts;
        }
        ItemList items;
        for (int i = 0; i < workouts.size(); ++i) {
            auto item = MRImportItem::importItem();
            item->setDate(workouts.at(i)->date());
            item->setDecodeData(i);
            items.append(item);
        }
        setScheduledItems(items);
        addRouteItems(items);
    }

    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override
    {
        QMutexLocker locker(&workoutsLock);
        MRImportResult result;
        result.workouts.append(benchWorkouts.value(item->decodeData().toInt()));
        return result;
    }
};

void BM_WorkoutCourseImportControllerListing(benchmark::State &state)
{
    const int count = int(state.range(0));
    platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
    WorkoutCourseImportController::registerFileImporter(
        QStringLiteral("benchworkouts"), QString(),
        [](const std::shared_ptr<WorkoutCourseImportController> &controller, const QString &context) {
            return std::make_shared<BenchImporter>(controller, context);
        });
    WorkoutCourseImportController::setClock([] { return Now; });
    {
        QMutexLocker locker(&workoutsLock);
        benchWorkouts.clear();
        for (int i = 0; i < count; ++i)
            benchWorkouts.append(workoutAt(Now.timeIntervalSinceReferenceDate() - 86400.0 * 27 * (i + 1) / count, i));
    }
    std::vector<double> stalls, listed, idle;
    double longest = 0;
    for (auto _ : state) {
        auto document = MyDocument::create();
        auto window = std::make_shared<WorkoutCourseImportController>(document.get());
        window->loadedWindow();
        window->setImportType(WorkoutCourseImportController::FileImportType);
        window->resize(900, 600);
        window->show();
        QCoreApplication::processEvents();

        StallMeter meter;
        const auto start = std::chrono::steady_clock::now();
        bool opened = false;
        QTimer::singleShot(0, [&] {
            platform::Error error;
            opened = window->updateDataSourceWithFile(QStringLiteral("/tmp/bench.benchworkouts"), &error);
        });
        meter.start();
        const auto done = [&] {
            if (!opened || window->importScheduled())
                return false;
            const auto items = window->routeItems();
            return items.size() == count
                   && std::all_of(items.cbegin(), items.cend(), [](const auto &item) { return item->workout() != nullptr; });
        };
        QDeadlineTimer deadline(600000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        // The table paints its rows after the last report.
        QCoreApplication::processEvents();
        meter.stop();
        listed.push_back(plaincomparison::secondsSince(start));
        stalls.push_back(meter.longestMs());
        longest = std::max(longest, meter.longestMs());
        const bool complete = done();
        window->close();
        window->dispose();
        document->dispose();
        QCoreApplication::processEvents();
        if (!complete) {
            state.SkipWithError("the window did not list every workout");
            break;
        }
        state.PauseTiming();
        idle.push_back(idleLongestGap(int(1000 * listed.back())));
        state.ResumeTiming();
    }
    WorkoutCourseImportController::setClock(nullptr);
    platform::Bundle::setMainBundleName({});
    state.counters["longestStallMs"] = longest;
    state.counters["medianStallMs"] = plaincomparison::median(stalls);
    state.counters["listedMs"] = 1000 * plaincomparison::median(listed);
    state.counters["idleStallMs"] = plaincomparison::median(idle);
}
BENCHMARK(BM_WorkoutCourseImportControllerListing)->ArgName("items")->Arg(100)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace workoutimportwindowbench
