/*
 * Holds the one shared store controller behind a mutex, so that it can be set and fetched from
 * different threads.
 */
#include "MRActivityStoreControlling.h"

#include <mutex>

namespace {

std::mutex &activityStoreMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<MRActivityStoreControlling> &sharedActivityStore()
{
    static std::shared_ptr<MRActivityStoreControlling> store;
    return store;
}

} // namespace

std::shared_ptr<MRActivityStoreControlling> MRActivityStoreControlling::sharedStoreController()
{
    const std::lock_guard lock(activityStoreMutex());
    // The pointer is copied under the lock; a caller's copy keeps its controller alive after a
    // replacement.
    return sharedActivityStore();
}

void MRActivityStoreControlling::setSharedStoreController(const std::shared_ptr<MRActivityStoreControlling> &controller)
{
    const std::lock_guard lock(activityStoreMutex());
    sharedActivityStore() = controller;
}
