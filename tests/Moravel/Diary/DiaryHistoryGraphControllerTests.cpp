// The diary's weeks graph over entries of a real activity store: the weeks it makes, its rows and
// labels, the texts it answers, the weeks it selects for entries, and its reloads.

#include "ActivityStoreTestSupport.h"
#include "ManualClockScope.h"
#include "ShotSupport.h"

#include "Diary/DiaryHistoryGraphController.h"
#include "Diary/DiaryHistoryGraphDataSource.h"

#include "ASSportDiary.h"
#include "ASTemporaryHistoryPeriod.h"
#include "Date+MRKitAdditions.h"
#include "HVExtendedArrayController.h"
#include "HVGraph2Row.h"
#include "HVGraph2RowsView.h"
#include "HVGraph2View.h"
#include "HVTaskQueue.h"
#include "LocalizedShortDateFormatter.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QDateTime>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace DiaryHistoryGraphControllerTests {

// The parts are read in the local zone. Noon as the default hour keeps an entry well inside its
// day, so a shift of an hour cannot push it into another day or week.
platform::Date local(int year, int month, int day, int hour = 12)
{
    return platform::Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, 0)));
}

// The date of the entry that made the week (its first).
platform::Date dateOfFirst(const std::shared_ptr<ASTemporaryHistoryPeriod> &week)
{
    // The week must hold at least one entry, so the caller checks activities() before asking.
    return week->activities().first()->valueForKey(QStringLiteral("date")).value<platform::Date>();
}

// Stands in for the diary window: its filtered entries are its entries controller's.
class DiaryWindowStandIn : public DiaryHistoryGraphDataSource
{
public:
    // This and runLogArrayController() read the same controller, so one setContent() on it changes
    // both the list a reload reads and the object whose changes the bindings follow.
    platform::ObjectList filteredDiaryEntries() const override { return entries->arrangedObjects(); }
    std::shared_ptr<platform::ArrayController> runLogArrayController() const override { return entries; }
    QString windowNibName() const override { return QStringLiteral("DiaryWindow"); }

    // Public, so that tests replace its content directly. It starts empty, which means no weeks
    // and no rows until a test fills it.
    std::shared_ptr<platform::ArrayController> entries = std::make_shared<platform::ArrayController>(platform::ObjectList());
};

class DiaryHistoryGraphControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Activating a running diary anywhere before leaves the speed unit at "Time"; these
        // tests read speeds unless they choose pace.
        platform::UserDefaults::standard().setString(QStringLiteral("Distance"), QStringLiteral("MRSpeedUnits"));
        context = activitytest::openActivityStore(folder.filePath(QStringLiteral("ActivityStore.sqlite")));
        ASSERT_NE(context, nullptr);
        diary = std::dynamic_pointer_cast<ASSportDiary>(context->insertNewObjectForEntityForName("ASSportDiary"));
        graph = new HVGraph2View;
        graph->resize(700, 260);
        controller = std::make_unique<DiaryHistoryGraphController>(&window, diary);
        controller->setGraphView(graph);
        // The graph has to be set before this call, because awake() throws without one. It also
        // queues a reload of its own, which the test with the manual clock has to let pass first.
        // The bindings follow last and make later changes of the window's entries queue reloads.
        controller->awake();
        controller->setupBindings();
    }
    void TearDown() override
    {
        // The controller goes while the window it was given by address still lives. One test has
        // already unbound and disposed it by now, so both calls must bear being made twice.
        controller->teardownBindings();
        controller->dispose();
        controller.reset();
        // The standard defaults outlive the test, so a speed unit or hidden rows left there would
        // change what the next test sees. The end of the second key is the graph's autosave name.
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("MRSpeedUnits"));
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("HVGraph2View Hidden Rows RunLogHistoryGraphView"));
    }

    platform::ManagedObjectPtr entry(platform::Date date, double distance, const QVariantMap &values = {})
    {
        auto object = context->insertNewObjectForEntityForName("ASActivity");
        object->setValueForKey(platform::toVariant(diary), QStringLiteral("belongsToSportDiary"));
        object->setValueForKey(QVariant::fromValue(date), QStringLiteral("date"));
        object->setValueForKey(distance, QStringLiteral("distance"));
        // The extra values are set last, so a date or distance among them would win over the
        // arguments.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            object->setValueForKey(it.value(), it.key());
        return object;
    }
    // Entries on the Wednesdays of consecutive weeks from the Wednesday given.
    platform::ObjectList weekly(platform::Date firstWednesday, int weeks)
    {
        // 604800 seconds are seven days, and the distances rise by 1000 from 10000, so the third
        // week has 12000 and no two weeks look alike. The step is elapsed time: across a change to
        // summer time the local hour moves from 12 to 13, but the day stays a Wednesday.
        platform::ObjectList entries;
        for (int index = 0; index < weeks; ++index)
            entries.append(entry(firstWednesday.addingTimeInterval(604800.0 * index), 10000 + 1000 * index));
        return entries;
    }
    void show(const platform::ObjectList &entries)
    {
        // With the bindings in place this alone would queue a delayed reload. The direct call
        // after it makes the weeks available as soon as show() returns.
        window.entries->setContent(entries);
        controller->reloadData();
    }
    QStringList rowIdentifiers() const
    {
        // Kept in the graph's order, so a comparison checks the sequence of the rows as well as
        // their presence.
        QStringList identifiers;
        for (const auto &row : graph->rows())
            identifiers.append(row->identifier());
        return identifiers;
    }
    std::optional<QString> text(const platform::ObjectList &weeks, const char *keyPath)
    {
        return controller->graphViewStringForObjectsRange(graph, weeks, QString::fromLatin1(keyPath));
    }
    // The weeks in the order of their array controller, which the tests expect to run from the
    // oldest to the newest.
    platform::ObjectList arranged() const { return controller->historyWeeksArrayController()->arrangedObjects(); }

    // Members are destroyed from the last to the first, so the folder with the store's file
    // outlives the context and the objects made in it.
    QTemporaryDir folder;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<ASSportDiary> diary;
    DiaryWindowStandIn window;
    // A plain pointer that the fixture itself never deletes.
    HVGraph2View *graph = nullptr;
    std::unique_ptr<DiaryHistoryGraphController> controller;
};


TEST_F(DiaryHistoryGraphControllerTest, EntriesOfOneCalendarWeekBecomeOneWeekAndUndatedOnesAreLeftOut)
{
    // Built by hand because entry() always sets a date. The null variant below takes the date away
    // whatever the insertion gave the entry.
    auto undated = context->insertNewObjectForEntityForName("ASActivity");
    undated->setValueForKey(platform::toVariant(diary), QStringLiteral("belongsToSportDiary"));
    undated->setValueForKey(QVariant(), QStringLiteral("date"));
    // Listed newest first, as the diary shows them; Monday to Sunday of one week and the week before.
    show({entry(local(2024, 5, 19), 5000), undated, entry(local(2024, 5, 13, 13), 3000), entry(local(2024, 5, 8), 7000),
          entry(local(2024, 5, 15), 2000)});

    const platform::ObjectList weeks = arranged();
    // 13, 15 and 19 May 2024 are the Monday, Wednesday and Sunday of one week, and 8 May lies in
    // the week before. That makes two weeks, with the older one first although the newest entry
    // was listed first.
    ASSERT_EQ(weeks.size(), 2);
    EXPECT_EQ(controller->weeks().size(), 2);
    EXPECT_EQ(weeks.at(0)->valueForKey(QStringLiteral("units")).toULongLong(), 1u);
    EXPECT_EQ(weeks.at(1)->valueForKey(QStringLiteral("units")).toULongLong(), 3u);
    // The sum of the week's three entries: 5000 + 3000 + 2000.
    EXPECT_DOUBLE_EQ(weeks.at(1)->valueForKey(QStringLiteral("distance")).toDouble(), 10000);
    auto second = std::dynamic_pointer_cast<ASTemporaryHistoryPeriod>(weeks.at(1));
    EXPECT_EQ(second->startDate(), MRKitAdditions::firstDayOfWeek(local(2024, 5, 13)));
    // No entry is dated 16 May, so the lookup has to go by the week's span and not by the dates of
    // its entries.
    EXPECT_EQ(controller->weekEntryForDate(local(2024, 5, 16)), second);
    EXPECT_EQ(controller->weekEntryForDate(local(2024, 6, 16)), nullptr);
    EXPECT_EQ(controller->weekEntryForDate(std::nullopt), nullptr);
}

// The weeks are the store's calendar weeks to the second, in a zone with summer time too: each
// entry lands in the week of its local Monday, and each week has the dates and number that the
// store's own week of any of its entries has.
TEST_F(DiaryHistoryGraphControllerTest, WeeksMatchTheStoresCalendarWeeksAtTheirEdges)
{
    // Berlin's zone for this test, whatever happens in it.
    struct ZoneScope
    {
        ZoneScope()
        {
            // Setting the variable is not enough: tzset() makes the C library read it again. The
            // destructor does the same on the way out, also when a failed ASSERT leaves the test
            // early.
            qputenv("TZ", "Europe/Berlin");
            tzset();
        }
        ~ZoneScope()
        {
            qputenv("TZ", saved);
            tzset();
        }
        // Member initializers run before the constructor's body, so this holds the value from
        // before Berlin is set.
        QByteArray saved = qgetenv("TZ");
    } zone;
    const auto at = [](int year, int month, int day, int hour, int minute, int second, int ms) {
        return platform::Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms)));
    };
    // The eleven dates fall into six weeks, those of 25 March, 1 April, 21 October, 28 October, 23
    // December and 30 December. The first of them is an hour short of seven days and the third an
    // hour longer, so adding 604800 seconds to a Monday would miss the next one.
    const QList<platform::Date> dates = {
        // Into summer time on Sunday 31 March 2024, out of it on Sunday 27 October.
        at(2024, 3, 31, 23, 59, 59, 500), at(2024, 4, 1, 0, 0, 0, 0),   at(2024, 3, 31, 1, 30, 0, 0),
        at(2024, 3, 25, 0, 0, 0, 250),    at(2024, 10, 27, 2, 30, 0, 0), at(2024, 10, 28, 0, 0, 0, 0),
        at(2024, 10, 27, 23, 59, 59, 999), at(2024, 10, 21, 0, 0, 1, 0),
        // A year's turn inside a week, out of order.
        at(2025, 1, 1, 12, 0, 0, 0),      at(2024, 12, 29, 23, 0, 0, 0), at(2024, 12, 30, 0, 30, 0, 0),
    };
    platform::ObjectList entries;
    for (const platform::Date &date : dates)
        entries.append(entry(date, 1000));
    show(entries);

    QSet<double> mondays;
    for (const platform::Date &date : dates) {
        SCOPED_TRACE(date.toDateTime().toLocalTime().toString(Qt::ISODateWithMs).toStdString());
        const platform::Date monday = MRKitAdditions::firstDayOfWeek(date);
        // Rounded down to whole seconds, so that Mondays of one week that differ by a fraction of
        // a second count once.
        mondays.insert(std::floor(monday.timeIntervalSinceReferenceDate()));
        const auto week = controller->weekEntryForDate(date);
        ASSERT_NE(week, nullptr);
        // Against the Monday of this very date less than a second of difference is allowed. The
        // comparison with the store's own week below is exact.
        EXPECT_LT(std::fabs(week->startDate().timeIntervalSinceDate(monday)), 1.0);
        ASSERT_FALSE(week->activities().isEmpty());
        // The store's week is built from the week's first entry, the one that made it, and must
        // agree in both dates and in its number.
        ASTemporaryHistoryPeriod stores;
        stores.initializeForType(1, dateOfFirst(week));
        EXPECT_EQ(week->startDate(), stores.startDate());
        EXPECT_EQ(week->endDate(), stores.endDate());
        EXPECT_EQ(week->index(), stores.index());
        // The listed dates are all different, so an equal date identifies the entry that belongs
        // in this week.
        bool member = false;
        for (const auto &held : week->activities())
            member = member || held->valueForKey(QStringLiteral("date")).value<platform::Date>() == date;
        EXPECT_TRUE(member);
    }
    // Together with the lookups above this rules out extra weeks: one for each distinct Monday,
    // none split and none left empty.
    EXPECT_EQ(controller->weeks().size(), mondays.size());
}

TEST_F(DiaryHistoryGraphControllerTest, RowsLabelsAndScaleOfAReload)
{
    show(weekly(local(2024, 1, 3), 6));
    EXPECT_EQ(rowIdentifiers(), (QStringList{"distance", "distanceValues", "HVGraph2HorizontalScaleData", "duration", "ascent",
                                             "avgHeartRate", "avgSpeed", "avgPower", "fitness", "temperature", "weight",
                                             "bodyMassIndex"}));
    const auto distance = graph->rowWithIdentifier(QStringLiteral("distance"));
    EXPECT_EQ(distance->type(), HVGraph2RowTypeIntervalExtent);
    EXPECT_EQ(distance->keyPathForX(), QStringLiteral("startDate"));
    EXPECT_FALSE(distance->isOptional());
    EXPECT_EQ(distance->primaryGridRange(), 2000.0);
    // Six weeks are too few for four-week bands, so a band here is a single week of 604800
    // seconds.
    EXPECT_EQ(distance->horizontalCompressionRange(), 604800.0);
    EXPECT_EQ(graph->rowWithType(HVGraph2RowTypeHorizontalScaleData)->baseRow(), distance);

    // A sample of the optional rows. The identifier doubles as the key path of the y values. The
    // speed title depends on the unit chosen in SetUp(): "speedAbbr" for "Distance", "pace" for
    // "Time".
    const struct
    {
        const char *identifier;
        bool visible;
        double grid;
        const char *title;
    } optional[] = {{"duration", false, 1.0, "duration"},    {"avgHeartRate", true, 1.0, "heartRate"},
                    {"avgSpeed", true, 0.1, "speedAbbr"},   {"avgPower", false, 1.0, "power"},
                    {"bodyMassIndex", false, 1.0, "bodyMassIndex"}};
    for (const auto &o : optional) {
        const auto row = graph->rowWithIdentifier(QString::fromLatin1(o.identifier));
        // Stops the test before a missing row would be dereferenced.
        ASSERT_NE(row, nullptr) << o.identifier;
        EXPECT_TRUE(row->isOptional());
        EXPECT_EQ(row->isInitiallyVisible(), o.visible) << o.identifier;
        EXPECT_EQ(row->primaryGridRange(), o.grid) << o.identifier;
        EXPECT_EQ(row->labelTitle(), QString::fromLatin1(o.title));
        EXPECT_EQ(row->keyPathForY(), QString::fromLatin1(o.identifier));
        EXPECT_EQ(row->verticalVoidValue(), 0.0);
    }

    QStringList legend;
    for (const QVariantMap &label : graph->legendLabels())
        legend.append(label.value(QStringLiteral("keyPath")).toString());
    EXPECT_EQ(legend, (QStringList{"@sum.distance", "weeksRange", "@sum.units"}));
    // Range texts: totals of durations and ascents, averages of rates; none for temperature,
    // weight and body mass index.
    QStringList rangeKeyPaths;
    for (const QVariantMap &label : graph->selectionLabels()) {
        if (label.value(QStringLiteral("appliesForRange")).toBool())
            rangeKeyPaths.append(label.value(QStringLiteral("keyPath")).toString());
    }
    EXPECT_EQ(rangeKeyPaths, (QStringList{"weeksRange", "startDate", "@sum.distance", "@sum.units", "@sum.duration",
                                          "@sum.ascent", "@avg.avgHeartRate", "@avg.avgSpeed", "@avg.avgPower",
                                          "@avg.fitness"}));
    // Of these 23 labels ten apply to a range, as listed above: four for the weeks in general and
    // six for optional rows. The remaining 13 fit one for each of the nine optional rows and four
    // general ones.
    EXPECT_EQ(graph->selectionLabels().size(), 8 + 9 + 6);
    // TearDown() removes the defaults key that ends in this name, so the two have to change
    // together.
    EXPECT_EQ(graph->autosaveName(), QStringLiteral("RunLogHistoryGraphView"));
}

TEST_F(DiaryHistoryGraphControllerTest, NoRowsWithoutEntriesOrWithEntriesBefore2001Only)
{
    show({});
    EXPECT_TRUE(graph->rows().isEmpty());
    show({entry(local(1999, 6, 2), 5000), entry(local(2000, 12, 20), 4000)});
    // The weeks are still made for such old entries. It is the rows that are left out, so the
    // emptiness of the graph says nothing about the weeks controller.
    EXPECT_EQ(arranged().size(), 2);
    EXPECT_TRUE(graph->rows().isEmpty());
    // One week from 2001 on is enough to bring the rows back, even beside an older one.
    show({entry(local(2000, 12, 20), 4000), entry(local(2001, 1, 10), 4000)});
    EXPECT_FALSE(graph->rows().isEmpty());
}

TEST_F(DiaryHistoryGraphControllerTest, FiftyTwoWeeksOrMoreAreCompressedIntoFourWeekBands)
{
    // The limit itself counts as many: 51 weeks keep bands of 604800 seconds, and 52 give 2419200,
    // which is four times that.
    for (const auto &[weeks, interval] : {std::pair{51, 604800.0}, std::pair{52, 2419200.0}}) {
        show(weekly(local(2023, 1, 4), weeks));
        EXPECT_EQ(controller->weeksInterval(), interval) << weeks;
        for (const auto &row : graph->rows()) {
            // Other types of rows are passed over, as the band width is checked for interval rows
            // alone.
            if (row->type() == HVGraph2RowTypeIntervalExtent) {
                EXPECT_EQ(row->horizontalCompressionRange(), interval) << row->identifier().toStdString();
            }
        }
    }
}

TEST_F(DiaryHistoryGraphControllerTest, WeekRangeAndDateTexts)
{
    show(weekly(local(2024, 1, 31), 6));
    const platform::ObjectList weeks = arranged();
    // Three forms of the same text follow: a dash for no weeks, the week's number for one, and the
    // count for several.
    EXPECT_EQ(text({}, "weeksRange"), QStringLiteral("-"));
    EXPECT_EQ(text(weeks.mid(0, 1), "weeksRange"),
              LocalizedShortDateFormatter::stringWithWeekOfYearFormatForDate(local(2024, 1, 31)));
    EXPECT_TRUE(text(weeks.mid(0, 1), "weeksRange")->startsWith(QLatin1Char('W')));
    EXPECT_EQ(text(weeks.mid(2, 3), "weeksRange"), QStringLiteral("3"));
    // The weeks start on 29 January, 5 February, 12 February and so on. The two from index 1
    // therefore run from Monday 5 February to Sunday 18 February: the start of the first and the
    // last day of the last.
    EXPECT_EQ(text(weeks.mid(1, 2), "startDate"),
              QStringLiteral("%1 - %2").arg(LocalizedShortDateFormatter::stringWithShortDateFormatForDate(local(2024, 2, 5)),
                                            LocalizedShortDateFormatter::stringWithShortDateFormatForDate(local(2024, 2, 18))));
    // Other key paths are left to the graph's own value and formatter.
    EXPECT_EQ(text(weeks, "distance"), QString());
    // An empty string equals QString() as well, so only this check tells a null string, which
    // leaves the text to the graph, from a text that happens to be empty.
    EXPECT_TRUE(text(weeks, "distance")->isNull());
}

TEST_F(DiaryHistoryGraphControllerTest, ScaleLabelsAreWeeksWithinAYearAndMonthsBeyond)
{
    // The scale's values are seconds since the reference date. The row is looked up at each call,
    // so the lambda works with the rows of the latest reload.
    const auto scaleText = [&](platform::Date date) {
        return controller->graphRowStringForDouble(*graph->rowWithType(HVGraph2RowTypeHorizontalScaleData),
                                                   date.timeIntervalSinceReferenceDate());
    };
    show(weekly(local(2024, 1, 3), 51)); // 350 days from first to last week
    LocalizedShortDateFormatter weekFormatter;
    weekFormatter.setDateFormat(QStringLiteral("yy"));
    weekFormatter.setWeekOfYearStyle(1);
    EXPECT_EQ(scaleText(local(2024, 3, 6)), weekFormatter.stringForObjectValue(QVariant::fromValue(local(2024, 3, 6))));
    // 1 January 2024 is a Monday and opens week 1. 6 March is the 66th day of the year, nine full
    // weeks and three days in, hence week 10.
    EXPECT_TRUE(scaleText(local(2024, 3, 6))->startsWith(QStringLiteral("W10")));

    // One more week than before is enough to switch the scale from weeks to months.
    show(weekly(local(2024, 1, 3), 52)); // 357 days
    EXPECT_EQ(scaleText(local(2024, 3, 6)), LocalizedShortDateFormatter::stringWithMediumMonthAndYearFormatForDate(local(2024, 3, 6)));
    // Rows other than the scale keep their formatter.
    EXPECT_TRUE(controller->graphRowStringForDouble(*graph->rowWithIdentifier(QStringLiteral("distance")), 5000)->isNull());
}

TEST_F(DiaryHistoryGraphControllerTest, SelectedEntriesSelectTheirWeeks)
{
    show(weekly(local(2024, 1, 3), 8));
    // The weeks begin on 1, 8, 15, 22 and 29 January and so on. 17 January is in the one at index
    // 2 and 31 January in the one at index 4, which gives the three weeks of mid(2, 3).
    const platform::ObjectList weeks = arranged();
    // Entries of weeks 3 to 5 (counted from 1).
    controller->setSelecedWeeksFromDate(local(2024, 1, 17), local(2024, 1, 31, 18));
    EXPECT_EQ(controller->historyWeeksArrayController()->selectedObjects(), weeks.mid(2, 3));

    // A "to" date in no week selects the first week alone; a "from" date in no week nothing.
    controller->setSelecedWeeksFromDate(local(2024, 1, 17), local(2025, 1, 1));
    EXPECT_EQ(controller->historyWeeksArrayController()->selectedObjects(), weeks.mid(2, 1));
    controller->setSelecedWeeksFromDate(local(2025, 1, 1), local(2024, 1, 17));
    EXPECT_TRUE(controller->historyWeeksArrayController()->selectedObjects().isEmpty());
    controller->setSelecedWeeksFromDate(local(2024, 1, 3), local(2024, 1, 3));
    // Both dates in one week select that week once.
    EXPECT_EQ(controller->historyWeeksArrayController()->selectedObjects(), weeks.mid(0, 1));
    controller->setSelecedWeeksFromDate(std::nullopt, std::nullopt);
    EXPECT_TRUE(controller->historyWeeksArrayController()->selectedObjects().isEmpty());

    // A reload makes the weeks anew: the weeks of the same dates are marked, or none.
    const platform::ObjectList entries = window.entries->arrangedObjects();
    controller->setSelecedWeeksFromDate(local(2024, 1, 17), local(2024, 1, 31, 18));
    show(entries);
    // The weeks must be new objects here. If they were the old ones, the next check would not show
    // that the selection is found again by its dates.
    ASSERT_NE(arranged().first(), weeks.first());
    EXPECT_EQ(controller->historyWeeksArrayController()->selectedObjects(), arranged().mid(2, 3));
    controller->setSelecedWeeksFromDate(std::nullopt, std::nullopt);
    show(entries);
    EXPECT_TRUE(controller->historyWeeksArrayController()->selectedObjects().isEmpty());
}

TEST_F(DiaryHistoryGraphControllerTest, PaceSettingTitlesTheSpeedRowPace)
{
    // Replaces the unit from SetUp() before the reload that makes the rows and their titles.
    // TearDown() removes the key again.
    platform::UserDefaults::standard().setString(QStringLiteral("Time"), QStringLiteral("MRSpeedUnits"));
    show(weekly(local(2024, 1, 3), 3));
    EXPECT_EQ(graph->rowWithIdentifier(QStringLiteral("avgSpeed"))->labelTitle(), QStringLiteral("pace"));
}

TEST_F(DiaryHistoryGraphControllerTest, ChangesOfTheEntriesAndOfTheDiaryAreFoldedIntoOneReload)
{
    ManualClockScope clock;
    // Moves time and then runs what has come due. Nothing queued runs between two calls, so the
    // test decides exactly when a reload happens.
    const auto advance = [&](double seconds) {
        clock.advanceSeconds(seconds);
        HVTaskQueue::defaultMainQueue()->updateFromTimer();
    };
    advance(1); // the reload that awaking queued
    ASSERT_TRUE(graph->rows().isEmpty());
    platform::ObjectList entries = weekly(local(2024, 1, 3), 3);
    // Three changes in a row, each of which would show one week more if it were reloaded by
    // itself.
    for (qsizetype count = 1; count <= entries.size(); ++count)
        window.entries->setContent(entries.mid(0, count));
    EXPECT_TRUE(arranged().isEmpty());
    // After 0.05 seconds the reload is still waiting, and after 0.15 in total it has run. The
    // delay lies between the two.
    advance(0.05);
    EXPECT_TRUE(arranged().isEmpty());
    advance(0.1);
    EXPECT_EQ(arranged().size(), 3);
    EXPECT_FALSE(graph->rows().isEmpty());

    // The same diary again changes nothing; another one queues a reload.
    window.entries->setContent(entries.mid(0, 1));
    controller->setSportActivity(diary);
    advance(0.2);
    EXPECT_EQ(arranged().size(), 1);
    // Without bindings the entries are no longer followed.
    controller->teardownBindings();
    // The three entries are in the window now, but the weeks stay at one because nothing follows
    // the change.
    window.entries->setContent(entries);
    advance(0.2);
    EXPECT_EQ(arranged().size(), 1);
    // The reload queued by another diary reads the window's current entries, so the three weeks
    // missed before appear.
    controller->setSportActivity(std::dynamic_pointer_cast<ASSportDiary>(context->insertNewObjectForEntityForName("ASSportDiary")));
    advance(0.2);
    EXPECT_EQ(arranged().size(), 3);
    // Disposed, queued reloads are dropped.
    controller->setSportActivity(diary);
    window.entries->setContent({});
    // Had the queued reload run, the emptied window would leave no weeks. Three weeks remaining
    // shows that it was dropped.
    controller->dispose();
    advance(0.2);
    EXPECT_EQ(arranged().size(), 3);
    EXPECT_EQ(controller->graphView(), nullptr);
}

TEST_F(DiaryHistoryGraphControllerTest, ReloadWithoutAGraphFailsTheAssertion)
{
    // This controller is never given a graph, unlike the fixture's, and both ways into a reload
    // have to refuse.
    DiaryHistoryGraphController bare(&window, diary);
    EXPECT_THROW(bare.reloadData(), platform::Exception);
    EXPECT_THROW(bare.awake(), platform::Exception);
}

TEST_F(DiaryHistoryGraphControllerTest, DrawsTheWeeksAndMarksTheSelectedOnes)
{
    platform::ObjectList entries;
    for (int index = 0; index < 20; ++index)
        entries.append(entry(local(2024, 3, 6).addingTimeInterval(604800.0 * index), 20000 + 15000 * (index % 5),
                             {{QStringLiteral("avgHeartRate"), 130 + index}, {QStringLiteral("duration"), 3600.0 + 300 * index}}));
    show(entries);
    controller->resize(700, 260);
    controller->show();
    graph->updateData();
    // The weeks count from 6 March, so 3 April is four weeks on, at index 4, and 17 April at index
    // 6.
    controller->setSelecedWeeksFromDate(local(2024, 4, 3), local(2024, 4, 17));
    // The graph marks the selected weeks through its binding to the weeks controller.
    const platform::ObjectList weeks = arranged();
    // The range holds its two ends, the first and the last selected week, and not the one between
    // them.
    ASSERT_EQ(graph->selectionRange().size(), 2);
    EXPECT_EQ(graph->selectionRange().first(), weeks.at(4));
    EXPECT_EQ(graph->selectionRange().last(), weeks.at(6));
    QImage image = controller->grab().toImage();

    // The distance row is drawn in its colour inside the chart, left of the legend.
    const auto distance = graph->rowWithIdentifier(QStringLiteral("distance"));
    ASSERT_NE(distance, nullptr);
    EXPECT_TRUE(graph->isVisible());
    int coloured = 0;
    const QColor band = distance->primaryColor();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < graph->width() - int(HVGraph2View::LegendWidth); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Hue within 12 degrees of the row's colour also accepts its lighter and darker
            // blends. The saturation limit keeps out greys and near-white pixels, whose hue means
            // little.
            if (std::abs(pixel.hue() - band.hue()) < 12 && pixel.saturation() > 60)
                ++coloured;
        }
    }
    // A lower bound for the colour being there at all; it says nothing about the shape of the
    // bars.
    EXPECT_GT(coloured, 500);
    moraveltest::saveShot(controller.get(), QStringLiteral("diary-history-graph"));
}

// Years of weeks in a chart of the diary window's size: the weekly distances are written along
// the chart's left edge, in grey over its background, above the dates of the scale.
TEST_F(DiaryHistoryGraphControllerTest, TheWeeklyDistancesStandAlongTheChartsLeftEdge)
{
    platform::ObjectList entries;
    // The distances repeat every seven weeks, from 8000 up to 32000. With 150 weeks the graph is
    // well past the limit for four-week bands.
    for (int index = 0; index < 150; ++index)
        entries.append(entry(local(2021, 3, 3).addingTimeInterval(604800.0 * index), 8000 + 4000 * (index % 7)));
    show(entries);
    // No week marked: the marking's bar would stand at the left edge too.
    controller->setSelecedWeeksFromDate(std::nullopt, std::nullopt);
    controller->resize(440, 230);
    controller->show();
    graph->updateData();
    HVGraph2RowsView *rows = graph->rowsView();
    ASSERT_NE(rows, nullptr);
    const QImage image = rows->grab().toImage();
    // A strip 40 wide just inside the left edge. The space at the top and the band of the scale at
    // the bottom are cut off, so the dates written there cannot be counted as distances.
    const QRect strip(8, int(HVGraph2RowsView::TopSpace), 40,
                      rows->height() - int(HVGraph2RowsView::TopSpace + HVGraph2RowsView::ScaleBand));
    int grey = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y) {
        for (int x = strip.left(); x <= strip.right(); ++x) {
            // The grabbed image can have more pixels than the view has units. On a display with a
            // ratio of 2, x = 10 is read from pixel 20.
            const QColor pixel = image.pixelColor(x * image.width() / rows->width(), y * image.height() / rows->height());
            const int high = std::max({pixel.red(), pixel.green(), pixel.blue()});
            const int low = std::min({pixel.red(), pixel.green(), pixel.blue()});
            // Grey means that the three channels lie within 30 of each other, and the limit of 200
            // excludes the light background. A pixel of 120, 125, 130 counts; one of 240, 240, 240
            // does not.
            if (high < 200 && high - low < 30)
                ++grey;
        }
    }
    EXPECT_GT(grey, 40);
    moraveltest::saveShot(controller.get(), QStringLiteral("diary-history-graph-values"));
}

} // namespace DiaryHistoryGraphControllerTests
