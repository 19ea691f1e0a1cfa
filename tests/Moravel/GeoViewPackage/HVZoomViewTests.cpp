/*
 * Drives a zoomable view inside a real scroll area and checks its scale, visible rectangle,
 * animations, cursors and mouse tracking. The fixture builds the window and view, and a manual
 * clock replaces waiting: a test advances the time, then turns the run loop so that due frames are
 * delivered. Rectangles are in the view's bounds coordinates, which are y-up, while widget
 * positions are y-down pixels. At scale 4 the 400-pixel viewport shows 100 units, and the
 * unscrolled view shows the top, {0, 300}. Tracking starts with a direct call and is then fed by
 * events sent to the view.
 */
#include "HVZoomView.h"

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/GraphicsContext.h"

#include "ManualClockScope.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>

namespace HVZoomViewTests {

// Draws white content and the scale rectangle over it, as an embedding view would.
class ContentZoomView : public HVZoomView
{
public:
    using HVZoomView::HVZoomView;
    // Counts the tracking callbacks, so a test can tell how often a drag reported progress and
    // that it ended once.
    int scrollUpdates = 0;
    int scrollEnds = 0;

    void viewDidUpdateScrollTracking() override { ++scrollUpdates; }
    void viewDidEndScrollTracking() override { ++scrollEnds; }

protected:
    void drawRect(const QRectF &dirtyRect) override
    {
        // The content has to be painted first, since the fill covers the whole bounds and would
        // wipe out the scale rectangle's shading and frame.
        platform::GraphicsContext::current().painter->fillRect(boundsRect().toQRectF(), Qt::white);
        drawScaleRect(CGRect::fromQRectF(dirtyRect));
    }
};

// Compares each component separately, so a failure names the edge that is off. Failures are
// reported at the lines in here, which is why callers with several checks add a SCOPED_TRACE.
// Scroll positions reached by a glide need a wider tolerance, as scroll bars hold whole pixels.
void expectRect(const CGRect &actual, const CGRect &expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

// A 400 × 400 zoom view as the document of a 400 × 400 scroll area, shown off screen.
class HVZoomViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(400, 400);
        area = new QScrollArea(window.get());
        // Without a frame and with both scroll bars off, the viewport keeps the full 400 × 400 at
        // every scale. A bar appearing once the view outgrows the area would shrink the visible
        // rectangle and shift the expected numbers.
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setGeometry(0, 0, 400, 400);
        view = new ContentZoomView(QRectF(0, 0, 400, 400));
        // The scroll area takes ownership of the view, and the window owns the area, so both
        // pointers in the fixture are plain observers.
        area->setWidget(view);
        window->show();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // Disposing has to come before the reset, because deleting the window also deletes the
        // area and the view.
        view->dispose();
        window.reset();
        // Override cursors form a stack for the whole application, so one left by a failed test
        // would show up in the next test.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }

    // Moves the clock past the whole animation, frame by frame, letting the frames run.
    void runAnimation()
    {
        // Twenty steps of a twelfth of a second make about 1.67 seconds, well beyond the
        // animation's 0.7. The loop turns after every step, so frames are delivered along the way
        // rather than in one jump.
        for (int i = 0; i < 20; ++i) {
            time.advanceSeconds(1.0 / 12.0);
            platform::RunLoop::main().runFor(0);
        }
    }

    // Takes a point in bounds coordinates and converts it at the current scale, so the same point
    // maps to another pixel after a zoom. Delivery is synchronous: the view has handled the event
    // on return.
    void send(QEvent::Type type, CGPoint boundsPoint, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        const QPointF local = view->convertPointToWidget(boundsPoint);
        QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }
    // Takes widget pixels as they are, for drags whose expected movement is worked out in pixels
    // and then divided by the scale.
    void sendWidget(QEvent::Type type, QPointF local, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, local, view->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    // Declared first, the manual clock is in place before the view exists and is removed after the
    // other members are destroyed.
    ManualClockScope time;
    std::unique_ptr<QWidget> window;
    QScrollArea *area = nullptr;
    ContentZoomView *view = nullptr;
};

} // namespace HVZoomViewTests

using HVZoomViewTests::HVZoomViewTest;

TEST_F(HVZoomViewTest, StartsUnscaledWithTheAnimationSetUp)
{
    EXPECT_EQ(view->scale(), 1.0);
    HVZoomViewTests::expectRect(view->visibleRect(), {{0, 0}, {400, 400}});
    const platform::Animation *animation = view->scrollAndScaleAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), 0.7);
    EXPECT_EQ(animation->frameRate(), 12.0f);
    EXPECT_EQ(animation->animationCurve(), platform::Animation::EaseInOut);
    EXPECT_EQ(animation->delegate(), view);
    // 0.7 seconds at 12 frames per second is 8.4 frames, so nine marks come to roughly one for
    // each frame.
    EXPECT_EQ(animation->progressMarks(), platform::Animation::evenlySpacedProgressMarks(9));
    EXPECT_EQ(view->interactionMode(), 0u);
    EXPECT_FALSE(view->isDuringScaleTracking());
    EXPECT_FALSE(view->isDuringScrollTracking());
}

TEST_F(HVZoomViewTest, ScaleToRectFillsTheVisibleAreaInTheTighterDimension)
{
    view->scaleToRect({{50, 50}, {10, 200}});
    EXPECT_EQ(view->scale(), 1.0) << "10 wide is no scale rectangle";

    // The width allows 400 / 100 = 4 and the height 400 / 50 = 8. The smaller factor wins, so the
    // whole rectangle fits.
    view->scaleToRect({{50, 50}, {100, 50}});
    EXPECT_EQ(view->scale(), 4.0);
    EXPECT_EQ(view->size(), QSize(1600, 1600)) << "the frame grows";
    HVZoomViewTests::expectRect(view->boundsRect(), {{0, 0}, {400, 400}});
    {
        SCOPED_TRACE("y-up: the top stays in view");
        HVZoomViewTests::expectRect(view->visibleRect(), {{0, 300}, {100, 100}});
    }
    EXPECT_EQ(view->scaledValue(1.0), 0.25);

    // A layout resizing the view keeps the scale.
    view->setFrameSize({800, 800});
    // The bounds follow from frame size over scale: 800 / 4 = 200.
    EXPECT_EQ(view->scale(), 4.0);
    HVZoomViewTests::expectRect(view->boundsRect(), {{0, 0}, {200, 200}});
}

TEST_F(HVZoomViewTest, AScaleThatIsNoPositiveNumberIsIgnored)
{
    // NaN fails every comparison and infinity passes a plain test for being positive, so each
    // needs to be covered beside zero and the negative value. Both the direct and the animated
    // route must refuse them.
    for (double bad : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        view->setScale(bad);
        EXPECT_EQ(view->scale(), 1.0) << bad;
        view->animatedScaleToPoint({200, 200}, bad);
        EXPECT_FALSE(view->scrollAndScaleAnimation()->isAnimating()) << bad;
    }
    EXPECT_EQ(view->size(), QSize(400, 400));
}

TEST_F(HVZoomViewTest, AnimatedScaleToPointSetsSmallStepsAtOnceAndGlidesToLargerOnes)
{
    // The limit for an immediate change includes a factor of exactly 2. The step from 1 to 4
    // further down exceeds it and is animated.
    view->animatedScaleToPoint({200, 200}, 2.0);
    EXPECT_EQ(view->scale(), 2.0) << "twice the scale is set at once";
    view->animatedScaleToPoint({200, 200}, 1.0);
    EXPECT_EQ(view->scale(), 1.0) << "a smaller scale is set at once";
    EXPECT_FALSE(view->scrollAndScaleAnimation()->isAnimating());

    view->animatedScaleToPoint({300, 100}, 4.0);
    EXPECT_EQ(view->animationMode(), HVZoomView::ScaleAnimationMode);
    EXPECT_EQ(view->scale(), 1.0) << "the animation has not run yet";
    runAnimation();
    EXPECT_FALSE(view->scrollAndScaleAnimation()->isAnimating());
    EXPECT_NEAR(view->scale(), 4.0, 1e-9) << "the glide ends at the requested scale";
    // At scale 4 the view shows 250 to 350 by 50 to 150, which lies inside the bounds, so the
    // point can really reach the centre. The tolerance of 0.5 leaves room for whole-pixel
    // scrolling, where one pixel is 0.25 units.
    const CGRect visible = view->visibleRect();
    EXPECT_NEAR(CGRectGetMidX(visible), 300, 0.5);
    EXPECT_NEAR(CGRectGetMidY(visible), 100, 0.5);
}

TEST_F(HVZoomViewTest, AnimatedScaleToRectPassesThroughEveryMark)
{
    view->animatedScaleToRect({{0, 0}, {200, 200}});
    // Turning the loop before the clock moves delivers the first mark, whose rectangle is still
    // the starting one.
    platform::RunLoop::main().runFor(0);
    {
        SCOPED_TRACE("mark 0 is the start");
        HVZoomViewTests::expectRect(view->animationProgressRect(), {{0, 0}, {400, 400}});
    }
    // Half of the 0.7 seconds: the scale must lie strictly between start and end, which a jump
    // straight to the target would fail.
    time.advanceSeconds(0.35);
    platform::RunLoop::main().runFor(0);
    const double midScale = view->scale();
    EXPECT_GT(midScale, 1.0);
    EXPECT_LT(midScale, 2.0);
    runAnimation();
    EXPECT_NEAR(view->scale(), 2.0, 1e-9);
    HVZoomViewTests::expectRect(view->animationProgressRect(), {{0, 0}, {200, 200}});
    HVZoomViewTests::expectRect(view->visibleRect(), {{0, 0}, {200, 200}}, 0.5);
}

TEST_F(HVZoomViewTest, AnimatedScrollToRectRedrawsScrollsAtOnceOrGlides)
{
    view->setScale(4.0);
    HVZoomViewTests::expectRect(view->visibleRect(), {{0, 300}, {100, 100}});

    // Already visible: the test rectangle (shrunk by 40) lies inside.
    view->animatedScrollToRect({{0, 300}, {100, 100}});
    EXPECT_FALSE(view->scrollAndScaleAnimation()->isAnimating());
    HVZoomViewTests::expectRect(view->visibleRect(), {{0, 300}, {100, 100}});

    // Its centre is visible: scrolled into view at once.
    view->animatedScrollToRect({{20, 280}, {60, 60}});
    EXPECT_FALSE(view->scrollAndScaleAnimation()->isAnimating());
    // The rectangle reaches down to y 280 while the view ended at 300, so the origin moves by just
    // those 20. Its x range of 20 to 80 was already visible and stays put.
    HVZoomViewTests::expectRect(view->visibleRect(), {{0, 280}, {100, 100}});

    // Far away: glides, the destination centre ending in the middle of the view.
    view->animatedScrollToRect({{250, 50}, {60, 60}});
    EXPECT_TRUE(view->scrollAndScaleAnimation()->isAnimating());
    EXPECT_EQ(view->animationMode(), HVZoomView::ScrollAnimationMode);
    time.advanceSeconds(0.35);
    platform::RunLoop::main().runFor(0);
    platform::RunLoop::main().runFor(0);
    const CGRect halfway = view->visibleRect();
    EXPECT_GT(halfway.origin.x, 0);
    EXPECT_LT(halfway.origin.x, 230);
    runAnimation();
    // The target's centre is (280, 80). Half the visible size of 100 taken off each gives the
    // origin (230, 30).
    HVZoomViewTests::expectRect(view->visibleRect(), {{230, 30}, {100, 100}});
}

TEST_F(HVZoomViewTest, ScrollPointIntoVisibleRect)
{
    EXPECT_FALSE(view->scrollPointIntoVisibleRect({200, 200}, false)) << "inside the inner 80 %";
    // The point lies outside the inner area, which starts at 40 here, yet unscaled content needs
    // no scrolling as long as the point is visible.
    EXPECT_FALSE(view->scrollPointIntoVisibleRect({10, 10}, false)) << "at scale 1 anything visible";

    view->setScale(4.0);
    EXPECT_FALSE(view->scrollPointIntoVisibleRect({50, 350}, false));
    // The inner area spans x 10 to 90, so 95 is outside it. The 80-wide target then runs from 55
    // to 135, and bringing 135 to the right edge puts the origin at 35.
    EXPECT_TRUE(view->scrollPointIntoVisibleRect({95, 350}, false));
    // The y lies inside the inner rectangle, so only x moves: the target is 80 wide centred on 95.
    HVZoomViewTests::expectRect(view->visibleRect(), {{35, 300}, {100, 100}});

    EXPECT_TRUE(view->scrollPointIntoVisibleRect({300, 100}, true));
    EXPECT_TRUE(view->scrollAndScaleAnimation()->isAnimating());
    runAnimation();
    const CGRect visible = view->visibleRect();
    EXPECT_NEAR(CGRectGetMidX(visible), 300, 0.5);
    EXPECT_NEAR(CGRectGetMidY(visible), 100, 0.5);
}

TEST_F(HVZoomViewTest, AnimatedScrollToPointCentresOnlyPointsOutsideTheInnerArea)
{
    view->setScale(4.0);
    view->animatedScrollToPoint({50, 350});
    HVZoomViewTests::expectRect(view->visibleRect(), {{0, 300}, {100, 100}});
    view->animatedScrollToPoint({200, 200});
    // Checked without turning the run loop, so the scroll has to be complete when the call
    // returns: 200 less half of 100 is 150 on both axes.
    HVZoomViewTests::expectRect(view->visibleRect(), {{150, 150}, {100, 100}});
}

TEST_F(HVZoomViewTest, InteractionModesGiveTheScrollAreaItsCursor)
{
    view->setInteractionMode(2);
    ASSERT_TRUE(view->modeCursor().has_value());
    // The cursor is set on the scroll area's viewport, so it also applies where the view does not
    // cover the area.
    EXPECT_EQ(area->viewport()->cursor().shape(), Qt::OpenHandCursor);
    view->setInteractionMode(4);
    EXPECT_EQ(area->viewport()->cursor().shape(), Qt::CrossCursor);
    view->setInteractionMode(3);
    EXPECT_FALSE(view->modeCursor().has_value());
    // The attribute is tested because a widget without its own cursor reports an inherited one, so
    // the shape could not tell a removed cursor from an arrow.
    EXPECT_FALSE(area->viewport()->testAttribute(Qt::WA_SetCursor)) << "mode 3 removes the cursor";
    view->setInteractionMode(0);
    EXPECT_EQ(area->viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(view->interactionMode(), 0u);
}

TEST_F(HVZoomViewTest, ADraggedScaleRectangleScalesAtTheRelease)
{
    const QPointF pressAt = view->convertPointToWidget({100, 100});
    QMouseEvent press(QEvent::MouseButtonPress, pressAt, view->mapToGlobal(pressAt), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // This call only begins the tracking. The rectangle is anchored by the first event that
    // arrives afterwards, not by the press itself.
    view->trackForScale(&press);
    EXPECT_TRUE(view->isDuringScaleTracking());
    send(QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::LeftButton);
    {
        SCOPED_TRACE("the first event anchors");
        HVZoomViewTests::expectRect(view->scaleDragRect(), {{100, 100}, {0, 0}});
    }
    send(QEvent::MouseMove, {180, 140}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, {200, 150}, Qt::NoButton, Qt::LeftButton);
    HVZoomViewTests::expectRect(view->scaleDragRect(), {{100, 100}, {100, 50}});

    // While tracking, the drawing darkens all but the rectangle and frames it.
    QImage image(400, 400, QImage::Format_ARGB32);
    // Red appears nowhere in the drawing, so a pixel the view failed to paint would show up in the
    // comparison of red and blue.
    image.fill(Qt::red);
    view->render(&image);
    EXPECT_NEAR(image.pixelColor(20, 20).red(), 128, 1) << "outside: white under half black";
    EXPECT_EQ(image.pixelColor(20, 20).red(), image.pixelColor(20, 20).blue());
    // Image rows count from the top, so row 275 is y 125 in the view, halfway up the rectangle's
    // range of 100 to 150. Columns 99 and 100 straddle its left edge.
    EXPECT_EQ(image.pixelColor(150, 275), QColor(Qt::white)) << "inside untouched";
    EXPECT_EQ(image.pixelColor(99, 275), QColor(Qt::white)) << "the white frame outside the edge";
    EXPECT_EQ(image.pixelColor(100, 275), QColor(Qt::black)) << "the black frame inside it";

    send(QEvent::MouseButtonRelease, {200, 150}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(view->isDuringScaleTracking());
    // The rectangle is 100 wide and 50 high, so the width decides: 400 / 100 = 4.
    EXPECT_EQ(view->scale(), 4.0);
    HVZoomViewTests::expectRect(view->scaleDragRect(), {});

    // A press released without a drag ends the tracking without scaling.
    view->trackForScale(&press);
    // The release is the first event of this tracking, so no rectangle has been spanned and the
    // scale stays at 4.
    send(QEvent::MouseButtonRelease, {120, 360}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(view->isDuringScaleTracking());
    EXPECT_EQ(view->scale(), 4.0);
}

TEST_F(HVZoomViewTest, AContentDragScrollsByTheMovementOverTheScale)
{
    view->setScale(4.0);
    const QPointF pressAt(200, 200);
    QMouseEvent press(QEvent::MouseButtonPress, pressAt, view->mapToGlobal(pressAt), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    view->trackForScroll(&press);
    EXPECT_TRUE(view->isDuringScrollTracking());
    // The open hand says the content can be grabbed. It closes only with the first mouse event,
    // which also sets the starting point and therefore scrolls nothing.
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::OpenHandCursor);

    sendWidget(QEvent::MouseMove, {190, 195}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor) << "the first event grabs";
    HVZoomViewTests::expectRect(view->visibleRect(), {{0, 300}, {100, 100}});
    // 20 left and 10 up on the screen: the content follows, the visible origin moves 5 right
    // and 2.5 down.
    sendWidget(QEvent::MouseMove, {170, 185}, Qt::NoButton, Qt::LeftButton);
    // The pointer moved from (190, 195) to (170, 185), and the scale of 4 turns 20 and 10 pixels
    // into 5 and 2.5 units. The y origin falls because the coordinates are y-up.
    HVZoomViewTests::expectRect(view->visibleRect(), {{5, 297.5}, {100, 100}});
    sendWidget(QEvent::MouseButtonRelease, {170, 185}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(view->isDuringScrollTracking());
    // Two moves and a release were sent, and together they must give exactly two updates and one
    // end.
    EXPECT_EQ(view->scrollUpdates, 2);
    EXPECT_EQ(view->scrollEnds, 1);
    ASSERT_NE(view->lastScrollTrackingEvent(), nullptr);
    EXPECT_EQ(view->lastScrollTrackingEvent()->type(), QEvent::MouseButtonRelease);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A click without a drag leaves no grabbing cursor behind.
    view->trackForScroll(&press);
    // Here the release comes before any move, so the cursor set at the start must be taken off
    // again without a drag having begun.
    sendWidget(QEvent::MouseButtonRelease, {200, 200}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(view->isDuringScrollTracking());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(HVZoomViewTest, AContentDragHeldByAKeyEndsAtItsRelease)
{
    view->setScale(4.0);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Tracking can also start from a key press. It then lasts as long as the key is held, not as
    // long as a mouse button.
    view->trackForScroll(&space);
    ASSERT_TRUE(view->isDuringScrollTracking());

    // The button press is the first mouse event, so it anchors the drag. The move of 20 pixels
    // left then scrolls by 20 / 4 = 5.
    sendWidget(QEvent::MouseButtonPress, {200, 200}, Qt::LeftButton, Qt::LeftButton);
    sendWidget(QEvent::MouseMove, {180, 200}, Qt::NoButton, Qt::LeftButton);
    HVZoomViewTests::expectRect(view->visibleRect(), {{5, 300}, {100, 100}});

    // The last argument marks the event as auto-repeat. A held key can produce such releases, and
    // ending on one would cut the drag short.
    QKeyEvent repeatedRelease(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(view, &repeatedRelease);
    EXPECT_TRUE(view->isDuringScrollTracking()) << "a repeating key is still held";

    // Released while the button is still down: the grab ends with it.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(view, &release);
    EXPECT_FALSE(view->isDuringScrollTracking());
    // The key release is stored as the last tracking event, just as the button release is in a
    // mouse drag.
    EXPECT_EQ(view->lastScrollTrackingEvent()->type(), QEvent::KeyRelease);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
