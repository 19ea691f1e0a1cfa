// Scrolling the activities panel's list over a diary of 1 year and of 10 years of 300 workouts a
// year: each frame moves the list on by a page and paints the rows that come into view (date,
// name, distance and duration through the list's formatters). The panel is open over a route
// document with its view shown at the left column's size; the activities live in an SQLite store
// of their own. A frame should take no more than 16 ms.
//
// Measured against a plain reference in the same run: a table view over a standard item model
// holding the same texts, scrolled and painted the same way.

#include "PlainComparison.h"
#include "SidePanelBenchSupport.h"

#include "../../tests/Moravel/Workouts/ActivityStoreTestSupport.h"

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "Diary/DiaryBrowserController.h"
#include "HVExtendedArrayController.h"

#include "Platform/Foundation/Date.h"

#include <benchmark/benchmark.h>

#include <QHeaderView>
#include <QPixmap>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include <vector>

namespace DiaryBrowserControllerBenchFile {

constexpr int WorkoutsPerYear = 300;
constexpr double Day = 86400;

// Moves the table on by a page (back to the top at the end) and paints its rows into the frame,
// as the window's backing store would.
void scrollFrame(QTableView *table, QPixmap &frame)
{
    QScrollBar *bar = table->verticalScrollBar();
    const int next = bar->value() + bar->pageStep();
    bar->setValue(next > bar->maximum() ? 0 : next);
    table->viewport()->render(&frame);
}

void BM_DiaryBrowserListScroll(benchmark::State &state)
{
    const int years = int(state.range(0));
    const int count = years * WorkoutsPerYear;
    QTemporaryDir dir;
    const auto context = activitytest::openActivityStore(dir.filePath(QStringLiteral("ActivityStore.sqlite")));
    const auto store = ActivityStoreController::activityStoreControllerWithManagedObjectContext(context);
    const auto diary = store->activeSportDiary();
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    for (int i = 0; i < count; ++i) {
        const auto activity = store->addActivityToDiary(diary, platform::Date(now - i * (365 * Day / WorkoutsPerYear)));
        activity->setValueForKey(QStringLiteral("Workout %1").arg(i), QStringLiteral("title"));
        activity->setValueForKey(5000.0 + (i % 40) * 250.0, QStringLiteral("distance"));
        activity->setValueForKey(1500.0 + (i % 30) * 60.0, QStringLiteral("duration"));
    }
    context->processPendingChanges();

    sidepanelbench::PanelDocument fixture;
    const auto browser = MRPanelEditorController::paneControllerWithDelegate<DiaryBrowserController>(fixture.document.get());
    browser->setStoreController(store);
    browser->open(nullptr);
    // Without a window of the document the view is shown on its own, as the left column shows it.
    QWidget *view = browser->contentView();
    view->setParent(nullptr);
    sidepanelbench::showPanelView(view);
    sidepanelbench::settle();
    QTableView *table = browser->tableView();

    // The reference: the same texts in a plain model, at the same size.
    QStandardItemModel plainModel(count, 4);
    const auto &arranged = browser->activitiesArrayController()->arrangedObjects();
    for (int row = 0; row < int(arranged.size()); ++row) {
        for (int column = 0; column < 4; ++column)
            plainModel.setItem(row, column, new QStandardItem(table->model()->index(row, column).data().toString()));
    }
    QTableView plain;
    plain.setModel(&plainModel);
    plain.setFont(table->font());
    plain.verticalHeader()->setDefaultSectionSize(table->verticalHeader()->defaultSectionSize());
    plain.resize(table->size());
    plain.show();
    sidepanelbench::settle();

    QPixmap frame(table->viewport()->size());
    QPixmap plainFrame(plain.viewport()->size());
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        scrollFrame(table, frame);
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        scrollFrame(&plain, plainFrame);
        plainTimes.push_back(plaincomparison::secondsSince(start));

        state.PauseTiming();
        sidepanelbench::settle();
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["activities"] = double(arranged.size());
    state.counters["frameBudgetMs"] = 16;
    state.counters["rowsShown"] = double(table->rowAt(table->viewport()->height() - 1) - table->rowAt(0) + 1);
    state.counters["viewportHeight"] = double(table->viewport()->height());
    browser->close();
    delete view;
}
BENCHMARK(BM_DiaryBrowserListScroll)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(64);

} // namespace DiaryBrowserControllerBenchFile
