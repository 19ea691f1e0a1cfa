#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <cstdint>

class UXGraphicsContext;

// A rectangle or rounded rectangle filled with a colour, with a border band along chosen edges.
// The paths are built at drawing time and kept while the inputs stay the same.
class UXShapeFrame
{
public:
    // Edge bits: 1 the edge at the largest y, 2 the smallest x, 4 the smallest y, 8 the largest x.
    double borderWidth() const { return _borderWidth; }
    void setBorderWidth(double width) { _borderWidth = width; }
    double borderRadius() const { return _borderRadius; }
    void setBorderRadius(double radius) { _borderRadius = radius; }
    unsigned borderEdges() const { return _borderEdges; }
    void setBorderEdges(unsigned edges) { _borderEdges = edges; }
    const QColor &borderColor() const { return _borderColor; }
    void setBorderColor(const QColor &color) { _borderColor = color; }
    const QColor &fillColor() const { return _fillColor; }
    void setFillColor(const QColor &color) { _fillColor = color; }

    // Builds the paths for the rect when missing or built for other inputs.
    void ensureShapePathForRect(const QRectF &rect);
    // Fills the shape, then the border band.
    void drawInRect(const QRectF &rect, UXGraphicsContext &context);
    void invalidatePath();
    void dispose();
    bool isDisposed() const { return _disposed; }

    // The paths last built (empty when none).
    const QPainterPath &shapePath() const { return _shapePath; }
    const QPainterPath &outlinePath() const { return _outlinePath; }

private:
    uint64_t shapeKey(const QRectF &rect) const;

    double _borderWidth = 1.0;
    double _borderRadius = 0;
    unsigned _borderEdges = 0;
    QColor _borderColor;
    QColor _fillColor;
    QPainterPath _shapePath;
    QPainterPath _outlinePath;
    bool _hasPaths = false;
    uint64_t _shapeKey = 0;
    QRectF _pathRect;
    double _pathBorderWidth = 0;
    double _pathBorderRadius = 0;
    bool _disposed = false;
};
