/*
 * Tests the conversion between coordinates and texts: GeoFormatter handles one angle in degrees,
 * minutes and seconds, and GeoLocationFormatter a whole position. Type 2 is a latitude with N or S
 * up to 90, type 1 a longitude with E or W up to 180, and type 0 has no letter and keeps the minus
 * sign. The tables run each case on a new formatter, so no case affects the next.
 */
#include "GeoFormatter.h"
#include "GeoLocationFormatter.h"

#include <gtest/gtest.h>

namespace {

const QString deg = QString(QChar(0x00B0));

// Lets the tables be written in plain characters. Each star becomes a degree sign, so a text with
// a real star cannot be tested through this helper.
QString dms(const char *text)
{
    return QString::fromUtf8(text).replace(QLatin1Char('*'), deg);
}

TEST(GeoFormatterTests, WritesDegreesMinutesSecondsAndTheLetter)
{
    struct Case
    {
        std::int32_t type;
        double value;
        const char *text; // "*" stands for the degree sign
    };
    // The fraction is split twice by 60: for 47.056, 0.056 × 60 = 3.36 gives 3 minutes, and 0.36 ×
    // 60 = 21.6 seconds. For 10.999999 the seconds are 59.9964, which two decimals round to 60, so
    // the carry runs up to 11 degrees.
    const Case cases[] = {
        {2, 0.0, ""},
        {2, -0.0, ""},
        {2, 90.0, "90* N"},
        {2, 90.5, ""},
        {1, -180.0, "180* W"},
        {1, 180.5, ""},
        {2, 12.0025, "12* 9\" N"}, // the zero minutes are left out between degrees and seconds
        {2, 10.999999, "11* N"},   // 60 seconds carry into 60 minutes, which carry into the degrees
        {2, 44.99999999999, "45* N"},
        {2, 47.056, "47* 3' 21.6\" N"},
        {2, -47.05, "47* 3' S"},
        {1, 8.5, "8* 30' E"},
        {0, -12.5, "-12* 30' "},
        {0, 12.5, "12* 30' "},
    };
    for (const Case &c : cases) {
        auto formatter = GeoFormatter::geoFormatterWithCardinalType(c.type);
        EXPECT_EQ(formatter->stringForObjectValue(c.value), dms(c.text)) << c.value;
    }
    // The input is a text and not a number, so nothing is formatted, even though it looks like 12.
    EXPECT_EQ(GeoFormatter().stringForObjectValue(QStringLiteral("12")), QString());
}

TEST(GeoFormatterTests, ReadsTextsAndNamesEachTypingError)
{
    struct Case
    {
        std::int32_t type;
        const char *text;
        double value;      // when read
        const char *error; // when refused
    };
    // Numbers without marks are taken in the order degrees, minutes, seconds. South or west may be
    // given by a minus or by the letter, not by both. The sign covers the whole angle: "-47* 3'"
    // is -(47 + 3/60) = -47.05. Text after the letter is ignored. A negative second number gets a
    // different error depending on whether it carries a minute mark.
    const Case cases[] = {
        {2, "47 3 21.6 N", 47.056, nullptr},
        {2, "-47* 3'", -47.05, nullptr},
        {2, "47* 3' S", -47.05, nullptr},
        {2, "47* 3' 21.6\"", 47.056, nullptr},
        {2, "47 N xyz", 47, nullptr},
        {2, "", 0, nullptr},
        {1, "8* 30' W", -8.5, nullptr},
        {2, "-47 S", 0, "errNegativeAndCardinal"},
        {2, "47 60", 0, "errMinutesOutOfBounds"},
        {2, "47* -3'", 0, "errMinutesOutOfBounds"},
        {2, "47 3 60", 0, "errSecondsOutOfBounds"},
        {2, "1 2 3 4", 0, "errTooManyValues"},
        {2, "47 -3", 0, "errFirstNegative"},
        {2, "3' 47*", 0, "errDegreesBeforeMinutes"},
        {2, "47* 3*", 0, "errDegreesOnce"},
        {2, "3' 4'", 0, "errMinutesOnce"},
        {2, "47* 3\" 4'", 0, "errMinutesBeforeSeconds"},
        {2, "3\" 4\"", 0, "errSecondsOnce"},
        {2, "47 X", 0, "errInvalidCharacter"},
        {2, "10 E", 0, "errInvalidCardinalForLatitude"},
        {2, "91", 0, "errInvalidBoundsForLatitude"},
        {1, "200 W", 0, "errInvalidBoundsForLongitude"},
        {1, "-200", 0, "errInvalidBoundsForLongitude"},
        {1, "10 N", 0, "errInvalidCardinalForLongitude"},
    };
    for (const Case &c : cases) {
        auto formatter = GeoFormatter::geoFormatterWithCardinalType(c.type);
        // A start value that no case expects. It shows that a refused text leaves the caller's
        // value untouched.
        QVariant value = 99.0;
        QString error;
        const bool read = formatter->getObjectValue(&value, dms(c.text), &error);
        if (c.error) {
            EXPECT_FALSE(read) << c.text;
            // No strings table of the tests knows the keys, so the key itself is the text.
            EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.text;
            EXPECT_EQ(value.toDouble(), 99.0) << c.text;
        } else {
            EXPECT_TRUE(read) << c.text << " " << error.toStdString();
            // Minutes and seconds are added as fractions that binary numbers cannot hold exactly,
            // hence the small tolerance.
            EXPECT_NEAR(value.toDouble(), c.value, 1e-9) << c.text;
        }
    }
}

TEST(GeoFormatterTests, LocalizedSeparatorReadsAndWritesTheDecimalComma)
{
    auto formatter = GeoFormatter::geoFormatterWithCardinalType(2);
    // Setting the separator is not enough; it takes effect while localizesFormat is on. Switching
    // that off brings the point back although the locale is still set.
    formatter->setMyLocale({{GeoFormatter::DecimalSeparatorKey, QStringLiteral(",")}});
    formatter->setLocalizesFormat(true);
    EXPECT_TRUE(formatter->localized());
    EXPECT_EQ(formatter->stringForObjectValue(47.056), dms("47* 3' 21,6\" N"));
    QVariant value;
    // The error text is optional, and null is accepted for it.
    ASSERT_TRUE(formatter->getObjectValue(&value, dms("47* 3' 21,6\" N"), nullptr));
    EXPECT_NEAR(value.toDouble(), 47.056, 1e-9);
    formatter->setLocalizesFormat(false);
    EXPECT_EQ(formatter->stringForObjectValue(47.056), dms("47* 3' 21.6\" N"));
}

TEST(GeoFormatterTests, PatternsAndSetterRules)
{
    GeoFormatter formatter;
    EXPECT_EQ(formatter.format(), GeoFormatter::defaultFormat());
    EXPECT_EQ(GeoFormatter::defaultFormat(), dms("#0* #0' #0.##\" "));

    // The pattern decides which parts are written: without minutes the degrees are rounded, so
    // 47.6 becomes 48, and L marks the place of the letter.
    ASSERT_TRUE(formatter.setFormat(dms("#0* L")));
    EXPECT_FALSE(formatter.withMinutes());
    EXPECT_FALSE(formatter.withSeconds());
    EXPECT_TRUE(formatter.withLiteral());
    EXPECT_EQ(formatter.format(), dms("#0* L"));
    EXPECT_EQ(formatter.stringForObjectValue(47.6), dms("48* N"));

    // With minutes as the last part they take the decimals: 0.5125 × 60 = 30.75, written as 30.8.
    // The unit text and the missing space after the degree sign are kept as given.
    ASSERT_TRUE(formatter.setFormat(dms("#0*#0.0 minL")));
    EXPECT_TRUE(formatter.withMinutes());
    EXPECT_FALSE(formatter.withSeconds());
    EXPECT_EQ(formatter.format(), dms("#0*#0.0 minL"));
    EXPECT_EQ(formatter.stringForObjectValue(47.5125), dms("47*30.8 minN"));

    testing::internal::CaptureStderr();
    // A null pattern is refused with false and a report on stderr.
    EXPECT_FALSE(formatter.setFormat(QString()));
    const QString reports = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for format != nil"))) << reports.toStdString();

    GeoFormatter rules;
    // Seconds cannot stand without minutes: switching minutes off drops the seconds, and switching
    // seconds on brings the minutes back.
    rules.setWithMinutes(false);
    EXPECT_FALSE(rules.withSeconds());
    rules.setWithSeconds(true);
    EXPECT_TRUE(rules.withMinutes());
    // Choosing a cardinal type also switches the letter on.
    rules.setCardinalType(1);
    EXPECT_TRUE(rules.withLiteral());
    const auto copy = rules.copy();
    EXPECT_EQ(copy->cardinalType(), 1);
    EXPECT_EQ(copy->format(), rules.format());
}

TEST(GeoLocationFormatterTests, WritesAndFallsBackToTheLastValidCoordinate)
{
    GeoLocationFormatter formatter;
    QVariant value;
    // Reading succeeds even for nonsense and yields the last valid coordinate. Before any valid
    // one is known, that is the built-in position checked here.
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("nonsense"), nullptr));
    EXPECT_EQ(value.value<platform::Location>().coordinate(), CLLocationCoordinate2DMake(51.476732, 0.000001));

    formatter.setParseComponents(QStringLiteral("lat,lon"));
    const platform::Location munich = CLLocationAdditions::locationWithCoordinate2D({48.1, 11.5}, 520.0);
    EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(munich)), QStringLiteral("48.10000, 11.50000"));
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("48.1,11.5")), QString());
    // A latitude of 95 is out of range, so the fallback is used. It is now 48.1, 11.5, a position
    // this formatter has only written, so writing updates the last valid coordinate as well as
    // reading does.
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("95,11"), nullptr));
    EXPECT_EQ(value.value<platform::Location>().coordinate(), CLLocationCoordinate2DMake(48.1, 11.5));
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("47.2, 8.3"), nullptr));
    EXPECT_EQ(value.value<platform::Location>().coordinate(), CLLocationCoordinate2DMake(47.2, 8.3));

    // The shared instances differ in their components: the first has only latitude and longitude,
    // while the second also writes the altitude, 520, as a third number.
    EXPECT_EQ(GeoLocationFormatter::sharedInstanceLatLon().parseComponents(), QStringLiteral("lat,lon"));
    EXPECT_EQ(GeoLocationFormatter::sharedInstanceWithLatitude().stringForLocation(munich),
              QStringLiteral("48.10000, 11.50000, 520.00000"));
}

} // namespace
