#pragma once

#include "HVCollectionDictionary.h"
#include "HVObject.h"
#include "HVRange.h"
#include "HVQueueItemProtocol.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "TBDispatchQueue.h"


enum HVQueueOrder : std::int32_t {
    HVQueueOrderFIFO = 0,
    HVQueueOrderLIFO = -1,
    // No top item: the queue is a plain collection.
    HVQueueOrderCollection = 2,
};

enum HVQueueItemSignaturePolicy : std::int32_t {
    // A new item takes the place of held items of its signature (at the end of the list).
    HVQueueItemSignaturePolicyReplace = 1,
    // A second item of a held signature is a failed expectation (it is held all the same).
    HVQueueItemSignaturePolicyUnique = 2,
    // Every other value behaves like this one.
    HVQueueItemSignaturePolicyAllowDuplicates = 3,
};

// The kit's container of work items: items in the order they were added, an index from
// signature to the held items of that signature, and the back-reference of each held item to
// the queue. It runs no work and never changes an item's state; its users mark items and ask
// which one comes next.
//
// A queue made with a serial dispatch queue runs its locked operations synchronously on it
// (inline when already there, so locked operations may call each other); without one nothing
// is locked and the queue belongs to one thread at a time.
//
// Queues are shared objects (items refer back to them): make them with queue(),
// collectionQueue() or create().
class HVQueue : public HVObject
{
public:
    using ItemBlock = std::function<void(const HVQueueItemPtr &item, std::size_t index, bool *stop)>;
    // The kit's "no index": index checks of the queue's users compare with NSNotFound.
    static constexpr std::size_t NotFound = NSNotFound;

    HVQueue();
    ~HVQueue() override;

    static std::shared_ptr<HVQueue> queue();
    static std::shared_ptr<HVQueue> collectionQueue();
    // A queue whose locked operations run on the serial dispatch queue.
    static std::shared_ptr<HVQueue> create(const TBDispatchQueuePtr &dispatchQueue = nullptr);

    // A new unsynchronized queue with this queue's order, priority and policy, holding the same
    // items: their queue reference names the clone afterwards.
    std::shared_ptr<HVQueue> clone();

    // Detach every item and empty the queue; the items' states are left alone.
    virtual void flush();
    void cancel() { flush(); }
    void dispose() override;
    // As flush(), then disposes every former item in insertion order.
    void disposeAllItems();

    QString description() const override;

    std::size_t count() const;
    bool isEmpty() const;
    std::size_t countState(std::uint64_t state) const;
    std::size_t countProcessing() const;
    bool isProcessing() const;
    // Finished, failed or canceled.
    static bool isItemComplete(const HVQueueItemPtr &item);
    std::size_t countComplete() const;
    bool isComplete() const;
    // Whether any held item carries the item's signature.
    bool containsItem(const HVQueueItemPtr &item) const;
    bool containsItemWithSignature(const QString &signature) const;
    HVQueueItemPtr anyItemWithSignature(const QString &signature) const;
    QList<HVQueueItemPtr> allItems() const;
    HVQueueItemPtr lastItem() const;

    virtual void addItem(const HVQueueItemPtr &anItem);
    void removeItem(const HVQueueItemPtr &anItem);
    void removeItemAtIndex(std::size_t index);
    void removeItemsAtIndexes(const QList<std::size_t> &indexes);
    void removeItemsPassingTest(const std::function<bool(const HVQueueItemPtr &item)> &test);
    QList<HVQueueItemPtr> popItemsMatching(const std::function<void(const HVQueueItemPtr &item, std::size_t index, bool *matches)> &block);
    void removeAllItems();
    void removeOverCapacity();

    HVQueueItemPtr topItem();
    virtual HVQueueItemPtr popNext();
    void topNextWaitingWithResultBlock(const std::function<void(const HVQueueItemPtr &item, std::size_t index)> &block) const;
    HVQueueItemPtr topNextWaiting() const;
    HVQueueItemPtr popNextWaiting();
    void enumerateWithBlock(const ItemBlock &block) const;
    void enumerateWaitingWithBlock(const ItemBlock &block) const;
    // While debugging, under the unique policy: one signature per held item.
    void validateRemoved() const;
    void synchronized(const std::function<void()> &block) const;

    std::shared_ptr<platform::Object> owner() const;
    void setOwner(const std::shared_ptr<platform::Object> &owner);
    std::int64_t capacity() const { return _capacity; }
    void setCapacity(std::int64_t capacity) { _capacity = capacity; }
    std::int32_t order() const { return _order; }
    void setOrder(std::int32_t order) { _order = order; }
    std::int64_t priority() const { return _priority; }
    void setPriority(std::int64_t priority) { _priority = priority; }
    std::int32_t itemSignaturePolicy() const { return _itemSignaturePolicy; }
    void setItemSignaturePolicy(std::int32_t policy) { _itemSignaturePolicy = policy; }
    QString identifier() const;
    void setIdentifier(const QString &identifier);
    std::shared_ptr<HVQueue> parentQueue() const { return _parentQueue.lock(); }
    void setParentQueue(const std::shared_ptr<HVQueue> &parent) { _parentQueue = parent; }

protected:
    std::shared_ptr<HVQueue> selfPointer();
    // The item the order puts next, taken out of the list (and index) or left in it; either way
    // its queue reference is cleared, as both callers hand it on.
    HVQueueItemPtr nextItem(bool take);
    // The index of held items per signature (callers hold the lock).
    void indexAdd(const HVQueueItemPtr &item);
    void indexRemove(const HVQueueItemPtr &item);
    bool indexContains(const QString &signature) const;

    QList<HVQueueItemPtr> _items;
    HVCollectionDictionary<QString, HVQueueItemPtr> _itemSignatureToItemsCollection;
    TBDispatchQueuePtr _dispatchQueue;

private:
    std::int32_t _order = HVQueueOrderFIFO;
    std::int32_t _itemSignaturePolicy = HVQueueItemSignaturePolicyAllowDuplicates;
    std::int64_t _capacity = 2147483647;
    std::int64_t _priority = 0;
    mutable std::mutex _propertyMutex; // owner and identifier
    std::shared_ptr<platform::Object> _owner;
    QString _identifier;
    std::weak_ptr<HVQueue> _parentQueue;
};
