/*
 * Checks how dates become week labels, weekdays, short dates, times and file names, and how short
 * dates are parsed. Moments are given in UTC, while the expected texts depend on the default
 * locale and the local time zone. A scope object sets both and resets the shared formatters, so it
 * has to exist before a formatter is asked for. Two scopes in one test must follow each other
 * rather than overlap, because the end of one resets what the other has set.
 */
#include "LocalizedShortDateFormatter.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Null.h"

#include <QByteArray>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using platform::Date;

Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()));
}

// Runs a test in a locale and, on request, in the time zone Europe/Berlin; the process-wide
// formatters are made anew in them and forgotten afterwards.
class DateFormatterScope
{
public:
    // The old zone is saved before TZ is overwritten. The reset comes last, so that formatters
    // made from here on see the new locale and zone.
    explicit DateFormatterScope(const QLocale &locale, bool berlin = false)
        : _savedZone(qgetenv("TZ"))
    {
        QLocale::setDefault(locale);
        if (berlin) {
            qputenv("TZ", "Europe/Berlin");
            tzset();
        }
        LocalizedShortDateFormatter::resetSharedFormattersForTesting();
    }
    // Ends with the C locale, not with the locale that was set before the scope. The reset again
    // comes last, so no formatter made inside the scope outlives it.
    ~DateFormatterScope()
    {
        qputenv("TZ", _savedZone);
        tzset();
        QLocale::setDefault(QLocale::c());
        LocalizedShortDateFormatter::resetSharedFormattersForTesting();
    }

private:
    QByteArray _savedZone;
};

const QLocale unitedStates(QLocale::English, QLocale::UnitedStates);
const QLocale germany(QLocale::German, QLocale::Germany);

TEST(LocalizedShortDateFormatterTests, WeekLabelWeekdayAndShortDate)
{
    DateFormatterScope scope(unitedStates);
    auto formatter = LocalizedShortDateFormatter::localizedWeekFormatter();
    // Style 1 puts the short weekday before the date, so the week formatter writes week, weekday
    // and date together: "W10-Thu, 3/5/15".
    formatter->setWeekDayStyle(1);
    const Date march5 = utc(2015, 3, 5, 12);
    EXPECT_EQ(formatter->stringForObjectValue(QVariant::fromValue(march5)), QStringLiteral("W10-Thu, 3/5/15"));
    // A Date and a QDateTime for the same moment give the same text.
    EXPECT_EQ(formatter->stringForObjectValue(march5.toDateTime()), QStringLiteral("W10-Thu, 3/5/15"));
    // A number is seconds since the reference date.
    EXPECT_EQ(LocalizedShortDateFormatter::localizedShortDateFormatter()->stringForObjectValue(0.0),
              QStringLiteral("1/1/01"));
    // A text isn't read as a date when formatting, even if it looks like one; it gives a null
    // string, as a null value does.
    EXPECT_TRUE(formatter->stringForObjectValue(QStringLiteral("3/5/15")).isNull());
    EXPECT_TRUE(formatter->stringForObjectValue(QVariant()).isNull());
}

TEST(LocalizedShortDateFormatterTests, WeeksFollowTheRegionsWeekRules)
{
    struct Case
    {
        Date date;
        const char *unitedStates; // weeks from Sunday, week 1 holds 1 January
        const char *germany;      // ISO weeks from Monday, week 1 holds 4 days
    };
    // Thursday 31 December 2015 shows the difference. The American week from Sunday 27 December
    // holds 1 January 2016 and is W01. The German week from Monday 28 December has four days in
    // 2015 and three in 2016, so it stays W53. Noon UTC keeps the calendar day the same in zones
    // less than twelve hours away.
    const Case cases[] = {
        {utc(2015, 1, 1, 12), "W01", "W01"},
        {utc(2014, 12, 29, 12), "W01", "W01"},
        {utc(2014, 12, 28, 12), "W01", "W52"},
        {utc(2016, 1, 1, 12), "W01", "W53"},
        {utc(2015, 12, 31, 12), "W01", "W53"},
        {utc(2012, 1, 1, 12), "W01", "W52"},
        {utc(2015, 3, 5, 12), "W10", "W10"},
        {utc(2015, 3, 8, 12), "W11", "W10"},
    };
    for (const Case &c : cases) {
        {
            // The inner block ends this scope before the German one begins; otherwise its
            // destructor would run later and undo the German locale.
            DateFormatterScope scope(unitedStates);
            EXPECT_EQ(LocalizedShortDateFormatter::stringWithWeekOfYearFormatForDate(c.date), QString::fromUtf8(c.unitedStates))
                << c.date.toDateTime().toString(Qt::ISODate).toStdString();
        }
        DateFormatterScope scope(germany);
        EXPECT_EQ(LocalizedShortDateFormatter::stringWithWeekOfYearFormatForDate(c.date), QString::fromUtf8(c.germany))
            << c.date.toDateTime().toString(Qt::ISODate).toStdString();
    }
    // These calendars get their locale directly, so they don't depend on a scope.
    EXPECT_EQ(platform::Calendar(germany).minimumDaysInFirstWeek(), 4);
    EXPECT_EQ(platform::Calendar(unitedStates).minimumDaysInFirstWeek(), 1);
    EXPECT_EQ(platform::Calendar(unitedStates).firstWeekday(), Qt::Sunday);
}

TEST(LocalizedShortDateFormatterTests, LocalTimeDecidesTheDayAcrossDaylightSavingChanges)
{
    DateFormatterScope scope(germany, true);
    // Sunday 29 March 2015 22:30 UTC is Monday 00:30 summer time in Berlin, a new ISO week.
    const Date afterChange = utc(2015, 3, 29, 22, 30);
    EXPECT_EQ(LocalizedShortDateFormatter::stringWithWeekOfYearFormatForDate(afterChange), QStringLiteral("W14"));
    EXPECT_EQ(LocalizedShortDateFormatter::stringForFileNameWithShortDateTimeFormatForDate(afterChange),
              QStringLiteral("2015-03-30-003000"));
    // Sunday 25 October 2015 00:30 UTC is 02:30 summer time, before the clocks go back.
    EXPECT_EQ(LocalizedShortDateFormatter::stringForFileNameWithShortDateTimeFormatForDate(utc(2015, 10, 25, 0, 30)),
              QStringLiteral("2015-10-25-023000"));
    // An hour later the clocks in Berlin show 02:30 again, now in winter time. The file name
    // carries no zone, so two moments an hour apart share one name.
    EXPECT_EQ(LocalizedShortDateFormatter::stringForFileNameWithShortDateTimeFormatForDate(utc(2015, 10, 25, 1, 30)),
              QStringLiteral("2015-10-25-023000"));
    // 23:30 UTC on 4 March is 00:30 on 5 March in Berlin, so the local day goes into the name.
    EXPECT_EQ(LocalizedShortDateFormatter::stringForFileNameWithShortDateFormatForDate(utc(2015, 3, 4, 23, 30)),
              QStringLiteral("2015-03-05"));
}

TEST(LocalizedShortDateFormatterTests, FixedStylesOfTheClassOperations)
{
    {
        // This scope leaves the time zone alone, so the expected 2:30:09 PM for 14:30:09 UTC needs
        // a process whose local time is UTC.
        DateFormatterScope scope(unitedStates);
        const Date date = utc(2015, 3, 5, 14, 30, 9);
        EXPECT_EQ(LocalizedShortDateFormatter::stringWithShortDateFormatForDate(date), QStringLiteral("3/5/15"));
        EXPECT_EQ(LocalizedShortDateFormatter::stringWithTimeFormatForDate(date), QStringLiteral("2:30:09 PM"));
        EXPECT_EQ(LocalizedShortDateFormatter::stringWithShortDateTimeFormatForDate(date),
                  QStringLiteral("3/5/15 2:30:09 PM"));
        EXPECT_EQ(LocalizedShortDateFormatter::stringWithMediumMonthAndYearFormatForDate(date), QStringLiteral("Mar 15"));
        EXPECT_EQ(LocalizedShortDateFormatter::stringWithShortWeekDayFormatForDate(date), QStringLiteral("Thu"));
        // The time interval is counted from the reference date, in seconds, and gives the same
        // text as the Date it was taken from.
        EXPECT_EQ(LocalizedShortDateFormatter::stringWithShortDateFormatForTimeInterval(date.timeIntervalSinceReferenceDate()),
                  QStringLiteral("3/5/15"));
        EXPECT_EQ(LocalizedShortDateFormatter::sharedLocalizedMediumDateFormatter().stringForObjectValue(
                      QVariant::fromValue(date)),
                  QStringLiteral("Mar 5, 2015"));
    }
    DateFormatterScope scope(germany, true);
    const Date date = utc(2015, 3, 5, 14, 30, 9);
    EXPECT_EQ(LocalizedShortDateFormatter::stringWithShortDateFormatForDate(date), QStringLiteral("05.03.15"));
    // Berlin is one hour ahead of UTC in early March, so 14:30:09 becomes 15:30:09, in 24-hour
    // form.
    EXPECT_EQ(LocalizedShortDateFormatter::stringWithTimeFormatForTimeInterval(date.timeIntervalSinceReferenceDate()),
              QStringLiteral("15:30:09"));
    EXPECT_EQ(LocalizedShortDateFormatter::stringWithShortWeekDayFormatForDate(date), QStringLiteral("Do."));
}

TEST(LocalizedShortDateFormatterTests, ParsingDropsALeadingWeekday)
{
    DateFormatterScope scope(unitedStates);
    auto formatter = LocalizedShortDateFormatter::localizedShortDateFormatter();
    // Starts with a number, so the nil check below can hold only if the parse has overwritten it.
    QVariant value = 1.0;
    EXPECT_TRUE(formatter->getObjectValue(&value, QString(""), nullptr));
    EXPECT_TRUE(platform::isNil(value));

    EXPECT_FALSE(formatter->getObjectValue(&value, QStringLiteral("Thu, 3/5/15"), nullptr));
    // The weekday is dropped only once a weekday style is set; without one the same text was
    // refused just above.
    formatter->setWeekDayStyle(1);
    ASSERT_TRUE(formatter->getObjectValue(&value, QStringLiteral("Thu, 3/5/15"), nullptr));
    // A text without a time gives midnight at the start of the day.
    EXPECT_EQ(value.value<Date>(), utc(2015, 3, 5));
    QString error;
    // Text left over after the date makes the parse fail and fills in the error, even though the
    // start is well formed.
    EXPECT_FALSE(formatter->getObjectValue(&value, QStringLiteral("W10-Thu, 3/5/15x"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
