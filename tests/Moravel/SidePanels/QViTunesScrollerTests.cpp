#include "SidePanels/QViTunesScroller.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Graphics/Color.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace QViTunesScrollerTestsFile {

// A scroller whose application is active or not as the test says, drawn by a style the test
// chooses, so that the part rectangles do not depend on the desktop's style.
class Scroller : public QViTunesScroller
{
public:
    explicit Scroller(Qt::Orientation orientation, bool active = true)
        : QViTunesScroller(orientation), active(active), style(fusion())
    {
        setStyle(style);
    }
    bool isActive() const override { return active; }

    // One style for all scrollers, kept to the end of the process: a widget's style must outlive it.
    static QStyle *fusion()
    {
        static QStyle *const made = QStyleFactory::create(QStringLiteral("Fusion"));
        return made;
    }

    bool active;
    QStyle *style;
};

QColor white(double level)
{
    return platform::colorWithWhite(level, 1.0);
}

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

// The colour the stops give at the fraction, mixed in RGB.
QColor colorAt(const QGradientStops &stops, double fraction)
{
    if (fraction <= stops.constFirst().first)
        return stops.constFirst().second.toRgb();
    for (qsizetype i = 1; i < stops.size(); ++i) {
        if (fraction > stops.at(i).first)
            continue;
        const double span = stops.at(i).first - stops.at(i - 1).first;
        const double t = span > 0 ? (fraction - stops.at(i - 1).first) / span : 1.0;
        const QColor a = stops.at(i - 1).second.toRgb();
        const QColor b = stops.at(i).second.toRgb();
        return QColor::fromRgbF(float(a.redF() + t * (b.redF() - a.redF())), float(a.greenF() + t * (b.greenF() - a.greenF())),
                                float(a.blueF() + t * (b.blueF() - a.blueF())));
    }
    return stops.constLast().second.toRgb();
}

::testing::AssertionResult near(const QColor &actual, const QColor &expected, int tolerance = 4)
{
    const QColor a = actual.toRgb();
    const QColor e = expected.toRgb();
    if (std::abs(a.red() - e.red()) <= tolerance && std::abs(a.green() - e.green()) <= tolerance
        && std::abs(a.blue() - e.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << a.name().toStdString() << " is not near "
                                         << e.name().toStdString();
}

// The scroller's parts painted into an image over a background no part uses.
const QColor Background(255, 0, 255);

QImage paint(const QViTunesScroller &scroller, const std::function<void(QPainter &)> &draw)
{
    QImage image(scroller.size(), QImage::Format_ARGB32);
    image.fill(Background);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

class QViTunesScrollerTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::UserDefaults::standard().removeObjectForKey(QViTunesScroller::ScrollBarVariantKey); }
    void TearDown() override { platform::UserDefaults::standard().removeObjectForKey(QViTunesScroller::ScrollBarVariantKey); }
};

} // namespace QViTunesScrollerTestsFile

using namespace QViTunesScrollerTestsFile;

TEST_F(QViTunesScrollerTest, EveryScrollerStartsWithTheInitialAppearance)
{
    const QViTunesScroller scroller(Qt::Vertical);
    const std::pair<const char *, std::pair<QViTunesScroller::Gradient, QGradientStops>> gradients[] = {
        {"knobSlot",
         {scroller.knobSlotGradient(),
          {{0.0, white(0.6)}, {0.1, white(0.8)}, {0.25, white(0.92)}, {0.67, white(0.95)}, {0.85, white(0.92)}, {1.0, white(0.88)}}}},
        {"activeKnob", {scroller.activeKnobGradient(), {{0.0, rgb(0.604, 0.663, 0.745)}, {1.0, rgb(0.373, 0.447, 0.569)}}}},
        {"inactiveKnob", {scroller.inactiveKnobGradient(), {{0.0, rgb(0.89, 0.89, 0.89)}, {1.0, rgb(0.684, 0.688, 0.688)}}}},
        {"activeButton", {scroller.activeButtonGradient(), {{0.0, rgb(0.93, 0.93, 0.93)}, {1.0, rgb(0.671, 0.671, 0.671)}}}},
        {"inactiveButton", {scroller.inactiveButtonGradient(), {{0.0, rgb(0.9, 0.9, 0.9)}, {1.0, rgb(0.64, 0.64, 0.64)}}}},
        {"activeArrow", {scroller.activeArrowGradient(), {{0.0, white(0.3)}, {1.0, white(0.2)}}}},
        {"inactiveArrow", {scroller.inactiveArrowGradient(), {{0.0, white(0.47)}, {1.0, white(0.45)}}}},
    };
    for (const auto &[name, pair] : gradients) {
        SCOPED_TRACE(name);
        ASSERT_NE(pair.first, nullptr);
        EXPECT_EQ(*pair.first, pair.second);
        for (const auto &stop : *pair.first) {
            EXPECT_EQ(stop.second.alphaF(), 1.0f);
            // Greys stay greys of the white colour space; the rest are RGB colours.
            EXPECT_EQ(platform::isWhiteColorSpace(stop.second), platform::isWhiteColorSpace(pair.second.at(0).second));
        }
    }
    const std::pair<const char *, std::pair<QViTunesScroller::Color, QColor>> colors[] = {
        {"activeKnobOutline", {scroller.activeKnobOutlineColor(), white(0.4)}},
        {"inactiveKnobOutline", {scroller.inactiveKnobOutlineColor(), white(0.6)}},
        {"activeLine", {scroller.activeLineColor(), rgb(0.663, 0.663, 0.663)}},
        {"highlightLine", {scroller.highlightLineColor(), rgb(0.51, 0.576, 0.675)}},
        {"inactiveLine", {scroller.inactiveLineColor(), white(0.6)}},
    };
    for (const auto &[name, pair] : colors) {
        SCOPED_TRACE(name);
        ASSERT_NE(pair.first, nullptr);
        EXPECT_EQ(*pair.first, pair.second);
        EXPECT_EQ(pair.first->alphaF(), 1.0f);
    }
}

// Two properties hold one object each; a setter replaces only its own property.
TEST_F(QViTunesScrollerTest, TheHighlightGradientAndTheInactiveLineAreSharedObjects)
{
    QViTunesScroller scroller(Qt::Vertical);
    EXPECT_EQ(scroller.highlightButtonGradient().get(), scroller.activeKnobGradient().get());
    EXPECT_EQ(scroller.inactiveLineColor().get(), scroller.inactiveKnobOutlineColor().get());
    EXPECT_NE(scroller.activeButtonGradient().get(), scroller.inactiveButtonGradient().get());

    // Each scroller has objects of its own.
    const QViTunesScroller other(Qt::Vertical);
    EXPECT_NE(other.activeKnobGradient().get(), scroller.activeKnobGradient().get());

    const auto red = std::make_shared<const QColor>(Qt::red);
    scroller.setInactiveLineColor(red);
    EXPECT_EQ(scroller.inactiveLineColor(), red);
    EXPECT_EQ(*scroller.inactiveKnobOutlineColor(), white(0.6));
}

TEST_F(QViTunesScrollerTest, TheFillRunsAcrossTheScroller)
{
    EXPECT_EQ(QViTunesScroller(Qt::Vertical).fillAngle(), 0.0);
    EXPECT_EQ(QViTunesScroller(Qt::Horizontal).fillAngle(), 90.0);
    EXPECT_TRUE(QViTunesScroller(Qt::Vertical).isVertical());
    EXPECT_FALSE(QViTunesScroller(Qt::Horizontal).isVertical());
}

// The user default names the arrangement; without it (or with a value of another type or name)
// the part rectangles decide: buttons apart are 1, buttons together 0.
TEST_F(QViTunesScrollerTest, ArrowsSettingFollowsTheDefaultElseThePartRectangles)
{
    Scroller apart(Qt::Vertical);
    const int breadth = apart.style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &apart);
    apart.resize(breadth, 200);
    // A bar only two buttons long has no slot between them: the buttons touch.
    Scroller together(Qt::Vertical);
    together.resize(breadth, 2 * together.style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &together));
    ASSERT_EQ(together.rectForPart(QViTunesScroller::DecrementLine).bottom() + 1,
              together.rectForPart(QViTunesScroller::IncrementLine).top());

    struct Case
    {
        const char *name;
        QVariant value;
        int apart;
        int together;
    };
    const Case cases[] = {
        {"absent", QVariant(), 1, 0},
        {"Single", QStringLiteral("Single"), 1, 1},
        {"DoubleMax", QStringLiteral("DoubleMax"), 0, 0},
        {"another name", QStringLiteral("DoubleBoth"), 1, 0},
        {"a number", 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::UserDefaults::standard().setObject(c.value, QViTunesScroller::ScrollBarVariantKey);
        EXPECT_EQ(apart.arrowsSetting(), c.apart);
        EXPECT_EQ(together.arrowsSetting(), c.together);
    }
}

// The buttons fill with the button gradient across the bar and draw their line down the edge
// next to the content; the arrow is filled with the arrow gradient; highlighted, the button
// takes the knob's gradient and the highlight line.
TEST_F(QViTunesScrollerTest, ButtonsPaintTheirFillLineAndArrow)
{
    struct Case
    {
        const char *name;
        bool active;
        bool highlight;
        QViTunesScroller::ScrollerPart part;
    };
    const Case cases[] = {
        {"decrement, active", true, false, QViTunesScroller::DecrementLine},
        {"increment, active", true, false, QViTunesScroller::IncrementLine},
        {"decrement, inactive", false, false, QViTunesScroller::DecrementLine},
        {"increment, highlighted", true, true, QViTunesScroller::IncrementLine},
        {"decrement, highlighted but inactive", false, true, QViTunesScroller::DecrementLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scroller scroller(Qt::Vertical, c.active);
        scroller.resize(scroller.style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &scroller), 200);
        const QRect rect = scroller.rectForPart(c.part);
        ASSERT_FALSE(rect.isEmpty());
        SCOPED_TRACE(QStringLiteral("part %1,%2 %3x%4 in %5x%6").arg(rect.x()).arg(rect.y()).arg(rect.width())
                         .arg(rect.height()).arg(scroller.width()).arg(scroller.height()).toStdString());
        const QImage image = paint(scroller, [&](QPainter &painter) {
            if (c.part == QViTunesScroller::IncrementLine)
                scroller.drawIncrementButtonWithHighight(painter, c.highlight);
            else
                scroller.drawDecrementButtonWithHighlight(painter, c.highlight);
        });
        const QGradientStops &fill = c.highlight ? *scroller.highlightButtonGradient()
                                     : c.active  ? *scroller.activeButtonGradient()
                                                 : *scroller.inactiveButtonGradient();
        const QColor line = !c.active    ? *scroller.inactiveLineColor()
                            : c.highlight ? *scroller.highlightLineColor()
                                          : *scroller.activeLineColor();
        const QGradientStops &arrow = c.active ? *scroller.activeArrowGradient() : *scroller.inactiveArrowGradient();

        // Near the far edge, away from the arrow: the fill at that place across the bar.
        const int x = scroller.width() - 2;
        const int y = c.part == QViTunesScroller::IncrementLine ? rect.bottom() - 1 : rect.top() + 1;
        EXPECT_TRUE(near(image.pixelColor(x, y), colorAt(fill, (x + 0.5) / scroller.width())));
        // The line on the content side.
        EXPECT_TRUE(near(image.pixelColor(0, rect.center().y() - 5), line));
        // Inside the arrow, half a point from the centre away from the tip.
        const QPointF center = QRectF(rect).center();
        const double towardTip = c.part == QViTunesScroller::IncrementLine ? 1.0 : -1.0;
        const int middle = int(std::floor(center.x()));
        const QColor inside = image.pixelColor(middle, int(std::floor(center.y() - towardTip * 0.5)));
        EXPECT_LE(inside.red(), colorAt(arrow, 0).red() + 4);
        EXPECT_GE(inside.red(), colorAt(arrow, 1).red() - 4);
        // Beyond the tip the button shows again; as far behind the centre, the arrow's base.
        const QColor past = image.pixelColor(middle, int(std::floor(center.y() + towardTip * 4.5)));
        EXPECT_TRUE(near(past, colorAt(fill, (middle + 0.5) / scroller.width())));
        const QColor base = image.pixelColor(middle, int(std::floor(center.y() - towardTip * 2.5)));
        EXPECT_LE(base.red(), colorAt(arrow, 0).red() + 4);
    }
}

// The decrement button reaches past its rectangle toward the slot, around the slot's round end:
// at the middle of the bar the round end stays unpainted, at the sides the button's horns cover
// it. With both buttons together the increment button is its plain rectangle.
TEST_F(QViTunesScrollerTest, TheDecrementButtonReachesAroundTheSlotsEnd)
{
    Scroller scroller(Qt::Vertical);
    const int breadth = scroller.style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &scroller);
    scroller.resize(breadth, 200);
    const QRect decrement = scroller.rectForPart(QViTunesScroller::DecrementLine);
    SCOPED_TRACE(QStringLiteral("part %1,%2 %3x%4 in %5x%6").arg(decrement.x()).arg(decrement.y()).arg(decrement.width())
                     .arg(decrement.height()).arg(scroller.width()).arg(scroller.height()).toStdString());
    const QImage image = paint(scroller, [&](QPainter &painter) { scroller.drawDecrementButtonWithHighlight(painter, false); });
    const int below = decrement.bottom() + 4;
    EXPECT_EQ(image.pixelColor(breadth / 2, below), Background);
    EXPECT_NE(image.pixelColor(breadth - 1, decrement.bottom() + 3), Background);
    EXPECT_EQ(image.pixelColor(breadth / 2, decrement.bottom() + decrement.height()), Background);

    // For a reviewer: every part painted, magnified.
    if (const QString shots = qEnvironmentVariable("MORAVEL_SHOT_DIR"); !shots.isEmpty()) {
        const QImage all = paint(scroller, [&](QPainter &painter) {
            scroller.drawTopSection(painter);
            scroller.drawDecrementButtonWithHighlight(painter, false);
            scroller.drawIncrementButtonWithHighight(painter, true);
            scroller.drawButtonSeparatorWithHighlight(painter, false);
        });
        QDir().mkpath(shots);
        all.scaled(all.size() * 4).save(QDir(shots).filePath(QStringLiteral("gradient-scroller.png")));
    }

    platform::UserDefaults::standard().setObject(QStringLiteral("DoubleMax"), QViTunesScroller::ScrollBarVariantKey);
    const QRect increment = scroller.rectForPart(QViTunesScroller::IncrementLine);
    const QImage plain = paint(scroller, [&](QPainter &painter) { scroller.drawIncrementButtonWithHighight(painter, false); });
    EXPECT_EQ(plain.pixelColor(breadth - 1, increment.top() - 2), Background);
    EXPECT_NE(plain.pixelColor(breadth - 1, increment.top() + 1), Background);
}

// A horizontal scroller fills from the bottom up (angle 90): lighter at the bottom.
TEST_F(QViTunesScrollerTest, AHorizontalButtonFillsFromTheBottomUp)
{
    Scroller scroller(Qt::Horizontal);
    const int breadth = scroller.style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &scroller);
    scroller.resize(200, breadth);
    const QRect rect = scroller.rectForPart(QViTunesScroller::DecrementLine);
    const QImage image = paint(scroller, [&](QPainter &painter) { scroller.drawDecrementButtonWithHighlight(painter, false); });
    const QGradientStops &fill = *scroller.activeButtonGradient();
    const int x = rect.left() + 2;
    EXPECT_TRUE(near(image.pixelColor(x, breadth - 2), colorAt(fill, 1.5 / breadth)));
    EXPECT_TRUE(near(image.pixelColor(x, 3), colorAt(fill, 1.0 - 3.5 / breadth)));
    // The line runs along the top edge.
    EXPECT_TRUE(near(image.pixelColor(rect.left() + 1, 0), *scroller.activeLineColor()));
}

// The cap fills the scroller's first points with the button gradient and leaves the round end
// below it; the separator is a line across the increment button's leading edge.
TEST_F(QViTunesScrollerTest, TheCapAndTheSeparator)
{
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active);
        Scroller scroller(Qt::Vertical, active);
        const int breadth = scroller.style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &scroller);
        scroller.resize(breadth, 200);
        const QImage cap = paint(scroller, [&](QPainter &painter) { scroller.drawTopSection(painter); });
        const QGradientStops &fill = active ? *scroller.activeButtonGradient() : *scroller.inactiveButtonGradient();
        const int x = breadth - 3;
        EXPECT_TRUE(near(cap.pixelColor(x, 3), colorAt(fill, (x + 0.5) / breadth)));
        // The edge is drawn in the active line colour, also when the application is inactive.
        EXPECT_TRUE(near(cap.pixelColor(breadth / 2, 0), *scroller.activeLineColor(), 24));
        EXPECT_EQ(cap.pixelColor(breadth / 2, int(QViTunesScroller::TopSectionArcCenter)), Background);
        EXPECT_EQ(cap.pixelColor(breadth / 2, 30), Background);

        const QRect increment = scroller.rectForPart(QViTunesScroller::IncrementLine);
        const QImage separator = paint(scroller, [&](QPainter &painter) { scroller.drawButtonSeparatorWithHighlight(painter, true); });
        EXPECT_TRUE(near(separator.pixelColor(breadth / 2, increment.top()),
                         active ? *scroller.highlightLineColor() : *scroller.inactiveLineColor()));
        EXPECT_EQ(separator.pixelColor(breadth / 2, increment.top() + 2), Background);
    }
}
