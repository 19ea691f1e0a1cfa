/*
 * Draws the labels of a horizontal axis, leaving the choice and spacing of the values to
 * HVGraphScaleLabels. The row type selects labels for an even division of the x range or for the x
 * values of data objects. Either way each candidate comes back to drawHorizontalScaleLabel(),
 * which measures it, tests it against the free room and draws it. The width it answers steers the
 * further division, so an override has to keep 0 for a label that was not drawn.
 */
#include "HVGraphScale.h"

#include "HVGraphColumns.h"
#include "HVGraphScaleLabels.h"

#include "HVCGFunctions.h"
#include "HVGeometry.h"

#include <cmath>
#include <limits>

std::shared_ptr<HVGraphScale> HVGraphScale::graphScaleWithType(int type, const QString &identifier)
{
    return makeRowOfClass<HVGraphScale>(type, identifier);
}

std::shared_ptr<HVGraphRow> HVGraphScale::copyRow() const
{
    return copyRowOfClass<HVGraphScale>();
}

void HVGraphScale::drawInRect(const CGRect &dirtyRect, UXGraphicsContext *context)
{
    if (!CGRectIntersectsRect(drawRect(), dirtyRect))
        return;
    // A row of another type draws nothing.
    if (type() == HVGraphRowTypeHorizontalScaleData)
        drawHorizontalScaleDataInContext(context);
    else if (type() == HVGraphRowTypeHorizontalScaleArithmetic)
        drawHorizontalScaleArithmeticInContext(context);
}

double HVGraphScale::textWidthForLabel(const QString &text)
{
    return HVCGStringGetBounds(text, labelFont()).width();
}

double HVGraphScale::viewXForValue(double value)
{
    const CGPoint point = transformedPointFor({value, 0}, drawRect());
    // The marker point becomes a NaN because that passes through the placement arithmetic
    // unchanged in kind, and placementFitsInRoom() then refuses the label.
    if (point == CGPointNotFound)
        return std::numeric_limits<double>::quiet_NaN();
    return point.x;
}

double HVGraphScale::drawHorizontalScaleLabel(double value, unsigned alignment, const CGRect &room,
                                              UXGraphicsContext *context)
{
    const double x = viewXForValue(value);
    const QString text = stringForDouble(value);
    const HVGraphScaleLabels::Placement placement =
        HVGraphScaleLabels::placementForLabel(x, textWidthForLabel(text), alignment);
    if (!HVGraphScaleLabels::placementFitsInRoom(placement, room))
        return 0;
    // The text sits at a fixed height of 8, whatever the draw rectangle's own y is.
    drawLabelString(text, CGPointMake(placement.leftX, 8), context);
    return placement.reservedWidth;
}

void HVGraphScale::drawHorizontalScaleArithmeticInContext(UXGraphicsContext *context)
{
    // The callback makes a virtual call, so a subclass's own label drawing is used for the end
    // labels and the ones between.
    HVGraphScaleLabels::labelArithmeticRange(
        minValueForX(), maxValueForX(), drawRect(),
        [this, context](double value, unsigned alignment, const CGRect &room) {
            return drawHorizontalScaleLabel(value, alignment, room, context);
        },
        [this](double value) { return viewXForValue(value); });
}

void HVGraphScale::drawHorizontalScaleArithmeticRecursiveRangeFrom(double from, double to, const CGRect &room,
                                                                   unsigned level, UXGraphicsContext *context)
{
    HVGraphScaleLabels::subdivideRange(
        from, to, room, level,
        [this, context](double value, unsigned alignment, const CGRect &labelRoom) {
            return drawHorizontalScaleLabel(value, alignment, labelRoom, context);
        },
        [this](double value) { return viewXForValue(value); });
}

double HVGraphScale::dataValueAtIndex(std::size_t index)
{
    const std::vector<double> &xs = sortedXValues();
    // The 0 for a missing x or an index past the end looks like a real x of 0, so callers have to
    // pass indexes that hold a value.
    if (index >= xs.size() || HVGraphIsMissing(xs[index]))
        return 0;
    return xs[index];
}

void HVGraphScale::drawHorizontalScaleDataInContext(UXGraphicsContext *context)
{
    const std::vector<double> &xs = sortedXValues();
    // Objects without an x sort last and get no label.
    std::size_t count = xs.size();
    // Sorted values of 3, 7 and one missing give a count of 2, so the end label shows 7. If all
    // are missing the count is 0 and nothing is drawn.
    while (count > 0 && HVGraphIsMissing(xs[count - 1]))
        --count;
    HVGraphScaleLabels::labelDataRange(
        count, drawRect(), [this](std::size_t index) { return dataValueAtIndex(index); },
        [this, context](double value, unsigned alignment, const CGRect &room) {
            return drawHorizontalScaleLabel(value, alignment, room, context);
        },
        [this](double value) { return viewXForValue(value); });
}

void HVGraphScale::drawHorizontalScaleRecursiveDataRange(NSRange range, const CGRect &room, unsigned level,
                                                         UXGraphicsContext *context)
{
    // The range counts positions in the sorted x values and is not trimmed here, so it should end
    // before the objects without an x.
    HVGraphScaleLabels::subdivideDataRange(
        range, room, level, [this](std::size_t index) { return dataValueAtIndex(index); },
        [this, context](double value, unsigned alignment, const CGRect &labelRoom) {
            return drawHorizontalScaleLabel(value, alignment, labelRoom, context);
        },
        [this](double value) { return viewXForValue(value); });
}
