#pragma once

#include "HVGraph2Row.h"

#include "HVRange.h"

// The horizontal scale of the diary's graph view: a row that draws text labels only, along the
// bottom strip of the rows view, at x positions of its base row's data. The ends are labelled
// first, then the middles of the remaining gaps for as long as the labels find room. Type 9 (the
// data scale) labels data objects by index, type 8 (the arithmetic scale) halves the x interval.
//
// The arithmetic scale ends a branch whose middle label found no room: a gap too narrow for
// its middle label has no room for the labels of its halves either, and without that end a
// branch would split down to the depth limit (2^100 calls).
class HVGraph2Scale : public HVGraph2Row
{
public:
    static std::shared_ptr<HVGraph2Scale> graphScaleWithType(int type, const QString &identifier);

    // Nothing unless the dirty rect meets the scale's own draw rect.
    void drawInRect(const CGRect &dirtyRect) override;
    // Draws the label of the value when it fits into the free rect; answers the width it used
    // (0 when not drawn). Alignment 0: after the point, 2: before it.
    double drawHorizontalScaleLabel(double value, unsigned alignment, const CGRect &freeRect);
    void drawHorizontalScaleData();
    void drawHorizontalScaleRecursiveDataRange(NSRange range, const CGRect &freeRect, unsigned level);
    void drawHorizontalScaleArithmetic();
    void drawHorizontalScaleArithmeticRecursiveRangeFrom(double from, double to, const CGRect &freeRect,
                                                         unsigned level);

protected:
    std::shared_ptr<HVGraphRow> copyRow() const override;

private:
    double viewXForValue(double value);
    double valueAtIndex(std::size_t index);
};
