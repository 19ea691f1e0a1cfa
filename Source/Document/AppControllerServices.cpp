#include "AppControllerServices.h"

#include "Workouts/ActivityStoreController.h"
#include "Workouts/ActivityStoreMigration.h"
#include "Workouts/MRRunLogDataStore.h"

#include "Platform/Foundation/Exception.h"

#include <functional>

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

namespace {

// Reading the version opens the stores. A store that does not open was shown to the user
// already; the launch goes on without migrating, and the file stays as it is.
bool answerOfStores(const std::function<bool()> &question)
{
    try {
        return question();
    } catch (...) {
        platform::systemLog(platform::describeException(std::current_exception()));
        return false;
    }
}

} // namespace

bool AppControllerActivityStoreMigration::requiresMigration()
{
    return answerOfStores([] { return ActivityStoreMigration::requiresMigration(); });
}

bool AppControllerActivityStoreMigration::requiresInitialisation()
{
    return answerOfStores([] { return ActivityStoreMigration::requiresInitialisation(); });
}

bool AppControllerActivityStoreMigration::migrationIsTimeConsuming()
{
    return answerOfStores([] { return ActivityStoreMigration().migrationIsTimeConsuming(); });
}

void AppControllerActivityStoreMigration::migrate()
{
    ActivityStoreMigration().migrate();
}

bool AppControllerActivityStoreMigration::activityStoreOpensForRequest()
{
    return ActivityStoreController::sharedStoreController()->openForRequest();
}
