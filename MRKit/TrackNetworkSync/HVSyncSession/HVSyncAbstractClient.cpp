/*
 * Base for sync clients that keeps the bookkeeping of a run and leaves the run itself to
 * subclasses. Callbacks queue up until didFinishSynchronize hands them the stored error.
 * Separately, a locked task count tells the delegate when work starts and ends, and a mode is held
 * between beginMode and endMode.
 */
#include "HVSyncAbstractClient.h"

#include "HVDebug.h"
#include "HVSyncClientUIDelegate.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"

namespace HVSyncAbstractClientRegistry {
const auto registration = platform::ClassRegistration<HVSyncAbstractClient>(QStringLiteral("HVSyncAbstractClient"))
                              .property(QStringLiteral("synchronizing"), &HVSyncAbstractClient::isSynchronizing);
}

HVSyncAbstractClient::HVSyncAbstractClient() = default;
HVSyncAbstractClient::~HVSyncAbstractClient() = default;

// Empty when no shared pointer owns this object or when its class is not also a data source. The
// result does not keep the client alive.
std::weak_ptr<HVSyncDataSource> HVSyncAbstractClient::selfDataSource()
{
    return std::dynamic_pointer_cast<HVSyncDataSource>(weak_from_this().lock());
}

void HVSyncAbstractClient::metadataItemsForSynchronization(const ItemsCompletion &)
{
    hvdebug::fail(HV_CHECK_SITE(false), "ABSTRACT");
}

void HVSyncAbstractClient::synchronize()
{
    hvdebug::fail(HV_CHECK_SITE(false), "ABSTRACT");
}

void HVSyncAbstractClient::synchronizeWithCallback(const Callback &callback)
{
    if (HVEnsureNotNil(callback))
        _pendingCallbacks.append(callback);
    // The callback is queued first, so a run that finishes within this call still reaches it.
    synchronize();
}

void HVSyncAbstractClient::didBeginSynchronize()
{
    // A repeated begin sends observers no second change.
    if (_synchronizing)
        return;
    willChangeValueForKey(QStringLiteral("synchronizing"));
    _synchronizing = true;
    didChangeValueForKey(QStringLiteral("synchronizing"));
}

void HVSyncAbstractClient::didFinishSynchronize()
{
    willChangeValueForKey(QStringLiteral("synchronizing"));
    _synchronizing = false;
    didChangeValueForKey(QStringLiteral("synchronizing"));
    // The list is emptied before the calls, so a callback that queues another one adds it to the
    // next run's list, not to the one being walked.
    const QList<Callback> callbacks = std::exchange(_pendingCallbacks, {});
    const platform::Error error = _error;
    for (const Callback &callback : callbacks)
        callback(error);
}

void HVSyncAbstractClient::cancel()
{
    // Waiting callbacks are dropped without being called, and the task count stays as it is.
    _synchronizing = false;
    _pendingCallbacks.clear();
    _mode = HVSyncDataSourceModeUndefined;
}

void HVSyncAbstractClient::incTaskCount()
{
    std::lock_guard guard(_taskLock);
    // Only the step from 0 to 1 announces a start; the hook runs under the lock, before the count
    // rises.
    if (_taskCount == 0)
        willStartTasks();
    ++_taskCount;
}

void HVSyncAbstractClient::decTaskCount()
{
    std::lock_guard guard(_taskLock);
    --_taskCount;
    if (_taskCount == 0) {
        HVEnsure(platform::DispatchQueue::isMainThread());
        didFinishTasks();
    }
}

bool HVSyncAbstractClient::isBusy() const
{
    return taskCount() > 0;
}

std::int64_t HVSyncAbstractClient::taskCount() const
{
    std::lock_guard guard(_taskLock);
    return _taskCount;
}

void HVSyncAbstractClient::willStartTasks()
{
    if (_delegate)
        _delegate->willStartSynchronizationForClient(this);
}

void HVSyncAbstractClient::didFinishTasks()
{
    if (_delegate)
        _delegate->didFinishSynchronizationForClient(this);
}

void HVSyncAbstractClient::beginMode(unsigned mode)
{
    if (mode == _mode)
        return;
    HVEnsureEqualInts(_mode, HVSyncDataSourceModeUndefined);
    _mode = mode;
}

void HVSyncAbstractClient::endMode(unsigned mode)
{
    // After cancel the mode is already undefined, so a late endMode does nothing.
    if (_mode == HVSyncDataSourceModeUndefined)
        return;
    HVEnsureEqualInts(_mode, mode);
    HVEnsureEqualInts(taskCount(), 0);
    _mode = HVSyncDataSourceModeUndefined;
}

bool HVSyncAbstractClient::shouldPresentErrorToUser(const platform::Error &error) const
{
    // Both domain and code must match: -1001 from another domain is still shown.
    if (error.domain() == platform::Error::UrlDomain && (error.code() == -1004 || error.code() == -1001))
        return false;
    return true;
}

void HVSyncAbstractClient::dispose()
{
    HVDisposableObject::dispose();
    _delegate.reset();
}
