/*
 * Keeps a frame size in widget pixels and a bounds size in drawing units and derives the scale
 * from their widths, so zooming changes the frame and leaves the bounds alone. Conversions,
 * painting and scrolling all go through that scale. Animations store a source and a destination
 * first and then apply one step at each progress mark. Scale and scroll tracking run through an
 * event filter on the application, which is installed when a tracking starts and removed when it
 * ends.
 */
#include "HVZoomView.h"

#include "GeoUtils.h"
#include "HVGeometry.h"
#include "HVTraceLog.h"

#include "Platform/Graphics/GraphicsContext.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace HVZoomViewFile {

constexpr double animationDuration = 0.7;
constexpr float animationFrameRate = 12.0f;
constexpr int animationMarkCount = 9;

// The rectangle inset by dx and dy on each side with sizes clamped at 0; the zero rectangle
// once a size reaches 0.
CGRect insetClamped(const CGRect &rect, double dx, double dy)
{
    const CGRect r = CGRectStandardize(rect);
    const double width = std::max(0.0, r.size.width - 2 * dx);
    const double height = std::max(0.0, r.size.height - 2 * dy);
    if (width == 0 || height == 0)
        return {};
    return {{r.origin.x + dx, r.origin.y + dy}, {width, height}};
}

// The visible rectangle shrunk by 10 % of its width and height on each side.
CGRect innerRect(const CGRect &visible)
{
    return insetClamped(visible, visible.size.width * 0.1, visible.size.height * 0.1);
}

CGPoint lerp(CGPoint from, CGPoint to, double t)
{
    return {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
}

CGSize lerp(CGSize from, CGSize to, double t)
{
    return {from.width + (to.width - from.width) * t, from.height + (to.height - from.height) * t};
}

CGPoint center(const CGRect &rect)
{
    return {CGRectGetMidX(rect), CGRectGetMidY(rect)};
}

bool isLeftDrag(const QEvent *event)
{
    return event->type() == QEvent::MouseMove
           && (static_cast<const QMouseEvent *>(event)->buttons() & Qt::LeftButton);
}

bool isLeftButton(const QEvent *event, QEvent::Type type)
{
    return event->type() == type && static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
}

const char *scrollEndEventName(bool endsOnMouseUp)
{
    return endsOnMouseUp ? "NSLeftMouseUp" : "NSKeyUp";
}

} // namespace HVZoomViewFile

HVZoomView::HVZoomView(QWidget *parent)
    : HVResponderView(parent)
{
    setupZoomView();
}

HVZoomView::HVZoomView(const QRectF &frame, QWidget *parent)
    : HVResponderView(frame, parent)
{
    setupZoomView();
}

HVZoomView::~HVZoomView()
{
    // The delegate goes first, so that stopping the animation cannot call back into a view that is
    // being destroyed.
    if (_scrollAndScaleAnimation) {
        _scrollAndScaleAnimation->setDelegate(nullptr);
        _scrollAndScaleAnimation->stopAnimation();
    }
    _duringScaleTracking = false;
    _duringScrollTracking = false;
    // Relies on both flags being cleared just above; with either still set the filter would stay
    // installed.
    updateTrackingFilter();
    while (_pushedCursors > 0)
        popCursor();
}

void HVZoomView::setupZoomView()
{
    _frameSize = {double(width()), double(height())};
    _boundsSize = _frameSize;
    _scrollAndScaleAnimation = std::make_unique<platform::Animation>(HVZoomViewFile::animationDuration, platform::Animation::EaseInOut);
    _scrollAndScaleAnimation->setFrameRate(HVZoomViewFile::animationFrameRate);
    _scrollAndScaleAnimation->setDelegate(this);
    _scrollAndScaleAnimation->setProgressMarks(platform::Animation::evenlySpacedProgressMarks(HVZoomViewFile::animationMarkCount));
    // Assigned directly, so no cursor is chosen here, and setInteractionMode(0) returns early
    // until another mode has been set.
    _interactionMode = 0;
    _duringScrollTracking = false;
    _duringScaleTracking = false;
}

void HVZoomView::dispose()
{
    // The animation stops before the trackings end, so no progress mark moves the view while they
    // finish. Ending a scale tracking still applies the rectangle dragged so far.
    if (_scrollAndScaleAnimation)
        _scrollAndScaleAnimation->stopAnimation();
    if (_duringScaleTracking)
        endScaleTracking();
    if (_duringScrollTracking)
        endScrollTracking(nullptr);
    HVResponderView::dispose();
}

// ---- Frame, bounds and scrolling ----

QSize HVZoomView::widgetSizeForFrame(CGSize size)
{
    return {int(std::lround(size.width)), int(std::lround(size.height))};
}

void HVZoomView::setFrameSize(CGSize size)
{
    // Written as negated comparisons so that NaN is turned away along with negative sizes.
    if (!(size.width >= 0) || !(size.height >= 0))
        return;
    // Read before _frameSize changes, because scale() divides the frame by the bounds. With a
    // frame 200 wide, bounds 100 wide and a new width of 300, the scale stays 2 and the bounds
    // become 150 wide.
    const double currentScale = scale();
    _frameSize = size;
    _boundsSize = {size.width / currentScale, size.height / currentScale};
    // Comes after the size fields are set: resizeEvent compares the new widget size with the
    // rounded _frameSize and would otherwise take this resize for one from outside.
    resize(widgetSizeForFrame(size));
}

void HVZoomView::resizeEvent(QResizeEvent *event)
{
    HVResponderView::resizeEvent(event);
    // A size the view did not set itself (a layout, the user) keeps the scale.
    if (event->size() != widgetSizeForFrame(_frameSize)) {
        const double currentScale = scale();
        _frameSize = {double(event->size().width()), double(event->size().height())};
        _boundsSize = {_frameSize.width / currentScale, _frameSize.height / currentScale};
    }
}

QRectF HVZoomView::widgetRectFromBounds(const CGRect &rect) const
{
    const CGRect r = CGRectStandardize(rect);
    const double s = scale();
    // In a y-up view the rectangle's upper edge becomes the widget's top. With a frame 400 high,
    // scale 2, y 50 and height 20, the top is 400 - 70 * 2 = 260.
    const double top = isFlipped() ? r.origin.y * s : _frameSize.height - (r.origin.y + r.size.height) * s;
    return {r.origin.x * s, top, r.size.width * s, r.size.height * s};
}

CGRect HVZoomView::boundsRectFromWidget(const QRectF &rect) const
{
    const double s = scale();
    // The inverse of widgetRectFromBounds: in a y-up view the widget's bottom edge gives the
    // origin, so a bottom of 300 in a frame 400 high at scale 2 gives y 50.
    const double y = isFlipped() ? rect.top() / s : (_frameSize.height - rect.bottom()) / s;
    return {{rect.left() / s, y}, {rect.width() / s, rect.height() / s}};
}

CGPoint HVZoomView::convertPointFromWidget(const QPointF &point) const
{
    const double s = scale();
    return {point.x() / s, isFlipped() ? point.y() / s : (_frameSize.height - point.y()) / s};
}

QPointF HVZoomView::convertPointToWidget(CGPoint point) const
{
    const double s = scale();
    return {point.x * s, isFlipped() ? point.y * s : _frameSize.height - point.y * s};
}

CGRect HVZoomView::visibleRect() const
{
    // The widget's own pixels, which may reach half a pixel past a frame of a fractional size:
    // the part of the viewport the user sees is whole pixels.
    QRectF visible(rect());
    for (const QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // The view's top left in the ancestor's coordinates; shifting the ancestor's rectangle
        // back by it allows the intersection to be done in the view's own coordinates.
        const QPointF offset = ancestor->mapFromGlobal(mapToGlobal(QPointF(0, 0)));
        visible &= QRectF(ancestor->rect()).translated(-offset);
        // A window can have a parent widget too, but that parent does not clip it, so the walk
        // ends here.
        if (ancestor->isWindow())
            break;
    }
    if (visible.isEmpty())
        return {};
    return boundsRectFromWidget(visible);
}

bool HVZoomView::scrollRectToVisible(const CGRect &rect)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(enclosingScrollView());
    if (!area || CGRectIsNull(rect))
        return false;
    QWidget *viewport = area->viewport();
    // Moved into viewport coordinates, where 0 and the viewport's size are the edges to compare
    // with.
    const QRectF target = widgetRectFromBounds(rect).translated(mapTo(viewport, QPointF(0, 0)));
    // Per axis: the least shift that brings the rectangle in, its start first when it does not fit.
    auto shift = [](double start, double end, double extent) {
        if (start < 0)
            return start;
        // With an extent of 300, a span from 250 to 340 shifts by 40. A span from 50 to 500 does
        // not fit: its end asks for 200, but the smaller 50 puts its start at the edge.
        if (end > extent)
            return std::min(end - extent, start);
        return 0.0;
    };
    const double dx = shift(target.left(), target.right(), viewport->width());
    const double dy = shift(target.top(), target.bottom(), viewport->height());
    QScrollBar *horizontal = area->horizontalScrollBar();
    QScrollBar *vertical = area->verticalScrollBar();
    const int oldX = horizontal->value();
    const int oldY = vertical->value();
    horizontal->setValue(int(std::lround(oldX + dx)));
    vertical->setValue(int(std::lround(oldY + dy)));
    // The scroll bars clamp to their range, so the values are read back: a request beyond the end
    // of the range may move nothing and then gives false.
    return horizontal->value() != oldX || vertical->value() != oldY;
}

// Puts the point at the viewport's origin corner, even when it is visible already, as far as the
// scroll bars' range allows. In a y-up view, a point at 350 in a viewport 300 high scrolls down by
// 50.
void HVZoomView::scrollPoint(CGPoint point)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(enclosingScrollView());
    if (!area)
        return;
    QWidget *viewport = area->viewport();
    const QPointF where = convertPointToWidget(point) + mapTo(viewport, QPointF(0, 0));
    // The visible origin is the viewport's bottom left in a y-up view, its top left when flipped.
    const double dy = isFlipped() ? where.y() : where.y() - viewport->height();
    QScrollBar *horizontal = area->horizontalScrollBar();
    QScrollBar *vertical = area->verticalScrollBar();
    horizontal->setValue(int(std::lround(horizontal->value() + where.x())));
    vertical->setValue(int(std::lround(vertical->value() + dy)));
}

// ---- Scale ----

double HVZoomView::scale() const
{
    // Empty bounds have no ratio; 1 keeps the conversions that divide by the scale finite.
    if (!(_boundsSize.width > 0))
        return 1.0;
    // Only the widths are compared, so code that sets the two sizes has to keep the heights in the
    // same ratio.
    return _frameSize.width / _boundsSize.width;
}

void HVZoomView::setScale(double newScale)
{
    // A scale of 0, a negative or no number would collapse the frame for good or divide by zero
    // in every conversion after it.
    if (!(newScale > 0) || !std::isfinite(newScale))
        return;
    // The bounds stay as they are and the frame follows: bounds of 500 by 400 at scale 2 give a
    // frame of 1000 by 800. The frame keeps its fractions, and only the widget's size is rounded.
    const CGSize bounds = _boundsSize;
    _frameSize = {bounds.width * newScale, bounds.height * newScale};
    _boundsSize = bounds;
    resize(widgetSizeForFrame(_frameSize));
    // Needed for small changes of scale, where the rounded widget size stays the same and resize()
    // alone causes no repaint.
    update();
}

double HVZoomView::scaledValue(double value) const
{
    // Turns a length in pixels into bounds units, so that lines keep their width on screen: at
    // scale 4, one pixel is 0.25 units.
    return value / scale();
}

bool HVZoomView::isValidScaleRect(const CGRect &rect) const
{
    if (CGRectIsEmpty(rect) || rect == CGRect{})
        return false;
    const CGRect r = CGRectStandardize(rect);
    // The limit is in bounds units, so at scale 4 a side has to be longer than 40 pixels.
    return r.size.width > 10 && r.size.height > 10;
}

void HVZoomView::scaleToRect(const CGRect &rect)
{
    if (!isValidScaleRect(rect))
        return;
    const CGRect v = visibleRect();
    const CGRect r = CGRectStandardize(rect);
    // The smaller ratio lets the whole rectangle fit: a visible area of 400 by 300 and a rectangle
    // of 100 by 100 give min(4, 3) = 3. An empty visible area gives 0, which setScale ignores.
    const double factor = std::min(v.size.width / r.size.width, v.size.height / r.size.height);
    setScale(scale() * factor);
}

void HVZoomView::scrollToCenterPoint(CGPoint point)
{
    // The rectangle is as large as the visible area, so bringing it fully into view also centres
    // the point, except where the scroll range ends.
    scrollRectToVisible(CGRectMakeWithCenterAndSize(point, visibleRect().size));
}

// ---- Animated scaling and scrolling ----

void HVZoomView::startAnimation()
{
    // A running animation starts again from the new source and destination.
    _scrollAndScaleAnimation->startAnimation();
}

void HVZoomView::animatedScaleToRect(const CGRect &rect)
{
    if (CGRectIsEmpty(rect))
        return;
    _animationSourceRect = visibleRect();
    _animationDestinationRect = rect;
    _animationMode = ScaleAnimationMode;
    startAnimation();
}

void HVZoomView::animatedScaleToPoint(CGPoint point, double requestedScale)
{
    if (!(requestedScale > 0) || !std::isfinite(requestedScale))
        return;
    const CGRect v = visibleRect();
    _animationSourceRect = v;
    const double ratio = scale() / requestedScale;
    // Insetting by the ratio on each side leaves a share of 1 - 2 * ratio. From scale 1 to 2 the
    // ratio is 0.5 and nothing is left, so the step is immediate; from 1 to 4 it is 0.25, half is
    // left, and the change is animated.
    const CGRect inset = HVZoomViewFile::insetClamped(v, v.size.width * ratio, v.size.height * ratio);
    if (CGRectIsEmpty(inset)) {
        // Up to twice the current scale, and any smaller scale, are set at once.
        setScale(requestedScale);
        return;
    }
    // Larger steps glide to a rectangle the requested scale fills the visible area with: the
    // visible size times the ratio, centred on the point, so the animation ends at that scale.
    _animationDestinationRect
        = CGRectMakeWithCenterAndSize(point, {v.size.width * ratio, v.size.height * ratio});
    _animationMode = ScaleAnimationMode;
    startAnimation();
}

void HVZoomView::_animatedScrollToRect(const CGRect &rect)
{
    if (CGRectIsEmpty(rect))
        return;
    const CGRect bounds = boundsRect();
    const CGRect r = CGRectStandardize(rect);
    const CGRect visible = visibleRect();
    _animationSourceRect = visible;
    CGRect destination;
    // The two ends are treated differently. In bounds from 0 to 1000, x -50 with width 200 is
    // shifted to run from 0 to 200, while x 900 with width 200 is cut to run from 900 to 1000.
    destination.origin.x = std::max(bounds.origin.x, r.origin.x);
    destination.origin.y = std::max(bounds.origin.y, r.origin.y);
    destination.size.width = std::min(r.size.width, CGRectGetMaxX(bounds) - destination.origin.x);
    destination.size.height = std::min(r.size.height, CGRectGetMaxY(bounds) - destination.origin.y);
    destination.size.width = std::min(destination.size.width, bounds.size.width);
    destination.size.height = std::min(destination.size.height, bounds.size.height);
    _animationDestinationRect = destination;
    // Scroll steps move between these two centres. They replace the ones animatedScrollToRect
    // stored, whose destination was not yet fitted to the bounds.
    _animationSourceCenter = HVZoomViewFile::center(visible);
    _animationDestinationCenter = HVZoomViewFile::center(destination);
    _animationMode = ScrollAnimationMode;
    startAnimation();
}

void HVZoomView::animatedScrollToRect(const CGRect &rect)
{
    if (CGRectIsEmpty(rect))
        return;
    const CGRect r = CGRectStandardize(rect);
    CGRect test = r;
    // A large rectangle counts as visible while up to 40 units on each side are outside: one of
    // 200 by 100 is tested as 120 by 20. Smaller ones are tested whole.
    if (r.size.width > 80 && r.size.height > 80)
        test = HVZoomViewFile::insetClamped(r, 40, 40);
    const CGRect visible = visibleRect();
    if (!CGRectIsEmpty(test) && !GeoUtils::containsRect(visible, test)) {
        _animationSourceCenter = HVZoomViewFile::center(visible);
        _animationDestinationCenter = HVZoomViewFile::center(r);
        // With the centre already in view, the short remaining way is scrolled at once; only a
        // rectangle centred outside the visible area is animated.
        if (CGRectContainsPoint(visible, _animationDestinationCenter))
            scrollRectToVisible(r);
        else
            _animatedScrollToRect(r);
        return;
    }
    setNeedsDisplay();
}

void HVZoomView::animatedScrollToPoint(CGPoint point)
{
    // Points in the inner area, 80 % of the visible width and height, cause no scrolling. For
    // others the move is immediate, as scrollToCenterPoint starts no animation.
    if (!CGRectContainsPoint(HVZoomViewFile::innerRect(visibleRect()), point))
        scrollToCenterPoint(point);
}

// Returns whether a scroll was asked for, not whether the view moved: true also comes back when
// the scroll bars are already at their end.
bool HVZoomView::scrollPointIntoVisibleRect(CGPoint point, bool animate)
{
    const CGRect visible = visibleRect();
    const CGRect inner = HVZoomViewFile::innerRect(visible);
    if (CGRectContainsPoint(inner, point))
        return false;
    // At scale 1 any visible point will do; the margin of 10 % is only enforced at other scales.
    if (scale() == 1.0 && CGRectContainsPoint(visible, point))
        return false;
    CGRect target = CGRectMakeWithCenterAndSize(point, inner.size);
    // For visible x from 0 to 100 the inner range is 10 to 90. A point at 50 gives a target from 0
    // to 80, which scrollRectToVisible leaves alone on this axis; a point at 95 gives 55 to 135
    // and a shift.
    if (point.x > CGRectGetMinX(inner) && point.x < CGRectGetMaxX(inner))
        target.origin.x = visible.origin.x;
    if (point.y > CGRectGetMinY(inner) && point.y < CGRectGetMaxY(inner))
        target.origin.y = visible.origin.y;
    // During a scroll drag the position is worked out from the drag's start, and the steps of an
    // animation would compete with it.
    if (animate && !_duringScrollTracking)
        _animatedScrollToRect(target);
    else
        scrollRectToVisible(target);
    return true;
}

void HVZoomView::animationDidReachProgressMark(platform::Animation &animation, float progress)
{
    if (&animation != _scrollAndScaleAnimation.get())
        return;
    if (_animationMode == ScaleAnimationMode)
        updateScaleToRectAnimationAtProgressMark(progress);
    else
        updateAnimateToVisibleRectAtProgressMark(progress);
    // Nothing waits for the end of the animation: the main task queue is never paused for it, so
    // there is nothing to resume here.
    if (progress == 1.0f)
        setNeedsDisplay();
}

void HVZoomView::updateScaleToRectAnimationAtProgressMark(float progress)
{
    const double t = progress;
    const CGPoint c = HVZoomViewFile::lerp(HVZoomViewFile::center(_animationSourceRect), HVZoomViewFile::center(_animationDestinationRect), t);
    const CGSize size = HVZoomViewFile::lerp(CGRectStandardize(_animationSourceRect).size,
                             CGRectStandardize(_animationDestinationRect).size, t);
    _animationProgressRect = CGRectMakeWithCenterAndSize(c, size);
    // While the visible pixels stay the same, the new scale is those pixels divided by this
    // rectangle's size, whatever scale the step before left, so errors do not build up over the
    // steps.
    scaleToRect(_animationProgressRect);
    // visibleRect() is read again here because the scaling just changed its size in bounds units.
    scrollRectToVisible(CGRectMakeWithCenterAndSize(c, visibleRect().size));
}

void HVZoomView::updateAnimateToVisibleRectAtProgressMark(float progress)
{
    const CGPoint c = HVZoomViewFile::lerp(_animationSourceCenter, _animationDestinationCenter, progress);
    const CGSize size = visibleRect().size;
    // scrollPoint takes the visible area's origin, so half the visible size comes off the centre.
    scrollPoint({c.x - size.width / 2, c.y - size.height / 2});
}

// ---- Interaction mode and cursor ----

void HVZoomView::setInteractionMode(unsigned long mode)
{
    if (mode == _interactionMode)
        return;
    _interactionMode = mode;
    udpadeCursorForMode(mode);
}

void HVZoomView::udpadeCursorForMode(unsigned long mode)
{
    switch (mode) {
    case 0:
        _modeCursor = QCursor(Qt::ArrowCursor);
        HVTrace(QStringLiteral("setCursor: arrowCursor"));
        break;
    case 2:
        _modeCursor = QCursor(Qt::OpenHandCursor);
        HVTrace(QStringLiteral("setCursor: openHandCursor"));
        break;
    case 4:
        _modeCursor = QCursor(Qt::CrossCursor);
        HVTrace(QStringLiteral("setCursor: crosshairCursor"));
        break;
    default:
        // Any other mode has no cursor of its own, and resetCursorRects then takes the previous
        // one off.
        _modeCursor.reset();
        break;
    }
    resetCursorRects();
}

void HVZoomView::resetCursorRects()
{
    // The scroll area shows the cursor over its whole viewport; the view itself has none then,
    // so the viewport's shows through it.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(enclosingScrollView())) {
        if (_modeCursor)
            area->viewport()->setCursor(*_modeCursor);
        else
            area->viewport()->unsetCursor();
        unsetCursor();
        return;
    }
    if (_modeCursor)
        setCursor(*_modeCursor);
    else
        unsetCursor();
}

// ---- Tracking ----

void HVZoomView::pushCursor(const QCursor &cursor)
{
    // Override cursors form one stack for the whole application; the counter records how many
    // entries on it belong to this view.
    QGuiApplication::setOverrideCursor(cursor);
    ++_pushedCursors;
}

void HVZoomView::popCursor()
{
    // Without this check, a pop too many would take off a cursor that other code had set.
    if (_pushedCursors <= 0)
        return;
    QGuiApplication::restoreOverrideCursor();
    --_pushedCursors;
}

void HVZoomView::updateTrackingFilter()
{
    const bool wanted = _duringScaleTracking || _duringScrollTracking;
    // Installs or removes the filter only on a real change. A view destroyed after the application
    // object finds no qApp and has nothing to remove the filter from.
    if (wanted == _filtering || !qApp)
        return;
    _filtering = wanted;
    if (wanted)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

CGPoint HVZoomView::locationOfMouseEvent(const QMouseEvent *event) const
{
    // The filter also sees events sent to other widgets, whose local positions are in their own
    // coordinates, so the conversion starts from the global position.
    return convertPointFromWidget(mapFromGlobal(event->globalPosition()));
}

bool HVZoomView::eventFilter(QObject *watched, QEvent *event)
{
    // Only the events of the view's own window; events of other windows go their way.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != window())
        return HVResponderView::eventFilter(watched, event);
    // Qt hands a mouse event that a widget ignores on to its parents, as a copy; the tracking
    // takes each event once, where it arrived first.
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress
        || event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        const HandledMouseEvent handled{event->type(), mouse->timestamp(), mouse->globalPosition(), mouse->buttons()};
        // Equal data at another widget marks a handed-on copy, which goes on without being tracked
        // again. Equal data at the same widget counts as a new event.
        if (_lastHandledMouseEvent && *_lastHandledMouseEvent == handled && widget != _lastHandledMouseReceiver)
            return false;
        _lastHandledMouseEvent = handled;
        _lastHandledMouseReceiver = widget;
    }
    if (_duringScaleTracking)
        return handleScaleTrackingEvent(event);
    if (_duringScrollTracking)
        return handleScrollTrackingEvent(event);
    return HVResponderView::eventFilter(watched, event);
}

void HVZoomView::trackForScale(QMouseEvent *)
{
    // Each tracking refuses to start while either one runs, so eventFilter has at most one handler
    // to call.
    if (_duringScaleTracking || _duringScrollTracking)
        return;
    _scaleDragRect = CGRect{};
    _duringScaleTracking = true;
    // The anchor is taken from the first left drag or release the filter handles, not from the
    // press passed in here.
    _scaleAnchored = false;
    updateTrackingFilter();
}

bool HVZoomView::handleScaleTrackingEvent(QEvent *event)
{
    const bool drag = HVZoomViewFile::isLeftDrag(event);
    const bool up = HVZoomViewFile::isLeftButton(event, QEvent::MouseButtonRelease);
    if (!drag && !up)
        return false;
    const CGPoint location = locationOfMouseEvent(static_cast<QMouseEvent *>(event));
    if (!_scaleAnchored) {
        _scaleAnchored = true;
        _scaleDragRect = GeoUtils::makeRectFromPoint(location, location, 0);
        _scaleAnchor = location;
        HVTrace(QStringLiteral("scaleDragged setup"));
        // A press released without any drag ends here too, with a rectangle too small to scale
        // to, instead of waiting for a later click.
        if (up)
            endScaleTracking();
        return true;
    }
    if (drag) {
        // Spanned anew from the fixed anchor each time, so the drag may turn back past its start
        // in any direction.
        _scaleDragRect = GeoUtils::makeRectFromPoint(_scaleAnchor, location, 0);
        setNeedsDisplay();
        HVTrace(QStringLiteral("scaleDragged NSLeftMouseDragged"));
        // Handed on to the application's normal dispatch.
        return false;
    }
    // The rectangle of the last drag event is the one used; the position of the release itself
    // does not change it.
    endScaleTracking();
    return true;
}

void HVZoomView::endScaleTracking()
{
    HVTrace(QStringLiteral("scaleDragged exit"));
    _duringScaleTracking = false;
    updateTrackingFilter();
    const CGRect rect = _scaleDragRect;
    // A plain click leaves a rectangle that fails isValidScaleRect, so it ends the tracking
    // without changing the scale.
    scaleToRect(rect);
    _scaleDragRect = CGRect{};
    setNeedsDisplay();
}

void HVZoomView::trackForScroll(QInputEvent *event)
{
    if (!event || _duringScaleTracking || _duringScrollTracking)
        return;
    const bool byMouse = event->type() == QEvent::MouseButtonPress;
    if (!byMouse && event->type() != QEvent::KeyPress)
        return;
    // The open hand lies beneath the closed hand that a setup pushes. In a drag started by a key,
    // releasing the button therefore shows the open hand again until the key is released.
    pushCursor(QCursor(Qt::OpenHandCursor));
    _duringScrollTracking = true;
    _scrollEndsOnMouseUp = byMouse;
    _scrollEndKey = byMouse ? 0 : static_cast<QKeyEvent *>(event)->key();
    // A drag started by the mouse is set up by the first event its handler takes. One started by a
    // key waits for a left press, which may come several times while the key is held.
    _scrollNeedsSetup = byMouse;
    _lastScrollTrackingEvent.reset();
    HVTrace(QStringLiteral("scrollDragged (%1) needsSetup:%2")
                .arg(QLatin1String(byMouse ? "NSLeftMouseDown" : "NSKeyDown"),
                     QLatin1String(byMouse ? "YES" : "NO")));
    updateTrackingFilter();
}

bool HVZoomView::handleScrollTrackingEvent(QEvent *event)
{
    const bool down = HVZoomViewFile::isLeftButton(event, QEvent::MouseButtonPress);
    const bool up = HVZoomViewFile::isLeftButton(event, QEvent::MouseButtonRelease);
    const bool drag = HVZoomViewFile::isLeftDrag(event);
    // A held key repeats; only its real release ends the drag.
    const bool keyDown = event->type() == QEvent::KeyPress;
    const bool keyUp = event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent *>(event)->isAutoRepeat();
    if (!down && !up && !drag && !keyDown && !keyUp)
        return false;

    bool handOn = false;
    if (_scrollNeedsSetup || down) {
        _scrollNeedsSetup = false;
        HVTrace(QStringLiteral("scrollDragged setup (%1)").arg(QLatin1String(HVZoomViewFile::scrollEndEventName(_scrollEndsOnMouseUp))));
        pushCursor(QCursor(Qt::ClosedHandCursor));
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
            || event->type() == QEvent::MouseMove) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // Kept in window coordinates because the view itself moves under the pointer while it
            // scrolls, which would distort distances measured in the view.
            _scrollDragOrigin = window()->mapFromGlobal(mouse->globalPosition());
        }
        _scrollOrigin = visibleRect().origin;
    } else if (drag) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointF location = window()->mapFromGlobal(mouse->globalPosition());
        // Window locations are y-down; the view moves its y-up origin the other way.
        const double dx = location.x() - _scrollDragOrigin.x();
        const double dy = isFlipped() ? location.y() - _scrollDragOrigin.y() : _scrollDragOrigin.y() - location.y();
        const double s = scale();
        // Reckoned from the origin at setup rather than from the last event, so rounding in the
        // scroll bars does not add up. At scale 2, a pointer moved 30 pixels to the right lowers
        // the origin's x by 15.
        scrollPoint({_scrollOrigin.x - dx / s, _scrollOrigin.y - dy / s});
        handOn = true;
        HVTrace(QStringLiteral("scrollDragged NSLeftMouseDragged"));
    } else if (up) {
        popCursor();
    }

    // A drag started by a key outlasts releases of the button and of other keys; only the key that
    // began it ends it.
    const bool ends = _scrollEndsOnMouseUp
                          ? up
                          : keyUp && static_cast<QKeyEvent *>(event)->key() == _scrollEndKey;
    if (ends)
        endScrollTracking(event);
    else
        viewDidUpdateScrollTracking();
    // Scrolling drag events go on to the normal dispatch. Presses, releases, key events and the
    // event that did the setup stop here.
    return !handOn;
}

void HVZoomView::endScrollTracking(QEvent *event)
{
    HVTrace(QStringLiteral("scrollDragged exit"));
    // The flag and the filter are cleared before viewDidEndScrollTracking is called, so that
    // method finds the tracking finished and may start another.
    _duringScrollTracking = false;
    updateTrackingFilter();
    // Every cursor the drag pushed comes off, also the grab of a press whose release ended the
    // drag before any movement, or of a press still held when the key was released.
    while (_pushedCursors > 0)
        popCursor();
    // The event is only valid while it is being delivered, so a clone is kept. When dispose ends
    // the drag there is no event, and the pointer stays empty as trackForScroll left it.
    if (event)
        _lastScrollTrackingEvent.reset(static_cast<QInputEvent *>(event->clone()));
    viewDidEndScrollTracking();
}

// ---- Drawing ----

void HVZoomView::drawRect(const QRectF &)
{
}

void HVZoomView::paintEvent(QPaintEvent *event)
{
    // As the base view paints, with the scale added: drawing code works in bounds space.
    QPainter painter(this);
    const double s = scale();
    QRectF dirty = event->rect();
    if (!isFlipped()) {
        // Moves the origin to the bottom edge and turns y upwards, matching convertPointToWidget:
        // in a frame 400 high at scale 2, y 50 lands at 400 - 100 = 300.
        painter.translate(0, _frameSize.height);
        painter.scale(1, -1);
    }
    painter.scale(s, s);
    const CGRect dirtyBounds = boundsRectFromWidget(dirty);
    dirty = dirtyBounds.toQRectF();
    // Makes this painter the current one while drawRect runs; drawScaleRect gets its painter from
    // there and draws nothing without one.
    platform::GraphicsContext::Scope scope(
        {&painter, isFlipped(), platform::GraphicsContext::isDrawingToScreen(&painter)});
    drawRect(dirty);
}

void HVZoomView::drawScaleRect(const CGRect &)
{
    if (!_duringScaleTracking || !isValidScaleRect(_scaleDragRect))
        return;
    QPainter *painter = platform::GraphicsContext::current().painter;
    if (!painter)
        return;
    const CGRect rect = CGRectStandardize(_scaleDragRect);
    painter->save();
    QPainterPath shade;
    // With odd-even filling the selection, which lies inside both rectangles, stays clear and only
    // the area around it is darkened.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(boundsRect().toQRectF());
    shade.addRect(rect.toQRectF());
    painter->fillPath(shade, QColor::fromRgbF(0, 0, 0, 0.5f));

    const double lineWidth = scaledValue(1.0);
    // A negative inset grows the rectangle. The white line is centred half a pixel outside the
    // selection's edge and the black one half a pixel inside, so the two meet along it at any
    // scale.
    const CGRect outer = HVZoomViewFile::insetClamped(rect, -scaledValue(0.5), -scaledValue(0.5));
    const CGRect inner = HVZoomViewFile::insetClamped(outer, scaledValue(1.0), scaledValue(1.0));
    painter->setBrush(Qt::NoBrush);
    if (!CGRectIsEmpty(outer)) {
        painter->setPen(QPen(Qt::white, lineWidth));
        painter->drawRect(outer.toQRectF());
    }
    // Below scale 0.1 one pixel is more than 10 units, so even a valid selection may have no inner
    // frame left.
    if (!CGRectIsEmpty(inner)) {
        painter->setPen(QPen(Qt::black, lineWidth));
        painter->drawRect(inner.toQRectF());
    }
    painter->restore();
}
