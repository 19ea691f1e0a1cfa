/*
 * Compares two styles by the colour and width they report, so an immutable copy equals its source;
 * null equals nothing.
 */
#include "OSMMapStyle.h"

bool OSMMapStyle::isEqual(const OSMMapStyle *other) const
{
    if (other == this)
        return true;
    if (!other)
        return false;
    const QColor color = lineColor();
    const QColor otherColor = other->lineColor();
    if (color.isValid() != otherColor.isValid() || (color.isValid() && color != otherColor))
        return false;
    return lineWidth() == other->lineWidth();
}
