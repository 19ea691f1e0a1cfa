/*
 * Implements a range of doubles stored as location and length, with a missing location marking the
 * empty range. Setters live in the base class but go through a mutability check, so they take
 * effect only on the mutable subclass; an immutable range can therefore be shared and stand for
 * its own copy. An optional value range makes containment wrap around, as for angles. The binary
 * walks call a block with ever finer values or parts until it sets its stop flag or the parts get
 * too small.
 */
#include "HVFloatRange.h"

#include "HVCollectionValues.h"
#include "HVDebug.h"
#include "HVMutableFloatRange.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"

#include <cmath>
#include <cstdint>
#include <unordered_set>

// The range's properties are key values, so views can bind to them.
static const auto floatRangeClass =
    platform::ClassRegistration<HVFloatRange>(QStringLiteral("HVFloatRange"))
        .property(QStringLiteral("location"), &HVFloatRange::location, &HVFloatRange::setLocation)
        .property(QStringLiteral("length"), &HVFloatRange::length, &HVFloatRange::setLength)
        .property(QStringLiteral("value"), &HVFloatRange::value, &HVFloatRange::setValue)
        .property(QStringLiteral("minValue"), &HVFloatRange::minValue, &HVFloatRange::setMinValue)
        .property(QStringLiteral("maxValue"), &HVFloatRange::maxValue, &HVFloatRange::setMaxValue)
        .property(QStringLiteral("midValue"), &HVFloatRange::midValue)
        .property(QStringLiteral("isEmpty"), &HVFloatRange::isEmpty);
static const auto mutableFloatRangeClass =
    platform::ClassRegistration<HVMutableFloatRange, HVFloatRange>(QStringLiteral("HVMutableFloatRange"));

namespace {

// The walks stop below this length.
constexpr double kInfinitesimal = 0.00001;

// Uses a tolerance, not equality, so a marker that went through arithmetic is still recognised.
// NaN and infinity are not missing.
bool isMissing(double value)
{
    return std::fabs(value - HVMissingValue) < HVMissingValueTolerance;
}

void report(const QString &condition)
{
    HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(condition));
}

// The reports of the infinity and NaN checks name the checked variable.
bool ensureNotInfinite(double value, const char *name)
{
    if (!std::isinf(value))
        return true;
    // QString::arg replaces every occurrence of %1, so a single argument fills the variable's name
    // in throughout the text.
    report(QStringLiteral("!(( sizeof(%1) == sizeof(float) ? __inline_isinff((float)(%1)) : sizeof(%1) == "
                          "sizeof(double) ? __inline_isinfd((double)(%1)) : __inline_isinfl((long double)(%1))))")
               .arg(QString::fromUtf8(name)));
    return false;
}

bool ensureNotNaN(double value, const char *name)
{
    if (!std::isnan(value))
        return true;
    report(QStringLiteral("!(( sizeof(%1) == sizeof(float) ? __inline_isnanf((float)(%1)) : sizeof(%1) == "
                          "sizeof(double) ? __inline_isnand((double)(%1)) : __inline_isnanl((long double)(%1))))")
               .arg(QString::fromUtf8(name)));
    return false;
}

bool ensureNotMissing(double value)
{
    if (!isMissing(value))
        return true;
    report(QStringLiteral("!((fabs(value--9999999.999999) < 0.00001))"));
    return false;
}

// "self.maxValue > 0 (max > 0)" when the maximum is not above 0.
void ensurePositiveMaximum(double maxValue)
{
    // Written as a negation so that a NaN maximum is reported too.
    if (!(maxValue > 0))
        HVDebugBreak(QStringLiteral("self.maxValue > 0 (%1 > 0)").arg(static_cast<long long>(maxValue)));
}

} // namespace

// A default range is the empty range: the missing marker as location and no length.
HVFloatRange::HVFloatRange()
    : HVFloatRange(HVMissingValue, 0)
{
}

HVFloatRange::HVFloatRange(double location, double length)
    : _location(location)
    , _length(length)
{
    const double aLength = length;
    HVEnsure(!(aLength < 0));
}

// Every caller gets the same object, so it must never change. Code that needs an empty range to
// fill takes a mutable copy, as HVMutableFloatRange::floatRangeEmpty does.
std::shared_ptr<HVFloatRange> HVFloatRange::floatRangeEmpty()
{
    static const std::shared_ptr<HVFloatRange> shared = std::make_shared<HVFloatRange>();
    return shared;
}

std::shared_ptr<HVFloatRange> HVFloatRange::floatRangeAll()
{
    static const std::shared_ptr<HVFloatRange> shared = std::make_shared<HVFloatRange>(0, 1.0);
    return shared;
}

std::shared_ptr<HVFloatRange> HVFloatRange::floatRangeWithLocation(double location, double length)
{
    return std::make_shared<HVFloatRange>(location, length);
}

// Only the location counts. A range at 5 with length 0 is not empty: it holds the single value 5.
bool HVFloatRange::isEmpty() const
{
    return isMissing(_location);
}

// The gate for every setter: on an immutable range it reports the attempt, and the setter returns
// without changing anything.
bool HVFloatRange::checkMutable() const
{
    if (isMutable())
        return true;
    report(QStringLiteral("self.isMutable"));
    return false;
}

// Moves the whole range: the length stays, so the maximum shifts along with the location.
void HVFloatRange::setLocation(double location)
{
    if (!checkMutable())
        return;
    ensureNotInfinite(location, "location");
    ensureNotNaN(location, "location");
    _location = location;
}

void HVFloatRange::setLength(double length)
{
    if (!checkMutable())
        return;
    ensureNotInfinite(length, "length");
    ensureNotNaN(length, "length");
    _length = length;
}

// Collapses the range to one point. The check for the missing marker matters because storing it as
// location would turn the range into the empty one.
void HVFloatRange::setValue(double value)
{
    if (!checkMutable())
        return;
    ensureNotMissing(value);
    ensureNotInfinite(value, "value");
    ensureNotNaN(value, "value");
    _location = value;
    _length = 0;
}

// Keeps the maximum where it is, unless the new minimum passes it. For 2 to 10, a minimum of 5
// gives location 5 and length 5; a minimum of 12 gives location 12 and length 0.
void HVFloatRange::setMinValue(double value)
{
    if (!checkMutable())
        return;
    ensureNotMissing(value);
    if (isEmpty()) {
        setValue(value);
        return;
    }
    // Must be read before the location changes, because the maximum is derived from location and
    // length.
    const double oldMax = maxValue();
    _location = value;
    _length = value > oldMax ? 0 : oldMax - value;
}

void HVFloatRange::setMaxValue(double value)
{
    if (!checkMutable())
        return;
    ensureNotMissing(value);
    ensureNotInfinite(value, "value");
    if (isEmpty()) {
        setValue(value);
        return;
    }
    // A maximum below the location pulls the location down with it, so the length does not go
    // negative: for 2 to 10, a maximum of 6 gives length 4, and a maximum of 1 gives location 1
    // with length 0.
    _location = std::min(_location, value);
    _length = value - _location;
}

void HVFloatRange::setValueRange(const std::shared_ptr<HVFloatRange> &valueRange)
{
    if (!checkMutable())
        return;
    // Holds a copy, so later changes to a mutable argument do not reach this range. Null removes
    // the value range.
    _valueRange = valueRange ? valueRange->copy() : nullptr;
}

void HVFloatRange::setAttributes(const std::shared_ptr<QVariantMap> &attributes)
{
    if (!checkMutable())
        return;
    // Unlike the value range, the map is not copied: the caller and this range share it.
    _attributes = attributes;
}

// With a value range of 0 to 360, a range from 0 to 20 contains 365, which is wrapped to 5. A
// range from 350 to 370 contains 5, which is lifted to 365 because the range runs past the end of
// the value range.
bool HVFloatRange::containsValue(double value) const
{
    if (_valueRange) {
        if (value > _valueRange->maxValue())
            value = _valueRange->canonicalValue(value);
        else if (maxValue() > _valueRange->maxValue() && value < minValue())
            value += _valueRange->maxValue();
    }
    return _location <= value && value <= maxValue();
}

// Shifts the value by whole range lengths until it lies inside. For 0 to 360, 725 becomes 5 and
// −30 becomes 330. Both ends count as inside, so 360 stays 360 and is not turned into 0.
double HVFloatRange::canonicalValue(double value) const
{
    const double maximum = maxValue();
    const double minimum = minValue();
    ensurePositiveMaximum(maximum);
    // Without a positive length or with an infinite value the loops below would never end.
    if (!(maximum - minimum > 0) || !std::isfinite(value))
        return value;
    while (value < minimum)
        value += maximum - minimum;
    while (value > maximum)
        value = value - maximum + minimum;
    return value;
}

// Clamps where canonicalValue wraps: for 0 to 360, 370 becomes 360 here and 10 there.
double HVFloatRange::trimmedValue(double value) const
{
    ensurePositiveMaximum(maxValue());
    if (value < minValue())
        return minValue();
    if (value > maxValue())
        return maxValue();
    return value;
}

// Visits both ends, then the middle, the quarters, the eighths and so on: for 0 to 8 the order is
// 0, 8, 4, 2, 6, 1, 3, 5, 7. The block also gets the spacing of the current level. Each level has
// twice as many values as the one before, and visited positions are remembered, so a block should
// set stop once it has seen enough.
void HVFloatRange::enumerateValuesBinaryUsingBlock(const ValueBlock &block) const
{
    bool stop = false;
    block(_location, _length, &stop);
    if (stop)
        return;
    block(maxValue(), _length, &stop);
    if (stop)
        return;

    // Positions are fixed-point fractions of the length on the scale 2^63, rounded through a
    // float as the positions of a level are; rounding makes deep levels repeat positions, and a
    // position is visited once only.
    constexpr double scale = 9223372036854775808.0; // 2^63
    constexpr std::uint64_t endPoint = 9223372036854775797ull;
    std::unordered_set<std::uint64_t> visited;
    for (int level = 1; level < 63; ++level) {
        const std::uint64_t unit = std::uint64_t(1) << (63 - level); // 2^63 / d
        const std::uint64_t multiples = std::uint64_t(1) << level; // d
        const double step = _length / static_cast<double>(multiples);
        // Odd multiples only: an even one, such as 2/4, is a position of an earlier level.
        for (std::uint64_t multiple = 1; multiple < multiples; multiple += 2) {
            const float rounded = static_cast<float>(multiple * unit);
            // A float holds 24 significant bits, so in deep levels a fraction just below 1 rounds
            // up to the full length. That is the maximum, which has already been visited.
            if (static_cast<double>(rounded) >= static_cast<double>(endPoint))
                continue;
            const auto position = static_cast<std::uint64_t>(rounded);
            if (!visited.insert(position).second)
                continue;
            block(_location + _length * (static_cast<double>(position) / scale), step, &stop);
            if (stop)
                return;
        }
    }
}

// Passes the whole range first, then its halves, its quarters and so on, each level from low to
// high. One object is reused for all calls, so a block that wants to keep a part must copy it, and
// a block that changes it changes the rest of the walk.
void HVFloatRange::enumerateSubRangesBinaryUsingBlock(const SubRangeBlock &block) const
{
    auto subRange = std::make_shared<HVMutableFloatRange>();
    bool stop = false;
    for (double divisor = 1;; divisor *= 2) {
        subRange->_location = _location;
        subRange->_length = _length / divisor;
        // The negated test also ends the walk for a NaN length. A range of length 0 returns here
        // before the block is called at all.
        if (!(subRange->_length >= kInfinitesimal))
            return;
        while (maxValue() > subRange->_location) {
            block(subRange, &stop);
            if (stop)
                return;
            subRange->_location += subRange->_length;
        }
    }
}

// Bisects the range: the block sees the upper half, whose location is the middle, and steers with
// the direction. −1 continues in the upper half, anything else in the lower. For 0 to 8 the first
// probe is at 4, the next at 6 or 2. If the block never stops the search, the last middle is
// returned; a range of length 1 gets there after 17 calls.
double HVFloatRange::findValueBinaryUsingBlock(const FindBlock &block) const
{
    const std::shared_ptr<HVMutableFloatRange> work = mutableCopy();
    auto probe = HVMutableFloatRange::floatRangeEmpty();
    // Set once, outside the loop: a block that leaves the direction alone repeats its previous
    // choice.
    long direction = 0;
    bool stop = false;
    for (;;) {
        const double mid = work->_location + work->_length * 0.5;
        probe->_location = mid;
        probe->_length = work->_length * 0.5;
        block(probe, &stop, &direction);
        if (stop)
            return mid;
        // Reads the probe after the block has run, so changes that the block makes to it steer the
        // search.
        if (direction == -1)
            work->_location = probe->_location;
        work->_length = probe->_length;
        // An infinite or NaN length never narrows below the tolerance.
        if (!(work->_length >= kInfinitesimal) || std::isinf(work->_length)) {
            // Reports a search that narrowed down without the block accepting a value. An infinite
            // length also ends the search but is not reported here.
            if (platform::debugEnabled() && !(work->_length > kInfinitesimal))
                HVDebugBreak(QStringLiteral("workRange.length > kInfinitesimalCGFloat (%1 > %2)")
                                 .arg(static_cast<long long>(work->_length))
                                 .arg(static_cast<long long>(kInfinitesimal)));
            return mid;
        }
    }
}

// The value range can be shared because setValueRange replaces the pointer and leaves the old
// range as it was. The attribute map can be changed in place, so the flag decides between a
// separate map, empty when there was none, and the shared one.
void HVFloatRange::copyItemsTo(HVFloatRange &range, bool newAttributes) const
{
    range._location = _location;
    range._length = _length;
    range._valueRange = _valueRange;
    if (newAttributes)
        range._attributes = std::make_shared<QVariantMap>(_attributes ? *_attributes : QVariantMap());
    else
        range._attributes = _attributes;
}

std::shared_ptr<HVFloatRange> HVFloatRange::copy() const
{
    // An immutable range never changes, so it stands for its copies; one not held by a shared
    // pointer gets a new range.
    if (auto self = weak_from_this().lock())
        return std::const_pointer_cast<HVFloatRange>(std::static_pointer_cast<const HVFloatRange>(self));
    auto range = std::make_shared<HVFloatRange>();
    copyItemsTo(*range, true);
    return range;
}

// Shares the attribute map with this range, unlike the other copies made here: an entry changed
// through one shows up in the other.
std::shared_ptr<HVMutableFloatRange> HVFloatRange::mutableCopy() const
{
    auto range = std::make_shared<HVMutableFloatRange>();
    copyItemsTo(*range, false);
    return range;
}

// Compares location and length exactly, without a tolerance, and leaves out value range and
// attributes. The cast accepts subclasses, so a mutable and an immutable range can be equal.
bool HVFloatRange::isEqual(const platform::Object *other) const
{
    if (other == this)
        return true;
    const auto *range = dynamic_cast<const HVFloatRange *>(other);
    if (!range)
        return false;
    return _location == range->_location && _length == range->_length;
}

QString HVFloatRange::description() const
{
    return HVObject::description() + QString::asprintf(" loc: %.3f length: %.3f", _location, _length);
}

// ---- HVMutableFloatRange ----

std::shared_ptr<HVMutableFloatRange> HVMutableFloatRange::floatRangeEmpty()
{
    // Makes a new object on each call, so callers can change theirs without touching the shared
    // empty range.
    return HVFloatRange::floatRangeEmpty()->mutableCopy();
}

std::shared_ptr<HVMutableFloatRange> HVMutableFloatRange::floatRangeAll()
{
    return HVFloatRange::floatRangeAll()->mutableCopy();
}

std::shared_ptr<HVMutableFloatRange> HVMutableFloatRange::floatRangeWithLocation(double location, double length)
{
    return std::make_shared<HVMutableFloatRange>(location, length);
}

// Empties the range but keeps its value range and attributes.
void HVMutableFloatRange::reset()
{
    if (!checkMutable())
        return;
    _location = HVMissingValue;
    _length = 0;
}

// Grows the range just enough to hold the value: 2 to 5 joined with 9 gives location 2 and length
// 7. The missing marker adds nothing, and an empty range becomes the single value.
void HVMutableFloatRange::unionValue(double value)
{
    if (!checkMutable())
        return;
    if (isMissing(value))
        return;
    if (isEmpty()) {
        _location = value;
        _length = 0;
        return;
    }
    // A value above the maximum moves the maximum up to it.
    const double oldMax = maxValue();
    // The argument order matters for NaN: min and max then return their first argument, so a
    // non-empty range keeps its bounds.
    _location = std::min(_location, value);
    _length = std::max(oldMax, value) - _location;
    if (!(_length >= .0))
        report(QStringLiteral("self.length >= .0"));
}

// Always builds a new object, because a mutable range cannot stand for its own copy. The result is
// mutable too and has its own attribute map; setValueRange relies on this to detach from its
// argument.
std::shared_ptr<HVFloatRange> HVMutableFloatRange::copy() const
{
    auto range = std::make_shared<HVMutableFloatRange>();
    copyItemsTo(*range, true);
    return range;
}
