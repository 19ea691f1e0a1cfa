#pragma once

#include "HVBinaryHeap.h"
#include "HVNilValue.h"
#include "HVRange.h"
#include "HVSparseArray.h"

#include "HVDebug.h"
#include "HVObject.h"
#include "HVTraceLog.h"

#include "TBDispatchQueue.h"

#include "Platform/Store/ValueComparison.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// A minimum-first queue of unsigned indexes, each ordered by one value. The index whose value
// compares smallest is at the top. It keeps the open list of a shortest-path search: the index
// names a search target, the value its best partial path so far.
//
// Values live in a sparse store bound to the owner's dispatch queue (changes made elsewhere are
// reported by the store). Each heap entry keeps the value it was placed by, and the heap orders
// by those: raising an index's value then costs constant time (the index is only marked, and
// placed again by its current value once it reaches the top) without disturbing the order of
// the other entries. Lowering a value places the index at once, because a lowered index left
// where it was could stay buried under larger values and come out after them.
//
// A queue made for dense indexes (small numbers handed out from 0 up, such as the slots a
// search gives the places it meets) keeps values, heap positions and marks in arrays indexed
// by the index instead of hash tables: a shortest-path search asks for them several times per
// step. Its memory grows with the largest index, so sparse indexes belong in the other form.
// A dense queue leaves checking the dispatch queue to its owner.
//
// Values are compared by their own order: QVariant numbers, texts and dates as the platform
// compares them, a type with a compare() member or a shared pointer to one by that member,
// and any other type by operator<. No lock: every change belongs on the dispatch queue.
template<typename V = QVariant>
class HVIndexPriorityQueue : public HVObject
{
    // An index with the value it was placed by.
    struct HeapEntry
    {
        std::size_t index;
        V value;
    };

public:
    using Value = V;

    // Marks the constructor of a queue for dense indexes.
    struct DenseIndexes
    {
    };

    // A queue without storage: it holds nothing; only a queue made on a dispatch queue is usable.
    HVIndexPriorityQueue() = default;
    explicit HVIndexPriorityQueue(TBDispatchQueuePtr dispatchQueue)
        : _dispatchQueue(dispatchQueue)
        , _indexToValue(HVSparseArray<V>::initOnDispatchQueue(std::move(dispatchQueue)))
    {
    }
    HVIndexPriorityQueue(TBDispatchQueuePtr dispatchQueue, DenseIndexes)
        : _dispatchQueue(std::move(dispatchQueue))
        , _dense(true)
    {
    }
    // The store goes with the queue; emptying it here would report a change off the queue
    // whenever the last owner lets go on another thread.
    ~HVIndexPriorityQueue() override = default;
    HVIndexPriorityQueue(const HVIndexPriorityQueue &) = delete;
    HVIndexPriorityQueue &operator=(const HVIndexPriorityQueue &) = delete;

    static std::shared_ptr<HVIndexPriorityQueue> initOnDispatchQueue(TBDispatchQueuePtr dispatchQueue)
    {
        return std::make_shared<HVIndexPriorityQueue>(std::move(dispatchQueue));
    }

    // A queue for dense indexes (see above).
    static std::shared_ptr<HVIndexPriorityQueue> initWithDenseIndexesOnDispatchQueue(TBDispatchQueuePtr dispatchQueue)
    {
        return std::make_shared<HVIndexPriorityQueue>(std::move(dispatchQueue), DenseIndexes{});
    }

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    bool hasDenseIndexes() const { return _dense; }

    // ---- Changing ----

    // Stores the value for the index and places the index in the heap. An index already in the
    // heap is moved to the place of its new value rather than entered twice.
    void addIndex(std::size_t index, const V &value)
    {
        checkNotDisposed();
        if (HVIsNilValue(value)) {
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for value != nil");
            return;
        }
        if (!checkComparable(value) || !hasStore())
            return;
        storeValue(index, value);
        clearMark(index);
        const std::size_t position = heapPosition(index);
        if (position != NSNotFound) {
            _binaryHeap[position].value = value;
            siftUp(position);
            siftDown(heapPosition(index));
            return;
        }
        _binaryHeap.push_back(HeapEntry{index, value});
        setHeapPosition(index, _binaryHeap.size() - 1);
        siftUp(_binaryHeap.size() - 1);
    }

    // Stores a new value for an index in the heap. A raised value only marks the index (it is
    // placed again when it reaches the top); a lowered one moves up at once.
    void updateIndex(std::size_t index, const V &value)
    {
        checkNotDisposed();
        if (!checkComparable(value))
            return;
        if (HVIsDebuggerAttached() && !containsIndex(index))
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [self containsIndex:index]");
        if (!hasStore())
            return;
        storeValue(index, value);
        const std::size_t position = heapPosition(index);
        if (position == NSNotFound)
            return;
        HeapEntry &entry = _binaryHeap[position];
        if (compareValues(value, entry.value) < 0) {
            entry.value = value;
            clearMark(index);
            siftUp(position);
        } else {
            setMark(index);
        }
    }

    // Offers a value for the index: an index without value is added; one with a value keeps
    // the smaller of the two (a search offering a shorter path to a target already open gets
    // the shorter path).
    void mergeIndex(std::size_t index, const V &value)
    {
        if (_dense) {
            // The stored value is compared where it lies: no copy of it per offer.
            checkNotDisposed();
            if (index >= _denseValues.size() || HVIsNilValue(_denseValues[index])) {
                addIndex(index, value);
                return;
            }
            if (!HVIsNilValue(value) && checkComparable(value) && compareValues(value, _denseValues[index]) < 0)
                updateIndex(index, value);
            return;
        }
        if (!containsIndex(index)) {
            addIndex(index, value);
            return;
        }
        if (HVIsNilValue(value) || !checkComparable(value))
            return;
        if (compareValues(value, valueForIndex(index)) < 0)
            updateIndex(index, value);
    }

    // Updates an index that has a value, adds one that has none.
    void setObjectAtIndexedSubscript(const V &value, std::size_t index)
    {
        if (containsIndex(index))
            updateIndex(index, value);
        else
            addIndex(index, value);
    }

    // Empties the heap, the value store and the marks.
    void removeAllObjects()
    {
        _binaryHeap.clear();
        _heapPosition.clear();
        _invalidated.clear();
        _denseValues.clear();
        _densePositions.clear();
        _denseMarks.clear();
        if (_indexToValue)
            _indexToValue->removeAllObjects();
    }

    void dispose() override
    {
        removeAllObjects();
        HVObject::dispose();
    }

    // ---- Reading ----

    V valueForIndex(std::size_t index) const
    {
        if (_dense)
            return index < _denseValues.size() ? _denseValues[index] : V{};
        return _indexToValue ? _indexToValue->objectAtIndex(index) : V{};
    }
    V objectAtIndexedSubscript(std::size_t index) const { return valueForIndex(index); }

    bool containsIndex(std::size_t index) const
    {
        checkNotDisposed();
        return !HVIsNilValue(valueForIndex(index));
    }

    // The number of indexes in the heap.
    std::size_t count() const
    {
        checkNotDisposed();
        return _binaryHeap.size();
    }

    // The index at the top of the heap as it stands (a marked index is not placed again here);
    // NSNotFound when the queue is empty.
    std::size_t minimumIndex() const { return _binaryHeap.empty() ? NSNotFound : _binaryHeap.front().index; }

    // The smallest value, placing marked indexes again until the top is current; nil when empty.
    V minimumValue()
    {
        checkNotDisposed();
        repairTop();
        return valueForIndex(minimumIndex());
    }

    // Removes the index of the smallest value with its value and answers it; NSNotFound when
    // the queue is empty.
    std::size_t popMinimum()
    {
        checkNotDisposed();
        repairTop();
        if (_binaryHeap.empty())
            return NSNotFound;
        const std::size_t index = _binaryHeap.front().index;
        removeTop();
        removeValue(index);
        return index;
    }

    // The stored values in ascending index order.
    QList<V> allValues() const
    {
        if (_dense) {
            QList<V> values;
            for (const V &value : _denseValues)
                if (!HVIsNilValue(value))
                    values.append(value);
            return values;
        }
        return _indexToValue ? _indexToValue->allValues() : QList<V>{};
    }

    // The order of two indexes by their current values: −1, 0 or 1. An index without a value
    // compares as equal to anything.
    long compareIndex(std::size_t index, std::size_t with) const
    {
        if (!hasStore())
            return 0;
        const V a = valueForIndex(index);
        const V b = valueForIndex(with);
        if (HVIsNilValue(a) || HVIsNilValue(b))
            return 0;
        return compareValues(a, b);
    }

    QString description() const override
    {
        QStringList lines;
        lines << HVObject::description();
        lines << QStringLiteral("minimumObject: %1").arg(static_cast<long>(minimumIndex()));
        lines << QStringLiteral("minimumValue: %1").arg(describe(valueForIndex(minimumIndex())));
        QStringList heap;
        for (const HeapEntry &entry : _binaryHeap)
            heap << QString::number(entry.index);
        lines << QStringLiteral("binaryHeap: {count = %1, items = (%2)}")
                     .arg(_binaryHeap.size())
                     .arg(heap.join(QStringLiteral(", ")));
        return lines.join(QLatin1Char('\n'));
    }

    // Debugging check: logs the queue and reports when the smallest stored value is not the one
    // the queue answers as its minimum.
    void dbg_validate()
    {
        TBLogn(QStringLiteral("--\n%1").arg(description()));
        QList<V> sorted = allValues();
        std::stable_sort(sorted.begin(), sorted.end(), [](const V &a, const V &b) { return compareValues(a, b) < 0; });
        const V minimum = minimumValue();
        const V first = sorted.isEmpty() ? V{} : sorted.first();
        const bool same = HVIsNilValue(first) ? HVIsNilValue(minimum)
                                               : !HVIsNilValue(minimum) && compareValues(first, minimum) == 0;
        if (!same)
            hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("sorted.firstObject == self.minimumValue (%1 == %2)")
                                                    .arg(describe(first), describe(minimum)));
    }

private:
    // The order of two values: negative, 0 or positive; results beyond −1 … 1 are reported
    // and kept.
    static long compareValues(const V &a, const V &b)
    {
        long result = 0;
        if constexpr (std::is_same_v<V, QVariant>) {
            if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
                const double x = *static_cast<const double *>(a.constData());
                const double y = *static_cast<const double *>(b.constData());
                result = x < y ? -1 : (y < x ? 1 : 0);
            } else {
                result = platform::ValueComparison::order(a, b).value_or(0);
            }
        } else if constexpr (requires { { a.compare(b) } -> std::convertible_to<long>; }) {
            result = static_cast<long>(a.compare(b));
        } else if constexpr (requires { { a->compare(*b) } -> std::convertible_to<long>; }) {
            result = static_cast<long>(a->compare(*b));
        } else {
            result = a < b ? -1 : (b < a ? 1 : 0);
        }
        if (result < -1)
            hvdebug::compareIntegers(result, -1, std::greater_equal<long long>(), "result", ">=", "kCFCompareLessThan",
                                     HV_CHECK_SITE(false));
        else if (result > 1)
            hvdebug::compareIntegers(result, 1, std::less_equal<long long>(), "result", "<=", "kCFCompareGreaterThan",
                                     HV_CHECK_SITE(false));
        return result;
    }

    // Whether the value has an order (reported when not).
    static bool checkComparable(const V &value)
    {
        (void)value;
        if constexpr (std::is_same_v<V, QVariant>) {
            if (!value.isValid() || !platform::ValueComparison::order(value, value).has_value())
                return hvdebug::fail(HV_CHECK_SITE(false),
                                     "#ensure failed for [value respondsToSelector:@selector(compare:)]");
        }
        return true;
    }

    void checkNotDisposed() const
    {
        if (isDisposed())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(_disposed)");
    }

    // Places marked indexes at the top again by their current values until the top is current.
    void repairTop()
    {
        while (!_binaryHeap.empty()) {
            HeapEntry &top = _binaryHeap.front();
            if (!clearMark(top.index))
                return;
            top.value = valueForIndex(top.index);
            siftDown(0);
        }
    }

    static bool less(const HeapEntry &a, const HeapEntry &b) { return compareValues(a.value, b.value) < 0; }

    void place(std::size_t position, HeapEntry &&entry)
    {
        setHeapPosition(entry.index, position);
        _binaryHeap[position] = std::move(entry);
    }

    void siftUp(std::size_t position)
    {
        HVBinaryHeap::siftUp(_binaryHeap, position, &less,
                             [this](std::size_t at, HeapEntry &&entry) { place(at, std::move(entry)); });
    }

    void siftDown(std::size_t position)
    {
        HVBinaryHeap::siftDown(_binaryHeap, position, &less,
                               [this](std::size_t at, HeapEntry &&entry) { place(at, std::move(entry)); });
    }

    void removeTop()
    {
        const std::size_t top = _binaryHeap.front().index;
        setHeapPosition(top, NSNotFound);
        clearMark(top);
        HeapEntry last = std::move(_binaryHeap.back());
        _binaryHeap.pop_back();
        if (_binaryHeap.empty())
            return;
        place(0, std::move(last));
        siftDown(0);
    }

    // ---- Storage of either form ----

    bool hasStore() const { return _dense || _indexToValue; }

    void storeValue(std::size_t index, const V &value)
    {
        if (!_dense) {
            _indexToValue->setObject(value, index);
            return;
        }
        if (index >= _denseValues.size())
            _denseValues.resize(std::max(index + 1, 2 * _denseValues.size()));
        _denseValues[index] = value;
    }

    void removeValue(std::size_t index)
    {
        if (_dense) {
            if (index < _denseValues.size())
                _denseValues[index] = V{};
        } else if (_indexToValue) {
            _indexToValue->removeObjectAtIndex(index);
        }
    }

    // Where the index sits in the heap; NSNotFound when it is not in it.
    std::size_t heapPosition(std::size_t index) const
    {
        if (_dense)
            return index < _densePositions.size() ? _densePositions[index] : NSNotFound;
        const auto placed = _heapPosition.find(index);
        return placed == _heapPosition.end() ? NSNotFound : placed->second;
    }

    // NSNotFound takes the index out of the table.
    void setHeapPosition(std::size_t index, std::size_t position)
    {
        if (_dense) {
            if (index >= _densePositions.size()) {
                if (position == NSNotFound)
                    return;
                _densePositions.resize(std::max(index + 1, 2 * _densePositions.size()), NSNotFound);
            }
            _densePositions[index] = position;
        } else if (position == NSNotFound) {
            _heapPosition.erase(index);
        } else {
            _heapPosition[index] = position;
        }
    }

    void setMark(std::size_t index)
    {
        if (!_dense) {
            _invalidated.insert(index);
            return;
        }
        if (index >= _denseMarks.size())
            _denseMarks.resize(std::max(index + 1, 2 * _denseMarks.size()), false);
        _denseMarks[index] = true;
    }

    // Whether the index was marked.
    bool clearMark(std::size_t index)
    {
        if (!_dense)
            return _invalidated.erase(index) != 0;
        if (index >= _denseMarks.size() || !_denseMarks[index])
            return false;
        _denseMarks[index] = false;
        return true;
    }

    static QString describe(const V &value)
    {
        if (HVIsNilValue(value))
            return QStringLiteral("(null)");
        if constexpr (requires { hvdebug::describe(value); })
            return hvdebug::describe(value);
        else
            return QStringLiteral("?");
    }

    TBDispatchQueuePtr _dispatchQueue;
    std::vector<HeapEntry> _binaryHeap;
    // Where each index sits in the heap, so that a lowered value moves up at once.
    std::unordered_map<std::size_t, std::size_t> _heapPosition;
    std::shared_ptr<HVSparseArray<V>> _indexToValue;
    std::unordered_set<std::size_t> _invalidated;
    // The dense form's tables, indexed by the index.
    bool _dense = false;
    std::vector<V> _denseValues;
    std::vector<std::size_t> _densePositions;
    std::vector<bool> _denseMarks;
};
