/*
 * Runs the pane that draws a workout's graph beneath or beside the map and keeps it in step with a
 * track controller, a split view and the user's preferences. Installing it in a document window
 * supplies the controller, map and data owner, and only then asks for the view, so that the
 * bindings find them. Observers then drive the traffic: a selection change goes to the map
 * preview, while content and preference changes decide whether the pane is open and lead to a
 * reload. The graph view asks back through a small delegate object for texts, plotted points and
 * deletion. Disposal unwinds the delegate, bindings and pending reloads.
 */
#include "MRWorkoutGraphViewController.h"

#include "MRWorkoutGraphDisplayPoint.h"
#include "MRWorkoutGraphViewControllerDelegate.h"

#include "Services/MRMainRouteDocument.h"
#include "DocumentInterfaces/MRRouteDocumentInterfaces.h"
#include "GeoViewPackage/MapView.h"
#include "Model/MRTrack.h"
#include "Model/MRTrackController.h"
#include "Model/MRTrackPoint.h"
#include "SidePanels/MRVSplitView.h"
#include "Model/MRWorkout.h"

#include "Color+HVLabelColor.h"
#include "DurationFormatter.h"
#include "HVDataAnalyser.h"
#include "HVDebug.h"
#include "HVGraph2Row.h"
#include "HVGraph2View.h"
#include "HVKeyValueObserver.h"
#include "HVTaskQueue.h"
#include "HVApplicationLocalizer.h"
#include "HVUserDefaults.h"
#include "HVUserDefaultsObserver.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "NumberFormatter+MRKitAdditions.h"
#include "SpeedFormatter.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndefinedKeyException.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QHash>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

// The graph view's questions, answered by the pane (the pane's own base answers texts of its
// own, so the two protocols live apart).
class MRWorkoutGraphViewController::GraphDelegate : public HVGraph2ViewDelegate
{
public:
    explicit GraphDelegate(MRWorkoutGraphViewController *pane)
        : _pane(pane)
    {
    }

    QString localizedStringForKey(const QString &key) override
    {
        // The pane is held through a QPointer, which turns null when the widget is destroyed, so a
        // late question from the graph view gets an empty answer instead of reaching a dead
        // object.
        return _pane ? _pane->localizedStringForKey(key) : QString();
    }

    std::optional<platform::ObjectList> graphRowDisplayDataPointsForObjects(HVGraph2Row &row,
                                                                            const platform::ObjectList &objects,
                                                                            const QString &keyPath) override
    {
        // With no pane the answer is nullopt, the same value the pane itself returns when it has
        // fewer than two objects to work with.
        if (!_pane)
            return std::nullopt;
        return _pane->graphRowDisplayDataPointsForObjects(row, objects, keyPath);
    }

    std::optional<QString> graphViewStringForObjectsRange(HVGraph2View *graphView, const platform::ObjectList &objects,
                                                          const QString &keyPath) override
    {
        if (!_pane)
            return std::nullopt;
        return _pane->graphViewStringForObjectsRange(graphView, objects, keyPath);
    }

    bool graphViewDeleteSelection(HVGraph2View *graphView, const platform::ObjectPtr &selection) override
    {
        // A missing pane counts as "not deleted".
        return _pane && _pane->graphViewDeleteSelection(graphView, selection);
    }

private:
    QPointer<MRWorkoutGraphViewController> _pane;
};

namespace {

const QString SelectionIndexesKey = QStringLiteral("selectionIndexes");
const QString ContentKey = QStringLiteral("content");
const QString StringsTable = QStringLiteral("WorkoutGraphView");

// The document window as the pane's data owner: its answers are the document's own.
class DocumentGraphOwner : public MRWorkoutGraphViewControllerDelegate
{
public:
    explicit DocumentGraphOwner(const std::shared_ptr<platform::Document> &document)
        : _document(document)
    {
    }

    std::uint64_t sportActivityTypeForContentForWorkoutGraphViewController(MRWorkoutGraphViewControlling *pane) override
    {
        // Locking the weak reference keeps the document alive for the length of the call. Once the
        // document is gone the answer is 0, and the pane's hold on this owner never prolongs the
        // document's life.
        const auto shared = _document.lock();
        const MRRouteDocumentInterfaces document(shared);
        return document ? document.map->sportActivityTypeForContentForWorkoutGraphViewController(pane) : 0;
    }

    QVariant workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *pane,
                                                       const QString &keyPath) override
    {
        const auto shared = _document.lock();
        const MRRouteDocumentInterfaces document(shared);
        // The invalid QVariant returned for a vanished document matters to the caller:
        // doubleValueForContentTrackForKeyPath treats it as no answer and falls back to the
        // track's own figures.
        return document ? document.map->workoutGraphViewControllerValueForKeyPath(pane, keyPath) : QVariant();
    }

    platform::UndoManager *undoManager() override
    {
        const auto document = _document.lock();
        return document ? document->undoManager() : nullptr;
    }

private:
    std::weak_ptr<platform::Document> _document;
};

} // namespace

// ---- Life cycle ----

MRWorkoutGraphViewController::MRWorkoutGraphViewController()
    : HVViewControllerMRV(NibName, nullptr)
    , _speedFormatter(std::make_shared<SpeedFormatter>())
    , _graphDelegate(std::make_unique<GraphDelegate>(this))
{
    _disposingState = HVDisposingStateInitialized;
    _disposingAllocationThread = QThread::currentThread();
    setObjectName(QStringLiteral("workoutGraphViewController"));
}

MRWorkoutGraphViewController::~MRWorkoutGraphViewController()
{
    // A pane whose state already reads as disposed is not torn down a second time. Called from a
    // destructor, dispose() resolves to this class's version even if a subclass overrides it.
    if (_disposingState != HVDisposingStateDisposed)
        dispose();
}

// The pane has two possible owners: the shared pointer returned here and, once it sits in a
// layout, its Qt parent. The deleter therefore ignores its raw argument and deletes through the
// guard. If the parent destroyed the widget first, the guard is null and the delete does nothing;
// otherwise the last shared pointer deletes it, and Qt detaches it from its parent.
std::shared_ptr<MRWorkoutGraphViewController> MRWorkoutGraphViewController::create()
{
    auto *pane = new MRWorkoutGraphViewController;
    const QPointer<MRWorkoutGraphViewController> guard(pane);
    return std::shared_ptr<MRWorkoutGraphViewController>(pane, [guard](MRWorkoutGraphViewController *) {
        delete guard.data();
    });
}

void MRWorkoutGraphViewController::loadView()
{
    // What the "WorkoutGraphView" layout holds: the graph view filling the pane.
    if (!_ibGraphView) {
        auto *graph = new HVGraph2View(this);
        graph->setObjectName(QStringLiteral("workoutGraphView"));
        _ibGraphView = graph;
    }
}

void MRWorkoutGraphViewController::setGraphView(HVGraph2View *graphView)
{
    _ibGraphView = graphView;
}

HVGraph2View *MRWorkoutGraphViewController::graphView() const
{
    return _ibGraphView;
}

void MRWorkoutGraphViewController::setSplitView(MRVSplitView *splitView)
{
    _ibSplitView = splitView;
}

MRVSplitView *MRWorkoutGraphViewController::splitView() const
{
    return _ibSplitView;
}

void MRWorkoutGraphViewController::setMapView(MapView *mapView)
{
    _ibMapView = mapView;
}

MapView *MRWorkoutGraphViewController::mapView() const
{
    return _ibMapView;
}

// Climbs from the graph view to the ancestor that is a direct child of the split view, because
// that is the widget the split view can collapse. For graph, box, container, split view it returns
// the container. Without a split view the loop stops at once and the graph view itself is
// returned; the same fallback applies when the climb reaches the top without meeting the split
// view.
QWidget *MRWorkoutGraphViewController::collapsibleView() const
{
    if (_collapsibleView)
        return _collapsibleView;
    // The split view's pane that holds the graph; kept, since a collapsed pane leaves the tree.
    QWidget *view = _ibGraphView;
    while (view && _ibSplitView && view->parentWidget() != _ibSplitView)
        view = view->parentWidget();
    // The result is remembered only when it was really found beneath a split view. Caching the
    // plain fallback would pin the graph view as the answer even after a split view is set.
    if (view && _ibSplitView)
        const_cast<MRWorkoutGraphViewController *>(this)->_collapsibleView = view;
    return view ? view : _ibGraphView.data();
}

void MRWorkoutGraphViewController::viewDidLoad()
{
    if (!_ibGraphView)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for ibGraphView != nil");
    // The graph view must exist by now, since it becomes the controller's view and is dereferenced
    // without a check in the lines below.
    setView(_ibGraphView);
    HVViewControllerMRV::viewDidLoad();
    _ibGraphView->setDelegate(_graphDelegate.get());
    _ibGraphView->setGradientBackgroundColor(HVLabelColor::colorWithIntegerRed(206, 221, 244, 1.0));
    _ibGraphView->setAutosaveName(AutosaveName);
    // The height range belongs to a graph that is the split view's first pane; under the
    // document window's map the graph is the second, and the map must not be held to it.
    if (_ibSplitView && _ibSplitView->indexOf(collapsibleView()) == 0)
        _ibSplitView->setVerticalConstraintForViewIndex(0, 200.0, 500.0);
    // The thin divider style.
    if (_ibSplitView)
        _ibSplitView->setHandleWidth(1);
}

QStringList MRWorkoutGraphViewController::observedKeysForPreferencesObservationContext()
{
    return {QStringLiteral("MRSectionUseAltitudeFilter"), AggregatesWithStatisticalValuesKey,
            QStringLiteral("MRMeasurementUnits"), QStringLiteral("MRSpeedUnits"), ConditionallyShowsKey,
            HorizontalIntervalResolutionKey, VerticalIntervalResolutionKey};
}

// Connects the graph to the track controller and starts the observers, so the controller has to be
// set beforehand. Without one, just the preferences are observed. The callbacks hold a weak
// pointer to the pane, so an observer never keeps it alive and a call after its destruction does
// nothing.
void MRWorkoutGraphViewController::setupBindings()
{
    HVViewControllerMRV::setupBindings();
    if (_ibGraphView && _ibTrackController)
        _ibGraphView->bindToArrayController(_ibTrackController);
    const QPointer<MRWorkoutGraphViewController> weakSelf(this);
    if (_ibTrackController) {
        _trackControllerObserver = HVKeyValueObserver::observerOnObject(_ibTrackController);
        _trackControllerObserver->observeKeyPath(SelectionIndexesKey, HVKeyValueObserverTriggerInitialAndChange,
                                                 [weakSelf](const auto &...) {
                                                     if (weakSelf)
                                                         weakSelf->updateForTrackSelectionChange();
                                                 });
        _trackControllerObserver->observeKeyPath(ContentKey, HVKeyValueObserverTriggerInitialAndChange,
                                                 [weakSelf](const auto &...) {
                                                     if (weakSelf)
                                                         weakSelf->updateForDataPointsControllerContentObservationChange();
                                                 });
    }
    // A second setup without a teardown in between is an error; teardownBindings resets this
    // observer, which is what allows the bindings to be set up again.
    if (_preferencesObservation)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for _preferencesObservation == nil");
    _preferencesObservation = HVUserDefaultsObserver::userDefaultsObserver();
    _preferencesObservation->observeKeyPaths(observedKeysForPreferencesObservationContext(),
                                             HVKeyValueObserverTriggerChange, [weakSelf](const auto &...) {
                                                 if (!weakSelf)
                                                     return;
                                                 // The cached preferences go first, so that the
                                                 // visibility check and the reload after it do not
                                                 // work from values read before the change.
                                                 // Visibility is settled before the reload because
                                                 // collapsing removes the rows.
                                                 HVUserDefaultsResetCaches();
                                                 weakSelf->conditionallyShowSplitView();
                                                 weakSelf->reloadData();
                                             });
}

void MRWorkoutGraphViewController::teardownBindings()
{
    if (_ibGraphView)
        _ibGraphView->unbindFromArrayController();
    _trackControllerObserver.reset();
    _preferencesObservation.reset();
    HVViewControllerMRV::teardownBindings();
}

// The order matters. The graph view loses its delegate before it is disposed, so it cannot
// question a pane that is being dismantled. teardownBindings still needs the graph view pointer to
// unbind it, so that pointer and the track controller are cleared afterwards.
void MRWorkoutGraphViewController::dispose()
{
    if (_ibGraphView) {
        _ibGraphView->setDelegate(nullptr);
        _ibGraphView->dispose();
    }
    _representedObject.reset();
    teardownBindings();
    _ibGraphView = nullptr;
    _ibTrackController.reset();
    // These two names must match the operations passed to scheduleReload. A new deferred operation
    // needs its own cancellation here, or its task stays queued after the pane is disposed.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(signatureFor("reloadData"));
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(signatureFor("reloadDataAfterContentChange"));
    HVViewControllerMRV::dispose();
}

// ---- Deferred calls ----

QString MRWorkoutGraphViewController::signatureFor(const char *operation) const
{
    // The pane's address keeps the signatures of several panes apart on the shared main queue: a
    // pane at address 4096 gets "4096_reloadData". Cancelling in one pane thus leaves the others'
    // pending work alone.
    return QStringLiteral("%1_%2").arg(quintptr(this)).arg(QLatin1String(operation));
}

void MRWorkoutGraphViewController::scheduleReload(const char *operation, double delay)
{
    const QPointer<MRWorkoutGraphViewController> weakSelf(this);
    // One signature per operation: a repeated request replaces the pending one and waits the
    // whole delay again, so a burst of changes ends in one reload.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signatureFor(operation), delay, [weakSelf] {
        // Two checks are needed because a pane can be disposed and still exist, held by its shared
        // pointer or its parent widget.
        if (weakSelf && !weakSelf->isDisposed())
            weakSelf->reloadData();
    });
}

// ---- Content ----

void MRWorkoutGraphViewController::setContentTrack(const std::shared_ptr<MRTrack> &track)
{
    // A null track empties the controller instead of leaving the previous points in place. The
    // reload below is called directly and also runs when there is no controller.
    if (_ibTrackController) {
        const MRTrack::TrackPoints points = track ? track->trackPoints() : MRTrack::TrackPoints();
        _ibTrackController->setContent(platform::ObjectList(points.begin(), points.end()));
    }
    reloadData();
}

bool MRWorkoutGraphViewController::isVisible() const
{
    // Collapsing takes the pane out of the split view, and so out of the window.
    return _ibGraphView && isVisibleView(_ibGraphView) && !(_ibSplitView && _ibSplitView->isCollapsed());
}

std::shared_ptr<MRWorkout> MRWorkoutGraphViewController::contentTrackAsWorkout() const
{
    // Null when there is no controller, no content track, or a content track that is not a
    // workout; callers use that to choose between stored workout figures and figures computed from
    // points.
    return _ibTrackController ? std::dynamic_pointer_cast<MRWorkout>(_ibTrackController->contentTrack()) : nullptr;
}

// Looks a figure up in a fixed order: the data owner first, then the track's own methods, then its
// key paths. An invalid or null answer from the owner moves on to the track, but an owner's 0 is
// accepted as a real value. When nothing answers, or no track is set, the result is MissingValue.
double MRWorkoutGraphViewController::doubleValueForContentTrackForKeyPath(const QString &keyPath) const
{
    auto *self = const_cast<MRWorkoutGraphViewController *>(this);
    if (_delegate) {
        const QVariant answer = _delegate->workoutGraphViewControllerValueForKeyPath(self, keyPath);
        if (answer.isValid() && !platform::isNull(answer))
            return answer.toDouble();
    }
    const std::shared_ptr<MRTrack> track = _ibTrackController ? _ibTrackController->contentTrack() : nullptr;
    if (!track)
        return MissingValue;
    // The track's own figures (a workout answers its stored ones); a plain track knows them
    // without registering them as keys.
    using Figure = double (MRTrack::*)();
    static const QHash<QString, Figure> figures = {
        {QStringLiteral("distance"), &MRTrack::distance},
        {QStringLiteral("duration"), &MRTrack::duration},
        {QStringLiteral("movingDuration"), &MRTrack::movingDuration},
        {QStringLiteral("avgSpeed"), &MRTrack::avgSpeed},
        {QStringLiteral("maxSpeed"), &MRTrack::maxSpeed},
        {QStringLiteral("ascent"), &MRTrack::ascent},
        {QStringLiteral("descent"), &MRTrack::descent},
    };
    // The table holds member function pointers, so a known name is turned directly into a call on
    // this track. Names outside the table go through the key lookup below, which throws for
    // undefined keys.
    if (const auto figure = figures.constFind(keyPath); figure != figures.cend())
        return (track.get()->*figure.value())();
    try {
        const QVariant value = track->valueForKeyPath(keyPath);
        if (value.isValid() && !platform::isNull(value))
            return value.toDouble();
    } catch (const platform::UndefinedKeyException &) {
        // A key the track does not have reads as missing.
    }
    return MissingValue;
}

void MRWorkoutGraphViewController::setVerticalExtendFactor(double factor)
{
    if (factor == _scaleFactorForY)
        return;
    // Stored before the graph view is checked, so a factor set while there is no graph view is not
    // lost. Setting the same factor again returns earlier, without logging or reloading.
    _scaleFactorForY = factor;
    platform::systemLog(QStringLiteral("%1 did setVerticalExtendFactor %2")
                        .arg(QLatin1String(metaObject()->className()))
                        .arg(factor, 0, 'f', 6));
    if (!_ibGraphView)
        return;
    for (const auto &row : _ibGraphView->rows()) {
        // Rows with another extent rule do not depend on this factor and keep both their rule and
        // their loaded data.
        if (row->verticalExtendRule() == HVGraph2VerticalExtentHorizontalScale) {
            row->setVerticalExtendRule(HVGraph2VerticalExtentHorizontalScale, factor);
            row->reloadData(true);
        }
    }
    _ibGraphView->setNeedsDisplay();
}

// ---- Document window ----

void MRWorkoutGraphViewController::installInView(QWidget *pane, platform::Document *routeDocument)
{
    const MRRouteDocumentInterfaces document(routeDocument);
    if (document) {
        _ibTrackController = document.map->hiliteTrackController();
        _ibMapView = document.map->mapView();
        // shared_from_this requires that a shared pointer already owns the document. The owner
        // object then keeps no more than a weak reference to it.
        _delegate = std::make_shared<DocumentGraphOwner>(std::dynamic_pointer_cast<platform::Document>(routeDocument->shared_from_this()));
    }
    if (pane) {
        _collapsibleView = pane;
        _ibSplitView = qobject_cast<MRVSplitView *>(pane->parentWidget());
        // A window that starts with the pane collapsed holds it outside the split view.
        if (!_ibSplitView && document && document.window->documentWindow()) {
            // A collapsed container has no split view as its parent, so the window's split views
            // are searched for the one that names it as its collapsed view.
            for (auto *split : document.window->documentWindow()->findChildren<MRVSplitView *>()) {
                if (split->collapsedView() == pane)
                    _ibSplitView = split;
            }
        }
        if (!pane->layout())
            pane->setLayout(new QVBoxLayout);
        // Adding the pane to the layout makes the container its Qt parent, and so a second
        // possible owner besides the shared pointer from create().
        pane->layout()->addWidget(this);
    }
    // Loads the graph, then wires it: outlets first, as the window's layout would.
    view();
}

void MRWorkoutGraphViewController::closeView(platform::Document *owner)
{
    (void)owner;
    dispose();
}

QVariantMap *MRWorkoutGraphViewController::localizedStrings()
{
    return &_localizedStrings;
}

QString MRWorkoutGraphViewController::localizedStringForKey(const QString &key)
{
    // Texts set on this pane win, then the strings table, then the base class. An empty own text
    // counts as absent, and a table result equal to the key counts as untranslated, so both fall
    // through to the next source.
    const QString own = _localizedStrings.value(key).toString();
    if (!own.isEmpty())
        return own;
    const QString text = HVApplicationLocalizer::localize(key, StringsTable);
    if (!text.isEmpty() && text != key)
        return text;
    return HVViewControllerMRV::localizedStringForKey(key);
}

// ---- Split pane ----

void MRWorkoutGraphViewController::setSplitViewAutosaveName(const QString &name)
{
    if (_ibSplitView)
        _ibSplitView->setAutosaveName(name);
}

void MRWorkoutGraphViewController::collaseSplitView()
{
    if (!_ibSplitView || _ibSplitView->isCollapsed())
        return;
    _ibSplitView->collapseView(collapsibleView());
    // A collapsed pane draws nothing: its rows go until it opens again.
    if (_ibGraphView) {
        _ibGraphView->removeAllRows();
        _ibGraphView->reloadData();
    }
}

void MRWorkoutGraphViewController::unCollaseSplitView()
{
    if (!_ibSplitView || !_ibSplitView->isCollapsed())
        return;
    _ibSplitView->unCollapse();
    // The rows were removed when the pane collapsed, so opening it has to bring them back. The
    // reload is deferred by 0.1 and shares its signature with other requests of the same name.
    scheduleReload("reloadData", 0.1);
}

void MRWorkoutGraphViewController::showSplitView(bool show)
{
    if (show == isVisible())
        return;
    if (show) {
        if (_ibSplitView)
            _ibSplitView->unCollapse();
    } else {
        collaseSplitView();
    }
}

// Opens the pane when the preference is on and the last content object is a track point with a
// distance above zero; every other case collapses it. A last point at distance 1500 opens it,
// while an empty track or one ending at distance 0 closes it. While _lockViewUpdate is set, the
// pane stays as it is.
void MRWorkoutGraphViewController::conditionallyShowSplitView()
{
    if (_lockViewUpdate)
        return;
    bool shows = false;
    if (platform::UserDefaults::standard().boolForKey(ConditionallyShowsKey) && _ibTrackController) {
        const std::optional<platform::ObjectList> content = _ibTrackController->content();
        if (content && !content->isEmpty()) {
            const auto last = std::dynamic_pointer_cast<MRTrackPoint>(content->last());
            shows = last && last->distance() > 0;
        }
    }
    if (shows)
        unCollaseSplitView();
    else
        collaseSplitView();
}

double MRWorkoutGraphViewController::splitViewConstrainMinCoordinate(double proposedMinimum, int dividerIndex) const
{
    (void)dividerIndex;
    // Moves the lowest divider position by the split view's constraint height: a proposed 40 with
    // a height of 200 gives 240. Without a split view the proposal passes unchanged.
    return proposedMinimum + (_ibSplitView ? _ibSplitView->constraintHeight() : 0.0);
}

bool MRWorkoutGraphViewController::splitViewCanCollapseSubview(QWidget *subview) const
{
    // Only the pane's own container may collapse, so the other side of the split view stays open.
    // The null check comes first because collapsibleView() can itself be null.
    return subview && subview == collapsibleView();
}

// ---- Graph-view delegate answers ----

bool MRWorkoutGraphViewController::graphViewDeleteSelection(HVGraph2View *graphView, const platform::ObjectPtr &selection)
{
    (void)graphView;
    (void)selection;
    // Without a represented object the deletion is declined. Otherwise the document removes
    // whatever its active track controller has selected; the selection passed in is not consulted.
    if (!_representedObject)
        return false;
    // The route document answers through its map display, which it names among its interfaces.
    const auto main = MRMainRouteDocument::document();
    if (const MRRouteDocumentInterfaces document(main); document.map)
        document.map->removeSelectionFromActiveTrackController(nullptr);
    return true;
}

// Wraps each object in a display point carrying its distance, a value under the requested key
// path, and the original object. For "avgSpeed" the value is the speed between neighbouring
// points. With points A, B and C, the entries for A and B both carry the speed from A to B, and C
// carries the speed from B to C. The result has as many entries as the input.
std::optional<platform::ObjectList>
MRWorkoutGraphViewController::graphRowDisplayDataPointsForObjects(HVGraph2Row &row, const platform::ObjectList &objects,
                                                                  const QString &keyPath)
{
    (void)row;
    // A speed needs two points, and the index of the second point is used below without a further
    // check.
    if (objects.size() < 2)
        return std::nullopt;
    static const QString DistanceKey = QStringLiteral("distance");
    static const QString BaseObjectKey = QStringLiteral("baseObject");
    const bool speeds = keyPath == QLatin1String("avgSpeed");
    platform::ObjectList display;
    display.reserve(objects.size());
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const platform::ObjectPtr &object = objects.at(i);
        double value = 0;
        if (speeds) {
            // The first point carries the step to the second, every other the step from its
            // predecessor.
            const auto from = std::dynamic_pointer_cast<MRTrackPoint>(objects.at(i == 0 ? 0 : i - 1));
            const auto to = std::dynamic_pointer_cast<MRTrackPoint>(objects.at(i == 0 ? 1 : i));
            if (from && to)
                value = from->speedTo(to.get());
        }
        QVariantMap entry;
        entry.insert(DistanceKey, object ? object->valueForKey(DistanceKey) : QVariant());
        entry.insert(keyPath, value);
        entry.insert(BaseObjectKey, platform::toVariant(object));
        display.append(std::make_shared<MRWorkoutGraphDisplayPoint>(entry));
    }
    return display;
}

// Builds the text for a range of graph objects. The range decides the source: the whole track may
// use the owner's or the workout's stored figures, while a part is computed from the selection's
// track.
QString MRWorkoutGraphViewController::graphViewStringForObjectsRange(HVGraph2View *graphView,
                                                                    const platform::ObjectList &objects,
                                                                    const QString &keyPath)
{
    (void)graphView;
    if (objects.isEmpty())
        return QStringLiteral("-");
    // These are the wrappers made by graphRowDisplayDataPointsForObjects, not track points, so no
    // range text is worked out for them.
    if (std::dynamic_pointer_cast<MRWorkoutGraphDisplayPoint>(objects.first()))
        return QString();
    const std::shared_ptr<MRTrack> content = _ibTrackController ? _ibTrackController->contentTrack() : nullptr;
    // The whole track is recognised by count alone. With a content track of 500 points, 500
    // objects mean the whole track, and 40 objects lead to the controller's selection track.
    const bool whole = content && std::size_t(objects.size()) == content->count();
    const std::shared_ptr<MRTrack> track = whole ? content : (_ibTrackController ? _ibTrackController->selectionTrack() : nullptr);
    const auto dv = [this](const QString &key) { return doubleValueForContentTrackForKeyPath(key); };
    if (!track)
        return keyPath == QLatin1String("time") ? QStringLiteral("00:00:00") : QString();

    const auto compound = [](double value, double value2) {
        return MRKitAdditions::compoundIntegerStringFromDouble(value, value2, QStringLiteral("/"), QStringLiteral("-"));
    };
    // Median and maximum of the objects' values, as the graph's intervals would show them.
    const auto analysed = [&objects, &compound](const QString &valueKeyPath, std::optional<double> voidValue) {
        // Values are analysed against distance. Heart rate and cadence pass 0 as the void value,
        // whereas power passes none and leaves the analyser's own setting in place.
        HVDataAnalyser analyser(objects, QStringLiteral("distance"), valueKeyPath);
        if (voidValue)
            analyser.setVoidValue(*voidValue);
        return compound(analyser.median(), analyser.maximum());
    };
    const std::shared_ptr<MRWorkout> workout = contentTrackAsWorkout();

    if (keyPath == QLatin1String("distanceRange"))
        return LocalizedDistanceFormatter::stringForDouble(whole ? dv(QStringLiteral("distance")) : track->distance());
    if (keyPath == QLatin1String("time")) {
        // The time runs from the first point to the highest selected index, whatever the order of
        // the selection: indexes 12, 40 and 25 measure from 0 to 40. An empty selection measures
        // from 0 to 0. The controller is certain to exist here, because a track was obtained from
        // it.
        const platform::IndexList selection = _ibTrackController->selectionIndexes();
        const qsizetype last = selection.isEmpty() ? 0 : *std::max_element(selection.begin(), selection.end());
        return DurationFormatter::stringForSeconds(content ? content->durationFromTrackPointAtIndex(0, std::size_t(last)) : 0);
    }
    if (keyPath == QLatin1String("durationRange"))
        return DurationFormatter::stringForSeconds(track->duration());
    if (keyPath == QLatin1String("altitudeDiff"))
        return LocalizedLengthFormatter::stringForDouble(track->altitudeDifference());
    if (keyPath == QLatin1String("ascent")) {
        const double ascent = track->ascent();
        const double descent = track->descent();
        // The tolerance treats tiny rounding remainders as zero. The dash appears only if both
        // figures are negligible; a track that just climbs still shows both.
        if (std::fabs(ascent) < 0.00001 && std::fabs(descent) < 0.00001)
            return QStringLiteral("-");
        return QStringLiteral("%1/%2").arg(LocalizedLengthFormatter::stringForDouble(ascent),
                                           LocalizedLengthFormatter::stringForDouble(descent));
    }
    if (keyPath == QLatin1String("slope"))
        return QStringLiteral("%1%/%2")
            .arg(QString::number(track->slope(), 'f', 0), LocalizedLengthFormatter::stringForDouble(track->altitudeDifference()));
    if (keyPath == QLatin1String("minMaxSpeed")) {
        // The minimum is written without its unit, since the maximum after the slash carries it.
        // Copying the base type makes both numbers use the same kind of speed.
        SpeedFormatter bare;
        bare.setBaseType(_speedFormatter->baseType());
        return QStringLiteral("%1/%2").arg(bare.stringWithoutUnitForObjectValue(track->minSpeed()),
                                           _speedFormatter->stringForDoubleValue(track->maxSpeed()));
    }
    if (keyPath == QLatin1String("maxSpeed")) {
        double maximum = track->maxSpeed();
        // With statistical aggregation on, the text does not exceed the top of the speed row: a
        // track maximum of 62 against a row maximum of 45 gives 45. If there is no speed row, the
        // track's maximum stands.
        if (platform::UserDefaults::standard().boolForKey(AggregatesWithStatisticalValuesKey) && _ibGraphView) {
            if (const auto speed = _ibGraphView->rowWithIdentifier(QStringLiteral("speed")))
                maximum = std::min(maximum, speed->maxValueForY());
        }
        return _speedFormatter->stringForDoubleValue(maximum);
    }
    if (keyPath == QLatin1String("avgSpeed"))
        return _speedFormatter->stringForDoubleValue(whole ? dv(keyPath) : track->avgSpeed());
    if (keyPath == QLatin1String("movingDuration"))
        return DurationFormatter::stringForSeconds(whole ? dv(keyPath) : track->movingDuration());
    if (keyPath == QLatin1String("heartRateAvgMax")) {
        // Stored averages describe the entire workout, so they are used just for the whole range.
        // A partial range, or a track that is not a workout, gets the median and maximum of the
        // given objects instead.
        if (workout && whole)
            return compound(workout->avgHeartRate(), workout->maxHeartRate());
        return analysed(QStringLiteral("heartRate"), 0.0);
    }
    if (keyPath == QLatin1String("@avg.cadence") || keyPath == QLatin1String("cadence")) {
        if (workout && whole)
            return QString::number(std::round(workout->avgCadence()), 'f', 0);
        return objects.size() >= 2 ? analysed(QStringLiteral("cadence"), 0.0) : QString();
    }
    if (keyPath == QLatin1String("@avg.power") || keyPath == QLatin1String("power")) {
        if (workout && whole)
            return QString::number(std::round(workout->avgPower()), 'f', 0);
        return objects.size() >= 2 ? analysed(QStringLiteral("power"), std::nullopt) : QString();
    }
    return QString();
}

// ---- Observation callbacks ----

void MRWorkoutGraphViewController::updateForTrackSelectionChange()
{
    if (!_ibMapView || !_ibTrackController)
        return;
    const std::shared_ptr<MRTrack> track = _ibTrackController->selectionTrack();
    // A null selection track is passed on as well, so the preview is not left with the earlier
    // selection. Scrolling needs an actual point and follows the last one of the selection.
    _ibMapView->preview().setHiliteTrack(track);
    _ibMapView->update();
    if (track && track->count() > 0) {
        const MRTrack::TrackPoints points = track->trackPoints();
        if (!points.isEmpty() && points.last())
            _ibMapView->scrollTrackPointToVisible(points.last().get());
    }
}

void MRWorkoutGraphViewController::updateForDataPointsControllerContentObservationChange()
{
    // This may already schedule a "reloadData" when it opens the pane. The reload requested at the
    // end has a different name, so the two are pending separately and neither replaces the other.
    conditionallyShowSplitView();
    // No stale curve: the rows go at once, the new ones come once the changes settle.
    if (_ibGraphView) {
        _ibGraphView->removeAllRows();
        _ibGraphView->setNeedsDisplay();
    }
    scheduleReload("reloadDataAfterContentChange", ContentReloadDelay);
}
