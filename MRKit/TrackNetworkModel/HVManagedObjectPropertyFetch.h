#pragma once

#include "HVDisposableObject.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/ManagedObjectContext.h"

#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>

class TBDispatchQueue;

// Derives a value from a stored object away from the main thread and hands it back on the main
// queue. The caller names the object, a fetch block that derives the value from a private copy of
// the object, and an apply block that receives it:
//
//   auto fetch = HVManagedObjectPropertyFetch::create();
//   fetch->configure([&] {
//       fetch->setManagedObject(route);
//       fetch->setFetchBlock([](const platform::ManagedObjectPtr &local) { return expensiveValueOf(local); });
//       fetch->setApplyBlock([](const QVariant &value, const platform::Error &error) { show(value, error); });
//   });
//
// The object's context is saved first, so the private copy has its latest changes. The copy
// lives in a private-queue context of its own over the same store; the fetch block runs on that
// context's queue and must use only the copy and what it reaches. The apply block runs on the
// main queue with the value, or with nil and the error when the object could not be loaded (it
// was deleted, say). The instance stays alive until its fetch is done.
class HVManagedObjectPropertyFetch : public HVDisposableObject
{
public:
    using FetchBlock = std::function<QVariant(const platform::ManagedObjectPtr &localManagedObject)>;
    using ApplyBlock = std::function<void(const QVariant &value, const platform::Error &error)>;

    static std::shared_ptr<HVManagedObjectPropertyFetch> create();

    // Runs the block at once (it sets the object and the two blocks), expects them and the
    // object's context to be set, then sets up the local context and schedules the fetch.
    void configure(const std::function<void()> &block);
    // Saves the object's context and makes the private-queue context over its store.
    void setupManagedObjectContext();
    // Loads the object into the local context and runs the fetch block there, then the apply
    // block on the main queue.
    void scheduleFetch();

    // Held weakly: the caller keeps the object alive.
    platform::ManagedObjectPtr managedObject() const;
    void setManagedObject(const platform::ManagedObjectPtr &managedObject);
    FetchBlock fetchBlock() const { return _fetchBlock; }
    void setFetchBlock(FetchBlock fetchBlock) { _fetchBlock = std::move(fetchBlock); }
    ApplyBlock applyBlock() const { return _applyBlock; }
    void setApplyBlock(ApplyBlock applyBlock) { _applyBlock = std::move(applyBlock); }

    // The private-queue context of the last configure, and the copy of the object in it.
    platform::ManagedObjectContextPtr localManagedObjectContext() const { return _localManagedObjectContext; }
    platform::ManagedObjectPtr localManagedObject() const;

private:
    platform::ManagedObjectContextPtr _localManagedObjectContext;
    // Set on the local context's queue, read on the caller's.
    mutable std::mutex _localManagedObjectLock;
    platform::ManagedObjectPtr _localManagedObject;
    std::shared_ptr<TBDispatchQueue> _callbackQueue;
    std::weak_ptr<platform::ManagedObject> _managedObject;
    FetchBlock _fetchBlock;
    ApplyBlock _applyBlock;
};
