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
#include "HVUserDefaultsObserver.h"
#include "MRLayoutElementController.h"
#include "MRModelController.h"
#include "MRRouteController.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "MapViewEditor.h"
#include "MapViewMode.h"
#include "UserDefaults+HVKitAdditions.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/KeyValueChange.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QMimeData>
#include <QSignalBlocker>

#include <algorithm>

#include <cmath>

// The observation contexts are the addresses of these numbers, so that no other observer's
// context can be mistaken for one of the view's.
namespace MapViewFile {
const int wayPointsContext = MapView::WayPointsContext;
const int wayPointSelectionContext = MapView::WayPointSelectionContext;
const int selectedWayPointPositionContext = MapView::SelectedWayPointPositionContext;
const int sectionsContext = MapView::SectionsContext;
const int sectionSelectionContext = MapView::SectionSelectionContext;
const int hiliteTrackContext = MapView::HiliteTrackContext;
const int routeSliderTrackContext = MapView::RouteSliderTrackContext;
const int routeSliderProgressContext = MapView::RouteSliderProgressContext;
// "selection.name" is observed without context of its own.
const int selectionNameContext = 0;

void *contextPointer(const int &context)
{
    return const_cast<int *>(&context);
}

// The selected way point's keys that move it on the map, with the selection key paths they are
// reported under.
const QList<std::pair<QString, QString>> selectedWayPointPositionKeys = {
    {QStringLiteral("latitude"), QStringLiteral("selection.latitude")},
    {QStringLiteral("longitude"), QStringLiteral("selection.longitude")},
    {QStringLiteral("geoBounds"), QStringLiteral("selection.bounds")},
};
const QString selectionIndexesKey = QStringLiteral("selectionIndexes");
const QString selectionNameKeyPath = QStringLiteral("selection.name");
// The keys of a section that change its drawing: its label texts, its place, and the colours and
// frame width its sketch is drawn with (the map keeps the drawn network as one picture, so a
// change nobody announces would not show).
const QStringList sectionDisplayKeys = {
    QStringLiteral("comment"),
    QStringLiteral("rating"),
    QStringLiteral("geoBounds"),
    QStringLiteral("labelColor"),
    QStringLiteral("multiuse"),
};

platform::ObjectList objectsOfChangeValue(const QVariant &value)
{
    return platform::objectListFromVariant(value);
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
    _editor = std::make_unique<MapViewEditor>(*this);
    _scale = 1.0;
    _brightness = 0.5;
    _sectionLabelDisplayType = 0;
    _visibleWayPoints.reserve(100);
    _visibleSections.reserve(100);
    _currentPoint = CGPointZero;
    _updateOnObserve = true;
    _scrollLock.resetLockScroll();
    _modeSwitch.resetInteractionMode();
    _modeState._interactionMode = MVStaticMode;
    _modeState._alternateInteractionMode = MVStaticMode;
    _selectedRouteSectionsObservation = std::make_shared<HVKeyValueCollectionObserver>();
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent, isOpaque());
    observeUserDefaults();
    // The map view starts at level 4, without the side effects of setZoomLevel.
    _zoomLevel = 4;
}

MapView::~MapView()
{
    unobserveUserDefaults();
    // The document unbinds before it lets the view go; a container still set would keep
    // observations on a view that is gone. Destructors report and never throw.
    if (_wayPointsContainer || _sectionsContainer) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(
            QStringLiteral("wayPointsContainer == nil && sectionsContainer == nil")));
        removeWayPointsObservations();
        removeSectionsObservations();
    }
    disposeSelectedSectionObserver();
    if (_selectedWayPointObserver)
        _selectedWayPointObserver->dispose();
    _routeFollower.unobserveAllRoutes();
    if (_previewRouteObserver)
        _previewRouteObserver->dispose();
    _previewRouteObserver.reset();
    if (_selectedRouteSectionsObservation)
        _selectedRouteSectionsObservation->dispose();
    _markers.removeAllMarkers();
    _visibleWayPoints.clear();
    _visibleSections.clear();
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
    return QStringLiteral("%1_%2").arg(QString::asprintf("%p", static_cast<const void *>(this)), operation);
}

void MapView::awake()
{
    GeoView::awake();
    const QWidget *superview = parentWidget();
    const QRectF frame = superview ? QRectF(QPointF(0, 0), QSizeF(superview->size())) : QRectF();
    setFrame(frame);
    _routeSlider.installRouteSlider();
}

void MapView::dispose()
{
    if (_previewRouteObserver)
        _previewRouteObserver->dispose();
    _previewRouteObserver.reset();
    GeoView::dispose();
    setPreviewRoute(nullptr);
}

QString MapView::description() const
{
    return QStringLiteral("MapView %1 %2 interactionMode:%3")
        .arg(QString::asprintf("%p", static_cast<const void *>(this)), _identifier)
        .arg(long(_modeState.mainInteractionMode()));
}

bool MapView::hasHorizontalScroller() const
{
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
    if (_layoutRouteController && controller) {
        HVAssert(false && "existing layoutRouteController");
        return;
    }
    _layoutRouteController = controller;
    if (!_layoutRouteController)
        _routeFollower.updateForSelectedRoute(false);
}

void MapView::setSectionLabelDisplayType(unsigned long type)
{
    if (type == _sectionLabelDisplayType)
        return;
    if (type == 5)
        type = _sectionLabelDisplayType >= 4 ? 0 : _sectionLabelDisplayType + 1;
    _sectionLabelDisplayType = type;
    _painter.forgetSectionLabelAttributes();
    // The labels are part of the section sketches, whose signatures do not name the label type:
    // kept, they would go on showing the old texts.
    _sketches.forgetSectionSketches();
    _painter.invalidateNetworkLayer();
    setNeedsDisplay();
}

void MapView::setWayPointsContainer(const platform::ObjectPtr &container)
{
    auto controller = std::dynamic_pointer_cast<platform::ArrayController>(container);
    if (container && !controller) {
        HVAssert(false && "invalid object of class");
        return;
    }
    _wayPointsContainer = controller;
}

void MapView::setSectionsContainer(const platform::ObjectPtr &container)
{
    auto controller = std::dynamic_pointer_cast<HVExtendedArrayController>(container);
    if (container && !controller) {
        HVAssert(false && "invalid object of class");
        return;
    }
    _sectionsContainer = controller;
}

platform::ObjectList MapView::wayPoints() const
{
    if (!_wayPointsContainer)
        return {};
    return objectsOfChangeValue(_wayPointsContainer->valueForKeyPath(_wayPointsKeyPath));
}

platform::ObjectList MapView::sections() const
{
    if (!_sectionsContainer)
        return {};
    return _sectionsContainer->content().value_or(platform::ObjectList());
}

QString MapView::selectedWayPointName() const
{
    const auto wayPoint = _elementSelection.anySelectedWayPoint();
    return wayPoint ? wayPoint->name() : QString();
}

void MapView::setSelectedWayPointName(const QString &name)
{
    if (const auto wayPoint = _elementSelection.anySelectedWayPoint())
        wayPoint->setName(name);
}

// ---- Model binding ----

void MapView::addWayPointsObservations()
{
    auto *container = _wayPointsContainer.get();
    container->addObserver(this, _wayPointsKeyPath,
                           platform::KeyValueObservingOptionOld | platform::KeyValueObservingOptionNew,
                           contextPointer(wayPointsContext));
    container->addObserver(this, selectionIndexesKey, platform::KeyValueObservingOptionNew,
                           contextPointer(wayPointSelectionContext));
    observeSelectedWayPoint();
}

// The array controllers here have no selection proxy: the selected way point's own keys are
// observed instead and reported under the proxy's key paths, re-registered with every change
// of the selection.
void MapView::observeSelectedWayPoint()
{
    if (_selectedWayPointObserver)
        _selectedWayPointObserver->dispose();
    _selectedWayPointObserver.reset();
    if (!_wayPointsContainer)
        return;
    const platform::ObjectList selected = _wayPointsContainer->selectedObjects();
    if (selected.size() != 1)
        return;
    const auto wayPoint = std::dynamic_pointer_cast<MRWayPoint>(selected.first());
    if (!wayPoint)
        return;
    _selectedWayPointObserver = HVKeyValueObserver::observerOnObject(wayPoint);
    QPointer<MapView> weakSelf(this);
    _selectedWayPointObserver->observeKeyPath(
        QStringLiteral("name"), HVKeyValueObserverTriggerChange,
        [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
            if (weakSelf)
                weakSelf->selectedWayPointDidChange(selectionNameKeyPath, contextPointer(selectionNameContext));
        });
    for (const auto &entry : selectedWayPointPositionKeys) {
        const auto reported = entry.second;
        _selectedWayPointObserver->observeKeyPath(
            entry.first, HVKeyValueObserverTriggerChange,
            [weakSelf, reported](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
                if (weakSelf)
                    weakSelf->selectedWayPointDidChange(reported, contextPointer(selectedWayPointPositionContext));
            });
    }
}

void MapView::selectedWayPointDidChange(const QString &keyPath, void *context)
{
    if (!_wayPointsContainer)
        return;
    observeValueForKeyPath(keyPath, _wayPointsContainer.get(), platform::KeyValueChange(), context);
}

void MapView::removeWayPointsObservations()
{
    if (!_wayPointsContainer)
        return;
    auto *container = _wayPointsContainer.get();
    container->removeObserver(this, _wayPointsKeyPath, contextPointer(wayPointsContext));
    container->removeObserver(this, selectionIndexesKey, contextPointer(wayPointSelectionContext));
    if (_selectedWayPointObserver)
        _selectedWayPointObserver->dispose();
    _selectedWayPointObserver.reset();
}

void MapView::addSectionsObservations()
{
    auto *container = _sectionsContainer.get();
    container->addObserver(this, _sectionsKeyPath,
                           platform::KeyValueObservingOptionOld | platform::KeyValueObservingOptionNew,
                           contextPointer(sectionsContext));
    container->addObserver(this, selectionIndexesKey, platform::KeyValueObservingOptionNew,
                           contextPointer(sectionSelectionContext));
    // The blocks reach the view through its life token: the container may report after the
    // view is gone when the document unbinds late.
    const std::weak_ptr<int> life = _mapLife;
    QPointer<MapView> weakSelf(this);
    for (const QString &key : sectionDisplayKeys)
        container->addObserverContentObjectKeyPath(
            this, key, HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
            [life, weakSelf](const platform::ObjectPtr &object, const QString &, const QVariant &, const QVariant &) {
                if (life.expired() || !weakSelf)
                    return;
                if (auto section = std::dynamic_pointer_cast<MRSection>(object))
                    weakSelf->updateForSectionDisplayChange(section);
            });
}

void MapView::removeSectionsObservations()
{
    if (!_sectionsContainer)
        return;
    auto *container = _sectionsContainer.get();
    container->removeObserver(this, _sectionsKeyPath, contextPointer(sectionsContext));
    container->removeObserver(this, selectionIndexesKey, contextPointer(sectionSelectionContext));
    for (const QString &key : sectionDisplayKeys)
        container->removeObserverContentObjectKeyPath(this, key);
}

void MapView::bind(const QString &binding, const platform::ObjectPtr &object, const QString &keyPath,
                   const std::optional<QVariantMap> &options)
{
    if (binding == WayPointsBinding) {
        if (_wayPointsContainer)
            unbind(WayPointsBinding);
        setWayPointsContainer(object);
        setWayPointsKeyPath(keyPath);
        if (_wayPointsContainer) {
            setOldWayPoints(wayPoints());
            addWayPointsObservations();
        }
    } else if (binding == SectionsBinding) {
        if (_sectionsContainer)
            unbind(SectionsBinding);
        setSectionsContainer(object);
        setSectionsKeyPath(keyPath);
        if (_sectionsContainer) {
            setOldSections(objectsOfChangeValue(_sectionsContainer->valueForKeyPath(_sectionsKeyPath)));
            addSectionsObservations();
        }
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
        if (_wayPointsContainer) {
            // The document's selection does not outlive the view's binding.
            _wayPointsContainer->setValueForKey(QVariant(), selectionIndexesKey);
            removeWayPointsObservations();
        }
        _wayPointsContainer.reset();
        _wayPointsKeyPath.clear();
    } else if (binding == SectionsBinding) {
        if (_sectionsContainer) {
            _sectionsContainer->setValueForKey(QVariant(), selectionIndexesKey);
            removeSectionsObservations();
        }
        _sectionsContainer.reset();
        _sectionsKeyPath.clear();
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

QMetaType MapView::valueClassForBinding(const QString &binding) const
{
    if (binding == HiliteTrackBinding || binding == RouteSliderTrackBinding)
        return QMetaType::fromType<platform::ObjectPtr>();
    if (binding == RouteSliderProgressBinding)
        return QMetaType::fromType<double>();
    return GeoView::valueClassForBinding(binding);
}

void MapView::appendChangeEntry(const QString &keyPath, platform::Object *object)
{
    if (!_modelController)
        return;
    MRChangeNotificationEntry entry;
    entry.insert(MRChangeNotificationContextKey, keyPath);
    entry.insert(MRChangeNotificationTargetKey,
                 QVariant::fromValue(object ? object->weak_from_this().lock() : platform::ObjectPtr()));
    entry.insert(MRChangeNotificationCallerMethodKey,
                 QStringLiteral("observeValueForKeyPath:ofObject:change:context:"));
    _modelController->appendToChangeNotificationQueue(entry);
}

void MapView::observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                     const platform::KeyValueChange &change, void *context)
{
    // Which way point is selected is bookkeeping, kept also while changes are queued.
    if (context == contextPointer(wayPointSelectionContext))
        observeSelectedWayPoint();
    if (!_updateOnObserve) {
        appendChangeEntry(keyPath, object);
        return;
    }
    if (context == contextPointer(wayPointSelectionContext)) {
        setNeedsDisplay();
    } else if (context == contextPointer(wayPointsContext)) {
        setOldWayPoints(objectsOfChangeValue(change.newValue));
        _elementSelection.setHiliteWayPoint(nullptr);
        for (const auto &mode : _modeState.modes())
            mode->forgetNetworkElements();
        _trackAnimations.cancelTrackAnimation();
        setNeedsDisplay();
        scheduleDeferredUpdateVisibleElements();
    } else if (context == contextPointer(selectionNameContext) && _wayPointsContainer && object == _wayPointsContainer.get()
               && keyPath == selectionNameKeyPath) {
        setNeedsDisplayWayPoint(_elementSelection.anySelectedWayPoint());
    } else if (context == contextPointer(selectedWayPointPositionContext)) {
        setNeedsDisplay();
        updateScreenCoordinates();
    } else if (context == contextPointer(sectionsContext)) {
        const platform::ObjectList newSections = objectsOfChangeValue(change.newValue);
        const QSet<platform::ObjectPtr> before(_oldSections.cbegin(), _oldSections.cend());
        const QSet<platform::ObjectPtr> after(newSections.cbegin(), newSections.cend());
        QList<std::shared_ptr<MRSection>> changed;
        for (const auto &object : newSections)
            if (!before.contains(object))
                if (auto section = std::dynamic_pointer_cast<MRSection>(object))
                    changed.append(section);
        for (const auto &object : std::as_const(_oldSections))
            if (!after.contains(object))
                if (auto section = std::dynamic_pointer_cast<MRSection>(object))
                    changed.append(section);
        setNeedsDisplaySections(changed);
        setOldSections(newSections);
        _elementSelection.setHiliteSection(nullptr);
        disposeSelectedSectionObserver();
        _trackAnimations.cancelTrackAnimation();
        setNeedsDisplay();
        scheduleDeferredUpdateVisibleElements();
    } else if (context == contextPointer(sectionSelectionContext)) {
        disposeSelectedSectionObserver();
        if (const auto section = _elementSelection.selectedSection()) {
            _selectedSectionObserver = HVKeyValueObserver::observerOnObject(section);
            QPointer<MapView> weakSelf(this);
            _selectedSectionObserver->observeKeyPath(
                QStringLiteral("geoBounds"), HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
                [weakSelf](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
                    if (weakSelf)
                        weakSelf->setNeedsDisplay();
                });
        }
    } else if (context == contextPointer(hiliteTrackContext)) {
        updateHiliteTrackWithTrack(platform::objectFromVariant<MRTrack>(valueForBinding(HiliteTrackBinding)));
        setNeedsDisplay();
    } else if (context == contextPointer(routeSliderTrackContext)) {
        _routeSlider.updateForRouteSliderTrackObservationContext();
    } else if (context == contextPointer(routeSliderProgressContext)) {
        if (!_trackAnimations.duringBindingUpdate())
            _trackAnimations.cancelTrackAnimation();
        _routeSlider.updateForRouteSliderProgressObservationContext();
    } else {
        GeoView::observeValueForKeyPath(keyPath, object, change, context);
    }
}

void MapView::disposeSelectedSectionObserver()
{
    if (_selectedSectionObserver)
        _selectedSectionObserver->dispose();
    _selectedSectionObserver.reset();
}

void MapView::setUpdateOnObserve(bool update)
{
    const bool wasOff = !_updateOnObserve;
    _updateOnObserve = update;
    if (update && wasOff) {
        setNeedsDisplay();
        clearChangeReferences();
        clearDirectionsMapImageCache();
    }
}

void MapView::clearChangeReferences()
{
    _elementSelection.setHiliteSection(nullptr);
    _elementSelection.setHiliteWayPoint(nullptr);
    for (const auto &mode : _modeState.modes())
        mode->forgetNetworkElements();
    setOldWayPoints(wayPoints());
    setOldSections(_sectionsContainer ? objectsOfChangeValue(_sectionsContainer->valueForKeyPath(_sectionsKeyPath))
                                      : platform::ObjectList());
}

void MapView::updateForSectionDisplayChange(const std::shared_ptr<MRSection> &section)
{
    setNeedsDisplaySection(section);
}

// ---- User defaults ----

bool MapView::isTrackNetworkVisible() const
{
    return platform::UserDefaults::standard().boolForKey(ShowTracksKey);
}

void MapView::setTrackNetworkVisible(bool visible)
{
    platform::UserDefaults::standard().setBool(visible, ShowTracksKey);
}

void MapView::observeUserDefaults()
{
    _userDefaultsObserver = HVUserDefaultsObserver::userDefaultsObserver();
    QPointer<MapView> weakSelf(this);
    _userDefaultsObserver->observeKeyPaths(
        {MarkMultiuseSegmentsKey, ShowTracksKey, MapDownloadQualityKey},
        HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
        [weakSelf](const platform::ObjectPtr &, const QString &keyPath, const QVariant &, const QVariant &) {
            if (weakSelf)
                weakSelf->updateFromUserDefaults(keyPath);
        });
}

void MapView::unobserveUserDefaults()
{
    if (_userDefaultsObserver)
        _userDefaultsObserver->dispose();
    _userDefaultsObserver.reset();
}

void MapView::updateFromUserDefaults(const QString &key)
{
    if (!HVKitAdditions::hasChangesToDefaults(_lastUserDefaults, key))
        return;
    _painter.invalidateNetworkLayer();
    reloadData();
    setLastUserDefaults(platform::UserDefaults::standard().dictionaryRepresentation());
    if (!isTrackNetworkVisible()) {
        _elementSelection.setSelectedWayPoint(nullptr);
        _elementSelection.setSelectedSection(nullptr);
        _elementSelection.setHiliteSection(nullptr);
        _elementSelection.setHiliteWayPoint(nullptr);
    }
}

// ---- Settings ----

QVariantMap MapView::settingsAsDictionary()
{
    QVariantMap settings;
    settings.insert(MapsSnapToGridKey, _snapToGrid);
    settings.insert(MapsBrightnessKey, _brightness);
    settings.insert(BackgroundHiliteKey, _backgroundHilite);
    settings.insert(SectionLabelDisplayTypeKey, qulonglong(_sectionLabelDisplayType));
    settings.insert(LastGeoPointKey, locationTextOfGeoPoint(lastGeoPoint()));
    settings.insert(LastZoomLevelKey, qlonglong(_zoomLevel));
    return settings;
}

void MapView::updateFromSettingsDictionary(const QVariantMap &settings)
{
    setMapsSnapToGrid(settings.value(MapsSnapToGridKey, false).toBool());
    // Stored as doubles, read back in single precision as the archive always did.
    setMapsBrightness(settings.contains(MapsBrightnessKey) ? double(settings.value(MapsBrightnessKey).toFloat()) : 0.5);
    setBackgroundHilite(settings.contains(BackgroundHiliteKey) ? double(settings.value(BackgroundHiliteKey).toFloat())
                                                                : 1.0);
    setSectionLabelDisplayType(settings.contains(SectionLabelDisplayTypeKey)
                                   ? static_cast<unsigned long>(settings.value(SectionLabelDisplayTypeKey).toLongLong())
                                   : 0);
    if (settings.contains(LastGeoPointKey)) {
        // A text without two finite numbers in range is ignored: the centre stays.
        if (const auto point = geoPointOfLocationText(settings.value(LastGeoPointKey).toString()))
            setCenterGeoPoint(*point);
    }
    if (settings.contains(LastZoomLevelKey))
        setZoomLevel(long(settings.value(LastZoomLevelKey).toLongLong()));
}

// ---- Map-kit style accessors ----

platform::CoordinateRegion MapView::region() const
{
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
    if (dLat * dLat + dLon * dLon < 1e-10)
        return;
    GeoPoint point = HVZeroGeoPoint;
    point.lat = coordinate.latitude;
    point.lon = coordinate.longitude;
    setCenterGeoPoint(point);
    setLastGeoPoint(point);
    reloadBackgroundMap(false);
}
