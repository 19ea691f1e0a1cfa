#pragma once

#include "OSMMapStyle.h"

// A style with its own colour and width. It is mutable while the style sheet builds it; the
// copies that render nodes keep are immutable, and setting a value on one of those is a failed
// check that changes nothing.
class OSMMapConcreteStyle : public OSMMapStyle
{
public:
    OSMMapConcreteStyle() = default;

    QColor lineColor() const override { return _lineColor; }
    void setLineColor(const QColor &lineColor);
    std::optional<double> lineWidth() const override { return _lineWidth; }
    void setLineWidth(std::optional<double> lineWidth);
    bool isImmutable() const override { return _immutable; }
    OSMMapStylePtr copy() const override;

private:
    bool _immutable = false;
    QColor _lineColor;
    std::optional<double> _lineWidth;
};

using OSMMapConcreteStylePtr = std::shared_ptr<OSMMapConcreteStyle>;
