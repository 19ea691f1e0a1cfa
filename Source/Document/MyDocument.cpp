#include "MyDocument.h"

#include "MRDocumentTestCases.h"
#include "MRMainRouteDocument.h"

#include "MRDocumentController.h"

#include "GeoViewPackage/MapView.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
#include "LocalizedDistanceFormatter.h"
#include "LocalizedLengthFormatter.h"
#include "LocalizedLengthTransformer.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRPreferenceValues.h"
#include "MRRoute.h"
#include "MRRouteController.h"
#include "MRSection.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "SidePanels/MRSelectionHistoryController.h"
#include "TBDispatchQueue.h"
#include "UserDefaults+HVKitAdditions.h"

#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Button.h"
#include "Platform/AppKit/ProgressSheet.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace MyDocumentRegistry {

// The documents alive, so that the main window's document can be found.
QList<std::weak_ptr<MyDocument>> &documents()
{
    static QList<std::weak_ptr<MyDocument>> list;
    return list;
}

} // namespace MyDocumentRegistry

namespace MyDocumentRegistry {

// A command of the window reached by its action name, with the control that sent it.
template<void (MyDocument::*Command)(QObject *)>
void performCommand(MyDocument &self, const QVariant &sender)
{
    (self.*Command)(sender.value<QObject *>());
}

// A command of the side panels, which the panel host carries out.
template<void (MRDocumentPanelHost::*Command)(QObject *)>
void performPanelCommand(MyDocument &self, const QVariant &sender)
{
    (self.panelHost().*Command)(sender.value<QObject *>());
}

} // namespace MyDocumentRegistry

static const auto registration =
    platform::ClassRegistration<MyDocument, HVDocument>(QStringLiteral("MyDocument"))
        .version(MyDocument::ClassVersion)
        // The tool control shows and changes the tool through this key; the setter tells observers.
        .property(MyDocument::SelectedToolKey, &MyDocument::selectedTool, &MyDocument::setSelectedTool)
        .manualNotification({MyDocument::SelectedToolKey})
        // Bound image views read the check-point map here; reading an empty cache queues a render.
        .property(MyDocument::CheckPointImageKey,
                  [](const MyDocument &self) { return const_cast<MyDocument &>(self).checkPointImage(); })
        .operation(QStringLiteral("updateCheckPointImage:"),
                   [](MyDocument &self, const QVariant &sender) { self.updateCheckPointImage(sender.value<QObject *>()); })
        .operation(QStringLiteral("notifyDidChangeSelectedTool"), &MyDocument::notifyDidChangeSelectedTool)
        .operation(QStringLiteral("resetSelectedTool"), &MyDocument::resetSelectedTool)
        .operation(QStringLiteral("updateStatusText"), &MyDocument::updateStatusText)
        // The zoom bar's buttons and the map's context menu.
        .operation(QStringLiteral("takeMapZoomActionFrom:"),
                   [](MyDocument &self, const QVariant &sender) {
                       if (const auto *button = qobject_cast<platform::Button *>(sender.value<QObject *>()))
                           self.takeMapZoomActionFrom(button->tag());
                   })
        .operation(QStringLiteral("showDiaryWindow:"),
                   [](MyDocument &self, const QVariant &sender) { self.showDiaryWindow(sender.value<QObject *>()); })
        .operation(QStringLiteral("showTrainingPlan:"),
                   [](MyDocument &self, const QVariant &sender) { self.showTrainingPlan(sender.value<QObject *>()); })
        // export commands and the background map menu's commands
        .operation(QStringLiteral("exportRouteAsGPX:"), &MyDocumentRegistry::performCommand<&MyDocument::exportRouteAsGPX>)
        .operation(QStringLiteral("exportRouteAsKML:"), &MyDocumentRegistry::performCommand<&MyDocument::exportRouteAsKML>)
        .operation(QStringLiteral("exportRouteAsTCX:"), &MyDocumentRegistry::performCommand<&MyDocument::exportRouteAsTCX>)
        .operation(QStringLiteral("exportWayPointsAsGPX:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::exportWayPointsAsGPX>)
        .operation(QStringLiteral("exportRouteAsPDF:"), &MyDocumentRegistry::performCommand<&MyDocument::exportRouteAsPDF>)
        .operation(QStringLiteral("exportRouteCheckpointsAsText:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::exportRouteCheckpointsAsText>)
        .operation(QStringLiteral("sendGPXToGPSUnit:"), &MyDocumentRegistry::performCommand<&MyDocument::sendGPXToGPSUnit>)
        .operation(QStringLiteral("setSectionRating:"), &MyDocumentRegistry::performCommand<&MyDocument::setSectionRating>)
        .operation(QStringLiteral("setSectionLabelDisplay:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::setSectionLabelDisplay>)
        .operation(QStringLiteral("setBackgroundMapSource:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::setBackgroundMapSource>)
        .operation(QStringLiteral("changeBackgroundMaps:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::changeBackgroundMaps>)
        // the side panels the toolbar and the menus open, whose items the validation enables
        .operation(QStringLiteral("showActivitiesBrowser:"),
                   &MyDocumentRegistry::performPanelCommand<&MRDocumentPanelHost::showActivitiesBrowser>)
        .operation(QStringLiteral("showRoutesBrowser:"), &MyDocumentRegistry::performPanelCommand<&MRDocumentPanelHost::showRoutesBrowser>)
        .operation(QStringLiteral("showMapModelMergePanelController:"),
                   &MyDocumentRegistry::performPanelCommand<&MRDocumentPanelHost::showMapModelMergePanelController>)
        .operation(QStringLiteral("showPersonalPreferences:"),
                   &MyDocumentRegistry::performPanelCommand<&MRDocumentPanelHost::showPersonalPreferences>)
        .operation(QStringLiteral("showLocationsBrowser:"),
                   &MyDocumentRegistry::performPanelCommand<&MRDocumentPanelHost::showLocationsBrowser>)
        .operation(QStringLiteral("showDocumentSettings:"),
                   &MyDocumentRegistry::performPanelCommand<&MRDocumentPanelHost::showDocumentSettings>)
        // the route editor pane, whose "new route" item the routes browser offers
        .operation(QStringLiteral("showRouteEditorPane:"),
                   &MyDocumentRegistry::performPanelCommand<&MRDocumentPanelHost::showRouteEditorPane>)
        .operation(QStringLiteral("showRouteEditorLocalPane:"),
                   &MyDocumentRegistry::performPanelCommand<&MRDocumentPanelHost::showRouteEditorLocalPane>)
        .operation(QStringLiteral("showRouteEditorDefaultPane:"),
                   &MyDocumentRegistry::performPanelCommand<&MRDocumentPanelHost::showRouteEditorDefaultPane>)
        // zoom commands and current location
        .operation(QStringLiteral("zoomIn:"), &MyDocumentRegistry::performCommand<&MyDocument::zoomIn>)
        .operation(QStringLiteral("zoomOut:"), &MyDocumentRegistry::performCommand<&MyDocument::zoomOut>)
        .operation(QStringLiteral("zoomToFit:"), &MyDocumentRegistry::performCommand<&MyDocument::zoomToFit>)
        .operation(QStringLiteral("zoomToHikingDetail:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::zoomToHikingDetail>)
        .operation(QStringLiteral("zoomToNaturalSize:"), &MyDocumentRegistry::performCommand<&MyDocument::zoomToNaturalSize>)
        .operation(QStringLiteral("zoomToOverviewSize:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::zoomToOverviewSize>)
        .operation(QStringLiteral("zoomToMinimum:"), &MyDocumentRegistry::performCommand<&MyDocument::zoomToMinimum>)
        .operation(QStringLiteral("zoomToMaximum:"), &MyDocumentRegistry::performCommand<&MyDocument::zoomToMaximum>)
        .operation(QStringLiteral("zoomToCurrentLocation:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::zoomToCurrentLocation>)
        .operation(QStringLiteral("rotate:"), &MyDocumentRegistry::performCommand<&MyDocument::rotate>)
        // delete, duplicate and copy
        .operation(QStringLiteral("delete:"), &MyDocumentRegistry::performCommand<&MyDocument::deleteCommand>)
        .operation(QStringLiteral("deleteRouteCheckPoint:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::deleteRouteCheckPoint>)
        .operation(QStringLiteral("duplicate:"), &MyDocumentRegistry::performCommand<&MyDocument::duplicate>)
        .operation(QStringLiteral("copy:"), &MyDocumentRegistry::performCommand<&MyDocument::copy>)
        // devices, helper programs, web links and printing
        .operation(QStringLiteral("importWorkoutsFromGPSUnit:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::importWorkoutsFromGPSUnit>)
        .operation(QStringLiteral("launchHelperApplication:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::launchHelperApplication>)
        .operation(QStringLiteral("importWorkoutsFromiPhone:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::importWorkoutsFromiPhone>)
        .operation(QStringLiteral("importWorkoutsFromiPod:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::importWorkoutsFromiPod>)
        .operation(QStringLiteral("importWorkoutsFromGarminDevice:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::importWorkoutsFromGarminDevice>)
        .operation(QStringLiteral("importWorkoutsFromSuuntoDevice:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::importWorkoutsFromSuuntoDevice>)
        .operation(QStringLiteral("importWorkoutsFromSuunto2Device:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::importWorkoutsFromSuunto2Device>)
        .operation(QStringLiteral("importWorkoutsFromPaceLedger:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::importWorkoutsFromPaceLedger>)
        .operation(QStringLiteral("importWorkoutsFromNikePlus:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::importWorkoutsFromNikePlus>)
        .operation(QStringLiteral("importWorkoutsFromGarminConnect:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::importWorkoutsFromGarminConnect>)
        .operation(QStringLiteral("sendKMLToGoogleEarth:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::sendKMLToGoogleEarth>)
        .operation(QStringLiteral("sendCourseToGoogleEarth:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::sendCourseToGoogleEarth>)
        .operation(QStringLiteral("openAppStoreLink:"), &MyDocumentRegistry::performCommand<&MyDocument::openAppStoreLink>)
        .operation(QStringLiteral("synchronize:"), &MyDocumentRegistry::performCommand<&MyDocument::synchronize>)
        .operation(QStringLiteral("searchWayPointUsingToolbarSearchField:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::searchWayPointUsingToolbarSearchField>)
        .operation(QStringLiteral("showWayPointInInternet:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::showWayPointInInternet>)
        .operation(QStringLiteral("showNearbyTracks:"), &MyDocumentRegistry::performCommand<&MyDocument::showNearbyTracks>)
        .operation(QStringLiteral("printDocument:"), &MyDocumentRegistry::performCommand<&MyDocument::printDocument>)
        // the menus' commands of the network, its routes and its tracks
        .operation(QStringLiteral("importFromFile:"), &MyDocumentRegistry::performCommand<&MyDocument::importFromFile>)
        .operation(QStringLiteral("importWorkoutsWithDeviceSync:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::importWorkoutsWithDeviceSync>)
        .operation(QStringLiteral("editRoute:"), &MyDocumentRegistry::performCommand<&MyDocument::editRoute>)
        .operation(QStringLiteral("duplicateAndEditRoute:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::duplicateAndEditRoute>)
        .operation(QStringLiteral("addRunLogEntry:"), &MyDocumentRegistry::performCommand<&MyDocument::addRunLogEntry>)
        .operation(QStringLiteral("playbackRoute:"), &MyDocumentRegistry::performCommand<&MyDocument::playbackRoute>)
        .operation(QStringLiteral("playbackCourse:"), &MyDocumentRegistry::performCommand<&MyDocument::playbackCourse>)
        .operation(QStringLiteral("removeRedundant:"), &MyDocumentRegistry::performCommand<&MyDocument::removeRedundant>)
        .operation(QStringLiteral("compressSelection:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::compressSelection>)
        .operation(QStringLiteral("removeElevationForSelection:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::removeElevationForSelection>)
        .operation(QStringLiteral("trimSelectionFromActiveTrackController:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::trimSelectionFromActiveTrackController>)
        .operation(QStringLiteral("removeSelectionFromActiveTrackController:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::removeSelectionFromActiveTrackController>)
        .operation(QStringLiteral("showInfoPane:"), &MyDocumentRegistry::performPanelCommand<&MRDocumentPanelHost::showInfoPane>)
        // The Route menu's tool items: the item's tag is the tool, as the tool control's segments.
        .operation(QStringLiteral("takeSelectedToolFrom:"),
                   [](MyDocument &self, const QVariant &sender) {
                       if (const QObject *item = sender.value<QObject *>())
                           self.setSelectedTool(static_cast<unsigned long>(item->property("tag").toLongLong()));
                   })
        // selection history, check-point animation and the debug menu
        .operation(MyDocument::RouteCheckPointAnimationDidEndSelector,
                   [](MyDocument &self, const QVariant &context) { self.routeCheckPointAnimationDidEnd(context.toMap()); })
        .operation(QStringLiteral("lookupRouteDebugMode:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::lookupRouteDebugMode>)
        .operation(QStringLiteral("selectionInfo:"), &MyDocumentRegistry::performCommand<&MyDocument::selectionInfo>)
        .operation(QStringLiteral("writeSelectionSnapshot:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::writeSelectionSnapshot>)
        .operation(QStringLiteral("writeModelSnapshot:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::writeModelSnapshot>)
        .operation(QStringLiteral("debugGenerateRoutes:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::debugGenerateRoutes>)
        .operation(QStringLiteral("debugTestProofOfConcept:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::debugTestProofOfConcept>);

std::shared_ptr<MyDocument> MyDocument::create()
{
    auto document = std::make_shared<MyDocument>();
    document->init();
    MyDocumentRegistry::documents().append(document);
    return document;
}

MyDocument::MyDocument() = default;


void MyDocument::init()
{
    _selectedTool = std::numeric_limits<long>::max();
    _distanceTransformer = std::make_shared<LocalizedLengthTransformer>();
    _localizedDistanceFormatter = std::make_shared<LocalizedDistanceFormatter>();
    _localizedLengthFormatter = std::make_shared<LocalizedLengthFormatter>();
    _undoManager = std::make_shared<HVUndoManager>();
    // The panel host makes the map export controller.
    _panelHost = std::make_unique<MRDocumentPanelHost>(*this);
    _windowSetup = std::make_unique<MRDocumentWindowSetup>(*this);

    // The network and its controllers; the window's views bind to these.
    _ibWayPointsController = std::make_shared<HVExtendedArrayController>(platform::ObjectList());
    _ibSectionsController = std::make_shared<HVExtendedArrayController>(platform::ObjectList());
    _ibRoutesController = std::make_shared<HVExtendedArrayController>(platform::ObjectList());
    _ibActiveTrackController = std::make_shared<MRTrackController>();
    _ibModelController = std::make_shared<MRModelController>();
    _ibModelController->setUndoManager(_undoManager);
    _ibModelController->setWayPointsController(_ibWayPointsController);
    _ibModelController->setSectionsController(_ibSectionsController);
    _ibModelController->setRoutesController(_ibRoutesController);
    auto history = MRSelectionHistoryController::create();
    history->setDelegate(std::static_pointer_cast<MyDocument>(shared_from_this()));
    _panelHost->setSelectionHistoryController(history);

    observeUserDefaults();
}

void MyDocument::observeUserDefaults()
{
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    auto &center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, platform::UserDefaults::DidChangeNotification, nullptr);
    center.addObserver(this, platform::UserDefaults::DidChangeNotification, nullptr, [weakSelf](const platform::Notification &) {
        // A default may change on any thread (the tile pipeline's workers and the map sources'
        // probes set some); the document and its views answer on the main thread.
        HVPerformOnMain([weakSelf] {
            if (const auto self = weakSelf.lock())
                self->userDefaultsDidChange();
        });
    });
}

// ---- Accessors ----

MRRouteDocumentInterfaces MyDocument::routeDocumentInterfaces()
{
    MRRouteDocumentInterfaces interfaces;
    interfaces.document = this;
    interfaces.model = this;
    interfaces.messages = this;
    interfaces.map = this;
    interfaces.window = _panelHost.get();
    interfaces.progress = this;
    return interfaces;
}

std::shared_ptr<MyDocument> MyDocument::mainDocument()
{
    QWidget *window = platform::Application::mainWindow();
    if (!window)
        return nullptr;
    auto &documents = MyDocumentRegistry::documents();
    documents.removeIf([](const std::weak_ptr<MyDocument> &document) { return document.expired(); });
    for (const auto &weak : documents) {
        const auto document = weak.lock();
        if (document && document->documentWindow() == window)
            return document;
    }
    return nullptr;
}

platform::UndoManager *MyDocument::undoManager()
{
    return _undoManagerInUse ? *_undoManagerInUse : _undoManager.get();
}

void MyDocument::setUndoManagerInUse(platform::UndoManager *manager)
{
    if (manager == _undoManager.get())
        _undoManagerInUse.reset();
    else
        _undoManagerInUse = manager;
}

QLabel *MyDocument::statusTextField() const
{
    return _statusTextField;
}

void MyDocument::setStatusTextField(QLabel *textField)
{
    _statusTextField = textField;
}

QLabel *MyDocument::statusImageView() const
{
    return _statusImageView;
}

void MyDocument::setStatusImageView(QLabel *imageView)
{
    _statusImageView = imageView;
}

MapView *MyDocument::mapView() const
{
    return _ibMapView;
}

MapView *MyDocument::mainMapView()
{
    return _ibMapView;
}

void MyDocument::setMapView(MapView *mapView)
{
    _ibMapView = mapView;
}

std::shared_ptr<platform::Object> MyDocument::appController()
{
    return platform::Application::delegate();
}

// ---- State ----

bool MyDocument::commitEditing()
{
    // Every controller is asked, also after one refused.
    const bool wayPoints = commitEditingOfController(_ibWayPointsController);
    const bool sections = commitEditingOfController(_ibSectionsController);
    const bool routes = commitEditingOfController(_ibRoutesController);
    return wayPoints && sections && routes;
}

bool MyDocument::commitEditingOfController(const std::shared_ptr<HVExtendedArrayController> &)
{
    // The controllers hold no editors of their own: the views bound to them commit on editing.
    return true;
}

bool MyDocument::emptyDocument() const
{
    return !_ibModelController || _ibModelController->isEmpty();
}

bool MyDocument::canImportXML() const
{
    return (_ibModelController && _ibModelController->hasCoordinates()) || emptyDocument();
}

bool MyDocument::validateCanImportXML()
{
    if (canImportXML())
        return true;
    showAssistanceMessage(QStringLiteral("needsCalibratedMap"));
    return false;
}

void MyDocument::baseUpdateChangeCount(platform::DocumentChangeType change)
{
    platform::Document::updateChangeCount(change);
}

// ---- Commands and reactions ----

void MyDocument::resetMapDisplayLocation()
{
    if (_ibMapView)
        _ibMapView->setCenterOnUserLocation();
}

void MyDocument::reloadBackgroundMaps()
{
    if (_ibModelController)
        _ibModelController->flushCaches();
    if (_ibMapView) {
        _ibMapView->deleteBackgoundMapsForAllZoomLevels();
        _ibMapView->reloadBackgoundMapsForAllZoomLevels();
    }
}

void MyDocument::mapViewZoomOrCenterChanged()
{
    if (panelHost().selectionHistoryController())
        panelHost().selectionHistoryController()->saveState();
}

void MyDocument::queueOnMainTaskQueue(const QString &operation, std::function<void(MyDocument &)> work)
{
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    const QString signature = QString::asprintf("%p_", static_cast<const void *>(this)) + operation;
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, shared_from_this(), 0.1, [weakSelf, work]() {
        if (const auto self = weakSelf.lock())
            work(*self);
    });
}

void MyDocument::userDefaultsDidChange()
{
    if (isBeingOpened() || isClosedOrCanceled())
        return;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const auto changed = [this](const QString &key) { return HVKitAdditions::hasChangesToDefaults(_lastUserDefaults, key); };
    if (changed(SectionUseAltitudeFilterDefault))
        queueOnMainTaskQueue(QStringLiteral("performUserDefaultsDidChange"),
                             [](MyDocument &document) { document.performUserDefaultsDidChange(); });
    if (changed(MRPreferenceValues::MeasurementUnitsKey))
        updateStatusTextForUnits();
    if (changed(MapScaleToFitSelectedRouteDefault) && _ibMapView)
        _ibMapView->setUseZoomToFitSelectedRoute(defaults.boolForKey(MapScaleToFitSelectedRouteDefault));
    if (changed(MapShowContourQualityDefault) || changed(MapDownloadQualityDefault)) {
        updateCheckedMapSource();
        if (_ibMapView)
            _ibMapView->reloadBackgroundMap(false);
    }
    _lastUserDefaults = defaults.dictionaryRepresentation();
}

void MyDocument::performUserDefaultsDidChange()
{
    const bool filter = platform::UserDefaults::standard().boolForKey(SectionUseAltitudeFilterDefault);
    if (filter != MRTrack::usesAltitudeNoiseFilter() && _ibModelController) {
        MRTrack::setUsesAltitudeNoiseFilter(filter);
        // Altitudes, ascents and descents are computed again with the filter as it now stands.
        for (const auto &route : _ibModelController->routes())
            route->flushCaches();
        for (const auto &section : _ibModelController->sections())
            section->flushCaches();
    }
    if (panelHost().workoutGraphViewController())
        panelHost().workoutGraphViewController()->reloadData();
}

std::shared_ptr<platform::Document> MRMainRouteDocument::document()
{
    return MyDocument::mainDocument();
}

// ---- Parts of the document ----

MRDocumentPanelHost &MyDocument::panelHost() const
{
    return *_panelHost;
}

MRDocumentWindowSetup &MyDocument::windowSetup() const
{
    return *_windowSetup;
}

// ---- The window: what the platform document asks, and the views the document keeps ----

void MyDocument::makeWindowControllers()
{
    _windowSetup->makeWindowControllers();
}

QString MyDocument::localizedStringForKey(const QString &key)
{
    return _windowSetup->localizedStringForKey(key);
}

void MyDocument::showWindows()
{
    _windowSetup->showWindows();
}

void MyDocument::setUpdateOnObserve(bool update)
{
    _windowSetup->setUpdateOnObserve(update);
}

HVButtonArray *MyDocument::buttonArray() const
{
    return _buttonArray;
}

void MyDocument::setButtonArray(HVButtonArray *buttonArray)
{
    _buttonArray = buttonArray;
}

QWidget *MyDocument::progressContentView() const
{
    return _ibProgressContentView;
}

void MyDocument::setProgressContentView(QWidget *view)
{
    _ibProgressContentView = view;
}

// ---- Side panels: the editor panels' delegate and the calls of other seams ----

void MyDocument::windowControllerWillClose(HVWindowController *controller)
{
    _panelHost->windowControllerWillClose(controller);
}

void MyDocument::windowControllerDidClose(HVWindowController *controller)
{
    _panelHost->windowControllerDidClose(controller);
}

void MyDocument::showEditorPane(QWidget *view)
{
    _panelHost->showEditorPane(view);
}

bool MyDocument::canCloseActivePanelController()
{
    return _panelHost->canCloseActivePanelController();
}

bool MyDocument::installEditorPanelController(const std::shared_ptr<MRPanelEditorController> &panel)
{
    return _panelHost->installEditorPanelController(panel);
}

void MyDocument::willOpenPanelController(const std::shared_ptr<MRPanelController> &panel)
{
    _panelHost->willOpenPanelController(panel);
}

void MyDocument::didOpenPanelController(const std::shared_ptr<MRPanelController> &panel)
{
    _panelHost->didOpenPanelController(panel);
}

void MyDocument::showMapModelMergePanelController(QObject *sender)
{
    _panelHost->showMapModelMergePanelController(sender);
}

void MyDocument::showRoutesBrowser(QObject *sender)
{
    _panelHost->showRoutesBrowser(sender);
}

void MyDocument::showActivitiesBrowser(QObject *sender)
{
    _panelHost->showActivitiesBrowser(sender);
}

void MyDocument::showActivityInBrowser(const std::shared_ptr<ASActivity> &activity)
{
    _panelHost->showActivityInBrowser(activity);
}

void MyDocument::showPersonalPreferences(QObject *sender)
{
    _panelHost->showPersonalPreferences(sender);
}

void MyDocument::showLocationsBrowser(QObject *sender)
{
    _panelHost->showLocationsBrowser(sender);
}

void MyDocument::showCourseImportExportPane(QObject *sender)
{
    _panelHost->showCourseImportExportPane(sender);
}

void MyDocument::showBonjourRouteExchangePane(QObject *sender)
{
    _panelHost->showBonjourRouteExchangePane(sender);
}

std::shared_ptr<WorkoutImportController> MyDocument::showImportWorkoutWithMergePaneWithFilePath(const QString &path)
{
    return _panelHost->showImportWorkoutWithMergePaneWithFilePath(path);
}

std::shared_ptr<WorkoutCourseImportController> MyDocument::showImportWorkoutCoursePaneWithFilePath(const QString &path)
{
    return _panelHost->showImportWorkoutCoursePaneWithFilePath(path);
}

std::shared_ptr<WorkoutCourseImportController> MyDocument::showImportWorkoutCoursePaneWithImportDict(
    const MRImportResult &importDict)
{
    return _panelHost->showImportWorkoutCoursePaneWithImportDict(importDict);
}

std::shared_ptr<RouteCourseImportController> MyDocument::showImportRouteCoursePaneWithFilePath(const QString &path)
{
    return _panelHost->showImportRouteCoursePaneWithFilePath(path);
}

void MyDocument::showExportRoutesPane(unsigned long mode)
{
    _panelHost->showExportRoutesPane(mode);
}

void MyDocument::showDocumentSettings(QObject *sender)
{
    _panelHost->showDocumentSettings(sender);
}

void MyDocument::showInfoPane(QObject *sender)
{
    _panelHost->showInfoPane(sender);
}

std::shared_ptr<MRRouteItemBrowser> MyDocument::activeWorkoutImportController() const
{
    return _panelHost->activeWorkoutImportController();
}

std::shared_ptr<WorkoutCourseImportController> MyDocument::installImportWorkoutsCourseImportController(
    const std::shared_ptr<WorkoutCourseImportController> &controller)
{
    return _panelHost->installImportWorkoutsCourseImportController(controller);
}
