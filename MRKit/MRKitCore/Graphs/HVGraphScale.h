#pragma once

#include "HVGraphRow.h"
#include "HVRange.h"

// The horizontal axis of a graph: a row laid over a base row, whose x range and draw rect it
// shares, drawing value labels along the bottom of the rows view that never overlap. Type 8 labels
// the ends of the x range and recursively halved values between them; type 9 labels the x values
// of the first and last data object and of recursively chosen objects between them.
class HVGraphScale : public HVGraphRow
{
public:
    static std::shared_ptr<HVGraphScale> graphScaleWithType(int type, const QString &identifier);

    void drawInRect(const CGRect &dirtyRect, UXGraphicsContext *context) override;
    // Draws the label when it fits into the room; answers the reserved width, 0 when not drawn.
    virtual double drawHorizontalScaleLabel(double value, unsigned alignment, const CGRect &room,
                                            UXGraphicsContext *context);
    void drawHorizontalScaleArithmeticInContext(UXGraphicsContext *context);
    void drawHorizontalScaleArithmeticRecursiveRangeFrom(double from, double to, const CGRect &room, unsigned level,
                                                         UXGraphicsContext *context);
    void drawHorizontalScaleDataInContext(UXGraphicsContext *context);
    void drawHorizontalScaleRecursiveDataRange(NSRange range, const CGRect &room, unsigned level,
                                               UXGraphicsContext *context);

protected:
    std::shared_ptr<HVGraphRow> copyRow() const override;
    // The width of a label's text in the label font.
    virtual double textWidthForLabel(const QString &text);
    // The view x of a value in the draw rect; not a number when the row cannot place it.
    double viewXForValue(double value);
    // The x of the data object at the index (0 when it has none).
    double dataValueAtIndex(std::size_t index);
};
