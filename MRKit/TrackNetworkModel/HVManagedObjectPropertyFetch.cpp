/*
 * Derives a value from a private copy of a stored object and carries it from one queue to another.
 * configure fills the instance through the caller's block, then setupManagedObjectContext replaces
 * the local context and scheduleFetch queues the work on it. The queued block captures what it
 * needs by value and touches the instance only to store the copy, under the lock. When the setup
 * fails, the local context stays null and scheduleFetch stops before it queues anything.
 */
#include "HVManagedObjectPropertyFetch.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "TBDispatchQueue.h"
#include "TBDispatchMainQueue.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

namespace {

// Reports a block or object that configure expected to be set.
bool ensureSet(bool isSet, const char *text)
{
    if (isSet)
        return true;
    return hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for %1").arg(QString::fromUtf8(text)));
}

} // namespace

std::shared_ptr<HVManagedObjectPropertyFetch> HVManagedObjectPropertyFetch::create()
{
    // scheduleFetch calls shared_from_this, which needs an instance that a shared_ptr already
    // owns.
    return std::make_shared<HVManagedObjectPropertyFetch>();
}

platform::ManagedObjectPtr HVManagedObjectPropertyFetch::managedObject() const
{
    // Gives null once the object is gone, so each step that calls this has to test the result
    // again.
    return _managedObject.lock();
}

void HVManagedObjectPropertyFetch::setManagedObject(const platform::ManagedObjectPtr &managedObject)
{
    _managedObject = managedObject;
}

platform::ManagedObjectPtr HVManagedObjectPropertyFetch::localManagedObject() const
{
    std::lock_guard lock(_localManagedObjectLock);
    return _localManagedObject;
}

void HVManagedObjectPropertyFetch::configure(const std::function<void()> &block)
{
    if (block)
        block();
    // This strong pointer holds the object to the end of configure, so the weak field cannot run
    // empty between the checks and the two calls below.
    const platform::ManagedObjectPtr object = managedObject();
    const bool hasObject = ensureSet(object != nullptr, "self.managedObject");
    const bool hasContext = ensureSet(object && object->managedObjectContext(), "self.managedObject.managedObjectContext");
    // A missing fetch or apply block is reported but does not stop the fetch: without the first
    // the value stays an invalid QVariant, without the second the result is dropped.
    ensureSet(bool(_fetchBlock), "self.fetchBlock");
    ensureSet(bool(_applyBlock), "self.applyBlock");
    // Without an object in a context there is nothing to read.
    if (!hasObject || !hasContext)
        return;
    _callbackQueue = TBDispatchQueue::mainQueue();
    setupManagedObjectContext();
    scheduleFetch();
}

void HVManagedObjectPropertyFetch::setupManagedObjectContext()
{
    // A new configure starts over: without a new context the old one must not be fetched from.
    _localManagedObjectContext.reset();
    {
        // The lock is needed even here, since a fetch from an earlier configure may be storing its
        // copy on its own queue.
        std::lock_guard lock(_localManagedObjectLock);
        _localManagedObject.reset();
    }
    const platform::ManagedObjectPtr object = managedObject();
    platform::ManagedObjectContext *context = object ? object->managedObjectContext() : nullptr;
    const platform::PersistentStoreCoordinatorPtr coordinator = context ? context->persistentStoreCoordinator() : nullptr;
    if (!HVEnsureNotNil(coordinator))
        return;
    try {
        // The private context reads the store: the object and its latest changes must be there.
        context->save(nullptr);
        auto localContext = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::PrivateQueue);
        // The call waits for the block, so the captures by reference outlive it and the context is
        // fully set up before the field below makes it available.
        localContext->performBlockAndWait([&] {
            localContext->setPersistentStoreCoordinator(coordinator);
            localContext->setMergePolicy(platform::ManagedObjectContext::MergePolicy::Rollback);
            localContext->setUndoManager(nullptr);
        });
        // Set last, so that an exception on the way leaves the field null and scheduleFetch does
        // not fetch.
        _localManagedObjectContext = localContext;
    } catch (...) {
        HVTrace(QStringLiteral("%1").arg(platform::describeException(std::current_exception())));
    }
}

void HVManagedObjectPropertyFetch::scheduleFetch()
{
    if (!HVEnsureNotNil(_localManagedObjectContext))
        return;
    const platform::ManagedObjectPtr object = managedObject();
    if (!object) {
        HVTrace(QStringLiteral("no object to fetch"));
        return;
    }
    // Only the ID crosses to the other queue. A managed object belongs to the queue of its
    // context, while its ID can be looked up from another context over the same store.
    const platform::ManagedObjectIDPtr objectID = object->objectID();
    const platform::ManagedObjectContextPtr localContext = _localManagedObjectContext;
    // These copies tie the queued work to the present configure: a later one may replace the
    // fields before the block runs.
    const std::shared_ptr<TBDispatchQueue> callbackQueue = _callbackQueue ? _callbackQueue : TBDispatchQueue::mainQueue();
    const FetchBlock fetchBlock = _fetchBlock;
    const ApplyBlock applyBlock = _applyBlock;
    auto self = std::static_pointer_cast<HVManagedObjectPropertyFetch>(shared_from_this());
    localContext->performBlock([self, localContext, objectID, callbackQueue, fetchBlock, applyBlock]() mutable {
        // The instance (and with it the local context) is let go on the callback queue, where
        // it was made, never on the local context's own queue.
        std::function<void()> done = [self] {};
        try {
            platform::Error error;
            const platform::ManagedObjectPtr localObject = localContext->existingObjectWithID(objectID, &error);
            {
                std::lock_guard lock(self->_localManagedObjectLock);
                self->_localManagedObject = localObject;
            }
            if (platform::debugEnabled())
                hvdebug::checkNil(localObject, false, "_localManagedObject", "", HV_CHECK_SITE(false));
            QVariant value;
            if (localObject && fetchBlock)
                value = fetchBlock(localObject);
            // Replaces the empty block only when loading and deriving went through. After an
            // exception done stays empty, and the apply block is not called.
            done = [self, applyBlock, value, error] {
                if (applyBlock)
                    applyBlock(value, error);
            };
        } catch (...) {
            HVTrace(QStringLiteral("%1").arg(platform::describeException(std::current_exception())));
        }
        // Gives up this block's reference before the dispatch, leaving done to hold it. If it were
        // dropped afterwards, the callback could finish first and the instance might be destroyed
        // here, on the local context's queue.
        self.reset();
        callbackQueue->asynchronouslyDispatchBlock(std::move(done));
    });
}
