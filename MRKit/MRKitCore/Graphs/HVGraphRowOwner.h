#pragma once

#include "Platform/Foundation/Object.h"

#include <QString>

#include <memory>
#include <optional>

class HVFloatRange;
class HVGraphRow;
class HVViewStyle;

// What a graph row asks of the chart that owns it: its data, its selection, its style and its
// delegate's answers. The graph view implements it; the diary charts implement it as well, so
// the rows, their paths and their drawing do not depend on one chart class.
class HVGraphRowOwner
{
public:
    virtual ~HVGraphRowOwner() = default;

    // Every line width and pixel distance of the rows passes through here.
    virtual double scaledValue(double value) const { return value; }
    // The chart's data objects sorted by the first row's x key path; empty when none.
    virtual platform::ObjectList cachedSortedDataPoints() = 0;
    virtual bool hasData() = 0;

    virtual bool hasSelection() const = 0;
    virtual bool hasSingleSelection() const = 0;
    // Fractions of the selection row's draw width; null only when the chart lost it.
    virtual std::shared_ptr<HVFloatRange> selectionRange() const = 0;
    virtual int selectionViewDisplayOrientation() const = 0;
    virtual bool isFirstResponder() const = 0;
    virtual HVViewStyle *viewStyle() = 0;
    // Device pixels per point of the screen the chart shows on; 0 when it is not shown.
    virtual double uiScale() const = 0;

    // The delegate's text for a value (graphRow:stringForDouble:); nothing when the chart has
    // no delegate, the delegate does not answer, or answers nil.
    virtual std::optional<QString> graphRowStringForDouble(const HVGraphRow &row, double value)
    {
        (void)row;
        (void)value;
        return std::nullopt;
    }
    // The delegate's display objects for the data objects (graphRow:displayDataPointsForObjects:
    // forKeyPath:); each carries its data object under "baseObject". Empty without a delegate.
    virtual platform::ObjectList graphRowDisplayDataPoints(const HVGraphRow &row, const platform::ObjectList &objects,
                                                          const QString &keyPath)
    {
        (void)row;
        (void)objects;
        (void)keyPath;
        return {};
    }
};
