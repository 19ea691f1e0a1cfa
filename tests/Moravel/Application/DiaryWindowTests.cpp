// The training diary as a user meets it: opened from the Window menu, an entry added with the
// entries' "+" and a workout imported, the year's figures in the weeks view (Ctrl+3), and
// workouts imported from files while it shows another diary.

#include "WindowSuite.h"

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "ActivityStoreController.h"
#include "Diary/DiaryHistoryGraphController.h"
#include "Diary/DiaryWindowController.h"
#include "Diary/MRWorkoutGraphViewController.h"
#include "ASTemporaryHistoryPeriod.h"
#include "HVGraph2LegendView.h"
#include "HVGraph2View.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "HVTaskQueue.h"
#include "MRWorkout.h"
#include "MRWorkoutPoint.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedShortDateFormatter.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "Workouts/FITActivityFixture.h"
#include "Workouts/MRImportItem.h"
#include "ShotSupport.h"
#include "TablePaintCounter.h"

#include "Document/MRDocumentController.h"
#include "Platform/AppKit/ArrayControllerTableModel.h"
#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/AppKit/TableColumnCell.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/UserDefaults.h"

#include <cmath>

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QGuiApplication>
#include <QMimeData>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace windowsuite;

namespace DiaryWindowTests {

QString labelText(HVLabelGridView *grid, const QString &identifier)
{
    const auto row = grid ? grid->rowWithIdentifier(identifier) : nullptr;
    auto *label = row ? qobject_cast<QLabel *>(row->contentView()) : nullptr;
    return label ? label->text() : QString();
}

// A workout of 45 minutes from the start, as the import windows add it.
std::shared_ptr<MRWorkout> workoutAt(double start, double metresPerMinute)
{
    auto workout = MRWorkout::workout();
    MRTrack::TrackPoints points;
    for (int minute = 0; minute <= 45; ++minute) {
        auto point = MRWorkoutPoint::workoutPoint();
        point->setTime(start + minute * 60.0);
        point->setDistance(minute * metresPerMinute);
        // A heart rate that climbs and falls, and a hill, for the workout graph to draw.
        point->setHeartRate(std::uint64_t(130 + (minute % 15) * 2));
        point->setAltitude(200.0 + 40.0 * std::sin(minute / 7.0));
        points.append(point);
    }
    workout->setWorkoutPoints(points);
    workout->setStartTime(start);
    return workout;
}

// A ride of ten minutes along a street near Zurich as a bike computer writes it in TCX, of the
// sport given: "Biking", or "Other" for one the file does not name.
QByteArray rideTCX(const platform::Date &start, const char *sport)
{
    const auto time = [](double seconds) {
        return platform::Date(seconds).toDateTime().toUTC().toString(Qt::ISODate);
    };
    const double begin = start.timeIntervalSinceReferenceDate();
    QString text = QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<TrainingCenterDatabase xmlns="http://www.garmin.com/xmlschemas/TrainingCenterDatabase/v2">
 <Activities><Activity Sport="%1"><Id>%2</Id>
  <Lap StartTime="%2"><TotalTimeSeconds>600</TotalTimeSeconds><DistanceMeters>3300</DistanceMeters><Track>
)").arg(QString::fromLatin1(sport), time(begin));
    for (int minute = 0; minute <= 10; ++minute)
        text += QStringLiteral("   <Trackpoint><Time>%1</Time><Position><LatitudeDegrees>%2</LatitudeDegrees>"
                               "<LongitudeDegrees>8.5400</LongitudeDegrees></Position><AltitudeMeters>410</AltitudeMeters>"
                               "<DistanceMeters>%3</DistanceMeters><HeartRateBpm><Value>130</Value></HeartRateBpm></Trackpoint>\n")
                    .arg(time(begin + minute * 60.0))
                    .arg(47.3700 + minute * 0.0030, 0, 'f', 4)
                    .arg(minute * 330);
    return (text + QStringLiteral("  </Track></Lap></Activity></Activities>\n</TrainingCenterDatabase>\n")).toUtf8();
}

class DiaryWindowTest : public WindowSuiteTest
{
protected:
    // Entries other tests left in the shared diary (a migrated run log, say) are taken out and
    // the store saved, so that this test counts only its own and leaves the file as it found it.
    static void clearDiary()
    {
        const auto diary = DiaryWindowController::sharedInstance();
        for (const auto &entry : diary->diaryEntries())
            diary->removeEntry(entry);
        diary->saveDocument(nullptr);
    }

    // The diary from its menu command, once its window shows.
    static bool showDiary()
    {
        const auto diary = DiaryWindowController::sharedInstance();
        return choose(controllerItem(QStringLiteral("showDiaryWindow:"))) && waitUntil([&] { return diary->isVisible(); });
    }

    void TearDown() override
    {
        const auto diary = DiaryWindowController::sharedInstance();
        clearDiary();
        diary->performClose(nullptr);
        platform::UserDefaults::standard().removeObjectForKey(DiaryWindowController::DataViewSwitcherKey);
        WindowSuiteTest::TearDown();
    }
};

TEST_F(DiaryWindowTest, OpenTheDiaryAddEntriesAndSeeTheYearsFigures)
{
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(showDiary());
    clearDiary();
    const qsizetype before = diary->diaryEntries().size();

    // "+" under the table adds a blank entry, selected.
    auto *segments = diary->findChild<platform::SegmentedControl *>(QStringLiteral("entriesSegmentsButton"));
    ASSERT_NE(segments, nullptr);
    segments->segmentButton(0)->click();
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 1; }));
    EXPECT_TRUE(waitUntil([&] { return diary->filteredDiaryEntries().size() == before + 1; }));
    const auto blank = diary->diaryEntries().first();
    EXPECT_TRUE(waitUntil([&] { return diary->selectedActivity() == blank; }));

    // A workout of this morning, as the import windows add it.
    // Another one three weeks before, so that the weeks graph has weeks to join.
    const double start = platform::Date::now().timeIntervalSinceReferenceDate() - 6 * 3600;
    platform::Error error;
    const auto entry = diary->addEntryForWorkout(workoutAt(start, 200.0), diary->selectedDiary(), &error);
    ASSERT_NE(entry, nullptr) << error.localizedDescription().toStdString();
    const auto earlier = diary->addEntryForWorkout(workoutAt(start - 21 * 86400.0, 150.0), diary->selectedDiary(), &error);
    ASSERT_NE(earlier, nullptr) << error.localizedDescription().toStdString();
    EXPECT_TRUE(waitUntil([&] { return diary->filteredDiaryEntries().contains(entry); }));
    saveSettledShot(diary.get(), QStringLiteral("diary-window-entries"));

    // Ctrl+3: the weeks view with the figures of the last weeks and of the whole diary.
    QTest::keyClick(diary.get(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(diary->dataViewSwitcher()->selectedSegment(), 2);
    HVLabelGridView *grid = diary->statisticsGridView();
    ASSERT_TRUE(waitUntil([&] { return grid->rowWithIdentifier(QStringLiteral("activities_4")) != nullptr; }));
    EXPECT_EQ(labelText(grid, QStringLiteral("activities_4.units")), QString::number(before + 3));
    EXPECT_FALSE(labelText(grid, QStringLiteral("activities_4.distance")).isEmpty());
    EXPECT_NE(labelText(grid, QStringLiteral("activities_4.distance")), QStringLiteral("-"));
    // Above the figures, the weeks graph: a band of this week's workouts.
    DiaryHistoryGraphController *weeksGraph = diary->historyGraphViewController();
    ASSERT_NE(weeksGraph, nullptr);
    ASSERT_TRUE(waitUntil([&] { return weeksGraph->graphView()->isVisible() && !weeksGraph->weeks().isEmpty(); }));
    EXPECT_GT(weeksGraph->weeks().last()->distance(), 0.0);
    // The chart has room of its own between the map and the figures.
    EXPECT_GE(weeksGraph->graphView()->height(), 120);
    // Its first paint lays the rows out.
    weeksGraph->graphView()->update();
    EXPECT_TRUE(waitUntil([&] { return !weeksGraph->graphView()->needsUpdateData(); }));
    saveSettledShot(diary.get(), QStringLiteral("diary-window-weeks"));

    // Ctrl+1: the details of the selected entry.
    diary->setSelectedEntries({entry});
    ASSERT_TRUE(waitUntil([&] { return diary->selectedActivity() == entry; }));
    QTest::keyClick(diary.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return grid->rowWithIdentifier(QStringLiteral("targetDiary")) != nullptr; }));
    saveSettledShot(diary.get(), QStringLiteral("diary-window-details"));

    // Ctrl+2: the selected entry's workout in the workout graph pane, above the figures.
    QTest::keyClick(diary.get(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(diary->dataViewSwitcher()->selectedSegment(), 1);
    MRWorkoutGraphViewController *pane = diary->workoutGraphViewController();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pane->isVisible() && pane->contentTrackAsWorkout() == entry->workout(); }));
    pane->graphView()->update();
    ASSERT_TRUE(waitUntil([&] { return !pane->graphView()->needsUpdateData() && !pane->graphView()->rows().isEmpty(); }));
    EXPECT_GE(pane->graphView()->height(), 120);
    // The legend fills after the rows: the picture waits for both.
    EXPECT_TRUE(waitUntil([&] {
        const HVGraph2LegendView *legend = pane->graphView()->rowsLegendView();
        return legend && legend->gridView() && !legend->gridView()->content().isEmpty();
    }));
    saveSettledShot(diary.get(), QStringLiteral("diary-window-workout"));
}

// The diary reopens with a new document window only when it was in front when the user left it:
// closed right after it came to front, it stays closed, however late its key notice arrives.
TEST_F(DiaryWindowTest, AClosedDiaryStaysClosedWhenADocumentWindowOpens)
{
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(showDiary());
    diary->orderWindowFront(nullptr);
    diary->performClose(nullptr);
    ASSERT_TRUE(drainMainQueues());
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(DiaryWindowController::DiaryWindowIsFrontKey));

    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(waitUntil([] {
        return !HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(
            DiaryWindowController::openDiaryWindowIfNeededTaskSignature());
    }));
    ASSERT_TRUE(drainMainQueues());
    EXPECT_FALSE(diary->isVisible());
    EXPECT_TRUE(document->documentWindow()->isActiveWindow());
}

TEST_F(DiaryWindowTest, CopyAnEntryAndPasteItFromTheEditMenu)
{
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(showDiary());
    const qsizetype before = diary->diaryEntries().size();

    // A new entry with a comment, selected: the Edit menu's Copy puts it on the clipboard.
    auto *segments = diary->findChild<platform::SegmentedControl *>(QStringLiteral("entriesSegmentsButton"));
    ASSERT_NE(segments, nullptr);
    segments->segmentButton(0)->click();
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 1; }));
    ASSERT_TRUE(waitUntil([&] { return diary->selectedActivities().size() == 1; }));
    const auto original = diary->selectedActivities().first();
    original->setComment(QStringLiteral("easy run"));
    original->setValueForKey(12000.0, QStringLiteral("distance"));
    diary->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == diary.get(); }));

    ASSERT_TRUE(choose(QStringLiteral("copy:")));
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->text().contains(QStringLiteral("easy run")));
    EXPECT_EQ(copied->text().count(QLatin1Char('\n')), 2) << "the header and the entry";
    EXPECT_TRUE(copied->hasFormat(DiaryWindowController::EntryURIsPasteboardType));

    // Paste makes a second entry like it, dated now, and selects it.
    const platform::Date pasteTime = platform::Date::now();
    ASSERT_TRUE(choose(QStringLiteral("paste:")));
    ASSERT_TRUE(waitUntil([&] { return diary->diaryEntries().size() == before + 2; }));
    ASSERT_TRUE(waitUntil([&] {
        const auto selected = diary->selectedActivities();
        return selected.size() == 1 && selected.first() != original;
    }));
    const auto pasted = diary->selectedActivities().first();
    EXPECT_EQ(pasted->distance().toDouble(), 12000.0);
    EXPECT_GE(pasted->date().timeIntervalSinceReferenceDate(), pasteTime.timeIntervalSinceReferenceDate() - 1);
    EXPECT_TRUE(waitUntil([&] { return diary->filteredDiaryEntries().contains(pasted); }));
    saveSettledShot(diary.get(), QStringLiteral("diary-window-pasted"));
}

TEST_F(DiaryWindowTest, TheTableAndTheFiguresFollowChangedAndImportedEntries)
{
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(showDiary());
    clearDiary();
    // The weeks view, whose figures count the diary's workouts.
    QTest::keyClick(diary.get(), Qt::Key_3, Qt::ControlModifier);
    HVLabelGridView *grid = diary->statisticsGridView();

    auto *segments = diary->findChild<platform::SegmentedControl *>(QStringLiteral("entriesSegmentsButton"));
    ASSERT_NE(segments, nullptr);
    segments->segmentButton(0)->click();
    ASSERT_TRUE(waitUntil([&] { return diary->filteredDiaryEntries().size() == 1; }));
    const auto entry = diary->filteredDiaryEntries().first();

    // A distance entered for the entry shows in its row at the table's next paint, without
    // another row being chosen first.
    auto *table = diary->runLogTableView();
    auto *model = qobject_cast<platform::ArrayControllerTableModel *>(table->model());
    ASSERT_NE(model, nullptr);
    const auto rowOf = [model](const std::shared_ptr<ASActivity> &wanted) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->objectAtRow(row) == wanted)
                return row;
        return -1;
    };
    const int distanceColumn = platform::tableColumnWithIdentifier(table, QStringLiteral("MRRunLogDistanceColumn"));
    ASSERT_GE(distanceColumn, 0);
    TablePaintCounter painted(table);
    const QString twelve = LocalizedDistanceFormatter::localizedDistanceFormatter()->stringForObjectValue(12000.0);
    ASSERT_FALSE(twelve.isEmpty());
    ASSERT_NE(painted.cellText(rowOf(entry), distanceColumn), twelve);
    entry->setValueForKey(12000.0, QStringLiteral("distance"));
    EXPECT_TRUE(waitUntil([&] {
        return painted.rowShowsNow(rowOf(entry)) && painted.cellText(rowOf(entry), distanceColumn) == twelve;
    }));

    // An imported workout joins the table and the weeks' figures, which count it at once.
    const double start = platform::Date::now().timeIntervalSinceReferenceDate() - 6 * 3600;
    platform::Error error;
    const auto imported = diary->addEntryForWorkout(workoutAt(start, 200.0), diary->selectedDiary(), &error);
    ASSERT_NE(imported, nullptr) << error.localizedDescription().toStdString();
    EXPECT_TRUE(waitUntil([&] { return rowOf(imported) >= 0; }));
    EXPECT_TRUE(waitUntil([&] {
        return labelText(grid, QStringLiteral("activities_4.units")) == QString::number(diary->diaryEntries().size());
    })) << labelText(grid, QStringLiteral("activities_4.units")).toStdString();
    EXPECT_EQ(diary->diaryEntries().size(), 2);

    // With no entry chosen the details say so in words.
    QTest::keyClick(diary.get(), Qt::Key_1, Qt::ControlModifier);
    diary->setSelectedEntries({});
    EXPECT_TRUE(waitUntil([&] {
        return diary->selectedActivities().isEmpty() && grid->rowWithIdentifier(QStringLiteral("speedZone")) != nullptr
            && labelText(grid, QStringLiteral("speedZone")) == QStringLiteral("No Selection");
    })) << labelText(grid, QStringLiteral("speedZone")).toStdString();
    // The line under the table counts none of the two and both distances.
    const QString total = LocalizedDistanceFormatter::localizedDistanceFormatter()->stringForObjectValue(
        12000.0 + imported->valueForKey(QStringLiteral("distance")).toDouble());
    EXPECT_TRUE(waitUntil([&] {
        const QString line = diary->selectionStatusField()->text();
        return line.startsWith(QStringLiteral("Selection: 0 of 2")) && line.endsWith(total + QLatin1Char(')'));
    })) << diary->selectionStatusField()->text().toStdString() << " total " << total.toStdString();
    saveSettledShot(diary.get(), QStringLiteral("diary-window-no-selection"));
}

// The line under the table counts what the table shows, once the selection's update has run:
// the rows chosen of the rows shown, with their distances, after clicks on rows, after the
// diary is filtered to fewer rows and back, and with nothing chosen.
TEST_F(DiaryWindowTest, TheSelectionLineCountsTheRowsTheTableShows)
{
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(showDiary());
    clearDiary();
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    platform::Error error;
    const auto recent = diary->addEntryForWorkout(workoutAt(now - 6 * 3600, 200.0), diary->selectedDiary(), &error);
    ASSERT_NE(recent, nullptr) << error.localizedDescription().toStdString();
    const auto old = diary->addEntryForWorkout(workoutAt(now - 200 * 86400.0, 150.0), diary->selectedDiary(), &error);
    ASSERT_NE(old, nullptr) << error.localizedDescription().toStdString();

    auto *table = diary->runLogTableView();
    auto *model = qobject_cast<platform::ArrayControllerTableModel *>(table->model());
    ASSERT_NE(model, nullptr);
    const auto rowOf = [model](const std::shared_ptr<ASActivity> &wanted) {
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->objectAtRow(row) == wanted)
                return row;
        return -1;
    };
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 2 && rowOf(recent) >= 0 && rowOf(old) >= 0; }));
    // The line once the update the change started has run.
    const auto lineAfterUpdate = [&] {
        EXPECT_TRUE(drainMainQueues());
        EXPECT_FALSE(HVTaskQueue::defaultMainQueue()->containsTaskWithSignature(
            diary->taskSignature(QStringLiteral("coalescingUpdateForActiviySelectionChange"))));
        return diary->selectionStatusField()->text();
    };
    // The line the table's own rows and highlighted rows give.
    const auto lineOfTable = [&] {
        auto &distance = *LocalizedDistanceFormatter::sharedFormatter();
        double shownMetres = 0;
        double chosenMetres = 0;
        int chosen = 0;
        for (int row = 0; row < model->rowCount(); ++row) {
            const double metres = model->objectAtRow(row)->valueForKey(QStringLiteral("distance")).toDouble();
            shownMetres += metres;
            if (table->selectionModel()->isRowSelected(row, QModelIndex())) {
                chosenMetres += metres;
                ++chosen;
            }
        }
        return QStringLiteral("Selection: %1 of %2 (%3 of %4)")
            .arg(chosen)
            .arg(model->rowCount())
            .arg(distance.stringForObjectValue(chosenMetres), distance.stringForObjectValue(shownMetres));
    };
    // A click in the distance column (the first one is the flag's check box).
    const int distanceColumn = platform::tableColumnWithIdentifier(table, QStringLiteral("MRRunLogDistanceColumn"));
    ASSERT_GE(distanceColumn, 0);
    const auto clickRow = [&](const std::shared_ptr<ASActivity> &entry, Qt::KeyboardModifiers modifiers) {
        const int row = rowOf(entry);
        ASSERT_GE(row, 0);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers,
                          table->visualRect(model->index(row, distanceColumn)).center());
    };
    const auto chooseFilter = [&](const QString &identifier) {
        const QModelIndex index = diary->sourceListIndexOfItem(diary->sourceListItemWithIdentifier(identifier, nullptr));
        ASSERT_TRUE(index.isValid()) << identifier.toStdString();
        QTest::mouseClick(diary->sourceListView()->viewport(), Qt::LeftButton, {},
                          diary->sourceListView()->visualRect(index).center());
    };
    const QString ofBoth = LocalizedDistanceFormatter::sharedFormatter()->stringForObjectValue(45 * 200.0 + 45 * 150.0);
    const QString ofRecent = LocalizedDistanceFormatter::sharedFormatter()->stringForObjectValue(45 * 200.0);

    clickRow(recent, {});
    EXPECT_EQ(lineAfterUpdate(), lineOfTable());
    EXPECT_EQ(lineAfterUpdate(), QStringLiteral("Selection: 1 of 2 (%1 of %2)").arg(ofRecent, ofBoth));
    clickRow(old, Qt::ControlModifier);
    EXPECT_EQ(lineAfterUpdate(), QStringLiteral("Selection: 2 of 2 (%1 of %1)").arg(ofBoth));
    EXPECT_EQ(lineAfterUpdate(), lineOfTable());

    // The last ten weeks: the old entry leaves the table, and the line.
    chooseFilter(QStringLiteral("tenWeeksBack"));
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 1; }));
    EXPECT_EQ(lineAfterUpdate(), lineOfTable());
    EXPECT_TRUE(lineAfterUpdate().endsWith(QStringLiteral(" of %1)").arg(ofRecent))) << lineAfterUpdate().toStdString();
    saveSettledShot(diary.get(), QStringLiteral("diary-window-filtered-selection"));
    clickRow(recent, {});
    EXPECT_EQ(lineAfterUpdate(), QStringLiteral("Selection: 1 of 1 (%1 of %1)").arg(ofRecent));
    EXPECT_EQ(lineAfterUpdate(), lineOfTable());

    // All entries again, and none chosen.
    chooseFilter(QStringLiteral("displayAll"));
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 2; }));
    EXPECT_EQ(lineAfterUpdate(), lineOfTable());
    diary->setSelectedEntries({});
    ASSERT_TRUE(waitUntil([&] { return diary->selectedActivities().isEmpty(); }));
    EXPECT_EQ(lineAfterUpdate(), lineOfTable());
    EXPECT_TRUE(lineAfterUpdate().startsWith(QStringLiteral("Selection: 0 of 2 "))) << lineAfterUpdate().toStdString();
}

// The Workout view's figures of a workout with speed and power: every zone row reads as a word
// of the user's language, never as the zone's key with a colon.
TEST_F(DiaryWindowTest, TheWorkoutFiguresNameEveryZoneInWords)
{
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(showDiary());
    clearDiary();
    auto workout = workoutAt(platform::Date::now().timeIntervalSinceReferenceDate() - 6 * 3600, 200.0);
    // A pace that changes and power that climbs, so that both sections have zones to show.
    const auto points = workout->workoutPoints();
    double distance = 0;
    for (qsizetype minute = 0; minute < points.size(); ++minute) {
        const auto point = std::dynamic_pointer_cast<MRWorkoutPoint>(points[minute]);
        ASSERT_NE(point, nullptr);
        distance += minute == 0 ? 0.0 : 120.0 + 60.0 * double(minute % 4);
        point->setDistance(distance);
        point->setPower(std::uint64_t(100 + 10 * minute));
    }
    platform::Error error;
    const auto entry = diary->addEntryForWorkout(workout, diary->selectedDiary(), &error);
    ASSERT_NE(entry, nullptr) << error.localizedDescription().toStdString();
    ASSERT_TRUE(entry->workout()->hasPowerHistogram());
    ASSERT_TRUE(waitUntil([&] { return diary->filteredDiaryEntries().contains(entry); }));
    diary->setSelectedEntries({entry});
    ASSERT_TRUE(waitUntil([&] { return diary->selectedActivity() == entry; }));
    QTest::keyClick(diary.get(), Qt::Key_2, Qt::ControlModifier);

    HVLabelGridView *grid = diary->statisticsGridView();
    const auto zoneRows = [grid] {
        QList<std::shared_ptr<HVLabelGridViewItem>> rows;
        for (const auto &row : grid->content())
            if (row->identifier().startsWith(QStringLiteral("speedZone."))
                || row->identifier().startsWith(QStringLiteral("powerZone.")))
                rows.append(row);
        return rows;
    };
    ASSERT_TRUE(waitUntil([&] {
        return grid->rowWithIdentifier(QStringLiteral("speedZones")) && grid->rowWithIdentifier(QStringLiteral("powerZones"));
    }));
    const auto rows = zoneRows();
    ASSERT_FALSE(rows.isEmpty());
    for (const auto &row : rows) {
        const QString zone = row->identifier().section(QLatin1Char('.'), 1);
        auto *label = qobject_cast<QLabel *>(row->labelView());
        ASSERT_NE(label, nullptr) << row->identifier().toStdString();
        EXPECT_NE(label->text(), zone + QStringLiteral(":")) << row->identifier().toStdString();
        EXPECT_TRUE(label->text().endsWith(QLatin1Char(':')) && label->text().front().isUpper())
            << label->text().toStdString();
    }
    // The figures are taller than the room under the graph: the lowest zone is there to scroll to.
    EXPECT_TRUE(drainMainQueues());
    QWidget *lowest = rows.last()->labelView();
    EXPECT_GE(grid->height(), lowest->geometry().bottom());
    auto *scroller = qobject_cast<QScrollArea *>(grid->parentWidget() ? grid->parentWidget()->parentWidget() : nullptr);
    ASSERT_NE(scroller, nullptr);
    EXPECT_GT(scroller->verticalScrollBar()->maximum(), 0);
    scroller->ensureWidgetVisible(lowest);
    moraveltest::saveShot(diary.get(), QStringLiteral("diary-window-workout-zones"));
    moraveltest::saveShot(diary.get(), QStringLiteral("diary-window-workout-zones"));
}

} // namespace DiaryWindowTests

namespace DiaryWindowTests {

// With the diary in front, File ▸ Import… and the Devices commands work on the document the user
// worked in last: they are enabled, and Import opens its file dialog.
// An entry without a workout in the Workout view: the graph says that nothing is selected, in
// full, centred in the graph and over anything else drawn there.
TEST_F(DiaryWindowTest, TheWorkoutViewOfAnEntryWithoutWorkoutShowsItsMessageWhole)
{
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(showDiary());
    clearDiary();
    auto *segments = diary->findChild<platform::SegmentedControl *>(QStringLiteral("entriesSegmentsButton"));
    ASSERT_NE(segments, nullptr);
    segments->segmentButton(0)->click();
    ASSERT_TRUE(waitUntil([&] { return diary->selectedActivities().size() == 1; }));
    QTest::keyClick(diary.get(), Qt::Key_2, Qt::ControlModifier);
    MRWorkoutGraphViewController *pane = diary->workoutGraphViewController();
    ASSERT_NE(pane, nullptr);
    HVGraph2View *graph = pane->graphView();
    ASSERT_NE(graph, nullptr);
    QLabel *message = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        message = graph->emptyDataMessageView();
        return message && message->isVisible() && graph->isVisible() && graph->width() > 0;
    }));
    EXPECT_GE(message->width(), message->sizeHint().width());
    const QRect shown(message->mapTo(graph, QPoint(0, 0)), message->size());
    EXPECT_TRUE(graph->rect().contains(shown)) << shown.x() << "," << shown.width() << " in " << graph->width();
    // Nothing of the graph stands over it.
    const QObjectList siblings = message->parentWidget()->children();
    const qsizetype at = siblings.indexOf(message);
    for (qsizetype index = at + 1; index < siblings.size(); ++index) {
        auto *above = qobject_cast<QWidget *>(siblings.at(index));
        EXPECT_FALSE(above && above->isVisible() && above->geometry().intersects(message->geometry()))
            << above->metaObject()->className();
    }
    saveSettledShot(diary.get(), QStringLiteral("diary-window-workout-empty"));
}

// The weeks view's figures are those of the entries the table lists: they follow each filter,
// whatever is chosen in the table before or after it, and a list without entries has none.
TEST_F(DiaryWindowTest, TheWeeksFiguresFollowTheListedEntries)
{
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(showDiary());
    clearDiary();
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    platform::Error error;
    // 45 minutes at 200 and at 150 metres a minute: 9 km a hundred days ago, 6.75 km over a year ago.
    const auto recent = diary->addEntryForWorkout(workoutAt(now - 100 * 86400.0, 200.0), diary->selectedDiary(), &error);
    ASSERT_NE(recent, nullptr) << error.localizedDescription().toStdString();
    const auto old = diary->addEntryForWorkout(workoutAt(now - 400 * 86400.0, 150.0), diary->selectedDiary(), &error);
    ASSERT_NE(old, nullptr) << error.localizedDescription().toStdString();
    recent->setValueForKey(50.0, QStringLiteral("fitness"));
    old->setValueForKey(60.0, QStringLiteral("fitness"));
    ASSERT_TRUE(waitUntil([&] { return diary->filteredDiaryEntries().size() == 2; }));
    QTest::keyClick(diary.get(), Qt::Key_3, Qt::ControlModifier);
    HVLabelGridView *grid = diary->statisticsGridView();

    const auto chooseFilter = [&](const char *identifier) {
        const QModelIndex index =
            diary->sourceListIndexOfItem(diary->sourceListItemWithIdentifier(QString::fromLatin1(identifier), nullptr));
        ASSERT_TRUE(index.isValid()) << identifier;
        QTest::mouseClick(diary->sourceListView()->viewport(), Qt::LeftButton, {},
                          diary->sourceListView()->visualRect(index).center());
    };
    const QString overall = QString::number(DiaryWindowController::OverallWeeks);
    const auto figures = [&] {
        return QStringList{labelText(grid, QStringLiteral("activities_%1.units").arg(overall)),
                           labelText(grid, QStringLiteral("activities_%1.distance").arg(overall)),
                           labelText(grid, QStringLiteral("performance_%1.date").arg(overall))};
    };
    const auto distance = [](double metres) { return LocalizedDistanceFormatter::sharedStringForObjectValue(metres); };
    const auto dateOf = [](const std::shared_ptr<ASActivity> &entry) {
        return LocalizedShortDateFormatter::stringWithShortDateFormatForDate(entry->date());
    };
    const struct
    {
        const char *step;
        const char *filter;
        QList<std::shared_ptr<ASActivity>> chosen;
        QStringList expected; // entries, distance and date of the best performance of the whole time
    } steps[] = {
        {"the old entry chosen", nullptr, {old}, {QStringLiteral("2"), distance(15750), dateOf(old)}},
        {"the last year, the old entry chosen before", "oneYearBack", {}, {QStringLiteral("1"), distance(9000), dateOf(recent)}},
        {"the last year, the recent entry chosen", nullptr, {recent}, {QStringLiteral("1"), distance(9000), dateOf(recent)}},
        {"the last ten weeks, which list none", "tenWeeksBack", {}, {QString(), QString(), QString()}},
        {"all entries, none chosen", "displayAll", {}, {QStringLiteral("2"), distance(15750), dateOf(old)}},
    };
    for (const auto &step : steps) {
        if (step.filter)
            chooseFilter(step.filter);
        diary->setSelectedEntries(step.chosen);
        EXPECT_TRUE(waitUntil([&] { return figures() == step.expected; }))
            << step.step << ": " << figures().join(QStringLiteral(" | ")).toStdString();
    }
}

// Workouts imported while the diary shows another diary: the window turns to the diary they went
// to, one made on the way for their sport included, with them chosen in its table, whatever filter
// it had. A workout of no named sport goes to the diary the window shows.
TEST_F(DiaryWindowTest, ImportedWorkoutsShowChosenInTheDiaryTheyWentTo)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(showDiary());
    clearDiary();
    ASSERT_TRUE(waitUntil([&] { return !diary->sportDiariesArrayController()->selectedObjects().isEmpty(); }));
    const auto store = diary->storeController();
    const auto shown = diary->selectedDiary();
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->kind(), 4u) << "the diary shown first is not one for rides";
    const QList<std::shared_ptr<ASSportDiary>> diariesBefore = store->allDiariesForAthlete(store->activeAthlete());
    QList<std::shared_ptr<ASActivity>> imported;
    const auto cleanUp = qScopeGuard([&] {
        for (const auto &entry : imported)
            diary->removeEntry(entry);
        for (const auto &made : store->allDiariesForAthlete(store->activeAthlete()))
            if (!diariesBefore.contains(made))
                store->managedObjectContext()->deleteObject(made);
        diary->sportDiariesArrayController()->setSelectedObjects({shown});
        diary->saveDocument(nullptr);
    });
    // The diary shown holds a run of last month: it has more entries than a diary made now.
    const double now = std::floor(platform::Date::now().timeIntervalSinceReferenceDate() / 60.0) * 60.0;
    platform::Error error;
    ASSERT_NE(diary->addEntryForWorkout(workoutAt(now - 40 * 86400.0, 200.0), shown, &error), nullptr)
        << error.localizedDescription().toStdString();

    auto *table = diary->runLogTableView();
    const auto chosenInTable = [&](const std::shared_ptr<ASActivity> &entry) {
        auto *model = qobject_cast<platform::ArrayControllerTableModel *>(table->model());
        for (int row = 0; model && row < model->rowCount(); ++row)
            if (model->objectAtRow(row) == entry)
                return table->selectionModel()->isRowSelected(row, QModelIndex());
        return false;
    };
    QTemporaryDir folder;
    const auto importRide = [&](const char *name, const platform::Date &start, const char *sport) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(rideTCX(start, sport));
        file.close();
        return listWorkoutsForImport(document, path, 1);
    };

    // A ride: it goes to a diary for rides, and the window turns to that diary with the ride chosen.
    const platform::Date rideStart(now - 86400);
    auto window = importRide("Ride.tcx", rideStart, "Biking");
    ASSERT_NE(window, nullptr);
    const auto rideDiary = window->routeItems().first()->targetSportDiary();
    ASSERT_NE(rideDiary, nullptr);
    EXPECT_EQ(rideDiary->kind(), 4u);
    window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    std::shared_ptr<ASActivity> ride;
    ASSERT_TRUE(waitUntil([&] { return (ride = diary->entryForDate(rideStart, rideDiary)) != nullptr; }));
    imported.append(ride);
    const auto showsChosen = [&](const std::shared_ptr<ASActivity> &entry) {
        const auto shownDiary = diary->sportDiariesArrayController()->selectedObjects();
        return shownDiary == platform::ObjectList{entry->belongsToSportDiary()}
               && diary->activeDiaryPopupButton()->currentText() == entry->belongsToSportDiary()->title()
               && diary->selectedActivities() == QList{entry} && chosenInTable(entry);
    };
    // It stays so once the store's reports of the import have reached the window.
    EXPECT_TRUE(waitUntil([&] { return showsChosen(ride); }) && drainMainQueues() && showsChosen(ride))
        << diary->activeDiaryPopupButton()->currentText().toStdString();
    EXPECT_EQ(ride->belongsToSportDiary(), rideDiary);
    saveSettledShot(diary.get(), QStringLiteral("diary-window-imported-ride"));

    // The last ten weeks only, then a workout of no named sport from twenty weeks ago, ticked by
    // hand: it goes to the diary shown, which lists all its entries again to show it chosen.
    const QModelIndex tenWeeks =
        diary->sourceListIndexOfItem(diary->sourceListItemWithIdentifier(QStringLiteral("tenWeeksBack"), nullptr));
    ASSERT_TRUE(tenWeeks.isValid());
    QTest::mouseClick(diary->sourceListView()->viewport(), Qt::LeftButton, {}, diary->sourceListView()->visualRect(tenWeeks).center());
    const platform::Date otherStart(now - 20 * 7 * 86400.0);
    window = importRide("Other.tcx", otherStart, "Other");
    ASSERT_NE(window, nullptr);
    const auto item = window->routeItems().first();
    EXPECT_TRUE(item->targetSportDiary() == rideDiary) << item->targetSportDiary()->title().toStdString();
    item->setChecked(true);
    window->ibImportPane->findChild<QPushButton *>(QStringLiteral("importButton"))->click();
    std::shared_ptr<ASActivity> other;
    ASSERT_TRUE(waitUntil([&] { return (other = diary->entryForDate(otherStart, item->targetSportDiary())) != nullptr; }));
    imported.append(other);
    EXPECT_TRUE(waitUntil([&] { return showsChosen(other); }) && drainMainQueues() && showsChosen(other))
        << diary->activeDiaryPopupButton()->currentText().toStdString();
    EXPECT_TRUE(diary->filteredDiaryEntries().contains(ride));
}

// At the windows' first size, with six curves: the diary's table shows every value of its entries
// whole, the workout and weeks charts show every row of their legends, and so does the chart under
// the map of a file's workout in the import pane; no label of their figures is cut.
TEST_F(DiaryWindowTest, AtTheFirstSizeTheTableAndTheChartsShowTheirFiguresWhole)
{
    const auto document = newDocument();
    ASSERT_NE(document, nullptr);
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(showDiary());
    clearDiary();
    const double now = platform::Date::now().timeIntervalSinceReferenceDate();
    platform::Error error;
    std::shared_ptr<ASActivity> newest;
    for (int year = 0; year < 3; ++year) {
        auto workout = workoutAt(now - 86400.0 * (2 + 365 * year), 150.0 + 40 * year);
        for (const auto &point : workout->workoutPoints()) {
            const auto sample = std::dynamic_pointer_cast<MRWorkoutPoint>(point);
            ASSERT_NE(sample, nullptr);
            sample->setCadence(85);
            sample->setPower(std::uint64_t(150 + year * 20));
        }
        const auto entry = diary->addEntryForWorkout(workout, diary->selectedDiary(), &error);
        ASSERT_NE(entry, nullptr) << error.localizedDescription().toStdString();
        if (!newest)
            newest = entry;
    }
    // The table lists entries some time after they were added: only listed ones can be chosen.
    ASSERT_TRUE(waitUntil([&] { return diary->filteredDiaryEntries().size() == 3; }));
    diary->setSelectedEntries({newest});
    ASSERT_TRUE(waitUntil([&] { return diary->selectedActivity() == newest; }));
    ASSERT_TRUE(drainMainQueues());
    EXPECT_EQ(narrowTableColumns(diary->runLogTableView()), QStringList());

    QTest::keyClick(diary.get(), Qt::Key_2, Qt::ControlModifier);
    MRWorkoutGraphViewController *pane = diary->workoutGraphViewController();
    ASSERT_NE(pane, nullptr);
    const auto legendFilled = [](const HVGraph2View *graph) {
        const HVGraph2LegendView *legend = graph->rowsLegendView();
        return graph->isVisible() && legend && legend->gridView() && !legend->gridView()->content().isEmpty();
    };
    ASSERT_TRUE(waitUntil([&] { return pane->contentTrackAsWorkout() == newest->workout() && legendFilled(pane->graphView()); }));
    EXPECT_TRUE(waitUntil([&] { return legendShowsWhole(pane->graphView()); }));
    ASSERT_TRUE(drainMainQueues());
    EXPECT_EQ(cutGridTexts(pane->graphView()->rowsLegendView()->gridView()), QStringList());
    EXPECT_EQ(cutGridTexts(diary->statisticsGridView()), QStringList());
    saveSettledShot(diary.get(), QStringLiteral("diary-window-workout-legend"));

    QTest::keyClick(diary.get(), Qt::Key_3, Qt::ControlModifier);
    DiaryHistoryGraphController *weeks = diary->historyGraphViewController();
    ASSERT_NE(weeks, nullptr);
    ASSERT_TRUE(waitUntil([&] { return legendFilled(weeks->graphView()); }));
    EXPECT_TRUE(waitUntil([&] { return legendShowsWhole(weeks->graphView()); }));
    ASSERT_TRUE(drainMainQueues());
    EXPECT_EQ(cutGridTexts(diary->statisticsGridView()), QStringList());
    saveSettledShot(diary.get(), QStringLiteral("diary-window-weeks-legend"));
    diary->performClose(nullptr);

    // A watch's run with heart rate, speed, power, temperature and altitude in the import pane,
    // on a fixed day: how wide its date is depends on the day (weekday, month, digits), which
    // the clock must not choose.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Run.fit"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        using namespace fitactivityfixture;
        file.write(activity(QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC), {{0, 600, 1}},
                            {{0, 300, 900}, {300, 300, 900}}, records(0, 61)));
    }
    const auto window = listWorkoutsForImport(document, path, 1);
    ASSERT_NE(window, nullptr);
    const auto graph = std::dynamic_pointer_cast<MRWorkoutGraphViewController>(document->panelHost().workoutGraphViewController());
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(waitUntil([&] { return legendFilled(graph->graphView()); }));
    EXPECT_TRUE(waitUntil([&] { return legendShowsWhole(graph->graphView()); }));
    ASSERT_TRUE(drainMainQueues());
    EXPECT_EQ(cutGridTexts(graph->graphView()->rowsLegendView()->gridView()), QStringList());
    EXPECT_EQ(cutGridTexts(window->ibSelectionInfoGridView), QStringList());
    moraveltest::saveShot(document->documentWindow(), QStringLiteral("workout-import-legend"));
}

TEST_F(DiaryWindowTest, FileImportAndDevicesStayAvailableWithTheDiaryInFront)
{
    const auto first = newDocument();
    ASSERT_NE(first, nullptr);
    const auto second = newDocument();
    ASSERT_NE(second, nullptr);
    activate(first);
    const auto diary = DiaryWindowController::sharedInstance();
    ASSERT_TRUE(showDiary());
    diary->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == diary.get(); }));
    EXPECT_EQ(MRDocumentController::sharedMRDocumentController()->frontDocument(), first);

    // Each Devices command is enabled as the document itself would enable it.
    for (const char *action : {"importWorkoutsFromGPSUnit:", "importWorkoutsWithDeviceSync:", "sendGPXToGPSUnit:"}) {
        QAction *item = menuItem(QString::fromLatin1(action));
        ASSERT_NE(item, nullptr) << action;
        for (QMenu *menu : menuPath(item))
            platform::ResponderChain::validateMenu(menu);
        const bool shown = item->isEnabled();
        EXPECT_EQ(shown, first->validateMenuItem(item)) << action;
    }
    EXPECT_TRUE(menuItem(QStringLiteral("importWorkoutsWithDeviceSync:"))->isEnabled());

    ASSERT_TRUE(choose(QStringLiteral("importFromFile:")));
    QDialog *dialog = waitForDialog(QStringLiteral("importOpenPanel"));
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
}

} // namespace DiaryWindowTests
