#pragma once

#include "HVCollectionValues.h"
#include "HVRange.h"

#include "HVDebug.h"
#include "HVObject.h"

#include "TBDispatchQueue.h"

#include "Platform/Foundation/Exception.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Objects under arbitrary non-negative indexes.
//
// The array belongs to the dispatch queue of its owner: every change is expected on that queue.
// An array made in a once context instead (a static table, filled once and then made immutable)
// may be changed from any thread. Changes made off the queue, to an immutable array or from
// inside the array's own enumeration are reported and carried out all the same.
//
// Objects are kept in a hash table under index + 1, so lookups by index stay constant in time
// however sparse the indexes are. Walks in index order go over a sorted list of the stored
// indexes, built on first use and dropped by every change; the list a walk started with stays
// valid while the block changes the array, so such a walk goes on over the indexes it began
// with (an index removed meanwhile reads as nil).
//
// Reads do not check the queue. Besides the immutable flag, which has a lock of its own, the
// array is not thread-safe: an immutable array may be read from any thread.
template<typename T = QVariant>
class HVSparseArray : public HVObject
{
public:
    using Object = T;
    using EnumerationBlock = std::function<void(const T &object, std::size_t index, bool *stop)>;
    using AllObjectsBlock = std::function<void(const T &object)>;

    // Marks the once-token value handed to the once-context constructor.
    struct InOnceContext
    {
        qint64 onceToken;
    };

    // An array without a store: it holds nothing and stores nothing (every store is reported).
    HVSparseArray() = default;
    // An array owned by the queue: changes are expected only there.
    explicit HVSparseArray(TBDispatchQueuePtr dispatchQueue)
        : _dispatchQueue(std::move(dispatchQueue))
        , _store(std::in_place)
    {
        _store->reserve(InitialCapacity);
    }
    // An array made inside a once block, whose token value is then not 0: it may be changed
    // from any thread.
    explicit HVSparseArray(InOnceContext context)
        : _onceToken(context.onceToken)
        , _store(std::in_place)
    {
        _store->reserve(InitialCapacity);
    }

    static std::shared_ptr<HVSparseArray> initOnDispatchQueue(TBDispatchQueuePtr dispatchQueue)
    {
        return std::make_shared<HVSparseArray>(std::move(dispatchQueue));
    }
    static std::shared_ptr<HVSparseArray> initInOnceContext(qint64 onceToken)
    {
        return std::make_shared<HVSparseArray>(InOnceContext{onceToken});
    }

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }

    // ---- Reading ----

    std::size_t count() const { return _store ? std::size_t(_store->size()) : 0; }

    // The object at the index, or nil.
    T objectAtIndex(std::size_t index) const
    {
        if (!_store)
            return T{};
        const auto found = _store->constFind(keyForIndex(index));
        return found == _store->cend() ? T{} : found.value();
    }
    T objectAtIndexedSubscript(std::size_t index) const { return objectAtIndex(index); }

    // ---- Changing ----

    // Stores the object at the index, replacing what was there. NSNotFound stores nothing.
    void setObject(const T &object, std::size_t index)
    {
        checkChange();
        if (index == NSNotFound) {
            // The report prints both sides as 32-bit numbers, as the log readers expect.
            if (platform::debugEnabled())
                hvdebug::fail(HV_CHECK_SITE(false), "index != NSNotFound (-1 != -1)");
            return;
        }
        if (_store)
            _store->insert(keyForIndex(index), object);
        flushIndexes();
        const T insertedobject = objectAtIndex(index);
        if (!sameObject(insertedobject, object))
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for insertedobject == object");
    }
    void setObjectAtIndexedSubscript(const T &object, std::size_t index) { setObject(object, index); }

    // Removes the index (an empty index changes nothing).
    void removeObjectAtIndex(std::size_t index)
    {
        checkChange();
        flushIndexes();
        if (_store)
            _store->remove(keyForIndex(index));
    }

    // Removes the indexes of the set in ascending order.
    void removeObjectsAtIndexes(const HVIndexSet &indexes)
    {
        checkChange();
        for (const std::size_t index : indexes)
            removeObjectAtIndex(index);
    }

    virtual void removeAllObjects()
    {
        checkChange();
        flushIndexes();
        if (_store)
            _store->clear();
    }
    void flush() { removeAllObjects(); }

    void dispose() override
    {
        flush();
        HVObject::dispose();
    }

    // ---- Walks ----

    // Calls the block with (object, index, stop) for every stored index in ascending order.
    void enumerateObjectsUsingBlock(const EnumerationBlock &block) const
    {
        if (!block)
            return;
        enumerationMutationLock([&] {
            const IndexList indexes = sortedIndexes();
            if (!indexes)
                return;
            bool stop = false;
            for (const std::size_t index : *indexes) {
                block(objectAtIndex(index), index, &stop);
                if (stop)
                    break;
            }
        });
    }

    // Calls the block for every stored object in the table's own order, without sorting.
    void enumerateAllObjectsUsingBlock(const AllObjectsBlock &block) const
    {
        if (!block || !_store)
            return;
        enumerationMutationLock([&] {
            // A copy of the table shares its entries until the block changes the array.
            const Store snapshot = *_store;
            for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
                block(it.value());
        });
    }

    // The objects in ascending index order.
    QList<T> allValues() const
    {
        QList<T> values;
        values.reserve(qsizetype(count()));
        enumerateObjectsUsingBlock([&](const T &object, std::size_t, bool *) { values.append(object); });
        return values;
    }

    // From the smallest to the largest stored index; the empty range at 0 when empty.
    NSRange indexRange() const
    {
        const IndexList indexes = sortedIndexes();
        if (!indexes || indexes->empty())
            return HVZeroRange;
        return HVMakeRangeWithAbsolute(indexes->front(), indexes->back());
    }

    // ---- Immutability ----

    // Turning the array immutable first builds the index list, which then stays valid.
    void setImmutable(bool immutable)
    {
        const std::lock_guard<std::recursive_mutex> lock(_immutableLock);
        if (immutable && !_immutable)
            updateIndexes();
        _immutable = immutable;
    }
    bool isImmutable() const
    {
        const std::lock_guard<std::recursive_mutex> lock(_immutableLock);
        return _immutable;
    }

    // ---- Index list ----

    // Builds the sorted list of the stored indexes unless it is current.
    void updateIndexes() const
    {
        if (_indexes)
            return;
        if (isImmutable())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(self.isImmutable)");
        assertDispatchQueue();
        auto indexes = std::make_shared<std::vector<std::size_t>>();
        if (_store) {
            indexes->reserve(std::size_t(_store->size()));
            const bool reporting = platform::debugEnabled();
            for (auto it = _store->cbegin(); it != _store->cend(); ++it) {
                const std::size_t keyIndex = it.key();
                if (keyIndex == 0) {
                    if (reporting)
                        hvdebug::compareIntegers(keyIndex, 0, std::greater<long long>(), "keyIndex", ">", "0",
                                                 HV_CHECK_SITE(false));
                    continue;
                }
                if (keyIndex == NSNotFound && reporting)
                    hvdebug::compareIntegers(keyIndex, NSNotFound, std::not_equal_to<long long>(), "keyIndex", "!=",
                                             "NSNotFound", HV_CHECK_SITE(false));
                indexes->push_back(keyIndex - 1);
            }
            std::sort(indexes->begin(), indexes->end());
        }
        _indexes = std::move(indexes);
    }
    void flushIndexes() const { _indexes.reset(); }

    // With a queue, the caller must be on it; without one, the array must come from a once
    // context. Answers whether the check held.
    bool assertDispatchQueue() const
    {
        if (_dispatchQueue) {
            if (_dispatchQueue->isCurrentDispatchQueue())
                return true;
            return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentDispatchQueue");
        }
        if (_onceToken != 0)
            return true;
        return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _onceToken != 0");
    }

    // Runs the block counted as a running enumeration: changes meanwhile are reported.
    void enumerationMutationLock(const std::function<void()> &block) const
    {
        struct Counted
        {
            const HVSparseArray &array;
            explicit Counted(const HVSparseArray &a) : array(a) { ++array._enumerationMutationLockStack; }
            ~Counted()
            {
                const std::uint64_t depth = array._enumerationMutationLockStack.load();
                if (depth == 0)
                    hvdebug::compareIntegers(depth, 0, std::greater<long long>(), "_enumerationMutationLockStack",
                                             ">", "0", HV_CHECK_SITE(false));
                --array._enumerationMutationLockStack;
            }
        } counted(*this);
        if (block)
            block();
    }

    // "<Class 0x…> count: n \n", the index list, then "index: <Class 0x…>\n" per object in
    // index order; "<Class 0x…> disposed \n" once disposed.
    QString description() const override
    {
        const QString head = QStringLiteral("<%1 0x%2>").arg(className()).arg(reinterpret_cast<quintptr>(this), 0, 16);
        if (isDisposed())
            return head + QStringLiteral(" disposed \n");
        QString text = head + QStringLiteral(" count: %1 \n").arg(count());
        text += describeIndexes(_indexes) + QLatin1Char('\n');
        if (!_store)
            return text;
        std::vector<std::size_t> keys;
        keys.reserve(std::size_t(_store->size()));
        for (auto it = _store->cbegin(); it != _store->cend(); ++it)
            keys.push_back(it.key());
        std::sort(keys.begin(), keys.end());
        for (const std::size_t key : keys) {
            const T &object = *_store->constFind(key);
            text += QStringLiteral("%1: %2\n").arg(QString::number(key - 1), hvdebug::describeKept(object));
        }
        return text;
    }

protected:
    using Store = QHash<std::size_t, T>;
    using IndexList = std::shared_ptr<const std::vector<std::size_t>>;

    // The checks every change runs first; each is reported and the change goes on.
    void checkChange() const
    {
        hvdebug::compareIntegers(_enumerationMutationLockStack.load(), 0, std::equal_to<long long>(),
                                 "_enumerationMutationLockStack", "==", "0", HV_CHECK_SITE(false));
        if (isImmutable())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(self.isImmutable)");
        assertDispatchQueue();
    }

    // The current index list, built when needed; the list never changes once made.
    IndexList sortedIndexes() const
    {
        updateIndexes();
        return _indexes;
    }

    // The stored object itself, for subclasses that change it in place; null when empty.
    T *storedObject(std::size_t index)
    {
        if (!_store)
            return nullptr;
        const auto found = _store->find(keyForIndex(index));
        return found == _store->end() ? nullptr : &found.value();
    }

private:
    static constexpr qsizetype InitialCapacity = 100;

    // Index 0 never becomes the empty key.
    static std::size_t keyForIndex(std::size_t index) { return index + 1; }

    static bool sameObject(const T &a, const T &b)
    {
        if constexpr (requires { HVIsIdentical(a, b); })
            return HVIsIdentical(a, b);
        else
            return true;
    }

    // "(0 3 5-7)", or "(null)" while the list is stale.
    static QString describeIndexes(const IndexList &indexes)
    {
        if (!indexes)
            return QStringLiteral("(null)");
        QStringList runs;
        for (std::size_t i = 0; i < indexes->size();) {
            std::size_t j = i;
            while (j + 1 < indexes->size() && (*indexes)[j + 1] == (*indexes)[j] + 1)
                ++j;
            runs.append(i == j ? QString::number((*indexes)[i])
                               : QStringLiteral("%1-%2").arg((*indexes)[i]).arg((*indexes)[j]));
            i = j + 1;
        }
        return QStringLiteral("(%1)").arg(runs.join(QLatin1Char(' ')));
    }

    mutable std::atomic<std::uint64_t> _enumerationMutationLockStack{0};
    TBDispatchQueuePtr _dispatchQueue;
    qint64 _onceToken = 0;
    std::optional<Store> _store;
    mutable IndexList _indexes;
    mutable std::recursive_mutex _immutableLock;
    bool _immutable = false;
};
