/*
 * Pins down which painter a drawing context reports, and which way up it says y runs, by reading
 * back recorded state and pixels. Painters become current through nested scopes, so the tests look
 * at the context inside a scope, after it closes and with none open. Image handlers, views and
 * lent painters each get their own test, and the last one covers the tracing fill that paints into
 * whatever is current. Pixels are sampled well inside the filled or empty area, so rounding at its
 * edges doesn't matter.
 */
#include "HVTraceLog.h"
#include "Image+UXKit.h"
#include "UXGraphicsContext+Drawing.h"
#include "UXGraphicsContext.h"
#include "UXBaseView.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The fill is needed because a new QImage has uninitialised pixels, and tests that expect alpha 0
// in untouched areas would read garbage.
QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

TEST(UXGraphicsContextTest, CurrentPortIsThePainterOfTheDrawingAtHand)
{
    // With no scope open the call still returns a context object; only its painter is null.
    EXPECT_EQ(UXGraphicsContext::graphicsContextWithCurrentGraphicPort()->ctx(), nullptr);
    QImage image = transparentImage(4, 4);
    QPainter painter(&image);
    {
        const platform::GraphicsContext::Scope outer({&painter, true, true});
        // This painter is not begun on any device. Only its address is compared, to tell the
        // nested scope from the outer one.
        QPainter inner;
        {
            const platform::GraphicsContext::Scope nested({&inner, false, false});
            const auto context = UXGraphicsContext::graphicsContextWithCurrentGraphicPort();
            EXPECT_EQ(context->ctx(), &inner);
            EXPECT_FALSE(context->isFlipped());
            EXPECT_FALSE(context->isDrawingToScreen());
            EXPECT_EQ(context->view(), nullptr);
        }
        // Closing the nested scope must bring back the outer painter, not clear the current one.
        EXPECT_EQ(UXGraphicsContext::graphicsContextWithCurrentGraphicPort()->ctx(), &painter);
    }
    EXPECT_EQ(platform::GraphicsContext::current().painter, nullptr);
}

TEST(UXGraphicsContextTest, ImageDrawsThroughItsHandlerEachTimeWithYUpwards)
{
    // The handler captures these by reference and runs at each paint, so they are declared before
    // the image and outlive it.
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
    // The aspect ratio is kept: 20x10 fitted into 100x100 grows by 5 to 100x50.
    EXPECT_EQ(image.actualSize(QSize(100, 100)), QSize(100, 50));

    // The target is twice the image's size, which separates scaling from the rect the handler
    // gets: it still sees 20x10, and its 20x5 red band lands on rows 10 to 19 here.
    QImage target = transparentImage(40, 20);
    {
        QPainter painter(&target);
        image.paint(&painter, QRect(0, 0, 40, 20));
        image.paint(&painter, QRect(0, 0, 40, 20));
    }
    // Two paints of the same size give two calls, so no earlier result was reused.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(handed, QRectF(0, 0, 20, 10));
    EXPECT_EQ(target.pixelColor(5, 15), QColor(Qt::red)); // bottom half painted
    EXPECT_EQ(target.pixelColor(5, 5).alpha(), 0);        // top half untouched

    const QPixmap pixmap = image.pixmap(QSize(20, 10));
    // Making a pixmap runs the handler once more. In its 10 rows the red half is rows 5 to 9,
    // hence the sample at row 8.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(pixmap.toImage().pixelColor(2, 8), QColor(Qt::red));
}

// A kit view that draws through a context for itself and records what the context says.
class ContextProbeView : public UXBaseView
{
public:
    using UXBaseView::UXBaseView;
    bool drawn = false;
    // Starts as true, the opposite of the first expected result, so a drawing block that did not
    // run would fail the test.
    bool contextFlipped = true;
    bool windowHasPainter = false;
    QWidget *contextView = nullptr;
    QWidget *windowContextView = nullptr;

protected:
    // Results are only recorded here, during the paint pass; the test checks them once grab() has
    // returned.
    void drawRect(const QRectF &) override
    {
        drawn = true;
        const auto inWindow = UXGraphicsContext::graphicsContextInWindow(window());
        windowHasPainter = inWindow->ctx() != nullptr;
        windowContextView = inWindow->view();
        UXGraphicsContextDrawing::drawInView(this, [&](UXGraphicsContext &context) {
            contextFlipped = context.isFlipped();
            contextView = context.view();
            // The lower half in the view's y-up space.
            context.ctx()->fillRect(QRectF(0, 0, bounds().width(), bounds().height() / 2), Qt::blue);
        });
    }
};

TEST(UXGraphicsContextTest, ContextInViewWrapsThePainterTheViewDrawsWith)
{
    QWidget window;
    window.resize(20, 20);
    // The window is the parent and deletes the view.
    auto *view = new ContextProbeView(&window);
    view->setGeometry(0, 0, 20, 20);
    // grab() renders the window and its children at once, without showing it, so the fields are
    // filled when it returns.
    const QImage shot = window.grab().toImage();
    ASSERT_TRUE(view->drawn);
    EXPECT_FALSE(view->contextFlipped); // the kit's views are y-up unless flipped
    EXPECT_EQ(view->contextView, view);
    // The fill covers y 0 to 10 counted from the bottom, which is rows 10 to 19 of the grabbed
    // image.
    EXPECT_EQ(shot.pixelColor(10, 15), QColor(Qt::blue)); // lower half on screen
    EXPECT_NE(shot.pixelColor(10, 5), QColor(Qt::blue));
    // The window's context is the same paint pass, with the window as its view.
    EXPECT_TRUE(view->windowHasPainter);
    EXPECT_EQ(view->windowContextView, &window);

    // The flag was false after the first grab, so a true value can only come from the second pass.
    view->setFlipped(true);
    window.grab();
    EXPECT_TRUE(view->contextFlipped);
}

TEST(UXGraphicsContextTest, ContextsOutsideADrawingHaveNoPainter)
{
    QWidget window;
    // Declared after its parent, so it is destroyed first and the window does not try to delete a
    // stack object.
    QWidget plain(&window);
    const auto inView = UXGraphicsContext::graphicsContextInView(&plain);
    EXPECT_EQ(inView->ctx(), nullptr);
    EXPECT_TRUE(inView->isFlipped()); // a plain widget is y-down
    const auto inWindow = UXGraphicsContext::graphicsContextInWindow(&window);
    EXPECT_EQ(inWindow->ctx(), nullptr);
    EXPECT_EQ(inWindow->view(), &window);
    // Drawing through a context without a painter does nothing, and does not crash.
    UXGraphicsContextDrawing::drawInView(&plain, [](UXGraphicsContext &context) {
        UXGraphicsContextDrawing::drawCircleMaskInRect(context, QRectF(0, 0, 4, 4));
    });

    // An image's painter is no window's context, even while it is current.
    QImage image = transparentImage(4, 4);
    QPainter painter(&image);
    // The view lookup below accepts this painter although it paints an image, while the window
    // lookup turns it down.
    const platform::GraphicsContext::Scope current({&painter, true, true});
    EXPECT_EQ(UXGraphicsContext::graphicsContextInWindow(&window)->ctx(), nullptr);
    EXPECT_EQ(UXGraphicsContext::graphicsContextInView(&plain)->ctx(), &painter);
}

TEST(UXGraphicsContextTest, DrawInCGContextLendsThePainterOnlyForTheBlock)
{
    QImage image = transparentImage(4, 4);
    QPainter painter(&image);
    // Both start with values the block must change, which proves that it ran before the call
    // returned.
    bool flipped = false;
    QPainter *current = nullptr;
    UXGraphicsContextDrawing::drawInCGContext(&painter, [&] {
        const auto context = UXGraphicsContext::graphicsContextWithCurrentGraphicPort();
        current = context->ctx();
        flipped = context->isFlipped();
    });
    EXPECT_EQ(current, &painter);
    EXPECT_TRUE(flipped); // a plain painter's y grows downwards
    EXPECT_EQ(platform::GraphicsContext::current().painter, nullptr);
    const platform::GraphicsPort port = platform::GraphicsContext::graphicsContextWithGraphicsPort(&painter, true);
    EXPECT_TRUE(port.flipped);
    EXPECT_EQ(port.painter, &painter);
}

TEST(TraceRectFillTest, FillsFaintlyInTheCurrentContextAndIgnoresNoContext)
{
    // No assertion follows: the call passes by returning without a current painter.
    TraceRectFill(Qt::blue, QRectF(0, 0, 10, 10)); // outside any drawing: nothing happens

    QImage image(10, 10, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    {
        const platform::GraphicsContext::Scope current({&painter, true, true});
        TraceRectFill(Qt::black, QRectF(0, 0, 5, 10));
    }
    // Ends painting before the pixels are read back.
    painter.end();
    // 10 % black over white leaves 255 * 0.9 = 229.5; the tolerance of 2 absorbs rounding in the
    // blend.
    EXPECT_NEAR(image.pixelColor(2, 5).red(), 230, 2); // 10 % black over white
    EXPECT_EQ(image.pixelColor(7, 5), QColor(Qt::white));
}

} // namespace
