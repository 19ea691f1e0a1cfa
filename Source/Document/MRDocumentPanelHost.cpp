/*
 * Opens, replaces and closes the panels of one document window. An opening first asks the panels
 * held in the fields whether they can close and stops if one refuses; then it closes and forgets
 * them and opens the new one. Closed panels move to a list that is emptied later by a task on the
 * main queue. _openingPanelControllers holds a panel on its way in, and _duringPanelCloseStack
 * counts the closes the host makes itself; a close that neither explains counts as the user's and
 * brings the sources pane back. The map settings pane stands outside this exchange and is pushed
 * over the current pane.
 */
#include "MRDocumentPanelHost.h"

#include "MyDocument.h"

#include "ImportExport/RouteExportController.h"
#include "HVDebug.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "MapView.h"
#include "MRHelperApplicationsManager.h"
#include "MRModelController.h"
#include "PreferenceController.h"
#include "ImportExport/BonjourTrailsAppImportController/BonjourTrailsAppImportController.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/MapExportController.h"
#include "SidePanels/DocumentStackedPaneController.h"
#include "SidePanels/LocationsBrowserController.h"
#include "SidePanels/MapSettingsPanelController.h"
#include "SidePanels/ModelInspectorController.h"
#include "SidePanels/MRLayoutRoutePanelController.h"
#include "SidePanels/MRPanelEditorController.h"
#include "ImportExport/MRSidePanelFactory.h"
#include "SidePanels/MRSwitchPanelController.h"
#include "ImportExport/RouteCourseImportController.h"
#include "SidePanels/RouteEditorSwitchPane.h"
#include "ImportExport/RouteExchangeSwitchPanel.h"
#include "SidePanels/RoutesBrowserController.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "ImportExport/WorkoutImportController.h"

#include "Platform/AppKit/Toolbar.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QLabel>

#include <algorithm>
#include <utility>

// The side panels of the window's left column: one open at a time.

namespace MRDocumentPanelHostFile {

// Callers test the result and treat null like a panel that could not be made.
std::shared_ptr<MRSidePanelFactory> factory()
{
    return MRSidePanelFactory::factory();
}

// A set field does not prove an open panel: one that has closed can stand in its field until it is
// removed, so both are tested.
bool isOpen(const std::shared_ptr<MRPanelController> &panel)
{
    return panel && !panel->isClosed();
}

// Opens the sources pane for a command the user gave; tells the user when the pane cannot be
// made at all (a refusal has told them already).
bool showSourcesSwitchPaneForCommand(MRDocumentPanelHost &panels, MyDocument &document)
{
    // Asked before the call, because showSourcesSwitchPane shows its own message on a refusal and
    // a second one must not follow here. Asked afterwards, the answer could differ, since the call
    // may have closed panels.
    const bool refused = !panels.canCloseActivePanelController();
    if (panels.showSourcesSwitchPane())
        return true;
    if (!refused)
        document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
    return false;
}

} // namespace MRDocumentPanelHostFile

using namespace MRDocumentPanelHostFile;

// initWithDocument: the export controller makes its off-screen map view on first use.
MRDocumentPanelHost::MRDocumentPanelHost(MyDocument &document)
    : _document(document), _mapExportController(std::make_unique<MapExportController>(&document.mapViewDelegate()))
{
}

MRDocumentPanelHost::~MRDocumentPanelHost() = default;

// Hands the settings pane over and empties the field in one step. The next showDocumentSettings
// finds the field null and makes a new pane.
std::shared_ptr<MapSettingsPanelController> MRDocumentPanelHost::takePreferencesEditorPanelController()
{
    return std::exchange(_preferencesEditorPanelController, nullptr);
}

// From here on showMapExportPane does nothing, since it tests the controller and does not make a
// new one.
void MRDocumentPanelHost::releaseMapExportController()
{
    _mapExportController.reset();
}

// ---- Life cycle ----

QList<std::shared_ptr<MRPanelController>> MRDocumentPanelHost::activePanelControllers() const
{
    // The list owns its panels, so callers can clear the fields while they walk it. A panel counts
    // as soon as its field is set, closed or not. The map export controller and the map settings
    // pane are not listed, so opening another panel neither asks nor closes them.
    QList<std::shared_ptr<MRPanelController>> panels;
    const auto add = [&panels](const std::shared_ptr<MRPanelController> &panel) {
        if (panel)
            panels.append(panel);
    };
    add(_routeExchangeSwitchPanelController);
    add(_routeEditorSwitchPanelController);
    add(_sourceController);
    add(_layoutRoutePanelController);
    add(_locationsBrowser);
    add(_workoutCourseImportController);
    add(_routeCourseImportController);
    add(_routeExportController);
    add(_workoutImportController);
    return panels;
}

// Only asks and closes nothing. A switch panel is asked whether it may toggle to the index
// NotFound, an editor panel through canClose. A null or closed panel, or one of neither class,
// does not object.
bool MRDocumentPanelHost::canClosePanelController(const std::shared_ptr<MRPanelController> &panel)
{
    if (!panel || panel->isClosed())
        return true;
    if (const auto switchPanel = std::dynamic_pointer_cast<MRSwitchPanelController>(panel))
        return switchPanel->canTogglePanelViewToIndex(MRSwitchPanelController::NotFound);
    if (const auto editorPanel = std::dynamic_pointer_cast<MRPanelEditorController>(panel))
        return editorPanel->canClose();
    return true;
}

// One refusal is enough for false; with no panel in the fields the answer is true.
bool MRDocumentPanelHost::canCloseActivePanelController()
{
    for (const auto &panel : activePanelControllers()) {
        if (!canClosePanelController(panel))
            return false;
    }
    return true;
}

// A refusal returns before anything has changed. Example: the sources pane is open and the route
// editor is installed. The sources pane is closed and put on the closed list, but still stands in
// its field; willOpenPanelController finds it there, skips the second close and clears the field.
// Its second disposal adds no second entry. Storing the new panel in its field is left to the
// caller, except for the sources pane.
bool MRDocumentPanelHost::installSwitchPanelController(const std::shared_ptr<MRSwitchPanelController> &panel)
{
    if (!panel || !canCloseActivePanelController())
        return false;
    // The sources pane is already in its field when it is installed; it is not one to close.
    QList<std::shared_ptr<MRPanelController>> active = activePanelControllers();
    active.removeAll(std::static_pointer_cast<MRPanelController>(panel));
    // The panels that willClosePanelController knows leave their fields in this first step, so
    // willOpenPanelController no longer meets them. The switch panels keep theirs until
    // removeSwitchPanelController.
    willClosePanelControllers(active);
    closePanelControllers(active);
    didClosePanelControllers(active);
    // Has to come before pushRootPane: taking an old panel out ends in showEditorPane(nullptr),
    // which removes all panes and would take the new view with them.
    willOpenPanelController(panel);
    if (_ibPaneController)
        _ibPaneController->pushRootPane(panel->view(), true, true);
    panel->open(nullptr);
    didOpenPanelController(panel);
    return true;
}

// Here the old panels are not closed as a batch; willOpenPanelController takes them out one by
// one. The caller stores the panel in its field after a true result. After false the panel was
// never opened, and the caller has to drop or dispose of it.
bool MRDocumentPanelHost::installEditorPanelController(const std::shared_ptr<MRPanelEditorController> &panel)
{
    if (!panel || !canCloseActivePanelController())
        return false;
    willOpenPanelController(panel);
    panel->open(nullptr);
    didOpenPanelController(panel);
    return true;
}

// Marks the panel as opening before the old ones go. While it is in the list,
// removePanelController leaves it alone and windowControllerDidClose ignores the closes of other
// panels. The caller must have asked canCloseActivePanelController first; the assertion holds it
// to that.
void MRDocumentPanelHost::willOpenPanelController(const std::shared_ptr<MRPanelController> &panel)
{
    HVAssert(canCloseActivePanelController());
    if (platform::debugEnabled())
        HVAssert(_openingPanelControllers.isEmpty());
    if (!_openingPanelControllers.contains(panel))
        _openingPanelControllers.append(panel);
    // The loop walks a copy, so the removals may reset the fields behind it.
    for (const auto &open : activePanelControllers())
        removePanelController(open, panel);
}

// Empties the whole list, whichever panel is passed. It must follow every willOpenPanelController:
// with a panel left in the list, a later close of another panel by the user would be ignored and
// no sources pane would come back.
void MRDocumentPanelHost::didOpenPanelController(const std::shared_ptr<MRPanelController> &)
{
    _openingPanelControllers.clear();
}

// Takes one panel out in favour of another and answers whether it did. Null, the replacement
// itself and a panel that is just opening give false; this spares the sources pane, which already
// stands in its field while it is being installed.
bool MRDocumentPanelHost::removePanelController(const std::shared_ptr<MRPanelController> &panel,
                                       const std::shared_ptr<MRPanelController> &replacement)
{
    if (!panel || panel == replacement || _openingPanelControllers.contains(panel))
        return false;
    HVAssert(!replacement || _openingPanelControllers.contains(replacement));
    if (const auto switchPanel = std::dynamic_pointer_cast<MRSwitchPanelController>(panel)) {
        // Once the document is closed or cancelled, a panel goes even if it would refuse, so the
        // assertion holds only before that.
        if (!_document.isClosedOrCanceled())
            HVAssert(canClosePanelController(panel));
        // Raised around the close so that the panel's report to windowControllerDidClose returns
        // early instead of opening the sources pane. A count also bears nesting: an inner close
        // goes from 1 to 2 and back to 1, and the outer one is still marked.
        ++_duringPanelCloseStack;
        if (!switchPanel->isClosed())
            switchPanel->closeView(nullptr);
        --_duringPanelCloseStack;
        showEditorPane(nullptr);
        removeSwitchPanelController(switchPanel);
        return true;
    }
    if (const auto editorPanel = std::dynamic_pointer_cast<MRPanelEditorController>(panel)) {
        if (!_document.isDocumentClosed())
            HVAssert(canClosePanelController(panel));
        ++_duringPanelCloseStack;
        // An editor panel that makes room for another is cancelled, whereas closePanelControllers
        // calls close. The test keeps a panel that has already ended from being ended again.
        if (!editorPanel->isClosed())
            editorPanel->cancel(nullptr);
        --_duringPanelCloseStack;
        showEditorPane(nullptr);
        // The field lets the replaced panel go, so that its command opens a new one; the panel
        // waits with the other closed ones before it is released.
        forgetPanelController(panel.get());
        disposePanelController(panel);
        return true;
    }
    hvdebug::fail(HV_CHECK_SITE(true), "unknown class for panel controller");
    return false;
}

void MRDocumentPanelHost::willClosePanelControllers(const QList<std::shared_ptr<MRPanelController>> &panels)
{
    for (const auto &panel : panels)
        willClosePanelController(panel);
}

void MRDocumentPanelHost::closePanelControllers(const QList<std::shared_ptr<MRPanelController>> &panels)
{
    // The panels report their close back; these are closes of the document, not of the user.
    ++_duringPanelCloseStack;
    // Only the panels themselves are closed here; fields, panes and disposal are left to the steps
    // before and after. Panels already closed are passed over.
    for (const auto &panel : panels) {
        if (const auto editorPanel = std::dynamic_pointer_cast<MRPanelEditorController>(panel)) {
            if (!editorPanel->isClosed())
                editorPanel->close();
        } else if (const auto switchPanel = std::dynamic_pointer_cast<MRSwitchPanelController>(panel)) {
            if (!switchPanel->isClosed())
                switchPanel->closeView(nullptr);
        } else {
            hvdebug::fail(HV_CHECK_SITE(true), "unknown class for panel controller");
        }
    }
    --_duringPanelCloseStack;
}

void MRDocumentPanelHost::didClosePanelControllers(const QList<std::shared_ptr<MRPanelController>> &panels)
{
    for (const auto &panel : panels)
        didClosePanelController(panel);
}

// Clears the field and the map's preview route for the six kinds compared here. The three switch
// panels match none of them and keep their fields.
void MRDocumentPanelHost::willClosePanelController(const std::shared_ptr<MRPanelController> &panel)
{
    if (!panel)
        return;
    const MRPanelController *closing = panel.get();
    if (closing == _workoutCourseImportController.get() || closing == _routeCourseImportController.get()
        || closing == _layoutRoutePanelController.get() || closing == _routeExportController.get()
        || closing == _locationsBrowser.get() || closing == _workoutImportController.get()) {
        // The pointer stays valid after the field is reset, because the list that
        // willClosePanelControllers walks still holds the panel.
        forgetPanelController(closing);
        _document.map().setPreviewRoute(nullptr);
    }
}

void MRDocumentPanelHost::didClosePanelController(const std::shared_ptr<MRPanelController> &panel)
{
    HVAssertNotNil(panel);
    if (panel)
        disposePanelController(panel);
}

// Empties the field the panel stands in and puts the panel on the closed list. A panel found in
// none of the three fields is left as it is.
void MRDocumentPanelHost::removeSwitchPanelController(const std::shared_ptr<MRSwitchPanelController> &panel)
{
    if (!panel)
        return;
    if (panel == _routeExchangeSwitchPanelController) {
        _routeExchangeSwitchPanelController.reset();
        disposePanelController(panel);
    } else if (panel == _routeEditorSwitchPanelController) {
        _routeEditorSwitchPanelController.reset();
        disposePanelController(panel);
    } else if (panel == _sourceController) {
        disposePanelController(panel);
        setSourceController(nullptr);
    }
}

// Does not destroy the panel but keeps it on the closed list for PanelReleaseDelay. A panel can
// report its close from within its own code, and dropping the last reference at that moment would
// destroy it while that code is still running.
void MRDocumentPanelHost::disposePanelController(const std::shared_ptr<MRPanelController> &panel)
{
    HVAssertNotNil(panel);
    if (!panel)
        return;
    if (platform::debugEnabled())
        HVAssert(panel->isClosed());
    // A panel can come here twice in one exchange, from didClosePanelController and again from
    // removeSwitchPanelController, but is listed once.
    if (!_closedPanelControllers.contains(panel))
        _closedPanelControllers.append(panel);
    // The document's close collects the closed panels itself.
    if (_document.isDuringDocumentClose())
        return;
    // The release is the document's task: it is keyed to the document and ends with it.
    const std::weak_ptr<MyDocument> weakDocument = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
    // The key joins the document's address and a fixed name, so two open documents do not share a
    // key. The task holds the document weakly: if it is gone when the delay is over, nothing is
    // collected.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(
        QString::asprintf("%p_", static_cast<const void *>(&_document)) + QStringLiteral("collectPanelControllers"),
        _document.shared_from_this(), PanelReleaseDelay, [weakDocument]() {
            if (const auto document = weakDocument.lock())
                document->panelHost().collectPanelControllers();
        });
}

void MRDocumentPanelHost::collectPanelControllers()
{
    // Each panel leaves the list before its reference is dropped at the end of the round. The list
    // is tested afresh every time, so a panel added while another is being destroyed is collected
    // too.
    while (!_closedPanelControllers.isEmpty()) {
        const auto panel = _closedPanelControllers.takeFirst();
        HVTrace(QStringLiteral("release panel %1").arg(QString::asprintf("%p", static_cast<const void *>(panel.get()))));
    }
}

void MRDocumentPanelHost::windowControllerWillClose(MRPanelController *)
{
    // Runs for the document's own closes as well as the user's, and whichever panel reports, so no
    // preview outlives the panel that is closing.
    _document.map().setPreviewRoute(nullptr);
}

void MRDocumentPanelHost::windowControllerDidClose(MRPanelController *panel)
{
    // A panel that the document closes itself reports its close too; only a close by the user
    // brings back the sources pane.
    if (_duringPanelCloseStack > 0)
        return;
    // Compares addresses, because the report brings a plain pointer while the lists hold shared
    // ones.
    const auto isPanel = [panel](const std::shared_ptr<MRPanelController> &candidate) { return candidate.get() == panel; };
    const bool opening = std::any_of(_openingPanelControllers.cbegin(), _openingPanelControllers.cend(), isPanel);
    // While another panel is opening, this close only makes room for it, and a sources pane now
    // would push into its place. A panel that closes during its own opening is let through.
    if (!_openingPanelControllers.isEmpty() && !opening)
        return;
    _openingPanelControllers.removeIf(isPanel);
    for (const auto &open : activePanelControllers()) {
        if (open.get() != panel)
            continue;
        // The field can be reset safely here: the list being walked holds its own reference until
        // disposePanelController has taken the panel over.
        forgetPanelController(panel);
        // The closed panel's pane goes with it, whether or not a sources pane takes its place:
        // a pane left behind would offer commands of a panel that is gone.
        if (std::dynamic_pointer_cast<MRPanelEditorController>(open))
            showEditorPane(nullptr);
        disposePanelController(open);
        break;
    }
    // The closed panel is out of its field by now, so it is neither asked nor closed again. If it
    // was the sources pane itself, a new one is made.
    showSourcesSwitchPane();
}

void MRDocumentPanelHost::windowControllerWillClose(HVWindowController *controller)
{
    windowControllerWillClose(dynamic_cast<MRPanelController *>(controller));
}

void MRDocumentPanelHost::windowControllerDidClose(HVWindowController *controller)
{
    windowControllerDidClose(dynamic_cast<MRPanelController *>(controller));
}

// Resets whichever field holds this panel and gives up only that reference. It neither closes nor
// disposes of the panel, so a caller that still needs it must hold it by other means.
void MRDocumentPanelHost::forgetPanelController(const MRPanelController *panel)
{
    if (!panel)
        return;
    const auto forget = [panel](auto &field) {
        if (field.get() == panel)
            field.reset();
    };
    forget(_routeExchangeSwitchPanelController);
    forget(_routeEditorSwitchPanelController);
    forget(_sourceController);
    forget(_layoutRoutePanelController);
    forget(_locationsBrowser);
    forget(_workoutCourseImportController);
    forget(_routeCourseImportController);
    forget(_routeExportController);
    forget(_workoutImportController);
}

// Replaces everything in the pane area with the view; null empties the area. Before the pane
// controller is set, the call has no effect.
void MRDocumentPanelHost::showEditorPane(QWidget *view)
{
    if (!_ibPaneController)
        return;
    if (view)
        _ibPaneController->pushRootPane(view, false, true);
    else
        _ibPaneController->removeAllPanes();
}

// Lays the view over the current pane instead of replacing it; null takes the topmost pane off
// again.
void MRDocumentPanelHost::pushEditorPane(QWidget *view)
{
    if (!_ibPaneController)
        return;
    if (view)
        _ibPaneController->pushPane(view, false, true);
    else
        _ibPaneController->popPaneAnimated(true);
}

// The first match decides, in the order activities, routes, tracks; with none of them a null
// identifier is set. Without a sources pane or a toolbar, the selection stays as it was.
void MRDocumentPanelHost::updateSelectedToolbarItemForSourceController()
{
    if (!_sourceController || !_document.documentToolbar().toolbar())
        return;
    if (_sourceController->diaryBrowser())
        _document.documentToolbar().toolbar()->setSelectedItemIdentifier(MyDocument::ActivitiesToolbarItemIdentifier);
    else if (_sourceController->routesBrowser())
        _document.documentToolbar().toolbar()->setSelectedItemIdentifier(MyDocument::RoutesToolbarItemIdentifier);
    else if (_sourceController->mapModelMergeEditor())
        _document.documentToolbar().toolbar()->setSelectedItemIdentifier(MyDocument::TracksToolbarItemIdentifier);
    else
        _document.documentToolbar().toolbar()->setSelectedItemIdentifier(QString());
}

// ---- Sources pane ----

bool MRDocumentPanelHost::showSourcesSwitchPane()
{
    // The check covers the sources pane too: if it is open but cannot close at present, the answer
    // is still false. The toolbar selection is reset because the clicked item did not lead to its
    // pane.
    if (!canCloseActivePanelController()) {
        _document.messages().showAssistanceMessage(MRDocumentMessaging::CannotCloseEditorMessageKey);
        if (_document.documentToolbar().toolbar())
            _document.documentToolbar().toolbar()->setSelectedItemIdentifier(QString());
        return false;
    }
    if (isOpen(_sourceController))
        return true;
    if (_document.documentToolbar().toolbar())
        _document.documentToolbar().toolbar()->setSelectedItemIdentifier(QString());
    const auto made = factory();
    const auto sources = made ? made->documentSourceControllerWithNibName(DocumentSourceController::NibName) : nullptr;
    if (!sources) {
        HVTrace(QStringLiteral("no sources pane to open"));
        return false;
    }
    // Stored before the installation, unlike the other panels, so that code running while the pane
    // opens already finds it. This is why installSwitchPanelController has to take it out of the
    // list of panels to close.
    setSourceController(sources);
    sources->setDocument(&_document);
    if (!installSwitchPanelController(sources)) {
        // A pane that was not installed must not stay in the field, where activePanelControllers
        // would list it.
        setSourceController(nullptr);
        return false;
    }
    updateSelectedToolbarItemForSourceController();
    return true;
}

void MRDocumentPanelHost::showMapModelMergePanelController(QObject *)
{
    if (!showSourcesSwitchPaneForCommand(*this, _document))
        return;
    // After a true answer the field is set, so it needs no test here or in the commands below.
    _sourceController->showTrackEditor();
    updateSelectedToolbarItemForSourceController();
}

void MRDocumentPanelHost::showRoutesBrowser(QObject *)
{
    if (!showSourcesSwitchPaneForCommand(*this, _document))
        return;
    // Null asks for the routes without naming a particular one; showRouteInSourceView passes the
    // route.
    _sourceController->showRoute(nullptr);
    updateSelectedToolbarItemForSourceController();
}

void MRDocumentPanelHost::showActivitiesBrowser(QObject *)
{
    if (!showSourcesSwitchPaneForCommand(*this, _document))
        return;
    _sourceController->showActivity(nullptr);
    updateSelectedToolbarItemForSourceController();
}

// Works only with a sources pane that is already there and does not open one, so it closes no
// other panel and shows no message.
void MRDocumentPanelHost::showRouteInSourceView(const std::shared_ptr<MRRoute> &route)
{
    if (!_sourceController)
        return;
    _sourceController->showRoute(route);
    updateSelectedToolbarItemForSourceController();
}

// Opens the sources pane if needed and may therefore close another panel;
// deferredShowActivityInBrowser only uses a pane already present.
void MRDocumentPanelHost::showActivityInBrowser(const std::shared_ptr<ASActivity> &activity)
{
    if (!showSourcesSwitchPaneForCommand(*this, _document))
        return;
    _sourceController->showActivity(activity);
    updateSelectedToolbarItemForSourceController();
}

void MRDocumentPanelHost::deferredShowActivityInBrowser(const std::shared_ptr<ASActivity> &activity)
{
    if (!_sourceController)
        return;
    _sourceController->showActivity(activity);
    updateSelectedToolbarItemForSourceController();
}

void MRDocumentPanelHost::showPersonalPreferences(QObject *)
{
    PreferenceController::sharedInstance()->activateWithPane(MRPreferencesPersonalIdentifier);
}

// ---- Other panes ----

void MRDocumentPanelHost::showLocationsBrowser(QObject *)
{
    // A set field means the browser is already there, and the command leaves it alone.
    if (_locationsBrowser)
        return;
    const auto made = factory();
    const auto browser = made ? made->locationsBrowserWithDelegate(&_document) : nullptr;
    if (!browser) {
        _document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
        return;
    }
    // A refused browser is dropped, so that the next command tries again.
    if (!installEditorPanelController(browser))
        return;
    // Stored only after the installation. Set earlier, the new browser would be among the panels
    // asked for permission to close.
    _locationsBrowser = browser;
    if (_document.documentToolbar().toolbar())
        _document.documentToolbar().toolbar()->setSelectedItemIdentifier(MyDocument::LocationsToolbarItemIdentifier);
}

// A refused installation shows no message here; the panel just made is disposed of and the field
// stays null, so a later command makes a new one.
void MRDocumentPanelHost::showCourseImportExportPane(QObject *)
{
    if (_routeExchangeSwitchPanelController)
        return;
    const auto made = factory();
    const auto panel = made ? made->routeExchangeSwitchPanelWithNibName(RouteExchangeSwitchPanel::NibName) : nullptr;
    if (!panel) {
        _document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
        return;
    }
    panel->setDocument(&_document);
    if (installSwitchPanelController(panel))
        _routeExchangeSwitchPanelController = panel;
    else
        panel->dispose();
}

void MRDocumentPanelHost::showCourseImportPane(QObject *sender)
{
    showCourseImportExportPane(sender);
}

void MRDocumentPanelHost::showCourseUploadPane(QObject *sender)
{
    showCourseImportExportPane(sender);
    // The field tells whether the pane is there, either from before or from the call above. After
    // a refusal there is nothing to switch to the upload panel.
    if (_routeExchangeSwitchPanelController)
        _routeExchangeSwitchPanelController->showUploadPanel(sender);
}

// Shared by the three commands below, which then choose the panel to show. If the pane already
// exists, they only switch within it.
void MRDocumentPanelHost::installRouteEditorPane()
{
    if (_routeEditorSwitchPanelController)
        return;
    const auto made = factory();
    const auto panel = made ? made->routeEditorSwitchPaneWithNibName(RouteEditorSwitchPane::NibName) : nullptr;
    if (!panel) {
        _document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
        return;
    }
    panel->setDocument(&_document);
    if (installSwitchPanelController(panel))
        _routeEditorSwitchPanelController = panel;
    else
        panel->dispose();
}

void MRDocumentPanelHost::showRouteEditorPane(QObject *sender)
{
    installRouteEditorPane();
    if (_routeEditorSwitchPanelController)
        _routeEditorSwitchPanelController->showWorldPanel(sender);
}

void MRDocumentPanelHost::showRouteEditorLocalPane(QObject *sender)
{
    installRouteEditorPane();
    if (_routeEditorSwitchPanelController)
        _routeEditorSwitchPanelController->showLocalPanel(sender);
}

void MRDocumentPanelHost::showRouteEditorDefaultPane(QObject *sender)
{
    installRouteEditorPane();
    if (_routeEditorSwitchPanelController)
        _routeEditorSwitchPanelController->showDefaultPanel(sender);
}

void MRDocumentPanelHost::showBonjourRouteExchangePane(QObject *)
{
    // The refusal is tested before a panel is made, so nothing has to be disposed of later; the
    // command then ends without a message.
    if (_workoutCourseImportController || !canCloseActivePanelController())
        return;
    // The import type is filled into the format, so the helper application is remembered
    // separately for each type.
    const QString helper = platform::UserDefaults::standard().stringForKey(
        MRHelperApplicationsManager::SelectedHelperApplicationDefaultFormat.arg(BonjourTrailsAppImportController::ImportType));
    const bool forTrailsApp = helper == BonjourTrailsAppImportController::HelperApplicationIdentifier;
    const auto made = factory();
    const auto panel = made ? made->bonjourImportControllerWithDelegate(&_document, forTrailsApp) : nullptr;
    if (!panel) {
        _document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
        return;
    }
    panel->setDelegate(&_document);
    // The call returns whatever stands in the field, which may be null or another panel. Only when
    // it is this very panel was it opened, and only then does editing start.
    if (installImportWorkoutsCourseImportController(panel) == panel)
        panel->startEditing();
}

template<typename Pane>
bool MRDocumentPanelHost::installImportPane(const std::shared_ptr<Pane> &pane, const QString &toolbarItem)
{
    // The selection is cleared before the installation is tried, so it is lost even if the pane is
    // then refused.
    if (_document.modelController())
        _document.modelController()->setSelectionToNone();
    // With the delegate still set, the close could reach windowControllerDidClose as a close by
    // the user. That would ask for the sources pane while a panel still refuses to close, and so
    // show a message.
    if (!installEditorPanelController(pane)) {
        // Without its delegate the closing pane does not report back to the document.
        pane->setDelegate(nullptr);
        pane->close();
        return false;
    }
    // A null identifier leaves the toolbar selection unchanged; the workout import with merging
    // passes one.
    if (_document.documentToolbar().toolbar() && !toolbarItem.isNull())
        _document.documentToolbar().toolbar()->setSelectedItemIdentifier(toolbarItem);
    return true;
}

std::shared_ptr<WorkoutImportController> MRDocumentPanelHost::showImportWorkoutWithMergePaneWithFilePath(const QString &path)
{
    if (_workoutImportController) {
        platform::Error error;
        // The new file goes into the existing pane. If that fails, the error is presented and the
        // pane is returned all the same, so a non-null result does not prove that the file was
        // read.
        if (!_workoutImportController->updateDataSourceWithFile(path, &error))
            _document.presentError(error);
        return _workoutImportController;
    }
    const auto made = factory();
    const auto panel = made ? made->workoutImportControllerWithDelegate(&_document) : nullptr;
    if (!panel) {
        _document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
        return nullptr;
    }
    // Type and path have to be set before installImportPane, which opens the pane.
    panel->setImportType(WorkoutImportController::FileImportType);
    panel->setImportContext(path);
    if (installImportPane(panel, QString()))
        _workoutImportController = panel;
    // Null if the installation was refused, since the field was null on the way here.
    return _workoutImportController;
}

std::shared_ptr<WorkoutCourseImportController> MRDocumentPanelHost::showImportWorkoutCoursePaneWithFilePath(const QString &path)
{
    if (_workoutCourseImportController) {
        platform::Error error;
        if (!_workoutCourseImportController->updateDataSourceWithFile(path, &error))
            _document.presentError(error);
        return _workoutCourseImportController;
    }
    const auto made = factory();
    const auto panel = made ? made->workoutCourseImportControllerWithDelegate(&_document) : nullptr;
    if (!panel) {
        _document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
        return nullptr;
    }
    panel->setImportType(WorkoutImportController::FileImportType);
    panel->setImportContext(path);
    if (installImportPane(panel, MyDocument::ActivitiesToolbarItemIdentifier))
        _workoutCourseImportController = panel;
    return _workoutCourseImportController;
}

std::shared_ptr<WorkoutCourseImportController> MRDocumentPanelHost::showImportWorkoutCoursePaneWithImportDict(
    const MRImportResult &importDict)
{
    // An existing pane is returned as it is, and the import result passed in is not used.
    if (_workoutCourseImportController)
        return _workoutCourseImportController;
    const auto made = factory();
    const auto panel = made ? made->routeImportControllerForImportDict(importDict, &_document) : nullptr;
    if (!panel) {
        _document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
        return nullptr;
    }
    if (installImportPane(panel, MyDocument::ActivitiesToolbarItemIdentifier))
        _workoutCourseImportController = panel;
    return _workoutCourseImportController;
}

std::shared_ptr<RouteCourseImportController> MRDocumentPanelHost::showImportRouteCoursePaneWithFilePath(const QString &path)
{
    if (_routeCourseImportController) {
        // This update has no error argument, so nothing is presented here, unlike in the two
        // workout panes.
        _routeCourseImportController->updateDataSourceWithFile(path);
        return _routeCourseImportController;
    }
    const auto made = factory();
    const auto panel = made ? made->routeCourseImportControllerWithDelegate(&_document) : nullptr;
    if (!panel) {
        _document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
        return nullptr;
    }
    panel->setImportContext(path);
    panel->setImportMode(RouteCourseImportController::FileImportMode);
    if (installImportPane(panel, MyDocument::RoutesToolbarItemIdentifier))
        _routeCourseImportController = panel;
    return _routeCourseImportController;
}

void MRDocumentPanelHost::showExportRoutesPane(unsigned long mode)
{
    if (_routeExportController)
        return;
    const auto made = factory();
    const auto panel = made ? made->routeExportControllerWithDelegate(&_document, mode) : nullptr;
    if (!panel) {
        _document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
        return;
    }
    QList<std::shared_ptr<MRRoute>> routes;
    // The routes must be collected before the installation, which closes the sources pane and
    // clears its field. An existing routes browser decides alone: with nothing selected in it the
    // list stays empty, and the active route of the map is used only when there is no browser.
    if (const auto browser = _sourceController ? _sourceController->routesBrowser() : nullptr)
        routes = browser->selectedRoutes();
    else if (const auto route = _document.map().activeRouteFromTrackContainer())
        routes.append(route);
    panel->setExportRoutes(routes);
    if (installEditorPanelController(panel))
        _routeExportController = panel;
    else
        panel->dispose();
}

void MRDocumentPanelHost::showMapExportPane(QObject *)
{
    // The same controller is opened each time; it is made with the host and kept until
    // releaseMapExportController.
    if (_mapExportController)
        installEditorPanelController(_mapExportController);
}

void MRDocumentPanelHost::showDocumentSettings(QObject *)
{
    // Made on first use and then kept, so later commands show the same pane. It is not installed
    // like the other panels: none of them is asked or closed.
    if (!_preferencesEditorPanelController) {
        const auto made = factory();
        const auto pane = made ? made->mapSettingsPaneControllerWithDelegate(&_document) : nullptr;
        if (!pane) {
            _document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
            return;
        }
        pane->setDocument(&_document);
        _preferencesEditorPanelController = pane;
    }
    if (!_ibPaneController)
        return;
    QWidget *content = _preferencesEditorPanelController->contentView();
    // The command works as a switch: with the settings on top it takes them off, otherwise it lays
    // them over the current pane. The test for null keeps an empty pane area, where both sides
    // could be null, from counting as a match.
    if (content && _ibPaneController->activePane() == content)
        _ibPaneController->popPaneAnimated(true);
    else
        _ibPaneController->pushPane(content, false, true);
}

void MRDocumentPanelHost::showInfoPane(QObject *)
{
    // The inspector is shared by the documents, so the command points it at this one.
    const auto inspector = ModelInspectorController::sharedController();
    if (!inspector) {
        _document.messages().showAssistanceMessage(MRDocumentMessaging::PanelNotAvailableMessageKey);
        return;
    }
    inspector->showInspectorForDocument(&_document);
}

// The course import comes first if both are open. A pane that is closed but still in its field
// does not count.
std::shared_ptr<MRRouteItemBrowser> MRDocumentPanelHost::activeWorkoutImportController() const
{
    if (isOpen(_workoutCourseImportController))
        return _workoutCourseImportController;
    if (isOpen(_workoutImportController))
        return _workoutImportController;
    return nullptr;
}

// Unlike installEditorPanelController, it does not replace an existing course import pane, and it
// sets the field itself, while the panel still counts as opening. The result is what the field
// holds: the new panel, an earlier one, or null after a refusal.
std::shared_ptr<WorkoutCourseImportController> MRDocumentPanelHost::installImportWorkoutsCourseImportController(
    const std::shared_ptr<WorkoutCourseImportController> &controller)
{
    HVAssertNotNil(controller);
    if (controller && !_workoutCourseImportController && canCloseActivePanelController()) {
        willOpenPanelController(controller);
        controller->open(nullptr);
        _workoutCourseImportController = controller;
        didOpenPanelController(controller);
    }
    return _workoutCourseImportController;
}

// Here an earlier course import pane is replaced: the installation removes it and clears the field
// before the new panel is stored. After a refusal the field keeps what it had.
bool MRDocumentPanelHost::openWorkoutCourseImportPane(const std::shared_ptr<WorkoutCourseImportController> &panel)
{
    if (!installEditorPanelController(panel))
        return false;
    _workoutCourseImportController = panel;
    return true;
}

// ---- What the document does itself ----

QWidget *MRDocumentPanelHost::documentWindow() const
{
    return _document.documentWindow();
}

// This and the methods below only pass the call on to the part of the document that does the work;
// they neither check anything nor change the host's state.
void MRDocumentPanelHost::editRoute(QObject *sender)
{
    _document.selection().editRoute(sender);
}

void MRDocumentPanelHost::showDiaryWindow(QObject *sender)
{
    _document.documentToolbar().showDiaryWindow(sender);
}

void MRDocumentPanelHost::exportWithSaveFileName(const QString &name, const QByteArray &data, const QString &type,
                                                 const std::function<void()> &completion)
{
    // The completion is handed on and not called here, so when it runs is up to the exchange.
    _document.exchange().exportWithSaveFileName(name, data, type, completion);
}

void MRDocumentPanelHost::launchHelperApplication(QObject *sender)
{
    _document.exchange().launchHelperApplication(sender);
}

void MRDocumentPanelHost::sendRouteToGoogleEarth(const std::shared_ptr<MRRoute> &route)
{
    _document.exchange().sendRouteToGoogleEarth(route);
}

void MRDocumentPanelHost::sendCourseToGoogleEarth(QObject *sender)
{
    _document.exchange().sendCourseToGoogleEarth(sender);
}

void MRDocumentPanelHost::sendKMLToGoogleEarth(QObject *sender)
{
    _document.exchange().sendKMLToGoogleEarth(sender);
}

void MRDocumentPanelHost::sendGPXToGPSUnit(QObject *sender)
{
    _document.exchange().sendGPXToGPSUnit(sender);
}
