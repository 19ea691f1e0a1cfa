#pragma once

#include "HVBinaryHeap.h"
#include "HVKeyHashing.h"
#include "HVNilValue.h"

#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Object.h"
#include "Platform/Store/ValueComparison.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

// A minimum-first priority queue of objects. Each queued object carries a separate priority
// value; the object whose value compares smallest comes out first. Objects of equal value
// leave in no defined order.
//
// The order lives in a binary heap whose items are the entries of the object → value table,
// so a comparison reads the values directly and an entry knows its place in the heap. A value
// changed by updateObject() moves its object to its new place at once: the heap never holds an
// object out of order, and popMinimum() always answers an object of the smallest value.
//
// Values compare as the platform compares numbers, texts and dates (QVariant values), or by
// their own order (numbers and other ordered types). Not thread-safe: the owner confines the
// queue to one thread or serial queue.
template<typename T = QVariant, typename V = QVariant>
class HVPriorityQueue : public platform::Object
{
public:
    HVPriorityQueue() = default;
    ~HVPriorityQueue() override { dispose(); }
    HVPriorityQueue(const HVPriorityQueue &) = delete;
    HVPriorityQueue &operator=(const HVPriorityQueue &) = delete;

    // Queues the object with its value. An object that is already queued takes the new value
    // and moves to its place, as with updateObject().
    void addObject(const T &object, const V &value)
    {
        checkNotDisposed();
        if (HVIsNilValue(object)) {
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for object != nil");
            return;
        }
        if (HVIsNilValue(value)) {
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for value != nil");
            return;
        }
        if (!checkComparable(value))
            return;
        const auto [entry, inserted] = _objectToValue.try_emplace(object, Node{value, _binaryHeap.size()});
        if (!inserted) {
            reposition(&*entry, value);
            return;
        }
        _binaryHeap.push_back(&*entry);
        siftUp(_binaryHeap.size() - 1);
    }

    // Gives a queued object a new value and moves it to its place in the order.
    void updateObject(const T &object, const V &value)
    {
        checkNotDisposed();
        if (HVIsNilValue(object)) {
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for object != nil");
            return;
        }
        if (!checkComparable(value))
            return;
        const auto entry = _objectToValue.find(object);
        if (entry == _objectToValue.end()) {
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [self containsObject:object]");
            return;
        }
        reposition(&*entry, value);
    }

    // The object of the smallest value, or nil when the queue is empty.
    T minimumObject() const { return _binaryHeap.empty() ? T{} : _binaryHeap.front()->first; }

    // The smallest value, or nothing when the queue is empty.
    std::optional<V> minimumValue() const
    {
        checkNotDisposed();
        if (_binaryHeap.empty())
            return std::nullopt;
        return _binaryHeap.front()->second.value;
    }

    // Removes and answers the object of the smallest value; nil when the queue is empty.
    T popMinimum()
    {
        checkNotDisposed();
        if (_binaryHeap.empty())
            return T{};
        Entry *top = _binaryHeap.front();
        T object = top->first;
        removeAt(0);
        _objectToValue.erase(object);
        return object;
    }

    bool containsObject(const T &object) const
    {
        checkNotDisposed();
        return _objectToValue.find(object) != _objectToValue.end();
    }

    std::optional<V> valueForObject(const T &object) const
    {
        const auto entry = _objectToValue.find(object);
        if (entry == _objectToValue.end())
            return std::nullopt;
        return entry->second.value;
    }

    std::size_t count() const
    {
        checkNotDisposed();
        return _binaryHeap.size();
    }

    // Every queued value, in no priority order.
    QList<V> allValues() const
    {
        QList<V> values;
        values.reserve(qsizetype(_objectToValue.size()));
        for (const auto &entry : _objectToValue)
            values.append(entry.second.value);
        return values;
    }

    void removeAllObjects()
    {
        _binaryHeap.clear();
        _objectToValue.clear();
    }

    // The order of two queued objects by their values: −1, 0 or 1 (an object without a value
    // compares as equal).
    long compareObject(const T &object, const T &with) const
    {
        const auto a = _objectToValue.find(object);
        const auto b = _objectToValue.find(with);
        if (a == _objectToValue.end() || b == _objectToValue.end())
            return 0;
        return compareValues(a->second.value, b->second.value);
    }

    void dispose()
    {
        removeAllObjects();
        _disposed = true;
    }
    bool isDisposed() const { return _disposed; }

    QString description() const override
    {
        QStringList lines;
        lines << platform::Object::description();
        lines << QStringLiteral("minimumObject: %1").arg(describe(minimumObject()));
        const std::optional<V> minimum = _binaryHeap.empty() ? std::nullopt
                                                             : std::optional<V>(_binaryHeap.front()->second.value);
        lines << QStringLiteral("minimumValue: %1").arg(minimum ? describe(*minimum) : QStringLiteral("(null)"));
        lines << QStringLiteral("binaryHeap: %1").arg(describeHeap());
        return lines.join(QLatin1Char('\n'));
    }

    // Debugging check: logs the queue and reports when the smallest of all values is not the
    // one at the top.
    void dbg_validate() const
    {
        TBLogn(QStringLiteral("--\n%1").arg(description()));
        QList<V> sorted = allValues();
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const V &a, const V &b) { return compareValues(a, b) < 0; });
        if (sorted.isEmpty())
            return;
        const std::optional<V> minimum = minimumValue();
        if (!minimum || compareValues(sorted.first(), *minimum) != 0)
            hvdebug::fail(HV_CHECK_SITE(false),
                          QStringLiteral("sorted.firstObject == self.minimumValue (%1 == %2)")
                              .arg(describe(sorted.first()), minimum ? describe(*minimum) : QStringLiteral("(null)")));
    }

private:
    struct Node
    {
        V value;
        // Where the entry sits in the heap.
        std::size_t heapIndex;
    };
    using Table = std::unordered_map<T, Node, HVKeyHash<T>, HVKeyEqual<T>>;
    using Entry = typename Table::value_type;

    // The comparison of two values: negative, 0 or positive. Results beyond −1 … 1 are
    // reported and kept.
    static long compareValues(const V &a, const V &b)
    {
        long result = 0;
        if constexpr (std::is_same_v<V, QVariant>) {
            // Values of one numeric kind, the common case, compare without conversions.
            const int type = a.typeId();
            if (type == b.typeId() && type == QMetaType::Double)
                result = orderOf(held<double>(a), held<double>(b));
            else if (type == b.typeId() && type == QMetaType::LongLong)
                result = orderOf(held<qlonglong>(a), held<qlonglong>(b));
            else if (type == b.typeId() && type == QMetaType::ULongLong)
                result = orderOf(held<qulonglong>(a), held<qulonglong>(b));
            else if (type == b.typeId() && type == QMetaType::Int)
                result = orderOf(held<int>(a), held<int>(b));
            else
                result = platform::ValueComparison::order(a, b).value_or(0);
        } else if constexpr (requires { { a.compare(b) } -> std::convertible_to<long>; }) {
            result = static_cast<long>(a.compare(b));
        } else {
            result = orderOf(a, b);
        }
        if (result > 1)
            hvdebug::compareIntegers(result, 1, std::less_equal<long long>(), "result", "<=", "kCFCompareGreaterThan",
                                     HV_CHECK_SITE(false));
        else if (result < -1)
            hvdebug::compareIntegers(result, -1, std::greater_equal<long long>(), "result", ">=",
                                     "kCFCompareLessThan", HV_CHECK_SITE(false));
        return result;
    }

    // The value a QVariant holds, read without a conversion.
    template<typename U>
    static const U &held(const QVariant &value)
    {
        return *static_cast<const U *>(value.constData());
    }

    template<typename U>
    static long orderOf(const U &a, const U &b)
    {
        return a < b ? -1 : (b < a ? 1 : 0);
    }

    // Whether the value has an order to compare by (reported when not).
    static bool checkComparable(const V &value)
    {
        bool comparable = true;
        if constexpr (std::is_same_v<V, QVariant>)
            comparable = platform::ValueComparison::order(value, value).has_value();
        if (comparable)
            return true;
        return hvdebug::fail(HV_CHECK_SITE(false),
                             "#ensure failed for [value respondsToSelector:@selector(compare:)]");
    }

    void checkNotDisposed() const
    {
        if (_disposed)
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(_disposed)");
    }

    bool less(const Entry *a, const Entry *b) const { return compareValues(a->second.value, b->second.value) < 0; }

    void place(std::size_t index, Entry *entry)
    {
        _binaryHeap[index] = entry;
        entry->second.heapIndex = index;
    }

    void siftUp(std::size_t index)
    {
        HVBinaryHeap::siftUp(_binaryHeap, index, [this](const Entry *a, const Entry *b) { return less(a, b); },
                             [this](std::size_t at, Entry *entry) { place(at, entry); });
    }

    void siftDown(std::size_t index)
    {
        HVBinaryHeap::siftDown(_binaryHeap, index, [this](const Entry *a, const Entry *b) { return less(a, b); },
                               [this](std::size_t at, Entry *entry) { place(at, entry); });
    }

    // Takes the item at the index out of the heap (its table entry stays).
    void removeAt(std::size_t index)
    {
        Entry *last = _binaryHeap.back();
        _binaryHeap.pop_back();
        if (index == _binaryHeap.size())
            return;
        place(index, last);
        siftDown(index);
        siftUp(last->second.heapIndex);
    }

    // Stores the new value and moves the entry up or down to where the value belongs.
    void reposition(Entry *entry, const V &value)
    {
        entry->second.value = value;
        const std::size_t index = entry->second.heapIndex;
        siftUp(index);
        siftDown(entry->second.heapIndex);
    }

    template<typename U>
    static QString describe(const U &value)
    {
        if constexpr (requires { hvdebug::describe(value); })
            return hvdebug::describe(value);
        else
            return QStringLiteral("?");
    }

    // "{count = n, items = (…)}" with the items in heap order.
    QString describeHeap() const
    {
        QStringList items;
        for (const Entry *entry : _binaryHeap)
            items << QStringLiteral("%1 = %2").arg(describe(entry->first), describe(entry->second.value));
        return QStringLiteral("{count = %1, items = (%2)}").arg(_binaryHeap.size()).arg(items.join(QStringLiteral(", ")));
    }

    bool _disposed = false;
    std::vector<Entry *> _binaryHeap;
    Table _objectToValue;
};
