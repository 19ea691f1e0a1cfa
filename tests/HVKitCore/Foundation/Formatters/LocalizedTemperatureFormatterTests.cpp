/*
 * Checks that temperatures held in Celsius are shown as whole degrees in the display unit, read
 * back from text, and converted by the transformer beneath. The unit system is shared state set
 * through UnitSystemScope and is looked up when a value is converted. Reading has two special
 * results besides a number: empty text gives the missing value, and text that cannot be understood
 * gives an invalid variant.
 */
#include "HVCollectionValues.h"
#include "LocalizedTemperatureFormatter.h"
#include "LocalizedTemperatureTransformer.h"
#include "UnitSystemScope.h"

#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

TEST(LocalizedTemperatureFormatter, ShowsWholeDegreesInTheDisplayUnit)
{
    struct Case
    {
        bool metric;
        QVariant celsius;
        const char *text;
    };
    // Conversion comes before rounding: 21.4 × 1.8 + 32 = 70.52, shown as 71. For -17.8 the result
    // is -0.04, which must appear as "0" without a minus sign. Zero is shown, unlike with lengths,
    // and thousands are not grouped. The missing value, texts and invalid variants give an empty
    // text.
    const Case cases[] = {
        {true, 21.4, "21° C"},   {false, 21.4, "71° F"},  {true, -5.6, "-6° C"},     {true, 0, "0° C"},
        {false, -17.8, "0° F"},  {false, -40, "-40° F"},  {true, 0.4, "0° C"},       {true, 1234.0, "1234° C"},
        {true, HVMissingValue, ""}, {false, HVMissingValue, ""}, {true, QStringLiteral("21"), ""}, {true, QVariant(), ""},
    };
    for (const Case &c : cases) {
        UnitSystemScope units(c.metric);
        auto formatter = LocalizedTemperatureFormatter::localizedTemperatureFormatter();
        EXPECT_EQ(formatter->stringForObjectValue(c.celsius), QString::fromUtf8(c.text))
            << qPrintable(c.celsius.toString()) << (c.metric ? " metric" : " imperial");
    }

    UnitSystemScope units(true);
    auto formatter = LocalizedTemperatureFormatter::localizedTemperatureFormatter();
    EXPECT_EQ(formatter->format(), QStringLiteral("#;0;-#"));
    formatter->setWithLiteral(false);
    EXPECT_EQ(formatter->stringForObjectValue(21.4), QStringLiteral("21"));
    EXPECT_EQ(LocalizedTemperatureFormatter::localizedValueUnit(), QStringLiteral("° C"));
    // The unit text follows the switch at once, without a new formatter.
    UnitSystemScope::setMetric(false);
    EXPECT_EQ(LocalizedTemperatureFormatter::localizedValueUnit(), QStringLiteral("° F"));
}

TEST(LocalizedTemperatureFormatter, ReadsDegreesInTheUnitTheyName)
{
    struct Case
    {
        bool metric;
        const char *text;
        QVariant celsius;
    };
    // A named unit wins over the unit system, so "21° C" stays 21 under imperial units, while a
    // bare "70" is taken in the display unit. Kelvin is refused. A lone "F" counts as 0 °F, which
    // is (0 - 32) / 1.8, about -17.78 °C.
    const Case cases[] = {
        {true, "", HVMissingValue},
        {true, "70F", (70 - 32) / 1.8},
        {true, "70 °F", (70 - 32) / 1.8},
        {true, "21 C", 21.0},
        {false, "21° C", 21.0},
        {true, "21 K", QVariant()},
        {true, "21 Kelvin", QVariant()},
        {true, "70", 70.0},
        {false, "70", (70 - 32) / 1.8},
        {true, "abc", QVariant()},
        {true, "F", (0 - 32) / 1.8},
    };
    for (const Case &c : cases) {
        UnitSystemScope units(c.metric);
        auto formatter = LocalizedTemperatureFormatter::localizedTemperatureFormatter();
        // The value starts as a valid 99, so a row that expects an invalid variant passes only if
        // the call really clears it. The return value is no help there, as it is true even for
        // "abc".
        QVariant value = 99;
        ASSERT_TRUE(formatter->getObjectValue(&value, QString::fromUtf8(c.text), nullptr)) << c.text;
        EXPECT_EQ(value.isValid(), c.celsius.isValid()) << c.text;
        if (c.celsius.isValid()) {
            EXPECT_NEAR(value.toDouble(), c.celsius.toDouble(), 1e-9) << c.text;
        }
    }
}

TEST(LocalizedTemperatureFormatter, ReadsBackWhatItWritesToAWholeDegree)
{
    for (const bool metric : {true, false}) {
        UnitSystemScope units(metric);
        auto formatter = LocalizedTemperatureFormatter::localizedTemperatureFormatter();
        for (const double celsius : {-30.0, -0.3, 0.0, 12.5, 21.4, 37.0}) {
            const QString text = formatter->stringForObjectValue(celsius);
            QVariant value;
            ASSERT_TRUE(formatter->getObjectValue(&value, text, nullptr));
            // Rounding moves a value by at most half a display degree, and half a degree
            // Fahrenheit is only 0.5 / 1.8, about 0.28 °C. The extra 1e-9 matters for 12.5, which
            // lies exactly half way in both units (54.5 °F).
            EXPECT_LE(std::fabs(value.toDouble() - celsius), (metric ? 0.5 : 0.5 / 1.8) + 1e-9) << qPrintable(text);
        }
    }
}

TEST(LocalizedTemperatureTransformer, ConvertsCelsiusToTheDisplayUnit)
{
    // Made outside both blocks on purpose: the same object has to serve metric units first and
    // imperial units next.
    LocalizedTemperatureTransformer transformer;
    {
        UnitSystemScope units(true);
        EXPECT_TRUE(transformer.metricOutputUnit());
        EXPECT_EQ(transformer.transformedValue(21.5).toDouble(), 21.5);
        EXPECT_EQ(transformer.reverseTransformedValue(21.5).toDouble(), 21.5);
    }
    {
        UnitSystemScope units(false);
        EXPECT_FALSE(transformer.metricOutputUnit());
        EXPECT_DOUBLE_EQ(transformer.transformedValue(100).toDouble(), 212);
        EXPECT_DOUBLE_EQ(transformer.reverseTransformedValue(212).toDouble(), 100);
        EXPECT_DOUBLE_EQ(transformer.fahrenheitToDegree(50).toDouble(), 10);
    }
    // This conversion is static and runs with no scope alive, so it cannot depend on the unit
    // system; -40 is where the two scales meet.
    EXPECT_DOUBLE_EQ(LocalizedTemperatureTransformer::transformFahrenheitToDegree(-40), -40);
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    EXPECT_TRUE(transformer.allowsReverseTransformation());
    try {
        transformer.reverseTransformedValue(QVariantMap());
        FAIL() << "no exception";
    } catch (const platform::InternalInconsistencyException &exception) {
        EXPECT_EQ(exception.reason(), QStringLiteral("Value does not respond to -doubleValue.  No idea what to do. "
                                                     "(Value is an instance of QVariantMap)."));
    }
}
