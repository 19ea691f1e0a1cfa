/*
 * Checks rectangles, paths, shape drawing, gradients and text sizes, mostly by painting into a
 * small image and reading pixels back. drawUp flips the painter so that y grows upwards and makes
 * it the current graphics context, and pixelUp applies the same flip when reading, so a test uses
 * one set of coordinates for both. Colours are mostly judged by thresholds and text by the metrics
 * of the font in use, which leaves room for blended edges and different fonts.
 */
#include "OutputCapture.h"
#include "HVShape.h"

#include <gtest/gtest.h>

namespace {

// The comparison is exact, which suits the small whole numbers used here. A failure is reported at
// a line in this helper, so the values have to tell which call it was.
void expectRect(const CGRect &actual, double x, double y, double width, double height)
{
    EXPECT_EQ(actual.origin.x, x);
    EXPECT_EQ(actual.origin.y, y);
    EXPECT_EQ(actual.size.width, width);
    EXPECT_EQ(actual.size.height, height);
}

} // namespace

TEST(HVShapeRectFunctions, RectsAreNormalisedWhicheverCornerComesFirst)
{
    // The arguments are two opposite corners, not an origin and a size. From (5, 8) and (1, 2) the
    // origin is the smaller of each, (1, 2), and the size is 5 - 1 = 4 by 8 - 2 = 6.
    expectRect(HVMakeRectWithValues(5, 8, 1, 2), 1, 2, 4, 6);
    expectRect(HVMakeRectWithValues(1, 2, 5, 8), 1, 2, 4, 6);
    expectRect(HVMakeRectWithValues(1, 8, 5, 2), 1, 2, 4, 6);
    // Two equal corners keep their position and give a rectangle of size zero.
    expectRect(HVMakeRectWithValues(-3, 4, -3, 4), -3, 4, 0, 0);
    expectRect(HVMakeRectWithCornerPoints({5, 8}, {1, 2}), 1, 2, 4, 6);
    // The smaller values can come from different corners: x -1 from the first and y -4 from the
    // second.
    expectRect(HVMakeRectWithCornerPoints({-1, 2}, {3, -4}), -1, -4, 4, 6);
    EXPECT_EQ(HVNotFoundPoint, (CGPoint{9999999.999999, 9999999.999999}));
}

#include "BezierPath+MRKitCoreAppKit.h"
#include "String+HVPlattformOSString.h"
#include "Value+HVKitAdditions.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QImage>
#include <QPainter>

#include <functional>

namespace HVShapeDrawingTests {

using outputcapture::capturedReports;

// A white canvas drawn y-up with its painter the current graphics context.
QImage drawUp(int width, int height, const std::function<void()> &draw)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The order matters. Together the two calls map y to height - y, so with height 40 a point at
    // y 10 lands at 30. Scaling first would move everything off the image.
    painter.translate(0, height);
    painter.scale(1, -1);
    // The scope must be a named variable. A temporary would end on this line, before draw runs.
    const platform::GraphicsContext::Scope scope({&painter, false, true});
    draw();
    // Painting has to end before the image is returned, as the painter would otherwise still be
    // active on it.
    painter.end();
    return image;
}

QColor pixelUp(const QImage &image, int x, int y)
{
    // Pixel y covers the points from y to y + 1. In an image 40 high, y 10 is read from row 40 - 1
    // - 10 = 29.
    return image.pixelColor(x, image.height() - 1 - y);
}

// Limits instead of an exact match, so that a slightly blended pixel still counts as red.
bool isRed(const QColor &c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

bool isWhite(const QColor &c)
{
    return c.red() > 250 && c.green() > 250 && c.blue() > 250;
}

// Stops at the first pixel that is not white.
bool isInk(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!isWhite(image.pixelColor(x, y)))
                return true;
    return false;
}


TEST(HVShape, NewShapesHaveNoEdgesAndNoColours)
{
    const auto shape = HVShape::shapeWithType(1);
    EXPECT_EQ(shape->type(), 1u);
    // A mask of 0 does not mean that no edge is stroked: the cases below expect it to stroke all
    // four.
    EXPECT_EQ(shape->strokeEdgeMask(), 0u);
    EXPECT_EQ(shape->frame(), QRectF());
    EXPECT_EQ(shape->cornerRadius(), 0);
    EXPECT_EQ(shape->strokeWidth(), 0);
    // An invalid colour stands for none at all, which differs from black.
    EXPECT_FALSE(shape->fillColor().isValid());
    EXPECT_FALSE(shape->strokeColor().isValid());
}

TEST(HVShape, AnEdgeMaskStrokesOneEdgeTheFirstOfMinXMaxXMaxYMinY)
{
    // Frame 10, 10, 40 x 20 with a 2-point stroke; probes just inside each edge.
    struct Probe
    {
        int x, y;
    };
    // The frame ends at x 10 + 40 = 50 and y 10 + 20 = 30, so pixels 49 and 29 are the last ones
    // inside it, and 10 is the first on either axis.
    const Probe minX{10, 20}, maxX{49, 20}, maxY{30, 29}, minY{30, 10};
    struct Case
    {
        unsigned mask;
        QList<bool> stroked; // min-x, max-x, max-y, min-y
    };
    // The single bits are 1 for min-x, 4 for max-x, 8 for min-y and 32 for max-y. In 40 = 32 + 8
    // max-y wins, and in 5 = 1 + 4 min-x wins. Mask 0 strokes the whole outline, while 2 matches
    // no edge and strokes nothing.
    const QList<Case> cases = {
        {1, {true, false, false, false}},  {4, {false, true, false, false}}, {32, {false, false, true, false}},
        {8, {false, false, false, true}},  {40, {false, false, true, false}}, {5, {true, false, false, false}},
        {0, {true, true, true, true}},     {2, {false, false, false, false}},
    };
    for (const Case &c : cases) {
        const QImage image = drawUp(60, 40, [&] {
            HVShape shape(1);
            shape.setStrokeColor(Qt::red);
            shape.setStrokeWidth(2);
            shape.setStrokeEdgeMask(c.mask);
            shape.drawInRect(QRectF(10, 10, 40, 20));
        });
        const Probe probes[4] = {minX, maxX, maxY, minY};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(isRed(pixelUp(image, probes[i].x, probes[i].y)), c.stroked[i]) << c.mask << " edge " << i;
        // No fill colour is set, so the middle stays white whatever the mask.
        EXPECT_TRUE(isWhite(pixelUp(image, 30, 20))) << c.mask;
    }
}

TEST(HVShape, FillComesFirstAndTheEdgeOnTop)
{
    const QImage image = drawUp(60, 40, [] {
        HVShape shape(1);
        shape.setFillColor(Qt::blue);
        shape.setStrokeColor(Qt::red);
        shape.setStrokeWidth(2);
        shape.setStrokeEdgeMask(8);
        shape.drawInRect(QRectF(10, 10, 40, 20));
    });
    EXPECT_EQ(pixelUp(image, 30, 20), QColor(Qt::blue));
    // The fill covers this pixel too, so red here shows that the stroke is painted after it.
    EXPECT_TRUE(isRed(pixelUp(image, 30, 10)));
    // Mask 8 selects min-y only, so the max-y edge shows plain fill up to the last row.
    EXPECT_EQ(pixelUp(image, 30, 29), QColor(Qt::blue));
    EXPECT_TRUE(isWhite(pixelUp(image, 30, 31)));
}

TEST(HVShape, ACornerRadiusStrokesTheWholeRoundedOutlineInsetByTheStrokeWidth)
{
    const QImage image = drawUp(60, 40, [] {
        HVShape shape(1);
        shape.setCornerRadius(5);
        shape.setStrokeColor(Qt::red);
        shape.setStrokeWidth(2);
        // Without a corner radius this mask would stroke the max-y edge alone. With one, all four
        // sides are expected.
        shape.setStrokeEdgeMask(40);
        shape.drawInRect(QRectF(10, 10, 40, 20));
    });
    // Inset by 2: the outline runs along x 12 and 48, y 12 and 28, each 2 points wide.
    EXPECT_TRUE(isRed(pixelUp(image, 30, 12)));
    // The line around y 28 covers 27 to 29, so pixel 27 is red; likewise pixel 47 for the line
    // around x 48. Pixel 10 lies outside the line around y 12, which starts at 11.
    EXPECT_TRUE(isRed(pixelUp(image, 30, 27)));
    EXPECT_TRUE(isRed(pixelUp(image, 12, 20)));
    EXPECT_TRUE(isRed(pixelUp(image, 47, 20)));
    EXPECT_TRUE(isWhite(pixelUp(image, 30, 10)));
    EXPECT_TRUE(isWhite(pixelUp(image, 30, 20)));
    EXPECT_TRUE(isWhite(pixelUp(image, 12, 12))); // the corner is rounded off
}

TEST(HVShape, OtherTypesDrawNothingAndReportEachDraw)
{
    HVShape shape(2);
    shape.setFillColor(Qt::red);
    shape.setStrokeColor(Qt::red);
    // Declared outside the capture so that one run gives both the reports and the pixels.
    QImage image;
    const QString reports = HVShapeDrawingTests::capturedReports([&] {
        image = drawUp(40, 40, [&] {
            shape.drawInRect(QRectF(0, 0, 40, 40));
            shape.draw();
        });
    });
    // One report for drawInRect and one for draw, so the message is not limited to the first time.
    EXPECT_EQ(reports.count(QStringLiteral("NOT IMPLEMENTED")), 2);
    EXPECT_FALSE(isInk(image));
    EXPECT_TRUE(shape.bezierPath().isEmpty());
}

TEST(HVShape, PathsOfTheRectangle)
{
    HVShape shape(1);
    shape.setFrame(QRectF(2, 3, 10, 20));
    EXPECT_EQ(shape.bezierPath().boundingRect(), QRectF(2, 3, 10, 20));
    shape.setCornerRadius(3);
    // The arcs touch the sides and do not reach past them, so rounding leaves the bounds as they
    // were.
    EXPECT_EQ(shape.bezierPath().boundingRect(), QRectF(2, 3, 10, 20));
    // A plain rectangle in a QPainterPath has 5 elements, one move and four lines. More than that
    // shows that curves were added.
    EXPECT_GT(shape.bezierPath().elementCount(), 5);

    const QImage image = drawUp(40, 40, [&] {
        shape.setFillColor(Qt::blue);
        shape.setStrokeColor(Qt::red);
        // Draws in the shape's own frame, whose middle is (2 + 5, 3 + 10) = (7, 13).
        shape.drawShape();
    });
    EXPECT_EQ(pixelUp(image, 7, 13), QColor(Qt::blue));
    // The stroke width is still 0, which Qt draws as a line one pixel wide. On the boundary at y 3
    // it may fall in the row above or below, so either will do.
    EXPECT_TRUE(isRed(pixelUp(image, 7, 3)) || isRed(pixelUp(image, 7, 2)));
}

TEST(BezierPathMRKitCoreAppKit, RoundedRectCornersLieOnWholeNumbers)
{
    const QPainterPath path = MRKitCoreAppKit::bezierPathWithRoundedRect(QRectF(10.3, 10.3, 20, 20), 4);
    // The rectangle grows outwards to whole numbers: 10.3 goes down to 10, and the far side 10.3 +
    // 20 = 30.3 goes up to 31, which makes 21. Its middle, 20.5, becomes 21 in the next check.
    EXPECT_EQ(path.boundingRect(), QRectF(10, 10, 21, 21));
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(21, 10)); // the middle of the min-y side
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Qt stores a curve as one CurveTo element and two data elements. Skipping all three
        // leaves the moves and line ends, since control points need not be whole.
        if (!e.isCurveTo() && e.type != QPainterPath::CurveToDataElement) {
            EXPECT_EQ(e.x, std::round(e.x)) << i;
            EXPECT_EQ(e.y, std::round(e.y)) << i;
        }
    }
    // Each side is straight between the arcs: (31, 14) on the max-x side, (14, 31) on max-y.
    EXPECT_TRUE(path.contains(QPointF(30.9, 20)));
    // The point is inside the rectangle but in the part of the corner that the arc of radius 4
    // cuts off.
    EXPECT_FALSE(path.contains(QPointF(10.2, 10.2)));
}

TEST(BezierPathMRKitCoreAppKit, PolylinesAndClosingAlongARect)
{
    EXPECT_TRUE(MRKitCoreAppKit::bezierPathWithPoints({}).isEmpty());
    // A single point gives a move and no line.
    const QPainterPath one = MRKitCoreAppKit::bezierPathWithPoints({HVKitAdditions::valueWithCGPoint(CGPoint{3, 4})});
    ASSERT_EQ(one.elementCount(), 1);
    EXPECT_TRUE(one.elementAt(0).isMoveTo());

    QPainterPath top;
    top.moveTo(0, 0);
    top.lineTo(10, 2);
    // The line ends at (10, 2). Closing goes on to the max-y side at (10, 8), along it to (0, 8)
    // and back to the start.
    MRKitCoreAppKit::closePathTopForRect(top, QRectF(0, 0, 10, 8));
    ASSERT_GE(top.elementCount(), 4);
    EXPECT_EQ(QPointF(top.elementAt(2)), QPointF(10, 8));
    EXPECT_EQ(QPointF(top.elementAt(3)), QPointF(0, 8));
    EXPECT_EQ(top.currentPosition(), QPointF(0, 0));

    QPainterPath bottom;
    bottom.moveTo(0, 5);
    bottom.lineTo(10, 7);
    // The rectangle begins at y 1, so the expected points show that its min-y is used and not
    // simply 0.
    MRKitCoreAppKit::closePathBottomForRect(bottom, QRectF(0, 1, 10, 8));
    EXPECT_EQ(QPointF(bottom.elementAt(2)), QPointF(10, 1));
    EXPECT_EQ(QPointF(bottom.elementAt(3)), QPointF(0, 1));
}

TEST(BezierPathMRKitCoreAppKit, LinearShadingRunsFromTheFirstColourToTheSecond)
{
    // Three groups of four: red, blue at half alpha, and the second less the first. At t 0.25 the
    // result is red 0.75, blue 0.25 and alpha 1 - 0.125 = 0.875.
    const double data[12] = {1, 0, 0, 1, 0, 0, 1, 0.5, -1, 0, 1, -0.5};
    for (const double t : {0.0, 0.25, 1.0}) {
        double out[4];
        MRKitCoreAppKit::linearShadedColor(data, &t, out);
        EXPECT_DOUBLE_EQ(out[0], 1 - t);
        EXPECT_DOUBLE_EQ(out[1], 0);
        EXPECT_DOUBLE_EQ(out[2], t);
        EXPECT_DOUBLE_EQ(out[3], 1 - 0.5 * t);
    }
}

TEST(BezierPathMRKitCoreAppKit, GradientIsRedAtTheBottomAndBlueAtTheTopWhateverTheShape)
{
    QPainterPath up; // apex at the top
    up.moveTo(0, 5);
    up.lineTo(40, 5);
    up.lineTo(20, 15);
    up.closeSubpath();
    QPainterPath down; // apex at the bottom
    down.moveTo(0, 15);
    down.lineTo(40, 15);
    down.lineTo(20, 5);
    down.closeSubpath();
    // Both triangles span y 5 to 15 with the wide side at opposite ends, so equal results show
    // that the gradient follows the bounds and not the outline.
    for (const QPainterPath &path : {up, down}) {
        const QImage image = drawUp(40, 20, [&] {
            MRKitCoreAppKit::fillRectUsingLinearGradientWithStartColor(path, Qt::red, Qt::blue);
        });
        // Row 5 has its middle at 5.5, about 5 percent of the way up the 10 points, so it is
        // nearly pure red; row 14 is just as close to blue.
        const QColor bottom = pixelUp(image, 20, 5);
        const QColor top = pixelUp(image, 20, 14);
        EXPECT_GT(bottom.red(), 220);
        EXPECT_LT(bottom.blue(), 35);
        EXPECT_GT(top.blue(), 220);
        EXPECT_LT(top.red(), 35);
        // Rows 3 and 17 lie outside the path, so the gradient must be clipped to it.
        EXPECT_TRUE(isWhite(pixelUp(image, 20, 3)));
        EXPECT_TRUE(isWhite(pixelUp(image, 20, 17)));
    }
}

TEST(HVPlattformOSString, SizesFollowTheLineBreakMode)
{
    // Only the pixel size is fixed. The family depends on the machine, so the expected sizes are
    // taken from the metrics.
    QFont font;
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const QString text = QStringLiteral("a few words that do not fit on one short line");
    const double full = metrics.horizontalAdvance(text);
    const double line = metrics.height();

    const QSizeF wrapped = HVPlattformOSString::boundingSizeWithFont(text, font, 80, 0);
    EXPECT_LE(wrapped.width(), 80);
    EXPECT_GE(wrapped.height(), 3 * line);
    const QSizeF byChar = HVPlattformOSString::boundingSizeWithFont(text, font, 80, 1);
    EXPECT_LE(byChar.width(), 80);
    EXPECT_GE(byChar.height(), 2 * line);

    const QSizeF truncated = HVPlattformOSString::sizeWithFont(text, font, 80);
    EXPECT_LE(truncated.width(), 80);
    EXPECT_NEAR(truncated.height(), line, 1);
    // This mode keeps the text on one line and reports its full width, even though that is more
    // than the 80 given.
    const QSizeF clipped = HVPlattformOSString::boundingSizeWithFont(text, font, 80, 2);
    EXPECT_NEAR(clipped.width(), full, 1);
    EXPECT_NEAR(clipped.height(), line, 1);
    // A line break in the text still starts a new line in this mode.
    EXPECT_NEAR(HVPlattformOSString::boundingSizeWithFont(QStringLiteral("a\nb"), font, 80, 4).height(), 2 * line, 1);
    // Text without characters has no height either, not that of one empty line.
    EXPECT_EQ(HVPlattformOSString::boundingSizeWithFont(QString(), font, 80, 0), QSizeF(0, 0));
}

TEST(HVPlattformOSString, DrawnTextStaysInsideItsRectangleFromTheTop)
{
    QFont font;
    font.setPixelSize(12);
    const QString text = QStringLiteral("a few words that do not fit on one short line");
    const QImage image = drawUp(100, 60, [&] {
        HVPlattformOSString::drawInRect(text, QRectF(10, 20, 60, 30), font, Qt::black, 0);
    });
    // Each start value lies beyond any real pixel on the side that the first inked pixel will
    // replace. If nothing was drawn, top stays -1 and the ASSERT stops the test.
    int top = -1, bottom = 1000, right = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            if (!isWhite(pixelUp(image, x, y))) {
                top = std::max(top, y);
                bottom = std::min(bottom, y);
                right = std::max(right, x);
            }
    ASSERT_GE(top, 0);
    // The rectangle runs from y 20 to 50 and x 10 to 70, with its top at 50 because y grows
    // upwards.
    EXPECT_LE(top, 50);
    EXPECT_GE(top, 44); // the first line starts at the rect's top
    EXPECT_GE(bottom, 20);
    EXPECT_LE(right, 70);
}

} // namespace HVShapeDrawingTests
