#pragma once

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class HVDetatchedOperation;
class QThread;

// The delegate of a detached operation: computes its value, and hears on the main thread when
// the value has been stored.
class HVDetatchedOperationDelegate
{
public:
    virtual ~HVDetatchedOperationDelegate() = default;

    // Computes the value; runs on a thread of the shared background queue (or on the caller's
    // thread when the operation does not update in background). May fill the error.
    virtual QVariant detachedPerform(HVDetatchedOperation &operation, platform::Error *error) = 0;
    // Told on the main thread after the value has been stored; nothing by default.
    virtual void didPerformDetached(HVDetatchedOperation &operation) { Q_UNUSED(operation); }
};

// Computes one value for a delegate, on a background queue shared by the whole application or
// synchronously, and delivers it to the delegate on the main thread while the worker waits.
//
// Cancelling never waits: the cancel is an atomic flag that the run checks before it delivers,
// and the delegate is called without any lock held, so a computation that needs the main thread
// cannot dead-lock against a cancel sent from there. A computation that raised is no longer in
// progress and keeps an error that describes the failure.
class HVDetatchedOperation : public std::enable_shared_from_this<HVDetatchedOperation>
{
public:
    using DelegatePtr = std::shared_ptr<HVDetatchedOperationDelegate>;

    // Error domain and code of a computation that raised.
    static inline const QString ErrorDomain = QStringLiteral("HVDetatchedOperation");
    static constexpr qint64 FailedComputationErrorCode = 1;

    HVDetatchedOperation();
    HVDetatchedOperation(DelegatePtr delegate, bool updatesInBackground);
    virtual ~HVDetatchedOperation();

    HVDetatchedOperation(const HVDetatchedOperation &) = delete;
    HVDetatchedOperation &operator=(const HVDetatchedOperation &) = delete;

    // Main thread only: a background operation for the delegate, started from the current run
    // loop 0.1 seconds later (the scheduled start keeps it alive until then).
    static std::shared_ptr<HVDetatchedOperation> performDetatchedOperationWithDelegate(DelegatePtr delegate);

    // The queue of background runs, shared by the whole application; made on first use, which
    // must come from the main thread, and kept until exit.
    static platform::DispatchQueuePtr sharedOperationQueue();

    // Clears the value, the background flags, the context, the delegate, the previous value and
    // the dependent operations.
    void initAttributes();

    // Starts a run: requires a delegate and no run in progress; runs at once on the calling
    // thread, or on the shared background queue (made on the first background start, which must
    // come from the main thread).
    void performDetached();
    // The queue's entry point: updateValue().
    virtual void main();
    // The computation; delivers through finishedUpdateWithValue() on the main thread.
    void updateValue();
    // Main thread only: stores the value and tells the delegate, then restarts the dependent
    // operations when the value changed.
    void finishedUpdateWithValue(const QVariant &value);

    // Marks the operation cancelled and disposes it; returns at once.
    void cancel();
    bool isCancelled() const { return _cancelled.load(std::memory_order_acquire); }
    // Counts as a run: a later run fails its expectation. Drops the context, the error, the
    // delegate and the dependent operations.
    void dispose();

    // ---- Value ----

    QVariant value() const;
    bool hasValue() const;
    // Keeps the current value as the previous one, stores the new one, marks a value delivered.
    void setValue(const QVariant &value);
    // NO before the first delivery; afterwards whether the value differs from the previous one.
    bool hasChangedValue() const;
    // The value as a text, flag or number; another kind of value is a failed expectation (raises).
    QString stringValue() const;
    bool boolValue() const;
    qint64 integerValue() const;

    // ---- Attributes ----

    // The free context of the delegate; nil once the operation is cancelled.
    QVariant context() const;
    // Setting it on a cancelled operation is a failed expectation (raises).
    void setContext(const QVariant &context);
    bool updatesInBackground() const { return _updatesInBackground.load(); }
    void setUpdatesInBackground(bool updatesInBackground) { _updatesInBackground = updatesInBackground; }
    bool isDuringUpdateInBackground() const { return _duringUpdateInBackground.load(); }
    void setDependendCachedValues(QList<std::shared_ptr<HVDetatchedOperation>> operations);
    platform::Error error() const;
    void setError(const platform::Error &error);
    // Seconds since 2001-01-01 of the last start.
    double startedTime() const;
    void setStartedTime(double startedTime);
    DelegatePtr delegate() const;

private:
    std::atomic<std::int32_t> _runCount{0};
    std::atomic<bool> _cancelled{false};
    // The fields below are shared by the starting thread, the worker and the main thread; the
    // mutex guards them only for reading and writing, never around the delegate or a wait.
    mutable std::mutex _mutex;
    bool _isInitialized = false;
    std::atomic<bool> _updatesInBackground{false};
    std::atomic<bool> _duringUpdateInBackground{false};
    double _startedTime = 0;
    QThread *_workerThread = nullptr;
    QVariant _value;
    platform::Error _error;
    QVariant _context;
    DelegatePtr _delegate;
    QVariant _prevValue;
    QList<std::shared_ptr<HVDetatchedOperation>> _dependedCachedValues;
};
