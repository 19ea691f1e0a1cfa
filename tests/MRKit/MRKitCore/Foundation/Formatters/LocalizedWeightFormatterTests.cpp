/*
 * Checks the conversion between kilograms and the displayed weight, both as text and as bare
 * numbers, and the writing of small lengths. Values are held in kilograms or metres; the unit
 * system decides the unit shown and the unit assumed for a text that names none. A scope object
 * sets the unit system and locale for each case. A text without a number reads as zero, while an
 * unknown unit is refused, and the tests keep the two apart.
 */
#include "LocalizedTinyLengthFormatter.h"
#include "LocalizedWeightFormatter.h"
#include "LocalizedWeightTransformer.h"
#include "UnitSystemScope.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"

#include <QPointF>

#include <gtest/gtest.h>

namespace {

const QLocale englishUS(QLocale::English, QLocale::UnitedStates);
const QLocale germanDE(QLocale::German, QLocale::Germany);

TEST(LocalizedWeightFormatterTests, FormatsKilogramsInTheDisplayUnit)
{
    struct Case
    {
        bool metric;
        QLocale locale;
        QVariant kilograms;
        const char *text;
    };
    // At most two fraction digits are written and trailing zeros are dropped: 70.257 becomes 70.26
    // and 70.0 becomes 70. Zero gives an empty text in both systems, as do null and a string that
    // holds a number.
    const Case cases[] = {
        {true, englishUS, 70.0, "70 kg"},
        {true, germanDE, 70.55, "70,55 kg"},
        {true, englishUS, 70.257, "70.26 kg"},
        {false, englishUS, 70.0, "154.32 pd"}, // 70 * 2.204622622 = 154.3236
        {false, germanDE, 70.0, "154,32 pd"},
        {true, englishUS, 0.0, ""},
        {false, englishUS, 0.0, ""},
        {true, englishUS, QStringLiteral("70"), ""},
        {true, englishUS, QVariant(), ""},
    };
    for (const Case &c : cases) {
        // Must come before the formatter is made, so that the formatter starts with the case's
        // units and locale.
        UnitSystemScope units(c.metric, c.locale);
        auto formatter = LocalizedWeightFormatter::localizedWeightFormatter();
        EXPECT_EQ(formatter->stringForObjectValue(c.kilograms), QString::fromUtf8(c.text)) << c.text;
    }
    UnitSystemScope units(true);
    EXPECT_EQ(LocalizedWeightFormatter::sharedFormatter().stringWithoutUnitForObjectValue(70.5), QStringLiteral("70.5"));
    EXPECT_EQ(LocalizedWeightFormatter::localizedValueUnit(), QStringLiteral(" kg"));
    // Switches the system inside the running scope. The shared formatter answers with the new unit
    // at once, without being made again.
    UnitSystemScope::setMetric(false);
    EXPECT_EQ(LocalizedWeightFormatter::localizedValueUnit(), QStringLiteral(" pd"));
    // valueUnit has no leading space, whereas localizedValueUnit brings one for appending to a
    // number.
    EXPECT_EQ(LocalizedWeightFormatter::sharedFormatter().valueUnit(), QStringLiteral("pd"));
}

TEST(LocalizedWeightFormatterTests, ParsesNumbersWithAndWithoutUnits)
{
    struct Case
    {
        bool metric;
        QLocale locale;
        const char *text;
        double kilograms;
    };
    const double perPound = 0.45359237;
    // A unit in the text wins over the display system: "70 kg" stays 70 in the imperial system.
    // Without a unit the display system decides, so "154" is 154 kg in metric but 154 * 0.45359237
    // = 69.853 kg in imperial.
    const Case cases[] = {
        {true, englishUS, "154 pd", 154 * perPound},
        {false, englishUS, "154 pd", 154 * perPound},
        {true, englishUS, "70 lb", 70 * perPound}, // read like "pd", not as no value
        {false, englishUS, "70 lbs", 70 * perPound},
        {false, englishUS, "70 kg", 70},
        {true, englishUS, "70", 70},
        {false, englishUS, "154", 154 * perPound},
        {true, germanDE, "70,5 kg", 70.5},
        {true, englishUS, " 70.5kg", 70.5},
        {true, englishUS, "abc", 0},
        {true, englishUS, "0 kg", 0},
    };
    for (const Case &c : cases) {
        UnitSystemScope units(c.metric, c.locale);
        auto formatter = LocalizedWeightFormatter::localizedWeightFormatter();
        QVariant value;
        EXPECT_TRUE(formatter->getObjectValue(&value, QString::fromUtf8(c.text), nullptr)) << c.text;
        ASSERT_FALSE(platform::isNil(value)) << c.text;
        EXPECT_NEAR(value.toDouble(), c.kilograms, 1e-9) << c.text;
    }
}

TEST(LocalizedWeightFormatterTests, UnknownUnitsAreRefusedAndNullTextsReported)
{
    UnitSystemScope units(true);
    auto formatter = LocalizedWeightFormatter::localizedWeightFormatter();
    QVariant value = 80.0;
    QString error;
    // Refused, so that a field bound to the formatter keeps its weight.
    EXPECT_FALSE(formatter->getObjectValue(&value, QStringLiteral("70 stone"), &error));
    EXPECT_EQ(value.toDouble(), 80.0);
    EXPECT_FALSE(error.isEmpty());

    // A null text is a broken precondition, reported on stderr as well as refused, unlike a text
    // without a number, which succeeds with 0.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(formatter->getObjectValue(&value, QString(), nullptr));
    const QString reports = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for string != nil"))) << reports.toStdString();
}

TEST(LocalizedWeightFormatterTests, TransformerConvertsAndRefusesValuesWithoutADoubleValue)
{
    LocalizedWeightTransformer transformer;
    EXPECT_TRUE(transformer.allowsReverseTransformation());
    {
        UnitSystemScope units(true);
        // In metric both directions leave the number as it is.
        EXPECT_EQ(transformer.transformedValue(70), QVariant(70));
        EXPECT_EQ(transformer.reverseTransformedValue(70.5), QVariant(70.5));
    }
    UnitSystemScope units(false);
    // Towards pounds the factor is 2.204622622 and back it is 0.45359237. The two are rounded
    // inverses, so a round trip is close but not necessarily exact.
    EXPECT_DOUBLE_EQ(transformer.transformedValue(70.0).toDouble(), 70 * 2.204622622);
    EXPECT_DOUBLE_EQ(transformer.reverseTransformedValue(100.0).toDouble(), 45.359237);
    EXPECT_DOUBLE_EQ(transformer.convertUSPoundsToKilogram(100.0).toDouble(), 45.359237);
    EXPECT_TRUE(platform::isNil(transformer.transformedValue(QVariant())));
    try {
        // A null value passes through as nil, but a type without a double value throws. FAIL is
        // reached only if nothing was thrown.
        transformer.transformedValue(QPointF(1, 2));
        FAIL() << "no exception";
    } catch (const platform::InternalInconsistencyException &exception) {
        EXPECT_TRUE(exception.reason().startsWith(
            QStringLiteral("Value does not respond to -doubleValue.  No idea what to do. (Value is an instance of")))
            << exception.reason().toStdString();
    }
}

TEST(LocalizedWeightFormatterTests, TinyLengthsInMetresOrFeetWithTwoFractionDigits)
{
    {
        // The block ends the metric scope before the imperial one starts.
        UnitSystemScope units(true);
        LocalizedTinyLengthFormatter formatter;
        EXPECT_EQ(formatter.distanceStyle(), 0u);
        EXPECT_EQ(formatter.stringForObjectValue(1.234), QStringLiteral("1.23 m"));
    }
    UnitSystemScope units(false);
    LocalizedTinyLengthFormatter formatter;
    // One metre is about 3.2808 feet, cut to two fraction digits.
    EXPECT_EQ(formatter.stringForObjectValue(1.0), QStringLiteral("3.28 ft"));
}

} // namespace
