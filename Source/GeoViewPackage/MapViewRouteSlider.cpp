/*
 * Keeps one progress value along a track in step with a slider, a binding, the map centre and the
 * selected section. A slider move becomes a fraction that goes to the binding, or straight to
 * setRouteSliderProgress when no controller is bound. The observation methods go the opposite way,
 * from the bound values to the slider and the stored progress. Storing a new progress centres the
 * map, updates the visible elements and selects the section, in that order.
 */
#include "MapViewRouteSlider.h"

#include "GeoUtils.h"
#include "HUDSlider.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MapView.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

// The tolerance absorbs rounding. A NaN compares false here and so does not count as "no value";
// callers test for it separately.
bool MapViewRouteSlider::isNoValue(double value)
{
    return std::fabs(value - NoValue) < 1e-5;
}

// ---- The slider ----

void MapViewRouteSlider::installRouteSlider()
{
    if (!_slider) {
        auto *slider = new HUDSlider(&_view);
        slider->setOrientation(Qt::Horizontal);
        slider->setRange(0, RouteSliderSteps);
        slider->setValue(0);
        slider->setTracking(true);
        // Connected after range and value are set, so the setup cannot run routeSliderMoved. The
        // view is the context object, so the connection ends with it.
        QObject::connect(slider, &QSlider::valueChanged, &_view, [this](int value) { routeSliderMoved(value); });
        _slider = slider;
        _view.setFrameOfSubview(slider, CGRectMake(20, 0, std::max(0.0, double(_view.width()) - 40), 20));
        slider->show();
    }
    updateSliderFrame();
}

void MapViewRouteSlider::updateSliderFrame()
{
    if (!_slider)
        return;
    CGRect frame = _view.frameOfSubview(_slider);
    const CGRect bracket = _view.rectForScaleBracket();
    frame.origin.y = bracket.origin.y + bracket.size.height + 2;
    _view.setFrameOfSubview(_slider, frame);
}

void MapViewRouteSlider::updateSliderWidth()
{
    if (!_slider)
        return;
    CGRect frame = _view.frameOfSubview(_slider);
    // A view 800 wide gives 760; one narrower than 40 gives 0 instead of a negative width.
    frame.size.width = std::max(0.0, double(_view.width()) - 40);
    _view.setFrameOfSubview(_slider, frame);
}

void MapViewRouteSlider::routeSliderMoved(int value)
{
    // Step 2500 of 10000 gives 0.25. With a controller bound, the value is only written to the
    // binding and not stored here.
    const double progress = double(value) / RouteSliderSteps;
    if (_view.controllerForBinding(MapView::RouteSliderProgressBinding))
        _view.setValueForBinding(progress, MapView::RouteSliderProgressBinding);
    else
        setRouteSliderProgress(progress);
}

// ---- Track and progress ----

std::shared_ptr<MRTrack> MapViewRouteSlider::routeSliderTrack() const
{
    // The pointer is copied under the lock, so the caller's copy keeps the track alive even if
    // another thread replaces it afterwards.
    std::lock_guard lock(_routeSliderTrackMutex);
    return _routeSliderTrack;
}

void MapViewRouteSlider::setRouteSliderTrack(const std::shared_ptr<MRTrack> &track)
{
    std::lock_guard lock(_routeSliderTrackMutex);
    _routeSliderTrack = track;
}

void MapViewRouteSlider::updateForRouteSliderTrackObservationContext()
{
    const auto track = platform::objectFromVariant<MRTrack>(_view.valueForBinding(MapView::RouteSliderTrackBinding));
    setRouteSliderTrack(track);
    if (_slider)
        _slider->setHidden(!(_displaysRouteSlider && track));
    // The lock makes updateMarkerForTrack return early, so taking over a track does not move the
    // map; a changed progress is still stored and its section selected.
    _view.scrollLock().setLockScroll(true);
    updateForRouteSliderProgressObservationContext();
    _view.scrollLock().setLockScroll(false);
}

void MapViewRouteSlider::updateForRouteSliderProgressObservationContext()
{
    const QVariant value = _view.valueForBinding(MapView::RouteSliderProgressBinding);
    // An unset or null value counts as progress 0; one that cannot be converted becomes NaN.
    bool isNumber = true;
    double progress = 0;
    if (value.isValid() && !value.isNull()) {
        progress = value.toDouble(&isNumber);
        if (!isNumber)
            progress = std::nan("");
    }
    // A value that is no number would move the slider's marker nowhere; it is reported and the
    // slider stays where it is.
    if (!HVEnsure(!std::isnan(progress)))
        return;
    if (_slider) {
        // Unblocked, setValue would emit valueChanged and routeSliderMoved would write back the
        // progress rounded to a step: 0.12344 would return as 0.1234.
        const QSignalBlocker blocker(_slider.data());
        _slider->setValue(int(std::lround(std::clamp(progress, 0.0, 1.0) * RouteSliderSteps)));
    }
    setRouteSliderProgress(progress);
}

void MapViewRouteSlider::setRouteSliderProgress(double progress)
{
    // An unchanged progress neither moves the map nor selects again. A NaN passes this test, since
    // comparisons with it are false, and is caught next.
    if (std::fabs(progress - _routeSliderProgress) < 1e-5)
        return;
    // A NaN would store a position nowhere on the track; it is reported and refused.
    if (!HVEnsure(!std::isnan(progress)))
        return;
    _routeSliderProgress = progress;
    updateMarkerForTrack(routeSliderTrack(), progress);
    _view.updateVisibleElements();
    selectSectionForRoute(_view.preview().previewRoute(), progress);
}

void MapViewRouteSlider::selectSectionForRoute(const std::shared_ptr<MRRoute> &route, double progress)
{
    // At 0 or without a value the selection stays as it is. On a route of length 8000, progress
    // 0.25 looks up the section at 2000.
    if (!route || progress == 0 || isNoValue(progress))
        return;
    _view.elementSelection().setSelectedSection(route->sectionAtDistance(route->distance() * progress));
}

GeoPoint MapViewRouteSlider::locationOnTrack(const std::shared_ptr<MRTrack> &track, double progress)
{
    if (!track || isNoValue(progress))
        return HVZeroGeoPoint;
    const double d = track->distance() * progress;
    GeoPoint point = track->geoPointAtDistance(d);
    point.distance = d;
    return point;
}

void MapViewRouteSlider::updateMarkerForTrack(const std::shared_ptr<MRTrack> &track, double progress)
{
    if (!track || _view.scrollLock().isLockedScroll())
        return;
    if (!HVEnsure(!std::isnan(progress)) || isNoValue(progress))
        return;
    const GeoPoint q = locationOnTrack(track, progress);
    // locationOnTrack returns the zero point when it has no place to give, and the map must not be
    // centred there.
    if (!HVIsValidGeoPoint(q) || HVIsZeroGeoPoint(q))
        return;
    _view.scrollToCenterGeoPoint(q, false);
    _view.setLastGeoPoint(q);
    // The tiles are reloaded once the marker has rested for a second.
    QPointer<MapView> weakView(&_view);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(_view.deferredReloadSignature(), _view.face(),
                                                      MapView::DeferredReloadDelay, [weakView] {
                                                          // The view may be deleted or disposed during the
                                                          // delay, hence the weak pointer and both tests.
                                                          if (weakView && !weakView->isDisposed())
                                                              weakView->deferredReloadBackoundMap();
                                                      });
}

// ---- Marker ----

void MapViewRouteSlider::drawRouteSliderCurrentProgress()
{
    if (_displaysRouteSlider)
        drawMarkerForTrack(routeSliderTrack(), _routeSliderProgress);
}

void MapViewRouteSlider::drawMarkerForTrack(const std::shared_ptr<MRTrack> &track, double progress)
{
    if (!track || progress == 0)
        return;
    const double d = track->distance() * progress;
    const GeoPoint q = locationOnTrack(track, progress);
    const std::size_t count = track->count();
    const std::size_t i = track->indexOfTrackPointBeforeDistance(d);
    if (i == NSNotFound || count < 2 || i >= count)
        return;
    // The direction needs a pair of points. With 5 points, index 2 uses points 2 and 3, while the
    // last index, 4, steps back to 3 and 4.
    const std::size_t from = i + 1 < count ? i : i - 1;
    const auto a = track->trackPointAtIndex(from);
    const auto b = track->trackPointAtIndex(from + 1);
    if (!a || !b)
        return;
    const double direction = GeoUtils::angleToBaseBetweenGeoPoint(a->geoPosition(), b->geoPosition()) + 90;
    if (isNoValue(direction))
        return;
    drawTrackMarkerAtGeoPoint(q, direction);
}

void MapViewRouteSlider::drawTrackMarkerAtGeoPoint(const GeoPoint &geoPoint, double direction)
{
    if (HVIsZeroGeoPoint(geoPoint))
        return;
    const CGPoint s = _view.screenPointForGeoPoint(geoPoint);
    _view.painter().drawTrackPointAt(s, 16.25, _view.hudColor());
    // The arrow grows with the square root of the scale: side 13 at scale 1, 26 at scale 4.
    const double side = _view.settings().valueForScaleWithValue(13, true);
    _view.painter().drawImage(MapViewPainter::whiteArrowImage(), CGRectMake(s.x, s.y, side, side), direction);
}
