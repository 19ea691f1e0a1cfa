/*
 * Checks the drawing functions for shapes, gradients, edges, text, dashes, shadows, clips and
 * arrow heads by painting on small off-screen images and probing pixels. A Canvas owns the image
 * and an open painter; the first probe ends that painter, so all drawing on a canvas comes before
 * its first probe. Expected positions are logical and in screen sense, even where the painter's y
 * axis grows upwards. Most geometry is tested at scales 1 and 2, where the same points must give
 * the same answers.
 */
#include "OutputCapture.h"
#include "UXGraphicsContext+Drawing.h"
#include "UXShape.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace UXGraphicsContextDrawingTests {

// An image of the logical size at the scale, cleared, and a painter on it; with yUp the painter's
// user space has y growing upwards (one flip at the transform, as drawn views have it).
struct Canvas
{
    Canvas(int width, int height, double scale, bool yUp = false)
        : image(int(width * scale), int(height * scale), QImage::Format_ARGB32_Premultiplied)
    {
        // The ratio must be set before the painter begins, because the painter takes its logical
        // coordinate system from the image at that moment.
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        if (yUp) {
            // Maps y to height - y: with height 40, user y = 30 appears at screen row 10.
            painter.translate(0, height);
            painter.scale(1, -1);
        }
    }
    // The pixel at the logical point (screen sense, y downwards).
    QColor at(double x, double y)
    {
        // Ends the painter on the first probe, after which nothing more can be drawn on this
        // canvas. Later probes find it inactive and just read.
        if (painter.isActive())
            painter.end();
        const double scale = image.devicePixelRatio();
        return image.pixelColor(int(x * scale), int(y * scale));
    }

    // Declared before the painter on purpose of lifetime: members are destroyed in reverse order,
    // so the painter goes first and never outlives the image it paints on.
    QImage image;
    QPainter painter;
};

// Alpha is compared too, so Clear matches only pixels that are almost fully transparent, not
// opaque black. The tolerance applies to each channel separately and absorbs rounding and
// antialiasing.
bool isColor(const QColor &actual, const QColor &expected, int tolerance = 8)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Clear(0, 0, 0, 0);

// Two equal stops send the call through the gradient code while the painted result stays one flat
// colour that a probe can compare.
UXGradient solid(const QColor &color)
{
    return {{0.0, color}, {1.0, color}};
}

class ScaleTest : public ::testing::TestWithParam<double>
{
};

TEST_P(ScaleTest, FilledShapesAreInsetByTheFullStrokeWidth)
{
    Canvas ellipse(40, 40, GetParam());
    // The width of 5 insets the shape even with no stroke colour: the ellipse spans 5 to 35, so
    // 3.5 and 36 are clear and 6 is filled.
    HVCGContextDrawEllipseInRect(&ellipse.painter, Red, QColor(), 5, QRectF(0, 0, 40, 40));
    EXPECT_TRUE(isColor(ellipse.at(3.5, 20), Clear));
    EXPECT_TRUE(isColor(ellipse.at(6, 20), Red));
    EXPECT_TRUE(isColor(ellipse.at(36, 20), Clear));

    Canvas rounded(40, 40, GetParam());
    HVCGContextDrawRoundedRect(&rounded.painter, Red, Blue, 4, 2, QRectF(0, 0, 40, 40));
    // The stroke is centred on the inset outline at 2: from 1 to 3, the fill inside.
    EXPECT_TRUE(isColor(rounded.at(0.4, 20), Clear));
    EXPECT_TRUE(isColor(rounded.at(2, 20), Blue, 40));
    EXPECT_TRUE(isColor(rounded.at(20, 20), Red));

    Canvas neither(10, 10, GetParam());
    // With both colours invalid the function leaves the brush alone, so the green set here is what
    // fills the ellipse.
    neither.painter.setBrush(QColor(0, 255, 0));
    HVCGContextDrawEllipseInRect(&neither.painter, QColor(), QColor(), 0, QRectF(0, 0, 10, 10));
    EXPECT_TRUE(isColor(neither.at(5, 5), QColor(0, 255, 0))) << "the painter's own fill";

    Canvas mask(10, 10, GetParam());
    UXGraphicsContext context(&mask.painter, nullptr, true);
    UXGraphicsContextDrawing::drawCircleMaskInRect(context, QRectF(0, 0, 10, 10));
    // Without an inset the circle reaches the first pixel row. Its edge covers that pixel only in
    // part at scale 1, hence the wider tolerance.
    EXPECT_TRUE(isColor(mask.at(5, 0.6), Qt::black, 60)) << "no inset";
}

TEST_P(ScaleTest, GradientBordersAreTheRingAroundTheScaledShape)
{
    // 100 × 50, width 5, factor 2: the inner rect is 90 × 45, so 5 at the sides, 2.5 at top and bottom.
    Canvas rect(100, 50, GetParam());
    // The inner shape is the outer one scaled evenly by (100 - 2 × 5) / 100 = 0.9, which is why
    // the border is thinner along the shorter dimension.
    HVCGContextDrawGradientRect(&rect.painter, solid(Red), solid(Blue), 5, QRectF(0, 0, 100, 50));
    EXPECT_TRUE(isColor(rect.at(4.5, 25), Blue));
    EXPECT_TRUE(isColor(rect.at(5.5, 25), Red));
    EXPECT_TRUE(isColor(rect.at(50, 2), Blue));
    EXPECT_TRUE(isColor(rect.at(50, 3), Red));
    EXPECT_TRUE(isColor(rect.at(95.5, 25), Blue));

    // The ellipse takes factor 3: 60 × 60 with width 2 leaves a ring of 3.
    Canvas ellipse(60, 60, GetParam());
    // The scale is (60 - 3 × 2) / 60 = 0.9, so the inner ellipse spans 3 to 57; x = 1.5 is in the
    // ring and x = 4 in the fill.
    HVCGContextDrawEllipseGradientInRect(&ellipse.painter, solid(Red), solid(Blue), 2, QRectF(0, 0, 60, 60));
    EXPECT_TRUE(isColor(ellipse.at(1.5, 30), Blue));
    EXPECT_TRUE(isColor(ellipse.at(4, 30), Red));

    // Without a stroke width the stroke gradient is ignored; without a fill gradient the border
    // gradient fills the whole shape.
    Canvas noWidth(20, 20, GetParam());
    HVCGContextDrawGradientRect(&noWidth.painter, solid(Red), solid(Blue), 0, QRectF(0, 0, 20, 20));
    EXPECT_TRUE(isColor(noWidth.at(0.5, 10), Red));
    Canvas noFill(20, 20, GetParam());
    HVCGContextDrawRoundedGradientRect(&noFill.painter, {}, solid(Blue), 3, 2, QRectF(0, 0, 20, 20));
    EXPECT_TRUE(isColor(noFill.at(10, 10), Blue));
}

TEST_P(ScaleTest, PathGradientRunsFromTheLargerYToTheSmaller)
{
    Canvas canvas(20, 100, GetParam());
    QPainterPath path;
    path.addRect(0, 0, 20, 100);
    // The stop at 0.0 belongs to the largest y. This canvas has y growing downwards, so red is at
    // the bottom of the screen and blue at the top.
    HVCGContextFillPathWithGradient(&canvas.painter, path, {{0.0, Red}, {0.5, QColor(0, 255, 0)}, {1.0, Blue}});
    const QColor top = canvas.at(10, 0.5), bottom = canvas.at(10, 99.5), middle = canvas.at(10, 50);
    EXPECT_GT(top.blue(), 240);
    EXPECT_GT(bottom.red(), 240);
    // Only the ends are used: no green in the middle.
    EXPECT_LT(middle.green(), 10);
}

TEST_P(ScaleTest, EdgesFollowTheMaskWithTopByTheFlipState)
{
    struct Case
    {
        unsigned mask;
        bool top, left, bottom, right;
    };
    const Case cases[] = {{1, true, false, false, false},
                          {2, false, true, false, false},
                          {4, false, false, true, false},
                          {8, false, false, false, true},
                          {15, true, true, true, true}};
    // Serves only to give the context a view, which makes it report itself as flipped; it is never
    // shown. Creating a QWidget requires a running QApplication.
    QWidget view;
    for (const bool flipped : {true, false}) {
        for (const Case &c : cases) {
            // The painter's direction has to agree with the context's flip state. Flipped, the top
            // edge is at y = 10; unflipped, it is at y = 30, which the transform puts at screen
            // row 40 - 30 = 10. One set of probes therefore serves both.
            Canvas canvas(40, 40, GetParam(), !flipped);
            UXGraphicsContext context(&canvas.painter, flipped ? &view : nullptr, true);
            ASSERT_EQ(context.isFlipped(), flipped);
            UXGraphicsContextDrawing::strokeRect(context, QRectF(10, 10, 20, 20), c.mask, 2, Qt::black);
            // Screen positions: the top edge is at the top of the image either way.
            const SCOPED_TRACE(testing::Message() << "mask " << c.mask << " flipped " << flipped);
            EXPECT_EQ(canvas.at(20, 10).alpha() > 200, c.top);
            EXPECT_EQ(canvas.at(10, 20).alpha() > 200, c.left);
            EXPECT_EQ(canvas.at(20, 30).alpha() > 200, c.bottom);
            EXPECT_EQ(canvas.at(30, 20).alpha() > 200, c.right);
        }
    }
}

TEST(UXGraphicsContextDrawingTest, TouchingEdgesJoinAndSeparateOnesDoNot)
{
    QWidget view;
    // Right then bottom is one line with a miter join: the outer corner is painted.
    Canvas joined(40, 40, 1);
    UXGraphicsContext joinedContext(&joined.painter, &view, true);
    // Around the corner at (30, 30) a width of 4 reaches 2 points outwards, so (31, 31) is painted
    // only when the two edges are joined in one line.
    UXGraphicsContextDrawing::strokeRect(joinedContext, QRectF(10, 10, 20, 20), 8 | 4, 4, Qt::black);
    EXPECT_GT(joined.at(31, 31).alpha(), 200);
    // Left then top are apart in the order top, right, bottom, left: butt ends, no corner.
    Canvas apart(40, 40, 1);
    UXGraphicsContext apartContext(&apart.painter, &view, true);
    UXGraphicsContextDrawing::strokeRect(apartContext, QRectF(10, 10, 20, 20), 1 | 2, 4, Qt::black);
    // Both lines stop at (10, 10), so the square from 8 to 10 outside the corner stays empty.
    EXPECT_EQ(apart.at(8.5, 8.5).alpha(), 0);
}

// The horizontal extent of painted pixels (logical), or (-1, -1).
std::pair<double, double> paintedColumns(Canvas &canvas)
{
    // Called only to end the painter before the pixels are scanned; the colour is not used.
    canvas.at(0, 0);
    int minX = -1, maxX = -1;
    for (int x = 0; x < canvas.image.width(); ++x)
        for (int y = 0; y < canvas.image.height(); ++y)
            if (canvas.image.pixelColor(x, y).alpha() > 100) {
                if (minX < 0)
                    minX = x;
                // The outer loop runs over growing x, so the last assignment is the rightmost
                // painted column.
                maxX = x;
            }
    const double scale = canvas.image.devicePixelRatio();
    // Adding 1 gives the right side of the last column. At scale 2, device columns 40 to 99 come
    // back as 20 and 50.
    return {minX / scale, (maxX + 1) / scale};
}

TEST_P(ScaleTest, StringsAlignInTheRect)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 14);
    // Stops the test if the font is not installed, since Qt would quietly substitute another one
    // with different glyph widths.
    ASSERT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
    Canvas right(200, 40, GetParam());
    HVCGContextDrawString(&right.painter, QStringLiteral("HH"), UXTextAlignmentRight, font, Qt::black, QRectF(0, 5, 150, 30));
    const auto [rightMin, rightMax] = paintedColumns(right);
    // The text must end at the rect's right side, 150, not at the canvas width of 200. The 3
    // points allow for the blank space beside the glyph.
    EXPECT_NEAR(rightMax, 150, 3);
    EXPECT_GT(rightMin, 100);

    // Both values place the text at the rect's left side, x = 20.
    for (const unsigned alignment : {0u, 3u}) {
        Canvas left(200, 40, GetParam());
        HVCGContextDrawString(&left.painter, QStringLiteral("HH"), alignment, font, Qt::black, QRectF(20, 5, 150, 30));
        EXPECT_NEAR(paintedColumns(left).first, 20, 3) << alignment;
    }

    Canvas centre(200, 40, GetParam());
    HVCGContextDrawString(&centre.painter, QStringLiteral("HH"), UXTextAlignmentCenter, font, Qt::black, QRectF(0, 5, 200, 30));
    const auto [centreMin, centreMax] = paintedColumns(centre);
    // The sum of both ends is twice the midpoint, so 200 means the text is centred on x = 100.
    EXPECT_NEAR(centreMin + centreMax, 200, 3);
}

TEST_P(ScaleTest, StringsStayUprightWithYGrowingUpwards)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 20);
    Canvas canvas(60, 60, GetParam(), true);
    // With y upwards the rect's origin is the text's lower left corner.
    HVCGContextDrawString(&canvas.painter, QStringLiteral("T"), 0, font, Qt::black, QRectF(10, 10, 40, 40));
    canvas.at(0, 0);
    const double scale = GetParam();
    int firstRow = -1, lastRow = -1;
    for (int y = 0; y < canvas.image.height(); ++y)
        for (int x = 0; x < canvas.image.width(); ++x)
            if (canvas.image.pixelColor(x, y).alpha() > 100) {
                if (firstRow < 0)
                    firstRow = y;
                lastRow = y;
            }
    // Without this check an empty image would pass the next one, because lastRow would still be
    // -1.
    ASSERT_GE(firstRow, 0);
    EXPECT_LT(lastRow / scale, 50) << "above the point (10, 10) from the bottom";
    // Counts the clearly painted pixels in a device row; each true comparison adds 1.
    auto rowWidth = [&](int y) {
        int n = 0;
        for (int x = 0; x < canvas.image.width(); ++x)
            n += canvas.image.pixelColor(x, y).alpha() > 100;
        return n;
    };
    // The top row crosses the wide bar and the last row only the stem. Text drawn upside down
    // would swap the two widths.
    EXPECT_GT(rowWidth(firstRow), 2 * rowWidth(lastRow)) << "the bar of the T is at the top";
}

TEST_P(ScaleTest, DashLengthsAreInPoints)
{
    Canvas dashed(60, 10, GetParam());
    // The dashes cover 0 to 4 and 8 to 12, with gaps at 4 to 8 and 12 to 16. The line lies at y =
    // 5.5, so its width of 1 fills row 5 exactly.
    UXShapeLineDashedStroke(&dashed.painter, {4, 4}, Qt::black, 1, CGPointLineMake(0, 5.5, 60, 5.5));
    EXPECT_GT(dashed.at(2, 5).alpha(), 200);
    EXPECT_EQ(dashed.at(6.2, 5).alpha(), 0);
    EXPECT_GT(dashed.at(10, 5).alpha(), 200);
    EXPECT_EQ(dashed.at(14.2, 5).alpha(), 0);

    // Pattern lengths do not depend on the line width.
    Canvas wide(60, 20, GetParam());
    // QPen measures dash patterns in pen widths, so lengths in points have to be converted. Passed
    // on unchanged, 10 at width 4 would give a dash of 40 and paint the gap probed at x = 15.
    UXShapeLineDashedStroke(&wide.painter, {10, 10}, Qt::black, 4, CGPointLineMake(0, 10, 60, 10));
    EXPECT_GT(wide.at(5, 10).alpha(), 200);
    EXPECT_EQ(wide.at(15, 10).alpha(), 0);
    EXPECT_GT(wide.at(25, 10).alpha(), 200);

    Canvas solidLine(60, 10, GetParam());
    // A pattern that starts with 0 gives a solid line, so the points that were gaps in the first
    // pattern are painted here.
    UXShapeLineDashedStroke(&solidLine.painter, {0, 3}, Qt::black, 1, CGPointLineMake(0, 5.5, 60, 5.5));
    for (const double x : {2.0, 6.2, 14.2})
        EXPECT_GT(solidLine.at(x, 5).alpha(), 200) << x;
}

TEST_P(ScaleTest, ShadowsFallBelowTheDrawingByTheSizeInPoints)
{
    Canvas canvas(60, 60, GetParam());
    UXGraphicsContext context(&canvas.painter, nullptr, true);
    // The drawing goes through the painter handed to the callback rather than the canvas's own, so
    // that a shadow can be made from it.
    UXGraphicsContextDrawing::applyShadowWithSize(context, 4, QColor(0, 0, 255), [](QPainter *ctx) {
        ctx->fillRect(QRectF(20, 20, 20, 10), Red);
    });
    EXPECT_TRUE(isColor(canvas.at(30, 25), Red)) << "the drawing on top";
    // The rect ends at y = 30, so this point shows shadow alone. It has the shadow's blue and none
    // of the drawing's red, and an alpha near half of 255.
    const QColor below = canvas.at(30, 32);
    EXPECT_GT(below.blue(), 20);
    EXPECT_EQ(below.red(), 0);
    EXPECT_LE(below.alpha(), 140) << "alpha 0.5";
    EXPECT_EQ(canvas.at(30, 12).alpha(), 0) << "no shadow above";
    EXPECT_EQ(canvas.at(30, 45).alpha(), 0);
}

TEST(UXShapeTest, ShadowOffsetHasYGrowingUpwards)
{
    Canvas canvas(60, 60, 1);
    // The offset has y upwards while the canvas has y downwards, so -6 moves the shadow down the
    // screen. It covers 26 to 36 both ways, and (33, 33) is in it but outside the red square.
    UXShapeShadowDraw(&canvas.painter, Qt::black, [](QPainter *ctx) { ctx->fillRect(QRectF(20, 20, 10, 10), Red); }, 6, -6);
    EXPECT_GT(canvas.at(33, 33).alpha(), 30) << "right and down on the screen";
    // Up and left only the faint tail of the blur (12 pixels) reaches, 10 pixels beyond the shadow.
    EXPECT_LE(canvas.at(16, 16).alpha(), 2);
}

TEST(UXShapeTest, ShapeFunctionsReportAMissingContext)
{
    OutputCapture capture;
    UXShapeRectDraw(nullptr, Red, QColor(), 1, QRectF(0, 0, 4, 4));
    HVCGContextDrawRoundedRect(nullptr, Red, QColor(), 1, 1, QRectF(0, 0, 4, 4));
    // Each call reports once and returns without drawing, so two calls give exactly two messages.
    EXPECT_EQ(capture.standardError().count("#ensure failed for ctx != nil"), 2);
}

TEST_P(ScaleTest, RoundedFillWithTwoColoursStaysInsideTheRectangle)
{
    // The radii cover no rounding, a tiny one and a plainly visible one. All three must stay
    // within the rect and run the colours the same way.
    for (const double radius : {0.0, 0.05, 5.0}) {
        Canvas canvas(40, 40, GetParam());
        UXShapeRoundedRectFill(&canvas.painter, Red, Blue, radius, QRectF(10, 10, 20, 20));
        EXPECT_EQ(canvas.at(5, 20).alpha(), 0) << radius;
        EXPECT_EQ(canvas.at(20, 35).alpha(), 0) << radius;
        // The first colour, red, belongs to the larger y, which is the lower end here; close to
        // the upper end the second colour, blue, dominates.
        EXPECT_GT(canvas.at(20, 11).blue(), 200) << "the first colour at the larger y";
        EXPECT_GT(canvas.at(20, 29).red(), 200);
    }
    Canvas same(20, 20, GetParam());
    UXShapeRoundedRectFill(&same.painter, Red, Red, 3, QRectF(0, 0, 20, 20));
    EXPECT_TRUE(isColor(same.at(10, 10), Red));
}

TEST(UXShapeTest, ClippingToARoundedRectStartsAtRadiusOneTenth)
{
    for (const auto &[radius, clipped] : std::initializer_list<std::pair<double, bool>>{{0.05, false}, {0.1, true}, {8, true}}) {
        Canvas canvas(40, 40, 1);
        // The callback paints the whole canvas with the same painter that carries the clip. Below
        // 0.1 it still runs but with no clip, so (5, 5), outside the rect, is painted; from 0.1 on
        // it stays empty.
        CGContextClipRoundedRect(&canvas.painter, [&] { canvas.painter.fillRect(QRectF(0, 0, 40, 40), Red); }, radius,
                                 QRectF(10, 10, 20, 20));
        EXPECT_EQ(canvas.at(5, 5).alpha() > 0, !clipped) << radius;
    }
}

TEST(UXShapeTest, ArrowHeadsPointAlongTheirAngle)
{
    Canvas canvas(40, 40, 1);
    // The head of length 10 ends at x = 30, with its barbs reaching back to 20 and its notch at 30
    // - 0.8 × 10 = 22. On the axis x = 20.5 is therefore empty, while x = 21.5 off the axis is
    // filled.
    UXArrowHeadFillLineEnd(&canvas.painter, Red, 10, 4, CGPointLineMake(0, 20.5, 30, 20.5));
    EXPECT_GT(canvas.at(27, 20).alpha(), 200) << "the tip at the line's end";
    EXPECT_GT(canvas.at(21.5, 22).alpha(), 200) << "a barb";
    EXPECT_EQ(canvas.at(20.5, 20).alpha(), 0) << "behind the notch at 0.8 × length";
    EXPECT_EQ(canvas.at(32, 20).alpha(), 0);
}

TEST(UXShapeTest, RoundedPathsAndColours)
{
    const QPainterPath path = CGPathCreateRounded(QRectF(0, 0, 21, 11), 3);
    // The path starts at the middle of the right side: 11 / 2 stays 5.5 here, whereas
    // HVRoundedRectPath starts at 5 for the same rect.
    EXPECT_EQ(path.elementAt(0), QPointF(21, 5.5)) << "midpoints are not rounded here";
    EXPECT_EQ(HVRoundedRectPath(QRectF(0, 0, 21, 11), 3).elementAt(0), QPointF(21, 5));
    // This point is about 3.8 from the corner centre (3, 3), more than the radius of 3, so the
    // rounding cuts it off.
    EXPECT_FALSE(path.contains(QPointF(0.3, 0.3)));
    EXPECT_TRUE(path.contains(QPointF(10, 5)));

    // The colour channels are divided by 255, not 256, while alpha is already a fraction. The
    // comparison is not exact because QColor stores channels as 16-bit integers.
    const QColor color = HVCGColorCreateGenericRGBBase256(255, 128, 0, 0.5);
    EXPECT_NEAR(color.redF(), 1.0, 1e-4);
    EXPECT_NEAR(color.greenF(), 128 / 255.0, 1e-4);
    EXPECT_NEAR(color.alphaF(), 0.5, 1e-4);
}

// The ScaleTest cases run only through this line, once per ratio. The plain TEST cases fix their
// canvas at scale 1.
INSTANTIATE_TEST_SUITE_P(Scales, ScaleTest, ::testing::Values(1.0, 2.0));

} // namespace UXGraphicsContextDrawingTests
