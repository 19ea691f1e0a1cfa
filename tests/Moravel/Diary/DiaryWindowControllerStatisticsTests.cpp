// The diary's figures (aggregates and best entry of a range, a route's hardness distance) and
// the statistics grid that shows them.

#include "DiaryTestSupport.h"

#include "ASTemporaryHistoryPeriod.h"
#include "DurationFormatter.h"
#include "HVLabelGridView.h"
#include "HVLabelGridViewItem.h"
#include "MRRoute.h"
#include "SportActivityTools.h"

#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTextEdit>

using namespace diarytest;

namespace DiaryWindowControllerStatisticsTests {

// Checks the figures worked out from diary entries and the rows in which the statistics grid
// presents them. Some tests ask the window directly for aggregates or the best entry; others open
// one of its data views and read the grid row by row. The row helpers find a row by its identifier
// and return its text. The chosen view travels through the standard user defaults, a state that
// outlasts a single test, so the fixture clears it at the end.
class Statistics : public DiaryTest
{
protected:
    // Removes the view that showView() stored, so that the next test does not open the window in
    // it.
    void TearDown() override
    {
        platform::UserDefaults::standard().removeObjectForKey(DiaryWindowController::DataViewSwitcherKey);
        DiaryTest::TearDown();
    }
    // Makes an entry with exactly these figures, so a test can set fitness and heart rate
    // independently of each other.
    std::shared_ptr<ASActivity> rated(const char *date, double fitness, double heartRate)
    {
        const auto e = entry(at(QString::fromLatin1(date)));
        e->setValueForKey(heartRate, QStringLiteral("avgHeartRate"));
        e->setValueForKey(fitness, QStringLiteral("fitness"));
        return e;
    }
    void showView(unsigned view)
    {
        // The view is stored before the window is shown. toggleDataView() then gets no control, so
        // the number reaches it through the defaults.
        platform::UserDefaults::standard().setInteger(view, DiaryWindowController::DataViewSwitcherKey);
        show();
        window->toggleDataView(nullptr);
    }
    bool hasRow(const QString &identifier) const
    {
        return bool(window->statisticsGridView()->rowWithIdentifier(identifier));
    }
    // The help or info text under the row.
    static QString helpText(const std::shared_ptr<HVLabelGridViewItem> &row)
    {
        QWidget *view = row ? row->helpView() : nullptr;
        // Covers both a missing row and a row without help; the caller gets an empty text instead
        // of a crash.
        if (!view)
            return {};
        // The help view may be the label itself. findChildren() looks only at descendants and
        // would miss it, so the view is tried first.
        if (auto *label = qobject_cast<QLabel *>(view))
            return label->text();
        if (auto *edit = qobject_cast<QTextEdit *>(view))
            return edit->toPlainText();
        // Returns the first label found; the loop ends without effect when there is none, and the
        // text fields get their turn.
        for (auto *label : view->findChildren<QLabel *>())
            return label->text();
        for (auto *edit : view->findChildren<QTextEdit *>())
            return edit->toPlainText();
        return {};
    }
    // A missing row, or one whose content is not a label, gives an empty text, so a comparison
    // with a real figure fails instead of crashing.
    QString rowText(const QString &identifier) const
    {
        const auto row = window->statisticsGridView()->rowWithIdentifier(identifier);
        auto *label = row ? qobject_cast<QLabel *>(row->contentView()) : nullptr;
        return label ? label->text() : QString();
    }
};

TEST_F(Statistics, TheBestEntryNeedsHeartRate120AndTheNewestWinsATie)
{
    struct Case
    {
        QList<std::tuple<const char *, double, double>> entries;
        int best; // index into entries, -1 for none
    };
    // In the first row fitness 60 loses to 55 because its heart rate of 119 is below the limit,
    // while 120 is enough. In the second the figures are equal and the later date wins. In the
    // third, fitness 0 and -3 do not count, so there is no best entry.
    const Case cases[] = {
        {{{"2024-05-01T10:00:00", 60, 119}, {"2024-05-02T10:00:00", 55, 120}}, 1},
        {{{"2024-05-01T10:00:00", 55, 130}, {"2024-05-02T10:00:00", 55, 130}}, 1},
        {{{"2024-05-01T10:00:00", 0, 150}, {"2024-05-02T10:00:00", -3, 150}}, -1},
    };
    for (const Case &c : cases) {
        QList<std::shared_ptr<ASActivity>> made;
        // Filled in the order of the case's entries, so the index in best fits both lists.
        for (const auto &[date, fitness, heartRate] : c.entries)
            made << rated(date, fitness, heartRate);
        // With neither end given, the search covers the whole diary.
        const auto best = window->bestActivityFromDate(std::nullopt, std::nullopt);
        EXPECT_EQ(best, c.best < 0 ? nullptr : made[c.best]);
        // Left in place, the winner of the first row would still be there in the third, where no
        // entry may win.
        store->deleteActivities(made);
    }
}

TEST_F(Statistics, TheBestEntryOfARangeLooksOnlyInsideIt)
{
    const auto inside = rated("2024-05-10T10:00:00", 40, 140);
    // Fitter than the entry inside, so it would win if the range were ignored.
    rated("2024-04-01T10:00:00", 70, 140);
    // The later date is passed first, so the range must work in reverse order as well.
    EXPECT_EQ(window->bestActivityFromDate(at("2024-05-31T00:00:00"), at("2024-05-01T00:00:00")), inside);
}

TEST_F(Statistics, AggregatesTakeARangeInEitherOrderWithBothEnds)
{
    const auto a = entry(at("2024-05-01T10:00:00"));
    const auto b = entry(at("2024-05-10T10:00:00"));
    // Lies outside the range: if it were counted, units would be 3 instead of 2.
    entry(at("2024-06-01T10:00:00"));
    a->setValueForKey(5000.0, QStringLiteral("distance"));
    b->setValueForKey(7000.0, QStringLiteral("distance"));
    // The ends fall exactly on the two entries, so both count only if the range includes its ends:
    // 5000 + 7000 = 12000.
    for (const auto &[start, end] : {std::pair{at("2024-05-01T10:00:00"), at("2024-05-10T10:00:00")},
                                     std::pair{at("2024-05-10T10:00:00"), at("2024-05-01T10:00:00")}}) {
        const auto period = window->historicalAggregatesFromDate(start, end);
        ASSERT_TRUE(period);
        EXPECT_EQ(period->units(), 2u);
        EXPECT_DOUBLE_EQ(period->distance(), 12000);
        // The start of the period is the earlier date, also when the arguments come reversed.
        EXPECT_EQ(period->startDate().timeIntervalSinceReferenceDate(), a->date().timeIntervalSinceReferenceDate());
        EXPECT_EQ(period->endDate().timeIntervalSinceReferenceDate(), b->date().timeIntervalSinceReferenceDate());
    }
    // Only one end: every entry.
    EXPECT_EQ(window->historicalAggregatesFromDate(at("2024-05-01T10:00:00"), std::nullopt)->units(), 3u);
    // A range without entries gives null, not a period with zero units, so callers have to check
    // before they use it.
    EXPECT_EQ(window->historicalAggregatesFromDate(at("2020-01-01T00:00:00"), at("2020-02-01T00:00:00")), nullptr);
}

TEST_F(Statistics, ARouteWithoutEntriesKeepsItsDistance)
{
    // A new route that no entry refers to, so there is nothing to adjust its distance by.
    auto route = std::make_shared<MRRoute>();
    EXPECT_DOUBLE_EQ(window->hardnessDistanceForRoute(route), route->distance());
}

TEST_F(Statistics, TheWeeksViewShowsTheRowsOfTheDiarysSport)
{
    // Five days after the entry, so the entry counts in the four-week section and in the overall
    // one, and both show 1 unit.
    setNow(at("2024-05-20T12:00:00"));
    // Fitness last: it is worked out again after a change of distance or time.
    const auto recent = entry(at("2024-05-15T10:00:00"));
    recent->setValueForKey(10000.0, QStringLiteral("distance"));
    recent->setValueForKey(3000.0, QStringLiteral("duration"));
    recent->setValueForKey(150.0, QStringLiteral("avgHeartRate"));
    recent->setValueForKey(50.0, QStringLiteral("fitness"));
    struct Case
    {
        unsigned kind;
        bool fitness;
        bool power;
    };
    // Kind 3 shows fitness, kind 4 shows power, and kind 9 shows neither.
    const Case cases[] = {{3, true, false}, {4, false, true}, {9, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // The same diary and entry serve for every kind, so a difference in the rows comes from
        // the kind alone.
        diary->setKind(c.kind);
        showView(DiaryWindowController::WeeksView);
        for (const QString &section : {QStringLiteral("activities_4"), QStringLiteral("activities_2147483647")}) {
            EXPECT_TRUE(hasRow(section));
            EXPECT_EQ(rowText(section + QStringLiteral(".units")), QStringLiteral("1"));
            // A row that does not suit the sport is missing altogether, not shown empty.
            EXPECT_EQ(hasRow(section + QStringLiteral(".fitness")), c.fitness);
            EXPECT_EQ(hasRow(section + QStringLiteral(".powerRange")), c.power);
        }
        // With one entry, the average and the maximum are the same figure.
        EXPECT_EQ(rowText(QStringLiteral("activities_4.hrAvgMax")), QStringLiteral("150/150"));
        EXPECT_TRUE(hasRow(QStringLiteral("myPerformance")));
        EXPECT_TRUE(hasRow(QStringLiteral("performance_2147483647.date")));
        if (c.fitness) {
            // The fitness as a whole number with the range of people of the athlete's age.
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ \\(\\d+-\\d+\\)$"))
                            .match(rowText(QStringLiteral("performance_4.fitness")))
                            .hasMatch())
                << rowText(QStringLiteral("performance_4.fitness")).toStdString();
        }
    }
}

TEST_F(Statistics, AnEmptyDiaryShowsOnlyThePerformanceBand)
{
    showView(DiaryWindowController::WeeksView);
    // Without entries the activity sections disappear as a whole, instead of staying with zeros.
    ASSERT_EQ(window->statisticsGridView()->content().size(), 1);
    EXPECT_TRUE(hasRow(QStringLiteral("myPerformance")));
}

TEST_F(Statistics, TheOverallSectionsCountFromTheEarliestTimeUpToNow)
{
    setNow(at("2024-05-20T12:00:00"));
    // Decades before the other entries, so an overall section that began at some recent date would
    // miss it.
    entry(at("1975-05-15T10:00:00"));
    entry(at("2024-05-15T10:00:00"));
    entry(at("2024-06-15T10:00:00")); // after now: not counted
    showView(DiaryWindowController::WeeksView);
    // The entries of 1975 and May 2024 count; the one of June lies after the fixed now. The
    // four-week section keeps only the one of May.
    EXPECT_EQ(rowText(QStringLiteral("activities_2147483647.units")), QStringLiteral("2"));
    EXPECT_EQ(rowText(QStringLiteral("activities_4.units")), QStringLiteral("1"));
}

TEST_F(Statistics, TheWorkoutViewShowsTheSelectionsTimeInEachPowerZone)
{
    // Set before the workout is added, and the same kind 4 is used to ask for the zones, so that
    // limits and rows belong together.
    diary->setKind(4);
    const auto zones = SportActivityTools::sharedInstance().allPowerZonesForActivityType(4);
    // The test uses the first two zones by index, so fewer would end in an access outside the
    // list.
    ASSERT_GE(zones.size(), 2);
    double lower = 0;
    double upper = 0;
    SportActivityTools::sharedInstance().getLimitsForPowerZone(zones[0], 4, &lower, &upper);
    double otherLower = 0;
    double otherUpper = 0;
    SportActivityTools::sharedInstance().getLimitsForPowerZone(zones[1], 4, &otherLower, &otherUpper);
    // Twenty of eighty minutes in the first zone, the rest in the second.
    QList<std::uint64_t> powers;
    // 81 samples span 80 minutes. Samples 1 to 20 lie in the first zone and the others in the
    // second. The value is a whole number above the zone's lower limit, for example ceil(100 +
    // 0.5) = 101, so it does not sit on the border between two zones.
    for (int minute = 0; minute <= 80; ++minute)
        powers << std::uint64_t(minute >= 1 && minute <= 20 ? std::ceil(lower + 0.5) : std::ceil(otherLower + 0.5));
    platform::Error error;
    const auto added = window->addEntryForWorkout(workoutAt(at("2024-05-15T10:00:00"), 80, powers), diary, &error);
    ASSERT_TRUE(added);
    showView(DiaryWindowController::WorkoutView);
    window->setSelectedEntries({added});
    advance(0.2);
    // Toggled once more after the selection, so that the grid is filled for the entry now
    // selected.
    window->toggleDataView(nullptr);

    EXPECT_TRUE(hasRow(QStringLiteral("workout")));
    EXPECT_FALSE(hasRow(QStringLiteral("selection"))) << "one entry";
    EXPECT_FALSE(hasRow(QStringLiteral("distance")));
    // 80 minutes are 4800 s; this is the whole that the zone percentages refer to.
    EXPECT_EQ(rowText(QStringLiteral("duration")), DurationFormatter::stringForSeconds(4800) + QStringLiteral(" (100%)"));
    ASSERT_TRUE(hasRow(QStringLiteral("powerZones")));
    // 20 of 80 minutes make 25 %, and the remaining 60 make 75 %.
    EXPECT_EQ(rowText(QStringLiteral("powerZone.") + zones[0]), QStringLiteral("00:20:00 (25 %)"));
    EXPECT_EQ(rowText(QStringLiteral("powerZone.") + zones[1]), QStringLiteral("01:00:00 (75 %)"));
    // A zone without time keeps its row and shows a dash, unlike rows that are left out.
    for (qsizetype i = 2; i < zones.size(); ++i)
        EXPECT_EQ(rowText(QStringLiteral("powerZone.") + zones[i]), QStringLiteral("-"));
    // The help names the limits cut to whole watts.
    const auto row = window->statisticsGridView()->rowWithIdentifier(QStringLiteral("powerZone.") + zones[1]);
    ASSERT_TRUE(row);
    // The cast cuts the fraction: a limit of 189.7 is looked for as 189, so help text rounded to
    // 190 would fail.
    EXPECT_TRUE(helpText(row).contains(QString::number(static_cast<long long>(otherLower))));
    EXPECT_TRUE(helpText(row).contains(QString::number(static_cast<long long>(otherUpper))));
    EXPECT_FALSE(hasRow(QStringLiteral("heartRateZones"))) << "no heart rate recorded";
}

TEST_F(Statistics, TheDetailsViewWithoutSelectionLeavesOutPowerAndFitness)
{
    showView(DiaryWindowController::DetailsView);
    // These rows stay even with nothing selected; the name in the message tells which one is
    // missing.
    for (const char *row : {"workout", "targetDiary", "date", "distance", "duration", "calories", "temperature", "mood",
                            "weatherConditions", "equipment", "workoutType"})
        EXPECT_TRUE(hasRow(QString::fromLatin1(row))) << row;
    for (const char *row : {"avgPower", "maxPower", "fitness"})
        EXPECT_FALSE(hasRow(QString::fromLatin1(row))) << row;
}

TEST_F(Statistics, TheTableNamesAllItsColumnsAndTheOptionalOnes)
{
    // Fixed counts: whoever adds or removes a column has to change these numbers too.
    EXPECT_EQ(DiaryWindowController::tableViewAllColumnIdentifiers().size(), 27);
    EXPECT_EQ(DiaryWindowController::tableViewOptionalColumnIdentifiers().size(), 14);
    // An optional column has to be in the full list as well, so both lists change together.
    for (const QString &optional : DiaryWindowController::tableViewOptionalColumnIdentifiers())
        EXPECT_TRUE(DiaryWindowController::tableViewAllColumnIdentifiers().contains(optional));
}

} // namespace DiaryWindowControllerStatisticsTests
