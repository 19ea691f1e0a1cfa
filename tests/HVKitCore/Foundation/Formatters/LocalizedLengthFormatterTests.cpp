/*
 * Checks how lengths held in metres become display text, how such text is read back to metres, and
 * how the transformer scales between metres and the display unit. The unit system is no argument
 * of these classes but state they share, chosen through UnitSystemScope, so a scope has to exist
 * before the first conversion that depends on it. The style or output unit then picks the short or
 * the long unit, and for text also the precision. One test covers the number formatter's short
 * forms for millions and billions, which follow the same write and read path.
 */
#include "HVCollectionValues.h"
#include "LocalizedLengthFormatter.h"
#include "LocalizedLengthTransformer.h"
#include "UnitSystemScope.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

TEST(LocalizedLengthFormatter, ShowsLengthsInTheUnitAndPrecisionOfItsStyle)
{
    struct Case
    {
        bool metric;
        unsigned style;
        double metres;
        const char *text;
    };
    // Styles 0 and 1 give metres or feet, 2 and 3 kilometres or miles; 0 and 2 keep up to two
    // decimals, 1 and 3 none. The value is scaled first and rounded afterwards: 1.8 m is 5.9055
    // ft, shown as "5.91 ft" in style 0 and "6 ft" in style 1. Trailing zeros are dropped, so
    // exactly one mile reads "1 mi" in style 2.
    const Case cases[] = {
        {true, 1, 0, ""}, // zero is not shown
        {true, 1, 1.8, "2 m"},
        {true, 1, 1000, "1,000 m"},
        {true, 0, 1.8, "1.8 m"},
        {true, 0, 1.234, "1.23 m"},
        {true, 0, 1.235, "1.24 m"}, // half to even, as the platform rounds (1.235 is stored as 1.23500000000000009)
        {true, 1, 2.5, "2 m"},      // half to even
        {true, 1, 3.5, "4 m"},
        {true, 2, 1234, "1.23 km"},
        {true, 3, 1234, "1 km"},
        {true, 1, -12, "-12 m"},
        {false, 1, 1.8, "6 ft"},
        {false, 0, 1.8, "5.91 ft"},
        {false, 1, 1000, "3,281 ft"},
        {false, 2, 1609.3444978925634, "1 mi"},
        {false, 3, 42195, "26 mi"},
    };
    for (const Case &c : cases) {
        // The scope is made anew in each pass and before the formatter, so a row never runs under
        // the unit system of the row above it.
        UnitSystemScope units(c.metric);
        LocalizedLengthFormatter formatter;
        formatter.setDistanceStyle(c.style);
        EXPECT_EQ(formatter.stringForObjectValue(c.metres), QString::fromUtf8(c.text))
            << c.metres << " m, style " << c.style << (c.metric ? " metric" : " imperial");
    }
}

TEST(LocalizedLengthFormatter, DefaultsAndWhatItDoesNotShow)
{
    UnitSystemScope units(true);
    LocalizedLengthFormatter formatter;
    EXPECT_EQ(formatter.distanceStyle(), 1u);
    EXPECT_EQ(formatter.distanceUnit(), QStringLiteral("m"));
    EXPECT_FALSE(formatter.formatsZero());
    EXPECT_TRUE(formatter.withLiteral());
    EXPECT_TRUE(formatter.isLocalizingFormat());
    EXPECT_FALSE(formatter.useLargeNumberAbbreviations());
    EXPECT_EQ(formatter.formatterBehavior(), 1040);

    // The variant could be converted to the number 12, but the formatter goes by the type it
    // holds, so a text gives an empty result just as an invalid variant does.
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("12")), QString()) << "a text is no number";
    EXPECT_EQ(formatter.stringForObjectValue(QVariant()), QString());
    // Zero is hidden by default, so the flag has to be set before the next line can expect "0 m"
    // in place of an empty text.
    formatter.setFormatsZero(true);
    EXPECT_EQ(formatter.stringForObjectValue(0), QStringLiteral("0 m"));
    // The unit is left out for this one call, while the rounding of the style still applies: 12.4
    // becomes "12".
    EXPECT_EQ(formatter.stringWithoutUnitForObjectValue(12.4), QStringLiteral("12"));
    EXPECT_TRUE(formatter.withLiteral()) << "restored after the call";
    EXPECT_EQ(formatter.stringFromFloat(7), QStringLiteral("7 m"));
}

TEST(LocalizedLengthFormatter, StringForDoubleShowsTheMissingValueAsADash)
{
    UnitSystemScope units(true);
    EXPECT_EQ(LocalizedLengthFormatter::stringForDouble(HVMissingValue), QStringLiteral("-"));
    // The missing value is matched within a small tolerance, not bit by bit: offsets of 0.000001
    // and 0.000009 still give the dash, while 0.01 is already a real length and is written as a
    // number.
    EXPECT_EQ(LocalizedLengthFormatter::stringForDouble(HVMissingValue + 0.000001), QStringLiteral("-"));
    EXPECT_EQ(LocalizedLengthFormatter::stringForDouble(HVMissingValue - 0.000009), QStringLiteral("-"));
    EXPECT_EQ(LocalizedLengthFormatter::stringForDouble(HVMissingValue + 0.01), QStringLiteral("-10,000,000 m"));
    EXPECT_EQ(LocalizedLengthFormatter::stringForDouble(12), QStringLiteral("12 m"));
    EXPECT_EQ(LocalizedLengthFormatter::sharedFormatter(), LocalizedLengthFormatter::sharedFormatter());
}

TEST(LocalizedLengthFormatter, ReadsLengthsInTheUnitTheyNameElseTheStyle)
{
    struct Case
    {
        bool metric;
        unsigned style;
        const char *text;
        bool ok;
        double metres;
    };
    // A unit named in the text wins over both style and unit system: "2 km" is 2000 m under
    // imperial units too. A bare number takes the unit of the style, so "5" means 5 m in style 1,
    // 5000 m in style 2, and 5 ft or 5 miles under imperial units. Empty text and text that starts
    // with a letter succeed with zero, whereas a malformed number such as "1..2 km" fails.
    const Case cases[] = {
        {true, 1, "2 km", true, 2000},
        {true, 1, "300 ft", true, 300 / 3.280839895},
        {true, 1, "1 mi", true, 1 / 0.000621371},
        {true, 1, "", true, 0},
        {true, 1, "km", true, 0}, // starts with a letter
        {true, 1, "x5", true, 0},
        {true, 1, "5", true, 5},
        {true, 1, "5 m", true, 5},
        {true, 2, "5", true, 5000},
        {true, 1, "1,500", true, 1500},
        {false, 1, "5", true, 5 / 3.280839895},
        {false, 2, "5", true, 5 / 0.000621371},
        {false, 1, "2 km", true, 2000},
        {true, 1, "1..2 km", false, 0},
        {true, 1, "--3 m", false, 0},
    };
    for (const Case &c : cases) {
        UnitSystemScope units(c.metric);
        LocalizedLengthFormatter formatter;
        formatter.setDistanceStyle(c.style);
        QVariant value;
        EXPECT_EQ(formatter.getObjectValue(&value, QString::fromUtf8(c.text), nullptr), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(value.toDouble(), c.metres, 1e-9) << c.text;
        }
        // This runs for the refused texts as well. doubleFromString has no way to report failure
        // and returns 0 for them, which is why those rows carry 0 metres.
        EXPECT_NEAR(formatter.doubleFromString(QString::fromUtf8(c.text)), c.metres, 1e-9) << c.text;
    }
}

TEST(LocalizedLengthFormatter, ReadsBackWhatItWrites)
{
    for (const bool metric : {true, false}) {
        for (const unsigned style : {0u, 1u, 2u, 3u}) {
            UnitSystemScope units(metric);
            LocalizedLengthFormatter formatter;
            formatter.setDistanceStyle(style);
            for (const double metres : {1.0, 1.8, 12.345, 999.0, 1234.5, 42195.0, 1234567.0}) {
                const QString text = formatter.stringForObjectValue(metres);
                if (text.isEmpty())
                    continue; // rounds to nothing shown
                QVariant value;
                ASSERT_TRUE(formatter.getObjectValue(&value, text, nullptr)) << qPrintable(text);
                if (value.toDouble() == 0)
                    continue; // "0 km" reads as zero, which a length formatter does not show
                // Rounding loses digits, so the texts are compared and not the metres: 1.8 m in
                // style 1 is written "2 m", read as 2 and written "2 m" again.
                EXPECT_EQ(formatter.stringForObjectValue(value), text) << metres << " m, style " << style;
            }
        }
    }
}

TEST(LocalizedNumberFormatter, AbbreviatesMillionsAndBillionsWhenAsked)
{
    UnitSystemScope units(true);
    LocalizedNumberFormatter formatter;
    EXPECT_EQ(formatter.stringForObjectValue(2'500'000), QStringLiteral("2,500,000")) << "off by default";

    formatter.setUseLargeNumberAbbreviations(true);
    const QString millionsText = formatter.stringForObjectValue(2'500'000);
    ASSERT_TRUE(millionsText.startsWith(QStringLiteral("2.5 "))) << qPrintable(millionsText);
    // Skips the four characters of "2.5 " to leave only the localized word. The later checks reuse
    // it, so they hold whatever language the word is in.
    const QString millionsWord = millionsText.mid(4);
    EXPECT_FALSE(millionsWord.isEmpty());
    EXPECT_NE(millionsWord, QStringLiteral("millionsAbbr")) << "the kit's tables have the word";
    EXPECT_EQ(formatter.stringForObjectValue(1'000'000), QStringLiteral("1,000,000")) << "not above a million";
    EXPECT_EQ(formatter.stringForObjectValue(-5'000'000), QStringLiteral("-5,000,000")) << "negatives stay";
    const QString billionsText = formatter.stringForObjectValue(3'000'000'000.0);
    ASSERT_TRUE(billionsText.startsWith(QStringLiteral("3 "))) << qPrintable(billionsText);
    const QString billionsWord = billionsText.mid(2);
    EXPECT_NE(billionsWord, millionsWord);
    // The limit for billions is exclusive, like the one for millions: exactly 1,000,000,000 is
    // still counted in millions, and 1,000,000,000 / 1,000,000 gives the "1,000 " in front of the
    // word.
    EXPECT_EQ(formatter.stringForObjectValue(1'000'000'000), QStringLiteral("1,000 ") + millionsWord);

    struct Case
    {
        QString text;
        double value;
    };
    // The abbreviation scales the number on reading, so 1.5 with the billions word is
    // 1,500,000,000, and spaces around the text are ignored. Plain and grouped numbers stay
    // readable while abbreviations are on.
    const Case cases[] = {
        {millionsText, 2'500'000},
        {QStringLiteral(" 1.5 ") + billionsWord + QStringLiteral(" "), 1'500'000'000},
        {QStringLiteral("12.25"), 12.25},
        {QStringLiteral("1,234"), 1234},
    };
    for (const Case &c : cases) {
        QVariant value;
        ASSERT_TRUE(formatter.getObjectValue(&value, c.text, nullptr)) << qPrintable(c.text);
        EXPECT_DOUBLE_EQ(value.toDouble(), c.value) << qPrintable(c.text);
    }
    QVariant value;
    // A known word does not rescue a text whose number part cannot be read.
    EXPECT_FALSE(formatter.getObjectValue(&value, QStringLiteral("x ") + millionsWord, nullptr));
}

TEST(LocalizedLengthTransformer, ConvertsMetresToTheDisplayUnitAndBack)
{
    struct Case
    {
        bool metric;
        unsigned outputUnit;
        double multiplier;
    };
    // The multiplier is the count of display units in one metre. Units 0 and 1 share the short
    // unit and the higher ones listed here the long unit, so the unit system decides between 1.0
    // and 3.280839895, or between 0.001 and 0.000621371.
    const Case cases[] = {
        {true, 0, 1.0}, {true, 1, 1.0}, {true, 2, 0.001}, {true, 5, 0.001},
        {false, 0, 3.280839895}, {false, 1, 3.280839895}, {false, 2, 0.000621371}, {false, 3, 0.000621371},
    };
    for (const Case &c : cases) {
        UnitSystemScope units(c.metric);
        LocalizedLengthTransformer transformer;
        transformer.setOutputUnit(c.outputUnit);
        EXPECT_EQ(transformer.multiplier(), c.multiplier);
        EXPECT_DOUBLE_EQ(transformer.transformedFloat(1000), 1000 * c.multiplier);
        EXPECT_DOUBLE_EQ(transformer.reverseTransformedFloat(transformer.transformedFloat(1234.5)), 1234.5);
        EXPECT_DOUBLE_EQ(transformer.transformedValue(1000).toDouble(), 1000 * c.multiplier);
        // Feeding in the multiplier itself must give one metre, since the way back divides by it:
        // 3.280839895 ft / 3.280839895 = 1 m.
        EXPECT_DOUBLE_EQ(transformer.reverseTransformedValue(c.multiplier).toDouble(), 1.0);
    }
    // No scope is alive from here on. The remaining checks concern fixed conversions and defaults
    // that do not depend on the unit system.
    EXPECT_EQ(LocalizedLengthTransformer::localizedLengthTransformer()->outputUnit(), 1u);
    EXPECT_EQ(LocalizedLengthTransformer::localizedDistanceTransformer()->outputUnit(), 2u);
    EXPECT_DOUBLE_EQ(LocalizedLengthTransformer::transformFeetToMeter(3.280839895), 1.0);
    EXPECT_DOUBLE_EQ(LocalizedLengthTransformer::transformMeterToFeet(2), 6.56167979);
    EXPECT_EQ(LocalizedLengthTransformer::kilometerToMeter(2.5), 2500);
    EXPECT_DOUBLE_EQ(LocalizedLengthTransformer::mileToMeter(1), 1609.3444978925634);
    EXPECT_TRUE(LocalizedLengthTransformer().allowsReverseTransformation());
    EXPECT_EQ(LocalizedLengthTransformer::transformedValueClass(), QMetaType::fromType<double>());
}

TEST(LocalizedLengthTransformer, FollowsAChangeOfTheUnitSystem)
{
    UnitSystemScope units(true);
    LocalizedLengthTransformer transformer;
    EXPECT_EQ(transformer.transformedFloat(10), 10);
    // The system changes under a living transformer, which therefore may not keep the factor it
    // had when it was made: 10 m must turn into 32.80839895 ft at once.
    UnitSystemScope::setMetric(false);
    EXPECT_DOUBLE_EQ(transformer.transformedFloat(10), 32.80839895);
    UnitSystemScope::setMetric(true);
    EXPECT_EQ(transformer.transformedFloat(10), 10) << "also back to the system it was made in";
    EXPECT_EQ(transformer.reverseTransformedFloat(10), 10);
}

TEST(LocalizedLengthTransformer, NilStaysNilAndValuesWithoutANumberRaise)
{
    UnitSystemScope units(true);
    LocalizedLengthTransformer transformer;
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer.reverseTransformedValue(QVariant()).isValid());
    // Only the leading number counts here and the unit is ignored, so "12 km" gives 12. The
    // formatter, in contrast, would read that text as 12,000 m.
    EXPECT_EQ(transformer.transformedValue(QStringLiteral("12 km")).toDouble(), 12) << "a text has a number";
    // The exception is caught by hand because its reason is compared too; it has to name the type
    // of the refused value.
    try {
        transformer.transformedValue(QVariantList{1});
        FAIL() << "no exception";
    } catch (const platform::InternalInconsistencyException &exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Value does not respond to -doubleValue.  No idea what to do. "
                                                     "(Value is an instance of QVariantList)."));
    }
    EXPECT_THROW(transformer.reverseTransformedValue(QVariantMap()), platform::InternalInconsistencyException);
}

TEST(LocalizedLengthTransformer, LongUnitScale)
{
    struct Case
    {
        bool metric;
        double metres;
        bool reaches;
    };
    // The rows enclose the switch to the long unit from both sides. Under metric units it lies
    // above 999 m and no higher than 999.5 m. Under imperial units it lies between 402 m, about
    // 0.2498 miles, and 403 m, about 0.2504 miles.
    const Case cases[] = {
        {true, 999, false}, {true, 999.5, true}, {false, 402, false}, {false, 403, true},
    };
    for (const Case &c : cases) {
        UnitSystemScope units(c.metric);
        EXPECT_EQ(LocalizedLengthTransformer::shortValueReachesLongUnitScale(c.metres), c.reaches) << c.metres;
    }
}
