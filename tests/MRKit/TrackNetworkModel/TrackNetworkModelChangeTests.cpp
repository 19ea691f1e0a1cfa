/*
 * Checks that one route in one of the sets is enough for a change to report changes, and that
 * disposing it releases the routes it held.
 */
#include "TrackNetworkModelChange.h"

#include "Platform/Store/ManagedObject.h"

#include <gtest/gtest.h>

TEST(TrackNetworkModelChange, HasChangesWhenAnyOfTheThreeSetsHoldsARoute)
{
    const auto route = std::make_shared<platform::ManagedObject>();
    using Set = TrackNetworkModelChange::RouteSet &(TrackNetworkModelChange::*)();
    const std::pair<const char *, Set> sets[] = {
        {"added", &TrackNetworkModelChange::addedRoutes},
        {"removed", &TrackNetworkModelChange::removedRoutes},
        {"changed", &TrackNetworkModelChange::changedRoutes},
    };
    for (const auto &[name, set] : sets) {
        // A fresh change per accessor, so a route left in the previous set cannot make the next
        // check pass.
        TrackNetworkModelChange change;
        EXPECT_FALSE(change.hasChanges()) << name;
        (change.*set)().insert(route);
        EXPECT_TRUE(change.hasChanges()) << name;
        // The same route twice is one entry.
        (change.*set)().insert(route);
        EXPECT_EQ((change.*set)().size(), 1u) << name;
    }
}

TEST(TrackNetworkModelChange, DisposeLetsTheRoutesGo)
{
    auto route = std::make_shared<platform::ManagedObject>();
    // Watches the route without owning it, so its end can be observed.
    const std::weak_ptr<platform::ManagedObject> watched = route;
    TrackNetworkModelChange change;
    change.addedRoutes().insert(route);
    change.changedRoutes().insert(route);
    // From here the two sets hold the last references; the assertion below proves that they own
    // the route.
    route.reset();
    ASSERT_FALSE(watched.expired());

    change.dispose();
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(change.hasChanges());
    EXPECT_TRUE(change.isDisposed());
}
