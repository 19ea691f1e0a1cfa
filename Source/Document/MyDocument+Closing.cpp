// The route document's answers to save, revert and close, its change count, and the
// order in which a closing or released document lets go of its panels, views, observers and
// model.

#include "MyDocument.h"
#include "MRDocumentMessages.h"
#include "MRDocumentPrinter.h"

#include "MRDocumentMap.h"
#include "MRDocumentSelection.h"

#include "MRDocumentTestCases.h"

#include "MRPrintMapWait.h"
#include "MyDocumentWindow.h"

#include "GeoViewPackage/MapView.h"
#include "HVButtonArray.h"
#include "HVDebug.h"
#include "HVExtendedArrayController.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "MRModelController.h"
#include "MRTrackController.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/MapSettingsPanelController.h"
#include "TBDispatchQueue.h"

#include "Platform/AppKit/ProgressSheet.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/RunLoop.h"

namespace MyDocumentClosing {

void expectMainQueueWhileClosing()
{
    if (!TBDispatchQueue::mainQueue()->isCurrentDispatchQueue())
        hvdebug::fail(HV_CHECK_SITE(true), "TBDispatchQueue.mainQueue.isCurrentDispatchQueue");
}

} // namespace MyDocumentClosing

using namespace MyDocumentClosing;

// ---- Saving ----

void MyDocument::saveDocument(QObject *sender)
{
    expectMainQueueWhileClosing();
    // A document read from an exchange file asks for a new file: the import is never written
    // over its source.
    if (fileType() == MRDefaultDocumentType)
        HVDocument::saveDocument(sender);
    else
        saveDocumentAs(sender);
}

// ---- Reverting ----

void MyDocument::revertDocumentToSaved(QObject *sender)
{
    expectMainQueueWhileClosing();
    platform::systemLog(QStringLiteral("revertDocumentToSaved with changes: %1")
                            .arg(isDocumentEdited() ? QStringLiteral("YES") : QStringLiteral("NO")));
    HVDocument::revertDocumentToSaved(sender);
    if (_ibMapView)
        _ibMapView->updateBackgroundMap(true);
    setSelectedTool(SelectionTool);
}

bool MyDocument::revertToContentsOfURL(const QUrl &url, const QString &typeName, platform::Error *error)
{
    expectMainQueueWhileClosing();
    // The views let go of the old network before it is replaced. Should the file not read, the
    // controllers show the network that stays in place again instead of an empty document.
    const std::optional<platform::ObjectList> track =
        hiliteTrackController() ? hiliteTrackController()->content() : std::nullopt;
    const std::pair<HVExtendedArrayController *, std::optional<platform::ObjectList>> kept[] = {
        {routesController().get(), routesController() ? routesController()->content() : std::nullopt},
        {sectionsController().get(), sectionsController() ? sectionsController()->content() : std::nullopt},
        {wayPointsController().get(), wayPointsController() ? wayPointsController()->content() : std::nullopt},
    };
    if (hiliteTrackController())
        hiliteTrackController()->setContent(std::nullopt);
    for (const auto &[controller, content] : kept) {
        if (controller)
            controller->setContent(std::nullopt);
    }
    if (HVDocument::revertToContentsOfURL(url, typeName, error))
        return true;
    for (auto entry = std::crbegin(kept); entry != std::crend(kept); ++entry) {
        if (entry->first && !entry->first->content())
            entry->first->setContent(entry->second);
    }
    if (hiliteTrackController() && !hiliteTrackController()->content())
        hiliteTrackController()->setContent(track);
    return false;
}

// ---- Closing ----

void MyDocument::canCloseDocumentWithDelegate(Completion completion)
{
    expectMainQueueWhileClosing();
    // An import merge holds the network on its call stack: the question waits for its end.
    if (_model->isDuringImportMerge()) {
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
        _model->performAfterImportMerge([weakSelf, completion]() {
            if (const auto self = weakSelf.lock())
                self->canCloseDocumentWithDelegate(completion);
            else if (completion)
                completion(true);
        });
        return;
    }
    // A panel in the middle of an edit it cannot give up keeps the document open; it has told
    // the user why.
    if (!panelHost().canCloseActivePanelController()) {
        if (completion)
            completion(false);
        return;
    }
    HVDocument::canCloseDocumentWithDelegate(std::move(completion));
}

void MyDocument::close()
{
    expectMainQueueWhileClosing();
    // Closing under a running import merge would take its network away: it waits for its end.
    if (_model->isDuringImportMerge()) {
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
        _model->performAfterImportMerge([weakSelf] {
            if (const auto self = weakSelf.lock())
                self->close();
        });
        return;
    }
    // Removing the document from its controller may drop its last owner.
    const auto keep = weak_from_this().lock();
    _duringDocumentClose = true;
    HVDocument::close();
    finalizeAfterClose();
}

void MyDocument::finalizeAfterClose()
{
    HVTrace(QString::asprintf("closed: %d", int(_isDocumentClosed)));
    if (_isDocumentClosed)
        return;
    if (platform::debugEnabled() && !_ibDocumentWindow)
        hvdebug::fail(HV_CHECK_SITE(true), "ibDocumentWindow");
    if (MyDocumentWindow *window = windowSetup().windowController()) {
        window->makeFirstResponder(nullptr);
        window->setInitialFirstResponder(nullptr);
    }
    try {
        if (panelHost().sourceController())
            panelHost().sourceController()->closeView(nullptr);
        const QList<std::shared_ptr<MRPanelController>> panels = panelHost().activePanelControllers();
        for (const auto &panel : panels)
            panelHost().removePanelController(panel, nullptr);
    } catch (...) {
        // The document closes all the same: what the panels left is let go of by dispose.
        messages().showAlertWithException(std::current_exception());
    }
    _isDocumentClosed = true;
    dispose();
}

void MyDocument::dispose()
{
    expectMainQueueWhileClosing();
    if (isDisposed())
        return;
    // A document being destroyed has no owner left to observe a preview route for.
    if (!weak_from_this().expired())
        map().setPreviewRoute(nullptr);
    if (const auto &history = map().selectionHistoryController())
        history->dispose();
    disposeRouteSynchronizer();

    if (_duringDocumentClose) {
        if (panelHost().sourceController()) {
            panelHost().sourceController()->cancel(nullptr);
            panelHost().sourceController()->dispose();
        }
        panelHost().collectPanelControllers();
    } else {
        // Released without a close: the panels leave the window through the usual removal.
        if (panelHost().sourceController())
            panelHost().removeSwitchPanelController(panelHost().sourceController());
        panelHost().collectPanelControllers();
        panelHost().showEditorPane(nullptr);
    }
    // The map settings pane is no side panel, so nothing above closes it: it ends its
    // observation of the map here, without telling the document, which is going.
    if (const auto settings = panelHost().takePreferencesEditorPanelController()) {
        settings->setDelegate(nullptr);
        settings->close();
    }

    if (_ibMapView)
        _ibMapView->dispose();
    // The question how to import a track waits on this document's window, and goes with it.
    _model->disposeImportFilesAsTypeAlert();
    // A print run that never ended leaves its view, which still draws this document's network.
    if (_printer)
        _printer->endUnfinishedPrintRun();
    if (const auto &graph = map().workoutGraphViewController())
        graph->closeView(this);
    if (HVButtonArray *bar = map().buttonArray()) {
        bar->dispose();
        bar->deleteLater();
    }

    windowSetup().teardownBindings();

    for (const auto &controller : {wayPointsController(), sectionsController(), routesController()}) {
        if (controller)
            controller->dispose();
    }
    if (hiliteTrackController())
        hiliteTrackController()->dispose();
    if (const auto &search = panelHost().locationSearchController())
        search->dispose();
    panelHost().setLocationSearchController(nullptr);
    if (modelController())
        modelController()->dispose();

    loader().releaseDataRepresentation();

    // The tool control's binding keeps the document alive.
    setMapViewModeTools(nullptr);
    if (_messages)
        _messages->deleteSheetsWithoutWindow();
    _isDocumentClosed = _isDocumentClosed || _duringDocumentClose;
    HVDocument::dispose();
}

MyDocument::~MyDocument()
{
    HVTrace(QString());
    try {
        dispose();
    } catch (...) {
        // Nothing may leave a destructor; the failed expectation has been reported.
    }
    if (map().previewRoute())
        hvdebug::fail(HV_CHECK_SITE(false), "self.previewRoute == ((void *)0)");
    panelHost().releaseMapExportController();
    platform::RunLoop::main().cancelPerformRequests(this, MRDocumentMessages::PendingStatusTextSelector);
}

// ---- Change count ----

void MyDocument::updateChangeCount(platform::DocumentChangeType change)
{
    expectMainQueueWhileClosing();
    // Loading fills the model through the same paths as editing; those changes are the file's
    // content, not the user's. Changes are counted whether or not the window is visible, so
    // that nothing edited while it is hidden escapes autosaving or the question at close.
    if (change == ChangeDone && (isBeingOpened() || _isDocumentClosed))
        return;
    baseUpdateChangeCount(change);
}
