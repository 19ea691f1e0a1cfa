/*
 * Guards a style's values with an immutable flag, which copy() sets on its result so that further
 * copies can share that object.
 */
#include "OSMMapConcreteStyle.h"

#include "HVDebug.h"

void OSMMapConcreteStyle::setLineColor(const QColor &lineColor)
{
    if (!HVEnsure(!_immutable))
        return;
    _lineColor = lineColor;
}

void OSMMapConcreteStyle::setLineWidth(std::optional<double> lineWidth)
{
    if (!HVEnsure(!_immutable))
        return;
    _lineWidth = lineWidth;
}

OSMMapStylePtr OSMMapConcreteStyle::copy() const
{
    if (_immutable)
        return std::const_pointer_cast<OSMMapStyle>(shared_from_this());
    auto copy = std::make_shared<OSMMapConcreteStyle>();
    copy->_lineColor = _lineColor;
    copy->_lineWidth = _lineWidth;
    // Only the copy is frozen; the original can still be changed by its setters.
    copy->_immutable = true;
    return copy;
}
