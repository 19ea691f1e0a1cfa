#include "HVTraceLog.h"
#include "Image+UXKit.h"
#include "UXGraphicsContext.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

TEST(UXGraphicsContextTest, CurrentPortIsThePainterOfTheDrawingAtHand)
{
    EXPECT_EQ(UXGraphicsContext::graphicsContextWithCurrentGraphicPort()->ctx(), nullptr);
    QImage image = transparentImage(4, 4);
    QPainter painter(&image);
    {
        const platform::GraphicsContext::Scope outer({&painter, true, true});
        QPainter inner;
        {
            const platform::GraphicsContext::Scope nested({&inner, false, false});
            const auto context = UXGraphicsContext::graphicsContextWithCurrentGraphicPort();
            EXPECT_EQ(context->ctx(), &inner);
            EXPECT_FALSE(context->isFlipped());
            EXPECT_FALSE(context->isDrawingToScreen());
            EXPECT_EQ(context->view(), nullptr);
        }
        EXPECT_EQ(UXGraphicsContext::graphicsContextWithCurrentGraphicPort()->ctx(), &painter);
    }
    EXPECT_EQ(platform::GraphicsContext::current().painter, nullptr);
}

TEST(UXGraphicsContextTest, ImageDrawsThroughItsHandlerEachTimeWithYUpwards)
{
    int calls = 0;
    QRectF handed;
    const QIcon image = UXKit::imageWithSize(QSizeF(20, 10), [&](UXGraphicsContext &context, const QRectF &rect) {
        ++calls;
        handed = rect;
        EXPECT_EQ(UXGraphicsContext::graphicsContextWithCurrentGraphicPort()->ctx(), context.ctx());
        EXPECT_FALSE(context.isFlipped());
        // The lower half of the image, y growing upwards.
        context.ctx()->fillRect(QRectF(0, 0, rect.width(), rect.height() / 2), Qt::red);
    });
    EXPECT_EQ(image.availableSizes(), QList<QSize>{QSize(20, 10)});
    EXPECT_EQ(image.actualSize(QSize(100, 100)), QSize(100, 50));

    QImage target = transparentImage(40, 20);
    {
        QPainter painter(&target);
        image.paint(&painter, QRect(0, 0, 40, 20));
        image.paint(&painter, QRect(0, 0, 40, 20));
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(handed, QRectF(0, 0, 20, 10));
    EXPECT_EQ(target.pixelColor(5, 15), QColor(Qt::red)); // bottom half painted
    EXPECT_EQ(target.pixelColor(5, 5).alpha(), 0);        // top half untouched

    const QPixmap pixmap = image.pixmap(QSize(20, 10));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(pixmap.toImage().pixelColor(2, 8), QColor(Qt::red));
}

TEST(TraceRectFillTest, FillsFaintlyInTheCurrentContextAndIgnoresNoContext)
{
    TraceRectFill(Qt::blue, QRectF(0, 0, 10, 10)); // outside any drawing: nothing happens

    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    {
        const platform::GraphicsContext::Scope current({&painter, true, true});
        TraceRectFill(Qt::black, QRectF(0, 0, 5, 10));
    }
    painter.end();
    EXPECT_NEAR(image.pixelColor(2, 5).red(), 230, 2); // 10 % black over white
    EXPECT_EQ(image.pixelColor(7, 5), QColor(Qt::white));
}

} // namespace
