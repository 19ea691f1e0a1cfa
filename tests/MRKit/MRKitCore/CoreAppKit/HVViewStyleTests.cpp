/*
 * Checks the colours, fonts and ready-made widgets a view style hands out for its theme number and
 * for size classes. Most tests build their own style through styleWithTheme, read its getters and
 * compare the answers with colours made by the same factory functions. Calls that are expected to
 * complain run inside capturedReports, whose text is then searched for the message. The shared
 * default style is only read, so its light theme check does not depend on the order of the tests.
 * The last test goes beyond palettes and renders labels to see which colour the text is really
 * drawn in.
 */
#include "OutputCapture.h"
#include "HVViewStyle.h"

#include "Color+HVLabelColor.h"

#include "Platform/Graphics/Color.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace HVViewStyleTests {

using Getter = QColor (HVViewStyle::*)() const;

struct ColourRow
{
    const char *name;
    // A pointer to a const member function, so that one row can be read on several styles with
    // (style.*row.getter)().
    Getter getter;
};

// These getters answer an invalid colour in an unknown theme. paneFrameColor is left out because
// it keeps its colour there, so a row for it would fail the isValid check; it is tested by itself.
const ColourRow colourRows[] = {
    {"viewBackgroundColor", &HVViewStyle::viewBackgroundColor},
    {"viewBackgroundInactiveColor", &HVViewStyle::viewBackgroundInactiveColor},
    {"labelTextColor", &HVViewStyle::labelTextColor},
    {"controlTextColor", &HVViewStyle::controlTextColor},
    {"disabledControlTextColor", &HVViewStyle::disabledControlTextColor},
    {"controlFrameColor", &HVViewStyle::controlFrameColor},
    {"controlBackgroundColor", &HVViewStyle::controlBackgroundColor},
    {"controlBackgroundColorStyleSource", &HVViewStyle::controlBackgroundColorStyleSource},
    {"alternateSelectedControlColor", &HVViewStyle::alternateSelectedControlColor},
    {"alternateSelectedControlFrameColor", &HVViewStyle::alternateSelectedControlFrameColor},
};

QColor rgb(double white, double alpha)
{
    // QColor compares its stored components exactly, without a tolerance. Expected values are
    // therefore built by the library's own factory, so that both sides are rounded alike.
    return HVLabelColor::colorWithRGBWhite(white, alpha);
}

HVViewStyle styleWithTheme(unsigned theme)
{
    // A fresh style for each call keeps the theme change away from the shared default style.
    HVViewStyle style;
    style.setStyleTheme(theme);
    return style;
}

using outputcapture::capturedReports;

// The label drawn on a black ground; answers the lightest pixel, which lies in the text.
QColor lightestTextPixel(QLabel &label)
{
    // Replaces whatever text the label held. The picture takes the label's current size, so the
    // label must already have a geometry large enough to show some text.
    label.setText(QStringLiteral("MMMM"));
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    // DrawChildren without DrawWindowBackground keeps the label's own background out of the
    // picture, so the black fill stays behind the text.
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The search starts at black and needs a strictly lighter pixel, so black text on the black
    // ground answers black, with a grey value of 0.
    QColor lightest = Qt::black;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > qGray(lightest.rgb()))
                lightest = image.pixelColor(x, y);
    return lightest;
}


TEST(HVViewStyleTests, SharedStyleIsOneViewStyleInTheLightTheme)
{
    HVViewStyle *shared = HVViewStyle::sharedDefaultStyle();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, HVViewStyle::sharedDefaultStyle());
    // The base class must hand out the very same object, so code that asks through either class
    // sees one theme.
    EXPECT_EQ(shared, UXViewStyle::sharedDefaultStyle());
    EXPECT_EQ(shared->styleTheme(), 0u);
    EXPECT_EQ(shared->viewBackgroundColor(), rgb(1, 1));
    EXPECT_EQ(shared->labelTextColor(), rgb(0, 0.7));
}

TEST(HVViewStyleTests, LightThemeColours)
{
    const HVViewStyle style = styleWithTheme(0);
    EXPECT_FALSE(style.viewBackgroundOpaque());
    EXPECT_EQ(style.viewBackgroundColor(), rgb(1, 1));
    EXPECT_EQ(style.viewBackgroundInactiveColor(), rgb(1, 1));
    EXPECT_EQ(style.labelTextColor(), rgb(0, 0.7));
    // Platform colours are asked for again here instead of being written as numbers, so the check
    // holds whatever the platform's palette is.
    EXPECT_EQ(style.controlTextColor(), platform::textColor());
    EXPECT_EQ(style.disabledControlTextColor(), platform::disabledControlTextColor());
    EXPECT_EQ(style.controlFrameColor(), platform::controlShadowColor());
    EXPECT_EQ(style.controlBackgroundColor(), platform::controlBackgroundColor());
    EXPECT_EQ(style.controlBackgroundColorStyleSource(), HVLabelColor::colorWithIntegerRed(229, 236, 248, 1));
    EXPECT_EQ(style.alternateSelectedControlColor(), platform::alternateSelectedControlColor());
    EXPECT_EQ(style.alternateSelectedControlFrameColor(), platform::alternateSelectedControlColor());
    EXPECT_EQ(style.paneFrameColor(), HVLabelColor::colorWithIntegerRed(184, 184, 184, 1));
}

TEST(HVViewStyleTests, DarkThemeColours)
{
    const HVViewStyle style = styleWithTheme(1);
    EXPECT_FALSE(style.viewBackgroundOpaque());
    EXPECT_EQ(style.viewBackgroundColor(), rgb(0, 0.7));
    EXPECT_EQ(style.viewBackgroundInactiveColor(), rgb(0, 0.5));
    EXPECT_EQ(style.labelTextColor(), rgb(1, 0.7));
    EXPECT_EQ(style.controlTextColor(), rgb(1, 0.99));
    EXPECT_EQ(style.disabledControlTextColor(), platform::disabledControlTextColor());
    EXPECT_EQ(style.controlFrameColor(), rgb(1, 0.99));
    EXPECT_EQ(style.controlBackgroundColor(), rgb(0, 0));
    EXPECT_EQ(style.controlBackgroundColorStyleSource(), rgb(0, 0));
    EXPECT_EQ(style.alternateSelectedControlColor(), platform::alternateSelectedControlColor());
    EXPECT_EQ(style.alternateSelectedControlFrameColor(), platform::alternateSelectedControlColor());
    EXPECT_EQ(style.paneFrameColor(), HVLabelColor::colorWithIntegerRed(184, 184, 184, 1));
}

TEST(HVViewStyleTests, ThemeTwoAnswersAsThemeZeroAndOtherThemesAnswerNoColour)
{
    const HVViewStyle light = styleWithTheme(0);
    const HVViewStyle two = styleWithTheme(2);
    // Three values above the known themes, one just past the last and two further off, show that
    // the fallback is not tied to a single number.
    for (unsigned other : {3u, 7u, 1000u}) {
        const HVViewStyle unknown = styleWithTheme(other);
        for (const ColourRow &row : colourRows) {
            EXPECT_EQ((two.*row.getter)(), (light.*row.getter)()) << row.name;
            EXPECT_FALSE((unknown.*row.getter)().isValid()) << row.name << " in theme " << other;
        }
        EXPECT_EQ(unknown.paneFrameColor(), light.paneFrameColor());
        EXPECT_FALSE(unknown.viewBackgroundOpaque());
    }
}

TEST(HVViewStyleTests, GradientOnlyInTheDarkTheme)
{
    const QColor red = QColor::fromRgbF(1, 0, 0, 1);
    struct Case
    {
        unsigned theme;
        bool reportsNotYetImplemented;
    };
    // Themes 0 and 2 leave the colours alone and report it, while theme 3 leaves them alone
    // silently. Both variables start red, so any write by the method would show.
    for (const Case &c : {Case{0, true}, Case{2, true}, Case{3, false}}) {
        QColor from = red, to = red;
        const QString reports = capturedReports([&] { styleWithTheme(c.theme).viewBackgroundGetGradientColorFrom(&from, &to); });
        EXPECT_EQ(from, red) << c.theme;
        EXPECT_EQ(to, red) << c.theme;
        EXPECT_EQ(reports.contains(QStringLiteral("NOT YET IMPLEMENTED")), c.reportsNotYetImplemented) << c.theme;
    }
    // Both start as invalid colours, so the comparisons below can only hold if the method wrote to
    // each of them.
    QColor from, to;
    styleWithTheme(1).viewBackgroundGetGradientColorFrom(&from, &to);
    EXPECT_EQ(from, rgb(1.0 / 3.0, 0.8));
    EXPECT_EQ(to, rgb(0, 0.8));

    // Both colours are required: a missing one is reported and the other stays as it was.
    QColor kept = red;
    const QString reports = capturedReports([&] { styleWithTheme(1).viewBackgroundGetGradientColorFrom(&kept, nullptr); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for parameter to != nil"))) << reports.toStdString();
    EXPECT_EQ(kept, red);
}

TEST(HVViewStyleTests, LabelFontsBySizeClass)
{
    const HVViewStyle style;
    // The answer is an optional. An empty one must stop the test here, before it is dereferenced
    // below.
    ASSERT_TRUE(style.labelFontOfControlSize(0));
    EXPECT_EQ(*style.labelFontOfControlSize(0), style.labelFontOfPointSize(11));
    EXPECT_EQ(*style.labelFontOfControlSize(1), style.labelFontOfPointSize(13));
    EXPECT_EQ(*style.labelFontOfControlSize(2), style.labelFontOfPointSize(18));
    std::optional<QFont> none;
    const QString reports = capturedReports([&] { none = style.labelFontOfControlSize(3); });
    EXPECT_FALSE(none.has_value());
    EXPECT_TRUE(reports.contains(QStringLiteral("invalid index"))) << reports.toStdString();
}

TEST(HVViewStyleTests, ReadyMadeFields)
{
    const HVViewStyle style = styleWithTheme(0);
    const auto label = style.labelViewForControlSize(1);
    EXPECT_EQ(label->geometry(), QRect(0, 0, 300, 80));
    EXPECT_EQ(label->font(), *style.labelFontOfControlSize(1));
    EXPECT_TRUE(label->isEnabled());
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(label->textInteractionFlags(), Qt::NoTextInteraction);
    // The label is enabled, so its text colour is read from the Active group; the disabled fields
    // are checked in the Disabled group in the last test.
    EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), style.controlTextColor());

    const auto small = style.textFieldForControlSize(0);
    EXPECT_EQ(small->geometry(), QRect(0, 0, 300, 80));
    EXPECT_FALSE(small->isEnabled());
    EXPECT_TRUE(small->testAttribute(Qt::WA_MacSmallSize));
    EXPECT_FALSE(style.textFieldForControlSize(1)->testAttribute(Qt::WA_MacSmallSize));

    const auto message = style.centeredLargeMessageTextField();
    EXPECT_EQ(message->geometry(), QRect(0, 0, 300, 80));
    EXPECT_EQ(message->font(), style.labelFontOfPointSize(18));
    EXPECT_EQ(message->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(message->isEnabled());
    EXPECT_EQ(message->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(message->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

    // An unknown size class is reported and leaves the platform's font.
    std::unique_ptr<QLabel> plain;
    const QString reports = capturedReports([&] { plain = style.labelViewForControlSize(9); });
    EXPECT_TRUE(reports.contains(QStringLiteral("invalid index")));
    // Compared with the font of a new QLabel, since the default font differs between machines.
    EXPECT_EQ(plain->font(), QLabel().font());
}

TEST(HVViewStyleTests, ButtonsBySizeClass)
{
    const HVViewStyle style;
    struct Case
    {
        unsigned sizeClass;
        bool small, normal;
    };
    // Class 0 asks for the small size, 1 and 2 for the normal one, and the unknown class 5 sets
    // neither attribute.
    for (const Case &c : {Case{0, true, false}, Case{1, false, true}, Case{2, false, true}, Case{5, false, false}}) {
        const auto button = style.buttonForForControlSize(c.sizeClass);
        // A new QWidget does not start with an empty geometry, so this shows that the style set
        // the zero rectangle itself.
        EXPECT_EQ(button->geometry(), QRect(0, 0, 0, 0)) << c.sizeClass;
        EXPECT_FALSE(button->isFlat());
        EXPECT_FALSE(button->isCheckable());
        EXPECT_EQ(button->testAttribute(Qt::WA_MacSmallSize), c.small) << c.sizeClass;
        EXPECT_EQ(button->testAttribute(Qt::WA_MacNormalSize), c.normal) << c.sizeClass;
    }
}

TEST(HVViewStyleTests, FieldsKeepTheTextColourOfTheThemeTheyWereMadeIn)
{
    HVViewStyle style = styleWithTheme(1);
    const auto dark = style.textFieldForControlSize(1); // disabled, still drawn in the theme's colour
    const auto darkMessage = style.centeredLargeMessageTextField();
    // The theme changes after the dark fields are made and before the light label is, so a field
    // that looked its colour up again later would fail below.
    style.setStyleTheme(0);
    const auto light = style.labelViewForControlSize(1);

    // Qt greys out disabled text through this palette group, so the theme's colour has to be set
    // here as well for the field to keep it.
    EXPECT_EQ(dark->palette().color(QPalette::Disabled, QPalette::WindowText), rgb(1, 0.99));
    EXPECT_EQ(darkMessage->palette().color(QPalette::Disabled, QPalette::WindowText), rgb(1, 0.99));

    const QColor darkText = lightestTextPixel(*dark);
    // White at alpha 0.99 over black gives about 0.99 in each channel; the limit of 0.9 leaves
    // room for the smoothing of glyph edges.
    EXPECT_GT(darkText.redF(), 0.9) << "white text on black";
    EXPECT_GT(darkText.blueF(), 0.9);
    EXPECT_LT(qGray(lightestTextPixel(*light).rgb()), 128) << "the light theme's text is dark";
}

} // namespace HVViewStyleTests
