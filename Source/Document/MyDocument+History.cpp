/*
 * The document takes snapshots of its view as key-value maps, puts them back and compares them, so
 * that the selection history can step through them. Splitting sections uses that history to bring
 * the map back to where it was. The check-point animation and the direct jump share one context
 * map and end in the same method, which moves the selection, the status text and the track's
 * share. Optional views and controllers are tested before use, and a missing one skips its step or
 * gives a default.
 */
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
#include "SidePanels/DocumentSourceController.h"
#include "SidePanels/MRRouteItemBrowser.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"

// What the route document answers to the views and controllers of its window: the selection
// history's states, the map's request to split sections under a placed way point, the workout
// graph's questions, the animation from one route check point to the next, and two debug
// menu actions.

namespace MyDocumentHistory {

// The sport kinds the preferences fall back to: a pace user runs, the others ride.
// The split option that puts the new way point onto every section near the location.
constexpr std::int64_t SplitSectionsAtGeoPointOption = 1;

} // namespace MyDocumentHistory

using namespace MyDocumentHistory;

// ---- Selection history ----

QVariantMap MyDocument::saveStateForHistoryController(MRSelectionHistoryControlling *)
{
    // With no map view the centre and zoom are saved as zero values rather than left out, so those
    // keys are present in every state.
    QVariantMap state;
    // Recorded for the history only: neither restoring nor comparing reads the date.
    state.insert(HistoryDateKey, QVariant::fromValue(platform::Date::now()));
    const GeoPoint centre = _ibMapView ? _ibMapView->centerGeoPoint() : HVZeroGeoPoint;
    // The point is stored as text with fixed decimals, so a longitude of 8.123456 becomes
    // "8.12346". Comparing states compares this text, and moves too small to change the fifth
    // decimal, about a metre of latitude, count as no move. The number format does not follow the
    // user's locale, so the comma can only be a separator.
    state.insert(HistoryCenterGeoPointKey, QString::asprintf("%.5f,%.5f,%.3f", centre.lon, centre.lat, centre.alt));
    state.insert(HistorySelectionPercentKey,
                 _ibActiveTrackController ? _ibActiveTrackController->selectionPercent() : 0.0);
    state.insert(HistoryZoomLevelKey, qlonglong(_ibMapView ? _ibMapView->zoomLevel() : 0));
    state.insert(HistoryElevationSplitViewKey, panelHost().workoutGraphViewController() && panelHost().workoutGraphViewController()->isVisible());
    // The key is missing when no route is selected or the route has no identifier. Restoring such
    // a state leaves the route, the graph pane and the track selection untouched.
    if (const auto route = activeSelectedRoute()) {
        const QString identifier = route->identifier();
        if (!identifier.isEmpty())
            state.insert(HistorySelectedRouteIdentifierKey, identifier);
    }
    return state;
}

void MyDocument::restoreStateForHistoryController(MRSelectionHistoryControlling *, const QVariantMap &state)
{
    // The centre is restored at the very end, so a shift of the map caused by the zoom or the
    // route selection does not stand.
    if (state.contains(HistoryZoomLevelKey) && _ibMapView)
        _ibMapView->setZoomLevel(long(state.value(HistoryZoomLevelKey).toLongLong()));

    // The graph pane and the track selection belong to the route: without one they stay.
    if (state.contains(HistorySelectedRouteIdentifierKey)) {
        // The route is selected before the graph pane and the share are set, because both refer to
        // it. A share of 0.5 saved for one route would otherwise be applied while another is still
        // selected.
        if (_ibModelController) {
            const QString identifier = state.value(HistorySelectedRouteIdentifierKey).toString();
            _ibModelController->setSelectedRoute(_ibModelController->routeWithIdentifier(identifier));
        }
        if (state.contains(HistoryElevationSplitViewKey) && panelHost().workoutGraphViewController())
            panelHost().workoutGraphViewController()->showSplitView(state.value(HistoryElevationSplitViewKey).toBool());
        if (state.contains(HistorySelectionPercentKey) && _ibActiveTrackController)
            _ibActiveTrackController->setSelectionPercent(state.value(HistorySelectionPercentKey).toDouble());
    }

    if (state.contains(HistoryCenterGeoPointKey) && _ibMapView) {
        // "8.12346,47.50000,410.000" splits into longitude, latitude and altitude, in the order in
        // which saveStateForHistoryController writes them.
        const QStringList parts = state.value(HistoryCenterGeoPointKey).toString().split(QLatin1Char(','));
        // Only this document writes the text, always with three parts; a shorter one is not a
        // place to go to.
        if (parts.size() < 2)
            return;
        // What the text does not hold gets fixed values, so the restored centre carries nothing
        // over from the current one.
        GeoPoint centre = HVZeroGeoPoint;
        centre.x = 0;
        centre.y = 0;
        centre.lon = parts.at(0).toDouble();
        centre.lat = parts.at(1).toDouble();
        centre.alt = parts.size() >= 3 ? parts.at(2).toDouble() : 0;
        centre.weightCount = 1;
        centre.time = 0;
        _ibMapView->setCenterGeoPoint(centre);
    }
}

// Date and graph pane are not compared, so states that differ only in those count as equal. A key
// absent from the first state makes the answer false even if the other lacks it too; two states
// without a selected route are therefore never equal.
bool MyDocument::isStateEqualToState(const QVariantMap &state, const QVariantMap &otherState,
                                     MRSelectionHistoryControlling *)
{
    for (const QString &key : {HistoryCenterGeoPointKey, HistoryZoomLevelKey, HistorySelectionPercentKey,
                               HistorySelectedRouteIdentifierKey}) {
        // A key missing from the other state reads as an invalid value, which does not match the
        // stored one.
        if (!state.contains(key) || state.value(key) != otherState.value(key))
            return false;
    }
    return true;
}

// ---- Splitting sections under a placed way point ----

bool MyDocument::mapViewSplitSectionsAtLocation(MapView *, const GeoPoint &location)
{
    // Saved before anything changes, because restoreState, queued further down, is to bring back
    // the view from before the split.
    if (panelHost().selectionHistoryController())
        panelHost().selectionHistoryController()->saveState();
    // Observing is off while the sections change and must come on again whatever the result. No
    // return may be placed between the two calls.
    setUpdateOnObserve(false);
    bool split = false;
    if (_ibModelController) {
        // The merger lives for this one call. Without a model controller there are no sections to
        // work on, and the answer stays false.
        const auto merger = std::make_shared<MRModelMergeController>(_ibModelController);
        split = merger->splitSections(_ibModelController->sectionsNearGeoPoint(location), location,
                                      SplitSectionsAtGeoPointOption);
    }
    setUpdateOnObserve(true);
    // The map goes back to the saved view once the split has been drawn.
    if (const auto history = panelHost().selectionHistoryController()) {
        // The task runs a moment later, when the history may be gone with its window. The weak
        // pointer lets it end quietly then.
        const std::weak_ptr<MRSelectionHistoryControlling> weakHistory = history;
        // The object's address makes the signature particular to this history, so tasks queued for
        // the histories of two documents do not share one.
        const QString signature =
            QString::asprintf("%p_", static_cast<const void *>(history.get())) + QStringLiteral("restoreState");
        HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, shared_from_this(), 0.1, [weakHistory] {
            if (const auto history = weakHistory.lock())
                history->restoreState();
        });
    }
    // Tells whether sections were split; the view is put back in either case.
    return split;
}

// ---- Workout graph ----

std::uint64_t MyDocument::sportActivityTypeForContentForWorkoutGraphViewController(MRWorkoutGraphViewControlling *)
{
    // A selected activity takes precedence over an item in the import pane, and that over the
    // preference. An activity without a diary is reported as a broken rule and answered with the
    // preference, without asking the import pane.
    if (const auto activity = selectedActivity()) {
        const auto diary = activity->belongsToSportDiary();
        if (!diary) {
            hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for activity.belongsToSportDiary");
            return PreferenceController::defaultSportActivityType();
        }
        return diary->kind();
    }
    // No selected item, or an item without a workout, falls through to the preference.
    if (const auto importer = activeWorkoutImportController()) {
        // The item's own type is the user's free text; its workout carries the sport kind.
        if (const auto item = importer->selectedRouteItem(); item && item->workout())
            return item->workout()->sportActivity();
    }
    return PreferenceController::defaultSportActivityType();
}

QVariant MyDocument::workoutGraphViewControllerValueForKeyPath(MRWorkoutGraphViewControlling *controller,
                                                                const QString &keyPath)
{
    // Only a diary browser that exists and is visible answers. Otherwise the graph gets an invalid
    // value, which it has to tell apart from a real one.
    if (!panelHost().sourceController())
        return {};
    DiaryBrowserController *browser = panelHost().sourceController()->diaryBrowser();
    if (!browser || !browser->isVisible())
        return {};
    return browser->workoutGraphViewControllerValueForKeyPath(controller, keyPath);
}

// ---- Check-point animation ----

void MyDocument::animateFromRouteCheckPoint(const std::shared_ptr<MRRouteCheckPoint> &checkPoint)
{
    if (!checkPoint)
        return;
    // The first check point of a route has no previous one, so the method ends here without
    // touching the selection or the image.
    const auto route = checkPoint->route();
    const auto previous = checkPoint->previousCheckPoint();
    if (!route || !previous)
        return;
    const auto track = route->track();
    if (!track)
        return;
    // Distances along the route are turned into positions in the track's list of points. The
    // not-found value has to be caught before the range is built, since it would otherwise pass
    // for a very large index.
    const std::size_t startIndex = track->indexOfTrackPointAtDistance(previous->distance());
    const std::size_t endIndex = track->indexOfTrackPointAtDistance(checkPoint->distance());
    if (startIndex == NSNotFound || endIndex == NSNotFound)
        return;
    // The range is made from two positions, not from a start and a length: points 40 and 65 go in
    // as 40 and 65.
    const auto subTrack = track->subTrackWithRange(HVMakeRangeWithAbsolute(startIndex, endIndex));

    // One context serves both branches, handed on by the animation or passed directly, so
    // routeCheckPointAnimationDidEnd need not know which was taken. It holds shared pointers,
    // which keep the route and the check point alive until the animation is over.
    QVariantMap context;
    context.insert(QStringLiteral("route"), QVariant::fromValue(platform::ObjectPtr(route)));
    context.insert(QStringLiteral("startDistance"), previous->distance());
    context.insert(AnimationContextTargetKey, QVariant::fromValue(shared_from_this()));
    context.insert(AnimationContextSelectorKey, RouteCheckPointAnimationDidEndSelector);
    context.insert(AnimationContextCheckPointKey, QVariant::fromValue(platform::ObjectPtr(checkPoint)));

    // Only a step on from the check point shown last is animated; any other jump goes straight
    // to the new check point.
    if (previous == _lastSelectedRouteCheckPoint && subTrack && _ibMapView) {
        MapView::AnimationContext animation;
        animation.route = route;
        animation.startDistance = previous->distance();
        animation.userInfo = context;
        const std::weak_ptr<MyDocument> weakSelf = std::static_pointer_cast<MyDocument>(shared_from_this());
        animation.endHandler = [weakSelf](MapView::AnimationContext &ended) {
            if (const auto self = weakSelf.lock())
                self->routeCheckPointAnimationDidEnd(ended.userInfo);
        };
        _ibMapView->animateAlongTrack(subTrack, std::move(animation));
    } else {
        // A running animation is stopped first, so it does not go on moving the map after the
        // jump.
        if (_ibMapView)
            _ibMapView->cancelAnimation();
        routeCheckPointAnimationDidEnd(context);
    }
    // Runs straight after the animation has been started, not when it ends.
    updateCheckPointImage(nullptr);
}

void MyDocument::routeCheckPointAnimationDidEnd(const QVariantMap &context)
{
    // An animation can finish after the window has closed; the views must not be touched then.
    if (isClosedOrCanceled())
        return;
    // The context stores a pointer to the base type. A missing entry or an object of another type
    // casts to null and ends the method.
    const auto checkPoint = std::dynamic_pointer_cast<MRRouteCheckPoint>(
        context.value(AnimationContextCheckPointKey).value<platform::ObjectPtr>());
    if (!checkPoint)
        return;
    setSelectionsForCheckPoint(checkPoint);
    if (_ibMapView)
        _ibMapView->setNeedsDisplayWayPoint(checkPoint->wayPoint());
    setStatusTextForRouteCheckPoint(checkPoint);
    const auto route =
        std::dynamic_pointer_cast<MRRoute>(context.value(QStringLiteral("route")).value<platform::ObjectPtr>());
    if (route && _ibActiveTrackController) {
        // The share is a fraction from 0 to 1, despite the setter's name: a check point at 2500 on
        // a route of length 10000 gives 0.25.
        const double distance = route->distance();
        // A route without length has no share to show.
        if (distance > 0)
            _ibActiveTrackController->setSelectionPercent(checkPoint->distance() / distance);
    }
}

// ---- The selected route's workout ----

void MyDocument::updateWorkoutForSelectedRoute()
{
    const auto route = activeSelectedRoute();
    if (!route)
        return;
    const auto workout = route->workout();
    if (!workout)
        return;
    // The route's workout is refreshed before the stored activity is brought in line with it, so
    // the activity does not receive outdated values.
    route->updateWorkout();
    // An empty identifier means that no activity can be looked up for the workout; the refresh of
    // the route stands all the same.
    const QString identifier = workout->activityIdentifier();
    if (identifier.isEmpty())
        return;
    const auto store = MRActivityStoreControlling::sharedStoreController();
    if (!store)
        return;
    // An identifier the store does not know changes nothing there; no activity is created for it.
    if (const auto activity = store->activityWithIdentifier(identifier))
        activity->updateWithWorkout(workout);
}

// ---- Debug menu ----

void MyDocument::debugGenerateRoutes(QObject *)
{
    showAssistanceMessage(QStringLiteral("This method is not implemented"));
}

void MyDocument::debugTestProofOfConcept(QObject *)
{
    runTest();
}
