/*
 * Checks colour helpers by comparing their results with fixed channel values, and reports by the
 * text they leave on standard error. Colours pass through label tables, luminance and shading
 * functions, then out to strings and property lists and back again. Most comparisons go through
 * one helper that converts to RGB first, so grey and RGB colours can be held to the same numbers.
 * An invalid QColor stands for "no colour" throughout, and failed parsing is checked through a
 * platform::Error filled by pointer. The last test changes the process-wide default locale and has
 * to put it back.
 */
#include "Color+PListCoding.h"
#include "Color+SDKAvailability.h"
#include "Color+StringDecoding.h"
#include "Color+UXLabelColor.h"
#include "Color+UXSystemColors.h"
#include "Error+TBAppKitErrorDomain.h"
#include "String+SDKAvailability.h"

#include "OutputCapture.h"

#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Graphics/Color.h"

#include <gtest/gtest.h>

namespace {

// The domain expected on both string and property list failures; the user interface kit's check
// must answer false for it.
const QString foundationDomain = QStringLiteral("net.tamberlo.TBFoundation.ErrorDomain");

// Expected channels from 0 to 1. The tables fill it by position, so changing the order of the
// fields would silently change what every row means.
struct Components
{
    double red, green, blue, alpha;
};

// The ASSERT leaves only this helper: after an invalid colour the calling test goes on with its
// next line. The tolerance of 1e-4 absorbs QColor's 16-bit storage, yet is far below one 8-bit
// step (1/255, about 0.0039), so a channel that is off by one still fails.
void expectComponents(const QColor &color, Components expected, const char *what)
{
    ASSERT_TRUE(color.isValid()) << what;
    const QColor rgb = color.toRgb();
    EXPECT_NEAR(rgb.redF(), expected.red, 1e-4) << what;
    EXPECT_NEAR(rgb.greenF(), expected.green, 1e-4) << what;
    EXPECT_NEAR(rgb.blueF(), expected.blue, 1e-4) << what;
    EXPECT_NEAR(rgb.alphaF(), expected.alpha, 1e-4) << what;
}

TEST(LabelColorTest, TablesHoldTheFourteenColoursAndNoneFor999)
{
    expectComponents(UXLabelColor::labelColorNormalWithIndex(2), {0.8, 0.0, 0.0, 1.0}, "red");
    expectComponents(UXLabelColor::labelColorNormalWithIndex(0), {0.5, 0.5, 0.5, 1.0}, "disabled");
    // This highlight is not the seven-tenths blend used for blue below: 0.5 moved that far towards
    // white would be 0.85, not 0.7.
    expectComponents(UXLabelColor::labelColorHiliteWithIndex(0), {0.7, 0.7, 0.7, 1.0}, "disabled highlight");
    expectComponents(UXLabelColor::labelColorHiliteWithIndex(7), {230 / 255.0, 230 / 255.0, 230 / 255.0, 1.0}, "grey");
    // Highlighted with level 0.7: seven tenths of the way to white.
    expectComponents(UXLabelColor::labelColorHiliteWithIndex(9), {0.7, 0.7, 1.0, 1.0}, "blue highlight");
    expectComponents(UXLabelColor::labelColorNormalWithIndex(13), {0.2, 0.2, 0.2, 1.0}, "graphite");
    EXPECT_FALSE(UXLabelColor::labelColorNormalWithIndex(UXLabelColorNone).isValid());
    EXPECT_FALSE(UXLabelColor::labelColorHiliteWithIndex(999).isValid());
    EXPECT_FALSE(UXLabelColor::labelColorContrastingWithIndex(999).isValid());

    // Goes through the whole table, so a newly added label colour is held to the same limit on
    // brightness. The extra 1e-4 leaves room for channel rounding.
    for (unsigned index = 0; index < UXLabelColorCount; ++index) {
        const QColor contrasting = UXLabelColor::labelColorContrastingWithIndex(index);
        EXPECT_LE(UXSystemColors::luminance(contrasting), 0.51 + 1e-4) << index;
    }
    // Yellow is too light to read: its contrasting colour is a darker shade.
    EXPECT_LT(UXSystemColors::luminance(UXLabelColor::labelColorContrastingWithIndex(5)),
              UXSystemColors::luminance(UXLabelColor::labelColorNormalWithIndex(5)));
    // Red (0.8, 0, 0) has luminance 0.8 * 0.2126, about 0.17, well below the limit, so it has to
    // come back exactly as it was.
    EXPECT_EQ(UXLabelColor::labelColorContrastingWithIndex(2), UXLabelColor::labelColorNormalWithIndex(2));
}

TEST(LabelColorTest, IndexOutsideTheTablesIsReported)
{
    // The capture must exist before the call whose report it collects. Index 14 is the first one
    // past the table, and the report quotes both sides of the failed comparison.
    OutputCapture capture;
    EXPECT_FALSE(UXLabelColor::labelColorNormalWithIndex(14).isValid());
    EXPECT_TRUE(capture.standardError().contains("index < UXLabelColorCount (14 < 14)"));
}

TEST(LabelColorTest, ApproximateIndexIsTheFirstWithinOneTenth)
{
    // Each channel is compared separately. The first row is 0.01 off in red and 0.02 off in green
    // from label 2 (0.8, 0, 0), so it matches; the last row has that label's exact RGB, but its
    // alpha is 0.5 away.
    const struct
    {
        QColor color;
        unsigned expected;
    } cases[] = {
        {QColor::fromRgbF(0.79f, 0.02f, 0.0f, 1.0f), 2},
        {QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f), 0},
        {QColor::fromRgbF(1.0f, 138 / 255.0f, 0.0f, 1.0f), 3},
        {QColor::fromRgbF(0.3f, 0.9f, 0.6f, 1.0f), UXLabelColorNone},
        {QColor::fromRgbF(0.8f, 0.0f, 0.0f, 0.5f), UXLabelColorNone}, // alpha counts too
    };
    for (const auto &c : cases)
        EXPECT_EQ(UXLabelColor::approximateLabelColorIndexForColor(c.color), c.expected) << qPrintable(c.color.name());
}

TEST(SystemColorsTest, ConstructorsAndLuminance)
{
    // Only the colour channels are divided by 255: 128 becomes about 0.502, while the alpha of 0.5
    // is passed on as it is.
    expectComponents(UXSystemColors::color255WithRed(255, 128, 0, 0.5), {1.0, 128 / 255.0, 0.0, 0.5}, "255");
    expectComponents(UXSystemColors::color255White(51, 1.0), {0.2, 0.2, 0.2, 1.0}, "255 white");
    expectComponents(UXSystemColors::colorWithRGBWhite(0.25, 0.75), {0.25, 0.25, 0.25, 0.75}, "white");
    expectComponents(UXSystemColors::controlIconColor(), {0.4, 0.4, 0.4, 1.0}, "control icon");
    // Out-of-range input is pulled to the nearest end, alpha included: 1.5 becomes 1, -1 becomes 0
    // and an alpha of 2 becomes 1.
    expectComponents(UXSystemColors::ux_colorWithRed(1.5, -1, 0.5, 2), {1.0, 0.0, 0.5, 1.0}, "clamped");

    // The weights 0.2126, 0.7152 and 0.0722 add up to 1, which is why a grey's luminance equals
    // its white value, as with 0.3 below. Darkness is one minus luminance, so pure blue gives
    // 0.9278.
    EXPECT_NEAR(UXSystemColors::luminance(QColor::fromRgbF(1, 0, 0)), 0.2126, 1e-6);
    EXPECT_NEAR(UXSystemColors::luminance(QColor::fromRgbF(0, 1, 0)), 0.7152, 1e-6);
    EXPECT_NEAR(UXSystemColors::luminance(platform::colorWithWhite(0.3, 1)), 0.3, 1e-4);
    EXPECT_NEAR(UXSystemColors::darkness(QColor::fromRgbF(0, 0, 1)), 1 - 0.0722, 1e-6);
}

TEST(SystemColorsTest, ContrastingAndMinimumShadowDarkenOnlyWhatIsTooLight)
{
    const QColor white = QColor::fromRgbF(1, 1, 1);
    // The two bounds belong together: the upper one asks for a shade dark enough to read, the
    // lower one catches darkening that goes further than needed.
    const double whiteShade = UXSystemColors::luminance(UXSystemColors::readableContrastingColor(white));
    EXPECT_LE(whiteShade, 0.51);
    EXPECT_GT(whiteShade, 0.45);
    EXPECT_NEAR(UXSystemColors::luminance(UXSystemColors::readableContrastingColor(platform::colorWithWhite(1, 1))),
                whiteShade, 1e-3);
    const QColor black = QColor::fromRgbF(0, 0, 0);
    EXPECT_EQ(UXSystemColors::readableContrastingColor(black), black);

    // Darkness 0.2 asked 0.5: shadows at levels 0.2, 0.3, ... of the colour itself until dark enough.
    const QColor light = UXSystemColors::colorWithRGBWhite(0.8, 1);
    // Worked through for grey 0.8: blending towards black by 0.3 leaves 0.56, a darkness of 0.44
    // and still too light; by 0.4 it leaves 0.48, a darkness of 0.52, which lies between the two
    // bounds.
    const QColor shaded = UXSystemColors::colorWithMinimumShadow(light, 0.5);
    EXPECT_GE(UXSystemColors::darkness(shaded), 0.5 - 1e-4);
    EXPECT_LT(UXSystemColors::darkness(shaded), 0.7);
    // A colour that is already dark enough is returned unchanged: 0.2 meets the 0.1 asked for.
    // Black is the other limit, since a darkness of 2.0 can never be reached and the search still
    // has to end.
    EXPECT_EQ(UXSystemColors::colorWithMinimumShadow(light, 0.1), light);
    EXPECT_EQ(UXSystemColors::colorWithMinimumShadow(black, 2.0), black);
}

TEST(ColorComparisonTest, DifferenceEqualToTheThresholdCountsAsEqual)
{
    // Red differs by 0.25 in the first comparison, exactly the threshold, and by 0.26 in the
    // second. Changing the comparison from "at most" to "less than" would break the first.
    const QColor base = QColor::fromRgbF(0.5f, 0.2f, 0.2f, 1.0f);
    EXPECT_TRUE(SDKAvailability::isEqualToColor(base, QColor::fromRgbF(0.75f, 0.2f, 0.2f, 1.0f), 0.25));
    EXPECT_FALSE(SDKAvailability::isEqualToColor(base, QColor::fromRgbF(0.76f, 0.2f, 0.2f, 1.0f), 0.25));
    EXPECT_TRUE(SDKAvailability::isEqualToColor(platform::colorWithWhite(0.5, 1), QColor::fromRgbF(0.5f, 0.5f, 0.5f), 0.001));

    OutputCapture capture;
    // An invalid colour is not just unequal: the comparison also reports it, so both the result
    // and the message are checked.
    EXPECT_FALSE(SDKAvailability::isEqualToColor(base, QColor(), 0.1));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for parameter other != nil"));
}

TEST(ColorStringTest, ReadsTheThreeForms)
{
    // Hex 80 is 128, so the hex and decimal rows share this value. In "#FF80ZZ" only FF80 is read,
    // as the number 0x00FF80, which moves the digits one channel to the right: red 0, green 1,
    // blue 128/255.
    const double half = 128 / 255.0;
    const struct
    {
        const char *text;
        Components expected;
    } cases[] = {
        {"#FF8000", {1.0, half, 0.0, 1.0}},
        {"#FF800080", {1.0, half, 0.0, half}},
        {"#ff8000", {1.0, half, 0.0, 1.0}},
        {"#FF80ZZ", {0.0, 1.0, half, 1.0}}, // the hex digits end at "Z"
        {"rgba(255,128,0)", {1.0, half, 0.0, 1.0}},
        {"rgba(255,128,0,0.5)", {1.0, half, 0.0, 0.5}},
        {"rgba(255, 128, 0)", {1.0, half, 0.0, 1.0}},
        {"rgba(x,y,z)", {0.0, 0.0, 0.0, 1.0}},
        {"white(0.5)", {0.5, 0.5, 0.5, 1.0}},
        {"white(0.5,0.25)", {0.5, 0.5, 0.5, 0.25}},
    };
    for (const auto &c : cases) {
        // A new error for each text, so that a failure left by one row cannot show up in the next.
        platform::Error error;
        const QColor color = StringDecoding::colorWithStringRepresentation(QString::fromUtf8(c.text), &error);
        expectComponents(color, c.expected, c.text);
        EXPECT_TRUE(error.isNull()) << c.text;
    }
}

TEST(ColorStringTest, RefusesOtherTextsWithCode33)
{
    // Covers a short hex form, a first character that is no hex digit, a missing component,
    // another prefix, empty text, a missing closing bracket and a colour name. All of them must
    // give the same domain, code and message pattern.
    for (const char *text : {"#FFF", "#GG8000", "rgba(255,128)", "rgb(255,128,0)", "", "rgba(1,2,3", "blue"}) {
        platform::Error error;
        EXPECT_FALSE(StringDecoding::colorWithStringRepresentation(QString::fromUtf8(text), &error).isValid()) << text;
        EXPECT_EQ(error.domain(), foundationDomain) << text;
        EXPECT_EQ(error.code(), 33) << text;
        EXPECT_EQ(error.localizedDescription(),
                  QStringLiteral("Could not parse color data from string '%1'.").arg(QString::fromUtf8(text)));
    }
    // The error argument may be left out, and a failure must then still return an invalid colour.
    EXPECT_FALSE(StringDecoding::colorWithStringRepresentation(QStringLiteral("#GG8000")).isValid());
}

TEST(ColorStringTest, WritesRgbaAndWhiteAndReadsThemBack)
{
    // Alpha is written only when it is not 1, with four decimals. Whites have three decimals, RGB
    // channels are whole numbers up to 255, and a CMYK colour has no text form, so its row expects
    // a null string and skips the reading back.
    const struct
    {
        QColor color;
        QString expected;
    } cases[] = {
        {QColor::fromRgbF(1, 0, 0, 1), QStringLiteral("rgba(255,0,0)")},
        {QColor::fromRgbF(1, 0, 0, 0.5f), QStringLiteral("rgba(255,0,0,0.5000)")},
        {UXSystemColors::color255WithRed(12, 34, 56, 1), QStringLiteral("rgba(12,34,56)")},
        {platform::colorWithWhite(0.5, 1), QStringLiteral("white(0.500)")},
        {platform::colorWithWhite(0.25, 0.125), QStringLiteral("white(0.250,0.1250)")},
        {QColor::fromCmykF(0.1f, 0.2f, 0.3f, 0.4f), QString()},
    };
    for (const auto &c : cases) {
        const QString text = SDKAvailability::stringRepresentationWithColor(c.color);
        EXPECT_EQ(text, c.expected);
        if (!text.isNull()) {
            EXPECT_TRUE(SDKAvailability::isEqualToColor(StringDecoding::colorWithStringRepresentation(text), c.color,
                                                        0.001))
                << qPrintable(text);
        }
    }
    OutputCapture capture;
    EXPECT_TRUE(SDKAvailability::stringRepresentationWithColor(QColor()).isNull());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for color"));
}

TEST(ColorPListTest, WritesAnOrderedDictionaryAndReadsItBack)
{
    platform::Error error;
    const QVariant plist = PListCoding::pListRepresentationWithOptions(QColor::fromRgbF(1, 0.5f, 0, 0.25f), 0, {}, &error);
    // The exact type matters because a QVariantMap would sort its keys and put alpha first; the
    // ordered dictionary keeps red, green, blue, alpha.
    ASSERT_EQ(plist.metaType(), QMetaType::fromType<platform::OrderedDictionary>());
    const auto dictionary = plist.value<platform::OrderedDictionary>();
    EXPECT_EQ(dictionary.keys(), (QStringList{"red", "green", "blue", "alpha"}));
    EXPECT_NEAR(dictionary.value(QStringLiteral("green")).toDouble(), 0.5, 1e-4);
    expectComponents(PListCoding::objectWithPList(plist, {}, &error), {1.0, 0.5, 0.0, 0.25}, "round trip");
    EXPECT_TRUE(error.isNull());

    // A white-based colour is refused here although the string form accepts it. The same error
    // object is used again, so it must be seen to be null before this call.
    EXPECT_FALSE(PListCoding::pListRepresentationWithOptions(platform::colorWithWhite(0.5, 1), 0, {}, &error).isValid());
    EXPECT_EQ(error.code(), 33);
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("Could not create color data from color '")));
}

TEST(ColorPListTest, ReadsDictionariesAndStringsAndRefusesTheRest)
{
    const QVariantMap opaqueRed{{"red", 1}, {"green", 0}, {"blue", 0}};
    expectComponents(PListCoding::objectWithPList(opaqueRed), {1, 0, 0, 1}, "no alpha");
    expectComponents(PListCoding::objectWithPList(QStringLiteral("rgba(0,0,255,0.5)")), {0, 0, 1, 0.5}, "string");

    // Numbers must be real numbers: the text "1" is refused. Alpha may be absent, as in the opaque
    // red above, but if present it must be numeric too; a missing blue, a list and an empty
    // variant also fail.
    const QVariant refused[] = {
        QVariantMap{{"red", QStringLiteral("1")}, {"green", 0}, {"blue", 0}},
        QVariantMap{{"red", 1}, {"green", 0}},
        QVariantMap{{"red", 1}, {"green", 0}, {"blue", 0}, {"alpha", QStringLiteral("x")}},
        QVariantList{1, 0, 0},
        QVariant(),
    };
    for (const QVariant &plist : refused) {
        platform::Error error;
        EXPECT_FALSE(PListCoding::objectWithPList(plist, {}, &error).isValid());
        EXPECT_EQ(error.domain(), foundationDomain);
        EXPECT_EQ(error.code(), 33);
        EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("Could not parse color data from pList '")));
    }
    // A string goes on to the string parser, so its failure carries that parser's message and not
    // the property list's.
    platform::Error stringError;
    PListCoding::objectWithPList(QStringLiteral("nope"), {}, &stringError);
    EXPECT_EQ(stringError.localizedDescription(), QStringLiteral("Could not parse color data from string 'nope'."));
}

TEST(AppKitErrorDomainTest, TellsErrorsOfTheUserInterfaceKit)
{
    EXPECT_EQ(TBAppKitErrorDomain, QStringLiteral("net.tamberlo.TBAppKit.ErrorDomain"));
    EXPECT_TRUE(NSError_TBAppKitErrorDomain::isInTBAppKitDomain(platform::Error(TBAppKitErrorDomain, 1)));
    EXPECT_FALSE(NSError_TBAppKitErrorDomain::isInTBAppKitDomain(platform::Error(foundationDomain, 1)));
}

TEST(LocalizedCaseTest, UppercaseAndCapitalizedFollowTheLocale)
{
    // A default-constructed QLocale takes the current default, which is restored at the end so
    // later tests don't run under a changed locale. The EXPECT checks in between don't leave the
    // test, so a failing one still reaches the restore.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    // Turkish maps a small i to the dotted capital U+0130, which a locale-blind conversion would
    // miss. The sharp s further down turns into two letters, so the result may be longer than its
    // input.
    EXPECT_EQ(SDKAvailability::env_localizedUppercaseString(QStringLiteral("istanbul")), QStringLiteral("\u0130STANBUL"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SDKAvailability::env_localizedUppercaseString(QStringLiteral("straße")), QStringLiteral("STRASSE"));
    // The rest of each word is lowered, and the double space and the tab survive, so the text
    // can't be split and joined again with single spaces.
    EXPECT_EQ(SDKAvailability::env_localizedCapitalizedString(QStringLiteral("hello WORLD  of\tmaps")),
              QStringLiteral("Hello World  Of\tMaps"));
    EXPECT_EQ(SDKAvailability::env_localizedCapitalizedString(QString()), QString());
    QLocale::setDefault(previous);
}

} // namespace
