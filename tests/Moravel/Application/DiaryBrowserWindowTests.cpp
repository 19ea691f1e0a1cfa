// The activities panel of the document window as a user meets it: the sources pane's first
// panel lists the diary's workouts, its filter editor narrows the list, and "Make Route" turns
// the selected workout into a route of the document.

#include "WindowSuite.h"
#include "Document/MRDocumentMap.h"

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DiaryBrowserFilter.h"
#include "Diary/DiaryWindowController.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVExtendedArrayController.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "ShotSupport.h"
#include "TablePaintCounter.h"
#include "Diary/DocumentSourceController.h"

#include "Platform/AppKit/Matrix.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace windowsuite;

namespace DiaryBrowserWindowTests {

// Both tests work on the shared activity store and the standard user defaults, which outlast a
// single test, so the fixture undoes what a test leaves in either: the runs it added, the panel
// shown first and the filter last applied.
class DiaryBrowserWindowTest : public WindowSuiteTest
{
protected:
    void SetUp() override
    {
        WindowSuiteTest::SetUp();
        // Cleared before a test opens its document, so that a panel or filter remembered from
        // earlier use cannot decide what the browser lists.
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
        platform::UserDefaults::standard().removeObjectForKey(DiaryBrowserController::FilterPredicateDefaultsKey);
    }
    void TearDown() override
    {
        // Runs left in the shared store would turn up in the list of the next test, where a second
        // "River loop" could be found in place of its own.
        const auto store = ActivityStoreController::sharedStoreController();
        for (const auto &activity : made)
            store->deleteActivity(activity);
        WindowSuiteTest::TearDown();
        // Cleared again because applying the filter writes it to the defaults: a kept
        // "oneYearBack" would hide older activities from whatever runs next.
        platform::UserDefaults::standard().removeObjectForKey(DocumentSourceController::IndexOfDefaultViewKey);
        platform::UserDefaults::standard().removeObjectForKey(DiaryBrowserController::FilterPredicateDefaultsKey);
    }

    // A run of this morning near Zurich, in the active diary.
    std::shared_ptr<ASActivity> addRun(const QString &title, double daysAgo)
    {
        const auto store = ActivityStoreController::sharedStoreController();
        // Counted back from the clock, in seconds: with daysAgo 0 the run starts three hours ago
        // and, lasting 30 minutes, ended two and a half hours ago, so no point lies in the future.
        const double start = platform::Date::now().timeIntervalSinceReferenceDate() - daysAgo * 86400 - 3 * 3600;
        const auto activity = store->addActivityToDiary(store->activeSportDiary(), platform::Date(start));
        auto workout = MRWorkout::workout();
        MRTrack::TrackPoints points;
        // Both ends are included, which gives 31 points and 30 steps of 180 metres: the last point
        // stands at 5400 metres.
        for (int minute = 0; minute <= 30; ++minute) {
            auto point = MRWorkoutPoint::workoutPoint();
            point->setTime(start + minute * 60.0);
            point->setDistance(minute * 180.0);
            point->setLatitude(47.37);
            // The steps eastward agree with the recorded distances: 30 * 0.0024 is 0.072 degrees,
            // and at this latitude a degree of longitude is about 75.4 km, so the course measures
            // some 5.4 km on the map too.
            point->setLongitude(8.54 + minute * 0.0024);
            points.append(point);
        }
        workout->setWorkoutPoints(points);
        workout->setStartTime(start);
        workout->setName(title);
        activity->setWorkout(workout);
        activity->setValueForKey(title, QStringLiteral("title"));
        made << activity;
        return activity;
    }

    // Looks the whole chain up again at each poll, because the source controller, its browser and
    // the table may each still be missing just after the document opens. The result is the pointer
    // of the last poll, so callers check it for null before use.
    static DiaryBrowserController *shownBrowser(const std::shared_ptr<MyDocument> &document)
    {
        DiaryBrowserController *browser = nullptr;
        waitUntil([&] {
            const auto sources = document->panelHost().sourceController();
            browser = sources ? sources->diaryBrowser() : nullptr;
            return browser && browser->tableView() && browser->tableView()->isVisible();
        });
        return browser;
    }

    // Column 1 holds the name. The match is exact, the first of equal names wins, and -1 means not
    // listed. A row number holds only until the list is filtered or sorted anew, so look it up
    // again after such a change.
    static int rowOf(QTableView *table, const QString &title)
    {
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->model()->index(row, 1).data().toString() == title)
                return row;
        }
        return -1;
    }

    // Filled by addRun and emptied from the store by TearDown. An activity made in another way has
    // to be appended here, or it stays in the diary.
    QList<std::shared_ptr<ASActivity>> made;
};

} // namespace DiaryBrowserWindowTests

using namespace DiaryBrowserWindowTests;

TEST_F(DiaryBrowserWindowTest, TheActivitiesPanelListsFiltersAndMakesARoute)
{
    // The two ages lie on either side of the one-year filter used below: 0 days is kept, 400 days
    // is more than 365 and drops out. Both runs exist before the document opens.
    const auto recent = addRun(QStringLiteral("River loop"), 0);
    const auto old = addRun(QStringLiteral("Winter run"), 400);
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);

    // The sources pane opens on its activities panel, which lists the diary's workouts.
    const auto sources = document->panelHost().sourceController();
    ASSERT_NE(sources, nullptr);
    QTest::mouseClick(sources->activitiesButton(), Qt::LeftButton);
    DiaryBrowserController *browser = shownBrowser(document);
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(sources->activitiesButton()->isChecked());
    QTableView *table = browser->tableView();
    ASSERT_TRUE(waitUntil([&] { return rowOf(table, QStringLiteral("River loop")) >= 0; }));
    EXPECT_GE(rowOf(table, QStringLiteral("Winter run")), 0);
    EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));

    // A click on the run selects it: its details show, and its course is previewed a second later.
    const int row = rowOf(table, QStringLiteral("River loop"));
    // The click goes to the viewport, since visualRect gives viewport coordinates and the view
    // takes its mouse events there; on the table itself the point would be shifted by the headers.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return browser->selectedActivity() == recent; }));
    EXPECT_TRUE(waitUntil([&] { return document->map().previewRoute() != nullptr; }));
    ASSERT_NE(browser->infoDetailsGrid()->rowWithIdentifier(QStringLiteral("title")), nullptr);
    EXPECT_TRUE(waitForWindowToSettle(document)); // the panes' fades
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("diary-browser-selected"));

    // The filter button opens the editor over the left column; the last year hides the old run.
    auto *filterButton = browser->contentView()->findChild<QPushButton *>(QStringLiteral("filterButton"));
    ASSERT_NE(filterButton, nullptr);
    EXPECT_EQ(filterButton->text(), QStringLiteral("Filter…"));
    QTest::mouseClick(filterButton, Qt::LeftButton);
    DiaryBrowserFilter *editor = browser->filterPredicatePane();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && editor->applyButton()->isVisible(); }));
    // The editor has to lie inside the document's own window, not open as a window of its own.
    EXPECT_TRUE(document->documentWindow()->isAncestorOf(editor));
    const auto calendar = editor->filterGridView()->rowWithIdentifier(QStringLiteral("calendar"));
    // A missing calendar row and a content view of another class both end as null, so the
    // assertion below reports them before the cells are read.
    auto *matrix = calendar ? qobject_cast<platform::Matrix *>(calendar->contentView()) : nullptr;
    ASSERT_NE(matrix, nullptr);
    QAbstractButton *lastYear = nullptr;
    for (QAbstractButton *cell : matrix->cells()) {
        if (cell->text() == QStringLiteral("Last Year"))
            lastYear = cell;
    }
    ASSERT_NE(lastYear, nullptr);
    QTest::mouseClick(lastYear, Qt::LeftButton);
    EXPECT_TRUE(waitForWindowToSettle(document)); // the panes' fades
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("diary-browser-filter"));
    QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
    // Checked without a wait: the browser lets go of the pane during the click itself. The editor
    // pointer is not used from here on.
    EXPECT_EQ(browser->filterPredicatePane(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return browser->tableView()->isVisible(); }));
    // An empty list would give -1 as well; finding the recent run on the next line shows that the
    // filter took out only the old one.
    EXPECT_EQ(rowOf(table, QStringLiteral("Winter run")), -1);
    EXPECT_GE(rowOf(table, QStringLiteral("River loop")), 0);
    // What is stored is the choice's key, not the button's text "Last Year".
    EXPECT_EQ(platform::UserDefaults::standard()
                  .dictionaryForKey(DiaryBrowserController::FilterPredicateDefaultsKey)
                  .value(QStringLiteral("calendar")),
              QStringLiteral("oneYearBack"));
    // The old run must be gone from the controller's arranged objects too, not merely from the
    // rows of the table.
    EXPECT_FALSE(browser->activitiesArrayController()->arrangedObjects().contains(old));
    EXPECT_TRUE(waitForWindowToSettle(document)); // the panes' fades
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("diary-browser-filtered"));

    // "Make Route" over the map adds the run as a route and shows it in the routes panel.
    HVActionToolbarItem *makeRoute = toolbarItem(browser->toolbarView(), QStringLiteral("makeRoute"));
    ASSERT_NE(makeRoute, nullptr);
    // A disabled item ignores the click, so the test waits until the selected run has made the
    // command available.
    ASSERT_TRUE(waitUntil([&] { return makeRoute->isEnabled(); }));
    QTest::mouseClick(makeRoute, Qt::LeftButton, {}, makeRoute->rect().center());
    ASSERT_TRUE(waitUntil([&] { return document->modelController()->routes().size() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return sources->currentPanelIndex() == DocumentSourceController::RoutesPanelIndex; }));
    // 30 minutes at 180 metres make 5400; 5200 to 5600 passes, which leaves room for a length
    // measured along the coordinates. The assertion on the size above makes constFirst valid.
    EXPECT_NEAR(document->modelController()->routes().constFirst()->distance(), 5400, 200);
    EXPECT_TRUE(waitForWindowToSettle(document)); // the panes' fades
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("diary-browser-route"));
}

TEST_F(DiaryBrowserWindowTest, TheListFollowsARenamedRunAndNoChoiceReadsNoSelection)
{
    const auto run = addRun(QStringLiteral("River loop"), 0);
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto sources = document->panelHost().sourceController();
    ASSERT_NE(sources, nullptr);
    QTest::mouseClick(sources->activitiesButton(), Qt::LeftButton);
    DiaryBrowserController *browser = shownBrowser(document);
    ASSERT_NE(browser, nullptr);
    QTableView *table = browser->tableView();
    ASSERT_TRUE(waitUntil([&] { return rowOf(table, QStringLiteral("River loop")) >= 0; }));
    // Kept for the paint checks after the rename, which therefore also expect the run to stay in
    // the same row under its new name.
    const int row = rowOf(table, QStringLiteral("River loop"));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return browser->selectedActivity() == run; }));

    // A new name typed into the details shows in the list at its next paint, the run still chosen.
    const auto titleRow = browser->infoDetailsGrid()->rowWithIdentifier(QStringLiteral("title"));
    auto *titleField = titleRow ? qobject_cast<QLineEdit *>(titleRow->contentView()) : nullptr;
    ASSERT_NE(titleField, nullptr);
    // Set up before the typing, so that it is already watching when the edit makes the table
    // paint.
    TablePaintCounter painted(table);
    titleField->setFocus();
    // With the old name selected the typed text replaces it; otherwise the keys would be inserted
    // into "River loop".
    titleField->selectAll();
    QTest::keyClicks(titleField, QStringLiteral("Lake loop"));
    QTest::keyClick(titleField, Qt::Key_Return);
    // Return commits the edit at once, so the run is read without a wait, while the table's cell
    // needs a paint first.
    EXPECT_EQ(run->title(), QStringLiteral("Lake loop"));
    EXPECT_TRUE(waitUntil([&] { return painted.rowShowsNow(row) && painted.cellText(row, 1) == QStringLiteral("Lake loop"); }));
    EXPECT_EQ(browser->selectedActivity(), run);

    // With no run chosen the type reads as the platform's words for it, and leaving the empty
    // field writes nothing into the runs.
    const QVariant typeBefore = run->valueForKey(QStringLiteral("workoutType"));
    table->clearSelection();
    ASSERT_TRUE(waitUntil([&] { return browser->activitiesArrayController()->selectedObjects().isEmpty(); }));
    QComboBox *type = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The row is fetched anew at each poll, so no combo box from the time of the selection is
        // held on to. The line edit is tested as well, because a combo box that is not editable
        // has none.
        const auto typeRow = browser->infoDetailsGrid()->rowWithIdentifier(QStringLiteral("workoutType"));
        type = typeRow ? qobject_cast<QComboBox *>(typeRow->contentView()) : nullptr;
        return type && type->lineEdit() && type->lineEdit()->placeholderText() == QStringLiteral("No Selection");
    }));
    // "No Selection" is only the placeholder: the text itself stays empty, and that empty text is
    // what a commit would write.
    EXPECT_EQ(type->currentText(), QString());
    // Sends the signal that leaving the field would send, without depending on where the keyboard
    // focus is.
    emit type->lineEdit()->editingFinished();
    EXPECT_EQ(run->valueForKey(QStringLiteral("workoutType")), typeBefore);
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("diary-browser-no-selection"));
}
