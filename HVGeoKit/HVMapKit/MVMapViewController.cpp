/*
 * Acts as the delegate of one map view and keeps its overlays, annotation views and path markers
 * stacked, highlighted and decluttered. The map's callbacks create renderers and views, restore
 * their order and then ask for a display update, which runs once after a short delay for a whole
 * burst of requests. Region callbacks set and clear a tracking flag; the end of a change also runs
 * the tasks queued for it. The model is built on first use and observed, so that a change of its
 * paths refreshes the display at once. Gesture callbacks end in methods that answer false here.
 */
#include "MVMapViewController.h"

#include "Array+HVKitAdditions.h"
#include "GeoLocationCoordinate2D.h"
#include "HVCGGeometry.h"
#include "HVCGRectCollection.h"
#include "HVDebug.h"
#include "HVDispatchTimer.h"
#include "HVKeyValueObserver.h"
#include "MVClusterAnnotation.h"
#include "MVLandmarkAnnotation.h"
#include "MVLandmarkAnnotationView.h"
#include "MVMapModel.h"
#include "MVMapView.h"
#include "MVOverlay.h"
#include "MVPath.h"
#include "MVPathMarker.h"
#include "MVPathMarkerView.h"
#include "MVPathTrackingLocation.h"
#include "MVPinAnnotation.h"
#include "MVTileOverlay.h"
#include "MVTileOverlayRenderer.h"

#include "Platform/MapKit/AnnotationView.h"
#include "Platform/MapKit/TileOverlay.h"
#include "Platform/MapKit/TileOverlayRenderer.h"
#include "Platform/MapKit/UserLocation.h"

#include <algorithm>
#include <cmath>
#include <typeindex>
#include <vector>

namespace {

// Below this zoom level the paths are too short on screen for any distance marker.
constexpr std::uint64_t MinimumMarkerZoomLevel = 12;
// Added on every side of a region shown, so that its edges stay clear of the view's border.
constexpr double RegionEdgePadding = 20;
// Limit for the ground distance as GeoLocationCoordinate2DDistance measures it; a distance of
// exactly 10 still touches.
constexpr double TouchingDistance = 10;
// Limit between the two screen points; here exactly 30 no longer touches.
constexpr double TouchingScreenDistance = 30;
// Key-value trigger: changes only, not the initial value.
constexpr quint64 ObserveChanges = 2;

// Stacking order of overlays of the same level: tiles below paths.
const std::vector<std::type_index> &overlayClassOrdering()
{
    static const std::vector<std::type_index> ordering{typeid(MVTileOverlay), typeid(MVPath)};
    return ordering;
}

// Stacking order of annotation views, bottom first: user location, landmarks, clusters, the
// tracking location, path markers, pins.
const std::vector<std::type_index> &annotationClassOrdering()
{
    static const std::vector<std::type_index> ordering{typeid(platform::UserLocation), typeid(MVLandmarkAnnotation),
                                                       typeid(MVClusterAnnotation),    typeid(MVPathTrackingLocation),
                                                       typeid(MVPathMarker),           typeid(MVPinAnnotation)};
    return ordering;
}

// The rank is the index in the ordering, found by the object's dynamic type without regard to
// inheritance: an MVPath gets 1 among the overlays, an MVPinAnnotation 5 among the annotations. A
// class that is not listed, even one derived from a listed class, gets the largest size_t and so
// sorts above all listed ones. A new class therefore needs its own entry to land anywhere else.
template<typename T>
std::size_t rankOfExactClass(const T &object, const std::vector<std::type_index> &ordering)
{
    const auto found = std::find(ordering.begin(), ordering.end(), std::type_index(typeid(object)));
    return found == ordering.end() ? std::numeric_limits<std::size_t>::max() : std::size_t(found - ordering.begin());
}

bool representedObjectLessThan(const std::shared_ptr<MVLandmarkAnnotation> &a, const std::shared_ptr<MVLandmarkAnnotation> &b)
{
    // The represented objects order themselves, when their class knows how; others keep the
    // map view's order.
    const auto objectA = a->representedObject();
    const auto objectB = b->representedObject();
    // Answering false for both orders of a pair makes the two equal to the sort. Only the first
    // object is asked whether it knows "compare:"; the second is merely handed to it as the
    // argument. A negative result puts the first landmark ahead, which gives it the earlier claim
    // on space.
    if (!objectA || !objectB || !objectA->respondsToOperation(QStringLiteral("compare:")))
        return false;
    return objectA->performOperation(QStringLiteral("compare:"), {QVariant::fromValue(objectB)}).toInt() < 0;
}

} // namespace

// Delayed and observing callbacks capture a copy of the shared _weakSelf instead of this. The
// QPointer inside is cleared when the object is destroyed, so a callback that comes late reads
// null and does nothing.
MVMapViewController::MVMapViewController(QWidget *parent)
    : UXViewController(parent)
    , _weakSelf(std::make_shared<QPointer<MVMapViewController>>(this))
{
}

MVMapViewController::MVMapViewController(const QString &nibName, platform::Bundle *nibBundle, QWidget *parent)
    : UXViewController(nibName, nibBundle, parent)
    , _weakSelf(std::make_shared<QPointer<MVMapViewController>>(this))
{
}

MVMapViewController::~MVMapViewController()
{
    if (_needsUpdateModelDisplayPerformer)
        _needsUpdateModelDisplayPerformer->dispose();
    if (_mapModelPathsObserver)
        _mapModelPathsObserver->dispose();
    // The map view may outlive the controller and would then call a destroyed delegate. The
    // comparison leaves the delegate alone when another one has been set in the meantime.
    if (_mapView && _mapView->delegate() == this)
        _mapView->setDelegate(nullptr);
}

// ---- View ----

void MVMapViewController::loadView()
{
    // Without a nib name the map view itself becomes the controller's view. With one, the base
    // class loads the view and this method leaves _mapView to the setters.
    if (!nibName().isEmpty())
        UXViewController::loadView();
    else
        ensureMapView();
}

void MVMapViewController::ensureMapView()
{
    if (_mapView)
        return;
    auto *mapView = new MVMapView();
    mapView->setGeometry(QRect(0, 0, 0, 0));
    // Stored before the delegate is set, because the delegate callbacks read _mapView, for
    // instance to create renderers and annotation views.
    _mapView = mapView;
    mapView->setDelegate(this);
    setView(mapView);
}

// Changes only which map is controlled; the controller's view stays as it was. Null is accepted,
// and the display methods then return early.
void MVMapViewController::setMapView(MVMapView *mapView)
{
    if (mapView == _mapView)
        return;
    _mapView = mapView;
    if (mapView)
        mapView->setDelegate(this);
}

// Unlike setMapView, this also makes the map the controller's view and releases the previous map,
// provided that map still has this controller as its delegate.
void MVMapViewController::migrate_setMapView(MVMapView *mapView)
{
    if (mapView == _mapView)
        return;
    if (_mapView && _mapView->delegate() == this)
        _mapView->setDelegate(nullptr);
    _mapView = mapView;
    if (mapView)
        mapView->setDelegate(this);
    setView(mapView);
}

void MVMapViewController::viewDidAppear(bool animated)
{
    UXViewController::viewDidAppear(animated);
    // Runs the region-change path once although no region changed, so that the zoom, the
    // decluttering and any queued tasks are brought up to date for the first display.
    updateForMapRegionChangedAnimated(false);
}

// ---- Model ----

const std::shared_ptr<MVMapModel> &MVMapViewController::mapModel()
{
    // The model is created with the map view set at the time of the first call. Since dispose
    // resets _mapModel, a call made after it builds a new model and a new observer.
    if (!_mapModel) {
        _mapModel = MVMapModel::initWithMapView(_mapView);
        _mapModelPathsObserver = HVKeyValueObserver::observerOnObject(_mapModel);
        const auto weakSelf = _weakSelf;
        _mapModelPathsObserver->observeKeyPath(MVMapModel::PathsKey, ObserveChanges,
                                               [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &,
                                                          const QVariant &) {
                                                   if (MVMapViewController *self = weakSelf->data())
                                                       self->updateModelDisplay();
                                               });
    }
    return _mapModel;
}

// Requests are merged: while a timer is pending, further calls return at once and do not extend
// it. The delay thus counts from the first request, and a steady stream of calls cannot postpone
// the update forever.
void MVMapViewController::setNeedsUpdateModelDisplay()
{
    if (_needsUpdateModelDisplayPerformer)
        return;
    const auto weakSelf = _weakSelf;
    _needsUpdateModelDisplayPerformer = HVDispatchTimer::scheduleWithDelay(ModelDisplayDelay, [weakSelf] {
        if (MVMapViewController *self = weakSelf->data())
            self->updateModelDisplay();
    });
}

void MVMapViewController::resetNeedsUpdateModelDisplay()
{
    if (!_needsUpdateModelDisplayPerformer)
        return;
    _needsUpdateModelDisplayPerformer->dispose();
    _needsUpdateModelDisplayPerformer.reset();
}

void MVMapViewController::updateModelDisplay()
{
    // Clears the pending timer first. An update called directly thereby replaces the scheduled
    // one, and a request made from here on can start a new timer, which the non-null performer
    // would otherwise prevent.
    resetNeedsUpdateModelDisplay();
    updateDisplayForModelPaths();
    updateDisplayForAnnotations();
}

void MVMapViewController::updateDisplayForModelPaths()
{
    if (!_mapView)
        return;
    for (const auto &path : mapModel()->paths()) {
        QList<MVPathMarkerView *> markerViews;
        path->enumerateSubElementsUsingBlock([&](const MVElementPtr &element, std::uint64_t, bool *) {
            // An element whose view does not exist at the moment, or is of another class, is
            // skipped; only views that are present take part in the decluttering.
            if (auto marker = std::dynamic_pointer_cast<MVPathMarker>(element)) {
                if (auto *view = qobject_cast<MVPathMarkerView *>(_mapView->viewForAnnotation(marker)))
                    markerViews.append(view);
            } else if (auto location = std::dynamic_pointer_cast<MVPathTrackingLocation>(element)) {
                if (platform::AnnotationView *view = _mapView->viewForAnnotation(location))
                    view->update();
            }
        });
        // Each path is decluttered on its own: its markers never hide another path's.
        updateDisplayForPathMarkers(markerViews);
    }
}

void MVMapViewController::updateDisplayForPathMarkers(const QList<MVPathMarkerView *> &views)
{
    if (!_mapView)
        return;
    // At zoom level 11 every marker is hidden and nothing is measured; from level 12 on the
    // markers compete for space below.
    if (_mapView->zoomLevel() < MinimumMarkerZoomLevel) {
        for (MVPathMarkerView *view : views) {
            view->setHidden(true);
            view->update();
        }
        return;
    }
    // Visiting the ends first and then ever finer middles keeps the markers that survive spread
    // evenly along the path.
    const auto placed = HVCGRectCollection::collection();
    HVKitAdditions::enumerateObjectsInBinaryOrderUsingBlock<MVPathMarkerView *>(views, [&](MVPathMarkerView *const &view, std::size_t, bool *) {
        // Sets the flag both ways, so a marker hidden by an earlier pass or by a low zoom level
        // comes back once its place is free.
        view->setHidden(placed->intersectsRect(CGRect::fromQRectF(QRectF(view->geometry()))));
        view->sizeToFit();
        const CGRect frame = CGRect::fromQRectF(QRectF(view->geometry()));
        if (frame.size.width > 0 && frame.size.height > 0)
            placed->addRect(frame);
        view->update();
    });
}

// Space is given out greedily, first come first served. Suppose a cluster covers 0 to 40 on both
// axes, landmark A 30 to 50 and landmark B 45 to 65. A meets the cluster, is hidden and claims
// nothing, so B is shown although it would have overlapped A.
void MVMapViewController::updateDisplayForAnnotations()
{
    if (!_mapView)
        return;
    const auto placed = HVCGRectCollection::collection();
    // Clusters are always shown and claim their space first.
    for (const auto &cluster : mapModel()->clusters()) {
        platform::AnnotationView *view = _mapView->viewForAnnotation(cluster);
        if (!view)
            continue;
        view->setHidden(false);
        const CGRect frame = CGRect::fromQRectF(QRectF(view->geometry()));
        if (frame.size.width > 0 && frame.size.height > 0)
            placed->addRect(frame);
        view->update();
    }
    QList<std::shared_ptr<MVLandmarkAnnotation>> landmarks = mapModel()->landmarks();
    // The order decides who is shown when landmarks collide, so the sort must be stable: landmarks
    // that compare equal keep the model's order and do not swap visibility between updates.
    std::stable_sort(landmarks.begin(), landmarks.end(), representedObjectLessThan);
    for (const auto &landmark : landmarks) {
        auto *view = qobject_cast<MVLandmarkAnnotationView *>(_mapView->viewForAnnotation(landmark));
        if (!view)
            continue;
        // The test uses the alignment rectangle, while a shown landmark claims its whole frame. A
        // frame without area claims nothing.
        const bool hidden = placed->intersectsRect(view->alignmentRect());
        view->setHidden(hidden);
        const CGRect frame = CGRect::fromQRectF(QRectF(view->geometry()));
        if (!hidden && frame.size.width > 0 && frame.size.height > 0)
            placed->addRect(frame);
        view->update();
    }
}

// ---- Regions ----

void MVMapViewController::setVisibleCoordinateRegion(const platform::CoordinateRegion &region, bool animated)
{
    // Written as a negated "greater than" so that a NaN span is refused along with zero and
    // negative ones.
    if (!(region.span.latitudeDelta > 0 && region.span.longitudeDelta > 0))
        return;
    // Needs its own test, since a NaN compares false with 90 and 180 and would pass the range
    // check that follows. The limits themselves, such as latitude 90, are accepted.
    if (std::isnan(region.center.latitude) || std::isnan(region.center.longitude))
        return;
    if (std::fabs(region.center.latitude) > 90 || std::fabs(region.center.longitude) > 180)
        return;
    if (!_mapView)
        return;
    // The margins add up side by side: an extra left padding of 30 would give 50 on the left and
    // 20 on the other sides.
    const QMarginsF padding = edgePaddingForVisibleCoordinateRegion(region)
                              + QMarginsF(RegionEdgePadding, RegionEdgePadding, RegionEdgePadding, RegionEdgePadding);
    _mapView->setVisibleCoordinateRegion(region, padding, animated);
}

QMarginsF MVMapViewController::edgePaddingForVisibleCoordinateRegion(const platform::CoordinateRegion &)
{
    return {};
}

// Serves both the end of a region change and the view's appearance. The zoom is handled first, the
// display update is only scheduled, and the queued tasks run before this returns, so they see the
// new region but not yet the new decluttering.
void MVMapViewController::updateForMapRegionChangedAnimated(bool animated)
{
    if (_mapView)
        _mapView->updateForMapRectZoomDidChangeAnimated(animated);
    setNeedsUpdateModelDisplay();
    performRegionDidChangeTasks();
}

// Runs the task at once unless the map is between regionWillChangeAnimated and
// regionDidChangeAnimated; in that case it waits for the end of the change.
void MVMapViewController::performBeforeOrAfterRegionDidChange(const Task &block)
{
    if (!block) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("block")));
        return;
    }
    if (_tracking)
        performAfterRegionDidChange(block);
    else
        block();
}

void MVMapViewController::performAfterRegionDidChange(const Task &block)
{
    // Refusing empty tasks here lets performRegionDidChangeTasks call every entry without checking
    // it.
    if (!block) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("block")));
        return;
    }
    if (!_regionDidChangeTasks)
        _regionDidChangeTasks = QList<Task>();
    _regionDidChangeTasks->append(block);
}

void MVMapViewController::performRegionDidChangeTasks()
{
    // Taken first: tasks queued while these run wait for the next region change.
    const std::optional<QList<Task>> tasks = std::move(_regionDidChangeTasks);
    // Moving from an optional leaves it holding an emptied list, so the reset is what returns it
    // to the state without a queue. The tasks run from the local list, and one that disposes the
    // queue does not stop those after it.
    _regionDidChangeTasks.reset();
    if (!tasks)
        return;
    for (const Task &task : *tasks)
        task();
}

void MVMapViewController::disposeRegionDidChangeTasks()
{
    _regionDidChangeTasks.reset();
}

// ---- Gestures ----

bool MVMapViewController::performDownGesture(CGPoint) { return false; }
bool MVMapViewController::performUpGesture(CGPoint) { return false; }
bool MVMapViewController::performClickGesture(CGPoint) { return false; }
bool MVMapViewController::performLongPressGesture(CGPoint) { return false; }
bool MVMapViewController::performHoverGesture(CGPoint) { return false; }
bool MVMapViewController::performDragGesture(CGPoint) { return false; }
bool MVMapViewController::performCancelGesture(CGPoint) { return false; }
bool MVMapViewController::performDeleteGesture(CGPoint) { return false; }
bool MVMapViewController::performMenuGesture(CGPoint) { return false; }

// The nine delegate callbacks drop the map view and hand the unchanged point to the matching
// perform method, whose answer goes back to the caller. The context menu callback is the one whose
// name differs from its counterpart, performMenuGesture.
bool MVMapViewController::mapViewDownGesture(MVMapView *, CGPoint point) { return performDownGesture(point); }
bool MVMapViewController::mapViewUpGesture(MVMapView *, CGPoint point) { return performUpGesture(point); }
bool MVMapViewController::mapViewClickGesture(MVMapView *, CGPoint point) { return performClickGesture(point); }
bool MVMapViewController::mapViewLongPressGesture(MVMapView *, CGPoint point) { return performLongPressGesture(point); }
bool MVMapViewController::mapViewHoverGesture(MVMapView *, CGPoint point) { return performHoverGesture(point); }
bool MVMapViewController::mapViewDragGesture(MVMapView *, CGPoint point) { return performDragGesture(point); }
bool MVMapViewController::mapViewCancelGesture(MVMapView *, CGPoint point) { return performCancelGesture(point); }
bool MVMapViewController::mapViewDeleteGesture(MVMapView *, CGPoint point) { return performDeleteGesture(point); }
bool MVMapViewController::mapViewContextMenuGesture(MVMapView *, CGPoint point) { return performMenuGesture(point); }

// ---- Platform map delegate ----

platform::OverlayRendererPtr MVMapViewController::rendererForOverlay(platform::MapView *, const platform::OverlayPtr &overlay)
{
    return rendererForOverlay(overlay);
}

void MVMapViewController::didAddOverlayRenderers(platform::MapView *, const QList<platform::OverlayRendererPtr> &renderers)
{
    didAddOverlayRenderers(renderers);
}

platform::AnnotationView *MVMapViewController::viewForAnnotation(platform::MapView *, const platform::AnnotationPtr &annotation)
{
    return viewForAnnotation(annotation);
}

void MVMapViewController::didAddAnnotationViews(platform::MapView *, const QList<platform::AnnotationView *> &views)
{
    didAddAnnotationViews(views);
}

void MVMapViewController::regionWillChangeAnimated(platform::MapView *, bool)
{
    _tracking = true;
}

void MVMapViewController::regionDidChangeAnimated(platform::MapView *, bool animated)
{
    // Cleared before the update, because that runs the queued tasks: one that calls
    // performBeforeOrAfterRegionDidChange then has its block run immediately instead of queued for
    // another region change.
    _tracking = false;
    updateForMapRegionChangedAnimated(animated);
}

platform::OverlayRendererPtr MVMapViewController::rendererForOverlay(const platform::OverlayPtr &overlay)
{
    if (auto path = std::dynamic_pointer_cast<MVPath>(overlay))
        return path->rendererForMapView(_mapView);
    // Tested before the platform's general tile overlay, so that an overlay matching both tests
    // still gets the kit's own renderer.
    if (std::dynamic_pointer_cast<MVTileOverlay>(overlay))
        return std::make_shared<MVTileOverlayRenderer>(overlay);
    if (auto tileOverlay = std::dynamic_pointer_cast<platform::TileOverlay>(overlay))
        return std::make_shared<platform::TileOverlayRenderer>(tileOverlay);
    HVDebugBreak(QStringLiteral("unknown renderer for overlay"));
    return nullptr;
}

void MVMapViewController::didAddOverlayRenderers(const QList<platform::OverlayRendererPtr> &renderers)
{
    // The stacking is settled before the overlays update their renderers. It covers all overlays
    // of the map, not just those whose renderers were added.
    reorderOverlayRendereres();
    for (const platform::OverlayRendererPtr &renderer : renderers) {
        if (!renderer)
            continue;
        if (auto overlay = std::dynamic_pointer_cast<MVOverlay>(renderer->overlay()))
            overlay->updateRenderer(renderer);
    }
}

void MVMapViewController::reorderOverlayRendereres()
{
    if (!_mapView)
        return;
    MVMapView *map = _mapView;
    const auto inAboveRoads = [map](const platform::OverlayPtr &overlay) {
        return map->levelOfOverlay(overlay.get()) == platform::OverlayLevel::AboveRoads;
    };
    // The level is compared first and the class rank only within a level. A path above the roads
    // therefore still sorts below a tile overlay of the other level, although its rank 1 is higher
    // than the tiles' 0.
    const std::function<bool(const platform::OverlayPtr &, const platform::OverlayPtr &)> lessThan =
        [&](const platform::OverlayPtr &a, const platform::OverlayPtr &b) {
            const bool aLow = inAboveRoads(a);
            const bool bLow = inAboveRoads(b);
            if (aLow != bLow)
                return aLow;
            return rankOfExactClass(*a, overlayClassOrdering()) < rankOfExactClass(*b, overlayClassOrdering());
        };
    // The new order reaches the map as exchanges of two overlays at a time, so nothing has to be
    // removed and added again.
    HVKitAdditions::sortArrayWithComparatorObjectExchanges<platform::OverlayPtr>(
        map->overlays(), lessThan,
        [map](const platform::OverlayPtr &a, const platform::OverlayPtr &b) { map->exchangeOverlay(a, b); });
}

platform::AnnotationView *MVMapViewController::viewForAnnotation(const platform::AnnotationPtr &annotation)
{
    if (auto element = std::dynamic_pointer_cast<MVAnnotation>(annotation))
        return element->createAnnotationViewForMapView(_mapView);
    // The platform's own view, for instance of the user location.
    return nullptr;
}

void MVMapViewController::didAddAnnotationViews(const QList<platform::AnnotationView *> &views)
{
    if (!_mapView)
        return;
    if (!views.isEmpty())
        reorderAnnotationViewsInContainer(views.first()->parentWidget());
    const QList<platform::AnnotationPtr> highlighted = _mapView->highlightedAnnotations();
    for (platform::AnnotationView *view : views) {
        const platform::AnnotationPtr &annotation = view->annotation();
        // The map view keeps the highlight by annotation, so a newly added view has to be given it
        // here. The list compares shared pointers: it must hold the very same annotation object,
        // not an equal one.
        if (highlighted.contains(annotation) && !view->isHighlighted())
            view->setHighlighted(true);
        if (auto element = std::dynamic_pointer_cast<MVAnnotation>(annotation))
            element->updateAnnotationView(view);
    }
    // New views have not yet been checked against the clusters, landmarks and markers around them;
    // the scheduled update does that for the whole batch.
    setNeedsUpdateModelDisplay();
}

// The container is not used: the order is worked out over all annotations of the map and applied
// by exchanging annotations. Two annotations of the same class have equal rank, so neither sorts
// before the other.
void MVMapViewController::reorderAnnotationViewsInContainer(QWidget *)
{
    if (!_mapView)
        return;
    MVMapView *map = _mapView;
    const std::function<bool(const platform::AnnotationPtr &, const platform::AnnotationPtr &)> lessThan =
        [](const platform::AnnotationPtr &a, const platform::AnnotationPtr &b) {
            return rankOfExactClass(*a, annotationClassOrdering()) < rankOfExactClass(*b, annotationClassOrdering());
        };
    HVKitAdditions::sortArrayWithComparatorObjectExchanges<platform::AnnotationPtr>(
        map->annotations(), lessThan,
        [map](const platform::AnnotationPtr &a, const platform::AnnotationPtr &b) { map->exchangeAnnotation(a, b); });
}

// ---- Closeness ----

bool MVMapViewController::isDistanceBetweenCoordiateAndCoordinateWithinDistanceOrScreenDistance(
    platform::LocationCoordinate2D aCoordinate, platform::LocationCoordinate2D bCoordinate, double distance,
    double screenDistance) const
{
    // Invalid coordinates are only reported; the calculation goes on with them.
    if (!GeoLocationCoordinate2DIsValid(aCoordinate))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("GeoLocationCoordinate2DIsValid(aCoordinate)")));
    if (!GeoLocationCoordinate2DIsValid(bCoordinate))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("GeoLocationCoordinate2DIsValid(bCoordinate)")));
    // Either limit is enough. With the touching limits, a ground distance of 12 fails here but
    // still passes when the points are 29 apart on screen. The answer therefore depends on the
    // zoom, and without a map view only the ground distance counts.
    if (GeoLocationCoordinate2DDistance(aCoordinate, bCoordinate) <= distance)
        return true;
    if (!_mapView)
        return false;
    const CGPoint a = _mapView->screenPointForCoordinate(aCoordinate);
    const CGPoint b = _mapView->screenPointForCoordinate(bCoordinate);
    return HVCGPointDistanceToPoint(a, b) < screenDistance;
}

bool MVMapViewController::isTouchingCoordinateAndCoordinate(platform::LocationCoordinate2D aCoordinate,
                                                            platform::LocationCoordinate2D bCoordinate) const
{
    return isDistanceBetweenCoordiateAndCoordinateWithinDistanceOrScreenDistance(aCoordinate, bCoordinate, TouchingDistance,
                                                                                 TouchingScreenDistance);
}

// The pointers are reset after their objects are disposed, so a second call finds nothing left to
// do in this class's part. The base class comes last.
void MVMapViewController::dispose()
{
    if (_mapModel) {
        _mapModel->dispose();
        _mapModel.reset();
    }
    disposeRegionDidChangeTasks();
    if (_mapModelPathsObserver) {
        _mapModelPathsObserver->dispose();
        _mapModelPathsObserver.reset();
    }
    // A timer left running would call updateModelDisplay, which, with a map view still set, would
    // create the model anew through mapModel.
    resetNeedsUpdateModelDisplay();
    UXViewController::dispose();
}
