/*
 * Runs one computation per operation object and hands its result to the delegate on the main
 * thread. performDetached() marks the operation as running and calls updateValue() directly or
 * through the shared queue; updateValue() asks the delegate for the value, then blocks while
 * finishedUpdateWithValue() stores it and starts dependents. An atomic run count and a cancel flag
 * decide whether a run may go ahead, while a mutex guards the remaining fields for short reads and
 * writes. Background starts need an operation owned by a shared_ptr, because the queued block
 * holds a reference to it.
 */
#include "HVDetatchedOperation.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/PropertyListValue.h"
#include "Platform/Foundation/RunLoop.h"

#include <QThread>

namespace {

// Guards the creation and reading of sharedQueue, which can be asked for from several threads.
std::mutex sharedQueueMutex;
platform::DispatchQueuePtr sharedQueue;

void requireMainThread(const hvdebug::CheckSite &site)
{
    if (!platform::DispatchQueue::isMainThread())
        hvdebug::fail(site, "#ensure failed for [NSThread isMainThread]");
}

} // namespace

HVDetatchedOperation::HVDetatchedOperation()
{
    initAttributes();
}

HVDetatchedOperation::HVDetatchedOperation(DelegatePtr delegate, bool updatesInBackground)
{
    // Must come before the assignments below, because it clears the delegate and the background
    // flag.
    initAttributes();
    _delegate = std::move(delegate);
    _updatesInBackground = updatesInBackground;
}

HVDetatchedOperation::~HVDetatchedOperation()
{
    dispose();
}

std::shared_ptr<HVDetatchedOperation> HVDetatchedOperation::performDetatchedOperationWithDelegate(DelegatePtr delegate)
{
    requireMainThread(HV_CHECK_SITE(true));
    auto operation = std::make_shared<HVDetatchedOperation>(std::move(delegate), true);
    // The block owns the operation, so the caller may drop the returned pointer before the delay
    // has passed.
    platform::RunLoop::current().performAfterDelay(operation.get(), QStringLiteral("performDetached"), 0.1,
                                                   [operation] { operation->performDetached(); });
    return operation;
}

platform::DispatchQueuePtr HVDetatchedOperation::sharedOperationQueue()
{
    std::lock_guard lock(sharedQueueMutex);
    if (!sharedQueue) {
        // Checked just for the creating call; once the queue exists, other threads can fetch it.
        requireMainThread(HV_CHECK_SITE(true));
        sharedQueue = platform::DispatchQueue::createConcurrent(QStringLiteral("HVDetatchedOperation"));
    }
    return sharedQueue;
}

// Leaves the run count and the cancel flag alone, so calling it does not make a used or cancelled
// operation runnable again.
void HVDetatchedOperation::initAttributes()
{
    std::lock_guard lock(_mutex);
    _isInitialized = false;
    _value = QVariant();
    _updatesInBackground = false;
    _duringUpdateInBackground = false;
    _context = QVariant();
    _delegate.reset();
    _prevValue = QVariant();
    _dependedCachedValues.clear();
}

// ---- Running ----

void HVDetatchedOperation::performDetached()
{
    hvdebug::checkNil(delegate(), false, "_delegate", "", HV_CHECK_SITE(true));
    if (_duringUpdateInBackground.load())
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for _duringUpdateInBackground == 0");
    // Stays set until the value is stored or the run fails, so a second start in between trips the
    // check above.
    _duringUpdateInBackground = true;
    // Taken before queueing, so time measured from it includes the wait for a free worker.
    setStartedTime(platform::Date::now().timeIntervalSinceReferenceDate());
    if (!_updatesInBackground.load()) {
        updateValue();
        return;
    }
    const platform::DispatchQueuePtr queue = sharedOperationQueue();
    // The queue keeps the operation until its run ends; a cancelled operation is not run.
    queue->async([self = shared_from_this()] {
        if (!self->isCancelled())
            self->main();
    });
}

void HVDetatchedOperation::main()
{
    updateValue();
}

void HVDetatchedOperation::updateValue()
{
    // fetch_add returns the old count: a fresh operation gives 0 + 1 = 1 and passes, while one
    // that has already run or been disposed gives at least 1 + 1 = 2 and fails. This sits outside
    // the try block, so the failure goes to the caller and is not recorded as the operation's
    // error.
    if (_runCount.fetch_add(1, std::memory_order_acq_rel) + 1 != 1)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for OSAtomicIncrement32(&_runCount) == 1");
    if (isCancelled())
        return;
    {
        std::lock_guard lock(_mutex);
        _workerThread = QThread::currentThread();
    }
    try {
        // The delegate is called with no lock held; a cancel meanwhile only drops our field.
        const DelegatePtr computing = delegate();
        if (computing) {
            platform::Error error;
            const QVariant value = computing->detachedPerform(*this, &error);
            // Stored before delivery, so the delegate can read error() from didPerformDetached().
            setError(error);
            // A cancel during the computation drops the result here, without a trip to the main
            // thread.
            if (!isCancelled()) {
                std::exception_ptr failure;
                platform::DispatchQueue::main()->sync([&] {
                    try {
                        finishedUpdateWithValue(value);
                    } catch (...) {
                        // Carried back to the waiting worker and rethrown there, so an exception
                        // from the delegate's callback or from starting a dependent is also
                        // recorded as this operation's error, even though the value is already
                        // stored.
                        failure = std::current_exception();
                    }
                });
                if (failure)
                    std::rethrow_exception(failure);
            }
        }
    } catch (...) {
        const QString description = platform::describeException(std::current_exception());
        _TraceLog(QStringLiteral("HVDetatchedOperation"), QStringLiteral("updateValue"), __FILE__, __LINE__,
                  QStringLiteral("# failed: %1").arg(description));
        // A failed run is over: it keeps the failure as its error instead of staying in progress.
        setError(platform::Error::withDescription(ErrorDomain, FailedComputationErrorCode, description));
        // Needed here because the exception may have come before finishedUpdateWithValue() cleared
        // the flag.
        _duringUpdateInBackground = false;
    }
    std::lock_guard lock(_mutex);
    _workerThread = nullptr;
}

void HVDetatchedOperation::finishedUpdateWithValue(const QVariant &value)
{
    requireMainThread(HV_CHECK_SITE(true));
    // Checked again because a cancel may have run on the main thread while the worker was waiting
    // for it.
    if (isCancelled())
        return;
    // The local reference keeps the delegate alive through the callback, even if the callback
    // cancels this operation.
    const DelegatePtr delegate = this->delegate();
    if (!hvdebug::checkNil(delegate, false, "_delegate", "", HV_CHECK_SITE(true)))
        return;
    setValue(value);
    // Cleared before the callback, so the delegate sees an operation no longer in progress.
    _duringUpdateInBackground = false;
    delegate->didPerformDetached(*this);

    QList<std::shared_ptr<HVDetatchedOperation>> dependents;
    {
        std::lock_guard lock(_mutex);
        // Copied after the callback, so a list changed there counts and a cancel there leaves
        // nothing to start. The lock is released before the loop, since a dependent may compute
        // synchronously.
        dependents = _dependedCachedValues;
    }
    if (hasChangedValue() && !dependents.isEmpty()) {
        platform::systemLog(QStringLiteral("%1 make _dependedCachedValues performUpdate")
                                .arg(QStringLiteral("finishedUpdateWithValue:")));
        for (const auto &dependent : std::as_const(dependents))
            dependent->performDetached();
    }
}

void HVDetatchedOperation::cancel()
{
    // Set before the fields are dropped, so a run that finds them emptied by this cancel can also
    // see the flag.
    _cancelled.store(true, std::memory_order_release);
    dispose();
}

void HVDetatchedOperation::dispose()
{
    // Uses up the single permitted run, so a later updateValue() fails its count check.
    _runCount.fetch_add(1, std::memory_order_acq_rel);
    // Released outside the lock: a delegate or dependent going away may run arbitrary code.
    DelegatePtr delegate;
    QVariant context;
    QList<std::shared_ptr<HVDetatchedOperation>> dependents;
    {
        std::lock_guard lock(_mutex);
        delegate.swap(_delegate);
        context.swap(_context);
        dependents.swap(_dependedCachedValues);
        _error = platform::Error();
    }
}

// ---- Value ----

QVariant HVDetatchedOperation::value() const
{
    std::lock_guard lock(_mutex);
    return _value;
}

bool HVDetatchedOperation::hasValue() const
{
    std::lock_guard lock(_mutex);
    return _isInitialized;
}

void HVDetatchedOperation::setValue(const QVariant &value)
{
    std::lock_guard lock(_mutex);
    // Order matters: after storing 5 and then 7, the previous value is 5 and the value counts as
    // changed; storing 7 again makes both 7 and it does not.
    _prevValue = _value;
    _value = value;
    _isInitialized = true;
}

bool HVDetatchedOperation::hasChangedValue() const
{
    std::lock_guard lock(_mutex);
    if (!_isInitialized)
        return false;
    return !platform::isEqual(_value, _prevValue);
}

QString HVDetatchedOperation::stringValue() const
{
    // Works on one copy, so the type checked is the type converted even if another thread stores a
    // new value meanwhile. Before the first delivery the copy is empty and the check fails.
    const QVariant current = value();
    if (current.metaType().id() != QMetaType::QString)
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for _value && [_value isKindOfClass:[NSString class]]");
    return current.toString();
}

bool HVDetatchedOperation::boolValue() const
{
    const QVariant current = value();
    if (!platform::PropertyListValue::isNumber(current))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for _value && [_value isKindOfClass:[NSNumber class]]");
    return current.toBool();
}

qint64 HVDetatchedOperation::integerValue() const
{
    const QVariant current = value();
    if (!platform::PropertyListValue::isNumber(current))
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for _value && [_value isKindOfClass:[NSNumber class]]");
    return current.toLongLong();
}

// ---- Attributes ----

QVariant HVDetatchedOperation::context() const
{
    if (isCancelled())
        return QVariant();
    std::lock_guard lock(_mutex);
    return _context;
}

void HVDetatchedOperation::setContext(const QVariant &context)
{
    if (isCancelled())
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for [self isCancelled] == 0");
    std::lock_guard lock(_mutex);
    _context = context;
}

// Replaces the whole list and keeps its operations alive until dispose() or another call. A list
// set after a delivery has finished does not start anything for that delivery.
void HVDetatchedOperation::setDependendCachedValues(QList<std::shared_ptr<HVDetatchedOperation>> operations)
{
    std::lock_guard lock(_mutex);
    _dependedCachedValues = std::move(operations);
}

platform::Error HVDetatchedOperation::error() const
{
    std::lock_guard lock(_mutex);
    return _error;
}

void HVDetatchedOperation::setError(const platform::Error &error)
{
    std::lock_guard lock(_mutex);
    _error = error;
}

double HVDetatchedOperation::startedTime() const
{
    std::lock_guard lock(_mutex);
    return _startedTime;
}

void HVDetatchedOperation::setStartedTime(double startedTime)
{
    std::lock_guard lock(_mutex);
    _startedTime = startedTime;
}

// Returns a shared reference, so callers can use the delegate without the lock while a cancel
// clears the field.
HVDetatchedOperation::DelegatePtr HVDetatchedOperation::delegate() const
{
    std::lock_guard lock(_mutex);
    return _delegate;
}
