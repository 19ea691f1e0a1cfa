// One-shot operations of the routing editor on a stored route: refetching its course, trimming,
// splitting, reversing it and giving a round trip a new starting point.

#include "TNRoutingEditor.h"

#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVFloatRange.h"
#include "HVStackSemaphore.h"
#include "TNRoute.h"
#include "TNRoutingFetchRouteController.h"
#include "TrackNetworkModelManager.h"

#include <algorithm>

namespace {

// Points of a reshaping closer than this to each other count as one (metres).
constexpr double kReshapingRoundTripClosingDistance = 10.0;

// A new on-road via point at a point of the course.
std::shared_ptr<TNTransitLocation> reshapingViaPointAt(CLLocationCoordinate2D coordinate)
{
    return TNTransitLocation::transitLocationWithCoordinateOffRoad(coordinate, false);
}

} // namespace

bool TNRoutingEditor::checkReshapedRoute(const std::shared_ptr<TNRoute> &route)
{
    HVEnsureNotNil(_modelManager);
    if (!HVEnsureParameterNotNil(route))
        return false;
    if (!route->isValid())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [route isValid]");
    if (route->isRecording())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(route.isRecording)");
    hvdebug::compareIntegers(route->transitLocations().size(), 2, std::greater_equal<>(), "route.transitLocations.count", ">=",
                             "2", HV_CHECK_SITE(false));
    return _modelManager != nullptr;
}

TNRoutingRequestPtr TNRoutingEditor::updateRoute(const std::shared_ptr<TNRoute> &route,
                                                 const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                                                 platform::Error *error)
{
    const bool hasRoute = HVEnsureParameterNotNil(route);
    const bool hasManager = HVEnsureParameterNotNil(modelManager);
    if (!hasRoute || !hasManager)
        return nullptr;
    auto editor = routingEditorWithModelManager(modelManager);
    auto result = editor->updateRoute(route, error);
    editor->dispose();
    return result;
}

void TNRoutingEditor::updateRoute(const std::shared_ptr<TNRoute> &route, const DidEndBlock &didEndBlock)
{
    if (!checkReshapedRoute(route) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    auto request = TNRoutingRequest::create();
    request->setTransitLocations(route->transitLocations());
    // An activity mask of 0 stays 0 here: it is fetched on foot.
    request->setRoutingType(route->qualifiedForActivities().toULongLong());
    // The out-and-back flag is not taken: the course is the way out only.
    request->setRoundTrip(route->roundTrip());
    request->setReversedTrip(false);
    resetFetchController();
    if (!_fetchController)
        return;
    _fetchController->executeFetchRequest(
        request, [](double, double) {},
        [route, didEndBlock](const TNRoutingRequestPtr &resultRequest, const platform::Error &error) {
            if (!error) {
                const auto track = resultRequest ? resultRequest->track() : nullptr;
                if (!resultRequest)
                    hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for resultRequest != nil");
                if (!track)
                    hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for resultRequest.track != nil");
                if (track)
                    route->setCourseLocations(track->locations());
            }
            didEndBlock(resultRequest, error);
        });
}

TNRoutingRequestPtr TNRoutingEditor::updateRoute(const std::shared_ptr<TNRoute> &route, platform::Error *error)
{
    auto semaphore = HVStackSemaphore::semaphore();
    semaphore->setIdentifier(QStringLiteral("updateRoute:error:"));
    semaphore->push();
    struct Outcome
    {
        bool ended = false;
        TNRoutingRequestPtr request;
        platform::Error error;
    };
    auto outcome = std::make_shared<Outcome>();
    updateRoute(route, [outcome, semaphore](const TNRoutingRequestPtr &resultRequest, const platform::Error &endError) {
        if (outcome->ended)
            return;
        outcome->ended = true;
        outcome->request = resultRequest;
        outcome->error = endError;
        semaphore->pop();
    });
    if (!outcome->ended && !_fetchController) {
        // Nothing was started (the expectations failed): nothing to wait for.
        outcome->ended = true;
        semaphore->pop();
    }
    platform::Error waitError;
    semaphore->waitExcludingUserInputWithTimeoutError(SynchronousWaitTimeout, &waitError);
    if (error)
        *error = outcome->ended ? outcome->error : waitError;
    return outcome->request;
}

TNRoutingRequestPtr TNRoutingEditor::resolvedRequestForReshapingRoute(const std::shared_ptr<TNRoute> &route,
                                                                     platform::Error *error)
{
    platform::Error updateError;
    const auto request = updateRoute(route, &updateError);
    if (updateError) {
        *error = updateError;
        return nullptr;
    }
    if (!request)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for routeRequest != nil");
    const auto track = request ? request->track() : nullptr;
    if (!track)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for routeRequest.track != nil");
    if (!track) {
        // The fetch failed without an error of its own: the request keeps the reason.
        *error = request && request->error() ? request->error()
                                             : routingError(QStringLiteral("cannot find route"));
        return nullptr;
    }
    return request->requestByResolvingRoundTrip();
}

platform::Error TNRoutingEditor::updateRouteWithTransitLocations(const std::shared_ptr<TNRoute> &route,
                                                                 const TNTransitLocationList &transitLocations)
{
    route->setTransitLocations(transitLocations);
    platform::Error error;
    const auto request = updateRoute(route, &error);
    if (!error && request && !request->track() && request->error())
        error = request->error();
    return error;
}

void TNRoutingEditor::trimRoute(const std::shared_ptr<TNRoute> &route, const HVFloatRange &range, const ErrorBlock &didEndBlock)
{
    if (!checkReshapedRoute(route) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    platform::Error error;
    const auto resolved = resolvedRequestForReshapingRoute(route, &error);
    if (!resolved) {
        didEndBlock(error);
        return;
    }
    const auto track = resolved->track();
    const CLLocationCoordinate2D start = track->coordinateAtCourseFraction(range.minValue());
    const CLLocationCoordinate2D end = track->coordinateAtCourseFraction(range.maxValue());
    const std::size_t startLeg = resolved->segmentIndexForCoordinate(start, CourseAccuracy);
    const std::size_t endLeg = resolved->segmentIndexForCoordinate(end, CourseAccuracy);
    if (startLeg == NSNotFound || endLeg == NSNotFound || startLeg > endLeg) {
        didEndBlock(routingError(QStringLiteral("coordinate not near route")));
        return;
    }
    // The via points strictly between the two legs' outer ends stay.
    TNTransitLocationList transits =
        resolved->transitLocations().mid(qsizetype(startLeg) + 1, qsizetype(endLeg) - qsizetype(startLeg));
    transits = TNTransitLocationsPrependLocation(transits, reshapingViaPointAt(start));
    transits = TNTransitLocationsAppendLocation(transits, reshapingViaPointAt(end));
    didEndBlock(updateRouteWithTransitLocations(route, transits));
}

void TNRoutingEditor::splitRoute(const std::shared_ptr<TNRoute> &route, double fraction, const RoutesBlock &didEndBlock)
{
    if (!checkReshapedRoute(route) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    HVEnsure(fraction >= 0);
    HVEnsure(fraction <= 1.0);
    platform::Error error;
    const auto resolved = resolvedRequestForReshapingRoute(route, &error);
    if (!resolved) {
        didEndBlock({}, error);
        return;
    }
    const CLLocationCoordinate2D point = resolved->track()->coordinateAtCourseFraction(fraction);
    const std::size_t leg = resolved->segmentIndexForCoordinate(point, CourseAccuracy);
    if (leg == NSNotFound) {
        didEndBlock({}, routingError(QStringLiteral("coordinate not near route")));
        return;
    }
    const TNTransitLocationList first = TNTransitLocationsAppendLocation(resolved->leftTransitLocationsOfSegmentAtIndex(leg), reshapingViaPointAt(point));
    const TNTransitLocationList second =
        TNTransitLocationsPrependLocation(resolved->rightTransitLocationsOfSegmentAtIndex(leg), reshapingViaPointAt(point));
    if (first.size() < 2 || second.size() < 2) {
        didEndBlock({}, platform::Error(ErrorDomain, 1));
        return;
    }
    QList<std::shared_ptr<TNRoute>> routes;
    const QList<std::pair<TNTransitLocationList, QString>> parts {{first, QStringLiteral(" 1/2")}, {second, QStringLiteral(" 2/2")}};
    for (const auto &[transits, suffix] : parts) {
        const auto part = std::dynamic_pointer_cast<TNRoute>(route->cloneAndInsert());
        if (!HVEnsureNotNil(part)) {
            didEndBlock({}, routingError());
            return;
        }
        part->setTitle(route->title() + suffix);
        part->setRoundTrip(false);
        if (const platform::Error partError = updateRouteWithTransitLocations(part, transits)) {
            didEndBlock({}, partError);
            return;
        }
        routes.append(part);
    }
    didEndBlock(routes, platform::Error());
}

void TNRoutingEditor::adjustStartingPointForRoute(const std::shared_ptr<TNRoute> &route, double fraction,
                                                  const ErrorBlock &didEndBlock)
{
    if (!checkReshapedRoute(route) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    HVEnsure(fraction >= 0);
    HVEnsure(fraction <= 1.0);
    const std::weak_ptr<TNRoutingEditor> weakSelf = std::static_pointer_cast<TNRoutingEditor>(shared_from_this());
    updateRoute(route, [weakSelf, route, fraction, didEndBlock](const TNRoutingRequestPtr &request, const platform::Error &error) {
        const auto self = weakSelf.lock();
        if (error || !self) {
            didEndBlock(error ? error : routingError());
            return;
        }
        const auto track = request ? request->track() : nullptr;
        HVEnsureNotNil(track);
        if (!track) {
            didEndBlock(request && request->error() ? request->error() : routingError(QStringLiteral("cannot find route")));
            return;
        }
        const auto resolved = request->requestByResolvingRoundTrip();
        const CLLocationCoordinate2D point = resolved->track()->coordinateAtCourseFraction(fraction);
        const std::size_t leg = resolved->segmentIndexForCoordinate(point, CourseAccuracy);
        if (leg == NSNotFound) {
            didEndBlock(routingError(QStringLiteral("coordinate not near route")));
            return;
        }
        const TNTransitLocationList left = TNTransitLocationsAppendLocation(resolved->leftTransitLocationsOfSegmentAtIndex(leg), reshapingViaPointAt(point));
        const TNTransitLocationList right =
            TNTransitLocationsPrependLocation(resolved->rightTransitLocationsOfSegmentAtIndex(leg), reshapingViaPointAt(point));
        // Joining drops the duplicated closing point of a round trip; the last point is the new
        // start again, which the round trip closes on by itself.
        TNTransitLocationList transits = TNTransitLocationsAppend(right, left);
        if (!transits.isEmpty())
            transits.removeLast();
        route->setRoundTrip(true);
        didEndBlock(self->updateRouteWithTransitLocations(route, transits));
    });
}

void TNRoutingEditor::reverseRoute(const std::shared_ptr<TNRoute> &route, const ErrorBlock &didEndBlock)
{
    if (!checkReshapedRoute(route) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    platform::Error error;
    const auto resolved = resolvedRequestForReshapingRoute(route, &error);
    if (!resolved) {
        didEndBlock(error);
        return;
    }
    TNTransitLocationList transits = resolved->transitLocations();
    std::reverse(transits.begin(), transits.end());
    // Ends next to each other make a round trip, closed by the route itself.
    if (transits.size() >= 2 && transits.first()->distanceTo(transits.last().get()) < kReshapingRoundTripClosingDistance) {
        transits.removeLast();
        route->setRoundTrip(true);
    } else {
        route->setRoundTrip(false);
    }
    didEndBlock(updateRouteWithTransitLocations(route, transits));
}
