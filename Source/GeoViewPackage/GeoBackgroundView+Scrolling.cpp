// Moving the map's frame: shifting the grid by a view offset, and the one animation that glides
// the map to a target and switches the zoom level when it ends.

#include "GeoBackgroundView.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <cmath>

namespace GeoBackgroundViewScrolling {

// The scroll area whose viewport shows the view, or null.
QAbstractScrollArea *enclosingScrollArea(const QWidget *view)
{
    // The walk goes outwards and takes the nearest match. The viewport test leaves out a scroll
    // area that holds the view elsewhere, such as in its corner widget, because its scroll bars
    // would not move the view. visibleRect() searches by the same rule, and scrollByPoint() relies
    // on both finding the same area.
    for (QWidget *ancestor = view->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto *scrollArea = qobject_cast<QAbstractScrollArea *>(ancestor);
        if (scrollArea && scrollArea->viewport()->isAncestorOf(view))
            return scrollArea;
    }
    return nullptr;
}

} // namespace GeoBackgroundViewScrolling

using namespace GeoBackgroundViewScrolling;

void GeoBackgroundView::initAnimation()
{
    _scrollAndScaleAnimation = std::make_unique<platform::Animation>(AnimationDuration, platform::Animation::EaseInOut);
    _scrollAndScaleAnimation->setFrameRate(AnimationFrameRate);
    _scrollAndScaleAnimation->setDelegate(this);
    // The marks, not the frames, move the map: each one calls animationDidReachProgressMark(),
    // which scrolls one step. 25 marks in 2 s come to about one step every 0.08 s.
    _scrollAndScaleAnimation->setProgressMarks(platform::Animation::evenlySpacedProgressMarks(AnimationProgressMarkCount));
}

void GeoBackgroundView::disposeAnimation()
{
    if (!_scrollAndScaleAnimation)
        return;
    // The delegate goes first, so that stopping can no longer call back into a view that is being
    // torn down. The null check above lets both dispose() and the destructor call this.
    _scrollAndScaleAnimation->setDelegate(nullptr);
    _scrollAndScaleAnimation->stopAnimation();
    _scrollAndScaleAnimation.reset();
}

void GeoBackgroundView::startAnimation(platform::Animation *animation)
{
    reloadLocalCachedBackgroundMapsAndLowresMapsSynchronous();
    // Set before the animation starts, so that the first mark already finds it: scrollByPoint()
    // leaves the repaint to the mark handler while it is set.
    _inScrollAnimation = true;
    if (animation)
        animation->startAnimation();
}

void GeoBackgroundView::endAnimation(platform::Animation *animation)
{
    if (animation)
        animation->stopAnimation();
    // Cleared before the reload at the end, which does nothing while an animation is marked as
    // running.
    _inScrollAnimation = false;
    // Only the view's own animation, ended with its pointer, applies the target. cancelAnimation()
    // passes null, so a cancelled glide leaves the map where it got to, at its old zoom level, and
    // just reloads.
    if (animation && animation == _scrollAndScaleAnimation.get()) {
        // The last point must be the target before the level changes, because setZoomLevel()
        // centres the map on the last point. The scroll after it takes out whatever distance is
        // left on the new grid.
        setLastGeoPoint(_animationDestinationCenter);
        if (_zoomLevel != long(_animationDestinationZoomLevel)) {
            setZoomLevel(long(_animationDestinationZoomLevel));
            scrollToCenterGeoPoint(_animationDestinationCenter, false);
        }
    }
    reloadBackgroundMap(true);
}

void GeoBackgroundView::cancelAnimation()
{
    if (!_scrollAndScaleAnimation || !_scrollAndScaleAnimation->isAnimating())
        return;
    _scrollAndScaleAnimation->stopAnimation();
    endAnimation(nullptr);
}

void GeoBackgroundView::animationDidReachProgressMark(platform::Animation &animation, float progress)
{
    if (this->isDisposed()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for !(self.isDisposed)");
        return;
    }
    // Marks of another animation are ignored, since the source and destination fields describe
    // only this one.
    if (progress > 1.0f || &animation != _scrollAndScaleAnimation.get())
        return;
    updateBackgroundMap(false);
    const double f = progress;
    // A straight line in view units from source to destination. With source x 10 and destination x
    // 20, the mark 0.5 gives p.x = 15; if the last mark stood at 13, the map scrolls by 2.
    const CGPoint p{_animationSourceCenter.x + f * (_animationDestinationCenter.x - _animationSourceCenter.x),
                    _animationSourceCenter.y + f * (_animationDestinationCenter.y - _animationSourceCenter.y)};
    // Each step moves by what is left to the point the mark stands for, so the steps add up
    // exactly to the whole way however the marks are spaced.
    scrollByPoint({p.x - _animationLastScreenCenter.x, p.y - _animationLastScreenCenter.y}, false);
    _animationLastScreenCenter = p;
    updateVisibleElements();
    setNeedsDisplay();
    // The last mark ends the animation from here, after its own step has been made, so the zoom
    // change in endAnimation() starts from the final position.
    if (progress == 1.0f)
        endAnimation(&animation);
}

void GeoBackgroundView::animateByPoint(CGPoint offset)
{
    _animationSourceCenter = _centerGeoPoint;
    _animationLastScreenCenter = HVIsZeroGeoPoint(_centerGeoPoint) ? CGPointZero
                                                                    : CGPoint{_centerGeoPoint.x, _centerGeoPoint.y};
    // A geo point carries its view position in x and y, so the centre plus the offset is the
    // target's view point, which the grid turns back into a place.
    _animationDestinationCenter = geoPointForScreenPoint({_centerGeoPoint.x + offset.x, _centerGeoPoint.y + offset.y});
    _animationSourceZoomLevel = (unsigned long)_zoomLevel;
    // Source and destination level are the same, so endAnimation() does not change the zoom after
    // a plain scroll.
    _animationDestinationZoomLevel = (unsigned long)_zoomLevel;
    startAnimation(_scrollAndScaleAnimation.get());
}

void GeoBackgroundView::animateToGeoRect(const GeoRect &geoRect, unsigned long zoomLevel)
{
    if (_scrollAndScaleAnimation && _scrollAndScaleAnimation->isAnimating()) {
        _scrollAndScaleAnimation->stopAnimation();
        HVTrace(QString::asprintf("stopped animation %p", static_cast<const void *>(_scrollAndScaleAnimation.get())));
    }
    _animationSourceCenter = _centerGeoPoint;
    _animationLastScreenCenter = HVIsZeroGeoPoint(_centerGeoPoint) ? CGPointZero
                                                                    : CGPoint{_centerGeoPoint.x, _centerGeoPoint.y};
    // The marks interpolate x and y, so the target centre needs its position in this view's grid
    // and not just its longitude and latitude.
    _animationDestinationCenter = GeoUtils::transformGeoPointToLocalGrid(HVGeoRectGetCenter(geoRect), boundsGeoRect());
    _animationSourceZoomLevel = (unsigned long)_zoomLevel;
    // The level is only stored here. The glide runs at the old level, and endAnimation() switches
    // to this one.
    _animationDestinationZoomLevel = zoomLevel;
    CGRect target = screenRectForGeoRect(geoRect);
    // A rect without area, such as a single place, is tested as a 10 by 10 square: a place at
    // (100, 50) becomes 95 to 105 by 45 to 55, so it must lie at least 5 points inside the edges
    // to count as visible.
    if (CGRectIsEmpty(target))
        target = CGRectMake(target.origin.x - 5, target.origin.y - 5, 10, 10);
    const CGRect active = activeViewRect();
    // A target already seen as a whole needs no movement, unless the zoom level is to change.
    const bool inside = CGRectGetMinX(active) <= CGRectGetMinX(target) && CGRectGetMaxX(target) <= CGRectGetMaxX(active)
                        && CGRectGetMinY(active) <= CGRectGetMinY(target)
                        && CGRectGetMaxY(target) <= CGRectGetMaxY(active);
    if (inside && _animationSourceZoomLevel == _animationDestinationZoomLevel)
        return;
    startAnimation(_scrollAndScaleAnimation.get());
}

void GeoBackgroundView::scrollByPoint(CGPoint offset, bool animated)
{
    if (offset.x == 0 && offset.y == 0)
        return;
    const CGRect visible = visibleRect();
    const CGRect moved = CGRectMake(visible.origin.x + offset.x, visible.origin.y + offset.y, visible.size.width,
                                    visible.size.height);
    const CGRect b = CGRect::fromQRectF(bounds());
    QAbstractScrollArea *scrollArea = enclosingScrollArea(this);
    // Without a scroll area the visible rect is the bounds, so a shift always leaves them and the
    // map itself moves. In a scroll area, with a view 1000 wide showing x 200 to 600, an offset of
    // 300 gives 500 to 900 and moves the scroll bar; an offset of 500 gives 700 to 1100 and shifts
    // the map instead.
    const bool insideBounds = CGRectGetMinX(b) <= CGRectGetMinX(moved) && CGRectGetMinY(b) <= CGRectGetMinY(moved)
                              && CGRectGetMaxX(b) >= CGRectGetMaxX(moved) && CGRectGetMaxY(b) >= CGRectGetMaxY(moved);
    if (scrollArea && insideBounds) {
        // The view is larger than what is seen of it: the scroll area moves instead of the map.
        // y-up offsets run against the scroll bar's y-down values.
        scrollArea->horizontalScrollBar()->setValue(scrollArea->horizontalScrollBar()->value() + int(std::lround(offset.x)));
        scrollArea->verticalScrollBar()->setValue(scrollArea->verticalScrollBar()->value() - int(std::lround(offset.y)));
        if (!animated && !_inScrollAnimation)
            setNeedsDisplay();
        return;
    }
    if (animated) {
        animateByPoint(offset);
        return;
    }
    // The sign turns because the offset is that of the window: moving the window 30 to the right
    // moves the grid and the tiles 30 to the left.
    updateScreenCoordinatesWithOffset({-offset.x, -offset.y});
    if (!_inScrollAnimation)
        setNeedsDisplay();
}

void GeoBackgroundView::scrollPointToVisible(CGPoint point, bool animated)
{
    // The point (0, 0) stands for no point and does not scroll.
    if (point.x == 0 && point.y == 0)
        return;
    const CGRect visible = visibleRect();
    const double dx = (point.x - CGRectGetMidX(visible)) / 2;
    const double dy = (point.y - CGRectGetMidY(visible)) / 2;
    // The map moves half the way to the middle, and each axis only when that half is at least an
    // eighth of the visible size. With a width of 800 and the middle at 400, a point at 700 gives
    // dx 150 and scrolls by 150; a point at 550 gives 75, below 100, and leaves x alone.
    const CGPoint offset{std::fabs(dx) < CGRectGetWidth(visible) / 8 ? 0 : dx,
                         std::fabs(dy) < CGRectGetHeight(visible) / 8 ? 0 : dy};
    scrollByPoint(offset, animated);
}

void GeoBackgroundView::scrollGeoPointToVisible(const GeoPoint &geoPoint, bool animated)
{
    const CGPoint s = screenPointForGeoPoint(geoPoint);
    const CGRect a = activeViewRect();
    const CGRect inner = CGRectMake(a.origin.x + CGRectGetWidth(a) / 4, a.origin.y + CGRectGetHeight(a) / 4,
                                    CGRectGetWidth(a) / 2, CGRectGetHeight(a) / 2);
    // An axis moves only when the point is outside the active rect, and then as far as the nearer
    // edge of the inner half, so the point does not end up right at the border. With 0 to 800
    // active and 200 to 600 inside, 900 gives 300 and the point lands at 600, −50 gives −250 and
    // it lands at 200, and 700 gives 0.
    const auto axis = [](double s, double aMin, double aMax, double iMin, double iMax) {
        if (s < aMin)
            return s - iMin;
        if (s > aMax)
            return s - iMax;
        return 0.0;
    };
    scrollByPoint({axis(s.x, CGRectGetMinX(a), CGRectGetMaxX(a), CGRectGetMinX(inner), CGRectGetMaxX(inner)),
                   axis(s.y, CGRectGetMinY(a), CGRectGetMaxY(a), CGRectGetMinY(inner), CGRectGetMaxY(inner))},
                  animated);
}

void GeoBackgroundView::scrollToCenterGeoPoint(const GeoPoint &geoPoint, bool animated)
{
    // Without a centre there is nothing to measure a distance from, so the point becomes the
    // centre at once, even when an animation was asked for.
    if (HVIsZeroGeoPoint(_centerGeoPoint)) {
        setCenterGeoPoint(geoPoint);
        updateBackgroundMap(true);
        setNeedsDisplay();
        return;
    }
    // Both points go through the same grid, so their difference is the window offset that brings
    // the target to the middle.
    const CGPoint center = screenPointForGeoPoint(_centerGeoPoint);
    const CGPoint target = screenPointForGeoPoint(geoPoint);
    scrollByPoint({target.x - center.x, target.y - center.y}, animated);
    // The animation ends with the exact point as the last point of interest.
    if (animated)
        _animationDestinationCenter = geoPoint;
}

void GeoBackgroundView::scrollGeoRectToVisible(const GeoRect &geoRect, bool animated)
{
    if (isZeroGeoRect(geoRect))
        return;
    if (animated) {
        animateToGeoRect(geoRect, (unsigned long)_zoomLevel);
        return;
    }
    // Without animation the rect's centre becomes the map's centre even if the rect was already in
    // view. The zoom level stays, so a rect larger than the view is still cut off.
    setCenterGeoPoint(HVGeoRectGetCenter(geoRect));
    updateLastGeoPointForGeoRect(geoRect);
    reloadBackgroundMap(false);
}

void GeoBackgroundView::zoomToGeoRect(const GeoRect &geoRect, bool animated)
{
    if (isZeroGeoRect(geoRect))
        return;
    // May be 20 when no level fits; setZoomLevel() then clamps it to 11.
    const long level = zoomLevelForGeoRect(geoRect);
    if (animated && level == _zoomLevel) {
        animateToGeoRect(geoRect, (unsigned long)level);
    } else {
        // A zoom change is never animated.
        setZoomLevelCenterGeoPoint(level, HVGeoRectGetCenter(geoRect));
        // Centres a second time on purpose: setZoomLevel() puts the last point of interest in the
        // middle, which need not be the rect's centre. This call brings the rect back to the
        // middle.
        scrollGeoRectToVisible(geoRect, false);
    }
    reloadBackgroundMap(false);
}
