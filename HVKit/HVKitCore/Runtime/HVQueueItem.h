#pragma once

#include "HVQueueItemProtocol.h"

#include "Platform/Foundation/Object.h"

#include <atomic>
#include <mutex>

// The unit of work of the kit's queues: a state, a duplicate policy, an error, a signature that
// identifies equal work, and a weak reference to the holding queue. State, policy, error and
// signature may be read and written from several threads.
class HVQueueItem : public platform::Object, public HVQueueItemProtocol
{
public:
    // The state written by dispose(); no queue code gives it a name.
    static constexpr std::uint64_t DisposedState = 9999;

    HVQueueItem();

    std::int32_t policy() const override { return _policy.load(); }
    void setPolicy(std::int32_t policy) { _policy.store(policy); }
    std::uint64_t state() const override { return _state.load(); }
    void setState(std::uint64_t state) { _state.store(state); }
    platform::Error error() const override;
    void setError(const platform::Error &error);
    QString signature() const override;
    void setSignature(const QString &signature);
    std::shared_ptr<HVQueue> queue() const override { return _queue.lock(); }
    void setQueue(const std::shared_ptr<HVQueue> &queue) override { _queue = queue; }

    // A hook for subclasses that drop derived content; called by the constructor and reset().
    virtual void flush() {}
    // Back to Initialized without an error; also brings a disposed item back into use.
    virtual void reset();
    // Marks the item disposed (state 9999) without an error; signature, policy and queue stay.
    void dispose() override;
    virtual void awake() {}
    bool isDisposed() const override { return state() == DisposedState; }

    QString description() const override;

private:
    std::atomic<std::int32_t> _policy{HVQueueItemPolicyNone};
    std::atomic<std::uint64_t> _state{HVQueueItemStateInitialized};
    mutable std::mutex _mutex; // error and signature
    platform::Error _error;
    QString _signature;
    std::weak_ptr<HVQueue> _queue;
};
