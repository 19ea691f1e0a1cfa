/*
 * Labels the horizontal axis by handing this row's values, positions and drawing to the walks of
 * HVGraphScaleLabels. drawInRect picks the data or the arithmetic walk by the row type. Both walks
 * get drawHorizontalScaleLabel as a callback, whose answer, the used width or 0, tells them
 * whether a label found room. The recursive methods hand the same callbacks and settings to the
 * subdividing helpers for a given part of the scale.
 */
#include "HVGraph2Scale.h"

#include "HVGraphScaleLabels.h"

#include "HVCGFunctions.h"

namespace HVGraph2ScaleSupport {

// The scale's middle labels end before their point; a data label that found no room still
// splits its gap, an arithmetic one ends its branch.
// Every label reserves its text's width and 10 points more.
const HVGraphScaleLabels::Recursion dataRecursion{HVGraphScaleLabels::AlignmentEnd, true, 10};
const HVGraphScaleLabels::Recursion arithmeticRecursion{HVGraphScaleLabels::AlignmentEnd, false, 10};

} // namespace HVGraph2ScaleSupport

std::shared_ptr<HVGraph2Scale> HVGraph2Scale::graphScaleWithType(int type, const QString &identifier)
{
    return makeRowOfClass<HVGraph2Scale>(type, identifier);
}

std::shared_ptr<HVGraphRow> HVGraph2Scale::copyRow() const
{
    // Copying through this class keeps the copy a scale, so it still draws with this drawInRect.
    return copyRowOfClass<HVGraph2Scale>();
}

void HVGraph2Scale::drawInRect(const CGRect &dirtyRect)
{
    if (!CGRectIntersectsRect(dirtyRect, ownDrawRect()))
        return;
    // A row of another type matches neither branch and draws nothing.
    if (type() == HVGraph2RowTypeHorizontalScaleData)
        drawHorizontalScaleData();
    else if (type() == HVGraph2RowTypeHorizontalScaleArithmetic)
        drawHorizontalScaleArithmetic();
}

double HVGraph2Scale::viewXForValue(double value)
{
    // The value travels as the x of a point, and the transformed y is dropped. The target is
    // drawRect(), the rect both full walks start from, so label positions and free rects share one
    // coordinate space.
    return transformedPointFor({value, 0}, drawRect()).x;
}

double HVGraph2Scale::drawHorizontalScaleLabel(double value, unsigned alignment, const CGRect &freeRect)
{
    // An alignment other than start or end is answered like a label that found no room.
    if (alignment != HVGraphScaleLabels::AlignmentStart && alignment != HVGraphScaleLabels::AlignmentEnd)
        return 0;
    const QString text = stringForDouble(value);
    const HVGraph2LabelAttributes &attributes = labelStringAttributes();
    // Measured with the font it is drawn in; the fit test below relies on that width.
    const QRectF size = HVCGStringGetBounds(text, attributes.font);
    const HVGraphScaleLabels::Placement placement =
        HVGraphScaleLabels::placementForLabel(viewXForValue(value), size.width(), alignment);
    if (!HVGraphScaleLabels::placementFitsInRoom(placement, freeRect))
        return 0;
    // 8 points above the rows view's bottom, whatever the free rect's height.
    HVCGStringDraw(text, 0, attributes.font, attributes.color, QRectF(placement.leftX, 8, size.width(), size.height()));
    return placement.reservedWidth;
}

double HVGraph2Scale::valueAtIndex(std::size_t index)
{
    const std::vector<double> &xs = sortedXValues();
    // An index past the end answers 0, so an empty list is not read.
    return index < xs.size() ? xs[index] : 0;
}

void HVGraph2Scale::drawHorizontalScaleData()
{
    const std::vector<double> &xs = sortedXValues();
    HVGraphScaleLabels::labelDataRange(
        xs.size(), drawRect(), [&xs](std::size_t index) { return index < xs.size() ? xs[index] : 0; },
        [this](double value, unsigned alignment, const CGRect &room) {
            return drawHorizontalScaleLabel(value, alignment, room);
        },
        [this](double value) { return viewXForValue(value); }, HVGraph2ScaleSupport::dataRecursion);
}

void HVGraph2Scale::drawHorizontalScaleRecursiveDataRange(NSRange range, const CGRect &freeRect, unsigned level)
{
    // The range counts positions in the sorted x values, which valueAtIndex looks up one by one.
    HVGraphScaleLabels::subdivideDataRange(
        range, freeRect, level, [this](std::size_t index) { return valueAtIndex(index); },
        [this](double value, unsigned alignment, const CGRect &room) {
            return drawHorizontalScaleLabel(value, alignment, room);
        },
        [this](double value) { return viewXForValue(value); }, HVGraph2ScaleSupport::dataRecursion);
}

void HVGraph2Scale::drawHorizontalScaleArithmetic()
{
    // With x from 0 to 100 the ends come first, then 50; 25 and 75 follow only if 50 found room.
    HVGraphScaleLabels::labelArithmeticRange(
        minValueForX(), maxValueForX(), drawRect(),
        [this](double value, unsigned alignment, const CGRect &room) {
            return drawHorizontalScaleLabel(value, alignment, room);
        },
        [this](double value) { return viewXForValue(value); }, HVGraph2ScaleSupport::arithmeticRecursion);
}

void HVGraph2Scale::drawHorizontalScaleArithmeticRecursiveRangeFrom(double from, double to, const CGRect &freeRect,
                                                                    unsigned level)
{
    HVGraphScaleLabels::subdivideRange(
        from, to, freeRect, level,
        [this](double value, unsigned alignment, const CGRect &room) {
            return drawHorizontalScaleLabel(value, alignment, room);
        },
        [this](double value) { return viewXForValue(value); }, HVGraph2ScaleSupport::arithmeticRecursion);
}
