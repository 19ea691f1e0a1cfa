#pragma once

#include "CGGeometry.h"
#include "HVResponderView.h"

#include "Platform/AppKit/Animation.h"

#include <QCursor>
#include <QEvent>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <optional>

class QInputEvent;
class QMouseEvent;

// A zoomable and scrollable document view for window layouts. It magnifies its content by
// keeping its bounds size and making its frame (the widget) that many times larger, so it
// belongs in a scroll area; it scrolls and zooms with a short animation that never blocks, lets
// the embedding code track a dragged scale rectangle or a drag of the content, and shows a
// cursor per interaction mode.
//
// Everything the operations take and answer is in the view's bounds space, y-up (origin at the
// bottom left) unless the view is flipped; widget pixels meet it only in the conversions below,
// at input events and at the painter's transform. The view draws nothing of its own; whoever
// draws its content draws in bounds space and may call drawScaleRect(). It has no mouse
// handlers: the embedding code calls the tracking operations from its own.
//
// Main thread only.
class HVZoomView : public HVResponderView, public platform::AnimationDelegate
{
    Q_OBJECT

public:
    enum AnimationMode : long { NoAnimationMode = 0, ScaleAnimationMode = 1, ScrollAnimationMode = 2 };

    explicit HVZoomView(QWidget *parent = nullptr);
    // initWithFrame: the frame in the parent's coordinates; the bounds start at the same size.
    explicit HVZoomView(const QRectF &frame, QWidget *parent = nullptr);
    ~HVZoomView() override;

    // ---- Frame, bounds and scrolling ----

    // The bounds: origin (0, 0), the size the content is laid out in.
    CGRect boundsRect() const { return {{0, 0}, _boundsSize}; }
    CGSize frameSize() const { return _frameSize; }
    // A new frame size keeps the scale, as a resize by the layout does: the bounds grow with it.
    void setFrameSize(CGSize size);
    // The part of the bounds the user sees: clipped by the scroll area's viewport and by every
    // other ancestor.
    CGRect visibleRect() const;
    // Scrolls the enclosing scroll area as little as it takes to show the rectangle (its start
    // when it is larger than the viewport). Answers whether anything scrolled.
    bool scrollRectToVisible(const CGRect &rect);
    // Scrolls so that the point becomes the visible rectangle's origin, as far as the content
    // reaches.
    void scrollPoint(CGPoint point);
    // Between widget pixels and bounds space.
    CGPoint convertPointFromWidget(const QPointF &point) const;
    QPointF convertPointToWidget(CGPoint point) const;

    // ---- Scale ----

    // Frame width over bounds width.
    double scale() const;
    // Makes the frame the bounds size times the scale; the bounds keep their size. A scale that
    // is not a finite number above 0 is ignored.
    void setScale(double scale);
    // The length in bounds units that shows as the given number of screen points.
    double scaledValue(double value) const;
    // Not empty, not the zero rectangle, and wider and higher than 10.
    bool isValidScaleRect(const CGRect &rect) const;
    // Magnifies so that the rectangle fills the visible area in its tighter dimension; does not
    // scroll. Ignores an invalid scale rectangle.
    void scaleToRect(const CGRect &rect);
    // Scrolls, without animation, to show a rectangle of the visible size centred on the point.
    void scrollToCenterPoint(CGPoint point);

    // ---- Animated scaling and scrolling ----

    void animatedScaleToRect(const CGRect &rect);
    void animatedScaleToPoint(CGPoint point, double scale);
    void animatedScrollToRect(const CGRect &rect);
    void _animatedScrollToRect(const CGRect &rect);
    void animatedScrollToPoint(CGPoint point);
    bool scrollPointIntoVisibleRect(CGPoint point, bool animate);

    void animationDidReachProgressMark(platform::Animation &animation, float progress) override;
    void updateScaleToRectAnimationAtProgressMark(float progress);
    void updateAnimateToVisibleRectAtProgressMark(float progress);

    platform::Animation *scrollAndScaleAnimation() const { return _scrollAndScaleAnimation.get(); }
    CGRect animationSourceRect() const { return _animationSourceRect; }
    CGRect animationDestinationRect() const { return _animationDestinationRect; }
    CGRect animationProgressRect() const { return _animationProgressRect; }
    long animationMode() const { return _animationMode; }
    CGPoint animationSourceCenter() const { return _animationSourceCenter; }
    CGPoint animationDestinationCenter() const { return _animationDestinationCenter; }

    // ---- Interaction mode and cursor ----

    unsigned long interactionMode() const { return _interactionMode; }
    void setInteractionMode(unsigned long mode);
    // Mode 0 the arrow, 2 the open hand, 4 the crosshair as the document cursor of the enclosing
    // scroll area (or the view); any other mode removes it.
    void udpadeCursorForMode(unsigned long mode);
    // The document cursor the mode gave; none when the mode removed it.
    const std::optional<QCursor> &modeCursor() const { return _modeCursor; }
    void resetCursorRects() override;

    // ---- Tracking ----

    bool isDuringScrollTracking() const { return _duringScrollTracking; }
    bool isDuringScaleTracking() const { return _duringScaleTracking; }
    CGRect scaleDragRect() const { return _scaleDragRect; }

    // Starts tracking a scale rectangle: the following left-button drags of the view's window
    // span it, the release scales the view to it. The embedding code calls it from its press.
    void trackForScale(QMouseEvent *event);
    // Starts a drag of the content, from a left press (ends at the release) or a key press (ends
    // at that key's release; presses of the left button meanwhile grab the content). The event
    // that ended it is lastScrollTrackingEvent() when viewDidEndScrollTracking() is called.
    void trackForScroll(QInputEvent *event);
    const QInputEvent *lastScrollTrackingEvent() const { return _lastScrollTrackingEvent.get(); }
    // Hooks for subclasses, called after each event of a content drag and at its end.
    virtual void viewDidUpdateScrollTracking() {}
    virtual void viewDidEndScrollTracking() {}

    // ---- Drawing ----

    // Darkens everything but the scale rectangle being tracked and frames it one screen point
    // wide; nothing outside scale tracking. The rectangle names the area to draw; the drawing
    // does not depend on it.
    void drawScaleRect(const CGRect &rect);

    void dispose() override;

protected:
    void drawRect(const QRectF &dirtyRect) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupZoomView();
    void startAnimation();
    // The size the widget gets for a frame size.
    static QSize widgetSizeForFrame(CGSize size);
    // The widget rectangle of a bounds rectangle, and back.
    QRectF widgetRectFromBounds(const CGRect &rect) const;
    CGRect boundsRectFromWidget(const QRectF &rect) const;
    CGPoint locationOfMouseEvent(const QMouseEvent *event) const;

    bool handleScaleTrackingEvent(QEvent *event);
    bool handleScrollTrackingEvent(QEvent *event);
    void endScaleTracking();
    void endScrollTracking(QEvent *event);
    void pushCursor(const QCursor &cursor);
    void popCursor();
    void updateTrackingFilter();

    std::unique_ptr<platform::Animation> _scrollAndScaleAnimation;
    CGRect _animationSourceRect;
    CGRect _animationDestinationRect;
    CGRect _animationProgressRect;
    long _animationMode = NoAnimationMode;
    CGPoint _animationSourceCenter;
    CGPoint _animationDestinationCenter;
    unsigned long _interactionMode = 0;
    bool _duringScrollTracking = false;
    bool _duringScaleTracking = false;
    CGRect _scaleDragRect;

    CGSize _boundsSize;
    CGSize _frameSize;
    std::optional<QCursor> _modeCursor;

    // Scale tracking: whether the first event anchored the rectangle yet, and where.
    bool _scaleAnchored = false;
    CGPoint _scaleAnchor;
    // Content drag: how it ends, whether the next event sets it up, where it grabbed.
    bool _scrollEndsOnMouseUp = false;
    int _scrollEndKey = 0;
    bool _scrollNeedsSetup = false;
    QPointF _scrollDragOrigin;
    CGPoint _scrollOrigin;
    std::unique_ptr<QInputEvent> _lastScrollTrackingEvent;
    // The last mouse event the tracking took and where, to pass over the copies Qt hands on to
    // the receiver's parents.
    struct HandledMouseEvent
    {
        QEvent::Type type;
        quint64 timestamp;
        QPointF globalPosition;
        Qt::MouseButtons buttons;
        friend bool operator==(const HandledMouseEvent &, const HandledMouseEvent &) = default;
    };
    std::optional<HandledMouseEvent> _lastHandledMouseEvent;
    QPointer<QWidget> _lastHandledMouseReceiver;
    // Cursors this view pushed on the application's stack and has not popped yet.
    int _pushedCursors = 0;
    bool _filtering = false;
};
