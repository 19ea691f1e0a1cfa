/*
 * Moves the window between states that are kept as maps of values under fixed keys. Restoring
 * reads the keys one by one, and a missing key leaves its part of the window alone. A split saves
 * the state first and queues the restore for shortly afterwards. A step between check points packs
 * its end data into a context map, and the animated and the direct path both finish in
 * routeCheckPointAnimationDidEnd, which moves the selection, the status text and the track
 * percent. The controllers asked along the way may be absent, so most answers have a fallback.
 */
#include "MRDocumentMap.h"

#include "MRDocumentSelection.h"
#include "MyDocument.h"

#include "PreferenceController.h"

#include "ASActivity.h"
#include "ASSportDiary.h"
#include "GeoViewPackage/MapView.h"
#include "HVDebug.h"
#include "HVRange.h"
#include "HVTaskQueue.h"
#include "MRImportItem.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRRoute.h"
#include "MRRouteCheckPoint.h"
#include "MRTrack.h"
#include "MRTrackController.h"
#include "MRWorkout.h"
#include "Diary/DiaryBrowserController.h"
#include "Diary/DocumentSourceController.h"
#include "SidePanels/MRRouteItemBrowser.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"

// What the route document's map answers to the views and controllers of its window: the
// selection history's states, the map's request to split sections under a placed way point, the
// workout graph's questions, the animation from one route check point to the next, and two debug
// menu actions.

namespace MRDocumentMapHistory {

// The sport kinds the preferences fall back to: a pace user runs, the others ride.
// The split option that puts the new way point onto every section near the location.
constexpr std::int64_t SplitSectionsAtGeoPointOption = 1;

} // namespace MRDocumentMapHistory

using namespace MRDocumentMapHistory;

// ---- Selection history ----

QVariantMap MRDocumentMap::saveStateForHistoryController(MRSelectionHistoryControlling *)
{
    QVariantMap state;
    // The date differs from one save to the next, so isStateEqualToState leaves it out of the
    // comparison.
    state.insert(HistoryDateKey, QVariant::fromValue(platform::Date::now()));
    const GeoPoint centre = _document.mapView() ? _document.mapView()->centerGeoPoint() : HVZeroGeoPoint;
    // Longitude comes first, then latitude and altitude, and the restore reads them back by
    // position: 8.5, 47.25 and 400 become "8.50000,47.25000,400.000". Both directions use the C
    // locale, so a decimal comma cannot clash with the separator. Rounding to five decimals, about
    // a metre of latitude, also lets tiny map shifts compare as equal.
    state.insert(HistoryCenterGeoPointKey, QString::asprintf("%.5f,%.5f,%.3f", centre.lon, centre.lat, centre.alt));
    state.insert(HistorySelectionPercentKey,
                 _document.hiliteTrackController() ? _document.hiliteTrackController()->selectionPercent() : 0.0);
    state.insert(HistoryZoomLevelKey, qlonglong(_document.mapView() ? _document.mapView()->zoomLevel() : 0));
    state.insert(HistoryElevationSplitViewKey, _workoutGraphViewController && _workoutGraphViewController->isVisible());
    if (const auto route = _document.selection().activeSelectedRoute()) {
        // A missing or empty identifier leaves the key out altogether. The restore takes its
        // absence as "no route" and then skips the graph pane and the track percent too.
        const QString identifier = route->identifier();
        if (!identifier.isEmpty())
            state.insert(HistorySelectedRouteIdentifierKey, identifier);
    }
    return state;
}

void MRDocumentMap::restoreStateForHistoryController(MRSelectionHistoryControlling *, const QVariantMap &state)
{
    if (state.contains(HistoryZoomLevelKey) && _document.mapView())
        _document.mapView()->setZoomLevel(long(state.value(HistoryZoomLevelKey).toLongLong()));

    // The graph pane and the track selection belong to the route: without one they stay.
    if (state.contains(HistorySelectedRouteIdentifierKey)) {
        if (_document.modelController()) {
            // The state holds the identifier and not the route itself, so a saved state does not
            // keep a removed route alive. The route is looked up afresh at each restore.
            const QString identifier = state.value(HistorySelectedRouteIdentifierKey).toString();
            _document.modelController()->setSelectedRoute(_document.modelController()->routeWithIdentifier(identifier));
        }
        if (state.contains(HistoryElevationSplitViewKey) && _workoutGraphViewController)
            _workoutGraphViewController->showSplitView(state.value(HistoryElevationSplitViewKey).toBool());
        // The percent is a share of the selected route's length, so it is applied after the route
        // has been selected.
        if (state.contains(HistorySelectionPercentKey) && _document.hiliteTrackController())
            _document.hiliteTrackController()->setSelectionPercent(state.value(HistorySelectionPercentKey).toDouble());
    }

    if (state.contains(HistoryCenterGeoPointKey) && _document.mapView()) {
        const QStringList parts = state.value(HistoryCenterGeoPointKey).toString().split(QLatin1Char(','));
        // Only this document writes the text, always with three parts; a shorter one is not a
        // place to go to.
        if (parts.size() < 2)
            return;
        GeoPoint centre = HVZeroGeoPoint;
        centre.x = 0;
        centre.y = 0;
        // Text that is not a number reads as 0 here instead of stopping the restore.
        centre.lon = parts.at(0).toDouble();
        centre.lat = parts.at(1).toDouble();
        // A text of two parts is still accepted and gets altitude 0.
        centre.alt = parts.size() >= 3 ? parts.at(2).toDouble() : 0;
        centre.weightCount = 1;
        centre.time = 0;
        _document.mapView()->setCenterGeoPoint(centre);
    }
}

bool MRDocumentMap::isStateEqualToState(const QVariantMap &state, const QVariantMap &otherState,
                                     MRSelectionHistoryControlling *)
{
    // The pane's visibility is not compared either, so showing or hiding the graph alone does not
    // make a state different. A key missing from the first state gives false even if the other
    // lacks it too: two states saved without a route never count as equal.
    for (const QString &key : {HistoryCenterGeoPointKey, HistoryZoomLevelKey, HistorySelectionPercentKey,
                               HistorySelectedRouteIdentifierKey}) {
        if (!state.contains(key) || state.value(key) != otherState.value(key))
            return false;
    }
    return true;
}

// ---- Splitting sections under a placed way point ----

bool MRDocumentMap::mapViewSplitSectionsAtLocation(MapView *, const GeoPoint &location)
{
    // Saved before anything changes, because the restore queued at the end goes back to this
    // state.
    if (_selectionHistoryController)
        _selectionHistoryController->saveState();
    // Switched off while the sections are being split and on again afterwards. Code added in
    // between must not return early, or the updates stay off.
    _document.windowSetup().setUpdateOnObserve(false);
    bool split = false;
    if (_document.modelController()) {
        const auto merger = std::make_shared<MRModelMergeController>(_document.modelController());
        // Without a model controller the answer stays false. The restore below is queued whatever
        // the outcome, since the state was saved in either case.
        split = merger->splitSections(_document.modelController()->sectionsNearGeoPoint(location), location,
                                      SplitSectionsAtGeoPointOption);
    }
    _document.windowSetup().setUpdateOnObserve(true);
    // The map goes back to the saved view once the split has been drawn.
    if (const auto history = _selectionHistoryController) {
        // Held weakly so that the waiting task does not prolong the life of the history
        // controller; if it is gone by then, nothing is restored.
        const std::weak_ptr<MRSelectionHistoryControlling> weakHistory = history;
        const QString signature =
            QString::asprintf("%p_", static_cast<const void *>(history.get())) + QStringLiteral("restoreState");
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, _document.shared_from_this(), 0.1, [weakHistory] {
            if (const auto history = weakHistory.lock())
                history->restoreState();
        });
    }
    return split;
}

// ---- Workout graph ----

std::uint64_t MRDocumentMap::sportActivityTypeForContentForWorkoutGraphViewController(MRWorkoutGraphViewControlling *)
{
    // The sources are asked in order: the selected activity, then the workout of the item selected
    // for import, then the preference. An activity without a diary goes straight to the preference
    // and does not try the import.
    if (const auto activity = selectedActivity()) {
        const auto diary = activity->belongsToSportDiary();
        if (!diary) {
            hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for activity.belongsToSportDiary");
            return PreferenceController::defaultSportActivityType();
        }
        return diary->kind();
    }
    if (const auto importer = _document.activeWorkoutImportController()) {
        // The item's own type is the user's free text; its workout carries the sport kind.
        if (const auto item = importer->selectedRouteItem(); item && item->workout())
            return item->workout()->sportActivity();
    }
    return PreferenceController::defaultSportActivityType();
}

QVariant MRDocumentMap::workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *controller,
                                                                const QString &keyPath)
{
    if (!_document.panelHost().sourceController())
        return {};
    // A hidden browser counts as none, so the graph gets an invalid value instead of data from a
    // list that is not on screen.
    DiaryBrowserController *browser = _document.panelHost().sourceController()->diaryBrowser();
    if (!browser || !browser->isVisible())
        return {};
    return browser->workoutGraphViewControllerValueForKeyPath(controller, keyPath);
}

// ---- Check-point animation ----

void MRDocumentMap::animateFromRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    if (!checkPoint)
        return;
    // The first check point of a route has no previous one, so there is no stretch to run along.
    // Returning here leaves the selection and the image unchanged.
    const auto route = checkPoint->route();
    const auto previous = checkPoint->previousCheckPoint();
    if (!route || !previous)
        return;
    const auto track = route->track();
    if (!track)
        return;
    // Distances along the route are turned into point indices of its track. Unless both are found
    // there is no range to cut out, and the call ends without selecting the check point.
    const std::size_t startIndex = track->indexOfTrackPointAtDistance(previous->distance());
    const std::size_t endIndex = track->indexOfTrackPointAtDistance(checkPoint->distance());
    if (startIndex == NSNotFound || endIndex == NSNotFound)
        return;
    const auto subTrack = track->subTrackWithRange(HVMakeRangeWithAbsolute(startIndex, endIndex));

    QVariantMap context;
    // Objects go in as platform::ObjectPtr because the end step reads them back as that type.
    // Stored as another type they could come back null, and the end step would stop or skip the
    // percent.
    context.insert(QStringLiteral("route"), QVariant::fromValue(platform::ObjectPtr(route)));
    context.insert(QStringLiteral("startDistance"), previous->distance());
    context.insert(AnimationContextTargetKey, QVariant::fromValue(_document.shared_from_this()));
    context.insert(AnimationContextSelectorKey, RouteCheckPointAnimationDidEndSelector);
    context.insert(AnimationContextCheckPointKey, QVariant::fromValue(platform::ObjectPtr(checkPoint)));

    // Only a step on from the check point shown last is animated; any other jump goes straight
    // to the new check point.
    if (previous == _lastSelectedRouteCheckPoint && subTrack && _document.mapView()) {
        // With check point 2 shown last, going to 3 is animated because 2 is its previous one;
        // going to 5, or back to 1, takes the other branch.
        MapView::AnimationContext animation;
        animation.route = route;
        animation.startDistance = previous->distance();
        animation.userInfo = context;
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(_document.shared_from_this());
        // The selection moves when the animation ends, not when it starts. The weak pointer lets
        // the document go away in the meantime.
        animation.endHandler = [weakSelf](MapView::AnimationContext &ended) {
            if (const auto self = weakSelf.lock())
                self->map().routeCheckPointAnimationDidEnd(ended.userInfo);
        };
        _document.mapView()->trackAnimations().animateAlongTrack(subTrack, std::move(animation));
    } else {
        // A running animation is stopped before the jump, so that it does not go on moving the map
        // afterwards.
        if (_document.mapView())
            _document.mapView()->cancelAnimation();
        routeCheckPointAnimationDidEnd(context);
    }
    updateCheckPointImage(nullptr);
}

void MRDocumentMap::routeCheckPointAnimationDidEnd(const QVariantMap &context)
{
    // An animation can outlast its document's window, so this is asked again at the end.
    if (_document.isClosedOrCanceled())
        return;
    const auto checkPoint = std::dynamic_pointer_cast<MRRouteCheckPoint>(
        context.value(AnimationContextCheckPointKey).value<platform::ObjectPtr>());
    if (!checkPoint)
        return;
    // This also records the check point as the one shown last, which is what allows the next step
    // on to be animated.
    setSelectionsForCheckPoint(checkPoint);
    if (_document.mapView())
        _document.mapView()->setNeedsDisplayWayPoint(checkPoint->wayPoint());
    _document.messages().setStatusTextForRouteCheckPoint(checkPoint);
    const auto route =
        std::dynamic_pointer_cast<MRRoute>(context.value(QStringLiteral("route")).value<platform::ObjectPtr>());
    if (route && _document.hiliteTrackController()) {
        // The percent is a share from 0 to 1, not a number up to 100: a check point at 3000 on a
        // route of 12000 gives 0.25.
        const double distance = route->distance();
        // A route without length has no share to show.
        if (distance > 0)
            _document.hiliteTrackController()->setSelectionPercent(checkPoint->distance() / distance);
    }
}

// ---- The selected route's workout ----

void MRDocumentMap::updateWorkoutForSelectedRoute()
{
    const auto route = _document.selection().activeSelectedRoute();
    if (!route)
        return;
    const auto workout = route->workout();
    if (!workout)
        return;
    // Comes before the store is asked, because the activity is then updated from this route's
    // workout. A workout without an identifier is still refreshed here but has no activity to pass
    // it on to.
    route->updateWorkout();
    const QString identifier = workout->activityIdentifier();
    if (identifier.isEmpty())
        return;
    const auto store = MRActivityStoreControlling::sharedStoreController();
    if (!store)
        return;
    if (const auto activity = store->activityWithIdentifier(identifier))
        activity->updateWithWorkout(workout);
}

// ---- Debug menu ----

void MRDocumentMap::debugGenerateRoutes(QObject *)
{
    _document.messages().showAssistanceMessage(QStringLiteral("This method is not implemented"));
}

void MRDocumentMap::debugTestProofOfConcept(QObject *)
{
    _document.runTest();
}

// ---- The map tools (the document's toolbar) and the commands on the highlighted track (the selection) ----

void MRDocumentMap::setModeForMapViewTools(unsigned long flag)
{
    // From here on the calls are handed over unchanged; conditions and effects belong to the
    // toolbar or the selection, and a change in behaviour should be made there.
    _document.documentToolbar().setModeForMapViewTools(flag);
}

void MRDocumentMap::selectTrackPoint(const std::shared_ptr<MRTrackPoint> &trackPoint)
{
    _document.selection().selectTrackPoint(trackPoint);
}

bool MRDocumentMap::canRemoveFromActiveTrackController() const
{
    // The selection answers this and also carries out the removal below, so the test and the
    // command rest on the same object's state.
    return _document.selection().canRemoveFromActiveTrackController();
}

void MRDocumentMap::removeSelectionFromActiveTrackController(QObject *sender)
{
    _document.selection().removeSelectionFromActiveTrackController(sender);
}

void MRDocumentMap::splitAtSelectionFromActiveTrackController(QObject *sender)
{
    _document.selection().splitAtSelectionFromActiveTrackController(sender);
}

void MRDocumentMap::trimSelectionFromActiveTrackController(QObject *sender)
{
    _document.selection().trimSelectionFromActiveTrackController(sender);
}

void MRDocumentMap::updateSelectedRouteForElevationChange(QObject *sender)
{
    _document.selection().updateSelectedRouteForElevationChange(sender);
}
