/*
 * Drives a magnifying scroll view through the Magnify functions and through native gestures, then
 * compares the magnification reached with the notifications posted on the way. The log stores name
 * and magnification as one string in order of arrival, so a single list comparison checks order,
 * count and values. The step table is set before anything magnifies, because it also sets the
 * limits. The controller belonging to the scroll view holds the state between a start and its end:
 * whether it is animating, and the completion still to run.
 */
#include "HVMagnifyingScrollView.h"
#include "HVScrollViewController.h"
#include "ScrollView+Magnify.h"

#include "OutputCapture.h"
#include "TestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>

#include <limits>

namespace ScrollViewMagnifyTestsSupport {

// A scroll view of 200 by 100 around a document of 400 by 300.
struct MagnifyFixture {
    HVMagnifyingScrollView scrollView;
    MagnifyFixture()
    {
        scrollView.resize(200, 100);
        auto *document = new QWidget;
        document->resize(400, 300);
        scrollView.setDocumentView(document);
        // The view is not shown, so the viewport gets its size explicitly; the fit test's
        // arithmetic depends on these 200 by 100.
        scrollView.viewport()->resize(200, 100);
    }
};

// The four notifications of the scroll view, with the magnification when each was posted.
class NotificationLog
{
public:
    // The callback keeps both this log and the scroll view by address. The tests declare the log
    // after the fixture, so it is destroyed first and unregisters while the view still exists.
    explicit NotificationLog(HVMagnifyingScrollView *scrollView)
    {
        for (const QString &name : {Magnify::NSScrollViewWillStartLiveMagnifyNotification,
                 Magnify::NSScrollViewDidEndLiveMagnifyNotification,
                 Magnify::NSScrollViewWillStartSmartMagnifyNotification,
                 Magnify::NSScrollViewWillEndSmartMagnifyNotification}) {
            _tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(name,
                static_cast<const void *>(scrollView), [this, scrollView](const platform::Notification &notification) {
                    // The magnification is read while the notification is being delivered, so a
                    // start shows the old value and an end the new one. Numbers are written in
                    // short form: 1 gives "@1" and 1.5 gives "@1.5".
                    entries << QStringLiteral("%1@%2").arg(notification.name).arg(scrollView->magnification());
                }));
        }
    }
    ~NotificationLog()
    {
        // A callback left registered would write into a destroyed log at the next notification.
        for (auto token : _tokens)
            platform::NotificationCenter::defaultCenter().removeObserver(token);
    }
    QStringList entries;

private:
    std::vector<platform::NotificationCenter::Token> _tokens;
};

} // namespace ScrollViewMagnifyTestsSupport

using namespace ScrollViewMagnifyTestsSupport;

TEST(ScrollViewMagnifyTests, TheStepTableAnswersTheNextMagnification)
{
    struct Case {
        double magnification;
        unsigned action;
        double expected;
    };
    // 1.5 lies between two steps and goes to its neighbours, 2 or 1, without being rounded to a
    // step first. At either end of the table the answer is the end itself, and actual size answers
    // 1 from anywhere.
    const Case cases[] = {
        {1.0, HVMagnifyActionZoomIn, 2.0},
        {1.0, HVMagnifyActionZoomOut, 0.5},
        {1.5, HVMagnifyActionZoomIn, 2.0},
        {1.5, HVMagnifyActionZoomOut, 1.0},
        {4.0, HVMagnifyActionZoomIn, 4.0},
        {0.5, HVMagnifyActionZoomOut, 0.5},
        {2.0, HVMagnifyActionZoomOut, 1.0},
        {3.0, HVMagnifyActionActualSize, 1.0},
    };
    MagnifyFixture fixture;
    Magnify::setMagnificationSteps(&fixture.scrollView, {0.5, 1, 2, 4});
    // The first and last steps become the limits.
    EXPECT_DOUBLE_EQ(fixture.scrollView.minMagnification(), 0.5);
    EXPECT_DOUBLE_EQ(fixture.scrollView.maxMagnification(), 4.0);
    for (const Case &c : cases) {
        fixture.scrollView.setMagnification(c.magnification);
        EXPECT_DOUBLE_EQ(Magnify::nextMagnificationStepForAction(&fixture.scrollView, c.action), c.expected)
            << c.magnification << " action " << c.action;
    }
    fixture.scrollView.setMagnification(4.0);
    EXPECT_FALSE(Magnify::mayMagnifyIn(&fixture.scrollView));
    EXPECT_TRUE(Magnify::mayMagnifyOut(&fixture.scrollView));

    // Above every step (the maximum raised by hand): zoom in answers the last step.
    fixture.scrollView.setMaxMagnification(10);
    // Possible only after the maximum was raised, since 8 lies outside the limit of 4 that the
    // steps had set.
    fixture.scrollView.setMagnification(8);
    EXPECT_DOUBLE_EQ(Magnify::nextMagnificationStepForAction(&fixture.scrollView, HVMagnifyActionZoomIn), 4.0);

    // No steps: both limits 1 and both directions 1.
    Magnify::setMagnificationSteps(&fixture.scrollView, {});
    EXPECT_DOUBLE_EQ(fixture.scrollView.minMagnification(), 1.0);
    EXPECT_DOUBLE_EQ(fixture.scrollView.maxMagnification(), 1.0);
    fixture.scrollView.setMagnification(1.0);
    EXPECT_DOUBLE_EQ(Magnify::nextMagnificationStepForAction(&fixture.scrollView, HVMagnifyActionZoomIn), 1.0);
    EXPECT_DOUBLE_EQ(Magnify::nextMagnificationStepForAction(&fixture.scrollView, HVMagnifyActionZoomOut), 1.0);

    OutputCapture capture;
    // An action value that is not handled is reported together with its number, and the call still
    // returns a usable magnification.
    EXPECT_DOUBLE_EQ(Magnify::nextMagnificationStepForAction(&fixture.scrollView, 3), 1.0);
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for switch(action):3")) << reports.constData();
}

TEST(ScrollViewMagnifyTests, AStepMagnifiesAroundThePointBetweenOneStartAndOneEnd)
{
    MagnifyFixture fixture;
    HVMagnifyingScrollView &scrollView = fixture.scrollView;
    Magnify::setMagnificationSteps(&scrollView, {0.5, 1, 2, 4});
    NotificationLog log(&scrollView);
    HVScrollViewController *controller = Magnify::controller(&scrollView);
    // Asking twice gives the same controller, which is kept in a property of the scroll view.
    // State set through one call is therefore seen by the next.
    EXPECT_EQ(controller, Magnify::controller(&scrollView));
    EXPECT_EQ(scrollView.property(Magnify::kScrollViewControllerKey).value<QObject *>(), controller);

    // No events are processed before the checks, so the whole step, including its end
    // notification, has to be finished when this call returns.
    Magnify::performMagnifyAction(&scrollView, HVMagnifyActionZoomIn, QPointF(50, 25));
    EXPECT_EQ(log.entries, (QStringList{"NSScrollViewWillStartLiveMagnifyNotification@1",
                               "NSScrollViewDidEndLiveMagnifyNotification@2"}));
    EXPECT_DOUBLE_EQ(scrollView.magnification(), 2.0);
    EXPECT_FALSE(controller->isAnimating());
    // The document is shown at twice its size, the point where it was.
    EXPECT_EQ(scrollView.widget()->size(), QSize(800, 600));
    // The document is a plain QWidget, so the scale reaches it as a dynamic property.
    EXPECT_EQ(scrollView.widget()->property("magnification").toDouble(), 2.0);
    // Document point (50, 25) lies at (100, 50) once the scale is 2. For it to stay under viewport
    // point (50, 25), the view must have scrolled by (50, 25).
    EXPECT_EQ(scrollView.widget()->mapTo(scrollView.viewport(), QPoint(100, 50)), QPoint(50, 25));

    log.entries.clear();
    Magnify::performMagnifyAction(&scrollView, HVMagnifyActionActualSize, QPointF(50, 25));
    EXPECT_DOUBLE_EQ(scrollView.magnification(), 1.0);
    EXPECT_EQ(log.entries.size(), 2);

    OutputCapture capture;
    // A point with a NaN coordinate is caught by the check on the centre point and reported.
    Magnify::performMagnifyAction(&scrollView, HVMagnifyActionZoomIn,
        QPointF(std::numeric_limits<double>::quiet_NaN(), 0));
    const QByteArray reports = capture.standardError();
    EXPECT_TRUE(reports.contains("#ensure failed for CGPointIsValid(centerPoint)")) << reports.constData();
}

TEST(ScrollViewMagnifyTests, APinchPostsOneSmartAndOneLivePairAroundItsSteps)
{
    MagnifyFixture fixture;
    HVMagnifyingScrollView &scrollView = fixture.scrollView;
    Magnify::setMagnificationSteps(&scrollView, {0.5, 1, 2, 4});
    NotificationLog log(&scrollView);
    const QPointingDevice *device = QPointingDevice::primaryPointingDevice();
    // Goes straight to the scroll view and returns when the gesture has been handled. For a zoom,
    // the value is the relative change since the previous event.
    auto send = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent gesture(type, device, 2, QPointF(10, 10), QPointF(10, 10), QPointF(10, 10), value,
            QPointF());
        QApplication::sendEvent(&scrollView, &gesture);
    };
    send(Qt::BeginNativeGesture, 0);
    send(Qt::ZoomNativeGesture, 0.25);
    // The changes multiply: 1 × 1.25 × 1.2 = 1.5, where adding them would give 1.45. The result is
    // not moved to a step either.
    send(Qt::ZoomNativeGesture, 0.2);
    // Between the begin and end gestures the controller counts as animating, which keeps the two
    // zoom events inside one live pair.
    EXPECT_TRUE(Magnify::controller(&scrollView)->isAnimating());
    send(Qt::EndNativeGesture, 0);
    // The pairs nest: smart starts first and ends last, with live inside it. Both starts carry 1
    // and both ends 1.5.
    EXPECT_EQ(log.entries, (QStringList{"NSScrollViewWillStartSmartMagnifyNotification@1",
                               "NSScrollViewWillStartLiveMagnifyNotification@1",
                               "NSScrollViewDidEndLiveMagnifyNotification@1.5",
                               "NSScrollViewWillEndSmartMagnifyNotification@1.5"}));
    EXPECT_FALSE(Magnify::controller(&scrollView)->isAnimating());

    // A smart zoom is one magnification too.
    log.entries.clear();
    // One event without begin or end has to produce both pairs by itself. It starts from the 1.5
    // left by the pinch and ends at 1.
    send(Qt::SmartZoomNativeGesture, 1);
    EXPECT_EQ(log.entries.size(), 4);
    EXPECT_DOUBLE_EQ(scrollView.magnification(), 1.0);
}

TEST(ScrollViewMagnifyTests, AFitAndASmartMagnificationReportTheirStartAndEnd)
{
    MagnifyFixture fixture;
    HVMagnifyingScrollView &scrollView = fixture.scrollView;
    Magnify::setMagnificationSteps(&scrollView, {0.25, 1, 4});
    NotificationLog log(&scrollView);

    // The viewport is 200 by 100 and the rectangle 100 by 50, so both axes give a factor of 2.
    // That is no step in this table, but lies within its limits of 0.25 and 4.
    Magnify::performMagnifyToFitRect(&scrollView, QRectF(0, 0, 100, 50));
    EXPECT_DOUBLE_EQ(scrollView.magnification(), 2.0);
    EXPECT_EQ(log.entries, (QStringList{"NSScrollViewWillStartLiveMagnifyNotification@1",
                               "NSScrollViewDidEndLiveMagnifyNotification@2"}));

    // A live smart magnification starts through the controller and leaves its completion,
    // which ends it once run.
    log.entries.clear();
    HVScrollViewController *controller = Magnify::controller(&scrollView);
    // Starts from the 2 left by the fit and ends at 1. The smart end is still outstanding when the
    // call returns.
    Magnify::liveSmartMagnifyToRect(&scrollView, QRectF(0, 0, 100, 50), QPointF(50, 25), true);
    EXPECT_EQ(log.entries.first(), QStringLiteral("NSScrollViewWillStartSmartMagnifyNotification@2"));
    EXPECT_DOUBLE_EQ(scrollView.magnification(), 1.0);
    // The commit below is meant to run this block, so the test stops if there is none.
    ASSERT_TRUE(bool(controller->completionBlock()));
    OutputCapture capture;
    controller->commitLifeMagnifyDidEnd();
    capture.standardError();
    // The block is dropped once it has run, so a second commit could not run it again.
    EXPECT_FALSE(bool(controller->completionBlock()));
    EXPECT_EQ(log.entries.last(), QStringLiteral("NSScrollViewWillEndSmartMagnifyNotification@1"));

    // Gives the reset something to clear. Afterwards both magnifications read -1, a value no real
    // scale can have, so it can stand for none being set.
    controller->setTargetActionBlock([] {});
    controller->resetMagnificationAnimation();
    EXPECT_DOUBLE_EQ(controller->targetMagnification(), -1.0);
    EXPECT_DOUBLE_EQ(controller->animationMagnification(), -1.0);
    EXPECT_FALSE(bool(controller->targetActionBlock()));
}
