#pragma once

#include "HVKeyValueObserverChange.h"
#include "HVKeyValueObserverHelper.h"
#include "HVObject.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class TBDispatchQueue;

// The owner of the key-value observations of one object: any number of key paths, each with its
// own trigger bits and block, called back on a dispatch queue synchronously or asynchronously.
// Every registration is removed exactly once, when the observer is disposed. The observer keeps
// the observed object alive until then.
//
// Helpers are created, listed and disposed synchronously on the observer's dispatch queue, so
// those calls may come from any thread; keyPaths(), unobserveKeyPath() and
// hasObservationOnObject() expect to run on that queue.
class HVKeyValueObserver : public HVObject
{
public:
    using Block = HVKeyValueObserverHelper::Block;
    using ChangeBlock = std::function<void(const std::shared_ptr<HVKeyValueObserverChange> &change)>;
    using CoalescedBlock = std::function<void()>;

    // An observer in synchronous mode on the main-queue wrapper.
    static std::shared_ptr<HVKeyValueObserver> observerOnObject(const platform::ObjectPtr &observedObject);
    static std::shared_ptr<HVKeyValueObserver> create(const platform::ObjectPtr &observedObject, quint64 callbackMode,
                                                      const std::shared_ptr<TBDispatchQueue> &dispatchQueue = {});

    // A null queue means the main-queue wrapper.
    HVKeyValueObserver(const platform::ObjectPtr &observedObject, quint64 callbackMode,
                       const std::shared_ptr<TBDispatchQueue> &dispatchQueue);
    ~HVKeyValueObserver() override;

    void observeKeyPath(const QString &keyPath, quint64 trigger, Block block);
    void observeKeyPathChangeBlock(const QString &keyPath, quint64 trigger, ChangeBlock changeBlock);
    void observeKeyPaths(const QStringList &keyPaths, quint64 trigger, Block block);
    void observeKeyPathsChangeBlock(const QStringList &keyPaths, quint64 trigger, ChangeBlock changeBlock);
    // All changes of the group that arrive before the queue runs the callback lead to one call.
    void observeCoalescedKeyPaths(const QStringList &keyPaths, quint64 trigger, CoalescedBlock block);
    void setNeedsCallbackWithID(const QUuid &identifier, CoalescedBlock block);

    void unobserveKeyPath(const QString &keyPath);
    QStringList keyPaths() const;
    bool hasObservationOnObject(const platform::Object *object, const QString &keyPath) const;

    // Nested: callbacks are dropped (not postponed) until the matching resume.
    void suspend();
    void resume();
    bool isSuspended() const;

    void dispose() override;

    platform::ObjectPtr observedObject() const;
    std::shared_ptr<TBDispatchQueue> dispatchQueue() const { return _dispatchQueue; }
    quint64 test_callbackMode() const { return _callbackMode; }
    void setTest_callbackMode(quint64 mode) { _callbackMode = mode; }
    std::shared_ptr<platform::Object> target() const { return _target.lock(); }
    void setTarget(const std::weak_ptr<platform::Object> &target) { _target = target; }

protected:
    // Adds a helper made by the caller's factory (subclasses use their own helper class).
    void addObservation(const std::function<std::shared_ptr<HVKeyValueObserverHelper>()> &makeHelper);

private:
    std::shared_ptr<HVKeyValueObserver> sharedSelf() const;

    mutable std::mutex _mutex; // guards the list and the observed object across threads
    platform::ObjectPtr _observedObject;
    std::shared_ptr<TBDispatchQueue> _dispatchQueue;
    quint64 _callbackMode = 0;
    // Null once disposed.
    std::optional<QList<std::shared_ptr<HVKeyValueObserverHelper>>> _observations;
    quint64 _suspendStack = 0;
    // Touched only on the dispatch queue.
    std::optional<QHash<QUuid, CoalescedBlock>> _callbackByObserverID;
    std::weak_ptr<platform::Object> _target;
};
