#pragma once

#include <QColor>

#include <memory>
#include <optional>

class OSMMapStyle;
using OSMMapStylePtr = std::shared_ptr<OSMMapStyle>;

// How the road renderer strokes a way: a line colour and a line width in points of the image.
// A style may leave either value open (an invalid colour, no width): another style it is combined
// with then decides (OSMMapCompoundStyle).
class OSMMapStyle : public std::enable_shared_from_this<OSMMapStyle>
{
public:
    virtual ~OSMMapStyle() = default;

    // An invalid colour when the style leaves the colour open.
    virtual QColor lineColor() const = 0;
    virtual std::optional<double> lineWidth() const = 0;
    virtual bool isImmutable() const = 0;
    // An immutable style answers itself; a mutable one an immutable copy of its values, so that
    // whoever keeps the copy never sees a later change.
    virtual OSMMapStylePtr copy() const = 0;
    // The same object, or equal colours and equal widths (open equal to open).
    bool isEqual(const OSMMapStyle *other) const;
};
