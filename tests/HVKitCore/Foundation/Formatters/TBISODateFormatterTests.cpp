/*
 * Checks the conversion between dates and ISO text in the time zone given as the formatter's
 * calendar, and how failures are reported. The style decides what is written: date and time, the
 * date alone, or date and time with a fraction of a second. Reading accepts more forms than
 * writing produces. A text that cannot be read is reported through the return value and an error
 * text, which TBExtensions wraps in an error object, while formatting a value that is no date
 * raises an exception.
 */
#include "Formatter+TBExtensions.h"
#include "TBISODateFormatter.h"

#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/NumberFormatter.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Builds the instants the tests compare with through QDateTime, so that they do not depend on the
// formatter under test.
platform::Date utc(int year, int month, int day, int hour, int minute, int second, double fraction = 0)
{
    // Whole seconds first, so that the fraction keeps its precision.
    const qint64 sinceEpoch = QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch();
    // Date counts from the start of 2001 in UTC, QDateTime from 1970; 978307200 is the number of
    // seconds between the two.
    return platform::Date(double(sinceEpoch - 978307200) + fraction);
}

} // namespace

TEST(TBISODateFormatter, WritesDatesInTheCalendarsZone)
{
    struct Case
    {
        int style;
        const char *zone;
        platform::Date date;
        const char *text;
    };
    // The zone can move the date as well as the hour: 23:08 UTC in July is 01:08 the next day in
    // Berlin, and 03:00 UTC in March is still the evening before in New York. Style 0 cuts the
    // fraction off without rounding, and style 2 writes up to eight decimals without trailing
    // zeros. Nine nines therefore round up and carry, if need be into the year, while eight nines
    // still fit. The carry rows lie close to 2001 because a double near a 2014 date has steps of
    // about 6e-8 seconds, too coarse for them.
    const Case cases[] = {
        {0, "UTC", utc(2014, 3, 5, 7, 8, 9), "2014-03-05T07:08:09"},
        {0, "Europe/Berlin", utc(2014, 3, 5, 7, 8, 9), "2014-03-05T08:08:09"},
        {0, "Europe/Berlin", utc(2014, 7, 5, 23, 8, 9), "2014-07-06T01:08:09"},
        {1, "UTC", utc(2014, 3, 5, 7, 8, 9), "2014-03-05"},
        {1, "America/New_York", utc(2014, 3, 5, 3, 0, 0), "2014-03-04"},
        {2, "UTC", utc(2014, 3, 5, 7, 8, 9), "2014-03-05T07:08:09"},
        {2, "UTC", utc(2014, 3, 5, 7, 8, 9, 0.5), "2014-03-05T07:08:09.5"},
        {2, "UTC", utc(2014, 3, 5, 7, 8, 9, 0.125), "2014-03-05T07:08:09.125"},
        {0, "UTC", utc(2014, 3, 5, 7, 8, 9, 0.5), "2014-03-05T07:08:09"},
        {0, "UTC", utc(987, 1, 2, 0, 0, 0), "0987-01-02T00:00:00"},
        // A fraction that rounds up to a whole second is carried into the seconds.
        {2, "UTC", utc(2001, 1, 1, 0, 0, 9, 0.999999999), "2001-01-01T00:00:10"},
        {2, "UTC", utc(2000, 12, 31, 23, 59, 59, 0.999999999), "2001-01-01T00:00:00"},
        {2, "UTC", utc(2001, 1, 1, 0, 0, 9, 0.99999999), "2001-01-01T00:00:09.99999999"},
    };
    for (const Case &c : cases) {
        TBISODateFormatter formatter;
        formatter.setStyle(c.style);
        formatter.setCalendar(QTimeZone(c.zone));
        EXPECT_EQ(formatter.stringFromDate(c.date), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(c.date)), QString::fromUtf8(c.text)) << c.text;
    }
    TBISODateFormatter formatter;
    formatter.setCalendar(QTimeZone::utc());
    // A QDateTime is accepted directly as well, and an invalid one gives an empty text and no
    // exception.
    EXPECT_EQ(formatter.stringFromDate(QDateTime(QDate(2020, 2, 29), QTime(12, 0), QTimeZone::utc())),
              QStringLiteral("2020-02-29T12:00:00"));
    EXPECT_EQ(formatter.stringFromDate(QDateTime()), QString());
}

TEST(TBISODateFormatter, ReadsTheFormsItAccepts)
{
    struct Case
    {
        int style;
        const char *text;
        platform::Date date;
    };
    // Date and time may be joined by "T", "t" or a space, and missing minutes or seconds count as
    // zero. The style limits reading only in that style 1 drops the time; style 0 keeps a fraction
    // it would not write. Month 13 is not refused but rolls over into January of the next year.
    const Case cases[] = {
        {0, "2014-03-05T07:08:09.5", utc(2014, 3, 5, 7, 8, 9, 0.5)},
        {2, "2014-03-05t07:08:09.25", utc(2014, 3, 5, 7, 8, 9, 0.25)},
        {0, "2014-03-05 07:08:09", utc(2014, 3, 5, 7, 8, 9)},
        {0, "2014-03-05T07:08", utc(2014, 3, 5, 7, 8, 0)},
        {0, "2014-03-05T07", utc(2014, 3, 5, 7, 0, 0)},
        {0, "2014-3-5", utc(2014, 3, 5, 0, 0, 0)},
        {1, "2014-03-05T07:08:09", utc(2014, 3, 5, 0, 0, 0)},
        {0, "2014-13-01", utc(2015, 1, 1, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        TBISODateFormatter formatter;
        formatter.setStyle(c.style);
        formatter.setCalendar(QTimeZone::utc());
        QVariant value;
        ASSERT_TRUE(formatter.getObjectValue(&value, QString::fromUtf8(c.text), nullptr)) << c.text;
        EXPECT_NEAR(value.value<platform::Date>().timeIntervalSinceReferenceDate(), c.date.timeIntervalSinceReferenceDate(),
                    1e-6)
            << c.text;
    }
}

TEST(TBISODateFormatter, ReadsLocalTimeOfTheCalendarAlsoOnTheDaySummerTimeStarts)
{
    TBISODateFormatter formatter;
    formatter.setCalendar(QTimeZone("Europe/Berlin"));
    // Berlin switched to summer time at 01:00 UTC on 30 March 2014.
    const auto date = formatter.dateFromString(QStringLiteral("2014-03-30T05:00:00"));
    ASSERT_TRUE(date.has_value());
    // At 05:00 Berlin is already two hours ahead of UTC, hence 03:00 UTC. Adding five hours to
    // local midnight, which was still one hour ahead, would give 04:00 UTC and show as 06:00.
    EXPECT_EQ(date->timeIntervalSinceReferenceDate(), utc(2014, 3, 30, 3, 0, 0).timeIntervalSinceReferenceDate());
    EXPECT_EQ(formatter.stringFromDate(*date), QStringLiteral("2014-03-30T05:00:00"));
}

TEST(TBISODateFormatter, RefusesTextsThatAreNoISODates)
{
    TBISODateFormatter formatter;
    // Dates need hyphens and a year of at most four digits. Seconds need two digits, although
    // month and day may have one. A zone mark after the date and a space in front are refused too.
    for (const char *text : {"20140305", "2014-03-05T07:08:9", "2014-03-05Z", "12014-03-05", "2014/03/05", " 2014-03-05"}) {
        QVariant value;
        QString error;
        EXPECT_FALSE(formatter.getObjectValue(&value, QString::fromUtf8(text), &error)) << text;
        EXPECT_EQ(error, QStringLiteral("Invalid ISO date string: ") + QString::fromUtf8(text));
        EXPECT_FALSE(formatter.dateFromString(QString::fromUtf8(text)).has_value()) << text;
    }
    // Empty text is no failure: the call succeeds and has to replace the 1 with an invalid
    // variant.
    QVariant value = 1;
    EXPECT_TRUE(formatter.getObjectValue(&value, QString(), nullptr));
    EXPECT_FALSE(value.isValid());
}

TEST(TBISODateFormatter, ReadsBackWhatItWrites)
{
    for (const int style : {0, 1, 2}) {
        for (const char *zone : {"UTC", "Europe/Berlin", "Pacific/Auckland"}) {
            TBISODateFormatter formatter;
            formatter.setStyle(style);
            formatter.setCalendar(QTimeZone(zone));
            for (const platform::Date date : {utc(2014, 3, 5, 7, 8, 9, 0.5), utc(1999, 12, 31, 23, 59, 59, 0.0625),
                                              utc(2024, 2, 29, 12, 0, 0)}) {
                const QString text = formatter.stringFromDate(date);
                const auto read = formatter.dateFromString(text);
                ASSERT_TRUE(read.has_value()) << qPrintable(text);
                // Comparing texts works for all three styles, even where style 0 loses the half
                // second or style 1 the whole time. The instant itself survives only in style 2,
                // so it is compared only there.
                EXPECT_EQ(formatter.stringFromDate(*read), text);
                if (style == 2) {
                    EXPECT_NEAR(read->timeIntervalSinceReferenceDate(), date.timeIntervalSinceReferenceDate(), 1e-6);
                }
            }
        }
    }
}

TEST(TBISODateFormatter, RaisesForAValueThatIsNoDate)
{
    TBISODateFormatter formatter;
    try {
        // The content would be a readable date, but formatting does not parse texts; the type
        // alone decides, and the reason names it.
        formatter.stringForObjectValue(QStringLiteral("2014-03-05"));
        FAIL() << "no exception";
    } catch (const platform::InvalidArgumentException &exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("TBISODateFormatter can not format a QString."));
    }
}

TEST(TBISODateFormatter, CalendarIsTheSystemsUnlessSet)
{
    TBISODateFormatter formatter;
    EXPECT_EQ(formatter.calendar(), QTimeZone::systemTimeZone());
    EXPECT_EQ(formatter.style(), 0);
    // The text has no leading zero, so it can follow the seconds directly, as in "09" and ".5".
    // The second check pins the limit of eight decimals, with the last one rounded.
    EXPECT_EQ(TBISODateFormatter::fractionFormatter().stringFromNumber(0.5), QStringLiteral(".5"));
    EXPECT_EQ(TBISODateFormatter::fractionFormatter().stringFromNumber(0.123456789), QStringLiteral(".12345679"));
}

TEST(TBISODateFormatter, ParseFailuresBecomeFormattingErrors)
{
    TBISODateFormatter formatter;
    QVariant value;
    platform::Error error;
    // The formatter itself reports only a text. The wrapper puts that text into the error as its
    // description and adds domain and code.
    EXPECT_FALSE(TBExtensions::getObjectValue(formatter, &value, QStringLiteral("20140305"), &error));
    EXPECT_EQ(error.domain(), platform::Error::CocoaDomain);
    EXPECT_EQ(error.code(), 2048);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Invalid ISO date string: 20140305"));

    // A separate error object shows that a successful call leaves it null; the one above is
    // already filled.
    platform::Error untouched;
    EXPECT_TRUE(TBExtensions::getObjectValue(formatter, &value, QStringLiteral("2014-03-05"), &untouched));
    EXPECT_TRUE(untouched.isNull());
    // A caller who does not want the error may pass null, even when reading fails.
    EXPECT_FALSE(TBExtensions::getObjectValue(formatter, &value, QStringLiteral("2014/03/05"), nullptr));
}
