// Placeholders of the drawing, route-slider and export operations that the map view's core
// calls. Each goes as the drawing, route-slider and export files define it for real.

#include "MapView.h"

#include "HVKeyValueObserver.h"
#include "HVTaskQueue.h"
#include "MRRoute.h"

#include <cmath>

// Gives simple forms of the visible-element update, the preview route, scaling and the slider
// state, which mostly store a value or pass the call to the base. The update can run at once or
// through the deferred variant, which also redraws the view afterwards.
void MapView::updateVisibleElements()
{
    GeoView::updateVisibleElements();
}

void MapView::scheduleDeferredUpdateVisibleElements()
{
    QPointer<MapView> weakSelf(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskKey(QStringLiteral("scheduleDeferredUpdateVisibleElements")),
                                                      face(), 0.1, [weakSelf] {
                                                          if (!weakSelf || weakSelf->isDisposed())
                                                              return;
                                                          weakSelf->updateVisibleElements();
                                                          weakSelf->setNeedsDisplay();
                                                      });
}

double MapView::valueForScaleWithValue(double value, bool withZoom) const
{
    if (_scale == 1.0)
        return value;
    // At scale 4 a value of 40 becomes 80 with zoom and 160 without.
    return withZoom ? value * std::sqrt(_scale) : value * _scale;
}

std::shared_ptr<MRRoute> MapView::previewRoute() const
{
    return _previewRouteObserver ? std::dynamic_pointer_cast<MRRoute>(_previewRouteObserver->observedObject()) : nullptr;
}

void MapView::setPreviewRoute(const std::shared_ptr<MRRoute> &route)
{
    // The route already shown returns here, so its observer is not replaced; null while there is
    // no preview does the same.
    if (route == previewRoute())
        return;
    // The old observer is disposed of before it is replaced. The route has no field of its own:
    // previewRoute reads it back from the observer, so dropping the observer clears the preview.
    if (_previewRouteObserver)
        _previewRouteObserver->dispose();
    _previewRouteObserver = route ? HVKeyValueObserver::observerOnObject(route) : nullptr;
    setNeedsDisplay();
}

void MapView::cancelTrackAnimation() {}

void MapView::updateHiliteTrackWithTrack(const std::shared_ptr<MRTrack> &track)
{
    _hiliteTrack = track;
}

void MapView::setRouteSliderProgress(double progress)
{
    _routeSliderProgress = progress;
}

void MapView::clearDirectionsMapImageCache()
{
    _cachedDirectionsMaps.clear();
}
