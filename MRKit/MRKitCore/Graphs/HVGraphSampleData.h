#pragma once

#include "HVGraphRowOwner.h"

#include "HVFloatRange.h"
#include "HVViewStyle.h"

#include "Platform/Foundation/Object.h"

#include <functional>
#include <memory>
#include <optional>

// Sample chart data for tests and benchmarks of the graph family and the diary charts: data
// objects with typed keys "x" and "y" (and "baseObject" for display objects), series of them,
// and a chart owner that answers from plain fields.

class HVGraphSamplePoint : public platform::Object
{
public:
    HVGraphSamplePoint() = default;
    HVGraphSamplePoint(double x, double y)
        : x(x)
        , y(y)
    {
    }
    double x = 0;
    double y = 0;
    // The data object a display object stands for.
    platform::ObjectPtr baseObject;
};

// count points with x = i · xStep and y = value(i).
platform::ObjectList HVGraphSampleSeries(std::size_t count, const std::function<double(std::size_t index)> &value,
                                         double xStep = 1.0);
// A wavy series (a slow sine with a faster ripple), as recorded values look.
platform::ObjectList HVGraphSampleWave(std::size_t count, double xStep = 1.0);

// A chart owner with its answers in plain fields.
class HVGraphSampleOwner : public HVGraphRowOwner
{
public:
    platform::ObjectList sortedData;
    std::shared_ptr<HVFloatRange> selection = HVFloatRange::floatRangeEmpty();
    int stripOrientation = 4;
    bool firstResponder = false;
    double scale = 1.0;
    HVViewStyle style;
    // The delegate's answers; none when empty.
    std::function<std::optional<QString>(const HVGraphRow &row, double value)> stringForDouble;
    std::function<platform::ObjectList(const HVGraphRow &row, const platform::ObjectList &objects,
                                       const QString &keyPath)>
        displayDataPoints;

    platform::ObjectList cachedSortedDataPoints() override { return sortedData; }
    bool hasData() override { return !sortedData.isEmpty(); }
    bool hasSelection() const override { return selection && !selection->isEmpty(); }
    bool hasSingleSelection() const override { return selection && selection->length() == 0; }
    std::shared_ptr<HVFloatRange> selectionRange() const override { return selection; }
    int selectionViewDisplayOrientation() const override { return stripOrientation; }
    bool isFirstResponder() const override { return firstResponder; }
    HVViewStyle *viewStyle() override { return &style; }
    double uiScale() const override { return scale; }
    std::optional<QString> graphRowStringForDouble(const HVGraphRow &row, double value) override;
    platform::ObjectList graphRowDisplayDataPoints(const HVGraphRow &row, const platform::ObjectList &objects,
                                                  const QString &keyPath) override;
};
