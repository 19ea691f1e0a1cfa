/*
 * Builds and tears down the map view, routes its bindings and offers map-kit style access to the
 * visible region. Bindings for way points and sections go to the element bindings object, and the
 * others go to the base class, which is given a context address for each of the view's own. A
 * reported change comes back through observeValueForKeyPath, where the element bindings get the
 * first look and the context address then picks the part to update. The constructors share one
 * setup routine, and the destructor ends observations before it drops the elements, sketches and
 * modes they could still reach.
 */
#include "MapView.h"

#include "HUDSlider.h"
#include "HVBezierPathSketch.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueCollectionObserver.h"
#include "HVKeyValueObserver.h"
#include "HVKeyValueObserverHelper.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "MRLayoutElementController.h"
#include "MRModelController.h"
#include "MRRouteController.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MapViewEditor.h"
#include "MapViewMode.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueChange.h"

#include <QMimeData>
#include <QSignalBlocker>

#include <algorithm>

#include <cmath>

// The observation contexts are the addresses of these numbers, so that no other observer's
// context can be mistaken for one of the view's.
namespace MapViewFile {
const int hiliteTrackContext = MapView::HiliteTrackContext;
const int routeSliderTrackContext = MapView::RouteSliderTrackContext;
const int routeSliderProgressContext = MapView::RouteSliderProgressContext;

// Observation contexts are passed as void *, hence the const_cast. In this file the pointer is
// only compared, so the numbers' values do not matter here but their distinct addresses do.
void *contextPointer(const int &context)
{
    return const_cast<int *>(&context);
}

} // namespace MapViewFile

using namespace MapViewFile;

MapView::MapView(QWidget *parent)
    : GeoView(parent)
{
    setupMapView();
}

MapView::MapView(const QRectF &frame, QWidget *parent)
    : GeoView(frame, parent)
{
    setupMapView();
}

void MapView::setupMapView()
{
    // The header only forward-declares MapViewEditor, so the editor is created here and not in a
    // member initializer. Until this line has run, editor() would dereference a null pointer.
    _editor = std::make_unique<MapViewEditor>(*this);
    _currentPoint = CGPointZero;
    _scrollLock.resetLockScroll();
    _modeSwitch.resetInteractionMode();
    _modeState._interactionMode = MVStaticMode;
    _modeState._alternateInteractionMode = MVStaticMode;
    _selectedRouteSectionsObservation = std::make_shared<HVKeyValueCollectionObserver>();
    setAcceptDrops(true);
    // With this attribute Qt does not erase the background before a paint, so each paint has to
    // cover the whole area it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent, isOpaque());
    _settings.observeUserDefaults();
    // The map view starts at level 4, without the side effects of setZoomLevel.
    _zoomLevel = 4;
}

MapView::~MapView()
{
    _settings.unobserveUserDefaults();
    // The document unbinds before it lets the view go; a container still set would keep
    // observations on a view that is gone. Destructors report and never throw.
    _bindings.removeAllObservations();
    _routeFollower.unobserveAllRoutes();
    _preview.disposePreviewRouteObserver();
    if (_selectedRouteSectionsObservation)
        _selectedRouteSectionsObservation->dispose();
    _markers.removeAllMarkers();
    _visibleElements.clear();
    _sketches.forgetAll();
    _routeSlider.setRouteSliderTrack(nullptr);
    for (const auto &mode : _modeState.modes())
        mode->dispose();
    _deferredPress.forgetPress();
    _sketches.clearRotateImageCache();
    _painter.releaseLabelAttributes();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // Every deferred task of the view is queued with its face as the target.
    HVTaskQueue::defaultMainQueue()->removeTarget(face().get());
}

QString MapView::taskKey(const QString &operation) const
{
    // The view's address keeps the keys of two open maps apart. For a view at 0x1234 the operation
    // "update" gives "0x1234_update".
    return QStringLiteral("%1_%2").arg(QString::asprintf("%p", static_cast<const void *>(this)), operation);
}

void MapView::awake()
{
    GeoView::awake();
    const QWidget *superview = parentWidget();
    // The frame starts at (0, 0) because a child widget's position is relative to its parent.
    // Without a parent the frame is empty. It is set before the slider is installed, since the
    // slider's width follows the view's.
    const QRectF frame = superview ? QRectF(QPointF(0, 0), QSizeF(superview->size())) : QRectF();
    setFrame(frame);
    _routeSlider.installRouteSlider();
}

void MapView::dispose()
{
    _preview.disposePreviewRouteObserver();
    GeoView::dispose();
    _preview.setPreviewRoute(nullptr);
}

QString MapView::description() const
{
    return QStringLiteral("MapView %1 %2 interactionMode:%3")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), _identifier)
        .arg(long(_modeState.mainInteractionMode()));
}

bool MapView::hasHorizontalScroller() const
{
    // Asking for a scroller is treated as a programming error: it stops in the debugger when
    // debugging is enabled and otherwise just answers false.
    if (platform::debugEnabled())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("hasHorizontalScroller")));
    return false;
}

bool MapView::hasVerticalScroller() const
{
    if (platform::debugEnabled())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("hasVerticalScroller")));
    return false;
}

// ---- Small accessors ----

void MapView::setModelController(const std::shared_ptr<MRModelController> &modelController)
{
    _modelController = modelController;
}

void MapView::setLayoutRouteController(const std::shared_ptr<MRRouteController> &controller)
{
    // A controller has to be cleared with null before another is set, and this holds even for
    // setting the same one twice. On a violation the existing controller stays.
    if (_layoutRouteController && controller) {
        HVAssert(false && "existing layoutRouteController");
        return;
    }
    _layoutRouteController = controller;
    // Once no route is being laid out, the follower is brought up to date with the selected route.
    if (!_layoutRouteController)
        _routeFollower.updateForSelectedRoute(false);
}

// ---- Model binding ----

void MapView::bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
                   const std::optional<QVariantMap> &options)
{
    // The two arrays bypass the base class entirely, so unbind has to send the same two names to
    // the same object.
    if (binding == WayPointsBinding) {
        _bindings.bindWayPoints(object, keyPath);
    } else if (binding == SectionsBinding) {
        _bindings.bindSections(object, keyPath);
    } else if (binding == RouteSliderTrackBinding || binding == HiliteTrackBinding) {
        GeoView::bind(binding, object, keyPath, options);
    } else if (binding == RouteSliderProgressBinding) {
        // The slider writes the bound value itself (routeSliderMoved) and shows it through the
        // observation, which is what binding its value to the same key path does.
        GeoView::bind(binding, object, keyPath, options);
    } else {
        TBLog(QStringLiteral("MapView passed on binding for %1 with keyPath %2")
                  .arg(object ? object->description() : QStringLiteral("(null)"), keyPath));
        GeoView::bind(binding, object, keyPath, options);
    }
    setNeedsDisplay();
}

void MapView::unbind(const QString &binding)
{
    if (binding == WayPointsBinding) {
        _bindings.unbindWayPoints();
    } else if (binding == SectionsBinding) {
        _bindings.unbindSections();
    } else if (binding == RouteSliderProgressBinding) {
        GeoView::unbind(binding);
    } else if (binding == RouteSliderTrackBinding || binding == HiliteTrackBinding) {
        GeoView::unbind(binding);
    } else {
        HVTrace(QStringLiteral("MapView unknown unbind for %1").arg(binding));
        GeoView::unbind(binding);
    }
    setNeedsDisplay();
}

// Each address returned here has to be the one observeValueForKeyPath compares with. A binding
// added to only one of the two would have its changes passed on to the base class.
void *MapView::contextForBinding(const QString &binding)
{
    if (binding == HiliteTrackBinding)
        return contextPointer(hiliteTrackContext);
    if (binding == RouteSliderTrackBinding)
        return contextPointer(routeSliderTrackContext);
    if (binding == RouteSliderProgressBinding)
        return contextPointer(routeSliderProgressContext);
    return GeoView::contextForBinding(binding);
}

// Both tracks are declared as general object pointers and narrowed to MRTrack where the value is
// read.
QMetaType MapView::valueClassForBinding(const QString &binding) const
{
    if (binding == HiliteTrackBinding || binding == RouteSliderTrackBinding)
        return QMetaType::fromType<platform::ObjectPtr>();
    if (binding == RouteSliderProgressBinding)
        return QMetaType::fromType<double>();
    return GeoView::valueClassForBinding(binding);
}

void MapView::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                     const platform::KeyValueChange &change, void *context)
{
    // The arrays, their selections and the selected way point are the bindings'; while changes
    // are queued the bindings take every report.
    if (_bindings.observeValueForKeyPath(keyPath, object, change, context))
        return;
    if (context == contextPointer(hiliteTrackContext)) {
        // The track is read from the binding and not from the change record, so the highlight
        // follows the value current at this moment.
        _preview.updateHiliteTrackWithTrack(platform::objectFromVariant<MRTrack>(valueForBinding(HiliteTrackBinding)));
        setNeedsDisplay();
    } else if (context == contextPointer(routeSliderTrackContext)) {
        _routeSlider.updateForRouteSliderTrackObservationContext();
    } else if (context == contextPointer(routeSliderProgressContext)) {
        // A running track animation writes the progress itself and marks that time with
        // duringBindingUpdate. A change from elsewhere, such as the user moving the slider,
        // cancels the animation so that the two do not compete. The slider is refreshed either
        // way.
        if (!_trackAnimations.duringBindingUpdate())
            _trackAnimations.cancelTrackAnimation();
        _routeSlider.updateForRouteSliderProgressObservationContext();
    } else {
        GeoView::observeValueForKeyPath(keyPath, object, change, context);
    }
}

// ---- Map-kit style accessors ----

platform::CoordinateRegion MapView::region() const
{
    // Taking absolute differences and the smaller corner makes the result independent of which
    // corner is which. Latitudes 50 and 48 give a span of 2 and a centre of 48 + 1 = 49. Without
    // coordinates both corners share one latitude and longitude, so the span is 0.
    const GeoRect bounds = boundsGeoRect();
    platform::CoordinateRegion region;
    region.span.latitudeDelta = std::abs(bounds.topRight.lat - bounds.botLeft.lat);
    region.span.longitudeDelta = std::abs(bounds.topRight.lon - bounds.botLeft.lon);
    region.center.latitude = std::min(bounds.botLeft.lat, bounds.topRight.lat) + region.span.latitudeDelta / 2;
    region.center.longitude = std::min(bounds.botLeft.lon, bounds.topRight.lon) + region.span.longitudeDelta / 2;
    return region;
}

platform::LocationCoordinate2D MapView::centerCoordinate() const
{
    return region().center;
}

void MapView::setCenterCoordinate(const platform::LocationCoordinate2D &coordinate, bool)
{
    const auto centre = centerCoordinate();
    const double dLat = coordinate.latitude - centre.latitude;
    const double dLon = coordinate.longitude - centre.longitude;
    // The squared distance is compared, so the limit is 0.00001 degrees. A shift of 0.000005 gives
    // 2.5e-11 and is ignored, while 0.00002 gives 4e-10 and moves the map. This spares a
    // background reload when the centre is set to practically the same place.
    if (dLat * dLat + dLon * dLon < 1e-10)
        return;
    // Starting from the zero point gives the fields not set here a defined value.
    GeoPoint point = HVZeroGeoPoint;
    point.lat = coordinate.latitude;
    point.lon = coordinate.longitude;
    setCenterGeoPoint(point);
    // The new centre also becomes the last point and, through the override, the model controller's
    // origin. The reload comes last so that it works from the new centre.
    setLastGeoPoint(point);
    reloadBackgroundMap(false);
}
