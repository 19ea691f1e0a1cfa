#include "HVQueue.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>

HVQueue::HVQueue() = default;

HVQueue::~HVQueue() = default;

std::shared_ptr<HVQueue> HVQueue::queue()
{
    return std::make_shared<HVQueue>();
}

std::shared_ptr<HVQueue> HVQueue::collectionQueue()
{
    auto queue = HVQueue::queue();
    queue->setOrder(HVQueueOrderCollection);
    queue->setItemSignaturePolicy(HVQueueItemSignaturePolicyAllowDuplicates);
    return queue;
}

std::shared_ptr<HVQueue> HVQueue::create(const TBDispatchQueuePtr &dispatchQueue)
{
    auto queue = HVQueue::queue();
    queue->_dispatchQueue = dispatchQueue;
    return queue;
}

std::shared_ptr<HVQueue> HVQueue::selfPointer()
{
    return std::static_pointer_cast<HVQueue>(weak_from_this().lock());
}

std::shared_ptr<HVQueue> HVQueue::clone()
{
    auto copy = HVQueue::queue();
    copy->setOrder(order());
    copy->setPriority(priority());
    copy->setItemSignaturePolicy(itemSignaturePolicy());
    for (const HVQueueItemPtr &item : allItems()) {
        item->setQueue(nullptr);
        copy->addItem(item);
    }
    return copy;
}

void HVQueue::synchronized(const std::function<void()> &block) const
{
    if (_dispatchQueue)
        _dispatchQueue->synchronouslyDispatchBlock(block);
    else
        block();
}

void HVQueue::indexAdd(const HVQueueItemPtr &item)
{
    _itemSignatureToItemsCollection.addObject(item, item->signature());
}

void HVQueue::indexRemove(const HVQueueItemPtr &item)
{
    _itemSignatureToItemsCollection.removeObject(item, item->signature());
}

bool HVQueue::indexContains(const QString &signature) const
{
    return _itemSignatureToItemsCollection.containsKey(signature);
}

void HVQueue::flush()
{
    removeAllItems();
}

void HVQueue::dispose()
{
    flush();
    _parentQueue.reset();
    HVObject::dispose();
}

void HVQueue::disposeAllItems()
{
    QList<HVQueueItemPtr> items;
    synchronized([&] {
        items = _items;
        removeAllItems();
    });
    for (const HVQueueItemPtr &item : items)
        item->dispose();
}

QString HVQueue::description() const
{
    QStringList items;
    for (const HVQueueItemPtr &item : allItems()) {
        if (auto object = std::dynamic_pointer_cast<platform::Object>(item))
            items.append(object->description());
        else
            items.append(item->signature());
    }
    return QStringLiteral("%1 (%2) (%3)").arg(HVObject::description(), identifier(), items.join(QStringLiteral(", ")));
}

std::size_t HVQueue::count() const
{
    std::size_t n = 0;
    synchronized([&] { n = std::size_t(_items.size()); });
    return n;
}

bool HVQueue::isEmpty() const
{
    return count() == 0;
}

std::size_t HVQueue::countState(std::uint64_t state) const
{
    std::size_t n = 0;
    synchronized([&] {
        for (const HVQueueItemPtr &item : _items)
            if (item->state() == state)
                ++n;
    });
    return n;
}

std::size_t HVQueue::countProcessing() const
{
    return countState(HVQueueItemStateProcessing);
}

bool HVQueue::isProcessing() const
{
    return countState(HVQueueItemStateProcessing) != 0;
}

bool HVQueue::isItemComplete(const HVQueueItemPtr &item)
{
    if (!item)
        return false;
    const std::uint64_t state = item->state();
    return state == HVQueueItemStateFinished || state == HVQueueItemStateCanceled || state == HVQueueItemStateFailed;
}

std::size_t HVQueue::countComplete() const
{
    std::size_t n = 0;
    synchronized([&] {
        for (const HVQueueItemPtr &item : _items)
            if (isItemComplete(item))
                ++n;
    });
    return n;
}

bool HVQueue::isComplete() const
{
    bool complete = true;
    synchronized([&] {
        for (const HVQueueItemPtr &item : _items) {
            if (!isItemComplete(item)) {
                complete = false;
                break;
            }
        }
    });
    return complete;
}

bool HVQueue::containsItem(const HVQueueItemPtr &item) const
{
    if (!item)
        return false;
    const QString signature = item->signature();
    if (!HVEnsureNotNil(item->signature()))
        return false;
    return containsItemWithSignature(signature);
}

bool HVQueue::containsItemWithSignature(const QString &signature) const
{
    bool contains = false;
    synchronized([&] { contains = indexContains(signature); });
    return contains;
}

HVQueueItemPtr HVQueue::anyItemWithSignature(const QString &signature) const
{
    HVQueueItemPtr item;
    synchronized([&] {
        const auto items = _itemSignatureToItemsCollection.objectsForKey(signature);
        if (!items.empty())
            item = *items.begin();
    });
    return item;
}

QList<HVQueueItemPtr> HVQueue::allItems() const
{
    QList<HVQueueItemPtr> items;
    synchronized([&] { items = _items; });
    return items;
}

HVQueueItemPtr HVQueue::lastItem() const
{
    HVQueueItemPtr item;
    synchronized([&] {
        if (!_items.isEmpty())
            item = _items.last();
    });
    return item;
}

void HVQueue::addItem(const HVQueueItemPtr &anItem)
{
    // A missing item or signature cannot be indexed: it is reported and kept out.
    if (!HVEnsureNotNil(anItem))
        return;
    if (!HVEnsureNotNil(anItem->signature()))
        return;
    HVEnsure(!(anItem->isDisposed()));
    const std::shared_ptr<HVQueue> itemQueue = anItem->queue();
    if (itemQueue.get() == this && containsItem(anItem))
        return;
    const std::shared_ptr<HVQueue> parent = parentQueue();
    if (!(parent && itemQueue == parent))
        HVEnsureNil(anItem->queue());
    const std::int32_t policy = itemSignaturePolicy();
    if (policy == HVQueueItemSignaturePolicyUnique) {
        HVEnsureNil(anItem->queue());
        const HVQueueItemPtr held = anyItemWithSignature(anItem->signature());
        if (held == anItem)
            return;
        if (held) {
            HVTrace(QStringLiteral("%1 %2").arg(QStringLiteral("anItem"), hvdebug::describe(std::dynamic_pointer_cast<platform::Object>(anItem))));
            HVTrace(QStringLiteral("%1 %2").arg(QStringLiteral("anItem.signature"), anItem->signature()));
            HVEnsure(!(containsItemWithSignature(anItem->signature())));
        }
    } else if (policy == HVQueueItemSignaturePolicyReplace) {
        while (const HVQueueItemPtr held = anyItemWithSignature(anItem->signature()))
            removeItem(held);
    }
    synchronized([&] {
        removeOverCapacity();
        _items.append(anItem);
        indexAdd(anItem);
        anItem->setQueue(selfPointer());
    });
}

void HVQueue::removeItem(const HVQueueItemPtr &item)
{
    // The caller may pass a reference into the list itself; hold the item while it leaves.
    const HVQueueItemPtr anItem = item;
    if (!HVEnsureNotNil(anItem))
        return;
    const QString itemSignature = anItem->signature();
    if (!containsItemWithSignature(itemSignature))
        return;
    synchronized([&] {
        if (platform::debugEnabled())
            HVEnsure(indexContains(itemSignature));
        anItem->setQueue(nullptr);
        if (itemSignaturePolicy() == HVQueueItemSignaturePolicyUnique) {
            QList<HVQueueItemPtr> matches;
            for (const HVQueueItemPtr &item : std::as_const(_items))
                if (item->signature() == itemSignature)
                    matches.append(item);
            if (platform::debugEnabled() && matches.size() > 1)
                HVDebugBreak(QStringLiteral("multiple matches"));
            for (const HVQueueItemPtr &item : std::as_const(matches)) {
                item->setQueue(nullptr);
                _items.removeAll(item);
            }
            _itemSignatureToItemsCollection.removeAllObjectsForKey(itemSignature);
        } else {
            _items.removeAll(anItem);
            indexRemove(anItem);
        }
        validateRemoved();
    });
}

void HVQueue::removeItemAtIndex(std::size_t index)
{
    synchronized([&] {
        if (!HVEnsureNotEqualInts(index, NSNotFound))
            return;
        if (index >= std::size_t(_items.size())) {
            if (platform::debugEnabled())
                HVEnsureGreater(static_cast<long long>(_items.size()), static_cast<long long>(index));
            return;
        }
        const HVQueueItemPtr anItem = _items.at(qsizetype(index));
        if (platform::debugEnabled())
            HVEnsure(indexContains(anItem->signature()));
        indexRemove(anItem);
        _items.removeAt(qsizetype(index));
        anItem->setQueue(nullptr);
        validateRemoved();
    });
}

void HVQueue::removeItemsAtIndexes(const QList<std::size_t> &indexes)
{
    synchronized([&] {
        // Indexes beyond the list are ignored; each index counts once.
        QList<std::size_t> sorted;
        for (std::size_t index : indexes)
            if (index < std::size_t(_items.size()) && !sorted.contains(index))
                sorted.append(index);
        std::sort(sorted.begin(), sorted.end());
        if (platform::debugEnabled())
            HVEnsureEqualInts(indexes.size(), sorted.size());
        validateRemoved();
        for (std::size_t index : std::as_const(sorted)) {
            const HVQueueItemPtr &anItem = _items.at(qsizetype(index));
            if (platform::debugEnabled())
                HVEnsure(indexContains(anItem->signature()));
            indexRemove(anItem);
            anItem->setQueue(nullptr);
        }
        for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
            _items.removeAt(qsizetype(*it));
        validateRemoved();
    });
}

void HVQueue::removeItemsPassingTest(const std::function<bool(const HVQueueItemPtr &item)> &test)
{
    QList<qsizetype> noted;
    for (qsizetype i = 0; i < _items.size(); ++i) {
        const HVQueueItemPtr item = _items.at(i);
        if (test(item)) {
            noted.append(i);
            item->setQueue(nullptr);
            indexRemove(item);
        }
    }
    for (auto it = noted.crbegin(); it != noted.crend(); ++it)
        _items.removeAt(*it);
}

QList<HVQueueItemPtr> HVQueue::popItemsMatching(
    const std::function<void(const HVQueueItemPtr &item, std::size_t index, bool *matches)> &block)
{
    QList<HVQueueItemPtr> collected;
    enumerateWithBlock([&](const HVQueueItemPtr &item, std::size_t index, bool *) {
        bool matches = false;
        block(item, index, &matches);
        if (matches)
            collected.append(item);
    });
    const QList<HVQueueItemPtr> result = collected;
    for (auto it = collected.crbegin(); it != collected.crend(); ++it)
        removeItem(*it);
    return result;
}

void HVQueue::removeAllItems()
{
    synchronized([&] {
        for (const HVQueueItemPtr &item : std::as_const(_items))
            item->setQueue(nullptr);
        _items.clear();
        _itemSignatureToItemsCollection.removeAllObjects();
    });
}

void HVQueue::removeOverCapacity()
{
    synchronized([&] {
        // A capacity below 1 cannot be met by evicting: the loop stops at an empty list, so such
        // a queue holds the newest item alone.
        while (!_items.isEmpty() && std::uint64_t(_items.size()) >= std::uint64_t(_capacity))
            removeItem(_items.first());
    });
}

HVQueueItemPtr HVQueue::nextItem(bool take)
{
    HVEnsureNotEqualInts(order(), HVQueueOrderCollection);
    if (isEmpty())
        return nullptr;
    HVQueueItemPtr item;
    synchronized([&] {
        if (_items.isEmpty())
            return;
        // A collection queue has no next item.
        if (_order == HVQueueOrderFIFO)
            item = take ? _items.takeFirst() : _items.first();
        else if (_order == HVQueueOrderLIFO)
            item = take ? _items.takeLast() : _items.last();
        if (!item)
            return;
        if (take)
            indexRemove(item);
        item->setQueue(nullptr);
    });
    return item;
}

HVQueueItemPtr HVQueue::topItem()
{
    return nextItem(false);
}

HVQueueItemPtr HVQueue::popNext()
{
    return nextItem(true);
}

void HVQueue::topNextWaitingWithResultBlock(
    const std::function<void(const HVQueueItemPtr &item, std::size_t index)> &block) const
{
    HVEnsureNotEqualInts(order(), HVQueueOrderCollection);
    HVQueueItemPtr found;
    std::size_t foundIndex = NotFound;
    if (!_items.isEmpty()) {
        const qsizetype n = _items.size();
        for (qsizetype k = 0; k < n; ++k) {
            const qsizetype i = _order == HVQueueOrderFIFO ? k : n - 1 - k;
            if (_items.at(i)->state() == HVQueueItemStateWaiting) {
                found = _items.at(i);
                foundIndex = std::size_t(i);
                break;
            }
        }
    }
    if (block)
        block(found, foundIndex);
}

HVQueueItemPtr HVQueue::topNextWaiting() const
{
    HVQueueItemPtr result;
    topNextWaitingWithResultBlock([&](const HVQueueItemPtr &item, std::size_t) { result = item; });
    return result;
}

HVQueueItemPtr HVQueue::popNextWaiting()
{
    HVQueueItemPtr result;
    synchronized([&] {
        std::size_t index = NotFound;
        topNextWaitingWithResultBlock([&](const HVQueueItemPtr &item, std::size_t i) {
            result = item;
            index = i;
        });
        if (!result)
            return;
        indexRemove(result);
        _items.removeAt(qsizetype(index));
        result->setQueue(nullptr);
        validateRemoved();
    });
    return result;
}

void HVQueue::enumerateWithBlock(const ItemBlock &block) const
{
    const std::int32_t currentOrder = order();
    const QList<HVQueueItemPtr> snapshot = allItems();
    bool stop = false;
    const qsizetype n = snapshot.size();
    for (qsizetype k = 0; k < n && !stop; ++k) {
        const qsizetype i = currentOrder == HVQueueOrderFIFO ? k : n - 1 - k;
        block(snapshot.at(i), std::size_t(i), &stop);
    }
}

void HVQueue::enumerateWaitingWithBlock(const ItemBlock &block) const
{
    enumerateWithBlock([&](const HVQueueItemPtr &item, std::size_t index, bool *stop) {
        if (item->state() == HVQueueItemStateWaiting)
            block(item, index, stop);
    });
}

void HVQueue::validateRemoved() const
{
    if (!platform::debugEnabled() || itemSignaturePolicy() != HVQueueItemSignaturePolicyUnique)
        return;
    HVEnsureEqualInts(_itemSignatureToItemsCollection.count(), std::size_t(_items.size()));
}

std::shared_ptr<platform::Object> HVQueue::owner() const
{
    std::lock_guard guard(_propertyMutex);
    return _owner;
}

void HVQueue::setOwner(const std::shared_ptr<platform::Object> &owner)
{
    std::lock_guard guard(_propertyMutex);
    _owner = owner;
}

QString HVQueue::identifier() const
{
    std::lock_guard guard(_propertyMutex);
    return _identifier;
}

void HVQueue::setIdentifier(const QString &identifier)
{
    std::lock_guard guard(_propertyMutex);
    _identifier = identifier;
}
