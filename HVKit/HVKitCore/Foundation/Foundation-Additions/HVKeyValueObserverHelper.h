#pragma once

#include "HVObject.h"

#include "Platform/Foundation/KeyValueObserver.h"
#include "Platform/Foundation/Object.h"

#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TBDispatchQueue;

// Trigger bits of an observed key path.
enum HVKeyValueObserverTrigger : quint64 {
    // Call back once at registration, with the null object as old value and the current value.
    HVKeyValueObserverTriggerInitial = 1,
    // Call back when the value changes to one that differs from the last reported value.
    HVKeyValueObserverTriggerChange = 2,
    // The usual pair: the current value at once, then each change.
    HVKeyValueObserverTriggerInitialAndChange = HVKeyValueObserverTriggerInitial | HVKeyValueObserverTriggerChange,
    // Call back once when the observation is removed, with nil old and new values.
    HVKeyValueObserverTriggerDispose = 4,
    // Alone: call back for every change notification, equal values included.
    HVKeyValueObserverTriggerEveryChange = 8,
};

// How callbacks reach the dispatch queue: through its synchronous or asynchronous dispatch.
// Other values deliver no change callbacks.
enum HVKeyValueObserverCallbackMode : quint64 {
    HVKeyValueObserverCallbackModeSynchronous = 0,
    HVKeyValueObserverCallbackModeAsynchronous = 1,
};

// What a callback reports.
enum HVKeyValueObserverEvent : quint64 {
    HVKeyValueObserverEventInitial = 1,
    HVKeyValueObserverEventChange = 2,
    HVKeyValueObserverEventDispose = 4,
};

// The number of observation helpers alive in the process.
qint64 HVKeyValueObserverHelperLivingInstancesCount();

// One observed key path of one object: the object actually registered with key-value observing.
// It keeps the observed object alive until it is disposed. Registration and removal always run
// on the main thread; callbacks run on the callback queue.
class HVKeyValueObserverHelper : public HVObject, public platform::KeyValueObserver
{
public:
    using Block = std::function<void(const platform::ObjectPtr &object, const QString &keyPath,
                                     const QVariant &valueOld, const QVariant &valueNew)>;

    // Makes a helper of class T (this class or a subclass with the same constructor) and
    // registers it.
    template<typename T = HVKeyValueObserverHelper>
    static std::shared_ptr<T> create(const platform::ObjectPtr &object, const QString &keyPath, quint64 trigger,
                                     quint64 callbackMode, const std::shared_ptr<TBDispatchQueue> &queue,
                                     Block block)
    {
        auto helper = std::make_shared<T>(object, keyPath, trigger, callbackMode, queue, std::move(block));
        helper->startObserving();
        return helper;
    }

    // Use create(): the registration needs the helper to be shared already.
    HVKeyValueObserverHelper(const platform::ObjectPtr &object, const QString &keyPath, quint64 trigger,
                             quint64 callbackMode, const std::shared_ptr<TBDispatchQueue> &queue, Block block);
    ~HVKeyValueObserverHelper() override;

    // Reports the current value once when the initial trigger bit is set, synchronously.
    void initiallyTriggerIfRequired();
    // Removes the registration (on the main thread) and reports the dispose event when asked to.
    void willDispose();
    void dispose() override;

    // A platform change record: old and new values from its old and new entries.
    void callbackForChange(const platform::KeyValueChange &change, quint64 mode, quint64 event);
    void callbackForOldValue(const QVariant &valueOld, const QVariant &valueNew, quint64 mode, quint64 event);

    bool hasObservationOnObject(const platform::Object *object, const QString &keyPath) const;

    void observeValueForKeyPath(const QString &keyPath, platform::Object *object,
                                const platform::KeyValueChange &change, void *context) override;

    platform::ObjectPtr observedObject() const;
    const QString &keyPath() const { return _keyPath; }
    quint64 trigger() const { return _trigger; }
    quint64 callbackMode() const { return _callbackMode; }
    QVariant lastChangeValue() const;
    std::shared_ptr<platform::Object> target() const { return _target.lock(); }
    void setTarget(const std::weak_ptr<platform::Object> &target) { _target = target; }
    bool isSuspended() const { return _suspend.load(std::memory_order_acquire); }
    void setSuspend(bool suspend) { _suspend.store(suspend, std::memory_order_release); }

    QString description() const override;

protected:
    void startObserving();

private:
    mutable std::mutex _mutex; // guards the object, queue, block and last value
    platform::ObjectPtr _observedObject;
    const QString _keyPath;
    const quint64 _trigger;
    const quint64 _callbackMode;
    std::shared_ptr<TBDispatchQueue> _callbackDispatchQueue;
    Block _callbackBlock;
    QVariant _lastChangeValue;
    std::atomic<bool> _suspend{false};
    std::weak_ptr<platform::Object> _target;
};
