/*
 * Keeps doubles in a vector whose size is the capacity, while the count says how many leading
 * slots are in use. Factories, copying and appending size the store through resizeStoreToCount()
 * before they write values. Reads go through elementAtIndex(), which reports a bad index yet still
 * answers a number. Writes end in flush(), so that sum() adds the elements up again.
 */
#include "HVFloatArray.h"

#include "HVCollectionValues.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <algorithm>

static const auto floatArrayClass = platform::ClassRegistration<HVFloatArray>(QStringLiteral("HVFloatArray"));

namespace {

// "a < b (va < vb)" and "a > b (va > vb)", the comparison reports of the checks.
void reportFloatArrayComparison(const char *a, const char *op, const char *b, long long va, long long vb)
{
    HVDebugBreak(hvdebug::comparisonText(a, op, b, va, vb));
}

} // namespace

std::shared_ptr<HVFloatArray> HVFloatArray::initWithZeroValues(std::size_t count)
{
    return initWithDefaultValues(0.0, count);
}

std::shared_ptr<HVFloatArray> HVFloatArray::initWithDefaultValues(double value, std::size_t count)
{
    auto array = std::make_shared<HVFloatArray>();
    array->resizeStoreToCount(count);
    // When the resize is refused the store stays empty, and the smaller of the two sizes keeps the
    // fill inside it.
    std::fill_n(array->_elements.begin(), std::min(count, array->_elements.size()), value);
    return array;
}

void HVFloatArray::initStoreToCapacity(std::size_t capacity)
{
    if (!(capacity < NSNotFound)) {
        reportFloatArrayComparison("num", "<", "NSNotFound", static_cast<long long>(capacity),
                         static_cast<long long>(NSNotFound));
        return;
    }
    if (!_elements.empty())
        HVDebugBreak(QStringLiteral("_elements == nil"));
    _elements.assign(capacity, 0.0);
    _count = 0;
    _capacity = capacity;
}

void HVFloatArray::resizeStoreToCount(std::size_t newCount)
{
    const std::optional<std::size_t> capacity = capacityForCount(newCount);
    if (!capacity)
        return;
    // The store never shrinks here: a smaller count only moves the end, and growing keeps the old
    // elements and zeroes the new slots.
    if (*capacity > _capacity) {
        _elements.resize(*capacity, 0.0);
        _capacity = *capacity;
    }
    _count = newCount;
}

void HVFloatArray::releaseStore()
{
    _elements.clear();
    // clear() alone would keep the vector's memory allocated.
    _elements.shrink_to_fit();
    _count = 0;
    _capacity = 0;
}

void HVFloatArray::flush()
{
    HVStaticDataTypeArray::flush();
    _cachedSum.reset();
}

double HVFloatArray::elementAtIndex(std::size_t index) const
{
    if (!(index < _count))
        reportFloatArrayComparison("index", "<", "self.count", static_cast<long long>(index), static_cast<long long>(_count));
    // The store's size is the limit here, not the count: with count 3 and capacity 8, index 5 is
    // reported but its slot is still read, while index 8 gives the marker.
    if (index >= _elements.size())
        return HVMissingValue;
    return _elements[index];
}

void HVFloatArray::setElement(double value, std::size_t index)
{
    index = validateIndex(index);
    if (index < _elements.size())
        _elements[index] = value;
    flush();
}

double HVFloatArray::lastElement() const
{
    // On an empty array the unsigned subtraction wraps to the largest index, which is reported and
    // answered with the missing-value marker.
    return elementAtIndex(_count - 1);
}

void HVFloatArray::appendElement(double value)
{
    validateStore();
    // The count grows first so that the new slot is a valid index: count 4 becomes 5 and the value
    // goes to slot 4.
    resizeStoreToCount(_count + 1);
    setElement(value, _count - 1);
}

void HVFloatArray::removeLastElement()
{
    if (isDisposed())
        HVDebugBreak(QStringLiteral("#ensure failed for !([self isDisposed])"));
    if (!(_count > 0)) {
        reportFloatArrayComparison("self.count", ">", "0", static_cast<long long>(_count), 0);
        return;
    }
    _elements[_count - 1] = HVMissingValue;
    --_count;
    flush();
}

double HVFloatArray::sum() const
{
    // The optional tells a sum not yet computed from a sum of 0.
    if (!_cachedSum)
        _cachedSum = sumInRange(NSMakeRange(0, _count));
    return *_cachedSum;
}

double HVFloatArray::sumInRange(NSRange range) const
{
    double total = 0;
    for (std::size_t index = range.location; index < NSMaxRange(range); ++index)
        total += elementAtIndex(index);
    return total;
}

std::shared_ptr<HVFloatArray> HVFloatArray::copy() const
{
    auto array = std::make_shared<HVFloatArray>();
    array->resizeStoreToCount(_count);
    std::copy_n(_elements.begin(), std::min(_count, _elements.size()), array->_elements.begin());
    return array;
}

bool HVFloatArray::isEqual(const platform::Object *other) const
{
    const auto *array = dynamic_cast<const HVFloatArray *>(other);
    if (!array || array->_count != _count)
        return false;
    for (std::size_t index = 0; index < _count; ++index) {
        // An array holding a NaN is therefore unequal even to itself.
        if (!(elementAtIndex(index) == array->elementAtIndex(index)))
            return false;
    }
    return true;
}

QString HVFloatArray::description() const
{
    QString text = HVStaticDataTypeArray::description();
    for (std::size_t index = 0; index < _count; ++index) {
        text += QString::asprintf("\n%2ld: %f", static_cast<long>(index), elementAtIndex(index));
        // With 500 elements, indexes 0 to 101 give 102 lines before the closing one.
        if (index == 101) {
            text += QString::asprintf("\n  \u2026more (count %ld)", static_cast<long>(_count));
            break;
        }
    }
    return text;
}
