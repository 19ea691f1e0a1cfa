#pragma once

#include "CGGeometry.h"
#include "HVRange.h"

#include <functional>

// The placement of a horizontal scale's labels, apart from drawing them: the end values first,
// then recursively the middles of the gaps, each only where both neighbouring gaps still hold the
// label just drawn. Used by the graph scale and the diary charts' axes.
namespace HVGraphScaleLabels {

// Label alignments: 0 starts at the value (first value), 1 centred on it, 2 ends before it (last).
enum : unsigned { AlignmentStart = 0, AlignmentCentre = 1, AlignmentEnd = 2 };

// Where a label of the text width goes for the view x: its left x and the width it reserves.
struct Placement
{
    double leftX = 0;
    double reservedWidth = 0;
};
Placement placementForLabel(double viewX, double textWidth, unsigned alignment);
// Whether the placement lies inside the room (edges included).
bool placementFitsInRoom(const Placement &placement, const CGRect &room);

// The room left and right of a label at view x p that reserved the width W.
void splitRoom(const CGRect &room, double p, double reservedWidth, CGRect *left, CGRect *right);

// How the labels between the ends are placed, and when a branch of the halving ends.
struct Recursion
{
    unsigned middleAlignment = AlignmentCentre;
    // A middle label that found no room still splits its gap at its own position, so that a
    // label further out may find room (otherwise the branch ends there).
    bool splitPastUndrawnLabel = false;
    // No label reserves less than this: a room narrower holds none, nor do its parts, so the
    // halving stops there without trying (the same labels, without a text measured per index).
    double minimumReservedWidth = 0;
};

// Draws one label of the value in the room; answers the reserved width, 0 when nothing was drawn.
using DrawLabel = std::function<double(double value, unsigned alignment, const CGRect &room)>;
// The view x of a value.
using ViewX = std::function<double(double value)>;
// The value of the data object at an index.
using ValueAt = std::function<double(std::size_t index)>;

// The two ends in the room, then the values between them (arithmetic scale).
void labelArithmeticRange(double from, double to, const CGRect &room, const DrawLabel &drawLabel,
                          const ViewX &viewX, const Recursion &recursion = {});
// One level of the halving between two values; levels above 99 draw but do not split.
void subdivideRange(double from, double to, const CGRect &room, unsigned level, const DrawLabel &drawLabel,
                    const ViewX &viewX, const Recursion &recursion = {});
// The first and last of count data values, then the ones between them (data-point scale).
void labelDataRange(std::size_t count, const CGRect &room, const ValueAt &valueAt, const DrawLabel &drawLabel,
                    const ViewX &viewX, const Recursion &recursion = {});
void subdivideDataRange(NSRange range, const CGRect &room, unsigned level, const ValueAt &valueAt,
                        const DrawLabel &drawLabel, const ViewX &viewX, const Recursion &recursion = {});

} // namespace HVGraphScaleLabels
