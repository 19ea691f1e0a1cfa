/*
 * Builds and caches two paths for a rectangle, the shape and the band of its border, and fills
 * each with its own colour. Drawing compares a key and the exact sizes with those of the cached
 * paths and rebuilds on a difference. The setters merely store values, so a change takes effect at
 * the next drawing.
 */
#include "UXShapeFrame.h"

#include "UXGraphicsContext.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

uint64_t UXShapeFrame::shapeKey(const QRectF &rect) const
{
    // Going through the signed type keeps negative values defined, which a direct cast to unsigned
    // would not; the fraction is dropped, so 1.2 and 1.9 both give 1.
    auto whole = [](double value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); };
    auto colorHash = [](const QColor &color) -> uint64_t { return color.isValid() ? color.rgba64() : 0; };
    const uint64_t values[] = {whole(_borderRadius), _borderEdges, colorHash(_borderColor), colorHash(_fillColor),
                               whole(rect.width()), whole(rect.height())};
    // The order of the values matters: a border width of 1 starts the key at 647, then each step
    // multiplies by 38 and adds, wrapping on overflow.
    uint64_t key = whole(_borderWidth) + 646;
    for (const uint64_t value : values)
        key = key * 38 + value;
    return key;
}

void UXShapeFrame::ensureShapePathForRect(const QRectF &rect)
{
    const uint64_t key = shapeKey(rect);
    // The key keeps only whole widths and sizes, so a change below one point would keep paths of
    // the wrong width; the exact rectangle and widths are compared as well.
    if (key != _shapeKey || rect != _pathRect || _borderWidth != _pathBorderWidth || _borderRadius != _pathBorderRadius)
        invalidatePath();
    _shapeKey = key;
    if (_hasPaths)
        return;
    _pathRect = rect;
    _pathBorderWidth = _borderWidth;
    _pathBorderRadius = _borderRadius;
    const bool hasBorder = _borderEdges != 0 && _borderWidth > 0 && _borderColor.isValid();
    QPainterPathStroker stroker;
    stroker.setWidth(_borderWidth);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    if (_borderRadius != 0) {
        // Radii beyond half the shorter side, or below zero, are no rounded rectangle: clamp.
        const double radius = std::clamp(std::fabs(_borderRadius), 0.0, std::min(rect.width(), rect.height()) / 2);
        _shapePath.addRoundedRect(rect, radius, radius);
        // The stroke is centred on the shape, so a border of width 2 lies 1 inside and 1 outside,
        // and any non-zero edge bits give the whole outline.
        if (hasBorder)
            _outlinePath = stroker.createStroke(_shapePath);
    } else {
        _shapePath.addRect(rect);
        if (hasBorder) {
            // Each line moves inwards by half the width to keep its band inside: with width 2 and
            // the left edge at 0, the line runs at 1 and covers 0 to 2.
            const double half = _borderWidth / 2;
            QPainterPath lines;
            if (_borderEdges & 2) {
                lines.moveTo(rect.left() + half, rect.top());
                lines.lineTo(rect.left() + half, rect.bottom());
            }
            if (_borderEdges & 1) {
                lines.moveTo(rect.left(), rect.bottom() - half);
                lines.lineTo(rect.right(), rect.bottom() - half);
            }
            if (_borderEdges & 8) {
                lines.moveTo(rect.right() - half, rect.top());
                lines.lineTo(rect.right() - half, rect.bottom());
            }
            if (_borderEdges & 4) {
                lines.moveTo(rect.left(), rect.top() + half);
                lines.lineTo(rect.right(), rect.top() + half);
            }
            _outlinePath = stroker.createStroke(lines);
        }
    }
    _hasPaths = true;
}

void UXShapeFrame::drawInRect(const QRectF &rect, UXGraphicsContext &context)
{
    ensureShapePathForRect(rect);
    QPainter *ctx = context.ctx();
    if (!ctx)
        return;
    ctx->save();
    if (_fillColor.isValid())
        ctx->fillPath(_shapePath, _fillColor);
    if (_borderColor.isValid() && !_outlinePath.isEmpty())
        ctx->fillPath(_outlinePath, _borderColor);
    ctx->restore();
}

void UXShapeFrame::invalidatePath()
{
    _shapePath = QPainterPath();
    _outlinePath = QPainterPath();
    _hasPaths = false;
}

void UXShapeFrame::dispose()
{
    invalidatePath();
    _disposed = true;
}
