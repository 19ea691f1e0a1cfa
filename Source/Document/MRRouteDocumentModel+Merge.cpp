#include "MRRouteDocumentModel.h"

#include "MyDocument.h"

#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "HVUsageStatistic.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRModelSnapshot.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRTrackPoint.h"
#include "MRWayPoint.h"

#include "Platform/AppKit/ArrayController.h"
#include "Platform/AppKit/ProgressSheet.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>

#include <functional>
#include <utility>

// The single door through which imported way points, sections and routes enter the network.
// Imports are not undoable: undo registration is off while the merge changes the network, and
// since the undo steps recorded before no longer fit the changed network, they go as well.

namespace MRRouteDocumentModelMergeFile {

// Option bits of the consolidated route merge for the merge options 1, and 2 and 3.
constexpr std::int64_t RouteMergeWithoutPasses = MRModelMergeController::MergeEdgesOption
                                                 | MRModelMergeController::MergeExistingRouteOption
                                                 | MRModelMergeController::MergeSectionsOption;
constexpr std::int64_t FullRouteMerge = RouteMergeWithoutPasses | MRModelMergeController::MergeSplitRouteOption;

// While a merge runs, events are served from its progress reports, with the merge still on the
// call stack. Input from the window system stays queued (ExcludeUserInputEvents); this gate
// holds back the input events the program posts itself and the application's quit request, and
// hands them on once the merge is over, in the order they came.
class MergeEventGate : public QObject
{
public:
    MergeEventGate()
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->installEventFilter(this);
    }
    ~MergeEventGate() override
    {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            _quitRequested = true;
            return true;
        }
        if (event->isInputEvent() || event->type() == QEvent::Shortcut || event->type() == QEvent::ShortcutOverride) {
            _held.append({QPointer<QObject>(watched), std::shared_ptr<QEvent>(event->clone())});
            return true;
        }
        return false;
    }

    // Posts what was held back; the quit comes last, after the input that came before it.
    void release()
    {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        application->removeEventFilter(this);
        for (const auto &[receiver, event] : std::as_const(_held)) {
            if (receiver)
                QCoreApplication::postEvent(receiver, event->clone());
        }
        _held.clear();
        if (_quitRequested)
            QCoreApplication::postEvent(application, new QEvent(QEvent::Quit));
        _quitRequested = false;
    }

private:
    QList<std::pair<QPointer<QObject>, std::shared_ptr<QEvent>>> _held;
    bool _quitRequested = false;
};

// The whole network in the serialized form of a model snapshot, taken before the merge changes
// anything: the merge rewrites routes and replaces sections in place, so only a copy can bring
// the network back.
// Writing a large network takes a while; betweenElements keeps the window served meanwhile.
QVariantMap takeNetworkSnapshot(MRModelController &model, const std::function<void()> &betweenElements)
{
    MRModelSnapshot snapshot;
    snapshot.addWayPoints(model.wayPoints());
    snapshot.addSections(model.sections());
    snapshot.addRoutes(model.routes());
    return snapshot.serialize(betweenElements);
}

// The copy of a large network takes a good part of a second to free, and nothing reads it once
// the merge is over: a worker frees it, so the window is served again at once.
void freeNetworkSnapshot(std::optional<QVariantMap> &snapshot)
{
    if (!snapshot)
        return;
    auto state = std::make_shared<QVariantMap>(std::move(*snapshot));
    snapshot.reset();
    platform::DispatchQueue::global(platform::DispatchPriority::Background)->async([state] { *state = QVariantMap(); });
}

// The network as the snapshot holds it, rebuilt from new elements; false (the network as the
// failed merge left it) when the snapshot cannot be read back.
bool restoreNetworkSnapshot(MRModelController &model, const QVariantMap &state)
{
    MRModelSnapshot restored;
    MRSerializationMapping mapping;
    platform::Error error;
    if (!restored.initWithDictionary(state, mapping, &error)) {
        HVTrace(QStringLiteral("import merge: the network could not be restored: %1").arg(error.description()));
        return false;
    }
    model.setRoutes({});
    model.setSections({});
    model.setWayPoints({});
    model.setWayPoints(restored.waypoints());
    model.setSections(restored.sections());
    model.setRoutes(restored.routes());
    return true;
}

// Grows with every change of the network's content.
quint64 networkContentVersion(const MRModelController &model)
{
    quint64 version = 0;
    for (const auto &controller : {model.wayPointsController(), model.sectionsController(), model.routesController()}) {
        if (controller)
            version += controller->contentVersion();
    }
    return version;
}

} // namespace MRRouteDocumentModelMergeFile

using namespace MRRouteDocumentModelMergeFile;

bool MRRouteDocumentModel::importAndMergeElementsWithDict(const MRImportResult &importDict, unsigned long mergeOptions)
{
    if (importDict.isEmpty())
        return false;
    if (mergeOptions == ImportMergeNothing)
        return true;
    const auto &wayPoints = importDict.waypoints;
    const auto &sections = importDict.sections;
    const auto &routes = importDict.routes;
    const auto &lapPoints = importDict.lappoints;
    if (wayPoints.isEmpty() && sections.isEmpty() && routes.isEmpty() && importDict.workouts.isEmpty()) {
        runAlertForKey(QStringLiteral("noImportElements"));
        return false;
    }
    const std::shared_ptr<MRModelController> model = _ibModelController;
    if (!model)
        return false;
    // The merge may serve a close of the document's window; the document lives until it ends.
    const auto keep = std::static_pointer_cast<MyDocument>(_document.shared_from_this());

    bool result = false;
    std::shared_ptr<MRRoute> last;
    const bool undoWasEnabled = _undoManager && _undoManager->isUndoRegistrationEnabled();
    const quint64 versionBefore = networkContentVersion(*model);
    std::shared_ptr<MRModelMergeController> merger;
    std::unique_ptr<MergeEventGate> gate;

    auto finish = [&] {
        if (merger)
            merger->dispose();
        _document.messages().showProgressIndication(false, QString());
        _document.windowSetup().setUpdateOnObserve(true);
        if (_undoManager) {
            if (undoWasEnabled)
                _undoManager->enableUndoRegistration();
            // Undo steps recorded before the import refer to a network that is no longer there.
            if (networkContentVersion(*model) != versionBefore)
                _undoManager->removeAllActions();
        }
        if (networkContentVersion(*model) != versionBefore)
            _document.updateChangeCount(MyDocument::ChangeDone);
        model->setSelectedRoute(last);
        --_importMergeDepth;
        if (gate)
            gate->release();
        if (_importMergeDepth == 0 && !_workAfterImportMerge.isEmpty()) {
            const QList<std::function<void()>> work = std::exchange(_workAfterImportMerge, {});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [work] {
                    for (const auto &step : work)
                        step();
                },
                Qt::QueuedConnection);
        }
    };

    ++_importMergeDepth;
    if (_importMergeDepth == 1) {
        gate = std::make_unique<MergeEventGate>();
        _importMergeEventTimer.invalidate();
    }
    _document.windowSetup().setUpdateOnObserve(false);
    if (_undoManager)
        _undoManager->disableUndoRegistration();
    std::optional<QVariantMap> snapshot;
    try {
        _document.messages().showProgressIndication(true, QStringLiteral("importDataFromFile"));
        snapshot = takeNetworkSnapshot(*model, [this] { modelMergeController(nullptr, QStringLiteral("snapshot")); });
        if (platform::ProgressSheet *progress = _document.messages().progressIndicatorWindow()) {
            progress->setMaxValue(double(routes.size()));
            progress->setDoubleValue(0);
        }
        merger = std::make_shared<MRModelMergeController>(model);
        merger->setUiDelegate(std::shared_ptr<MRModelMergeControllerUIDelegate>(keep, this));

        for (const auto &route : routes) {
            if (route && !model->containsRoute(route.get()))
                model->undoableAddRoute(route);
        }
        if (!wayPoints.isEmpty()) {
            model->undoableAddWayPoints(wayPoints);
            merger->mergeWayPointsWithExisting(wayPoints, std::int64_t(mergeOptions));
            result = true;
        }
        if (routes.isEmpty() && !sections.isEmpty()) {
            model->undoableAddSections(sections);
            // Whether they met sections of the network does not decide the import: they are in.
            merger->mergeSections(sections, true);
            result = true;
        }
        for (const auto &route : routes) {
            const auto mapped = merger->mappedRoute(route);
            if (!mapped)
                continue;
            switch (mergeOptions) {
            case ImportMergeRoutesWithoutPasses:
                last = merger->consolidatedMergeRoute(mapped, RouteMergeWithoutPasses);
                addUsageCountForCategory(QStringLiteral("MP"));
                break;
            case ImportMergeFull:
                last = merger->consolidatedMergeRoute(mapped, FullRouteMerge);
                addUsageCountForCategory(QStringLiteral("MR"));
                break;
            case ImportMergeFullSplitAtLaps: {
                const auto merged = merger->consolidatedMergeRoute(mapped, FullRouteMerge);
                QList<std::shared_ptr<MRWayPoint>> lapWayPoints;
                for (const auto &lapPoint : lapPoints) {
                    if (const auto added = model->undoableAddWayPointAtGeoPoint(lapPoint->geoPosition()))
                        lapWayPoints.append(added);
                }
                merger->mergeWayPointsWithExisting(lapWayPoints, ImportMergeFullSplitAtLaps);
                if (merged)
                    merger->splitRoute(merged, merger->mappedWayPoints(lapWayPoints));
                last = merged ? merger->mappedRoute(merged) : nullptr;
                addUsageCountForCategory(QStringLiteral("MR"));
                break;
            }
            default:
                break;
            }
            result = true;
            if (platform::ProgressSheet *progress = _document.messages().progressIndicatorWindow()) {
                progress->setIndeterminate(false);
                progress->setDoubleValue(progress->doubleValue() + 1.0);
                progress->repaint();
            }
        }
    } catch (...) {
        const std::exception_ptr exception = std::current_exception();
        model->handleModelChangeException(exception);
        // What the merge did before it failed is taken back, so no half-merged route stays.
        if (snapshot)
            restoreNetworkSnapshot(*model, *snapshot);
        last.reset();
        _document.messages().showAlertWithException(exception);
        if (_undoManager)
            _undoManager->removeAllActions();
        freeNetworkSnapshot(snapshot);
        finish();
        return false;
    }
    freeNetworkSnapshot(snapshot);
    finish();
    return result;
}

void MRRouteDocumentModel::modelMergeController(MRModelMergeController *, const QString &)
{
    // A merge reports thousands of times; serving events at each report would cost more than
    // the merge. Every ImportMergeEventInterval is enough for the window to stay responsive.
    if (_importMergeEventTimer.isValid() && _importMergeEventTimer.elapsed() < ImportMergeEventInterval)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    _importMergeEventTimer.start();
}

void MRRouteDocumentModel::performAfterImportMerge(std::function<void()> work)
{
    _workAfterImportMerge.append(std::move(work));
}

void MRRouteDocumentModel::addUsageCountForCategory(const QString &category)
{
    HVUsageStatistic::addSharedCountForCategory(category);
}
