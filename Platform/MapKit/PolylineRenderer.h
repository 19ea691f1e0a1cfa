#pragma once

#include "Platform/MapKit/OverlayRenderer.h"
#include "Platform/MapKit/Polyline.h"

#include <QColor>
#include <QPainterPath>

#include <memory>
#include <mutex>

namespace platform {

// An overlay that is a polyline of map points.
class PolylineOverlay : public Overlay
{
public:
    explicit PolylineOverlay(Polyline polyline) : _polyline(std::move(polyline)) {}
    const Polyline &polyline() const { return _polyline; }
    MapRect boundingMapRect() const override { return _polyline.boundingMapRect(); }

private:
    Polyline _polyline;
};

// Strokes a polyline: its path in the renderer's coordinates is made once (createPath) and
// stroked at a line width given in view points, whatever the zoom scale.
class PolylineRenderer : public OverlayRenderer
{
public:
    explicit PolylineRenderer(std::shared_ptr<PolylineOverlay> polyline);

    const Polyline &polyline() const;

    QColor strokeColor() const;
    void setStrokeColor(const QColor &color);
    QColor fillColor() const;
    void setFillColor(const QColor &color);
    // In view points.
    double lineWidth() const;
    void setLineWidth(double lineWidth);
    Qt::PenCapStyle lineCap() const;
    void setLineCap(Qt::PenCapStyle cap);
    Qt::PenJoinStyle lineJoin() const;
    void setLineJoin(Qt::PenJoinStyle join);

    // The path, made on first use.
    QPainterPath path();
    // Makes the path of the polyline's points; subclasses draw another shape.
    virtual void createPath();
    // Drops the path, so the next drawing makes it again.
    void invalidatePath();
    void setPath(const QPainterPath &path);

    // Sets the pen of the stroke properties at the zoom scale on the context.
    void applyStrokePropertiesToContext(QPainter &context, double zoomScale) const;
    void strokePath(const QPainterPath &path, QPainter &context) const;
    void fillPath(const QPainterPath &path, QPainter &context) const;

    void drawMapRect(const MapRect &mapRect, double zoomScale, QPainter &context) override;

protected:
    mutable std::recursive_mutex _pathMutex;

private:
    std::shared_ptr<PolylineOverlay> _polylineOverlay;
    QPainterPath _path;
    bool _hasPath = false;
    QColor _strokeColor = QColor(0, 0, 255);
    QColor _fillColor;
    double _lineWidth = 0;
    Qt::PenCapStyle _lineCap = Qt::RoundCap;
    Qt::PenJoinStyle _lineJoin = Qt::RoundJoin;
};

} // namespace platform
