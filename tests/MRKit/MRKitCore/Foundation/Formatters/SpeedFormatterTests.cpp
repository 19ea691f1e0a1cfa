/*
 * Checks the conversion between speeds in metres per second and the two ways of showing them:
 * distance per hour, or pace as minutes and seconds per kilometre or mile. The unit system picks
 * kilometres or miles, and the base type picks speed or pace; without a type of its own the
 * formatter follows a user setting. Scope objects change the units and the setting for part of a
 * test and put the setting back afterwards. Parsing tells a pace from a speed by its colon,
 * whatever the setting says.
 */
#include "HVUserDefaults.h"
#include "SpeedFormatter.h"
#include "UnitSystemScope.h"

#include "Platform/Foundation/Null.h"

#include <gtest/gtest.h>

namespace {

const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

// The speed display setting for the length of a test.
class SpeedUnitsScope
{
public:
    // The old setting is read in the initializer list, before the body overwrites it. key() is
    // static, so it can be used while the object is still being built.
    explicit SpeedUnitsScope(const QString &units)
        : _saved(HVUserDefaults::standardUserDefaults()->objectForKey(key()))
    {
        HVUserDefaults::standardUserDefaults()->setObject(units, key());
    }
    ~SpeedUnitsScope() { HVUserDefaults::standardUserDefaults()->setObject(_saved, key()); }

private:
    static QString key() { return QStringLiteral("MRSpeedUnits"); }
    QVariant _saved;
};

TEST(SpeedFormatterTests, FormatsSpeedsAndPacesInBothUnitSystemsAndLocales)
{
    struct Case
    {
        bool metric;
        QLocale locale;
        unsigned type;
        double speed;
        const char *text;
    };
    // Type 1 is distance per hour and type 2 is pace. For 3 m/s, 3 * 3.6 = 10.8 km/h, and 1000 / 3
    // = 333.3 seconds per kilometre, or 5:33. A mile is 1 / 0.621371 km, which takes 536.4
    // seconds, or 8:56. The carry case is a pace of 4.995 minutes, 4:59.7: its seconds round to 60
    // and must show as 5:00, not 4:60.
    const Case cases[] = {
        {true, usEnglish, 2, 3.0, "5:33 min/km"},
        {true, usEnglish, 1, 3.0, "10.8 km/h"},
        {true, german, 1, 3.0, "10,8 km/h"},
        {true, german, 2, 3.0, "5:33 min/km"},
        {false, usEnglish, 1, 3.0, "6.71 mph"}, // 10.8 * 0.621371 = 6.7108
        {false, german, 1, 3.0, "6,71 mph"},
        {false, usEnglish, 2, 3.0, "8:56 min/mi"},
        {true, usEnglish, 2, 1000.0 / 60 / 4.995, "5:00 min/km"}, // seconds within 0.5 of 60 carry
        {true, usEnglish, 2, 1000.0 / 60 / (4 + 59.4 / 60), "4:59 min/km"},
        {true, usEnglish, 1, 10000 / 3.6, "10,000 km/h"},
        {true, usEnglish, 7, 3.5, "3.5"}, // other types: the plain number, no unit
        {true, usEnglish, 1, -1, "-"},
        {true, usEnglish, 1, 0, "-"},
    };
    for (const Case &c : cases) {
        UnitSystemScope units(c.metric, c.locale);
        SpeedFormatter formatter;
        formatter.setBaseType(c.type);
        EXPECT_EQ(formatter.stringForObjectValue(c.speed), QString::fromUtf8(c.text))
            << c.speed << " type " << c.type << " metric " << c.metric << " " << c.locale.name().toStdString();
    }
}

TEST(SpeedFormatterTests, ZeroNonNumbersAndTheUnitFlag)
{
    UnitSystemScope units(true);
    SpeedFormatter formatter;
    formatter.setBaseType(SpeedFormatter::DistancePerHour);
    // The flag affects exact zero alone, which becomes "0" without a unit; a negative speed still
    // gives "-".
    formatter.setFormatsZero(true);
    EXPECT_EQ(formatter.stringForObjectValue(0.0), QStringLiteral("0"));
    EXPECT_EQ(formatter.stringForObjectValue(-2.0), QStringLiteral("-"));
    EXPECT_EQ(formatter.stringForObjectValue(QStringLiteral("3")), QString());
    EXPECT_EQ(formatter.stringForObjectValue(QVariant()), QString());
    EXPECT_EQ(formatter.stringWithoutUnitForObjectValue(3.0), QStringLiteral("10.8"));
    // Leaving out the unit lasts for that one call: the flag is still set afterwards and the next
    // text has its unit again.
    EXPECT_TRUE(formatter.withLiteral());
    EXPECT_EQ(formatter.stringForDoubleValue(3.0), QStringLiteral("10.8 km/h"));
}

TEST(SpeedFormatterTests, FollowsTheSpeedDisplaySettingAtEveryCall)
{
    UnitSystemScope units(true);
    // One formatter serves the whole test, so each change of text below must come from reading the
    // settings anew.
    SpeedFormatter formatter;
    {
        SpeedUnitsScope pace(QStringLiteral("Time"));
        EXPECT_EQ(formatter.baseType(), SpeedFormatter::Pace);
        EXPECT_EQ(formatter.valueUnit(), QStringLiteral("min/km"));
        EXPECT_EQ(formatter.stringForObjectValue(3.0), QStringLiteral("5:33 min/km"));
    }
    {
        SpeedUnitsScope distance(QStringLiteral("Distance"));
        EXPECT_EQ(formatter.baseType(), SpeedFormatter::DistancePerHour);
        EXPECT_EQ(formatter.stringForObjectValue(3.0), QStringLiteral("10.8 km/h"));
        // The unit system can change under a living formatter too, and its unit follows.
        UnitSystemScope::setMetric(false);
        EXPECT_EQ(formatter.valueUnit(), QStringLiteral("mph"));
    }
    // A type set here replaces the user setting. 9 is neither pace nor distance per hour, so there
    // is no unit.
    formatter.setBaseType(9);
    EXPECT_EQ(formatter.valueUnit(), QString());
}

TEST(SpeedFormatterTests, SharedFormatterKeepsItsTypeAcrossATypedCall)
{
    UnitSystemScope units(true);
    SpeedUnitsScope distance(QStringLiteral("Distance"));
    // The pace type holds for this call alone; the next two calls return to the distance setting.
    EXPECT_EQ(SpeedFormatter::stringForDouble(3.0, SpeedFormatter::Pace), QStringLiteral("5:33 min/km"));
    EXPECT_EQ(SpeedFormatter::stringForDouble(3.0), QStringLiteral("10.8 km/h"));
    EXPECT_EQ(SpeedFormatter::sharedStringForObjectValue(3.0), QStringLiteral("10.8 km/h"));
    // Read as a pace although the setting is distance: 5:30 is 330 seconds per kilometre, so 1000
    // / 330 = 3.03 m/s.
    EXPECT_DOUBLE_EQ(SpeedFormatter::doubleForString(QStringLiteral("5:30")), 1000.0 / 330);
    EXPECT_EQ(SpeedFormatter::doubleForString(QStringLiteral("abc")), 0.0);
}

TEST(SpeedFormatterTests, ParsesPacesAndSpeeds)
{
    struct Case
    {
        bool metric;
        QLocale locale;
        const char *text;
        double speed;
    };
    const double perMile = 0.621371;
    // In the imperial system "5:30" without a unit is 330 seconds per mile, 1000 / 330 / 0.621371
    // = 4.877 m/s; naming min/km drops the mile factor. Likewise "10" is 10 mph there, 10 /
    // 0.621371 / 3.6 = 4.470 m/s. Missing seconds count as zero, so "5:" is five minutes. A text
    // without a number succeeds with 0.
    const Case cases[] = {
        {true, usEnglish, "5:30", 1000.0 / 330},
        {false, usEnglish, "5:30", 1000.0 / 330 / perMile},
        {false, usEnglish, "5:30 min/mi", 1000.0 / 330 / perMile},
        {false, usEnglish, "5:30 min/km", 1000.0 / 330},
        {true, usEnglish, "5:", 1000.0 / 300},
        {true, usEnglish, "0:00", 0}, // no pace, not an infinite speed
        {true, usEnglish, "12 km/h", float(12 / 3.6)},
        {true, usEnglish, "10 mph", float(10 / 3.6)}, // the unit counts only in the imperial system
        {false, usEnglish, "10 mph", float(10 / perMile / 3.6)},
        {false, usEnglish, "10", float(10 / perMile / 3.6)},
        {false, usEnglish, "12 km/h", float(12 / 3.6)},
        {true, german, "10,8 km/h", float(3.0)},
        {true, usEnglish, "10.8", float(3.0)},
        {true, usEnglish, "abc", 0},
        {true, usEnglish, "", 0},
    };
    for (const Case &c : cases) {
        UnitSystemScope units(c.metric, c.locale);
        SpeedFormatter formatter;
        QVariant value;
        EXPECT_TRUE(formatter.getObjectValue(&value, QString::fromUtf8(c.text), nullptr)) << c.text;
        EXPECT_NEAR(value.toDouble(), c.speed, 1e-6) << c.text << " metric " << c.metric;
    }
}

// The result type depends on the form of the text: a speed arrives as float and a pace as double,
// so code that compares parsed values has to allow for float rounding.
TEST(SpeedFormatterTests, SpeedsAreSinglePrecisionPacesDouble)
{
    UnitSystemScope units(true);
    SpeedFormatter formatter;
    QVariant value;
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("12 km/h"), nullptr));
    EXPECT_EQ(value.metaType(), QMetaType::fromType<float>());
    EXPECT_FLOAT_EQ(value.toFloat(), 3.3333333f);
    ASSERT_TRUE(formatter.getObjectValue(&value, QStringLiteral("5:30"), nullptr));
    EXPECT_EQ(value.metaType(), QMetaType::fromType<double>());
}

TEST(SpeedFormatterTests, NullTextIsReportedAndRefused)
{
    SpeedFormatter formatter;
    QVariant value;
    testing::internal::CaptureStderr();
    // Null is refused with a report, while the texts without a number in the table above succeed
    // with 0.
    EXPECT_FALSE(formatter.getObjectValue(&value, QString(), nullptr));
    const QString reports = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for string != nil"))) << reports.toStdString();
}

TEST(SpeedFormatterTests, TransformationsByType)
{
    {
        UnitSystemScope units(true);
        SpeedFormatter formatter;
        EXPECT_NEAR(formatter.transformedValue(3.0, 1).toDouble(), 10.8, 1e-12);
        // As a bare number a pace is in minutes, not minutes and seconds: 3 m/s is 180 metres a
        // minute, so a kilometre takes 1000 / 180 = 5.556 minutes.
        EXPECT_NEAR(formatter.transformedValue(3.0, 2).toDouble(), 1000.0 / 180, 1e-12);
        EXPECT_NEAR(formatter.reverseTransformedValue(10.8, 1).toDouble(), 3.0, 1e-12);
        EXPECT_NEAR(formatter.reverseTransformedValue(1000.0 / 180, 2).toDouble(), 3.0, 1e-12);
        // A zero pace would mean dividing by zero; this fixed number is returned instead, and an
        // unknown type gives the same one. A null value gives nil.
        EXPECT_EQ(formatter.reverseTransformedValue(0.0, 2).toDouble(), -9999999.999999);
        EXPECT_TRUE(platform::isNil(formatter.transformedValue(QVariant(), 1)));
        testing::internal::CaptureStderr();
        EXPECT_EQ(formatter.transformedValue(3.0, 5).toDouble(), -9999999.999999);
        const QString reports = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for switch(baseType):5"))) << reports.toStdString();
    }
    UnitSystemScope units(false);
    SpeedFormatter formatter;
    EXPECT_NEAR(formatter.transformedValue(3.0, 1).toDouble(), 10.8 * 0.621371, 1e-12);
    EXPECT_NEAR(formatter.reverseTransformedValue(10.8 * 0.621371, 1).toDouble(), 3.0, 1e-9);
    // There and back in the imperial system: the mile factor has to cancel out for the 3 m/s to
    // return.
    EXPECT_NEAR(formatter.reverseTransformedValue(formatter.transformedValue(3.0, 2), 2).toDouble(), 3.0, 1e-9);
}

} // namespace
