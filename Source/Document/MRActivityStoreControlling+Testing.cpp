/*
 * Checks what a fetch depends on before running it, and answers an empty list when something is
 * missing.
 */
#include "MRDocumentServices.h"

#include "ActivityStoreChecks.h"
#include "ASActivity.h"
#include "ASHistoryPeriod.h"

QList<std::shared_ptr<ASHistoryPeriod>> MRActivityStoreControlling::allHistoryPeriods() const
{
    if (!ASStoreExpectNotNil(hasManagedObjectContext(), "context"))
        return {};
    return fetchHistoryPeriods();
}

QList<std::shared_ptr<ASActivity>> MRActivityStoreControlling::activitiesWithKind(
    std::uint64_t kind, const std::shared_ptr<ASAthlete> &athlete) const
{
    // The athlete is checked first; without one the context is not looked at.
    if (!ASStoreExpectNotNil(athlete, "athlete") || !ASStoreExpectNotNil(hasManagedObjectContext(), "context"))
        return {};
    return fetchActivities(kind, athlete);
}
