#include "Platform/Graphics/ShadowLayer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <vector>

using namespace platform;

namespace ShadowLayerTests {

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A filled square drawn with the shadow into a transparent image.
QImage shadowedSquare(QSize size, const QRectF &square, const ShadowState &shadow)
{
    QImage image = transparentImage(size.width(), size.height());
    QPainter painter(&image);
    drawWithShadow(&painter, shadow, [&](QPainter *ctx) { ctx->fillRect(square, Qt::red); });
    return image;
}

int alphaAt(const QImage &image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

} // namespace ShadowLayerTests

using namespace ShadowLayerTests;

// The shadow of a square moved well aside (so the square does not hide it) must be centred on
// the moved square: a blur that leans to one side moves the shadow.
TEST(ShadowLayerTest, BlurredShadowIsCentredOnTheOffsetDrawing)
{
    for (const double blur : {2.0, 3.0, 5.0, 8.0, 12.0}) {
        // The square spans x 10..29; its shadow 60..79, centred at 69.5.
        const QImage image = shadowedSquare({140, 40}, QRectF(10, 10, 20, 20), {QPointF(50, 0), blur, Qt::black});
        for (int d = 0; d < 20; ++d)
            EXPECT_NEAR(alphaAt(image, 69 - d, 20), alphaAt(image, 70 + d, 20), 1) << "blur " << blur << ", " << d;
        EXPECT_EQ(alphaAt(image, 40, 20), 0) << blur;
    }
}

// A long edge blurred by a Gaussian whose standard deviation is half the blur: half the colour's
// alpha on the edge, falling as the normal distribution beyond it.
TEST(ShadowLayerTest, EdgeFollowsTheGaussianOfHalfTheBlur)
{
    for (const double blur : {4.0, 8.0, 16.0}) {
        const double sigma = blur / 2;
        const QImage image = shadowedSquare({200, 200}, QRectF(20, 20, 80, 160), {QPointF(80, 0), blur, Qt::black});
        // The shadow's right edge lies at x = 180; pixel x has its centre at x + 0.5.
        for (int x = 170; x < 195; ++x) {
            const double expected = 255 * 0.5 * std::erfc((x + 0.5 - 180) / (sigma * std::sqrt(2.0)));
            EXPECT_NEAR(alphaAt(image, x, 100), expected, 9) << "blur " << blur << ", x " << x;
        }
    }
}

TEST(ShadowLayerTest, ColourAndAlphaTintTheShadow)
{
    const QImage image =
        shadowedSquare({80, 40}, QRectF(5, 5, 20, 20), {QPointF(40, 0), 2, QColor(0, 0, 255, 128)});
    const QRgb inside = image.pixel(55, 15); // premultiplied
    EXPECT_NEAR(qAlpha(inside), 128, 1);
    EXPECT_EQ(qRed(inside), 0);
    EXPECT_EQ(qBlue(inside), qAlpha(inside));
    EXPECT_EQ(QColor::fromRgba(image.pixel(15, 15)), QColor(Qt::red)) << "the drawing itself, unchanged";
}

// The layer and the blur's buffers are kept between shadows: whatever a larger shadow in another
// colour left in them must not show in the next one, nor must a shadow larger than what is kept.
TEST(ShadowLayerTest, ShadowsDoNotDependOnTheShadowsBefore)
{
    const ShadowState small{QPointF(3, 4), 4, Qt::black};
    const QImage first = shadowedSquare({60, 60}, QRectF(10, 10, 30, 30), small);
    for (const int side : {100, 700}) {
        const QImage large =
            shadowedSquare({side + 40, side + 40}, QRectF(5, 5, side, side), {QPointF(10, 10), 6, Qt::green});
        EXPECT_GT(qGreen(large.pixel(side + 10, side + 10)), 100) << side;
        EXPECT_EQ(shadowedSquare({60, 60}, QRectF(10, 10, 30, 30), small), first) << side;
    }
}

// A shadowed drawing may itself draw with a shadow: the inner shadow is drawn while the outer
// drawing is recorded, and both end up in the image.
TEST(ShadowLayerTest, NestedShadowsBothShow)
{
    QImage image = transparentImage(120, 40);
    {
        QPainter painter(&image);
        drawWithShadow(&painter, {QPointF(0, 0), 2, Qt::blue}, [](QPainter *outer) {
            outer->fillRect(QRectF(5, 5, 20, 20), Qt::red);
            drawWithShadow(outer, {QPointF(40, 0), 2, Qt::green}, [](QPainter *inner) {
                inner->fillRect(QRectF(35, 5, 20, 20), Qt::red);
            });
        });
    }
    EXPECT_EQ(QColor::fromRgba(image.pixel(15, 15)), QColor(Qt::red));
    EXPECT_EQ(QColor::fromRgba(image.pixel(45, 15)), QColor(Qt::red));
    EXPECT_GT(qGreen(image.pixel(85, 15)), 200) << "the inner shadow";
}

namespace ShadowLayerTests {

struct Drawing
{
    const char *name;
    std::function<void(QPainter *)> draw;
};

QImage checkerImage()
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgba(0, 0, 255, 255) : qRgba(255, 255, 0, 255));
    return image;
}

} // namespace ShadowLayerTests

// The drawing is recorded, then replayed on the layer: whatever it draws (text, wide strokes
// whose miters reach beyond the shape, clipped fills, images, transforms, composition) must come
// out as if drawn straight, and none of it cut off by the layer's bounds.
TEST(ShadowLayerTest, DrawingOnTopLooksAsDrawnWithoutShadow)
{
    const std::vector<Drawing> drawings = {
        {"text",
         [](QPainter *p) {
             QFont font("DejaVu Sans");
             font.setPixelSize(18);
             p->setFont(font);
             p->setPen(Qt::darkGreen);
             p->drawText(QPointF(10, 40), "Way point");
         }},
        {"miter stroke",
         [](QPainter *p) {
             p->setPen(QPen(Qt::red, 8, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
             p->setBrush(Qt::NoBrush);
             p->drawPolyline(QPolygonF({QPointF(20, 50), QPointF(40, 12), QPointF(60, 50)}));
         }},
        {"clipped ellipse",
         [](QPainter *p) {
             p->setClipRect(QRectF(10, 10, 30, 20));
             p->setPen(Qt::NoPen);
             p->setBrush(Qt::magenta);
             p->drawEllipse(QRectF(10, 10, 50, 40));
         }},
        {"rotated image and lines",
         [](QPainter *p) {
             p->translate(40, 30);
             p->rotate(30);
             p->drawImage(QRectF(-16, -16, 32, 32), checkerImage());
             p->setPen(QPen(Qt::black, 2));
             p->drawLine(QPointF(-30, 20), QPointF(30, 20));
             p->drawRect(QRectF(-20, -20, 40, 40));
         }},
        {"saved and restored state",
         [](QPainter *p) {
             p->save();
             p->setOpacity(0.5);
             p->fillRect(QRectF(10, 10, 30, 30), Qt::blue);
             p->restore();
             p->setCompositionMode(QPainter::CompositionMode_Source);
             p->fillRect(QRectF(30, 30, 20, 20), QColor(255, 0, 0, 128));
         }},
    };
    for (const Drawing &drawing : drawings) {
        QImage straight = transparentImage(300, 80);
        {
            QPainter painter(&straight);
            painter.setRenderHint(QPainter::Antialiasing);
            drawing.draw(&painter);
        }
        QImage shadowed = transparentImage(300, 80);
        {
            QPainter painter(&shadowed);
            painter.setRenderHint(QPainter::Antialiasing);
            drawWithShadow(&painter, {QPointF(150, 0), 3, Qt::black}, drawing.draw);
        }
        EXPECT_EQ(shadowed.copy(0, 0, 140, 80), straight.copy(0, 0, 140, 80)) << drawing.name;
        int shadowPixels = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 150; x < 300; ++x)
                shadowPixels += alphaAt(shadowed, x, y) > 0;
        EXPECT_GT(shadowPixels, 50) << drawing.name;
    }
}

// Only what lies on the device or near enough to throw a shadow onto it makes the layer: a huge
// drawing does not make a huge layer.
TEST(ShadowLayerTest, DrawingFarBeyondTheDeviceStillShadowsItsVisiblePart)
{
    const QImage image = shadowedSquare({60, 60}, QRectF(-100000, 10, 200000, 20), {QPointF(0, 10), 2, Qt::black});
    EXPECT_EQ(QColor::fromRgba(image.pixel(30, 15)), QColor(Qt::red));
    EXPECT_GT(alphaAt(image, 30, 35), 200);
    EXPECT_EQ(alphaAt(image, 30, 50), 0);
}

// Blurs and offsets that are no number, negative or absurdly large still leave the drawing.
TEST(ShadowLayerTest, UnusableBlursAndOffsetsStillDrawTheDrawing)
{
    const double nan = std::nan("");
    const std::vector<ShadowState> shadows = {
        {QPointF(0, 4), nan, Qt::black},
        {QPointF(0, 4), -3, Qt::black},
        {QPointF(nan, 4), 2, Qt::black},
        {QPointF(1e300, -1e300), 2, Qt::black},
        {QPointF(0, 4), 1e12, Qt::black},
    };
    for (const ShadowState &shadow : shadows) {
        const QImage image = shadowedSquare({40, 40}, QRectF(10, 10, 10, 10), shadow);
        EXPECT_EQ(QColor::fromRgba(image.pixel(15, 15)), QColor(Qt::red)) << shadow.offset.x() << " " << shadow.blur;
        EXPECT_EQ(alphaAt(image, 35, 5), 0) << shadow.offset.x() << " " << shadow.blur;
    }
}
