#include "AppControllerServices.h"

#include "Workouts/ActivityStoreController.h"
#include "Workouts/ActivityStoreMigration.h"
#include "Workouts/MRRunLogDataStore.h"

AppControllerActivityStores::TerminateReply AppControllerActivityStores::runLogStoreShouldTerminate()
{
    if (const auto store = MRRunLogDataStore::sharedInstance())
        return store->applicationShouldTerminate();
    return TerminateReply::TerminateNow;
}

AppControllerActivityStores::TerminateReply AppControllerActivityStores::activityStoreShouldTerminate()
{
    // Never opens the store: a store that was not used answers at once.
    return ActivityStoreController::sharedStoreController()->applicationShouldTerminate();
}

bool AppControllerActivityStoreMigration::requiresMigration()
{
    return ActivityStoreMigration::requiresMigration();
}

bool AppControllerActivityStoreMigration::requiresInitialisation()
{
    return ActivityStoreMigration::requiresInitialisation();
}

bool AppControllerActivityStoreMigration::migrationIsTimeConsuming()
{
    return ActivityStoreMigration().migrationIsTimeConsuming();
}

void AppControllerActivityStoreMigration::migrate()
{
    ActivityStoreMigration().migrate();
}
