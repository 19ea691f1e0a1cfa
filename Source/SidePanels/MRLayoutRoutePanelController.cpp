/*
 * Lets the user draw a new route, change an existing one or replace a stretch of it by a detour,
 * driven by clicks and drags on the map. In the layout mode the map's element controller holds the
 * drawn route and syncLayoutRoute copies it into the panel's layout route. In the modify mode a
 * gesture computes a candidate on the side, which undoableSetLayoutRoute takes over. _mode decides
 * what a gesture does, and _stackedMode remembers the mode to return to after a drag or a detour
 * sequence. Editing has to be started before it can be committed or discarded; the model receives
 * the result on commit.
 */
#include "MRLayoutRoutePanelController.h"

#include "MRLayoutElementController.h"
#include "RouteSelectionController.h"

#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "MRDefaultSpeedValue.h"
#include "GeoViewPackage/MapMarker.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MRBackgroundMapActionToolbarItem.h"
#include "HVActionToolbar.h"
#include "HVActionToolbarItem.h"
#include "HVBezierPathSketch.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "HVUsageStatistic.h"
#include "LocalizedDistanceFormatter.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRRoute.h"
#include "MRRouteController.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"

#include "Platform/AppKit/WindowController.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace MRLayoutRoutePanelControllerFile {

bool isPresent(const QString &text)
{
    return !text.isNull() && !text.isEmpty();
}

QString describeRoute(const std::shared_ptr<MRRoute> &route)
{
    return route ? route->description() : QStringLiteral("(null)");
}

// The highlight colour of a detour: RGB 43, 43, 255 at 0.7.
QColor detourHiliteColor()
{
    QColor color(43, 43, 255);
    color.setAlphaF(0.7);
    return color;
}

} // namespace MRLayoutRoutePanelControllerFile

using namespace MRLayoutRoutePanelControllerFile;

MRLayoutRoutePanelController::MRLayoutRoutePanelController(HVWindowControllerDelegate *delegate)
    : MRAbstractRouteEditorPanelController(delegate)
{
    _stackedMode = NoStackedMode;
    registerAction(RemoveLastAction, [this](QObject *sender) { removeLast(sender); });
    registerAction(ReverseRouteDirectionAction, [this](QObject *sender) { reverseRouteDirection(sender); });
    registerAction(DetourRouteAction, [this](QObject *sender) { detourRoute(sender); });
    registerAction(AppendRouteAction, [this](QObject *sender) { appendRoute(sender); });
    registerAction(CalculateAction, [this](QObject *sender) { calculate(sender); });
    registerAction(FinishAction, [this](QObject *sender) { finish(sender); });
    registerAction(CancelAction, [this](QObject *sender) { cancel(sender); });
    // The mode's name is shown with the instructions and changes with them.
    connect(this, &MRAbstractRouteEditorPanelController::actionDescriptionChanged, this,
            &MRLayoutRoutePanelController::layoutRouteModeChanged);
}

MRLayoutRoutePanelController::~MRLayoutRoutePanelController()
{
    stopObservingLayoutElementController();
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature("scrollRouteEndToVisible"));
    // A panel that goes without closing leaves the map neither calling it nor drawing through it.
    if (_drivenMapView) {
        // The delegate is cleared only while it is still this panel: another editor may have taken
        // over the map in the meantime, and its delegate has to stay.
        if (_drivenMapView->modeState().interactionModeDelegate().get()
            == static_cast<MapViewInteractionDelegate *>(this))
            _drivenMapView->modeState().setInteractionModeDelegate(nullptr);
        _drivenMapView->markers().removeMarkersForDelegate(this);
    }
}

QString MRLayoutRoutePanelController::windowNibName() const
{
    return NibName;
}

// ---- Set by the opener ----

void MRLayoutRoutePanelController::setDocument(platform::Document *document)
{
    // The base expects a weak pointer, so the raw pointer is turned into one through the
    // document's own ownership. For a null document, or one that no shared_ptr owns, the weak
    // pointer stays empty.
    std::weak_ptr<platform::Document> weak;
    if (document)
        weak = std::static_pointer_cast<platform::Document>(document->weak_from_this().lock());
    platform::WindowController::setDocument(weak);
}

// Changes only what the panel does with a gesture. The map's interaction mode is left alone;
// driveMapView derives that from _mode and _stackedMode.
void MRLayoutRoutePanelController::setMode(unsigned long mode)
{
    if (_mode == mode)
        return;
    _mode = mode;
    emit layoutRouteModeChanged();
}

// The pointer is copied under the mutex, so the caller holds its own reference even when another
// thread sets a different route right afterwards.
std::shared_ptr<MRRoute> MRLayoutRoutePanelController::modifyRoute() const
{
    const std::lock_guard lock(_propertiesMutex);
    return _modifyRoute;
}

void MRLayoutRoutePanelController::setModifyRoute(const std::shared_ptr<MRRoute> &route)
{
    const std::lock_guard lock(_propertiesMutex);
    _modifyRoute = route;
}

// ---- Fields ----

void MRLayoutRoutePanelController::setTargetDistance(double distance)
{
    if (_targetDistance == distance)
        return;
    // The route's description shows the target: it counts as a change of the route.
    willChangeLayoutRoute();
    // The assignment has to stand between the two announcements, so that an observer can still
    // read the old state at the first and reads the new one at the second.
    _targetDistance = distance;
    emit targetDistanceChanged();
    didChangeLayoutRoute();
    updateTargetDistanceField();
}

QString MRLayoutRoutePanelController::targetName() const
{
    const std::lock_guard lock(_propertiesMutex);
    return _targetName;
}

// Qt compares a null and an empty string as equal, so nullness is compared separately: going from
// null to empty still counts as a change. The lock is given up before the signals go out, because
// a directly connected slot that reads targetName() takes the same mutex.
void MRLayoutRoutePanelController::setTargetName(const QString &name)
{
    {
        const std::lock_guard lock(_propertiesMutex);
        if (_targetName == name && _targetName.isNull() == name.isNull())
            return;
    }
    willChangeLayoutRoute();
    {
        const std::lock_guard lock(_propertiesMutex);
        _targetName = name;
    }
    emit targetNameChanged();
    didChangeLayoutRoute();
}

// A cleared distance field ends up here and means that there is no target, which is kept as 0. A
// nil value for another key is reported as a failed check.
void MRLayoutRoutePanelController::setNilValueForKey(const QString &key)
{
    if (key == QStringLiteral("targetDistance")) {
        setTargetDistance(0);
        return;
    }
    hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("[<%1> setNilValueForKey]: could not set nil as the value for the key %2.")
                                           .arg(QString::fromLatin1(metaObject()->className()), key));
}

// ---- The layout ----

void MRLayoutRoutePanelController::loadWindow()
{
    auto *root = new QWidget(this);
    root->setObjectName(QStringLiteral("layoutRouteView"));
    auto *layout = new QVBoxLayout(root);

    _modeLabel = new QLabel(root);
    _modeLabel->setObjectName(QStringLiteral("layoutRouteMode"));
    QFont titleFont = _modeLabel->font();
    titleFont.setBold(true);
    _modeLabel->setFont(titleFont);
    layout->addWidget(_modeLabel);

    _actionDescriptionLabel = new QLabel(root);
    _actionDescriptionLabel->setObjectName(QStringLiteral("actionDescription"));
    _actionDescriptionLabel->setWordWrap(true);
    _actionDescriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    _actionDescriptionLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(_actionDescriptionLabel);

    auto *distanceTitle = new QLabel(QStringLiteral("targetDistanceTitle"), root);
    distanceTitle->setObjectName(QStringLiteral("targetDistanceTitle"));
    layout->addWidget(distanceTitle);
    auto *distanceRow = new QHBoxLayout;
    _targetDistanceField = new QLineEdit(root);
    _targetDistanceField->setObjectName(QStringLiteral("targetDistance"));
    distanceRow->addWidget(_targetDistanceField, 1);
    auto *calculateButton = new QPushButton(QStringLiteral("calculate"), root);
    calculateButton->setObjectName(QStringLiteral("calculateButton"));
    _calculateButton = calculateButton;
    distanceRow->addWidget(calculateButton);
    layout->addLayout(distanceRow);

    auto *appendRouteButton = new QPushButton(QStringLiteral("appendRoute"), root);
    appendRouteButton->setObjectName(QStringLiteral("appendRouteButton"));
    _appendRouteButton = appendRouteButton;
    layout->addWidget(appendRouteButton, 0, Qt::AlignLeft);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    auto *cancelButton = new QPushButton(QStringLiteral("cancel"), root);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto *finishButton = new QPushButton(QStringLiteral("finish"), root);
    finishButton->setObjectName(QStringLiteral("finishButton"));
    finishButton->setDefault(true);
    _cancelButton = cancelButton;
    _finishButton = finishButton;
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(finishButton);
    layout->addLayout(buttons);

    setCentralWidget(root);
}

void MRLayoutRoutePanelController::setupViews()
{
    MRAbstractRouteEditorPanelController::setupViews();
    connect(_cancelButton, &QAbstractButton::clicked, this, [this] { cancel(nullptr); });
    connect(_finishButton, &QAbstractButton::clicked, this, [this] { finish(nullptr); });
    connect(_calculateButton, &QAbstractButton::clicked, this, [this] { calculate(nullptr); });
    connect(_appendRouteButton, &QAbstractButton::clicked, this, [this] { appendRoute(nullptr); });
    // editingFinished comes on Return and when the field loses the focus. An empty text clears the
    // target, and a text the formatter can read becomes the new distance in metres.
    connect(_targetDistanceField, &QLineEdit::editingFinished, this, [this] {
        const QString text = _targetDistanceField->text().trimmed();
        if (text.isEmpty()) {
            setNilValueForKey(QStringLiteral("targetDistance"));
            return;
        }
        QVariant value;
        QString problem;
        if (LocalizedDistanceFormatter::localizedDistanceFormatter()->getObjectValue(&value, text, &problem))
            setTargetDistance(value.toDouble());
        else
            updateTargetDistanceField(); // an unreadable text gives way to the distance kept
    });
    // Both labels hang on this one signal. A call of setMode alone therefore does not change the
    // label with the mode's name; it follows with the next updateActionDescription.
    connect(this, &MRAbstractRouteEditorPanelController::actionDescriptionChanged, this, [this] {
        if (_actionDescriptionLabel)
            _actionDescriptionLabel->setText(actionDescription());
        if (_modeLabel)
            _modeLabel->setText(layoutRouteMode());
    });
    // The opener may have set a distance before the field existed, when updateTargetDistanceField
    // had nothing to write to; it is shown now.
    updateTargetDistanceField();
}

// While the user is in the field its text is left alone, so that a change from elsewhere does not
// overwrite the input. A distance of 0 shows as an empty field, which is the counterpart of
// reading an empty text as 0.
void MRLayoutRoutePanelController::updateTargetDistanceField()
{
    if (!_targetDistanceField || _targetDistanceField->hasFocus())
        return;
    _targetDistanceField->setText(_targetDistance > 0 ? LocalizedDistanceFormatter::stringForDouble(_targetDistance)
                                                      : QString());
}

// ---- The map view ----

std::shared_ptr<MapViewInteractionDelegate> MRLayoutRoutePanelController::interactionDelegate()
{
    // The shared pointer is built over an empty owner: it points at the panel but holds no
    // reference, so the map does not keep the panel alive. In return the panel has to take itself
    // off the map before it goes, as discardEditing and the destructor do. Comparing get() with
    // the cast panel pointer tells whether the map still uses this delegate.
    return std::shared_ptr<MapViewInteractionDelegate>(std::shared_ptr<void>(),
                                                       static_cast<MapViewInteractionDelegate *>(this));
}

// Not owning either, like interactionDelegate. removeDetourHiliteMarker therefore clears the
// delegate on the marker, which can outlive its place on the map.
std::shared_ptr<MapMarkerDelegate> MRLayoutRoutePanelController::markerDelegate()
{
    return std::shared_ptr<MapMarkerDelegate>(std::shared_ptr<void>(), static_cast<MapMarkerDelegate *>(this));
}

// Looked up anew on each call instead of being kept, because the map can make a new element
// controller when it leaves its layout mode and comes back. Callers have to expect nullptr, which
// is also the answer without a map view.
std::shared_ptr<MRLayoutElementController> MRLayoutRoutePanelController::layoutElementController() const
{
    MapView *map = mapView();
    return map ? map->modeState().layoutElementController() : nullptr;
}

bool MRLayoutRoutePanelController::elementControllerHasLayoutSection() const
{
    const auto element = layoutElementController();
    return element && element->hasLayoutSection();
}

void MRLayoutRoutePanelController::driveMapView(MapView *map)
{
    if (!map)
        return;
    // Kept for the teardown: discardEditing and removeDetourHiliteMarker fall back on this map
    // when mapView() no longer answers one, and the destructor uses it alone.
    _drivenMapView = map;
    // Only a panel that lays out a new route ever stacks the layout mode (a drag, a detour
    // sequence): the map keeps its layout mode, and with it the element controller's route.
    if (_mode == LayoutRouteMode || _stackedMode == LayoutRouteMode) {
        // The mode is set before the attachment, since the element controller is looked up in the
        // map's mode state and belongs to the layout mode.
        map->modeState().setInteractionMode(MapView::MVLayoutRouteMode, interactionDelegate());
        attachLayoutElementController();
    } else {
        map->modeState().setInteractionMode(MapView::MVDelegateMode, interactionDelegate());
        map->modeState().setHilitesModelElements(true);
    }
}

void MRLayoutRoutePanelController::attachLayoutElementController()
{
    // The map is driven repeatedly during one edit. An element controller that is already observed
    // is left as it is, so its notifications are not received twice.
    const auto element = layoutElementController();
    if (!element || element == _observedElementController.lock())
        return;
    // This has to be read before stopObservingLayoutElementController clears both members;
    // afterwards a replacement would look like a first attachment. The observation number is asked
    // as well because the earlier element controller may be gone already: its weak pointer has
    // expired then, but the number is still not 0.
    const bool replacesEarlier = !_observedElementController.expired() || _didChangeObservation != 0;
    stopObservingLayoutElementController();
    element->setShouldCloseLayoutRoute(false);
    _observedElementController = element;
    // The observers capture a guarded pointer, which turns null when the panel is destroyed, so a
    // late notification does not reach a dead object.
    const QPointer<MRLayoutRoutePanelController> self(this);
    auto &center = platform::NotificationCenter::defaultCenter();
    _didCloseObservation = center.addObserver(this, MRLayoutElementController::DidCloseLayoutRouteNotification,
                                              static_cast<const void *>(element.get()),
                                              [self](const platform::Notification &notification) {
                                                  if (self)
                                                      self->controllerDidEndInteractiveLookupRoute(notification);
                                              });
    _didChangeObservation = center.addObserver(this, MRLayoutElementController::DidChangeLayoutRouteNotification,
                                               static_cast<const void *>(element.get()),
                                               [self](const platform::Notification &notification) {
                                                   if (self)
                                                       self->controllerDidChangeInteractiveLookupRoute(notification);
                                               });
    // The map left its layout mode on the way (a tool of its own) and made a new element
    // controller when it came back: the route laid out so far goes on from where it was.
    const auto route = layoutRoute();
    // A first attachment hands nothing over, and neither does a route without a start or an
    // element controller that already has a route. The element controller gets a copy, so that its
    // later changes reach the panel's route through syncLayoutRoute and not behind its back.
    if (replacesEarlier && route && route->startWayPoint() && !element->hasLayoutRoute())
        element->reopenLayoutRouteWith(MRRoute::routeWithRoute(route));
}

// An observation number of 0 stands for no observation. After the first call both are 0 and the
// weak pointer is empty, so discardEditing, dispose and the destructor can each call this in turn.
void MRLayoutRoutePanelController::stopObservingLayoutElementController()
{
    auto &center = platform::NotificationCenter::defaultCenter();
    if (_didCloseObservation)
        center.removeObserver(_didCloseObservation);
    if (_didChangeObservation)
        center.removeObserver(_didChangeObservation);
    _didCloseObservation = 0;
    _didChangeObservation = 0;
    _observedElementController.reset();
}

std::shared_ptr<MRRouteController> MRLayoutRoutePanelController::makeRouteController() const
{
    return MRRouteController::routeControllerWithModel(modelController());
}

// Answers nullptr while nothing is dragged and also for a pin whose track point is not a way
// point; the detour methods then offer no candidate.
std::shared_ptr<MRWayPoint> MRLayoutRoutePanelController::draggedWayPoint() const
{
    const auto &marker = draggedMarker();
    if (!marker)
        return nullptr;
    // A pin of the panel carries its typed point; another owner's marker stands for nothing the
    // panel can move.
    if (const auto point = trackPointForMarker(marker))
        return std::dynamic_pointer_cast<MRWayPoint>(point);
    return nullptr;
}

// The map's hit test works on screen points, so the geographic location is converted back before
// HitAccuracy is applied. Without a map view nothing is hit.
std::shared_ptr<MRWayPoint> MRLayoutRoutePanelController::wayPointAtLocation(const GeoPoint &location) const
{
    MapView *map = mapView();
    return map ? map->wayPointUnderScreenPoint(map->screenPointForGeoPoint(location), HitAccuracy) : nullptr;
}

std::shared_ptr<MRSection> MRLayoutRoutePanelController::sectionAtLocation(const GeoPoint &location) const
{
    MapView *map = mapView();
    return map ? map->sectionUnderScreenPoint(map->screenPointForGeoPoint(location), HitAccuracy) : nullptr;
}

void MRLayoutRoutePanelController::selectPinForTrackPoint(const MRTrackPoint *trackPoint)
{
    MapView *map = mapView();
    if (!map)
        return;
    if (const auto pin = mapPinForTrackPoint(trackPoint))
        map->markers().selectMarker(pin, false);
}

// The panel's address is part of the signature, so that cancelling the task of one panel leaves
// that of another alone. Scheduling and cancelling have to use the same task name, or the cancel
// misses its task.
QString MRLayoutRoutePanelController::taskSignature(const char *task) const
{
    return QString::asprintf("%p_MRLayoutRoute_%s", undoTarget(), task);
}

// The task can come due after the panel has been closed or destroyed. The guarded pointer covers
// the second case and isClosedOrCanceled the first; the teardown methods also cancel the task by
// its signature.
void MRLayoutRoutePanelController::scheduleScrollRouteEndToVisible(double delay)
{
    const QPointer<MRLayoutRoutePanelController> self(this);
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(taskSignature("scrollRouteEndToVisible"), delay, [self] {
        if (self && !self->isClosedOrCanceled())
            self->scrollRouteEndToVisible();
    });
}

void MRLayoutRoutePanelController::setStatusText(const QString &key, unsigned long state)
{
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.messages->setStatusText(localizedStringForKey(key), state);
}

// ---- Editing ----

void MRLayoutRoutePanelController::open(QObject *sender)
{
    // The opener has to set the mode, and for the modify mode also the route to change, before
    // this call: the base starts the editing, and startEditing reads both. Without a document the
    // panel does not open.
    if (!HVAssertNotNil(routeDocument().document))
        return;
    MRAbstractRouteEditorPanelController::open(sender);
}

void MRLayoutRoutePanelController::startEditing()
{
    // Arms discardEditing, which does nothing until this is set and resets it, so one edit is
    // discarded once.
    _editingStarted = true;
    MRAbstractRouteEditorPanelController::startEditing();
    const auto model = modelController();
    if (model)
        model->setSelectedRoute(nullptr);
    // The edit works on a route of its own, empty at first. In the modify mode it is filled from
    // the route to change, which itself keeps its course until commitEditing.
    setLayoutRoute(MRRoute::route());
    MapView *map = mapView();

    if (_mode == ModifyRouteMode) {
        const auto route = modifyRoute();
        if (!HVAssertNotNil(route))
            return;
        // isEditing depends on whether the layout route is empty, so filling the route changes its
        // answer; this is why it is announced again afterwards.
        emit isEditingChanged();
        willChangeLayoutRoute();
        layoutRoute()->setRoute(route);
        didChangeLayoutRoute();
        emit isEditingChanged();
        driveMapView(map);
        // The pins come from the layout route's start and last way point, so the route must have
        // been filled before.
        undoableResetLayoutRouteLocations();
        setTargetName(route->name());
        setTargetDistance(route->distance());
    } else if (_mode == LayoutRouteMode) {
        driveMapView(map);
        layoutRoute()->setSpeed(MRDefaultSpeedValue());
    }
    updateDependencies();
}

void MRLayoutRoutePanelController::discardEditing()
{
    // Closing discards once more: after a commit that would take the commit's undo step with it.
    if (!_editingStarted)
        return;
    _editingStarted = false;
    stopObservingLayoutElementController();
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature("scrollRouteEndToVisible"));
    // mapView() may no longer answer a map at this point, so the one driven last steps in;
    // otherwise it would keep this panel as its delegate.
    MapView *map = mapView();
    if (!map)
        map = _drivenMapView;
    // The map goes back to its selection mode only if this panel still drives it, so that the mode
    // set by another editor is not disturbed.
    if (map && map->modeState().interactionModeDelegate().get() == static_cast<MapViewInteractionDelegate *>(this))
        map->modeState().setInteractionMode(MapView::MVSelectionMode, nullptr);
    setDraggedMarker(nullptr);
    _detourSequence.reset();
    _detourHiliteSection.reset();
    setLayoutRoute(nullptr);
    MRAbstractRouteEditorPanelController::discardEditing();
    // The base took the panel's markers off the map, the highlight among them.
    removeDetourHiliteMarker();
    if (const auto model = modelController())
        model->setSectionsState(MRSectionInteractionStateIdle);
}

// Refuses as long as a location is placed or the layout route has a course. finish and cancel get
// past this because they discard the edit before they close.
bool MRLayoutRoutePanelController::canClose()
{
    return !isEditing();
}

bool MRLayoutRoutePanelController::commitEditing()
{
    HVUndoManager *undo = documentUndoManager();
    if (!MRAbstractRouteEditorPanelController::commitEditing())
        return false;
    const MRRouteDocumentInterfaces document = routeDocument();
    // This local pointer keeps the edited route alive and reachable: discardEditing further down
    // sets the panel's layout route to nullptr.
    const auto route = layoutRoute();
    // An empty route is refused with a message. The layout route is still in place at this point,
    // so the user can go on drawing.
    if (!route || route->isEmpty()) {
        if (document)
            document.messages->showAssistanceMessage(QStringLiteral("noSectionsForRoute"), true);
        return false;
    }
    if (!route->hasCoordinates()) {
        // A route without coordinates is not expected here, so its mode, description and points
        // are written to the trace before the check fails and the commit is refused.
        HVTrace(QStringLiteral("# --------------------------"));
        HVTrace(QString::asprintf("mode : %d", int(_mode)));
        HVTrace(route->description());
        for (const auto &point : route->arrangedTrackPoints()) {
            const GeoPoint position = point->geoPosition();
            HVTrace(QString::asprintf("{{%f, %f}, {%f, %f}, %f}", position.x, position.y, position.lon, position.lat,
                                      position.alt));
        }
        HVAssert(route->hasCoordinates());
        return false;
    }
    // A detour sequence in the middle of the edit does not change what the edit is.
    const unsigned long editingMode = _mode == DetourSequenceMode && _stackedMode != NoStackedMode ? _stackedMode : _mode;
    const auto model = modelController();
    const auto modified = modifyRoute();
    // Discarding has to come before the model is changed. It empties the undo stack, so the step
    // registered by the commit below survives, and undo takes back the whole edit instead of
    // single clicks.
    discardEditing();

    std::shared_ptr<MRRoute> committed = route;
    const auto statistic = HVUsageStatistic::sharedInstance();
    if (editingMode == ModifyRouteMode) {
        if (modified) {
            // The existing route object takes over the new content instead of being replaced, so
            // whatever refers to it goes on referring to the right route.
            modified->undoableSetRoute(route, undo);
            if (model)
                model->setSelectedRoute(modified);
        }
        statistic->addCountForCategory(ModifyRouteUsageCategory);
    } else if (model) {
        if (!model->containsRoute(route.get()))
            model->undoableAddRoute(route);
        // The merge may answer a different route than the one just added. From here on that one
        // stands for the result: it gets the name, the date and the selection.
        MRModelMergeController merge(model);
        if (const auto merged = merge.consolidatedMergeRoute(route, CommitMergeOptions))
            committed = merged;
        // A name the route already has wins, then the target name, then the default name given by
        // the document. A merged route called "Ridge" thus keeps its name even if a target name is
        // set, while an unnamed one takes the target name.
        if (!(committed->hasName() && isPresent(committed->name()))) {
            const QString name = targetName();
            if (isPresent(name))
                committed->setName(name);
            else if (document)
                document.model->setDefaultNamesForRoutes({committed});
        }
        model->setSelectedRoute(committed);
        statistic->addCountForCategory(LayoutRouteUsageCategory);
        committed->setDate(platform::Date::now());
    }
    // For a modified route this is the identifier of the working copy, not read from the modified
    // route itself. It stays the same through the edit because undoableSetLayoutRoute puts it back
    // after each replacement.
    if (document)
        document.model->setLastSelectedRouteIdentifier(committed->identifier());
    return true;
}

void MRLayoutRoutePanelController::close()
{
    // Checked in debug mode only: the edit has been committed or discarded by now and no
    // background operation is pending.
    if (platform::debugEnabled()) {
        HVAssert(!isEditing());
        HVAssert(!isBusy());
    }
    MRAbstractRouteEditorPanelController::close();
}

void MRLayoutRoutePanelController::dispose()
{
    if (_disposingState == HVDisposingStateDisposed)
        return;
    stopObservingLayoutElementController();
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(taskSignature("scrollRouteEndToVisible"));
    removeDetourHiliteMarker();
    // The member is emptied before the pane closes. The pane calls removeEditorController from
    // inside its close, which then no longer finds it as the current pane and has nothing to
    // release. The local pointer keeps the pane alive until close has returned.
    if (const auto pane = std::exchange(_selectRouteController, nullptr); pane && !pane->isClosed())
        pane->close();
    MRAbstractRouteEditorPanelController::dispose();
}

void MRLayoutRoutePanelController::finish(QObject *)
{
    // A refused commit leaves the panel open, with the layout route as it was.
    if (commitEditing())
        close();
}

void MRLayoutRoutePanelController::cancel(QObject *sender)
{
    // A detour sequence counts as the mode it was started from. Cancelling one that began in the
    // modify mode therefore selects the unchanged route again, whose selection startEditing had
    // taken away.
    const unsigned long editingMode = _mode == DetourSequenceMode && _stackedMode != NoStackedMode ? _stackedMode : _mode;
    discardEditing();
    if (editingMode == ModifyRouteMode) {
        if (const auto model = modelController())
            model->setSelectedRoute(modifyRoute());
    }
    MRAbstractRouteEditorPanelController::cancel(sender);
}

// ---- Texts ----

QString MRLayoutRoutePanelController::layoutRouteMode()
{
    // Each mode other than the layout mode is shown as modifying, a detour sequence included, even
    // one that was started while a new route was being laid out.
    return localizedStringForKey(_mode == LayoutRouteMode ? QStringLiteral("layoutRoute") : QStringLiteral("modifyRoute"));
}

QString MRLayoutRoutePanelController::actionDescription()
{
    QString descriptionKey;
    QString hintKey;
    switch (_mode) {
    case LayoutRouteMode: {
        descriptionKey = QStringLiteral("localLayoutRouteDescription");
        const auto route = layoutRoute();
        // The number of way points picks the hint: 0 asks for the start, 1 for the next location,
        // and from 2 on it depends on whether a section is being drawn at the moment. A missing
        // route counts as 0.
        const qsizetype arranged = route ? route->arrangedWayPoints().size() : 0;
        if (arranged == 0)
            hintKey = QStringLiteral("localPlaceStartLocation");
        else if (arranged == 1)
            hintKey = QStringLiteral("localClickOnNextLocation");
        else if (elementControllerHasLayoutSection())
            hintKey = QStringLiteral("localAddSection");
        else
            hintKey = QStringLiteral("localModifyCourseHints");
        break;
    }
    case ModifyRouteMode: {
        descriptionKey = QStringLiteral("localModifyRouteDescription");
        MapView *map = mapView();
        // The hint to drag needs both a placed location and a selected marker. Since the selection
        // has a part in it, the methods that select a pin call updateActionDescription afterwards.
        hintKey = !transitLocations().isEmpty() && map && map->markers().selectedMarker() ? QStringLiteral("localDragRelocationPin")
                                                                                  : QStringLiteral("localPlaceRelocationPin");
        break;
    }
    case DetourSequenceMode:
        descriptionKey = QStringLiteral("localModifyRouteDescription");
        hintKey = _detourActionDescription;
        break;
    default:
        break;
    }
    // An empty key gives an empty text and is not looked up. This happens for an unknown mode,
    // which has neither a description nor a hint.
    const auto text = [this](const QString &key) { return key.isEmpty() ? QString(QStringLiteral("")) : localizedStringForKey(key); };
    // The three texts are filled in by one arg call with three arguments, so a place marker such
    // as %2 that occurs inside a translated text is not replaced in turn. The two characters after
    // them are the information sign and the selector for its emoji form.
    return QStringLiteral("%1\n\n%2\n\n%3").arg(text(descriptionKey), text(hintKey), text(QStringLiteral("helpHint")))
           + QStringLiteral("\n\n") + QChar(0x2139) + QChar(0xFE0F) + QLatin1Char(' ')
           + localizedStringForKey(QStringLiteral("moravelMiniHint"));
}

// ---- Route helpers ----

void MRLayoutRoutePanelController::syncLayoutRoute()
{
    // Only in the layout mode is the element controller the source of the route. While a pin is
    // dragged the panel is in the modify mode, and this check keeps the drawn route from
    // overwriting the one the drag works on.
    if (_mode != LayoutRouteMode)
        return;
    const auto element = layoutElementController();
    const auto drawn = element ? element->layoutRouteWithLayoutSection() : nullptr;
    const auto route = layoutRoute();
    if (!drawn || !route)
        return;
    const auto sequence = drawn->asSequence();
    route->setPrimitiveSections({});
    route->performChangeCourse([&] {
        willChangeLayoutRoute();
        // If the drawn route yields no sequence, the start way point goes as well. With the
        // sections already emptied above, the layout route then has no course left.
        if (sequence)
            route->setSequence(sequence);
        else
            route->setPrimitiveStartWayPoint(nullptr);
        didChangeLayoutRoute();
    });
}

void MRLayoutRoutePanelController::undoableSetLayoutRoute(const std::shared_ptr<MRRoute> &route)
{
    // The layout route and the new route both need a start way point. The first placing of a route
    // therefore cannot go through here; it comes from syncLayoutRoute or startEditing.
    const auto current = layoutRoute();
    if (!HVAssertNotNil(current) || !HVAssertNotNil(current->startWayPoint()) || !HVAssertNotNil(route)
        || !HVAssertNotNil(route->startWayPoint()))
        return;
    if (_mode == LayoutRouteMode) {
        // Both routes stay equal, so that the element controller goes on from the new one.
        const auto element = layoutElementController();
        // The element controller's finder receives a copy, so the two sides never edit the same
        // object. If it has no layout route yet there is nothing to replace.
        if (const auto finder = element ? element->routeController() : nullptr; finder && finder->layoutRoute())
            finder->undoableReplaceLayoutRouteWithRoute(MRRoute::routeWithRoute(route));
    }
    if (HVUndoManager *undo = documentUndoManager()) {
        // The undo step needs a copy of the content, because the current route is changed in place
        // below and its pointer would lead to the new course. On undo this method runs again with
        // that copy and so registers the step for redo. After the edit is discarded the panel has
        // no layout route and a step that is still held does nothing.
        const auto previous = MRRoute::routeWithRoute(current);
        const QPointer<MRLayoutRoutePanelController> self(this);
        undo->prepareWithInvocationTarget(undoTarget(), "undoableSetLayoutRoute:", QVariant()).record([self, previous] {
            if (self && self->layoutRoute())
                self->undoableSetLayoutRoute(previous);
        });
    }
    // The route finder's answers are new routes without a name: the working copy goes on standing
    // for the route it was made for (its name in the status line, its identifier on commit).
    const QString identifier = current->identifier();
    const QString name = current->hasName() ? current->name() : QString();
    willChangeLayoutRoute();
    // The object stays the same and only its content changes, so the document's preview and others
    // that hold the layout route need no new pointer. setRoute may bring the other route's
    // identity along, hence the two lines that restore identifier and name.
    current->setRoute(route);
    current->setIdentifier(identifier);
    current->setName(name);
    didChangeLayoutRoute();
    updateDependencies();
}

std::shared_ptr<MapMarker> MRLayoutRoutePanelController::addRoutingMarkerAtLocation(const GeoPoint &location)
{
    const auto route = layoutRoute();
    if (_mode == LayoutRouteMode) {
        // In the layout mode the clicked location is not used: the pin belongs at the route's last
        // way point, so the caller has to sync the layout route first. If that point already has a
        // pin, no second one is made.
        const auto last = route ? route->lastWayPoint() : nullptr;
        if (!last || mapPinForTrackPoint(last.get()))
            return nullptr;
        const auto pin = makeMapPinForTrackPoint(last);
        undoableAppendLayoutRouteLocation(pin);
        return pin;
    }
    // In the modify mode only a way point of the layout route can get a pin, and it takes the
    // place of the last location. With pins at the start S and the end E, a click on M in between
    // leaves S and M. A click beside the route answers nullptr and changes nothing.
    const auto wayPoint = wayPointAtLocation(location);
    if (!wayPoint || !route || !route->containsWayPoint(wayPoint.get()))
        return nullptr;
    undoableRemoveLastLayoutRouteLocation();
    const auto pin = makeMapPinForTrackPoint(wayPoint);
    undoableAppendLayoutRouteLocation(pin);
    return pin;
}

void MRLayoutRoutePanelController::scrollRouteEndToVisible()
{
    MapView *map = mapView();
    const auto route = layoutRoute();
    if (!map || !route)
        return;
    if (const auto end = route->endWayPoint())
        map->scrollTrackPointToVisible(end.get());
}

void MRLayoutRoutePanelController::updateForRemoveLastTransitLocation()
{
    syncLayoutRoute();
    if (_mode == LayoutRouteMode) {
        // While a section is being drawn, the step back concerned that section, so the pins stay.
        // Otherwise the last pin goes, and the pins are set anew at the start and the last way
        // point of the shortened route.
        if (!elementControllerHasLayoutSection()) {
            undoableRemoveLastLayoutRouteLocation();
            undoableResetLayoutRouteLocations();
        }
    } else if (_mode == ModifyRouteMode) {
        const auto route = layoutRoute();
        if (!HVAssertNotNil(route))
            return;
        if (!route->startWayPoint())
            return;
        // The last section is taken off a copy, so that undoableSetLayoutRoute can still record
        // the longer course. The pins are read from the copy: S-A-B becomes S-A, with pins at S
        // and A.
        const auto copy = MRRoute::routeWithRoute(route);
        copy->removeLastSection();
        undoableRemoveAllLayoutRouteLocations();
        undoableSetLayoutRouteLocations({copy->startWayPoint(), copy->lastWayPoint()});
        undoableSetLayoutRoute(copy);
    }
    updateDependencies();
    scheduleScrollRouteEndToVisible(0.0);
}

// The opposite direction of syncLayoutRoute: the panel's route goes to the element controller. It
// is needed whenever the panel itself changed the route in the layout mode, because the next sync
// would otherwise put the old drawn course back. Outside the layout mode it does nothing.
void MRLayoutRoutePanelController::followLayoutRouteInElementController()
{
    if (_mode != LayoutRouteMode)
        return;
    const auto element = layoutElementController();
    const auto finder = element ? element->routeController() : nullptr;
    const auto route = layoutRoute();
    if (finder && finder->layoutRoute() && route && route->startWayPoint())
        finder->undoableReplaceLayoutRouteWithRoute(MRRoute::routeWithRoute(route));
}

// ---- Actions ----

void MRLayoutRoutePanelController::removeLast(QObject *)
{
    // The element controller steps back first, since updateForRemoveLastTransitLocation begins by
    // copying its route into the panel.
    if (const auto element = layoutElementController())
        element->removeLast();
    updateForRemoveLastTransitLocation();
}

void MRLayoutRoutePanelController::reverseRouteDirection(QObject *)
{
    const auto route = layoutRoute();
    const auto sequence = route ? route->asSequence() : nullptr;
    const auto reversed = sequence ? sequence->sequenceWithReverse() : nullptr;
    // Without a route, a sequence or a reversed sequence nothing has been announced yet and the
    // route stays as it is.
    if (!reversed)
        return;
    const auto model = modelController();
    willChangeLayoutRoute();
    route->undoableSetSequence(reversed, model ? model->undoManager() : nullptr);
    didChangeLayoutRoute();
    updateDependencies();
}

void MRLayoutRoutePanelController::detourRoute(QObject *)
{
    startDetourSequence();
}

void MRLayoutRoutePanelController::appendRoute(QObject *)
{
    // Only one selection pane can be open at a time; the member is both the reference that keeps
    // it alive and the sign that it is open.
    if (_selectRouteController)
        return;
    auto pane = MRPanelEditorController::paneControllerWithDelegate<RouteSelectionController>(this);
    const auto model = modelController();
    pane->setContentRoutes(model ? model->routes() : QList<std::shared_ptr<MRRoute>>());
    std::weak_ptr<platform::Document> document;
    if (const MRRouteDocumentInterfaces routeDocument = this->routeDocument())
        document = std::static_pointer_cast<platform::Document>(routeDocument.document->weak_from_this().lock());
    pane->setDocument(document);
    // Set before the pane opens, so that the toolbar validation and the pane's callbacks already
    // recognise it. The toolbar is reloaded afterwards because its items are disabled while the
    // pane is up.
    _selectRouteController = pane;
    pane->open(nullptr);
    if (HVActionToolbar *toolbar = toolbarView()) {
        toolbar->reloadData();
        toolbar->validateToolbarItems();
    }
}

// ---- The route selection pane ----

void MRLayoutRoutePanelController::showEditorPane(QWidget *view)
{
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.window->pushEditorPane(view);
}

void MRLayoutRoutePanelController::removeEditorController(MRPanelEditorController *controller)
{
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.window->pushEditorPane(nullptr);
    if (_selectRouteController && controller == _selectRouteController.get()) {
        // The pane tells this from inside its own close: it is let go once that has returned.
        auto pane = std::exchange(_selectRouteController, nullptr);
        // The lambda holds the last of the panel's references until the event loop comes round.
        // The timer is bound to the application and not to the panel, so the pane is also let go
        // properly when the panel is destroyed first.
        QTimer::singleShot(0, qApp, [pane] {});
    }
    if (HVActionToolbar *toolbar = toolbarView()) {
        toolbar->reloadData();
        toolbar->validateToolbarItems();
    }
}

void MRLayoutRoutePanelController::commitEditorController(MRPanelEditorController *controller,
                                                          const platform::ObjectPtr &context)
{
    if (!HVAssert(controller && controller == _selectRouteController.get()))
        return;
    const auto route = std::dynamic_pointer_cast<MRRoute>(context);
    if (!HVAssert(!context || route))
        return;
    HVTrace(QStringLiteral("chosen route %1").arg(describeRoute(route)));
}

// ---- Action toolbar ----

void MRLayoutRoutePanelController::reloadActionToolbar(HVActionToolbar *toolbar)
{
    if (!toolbar)
        return;
    const auto addItem = [this, toolbar](const QString &identifier, const QString &toolTip, const QString &image,
                                         const QString &action) {
        addPanelToolbarItem(toolbar, identifier, toolTip, image, action);
    };
    addItem(QStringLiteral("removeLast"), QStringLiteral("removeLastToolTip"), QStringLiteral("actionToolsRemoveLast"),
            RemoveLastAction);
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    addItem(QStringLiteral("reverseRouteDirection"), QStringLiteral("reverseRouteDirectionToolTip"),
            QStringLiteral("actionToolsReverse"), ReverseRouteDirectionAction);
    addItem(QStringLiteral("detourRoute"), QStringLiteral("detourRouteToolTip"), QStringLiteral("actionToolsDetour"),
            DetourRouteAction);
    toolbar->addItem(HVActionToolbarItem::toolbarItemFlexible());
    toolbar->addItem(new MRBackgroundMapActionToolbarItem(this));
}

bool MRLayoutRoutePanelController::validateUserInterfaceItem(HVActionToolbarItem *item)
{
    // While the route selection pane is open no item can be used, because it would change the
    // route beneath the pane. Otherwise reversing needs the modify mode, and a detour cannot be
    // started inside another one. An action not named here is disabled.
    if (!item || _selectRouteController)
        return false;
    const QString &action = item->action();
    if (action == ReverseRouteDirectionAction)
        return layoutRoute() && _mode == ModifyRouteMode;
    if (action == DetourRouteAction)
        return layoutRoute() && _mode != DetourSequenceMode;
    if (action == RemoveLastAction || action == AppendRouteAction)
        return true;
    return false;
}

// ---- Map interaction ----

void MRLayoutRoutePanelController::selectMarkerForMouseDown(MapView *map, const GeoPoint &location)
{
    // A marker of another owner near the click counts as none, and a pin of the panel is tried
    // instead. If none can be placed, the selection is set with nullptr. The instruction text is
    // renewed last because it depends on the selected marker.
    auto marker = map->markers().markerNearLocation(location);
    if (!isOwnMarker(marker))
        marker = addRoutingMarkerAtLocation(location);
    map->markers().selectMarker(marker, false);
    updateActionDescription();
}

void MRLayoutRoutePanelController::mapViewDidMouseDown(MapView *mapView, const std::shared_ptr<MapViewTouch> &touch)
{
    if (!HVAssertNotNil(mapView) || !HVAssertNotNil(touch))
        return;
    const GeoPoint location = touch->location();
    if (!HVAssert(HVIsValidGeoPoint(location)))
        return;
    switch (_mode) {
    case LayoutRouteMode:
        // The click belongs to the section that is still being drawn; a pin is placed only at a
        // way point the route has already reached.
        if (elementControllerHasLayoutSection())
            return;
        // The order matters: the layout route has to catch up with the drawn one before
        // addRoutingMarkerAtLocation puts the pin at its last way point.
        syncLayoutRoute();
        updateDependencies();
        selectMarkerForMouseDown(mapView, location);
        break;
    case ModifyRouteMode:
        selectMarkerForMouseDown(mapView, location);
        break;
    default:
        break;
    }
}

void MRLayoutRoutePanelController::mapViewDidMouseUp(MapView *, const std::shared_ptr<MapViewTouch> &touch)
{
    if (!touch)
        return;
    const GeoPoint location = touch->location();
    switch (_mode) {
    case LayoutRouteMode:
        scheduleScrollRouteEndToVisible(ScrollRouteEndDelay);
        break;
    case ModifyRouteMode:
        extendRouteToLocation(location);
        break;
    case DetourSequenceMode:
        // The way point is tried first, because a click on one usually hits a section that ends
        // there too. In this mode the press does nothing, and the sequence grows when the button
        // is released.
        if (const auto wayPoint = wayPointAtLocation(location))
            appendWayPointToDetourSequence(wayPoint);
        else if (const auto section = sectionAtLocation(location))
            appendSectionToDetourSequence(section);
        break;
    default:
        break;
    }
}

void MRLayoutRoutePanelController::extendRouteToLocation(const GeoPoint &location)
{
    const auto wayPoint = wayPointAtLocation(location);
    const auto section = sectionAtLocation(location);
    if (!wayPoint && !section)
        return;
    const auto route = layoutRoute();
    if (!route || !route->startWayPoint())
        return;
    // The finder changes a copy. If it cannot extend the route to the click, the layout route, the
    // pins and the undo stack are as they were.
    const auto copy = MRRoute::routeWithRoute(route);
    const auto finder = makeRouteController();
    finder->setLayoutRoute(copy);
    const bool extended = wayPoint ? finder->performLayoutRouteOperationToWayPoint(wayPoint)
                                   : finder->performLayoutRouteOperationToSection(section);
    if (!extended)
        return;
    // The earlier pins give way to two, at the start and the last way point of the extended route,
    // so the end that the next click extends is marked.
    undoableRemoveAllLayoutRouteLocations();
    undoableSetLayoutRouteLocations({copy->startWayPoint(), copy->lastWayPoint()});
    undoableSetLayoutRoute(copy);
    scheduleScrollRouteEndToVisible(ScrollRouteEndDelay);
}

void MRLayoutRoutePanelController::mapViewWillDragFromLocation(MapView *mapView, const GeoPoint &location)
{
    if (!mapView || _mode == DetourSequenceMode || mapView->modeState().isInScrollInteractionMode())
        return;
    if (_mode == LayoutRouteMode) {
        if (elementControllerHasLayoutSection())
            return;
        // A drag borrows the modify mode, and the stacked mode says what to return to on the drop.
        // The map keeps its own layout mode meanwhile, and with it the element controller, because
        // driveMapView looks at the stacked mode as well.
        _stackedMode = LayoutRouteMode;
        setMode(ModifyRouteMode);
    }
    auto marker = mapView->markers().markerNearLocation(location);
    if (!marker)
        marker = addRoutingMarkerAtLocation(location);
    // There is nothing to drag at this place. The borrowed mode stays until
    // mapViewDidDragToLocation gives it back.
    if (!marker) {
        updateActionDescription();
        return;
    }
    setDraggedMarker(marker);
    mapView->markers().selectMarker(marker, false);
    marker->setDragging(true);
    // The starting place is remembered because the drag only moves the picture of the pin. On the
    // drop the pin returns there, and a changed route gets pins of its own.
    marker->setLastLocation(marker->location());
    updateActionDescription();
}

std::shared_ptr<MRRoute> MRLayoutRoutePanelController::detourLayoutRouteOverSection(const std::shared_ptr<MRSection> &section)
{
    const auto route = layoutRoute();
    const auto dragged = draggedWayPoint();
    // A section the route already contains offers no detour, and a drag that did not start at one
    // of the panel's way point pins offers none either.
    if (!section || !route || route->isEmpty() || !dragged || route->containsSection(section.get()))
        return nullptr;
    // A route can pass the same way point more than once; the detour is looked up for its first
    // occurrence.
    const std::size_t index = route->indexOfWayPoint(dragged.get(), MRRoute::NSPositionBeginning);
    if (index == NSNotFound)
        return nullptr;
    return makeRouteController()->findDetourRoute(route, section, index);
}

void MRLayoutRoutePanelController::mapViewDuringDragFromLocation(MapView *mapView, const GeoPoint &, const GeoPoint &to)
{
    if (!mapView || _mode == DetourSequenceMode || mapView->modeState().isInScrollInteractionMode())
        return;
    const auto marker = draggedMarker();
    if (!marker)
        return;
    marker->setLocation(to);
    const auto wayPoint = wayPointAtLocation(to);
    // A section is looked for only when no way point lies under the pointer, so near a junction
    // the way point decides.
    const auto section = wayPoint ? nullptr : sectionAtLocation(to);
    std::shared_ptr<MRRoute> candidate;
    if (wayPoint)
        candidate = detourLayoutRouteOverWayPoint(wayPoint);
    else if (section)
        candidate = detourLayoutRouteOverSection(section);
    // The drag shows its result without touching the layout route: the candidate becomes the
    // preview and its course the highlight. If the pointer leaves the network, the layout route is
    // the preview again and the highlight ends. Nothing is registered for undo before the drop.
    const MRRouteDocumentInterfaces document = routeDocument();
    if (candidate) {
        if (document)
            document.map->setPreviewRoute(candidate, false);
        setDetourSequence(candidate->asSequence());
    } else {
        if (document)
            document.map->setPreviewRoute(layoutRoute(), false);
        setDetourSequence(nullptr);
    }
    mapView->setNeedsDisplay();
    updateActionDescription();
}

void MRLayoutRoutePanelController::mapViewDidDragToLocation(MapView *mapView, const GeoPoint &location)
{
    if (_mode == DetourSequenceMode)
        return;
    // The candidate is computed again for the place of the drop, since the drag left nothing
    // behind but a preview. The way point is tried first, then the section.
    const auto wayPoint = wayPointAtLocation(location);
    const auto section = sectionAtLocation(location);
    bool rerouted = false;
    if (const auto candidate = wayPoint ? detourLayoutRouteOverWayPoint(wayPoint) : nullptr) {
        undoableRemoveAllLayoutRouteLocations();
        undoableSetLayoutRoute(candidate);
        // Pins mark the start, the way point dropped on and the end. The middle one is selected,
        // so the user sees which point now leads the route.
        undoableSetLayoutRouteLocations({candidate->startWayPoint(), wayPoint, candidate->lastWayPoint()});
        selectPinForTrackPoint(wayPoint.get());
        rerouted = true;
    } else if (const auto overSection = section ? detourLayoutRouteOverSection(section) : nullptr) {
        const auto &candidate = overSection;
        rerouted = true;
        undoableRemoveAllLayoutRouteLocations();
        undoableSetLayoutRouteLocations({candidate->startWayPoint(), section->startWayPoint(), section->endWayPoint(),
                                         candidate->lastWayPoint()});
        undoableSetLayoutRoute(candidate);
        const auto &start = section->startWayPoint();
        const auto &end = section->endWayPoint();
        // The pin at the nearer end of the section is selected. Dropped 30 m from its start and 80
        // m from its end, that is the start; at equal distances it is the end.
        const bool startIsNearer = start && end && start->distanceToGeoPoint(location) < end->distanceToGeoPoint(location);
        selectPinForTrackPoint(startIsNearer ? start.get() : end.get());
    }
    if (_stackedMode != NoStackedMode && _stackedMode != _mode) {
        // undoableSetLayoutRoute ran in the borrowed modify mode and so left out the element
        // controller. The mode is restored before followLayoutRouteInElementController is called,
        // which does nothing outside the layout mode.
        setMode(_stackedMode);
        // The element controller goes on from the new route; undoably, so that undoing the drop
        // takes both back.
        if (rerouted)
            followLayoutRouteInElementController();
    }
    if (const auto marker = draggedMarker()) {
        marker->setLocation(marker->lastLocation());
        marker->setDragging(false);
        setDraggedMarker(nullptr);
    }
    updateDependencies();
    // The highlight belongs to the drag alone and ends with it, whether or not the route was
    // changed.
    setDetourSequence(nullptr);
    if (mapView)
        mapView->setNeedsDisplay();
}

// The edit can go on in the modes listed here, so the map may change to them. A change to another
// mode is refused, with a message that the editor cannot be closed.
bool MRLayoutRoutePanelController::mapViewCanEndInteractionMode(MapView *, unsigned long, unsigned long newMode)
{
    switch (newMode) {
    case MapView::MVSelectionMode:
    case MapView::MVScrollMode:
    case MapView::MVZoomMode:
    case MapView::MVLayoutRouteMode:
    case MapView::MVDelegateMode:
        return true;
    default:
        if (const MRRouteDocumentInterfaces document = routeDocument())
            document.messages->showAssistanceMessage(MRDocumentMessaging::CannotCloseEditorMessageKey, true);
        return false;
    }
}

// driveMapView sets the layout route mode or the delegate mode. Neither is the selection mode, so
// the change it causes does not make this method drive the map once more.
void MRLayoutRoutePanelController::mapViewDidStartInteractionMode(MapView *mapView, unsigned long mode)
{
    // The selection tool hands the map back to the editor.
    if (mapView && mode == MapView::MVSelectionMode)
        driveMapView(mapView);
}

void MRLayoutRoutePanelController::mapViewDidEndInteractionMode(MapView *, unsigned long)
{
}

bool MRLayoutRoutePanelController::deleteForMapView(MapView *)
{
    updateForRemoveLastTransitLocation();
    return true;
}

// ---- The layout element controller's notifications ----

void MRLayoutRoutePanelController::controllerDidEndInteractiveLookupRoute(const platform::Notification &)
{
    updateActionDescription();
}

void MRLayoutRoutePanelController::controllerDidChangeInteractiveLookupRoute(const platform::Notification &)
{
    // The panel's route has to follow before the refresh, since updateDependencies displays the
    // layout route and not the drawn one.
    syncLayoutRoute();
    updateDependencies();
}

// ---- Target distance ----

void MRLayoutRoutePanelController::calculate(QObject *)
{
    // Moving the focus to the map comes first for a reason: the distance field loses it and
    // reports the end of editing, so a distance just typed is stored before it is read below.
    makeMapViewFirstResponder();
    const MRRouteDocumentInterfaces document = routeDocument();
    // Exactly 0 is the stored form of a missing target, so it can be compared without a tolerance.
    if (_targetDistance == 0) {
        if (document)
            document.messages->showAssistanceMessage(QStringLiteral("lookupRouteForTargetDistance"), true);
        return;
    }
    const auto route = layoutRoute();
    if (!route || route->isEmpty()) {
        showAlertWithMessage(QStringLiteral("cannotCalculateFromEmptyRoute"));
        return;
    }
    if (document)
        document.progress->showProgressIndication(true, QStringLiteral("lookupRouteProcess"));
    // The search runs to its end within this call, so the progress display can be taken down right
    // after it, whatever the search found.
    detourLayoutRouteForDistance(_targetDistance);
    if (document)
        document.progress->showProgressIndication(false, QString());
    HVUsageStatistic::sharedInstance()->addCountForCategory(CalculateUsageCategory);
}

void MRLayoutRoutePanelController::detourLayoutRouteForDistance(double distance)
{
    const auto route = layoutRoute();
    if (!route)
        return;
    // The search for the distance changes a copy. If it fails, the user gets a message and the
    // layout route and the undo stack are untouched.
    const auto copy = MRRoute::routeWithRoute(route);
    if (makeRouteController()->relaxRoute(copy, distance)) {
        undoableSetLayoutRoute(copy);
    } else if (const MRRouteDocumentInterfaces document = routeDocument()) {
        document.messages->showAssistanceMessage(QStringLiteral("needsTrackNetwork"), true);
    }
}

// ---- Detours ----

std::shared_ptr<MRRoute> MRLayoutRoutePanelController::detourLayoutRouteOverWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    const auto route = layoutRoute();
    const auto dragged = draggedWayPoint();
    if (!wayPoint || elementControllerHasLayoutSection() || !route || route->isEmpty() || wayPoint == dragged)
        return nullptr;
    HVTrace(route->description());
    if (!dragged)
        return nullptr;
    // The first and the last occurrence differ when the route passes the dragged point more than
    // once. On a round trip the point is start and end alike, and the check for the start below
    // wins.
    const std::size_t first = route->indexOfWayPoint(dragged.get(), MRRoute::NSPositionBeginning);
    const std::size_t last = route->indexOfWayPoint(dragged.get(), MRRoute::NSPositionEnd);
    if (first == NSNotFound)
        return nullptr;
    const auto finder = makeRouteController();
    const bool onRoute = route->containsWayPoint(wayPoint.get());
    // Take the route S-A-B-C. Dragging S to B, or C to A, moves an end along the route and
    // truncates it at that end. Dragging A to C targets a point already on the route, so a route
    // around A is looked for. Dragging A to a point off the route asks for a detour over that
    // point at index 1.
    if (first == 0 && onRoute)
        return finder->truncatedRoute(route, MRRoute::NSPositionBeginning, wayPoint);
    if (last == route->indexOfLastWayPoint() && onRoute)
        return finder->truncatedRoute(route, MRRoute::NSPositionEnd, wayPoint);
    if (onRoute)
        return finder->findDetourRoute(route, dragged);
    return finder->findDetourRouteFor(route, first, wayPoint);
}

void MRLayoutRoutePanelController::startDetourSequence()
{
    if (const auto model = modelController())
        model->setSelectedWayPoint(nullptr);
    // Remembered so that closeDetourSequence can go back. The toolbar offers no detour inside a
    // detour, so the detour mode itself is not stacked that way.
    _stackedMode = _mode;
    setMode(DetourSequenceMode);
    // The hint has to be set before updateDependencies, since actionDescription reads it in this
    // mode.
    _detourActionDescription = StartSequenceHintKey;
    setStatusText(QStringLiteral("layoutRouteSelectStartWayPoint"), MRDocumentMessaging::StatusStateNextStep);
    updateDependencies();
}

void MRLayoutRoutePanelController::appendWayPointToDetourSequence(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    if (!wayPoint)
        return;
    const auto route = layoutRoute();
    // Three cases follow. An open sequence is extended to the clicked way point; without one, a
    // click on the route begins it; and a click beside the route only repeats the hint to choose a
    // start.
    if (const auto sequence = _detourSequence) {
        const auto end = sequence->end();
        if (!HVAssertNotNil(end))
            return;
        // The clicked point need not be next to the sequence's end: the finder supplies the path
        // between them. Without a path the sequence stays as it was and the user can click
        // elsewhere.
        const auto path = makeRouteController()->lookupRouteFrom(end, wayPoint, {});
        const auto pathSequence = path ? path->asSequence() : nullptr;
        if (pathSequence) {
            undoableSetDetourSequence(sequence->sequenceByAppendingSequence(pathSequence.get()));
            undoableAppendLayoutRouteLocation(makeMapPinForTrackPoint(wayPoint));
            setStatusText(QStringLiteral("layoutRouteChangedStart"), MRDocumentMessaging::StatusStateNextStep);
            _detourActionDescription = ExtendSequenceHintKey;
            // A way point on the route completes the detour, since both of its ends now lie on the
            // route.
            if (route && route->containsWayPoint(wayPoint.get()))
                closeDetourSequence();
        } else {
            setStatusText(QStringLiteral("layoutRouteCannotExtendRoute"), MRDocumentMessaging::StatusStateCaution);
            _detourActionDescription = ExtendSequenceHintKey;
        }
    } else if (route && route->containsWayPoint(wayPoint.get())) {
        setStatusText(QStringLiteral("layoutRouteChangedStart"), MRDocumentMessaging::StatusStateNextStep);
        _detourActionDescription = ExtendSequenceHintKey;
        // The new sequence has a start but no section yet, so setDetourSequence highlights
        // nothing. The pins of the route's ends give way to a single one at this start.
        undoableSetDetourSequence(MRSequence::sequenceWithStart(wayPoint));
        undoableRemoveAllLayoutRouteLocations();
        undoableSetLayoutRouteLocations({wayPoint});
    } else {
        _detourActionDescription = StartSequenceHintKey;
        setStatusText(QStringLiteral("layoutRouteChangedStart"), MRDocumentMessaging::StatusStateNextStep);
    }
    updateActionDescription();
}

void MRLayoutRoutePanelController::appendSectionToDetourSequence(const std::shared_ptr<MRSection> &section)
{
    if (!section || !_detourSequence || !_detourSequence->end())
        return;
    if (!HVAssertNotNil(section->endWayPoint()))
        return;
    auto end = _detourSequence->end();
    // Kept to find out at the end whether the sequence grew; each extension makes a new sequence
    // object.
    const auto before = _detourSequence;
    // If the sequence does not end at the section, it is first led to the section's nearer end.
    // For a sequence ending at X and a section A-B with A nearer, the path X-A is appended, then
    // the section, and the end becomes B. At equal distances the section's start is taken.
    if (!section->containsWayPoint(end.get())) {
        const auto &start = section->startWayPoint();
        const auto &other = section->endWayPoint();
        const auto nearer = start && start->distanceTo(end.get()) <= other->distanceTo(end.get()) ? start : other;
        appendWayPointToDetourSequence(nearer);
        // The path to the section's end reached the route: the sequence closed there.
        if (!_detourSequence)
            return;
        end = _detourSequence->end();
    }
    // Asked again because the path to the section may not have been found. The sequence then still
    // ends away from it, and appending the section would leave a gap.
    if (section->containsWayPoint(end.get())) {
        undoableSetDetourSequence(_detourSequence->sequenceByAppendingSequence(
            MRSequence::sequenceWithStart(end, {section}).get()));
        end = _detourSequence->end();
    }
    // Only a sequence that grew can have reached the route: a section that could not be reached
    // leaves the sequence open where it was (its start lies on the route).
    const auto route = layoutRoute();
    if (_detourSequence != before && route && route->containsWayPoint(end.get()))
        closeDetourSequence();
}

void MRLayoutRoutePanelController::closeDetourSequence()
{
    const auto route = layoutRoute();
    const auto course = route ? route->asSequence() : nullptr;
    const auto detour = _detourSequence;
    std::shared_ptr<MRSequence> replaced;
    if (course && detour && detour->count() > 0) {
        // On the course S-A-B-C-D the detour A-X-C has the start index 1 and the end index 3.
        // Clicked the other way round, as C-X-A, it has 3 and 1; from and to are 1 and 3 in both
        // cases.
        const std::size_t startIndex = course->indexOfWayPoint(detour->start().get());
        const std::size_t endIndex = course->indexOfWayPoint(detour->end().get());
        // A sequence back to its own start has no stretch of the route to replace.
        if (startIndex != NSNotFound && endIndex != NSNotFound && startIndex != endIndex) {
            const bool forward = startIndex < endIndex;
            const std::size_t from = forward ? startIndex : endIndex;
            const std::size_t to = forward ? endIndex : startIndex;
            const auto part = course->sequenceFromWayPointAtIndex(from, to);
            const auto stretch = forward ? part : (part ? part->sequenceWithReverse() : nullptr);
            // A detour that follows the route's own stretch changes nothing and is dropped. The
            // stretch is turned into the direction of the clicks first, because the comparison
            // would miss an equal course walked backwards.
            if (stretch && !stretch->isEqual(detour.get())) {
                // The stretch in the route's own direction: a sequence clicked against the route
                // replaces the same part, walked the route's way.
                const auto replacement = forward ? detour : detour->sequenceWithReverse();
                // Section i leads from way point i to way point i + 1. With from = 1 and to = 3
                // the first section S-A stays, the detour's A-X and X-C follow, and the sections
                // from index 3 on add C-D, which gives S-A-X-C-D.
                MRSequence::Sections path = course->path().mid(0, qsizetype(from));
                path.append(replacement->path());
                path.append(course->path().mid(qsizetype(to)));
                replaced = MRSequence::sequenceWithStart(from == 0 ? replacement->start() : course->start(), path);
                if (replaced)
                    replaced = replaced->assertValid();
            }
        }
    }

    // The mode is restored before the route is changed, since followLayoutRouteInElementController
    // below acts only in the layout mode.
    if (_stackedMode != NoStackedMode)
        setMode(_stackedMode);
    undoableRemoveAllLayoutRouteLocations();
    // The call above stops at a last location that has no pin. This loop removes such locations,
    // so that the list is empty in the end.
    while (!transitLocations().isEmpty())
        undoableRemoveLastTransitLocation();
    _detourSequence.reset();
    _detourHiliteSection.reset();
    removeDetourHiliteMarker();
    undoableRemoveMarkersForContext(undoTarget());
    // The clearing up registered undo steps of its own, so the stack is emptied after it and
    // before the replacement is registered. Undo then takes back the finished detour as a whole
    // and cannot step back into its single clicks.
    removeAllUndoActions();
    if (const MRRouteDocumentInterfaces document = routeDocument())
        document.messages->updateStatusText();
    if (replaced && route) {
        willChangeLayoutRoute();
        route->undoableSetSequence(replaced, documentUndoManager());
        didChangeLayoutRoute();
        followLayoutRouteInElementController();
        updateDependencies();
    } else {
        updateActionDescription();
        validateActionToolbar();
    }
}

// Sets the sequence and its highlight without undo. The drag uses it directly for its passing
// candidates, while undoableSetDetourSequence wraps it for the clicks.
void MRLayoutRoutePanelController::setDetourSequence(const std::shared_ptr<MRSequence> &sequence)
{
    if (sequence == _detourSequence)
        return;
    _detourSequence = sequence;
    MapView *map = mapView();
    // The section highlighted so far is marked for redrawing before the member is replaced;
    // afterwards the panel no longer knows which one it was.
    if (map && _detourHiliteSection)
        map->setNeedsDisplaySection(_detourHiliteSection);
    // A sequence that is only a start has no section to draw, so there is no highlight until the
    // first extension.
    _detourHiliteSection = sequence && sequence->count() > 0 ? sequence->asSection() : nullptr;
    updateDetourHiliteMarker();
    if (map)
        map->setNeedsDisplay();
}

void MRLayoutRoutePanelController::undoableSetDetourSequence(const std::shared_ptr<MRSequence> &sequence)
{
    if (!HVAssert(!hvdebug::equalObjects(sequence, _detourSequence)))
        return;
    if (HVUndoManager *undo = documentUndoManager()) {
        // The previous sequence may be nullptr, so undoing the first click ends the sequence. The
        // undo step calls this method again, which registers the way back for redo.
        const auto previous = _detourSequence;
        const QPointer<MRLayoutRoutePanelController> self(this);
        undo->prepareWithInvocationTarget(undoTarget(), "undoableSetDetourSequence:", QVariant()).record([self, previous] {
            if (self)
                self->undoableSetDetourSequence(previous);
        });
    }
    setDetourSequence(sequence);
}

// One marker serves all highlights of a detour. It does not have to be changed with the sequence,
// because drawMapMarker reads the current one; for a missing sequence it draws nothing.
void MRLayoutRoutePanelController::updateDetourHiliteMarker()
{
    if (_detourHiliteMarker)
        return;
    MapView *map = mapView();
    if (!map)
        return;
    auto marker = std::make_shared<MapMarker>();
    marker->setDelegate(markerDelegate());
    // With the panel as its context the marker counts among the panel's own, so it also goes when
    // the panel's markers are removed by context. _detourHiliteMarker still refers to it then and
    // has to be cleared separately.
    marker->setContext(unownedContext(undoTarget()));
    marker->setLayer(MapMarker::BelowNetworkLayer);
    _detourHiliteMarker = marker;
    map->markers().addMarker(marker);
}

void MRLayoutRoutePanelController::removeDetourHiliteMarker()
{
    // The member is emptied first, so a second call finds nothing to remove; closing a sequence,
    // discarding and disposing can follow one another.
    const auto marker = std::exchange(_detourHiliteMarker, nullptr);
    if (!marker)
        return;
    MapView *map = mapView();
    if (!map)
        map = _drivenMapView;
    if (map)
        map->markers().removeMarker(marker);
    // The marker may still be held by an undo step that was not cleared: it draws nothing then.
    marker->setDelegate(nullptr);
}

void MRLayoutRoutePanelController::drawMapMarker(MapMarker &marker)
{
    MapView *map = marker.mapView();
    // Another marker that still has this panel as its delegate is not drawn, and neither is the
    // current one while there is no section to highlight.
    if (!map || &marker != _detourHiliteMarker.get() || !_detourSequence || !_detourHiliteSection)
        return;
    const auto sketch = map->sketches().sketchPathForTrack(_detourHiliteSection->track(), MapView::SketchTrackHilite,
                                                detourHiliteColor());
    if (sketch)
        sketch->drawInRect(map->visibleRect().toQRectF());
}

// An infinite distance lies outside every finite hit tolerance, so clicks and drags go past the
// highlight to the pins and the network beneath it.
double MRLayoutRoutePanelController::mapMarkerDistanceToHitPoint(MapMarker &, CGPoint)
{
    return std::numeric_limits<double>::infinity();
}

// ---- Debugging ----

void MRLayoutRoutePanelController::debug_routeStates()
{
    const auto model = modelController();
    MapView *map = mapView();
    // The addresses are written along with the descriptions, so that two routes with the same
    // content can be told from one shared object.
    const auto line = [](const char *expression, const std::shared_ptr<MRRoute> &route) {
        HVTrace(QString::asprintf("%s %p ", expression, static_cast<const void *>(route.get())) + describeRoute(route));
    };
    line("self.document.modelController.selectedRoute", model ? model->selectedRoute() : nullptr);
    line("self.document.mapView.previewRoute", map ? map->preview().previewRoute() : nullptr);
    line("self.layoutRoute", layoutRoute());
    line("self.modifyRoute", modifyRoute());
}
