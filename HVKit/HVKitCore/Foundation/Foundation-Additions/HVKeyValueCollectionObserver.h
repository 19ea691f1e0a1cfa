#pragma once

#include "HVKeyValueObserver.h"
#include "HVMapTable2DMapping.h"
#include "HVObject.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

class TBDispatchQueue;

// Watches the same key paths on many objects with one block; objects join and leave the watched
// set. One HVKeyValueObserver per (object, key path). Used on the main thread.
class HVKeyValueCollectionObserver : public HVObject
{
public:
    using Block = HVKeyValueObserver::Block;

    // Remembers the objects for a following observeKeyPaths() in the same turn of the main loop.
    static std::shared_ptr<HVKeyValueCollectionObserver> observerOnObjects(const platform::ObjectList &objects);
    // Observes the objects with the key path at once.
    static std::shared_ptr<HVKeyValueCollectionObserver> observerOnObjects(const platform::ObjectList &objects,
                                                                           const QString &keyPath, quint64 trigger,
                                                                           Block block);

    HVKeyValueCollectionObserver();
    ~HVKeyValueCollectionObserver() override;

    void initOnObjects(const platform::ObjectList &objects);

    // Every remembered object with every key path; the remembered objects are dropped in the
    // next turn of the main loop.
    void observeKeyPaths(const QStringList &keyPaths, quint64 trigger, const Block &block);
    // Objects in order, then key paths in order; pairs already observed are skipped.
    void observeObjects(const platform::ObjectList &objects, const QStringList &keyPaths, quint64 trigger,
                        const Block &block);
    // The distinct objects; pairs already observed are skipped.
    void observeObjects(const platform::ObjectList &objects, const QString &keyPath, quint64 trigger,
                        const Block &block);
    // One new observer for the pair (an existing pair is reported, not skipped).
    void observeObject(const platform::ObjectPtr &object, const QString &keyPath, quint64 trigger, Block block);

    void removeObject(const platform::ObjectPtr &object);
    void removeObjects(const platform::ObjectList &objects);
    void unobserveKeyPath(const QString &keyPath);

    platform::ObjectList observedObjects() const;
    QStringList keyPaths() const;
    bool hasObservations() const;
    bool hasObservationsOnObject(const platform::ObjectPtr &object) const;
    bool hasObservationOnObject(const platform::ObjectPtr &object, const QString &keyPath) const;

    void dispose() override;
    QString description() const override;

    std::shared_ptr<TBDispatchQueue> dispatchQueue() const { return _dispatchQueue; }
    void setDispatchQueue(const std::shared_ptr<TBDispatchQueue> &queue);
    quint64 callbackMode() const { return _callbackMode; }
    void setCallbackMode(quint64 mode) { _callbackMode = mode; }
    std::shared_ptr<platform::Object> target() const { return _target.lock(); }
    void setTarget(const std::weak_ptr<platform::Object> &target) { _target = target; }

private:
    void removeIndexEntriesOf(const std::shared_ptr<HVKeyValueObserver> &observer);

    std::optional<platform::ObjectList> _tmpObjects;
    std::optional<QList<std::shared_ptr<HVKeyValueObserver>>> _observers;
    std::shared_ptr<TBDispatchQueue> _dispatchQueue;
    quint64 _callbackMode = HVKeyValueObserverCallbackModeSynchronous;
    // (object, key path) to its observer; the observers keep the objects alive.
    std::optional<HVMapTable2DMapping<const platform::Object *, QString, std::shared_ptr<HVKeyValueObserver>>>
        _objectToKeyPathObservationCache;
    std::weak_ptr<platform::Object> _target;
};
