#pragma once

#include "HVObject.h"

#include "Platform/Store/ManagedObject.h"

#include <unordered_set>

// What one batch of changes of the track network's context did to its routes: the payload
// (under "change") of the notification "TNModelDidChangeNotification" that the model manager
// posts. The manager fills the sets while it reads one objects-did-change notification of its
// context; observers read them.
class TrackNetworkModelChange : public HVObject
{
public:
    // Routes (TNRoute objects of the store).
    using RouteSet = std::unordered_set<platform::ManagedObjectPtr>;

    // The three sets, empty.
    TrackNetworkModelChange() = default;

    RouteSet &addedRoutes() { return _addedRoutes; }
    RouteSet &removedRoutes() { return _removedRoutes; }
    RouteSet &changedRoutes() { return _changedRoutes; }
    const RouteSet &addedRoutes() const { return _addedRoutes; }
    const RouteSet &removedRoutes() const { return _removedRoutes; }
    const RouteSet &changedRoutes() const { return _changedRoutes; }

    // Whether at least one of the three sets holds a route.
    bool hasChanges() const;
    // Lets the routes go.
    void dispose() override;

private:
    RouteSet _addedRoutes;
    RouteSet _removedRoutes;
    RouteSet _changedRoutes;
};
