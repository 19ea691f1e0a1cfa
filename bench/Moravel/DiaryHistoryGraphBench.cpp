// The diary's weeks graph over 300 workouts a year of a real activity store, for one and for ten
// years, shown at 1200 × 300. Targets: a reload (weeks made again, rows built, first paint)
// ≤ 50 ms; a frame of a new week selection and its repaint ≤ 16 ms.
//
// Each beside a plain implementation of the same work in the same run: the entries summed into
// weeks through a hash of week starts, one bar a week painted, and the selected bars painted over.

#include "Diary/DiaryHistoryGraphController.h"
#include "Diary/DiaryHistoryGraphDataSource.h"

#include "ActivityStoreModel.h"
#include "ASSportDiary.h"
#include "Date+MRKitAdditions.h"
#include "HVGraph2RowsView.h"
#include "HVGraph2View.h"

#include "PlainComparison.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace DiaryHistoryGraphBench {

using Clock = std::chrono::steady_clock;
constexpr int width = 1200;
constexpr int height = 300;
constexpr int workoutsPerYear = 300;

// Holds a real SQLite store of generated workouts and serves them as the graph's data source. The
// filtered entries are whatever the array controller arranges, so the measured graph and the plain
// reference read the same list.
class Diary : public DiaryHistoryGraphDataSource
{
public:
    explicit Diary(int years)
    {
        context = open(folder.filePath(QStringLiteral("ActivityStore.sqlite")));
        diary = std::dynamic_pointer_cast<ASSportDiary>(context->insertNewObjectForEntityForName("ASSportDiary"));
        // 6 January 2014 is a Monday, so the oldest workout falls early in its week, at 7:00 local
        // time.
        const platform::Date first = platform::Date::fromDateTime(QDateTime(QDate(2014, 1, 6), QTime(7, 0)));
        const int count = years * workoutsPerYear;
        // Newest first, as the diary lists them.
        for (int index = count - 1; index >= 0; --index) {
            auto entry = context->insertNewObjectForEntityForName("ASActivity");
            entry->setValueForKey(platform::toVariant(diary), QStringLiteral("belongsToSportDiary"));
            // Workouts are spaced evenly: 365 * 86400 / 300 is 105120 seconds, or 29.2 hours, so a
            // full week gets five or six and none in between stays empty. The double factor
            // matters, as index 2999 times the seconds of a year does not fit an int.
            entry->setValueForKey(QVariant::fromValue(first.addingTimeInterval(index * 365.0 * 86400 / workoutsPerYear)),
                                  QStringLiteral("date"));
            // Distances cycle through 13 values from 5000 to 17000 and durations through 7 from
            // 1800 to 3600; index 14 gives 6000 and 1800.
            entry->setValueForKey(5000.0 + (index % 13) * 1000, QStringLiteral("distance"));
            entry->setValueForKey(1800.0 + (index % 7) * 300, QStringLiteral("duration"));
            entries.append(entry);
        }
        // The entries reach the graph only through the controller's arranged objects, so the
        // finished list has to be handed over here.
        controller->setContent(entries);
    }

    platform::ObjectList filteredDiaryEntries() const override { return controller->arrangedObjects(); }
    std::shared_ptr<platform::ArrayController> runLogArrayController() const override { return controller; }
    QString windowNibName() const override { return QStringLiteral("DiaryWindow"); }

    // Builds the stack from the bottom up: a coordinator over the application's model, the SQLite
    // file added to it, then a context working through that coordinator.
    static platform::ManagedObjectContextPtr open(const QString &path)
    {
        auto coordinator = platform::PersistentStoreCoordinator::create(ActivityStoreModel::managedObjectModel());
        coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path),
                                                {}, nullptr);
        auto made = platform::ManagedObjectContext::create();
        made->setPersistentStoreCoordinator(coordinator);
        return made;
    }

    // Declared first and so destroyed last: the directory is deleted only after the members using
    // the store file are gone.
    QTemporaryDir folder;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<ASSportDiary> diary;
    platform::ObjectList entries;
    // Created by its initializer before the constructor body runs, so that setContent there has a
    // controller to fill.
    std::shared_ptr<platform::ArrayController> controller = std::make_shared<platform::ArrayController>(platform::ObjectList());
};

// Runs the real graph controller with its view. The controller is given a plain pointer to the
// data source, so the Diary must outlive the Graph; the benchmarks see to it by declaring the
// Diary first.
struct Graph
{
    explicit Graph(Diary &diary)
        : controller(&diary, diary.diary)
    {
        view = new HVGraph2View;
        // The controller has its view before it is awakened and bound, and its final size before
        // it is shown, so this setup stays out of the timed calls.
        controller.setGraphView(view);
        controller.awake();
        controller.setupBindings();
        controller.resize(width, height);
        controller.show();
    }
    ~Graph()
    {
        controller.teardownBindings();
        controller.dispose();
    }
    void reloadAndPaint()
    {
        // Reload, view update and rendering all run inside this call, so the timed span includes
        // the paint without waiting for the event loop.
        controller.reloadData();
        view->updateData();
        controller.render(&image);
    }
    void select(platform::Date from, platform::Date to)
    {
        controller.setSelecedWeeksFromDate(from, to);
        // Only the rows view is painted, at its current size. The image is made anew for each
        // selection, so its allocation counts towards the frame.
        QImage rows(view->rowsView()->size(), QImage::Format_ARGB32_Premultiplied);
        view->rowsView()->render(&rows);
    }

    DiaryHistoryGraphController controller;
    HVGraph2View *view = nullptr;
    QImage image{width, height, QImage::Format_ARGB32_Premultiplied};
};

// The same work done plainly: weeks by their start, one bar each.
struct Plain
{
    explicit Plain(const Diary &diary)
        : diary(diary)
    {
    }
    void reloadAndPaint()
    {
        // The totals are built with +=, so without clearing them a second reload would double
        // every bar.
        weeks.clear();
        for (const platform::ObjectPtr &entry : diary.filteredDiaryEntries()) {
            const platform::Date date = entry->valueForKey(QStringLiteral("date")).value<platform::Date>();
            // Dates of one week reduce to the same start and so to the same key; a week seen for
            // the first time starts at 0.
            weeks[MRKitAdditions::firstDayOfWeek(date).timeIntervalSinceReferenceDate()] +=
                entry->valueForKey(QStringLiteral("distance")).toDouble();
        }
        starts = weeks.keys();
        // A hash gives its keys in no useful order, while the bars run by date and select()
        // searches this list by bisection.
        std::sort(starts.begin(), starts.end());
        paint({});
    }
    // The selection is a pair of bar indexes with both ends included: {2, 5} darkens four bars.
    void paint(std::pair<qsizetype, qsizetype> selection)
    {
        image.fill(Qt::white);
        QPainter painter(&image);
        // Starting at 1 keeps the division below defined when there are no weeks or all distances
        // are 0.
        double most = 1;
        for (double distance : weeks)
            most = std::max(most, distance);
        const double bar = double(width) / std::max<qsizetype>(1, starts.size());
        for (qsizetype index = 0; index < starts.size(); ++index) {
            // The longest week gets 260 of the 300 pixels; a week of half its distance gets 130,
            // from y 170 down to the bottom edge.
            const double h = weeks.value(starts.at(index)) / most * (height - 40);
            const bool selected = index >= selection.first && index <= selection.second;
            painter.fillRect(QRectF(index * bar, height - h, bar, h), selected ? Qt::darkGray : Qt::green);
        }
    }
    void select(platform::Date from, platform::Date to)
    {
        // Both dates are reduced to week starts just as the keys were, then looked up in the
        // sorted starts, so reloadAndPaint() must have run before. A date past the last week
        // yields starts.size(), an index no bar has.
        const double a = MRKitAdditions::firstDayOfWeek(from).timeIntervalSinceReferenceDate();
        const double b = MRKitAdditions::firstDayOfWeek(to).timeIntervalSinceReferenceDate();
        const auto first = std::lower_bound(starts.begin(), starts.end(), a) - starts.begin();
        const auto last = std::lower_bound(starts.begin(), starts.end(), b) - starts.begin();
        paint({first, last});
    }

    const Diary &diary;
    QHash<double, double> weeks;
    QList<double> starts;
    QImage image{width, height, QImage::Format_ARGB32_Premultiplied};
};

void BM_WeeksGraphReloadToFirstPaint(benchmark::State &state)
{
    Diary diary(int(state.range(0)));
    Graph graph(diary);
    Plain plain(diary);
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto start = Clock::now();
        graph.reloadAndPaint();
        times.push_back(plaincomparison::secondsSince(start));
        // The plain run happens with the benchmark's timer paused, so the reported time is the
        // graph's alone; the two medians come from the separate clock readings.
        state.PauseTiming();
        start = Clock::now();
        plain.reloadAndPaint();
        plainTimes.push_back(plaincomparison::secondsSince(start));
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}

void BM_WeeksGraphSelectionFrame(benchmark::State &state)
{
    const int years = int(state.range(0));
    Diary diary(years);
    Graph graph(diary);
    Plain plain(diary);
    // Both sides need their weeks before a selection can be made, and loading them here keeps that
    // cost out of the frames.
    graph.reloadAndPaint();
    plain.reloadAndPaint();
    // A Wednesday noon, so steps of whole weeks in seconds stay well inside a week even where the
    // clocks change by an hour.
    const platform::Date first = platform::Date::fromDateTime(QDateTime(QDate(2014, 1, 8), QTime(12, 0)));
    std::vector<double> times;
    std::vector<double> plainTimes;
    int step = 0;
    for (auto _ : state) {
        // Every frame selects a different range, and the remainder keeps its start within the
        // years: at most step 49 for one year.
        step = (step + 1) % (years * 50);
        const platform::Date from = first.addingTimeInterval(step * 604800.0);
        // Three weeks on, with both ends included, makes four selected weeks: step 1 covers the
        // weeks of 15 January to 5 February 2014.
        const platform::Date to = from.addingTimeInterval(3 * 604800.0);
        auto start = Clock::now();
        graph.select(from, to);
        times.push_back(plaincomparison::secondsSince(start));
        state.PauseTiming();
        start = Clock::now();
        plain.select(from, to);
        plainTimes.push_back(plaincomparison::secondsSince(start));
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}

} // namespace DiaryHistoryGraphBench

BENCHMARK(DiaryHistoryGraphBench::BM_WeeksGraphReloadToFirstPaint)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(DiaryHistoryGraphBench::BM_WeeksGraphSelectionFrame)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(40);
