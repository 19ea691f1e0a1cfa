#pragma once

#include "HVKeyValueObserver.h"

#include "Platform/Foundation/Object.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class HVKeyValueCollectionObserver;

// A light list of objects, each held once in the order added, that observes a set of key
// paths on each of them and reports every change through one block. Reports can be suspended
// (they are dropped, not queued), and a change made while the same change of the same object
// is being reported is not reported again. Used on the main thread; needs no set-up.
class HVObservingArrayController : public platform::Object
{
public:
    using ObjectDidChangeBlock =
        std::function<void(const platform::ObjectPtr &object, const QString &keyPath, const QVariant &oldValue)>;

    HVObservingArrayController() = default;
    ~HVObservingArrayController() override;

    void addObject(const platform::ObjectPtr &object);
    bool containsObject(const platform::ObjectPtr &object) const;
    void removeObject(const platform::ObjectPtr &object);
    void removeAllObjects();
    // Empties the list, then adds the objects in order (repeated objects once).
    void setContent(const platform::ObjectList &objects);
    // A copy of the list; nil before the first object was added.
    std::optional<platform::ObjectList> arrangedObjects() const { return _content; }

    // Objects added afterwards are observed for the key path as well.
    void addObservedKeyPath(const QString &keyPath);
    void observeObject(const platform::ObjectPtr &object);
    void unobserveObject(const platform::ObjectPtr &object);

    // The block handed to the collection observer; it forwards each change to
    // updateForObject() and holds the controller weakly.
    HVKeyValueObserver::Block updateBlock();
    // Changes only (the trigger bit of a change).
    quint64 updateTrigger() const { return HVKeyValueObserverTriggerChange; }
    void updateForObject(const platform::ObjectPtr &object, const QString &keyPath, const QVariant &oldValue);

    void suspend() { ++_suspendStack; }
    void resume() { --_suspendStack; }

    void dispose();

    const ObjectDidChangeBlock &objectDidChangeBlock() const { return _objectDidChangeBlock; }
    void setObjectDidChangeBlock(ObjectDidChangeBlock block) { _objectDidChangeBlock = std::move(block); }

private:
    void ensureFields();
    qsizetype indexOfObject(const platform::ObjectPtr &object) const;

    std::optional<platform::ObjectList> _content;
    std::shared_ptr<HVKeyValueCollectionObserver> _observer;
    // Each key path once, in the order registered.
    std::optional<QStringList> _observedKeyPaths;
    HVKeyValueObserver::Block _updateBlock;
    qint64 _suspendStack = 0;
    // The (object, key path) pairs whose report is running.
    std::optional<QSet<QPair<const platform::Object *, QString>>> _notificationObjects;
    ObjectDidChangeBlock _objectDidChangeBlock;
};
