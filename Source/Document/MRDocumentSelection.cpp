/*
 * Answers what is selected in the document's network and runs the route commands that depend on
 * it. Little state lives here: each query reads the array controllers, map, model controller or
 * panel host again through the document, and nearly every method returns early when the one it
 * needs is absent. The route commands start from activeSelectedRoute(), so a preview route takes
 * precedence over the browser's selection in all of them. The remaining methods react to the map's
 * notifications and reach the shared diary window.
 */
#include "MRDocumentSelection.h"

#include "MRDocumentMap.h"
#include "MyDocument.h"

#include "HVExtendedArrayController.h"
#include "HVTraceLog.h"
#include "MapView.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRStringWithFormat.h"
#include "MRWayPoint.h"
#include "Diary/DiaryWindowController.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/MRLayoutRoutePanelController.h"
#include "ImportExport/MRSidePanelFactory.h"
#include "SidePanels/RoutesBrowserController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"

#include <QAbstractButton>
#include <QAction>

// What is selected in the network, and the route commands of the window.

MRDocumentSelection::MRDocumentSelection(MyDocument &document)
    : _document(document)
{
}

MRDocumentSelection::~MRDocumentSelection() = default;


// ---- Selection ----

std::shared_ptr<MRWayPoint> MRDocumentSelection::selectedWayPoint() const
{
    // The controllers are tested on every call, so the query can be made while the document has
    // none; the answer is then nullptr, as for an empty selection.
    if (!_document.wayPointsController())
        return nullptr;
    const platform::ObjectList selected = _document.wayPointsController()->selectedObjects();
    // Only the last object counts: with three way points selected the third is returned, and a
    // last object of another type gives nullptr even if a way point precedes it.
    return selected.isEmpty() ? nullptr : std::dynamic_pointer_cast<MRWayPoint>(selected.last());
}

std::shared_ptr<MRSection> MRDocumentSelection::selectedSection() const
{
    if (!_document.sectionsController())
        return nullptr;
    const platform::ObjectList selected = _document.sectionsController()->selectedObjects();
    return selected.isEmpty() ? nullptr : std::dynamic_pointer_cast<MRSection>(selected.last());
}

void MRDocumentSelection::selectWayPointWithNameBeginningWith(const QString &prefix)
{
    if (!_document.modelController())
        return;
    const auto wayPoint = _document.modelController()->wayPointWithNameBeginningWith(prefix);
    if (!wayPoint || !_document.mapView())
        return;
    _document.mapView()->elementSelection().setSelectedWayPoint(wayPoint);
    _document.mapView()->setLastGeoPoint(wayPoint->geoPosition());
    _document.mapView()->scrollTrackPointToVisible(wayPoint.get());
}

// Selects through the model controller and, unlike the way point variant, does not scroll the map
// itself. The comparison is case-sensitive, so "Hill" does not find "hill 2". Without a match the
// present selection stays.
std::shared_ptr<MRSection> MRDocumentSelection::selectSectionWithCommentBeginningWith(const QString &prefix)
{
    if (!_document.modelController())
        return nullptr;
    for (const auto &section : _document.modelController()->sections()) {
        if (section->comment().startsWith(prefix)) {
            _document.modelController()->setSelectedSection(section);
            return section;
        }
    }
    return nullptr;
}

void MRDocumentSelection::selectTrackPoint(const std::shared_ptr<MRTrackPoint> &trackPoint)
{
    // The cast separates the two cases and also takes nullptr, which falls through to the check
    // below.
    if (const auto wayPoint = std::dynamic_pointer_cast<MRWayPoint>(trackPoint)) {
        if (!_document.mapView())
            return;
        _document.mapView()->elementSelection().setSelectedWayPoint(wayPoint);
        _document.mapView()->elementSelection().setSelectedSection(nullptr);
        _document.mapView()->scrollTrackPointToVisible(wayPoint.get());
        return;
    }
    if (!trackPoint || !_document.modelController())
        return;
    // Only sections near the point's position are candidates; when there are none, even the
    // selected section is not searched.
    const auto nearSections = _document.modelController()->sectionsNearGeoPoint(trackPoint->geoPosition());
    if (nearSections.isEmpty())
        return;
    // The selected section is tried first, so a point that several sections share stays on the one
    // already selected. The map is not scrolled in this case.
    if (const auto selected = _document.modelController()->selectedSection()) {
        const std::size_t index = selected->indexOfTrackPoint(trackPoint.get());
        // NSNotFound is the only miss; index 0 is a valid hit, the section's first point.
        if (index != NSNotFound) {
            selected->setSelectedTrackPointIndex(index);
            return;
        }
    }
    if (!_document.mapView())
        return;
    // The map's selection changes only for a section that holds the point: a point on none of
    // the near sections leaves everything as it was.
    for (const auto &section : nearSections) {
        const std::size_t index = section->indexOfTrackPoint(trackPoint.get());
        if (index == NSNotFound)
            continue;
        _document.mapView()->elementSelection().setSelectedSection(nullptr);
        _document.mapView()->elementSelection().setSelectedSection(section);
        // While a scroll animation runs, the section is still selected, but neither the point is
        // marked nor a second scroll started.
        if (!_document.mapView()->inScrollAnimation()) {
            section->setSelectedTrackPointIndex(index);
            _document.mapView()->scrollGeoRectToVisible(trackPoint->geoBounds(), true);
        }
        return;
    }
}

// Only clearing the flag can be refused. A section without it gets true before any route is looked
// at; a multi-use section gets false as soon as one arranged route contains it.
bool MRDocumentSelection::canChangeMultiuseOfSelectedSection() const
{
    if (!_document.sectionsController() || !_document.sectionsController()->canRemove())
        return false;
    const auto section = selectedSection();
    if (!section || !section->multiuse() || !_document.routesController())
        return true;
    // The flag cannot be cleared under a route that uses the section.
    for (const auto &object : _document.routesController()->arrangedObjects()) {
        const auto route = std::dynamic_pointer_cast<MRRoute>(object);
        if (route && route->containsSection(section.get()))
            return false;
    }
    return true;
}

void MRDocumentSelection::setSelectedRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!_document.routesController())
        return;
    // The list stays empty for nullptr, so passing no route clears the controller's selection.
    platform::ObjectList selection;
    if (route)
        selection.append(route);
    _document.routesController()->setSelectedObjects(selection);
}

std::shared_ptr<MRRoute> MRDocumentSelection::activeSelectedRoute() const
{
    if (auto preview = _document.map().previewRoute())
        return preview;
    if (_document.panelHost().sourceController()) {
        if (const auto browser = _document.panelHost().sourceController()->routesBrowser())
            return browser->selectedRoute();
    }
    return nullptr;
}

// The preview route plays no part here, so this can be nullptr while activeSelectedRoute() returns
// a route.
std::shared_ptr<MRRouteCheckPoint> MRDocumentSelection::selectedRouteCheckPoint() const
{
    if (_document.panelHost().sourceController()) {
        if (const auto browser = _document.panelHost().sourceController()->routesBrowser())
            return browser->selectedRouteCheckPoint();
    }
    return nullptr;
}

bool MRDocumentSelection::isInInteractiveAdjustRouteMode() const
{
    // The flag alone is not enough: it keeps its value when the map changes its interaction mode,
    // and counts only while the map is laying out a route.
    return _document.mapView() && _document.mapView()->interactionMode() == MapView::MVLayoutRouteMode && _inInteractiveAdjustRouteMode;
}

bool MRDocumentSelection::isInInteractiveLookupRouteMode() const
{
    return _document.panelHost().layoutRoutePanelController() != nullptr || _document.panelHost().routeEditorSwitchPanelController() != nullptr;
}

void MRDocumentSelection::updateForSelectedRoute()
{
    _document.messages().setStatusTextForRoute(activeSelectedRoute());
    _document.map().updateArrangedRoutePointsForActiveRoute();
}

// ---- Route commands ----

void MRDocumentSelection::editRoute(QObject *)
{
    const auto route = activeSelectedRoute();
    // The question whether the active panel can close comes last, so it is put only when there is
    // a route to edit and no layout panel is open yet.
    if (!route || _document.panelHost().layoutRoutePanelController() || !_document.panelHost().canCloseActivePanelController())
        return;
    const auto factory = MRSidePanelFactory::factory();
    const auto panel = factory ? factory->layoutRoutePanelControllerWithDelegate(&_document) : nullptr;
    if (!panel) {
        _document.messages().showAssistanceMessage(MyDocument::PanelNotAvailableMessageKey);
        return;
    }
    _document.panelHost().willOpenPanelController(panel);
    panel->setDocument(&_document);
    // Mode and route are set before open(), so the panel opens already knowing which route it
    // modifies. The host receives the panel after that, and from then on the check at the top
    // turns away a second call.
    panel->setMode(MRLayoutRoutePanelController::ModifyRouteMode);
    panel->setModifyRoute(route);
    panel->open(nullptr);
    _document.panelHost().setLayoutRoutePanelController(panel);
    _document.panelHost().didOpenPanelController(panel);
}

void MRDocumentSelection::duplicateAndEditRoute(QObject *sender)
{
    const auto route = activeSelectedRoute();
    if (!route || !_document.modelController())
        return;
    const auto copy = _document.model().duplicateRoute(route);
    if (!copy)
        return;
    // editRoute() takes no route but asks for the active one itself, so the copy has to be
    // selected before the call. If editRoute() returns early, the copy remains in the model.
    _document.modelController()->setSelectedRoute(copy);
    editRoute(sender);
}

void MRDocumentSelection::lookupRouteDebugMode(QObject *sender)
{
    _layoutRouteDebugMode = !_layoutRouteDebugMode;
    // A sender that is neither an action nor a button, or is nullptr, still switches the mode;
    // only the display of the state is left out.
    if (auto *action = qobject_cast<QAction *>(sender)) {
        // Checkable comes first because Qt shows a check state only on a checkable control.
        // setChecked() emits toggled but not triggered or clicked, so a command connected to those
        // does not run again.
        action->setCheckable(true);
        action->setChecked(_layoutRouteDebugMode);
    } else if (auto *button = qobject_cast<QAbstractButton *>(sender)) {
        button->setCheckable(true);
        button->setChecked(_layoutRouteDebugMode);
    }
}

void MRDocumentSelection::addRunLogEntry(QObject *)
{
    const auto route = activeSelectedRoute();
    // Pending edits are committed before anything is entered; if that fails, neither the diary nor
    // the run count changes.
    if (!route || !_document.commitEditing())
        return;
    const auto diaryWindow = runLogController();
    if (!diaryWindow) {
        _document.messages().showAssistanceMessage(MyDocument::PanelNotAvailableMessageKey);
        return;
    }
    const auto diary = diaryWindow->selectedDiary();
    // The date is taken once, so adding the entry and looking up an existing one use the same
    // moment.
    const platform::Date date = platform::Date::now();
    platform::Error error;
    // No entry with no error means falling back to the one the diary has for that date: a route
    // with 3 runs goes to 4 when the entry is added and stays at 3 when the existing entry is
    // shown.
    auto entry = diaryWindow->addEntryForRoute(route, date, diary, &error);
    // The run counts only when the diary took it.
    if (entry)
        route->setRuns(route->runs() + 1);
    else
        entry = diaryWindow->entryForDate(date, diary);
    if (!error.isNull()) {
        _document.presentError(error);
        return;
    }
    _document.documentToolbar().showDiaryWindow(nullptr);
    diaryWindow->setSelectedActivity(entry);
}

// ---- Map reactions ----

void MRDocumentSelection::wayPointDoubleClicked(const platform::Notification &)
{
    // The notification is not read; the selection at the time of the double click decides whether
    // the info pane opens.
    if (selectedWayPoint())
        _document.panelHost().showInfoPane(nullptr);
}

void MRDocumentSelection::sectionDoubleClicked(const platform::Notification &)
{
    if (selectedSection())
        _document.panelHost().showInfoPane(nullptr);
}

void MRDocumentSelection::routesChanged(const platform::Notification &)
{
    // Only traced: the selection and the status line are left alone.
    HVTrace(QStringLiteral("routesChanged"));
}

void MRDocumentSelection::routeAdded(const platform::Notification &)
{
    HVTrace(QStringLiteral("routeAdded"));
}

void MRDocumentSelection::mapViewDraggedWayPoint(MapView *, const std::shared_ptr<MRWayPoint> &, const std::shared_ptr<MRWayPoint> &,
                                        bool)
{
    // The arguments are ignored, so a drag in progress and a finished one are handled alike. Only
    // the status text is renewed; the arranged route points are not read again as in
    // updateForSelectedRoute().
    _document.messages().setStatusTextForRoute(activeSelectedRoute());
}

// ---- Diary ----

std::shared_ptr<DiaryWindowController> MRDocumentSelection::runLogController() const
{
    // One window is shared by the whole application, so its selected diary and visibility do not
    // belong to this document.
    return DiaryWindowController::sharedInstance();
}

bool MRDocumentSelection::runLogIsVisible() const
{
    const auto diaryWindow = runLogController();
    return diaryWindow && diaryWindow->isVisible();
}
