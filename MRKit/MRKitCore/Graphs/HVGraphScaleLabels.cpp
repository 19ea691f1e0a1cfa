/*
 * Spreads labels along an axis by drawing the two ends first and then repeatedly labelling the
 * middle of the room that is left. One pair of functions halves a range of values, the other a
 * range of data indexes; both split the room in the same way. Callbacks draw the labels and turn
 * values into view positions. The reserved width a callback answers decides how much room is taken
 * away and whether the division goes on.
 */
#include "HVGraphScaleLabels.h"

#include "HVCGGeometry.h"

#include <algorithm>
#include <cmath>

namespace HVGraphScaleLabels {

Placement placementForLabel(double viewX, double textWidth, unsigned alignment)
{
    // With x 100 and a text 40 wide, a start label begins at 102 and reserves 50, a centred one
    // begins at 80 and reserves 56, and an end label begins at 50 and reserves 50, up to x itself.
    switch (alignment) {
    case AlignmentStart:
        return {viewX + 2, textWidth + 10};
    case AlignmentCentre:
        return {viewX - textWidth / 2, textWidth + 16};
    default:
        return {viewX - (textWidth + 10), textWidth + 10};
    }
}

bool placementFitsInRoom(const Placement &placement, const CGRect &room)
{
    if (!std::isfinite(placement.leftX) || !std::isfinite(placement.reservedWidth))
        return false;
    // Both edges count as inside, so a label that ends exactly at the room's right edge fits.
    return placement.leftX >= CGRectGetMinX(room) && placement.leftX + placement.reservedWidth <= CGRectGetMaxX(room);
}

void splitRoom(const CGRect &room, double p, double reservedWidth, CGRect *left, CGRect *right)
{
    // Half the label's width is cut away on each side of p. A room from 0 to 200 with p 100 and
    // width 56 leaves 0 to 72 on the left and 128 to 200 on the right. Either output may be null.
    const double half = reservedWidth / 2;
    if (left)
        *left = HVCGRectCropFromSide(room, HVCGRectMaxXEdge, CGRectGetMaxX(room) - p + half);
    if (right)
        *right = HVCGRectCropFromSide(room, HVCGRectMinXEdge, p - CGRectGetMinX(room) + half);
}

// Shrinks the room by the two end labels' reserved widths (first on the left, then on the right).
CGRect roomAfterEnds(const CGRect &room, double firstWidth, double lastWidth)
{
    CGRect result = room;
    if (firstWidth > 0)
        result = HVCGRectCropFromSide(result, HVCGRectMinXEdge, firstWidth);
    if (lastWidth > 0)
        result = HVCGRectCropFromSide(result, HVCGRectMaxXEdge, lastWidth);
    return result;
}

void labelArithmeticRange(double from, double to, const CGRect &room, const DrawLabel &drawLabel, const ViewX &viewX,
                          const Recursion &recursion)
{
    const double firstWidth = drawLabel(from, AlignmentStart, room);
    const double lastWidth = drawLabel(to, AlignmentEnd, room);
    // An end label that was not drawn has width 0 and takes nothing from the room.
    const CGRect inner = roomAfterEnds(room, firstWidth, lastWidth);
    if (from != to)
        subdivideRange(from, to, inner, 1, drawLabel, viewX, recursion);
}

void subdivideRange(double from, double to, const CGRect &room, unsigned level, const DrawLabel &drawLabel,
                    const ViewX &viewX, const Recursion &recursion)
{
    if (room.size.width < recursion.minimumReservedWidth)
        return;
    // Starting from the smaller value makes this work for a descending range too: 10 and 2 give 2
    // + 4 = 6.
    const double middle = std::min(from, to) + std::fabs(from - to) / 2;
    const double width = drawLabel(middle, recursion.middleAlignment, room);
    if (width == 0 && !recursion.splitPastUndrawnLabel)
        return;
    CGRect left;
    CGRect right;
    splitRoom(room, viewX(middle), width, &left, &right);
    // Both sides have to be at least as wide as the label just handled, or neither is divided
    // further. When undrawn labels are split past, their width of 0 does not stop anything here,
    // so the minimum width and the level limit end the recursion.
    if (width > left.size.width || level > 99 || width > right.size.width)
        return;
    subdivideRange(from, middle, left, level + 1, drawLabel, viewX, recursion);
    subdivideRange(middle, to, right, level + 1, drawLabel, viewX, recursion);
}

void labelDataRange(std::size_t count, const CGRect &room, const ValueAt &valueAt, const DrawLabel &drawLabel,
                    const ViewX &viewX, const Recursion &recursion)
{
    if (count == 0)
        return;
    const double first = valueAt(0);
    const double last = valueAt(count - 1);
    const double firstWidth = drawLabel(first, AlignmentStart, room);
    const double lastWidth = drawLabel(last, AlignmentEnd, room);
    const CGRect inner = roomAfterEnds(room, firstWidth, lastWidth);
    // The ends have their labels already, so the inner range leaves them out: five objects leave
    // indexes 1 to 3, and two leave none.
    if (first != last && count > 2)
        subdivideDataRange(HVMakeRangeWithAbsolute(1, count - 2), inner, 1, valueAt, drawLabel, viewX, recursion);
}

void subdivideDataRange(NSRange range, const CGRect &room, unsigned level, const ValueAt &valueAt,
                        const DrawLabel &drawLabel, const ViewX &viewX, const Recursion &recursion)
{
    // An empty range is the normal end of the recursion, reached when one side has no objects
    // left.
    if (range.length == 0 || room.size.width < recursion.minimumReservedWidth)
        return;
    const std::size_t mid = HVMidIndexForRange(range);
    const double value = valueAt(mid);
    const double width = drawLabel(value, recursion.middleAlignment, room);
    if (width == 0 && !recursion.splitPastUndrawnLabel)
        return;
    CGRect left;
    CGRect right;
    // Indexes are halved but the room is split at the object's own x. With x values 0, 1, 2, 50
    // and 100 the middle object is at 2, so nearly all the room goes to the right side.
    splitRoom(room, viewX(value), width, &left, &right);
    if (width > left.size.width || level > 99 || width > right.size.width)
        return;
    subdivideDataRange(HVLeftRangeFromIndex(range, mid), left, level + 1, valueAt, drawLabel, viewX, recursion);
    subdivideDataRange(HVRightRangeFromIndex(range, mid), right, level + 1, valueAt, drawLabel, viewX, recursion);
}

} // namespace HVGraphScaleLabels
