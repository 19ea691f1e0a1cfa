/*
 * Draws a rectangle from the colours, widths and edge mask stored in the shape into whichever
 * painter is current at the time of the call. draw() chooses the route by type: the rectangle goes
 * straight to the graphics-context helpers, other types go through a path. Colours and widths have
 * to be set beforehand, since drawInRect() passes in the frame alone. Without a current painter
 * both routes draw nothing.
 */
#include "HVShape.h"

#include "BezierPath+MRKitCoreAppKit.h"
#include "HVCGFunctions.h"
#include "HVDebug.h"

#include <QPainter>

HVShape::HVShape(unsigned type)
    : _type(type)
{
}

std::shared_ptr<HVShape> HVShape::shapeWithType(unsigned type)
{
    return std::make_shared<HVShape>(type);
}

void HVShape::draw()
{
    if (_type == HVShapeTypeRectangle)
        drawDirect();
    else
        drawShape();
}

void HVShape::drawInRect(const QRectF &rect)
{
    // The frame stays set afterwards, so a later draw() repeats this rectangle.
    _frame = rect;
    draw();
}

void HVShape::drawDirect()
{
    QPainter *context = HVCGContextGetCurrent();
    if (!context)
        return;
    if (_cornerRadius > 0) {
        HVCGContextDrawRoundedRect(context, _fillColor, _strokeColor, _cornerRadius, _strokeWidth, _frame);
        return;
    }
    if (_fillColor.isValid())
        HVCGRectFill(_fillColor, context, _frame);
    if (!_strokeColor.isValid())
        return;
    if (_strokeEdgeMask == 0) {
        HVCGRectStroke(_strokeColor, context, _strokeWidth, _frame);
        return;
    }
    // One edge only: the first of this order that the mask holds.
    const double h = _strokeWidth * 0.5;
    // The line is moved inward by half its width: with a left edge of 10 and a width of 4 it runs
    // at x = 12, covering 10 to 14.
    const double minX = _frame.left(), maxX = _frame.right(), minY = _frame.top(), maxY = _frame.bottom();
    if (_strokeEdgeMask & EdgeMinX)
        HVCGLineStroke(_strokeColor, minX + h, minY, minX + h, maxY, _strokeWidth);
    else if (_strokeEdgeMask & EdgeMaxX)
        HVCGLineStroke(_strokeColor, maxX - h, minY, maxX - h, maxY, _strokeWidth);
    else if (_strokeEdgeMask & EdgeMaxY)
        HVCGLineStroke(_strokeColor, minX, maxY - h, maxX, maxY - h, _strokeWidth);
    else if (_strokeEdgeMask & EdgeMinY)
        HVCGLineStroke(_strokeColor, minX, minY + h, maxX, minY + h, _strokeWidth);
}

void HVShape::drawShape()
{
    // The path is built before the painter is looked up, so a type without one is reported even
    // when there is nothing to draw into.
    const QPainterPath path = bezierPath();
    QPainter *context = HVCGContextGetCurrent();
    if (path.isEmpty() || !context)
        return;
    // Saving here keeps the pen and brush set below from reaching whatever is drawn next.
    context->save();
    if (_fillColor.isValid())
        context->fillPath(path, _fillColor);
    if (_strokeColor.isValid()) {
        // The platform's default line width of a path.
        context->setBrush(Qt::NoBrush);
        context->setPen(QPen(_strokeColor, 1.0));
        context->drawPath(path);
    }
    context->restore();
}

QPainterPath HVShape::bezierPath() const
{
    if (_type != HVShapeTypeRectangle) {
        HVDebugBreak(QStringLiteral("NOT IMPLEMENTED"));
        return {};
    }
    if (_cornerRadius > 0)
        return MRKitCoreAppKit::bezierPathWithRoundedRect(_frame, _cornerRadius);
    QPainterPath path;
    path.addRect(_frame);
    return path;
}
