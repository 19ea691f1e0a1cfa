#pragma once

#include "HVObject.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class HVMutableFloatRange;

// A range of double values: a location and a non-negative length. A range whose location is
// the missing-value marker is empty. An optional enclosing value range (for example 0 … 360)
// lets containment wrap around; free attributes belong to the caller. Immutable: the setters
// report "self.isMutable" and change nothing; HVMutableFloatRange changes freely.
class HVFloatRange : public HVObject
{
public:
    using ValueBlock = std::function<void(double value, double step, bool *stop)>;
    using SubRangeBlock = std::function<void(const std::shared_ptr<HVMutableFloatRange> &subRange, bool *stop)>;
    // direction: set it to -1 when the answer lies above the probe's location.
    using FindBlock =
        std::function<void(const std::shared_ptr<HVMutableFloatRange> &probe, bool *stop, long *direction)>;

    // The empty range.
    HVFloatRange();
    // Reports a negative length and keeps it all the same.
    HVFloatRange(double location, double length);

    // Shared instances, made once: the empty range and the all range (0, 1.0).
    static std::shared_ptr<HVFloatRange> floatRangeEmpty();
    static std::shared_ptr<HVFloatRange> floatRangeAll();
    static std::shared_ptr<HVFloatRange> floatRangeWithLocation(double location, double length = 0);

    virtual bool isMutable() const { return false; }
    // The location lies within the tolerance of the missing-value marker.
    bool isEmpty() const;

    double location() const { return _location; }
    void setLocation(double location);
    double length() const { return _length; }
    void setLength(double length);
    // The location; setting makes a zero-length range at the value.
    double value() const { return _location; }
    void setValue(double value);
    // The location; setting keeps the maximum (or makes a zero-length range at a value above it).
    double minValue() const { return _location; }
    void setMinValue(double value);
    // location + length; setting keeps the minimum unless the value lies below it.
    double maxValue() const { return _location + _length; }
    void setMaxValue(double value);
    double midValue() const { return _location + _length * 0.5; }

    const std::shared_ptr<HVFloatRange> &valueRange() const { return _valueRange; }
    // Keeps a copy.
    void setValueRange(const std::shared_ptr<HVFloatRange> &valueRange);
    const std::shared_ptr<QVariantMap> &attributes() const { return _attributes; }
    void setAttributes(const std::shared_ptr<QVariantMap> &attributes);

    // Both ends inclusive; with a value range, a value beyond it is first wrapped into it, and
    // a range crossing the wrap point takes values below its minimum as lying one turn on.
    bool containsValue(double value) const;
    // The value wrapped into the range by whole lengths. A range without positive length (or a
    // value that is not finite) answers the value unchanged.
    double canonicalValue(double value) const;
    // The value clamped to minValue … maxValue.
    double trimmedValue(double value) const;

    // The two ends, then level by level the midpoints not visited yet (halves, quarters, ...),
    // until the block stops the walk.
    void enumerateValuesBinaryUsingBlock(const ValueBlock &block) const;
    // The whole range, then its halves, quarters and so on, in one reused sub-range, until the
    // block stops or the parts are shorter than the tolerance.
    void enumerateSubRangesBinaryUsingBlock(const SubRangeBlock &block) const;
    // Bisection: probes the upper half of the remaining range (its midpoint as the probe's
    // location) until the block stops it or the remaining range is shorter than the tolerance;
    // answers the last midpoint.
    double findValueBinaryUsingBlock(const FindBlock &block) const;

    // An immutable range answers itself; a mutable one a new range of its class.
    virtual std::shared_ptr<HVFloatRange> copy() const;
    std::shared_ptr<HVMutableFloatRange> mutableCopy() const;

    // Location and length exactly equal (value range and attributes are not compared).
    bool isEqual(const platform::Object *other) const override;
    QString description() const override;

protected:
    // Reports a change of an immutable range; answers whether the change may go on.
    bool checkMutable() const;
    void copyItemsTo(HVFloatRange &range, bool newAttributes) const;

    double _location;
    double _length;
    std::shared_ptr<HVFloatRange> _valueRange;
    std::shared_ptr<QVariantMap> _attributes;
};
