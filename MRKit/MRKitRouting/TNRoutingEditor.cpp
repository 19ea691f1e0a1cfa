#include "TNRoutingEditor.h"

#include "Error+HVKitAdditions.h"
#include "GeoFindRouteService.h"
#include "GeoLocationTrack.h"
#include "HVDebug.h"
#include "HVStackSemaphore.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"
#include "HVUserDefaults.h"
#include "Object+MRKitLegacy.h"
#include "TBDispatchQueue.h"
#include "TNDocumentImportCoordinator.h"
#include "TNLandmark.h"
#include "TNRoute.h"
#include "TNRoutingFetchRouteController.h"
#include "TrackEvent_Routing.h"
#include "TrackNetworkModelManager.h"

#include "Error+TBExtensions.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Null.h"

#include <cmath>

namespace {

const auto routingEditorRegistration = platform::ClassRegistration<TNRoutingEditor, HVDisposableObject>(QStringLiteral("TNRoutingEditor"))
                              .property(QStringLiteral("routingType"), &TNRoutingEditor::routingType)
                              .property(QStringLiteral("roundTrip"), &TNRoutingEditor::isRoundTrip)
                              .property(QStringLiteral("outAndBackTrip"), &TNRoutingEditor::isOutAndBackTrip)
                              .property(QStringLiteral("reversedTrip"), &TNRoutingEditor::isReversedTrip)
                              .property(QStringLiteral("canRemove"), &TNRoutingEditor::canRemove)
                              .property(QStringLiteral("offRoad"), &TNRoutingEditor::isOffRoad)
                              .property(QStringLiteral("state"), &TNRoutingEditor::state);

// The defaults value, or the fallback when it is missing or null.
QVariant routingEditorDefaultsValue(const QString &key, const QVariant &fallback)
{
    const QVariant value = HVUserDefaults::standardUserDefaults()->objectForKey(key);
    return platform::isNilOrNull(value) ? fallback : value;
}

platform::Error routingEditorApplicationError(const QString &reason)
{
    return HVKitAdditions::errorForApplicationDomainWithTitle(QStringLiteral("routing"), reason);
}

} // namespace

std::shared_ptr<TNRoutingEditor>
TNRoutingEditor::routingEditorWithModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager)
{
    HVEnsureParameterNotNil(modelManager);
    auto editor = std::make_shared<TNRoutingEditor>();
    editor->setModelManager(modelManager);
    return editor;
}

TNRoutingEditor::TNRoutingEditor() = default;

TNRoutingEditor::~TNRoutingEditor() = default;

std::shared_ptr<TNRoutingEditor> TNRoutingEditor::selfPointer()
{
    return std::static_pointer_cast<TNRoutingEditor>(shared_from_this());
}

platform::Error TNRoutingEditor::routingError(const QString &description)
{
    if (description.isNull())
        return platform::Error(ErrorDomain, 1);
    return platform::Error(ErrorDomain, 1, {{platform::Error::LocalizedDescriptionKey, description}});
}

void TNRoutingEditor::dispose()
{
    if (_undoManager) {
        _undoManager->removeAllActionsWithTarget(this);
        if (auto *privateStack = _undoManager->privateUndoManager())
            privateStack->removeAllActionsWithTarget(this);
        _undoManager = nullptr;
    }
    if (_currentRequest)
        _currentRequest->dispose();
    _currentRequest.reset();
    _layoutRoute.reset();
    _editingRoute.reset();
    if (_fetchController)
        _fetchController->dispose();
    _fetchController.reset();
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithTarget(this);
    disposeSubRoutingEditor();
    HVDisposableObject::dispose();
}

// ---- State ----

std::uint64_t TNRoutingEditor::state() const
{
    if (_mode == ModeEditRoute)
        return 4;
    if (_mode != ModeNewRoute)
        return 0;
    const qsizetype count = _currentRequest ? _currentRequest->transitLocations().size() : 0;
    return count == 0 ? 1 : (count == 1 ? 2 : 3);
}

const QStringList &TNRoutingEditor::keyPathsAffectedByRoutingRequest()
{
    static const QStringList keys = TNRoutingRequest::keyPathsAffectedByRoutingRequest() + QStringList {QStringLiteral("offRoad")};
    return keys;
}

TNTransitLocationList TNRoutingEditor::transitLocations() const
{
    return _currentRequest ? _currentRequest->transitLocations() : TNTransitLocationList();
}

std::uint64_t TNRoutingEditor::routingType() const
{
    return _currentRequest ? _currentRequest->routingType() : 0;
}

bool TNRoutingEditor::isRoundTrip() const
{
    return _currentRequest && _currentRequest->isRoundTrip();
}

bool TNRoutingEditor::isOutAndBackTrip() const
{
    return _currentRequest && _currentRequest->isOutAndBackTrip();
}

bool TNRoutingEditor::isReversedTrip() const
{
    return _currentRequest && _currentRequest->isReversedTrip();
}

bool TNRoutingEditor::canRemove() const
{
    return _currentRequest && _currentRequest->canRemove();
}

std::size_t TNRoutingEditor::segmentIndexForCoordinate(CLLocationCoordinate2D coordinate, double accuracy) const
{
    return _currentRequest ? _currentRequest->segmentIndexForCoordinate(coordinate, accuracy) : NSNotFound;
}

std::shared_ptr<TNRoute> TNRoutingEditor::editingRoute() const
{
    return _editingRoute && !_editingRoute->isDisposed() ? _editingRoute : nullptr;
}

std::shared_ptr<TNRoute> TNRoutingEditor::layoutRoute() const
{
    return _layoutRoute && !_layoutRoute->isDisposed() ? _layoutRoute : nullptr;
}

void TNRoutingEditor::setUndoableOffRoad(bool offRoad)
{
    if (offRoad == _offRoad)
        return;
    if (_undoManager) {
        const std::weak_ptr<TNRoutingEditor> weakSelf = selfPointer();
        const bool previous = _offRoad;
        _undoManager->prepareWithInvocationTarget(this).record([weakSelf, previous] {
            if (const auto self = weakSelf.lock())
                self->setUndoableOffRoad(previous);
        });
    }
    willChangeValueForKey(QStringLiteral("offRoad"));
    _offRoad = offRoad;
    didChangeValueForKey(QStringLiteral("offRoad"));
}

bool TNRoutingEditor::canExecute() const
{
    return _currentRequest && _currentRequest->transitLocations().size() >= 2;
}

bool TNRoutingEditor::canClose() const
{
    return canExecute();
}

bool TNRoutingEditor::isBusy() const
{
    return _processingRequest != nullptr || _subRoutingEditor != nullptr;
}

// ---- Starting and ending an edit ----

void TNRoutingEditor::createRouteWithCoordinate(CLLocationCoordinate2D coordinate, bool start)
{
    editRoute(nullptr, coordinate, start);
}

void TNRoutingEditor::editRoute(const std::shared_ptr<TNRoute> &route)
{
    editRoute(route, GeoLocationCoordinate2DZero, false);
}

void TNRoutingEditor::editRoute(const std::shared_ptr<TNRoute> &givenRoute, CLLocationCoordinate2D coordinate, bool start)
{
    if (!HVEnsureNotNil(_modelManager))
        return;
    if (givenRoute != layoutRoute())
        HVEnsure(!layoutRoute());
    std::shared_ptr<TNRoute> route = givenRoute;
    if (route) {
        HVEnsure(!(route->isRecording()));
        if (!route->isValid())
            route.reset();
    }

    auto *undoManager = dynamic_cast<HVUndoManager *>(_modelManager->undoManager());
    HVEnsure(!_modelManager->undoManager() || undoManager);
    if (undoManager)
        undoManager->setUsesPrivateStack(true);
    HVEnsureNotNil(undoManager);
    _undoManager = undoManager;

    auto request = TNRoutingRequest::create();
    request->setRoutingType(routingEditorDefaultsValue(DefaultRoutingTypeKey, 1).toULongLong());

    if (const auto leftOver = editingRoute())
        _modelManager->deleteRoute(leftOver);
    _directlyEditedRoute.reset();

    if (route) {
        HVEnsure(!(route->isDisposed()));
        HVEnsure(!route->transitLocations().isEmpty());
        _mode = ModeEditRoute;
        if (_directlyEditsRoute) {
            _editingRoute.reset();
            _layoutRoute = route;
            _directlyEditedRoute = DirectlyEditedRoute {route->transitLocations(), route->courseLocations(),
                                                        route->qualifiedForActivities(), route->roundTrip(),
                                                        route->outAndBackTrip()};
        } else {
            _editingRoute = route;
            _layoutRoute = std::dynamic_pointer_cast<TNRoute>(route->cloneAndInsert());
            HVEnsureNotNil(_layoutRoute);
            if (_layoutRoute)
                _layoutRoute->setTitle(route->title());
        }
        request->updateFromRoute(route);
    } else {
        _mode = ModeNewRoute;
        if (GeoLocationCoordinate2DIsValid(coordinate)) {
            request->setTransitLocations({TNTransitLocation::transitLocationWithCoordinateOffRoad(coordinate, false)});
            // A point given as the destination makes the request grow from its end.
            request->setReversedTrip(!start);
        }
        _editingRoute.reset();
        _layoutRoute = _modelManager->addRoute();
        if (_layoutRoute) {
            _layoutRoute->setActivityType(routingEditorDefaultsValue(DefaultSportActivityTypeKey, 3));
            request->updateRoute(_layoutRoute);
        }
    }
    if (!HVEnsureNotNil(_layoutRoute))
        return;
    _layoutRoute->setEditing(true);
    _modelManager->saveAndRollback(nullptr);

    if (_currentRequest)
        _currentRequest->dispose();
    _currentRequest = request;
    request->setProgressBlock(progressHandlerBlock());
}

void TNRoutingEditor::startEditingRoute(const DidEndBlock &didEndBlock)
{
    if (!HVEnsureNotNil(_currentRequest) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    _currentRequest->setDidEndBlock(didEndBlock);
    _currentRequest->setProgressBlock(progressHandlerBlock());
    executeFetchRequest(_currentRequest);
}

bool TNRoutingEditor::startEditingRoute(const std::shared_ptr<TNRoute> &route, platform::Error *error)
{
    editRoute(route);
    auto semaphore = HVStackSemaphore::semaphore();
    semaphore->setIdentifier(QStringLiteral("startEditingRoute:error:"));
    semaphore->push();
    // The end handler stays with the request and runs again when an undo applies it: only its
    // first call ends the wait.
    struct Outcome
    {
        bool ended = false;
        platform::Error error;
    };
    auto outcome = std::make_shared<Outcome>();
    if (_currentRequest) {
        startEditingRoute([outcome, semaphore](const TNRoutingRequestPtr &, const platform::Error &endError) {
            if (outcome->ended)
                return;
            outcome->ended = true;
            outcome->error = endError;
            semaphore->pop();
        });
    } else {
        semaphore->pop();
    }
    platform::Error waitError;
    semaphore->waitExcludingUserInputWithTimeoutError(SynchronousWaitTimeout, &waitError);
    const platform::Error result = outcome->ended ? outcome->error : waitError;
    if (error)
        *error = result;
    return _currentRequest != nullptr && !result;
}

void TNRoutingEditor::reapplyEditingRoute(const DidEndBlock &)
{
    applyFetchRequest(_currentRequest);
}

void TNRoutingEditor::cleanupEditing()
{
    const auto route = layoutRoute();
    HVEnsure(route != nullptr);
    if (route) {
        const QVariant activities = route->qualifiedForActivities();
        if (!platform::isNilOrNull(activities))
            HVUserDefaults::standardUserDefaults()->setObject(activities, DefaultRoutingTypeKey);
        const QVariant activityType = route->activityType();
        if (!platform::isNilOrNull(activityType))
            HVUserDefaults::standardUserDefaults()->setObject(activityType, DefaultSportActivityTypeKey);
        route->setEditing(false);
    }
    if (_undoManager)
        _undoManager->setUsesPrivateStack(false);
    _editingRoute.reset();
    _layoutRoute.reset();
    // The fetch controller stays; a fetch still running ends silently with its request disposed.
    if (_currentRequest)
        _currentRequest->dispose();
    _currentRequest.reset();
    if (_processingRequest)
        _processingRequest->dispose();
    _processingRequest.reset();
    _directlyEditedRoute.reset();
}

void TNRoutingEditor::discardEditing()
{
    const auto route = layoutRoute();
    const auto original = std::exchange(_directlyEditedRoute, std::nullopt);
    cleanupEditing();
    if (route && original) {
        // A stored route edited in place is the user's own: it goes back to how it was.
        route->setTransitLocations(original->transitLocations);
        route->setCourseLocations(original->courseLocations);
        route->setQualifiedForActivities(original->qualifiedForActivities);
        route->setRoundTrip(original->roundTrip);
        route->setOutAndBackTrip(original->outAndBackTrip);
        route->updateDuration();
    } else if (route && _modelManager) {
        _modelManager->deleteRoute(route);
    }
    if (_undoManager)
        _undoManager->removeAllActions();
}

void TNRoutingEditor::commitEditing()
{
    _directlyEditedRoute.reset();
    const auto source = editingRoute();
    const auto layout = layoutRoute();
    if (_mode != ModeNewRoute && source && layout && _modelManager) {
        const QString identifier = source->identifier();
        source->setIdentifier(identifier
                              + QString::asprintf("_editingCopy_%.0f", platform::Date::now().timeIntervalSinceReferenceDate()));
        layout->setIdentifier(identifier);
        layout->setEditing(false);
        layout->setCollections(source->collections());
        _modelManager->deleteRoute(source);
        if (_undoManager) {
            const std::weak_ptr<TrackNetworkModelManager> weakManager = _modelManager;
            const std::weak_ptr<TNRoute> weakLayout = layout;
            _undoManager->prepareWithInvocationTarget(_modelManager.get()).record([weakManager, weakLayout] {
                const auto manager = weakManager.lock();
                const auto route = weakLayout.lock();
                if (manager && route)
                    manager->deleteRoute(route);
            });
        }
        TrackEvent_Routing({QStringLiteral("network"),
                            TrackNetworkModelManager::roadNetworkTypeForActivityType(layout->qualifiedForActivities())});
        TrackEvent_Routing({QStringLiteral("distance"),
                            QString::asprintf("%.0f", std::round(layout->distance().value_or(0.0) / 1000.0))});
        TrackEvent_Routing({QStringLiteral("transits"), QString::asprintf("%u", unsigned(layout->transitLocations().size()))});
    }
    cleanupEditing();
}

// ---- Editing steps ----

void TNRoutingEditor::runStep(const TNRoutingRequestPtr &request, const RequestBlock &requestBlock,
                              const DidEndBlock &didEndBlock)
{
    if (!request)
        return;
    if (requestBlock)
        requestBlock(request, platform::Error());
    executeFetchRequest(request, didEndBlock);
}

void TNRoutingEditor::appendTransitLocation(const std::shared_ptr<TNTransitLocation> &transitLocation,
                                            const RequestBlock &requestBlock, const DidEndBlock &didEndBlock)
{
    HVEnsureParameterNotNil(requestBlock);
    HVEnsureNotNil(_layoutRoute);
    HVEnsureNotNil(_undoManager);
    if (!HVEnsureNotNil(_currentRequest) || !HVEnsureParameterNotNil(transitLocation))
        return;
    runStep(_currentRequest->requestByAppendingTransitLocation(transitLocation), requestBlock, didEndBlock);
}

void TNRoutingEditor::insertTransitLocation(const std::shared_ptr<TNTransitLocation> &transitLocation,
                                            const std::shared_ptr<TNTransitLocation> &afterTransitLocation,
                                            const RequestBlock &requestBlock, const DidEndBlock &didEndBlock)
{
    HVEnsureParameterNotNil(requestBlock);
    if (!HVEnsureNotNil(_currentRequest) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    const TNTransitLocationList transits = _currentRequest->transitLocations();
    if (transits.isEmpty()) {
        didEndBlock(nullptr, routingError(QStringLiteral("not enough transit locations to insert")));
        return;
    }
    // After the last point of a round trip the route goes on towards its start: that is appending.
    if (_currentRequest->isRoundTrip() && transits.last() == afterTransitLocation)
        runStep(_currentRequest->requestByAppendingTransitLocation(transitLocation), requestBlock, didEndBlock);
    else
        runStep(_currentRequest->requestByInsertingTransitLocation(transitLocation, afterTransitLocation), requestBlock,
                didEndBlock);
}

void TNRoutingEditor::removeTransitLocation(const std::shared_ptr<TNTransitLocation> &transitLocation,
                                            const RequestBlock &requestBlock, const DidEndBlock &didEndBlock)
{
    HVEnsureNotNil(_undoManager);
    HVEnsureParameterNotNil(requestBlock);
    if (!HVEnsureNotNil(_currentRequest) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    if (_currentRequest->transitLocations().isEmpty()) {
        didEndBlock(_currentRequest->copy(), routingEditorApplicationError(QStringLiteral("cannot remove transit location")));
        return;
    }
    runStep(_currentRequest->requestByRemovingTransitLocation(transitLocation), requestBlock, didEndBlock);
}

void TNRoutingEditor::setTransitLocations(const TNTransitLocationList &transitLocations, const RequestBlock &requestBlock,
                                          const DidEndBlock &didEndBlock)
{
    HVEnsure(!transitLocations.isEmpty());
    if (!HVEnsureNotNil(_currentRequest))
        return;
    auto request = _currentRequest->clone();
    request->setTransitLocations(transitLocations);
    runStep(request, requestBlock, didEndBlock);
}

void TNRoutingEditor::moveTransitLocation(const std::shared_ptr<TNTransitLocation> &transitLocation,
                                          CLLocationCoordinate2D coordinate, bool offRoad, const DidEndBlock &didEndBlock)
{
    if (!HVEnsureNotNil(_currentRequest) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    if (!transitLocation || !_currentRequest->transitLocations().contains(transitLocation)) {
        didEndBlock(nullptr, routingEditorApplicationError(QStringLiteral("transit location does not exist")));
        return;
    }
    auto moved = transitLocation->clone();
    moved->setCoordinate(coordinate);
    moved->setFreehand(offRoad);
    if (const auto request = _currentRequest->requestByReplacingTransitLocation(transitLocation, moved))
        executeFetchRequest(request, didEndBlock);
}

void TNRoutingEditor::setReversedTrip(bool reversedTrip, const DidEndBlock &didEndBlock)
{
    if (!HVEnsureNotNil(_currentRequest) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    if (reversedTrip == _currentRequest->isReversedTrip()) {
        didEndBlock(nullptr, platform::Error());
        return;
    }
    executeFetchRequest(_currentRequest->requestByReversingTransitLocationsWithState(reversedTrip), didEndBlock);
}

void TNRoutingEditor::closeWithRoundTrip(bool roundTrip, const DidEndBlock &didEndBlock)
{
    if (!HVEnsureNotNil(_currentRequest) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    if (roundTrip == _currentRequest->isRoundTrip()) {
        didEndBlock(nullptr, platform::Error());
        return;
    }
    auto request = _currentRequest->clone();
    request->setRoundTrip(roundTrip);
    executeFetchRequest(request, didEndBlock);
}

void TNRoutingEditor::setOutAndBackTrip(bool outAndBackTrip, const DidEndBlock &didEndBlock)
{
    if (!HVEnsureNotNil(_currentRequest) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    if (outAndBackTrip == _currentRequest->isOutAndBackTrip()) {
        didEndBlock(nullptr, platform::Error());
        return;
    }
    auto request = _currentRequest->clone();
    request->setOutAndBackTrip(outAndBackTrip);
    executeFetchRequest(request, didEndBlock);
}

void TNRoutingEditor::setRoutingType(std::uint64_t routingType, const DidEndBlock &didEndBlock)
{
    if (!HVEnsureNotNil(_currentRequest) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    if (routingType == _currentRequest->routingType()) {
        didEndBlock(nullptr, platform::Error());
        return;
    }
    auto request = _currentRequest->clone();
    request->setRoutingType(routingType);
    executeFetchRequest(request, didEndBlock);
}

void TNRoutingEditor::insertTransitLocationForCurrentLocation(const platform::Location &location, const DidEndBlock &didEndBlock)
{
    if (!HVEnsureNotNil(_currentRequest) || !HVEnsureParameterNotNil(didEndBlock))
        return;
    // A position inserted earlier gives way to this one.
    TNTransitLocationList transits;
    for (const auto &transit : _currentRequest->transitLocations())
        if (transit && transit->type() != TNTransitLocation::NetworkTypeCurrentLocation)
            transits.append(transit);
    HVEnsureGreaterOrEqual(transits.size(), 2);
    setupSubRoutingEditor();
    const auto subEditor = _subRoutingEditor;
    if (!subEditor || transits.isEmpty()) {
        failSubRoutingEditorWithError(routingError(QStringLiteral("not enough transit locations to insert")), didEndBlock);
        return;
    }
    const std::weak_ptr<TNRoutingEditor> weakSelf = selfPointer();
    const CLLocationCoordinate2D coordinate = location.coordinate();
    const auto ignoreRequest = [](const TNRoutingRequestPtr &, const platform::Error &) {};
    subEditor->setTransitLocations(transits, ignoreRequest, [weakSelf, subEditor, coordinate, didEndBlock, ignoreRequest](
                                                                const TNRoutingRequestPtr &, const platform::Error &error) {
        const auto self = weakSelf.lock();
        if (!self || self->_subRoutingEditor != subEditor)
            return;
        if (error) {
            self->failSubRoutingEditorWithError(error, didEndBlock);
            return;
        }
        const std::size_t leg = subEditor->segmentIndexForCoordinate(coordinate, CurrentLocationAccuracy);
        const TNTransitLocationList subTransits = subEditor->transitLocations();
        if (leg == NSNotFound || leg >= std::size_t(subTransits.size())) {
            self->failSubRoutingEditorWithError(routingError(QStringLiteral("coordinate not near route")), didEndBlock);
            return;
        }
        const auto position =
            TNTransitLocation::transitLocationWithCoordinate(coordinate, TNTransitLocation::NetworkTypeCurrentLocation);
        subEditor->insertTransitLocation(
            position, subTransits.at(qsizetype(leg)), ignoreRequest,
            [weakSelf, subEditor, didEndBlock, ignoreRequest](const TNRoutingRequestPtr &, const platform::Error &insertError) {
                const auto self = weakSelf.lock();
                if (!self || self->_subRoutingEditor != subEditor)
                    return;
                if (insertError) {
                    self->failSubRoutingEditorWithError(insertError, didEndBlock);
                    return;
                }
                const TNTransitLocationList result = subEditor->transitLocations();
                subEditor->discardEditing();
                self->disposeSubRoutingEditor();
                self->setTransitLocations(result, ignoreRequest, didEndBlock);
            });
    });
}

void TNRoutingEditor::setupSubRoutingEditor()
{
    HVEnsureNil(_subRoutingEditor);
    if (_subRoutingEditor || !_modelManager)
        return;
    auto subEditor = routingEditorWithModelManager(_modelManager);
    subEditor->editRoute(layoutRoute());
    // The positions it tries out are no steps of the user.
    subEditor->setUndoManager(nullptr);
    _subRoutingEditor = subEditor;
}

void TNRoutingEditor::disposeSubRoutingEditor()
{
    if (const auto subEditor = std::exchange(_subRoutingEditor, nullptr))
        subEditor->dispose();
}

void TNRoutingEditor::failSubRoutingEditorWithError(const platform::Error &error, const DidEndBlock &didEndBlock)
{
    // Its working copy of the route would otherwise stay in the store.
    if (_subRoutingEditor && _subRoutingEditor->layoutRoute())
        _subRoutingEditor->discardEditing();
    disposeSubRoutingEditor();
    if (didEndBlock)
        didEndBlock(nullptr, error);
}

// ---- Fetching ----

void TNRoutingEditor::executeFetchRequest(const TNRoutingRequestPtr &request, const DidEndBlock &didEndBlock)
{
    HVEnsureParameterNotNil(didEndBlock);
    HVEnsureNotNil(_layoutRoute);
    if (!HVEnsureParameterNotNil(request))
        return;
    // A refused append or insert answers the current request itself: nothing happens.
    if (request == _currentRequest)
        return;
    HVEnsure(request != _processingRequest);
    request->setDidEndBlock(didEndBlock);
    resetUndoManagerOnFirstTransaction();
    undoableExecuteFetchRequest(request);
}

void TNRoutingEditor::resetUndoManagerOnFirstTransaction()
{
    if (_hasTransactions)
        return;
    if (_undoManager)
        _undoManager->immediateRemoveAllActions();
    _hasTransactions = true;
}

void TNRoutingEditor::resetUndoManager()
{
    if (!_undoManager)
        return;
    _undoManager->removeAllActionsWithTarget(this);
    if (auto *privateStack = _undoManager->privateUndoManager())
        privateStack->removeAllActionsWithTarget(this);
    _undoManager = nullptr;
}

void TNRoutingEditor::undoableExecuteFetchRequest(const TNRoutingRequestPtr &request)
{
    if (_undoManager && _currentRequest) {
        // Undoing runs the previous request again, and registers the redo the same way.
        const std::weak_ptr<TNRoutingEditor> weakSelf = selfPointer();
        const TNRoutingRequestPtr previous = _currentRequest;
        _undoManager->prepareWithInvocationTarget(this).record([weakSelf, previous] {
            if (const auto self = weakSelf.lock(); self && !self->isDisposed())
                self->undoableExecuteFetchRequest(previous);
        });
    }
    executeFetchRequest(request);
}

void TNRoutingEditor::triggerCurrentRoutingState()
{
    for (const QString &key : keyPathsAffectedByRoutingRequest())
        MRKitLegacy::triggerChangeValueForKey(this, key);
}

void TNRoutingEditor::executeFetchRequest(const TNRoutingRequestPtr &request)
{
    if (!HVEnsureParameterNotNil(request))
        return;
    auto current = request->clone();
    current->setState(HVQueueItemStateProcessing);
    _currentRequest = current;
    triggerCurrentRoutingState();
    if (_processingRequest)
        _processingRequest->dispose();
    _processingRequest.reset();

    if (current->transitLocations().size() < 2) {
        current->setState(HVQueueItemStateFinished);
        applyFetchRequest(current);
        return;
    }

    auto processing = request->clone();
    processing->setParentRequest(current);
    processing->setState(HVQueueItemStateWaiting);
    _processingRequest = processing;
    resetFetchController();

    const std::weak_ptr<TNRoutingEditor> weakSelf = selfPointer();
    TNRoutingRequest::ProgressBlock progress = request->progressBlock();
    if (!progress)
        progress = [](double, double) {};
    const DidEndBlock finish = [weakSelf, request](const TNRoutingRequestPtr &fetched, const platform::Error &error) {
        const auto self = weakSelf.lock();
        if (error) {
            if (error.domain() == GeoFindRouteService::ErrorDomain && error.code() == GeoFindRouteService::ErrorServiceUnavailable)
                TrackEvent_Routing({QStringLiteral("unavailable"),
                                    error.underlyingError().userInfo().value(TBErrorOriginErrorKey).toString()});
            if (!self || !self->_processingRequest)
                return;
            // The layout route keeps its previous course.
            const auto processingRequest = std::exchange(self->_processingRequest, nullptr);
            if (const auto parent = processingRequest->parentRequest(); parent && parent->didEndBlock())
                parent->didEndBlock()(nullptr, error);
            processingRequest->dispose();
            return;
        }
        const auto parent = fetched ? fetched->parentRequest() : nullptr;
        if (!fetched || fetched->isDisposed() || fetched->state() == HVQueueItemStateCanceled || !parent
            || parent->isDisposed() || !self || self->isDisposed() || fetched != self->_processingRequest) {
            if (fetched)
                fetched->setState(HVQueueItemStateCanceled);
            if (self && !self->_undoManager && request->didEndBlock())
                request->didEndBlock()(fetched, platform::Error(platform::Error::CocoaDomain, 3072));
            if (fetched)
                fetched->dispose();
            return;
        }
        fetched->migrateResultToParentRequest();
        self->_processingRequest->dispose();
        self->_processingRequest.reset();
        self->applyFetchRequest(parent);
    };
    if (_tests_delayedFetchesUpdate)
        tests_delayedExecuteFetchRequest(processing, progress, finish);
    else
        _fetchController->executeFetchRequest(processing, progress, finish);
}

void TNRoutingEditor::tests_delayedExecuteFetchRequest(const TNRoutingRequestPtr &request,
                                                       const TNRoutingRequest::ProgressBlock &progressHandler,
                                                       const DidEndBlock &didFinishBlock)
{
    const std::weak_ptr<TNRoutingEditor> weakSelf = selfPointer();
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchAfterDelay(0.1, [weakSelf, request, progressHandler, didFinishBlock] {
        const auto self = weakSelf.lock();
        if (!self || self->isDisposed())
            return;
        // A step that came meanwhile disposed the request: it ends as a superseded fetch would,
        // without fetching anything.
        if (request->isDisposed() || !self->_fetchController) {
            didFinishBlock(request, platform::Error());
            return;
        }
        self->_fetchController->executeFetchRequest(request, progressHandler, didFinishBlock);
    });
}

void TNRoutingEditor::resetFetchController()
{
    if (_fetchController)
        _fetchController->dispose();
    _fetchController = TNRoutingFetchRouteController::create(_modelManager);
}

TNRoutingRequest::ProgressBlock TNRoutingEditor::progressHandlerBlock() const
{
    return [](double progress, double elapsed) {
        HVTrace(QString::asprintf("progress %f, elapsed: %f", progress, elapsed));
    };
}

void TNRoutingEditor::applyFetchRequest(const TNRoutingRequestPtr &request)
{
    if (!HVEnsureParameterNotNil(request))
        return;
    if (const auto route = layoutRoute()) {
        request->updateRoute(route);
        delayedUpdateDerivedAttributesOfLayoutRoute();
    }
    if (const auto didEnd = request->didEndBlock())
        didEnd(request, platform::Error());
}

void TNRoutingEditor::delayedUpdateDerivedAttributesOfLayoutRoute()
{
    const std::weak_ptr<TNRoutingEditor> weakSelf = selfPointer();
    const QString signature =
        QStringLiteral("0x%1_%2").arg(quintptr(this), 0, 16).arg(QStringLiteral("delayedUpdateDerivedAttributesOfLayoutRoute"));
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(signature, selfPointer(), 0.1, [weakSelf] {
        const auto self = weakSelf.lock();
        const auto route = self ? self->layoutRoute() : nullptr;
        if (!route || !self->_modelManager)
            return;
        TNDocumentImportCoordinator::updateGeoAttributesForRoute(route, 1);
        route->setWaypoints(self->_modelManager->waypointsAlongTransitLocationsOfRoute(route).value_or(QList<std::shared_ptr<TNLandmark>>()));
        self->_modelManager->updatePathNetworkAlongWaypointsOfRoute(route);
    });
}
