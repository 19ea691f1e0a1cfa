/*
 * Holds the application-wide activity store and user location behind static accessors. The store
 * is read and replaced under a mutex, while the location has no lock.
 */
#include "MRDocumentServices.h"

#include <mutex>

namespace MRDocumentServices {

std::mutex &storeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the pointer itself, so callers hold storeMutex() for as long as they
// use it.
std::shared_ptr<MRActivityStoreControlling> &sharedStore()
{
    static std::shared_ptr<MRActivityStoreControlling> store;
    return store;
}

std::shared_ptr<HVUserLocation> &sharedUserLocation()
{
    static std::shared_ptr<HVUserLocation> userLocation;
    return userLocation;
}

} // namespace MRDocumentServices

std::shared_ptr<MRActivityStoreControlling> MRActivityStoreControlling::sharedStoreController()
{
    const std::lock_guard lock(MRDocumentServices::storeMutex());
    // The copy is made under the lock and keeps the store alive for the caller even if another is
    // set right afterwards.
    return MRDocumentServices::sharedStore();
}

void MRActivityStoreControlling::setSharedStoreController(const std::shared_ptr<MRActivityStoreControlling> &controller)
{
    const std::lock_guard lock(MRDocumentServices::storeMutex());
    MRDocumentServices::sharedStore() = controller;
}

// Main thread only, as the requests it serves.
std::shared_ptr<HVUserLocation> HVUserLocation::sharedUserLocation()
{
    return MRDocumentServices::sharedUserLocation();
}

void HVUserLocation::setSharedUserLocation(const std::shared_ptr<HVUserLocation> &userLocation)
{
    MRDocumentServices::sharedUserLocation() = userLocation;
}
