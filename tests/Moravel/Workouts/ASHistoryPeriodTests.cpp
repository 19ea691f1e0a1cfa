// Week periods of a sport diary: the week of a date, its number around the reference week of
// 2001, the entries it takes, and the totals it answers, stored and in memory alike.

#include "ActivityStoreTestSupport.h"
#include "ASHistoryPeriod.h"
#include "ASSportDiary.h"
#include "ASTemporaryHistoryPeriod.h"
#include "ActivityStoreModel.h"
#include "OutputCapture.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace ASHistoryPeriodTests {

using namespace ASHistoryPeriodAggregates;

// Reads its arguments as local time. The default hour of noon keeps a bare date well away from
// midnight, so tests of the day borders pass their own hour and minute.
platform::Date local(int year, int month, int day, int hour = 12, int minute = 0)
{
    return platform::Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute)));
}

// Turns a date back into local time, so that expectations can be written in the same terms as
// local().
QDateTime shown(platform::Date date)
{
    return date.toDateTime().toLocalTime();
}

class ASHistoryPeriodTest : public ::testing::Test
{
protected:
    // Each test gets a new store in its own folder. A failed ASSERT here ends SetUp, and
    // googletest then skips the test body, so the tests use context without checking it.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        context = activitytest::openActivityStore(folder.filePath("ActivityStore.sqlite"));
        ASSERT_NE(context, nullptr);
        // Made before anything else because both helpers below link what they insert to this
        // diary.
        diary = std::dynamic_pointer_cast<ASSportDiary>(context->insertNewObjectForEntityForName("ASSportDiary"));
    }

    // Inserts a new period on every call without looking for one that already covers the date, so
    // two calls for the same week give two periods.
    std::shared_ptr<ASHistoryPeriod> week(platform::Date date)
    {
        auto period = std::dynamic_pointer_cast<ASHistoryPeriod>(context->insertNewObjectForEntityForName("ASHistoryPeriod"));
        period->setBelongsToSportDiary(diary);
        period->initializeForType(ASHistoryPeriod::WeekPeriodType, date);
        return period;
    }

    // An entry of the diary with the values given (a missing key stays unset).
    platform::ManagedObjectPtr entry(const QVariantMap &values, const std::shared_ptr<ASSportDiary> &of = nullptr)
    {
        auto object = context->insertNewObjectForEntityForName("ASActivity");
        // The diary is set before the values, so an entry already belongs to a diary when its
        // "date" is written by the loop. Without the second argument the fixture's diary is used.
        object->setValueForKey(platform::toVariant(of ? of : diary), "belongsToSportDiary");
        // QVariantMap iterates in key order, so "avgSpeed" is written before "distance" and
        // "duration". With 10000 and 3600 the derived speed would be about 2.78 in place of a
        // given 2.0, hence the second write after the loop.
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            object->setValueForKey(it.value(), it.key());
        // Written last, a given speed stays instead of being derived from distance and duration.
        if (values.contains("avgSpeed"))
            object->setValueForKey(values.value("avgSpeed"), "avgSpeed");
        return object;
    }

    // Members are destroyed in reverse order, so the diary and the context are released before the
    // folder is deleted. Keep the folder first.
    QTemporaryDir folder;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<ASSportDiary> diary;
};

TEST_F(ASHistoryPeriodTest, AWeekRunsFromMondayNoonToSundayNoon)
{
    // Sunday 18 October 2026 belongs to the week of Monday the 12th.
    auto period = week(local(2026, 10, 18, 20));
    EXPECT_EQ(period->type(), ASHistoryPeriod::WeekPeriodType);
    EXPECT_EQ(shown(period->startDate()), QDateTime(QDate(2026, 10, 12), QTime(12, 0)));
    EXPECT_EQ(shown(period->endDate()), QDateTime(QDate(2026, 10, 18), QTime(12, 0)));
    // The two bounds are noon stamps, but membership goes by whole days: 00:01 on Monday comes
    // before startDate() and 23:58 on Sunday after endDate(), and both are inside. Comparing a
    // date directly with the bounds would lose them.
    EXPECT_TRUE(period->containsDate(local(2026, 10, 12, 0, 1)));
    EXPECT_TRUE(period->containsDate(local(2026, 10, 18, 23, 58)));
    EXPECT_FALSE(period->containsDate(local(2026, 10, 19, 0, 1)));
    EXPECT_FALSE(period->containsDate(local(2026, 10, 11, 23, 58)));
}

// The numbering runs through zero: the reference week is 1, the week before it 0 and the one
// before that -1. For 26 March 2001, 84 days after the reference, 84 / 7 + 1 gives 13. 14 October
// 2026 is 9417 days after it, which makes 1345 full weeks and number 1346.
TEST_F(ASHistoryPeriodTest, WeeksAreNumberedFromTheWeekOf2001WithoutSharingNumbers)
{
    struct Case
    {
        platform::Date date;
        qint64 index;
    };
    const platform::Date reference(0); // 1 January 2001, a Monday
    const Case cases[] = {
        {reference.addingTimeInterval(-7 * 86400), 0},
        {reference.addingTimeInterval(-14 * 86400), -1},
        {reference.addingTimeInterval(3600), 1},
        {reference.addingTimeInterval(7 * 86400), 2},
        // Weeks from 2001 on keep the numbers stored periods already carry.
        {local(2001, 3, 26), 13},
        {local(2026, 10, 14), 1346},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(shown(c.date).toString(Qt::ISODate).toStdString());
        EXPECT_EQ(ASHistoryPeriod::indexForDate(c.date, ASHistoryPeriod::WeekPeriodType), c.index);
        // The number must be the same whether it is computed from a date alone or kept by an
        // initialized period.
        EXPECT_EQ(week(c.date)->index(), c.index);
    }
    // A type other than the week answers 0 instead of raising. The week before the reference has
    // that number too, so an index of 0 does not tell the two apart.
    EXPECT_EQ(ASHistoryPeriod::indexForDate(reference, 7), 0);
}

TEST_F(ASHistoryPeriodTest, TheUndefinedTypeRaises)
{
    // Holds back the messages written to standard error while the exceptions are raised, so that
    // their text can be checked below.
    OutputCapture quiet;
    auto period = std::dynamic_pointer_cast<ASHistoryPeriod>(context->insertNewObjectForEntityForName("ASHistoryPeriod"));
    EXPECT_THROW(period->initializeForType(0, platform::Date(0)), platform::InternalInconsistencyException);
    EXPECT_THROW(ASHistoryPeriod::indexForDate(platform::Date(0), 0), platform::InternalInconsistencyException);
    // The free function takes the type as an argument and needs no period object, yet it refuses
    // type 0 just as the two methods do.
    EXPECT_THROW(ASHistoryPeriodContainsDate(platform::Date(0), 0, platform::Date(0)),
                 platform::InternalInconsistencyException);
    EXPECT_TRUE(quiet.standardError().contains("missing implementation"));

    // Other types hold no dates and contain none.
    period->initializeForType(5, platform::Date(0));
    // This is the same object whose initialization raised above: the failed attempt does not stop
    // a later one with another type.
    EXPECT_EQ(period->index(), 0);
    EXPECT_FALSE(period->containsDate(platform::Date(0)));
}

TEST_F(ASHistoryPeriodTest, TotalsSkipMissingAndZeroValues)
{
    auto period = week(local(2026, 10, 14));
    // With no entries, sums, averages and maxima all answer zero, so an average must not divide by
    // its count of values before checking it.
    EXPECT_EQ(period->units(), 0u);
    EXPECT_EQ(period->distance(), 0.0);
    EXPECT_EQ(period->avgSpeed(), 0.0);
    EXPECT_EQ(period->maxHeartRate(), 0.0);

    // None of these entries is given a date. They count for this week because insertActivity puts
    // them there.
    period->insertActivity(entry({{"distance", 10000.0}, {"avgSpeed", 2.0}, {"avgHeartRate", 140.0},
                                  {"temperature", 0.0}, {"duration", 3600.0}, {"ascent", 120.0}}));
    period->insertActivity(entry({{"avgSpeed", 4.0}, {"avgHeartRate", 150.0}, {"temperature", 10.0},
                                  {"avgPower", 200.0}}));
    period->insertActivity(entry({{"distance", 0.0}, {"duration", 1800.0}, {"temperature", 20.0}}));
    EXPECT_EQ(period->units(), 3u);
    EXPECT_DOUBLE_EQ(period->distance(), 10000.0);
    // Only the two given speeds count: (2 + 4) / 2 = 3. Dividing by all three entries would give
    // 2.
    EXPECT_DOUBLE_EQ(period->avgSpeed(), 3.0);
    // No entry here is given a maximum heart rate, so the result is the highest of the averages,
    // 140 and 150. The power below works the same way from a single 200.
    EXPECT_DOUBLE_EQ(period->maxHeartRate(), 150.0);
    EXPECT_DOUBLE_EQ(period->avgHeartRate(), 145.0);
    // The first entry's temperature of 0.0 is treated as not recorded: (10 + 20) / 2 = 15, whereas
    // counting it would give 10.
    EXPECT_DOUBLE_EQ(period->temperature(), 15.0);
    EXPECT_DOUBLE_EQ(period->duration(), 5400.0);
    EXPECT_DOUBLE_EQ(period->ascent(), 120.0);
    EXPECT_DOUBLE_EQ(period->maxPower(), 200.0);
    // Reading by key must reach the computed total as well, not just the typed getter.
    EXPECT_DOUBLE_EQ(period->valueForKey("distance").toDouble(), 10000.0);

    // The stored and the temporary period agree.
    ASTemporaryHistoryPeriod temporary;
    // This period is a plain local object that is never inserted into the context. It is given the
    // same diary and the same member objects, so any difference in the totals would come from the
    // period itself.
    temporary.setBelongsToSportDiary(diary);
    temporary.initializeForType(ASHistoryPeriod::WeekPeriodType, local(2026, 10, 14));
    for (const auto &member : period->activities())
        temporary.insertActivity(member);
    EXPECT_EQ(temporary.index(), period->index());
    EXPECT_EQ(temporary.units(), 3u);
    EXPECT_DOUBLE_EQ(temporary.avgSpeed(), 3.0);
    EXPECT_DOUBLE_EQ(temporary.temperature(), 15.0);
    EXPECT_TRUE(temporary.description().contains("\n type: HistoryPeriodWeekType (1)"));
    EXPECT_TRUE(temporary.description().contains("\n distance: 10000.000000"));
    EXPECT_EQ(temporary.managedObjectContext(), nullptr);

    // Which entry comes first does not matter, because only the count is checked afterwards.
    period->removeActivity(std::dynamic_pointer_cast<platform::ManagedObject>(period->activities().first()));
    EXPECT_EQ(period->units(), 2u);
}

TEST_F(ASHistoryPeriodTest, AnEntryOfAnotherDiaryIsRefused)
{
    OutputCapture quiet;
    auto period = week(local(2026, 10, 14));
    auto other = std::dynamic_pointer_cast<ASSportDiary>(context->insertNewObjectForEntityForName("ASSportDiary"));
    // The entry is complete in itself and belongs to a diary; it is refused only because that
    // diary is not the period's.
    EXPECT_THROW(period->insertActivity(entry({}, other)), platform::InternalInconsistencyException);
    EXPECT_THROW(period->insertActivity(nullptr), platform::InternalInconsistencyException);
    // Both refusals must come before the period is changed, so nothing is left half inserted.
    EXPECT_EQ(period->units(), 0u);
    EXPECT_TRUE(quiet.standardError().contains("activity.belongsToSportDiary == self.belongsToSportDiary"));
}

TEST_F(ASHistoryPeriodTest, EntriesFileThemselvesIntoTheWeekOfTheirDiaryAndDate)
{
    // The two entries lie at the far ends of the same week, Sunday 23:58 and Monday 00:01, so they
    // must end up in one period.
    auto first = entry({{"distance", 5000.0}, {"date", QVariant::fromValue(local(2026, 10, 18, 23, 58))}});
    auto second = entry({{"distance", 3000.0}, {"date", QVariant::fromValue(local(2026, 10, 12, 0, 1))}});
    ASSERT_TRUE(context->save());
    // Drops the objects held in memory, so the checks below work on what was saved. The pointers
    // obtained before this point are not used again.
    context->reset();
    // The entries were filed into this week first (their date defaults to now); a period left
    // without entries stays.
    platform::FetchRequest request("ASHistoryPeriod");
    request.predicate = platform::Predicate::withFormat("index == %@", {qint64(1346)});
    auto periods = context->executeFetchRequest(request);
    // Exactly one match shows that the second entry joined the period made for the first instead
    // of getting its own.
    ASSERT_EQ(periods.size(), 1);
    auto fetched = platform::objectFromVariant<ASHistoryPeriod>(periods.first());
    EXPECT_EQ(fetched->index(), 1346);
    EXPECT_EQ(fetched->units(), 2u);
    EXPECT_DOUBLE_EQ(fetched->distance(), 8000.0);
    EXPECT_EQ(fetched->belongsToSportDiary()->kind(), 3u);

    // Moving an entry to Monday moves it into the next week, made for it.
    auto moved = std::dynamic_pointer_cast<platform::ManagedObject>(fetched->activities().first());
    // Setting the date is enough to refile the entry: no call to insertActivity or removeActivity
    // is made here.
    moved->setValueForKey(QVariant::fromValue(local(2026, 10, 19, 0, 1)), "date");
    request.predicate = platform::Predicate::withFormat("index == %@", {qint64(1347)});
    periods = context->executeFetchRequest(request);
    ASSERT_EQ(periods.size(), 1);
    EXPECT_EQ(platform::objectFromVariant<ASHistoryPeriod>(periods.first())->units(), 1u);
    // The period already in hand shows the loss at once, without being fetched again.
    EXPECT_EQ(fetched->units(), 1u);
}

} // namespace ASHistoryPeriodTests
