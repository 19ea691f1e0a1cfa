/*
 * Builds the document object and ties its parts together. Creation makes the parts in a fixed
 * order, hands them a reference to the document and enters the document in a process-wide weak
 * list, from which the main window's document is looked up. A table filled during static
 * initialization maps action names to calls on those parts, and many of the other methods only
 * forward to the part that does the work. Changes to the user defaults arrive as a notification,
 * are moved to the main thread and are compared with the last snapshot before the model, the
 * messages or the map are touched.
 */
#include "MyDocument.h"

#include "MRDocumentMap.h"
#include "MRDocumentSelection.h"
#include "MRDocumentMessages.h"
#include "MRDocumentPrinter.h"
#include "MRDocumentToolbar.h"
#include "MRDocumentPanelHost.h"
#include "MRDocumentWindowSetup.h"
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
#include "Platform/AppKit/ModifierKeys.h"
#include "Platform/AppKit/ProgressSheet.h"
#include "Platform/AppKit/SegmentedControl.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QWidget>

#include <algorithm>

namespace MyDocumentRegistry {

// The documents alive, so that the main window's document can be found.
QList<std::weak_ptr<MyDocument>> &documents()
{
    // Being local to the function, the list is constructed on first use and does not depend on the
    // order of static initialization. The entries are weak, so being listed does not keep a
    // document alive; a dead entry stays until mainDocument() next sweeps the list.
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

// The same for a command of the document's selection.
template<void (MRDocumentSelection::*Command)(QObject *)>
void performSelectionCommand(MyDocument &self, const QVariant &sender)
{
    (self.selection().*Command)(sender.value<QObject *>());
}

// The same for a command of the document's map display.
template<void (MRDocumentMap::*Command)(QObject *)>
void performMapCommand(MyDocument &self, const QVariant &sender)
{
    (self.map().*Command)(sender.value<QObject *>());
}

// A command of the network part (model()) reached by its action name on the document.
template<void (MRRouteDocumentModel::*Command)(QObject *)>
void performModelCommand(MyDocument &self, const QVariant &sender)
{
    (self.model().*Command)(sender.value<QObject *>());
}

// A command of the exchange part (exchange()) reached by its action name on the document.
template<void (MRDocumentExchange::*Command)(QObject *)>
void performExchangeCommand(MyDocument &self, const QVariant &sender)
{
    (self.exchange().*Command)(sender.value<QObject *>());
}

// A developer command of the printer's selection report.
template<void (MRDocumentPrinter::*Command)(QObject *)>
void performPrinterCommand(MyDocument &self, const QVariant &sender)
{
    (self.printer().*Command)(sender.value<QObject *>());
}

// A command of the side panels, which the panel host carries out.
template<void (MRDocumentPanelHost::*Command)(QObject *)>
void performPanelCommand(MyDocument &self, const QVariant &sender)
{
    (self.panelHost().*Command)(sender.value<QObject *>());
}

} // namespace MyDocumentRegistry

// Runs during static initialization, but the handlers only touch a document when an action is
// performed. The names are plain strings, so the compiler does not notice one that no longer
// matches its menu item or control. In the names spelled out here, a trailing colon goes with a
// handler that takes an argument, and a name without one goes with a handler that takes just the
// document. A sender that holds no QObject reaches the command as null, so commands added here
// have to cope with a null sender.
static const auto registration =
    platform::ClassRegistration<MyDocument, HVDocument>(QStringLiteral("MyDocument"))
        .version(MyDocument::ClassVersion)
        // The tool control shows and changes the tool through this key; the setter tells observers.
        .property(MyDocument::SelectedToolKey, &MyDocument::selectedTool, &MyDocument::setSelectedTool)
        .manualNotification({MyDocument::SelectedToolKey})
        // Bound image views read the check-point map here; reading an empty cache queues a render.
        .property(MRDocumentMap::CheckPointImageKey,
                  [](const MyDocument &self) { return self.map().checkPointImage(); })
        .operation(QStringLiteral("updateCheckPointImage:"),
                   [](MyDocument &self, const QVariant &sender) { self.map().updateCheckPointImage(sender.value<QObject *>()); })
        .operation(QStringLiteral("notifyDidChangeSelectedTool"),
                   [](MyDocument &self) { self.documentToolbar().notifyDidChangeSelectedTool(); })
        .operation(QStringLiteral("resetSelectedTool"), [](MyDocument &self) { self.documentToolbar().resetSelectedTool(); })
        .operation(QStringLiteral("updateStatusText"), [](MyDocument &self) { self.messages().updateStatusText(); })
        // The zoom bar's buttons and the map's context menu.
        .operation(QStringLiteral("takeMapZoomActionFrom:"),
                   [](MyDocument &self, const QVariant &sender) {
                       // The action needs the sender's tag to know which zoom is meant, so a
                       // sender that is not a platform::Button, or no sender at all, does nothing.
                       if (const auto *button = qobject_cast<platform::Button *>(sender.value<QObject *>()))
                           self.map().takeMapZoomActionFrom(button->tag());
                   })
        .operation(QStringLiteral("showDiaryWindow:"),
                   [](MyDocument &self, const QVariant &sender) { self.documentToolbar().showDiaryWindow(sender.value<QObject *>()); })
        .operation(QStringLiteral("showTrainingPlan:"),
                   [](MyDocument &self, const QVariant &sender) {
                       // The toolbar's commands are written out as lambdas because the perform
                       // templates above cover the document itself, the selection, the map, the
                       // model, the exchange, the printer and the panel host, but not
                       // documentToolbar().
                       self.documentToolbar().showTrainingPlan(sender.value<QObject *>());
                   })
        // export commands and the background map menu's commands
        .operation(QStringLiteral("exportRouteAsGPX:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::exportRouteAsGPX>)
        .operation(QStringLiteral("exportRouteAsKML:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::exportRouteAsKML>)
        .operation(QStringLiteral("exportRouteAsTCX:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::exportRouteAsTCX>)
        .operation(QStringLiteral("exportWayPointsAsGPX:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::exportWayPointsAsGPX>)
        .operation(QStringLiteral("exportRouteAsPDF:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::exportRouteAsPDF>)
        .operation(QStringLiteral("exportRouteCheckpointsAsText:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::exportRouteCheckpointsAsText>)
        .operation(QStringLiteral("sendGPXToGPSUnit:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::sendGPXToGPSUnit>)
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
        .operation(QStringLiteral("zoomIn:"), &MyDocumentRegistry::performMapCommand<&MRDocumentMap::zoomIn>)
        .operation(QStringLiteral("zoomOut:"), &MyDocumentRegistry::performMapCommand<&MRDocumentMap::zoomOut>)
        .operation(QStringLiteral("zoomToFit:"), &MyDocumentRegistry::performMapCommand<&MRDocumentMap::zoomToFit>)
        .operation(QStringLiteral("zoomToHikingDetail:"),
                   &MyDocumentRegistry::performMapCommand<&MRDocumentMap::zoomToHikingDetail>)
        .operation(QStringLiteral("zoomToNaturalSize:"), &MyDocumentRegistry::performMapCommand<&MRDocumentMap::zoomToNaturalSize>)
        .operation(QStringLiteral("zoomToOverviewSize:"),
                   &MyDocumentRegistry::performMapCommand<&MRDocumentMap::zoomToOverviewSize>)
        .operation(QStringLiteral("zoomToMinimum:"), &MyDocumentRegistry::performMapCommand<&MRDocumentMap::zoomToMinimum>)
        .operation(QStringLiteral("zoomToMaximum:"), &MyDocumentRegistry::performMapCommand<&MRDocumentMap::zoomToMaximum>)
        .operation(QStringLiteral("zoomToCurrentLocation:"),
                   &MyDocumentRegistry::performMapCommand<&MRDocumentMap::zoomToCurrentLocation>)
        .operation(QStringLiteral("rotate:"), &MyDocumentRegistry::performMapCommand<&MRDocumentMap::rotate>)
        // delete, duplicate and copy
        .operation(QStringLiteral("delete:"),
                   &MyDocumentRegistry::performModelCommand<&MRRouteDocumentModel::deleteCommand>)
        .operation(QStringLiteral("deleteRouteCheckPoint:"),
                   &MyDocumentRegistry::performModelCommand<&MRRouteDocumentModel::deleteRouteCheckPoint>)
        .operation(QStringLiteral("duplicate:"),
                   &MyDocumentRegistry::performModelCommand<&MRRouteDocumentModel::duplicate>)
        .operation(QStringLiteral("copy:"), &MyDocumentRegistry::performModelCommand<&MRRouteDocumentModel::copy>)
        // devices, helper programs, web links and printing
        .operation(QStringLiteral("importWorkoutsFromGPSUnit:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::importWorkoutsFromGPSUnit>)
        .operation(QStringLiteral("launchHelperApplication:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::launchHelperApplication>)
        .operation(QStringLiteral("importWorkoutsFromiPhone:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::importWorkoutsFromiPhone>)
        .operation(QStringLiteral("importWorkoutsFromiPod:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::importWorkoutsFromiPod>)
        .operation(QStringLiteral("importWorkoutsFromGarminDevice:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::importWorkoutsFromGarminDevice>)
        .operation(QStringLiteral("importWorkoutsFromSuuntoDevice:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::importWorkoutsFromSuuntoDevice>)
        .operation(QStringLiteral("importWorkoutsFromSuunto2Device:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::importWorkoutsFromSuunto2Device>)
        .operation(QStringLiteral("importWorkoutsFromPaceLedger:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::importWorkoutsFromPaceLedger>)
        .operation(QStringLiteral("importWorkoutsFromNikePlus:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::importWorkoutsFromNikePlus>)
        .operation(QStringLiteral("importWorkoutsFromGarminConnect:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::importWorkoutsFromGarminConnect>)
        .operation(QStringLiteral("sendKMLToGoogleEarth:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::sendKMLToGoogleEarth>)
        .operation(QStringLiteral("sendCourseToGoogleEarth:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::sendCourseToGoogleEarth>)
        .operation(QStringLiteral("openAppStoreLink:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::openAppStoreLink>)
        .operation(QStringLiteral("synchronize:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::synchronize>)
        .operation(QStringLiteral("searchWayPointUsingToolbarSearchField:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::searchWayPointUsingToolbarSearchField>)
        .operation(QStringLiteral("showWayPointInInternet:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::showWayPointInInternet>)
        .operation(QStringLiteral("showNearbyTracks:"),
                   &MyDocumentRegistry::performExchangeCommand<&MRDocumentExchange::showNearbyTracks>)
        .operation(QStringLiteral("printDocument:"), &MyDocumentRegistry::performCommand<&MyDocument::printDocument>)
        // the menus' commands of the network, its routes and its tracks
        .operation(QStringLiteral("importFromFile:"),
                   &MyDocumentRegistry::performModelCommand<&MRRouteDocumentModel::importFromFile>)
        .operation(QStringLiteral("importWorkoutsWithDeviceSync:"),
                   &MyDocumentRegistry::performModelCommand<&MRRouteDocumentModel::importWorkoutsWithDeviceSync>)
        .operation(QStringLiteral("editRoute:"), &MyDocumentRegistry::performSelectionCommand<&MRDocumentSelection::editRoute>)
        .operation(QStringLiteral("duplicateAndEditRoute:"),
                   &MyDocumentRegistry::performSelectionCommand<&MRDocumentSelection::duplicateAndEditRoute>)
        .operation(QStringLiteral("addRunLogEntry:"), &MyDocumentRegistry::performSelectionCommand<&MRDocumentSelection::addRunLogEntry>)
        .operation(QStringLiteral("playbackRoute:"), &MyDocumentRegistry::performMapCommand<&MRDocumentMap::playbackRoute>)
        .operation(QStringLiteral("playbackCourse:"), &MyDocumentRegistry::performMapCommand<&MRDocumentMap::playbackCourse>)
        .operation(QStringLiteral("removeRedundant:"), &MyDocumentRegistry::performMapCommand<&MRDocumentMap::removeRedundant>)
        .operation(QStringLiteral("compressSelection:"),
                   &MyDocumentRegistry::performSelectionCommand<&MRDocumentSelection::compressSelection>)
        .operation(QStringLiteral("removeElevationForSelection:"),
                   &MyDocumentRegistry::performSelectionCommand<&MRDocumentSelection::removeElevationForSelection>)
        .operation(QStringLiteral("trimSelectionFromActiveTrackController:"),
                   &MyDocumentRegistry::performSelectionCommand<&MRDocumentSelection::trimSelectionFromActiveTrackController>)
        .operation(QStringLiteral("removeSelectionFromActiveTrackController:"),
                   &MyDocumentRegistry::performSelectionCommand<&MRDocumentSelection::removeSelectionFromActiveTrackController>)
        .operation(QStringLiteral("showInfoPane:"), &MyDocumentRegistry::performPanelCommand<&MRDocumentPanelHost::showInfoPane>)
        // The Route menu's tool items: the item's tag is the tool, as the tool control's segments.
        .operation(QStringLiteral("takeSelectedToolFrom:"),
                   [](MyDocument &self, const QVariant &sender) {
                       // An item tagged 3 selects tool 3. An item without a "tag" property reads
                       // as 0 and selects tool 0, while a missing sender leaves the tool as it is.
                       // Going through setSelectedTool() matters, because the key is registered
                       // for manual notification and a change made past the setter would go
                       // unannounced.
                       if (const QObject *item = sender.value<QObject *>())
                           self.setSelectedTool(static_cast<unsigned long>(item->property("tag").toLongLong()));
                   })
        // selection history, check-point animation and the debug menu
        .operation(MRDocumentMap::RouteCheckPointAnimationDidEndSelector,
                   [](MyDocument &self, const QVariant &context) { self.map().routeCheckPointAnimationDidEnd(context.toMap()); })
        .operation(QStringLiteral("lookupRouteDebugMode:"),
                   &MyDocumentRegistry::performSelectionCommand<&MRDocumentSelection::lookupRouteDebugMode>)
        .operation(QStringLiteral("selectionInfo:"), &MyDocumentRegistry::performPrinterCommand<&MRDocumentPrinter::selectionInfo>)
        .operation(QStringLiteral("writeSelectionSnapshot:"),
                   &MyDocumentRegistry::performPrinterCommand<&MRDocumentPrinter::writeSelectionSnapshot>)
        .operation(QStringLiteral("writeModelSnapshot:"),
                   &MyDocumentRegistry::performPrinterCommand<&MRDocumentPrinter::writeModelSnapshot>)
        .operation(QStringLiteral("debugGenerateRoutes:"),
                   &MyDocumentRegistry::performMapCommand<&MRDocumentMap::debugGenerateRoutes>)
        .operation(QStringLiteral("debugTestProofOfConcept:"),
                   &MyDocumentRegistry::performMapCommand<&MRDocumentMap::debugTestProofOfConcept>);

// Documents have to be made here and not with the constructor alone. init() calls
// shared_from_this(), which works only once a shared_ptr owns the object, so construction and
// setup are two separate steps. A bare MyDocument has none of its parts, and its accessors would
// dereference null pointers.
std::shared_ptr<MyDocument> MyDocument::create()
{
    auto document = std::make_shared<MyDocument>();
    document->init();
    // Listed only after init() has returned, so a lookup through mainDocument() cannot hand out a
    // document whose parts are still being made.
    MyDocumentRegistry::documents().append(document);
    return document;
}

MyDocument::MyDocument() = default;


// Makes the parts in an order that must be kept with care. Each constructor gets the document
// itself and could call back into it, but the accessors dereference their pointers unchecked, so a
// constructor may reach only the parts made above it. For example, map() is not usable while the
// selection is being constructed, whereas messages() already is. A new part belongs below whatever
// its constructor uses.
void MyDocument::init()
{
    _distanceTransformer = std::make_shared<LocalizedLengthTransformer>();
    _messages = makeMessages();
    _printer = std::make_unique<MRDocumentPrinter>(*this);
    _documentToolbar = std::make_unique<MRDocumentToolbar>(*this);
    // The network with its undo manager and controllers; the window's views bind to these.
    _model = makeModel();
    _exchange = std::make_unique<MRDocumentExchange>(*this);
    _mapViewDelegate = std::make_unique<MRDocumentMapViewDelegate>(*this);
    _loader = std::make_unique<MRDocumentLoader>(*this);
    // The panel host makes the map export controller.
    _panelHost = std::make_unique<MRDocumentPanelHost>(*this);
    _windowSetup = std::make_unique<MRDocumentWindowSetup>(*this);
    _selection = std::make_unique<MRDocumentSelection>(*this);
    _map = makeMap();
    auto history = MRSelectionHistoryController::create();
    // The history holds its delegate weakly: the map display answers for as long as the
    // document lives.
    history->setDelegate(std::shared_ptr<MRSelectionHistoryControllerDelegate>(shared_from_this(), _map.get()));
    _map->setSelectionHistoryController(history);

    // Comes last, so that a change reported from now on finds the messages, the toolbar and the
    // map display in place.
    observeUserDefaults();
}

// Registers the document for changes of the user defaults. The old registration is removed first,
// so calling this again leaves one observer and not two, and a single change is not handled twice.
void MyDocument::observeUserDefaults()
{
    // The closure stays with the notification center, so it holds the document weakly; a strong
    // pointer there would keep a closed document alive for as long as it stayed registered.
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    auto &center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, platform::UserDefaults::DidChangeNotification, nullptr);
    center.addObserver(this, platform::UserDefaults::DidChangeNotification, nullptr, [weakSelf](const platform::Notification &) {
        // A default may change on any thread (the tile pipeline's workers and the map sources'
        // probes set some); the document and its views answer on the main thread.
        HVPerformOnMain([weakSelf] {
            // The document may have gone between the notification and this call on the main
            // thread, so the pointer is locked here and not before the hop.
            if (const auto self = weakSelf.lock())
                self->userDefaultsDidChange();
        });
    });
}

// ---- Accessors ----

MRRouteDocumentInterfaces MyDocument::routeDocumentInterfaces()
{
    // Bundles plain pointers to the document and its parts without passing on ownership, so the
    // result must not be used after the document is gone. The messages object fills two places,
    // messages and progress, and the panel host stands in as the window. Asked for before init()
    // has finished, the bundle holds null for the parts not made yet.
    MRRouteDocumentInterfaces interfaces;
    interfaces.document = this;
    interfaces.model = _model.get();
    interfaces.messages = _messages.get();
    interfaces.map = _map.get();
    interfaces.window = _panelHost.get();
    interfaces.progress = _messages.get();
    return interfaces;
}

std::unique_ptr<MRDocumentMap> MyDocument::makeMap()
{
    return std::make_unique<MRDocumentMap>(*this);
}

// Const covers only the document's pointer, not what it points to, so even a const document hands
// out a part that can be changed. The same goes for the other part accessors below. None of them
// checks for null, so they rely on init() having run.
MRDocumentMap &MyDocument::map() const
{
    return *_map;
}

MRDocumentSelection &MyDocument::selection() const
{
    return *_selection;
}

// ---- Selection forwards ----

// ---- Map display forwards ----

// ---- The objects the document owns ----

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
// The map view's delegate and the map export's document

bool MyDocument::presentError(const platform::Error &error) { return messages().presentError_v5(error); }

// The selected tool, the toolbar and the validation
unsigned long MyDocument::selectedTool() const { return documentToolbar().selectedTool(); }
void MyDocument::setSelectedTool(unsigned long tool) { documentToolbar().setSelectedTool(tool); }
bool MyDocument::validateMenuItem(QAction *item) { return documentToolbar().validateMenuItem(item); }
bool MyDocument::validateToolbarItem(QObject *item) { return documentToolbar().validateToolbarItem(item); }
bool MyDocument::validateUserInterfaceItem(QObject *item) { return documentToolbar().validateUserInterfaceItem(item); }
void MyDocument::updateCheckedMapSource() { documentToolbar().updateCheckedMapSourceMenu(); }

// The platform's printing
platform::PrintInfo MyDocument::printInfo() const { return printer().printInfo(); }
void MyDocument::printDocument(QObject *sender) { printer().printDocument(sender); }
bool MyDocument::printToPrinter(QPrinter &printer, platform::Error *error)
{
    // The explicit this-> is needed because the parameter named printer hides the accessor of the
    // same name.
    return this->printer().printToPrinter(printer, error);
}
void MyDocument::prepareToPrint(std::function<void(bool ready)> ready) { printer().prepareToPrint(std::move(ready)); }

// ---- Views of the window layout the toolbar and the tools work with ----

void MyDocument::setMapViewModeTools(platform::SegmentedControl *control)
{
    platform::SegmentedControl *previous = _windowSetup->mapViewModeTools();
    // Setting the same control again must stop here, or the binding would be taken down and made
    // anew for nothing.
    if (control == previous)
        return;
    // The old control has to let go of the selected tool before it is replaced. Left bound, it
    // would go on following and changing the tool of a document that no longer shows it.
    if (previous)
        platform::ControlBindings::unbind(previous, platform::SelectedIndexBinding);
    _windowSetup->setMapViewModeTools(control);
    // Binds the control's selected index to the tool key, so segment 2 stands for tool 2 in both
    // directions. Passing null just releases the previous control and leaves nothing bound.
    if (control)
        platform::ControlBindings::bind(control, platform::SelectedIndexBinding, shared_from_this(), SelectedToolKey);
}

std::shared_ptr<MyDocument> MyDocument::mainDocument()
{
    // Without a main window the answer is null, and callers have to expect that. The same holds
    // when the main window belongs to something other than a listed document.
    QWidget *window = platform::Application::mainWindow();
    if (!window)
        return nullptr;
    auto &documents = MyDocumentRegistry::documents();
    // This sweep is where entries of destroyed documents leave the list, as nothing is taken out
    // when a document closes. It also keeps the loop below from walking over dead entries.
    documents.removeIf([](const std::weak_ptr<MyDocument> &document) { return document.expired(); });
    for (const auto &weak : documents) {
        const auto document = weak.lock();
        // Tested through the locked pointer, which keeps the document alive through the comparison
        // and on into the return value.
        if (document && document->documentWindow() == window)
            return document;
    }
    return nullptr;
}

std::unique_ptr<MRRouteDocumentModel> MyDocument::makeModel()
{
    return std::make_unique<MRRouteDocumentModel>(*this);
}

MapView *MyDocument::mapView() const
{
    return _ibMapView;
}

void MyDocument::setMapView(MapView *mapView)
{
    // Only the pointer changes: the view is not set up here and the slider is not brought up to
    // date. Null is allowed, since the zoom commands and the reactions to changed defaults test
    // the pointer before using it.
    _ibMapView = mapView;
}

std::shared_ptr<platform::Object> MyDocument::appController()
{
    return platform::Application::delegate();
}

quint64 MyDocument::currentModifierFlags() const
{
    // Qt reports the modifiers as of the last event it delivered, not the keys held down at this
    // instant. The value therefore fits best while handling a click or a key press.
    return platform::modifierFlagsFromQt(QGuiApplication::keyboardModifiers());
}

// ---- State ----

bool MyDocument::commitEditing()
{
    // Every controller is asked, also after one refused.
    const bool wayPoints = commitEditingOfController(wayPointsController());
    const bool sections = commitEditingOfController(sectionsController());
    const bool routes = commitEditingOfController(routesController());
    // The answers are stored first because && applied to the calls themselves would stop at the
    // first false and skip the remaining controllers.
    return wayPoints && sections && routes;
}

bool MyDocument::commitEditingOfController(const std::shared_ptr<HVExtendedArrayController> &)
{
    // The controllers hold no editors of their own: the views bound to them commit on editing.
    return true;
}

void MyDocument::baseUpdateChangeCount(platform::DocumentChangeType change)
{
    // The qualified name goes straight to the platform class and past any override, so an override
    // of updateChangeCount can use this method to reach the base behavior without calling itself.
    platform::Document::updateChangeCount(change);
}

// ---- Commands and reactions ----

void MyDocument::queueOnMainTaskQueue(const QString &operation, std::function<void(MyDocument &)> work)
{
    const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
    // The signature joins the document's address and the operation name, giving something like
    // "0x1234_performUserDefaultsDidChange". With two documents open, the same operation gets two
    // different signatures, so the queue can tell one document's task from the other's.
    const QString signature = QString::asprintf("%p_", static_cast<const void *>(this)) + operation;
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, shared_from_this(), 0.1, [weakSelf, work]() {
        // The work gets a document that is locked for the whole call. If the document has gone by
        // then, the work is dropped without a word, so nothing that must happen in any case
        // belongs in it.
        if (const auto self = weakSelf.lock())
            work(*self);
    });
}

// Compares the current defaults with the snapshot of the last run and reacts key by key, because
// the notification does not say which default changed. A new default that needs a reaction gets
// its own test here, placed before the snapshot is renewed.
void MyDocument::userDefaultsDidChange()
{
    // A document that is still opening or already closed ignores the change. The return comes
    // before the snapshot is renewed, so the stored values stay as they were.
    if (isBeingOpened() || isClosedOrCanceled())
        return;
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    const auto changed = [this](const QString &key) { return HVKitAdditions::hasChangesToDefaults(_lastUserDefaults, key); };
    // The recalculation goes through the task queue and does not run inside this call. It reads
    // the default again when it runs, so if the user switches the filter on and quickly off again,
    // the value at that later moment counts.
    if (changed(SectionUseAltitudeFilterDefault))
        queueOnMainTaskQueue(QStringLiteral("performUserDefaultsDidChange"),
                             [](MyDocument &document) { document.performUserDefaultsDidChange(); });
    if (changed(MRPreferenceValues::MeasurementUnitsKey))
        messages().updateStatusTextForUnits();
    if (changed(MapScaleToFitSelectedRouteDefault) && _ibMapView)
        _ibMapView->settings().setUseZoomToFitSelectedRoute(defaults.boolForKey(MapScaleToFitSelectedRouteDefault));
    // Either key is enough, and a change of both at once still reloads the background map just
    // once. The checked menu item is brought up to date even without a map view; only the reload
    // needs one.
    if (changed(MapShowContourQualityDefault) || changed(MapDownloadQualityDefault)) {
        updateCheckedMapSource();
        if (_ibMapView)
            _ibMapView->reloadBackgroundMap(false);
    }
    // Has to stay last. Renewed any earlier, the snapshot would already hold the new values, and
    // the tests after it would find no difference.
    _lastUserDefaults = defaults.dictionaryRepresentation();
}

void MyDocument::performUserDefaultsDidChange()
{
    const bool filter = platform::UserDefaults::standard().boolForKey(SectionUseAltitudeFilterDefault);
    if (filter != MRTrack::usesAltitudeNoiseFilter() && modelController()) {
        // The setting changes before the caches are emptied. The other way round, a value computed
        // in between would be cached with the old setting and would stay.
        MRTrack::setUsesAltitudeNoiseFilter(filter);
        // Altitudes, ascents and descents are computed again with the filter as it now stands.
        for (const auto &route : modelController()->routes())
            route->flushCaches();
        for (const auto &section : modelController()->sections())
            section->flushCaches();
    }
    // Stands outside the test above, so the graph also reloads when the filter already had the
    // wanted value. There may be no graph controller, hence the check.
    if (const auto &graph = map().workoutGraphViewController())
        graph->reloadData();
}

// The windows below the document find the main route document through this lookup.
[[maybe_unused]] const bool MyDocumentMainRouteDocumentLookupInstalled = [] {
    // The constant exists for the side effect of its initializer, which installs the lookup before
    // main() starts. The lambda captures nothing and asks mainDocument() on each call, so the
    // answer follows the main window as the user switches between documents and is null when none
    // of them owns it.
    MRMainRouteDocument::setLookup([]() -> std::shared_ptr<platform::Document> { return MyDocument::mainDocument(); });
    return true;
}();

// ---- The objects the document owns ----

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
    // This and the forwards below use the part's pointer without a check, so the platform may ask
    // for windows only after create() has returned the document.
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

// ---- Side panels: the editor panels' delegate and the calls of other seams ----

void MyDocument::windowControllerWillClose(HVWindowController *controller)
{
    // The panel host hears of both the coming and the finished close, in the order in which they
    // are reported here; the document adds no handling of its own.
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

std::shared_ptr<WorkoutCourseImportController> MyDocument::showImportWorkoutCoursePaneWithImportDict(
    const MRImportResult &importDict)
{
    return _panelHost->showImportWorkoutCoursePaneWithImportDict(importDict);
}

std::shared_ptr<MRRouteItemBrowser> MyDocument::activeWorkoutImportController() const
{
    return _panelHost->activeWorkoutImportController();
}

// Returns a reference to the shared pointer and not a copy. A caller that needs the controller
// beyond the current call should copy the pointer, since the reference follows any later change
// and ends with its holder.
const std::shared_ptr<DocumentSourceController> &MyDocument::sourceController() const
{
    return _panelHost->sourceController();
}

bool MyDocument::openWorkoutCourseImportPane(const std::shared_ptr<WorkoutCourseImportController> &panel)
{
    // The panel host's answer is passed on unchanged, so a caller learns from it whether the pane
    // was opened.
    return _panelHost->openWorkoutCourseImportPane(panel);
}

