#include "MRAbstractRouteEditorPanelController.h"

#include "Array+HVKitAdditions.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoSRTMService.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVApplicationLocalizer.h"
#include "HVDebug.h"
#include "HVStringLocalizer.h"
#include "HVUndoManager.h"
#include "Image+UXKit.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"
#include "TBDispatchQueue.h"
#include "TBMainQueueHandler.h"

#include "Platform/AppKit/ActionTarget.h"
#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Bundle.h"

#include <QIcon>
#include <QPointer>

#include <cmath>

namespace MRAbstractRouteEditorPanelControllerFile {

bool hasMissingAltitude(const MRTrackPoint &point)
{
    return std::abs(point.altitude()) < MRAbstractRouteEditorPanelController::MissingAltitudeTolerance;
}

} // namespace MRAbstractRouteEditorPanelControllerFile

using namespace MRAbstractRouteEditorPanelControllerFile;

std::shared_ptr<void> MRAbstractRouteEditorPanelController::unownedContext(const void *panel)
{
    return std::shared_ptr<void>(std::shared_ptr<void>(), const_cast<void *>(panel));
}

MRAbstractRouteEditorPanelController::MRAbstractRouteEditorPanelController(HVWindowControllerDelegate *delegate)
    : MRPanelEditorController(delegate)
{
}

MRAbstractRouteEditorPanelController::~MRAbstractRouteEditorPanelController() = default;

QImage MRAbstractRouteEditorPanelController::pinImageNamed(const QString &name)
{
    const QIcon icon = UXKit::imageNamed(name, &platform::Bundle::named(QStringLiteral("Moravel")));
    const QList<QSize> sizes = icon.availableSizes();
    return icon.pixmap(sizes.isEmpty() ? QSize(20, 32) : sizes.constFirst()).toImage();
}

// ---- The layout route ----

std::shared_ptr<MRRoute> MRAbstractRouteEditorPanelController::layoutRoute() const
{
    const std::lock_guard lock(_layoutRouteMutex);
    return _layoutRoute;
}

void MRAbstractRouteEditorPanelController::setLayoutRoute(const std::shared_ptr<MRRoute> &route)
{
    {
        const std::lock_guard lock(_layoutRouteMutex);
        if (_layoutRoute == route)
            return;
    }
    emit layoutRouteWillChange();
    {
        const std::lock_guard lock(_layoutRouteMutex);
        _layoutRoute = route;
    }
    emit layoutRouteChanged();
}

// ---- Busy counter ----

void MRAbstractRouteEditorPanelController::setBusyStack(std::size_t busyStack)
{
    _busyStack = busyStack;
    // Observers hear about every change of the counter, also one that keeps the panel busy.
    emit isBusyChanged();
}

void MRAbstractRouteEditorPanelController::incBusy()
{
    setBusyStack(_busyStack + 1);
}

void MRAbstractRouteEditorPanelController::decBusy()
{
    if (_busyStack > 0)
        setBusyStack(_busyStack - 1);
}

void MRAbstractRouteEditorPanelController::resetIsBusy()
{
    setBusyStack(0);
}

// ---- Texts ----

QString MRAbstractRouteEditorPanelController::actionDescription()
{
    return QStringLiteral("");
}

void MRAbstractRouteEditorPanelController::updateActionDescription()
{
    emit actionDescriptionChanged();
    emit isEditingChanged();
}

QString MRAbstractRouteEditorPanelController::localizedStringForKey(const QString &key)
{
    QString text = MRPanelEditorController::localizedStringForKey(key);
    for (const QString &table : {RouteEditorStringsTable, DocumentStringsTable, HelpStringsTable}) {
        if (text != key)
            break;
        text = HVApplicationLocalizer::localize(key, table);
    }
    return text;
}

void MRAbstractRouteEditorPanelController::setupLocalisation()
{
    MRPanelEditorController::setupLocalisation();
    if (QWidget *view = contentView()) {
        HVApplicationLocalizer::localizeView(view, RouteEditorStringsTable, &platform::Bundle::main());
        HVApplicationLocalizer::localizeView(view, DocumentStringsTable, &platform::Bundle::main());
    }
}

// ---- Transit locations ----

void MRAbstractRouteEditorPanelController::undoableAppendTransitLocation(const TrackPointPtr &location)
{
    // Nothing appended, nothing to take back: undoing would otherwise remove a location that
    // this step did not add.
    HVUndoManager *undo = location ? documentUndoManager() : nullptr;
    if (undo) {
        const QPointer<MRAbstractRouteEditorPanelController> self(this);
        undo->prepareWithInvocationTarget(undoTarget(), "undoableAppendTransitLocation:", QVariant())
            .record([self] {
                if (self)
                    self->undoableRemoveLastTransitLocation();
            });
    }
    if (location)
        _transitLocations.append(location);
    didChangeTransitLocations();
}

void MRAbstractRouteEditorPanelController::undoableRemoveLastTransitLocation()
{
    const TrackPointPtr last = _transitLocations.isEmpty() ? nullptr : _transitLocations.last();
    // Removing from an empty list takes nothing away, and leaves nothing to give back.
    HVUndoManager *undo = last ? documentUndoManager() : nullptr;
    if (undo) {
        const QPointer<MRAbstractRouteEditorPanelController> self(this);
        undo->prepareWithInvocationTarget(undoTarget(), "undoableRemoveLastTransitLocation", QVariant())
            .record([self, last] {
                if (self)
                    self->undoableAppendTransitLocation(last);
            });
    }
    if (!_transitLocations.isEmpty())
        _transitLocations.removeLast();
    didChangeTransitLocations();
}

void MRAbstractRouteEditorPanelController::didChangeTransitLocations()
{
    updateActionDescription();
    // The commands that act on the locations (remove the last one) follow them at once, not
    // only when the route is next refreshed.
    validateActionToolbar();
}

// ---- Pins ----

std::shared_ptr<MapMarker> MRAbstractRouteEditorPanelController::makeMapPinForTrackPoint(const TrackPointPtr &trackPoint)
{
    auto marker = std::make_shared<MapMarker>();
    marker->setContext(unownedContext(undoTarget()));
    marker->setRepresentedObject(trackPoint);
    // The represented object is untyped; the typed point rides along for the panel.
    marker->setObject(platform::toVariant(trackPoint), TrackPointMarkerKey);
    if (trackPoint)
        marker->setLocation(trackPoint->geoPosition());
    static const QImage pin = pinImageNamed(PinImageName);
    static const QImage alternatePin = pinImageNamed(AlternatePinImageName);
    static const QImage selectedPin = pinImageNamed(SelectedPinImageName);
    static const QImage shadow = pinImageNamed(PinShadowImageName);
    marker->setImage(pin);
    marker->setAlternateImage(alternatePin);
    marker->setSelectedImage(selectedPin);
    marker->setShadowImage(shadow);
    marker->setImageOrigin(CGPoint{pin.width() / pin.devicePixelRatio() / 2, 0});
    return marker;
}

bool MRAbstractRouteEditorPanelController::isOwnMarker(const std::shared_ptr<MapMarker> &marker) const
{
    return marker && marker->context().get() == undoTarget();
}

std::shared_ptr<MapMarker> MRAbstractRouteEditorPanelController::mapPinForTrackPoint(const MRTrackPoint *trackPoint) const
{
    MapView *map = mapView();
    if (!map || !trackPoint)
        return nullptr;
    for (const auto &marker : map->markers().allMarkers()) {
        if (isOwnMarker(marker) && marker->representedObject().get() == static_cast<const void *>(trackPoint))
            return marker;
    }
    return nullptr;
}

MRAbstractRouteEditorPanelController::TrackPointPtr
MRAbstractRouteEditorPanelController::trackPointForMarker(const std::shared_ptr<MapMarker> &marker) const
{
    if (!isOwnMarker(marker))
        return nullptr;
    auto point = platform::objectFromVariant<MRTrackPoint>(marker->objectForKey(TrackPointMarkerKey));
    // A pin whose represented object was replaced no longer stands for that point.
    if (!point || static_cast<const void *>(point.get()) != marker->representedObject().get())
        return nullptr;
    return point;
}

void MRAbstractRouteEditorPanelController::undoableAddMarker(const std::shared_ptr<MapMarker> &marker)
{
    MapView *map = mapView();
    if (!marker || !map)
        return;
    if (HVUndoManager *undo = documentUndoManager()) {
        const QPointer<MRAbstractRouteEditorPanelController> self(this);
        undo->prepareWithInvocationTarget(undoTarget(), "undoableAddMarker:", QVariant())
            .record([self, marker] {
                if (self)
                    self->undoableRemoveMarker(marker);
            });
    }
    map->markers().addMarker(marker);
    map->setNeedsDisplay();
}

void MRAbstractRouteEditorPanelController::undoableRemoveMarker(const std::shared_ptr<MapMarker> &marker)
{
    MapView *map = mapView();
    if (!marker || !map)
        return;
    if (HVUndoManager *undo = documentUndoManager()) {
        const QPointer<MRAbstractRouteEditorPanelController> self(this);
        undo->prepareWithInvocationTarget(undoTarget(), "undoableRemoveMarker:", QVariant())
            .record([self, marker] {
                if (self)
                    self->undoableAddMarker(marker);
            });
    }
    map->markers().removeMarker(marker);
    map->setNeedsDisplay();
}

void MRAbstractRouteEditorPanelController::undoableRemoveMarkersForContext(const void *context)
{
    MapView *map = mapView();
    if (!map)
        return;
    const QList<std::shared_ptr<MapMarker>> markers = map->markers().allMarkers();
    for (const auto &marker : markers) {
        if (marker->context().get() == context)
            undoableRemoveMarker(marker);
    }
}

void MRAbstractRouteEditorPanelController::undoableAppendLayoutRouteLocation(const std::shared_ptr<MapMarker> &marker)
{
    if (!HVAssertNotNil(marker))
        return;
    undoableAppendTransitLocation(trackPointForMarker(marker));
    undoableAddMarker(marker);
}

void MRAbstractRouteEditorPanelController::undoableRemoveLastLayoutRouteLocation()
{
    if (_transitLocations.isEmpty())
        return;
    const auto pin = mapPinForTrackPoint(_transitLocations.last().get());
    if (!pin)
        return;
    undoableRemoveLastTransitLocation();
    undoableRemoveMarker(pin);
}

void MRAbstractRouteEditorPanelController::undoableRemoveAllLayoutRouteLocations()
{
    while (!_transitLocations.isEmpty()) {
        const qsizetype before = _transitLocations.size();
        undoableRemoveLastLayoutRouteLocation();
        // A last location without pin is not removed: stop rather than loop for ever.
        if (_transitLocations.size() == before)
            break;
    }
}

void MRAbstractRouteEditorPanelController::undoableSetLayoutRouteLocations(const TrackPoints &trackPoints)
{
    undoableRemoveAllLayoutRouteLocations();
    for (const auto &point : trackPoints) {
        if (!point || mapPinForTrackPoint(point.get()))
            continue;
        undoableAppendLayoutRouteLocation(makeMapPinForTrackPoint(point));
    }
}

void MRAbstractRouteEditorPanelController::undoableResetLayoutRouteLocations()
{
    TrackPoints locations;
    if (const auto route = layoutRoute()) {
        if (const auto start = route->startWayPoint()) {
            locations.append(start);
            if (const auto last = route->lastWayPoint())
                locations.append(last);
        }
    }
    undoableSetLayoutRouteLocations(locations);
}

void MRAbstractRouteEditorPanelController::removeLastLayoutRouteLocation()
{
    if (_transitLocations.isEmpty())
        return;
    const auto pin = mapPinForTrackPoint(_transitLocations.last().get());
    if (!pin)
        return;
    _transitLocations.removeLast();
    if (MapView *map = mapView()) {
        map->markers().removeMarker(pin);
        map->setNeedsDisplay();
    }
}

// ---- Undo stack ----

HVUndoManager *MRAbstractRouteEditorPanelController::documentUndoManager() const
{
    const MRRouteDocumentInterfaces document = routeDocument();
    if (!document)
        return nullptr;
    platform::UndoManager *manager = document.document->undoManager();
    auto *undo = dynamic_cast<HVUndoManager *>(manager);
    if (manager && !undo)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [undoManager isKindOfClass:[HVUndoManager class]]");
    return undo;
}

void MRAbstractRouteEditorPanelController::removeAllUndoActions()
{
    if (HVUndoManager *undo = documentUndoManager())
        undo->immediateRemoveAllActions();
}

// ---- Dependencies ----

void MRAbstractRouteEditorPanelController::updateLayoutRoute()
{
    const MRRouteDocumentInterfaces document = routeDocument();
    const auto route = layoutRoute();
    if (const auto model = modelController()) {
        model->setSectionsState(MRSectionInteractionStateIdle);
        model->setSectionsStateForRoute(route);
    }

    MapView *map = mapView();
    if (map) {
        const MRTrackPoint *start = route ? route->startWayPoint().get() : nullptr;
        const MRTrackPoint *last = route ? route->lastWayPoint().get() : nullptr;
        for (const auto &marker : map->markers().allMarkers()) {
            if (!isOwnMarker(marker))
                continue;
            const void *object = marker->representedObject().get();
            const bool isEnd = object && (object == static_cast<const void *>(start) || object == static_cast<const void *>(last));
            marker->setAlternate(isEnd);
        }
    }

    if (document) {
        // Clearing first makes the route count as new even when it already was the preview.
        document.map->setPreviewRoute(nullptr);
        document.map->setPreviewRoute(route);
        document.messages->showStatusMessageForRoute(route);
    }
    updateElevationForRoute(route);
    if (map) {
        map->setNeedsDisplay();
        makeMapViewFirstResponder();
    }
    validateActionToolbar();
}

void MRAbstractRouteEditorPanelController::updateDependencies()
{
    // Undo and redo refresh the display as well.
    if (HVUndoManager *undo = documentUndoManager()) {
        const QPointer<MRAbstractRouteEditorPanelController> self(this);
        undo->prepareWithInvocationTarget(undoTarget(), "updateDependencies", QVariant()).record([self] {
            if (self)
                self->updateDependencies();
        });
    }
    updateLayoutRoute();
    updateActionDescription();
}

std::size_t MRAbstractRouteEditorPanelController::elevationRequestCountForDistance(double distance,
                                                                                  std::size_t missingPoints)
{
    const double samples = distance / ElevationSampleSpacing;
    const std::size_t limit = samples > double(MaximumElevationSamples) ? MaximumElevationSamples
                                                                        : std::size_t(std::max(0.0, std::trunc(samples)));
    // The point at which the count first exceeds the limit is still asked for.
    return std::min(missingPoints, limit + 2);
}

void MRAbstractRouteEditorPanelController::updateElevationForRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!route)
        return;
    const auto track = route->routePointProxiesTrack();
    if (!track || track->count() == 0)
        return;
    TrackPoints missing;
    for (const auto &point : track->trackPoints()) {
        if (point && hasMissingAltitude(*point))
            missing.append(point);
    }
    if (missing.isEmpty())
        return;

    const double samples = route->distance() / ElevationSampleSpacing;
    const std::size_t limit = samples > double(MaximumElevationSamples) ? MaximumElevationSamples
                                                                        : std::size_t(std::max(0.0, std::trunc(samples)));
    const QPointer<MRAbstractRouteEditorPanelController> self(this);
    const MRRouteDocumentInterfaces document = routeDocument();
    std::weak_ptr<platform::Document> weakDocument;
    if (document) {
        if (const auto shared = document.document->weak_from_this().lock())
            weakDocument = std::static_pointer_cast<platform::Document>(shared);
    }
    const auto service = GeoSRTMService::defaultService();
    std::size_t visits = 0;
    HVKitAdditions::enumerateObjectsInBinaryOrderUsingBlock<TrackPointPtr>(
        missing, [&](const TrackPointPtr &point, std::size_t, bool *stop) {
            if (visits++ > limit)
                *stop = true;
            if (!point)
                return;
            const CLLocationCoordinate2D coordinate{point->latitude(), point->longitude()};
            // The point, the panel and the document are main-thread objects, and the panel may be
            // gone by the time the answer comes: the service holds the handler only through a
            // reference that runs it, and lets it go, on the main queue.
            service->altitudeForCoordinate(
                coordinate, TBMainQueueHandler<GeoSRTMService::AltitudeHandler>(
                                [self, weakDocument, point](double altitude, const platform::Error &error) {
                                    if (!error.isNull()
                                        || std::abs(altitude - GeoLocationUndefinedValue) < MissingAltitudeTolerance)
                                        return;
                                    if (point->isDisposed())
                                        return;
                                    point->setAltitude(altitude);
                                    if (!self || self->isClosedOrCanceled())
                                        return;
                                    const auto shared = weakDocument.lock();
                                    const MRRouteDocumentInterfaces document(shared);
                                    if (!document || document.model->isClosedOrCanceled())
                                        return;
                                    document.map->delayedUpdateDisplayTrackFromActiveSource();
                                }));
        });
}

// ---- Editing life cycle ----

void MRAbstractRouteEditorPanelController::open(QObject *sender)
{
    MRPanelEditorController::open(sender);
    installActionToolbar();
    startEditing();
}

void MRAbstractRouteEditorPanelController::makeMapViewFirstResponder()
{
    MapView *map = mapView();
    if (!map)
        return;
    const MRRouteDocumentInterfaces document = routeDocument();
    if (auto *window = document ? qobject_cast<platform::WindowController *>(document.window->documentWindow()) : nullptr)
        window->makeFirstResponder(map);
    else
        map->setFocus();
}

void MRAbstractRouteEditorPanelController::startEditing()
{
    setLayoutRoute(nullptr);
    removeAllUndoActions();
    _transitLocations.clear();
    makeMapViewFirstResponder();
    updateActionDescription();
}

void MRAbstractRouteEditorPanelController::discardEditing()
{
    MRPanelEditorController::discardEditing();
    setLayoutRoute(nullptr);
    _transitLocations.clear();
    undoableRemoveMarkersForContext(undoTarget());
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.map->setPreviewRoute(nullptr, false);
    removeAllUndoActions();
    resetIsBusy();
}

bool MRAbstractRouteEditorPanelController::commitEditing()
{
    if (!MRPanelEditorController::commitEditing())
        return false;
    removeAllUndoActions();
    return true;
}

bool MRAbstractRouteEditorPanelController::isEditing()
{
    if (!_transitLocations.isEmpty())
        return true;
    const auto route = layoutRoute();
    return route && !route->isEmpty();
}

void MRAbstractRouteEditorPanelController::close()
{
    resetIsBusy();
    MRPanelEditorController::close();
}

void MRAbstractRouteEditorPanelController::dispose()
{
    if (_disposingState == HVDisposingStateDisposed)
        return;
    // The toolbar is taken off the map and the panel's undo actions dropped while the document,
    // through which both are reached, is still known.
    removeActionToolbar();
    if (HVUndoManager *undo = documentUndoManager())
        undo->removeAllActionsWithTarget(undoTarget());
    _transitLocations.clear();
    _draggedMarker.reset();
    setDocument({});
    setLayoutRoute(nullptr);
    MRPanelEditorController::dispose();
}

void MRAbstractRouteEditorPanelController::addPanelToolbarItem(HVActionToolbar *toolbar, const QString &identifier,
                                                               const QString &toolTip, const QString &image,
                                                               const QString &action)
{
    auto *item = HVActionToolbarItem::toolbarItemWithIdentifier(identifier);
    item->setLabel(HVStringLocalizer::localize(identifier, this));
    item->setToolTip(HVStringLocalizer::localize(toolTip, this));
    item->setImage(UXKit::imageNamed(image, &platform::Bundle::named(QStringLiteral("Moravel"))));
    item->setTarget(platform::ActionTarget(static_cast<QObject *>(this)));
    item->setAction(action);
    const QPointer<MRAbstractRouteEditorPanelController> weakSelf(this);
    item->setIsEnabledBlock([weakSelf, item] { return weakSelf && weakSelf->validateUserInterfaceItem(item); });
    toolbar->addItem(item);
}
