// The view's side of the animations it delegates: a drag holds the map still, and the track
// animations (MapViewTrackAnimations) get their progress marks and ends. The preview route is
// MapViewPreviewRoute.

#include "MapView.h"

#include "HUDSlider.h"

#include "Color+HVLabelColor.h"
#include "GeoUtils.h"
#include "HVBezierPathSketch.h"
#include "HVDebug.h"
#include "HVKeyValueObserver.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWorkout.h"
#include "MRWayPoint.h"
#include "MapViewEditor.h"

#include "Platform/AppKit/Animation.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Graphics/Color.h"

#include <cmath>

// ---- Animation ----

void MapView::startAnimation(platform::Animation *animation)
{
    // A drag in progress keeps the map where the user holds it.
    if (_editor->duringDragMouseMode() || _editor->mayDragElementMode())
        return;
    HVTrace(QString::asprintf("started animation %p", static_cast<void *>(animation)));
    GeoView::startAnimation(animation);
}

void MapView::animationDidReachProgressMark(platform::Animation &animation, float progress)
{
    if (!HVEnsure(!std::isnan(progress)))
        return;
    if (isDisposed()) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for !([self isDisposed])");
        return;
    }
    _trackAnimations.reachProgressMark(animation, progress);
    GeoView::animationDidReachProgressMark(animation, progress);
    if (progress == 1.0f && _trackAnimations.isRunning(&animation))
        endAnimation(&animation);
}

void MapView::endAnimation(platform::Animation *animation)
{
    if (auto entry = _trackAnimations.finishAnimation(animation)) {
        GeoView::endAnimation(entry->first.get());
        return;
    }
    GeoView::endAnimation(animation);
}

void MapView::cancelAnimation()
{
    _trackAnimations.cancelTrackAnimation();
    GeoView::cancelAnimation();
}
