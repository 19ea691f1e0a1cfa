/*
 * Checks label colours looked up by numeric code, the text form of colours, and the choice of
 * black or white for a label on a background. Expected values are either written as components of
 * 255 or taken from the kit and platform functions that the code should agree with. The tests
 * share two helpers, one comparing a colour with written components and one computing the expected
 * fill. They are independent of one another, apart from the default locale, which one test changes
 * and puts back.
 */
#include "Color+HVLabelColor.h"
#include "Color+HVPlattformOSColorEncoding.h"
#include "Color+MRKitAdditions.h"
#include "Color+UXLabelColor.h"

#include "Platform/Graphics/Color.h"

#include <gtest/gtest.h>

#include <cmath>

namespace LabelColorTests {

// Components of 255, which is how the table gives them.
struct Rgba
{
    double red, green, blue;
    double alpha;
};

void expectColor(const QColor &actual, const Rgba &expected, const char *what)
{
    // A fatal assertion leaves just this helper, so the calling test goes on to its next check. It
    // stops an invalid colour from being compared as if it were black.
    ASSERT_TRUE(actual.isValid()) << what;
    const QColor rgb = actual.toRgb();
    // QColor keeps 16 bits a component, so rounding costs at most about 0.002 on the scale of 255.
    // The tolerance of 0.01 covers that and still tells neighbouring whole values apart.
    EXPECT_NEAR(rgb.redF() * 255.0, expected.red, 0.01) << what;
    EXPECT_NEAR(rgb.greenF() * 255.0, expected.green, 0.01) << what;
    EXPECT_NEAR(rgb.blueF() * 255.0, expected.blue, 0.01) << what;
    EXPECT_NEAR(rgb.alphaF(), expected.alpha, 0.001) << what;
}

QColor highlighted(const Rgba &color, double level)
{
    // The casts drop fractions, so the components passed here must be whole numbers from 0 up:
    // 63.75 would become 63.
    return platform::highlightWithLevel(HVLabelColor::colorWithIntegerRed(unsigned(color.red), unsigned(color.green), unsigned(color.blue), color.alpha), level);
}


TEST(HVLabelColorTests, OwnCodesHaveTheirFrameAndALighterFill)
{
    struct Case
    {
        unsigned code;
        Rgba frame;
    };
    const Case cases[] = {
        {2, {0, 158, 209, 1}},    {10, {0, 0, 255, 1}},    {101, {161, 27, 141, 1}},
        {202, {255, 0, 255, 1}},  {212, {148, 71, 209, 1}},
    };
    for (const Case &c : cases) {
        // Both start invalid, so an out parameter that is never written fails the checks below.
        QColor frame, fill;
        HVLabelColor::labelColor(c.code, &frame, &fill);
        const std::string what = "code " + std::to_string(c.code);
        expectColor(frame, c.frame, what.c_str());
        // Compared exactly, since the expected fill is computed from the same whole components.
        // The frame goes through expectColor instead because its numbers are written out by hand.
        EXPECT_EQ(fill, highlighted(c.frame, 0.7)) << what;
        EXPECT_EQ(HVLabelColor::labelColor(c.code), frame) << what;
    }
    // Code 111 stays out of the table because its fill is given as a grey of its own, 230 in each
    // component, and not as the frame highlighted by 0.7.
    QColor frame, fill;
    HVLabelColor::labelColor(111, &frame, &fill);
    expectColor(frame, {118, 124, 121, 1}, "code 111");
    expectColor(fill, {230, 230, 230, 1}, "code 111 fill");
}

TEST(HVLabelColorTests, SharedCodesTakeTheKitsLabelColours)
{
    // Pairs of label code and index in the kit's palette. The order of the codes is not numeric,
    // so a new pair has to be entered explicitly.
    const std::pair<unsigned, unsigned> codeToIndex[] = {{222, 1}, {200, 2}, {210, 3}, {211, 4}, {220, 5}, {120, 6}};
    for (const auto &[code, index] : codeToIndex) {
        QColor frame, fill;
        HVLabelColor::labelColor(code, &frame, &fill);
        EXPECT_EQ(frame, UXLabelColor::labelColorNormalWithIndex(index)) << code;
        EXPECT_EQ(fill, UXLabelColor::labelColorHiliteWithIndex(index)) << code;
    }
    // The loop compares two lookups with each other and would pass if both gave the same wrong
    // colour. These two written values tie the palette to real numbers.
    expectColor(HVLabelColor::labelColor(200), {204, 0, 0, 1}, "code 200");
    expectColor(HVLabelColor::labelColor(120), {0, 207, 0, 1}, "code 120");
}

TEST(HVLabelColorTests, UnlistedCodesAnswerTheGridColourAndOneOutParameterIsEnough)
{
    for (unsigned code : {0u, 5u, 1u, 999u, 100000u}) {
        QColor frame, fill;
        HVLabelColor::labelColor(code, &frame, &fill);
        EXPECT_EQ(frame, platform::gridColor()) << code;
        EXPECT_EQ(fill, platform::gridColor()) << code;
    }
    // The fill has to be computed even when no frame is asked for, so it may not depend on the
    // caller's frame variable.
    QColor fillOnly;
    HVLabelColor::labelColor(10, nullptr, &fillOnly);
    EXPECT_EQ(fillOnly, highlighted({0, 0, 255, 1}, 0.7));
    HVLabelColor::labelColor(212, nullptr, nullptr); // nothing to store, and nothing goes wrong
    // Zero means no code. The fallback colour therefore does not turn into a label code when it is
    // looked up in reverse.
    EXPECT_EQ(HVLabelColor::labelColorForColor(platform::gridColor()), 0u);
}

TEST(HVLabelColorTests, ReverseLookupMatchesWithinATenthInEachComponent)
{
    const QColor violet = HVLabelColor::labelColor(212);
    // Shifts red alone. The violet's red is 148 / 255, about 0.58, so +0.05 gives 0.63, within a
    // tenth, and -0.2 gives 0.38, outside it.
    const auto withRed = [&](double delta) {
        return QColor::fromRgbF(float(violet.redF() + delta), violet.greenF(), violet.blueF(), violet.alphaF());
    };
    EXPECT_EQ(HVLabelColor::labelColorForColor(violet), 212u);
    EXPECT_EQ(HVLabelColor::labelColorForColor(withRed(0.05)), 212u);
    EXPECT_EQ(HVLabelColor::labelColorForColor(withRed(-0.2)), 0u);
    // Alpha counts too: a half-transparent label colour is no label colour.
    EXPECT_EQ(HVLabelColor::labelColorForColor(HVLabelColor::colorWithIntegerRed(0, 0, 255, 0.5)), 0u);
    for (unsigned code : {222u, 200u, 210u, 211u, 220u, 120u, 202u, 2u, 10u, 101u, 111u}) {
        if (HVLabelColor::labelColorForColor(HVLabelColor::labelColor(code)) != code) {
            // Only a code whose colour lies near an earlier one may answer another code; the
            // selection colour of 222 follows the palette.
            EXPECT_EQ(code, 222u) << "code " << code << " answers " << HVLabelColor::labelColorForColor(HVLabelColor::labelColor(code));
        }
    }
}

TEST(HVLabelColorTests, ReverseLookupOfNoColourIsReportedAndAnswersNone)
{
    // Capturing must start before the lookup and end before the text is searched. The test relies
    // on failed ensures being written to standard error.
    testing::internal::CaptureStderr();
    EXPECT_EQ(HVLabelColor::labelColorForColor(QColor()), 0u);
    const std::string reports = testing::internal::GetCapturedStderr();
    EXPECT_NE(reports.find("#ensure failed for color.isValid()"), std::string::npos) << reports;
}

TEST(HVLabelColorTests, PlainConstructorsGiveRgbColours)
{
    expectColor(HVLabelColor::colorWithRGBWhite(0.5, 0.25), {127.5, 127.5, 127.5, 0.25}, "white");
    // expectColor converts to RGB first and would hide a colour of another spec, so the spec is
    // checked separately.
    EXPECT_EQ(HVLabelColor::colorWithRGBWhite(0.5, 1).spec(), QColor::Rgb);
    expectColor(HVLabelColor::colorWithIntegerRed(229, 236, 248, 1), {229, 236, 248, 1}, "integer");
}

TEST(HVPlattformOSColorEncodingTests, ColourTextRoundTripsWithThreeDecimals)
{
    const QColor red = QColor::fromRgbF(1, 0, 0, 1);
    EXPECT_EQ(HVPlattformOSColorEncoding::asString(red), QStringLiteral("1.000,0.000,0.000,1.000"));
    EXPECT_EQ(HVPlattformOSColorEncoding::asColor(QStringLiteral("1.000,0.000,0.000,1.000")), red);
    EXPECT_EQ(HVPlattformOSColorEncoding::colorFromString(QStringLiteral("1.000,0.000,0.000,1.000")), red);
    EXPECT_EQ(HVPlattformOSColorEncoding::asString(QColor::fromRgbF(0.25f, 0.5f, 0.125f, 0.75f)),
              QStringLiteral("0.250,0.500,0.125,0.750"));
    // A grey and an HSV colour are written in RGB.
    EXPECT_EQ(HVPlattformOSColorEncoding::asString(platform::colorWithWhite(1, 0.5)), QStringLiteral("1.000,1.000,1.000,0.500"));
    EXPECT_EQ(HVPlattformOSColorEncoding::asString(QColor::fromHsvF(0, 1, 1, 1)), QStringLiteral("1.000,0.000,0.000,1.000"));
    // An invalid colour is written like a fully transparent black, so the text alone does not keep
    // the difference.
    EXPECT_EQ(HVPlattformOSColorEncoding::asString(QColor()), QStringLiteral("0.000,0.000,0.000,0.000"));
}

TEST(HVPlattformOSColorEncodingTests, ColourTextIsReadPartByPart)
{
    struct Case
    {
        const char *text;
        bool valid;
        Rgba color;
    };
    // At least four parts are needed and a fifth is ignored. An empty last part still counts and
    // reads as 0, which makes "1,1,1," a transparent white. Blanks, a plus sign and an exponent
    // are accepted, and reading stops at the first character that does not fit: "0.2abc" is 0.2,
    // or 51 of 255, and "x" is 0. Values are held between 0 and 1, so -1 gives 0 and 2 gives 1,
    // while nan gives 0.
    const Case cases[] = {
        {"1,0,0,1,7", true, {255, 0, 0, 1}},
        {"1,0,0", false, {}},
        {"", false, {}},
        {"x,0,0,1", true, {0, 0, 0, 1}},
        {" 0.5 ,\t1e0,0.2abc,+1", true, {127.5, 255, 51, 1}},
        {"1,1,1,", true, {255, 255, 255, 0}},
        {"-1,2,nan,1", true, {0, 255, 0, 1}},
    };
    for (const Case &c : cases) {
        const QColor color = HVPlattformOSColorEncoding::asColor(QString::fromLatin1(c.text));
        EXPECT_EQ(color.isValid(), c.valid) << c.text;
        // expectColor demands a valid colour, so rows that expect none stop at the validity check.
        if (c.valid)
            expectColor(color, c.color, c.text);
    }
}

TEST(HVPlattformOSColorEncodingTests, NumbersAreReadWithAPointWhateverTheLocale)
{
    const QLocale saved;
    // German writes a decimal comma, which is also the separator between the parts, so a
    // locale-aware reader or writer would break the text.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QColor color = HVPlattformOSColorEncoding::asColor(QStringLiteral("0.500,0.250,0.000,1.000"));
    const QString text = HVPlattformOSColorEncoding::asString(color);
    // The default locale belongs to the whole process. It is put back before the checks, so no
    // outcome here can carry it into another test.
    QLocale::setDefault(saved);
    expectColor(color, {127.5, 63.75, 0, 1}, "german");
    EXPECT_EQ(text, QStringLiteral("0.500,0.250,0.000,1.000"));
}

TEST(MRKitAdditionsColorTests, ContrastingLabelColourIsBlackFromAMeanOfOneHalf)
{
    const QColor black = QColor::fromRgbF(0, 0, 0, 1);
    const QColor white = QColor::fromRgbF(1, 1, 1, 1);
    // The mean is (1 + 0.5 + 0) / 3 = 0.5, which already counts as light. With 0.45 it is about
    // 0.483 and the answer turns to white.
    EXPECT_EQ(MRKitAdditions::contrastingLabelColor(QColor::fromRgbF(1, 0.5f, 0, 1)), black);
    EXPECT_EQ(MRKitAdditions::contrastingLabelColor(QColor::fromRgbF(1, 0.45f, 0, 1)), white);
    EXPECT_EQ(MRKitAdditions::contrastingLabelColor(platform::colorWithWhite(0.9, 1)), black);
    EXPECT_EQ(MRKitAdditions::contrastingLabelColor(HVLabelColor::labelColor(10)), white);
    // An invalid colour reads as zero components, whose mean would ask for white, so black here is
    // an answer of its own.
    EXPECT_EQ(MRKitAdditions::contrastingLabelColor(QColor()), black);
}

} // namespace LabelColorTests
