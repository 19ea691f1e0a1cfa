/*
 * Pins down calendar arithmetic on local time: weeks, days, months, years, seasons, ISO text and
 * comparisons by the second, and then the reading of numbers from text. The fixture switches the
 * process to Berlin time before each test, and the berlin helper builds its dates from whatever
 * zone is set at that moment. Tables of cases cover the edges, above all midnight, the turn of the
 * year and the two clock changes. The number tests depend on no zone and use no fixture.
 */
#include "Date+MRKitAdditions.h"
#include "Number+MRKitAdditions.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace MRKitAdditions;
using platform::Date;

// Local time in Berlin, where the clocks change on 29 March and 25 October 2015.
Date berlin(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // Qt::LocalTime is resolved through TZ, so this gives Berlin time only once SetUp has run; a
    // date built at namespace scope would use the machine's own zone.
    return Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime));
}

class DateMRKitAdditionsTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _savedZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Berlin");
        // The C library keeps the zone it has read, so it must be told to read TZ again.
        tzset();
    }
    void TearDown() override
    {
        qputenv("TZ", _savedZone);
        tzset();
    }

private:
    QByteArray _savedZone;
};

TEST_F(DateMRKitAdditionsTests, WeeksStartOnMondayAtNoon)
{
    struct Case
    {
        Date date;
        Date start;
    };
    const Case cases[] = {
        {berlin(2015, 3, 8, 9), berlin(2015, 3, 2, 12)},    // Sunday: the Monday six days before
        {berlin(2015, 3, 2, 0, 30), berlin(2015, 3, 2, 12)}, // Monday 00:30
        {berlin(2015, 3, 2, 23, 59), berlin(2015, 3, 2, 12)},
        {berlin(2015, 3, 5, 12), berlin(2015, 3, 2, 12)},
        {berlin(2015, 3, 29, 23), berlin(2015, 3, 23, 12)}, // the Sunday the clocks go forward
        {berlin(2015, 3, 30, 1), berlin(2015, 3, 30, 12)},
        {berlin(2015, 10, 25, 2, 30), berlin(2015, 10, 19, 12)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(firstDayOfWeek(c.date), c.start) << descriptionWithISOFormat(c.date).toStdString();
    // Monday 23 March 12:00 plus six times 24 hours would be 13:00 on this Sunday, because the
    // clocks have gone forward; the answer must still be noon.
    EXPECT_EQ(lastDayOfWeek(berlin(2015, 3, 25, 8)), berlin(2015, 3, 29, 12));
    // The fraction of the second stays.
    EXPECT_DOUBLE_EQ(doubleValue(firstDayOfWeek(berlin(2015, 3, 5).addingTimeInterval(0.25))),
                     doubleValue(berlin(2015, 3, 2, 12)) + 0.25);
    // Two weeks back from Thursday 5 March is the week of 16 February, and the answer is that
    // week's Monday.
    EXPECT_EQ(earlierDateWithWeeks(berlin(2015, 3, 5, 12), 2), berlin(2015, 2, 16, 12));
}

TEST_F(DateMRKitAdditionsTests, SameWeekAndWeeksSpanned)
{
    EXPECT_FALSE(sameWeekAsDate(berlin(2015, 3, 8, 23, 59), berlin(2015, 3, 9, 0, 1)));
    EXPECT_TRUE(sameWeekAsDate(berlin(2015, 3, 2, 0, 1), berlin(2015, 3, 8, 23, 59)));
    // Weeks are counted with both ends included and without a sign: the same week gives 1,
    // neighbouring weeks give 2 in either order.
    EXPECT_EQ(weeksSinceDate(berlin(2015, 3, 2), berlin(2015, 3, 8)), 1);
    EXPECT_EQ(weeksSinceDate(berlin(2015, 3, 9), berlin(2015, 3, 8)), 2);
    EXPECT_EQ(weeksSinceDate(berlin(2015, 3, 8), berlin(2015, 3, 9)), 2);
    // Across the spring change the weeks are an hour short and still count whole.
    EXPECT_EQ(weeksSinceDate(berlin(2015, 4, 10), berlin(2015, 3, 20)), 4);
    // From Monday 19 October to Monday 9 November is 21 days and one extra hour: three weeks
    // apart, so 4, and the hour must not push it to 5.
    EXPECT_EQ(weeksSinceDate(berlin(2015, 11, 10), berlin(2015, 10, 20)), 4);
}

TEST_F(DateMRKitAdditionsTests, DaysMonthsAndYearsSpanned)
{
    // Days follow the calendar, not elapsed time: 22 hours within one date give 0, two hours
    // across midnight give 1. Unlike the week count, this one is signed and does not include both
    // ends.
    EXPECT_EQ(daysSinceDate(berlin(2015, 3, 5, 23), berlin(2015, 3, 5, 1)), 0);
    EXPECT_EQ(daysSinceDate(berlin(2015, 3, 5, 1), berlin(2015, 3, 4, 23)), 1);
    EXPECT_EQ(daysSinceDate(berlin(2015, 3, 4, 23), berlin(2015, 3, 5, 1)), -1);
    // The day after the spring change is 23 hours long and still one day on.
    EXPECT_EQ(daysSinceDate(berlin(2015, 3, 30, 8), berlin(2015, 3, 29, 8)), 1);
    EXPECT_EQ(daysSinceDate(berlin(2015, 10, 26, 8), berlin(2015, 10, 25, 8)), 1);
    // Months and years count like weeks, with both ends included and no sign, so one day across
    // the border already gives 2.
    EXPECT_EQ(monthsSinceDate(berlin(2015, 2, 1), berlin(2015, 1, 31)), 2);
    EXPECT_EQ(monthsSinceDate(berlin(2014, 12, 31), berlin(2015, 1, 1)), 2);
    EXPECT_EQ(monthsSinceDate(berlin(2015, 1, 1), berlin(2015, 1, 31)), 1);
    EXPECT_EQ(yearsSinceDate(berlin(2015, 1, 1), berlin(2014, 12, 31)), 2);
    EXPECT_EQ(yearsSinceDate(berlin(2015, 1, 1), berlin(2015, 12, 31)), 1);
}

TEST_F(DateMRKitAdditionsTests, Seasons)
{
    struct Case
    {
        int month;
        int day;
        int season;
    };
    // Both sides of each border are listed. From 22 December the season is 4, not 0, so that it
    // still belongs to the old year.
    const Case cases[] = {{1, 1, 0}, {3, 20, 0}, {3, 21, 1}, {6, 20, 1}, {6, 21, 2},
                          {9, 22, 2}, {9, 23, 3}, {12, 21, 3}, {12, 22, 4}, {12, 31, 4}};
    for (const Case &c : cases)
        EXPECT_EQ(seasonOfYear(berlin(2015, c.month, c.day, 0, 30)), c.season) << c.month << "-" << c.day;
    EXPECT_EQ(seasonOfCommonEra(berlin(2015, 12, 22)), seasonOfCommonEra(berlin(2016, 1, 1)));
    // The running number is year * 4 + season: 2015 * 4 + 4 = 8064 = 2016 * 4 + 0, which lets one
    // winter keep one number across New Year.
    EXPECT_EQ(seasonOfCommonEra(berlin(2015, 12, 22)), 2016 * 4);
    EXPECT_EQ(seasonsSinceDate(berlin(2015, 12, 23), berlin(2016, 3, 20)), 1);
    // 21 March 2016 is 8065 and 21 December 2015 is 8063; the difference of 2 plus the included
    // end gives 3.
    EXPECT_EQ(seasonsSinceDate(berlin(2016, 3, 21), berlin(2015, 12, 21)), 3);
}

TEST_F(DateMRKitAdditionsTests, ISOTextAndComparisons)
{
    EXPECT_EQ(descriptionWithISOFormat(berlin(2015, 3, 5, 15, 30, 9)), QStringLiteral("2015-03-05T15.30.09+0100"));
    EXPECT_EQ(descriptionWithISOFormat(berlin(2015, 7, 5, 8, 4, 3)), QStringLiteral("2015-07-05T08.04.03+0200"));
    EXPECT_EQ(calendarDate(berlin(2015, 7, 5, 8)).time(), QTime(8, 0));

    const Date a(10.2);
    const Date b(10.9);
    const Date c(11.0);
    // Equality looks at the gap, not at the whole second: 10.2 and 11.1 are 0.9 apart and equal,
    // while a gap of exactly 1 is not.
    EXPECT_TRUE(isEqualSecondsAsDate(a, Date(11.1)));
    EXPECT_FALSE(isEqualSecondsAsDate(a, Date(11.2)));
    EXPECT_FALSE(isEarlierSecondsAsDate(a, b));
    EXPECT_TRUE(isLaterSecondsAsDate(a, b));
    EXPECT_TRUE(isEarlierSecondsAsDate(b, c));
    EXPECT_TRUE(isEarlierAsDate(a, b));
    EXPECT_TRUE(isEqualToDate(a, c, 0.81));
    // In double arithmetic 11.0 - 10.2 comes out slightly above 0.8, so a tolerance of 0.8 is too
    // small.
    EXPECT_FALSE(isEqualToDate(a, c, 0.8));
    // The two bounds may come in either order, and a date equal to the lower bound counts as
    // between.
    EXPECT_TRUE(isDateBetweenDate(b, c, a));
    EXPECT_TRUE(isDateBetweenDate(a, a, c));
    EXPECT_FALSE(isDateBetweenDate(Date(11.5), a, c));
}

TEST(NumberMRKitAdditionsTests, NumbersFromTexts)
{
    EXPECT_EQ(numberWithString(QStringLiteral("12")), QVariant(qint64(12)));
    // QVariant compares numbers across numeric types, so only the type shows that a decimal point
    // makes a double even when the value is whole.
    EXPECT_EQ(numberWithString(QStringLiteral("12.0")).metaType(), QMetaType::fromType<double>());
    EXPECT_EQ(numberWithString(QStringLiteral("12.5")).toDouble(), 12.5);
    // Text without a leading number gives a valid 0 and trailing letters are dropped; only the
    // null string gives an invalid variant.
    EXPECT_EQ(numberWithString(QStringLiteral("abc")), QVariant(qint64(0)));
    EXPECT_EQ(numberWithString(QStringLiteral("42abc")), QVariant(qint64(42)));
    EXPECT_FALSE(numberWithString(QString()).isValid());
}

} // namespace
