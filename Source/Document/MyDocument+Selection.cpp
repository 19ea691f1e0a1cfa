/*
 * Answers which way point, section, route or check point is selected, and turns commands and map
 * events into changes of that selection. Way points and sections are read from their array
 * controllers, while the active route is the preview route or else the one picked in the routes
 * browser. Editing a route, logging a run and refreshing the status text start from
 * activeSelectedRoute(), so they agree on the route they act on. Controllers, map view and panels
 * may be absent, so the methods test for them before use.
 */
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
#include "SidePanels/DocumentSourceController.h"
#include "SidePanels/MRLayoutRoutePanelController.h"
#include "SidePanels/MRSidePanelFactory.h"
#include "SidePanels/RoutesBrowserController.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Error.h"

#include <QAbstractButton>
#include <QAction>

// What is selected in the network, and the route commands of the window.


// ---- Selection ----

std::shared_ptr<MRWayPoint> MyDocument::selectedWayPoint() const
{
    if (!_ibWayPointsController)
        return nullptr;
    const platform::ObjectList selected = _ibWayPointsController->selectedObjects();
    // With several objects selected the last one counts: A, B, C gives C. An object of another
    // type becomes null through the cast.
    return selected.isEmpty() ? nullptr : std::dynamic_pointer_cast<MRWayPoint>(selected.last());
}

std::shared_ptr<MRSection> MyDocument::selectedSection() const
{
    if (!_ibSectionsController)
        return nullptr;
    const platform::ObjectList selected = _ibSectionsController->selectedObjects();
    return selected.isEmpty() ? nullptr : std::dynamic_pointer_cast<MRSection>(selected.last());
}

// Looks the way point up in the model controller but selects it on the map view, so without a
// match or a map view nothing changes.
void MyDocument::selectWayPointWithNameBeginningWith(const QString &prefix)
{
    if (!_ibModelController)
        return;
    const auto wayPoint = _ibModelController->wayPointWithNameBeginningWith(prefix);
    if (!wayPoint || !_ibMapView)
        return;
    _ibMapView->setSelectedWayPoint(wayPoint);
    _ibMapView->setLastGeoPoint(wayPoint->geoPosition());
    _ibMapView->scrollTrackPointToVisible(wayPoint.get());
}

// Selects through the model controller, so no map view is needed. The first match in the order of
// sections() wins; an empty prefix matches any non-empty comment.
std::shared_ptr<MRSection> MyDocument::selectSectionWithCommentBeginningWith(const QString &prefix)
{
    if (!_ibModelController)
        return nullptr;
    for (const auto &section : _ibModelController->sections()) {
        if (section->comment().startsWith(prefix)) {
            _ibModelController->setSelectedSection(section);
            return section;
        }
    }
    return nullptr;
}

void MyDocument::selectTrackPoint(const std::shared_ptr<MRTrackPoint> &trackPoint)
{
    // Way points arrive here as track points too, so the cast decides the branch. A null argument
    // also fails the cast and ends at the next check.
    if (const auto wayPoint = std::dynamic_pointer_cast<MRWayPoint>(trackPoint)) {
        if (!_ibMapView)
            return;
        _ibMapView->setSelectedWayPoint(wayPoint);
        _ibMapView->setSelectedSection(nullptr);
        _ibMapView->scrollTrackPointToVisible(wayPoint.get());
        return;
    }
    if (!trackPoint || !_ibModelController)
        return;
    const auto nearSections = _ibModelController->sectionsNearGeoPoint(trackPoint->geoPosition());
    if (nearSections.isEmpty())
        return;
    // The section already selected has priority: if it holds the point, only its point index moves
    // and the map view is not called.
    if (const auto selected = _ibModelController->selectedSection()) {
        const std::size_t index = selected->indexOfTrackPoint(trackPoint.get());
        if (index != NSNotFound) {
            selected->setSelectedTrackPointIndex(index);
            return;
        }
    }
    if (!_ibMapView)
        return;
    // The map's selection changes only for a section that holds the point: a point on none of
    // the near sections leaves everything as it was.
    for (const auto &section : nearSections) {
        const std::size_t index = section->indexOfTrackPoint(trackPoint.get());
        if (index == NSNotFound)
            continue;
        _ibMapView->setSelectedSection(nullptr);
        _ibMapView->setSelectedSection(section);
        // During a scroll animation the section is still selected, but its point index and the
        // scroll position are left alone.
        if (!_ibMapView->inScrollAnimation()) {
            section->setSelectedTrackPointIndex(index);
            _ibMapView->scrollGeoRectToVisible(trackPoint->geoBounds(), true);
        }
        // A point shared by several near sections selects only the first of them.
        return;
    }
}

bool MyDocument::canChangeMultiuseOfSelectedSection() const
{
    if (!_ibSectionsController || !_ibSectionsController->canRemove())
        return false;
    const auto section = selectedSection();
    // Only a set flag calls for the search through the routes. With the flag off, no section
    // selected or no routes controller, the answer is yes.
    if (!section || !section->multiuse() || !_ibRoutesController)
        return true;
    // The flag cannot be cleared under a route that uses the section.
    for (const auto &object : _ibRoutesController->arrangedObjects()) {
        const auto route = std::dynamic_pointer_cast<MRRoute>(object);
        if (route && route->containsSection(section.get()))
            return false;
    }
    return true;
}

void MyDocument::setSelectedRoute(const std::shared_ptr<MRRoute> &route)
{
    if (!_ibRoutesController)
        return;
    platform::ObjectList selection;
    // A null route leaves the list empty, which clears the selection.
    if (route)
        selection.append(route);
    _ibRoutesController->setSelectedObjects(selection);
}

std::shared_ptr<MRRoute> MyDocument::activeSelectedRoute() const
{
    // A preview route takes precedence over whatever the routes browser has selected.
    if (auto preview = previewRoute())
        return preview;
    if (panelHost().sourceController()) {
        if (const auto browser = panelHost().sourceController()->routesBrowser())
            return browser->selectedRoute();
    }
    return nullptr;
}

std::shared_ptr<MRRouteCheckPoint> MyDocument::selectedRouteCheckPoint() const
{
    if (panelHost().sourceController()) {
        if (const auto browser = panelHost().sourceController()->routesBrowser())
            return browser->selectedRouteCheckPoint();
    }
    return nullptr;
}

bool MyDocument::isInInteractiveAdjustRouteMode() const
{
    // The flag counts only while the map is in its layout mode, so a flag still set after the map
    // has left that mode reads as false.
    return _ibMapView && _ibMapView->interactionMode() == MapView::MVLayoutRouteMode && _inInteractiveAdjustRouteMode;
}

// Derived from the open panels instead of a flag of its own: either panel is enough.
bool MyDocument::isInInteractiveLookupRouteMode() const
{
    return panelHost().layoutRoutePanelController() != nullptr || panelHost().routeEditorSwitchPanelController() != nullptr;
}

void MyDocument::updateForSelectedRoute()
{
    setStatusTextForRoute(activeSelectedRoute());
    updateArrangedRoutePointsForActiveRoute();
}

// ---- Route commands ----

void MyDocument::editRoute(QObject *)
{
    const auto route = activeSelectedRoute();
    // The question whether the active panel may close comes last, so it is asked only when there
    // is a route to edit and no layout panel open yet.
    if (!route || panelHost().layoutRoutePanelController() || !canCloseActivePanelController())
        return;
    const auto factory = MRSidePanelFactory::factory();
    const auto panel = factory ? factory->layoutRoutePanelControllerWithDelegate(this) : nullptr;
    if (!panel) {
        showAssistanceMessage(PanelNotAvailableMessageKey);
        return;
    }
    // The panel gets its document, mode and route before it opens, and the host holds it before
    // didOpenPanelController() runs.
    willOpenPanelController(panel);
    panel->setDocument(this);
    panel->setMode(MRLayoutRoutePanelController::ModifyRouteMode);
    panel->setModifyRoute(route);
    panel->open(nullptr);
    panelHost().setLayoutRoutePanelController(panel);
    didOpenPanelController(panel);
}

void MyDocument::duplicateAndEditRoute(QObject *sender)
{
    const auto route = activeSelectedRoute();
    if (!route || !_ibModelController)
        return;
    const auto copy = duplicateRoute(route);
    if (!copy)
        return;
    // editRoute() takes no route but asks activeSelectedRoute() again, so the copy has to be
    // selected before that call.
    _ibModelController->setSelectedRoute(copy);
    editRoute(sender);
}

void MyDocument::lookupRouteDebugMode(QObject *sender)
{
    _layoutRouteDebugMode = !_layoutRouteDebugMode;
    if (auto *action = qobject_cast<QAction *>(sender)) {
        // Qt shows a check mark only on a checkable control, hence this call first. A sender of
        // another type, or none, still toggles the mode.
        action->setCheckable(true);
        action->setChecked(_layoutRouteDebugMode);
    } else if (auto *button = qobject_cast<QAbstractButton *>(sender)) {
        button->setCheckable(true);
        button->setChecked(_layoutRouteDebugMode);
    }
}

void MyDocument::addRunLogEntry(QObject *)
{
    const auto route = activeSelectedRoute();
    // Pending edits are committed before the diary is touched; a refused commit ends the command.
    if (!route || !commitEditing())
        return;
    const auto diaryWindow = runLogController();
    if (!diaryWindow) {
        showAssistanceMessage(PanelNotAvailableMessageKey);
        return;
    }
    const auto diary = diaryWindow->selectedDiary();
    const platform::Date date = platform::Date::now();
    platform::Error error;
    auto entry = diaryWindow->addEntryForRoute(route, date, diary, &error);
    // The run counts only when the diary took it.
    if (entry)
        route->setRuns(route->runs() + 1);
    else
        entry = diaryWindow->entryForDate(date, diary);
    // Tested after the fallback above: if the diary added nothing but reported no error, the
    // window opens on the entry it finds for that date, and the run count stays as it was.
    if (!error.isNull()) {
        presentError(error);
        return;
    }
    showDiaryWindow(nullptr);
    diaryWindow->setSelectedActivity(entry);
}

// ---- Map reactions ----

void MyDocument::wayPointDoubleClicked(const platform::Notification &)
{
    // The notification is not read; the selection decides whether the pane opens.
    if (selectedWayPoint())
        showInfoPane(nullptr);
}

void MyDocument::sectionDoubleClicked(const platform::Notification &)
{
    if (selectedSection())
        showInfoPane(nullptr);
}

void MyDocument::routesChanged(const platform::Notification &)
{
    HVTrace(QStringLiteral("routesChanged"));
}

void MyDocument::routeAdded(const platform::Notification &)
{
    HVTrace(QStringLiteral("routeAdded"));
}

void MyDocument::mapViewDraggedWayPoint(MapView *, const std::shared_ptr<MRWayPoint> &, const std::shared_ptr<MRWayPoint> &,
                                        bool)
{
    // The status text includes the route's distance, so it is built again after a drag.
    setStatusTextForRoute(activeSelectedRoute());
}

// ---- Diary ----

std::shared_ptr<DiaryWindowController> MyDocument::runLogController() const
{
    return DiaryWindowController::sharedInstance();
}

bool MyDocument::runLogIsVisible() const
{
    // The diary window is a shared instance, not one per document, so this answers for the whole
    // application.
    const auto diaryWindow = runLogController();
    return diaryWindow && diaryWindow->isVisible();
}
