/*
 * Checks that durations in seconds are written as hours, minutes and seconds and read back, and
 * that a number formatter shows missing values as a dash and reads percentages. Most tests run a
 * table of inputs through a formatter and name the failing input in the message. Reading is
 * lenient for durations, where unreadable text gives 0, but strict for numbers, where it fails
 * with an error text.
 */
#include "DurationFormatter.h"
#include "HVCollectionValues.h"
#include "HVNumberFormatter.h"

#include <gtest/gtest.h>

TEST(DurationFormatter, WritesHoursMinutesAndSeconds)
{
    struct Case
    {
        double seconds;
        bool formatsZero;
        const char *text;
    };
    // 3725 is 1 * 3600 + 2 * 60 + 5. Hours do not wrap at a day, so 90000 gives 25 hours, and
    // fractions are cut off, not rounded: 59.9 stays at 59. Negative durations give no text, and
    // zero gives none when formatsZero is off.
    const Case cases[] = {
        {3725, true, "01:02:05"},  {90000, true, "25:00:00"}, {0, false, ""},
        {0, true, "00:00:00"},     {-1, true, ""},            {59.9, true, "00:00:59"},
        {360000, true, "100:00:00"}, {3599.999, true, "00:59:59"}, {1, false, "00:00:01"},
    };
    for (const Case &c : cases) {
        auto formatter = DurationFormatter::durationFormatterWithFormatsZero(c.formatsZero);
        EXPECT_EQ(formatter->stringForDouble(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
        EXPECT_EQ(formatter->stringForObjectValue(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    }
    // A text is not taken as a number of seconds, even when it consists of digits.
    EXPECT_EQ(DurationFormatter::durationFormatter()->stringForObjectValue(QStringLiteral("3725")), QString());
    EXPECT_TRUE(DurationFormatter().formatsZero());
}

TEST(DurationFormatter, ReadsHoursMinutesAndSeconds)
{
    struct Case
    {
        const char *text;
        qint64 seconds;
    };
    // A lone number is hours at 12 (12 * 3600 = 43200) but minutes at 13 (13 * 60 = 780). With one
    // colon the parts are hours and minutes, so "1:30" is 5400. A fourth part is ignored, and "x"
    // still succeeds with the value 0.
    const Case cases[] = {
        {"12", 43200},      {"13", 780},          {"1:30", 5400}, {"1:30:15", 5415}, {"", 0},
        {"1:30:15:99", 5415}, {"01:02:05", 3725}, {"x", 0},       {"2h", 7200},      {"25:00:00", 90000},
    };
    DurationFormatter formatter;
    for (const Case &c : cases) {
        QVariant value;
        ASSERT_TRUE(formatter.getObjectValue(&value, QString::fromUtf8(c.text), nullptr)) << c.text;
        EXPECT_EQ(value.toLongLong(), c.seconds) << c.text;
    }
}

TEST(DurationFormatter, ReadsBackWhatItWrites)
{
    DurationFormatter formatter;
    // Only whole seconds are used, because writing drops the fraction and it could not come back.
    for (const double seconds : {1.0, 59.0, 61.0, 3725.0, 43200.0, 90000.0, 360001.0}) {
        QVariant value;
        ASSERT_TRUE(formatter.getObjectValue(&value, formatter.stringForDouble(seconds), nullptr));
        EXPECT_EQ(value.toDouble(), seconds);
    }
}

TEST(DurationFormatter, SharedFormatterAndClassForms)
{
    // The same pointer both times shows that one formatter is shared.
    EXPECT_EQ(DurationFormatter::sharedFormatter(), DurationFormatter::sharedFormatter());
    EXPECT_EQ(DurationFormatter::stringForSeconds(3725), QStringLiteral("01:02:05"));
    EXPECT_EQ(DurationFormatter::stringForSeconds(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(DurationFormatter::secondsForString(QStringLiteral("1:30")), 5400);
}

TEST(HVNumberFormatter, ShowsTheMissingValueAsADash)
{
    HVNumberFormatter formatter;
    // A fixed locale keeps the grouping comma and decimal point independent of the machine's
    // settings.
    formatter.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    formatter.setNumberStyle(platform::NumberFormatter::Style::Decimal);
    EXPECT_EQ(formatter.stringForObjectValue(HVMissingValue), QStringLiteral("-"));
    EXPECT_EQ(formatter.stringForObjectValue(HVMissingValue + 0.000001), QStringLiteral("-"));
    EXPECT_EQ(formatter.stringForObjectValue(1234.5), QStringLiteral("1,234.5"));
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("x")), QString());
}

TEST(HVNumberFormatter, ReadsPercentagesWithOrWithoutTheSign)
{
    HVNumberFormatter formatter;
    formatter.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    formatter.setNumberStyle(platform::NumberFormatter::Style::Percent);
    EXPECT_EQ(formatter.stringForObjectValue(0.25), QStringLiteral("25%"));
    // In percent style a bare 50 already means fifty percent, so all three spellings give 0.5.
    // Spaces around the number and before the sign are accepted.
    for (const char *text : {"50", "50%", " 50 %"}) {
        QVariant value;
        ASSERT_TRUE(formatter.getObjectValue(&value, QString::fromUtf8(text), nullptr)) << text;
        EXPECT_DOUBLE_EQ(value.toDouble(), 0.5) << text;
    }
    QVariant value;
    // Empty text is a successful read that yields an invalid QVariant, which tells "no value"
    // apart from a failed read.
    EXPECT_TRUE(formatter.getObjectValue(&value, QString(), nullptr));
    EXPECT_FALSE(value.isValid());

    formatter.setNumberStyle(platform::NumberFormatter::Style::Decimal);
    QString error;
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("50%"), &error)) << "a sign only in percent style";
    EXPECT_FALSE(error.isEmpty());
}
