#include "MRDocumentToolbar.h"

#include "MyDocument.h"

#include "Diary/DiaryBrowserController.h"
#include "DocumentSourceController.h"
#include "GeoViewPackage/MapView.h"
#include "GeoViewPackage/MapViewTilesServer.h"
#include "HVActionToolbarItem.h"
#include "HVExtendedArrayController.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "MRTrackController.h"
#include "MRWayPoint.h"
#include "MenuItem+HVKitAdditions.h"
#include "ImportExport/WorkoutCourseImportController.h"
#include "ImportExport/WorkoutImportController.h"

#include "Platform/AppKit/ResponderChain.h"
#include "Platform/AppKit/ToolbarItem.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QAction>
#include <QMenu>

// Which commands of the document are enabled, and the check marks of the rating, section label and
// background map menus.

namespace MRDocumentToolbarValidation {

// The background map sources run from 1 to this; 0 hides the maps.
constexpr qint64 LastBackgroundMapSource = 5;

bool isOneOf(const QString &action, std::initializer_list<const char *> actions)
{
    for (const char *candidate : actions) {
        if (action == QLatin1String(candidate))
            return true;
    }
    return false;
}

// The number a menu item, button or other sender carries as its tag; 0 without one.
qint64 tagOf(QObject *sender)
{
    if (auto *item = qobject_cast<QAction *>(sender))
        return HVKitAdditions::tag(item);
    return sender ? sender->property("tag").toLongLong() : 0;
}

bool hasSelection(const std::shared_ptr<HVExtendedArrayController> &controller)
{
    return controller && !controller->selectionIndexes().isEmpty();
}

// The menus that show the item; a menu item normally sits in one.
QList<QMenu *> menusOfItem(QAction *item)
{
    QList<QMenu *> menus;
    for (QObject *holder : item->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(holder))
            menus.append(menu);
    }
    return menus;
}

void setChecked(QAction *item, bool checked)
{
    HVKitAdditions::setState(item, checked ? 1 : 0);
}

// An item of a background map menu: shown only when its source can show tiles, checked when it is
// the map in use.
void updateMapSourceItem(QAction *item)
{
    const qint64 tag = HVKitAdditions::tag(item);
    item->setVisible(MapViewTilesServer::offersMapSource(tag));
    setChecked(item, tag == MapViewTilesServer::mapSourceInUse());
}

} // namespace MRDocumentToolbarValidation

// ---- The rule table ----

bool MRDocumentToolbar::validateAction(const QString &action, bool *result) const
{
    bool enabled = false;
    bool decided = true;
    if (MRDocumentToolbarValidation::isOneOf(action,
                                      {"printDocument:", "showDocumentSettings:", "showMapModelMergePanelController:",
                                       "showRoutesBrowser:", "showPersonalPreferences:", "showActivitiesBrowser:"})) {
        enabled = true;
    } else if (MRDocumentToolbarValidation::isOneOf(action, {"importWorkoutsWithDeviceSync:", "importWorkoutsFromGPSUnit:",
                                                      "importWorkoutsFromiPhone:", "importWorkoutsFromiPod:",
                                                      "importWorkoutsFromGarminDevice:", "importWorkoutsFromSuuntoDevice:",
                                                      "importWorkoutsFromSuunto2Device:", "importWorkoutsFromPaceLedger:",
                                                      "importWorkoutsFromNikePlus:"})) {
        const auto &courseImport = _document.panelHost().workoutCourseImportController();
        const auto &workoutImport = _document.panelHost().workoutImportController();
        const bool courseImportOpen = courseImport && !courseImport->isClosed();
        const bool importOpen = workoutImport && !workoutImport->isClosed();
        enabled = !courseImportOpen && !importOpen;
    } else if (MRDocumentToolbarValidation::isOneOf(action, {"exportRouteAsKML:", "exportRouteAsTCX:", "exportRouteAsGPX:"})) {
        // Left to the caller: the commands tell the user themselves when there is nothing to export.
        enabled = _document.map().hasRoutePointsTrackContainer();
        decided = false;
    } else if (MRDocumentToolbarValidation::isOneOf(action, {"sendGPXToGPSUnit:", "exportWayPointsAsGPX:", "importFromFile:",
                                                      "showLocationsBrowser:", "showNearbyTracks:"})) {
        enabled = _document.model().canImportXML();
    } else if (MRDocumentToolbarValidation::isOneOf(
                   action, {"trimSelectionFromActiveTrackController:", "removeSelectionFromActiveTrackController:"})) {
        enabled = _document.selection().canRemoveFromActiveTrackController();
    } else if (MRDocumentToolbarValidation::isOneOf(action,
                                             {"editRoute:", "duplicateAndEditRoute:", "exportRouteCheckpointsAsText:",
                                              "addRunLogEntry:", "exportRouteAsPDF:", "sendKMLToGoogleEarth:"})) {
        enabled = _document.selection().activeSelectedRoute() != nullptr;
    } else if (action == u"playbackRoute:") {
        const auto &activeTrack = _document.hiliteTrackController();
        enabled = activeTrack && activeTrack->content() && !activeTrack->content()->isEmpty();
    } else if (action == u"playbackCourse:") {
        // The map plays back the shown track: without one there is nothing to play.
        const auto &activeTrack = _document.hiliteTrackController();
        const auto track = activeTrack ? activeTrack->contentTrack() : nullptr;
        enabled = track && !track->trackPoints().isEmpty();
    } else if (MRDocumentToolbarValidation::isOneOf(action, {"removeRedundant:", "removeElevationForSelection:"})) {
        enabled = MRDocumentToolbarValidation::hasSelection(_document.sectionsController()) ||
                  MRDocumentToolbarValidation::hasSelection(_document.wayPointsController()) ||
                  _document.selection().activeSelectedRoute();
    } else {
        decided = false;
    }
    if (result && (decided || MRDocumentToolbarValidation::isOneOf(
                                  action, {"exportRouteAsKML:", "exportRouteAsTCX:", "exportRouteAsGPX:"})))
        *result = enabled;
    return decided;
}

// ---- Callers ----

bool MRDocumentToolbar::validateUserInterfaceItem(QObject *item)
{
    bool enabled = false;
    if (validateAction(platform::ResponderChain::itemAction(item), &enabled))
        return enabled;
    // The platform enables what the document performs (the responder chain found the document
    // performing the item's action before it asked), Undo and Redo while there is something to
    // undo or redo.
    return _document.validateDocumentAction(platform::ResponderChain::itemAction(item));
}

bool MRDocumentToolbar::validateMenuItem(QAction *item)
{
    if (!item)
        return false;
    const QString action = platform::ResponderChain::itemAction(item);
    bool enabled = false;
    if (validateAction(action, &enabled))
        return enabled;

    if (action == u"lookupRouteDebugMode:")
        return true;
    if (action == u"setSectionLabelDisplay:") {
        updateSectionLabelDisplayTypeForMenuItem(item);
        return validateUserInterfaceItem(item);
    }
    if (action == u"setBackgroundMapSource:") {
        MRDocumentToolbarValidation::updateMapSourceItem(item);
        return validateUserInterfaceItem(item);
    }
    if (action == u"revertDocumentToSaved:")
        return _document.isDocumentEdited();
    if (action == u"debugGenerateRoutes:")
        return _document.selection().selectedWayPoint() != nullptr;
    if (action == u"showWayPointInInternet:") {
        const auto wayPoint = _document.selection().selectedWayPoint();
        return wayPoint && wayPoint->hasCoordinates();
    }
    if (action == u"setSectionRating:") {
        for (QMenu *menu : MRDocumentToolbarValidation::menusOfItem(item))
            updateRatingForMenu(menu);
        return MRDocumentToolbarValidation::hasSelection(_document.sectionsController());
    }
    if (action == u"compressSelection:")
        return MRDocumentToolbarValidation::hasSelection(_document.sectionsController()) || _document.selection().activeSelectedRoute();
    if (action == u"delete:" || action == u"duplicate:") {
        if (_document.selection().activeSelectedRoute())
            return true;
        // The command goes where delete: sends it: the routes browser, else the diary browser,
        // else the map, which deletes its selected way point or section.
        const auto &sources = _document.sourceController();
        if (sources && sources->routesBrowser())
            return false;
        if (const DiaryBrowserController *diary = sources ? sources->diaryBrowser() : nullptr)
            return diary->canDeleteSelection();
        MapView *map = _document.mapView();
        return action == u"delete:" && map && map->canDeleteSelection();
    }
    if (action == u"synchronize:")
        return _document.exchange().validateSynchronizeEnabled();
    if (action == u"takeSelectedToolFrom:") {
        // The tool items show which tool is selected, as the tool control does.
        MRDocumentToolbarValidation::setChecked(item, HVKitAdditions::tag(item) == qint64(_selectedTool));
        return canSelectTool(static_cast<unsigned long>(HVKitAdditions::tag(item)));
    }
    return validateUserInterfaceItem(item);
}

bool MRDocumentToolbar::validateToolbarItem(QObject *item)
{
    // An item of a panel's action toolbar that sends its command to the document is a control
    // of the panel, not of the window's toolbar: it is enabled as the document's other controls.
    if (qobject_cast<HVActionToolbarItem *>(item))
        return validateUserInterfaceItem(item);
    bool enabled = false;
    if (validateAction(platform::ResponderChain::itemAction(item), &enabled))
        return enabled;
    const auto *toolbarItem = qobject_cast<platform::ToolbarItem *>(item);
    const QString identifier = toolbarItem ? toolbarItem->itemIdentifier() : QString();
    return identifier == RunLogToolbarItemIdentifier ||
           identifier == ImportWorkoutDataFromIphoneToolbarItemIdentifier ||
           identifier == TrainingPlanToolbarItemIdentifier || identifier == AppStoreToolbarItemIdentifier;
}

// ---- Rating menu ----

void MRDocumentToolbar::updateRatingForMenu(QMenu *menu)
{
    if (!menu)
        return;
    const auto &model = _document.modelController();
    const auto section = model ? model->selectedSection() : nullptr;
    for (QAction *item : menu->actions()) {
        if (item->isSeparator())
            continue;
        MRDocumentToolbarValidation::setChecked(item, section && HVKitAdditions::tag(item) == section->rating());
    }
}

void MRDocumentToolbar::setSectionRating(QObject *sender)
{
    const auto &model = _document.modelController();
    const auto section = model ? model->selectedSection() : nullptr;
    if (!section)
        return;
    // Through key-value coding, so that undo and the observers of the section see the change.
    section->setValueForKey(QVariant::fromValue(MRDocumentToolbarValidation::tagOf(sender)), QStringLiteral("rating"));
    if (MapView *map = _document.mapView())
        map->settings().setSectionLabelDisplayType(1);
}

// ---- Section label menu ----

void MRDocumentToolbar::setSectionLabelDisplay(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (item) {
        for (QMenu *menu : MRDocumentToolbarValidation::menusOfItem(item)) {
            for (QAction *other : menu->actions()) {
                if (!other->isSeparator())
                    MRDocumentToolbarValidation::setChecked(other, false);
            }
        }
        MRDocumentToolbarValidation::setChecked(item, true);
    }
    if (MapView *map = _document.mapView())
        map->settings().setSectionLabelDisplayType(
            static_cast<unsigned long>(MRDocumentToolbarValidation::tagOf(sender)));
}

void MRDocumentToolbar::updateSectionLabelDisplayTypeForMenuItem(QAction *item)
{
    if (!item)
        return;
    MapView *map = _document.mapView();
    MRDocumentToolbarValidation::setChecked(
        item, map && HVKitAdditions::tag(item) == qint64(map->settings().sectionLabelDisplayType()));
}

// ---- Background map quality ----

void MRDocumentToolbar::updateCheckedMapSourceMenu()
{
    QMenu *menu = _document.windowSetup().mapQualityLayerSelectionMenu();
    if (!menu)
        return;
    for (QAction *item : menu->actions()) {
        if (!item->isSeparator())
            MRDocumentToolbarValidation::updateMapSourceItem(item);
    }
}

void MRDocumentToolbar::setBackgroundMapSource(QObject *sender)
{
    platform::UserDefaults::standard().setInteger(MRDocumentToolbarValidation::tagOf(sender), MyDocument::MapDownloadQualityDefault);
    // Through the document, whose subclasses may follow the menu's updates.
    _document.updateCheckedMapSource();
}

void MRDocumentToolbar::changeBackgroundMaps(QObject *)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // The next source that can show tiles, round again after the last; the one in use when no
    // other can.
    const qint64 current = MapViewTilesServer::mapSourceInUse();
    qint64 next = current;
    for (qint64 step = 1; step <= MRDocumentToolbarValidation::LastBackgroundMapSource; ++step) {
        const qint64 candidate = (current + step - 1) % MRDocumentToolbarValidation::LastBackgroundMapSource + 1;
        if (MapViewTilesServer::offersMapSource(candidate)) {
            next = candidate;
            break;
        }
    }
    defaults.setInteger(next, MyDocument::MapDownloadQualityDefault);
}
