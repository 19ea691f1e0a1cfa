/*
 * Draws either a spinning ring of fading fins or a circle with a slice filled in proportion to a
 * value. _animating says that spinning is wanted, _timerRunning that frames are being queued:
 * outside a window the first can hold without the second, and entering a window starts the frames.
 * A frame request runs once, steps _position, asks for a redraw and queues its successor. Setting
 * a value switches to the slice and ends the spinning.
 */
#include "HVCircularProgressIndicator.h"

#include "Platform/AppKit/ViewController.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace HVCircularProgressIndicatorTiming {

// In seconds. Twelve fins at one step a frame make a full turn in 0.6 seconds.
constexpr double frameInterval = 0.05;
const QString frameSelector = QStringLiteral("updateFrame:");

double now()
{
    // A monotonic clock, so setting the system time neither stalls nor hurries the frames.
    return double(platform::Clock::current().monotonicNanoseconds()) / 1e9;
}

} // namespace HVCircularProgressIndicatorTiming

HVCircularProgressIndicator::HVCircularProgressIndicator(QWidget *parent)
    : UXBaseView(parent)
{
    awake();
}

HVCircularProgressIndicator::HVCircularProgressIndicator(const QRectF &frame, QWidget *parent)
    : UXBaseView(frame, parent)
{
    awake();
}

HVCircularProgressIndicator::~HVCircularProgressIndicator()
{
    // An animating indicator stops first: a frame still queued must not reach a view that is
    // gone.
    _timerRunning = false;
    _animating = false;
    // Without a selector, the call covers whatever requests are queued for this object, not just
    // the frames.
    platform::RunLoop::current().cancelPerformRequests(this);
}

void HVCircularProgressIndicator::awake()
{
    if (_initialised)
        return;
    _initialised = true;
    _position = 0;
    _finCount = 12;
    _animating = false;
    _color = QColor(Qt::black);
    UXBaseView::setBackgroundColor(QColor());
    _drawsBackground = false;
    _displayWhenStopped = true;
    _indeterminate = true;
    _doubleValue = 0;
    _maxValue = 100.0;
    _usesThreadedAnimation = false;
    setAttribute(Qt::WA_TranslucentBackground);
}

void HVCircularProgressIndicator::startAnimation(QObject *)
{
    // A second start is ignored, as it would cancel the pending frame and begin the schedule anew.
    if (!_indeterminate || _animating)
        return;
    if (!_displayWhenStopped)
        setHidden(false);
    actuallyStartAnimation();
    // Set even if no timer could start because the view is in no window; viewWillMoveToWindow()
    // relies on it to start the frames later.
    _animating = true;
}

void HVCircularProgressIndicator::stopAnimation(QObject *)
{
    actuallyStopAnimation();
    _animating = false;
    if (!_displayWhenStopped)
        setHidden(true);
}

void HVCircularProgressIndicator::updateFrame(QObject *)
{
    // Counts down and wraps: 0, 11, 10 and so on to 0. drawRect() turns the fins counter-clockwise
    // by the position, so a falling position makes the brightest fin run clockwise with the fading
    // ones trailing behind.
    _position = _position <= 0 ? _finCount - 1 : _position - 1;
    setNeedsDisplay();
}

void HVCircularProgressIndicator::setColor(const QColor &color)
{
    if (color == _color)
        return;
    _color = color;
    setNeedsDisplay();
}

void HVCircularProgressIndicator::setBackgroundColor(const QColor &color)
{
    if (color == backgroundColor())
        return;
    UXBaseView::setBackgroundColor(color);
    setNeedsDisplay();
}

void HVCircularProgressIndicator::setDrawsBackground(bool drawsBackground)
{
    _drawsBackground = drawsBackground;
    setNeedsDisplay();
}

void HVCircularProgressIndicator::setDisplayedWhenStopped(bool displayWhenStopped)
{
    _displayWhenStopped = displayWhenStopped;
    // A spinning indicator stays visible for now; stopAnimation() applies the new setting when it
    // ends.
    if (_animating)
        return;
    if (displayWhenStopped && isHidden())
        setHidden(false);
    else if (!displayWhenStopped && !isHidden())
        setHidden(true);
}

void HVCircularProgressIndicator::setIndeterminate(bool indeterminate)
{
    _indeterminate = indeterminate;
    if (!indeterminate && _animating)
        stopAnimation();
    setNeedsDisplay();
}

void HVCircularProgressIndicator::setDoubleValue(double value)
{
    // Giving a value implies the slice display, so a running animation is stopped here by way of
    // setIndeterminate().
    if (_indeterminate)
        setIndeterminate(false);
    _doubleValue = value;
    setNeedsDisplay();
}

void HVCircularProgressIndicator::setMaxValue(double maxValue)
{
    _maxValue = maxValue;
    setNeedsDisplay();
}

void HVCircularProgressIndicator::setUsesThreadedAnimation(bool usesThreadedAnimation)
{
    // Kept and answered, but the timer drives every indicator: a thread of its own would draw
    // the view off the main thread, which Qt's widgets do not allow.
    _usesThreadedAnimation = usesThreadedAnimation;
}

void HVCircularProgressIndicator::setStyle(long)
{
}

bool HVCircularProgressIndicator::isInWindow() const
{
    return platform::ViewController::viewHasWindow(this);
}

void HVCircularProgressIndicator::viewWillMoveToWindow(QWidget *window)
{
    UXBaseView::viewWillMoveToWindow(window);
    // Stops the frames but leaves _animating set, so that a later move into a window resumes the
    // spinning.
    if (!window)
        actuallyStopAnimation();
    else if (_animating)
        actuallyStartAnimation();
}

void HVCircularProgressIndicator::actuallyStartAnimation()
{
    // Cancels a pending frame first, so that two chains of requests never run side by side and
    // double the speed.
    actuallyStopAnimation();
    if (!isInWindow())
        return;
    _timerRunning = true;
    _nextFrameTime = HVCircularProgressIndicatorTiming::now() + HVCircularProgressIndicatorTiming::frameInterval;
    scheduleNextFrame();
}

void HVCircularProgressIndicator::scheduleNextFrame()
{
    using namespace HVCircularProgressIndicatorTiming;
    // The request may outlive the view, so it holds a weak pointer and checks it before touching a
    // member.
    QPointer<HVCircularProgressIndicator> weakSelf(this);
    platform::RunLoop::current().performAfterDelay(
        this, frameSelector, std::max(0.0, _nextFrameTime - now()),
        [weakSelf] {
            if (!weakSelf || !weakSelf->_timerRunning)
                return;
            weakSelf->updateFrame();
            // As a repeating timer: the next frame keeps to the timer's schedule, and frames
            // missed while the loop was busy are skipped rather than run in a burst.
            const double current = now();
            // A frame due at 1.00 that runs at 1.13 first moves to 1.05, which has passed. The gap
            // of 0.08 is 1.6 intervals, rounded up to 2, so the next frame is due at 1.15, still
            // on the original grid.
            weakSelf->_nextFrameTime += frameInterval;
            // The small addend matters when the due time equals the current time: the quotient is
            // then 0, and ceil() would leave the frame due at once instead of one interval later.
            if (weakSelf->_nextFrameTime <= current)
                weakSelf->_nextFrameTime += std::ceil((current - weakSelf->_nextFrameTime) / frameInterval + 1e-9)
                                            * frameInterval;
            weakSelf->scheduleNextFrame();
        },
        platform::RunLoop::CommonModes);
}

void HVCircularProgressIndicator::actuallyStopAnimation()
{
    if (_timerRunning) {
        // The object and the selector together name the request, so both have to match those given
        // in scheduleNextFrame().
        platform::RunLoop::current().cancelPerformRequests(this, HVCircularProgressIndicatorTiming::frameSelector);
        _timerRunning = false;
    }
    setNeedsDisplay();
}

void HVCircularProgressIndicator::drawRect(const QRectF &)
{
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    const QRectF rect = bounds();
    // The shorter side sets the scale, so the drawing stays round and centred in an oblong view.
    const double size = std::min(rect.width(), rect.height());
    painter->setRenderHint(QPainter::Antialiasing);

    if (_drawsBackground && backgroundColor().isValid()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(backgroundColor());
        if (_indeterminate)
            painter->drawRect(rect.adjusted(-2, -2, 2, 2));
        else
            painter->drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    }

    painter->save();
    painter->translate(rect.center());
    if (_indeterminate) {
        // Turning the y-up drawing by a positive angle turns it counter-clockwise, so the fin
        // after the brightest one lies counter-clockwise of it.
        const float step = 6.28318f / float(_finCount);
        // At size 32 a fin runs from 7.5 to 13.5 from the centre and is 2.75 wide. Its round cap
        // reaches 14.875, inside the half size of 16.
        const float finStart = float(size) * 0.234375f;
        const float finEnd = float(size) * 0.421875f;
        const float finWidth = float(size) * 0.0859375f;
        painter->rotate(qRadiansToDegrees(double(float(_position) * step)));
        for (int i = 0; i < _finCount; ++i) {
            QColor fin = _color;
            // Replaces the colour's own alpha. While animating, the fins fade from 1 by a twelfth
            // each down to 1/12; at rest they share 0.2, so none stands out.
            fin.setAlphaF(_animating ? 1.0f - float(i) / float(_finCount) : 0.2f);
            painter->setPen(QPen(fin, finWidth, Qt::SolidLine, Qt::RoundCap));
            painter->drawLine(QPointF(0, finStart), QPointF(0, finEnd));
            painter->rotate(qRadiansToDegrees(double(step)));
        }
    } else {
        const double lineWidth = 1 + size * 0.01;
        // Dividing by 2.1 rather than 2 leaves a margin: at size 100 the line is 2 wide and the
        // radius 46.67, so the outer edge lies at 47.67 of 50.
        const double radius = (size - lineWidth) / 2.1;
        QColor solid = _color;
        solid.setAlphaF(1.0);
        const QRectF circle(-radius, -radius, 2 * radius, 2 * radius);
        painter->setPen(QPen(solid, lineWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(circle);
        // In y-up space Qt's angles run clockwise: -90 degrees is twelve o'clock, and a positive
        // sweep fills towards three o'clock.
        const double sweep = _maxValue != 0 ? 360.0 * _doubleValue / _maxValue : 0.0;
        QPainterPath slice;
        slice.moveTo(0, 0);
        slice.arcTo(circle, -90.0, sweep);
        slice.closeSubpath();
        painter->setPen(Qt::NoPen);
        painter->setBrush(solid);
        painter->drawPath(slice);
    }
    painter->restore();
}
