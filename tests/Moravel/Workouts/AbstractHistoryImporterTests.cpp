// The two passes of a history importer over a scripted source: what reaches the import window,
// in which order and on which thread, what is skipped, and how cancelling and a second run end.

#include "AbstractHistoryImporter.h"
#include "AbstractWorkoutImporter.h"
#include "MRImportItem.h"
#include "MRWorkout.h"
#include "WorkoutCourseImportController.h"

#include "ImportExport/WorkoutImportController.h"

#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include "TestSupport.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace AbstractHistoryImporterTests {

// Base time in the seconds that platform::Date takes. Scripted starts are offsets from it, so a
// test can name an item's date again as T0 plus its start.
constexpr double T0 = 599616000.0;

// The window's side of the reports, written down in arrival order; every report must arrive on
// the main thread.
class RecordingWindow : public WorkoutCourseImportController
{
public:
    void addRouteItems(const RouteItemList &items) override
    {
        // Just the size of each part is noted, so a listing that arrives in several parts leaves
        // several events.
        note(QStringLiteral("list %1").arg(items.size()));
    }
    void updateRouteItem(const RouteItemPtr &item) override { note(QStringLiteral("update %1").arg(name(item))); }
    void updateRouteItemWithImportWorkouts(const RouteItemPtr &item) override
    {
        // The count after the x is read from the item when the report arrives, so it shows the
        // workouts attached by then.
        note(QStringLiteral("workouts %1 x%2").arg(name(item)).arg(item->importWorkouts().size()));
    }
    void finalizeUpdateDataSources(const std::shared_ptr<AbstractHistoryImporter> &) override { note(QStringLiteral("end")); }

    static QString name(const RouteItemPtr &item) { return item->identifier(); }
    // A report on the wrong thread sets a flag instead of failing here, and runAsOperation checks
    // it once the run is over. The event is added before the pause, so a slow window still records
    // in order of arrival.
    void note(const QString &event)
    {
        if (!platform::DispatchQueue::isMainThread())
            offMain = true;
        events.append(event);
        if (reportMilliseconds > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reportMilliseconds));
    }

    // Has no lock: the tests read it on the main thread, where the reports have to arrive too.
    QStringList events;
    bool offMain = false;
    int reportMilliseconds = 0; // how long the window takes over each report
};

// A source of items: each has an identifier, a start (seconds after T0), whether the list pass
// gives it a workout, and how many workouts it decodes to (-1: nothing at all).
struct SourceItem
{
    QString identifier;
    double start;
    bool listedWithWorkout;
    // Travels with the item as its decode data and comes back in loadContentItem, so -1 and 0 stay
    // distinct: the first gives no result at all, the second a result with an empty list.
    int decodedWorkouts;
};

// Plays both passes from a fixed table. loadList turns the rows into items, and loadContentItem
// later answers from the number stored in the item, without going back to the table.
class ScriptedImporter : public AbstractHistoryImporter
{
public:
    ScriptedImporter(const ControllerPtr &controller, QList<SourceItem> source)
        : AbstractHistoryImporter(controller, QStringLiteral("/tmp/source.fake"))
        , _source(std::move(source))
    {
    }

    void loadList() override
    {
        ItemList items;
        for (const SourceItem &entry : _source) {
            auto item = MRImportItem::importItem();
            item->setIdentifier(entry.identifier);
            item->setDate(platform::Date(T0 + entry.start));
            item->setDecodeData(entry.decodedWorkouts);
            if (entry.listedWithWorkout)
                item->setWorkout(MRWorkout::workout());
            items.append(item);
        }
        // The two calls serve different readers: the scheduled items are what the decode pass
        // works through, while addRouteItems reports the listing to the window.
        setScheduledItems(items);
        addRouteItems(items);
    }

    std::optional<MRImportResult> loadContentItem(const ItemPtr &item) override
    {
        // Noted before the hook and before the outcome is known, so items that decode to nothing
        // or are cancelled midway are listed too.
        decoded.append(item->identifier());
        // Runs in the middle of decoding, on the thread of the pass, which lets a test cancel
        // while an item is in progress.
        if (onDecode)
            onDecode(*this);
        const int count = item->decodeData().toInt();
        if (count < 0)
            return std::nullopt;
        MRImportResult result;
        for (int i = 0; i < count; ++i)
            result.workouts.append(MRWorkout::workout());
        return result;
    }

    // Filled on the worker thread in runAsOperation. The tests read it after the join, so it needs
    // no lock.
    QStringList decoded;
    std::function<void(ScriptedImporter &)> onDecode;

private:
    QList<SourceItem> _source;
};

class HistoryImporterTest : public ::testing::Test
{
protected:
    // The ignored dates live in the user defaults, which outlast a single test. They are removed
    // before and after each one, so a date hidden in one test cannot hide items in another.
    void SetUp() override { platform::UserDefaults::standard().removeObjectForKey(WorkoutCourseImportController::IgnoreDatesDefaultsKey); }
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObjectForKey(WorkoutCourseImportController::IgnoreDatesDefaultsKey);
        window->dispose();
    }

    // Runs the importer as an operation on a thread of its own and lets the main thread take
    // the reports until the end arrives (or nothing more can come).
    void runAsOperation(const std::shared_ptr<ScriptedImporter> &importer, bool expectEnd = true)
    {
        // The main thread keeps turning while the worker runs: dispose() at the end of main()
        // clears the importer's pending main-queue calls, which waits for the main thread.
        std::atomic<bool> done{false};
        // The thread shares ownership of the importer but refers to the local flag, so this
        // function must not return before the join.
        std::thread worker([importer, &done] {
            importer->main();
            done = true;
        });
        // Joining right away would block the main thread while dispose() in the worker waits for
        // it, and neither would go on.
        EXPECT_TRUE(moraveltest::runMainLoopUntil([&] { return done.load(); }));
        worker.join();
        // The end report can still be queued on the main thread when main() has returned, so it
        // gets a wait of its own. When no end is expected, the loop turns a little longer so that
        // a stray report would show up.
        if (expectEnd)
            EXPECT_TRUE(moraveltest::runMainLoopUntil([this] { return window->events.contains(QStringLiteral("end")); }));
        else
            moraveltest::runMainLoopUntil([] { return false; }, 200);
        EXPECT_FALSE(window->offMain);
    }

    std::shared_ptr<RecordingWindow> window = std::make_shared<RecordingWindow>();
};

TEST_F(HistoryImporterTest, AnEmptySourceReportsOnlyItsEnd)
{
    auto importer = std::make_shared<ScriptedImporter>(window, QList<SourceItem>{});
    runAsOperation(importer);
    // An empty listing is not reported at all: there is no "list 0" before the end.
    EXPECT_EQ(window->events, QStringList{QStringLiteral("end")});
    // main() disposed the importer before its end report ran: the report took the window along.
    EXPECT_TRUE(importer->isDisposed());
    EXPECT_EQ(importer->controller(), nullptr);
}

TEST_F(HistoryImporterTest, ItemsAreDecodedNewestFirstAndReportedByWhatTheyGot)
{
    auto importer = std::make_shared<ScriptedImporter>(window, QList<SourceItem>{
                                                                   {QStringLiteral("a"), 10, true, 1},
                                                                   {QStringLiteral("b"), 40, false, 1},
                                                                   {QStringLiteral("c"), 30, false, 2},
                                                                   {QStringLiteral("d"), 20, true, -1},
                                                                   {QStringLiteral("e"), 5, true, 0},
                                                                   {QStringLiteral("f"), 50, true, 3},
                                                               });
    // The passes are called directly here, on the main thread and without main(). The lambda keeps
    // a copy of the scheduled items, so they can still be inspected after the import has ended.
    const auto items = [&] {
        importer->loadList();
        return importer->scheduledItems();
    }();
    importer->loadContent();
    importer->finalizeImport();
    // The loop has to turn for the reports to come in, even though the passes ran on this same
    // thread.
    EXPECT_TRUE(moraveltest::runMainLoopUntil([this] { return window->events.contains(QStringLiteral("end")); }));
    // Latest start first: 50, 40, 30, 20, 10, 5. The source is given in another order, so the
    // sequence comes from sorting by date.
    EXPECT_EQ(importer->decoded, (QStringList{"f", "b", "c", "d", "a", "e"}));
    // One decoded workout of an item listed with a workout replaces it in place; otherwise the
    // item gets its import workouts. Nothing decoded, or no workouts: no report.
    EXPECT_EQ(window->events, (QStringList{"list 6", "workouts f x3", "workouts b x1", "workouts c x2", "update a", "end"}));
    // The raw data is released for every item, including d, which gave no result, and e, which
    // gave no workouts.
    for (const auto &item : items)
        EXPECT_FALSE(item->decodeData().isValid()) << item->identifier().toStdString();
}

TEST_F(HistoryImporterTest, ALongListingArrivesInPartsAndSlowReportsKeepTheirOrder)
{
    // Reports slow enough that the main thread is handed back between them: they still arrive
    // one after another in the order they were made, the end last.
    window->reportMilliseconds = 3;
    QList<SourceItem> source;
    // 120 items are listed in parts of at most 50: 50 + 50 + 20.
    QStringList expected = {"list 50", "list 50", "list 20"};
    for (int i = 0; i < 120; ++i)
        source.append({QStringLiteral("w%1").arg(i), double(i), false, 1});
    // The starts grow with the number, so decoding from the newest begins at w119 and ends at w0.
    for (int i = 119; i >= 0; --i)
        expected.append(QStringLiteral("workouts w%1 x1").arg(i));
    expected.append(QStringLiteral("end"));
    auto importer = std::make_shared<ScriptedImporter>(window, source);
    runAsOperation(importer);
    EXPECT_EQ(window->events, expected);
}

TEST_F(HistoryImporterTest, HiddenDatesAreNeitherDecodedNorReportedAndKeepTheirRawData)
{
    // Items are hidden by date, not by identifier. T0 + 20 is exactly the start of the item named
    // "hidden".
    WorkoutCourseImportController::t_setIgnoredRouteItems({platform::Date(T0 + 20)});
    auto importer = std::make_shared<ScriptedImporter>(window, QList<SourceItem>{
                                                                   {QStringLiteral("early"), 10, false, 1},
                                                                   {QStringLiteral("twin"), 10, false, 1},
                                                                   {QStringLiteral("hidden"), 20, false, 1},
                                                               });
    // The first two items share one start on purpose: a date does not identify an item, so both
    // must be decoded and reported. Their order among themselves is left open by the checks below.
    runAsOperation(importer);
    EXPECT_EQ(importer->decoded.size(), 2);
    EXPECT_FALSE(importer->decoded.contains(QStringLiteral("hidden")));
    // The list report carries a mere count, so this covers the reports that name an item.
    EXPECT_FALSE(window->events.join(' ').contains(QStringLiteral("hidden")));
    EXPECT_TRUE(window->events.contains(QStringLiteral("workouts early x1")));
    EXPECT_TRUE(window->events.contains(QStringLiteral("workouts twin x1")));
}

TEST_F(HistoryImporterTest, CancellingBetweenItemsStopsThePassAndEveryFurtherReport)
{
    auto importer = std::make_shared<ScriptedImporter>(window, QList<SourceItem>{
                                                                   {QStringLiteral("old"), 10, false, 1},
                                                                   {QStringLiteral("new"), 20, false, 1},
                                                               });
    // The item with the later start is decoded first, so the cancel arrives while "new" is in
    // progress and "old" is still waiting.
    importer->onDecode = [](ScriptedImporter &self) { self.cancel(); };
    runAsOperation(importer, false);
    EXPECT_EQ(importer->decoded, QStringList{QStringLiteral("new")});
    // The listing had already been reported. The workout decoded for "new" is dropped because the
    // cancel came before its report, and the end is not reported either.
    EXPECT_EQ(window->events, QStringList{QStringLiteral("list 2")});
}

TEST_F(HistoryImporterTest, AnImporterRunsOnceAndItsAbstractPassesRaise)
{
    auto importer = std::make_shared<ScriptedImporter>(window, QList<SourceItem>{});
    importer->main();
    // The first run counts even though its source was empty. A new import needs a new importer.
    EXPECT_THROW(importer->main(), platform::Exception);

    // The base class can be constructed by itself; the passes raise only when they are called.
    AbstractHistoryImporter base(window, QStringLiteral("/tmp/x.gpx"));
    EXPECT_THROW(base.loadList(), platform::Exception);
    EXPECT_THROW(base.loadContentItem(MRImportItem::importItem()), platform::Exception);
    EXPECT_THROW(base.canUnarchiveFromURL(QUrl::fromLocalFile(QStringLiteral("/tmp/x.gpx")), nullptr),
                 platform::Exception);
    base.dispose();
    // Lets calls still queued on the main thread, such as the end of the first run, be handled
    // before the test finishes.
    moraveltest::runMainLoopUntil([] { return false; }, 50);
}

TEST_F(HistoryImporterTest, ACancelledOperationDoesNotRunItsPasses)
{
    auto importer = std::make_shared<ScriptedImporter>(window, QList<SourceItem>{{QStringLiteral("a"), 1, false, 1}});
    importer->cancel();
    importer->main();
    // Reports arrive through the main loop, so it has to turn for a while before the absence of
    // events means anything.
    moraveltest::runMainLoopUntil([] { return false; }, 50);
    EXPECT_TRUE(importer->decoded.isEmpty());
    EXPECT_TRUE(window->events.isEmpty());
    // Returning early also skips the disposal that a completed run does at its end, so it is left
    // to the owner.
    EXPECT_FALSE(importer->isDisposed());
}

// ---- The base of the step-by-step importers ----

// A service window that knows two texts.
class TextsWindow : public WorkoutImportController
{
public:
    QString localizedStringForKey(const QString &key) override
    {
        static const QHash<QString, QString> texts{{QStringLiteral("loginFailed"), QStringLiteral("Login failed")},
                                                   {QStringLiteral("loginFailedDetail"), QStringLiteral("The service said: %@.")}};
        // An unknown key comes back as its own text, so a missing entry would show up in an error
        // message instead of leaving it blank.
        return texts.value(key, key);
    }
    void setDelegate(platform::Document *) override {}
    void setImportType(const QString &) override {}
    void setImportContext(const QString &) override {}
    bool updateDataSourceWithFile(const QString &, platform::Error *) override { return false; }
    void openWithWorkouts(const QList<std::shared_ptr<MRWorkout>> &) override {}
    void setImportSource(qint32) override {}
};

TEST(WorkoutImporterBase, ErrorsTakeTheirTextsFromTheWindowAndTheDetailGoesIntoTheSuggestion)
{
    auto window = std::make_shared<TextsWindow>();
    AbstractWorkoutImporter importer;
    importer.setDelegate(window);
    // One key leads to two lookups: "loginFailed" gives the description, and the same key with
    // "Detail" added gives the recovery suggestion. Without a detail the placeholder %@ stays in
    // the text.
    const platform::Error plain = importer.errorForKey(QStringLiteral("loginFailed"));
    EXPECT_EQ(plain.domain(), QStringLiteral("AbstractWorkoutImporter"));
    EXPECT_EQ(plain.code(), 1001);
    EXPECT_EQ(plain.localizedDescription(), QStringLiteral("Login failed"));
    EXPECT_EQ(plain.localizedRecoverySuggestion(), QStringLiteral("The service said: %@."));
    const platform::Error detailed = importer.errorForKey(QStringLiteral("loginFailed"), QStringLiteral("wrong password"));
    // The detail takes the place of %@ in the suggestion; the description is not affected by it.
    EXPECT_EQ(detailed.localizedRecoverySuggestion(), QStringLiteral("The service said: wrong password."));
    // The neutral answers.
    EXPECT_FALSE(importer.isDeviceAvailable());
    EXPECT_TRUE(importer.localWorkoutsPath().isNull());
    EXPECT_FALSE(importer.workouts());
    // This was the only owning pointer, so the window is destroyed here. The importer does not
    // keep it alive and answers null afterwards, which means callers must check delegate() before
    // use.
    window.reset();
    EXPECT_EQ(importer.delegate(), nullptr);
    EXPECT_EQ(importer.window(), nullptr);
}

TEST(WorkoutImporterBase, LocalModeIsTheOptionKeyAloneAndStaysOnceAsked)
{
    quint64 modifiers = platform::ModifierFlagOption | platform::ModifierFlagCommand;
    // The source reads the local variable by reference, so each assignment below changes the keys
    // seen by the next question.
    WorkoutCourseImportController::setModifierFlagsSource([&] { return modifiers; });
    AbstractWorkoutImporter importer;
    // Option together with Command does not count. This negative answer is not kept either, since
    // the next question is answered afresh.
    EXPECT_FALSE(importer.inLocalMode());
    modifiers = platform::ModifierFlagOption | platform::ModifierFlagShift;
    // Shift may be held along with Option. From this first positive answer on, the importer stays
    // in local mode, even with no key pressed.
    EXPECT_TRUE(importer.inLocalMode());
    modifiers = 0;
    EXPECT_TRUE(importer.inLocalMode());
    // The source refers to a local variable of this test, so it has to be taken out before the
    // test returns, or a later question would read a variable that no longer exists.
    WorkoutCourseImportController::setModifierFlagsSource(nullptr);
}

} // namespace AbstractHistoryImporterTests
