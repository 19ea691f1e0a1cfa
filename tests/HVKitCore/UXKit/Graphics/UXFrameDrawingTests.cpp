/*
 * Draws shape frames and image frames into small transparent images and reads single pixels back
 * to check borders, fills, fitting, tinting and cached bitmaps. The helpers create the image at a
 * device pixel ratio, draw one frame through a UXGraphicsContext and hand the image back. Probes
 * use logical points, so the same coordinates hold at scale 1 and scale 2. Several tests keep one
 * frame, change a property and draw again, which shows whether its cached path or bitmap follows
 * the change.
 */
#include "OutputCapture.h"
#include "UXGraphicsContext.h"
#include "UXImageFrame.h"
#include "UXShapeFrame.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace UXFrameDrawingTests {

// The image has width × scale device pixels, so 100 × 50 at scale 2 is 200 × 100. The ratio is set
// before a painter opens the image, which lets the painter work in logical units. The fill is
// needed because a new QImage holds undefined pixels.
QImage canvasImage(int width, int height, double scale)
{
    QImage image(int(width * scale), int(height * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// Truncates to the device pixel that holds the logical point: y = 2.5 is row 2 at scale 1 and row
// 5 at scale 2.
QColor pixel(const QImage &image, double x, double y)
{
    return image.pixelColor(int(x * image.devicePixelRatio()), int(y * image.devicePixelRatio()));
}

// A frame drawn into a 100 × 50 image whose painter has y growing upwards, in (0, 0, 100, 50).
QImage drawShapeFrame(UXShapeFrame &frame, double scale)
{
    QImage image = canvasImage(100, 50, scale);
    QPainter painter(&image);
    // Together the two transforms map y to 50 - y, so the band from y = 48 to 50 lands on screen
    // rows 0 to 2.
    painter.translate(0, 50);
    painter.scale(1, -1);
    UXGraphicsContext context(&painter, nullptr, true);
    frame.drawInRect(QRectF(0, 0, 100, 50), context);
    return image;
}

class ShapeFrameScaleTest : public ::testing::TestWithParam<double>
{
};

TEST_P(ShapeFrameScaleTest, BordersFollowTheEdgeBits)
{
    // Screen probes (y downwards) in the middle of each band of width 2: the edge at the largest y
    // is at the top of the screen.
    struct Case
    {
        unsigned edges;
        bool top, left, bottom, right;
    };
    const Case cases[] = {{1, true, false, false, false},
                          {2, false, true, false, false},
                          {4, false, false, true, false},
                          {8, false, false, false, true},
                          {4 | 2, false, true, true, false},
                          {15, true, true, true, true}};
    for (const Case &c : cases) {
        UXShapeFrame frame;
        // The fill has no blue, so a blue value of 255 in a probe can only come from the border.
        frame.setFillColor(QColor(255, 0, 0));
        frame.setBorderColor(QColor(0, 0, 255));
        frame.setBorderWidth(2);
        frame.setBorderEdges(c.edges);
        const QImage image = drawShapeFrame(frame, GetParam());
        const SCOPED_TRACE(testing::Message() << "edges " << c.edges);
        EXPECT_EQ(pixel(image, 50, 1).blue() == 255, c.top);
        EXPECT_EQ(pixel(image, 1, 25).blue() == 255, c.left);
        EXPECT_EQ(pixel(image, 50, 49).blue() == 255, c.bottom);
        EXPECT_EQ(pixel(image, 99, 25).blue() == 255, c.right);
        EXPECT_EQ(pixel(image, 50, 25), QColor(255, 0, 0)) << "the fill";
        // Row 2 at scale 1 is the first row past the band. This must hold for each mask, with or
        // without a top edge.
        EXPECT_EQ(pixel(image, 50, 2.5).blue(), 0) << "the band is 2 wide";
    }
}

TEST_P(ShapeFrameScaleTest, RoundedBorderRunsAllAroundCentredOnTheEdge)
{
    UXShapeFrame frame;
    frame.setBorderColor(QColor(0, 0, 255));
    frame.setBorderWidth(4);
    frame.setBorderRadius(5);
    // Only the top bit is set, yet with a radius the border is one closed outline, so the left and
    // bottom probes are painted as well.
    frame.setBorderEdges(1);
    // The 10 point margin around the rect leaves room for the outer half of the stroke. Width 4
    // centred on x = 10 covers 8 to 12, so 8.5 and 11 are painted and 13 is empty, as no fill is
    // set.
    QImage image = canvasImage(120, 70, GetParam());
    {
        QPainter painter(&image);
        UXGraphicsContext context(&painter, nullptr, true);
        frame.drawInRect(QRectF(10, 10, 100, 50), context);
    }
    EXPECT_GT(pixel(image, 8.5, 35).alpha(), 200) << "outside the left edge";
    EXPECT_GT(pixel(image, 11, 35).alpha(), 200) << "inside the left edge";
    EXPECT_EQ(pixel(image, 13, 35).alpha(), 0);
    EXPECT_GT(pixel(image, 60, 61).alpha(), 200) << "the bottom too";
}

TEST(ShapeFrameTest, OnlyTheFillWithoutABorder)
{
    // Each variant disables the border in one way and keeps the other two settings valid: zero
    // width, no edges, or an invalid colour. The probe at x = 0.5 lies where a left border would
    // be.
    for (int variant = 0; variant < 3; ++variant) {
        UXShapeFrame frame;
        frame.setFillColor(QColor(255, 0, 0));
        frame.setBorderColor(variant == 2 ? QColor() : QColor(0, 0, 255));
        frame.setBorderWidth(variant == 0 ? 0 : 2);
        frame.setBorderEdges(variant == 1 ? 0 : 15);
        const QImage image = drawShapeFrame(frame, 1);
        EXPECT_EQ(pixel(image, 0.5, 25), QColor(255, 0, 0)) << variant;
        EXPECT_TRUE(frame.outlinePath().isEmpty()) << variant;
    }
}

TEST(ShapeFrameTest, PathsFollowEveryChangeAndRadiiAreClamped)
{
    UXShapeFrame frame;
    frame.setBorderColor(Qt::black);
    frame.setBorderEdges(2);
    // Both widths are below 1, so a comparison that dropped fractions would take 0.5 and 0.9 as
    // equal and keep the old path. With only the left edge set, the outline is as wide as the
    // border.
    frame.setBorderWidth(0.5);
    frame.ensureShapePathForRect(QRectF(0, 0, 100, 50));
    const double before = frame.outlinePath().boundingRect().width();
    frame.setBorderWidth(0.9);
    frame.ensureShapePathForRect(QRectF(0, 0, 100, 50));
    EXPECT_NEAR(frame.outlinePath().boundingRect().width(), 0.9, 1e-9);
    EXPECT_NEAR(before, 0.5, 1e-9);

    // An oversized radius must still give a usable shape. At 25, half the height, the corner
    // centre is (25, 25) and (2, 2) lies about 32.5 away, outside the curve.
    frame.setBorderRadius(1000);
    frame.ensureShapePathForRect(QRectF(0, 0, 100, 50));
    EXPECT_TRUE(frame.shapePath().contains(QPointF(50, 25)));
    EXPECT_FALSE(frame.shapePath().contains(QPointF(2, 2)));
    frame.dispose();
    EXPECT_TRUE(frame.isDisposed());
    EXPECT_TRUE(frame.shapePath().isEmpty());
}

QImage squareImage(int width, int height, const QColor &color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

TEST(ImageFrameTest, CanvasSizesAndFitting)
{
    UXImageFrame frame;
    frame.setImage(squareImage(100, 50, Qt::red));
    // Without a canvas size the result is empty even though an image is set. With 40 × 40 the
    // smaller ratio, 40 / 100, wins and gives 40 × 20.
    EXPECT_EQ(frame.resolvedCanvasSize(), QSizeF(0, 0));
    frame.setCanvasSize(QSizeF(40, 40));
    EXPECT_EQ(frame.resolvedCanvasSize(), QSizeF(40, 20));
    EXPECT_EQ(UXImageFrame::fitSize(QSizeF(100, 50), QSizeF(40, 40)), QSizeF(40, 20));
    // Fitting also enlarges: 10 × 10 grows by 4 to fill the target.
    EXPECT_EQ(UXImageFrame::fitSize(QSizeF(10, 10), QSizeF(40, 40)), QSizeF(40, 40));

    // The capture has to exist before the failing calls, which report to standard error and return
    // empty values instead of aborting.
    OutputCapture capture;
    UXImageFrame empty;
    EXPECT_EQ(empty.resolvedCanvasSize(), QSizeF(0, 0));
    EXPECT_TRUE(empty.image(QImage(), QSizeF(4, 4), 0).isNull());
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for self.image"));
    EXPECT_TRUE(capture.standardError().contains("#ensure failed for image != nil"));
}

// Draws the frame into a 40 × 40 widget-like (y downwards) image at the scale.
QImage drawImageFrame(UXImageFrame &frame, double scale)
{
    QImage image = canvasImage(40, 40, scale);
    QPainter painter(&image);
    UXGraphicsContext context(&painter, nullptr, true);
    frame.drawInRect(QRectF(0, 0, 40, 40), context);
    return image;
}

TEST(ImageFrameTest, StylesAndTheCacheFollowEveryChange)
{
    // One frame serves the whole test, so each setter after a draw has to make the existing bitmap
    // stale.
    UXImageFrame frame;
    EXPECT_EQ(pixel(drawImageFrame(frame, 1), 20, 20).alpha(), 0) << "no image, nothing";
    frame.setImage(squareImage(100, 50, QColor(255, 0, 0)));
    QImage image = drawImageFrame(frame, 2);
    EXPECT_EQ(pixel(image, 20, 20), QColor(255, 0, 0)) << "own colours";
    // The fitted image covers y 10 to 30, so y = 5 is in the blank strip above it.
    EXPECT_EQ(pixel(image, 20, 5).alpha(), 0) << "fitted to 40 × 20 and centred";

    frame.setNormalColor(QColor(0, 255, 0));
    EXPECT_EQ(pixel(drawImageFrame(frame, 2), 20, 20), QColor(0, 255, 0));
    frame.setStyle(UXImageFrameStyleWhite);
    EXPECT_EQ(pixel(drawImageFrame(frame, 2), 20, 20), QColor(255, 255, 255));
    // The alpha of 100 does not reach the result: the opaque image comes out in opaque blue.
    frame.setTintColor(QColor(0, 0, 255, 100));
    frame.setStyle(UXImageFrameStyleTinted);
    EXPECT_EQ(pixel(drawImageFrame(frame, 2), 20, 20), QColor(0, 0, 255)) << "tinted at alpha 1";
    // A style value that draws nothing at all, although the image and colours are still set.
    frame.setStyle(5);
    EXPECT_EQ(pixel(drawImageFrame(frame, 2), 20, 20).alpha(), 0);

    frame.setStyle(UXImageFrameStyleOriginal);
    frame.setCanvasSize(QSizeF(20, 20));
    image = drawImageFrame(frame, 1);
    EXPECT_EQ(pixel(image, 20, 20), QColor(255, 0, 0));
    // The 20 × 10 image is centred at y 15 to 25, so row 14 is just above it.
    EXPECT_EQ(pixel(image, 20, 14).alpha(), 0) << "canvas 20 × 20: image 20 × 10";
}

TEST(ImageFrameTest, ScaleChangesRebuildUnlessOmitted)
{
    UXImageFrame frame;
    frame.setImage(squareImage(10, 10, Qt::red));
    // On the 40 × 40 target this gives a circle of radius 20, and (1, 1) is about 27 from its
    // centre.
    frame.setRadius(100); // clamped to half the target
    QImage image = drawImageFrame(frame, 2);
    EXPECT_EQ(pixel(image, 20, 20), QColor(255, 0, 0));
    EXPECT_EQ(pixel(image, 1, 1).alpha(), 0) << "clipped to the round";
    ASSERT_TRUE(frame.hasCachedBitmap());
    frame.setOmitCacheUpdate(true);
    drawImageFrame(frame, 1);
    EXPECT_TRUE(frame.hasCachedBitmap());
    // Disposing drops the bitmap even while cache updates are omitted.
    frame.dispose();
    EXPECT_FALSE(frame.hasCachedBitmap());
}

TEST(ImageFrameTest, CopiesAreEqual)
{
    UXImageFrame frame;
    frame.setImage(squareImage(4, 4, Qt::red));
    frame.setStyle(2);
    frame.setTintColor(Qt::blue);
    frame.setMargin(QMarginsF(1, 2, 3, 4));
    const auto copy = frame.copy();
    EXPECT_TRUE(copy->isEqual(frame));
    // The copy is an object of its own: changing its radius leaves the source as it was, and the
    // radius takes part in the comparison.
    copy->setRadius(3);
    EXPECT_FALSE(copy->isEqual(frame));
}

// Runs each TEST_P above once per device pixel ratio. The plain TEST cases choose their scale in
// the call to the drawing helper.
INSTANTIATE_TEST_SUITE_P(Scales, ShapeFrameScaleTest, ::testing::Values(1.0, 2.0));

} // namespace UXFrameDrawingTests
