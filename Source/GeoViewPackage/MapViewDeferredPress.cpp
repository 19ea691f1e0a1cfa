/*
 * Holds a mouse press for MapView::DeferredMouseDownDelay and then hands it to the main mode and
 * the delegate. The flag tells whether a task is waiting, and the event is a copy owned here. A
 * release before the task has run cancels it and delivers the press at once, so the delegate sees
 * the press before the release.
 */
#include "MapViewDeferredPress.h"

#include "HVTaskQueue.h"
#include "MapView.h"
#include "MapViewEditor.h"
#include "MapViewMode.h"

#include <QPointer>

void MapViewDeferredPress::scheduleDeferredMouseDown()
{
    cancelDeferredMouseDown();
    // The task can outlive the view, so it holds a QPointer and checks it before use.
    QPointer<MapView> weakView(&_view);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(_view.taskKey(QStringLiteral("deferredMouseDown")), _view.face(),
                                                      MapView::DeferredMouseDownDelay, [weakView] {
                                                          if (weakView && !weakView->isDisposed())
                                                              weakView->deferredPress().deferredMouseDown(nullptr);
                                                      });
    _didScheduleDeferredMouseDown = true;
}

void MapViewDeferredPress::cancelDeferredMouseDown()
{
    if (!_didScheduleDeferredMouseDown)
        return;
    // Uses the same task key as the scheduling; the held event stays, because
    // deliverMouseUpToPanel cancels first and still needs it.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(
        _view.taskKey(QStringLiteral("deferredMouseDown")));
    _didScheduleDeferredMouseDown = false;
}

void MapViewDeferredPress::deferredMouseDown(QMouseEvent *event)
{
    _didScheduleDeferredMouseDown = false;
    // Moving the event into a local frees it on every return, also when a drag or an invalid
    // location drops the press.
    const std::unique_ptr<QMouseEvent> press = std::move(_deferredMouseDownEvent);
    const GeoPoint location = _view.mouseDownGeoPoint();
    if (_view.editor().duringDragMouseMode() || !HVIsValidGeoPoint(location))
        return;
    if (MapViewMode *mode = _view.modeState().modeFor(_view.modeState().mainInteractionMode()))
        mode->deferredMouseDown(event ? event : press.get(), location);
    if (const auto delegate = _view.modeState().interactionModeDelegate())
        delegate->mapViewDidMouseDown(&_view, MapViewTouch::mapViewTouchWithLocation(location, event));
}

void MapViewDeferredPress::deferMouseDown(QMouseEvent *event)
{
    scheduleDeferredMouseDown();
    // Qt owns the event only during its delivery, hence the clone.
    _deferredMouseDownEvent.reset(static_cast<QMouseEvent *>(event->clone()));
}

void MapViewDeferredPress::deliverMouseUpToPanel(QMouseEvent *event)
{
    const GeoPoint location = _view.geoPointForScreenPoint(_view.currentPoint());
    MapViewEditor &editor = _view.editor();
    if (!editor.duringDragMouseMode()) {
        if (_didScheduleDeferredMouseDown) {
            cancelDeferredMouseDown();
            deferredMouseDown(nullptr);
        }
        if (const auto delegate = _view.modeState().interactionModeDelegate())
            delegate->mapViewDidMouseUp(&_view, MapViewTouch::mapViewTouchWithLocation(location, event));
    } else {
        if (const auto delegate = _view.modeState().interactionModeDelegate())
            delegate->mapViewDidDragToLocation(&_view, location);
        // Cleared after the delegate's call, so the drag still counts as running while the
        // delegate handles it.
        editor.setDuringDragMouseMode(false);
    }
}
