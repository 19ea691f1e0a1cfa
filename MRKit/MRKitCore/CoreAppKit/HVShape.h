#pragma once

#include "CGGeometry.h"
#include "HVGeometry.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <memory>

// A rectangle shape of the view kit with fill, outline, corner radius and single-edge strokes,
// drawn straight into the current graphics context. Backgrounds, button arrays and graphs draw
// through it.
class HVShape
{
public:
    // Type 1 is the rectangle, the only kind that draws.
    static constexpr unsigned HVShapeTypeRectangle = 1;
    // The edges of strokeEdgeMask, the same bits as the background view's border edges.
    enum Edge : unsigned { EdgeMinX = 1, EdgeMaxX = 4, EdgeMinY = 8, EdgeMaxY = 32 };

    // A shape of the type with no edge mask and every other property zero or none.
    explicit HVShape(unsigned type);
    static std::shared_ptr<HVShape> shapeWithType(unsigned type);

    // Type 1 draws its rectangle (drawDirect), any other type its path (drawShape).
    void draw();
    // Sets the frame, then draws.
    void drawInRect(const QRectF &rect);
    // The rectangle into the current graphics context: with a corner radius the rounded
    // rectangle inset by the stroke width, filled and stroked (the edge mask plays no part);
    // otherwise the frame filled, then its whole outline stroked (mask 0) or one edge line, the
    // first of min-x, max-x, max-y, min-y that the mask holds.
    void drawDirect();
    // Fills the path, then strokes it with the painter's default line width. Other types than
    // the rectangle have no path and draw nothing.
    void drawShape();
    // The rounded rectangle of the frame (a corner radius above 0) or its plain rectangle; for
    // other types "NOT IMPLEMENTED" is reported and the path is empty.
    QPainterPath bezierPath() const;

    unsigned type() const { return _type; }
    const QRectF &frame() const { return _frame; }
    void setFrame(const QRectF &frame) { _frame = frame; }
    double cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(double radius) { _cornerRadius = radius; }
    double strokeWidth() const { return _strokeWidth; }
    void setStrokeWidth(double width) { _strokeWidth = width; }
    // An invalid colour means no stroke.
    const QColor &strokeColor() const { return _strokeColor; }
    void setStrokeColor(const QColor &color) { _strokeColor = color; }
    unsigned strokeEdgeMask() const { return _strokeEdgeMask; }
    void setStrokeEdgeMask(unsigned mask) { _strokeEdgeMask = mask; }
    // An invalid colour means no fill.
    const QColor &fillColor() const { return _fillColor; }
    void setFillColor(const QColor &color) { _fillColor = color; }

private:
    unsigned _type;
    QRectF _frame;
    double _cornerRadius = 0;
    double _strokeWidth = 0;
    QColor _strokeColor;
    unsigned _strokeEdgeMask = 0;
    QColor _fillColor;
};

// The view kit's rectangle functions and its not-found point, which the application's map and
// geo code use for screen rectangles and point searches.

// The rectangle spanned by the corners (x1, y1) and (x2, y2), given in either order: origin at the
// smaller coordinates, width and height the absolute differences.
inline CGRect HVMakeRectWithValues(double x1, double y1, double x2, double y2)
{
    return CGRectMakeWithPoints(x1, y1, x2, y2);
}

// The same normalised rectangle spanned by two corner points.
inline CGRect HVMakeRectWithCornerPoints(CGPoint a, CGPoint b)
{
    return CGRectMakeWithPoints(a.x, a.y, b.x, b.y);
}

// The answer of point searches that find nothing: (9999999.999999, 9999999.999999).
inline constexpr CGPoint HVNotFoundPoint = CGPointNotFound;
