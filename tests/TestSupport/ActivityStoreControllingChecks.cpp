/*
 * Passes store queries through only after their expectations hold. An empty list can therefore
 * mean either a failed expectation or a store with nothing to give.
 */
#include "ActivityStoreControllingChecks.h"

#include "ActivityStoreChecks.h"
#include "ASActivity.h"
#include "ASHistoryPeriod.h"

QList<std::shared_ptr<ASHistoryPeriod>> allHistoryPeriods(const MRActivityStoreControlling &store)
{
    if (!ASStoreExpectNotNil(store.hasManagedObjectContext(), "context"))
        return {};
    return store.fetchHistoryPeriods();
}

QList<std::shared_ptr<ASActivity>> activitiesWithKind(const MRActivityStoreControlling &store, std::uint64_t kind,
                                                      const std::shared_ptr<ASAthlete> &athlete)
{
    // The || stops at a missing athlete, so the context is then not checked.
    if (!ASStoreExpectNotNil(athlete, "athlete") || !ASStoreExpectNotNil(store.hasManagedObjectContext(), "context"))
        return {};
    return store.fetchActivities(kind, athlete);
}
