// The training plan window over a real run-log store file: starting the plan, laying out weeks
// with their cycle and distances, numbering and moving rows, events, older paces, copying a
// diary distance and what it stores.

#include "ManualClockScope.h"
#include "ShotSupport.h"

#include "Diary/MRTrainingPlanController.h"
#include "Workouts/MRRunLogDataStore.h"

#include "Date+MRKitAdditions.h"
#include "HVTaskQueue.h"

#include "Platform/AppKit/Application.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QTextCharFormat>
#include <QDateTime>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace MRTrainingPlanControllerTests {

using platform::ManagedObjectPtr;

// Exercises MRTrainingPlanController over an XML store in a temporary folder, with the clock set
// to 9:00 on Wednesday 15 May 2024. Tests fill the plan with planUnit(), turn it into a first week
// with start() and go on with next(), then read the stored objects back through weeks() and
// unitOf(). open() builds a new store and controller over the same file, which is how loading is
// tested. Dates are built and read in local time, with noon as the default hour, so the expected
// days do not depend on the machine's time zone.
platform::Date local(int year, int month, int day, int hour = 12, int minute = 0)
{
    return platform::Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

// The reverse of local(): unwraps a stored date and turns it into local time, so it can be
// compared with a plain QDateTime.
QDateTime shown(const QVariant &date)
{
    return date.value<platform::Date>().toDateTime().toLocalTime();
}

// Members are destroyed in reverse order of declaration, so the controller goes before its store,
// and the folder with the store file goes last. Keep that order when adding members.
class TrainingPlanTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // The window's texts come from the application's strings tables.
        previousBundle = platform::Bundle::main().name();
        // Has to happen before open(), since the controller builds texts that come from this
        // bundle's tables.
        platform::Bundle::setMainBundleName(QStringLiteral("Moravel"));
        // Whole seconds are scaled to nanoseconds in 64 bits: about 1.7e9 times 1e9 is 1.7e18,
        // which still fits below the limit of 9.2e18.
        clock.clock->setWallNanoseconds(std::int64_t(local(2024, 5, 15, 9).timeIntervalSince1970()) * 1000000000LL);
        // Setting a handler returns the one before it. The new one captures this fixture, so
        // TearDown must put the old one back before the fixture is gone.
        previousBeep = platform::Application::setBeepHandler([this] { ++beeps; });
        open();
    }
    void TearDown() override
    {
        // The controller goes first, while the beep handler and the bundle name it was created
        // with are still in place.
        controller.reset();
        platform::Application::setBeepHandler(previousBeep);
        platform::Bundle::setMainBundleName(previousBundle);
    }
    void open()
    {
        // The old controller is released before its store is replaced. Objects obtained earlier
        // belong to the old store, so tests fetch them again after reopening, and they save
        // beforehand what they want to find.
        controller.reset();
        store = std::make_shared<MRRunLogDataStore>(QUrl::fromLocalFile(folder.filePath(QStringLiteral("RunLog.xml"))));
        controller = std::make_unique<MRTrainingPlanController>(store);
    }
    // Adding a row also selects it, which is how the new object is found: it is the last selected
    // one. The speed is fixed at 3.0, and the increase is in percent, so 10 means a factor of 1.1
    // for each new cycle.
    ManagedObjectPtr planUnit(const QString &title, double distance, double increase = 0)
    {
        controller->addWorkoutPlanUnit(nullptr);
        ManagedObjectPtr unit = std::dynamic_pointer_cast<platform::ManagedObject>(controller->planUnitsController()->selectedObjects().last());
        unit->setValueForKey(title, QStringLiteral("title"));
        unit->setValueForKey(distance, QStringLiteral("distance"));
        unit->setValueForKey(3.0, QStringLiteral("speed"));
        unit->setValueForKey(increase, QStringLiteral("increase"));
        return unit;
    }
    // Gives the weeks in the order the controller arranges them, so index 0 is plan week 1.
    QList<ManagedObjectPtr> weeks() const
    {
        QList<ManagedObjectPtr> list;
        for (const auto &week : controller->weeksController()->arrangedObjects())
            list.append(std::dynamic_pointer_cast<platform::ManagedObject>(week));
        return list;
    }
    // Finds the week's workout that was made from the given plan row, by its link and not by title
    // or position. Returns null if no workout in the week is linked to that row.
    static ManagedObjectPtr unitOf(const ManagedObjectPtr &week, const ManagedObjectPtr &planUnit)
    {
        for (const auto &unit : week->objectsForKey(QStringLiteral("units"))) {
            if (platform::objectFromVariant(unit->valueForKey(QStringLiteral("planUnit"))) == planUnit)
                return unit;
        }
        return nullptr;
    }
    static double value(const ManagedObjectPtr &object, const char *key)
    {
        return object->valueForKey(QString::fromLatin1(key)).toDouble();
    }
    void selectWeekAt(qsizetype index) { controller->weeksController()->setSelectionIndexes({index}); }

    QTemporaryDir folder;
    QString previousBundle;
    ManualClockScope clock;
    int beeps = 0;
    std::function<void()> previousBeep;
    std::shared_ptr<MRRunLogDataStore> store;
    std::unique_ptr<MRTrainingPlanController> controller;
};


TEST_F(TrainingPlanTest, StartLaysOutTheFirstWeekFromThePlan)
{
    // The plan begins on a Sunday: its week began on the Monday before.
    controller->workoutPlan()->setValueForKey(QVariant::fromValue(local(2024, 5, 19, 8)), QStringLiteral("startDate"));
    const ManagedObjectPtr longRun = planUnit(QStringLiteral("Long run"), 10000);
    planUnit(QStringLiteral("Intervals"), 6000);
    controller->start(nullptr);
    controller->start(nullptr); // starting again replaces the weeks

    // Two starts still leave one week, so the first run's week was removed and not added to.
    ASSERT_EQ(weeks().size(), 1);
    const ManagedObjectPtr week = weeks().first();
    // 19 May 2024 is a Sunday, so the week goes back six days to Monday 13 May. The start time of
    // 8:00 is dropped as well: the week is dated at noon.
    EXPECT_EQ(shown(week->valueForKey(QStringLiteral("dateFrom"))), QDateTime(QDate(2024, 5, 13), QTime(12, 0)));
    EXPECT_EQ(value(week, "planWeek"), 1);
    EXPECT_EQ(value(week, "cycle"), 1.0);
    EXPECT_EQ(week->objectsForKey(QStringLiteral("units")).size(), 2);
    const ManagedObjectPtr unit = unitOf(week, longRun);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->valueForKey(QStringLiteral("title")).toString(), QStringLiteral("Long run"));
    // The first week has cycle 1.0, so distance and speed are taken over from the plan unchanged.
    EXPECT_EQ(value(unit, "distance"), 10000);
    EXPECT_EQ(value(unit, "speed"), 3.0);
    EXPECT_EQ(controller->selectedWeek(), week);
    EXPECT_EQ(controller->tabView()->currentIndex(), MRTrainingPlanController::WeeksPage);
    // The sum of both workouts, 10000 + 6000, in the same unit as the rows' distances.
    EXPECT_EQ(controller->kilometersForWeek(week), 16000);
}

TEST_F(TrainingPlanTest, NextWeeksRunThroughTheCycleAndFollowTheCycleAverage)
{
    controller->workoutPlan()->setValueForKey(QVariant::fromValue(local(2024, 5, 13)), QStringLiteral("startDate"));
    const ManagedObjectPtr run = planUnit(QStringLiteral("Run"), 10, 10);
    controller->start(nullptr);
    controller->next(nullptr); // week 2
    // Week 2 done at 13.
    const ManagedObjectPtr second = unitOf(weeks().at(1), run);
    // Week 2 has cycle 1.2, so the planned 10 becomes 12. It is then overwritten with 13 and
    // marked completed, to make the done distance differ from the planned one.
    EXPECT_DOUBLE_EQ(value(second, "distance"), 12);
    second->setValueForKey(13.0, QStringLiteral("distance"));
    second->setValueForKey(true, QStringLiteral("completed"));
    controller->next(nullptr); // week 3
    // The average so far is (10 + 13) / 2 = 11.5, with week 2 counted as done, and the third
    // week's cycle of 0.8 makes that 9.2.
    EXPECT_DOUBLE_EQ(value(unitOf(weeks().at(2), run), "distance"), 9.2);
    controller->next(nullptr); // week 4: a new cycle with the increase
    // Week 3 was not completed and enters the average as the plan's 10 at cycle 0.8, so as 8 and
    // not as its own 9.2. The average of 8, 13 and 10 is about 10.33, and the 10 percent increase
    // makes it about 11.37.
    EXPECT_NEAR(value(unitOf(weeks().at(3), run), "distance"), (8.0 + 13.0 + 10.0) / 3 * 1.1, 1e-9);
    controller->next(nullptr); // week 5

    const QList<ManagedObjectPtr> all = weeks();
    ASSERT_EQ(all.size(), 5);
    // The factors repeat every three weeks, so week 4 is back at 1.0 and week 5 at 1.2.
    const double cycles[] = {1.0, 1.2, 0.8, 1.0, 1.2};
    for (int index = 0; index < 5; ++index) {
        EXPECT_DOUBLE_EQ(value(all.at(index), "cycle"), cycles[index]) << index;
        EXPECT_EQ(value(all.at(index), "planWeek"), index + 1);
        EXPECT_EQ(value(all.at(index), "number"), index + 1);
        // The first week has none before it. Each later one starts 604800 seconds after its
        // predecessor, which is seven days of 86400.
        if (index > 0) {
            EXPECT_EQ(all.at(index)->valueForKey(QStringLiteral("dateFrom")).value<platform::Date>().timeIntervalSinceDate(
                          all.at(index - 1)->valueForKey(QStringLiteral("dateFrom")).value<platform::Date>()),
                      604800.0);
        }
    }
    EXPECT_EQ(controller->selectedWeek(), all.last());
    EXPECT_EQ(controller->previousWeekForWeek(all.at(1)), all.at(0));
    EXPECT_EQ(controller->previousWeekForWeek(all.at(0)), nullptr);
    EXPECT_EQ(controller->averageKilometersForCycleForUnit(nullptr, all.at(1)), 0);

    // On a middle week, Next week only moves on; only the last week can be deleted.
    selectWeekAt(1);
    // The button's text tells which of its two jobs next() will do: move to an existing week, or
    // append one when the last week is selected.
    EXPECT_FALSE(controller->canDeleteWeek());
    EXPECT_EQ(controller->nextWeekButton()->text(), QStringLiteral("Next Week ▶"));
    controller->next(nullptr);
    EXPECT_EQ(weeks().size(), 5);
    EXPECT_EQ(controller->selectedWeek(), all.at(2));
    selectWeekAt(4);
    EXPECT_TRUE(controller->canDeleteWeek());
    EXPECT_EQ(controller->nextWeekButton()->text(), QStringLiteral("New Week ▶"));
    // Deleting the last week moves the selection to the new last one, so a week stays selected.
    controller->deleteWeek(nullptr);
    EXPECT_EQ(weeks().size(), 4);
    EXPECT_EQ(controller->selectedWeek(), all.at(3));
}

TEST_F(TrainingPlanTest, AWorkoutAddedByHandCanBeDeletedAndIsNotCarriedOn)
{
    planUnit(QStringLiteral("Run"), 10);
    controller->start(nullptr);
    // Row 0 came from the plan and is protected. The plan check holds as long as the week contains
    // just the workouts the plan asks for.
    controller->weekUnitsController()->setSelectionIndexes({0});
    EXPECT_FALSE(controller->canDeleteWeekUnit());
    EXPECT_TRUE(controller->dbgCheckPlanUnitsForWeek(weeks().first()));
    controller->addWeekUnit(nullptr);
    EXPECT_TRUE(controller->canDeleteWeekUnit());
    // The extra workout has no counterpart in the plan, so the check now fails although nothing
    // from the plan is lacking.
    EXPECT_FALSE(controller->dbgCheckPlanUnitsForWeek(weeks().first()));
    EXPECT_EQ(weeks().first()->objectsForKey(QStringLiteral("units")).size(), 2);
    // The new week is laid out from the plan and not copied from the week before, so it has one
    // workout and not two.
    controller->next(nullptr);
    EXPECT_EQ(weeks().last()->objectsForKey(QStringLiteral("units")).size(), 1);
    selectWeekAt(0);
    // The added workout stands after the planned one, at index 1, and is selected again because
    // moving between weeks changed the rows.
    controller->weekUnitsController()->setSelectionIndexes({1});
    controller->deleteWeekUnit(nullptr);
    EXPECT_EQ(weeks().first()->objectsForKey(QStringLiteral("units")).size(), 1);
}

TEST_F(TrainingPlanTest, DraggingAPlanUnitRenumbersThePlanInItsNewOrder)
{
    const ManagedObjectPtr a = planUnit(QStringLiteral("A"), 1);
    const ManagedObjectPtr b = planUnit(QStringLiteral("B"), 2);
    const ManagedObjectPtr c = planUnit(QStringLiteral("C"), 3);
    EXPECT_EQ(value(c, "number"), 3);

    QTableView *table = controller->planTableView();
    QMimeData data;
    // Row 2 is C. Dropping it at row 0 puts it above A, and the order A, B, C becomes C, A, B.
    ASSERT_TRUE(controller->tableViewWriteRowsToPasteboard(table, {2}, &data));
    int row = 0;
    // The row is passed by pointer, so validation may adjust it. The drop then uses whatever value
    // comes back, as in a real drag.
    EXPECT_EQ(controller->tableViewValidateDrop(table, &row), Qt::MoveAction);
    EXPECT_TRUE(controller->tableViewAcceptDrop(table, &data, row));
    const platform::ObjectList order = controller->planUnitsController()->arrangedObjects();
    EXPECT_EQ(order, (platform::ObjectList{c, a, b}));
    EXPECT_EQ(value(c, "number"), 1);
    EXPECT_EQ(value(a, "number"), 2);
    EXPECT_EQ(value(b, "number"), 3);
    // The selection follows the moved object and does not stay on the row number it had.
    EXPECT_EQ(controller->planUnitsController()->selectedObjects(), platform::ObjectList{c});

    // Rows from another table or program, or rows out of range, move nothing.
    QMimeData fromWeeks;
    controller->tableViewWriteRowsToPasteboard(controller->weekTableView(), {0}, &fromWeeks);
    EXPECT_FALSE(controller->tableViewAcceptDrop(table, &fromWeeks, 2));
    QMimeData foreign;
    // Carries exactly the same row bytes as the drag accepted above, yet is refused: a list of
    // rows is not enough without the rest of what the controller's own drag writes.
    foreign.setData(MRTrainingPlanController::MovedRowsType, data.data(MRTrainingPlanController::MovedRowsType));
    EXPECT_FALSE(controller->tableViewAcceptDrop(table, &foreign, 2));
    QMimeData outside;
    // The plan has three rows, so row 7 does not exist. The drag itself can be written, and only
    // the drop turns it down.
    controller->tableViewWriteRowsToPasteboard(table, {7}, &outside);
    EXPECT_FALSE(controller->tableViewAcceptDrop(table, &outside, 0));
    EXPECT_EQ(controller->planUnitsController()->arrangedObjects(), order);

    // Moving down: dropped above row 3, the first unit ends last.
    controller->moveObjectIn(controller->planUnitsController(), 0, 3);
    // The order was C, A, B. Target 3 is counted before C is taken out, so it means the end of the
    // list, which is index 2 afterwards.
    EXPECT_EQ(controller->planUnitsController()->arrangedObjects(), (platform::ObjectList{a, b, c}));
}

TEST_F(TrainingPlanTest, EventsCountTheWeeksLeft)
{
    // Today is 15 May, 9:00. 4 June is 20 days away, which is two full weeks; 18 May is only three
    // days away but still counts as 1, the least an event ahead can have. Days before today give
    // an empty value, even 23:00 yesterday, while an hour already past today still counts.
    const struct
    {
        std::optional<platform::Date> date;
        QVariant weeksUntil;
    } cases[] = {
        {local(2024, 5, 18, 9), qint64(1)},
        {local(2024, 6, 4, 9), qint64(2)},
        {local(2024, 5, 1), QVariant()},
        {local(2024, 5, 14, 23), QVariant()},
        {local(2024, 5, 15, 7), qint64(1)}, // earlier today: still ahead
        {std::nullopt, qint64(1)},
    };
    for (const auto &c : cases) {
        controller->addEvent(nullptr);
        const ManagedObjectPtr event =
            std::dynamic_pointer_cast<platform::ManagedObject>(controller->eventsController()->selectedObjects().last());
        event->setValueForKey(c.date ? QVariant::fromValue(*c.date) : QVariant(), QStringLiteral("date"));
        // The new event is already selected, so its selection is cleared and made again: the
        // number of weeks is worked out when an event becomes selected.
        controller->eventsController()->setSelectionIndexes({});
        controller->eventsController()->setSelectedObjects({event});
        EXPECT_TRUE(platform::isEqual(event->valueForKey(QStringLiteral("weeksUntil")), c.weeksUntil))
            << event->valueForKey(QStringLiteral("weeksUntil")).toString().toStdString();
        if (!c.date) {
            // A missing date is filled in with the present moment. The manual clock stands still,
            // so the two times can be compared exactly.
            EXPECT_EQ(event->valueForKey(QStringLiteral("date")).value<platform::Date>(), platform::Date::now());
        }
    }
}

TEST_F(TrainingPlanTest, OlderPacesBecomeSpeeds)
{
    const ManagedObjectPtr steady = planUnit(QStringLiteral("Steady"), 10);
    const ManagedObjectPtr zero = planUnit(QStringLiteral("Zero"), 10);
    for (const auto &[unit, minutes] : {std::pair{steady, 5}, std::pair{zero, 0}}) {
        // planUnit() has set a speed, which is removed so that only the older pace is left to
        // convert.
        unit->setValueForKey(QVariant(), QStringLiteral("speed"));
        // The pace is kept as a time of day on 1 January 2001 in local time, so 5 minutes is 0:05
        // on that day. The stored number of seconds therefore also contains the local offset from
        // UTC.
        unit->setValueForKey(local(2001, 1, 1, 0, minutes).timeIntervalSinceReferenceDate(), QStringLiteral("pace"));
    }
    // The conversion is tested on loading, so the old form has to be in the file before the store
    // is opened again.
    ASSERT_TRUE(store->saveManagedObjectContext());
    open();

    const platform::ManagedObjectList units = controller->workoutPlanUnits();
    ASSERT_EQ(units.size(), 2);
    for (const ManagedObjectPtr &unit : units) {
        const bool isSteady = unit->valueForKey(QStringLiteral("title")).toString() == QLatin1String("Steady");
        // A cleared value may come back as a null object or as an invalid variant, and both count
        // as no pace.
        EXPECT_TRUE(platform::isNull(unit->valueForKey(QStringLiteral("pace"))) ||
                    !unit->valueForKey(QStringLiteral("pace")).isValid());
        // 5:00 per kilometre is 1000 m in 300 s, or 3.33 m/s. A pace of 0:00 would mean dividing
        // by zero, so it has to leave the speed empty.
        if (isSteady)
            EXPECT_NEAR(value(unit, "speed"), 3.3333333, 1e-6);
        else
            EXPECT_FALSE(unit->valueForKey(QStringLiteral("speed")).isValid() &&
                         !platform::isNull(unit->valueForKey(QStringLiteral("speed"))))
                << "a pace of 0:00 gives no speed";
    }
}

TEST_F(TrainingPlanTest, SavedWeeksKeepTheirCycleAndPlan)
{
    planUnit(QStringLiteral("Run"), 10);
    controller->start(nullptr);
    controller->next(nullptr);
    controller->next(nullptr);
    controller->saveDocument(nullptr);
    open();
    // Read anew from the reopened store, so the cycles checked below are those from the file and
    // not values still in memory.
    const QList<ManagedObjectPtr> stored = weeks();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_DOUBLE_EQ(value(stored.at(1), "cycle"), 1.2);
    EXPECT_DOUBLE_EQ(value(stored.at(2), "cycle"), 0.8);
    EXPECT_EQ(controller->workoutPlanUnits().size(), 1);
}

TEST_F(TrainingPlanTest, WeeksAreChosenByDateAndTheTitleSumsTheWeek)
{
    // 6 May is a Monday, so the three weeks begin on 6, 13 and 20 May, and today falls into the
    // second.
    controller->workoutPlan()->setValueForKey(QVariant::fromValue(local(2024, 5, 6)), QStringLiteral("startDate"));
    planUnit(QStringLiteral("Run"), 10000);
    controller->start(nullptr);
    controller->next(nullptr);
    controller->next(nullptr);
    controller->selectToday(nullptr); // Wednesday 15 May: the second week
    EXPECT_EQ(controller->selectedWeek(), weeks().at(1));
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(controller->selectedWeekDate(), MRKitAdditions::firstDayOfWeek(local(2024, 5, 15)));
    // This date lies after the last week, so the nearest one, the last, is selected and a beep
    // says that there was no match. Passing no date at all adds no beep.
    controller->setSelectedWeekDate(local(2025, 1, 1));
    EXPECT_EQ(controller->selectedWeek(), weeks().last());
    EXPECT_EQ(beeps, 1);
    controller->setSelectedWeekDate(std::nullopt);
    EXPECT_EQ(beeps, 1);

    selectWeekAt(1);
    // 10000 at cycle 1.2 is 12000, shown as 12 km, and the same factor appears as 120 %.
    EXPECT_EQ(controller->panel()->windowTitle(), QStringLiteral("Training Plan – Week 2 of 3 – cycle 120 % – 12 km"));
    EXPECT_FALSE(controller->weekDateRangeField()->text().isEmpty());
    EXPECT_EQ(controller->weekDateRangeCalendar()->date(), QDate(2024, 5, 13));
    // The picker marks the selected week's seven days.
    const QMap<QDate, QTextCharFormat> marked = controller->weekDateRangeCalendar()->calendarWidget()->dateTextFormat();
    // Dates can carry a format without a background, so only those with a filled one are counted.
    // The map is sorted by date, which makes the first and last entries the ends of the marked
    // week.
    QList<QDate> days;
    for (auto it = marked.cbegin(); it != marked.cend(); ++it) {
        if (it.value().background().style() != Qt::NoBrush)
            days.append(it.key());
    }
    EXPECT_EQ(days.size(), 7);
    EXPECT_EQ(days.first(), QDate(2024, 5, 13));
    EXPECT_EQ(days.last(), QDate(2024, 5, 19));
}

TEST_F(TrainingPlanTest, CopyingWithoutAWorkoutOrEntryAlertsAndChangesNothing)
{
    planUnit(QStringLiteral("Run"), 10000);
    controller->start(nullptr);
    controller->orderWindowFront(nullptr);
    controller->weekUnitsController()->setSelectionIndexes({0});
    // A workout is selected but the diary has no entry to copy from. The call returns with the
    // alert still open, so its text can be read here, and the workout must not be marked
    // completed.
    controller->copyValuesFomRunLog(nullptr);
    ASSERT_NE(controller->copyAlert(), nullptr);
    EXPECT_EQ(controller->copyAlert()->text(), QStringLiteral("No distance copied"));
    EXPECT_EQ(controller->copyAlert()->icon(), QMessageBox::Critical);
    EXPECT_FALSE(weeks().first()->objectsForKey(QStringLiteral("units")).first()->valueForKey(QStringLiteral("completed")).toBool());
    controller->copyAlert()->close();
    controller->panel()->close();
}

TEST_F(TrainingPlanTest, ShownWithoutWeeksItOpensOnThePlan)
{
    controller->orderWindowFront(nullptr);
    EXPECT_TRUE(controller->panel()->isVisible());
    // The page is chosen by a delayed task. Moving the manual clock only makes that task due, so
    // the main queue has to be run by hand before the page can be checked.
    clock.advanceSeconds(0.2);
    HVTaskQueue::defaultMainQueue()->updateFromTimer();
    EXPECT_EQ(controller->tabView()->currentIndex(), MRTrainingPlanController::PlanPage);
    controller->panel()->close();
}

} // namespace MRTrainingPlanControllerTests
