/*
 * Checks how distances in metres are written in metric or imperial units and read back from text.
 * A UnitSystemScope selects the unit system and locale, and the formatter consults that setting at
 * each call instead of fixing it when it is made. Writing picks one of three styles by size, and
 * reading notes whether the short unit was used, so both properties are checked right after the
 * call that sets them. The shared formatter, the transformer and the free conversion functions are
 * covered as well.
 */
#include "LocalizedDistanceFormatter.h"
#include "LocalizedDistanceTransformer.h"
#include "LocalizedLengthTransformer.h"
#include "UnitSystemScope.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(LocalizedDistanceFormatter, ShowsEachDistanceInTheUnitThatSuitsIt)
{
    struct Case
    {
        bool metric;
        double metres;
        const char *text;
        unsigned style;
    };
    // Style 1 is the short unit, style 2 the long unit with up to two decimals, style 3 the long
    // unit without decimals. 999 m is exactly 0.999 km and stays in metres. 99994 m is 99.994 km
    // and keeps its decimals, whereas 160934 m, about 99.9997 mi, already takes style 3.
    const Case cases[] = {
        {true, 0, "0 m", 1},
        {true, 12.4, "12 m", 1},
        {true, 999, "999 m", 1},
        {true, 999.5, "1 km", 2}, // 0.9995 km is beyond 0.999 km
        {true, 1234, "1.23 km", 2},
        {true, 42195, "42.2 km", 2},
        {true, 99994, "99.99 km", 2},
        {true, 100000, "100 km", 3},
        {true, 250000, "250 km", 3},
        {true, 1234567, "1,235 km", 3},
        {false, 0, "0 ft", 1},
        {false, 100, "328 ft", 1},
        {false, 402, "1,319 ft", 1}, // 0.2498 mi
        {false, 403, "0.25 mi", 2},  // 0.2504 mi
        {false, 500, "0.31 mi", 2},
        {false, 42195, "26.22 mi", 2},
        {false, 160934, "100 mi", 3},
    };
    for (const Case &c : cases) {
        UnitSystemScope units(c.metric);
        LocalizedDistanceFormatter formatter;
        EXPECT_EQ(formatter.stringForObjectValue(c.metres), QString::fromUtf8(c.text)) << c.metres << " m";
        // The style is the one chosen by the preceding format call, so it has to be read after it.
        EXPECT_EQ(formatter.distanceStyle(), c.style) << c.metres << " m";
    }
}

TEST(LocalizedDistanceFormatter, NilNullAndTextsGiveTheEmptyString)
{
    UnitSystemScope units(true);
    LocalizedDistanceFormatter formatter;
    EXPECT_EQ(formatter.stringForObjectValue(QVariant()), QString());
    // This QVariant is valid but holds a null pointer, unlike the invalid one above; both count as
    // no distance.
    EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(nullptr)), QString());
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("12")), QString());
}

TEST(LocalizedDistanceFormatter, ReadsTextsInTheUnitTheyName)
{
    struct Case
    {
        bool metric;
        const char *text;
        double metres;
        bool shortUnit;
    };
    // A label decides the unit in either system, and without one the long unit of the current
    // system applies: "3" is 3 km or 3 mi. The last column is true only if the label is the short
    // unit of the current system, so "300 ft" counts as short in imperial but not in metric. 300 /
    // 3.280839895 gives 91.44000000292608.
    const Case cases[] = {
        {true, "500 m", 500, true},
        {true, "2.5 km", 2500, false},
        {true, "3", 3000, false}, // no label: the long unit
        {true, "300 ft", 91.44000000292608, false},
        {true, "1 mi", 1609.3444978925634, false},
        {true, "1,234 m", 1234, true},
        {false, "3", 3 * 1609.3444978925634, false},
        {false, "300 ft", 91.44000000292608, true},
        {false, "0.5 mi", 804.6722489462817, false},
        {false, "2 km", 2000, false},
    };
    for (const Case &c : cases) {
        UnitSystemScope units(c.metric);
        LocalizedDistanceFormatter formatter;
        QVariant value;
        ASSERT_TRUE(formatter.getObjectValue(&value, QString::fromUtf8(c.text), nullptr)) << c.text;
        EXPECT_NEAR(value.toDouble(), c.metres, 1e-6) << c.text;
        EXPECT_EQ(formatter.shortDistance(), c.shortUnit) << c.text;
    }

    UnitSystemScope units(true);
    LocalizedDistanceFormatter formatter;
    // Starting from a valid value shows that reading the empty text really clears it.
    QVariant value = 1;
    EXPECT_TRUE(formatter.getObjectValue(&value, QString(), nullptr));
    EXPECT_FALSE(value.isValid()) << "the empty text gives nil";
    QString error;
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("1..2 km"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LocalizedDistanceFormatter, ReadsBackWhatItWritesToTheShownPrecision)
{
    for (const bool metric : {true, false}) {
        UnitSystemScope units(metric);
        LocalizedDistanceFormatter formatter;
        for (const double metres : {0.0, 7.0, 350.0, 999.0, 1234.0, 5555.5, 42195.0, 99994.0, 123456.0, 2500000.0}) {
            const QString text = formatter.stringForObjectValue(metres);
            // Half a unit of the last digit shown, in metres.
            const double unit = formatter.distanceStyle() == 1 ? (metric ? 1.0 : 1 / 3.280839895)
                              : formatter.distanceStyle() == 2 ? (metric ? 10.0 : 0.01 / 0.000621371)
                                                               : (metric ? 1000.0 : 1 / 0.000621371);
            QVariant value;
            ASSERT_TRUE(formatter.getObjectValue(&value, text, nullptr)) << qPrintable(text);
            // The small addition absorbs floating-point error when a distance lies right at the
            // rounding limit.
            EXPECT_LE(std::fabs(value.toDouble() - metres), unit / 2 + 1e-9) << qPrintable(text);
            // And writing what was read gives the same text again.
            EXPECT_EQ(formatter.stringForObjectValue(value), text);
        }
    }
}

TEST(LocalizedDistanceFormatter, FollowsTheUnitSystemWithoutBeingMadeAgain)
{
    UnitSystemScope units(true);
    LocalizedDistanceFormatter formatter;
    EXPECT_EQ(formatter.stringForObjectValue(500), QStringLiteral("500 m"));
    // The switch happens while the formatter exists. The same 500 m then becomes 500 *
    // 0.000621371, about 0.31 mi.
    UnitSystemScope::setMetric(false);
    EXPECT_EQ(formatter.stringForObjectValue(500), QStringLiteral("0.31 mi"));
    EXPECT_EQ(formatter.shortDistanceUnit(), QStringLiteral("ft"));
    EXPECT_EQ(formatter.longDistanceUnit(), QStringLiteral("mi"));
}

TEST(LocalizedDistanceFormatter, SharedFormatterAndClassForms)
{
    UnitSystemScope units(true);
    EXPECT_EQ(LocalizedDistanceFormatter::sharedFormatter(), LocalizedDistanceFormatter::sharedFormatter());
    EXPECT_EQ(LocalizedDistanceFormatter::stringForDouble(1234), QStringLiteral("1.23 km"));
    // The second argument controls the unit label for this one call. The shared formatter's own
    // setting has to be back in place afterwards, or later callers would lose their labels.
    EXPECT_EQ(LocalizedDistanceFormatter::stringForDouble(1234, false), QStringLiteral("1.23"));
    EXPECT_EQ(LocalizedDistanceFormatter::stringForDouble(1234, true), QStringLiteral("1.23 km"));
    EXPECT_TRUE(LocalizedDistanceFormatter::sharedFormatter()->withLiteral()) << "restored after the call";
    EXPECT_EQ(LocalizedDistanceFormatter::sharedStringForObjectValue(12), QStringLiteral("12 m"));

    LocalizedDistanceTransformer transformer;
    EXPECT_EQ(transformer.transformedValue(250000).toString(), QStringLiteral("250 km"));
    // An invalid input gives an invalid result here, where the formatter itself would give an
    // empty string.
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
}

TEST(LocalizedDistanceFormatter, LocaleSeparatorsUnlessLocalizingIsOff)
{
    // German swaps the separators: the comma marks decimals and the point groups thousands, so
    // "1.235 km" below means 1235 km.
    UnitSystemScope units(true, QLocale(QLocale::German, QLocale::Germany));
    LocalizedDistanceFormatter formatter;
    EXPECT_EQ(formatter.stringForObjectValue(1234), QStringLiteral("1,23 km"));
    EXPECT_EQ(formatter.stringForObjectValue(1234567), QStringLiteral("1.235 km"));
    QVariant value;
    // The comma is read as the decimal sign, giving 1.5 km and not 15.
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("1,5 km"), nullptr));
    EXPECT_DOUBLE_EQ(value.toDouble(), 1500);

    // With localizing off the decimal point returns, although the scope's locale is still German.
    formatter.setLocalizesFormat(false);
    EXPECT_FALSE(formatter.isLocalizingFormat());
    EXPECT_EQ(formatter.stringForObjectValue(1234), QStringLiteral("1.23 km"));
}

TEST(LocalizedDistanceFormatter, LargeUnitFunctions)
{
    struct Case
    {
        bool metric;
        double split;
        double oneKilometre;
    };
    // The split is the length of the large unit in metres, 1 / 0.000621371 for a mile. In metric,
    // HVDistanceMeterToLocale leaves 1000 m as 1000, whereas in imperial it converts to miles,
    // 0.621371.
    const Case cases[] = {{true, 1000.0, 1000.0}, {false, 1609.3444978925634, 0.621371}};
    for (const Case &c : cases) {
        UnitSystemScope units(c.metric);
        EXPECT_EQ(HVDistanceLargeUnitSplit(), c.split);
        EXPECT_DOUBLE_EQ(HVDistanceMeterToLocale(1000), c.oneKilometre);
    }
}
