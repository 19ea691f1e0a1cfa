#include "AppControllerServices.h"

#include "Workouts/MRRunLogDataStore.h"

AppControllerActivityStores::TerminateReply AppControllerActivityStores::runLogStoreShouldTerminate()
{
    if (const auto store = MRRunLogDataStore::sharedInstance())
        return store->applicationShouldTerminate();
    return TerminateReply::TerminateNow;
}
