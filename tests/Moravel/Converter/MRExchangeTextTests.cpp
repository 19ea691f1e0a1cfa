// Numbers and times as the exchange writers write them, against printf and the kit's UTC text.

#include "Date+ISO8601.h"
#include "MRExchangeText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

// Named as well, so that the file can share a unity batch with the other converter tests.
namespace {
namespace exchangetext {

double secondsOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return platform::Date::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC))
        .timeIntervalSinceReferenceDate();
}

TEST(MRExchangeText, TimesReadAsTheKitWritesThem)
{
    const QList<double> times = {
        0,
        0.25,
        60.25,
        -0.25,
        -86400.5,
        1e-6,
        0.9999996, // rounds up into the next second
        -0.0000004,
        secondsOf(1970, 1, 1),
        secondsOf(1999, 12, 31, 23, 59, 59),
        secondsOf(2000, 2, 29, 12),
        secondsOf(2024, 2, 29, 23, 59, 59) + 0.9999996,
        secondsOf(2024, 5, 1, 10) + 0.125,
        secondsOf(2100, 3, 1),
        secondsOf(1600, 1, 1, 0, 0, 1),
        secondsOf(9999, 12, 31, 23, 59, 59),
        1234567890.123456,
        // Outside the years 1 to 9999 the microsecond count would overflow.
        secondsOf(1, 1, 1),
        secondsOf(10000, 1, 1),
        -1e15,
        1e300,
    };
    for (double time : times)
        EXPECT_EQ(MRExchangeText::utcTime(time), ISO8601::stringForUTCWithFormatISO8601(platform::Date(time)))
            << QString::number(time, 'f', 7).toStdString();

    EXPECT_EQ(MRExchangeText::utcTime(secondsOf(2024, 5, 1, 10) + 0.25), QStringLiteral("2024-05-01T10:00:00.25Z"));
    EXPECT_EQ(MRExchangeText::utcTime(secondsOf(2024, 5, 1, 10)), QStringLiteral("2024-05-01T10:00:00Z"));
    EXPECT_EQ(MRExchangeText::utcTime(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("2001-01-01T00:00:00Z"));
}

TEST(MRExchangeText, DecimalsAreThoseOfPrintfInTheCLocale)
{
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    const QList<double> values = {0, -0.0, 412.5, -0.25, 47.123456789, 8.9876545, 1e-7, -1e-7, 123456789.25, 1e22, -188, -366};
    for (double value : values) {
        char expected[400];
        std::snprintf(expected, sizeof expected, "%f", value);
        EXPECT_EQ(MRExchangeText::decimal(value), QString::fromLatin1(expected).replace(u',', u'.')) << expected;
    }
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(MRExchangeText::decimal(412.5), QStringLiteral("412.500000"));
    EXPECT_EQ(MRExchangeText::decimal(std::numeric_limits<double>::max()).size(), 309 + 7);

    EXPECT_EQ(MRExchangeText::wholeNumber(3.9), QStringLiteral("3"));
    EXPECT_EQ(MRExchangeText::wholeNumber(-3.9), QStringLiteral("-3"));
    EXPECT_EQ(MRExchangeText::wholeNumber(151), QStringLiteral("151"));
    EXPECT_EQ(MRExchangeText::wholeNumber(std::nan("")), QStringLiteral("0"));
    EXPECT_EQ(MRExchangeText::wholeNumber(1e300), QStringLiteral("0"));
}

TEST(MRExchangeText, CoordinatesAreWrittenWithinTheSchemaRanges)
{
    const struct
    {
        double degrees;
        const char *latitude;
        const char *longitude;
    } rows[] = {
        {47.5, "47.500000", "47.500000"},
        {-8.25, "-8.250000", "-8.250000"},
        // Rounding up to the meridian the range leaves out gives the same meridian from the west.
        {179.99999999999, "90.000000", "-180.000000"},
        {180, "90.000000", "-180.000000"},
        {-180, "-90.000000", "-180.000000"},
        {-179.99999999999, "-90.000000", "-180.000000"},
        {179.9999994, "90.000000", "179.999999"},
        {91, "90.000000", "91.000000"},
        {-90.5, "-90.000000", "-90.500000"},
        // Beyond the range a longitude is the same meridian within it.
        {190, "90.000000", "-170.000000"},
        {-190, "-90.000000", "170.000000"},
        {540, "90.000000", "-180.000000"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.degrees);
        EXPECT_EQ(MRExchangeText::latitude(row.degrees), QLatin1String(row.latitude));
        EXPECT_EQ(MRExchangeText::longitude(row.degrees), QLatin1String(row.longitude));
    }
    QString appended = QStringLiteral("x ");
    MRExchangeText::appendLongitude(appended, 179.9999999);
    EXPECT_EQ(appended, QStringLiteral("x -180.000000"));

    // Unrounded: only the meridian itself moves.
    EXPECT_EQ(MRExchangeText::longitudeInRange(179.99999999999), 179.99999999999);
    EXPECT_EQ(MRExchangeText::longitudeInRange(180), -180);
    EXPECT_EQ(MRExchangeText::longitudeInRange(-180), -180);
    EXPECT_EQ(MRExchangeText::latitudeInRange(-91), -90);
}

} // namespace exchangetext
} // namespace
