#pragma once

#include "GeoLocationCoordinate2D.h"
#include "HVDisposableObject.h"
#include "TNRoutingRequest.h"
#include "TNTransitLocation.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Location/Location.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class HVFloatRange;
class HVStackSemaphore;
class HVUndoManager;
class TNRoute;
class TNRoutingFetchRouteController;
class TrackNetworkModelManager;

// Edits one route of the track network interactively. The user adds, inserts, moves and removes
// via points, closes the route into a round trip or an out-and-back trip, reverses its building
// direction or changes its routing type; every such step derives a new routing request from the
// current one, fetches its course through a fresh fetch controller and writes the result into a
// working copy of the route (the layout route). Each step is undoable on the private stack of
// the store's undo manager. An edit ends with commitEditing() (the working copy replaces the
// edited route) or discardEditing() (the working copy goes).
//
// The same class offers one-shot operations on a stored route: refetch its course, trim, split,
// reverse it or give a round trip a new starting point (TNRoutingEditor+Reshaping.cpp).
//
// The engine of route-editing front ends: made for a model manager. Main thread only; the
// synchronous operations wait with the main loop turning and the user's input held back.
class TNRoutingEditor : public HVDisposableObject
{
public:
    using DidEndBlock = TNRoutingRequest::DidEndBlock;
    using RequestBlock = std::function<void(const TNRoutingRequestPtr &request, const platform::Error &error)>;
    using ErrorBlock = std::function<void(const platform::Error &error)>;
    using RoutesBlock = std::function<void(const QList<std::shared_ptr<TNRoute>> &routes, const platform::Error &error)>;

    enum Mode : std::uint64_t { ModeNewRoute = 0, ModeEditRoute = 1 };

    static inline const QString DefaultRoutingTypeKey = QStringLiteral("TNRoutingEditor DefaultRoutingType");
    static inline const QString DefaultSportActivityTypeKey = QStringLiteral("TNRoutingEditor DefaultSportActivityType");
    static inline const QString ErrorDomain = QStringLiteral("TNRouting");
    // The longest synchronous wait for a fetch; the fetch itself gives up after 40 seconds.
    static constexpr double SynchronousWaitTimeout = 60.0;
    // How near the route the user's position must lie to be inserted (metres).
    static constexpr double CurrentLocationAccuracy = 40000.0;
    // How near the course a point of a reshaping must lie to find its leg (metres).
    static constexpr double CourseAccuracy = 100.0;

    static std::shared_ptr<TNRoutingEditor> routingEditorWithModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager);
    TNRoutingEditor();
    ~TNRoutingEditor() override;
    void dispose() override;

    // ---- State ----
    std::uint64_t mode() const { return _mode; }
    // 4 while editing an existing route; for a new route 1, 2 or 3 by its via points (none,
    // one, more).
    std::uint64_t state() const;
    // The request's keys and "offRoad".
    static const QStringList &keyPathsAffectedByRoutingRequest();
    TNTransitLocationList transitLocations() const;
    std::uint64_t routingType() const;
    bool isRoundTrip() const;
    bool isOutAndBackTrip() const;
    bool isReversedTrip() const;
    bool canRemove() const;
    std::size_t segmentIndexForCoordinate(CLLocationCoordinate2D coordinate, double accuracy) const;
    bool isOffRoad() const { return _offRoad; }
    void setUndoableOffRoad(bool offRoad);
    bool tests_delayedFetchesUpdate() const { return _tests_delayedFetchesUpdate; }
    void setTests_delayedFetchesUpdate(bool delayed) { _tests_delayedFetchesUpdate = delayed; }
    bool directlyEditsRoute() const { return _directlyEditsRoute; }
    void setDirectlyEditsRoute(bool directly) { _directlyEditsRoute = directly; }
    HVUndoManager *undoManager() const { return _undoManager; }
    void setUndoManager(HVUndoManager *undoManager) { _undoManager = undoManager; }
    const std::shared_ptr<TrackNetworkModelManager> &modelManager() const { return _modelManager; }
    void setModelManager(const std::shared_ptr<TrackNetworkModelManager> &modelManager) { _modelManager = modelManager; }
    // Null once the route is disposed.
    std::shared_ptr<TNRoute> editingRoute() const;
    std::shared_ptr<TNRoute> layoutRoute() const;
    const std::shared_ptr<TNRoutingEditor> &subRoutingEditor() const { return _subRoutingEditor; }
    const TNRoutingRequestPtr &currentRequest() const { return _currentRequest; }
    const TNRoutingRequestPtr &processingRequest() const { return _processingRequest; }
    const std::shared_ptr<TNRoutingFetchRouteController> &fetchController() const { return _fetchController; }
    bool hasTransactions() const { return _hasTransactions; }

    // ---- Edits ----
    void createRouteWithCoordinate(CLLocationCoordinate2D coordinate, bool start);
    void editRoute(const std::shared_ptr<TNRoute> &route);
    void editRoute(const std::shared_ptr<TNRoute> &route, CLLocationCoordinate2D coordinate, bool start);
    // Fetches the current request as it stands (not undoable).
    void startEditingRoute(const DidEndBlock &didEndBlock);
    // editRoute(), then startEditingRoute(), waiting at most 60 seconds for the end.
    bool startEditingRoute(const std::shared_ptr<TNRoute> &route, platform::Error *error);
    void reapplyEditingRoute(const DidEndBlock &didEndBlock);
    void commitEditing();
    void discardEditing();
    void cleanupEditing();
    bool canExecute() const;
    bool canClose() const;
    bool isBusy() const;

    // ---- Editing steps: the end block is called once the step's course is written ----
    void appendTransitLocation(const std::shared_ptr<TNTransitLocation> &transitLocation, const RequestBlock &requestBlock,
                               const DidEndBlock &didEndBlock);
    void insertTransitLocation(const std::shared_ptr<TNTransitLocation> &transitLocation,
                               const std::shared_ptr<TNTransitLocation> &afterTransitLocation,
                               const RequestBlock &requestBlock, const DidEndBlock &didEndBlock);
    void removeTransitLocation(const std::shared_ptr<TNTransitLocation> &transitLocation, const RequestBlock &requestBlock,
                               const DidEndBlock &didEndBlock);
    void setTransitLocations(const TNTransitLocationList &transitLocations, const RequestBlock &requestBlock,
                             const DidEndBlock &didEndBlock);
    void moveTransitLocation(const std::shared_ptr<TNTransitLocation> &transitLocation, CLLocationCoordinate2D coordinate,
                             bool offRoad, const DidEndBlock &didEndBlock);
    void setReversedTrip(bool reversedTrip, const DidEndBlock &didEndBlock);
    void closeWithRoundTrip(bool roundTrip, const DidEndBlock &didEndBlock);
    void setOutAndBackTrip(bool outAndBackTrip, const DidEndBlock &didEndBlock);
    void setRoutingType(std::uint64_t routingType, const DidEndBlock &didEndBlock);
    void insertTransitLocationForCurrentLocation(const platform::Location &location, const DidEndBlock &didEndBlock);

    // ---- Steps of an edit ----
    void executeFetchRequest(const TNRoutingRequestPtr &request, const DidEndBlock &didEndBlock);
    void undoableExecuteFetchRequest(const TNRoutingRequestPtr &request);
    void executeFetchRequest(const TNRoutingRequestPtr &request);
    void tests_delayedExecuteFetchRequest(const TNRoutingRequestPtr &request, const TNRoutingRequest::ProgressBlock &progressHandler,
                                          const DidEndBlock &didFinishBlock);
    void applyFetchRequest(const TNRoutingRequestPtr &request);
    void resetFetchController();
    void resetUndoManager();
    void resetUndoManagerOnFirstTransaction();
    void triggerCurrentRoutingState();
    TNRoutingRequest::ProgressBlock progressHandlerBlock() const;
    void delayedUpdateDerivedAttributesOfLayoutRoute();
    void setupSubRoutingEditor();
    void disposeSubRoutingEditor();
    void failSubRoutingEditorWithError(const platform::Error &error, const DidEndBlock &didEndBlock);

    // ---- One-shot operations on a stored route (TNRoutingEditor+Reshaping.cpp) ----
    // With an editor of its own; answers the result request.
    static TNRoutingRequestPtr updateRoute(const std::shared_ptr<TNRoute> &route,
                                           const std::shared_ptr<TrackNetworkModelManager> &modelManager,
                                           platform::Error *error);
    // Refetches the course from the via points.
    void updateRoute(const std::shared_ptr<TNRoute> &route, const DidEndBlock &didEndBlock);
    TNRoutingRequestPtr updateRoute(const std::shared_ptr<TNRoute> &route, platform::Error *error);
    // Fractions of the course in 0 … 1.
    void trimRoute(const std::shared_ptr<TNRoute> &route, const HVFloatRange &range, const ErrorBlock &didEndBlock);
    void splitRoute(const std::shared_ptr<TNRoute> &route, double fraction, const RoutesBlock &didEndBlock);
    void adjustStartingPointForRoute(const std::shared_ptr<TNRoute> &route, double fraction, const ErrorBlock &didEndBlock);
    void reverseRoute(const std::shared_ptr<TNRoute> &route, const ErrorBlock &didEndBlock);

    // The error of an operation of this class ("TNRouting", code 1), with a description or none.
    static platform::Error routingError(const QString &description = QString());

private:
    std::shared_ptr<TNRoutingEditor> selfPointer();
    // The expectations every operation on a stored route shares.
    bool checkReshapedRoute(const std::shared_ptr<TNRoute> &route);
    // The course refreshed and the round trip resolved; null (the end block told) on failure.
    TNRoutingRequestPtr resolvedRequestForReshapingRoute(const std::shared_ptr<TNRoute> &route, platform::Error *error);
    // Writes the via points and refetches; the refetch's error.
    platform::Error updateRouteWithTransitLocations(const std::shared_ptr<TNRoute> &route,
                                                    const TNTransitLocationList &transitLocations);
    // A step that derives a request: the request block first, then the fetch.
    void runStep(const TNRoutingRequestPtr &request, const RequestBlock &requestBlock, const DidEndBlock &didEndBlock);

    std::uint64_t _mode = ModeNewRoute;
    std::shared_ptr<TNRoutingFetchRouteController> _fetchController;
    bool _hasTransactions = false;
    TNRoutingRequestPtr _processingRequest;
    TNRoutingRequestPtr _currentRequest;
    bool _offRoad = false;
    bool _tests_delayedFetchesUpdate = false;
    bool _directlyEditsRoute = false;
    HVUndoManager *_undoManager = nullptr;
    std::shared_ptr<TrackNetworkModelManager> _modelManager;
    std::shared_ptr<TNRoute> _editingRoute;
    std::shared_ptr<TNRoute> _layoutRoute;
    std::shared_ptr<TNRoutingEditor> _subRoutingEditor;
    // A stored route edited directly, as it was when the edit began: discarding the edit puts
    // it back rather than deleting the user's route.
    struct DirectlyEditedRoute
    {
        TNTransitLocationList transitLocations;
        QList<platform::Location> courseLocations;
        QVariant qualifiedForActivities;
        bool roundTrip = false;
        bool outAndBackTrip = false;
    };
    std::optional<DirectlyEditedRoute> _directlyEditedRoute;
};
