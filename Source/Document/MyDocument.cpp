#include "MyDocument.h"

#include "MRDocumentMessages.h"
#include "MRDocumentPrinter.h"
#include "MRDocumentToolbar.h"
#include "MRDocumentTestCases.h"
#include "MRMainRouteDocument.h"

#include "MRDocumentController.h"

#include "GeoViewPackage/MapView.h"
#include "HVExtendedArrayController.h"
#include "HVKeyValueObserver.h"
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
#include "Platform/AppKit/ControlBindings.h"
#include "Platform/AppKit/ProgressSheet.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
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
        .operation(QStringLiteral("notifyDidChangeSelectedTool"),
                   [](MyDocument &self) { self.documentToolbar().notifyDidChangeSelectedTool(); })
        .operation(QStringLiteral("resetSelectedTool"), [](MyDocument &self) { self.documentToolbar().resetSelectedTool(); })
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
                   [](MyDocument &self, const QVariant &sender) {
                       self.documentToolbar().showTrainingPlan(sender.value<QObject *>());
                   })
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
        .operation(QStringLiteral("setSectionRating:"),
                   [](MyDocument &self, const QVariant &sender) {
                       self.documentToolbar().setSectionRating(sender.value<QObject *>());
                   })
        .operation(QStringLiteral("setSectionLabelDisplay:"),
                   [](MyDocument &self, const QVariant &sender) {
                       self.documentToolbar().setSectionLabelDisplay(sender.value<QObject *>());
                   })
        .operation(QStringLiteral("setBackgroundMapSource:"),
                   [](MyDocument &self, const QVariant &sender) {
                       self.documentToolbar().setBackgroundMapSource(sender.value<QObject *>());
                   })
        .operation(QStringLiteral("changeBackgroundMaps:"),
                   [](MyDocument &self, const QVariant &sender) {
                       self.documentToolbar().changeBackgroundMaps(sender.value<QObject *>());
                   })
        // the side panels the toolbar and the menus open, whose items the validation enables
        .operation(QStringLiteral("showActivitiesBrowser:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::showActivitiesBrowser>)
        .operation(QStringLiteral("showRoutesBrowser:"), &MyDocumentRegistry::performCommand<&MyDocument::showRoutesBrowser>)
        .operation(QStringLiteral("showMapModelMergePanelController:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::showMapModelMergePanelController>)
        .operation(QStringLiteral("showPersonalPreferences:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::showPersonalPreferences>)
        .operation(QStringLiteral("showLocationsBrowser:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::showLocationsBrowser>)
        .operation(QStringLiteral("showDocumentSettings:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::showDocumentSettings>)
        // the route editor pane, whose "new route" item the routes browser offers
        .operation(QStringLiteral("showRouteEditorPane:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::showRouteEditorPane>)
        .operation(QStringLiteral("showRouteEditorLocalPane:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::showRouteEditorLocalPane>)
        .operation(QStringLiteral("showRouteEditorDefaultPane:"),
                   &MyDocumentRegistry::performCommand<&MyDocument::showRouteEditorDefaultPane>)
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
        .operation(QStringLiteral("showInfoPane:"), &MyDocumentRegistry::performCommand<&MyDocument::showInfoPane>)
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
    _distanceTransformer = std::make_shared<LocalizedLengthTransformer>();
    _messages = makeMessages();
    _printer = std::make_unique<MRDocumentPrinter>(*this);
    _documentToolbar = std::make_unique<MRDocumentToolbar>(*this);
    _undoManager = std::make_shared<HVUndoManager>();
    // initWithDocument: the export controller makes its off-screen map view on first use.
    _mapExportController = std::make_unique<MapExportController>(this);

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
    _selectionHistoryController = history;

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
    interfaces.messages = _messages.get();
    interfaces.map = this;
    interfaces.window = this;
    interfaces.progress = _messages.get();
    return interfaces;
}

// ---- Parts of the document ----

MRDocumentMessages &MyDocument::messages() const
{
    return *_messages;
}

MRDocumentPrinter &MyDocument::printer() const
{
    return *_printer;
}

MRDocumentToolbar &MyDocument::documentToolbar() const
{
    return *_documentToolbar;
}

std::unique_ptr<MRDocumentMessages> MyDocument::makeMessages()
{
    return std::make_unique<MRDocumentMessages>(*this);
}

// forwards to messages(): callers still in other seams
void MyDocument::showAssistanceMessage(const QString &key) { messages().showAssistanceMessage(key); }
void MyDocument::showAlertWithMessage(const QString &key) { messages().showAlertWithMessage(key); }
void MyDocument::setStatusText(const QString &text, unsigned long state) { messages().setStatusText(text, state); }
void MyDocument::updateStatusText() { messages().updateStatusText(); }
void MyDocument::setStatusTextForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint)
{
    messages().setStatusTextForWayPoint(wayPoint);
}
void MyDocument::setStatusTextForSection(const std::shared_ptr<MRSection> &section)
{
    messages().setStatusTextForSection(section);
}
void MyDocument::setStatusTextForRoute(const std::shared_ptr<MRRoute> &route)
{
    messages().setStatusTextForRoute(route);
}
void MyDocument::setStatusTextForRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    messages().setStatusTextForRouteCheckPoint(checkPoint);
}
void MyDocument::setStatusTextField(QLabel *textField) { messages().setStatusTextField(textField); }
void MyDocument::setStatusImageView(QLabel *imageView) { messages().setStatusImageView(imageView); }
void MyDocument::showProgressIndication(bool show, const QString &statusKey)
{
    messages().showProgressIndication(show, statusKey);
}
platform::ProgressSheet *MyDocument::progressIndicatorWindow() const { return messages().progressIndicatorWindow(); }
QString MyDocument::localizedDistanceForFloat(double metres) { return messages().localizedDistanceForFloat(metres); }
QString MyDocument::localizedHeightForFloat(double metres) { return messages().localizedHeightForFloat(metres); }
QString MyDocument::longStringForDirection(const QString &key) const { return messages().longStringForDirection(key); }
QString MyDocument::defaultStringForName(const QString &name) { return messages().defaultStringForName(name); }
QWidget *MyDocument::sheetWindow() const { return messages().sheetWindow(); }

// The map view's delegate and the map export's document
void MyDocument::showAssistanceMessage(const QString &key, bool alwaysShow)
{
    messages().showAssistanceMessage(key, alwaysShow);
}
void MyDocument::showAlertWithException(std::exception_ptr exception) { messages().showAlertWithException(exception); }
void MyDocument::showAlertWithErrorMessage(const QString &message) { messages().showAlertWithErrorMessage(message); }
void MyDocument::showStatusMessageForRoute(const std::shared_ptr<MRRoute> &route)
{
    messages().showStatusMessageForRoute(route);
}
void MyDocument::showWarningStatusMessage(const QString &key) { messages().showWarningStatusMessage(key); }
void MyDocument::showAssistanceStatusMessage(const QString &key) { messages().showAssistanceStatusMessage(key); }
void MyDocument::removeWarningStatusMessage(const QString &key) { messages().removeWarningStatusMessage(key); }

bool MyDocument::presentError(const platform::Error &error) { return messages().presentError_v5(error); }

// The selected tool, the toolbar and the validation
unsigned long MyDocument::selectedTool() const { return documentToolbar().selectedTool(); }
void MyDocument::setSelectedTool(unsigned long tool) { documentToolbar().setSelectedTool(tool); }
void MyDocument::setupToolbar() { documentToolbar().setupToolbar(); }
platform::Toolbar *MyDocument::toolbar() const { return documentToolbar().toolbar(); }
platform::ToolbarItem *MyDocument::toolbarSearchItem() const { return documentToolbar().toolbarSearchItem(); }
void MyDocument::mapViewDidChangeInteractionMode(const platform::Notification &notification)
{
    documentToolbar().mapViewDidChangeInteractionMode(notification);
}
void MyDocument::selectedToolWillChange(const platform::Notification &notification)
{
    documentToolbar().selectedToolWillChange(notification);
}
void MyDocument::updateForMapViewInteractionModeChange(const platform::KeyValueChange &change)
{
    documentToolbar().updateForMapViewInteractionModeChange(change);
}
void MyDocument::setModeForMapViewTools(unsigned long flag) { documentToolbar().setModeForMapViewTools(flag); }
void MyDocument::showDiaryWindow(QObject *sender) { documentToolbar().showDiaryWindow(sender); }
bool MyDocument::validateMenuItem(QAction *item) { return documentToolbar().validateMenuItem(item); }
bool MyDocument::validateToolbarItem(QObject *item) { return documentToolbar().validateToolbarItem(item); }
bool MyDocument::validateUserInterfaceItem(QObject *item) { return documentToolbar().validateUserInterfaceItem(item); }
void MyDocument::updateCheckedMapSource() { documentToolbar().updateCheckedMapSourceMenu(); }

// The platform's printing
platform::PrintInfo MyDocument::printInfo() const { return printer().printInfo(); }
void MyDocument::printDocument(QObject *sender) { printer().printDocument(sender); }
bool MyDocument::printToPrinter(QPrinter &printer, platform::Error *error)
{
    return this->printer().printToPrinter(printer, error);
}
void MyDocument::prepareToPrint(std::function<void(bool ready)> ready) { printer().prepareToPrint(std::move(ready)); }

// ---- Views of the window layout the toolbar and the tools work with ----

platform::SegmentedControl *MyDocument::mapViewModeTools() const
{
    return _ibMapViewModeTools;
}

void MyDocument::setMapViewModeTools(platform::SegmentedControl *control)
{
    if (control == _ibMapViewModeTools)
        return;
    if (_ibMapViewModeTools)
        platform::ControlBindings::unbind(_ibMapViewModeTools, platform::SelectedIndexBinding);
    _ibMapViewModeTools = control;
    if (control)
        platform::ControlBindings::bind(control, platform::SelectedIndexBinding, shared_from_this(), SelectedToolKey);
}

QSlider *MyDocument::mapViewScaleSliderView() const
{
    return _ibMapViewScaleSliderView;
}

void MyDocument::setMapViewScaleSliderView(QSlider *slider)
{
    _ibMapViewScaleSliderView = slider;
}

QLineEdit *MyDocument::wayPointSearchFieldView() const
{
    return _ibWayPointSearchFieldView;
}

void MyDocument::setWayPointSearchFieldView(QLineEdit *field)
{
    _ibWayPointSearchFieldView = field;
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
    messages().showAssistanceMessage(QStringLiteral("needsCalibratedMap"));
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
    if (_selectionHistoryController)
        _selectionHistoryController->saveState();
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
        messages().updateStatusTextForUnits();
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
    if (_workoutGraphViewController)
        _workoutGraphViewController->reloadData();
}

std::shared_ptr<platform::Document> MRMainRouteDocument::document()
{
    return MyDocument::mainDocument();
}
