/*
 * Lays out a route by hand on the map: clicks add pins, the pins' track points are the transit
 * locations, and a route finder turns them into a course. A change reported through
 * didChangeTransitLocations leads to syncLayoutRoute, which cancels the request in hand and sends
 * a new one. The answer goes through decodeRoutingrequestResult into the layout route that
 * startEditing made. While editing, the panel is the map's interaction delegate, and
 * discardEditing gives the map back. An import takes the finished route, ends the editing, and
 * then adds the route to the document's model and merges it.
 */
#include "MRRoutingServiceController.h"

#include "CLLocation+CLLocationAdditions.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "MRDefaultSpeedValue.h"
#include "GeoFindRoutePredicate.h"
#include "GeoFindRouteRequest.h"
#include "GeoFindRouteService.h"
#include "GeoFindRouteTransitLocation.h"
#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MRBackgroundMapActionToolbarItem.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVDebug.h"
#include "HVUsageStatistic.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRRoute.h"
#include "MRRouteController.h"
#include "MRSequence.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace MRRoutingServiceControllerFile {

// A position of the map's location alone: no screen point, time, distance, course or speed.
GeoPoint coordinateGeoPoint(const GeoPoint &location)
{
    GeoPoint point = HVZeroGeoPoint;
    point.lat = location.lat;
    point.lon = location.lon;
    point.alt = 0;
    return point;
}

} // namespace MRRoutingServiceControllerFile

using namespace MRRoutingServiceControllerFile;

MRRoutingServiceController::MRRoutingServiceController(HVWindowControllerDelegate *delegate)
    : MRAbstractRouteEditorPanelController(delegate)
{
    // The stored profile gets its default here, before the switch or a request reads it. The
    // action names registered below are the strings the toolbar items carry, so a name must stay
    // the same in both places.
    initUserDefaults();
    registerAction(RemoveLastAction, [this](QObject *sender) { removeLast(sender); });
    registerAction(ReturnToStartAction, [this](QObject *sender) { returnToStart(sender); });
    registerAction(LookupAction, [this](QObject *sender) { lookup(sender); });
    registerAction(ImportAction, [this](QObject *sender) { import(sender); });
    registerAction(CancelAction, [this](QObject *sender) { cancel(sender); });
}

MRRoutingServiceController::~MRRoutingServiceController()
{
    // The request goes first, so its finish block has already been cancelled by the time the
    // members it would use are destroyed.
    disposeRoutingRequest();
    // A panel that goes without closing does not leave the map calling it.
    if (_drivenMapView
        && _drivenMapView->modeState().interactionModeDelegate().get()
            == static_cast<MapViewInteractionDelegate *>(this))
        _drivenMapView->modeState().setInteractionModeDelegate(nullptr);
}

QString MRRoutingServiceController::windowNibName() const
{
    return NibName;
}

// ---- Settings ----

void MRRoutingServiceController::initUserDefaults()
{
    // Only a missing value is filled in. A profile chosen earlier is kept, even one the switch has
    // no button for.
    auto &defaults = platform::UserDefaults::standard();
    if (!defaults.objectForKey(ProfileTypeDefaultsKey).isValid())
        defaults.setInteger(FootProfile, ProfileTypeDefaultsKey);
}

// Turns a profile into the network the route finder searches. The default case takes in
// FootProfile and unknown stored values alike, which matches what updateProfileTypeSwitch shows
// for them.
std::uint64_t MRRoutingServiceController::networkTypeForProfile(long profile)
{
    switch (profile) {
    case BikeProfile:
        return GeoFindRouteNetworkTypeBike;
    case CarProfile:
        return GeoFindRouteNetworkTypeCar2;
    default:
        return GeoFindRouteNetworkTypeFoot;
    }
}

long MRRoutingServiceController::profileType()
{
    return long(platform::UserDefaults::standard().integerForKey(ProfileTypeDefaultsKey));
}

// Only stores the choice. The course on the map stays as it is until a lookup is made, which is
// why the switch's handler calls lookup right after this.
void MRRoutingServiceController::setProfileType(long profile)
{
    platform::UserDefaults::standard().setInteger(profile, ProfileTypeDefaultsKey);
}

void MRRoutingServiceController::setImportOptions(unsigned long options)
{
    // The value is kept even before the check box exists; setupViews passes it in again once the
    // layout is there.
    _importOptions = options;
    if (_mergeCheckBox && _mergeCheckBox->isChecked() != (options != 0)) {
        // Without the blocker, toggled would call this method again with 1 or 0 and overwrite the
        // value just set. With options of 2 and an unchecked box, _importOptions would end up as
        // 1.
        const QSignalBlocker blocker(_mergeCheckBox);
        _mergeCheckBox->setChecked(options != 0);
    }
}

// ---- The layout ----

void MRRoutingServiceController::loadWindow()
{
    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("routingServiceView"));
    auto *layout = new QVBoxLayout(root);

    _actionDescriptionLabel = new QLabel(root);
    _actionDescriptionLabel->setObjectName(QStringLiteral("actionDescription"));
    _actionDescriptionLabel->setWordWrap(true);
    _actionDescriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _actionDescriptionLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(_actionDescriptionLabel);

    auto *profileTitle = new QLabel(QStringLiteral("routingProfile"), root);
    profileTitle->setObjectName(QStringLiteral("routingProfileTitle"));
    layout->addWidget(profileTitle);
    // The segmented control of the profile: one checked button at a time, the button's id the
    // profile it stands for.
    auto *segments = new QWidget(root);
    segments->setObjectName(QStringLiteral("profileTypeSwitch"));
    auto *segmentsLayout = new QHBoxLayout(segments);
    segmentsLayout->setContentsMargins(0, 0, 0, 0);
    segmentsLayout->setSpacing(0);
    ibProfileTypeSwitch = new QButtonGroup(segments);
    ibProfileTypeSwitch->setExclusive(true);
    const std::pair<long, const char *> profiles[] = {
        {FootProfile, "profileFoot"}, {BikeProfile, "profileBike"}, {CarProfile, "profileCar"}};
    for (const auto &[profile, key] : profiles) {
        auto *button = new QPushButton(QString::fromLatin1(key), segments);
        button->setObjectName(QString::fromLatin1(key));
        button->setCheckable(true);
        // The id must be the profile's own number: idClicked hands it straight to setProfileType,
        // and updateProfileTypeSwitch finds the button by it.
        ibProfileTypeSwitch->addButton(button, int(profile));
        segmentsLayout->addWidget(button);
    }
    layout->addWidget(segments);

    _mergeCheckBox = new QCheckBox(QStringLiteral("mergeWithNetwork"), root);
    _mergeCheckBox->setObjectName(QStringLiteral("mergeWithNetwork"));
    layout->addWidget(_mergeCheckBox);

    _busyIndicator = new QProgressBar(root);
    _busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    // A range from 0 to 0 makes Qt show a moving bar without a percentage, since the length of a
    // route search is not known.
    _busyIndicator->setRange(0, 0);
    _busyIndicator->setTextVisible(false);
    _busyIndicator->setVisible(false);
    layout->addWidget(_busyIndicator);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    auto *cancelButton = new QPushButton(QStringLiteral("cancel"), root);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *importButton = new QPushButton(QStringLiteral("importRoute"), root);
    importButton->setObjectName(QStringLiteral("importButton"));
    importButton->setDefault(true);
    _cancelButton = cancelButton;
    _importButton = importButton;
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(importButton);
    layout->addLayout(buttons);

    setCentralWidget(root);
}

void MRRoutingServiceController::setupViews()
{
    MRAbstractRouteEditorPanelController::setupViews();
    // The switch and the check box take their stored states before their signals are connected, so
    // filling them in causes neither a lookup nor a change of options.
    updateProfileTypeSwitch();
    setImportOptions(_importOptions);
    // idClicked follows a click, not setChecked, so updateProfileTypeSwitch can set the button at
    // any time without starting a route request.
    connect(ibProfileTypeSwitch, &QButtonGroup::idClicked, this, [this](int profile) {
        setProfileType(profile);
        // The route follows the profile at once.
        lookup(nullptr);
    });
    connect(_mergeCheckBox, &QCheckBox::toggled, this, [this](bool checked) { setImportOptions(checked ? 1 : 0); });
    connect(_cancelButton, &QAbstractButton::clicked, this, [this] { cancel(nullptr); });
    connect(_importButton, &QAbstractButton::clicked, this, [this] { import(nullptr); });
    connect(this, &MRAbstractRouteEditorPanelController::actionDescriptionChanged, this, [this] {
        if (_actionDescriptionLabel)
            _actionDescriptionLabel->setText(actionDescription());
    });
    // The import button follows the layout route, not just the editing state: it is enabled only
    // when there is a route and that route is not empty.
    connect(this, &MRAbstractRouteEditorPanelController::isEditingChanged, this, [this] {
        if (_importButton) {
            const auto route = layoutRoute();
            _importButton->setEnabled(route && !route->isEmpty());
        }
    });
    connect(this, &MRAbstractRouteEditorPanelController::isBusyChanged, this, [this] { updateBusyIndicator(); });
    if (_importButton)
        _importButton->setEnabled(false);
}

void MRRoutingServiceController::updateProfileTypeSwitch()
{
    if (!ibProfileTypeSwitch)
        return;
    const long profile = profileType();
    // Returns null when no button has this id, which happens when the stored number is none of the
    // three profiles.
    QAbstractButton *button = ibProfileTypeSwitch->button(int(profile));
    // An unknown stored value routes on foot, and the switch says so.
    if (!button)
        button = ibProfileTypeSwitch->button(int(FootProfile));
    if (button)
        button->setChecked(true);
}

void MRRoutingServiceController::updateBusyIndicator()
{
    if (_busyIndicator)
        _busyIndicator->setVisible(isBusy());
}

// ---- Life cycle ----

std::shared_ptr<MapViewInteractionDelegate> MRRoutingServiceController::interactionDelegate()
{
    // An aliasing pointer with an empty owner: it points to the panel but neither keeps it alive
    // nor deletes it. The map therefore has to be detached before the panel goes, which
    // discardEditing and the destructor do. Comparing get() with this still works, as the address
    // is the panel's own.
    return std::shared_ptr<MapViewInteractionDelegate>(std::shared_ptr<void>(),
                                                       static_cast<MapViewInteractionDelegate *>(this));
}

void MRRoutingServiceController::disposeRoutingRequest()
{
    // The member is emptied before anything is cancelled, so a call that comes back here during
    // the teardown finds no request and returns.
    const auto request = std::exchange(_routingRequest, nullptr);
    if (!request)
        return;
    // Must come before the route finder is told to stop. The finish block checks isCancelled, and
    // would otherwise decode the result into a panel that is being torn down.
    request->cancel();
    // Still being routed: the route finder ends it now, so that it lets go of it and calls the
    // finish block (which ignores a cancelled request) before the tree is torn down.
    if (request->isLocked())
        GeoFindRouteService::sharedInstance()->cancelRequest(request);
    request->dispose();
}

void MRRoutingServiceController::dispose()
{
    // A second call returns here, so the base class is not disposed twice.
    if (_disposingState == HVDisposingStateDisposed)
        return;
    disposeRoutingRequest();
    MRAbstractRouteEditorPanelController::dispose();
}

void MRRoutingServiceController::startEditing()
{
    MRAbstractRouteEditorPanelController::startEditing();
    if (const auto model = modelController())
        model->setSelectedRoute(nullptr);
    // Each editing session starts with a new, empty route. Later answers replace its sequence, not
    // the object, so a holder of layoutRoute() keeps the same route until the editing ends.
    auto route = MRRoute::route();
    route->setSpeed(MRDefaultSpeedValue());
    setLayoutRoute(route);
    if (MapView *map = mapView()) {
        // The map is remembered because mapView() may give nothing when the editing ends;
        // discardEditing and the destructor then still know which map to release.
        _drivenMapView = map;
        map->modeState().setInteractionMode(MapView::MVDelegateMode, interactionDelegate());
    }
    updateActionDescription();
}

void MRRoutingServiceController::discardEditing()
{
    // Stops the request before the layout route is let go, so no late answer is applied. May be
    // called again after the editing has ended, as import does through close: there is then no
    // request left to cancel.
    disposeRoutingRequest();
    setLayoutRoute(nullptr);
    MapView *map = mapView();
    if (!map)
        map = _drivenMapView;
    // The mode is changed only while this panel is still the delegate. If another editor has taken
    // over the map meanwhile, its mode is left alone.
    if (map && map->modeState().interactionModeDelegate().get() == static_cast<MapViewInteractionDelegate *>(this))
        map->modeState().setInteractionMode(MapView::MVSelectionMode, nullptr);
    MRAbstractRouteEditorPanelController::discardEditing();
}

void MRRoutingServiceController::close()
{
    // canClose refuses while the editing lasts, so the editing is ended here first. The assertions
    // check that neither the editing nor a busy count outlives it.
    discardEditing();
    HVAssert(!isEditing());
    HVAssert(!isBusy());
    MRAbstractRouteEditorPanelController::close();
}

void MRRoutingServiceController::cancel(QObject *sender)
{
    discardEditing();
    MRAbstractRouteEditorPanelController::cancel(sender);
}

bool MRRoutingServiceController::canClose()
{
    return !isEditing();
}

// ---- Route requests ----

void MRRoutingServiceController::syncLayoutRoute()
{
    // An answer still on its way would describe locations that are no longer there: it is
    // cancelled whatever comes next, and its share of the busy counter goes with it.
    if (_routingRequest) {
        _routingRequest->cancel();
        _routingRequest.reset();
        decBusy();
    }
    // A course needs two ends. With no location or just one, the preview is cleared and no request
    // is sent; from the second location on, each call sends one request for the whole chain, so
    // four pins make one request with four transit locations.
    if (transitLocations().size() < 2) {
        if (const MRRouteDocumentInterfaces document = routeDocument())
            document.map->setPreviewRoute(nullptr, false);
        return;
    }

    const auto predicate =
        GeoFindRoutePredicate::shorestDistancePredicateWithNetworkType(networkTypeForProfile(profileType()));
    QList<GeoFindRouteTransitLocationPtr> locations;
    // The request gets transit locations of its own, built from the coordinates in the order of
    // the pins, which is the order the route visits them.
    for (const auto &location : transitLocations())
        locations.append(GeoFindRouteTransitLocation::transitLocationWithCoordinate2D(location->coordinate2D(), false));
    const auto request = GeoFindRouteRequest::routeFinderRequestWithPredicate(predicate);
    request->setTransitLocations(locations);
    request->setProvider(0);
    request->setCaches(true);
    _routingRequest = request;

    // Both the member and the busy count are set before the call, so a finish block that runs at
    // once finds them in place.
    incBusy();
    // The answer may come after the panel is gone. The QPointer turns null then, and the block
    // returns without touching it.
    const QPointer<MRRoutingServiceController> self(this);
    GeoFindRouteService::sharedInstance()->findRouteWithRequest(
        request, [](double, double) {},
        [self, request] {
            // A cancelled request has been replaced or dropped. When a second change follows
            // quickly, the first block stops here, so it neither overwrites the newer course nor
            // resets the busy count that now belongs to the second request.
            if (request->isCancelled() || !self)
                return;
            self->decodeRoutingrequestResult(request);
            self->resetIsBusy();
        });
}

void MRRoutingServiceController::decodeRoutingrequestResult(const std::shared_ptr<GeoFindRouteRequest> &request)
{
    if (!request)
        return;
    if (const platform::Error error = request->error()) {
        // The domain and code identify a failure. While the same one repeats, as when several pins
        // are moved without a connection, it is presented once; a different code is presented
        // again. The layout route keeps its course in either case.
        const QString failure = QStringLiteral("%1:%2").arg(error.domain()).arg(error.code());
        if (failure != _presentedFailure) {
            _presentedFailure = failure;
            presentError(error);
        }
        return;
    }
    // An answer without an error, even an empty one, forgets the last failure, so the same failure
    // is presented again if it comes back later.
    _presentedFailure.clear();
    TrackPoints points;
    if (const GeoLocationTrackPtr track = request->resultTrack()) {
        for (const platform::Location &location : track->locations()) {
            GeoPoint position = HVZeroGeoPoint;
            position.x = 0;
            position.y = 0;
            position.lon = location.coordinate().longitude;
            position.lat = location.coordinate().latitude;
            // Locations without an altitude get 0, so an invalid altitude reading does not enter
            // the route.
            position.alt = CLLocationAdditions::hasAltitude(location) ? location.altitude() : 0;
            position.weightCount = 1;
            position.time = 0;
            position.distance = GeoLocationUndefinedValue;
            position.course = -1;
            position.speed = -1;
            points.append(MRTrackPoint::trackPointWithGeoPosition(position));
        }
    }
    // An answer without points gives no sequence. The layout route then stays unchanged, but the
    // dependencies are still updated.
    const auto answer = points.isEmpty() ? nullptr : MRRoute::routeWithTrackPoints(points);
    const auto sequence = answer ? answer->asSequence() : nullptr;
    const auto route = layoutRoute();
    if (sequence && route) {
        willChangeLayoutRoute();
        // The old sections and end way point are removed together with the sequence they belonged
        // to, all within one course change. The calls around it must stay paired so that the
        // change is announced before and after.
        route->performChangeCourse([&] {
            route->setPrimitiveSections({});
            route->setPrimitiveEndWayPoint(nullptr);
            route->setSequence(sequence);
        });
        didChangeLayoutRoute();
    }
    updateDependencies();
}

// ---- Texts ----

QString MRRoutingServiceController::actionDescription()
{
    // The middle paragraph depends on the number of locations: 0 asks for a start, 1 for the next
    // location, and 2 or more gives hints for changing the course.
    const qsizetype count = transitLocations().size();
    const QString step = count == 0 ? QStringLiteral("worldPlaceStartLocation")
                         : count == 1 ? QStringLiteral("worldClickOnNextLocation")
                                      : QStringLiteral("worldModifyCourseHints");
    const QString blankLine = QStringLiteral("\n\n");
    return localizedStringForKey(QStringLiteral("worldLayoutRouteDescription")) + blankLine
           + localizedStringForKey(step) + blankLine + localizedStringForKey(QStringLiteral("helpHint")) + blankLine
           + QChar(0x2139) + QChar(0xFE0F) + QLatin1Char(' ')
           + localizedStringForKey(QStringLiteral("moravelMiniHint"));
}

void MRRoutingServiceController::didChangeTransitLocations()
{
    // The base class finishes its own work on the change before a route is requested for the new
    // locations.
    MRAbstractRouteEditorPanelController::didChangeTransitLocations();
    syncLayoutRoute();
}

// ---- Actions ----

void MRRoutingServiceController::appendTransitLocationWithPin(const TrackPointPtr &trackPoint)
{
    undoableAppendTransitLocation(trackPoint);
    // The pin is made from the same track point that joined the locations. A drag later goes the
    // other way, from the pin to its point through trackPointForMarker, so the two must belong
    // together.
    const auto pin = makeMapPinForTrackPoint(trackPoint);
    undoableAddMarker(pin);
    if (MapView *map = mapView())
        map->markers().selectMarker(pin, false);
}

void MRRoutingServiceController::removeLast(QObject *)
{
    undoableRemoveLastLayoutRouteLocation();
}

void MRRoutingServiceController::returnToStart(QObject *)
{
    const auto route = layoutRoute();
    const std::shared_ptr<MRWayPoint> start = route ? route->startWayPoint() : nullptr;
    // Without a start (no answer yet) there is nothing to return to.
    if (!start)
        return;
    const auto last = route->lastWayPoint();
    // A course that already ends at its start gets no second closing location, so repeating the
    // action adds nothing. validateUserInterfaceItem uses the same test.
    if (last && last->isEqualToTrackPoint(start.get()))
        return;
    appendTransitLocationWithPin(start);
    if (MapView *map = mapView()) {
        map->scrollTrackPointToVisible(start.get());
        map->setNeedsDisplay();
    }
}

void MRRoutingServiceController::lookup(QObject *)
{
    syncLayoutRoute();
    if (MapView *map = mapView())
        map->setNeedsDisplay();
}

void MRRoutingServiceController::import(QObject *)
{
    // When pending input cannot be committed, the import stops with the panel still open and the
    // editing untouched.
    if (!commitEditing())
        return;
    const MRRouteDocumentInterfaces document = routeDocument();
    const auto route = layoutRoute();
    if (!route || route->isEmpty()) {
        if (document)
            document.messages->showAssistanceMessage(QStringLiteral("nothingToImport"));
        return;
    }
    // The model and the merge choice are read before the editing is discarded and the panel
    // closed; the statistics at the end use only these local copies.
    const auto model = modelController();
    const bool fullMerge = _importOptions != 0;
    // The route stays in hand: discarding only lets go of the panel's hold on it.
    discardEditing();
    if (!document || !model)
        return;
    // A route that already has a name keeps it.
    if (!route->hasName() || route->name().isEmpty())
        MRRouteController::setDefaultNameForRoute(route);
    // The check keeps a route the model already holds from being added a second time.
    if (!model->containsRoute(route.get()))
        model->undoableAddRoute(route);
    MRModelMergeController merge(model);
    // A checked box merges with FullMergeOptions, an unchecked one with EdgesOnlyMergeOptions.
    // Without a merged route, the last selected identifier stays as it was.
    if (const auto merged = merge.consolidatedMergeRoute(route, fullMerge ? FullMergeOptions : EdgesOnlyMergeOptions))
        document.model->setLastSelectedRouteIdentifier(merged->identifier());
    // Closing may let the panel go: nothing of it is touched afterwards.
    close();
    const auto statistic = HVUsageStatistic::sharedInstance();
    statistic->addCountForCategory(RoutingServiceUsageCategory);
    statistic->addCountForCategory(fullMerge ? MergeRouteUsageCategory : MergePathUsageCategory);
}

// ---- Action toolbar ----

void MRRoutingServiceController::reloadActionToolbar(HVActionToolbar *toolbar)
{
    if (!toolbar)
        return;
    const auto addItem = [this, toolbar](const QString &identifier, const QString &toolTip, const QString &image,
                                         const QString &action) {
        addPanelToolbarItem(toolbar, identifier, toolTip, image, action);
    };
    addItem(QStringLiteral("removeLast"), QStringLiteral("removeLastToolTip"), QStringLiteral("actionToolsRemoveLast"),
            RemoveLastAction);
    toolbar->addItem(HVActionToolbarItem::toolbarItemSpace());
    addItem(QStringLiteral("returnToStart"), QStringLiteral("returnToStartToolTip"), QStringLiteral("actionToolsReturn"),
            ReturnToStartAction);
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    toolbar->addItem(new MRBackgroundMapActionToolbarItem(this));
}

bool MRRoutingServiceController::validateUserInterfaceItem(HVActionToolbarItem *item)
{
    if (!item)
        return false;
    // The two actions depend on different things. Removing needs a transit location, which exists
    // as soon as a pin is set; returning needs a start way point in the layout route, which comes
    // with the first answer. After the first pin only removing is possible.
    const QString &action = item->action();
    if (action == ReturnToStartAction) {
        const auto route = layoutRoute();
        const auto start = route ? route->startWayPoint() : nullptr;
        const auto last = route ? route->lastWayPoint() : nullptr;
        return start && !(last && last->isEqualToTrackPoint(start.get()));
    }
    if (action == RemoveLastAction)
        return !transitLocations().isEmpty();
    return false;
}

// ---- Map interaction ----

void MRRoutingServiceController::mapViewDidMouseDown(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch)
{
    if (!mapView || !HVAssertNotNil(touch))
        return;
    const GeoPoint location = touch->location();
    if (!HVAssert(HVIsValidGeoPoint(location)))
        return;
    // A click on one of the panel's own pins selects it and adds nothing, so a pin can be picked
    // up for dragging without leaving a new location under it. Markers that are not the panel's
    // count as empty map.
    if (const auto marker = mapView->markers().markerNearLocation(location); marker && isOwnMarker(marker)) {
        mapView->markers().selectMarker(marker, false);
        mapView->setNeedsDisplay();
        return;
    }
    appendTransitLocationWithPin(MRTrackPoint::trackPointWithGeoPosition(coordinateGeoPoint(location)));
}

void MRRoutingServiceController::mapViewDidMouseUp(MapView *, const std::shared_ptr<MapViewTouch> &)
{
}

void MRRoutingServiceController::mapViewWillDragFromLocation(MapView *mapView, const GeoPoint &location)
{
    if (!mapView)
        return;
    const auto marker = mapView->markers().markerNearLocation(location);
    // Only the panel's own pins stand for locations it can move.
    if (!trackPointForMarker(marker))
        return;
    setDraggedMarker(marker);
    mapView->markers().selectMarker(marker, false);
    marker->setDragging(true);
}

void MRRoutingServiceController::mapViewDuringDragFromLocation(MapView *mapView, const GeoPoint &, const GeoPoint &to)
{
    const auto marker = draggedMarker();
    if (!marker || !mapView)
        return;
    // Only the pin follows the mouse. The track point waits for the end of the drag, so one drag
    // leads to one route request and not to one per mouse move.
    marker->setLocation(to);
    mapView->setNeedsDisplay();
}

void MRRoutingServiceController::mapViewDidDragToLocation(MapView *mapView, const GeoPoint &location)
{
    const auto marker = draggedMarker();
    if (!marker)
        return;
    if (const auto point = trackPointForMarker(marker); point && HVIsValidGeoPoint(location)) {
        // The point takes the new position first and the pin then copies it from the point, so
        // both show the same place. Only after that is the change reported, because the new
        // request reads the point's coordinate.
        point->setGeoPosition(coordinateGeoPoint(location));
        marker->setLocation(point->geoPosition());
        didChangeTransitLocations();
    }
    // The drag ends here whether or not the location was valid, so no marker is left as the
    // dragged one for the next drag.
    marker->setDragging(false);
    setDraggedMarker(nullptr);
    if (mapView)
        mapView->setNeedsDisplay();
}

bool MRRoutingServiceController::mapViewCanEndInteractionMode(MapView *, unsigned long, unsigned long newMode)
{
    // Scrolling and zooming may interrupt the editor. Selection is allowed as well, because
    // mapViewDidStartInteractionMode takes the map back from it. Any other mode is refused with a
    // message, and the editor keeps the map.
    switch (newMode) {
    case MapView::MVSelectionMode:
    case MapView::MVScrollMode:
    case MapView::MVZoomMode:
    case MapView::MVDelegateMode:
        return true;
    default:
        if (const MRRouteDocumentInterfaces document = routeDocument())
            document.messages->showAssistanceMessage(MRDocumentMessaging::CannotCloseEditorMessageKey);
        return false;
    }
}

void MRRoutingServiceController::mapViewDidStartInteractionMode(MapView *mapView, unsigned long mode)
{
    // The selection tool hands the map back to the editor.
    if (mapView && mode == MapView::MVSelectionMode)
        mapView->modeState().setInteractionMode(MapView::MVDelegateMode, interactionDelegate());
}

void MRRoutingServiceController::mapViewDidEndInteractionMode(MapView *, unsigned long)
{
}

bool MRRoutingServiceController::deleteForMapView(MapView *)
{
    // Deleting on the map removes the last location, whichever pin is selected, just as the
    // toolbar's removeLast does. The result is true even when there was nothing to remove.
    undoableRemoveLastLayoutRouteLocation();
    return true;
}
