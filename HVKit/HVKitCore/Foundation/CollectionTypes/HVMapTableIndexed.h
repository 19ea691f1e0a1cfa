#pragma once

#include "HVDebug.h"
#include "HVObject.h"

#include "TBDispatchQueue.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

// Objects under integer indexes, serialised on an optional dispatch queue: reads of one index
// run synchronously on the queue (at once when the caller is already on it), writes and
// removals are queued asynchronously, so a read issued after a write from the same serial
// queue sees it. Without a queue every operation runs at once on the caller's thread.
//
// Enumeration and allObjects() do not dispatch; they expect to run on the queue. After
// dispose() the table has neither entries nor queue: reads answer nil, changes do nothing.
template<typename T = QVariant>
class HVMapTableIndexed : public HVObject
{
public:
    using EnumerationBlock = std::function<void(std::size_t index, const T &object, bool *stop)>;

    HVMapTableIndexed() { setup(); }

    static std::shared_ptr<HVMapTableIndexed> mapTable() { return std::make_shared<HVMapTableIndexed>(); }

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    void setDispatchQueue(TBDispatchQueuePtr dispatchQueue) { _dispatchQueue = std::move(dispatchQueue); }

    // The object at the index, or nil.
    T objectAtIndexedSubscript(std::size_t index) const
    {
        T object{};
        synchronouslyDispatchBlock([&] {
            if (!_mapTable)
                return;
            const auto found = _mapTable->constFind(keyForIndex(index));
            if (found != _mapTable->cend())
                object = found.value();
        });
        return object;
    }

    void setObjectAtIndexedSubscript(const T &object, std::size_t index)
    {
        changeAsynchronously([object, index](Table &table) { table.insert(keyForIndex(index), object); });
    }

    void removeObjectAtIndex(std::size_t index)
    {
        changeAsynchronously([index](Table &table) { table.remove(keyForIndex(index)); });
    }

    void removeAllObjects()
    {
        changeAsynchronously([](Table &table) { table.clear(); });
    }

    // Calls the block with (index, object, stop) for every index of a copy of the table, in
    // that copy's order, reading each object from the live table at the time of the call.
    void enumerateWithBlock(const EnumerationBlock &block) const
    {
        checkQueue();
        if (!block || !_mapTable)
            return;
        const Table snapshot = *_mapTable;
        bool stop = false;
        for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
            T object{};
            if (_mapTable) {
                const auto live = _mapTable->constFind(it.key());
                if (live != _mapTable->cend())
                    object = live.value();
            }
            block(it.key() - 1, object, &stop);
            if (stop)
                return;
        }
    }

    // The objects in enumeration order.
    QList<T> allObjects() const
    {
        checkQueue();
        QList<T> objects;
        if (!_mapTable)
            return objects;
        objects.reserve(_mapTable->size());
        for (auto it = _mapTable->cbegin(); it != _mapTable->cend(); ++it)
            objects.append(it.value());
        return objects;
    }

    // The block runs on the queue and the call returns once it has run; without a queue, at once.
    void synchronouslyDispatchBlock(const std::function<void()> &block) const
    {
        if (const TBDispatchQueuePtr queue = _dispatchQueue)
            queue->synchronouslyDispatchBlock(block);
        else
            block();
    }

    // The block is queued on the queue; without a queue it runs at once.
    void asynchronouslyDispatchBlock(std::function<void()> block) const
    {
        if (const TBDispatchQueuePtr queue = _dispatchQueue)
            queue->asynchronouslyDispatchBlock(std::move(block));
        else
            block();
    }

    void dispose() override
    {
        HVObject::dispose();
        synchronouslyDispatchBlock([this] {
            _mapTable.reset();
            _dispatchQueue.reset();
        });
    }

    // The base description directly followed by the table's: "{count = n}{index = object, …}".
    QString description() const override
    {
        QString text = HVObject::description();
        if (!_mapTable)
            return text + QStringLiteral("(null)");
        QStringList entries;
        for (auto it = _mapTable->cbegin(); it != _mapTable->cend(); ++it)
            entries.append(QStringLiteral("%1 = %2").arg(it.key() - 1).arg(hvdebug::describe(it.value())));
        return text + QStringLiteral("{count = %1}{%2}").arg(_mapTable->size()).arg(entries.join(QStringLiteral(", ")));
    }

protected:
    using Table = QHash<std::size_t, T>;

    // Makes the table.
    void setup() { _mapTable.emplace(); }

private:
    static std::size_t keyForIndex(std::size_t index) { return index + 1; }

    // Queues a change of the table. The queued change keeps the table alive until it has run.
    void changeAsynchronously(std::function<void(Table &)> change)
    {
        std::shared_ptr<platform::Object> self = weak_from_this().lock();
        asynchronouslyDispatchBlock([this, self, change = std::move(change)] {
            if (_mapTable)
                change(*_mapTable);
        });
    }

    void checkQueue() const
    {
        if (_dispatchQueue && !_dispatchQueue->isCurrentQueue())
            hvdebug::fail(HV_CHECK_SITE(false),
                          "#ensure failed for self.dispatchQueue == ((void *)0) || [self.dispatchQueue isCurrentQueue]");
    }

    std::optional<Table> _mapTable;
    TBDispatchQueuePtr _dispatchQueue;
};
