/*
 * Checks drawing helpers by rendering into small images and reading pixels back, and checks that
 * context objects leave the painter's state as they found it. drawUp() provides a y-up canvas and
 * makes its painter the current graphics context, so that functions taking a painter and functions
 * looking up the current one can be tested alike. pixelUp() reads with the same orientation, but
 * in pixels, so coordinates have to be multiplied by the scale. Failed conditions are checked
 * through the text that capturedReports() collects.
 */
#include "OutputCapture.h"
#include "HVCGFunctions.h"
#include "HVGraphicsContext.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <functional>
#include <limits>

namespace HVGraphicsContextTests {

using outputcapture::capturedReports;

// A white canvas drawn y-up, as the kit's views draw, with its painter the current graphics
// context during the drawing; `scale` maps one point to that many pixels.
QImage drawUp(int width, int height, double scale, const std::function<void(QPainter &)> &draw)
{
    // The size is given in points: 60 points at scale 2 make 120 pixels, and a fractional result
    // is cut off.
    QImage image(int(width * scale), int(height * scale), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The origin moves to the bottom edge in pixels before the scale applies; in the other order
    // the shift would be scaled and flipped too. At height 60 and scale 2, point y 30 lands on 120
    // - 60 = 60 pixels from the top.
    painter.translate(0, image.height());
    painter.scale(scale, -scale);
    const platform::GraphicsContext::Scope scope({&painter, false, true});
    draw(painter);
    // Painting ends before the image is returned, so the caller gets an image without an active
    // painter on it.
    painter.end();
    return image;
}

// The pixel at (x, y) counted y-up from the bottom left.
QColor pixelUp(const QImage &image, int x, int y)
{
    // Row y 0 is the last row of the image: with a height of 20, y 10 is read from image row 9.
    return image.pixelColor(x, image.height() - 1 - y);
}

bool isRed(const QColor &color)
{
    // Bounds instead of an exact match let a slightly blended edge pixel still pass as red.
    return color.red() > 200 && color.green() < 60 && color.blue() < 60;
}

bool isWhite(const QColor &color)
{
    return color.red() > 250 && color.green() > 250 && color.blue() > 250;
}

// The columns holding ink (anything not white) in the canvas.
std::pair<int, int> inkColumns(const QImage &image)
{
    // A blank image gives {width, -1}, a first column greater than the last, so callers can tell
    // that there was no ink.
    int first = image.width(), last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!isWhite(image.pixelColor(x, y))) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}


TEST(HVCGFunctions, LineLiesOnTheMiddleOfItsPixelRow)
{
    // The ends are given at different heights, 10.2 and 10.9, and both have to settle on 10.5.
    // Left as they are, they would slant the line and let it spill into a neighbouring row.
    const QImage image = drawUp(120, 20, 1, [](QPainter &) { HVCGLineStroke(Qt::red, 0, 10.2, 100, 10.9, 1); });
    // y = 10.5 with width 1 covers exactly the pixel row from 10 to 11.
    for (int x : {0, 50, 99})
        EXPECT_TRUE(isRed(pixelUp(image, x, 10))) << x;
    // Column 100 is the first one beyond a line from 0 to 100, so an end cap reaching past the end
    // point would show here.
    EXPECT_TRUE(isWhite(pixelUp(image, 100, 10)));
    EXPECT_TRUE(isWhite(pixelUp(image, 50, 9)));
    EXPECT_TRUE(isWhite(pixelUp(image, 50, 11)));
}

TEST(HVCGFunctions, InvalidLinePointsAreReportedAndTheLineIsDrawnAnyway)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double big = std::numeric_limits<double>::max();
    QImage image;
    const QString reports = HVGraphicsContextTests::capturedReports([&] {
        image = drawUp(20, 20, 1, [&](QPainter &painter) {
            // Two of the three lines have one bad point each, first NaN in point1, then the
            // largest double in point2, which counts as invalid although it is finite. That makes
            // two reports in all.
            HVCGContextLineStroke(&painter, Qt::red, nan, 5, 10, 5, 1);
            HVCGContextLineStroke(&painter, Qt::red, 0, 12, 20, 12, 1);
            HVCGContextLineStroke(&painter, Qt::red, 0, 15, big, big, 1);
        });
    });
    EXPECT_TRUE(reports.contains(QStringLiteral("CGPointIsValid(point1)")));
    EXPECT_TRUE(reports.contains(QStringLiteral("CGPointIsValid(point2)")));
    EXPECT_EQ(reports.count(QStringLiteral("CGPointIsValid")), 2);
    // The valid line is drawn between the two bad ones, so a report must not stop the drawing that
    // follows it.
    EXPECT_TRUE(isRed(pixelUp(image, 10, 12)));
}

TEST(HVCGFunctions, StringsStartWhereTheirAlignmentPutsThem)
{
    const QRectF rect(20, 5, 100, 20);
    struct Case
    {
        unsigned alignment;
        double x;
    };
    // A text 40 wide in a rect from 20 to 120: centred it starts at 20 + (100 - 40) / 2 = 50,
    // aligned right at 120 - 40 = 80. An unknown value such as 3 falls back to the left edge, 20.
    for (const Case &c : {Case{1, 50}, Case{2, 80}, Case{0, 20}, Case{3, 20}})
        EXPECT_DOUBLE_EQ(HVCGStringDrawOriginX(c.alignment, 40, rect), c.x) << c.alignment;

    QFont font;
    font.setPixelSize(14);
    const QString text = QStringLiteral("MMMM");
    const double width = HVCGStringGetBounds(text, font).width();
    // Guards the ink checks below, which would mean little if the font gave the text hardly any
    // width.
    ASSERT_GT(width, 20);
    EXPECT_EQ(HVCGStringGetBounds(text, font).topLeft(), QPointF(0, 0));
    for (const unsigned alignment : {0u, 1u, 2u}) {
        const QImage image = drawUp(140, 30, 1, [&](QPainter &) {
            HVCGStringDraw(text, alignment, font, Qt::black, rect);
        });
        const auto [first, last] = inkColumns(image);
        const double start = HVCGStringDrawOriginX(alignment, width, rect);
        // The 3 pixels allow for the blank margin beside the glyphs and for soft edges.
        EXPECT_NEAR(first, start, 3) << alignment;
        EXPECT_NEAR(last, start + width, 3) << alignment;
    }
}

TEST(HVCGFunctions, StringsStayUprightAboveTheirOriginInAYUpContext)
{
    QFont font;
    font.setPixelSize(20);
    const QImage image = drawUp(100, 60, 1, [&](QPainter &) {
        HVCGStringDraw(QStringLiteral("T"), 0, font, Qt::black, QRectF(10, 10, 80, 40));
    });
    // The ink lies above y 10 and is upright: the bar of the T is its topmost row, and wider
    // than its stem at the bottom.
    int top = -1, bottom = 1000;
    // The start values lie outside the canvas, so the first ink pixel replaces both. On a blank
    // canvas top stays -1, which the assertion after the loop catches.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            if (!isWhite(pixelUp(image, x, y))) {
                top = std::max(top, y);
                bottom = std::min(bottom, y);
            }
    ASSERT_GE(top, 0);
    EXPECT_GE(bottom, 10);
    auto inkWidth = [&](int y) {
        int n = 0;
        for (int x = 0; x < 100; ++x)
            n += isWhite(pixelUp(image, x, y)) ? 0 : 1;
        return n;
    };
    // Rows one step inside the ink are compared, as the outermost ones may be faint. An
    // upside-down T would have its wide row at the bottom and fail.
    EXPECT_GT(inkWidth(top - 1), inkWidth(bottom + 1) * 2);
}

TEST(HVCGFunctions, ShadowFallsTheSameNumberOfPointsBelowAtAnyScale)
{
    drawUp(50, 50, 2, [](QPainter &painter) {
        // Size 2 at scale 2 becomes an offset and blur of 4. The call without a size, further
        // down, ends at 1 under the same scale.
        HVCGShadowSetSized(Qt::black, &painter, 2);
        const HVCGShadow shadow = HVCGContextGetShadow(&painter);
        EXPECT_EQ(shadow.offset, QPointF(0, -4));
        EXPECT_DOUBLE_EQ(shadow.blur, 4);
        EXPECT_EQ(shadow.color, QColor(Qt::black));
        HVCGShadowSet(Qt::red, &painter);
        EXPECT_EQ(HVCGContextGetShadow(&painter).offset, QPointF(0, -1));
        EXPECT_DOUBLE_EQ(HVCGContextGetShadow(&painter).blur, 1);
        HVCGShadowClear(&painter);
        // An invalid colour is the sign that no shadow is set; offset and blur say nothing about
        // that.
        EXPECT_FALSE(HVCGContextGetShadow(&painter).color.isValid());
    });
}

TEST(HVGraphicsContext, ShadowIsCastBelowTheDrawingOfTheBlock)
{
    const QImage image = drawUp(60, 60, 2, [](QPainter &painter) {
        HVGraphicsContext context(&painter);
        context.applyShadowWithSize(2, Qt::black, [&] {
            // Drawn through the context and through the current graphics context alike.
            HVCGRectFill(Qt::red, context.cgContext(), QRectF(10, 30, 20, 20));
            HVCGRectFill(Qt::red, HVCGContextGetCurrent(), QRectF(35, 30, 20, 20));
        });
        // After the block the context has to refer to the caller's painter again, and the shadow
        // must not linger on it for later drawing.
        EXPECT_EQ(context.cgContext(), &painter);
        EXPECT_FALSE(HVCGContextGetShadow(&painter).color.isValid());
    });
    // In pixels (scale 2): the squares span y 60 to 100; the shadow darkens the 4 pixels below
    // them and nothing above.
    for (int x : {40, 90}) {
        // The columns are the middles of the squares: points 10 to 30 are pixels 20 to 60, points
        // 35 to 55 are pixels 70 to 110. Row 58 is just below the lower edge at 60, row 106 just
        // above the upper edge at 100.
        EXPECT_TRUE(isRed(pixelUp(image, x, 80))) << x;
        EXPECT_LT(pixelUp(image, x, 58).lightness(), 200) << x;
        EXPECT_TRUE(isWhite(pixelUp(image, x, 106))) << x;
    }
}

TEST(HVGraphicsContext, ShadowWithoutAPainterIsReported)
{
    HVGraphicsContext context;
    bool ran = false;
    const QString reports = HVGraphicsContextTests::capturedReports([&] { context.applyShadow(Qt::black, [&] { ran = true; }); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for _currentCGContext != nil")));
    // Without a painter the block is skipped altogether, not run without a shadow, so callers
    // cannot count on its side effects.
    EXPECT_FALSE(ran);
}

TEST(HVGraphicsContext, FlipRequestsNest)
{
    // Requests are counted: two calls with true need two calls with false before the context is
    // unflipped.
    HVGraphicsContext context;
    context.setFlipped(true);
    context.setFlipped(true);
    context.setFlipped(false);
    EXPECT_TRUE(context.isFlipped());
    context.setFlipped(false);
    EXPECT_FALSE(context.isFlipped());
    const QString reports = HVGraphicsContextTests::capturedReports([&] { context.setFlipped(false); });
    EXPECT_TRUE(reports.contains(QStringLiteral("_flippedStack > 0 (0 > 0)")));
    EXPECT_FALSE(context.isFlipped());
    // Shows that the surplus call left the count at 0. Had it dropped to -1, this request would
    // bring it back to 0 and the context would stay unflipped.
    context.setFlipped(true);
    EXPECT_TRUE(context.isFlipped());
}

TEST(HVGraphicsContext, BlocksRunBetweenASavedAndARestoredState)
{
    drawUp(10, 10, 1, [](QPainter &painter) {
        painter.setPen(Qt::blue);
        // No painter is passed here; the context finds the one that drawUp() made current. The pen
        // set inside must be gone after the block.
        HVGraphicsContext::drawInViewWithContextBlock([&](HVGraphicsContext &context) {
            EXPECT_EQ(context.cgContext(), &painter);
            context.cgContext()->setPen(Qt::red);
        });
        EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
        HVGraphicsContext::drawInCGContext(&painter, [&](HVGraphicsContext &context) {
            EXPECT_EQ(context.cgContext(), &painter);
            painter.setPen(Qt::green);
        });
        EXPECT_EQ(painter.pen().color(), QColor(Qt::blue));
        // The shared context holds no painter of its own, yet its graphicsPort() leads to the
        // current one. Comparing the addresses shows that the same object is returned again.
        EXPECT_EQ(HVGraphicsContext::currentContext().cgContext(), nullptr);
        EXPECT_EQ(HVGraphicsContext::currentContext().graphicsPort(), &painter);
        EXPECT_EQ(&HVGraphicsContext::currentContext(), &HVGraphicsContext::currentContext());
    });
}

TEST(HVGraphicsContext, AlignedDrawingsNestAndRestoreThePainter)
{
    drawUp(10, 10, 1, [](QPainter &painter) {
        HVGraphicsContext context(&painter);
        QList<int> depths;
        context.drawAlignedGraphicsContextInRect(QRectF(0, 0, 10, 10), [&] {
            depths.append(HVGraphicsContext::alignedDrawingDepth());
            // Changed in the outer block and checked after it, so the inner block's restore alone
            // cannot account for the opacity of 1.0 at the end.
            painter.setOpacity(0.5);
            context.drawAlignedGraphicsContextInRect(QRectF(0, 0, 5, 5), [&] {
                depths.append(HVGraphicsContext::alignedDrawingDepth());
            });
            depths.append(HVGraphicsContext::alignedDrawingDepth());
        });
        EXPECT_EQ(depths, (QList<int>{1, 2, 1}));
        // The depth is read through a static method, not from one context, so a block that failed
        // to count down would distort later drawings as well.
        EXPECT_EQ(HVGraphicsContext::alignedDrawingDepth(), 0);
        EXPECT_EQ(painter.opacity(), 1.0);
    });
}

TEST(HVCGFunctions, UIScaleIsTheWindowsAndZeroOutsideAWindow)
{
    QWidget window;
    QWidget *child = new QWidget(&window);
    QWidget loose;
    // The result is 0 and not 1 for a widget that was not shown, so code that divides by the scale
    // has to check it first.
    EXPECT_EQ(HVCGContextGetUIScale(&loose), 0);
    window.show();
    EXPECT_EQ(HVCGContextGetUIScale(child), window.devicePixelRatioF());
    EXPECT_GT(HVCGContextGetUIScale(child), 0);
    const QString reports = HVGraphicsContextTests::capturedReports([] { EXPECT_EQ(HVCGContextGetUIScale(nullptr), 0); });
    EXPECT_TRUE(reports.contains(QStringLiteral("#ensure failed for view != nil")));
}

TEST(HVCGFunctions, ShapesLeaveOutPartsWithoutColour)
{
    const QImage image = drawUp(60, 20, 1, [](QPainter &painter) {
        // Only the fill has a colour here, and the circle after it has none at all, so the middle
        // of the first shape is red and that of the second, at x 30, stays white.
        HVCGRectRoundedDraw(Qt::red, QColor(), &painter, 3, 1, QRectF(0, 0, 20, 20));
        HVCGRectCircleDraw(QColor(), QColor(), &painter, 1, QRectF(20, 0, 20, 20));
        HVCGRectStroke(QColor(), &painter, 2, QRectF(40, 0, 20, 20));
        // The outline runs along x 41, so that column is red, while x 50 in the middle stays white
        // because a stroke does not fill.
        HVCGRectStroke(Qt::red, &painter, 2, QRectF(41, 1, 18, 18));
    });
    EXPECT_TRUE(isRed(pixelUp(image, 10, 10)));
    EXPECT_TRUE(isWhite(pixelUp(image, 30, 10)));
    EXPECT_TRUE(isRed(pixelUp(image, 41, 10)));
    EXPECT_TRUE(isWhite(pixelUp(image, 50, 10)));
}

} // namespace HVGraphicsContextTests
