#pragma once

#include "CGGeometry.h"

#include "Platform/Foundation/Object.h"

#include <QColor>
#include <QList>

#include <memory>
#include <mutex>

class HVCGPointPath;
class QPainter;
class TBSerialDispatchQueue;

// Draws one point path with a style: fill colour, stroke colour and width, line cap and join, a
// dash pattern, and optionally a band of a given width around the path (the outline) whose
// per-segment quadrilaterals can each be filled with a colour of their own. The map's path
// renderers keep one per zoom scale and stroke route and track lines with it from their drawing
// threads, so the renderer confines its path, its caches and all drawing to its private serial
// queue; every public operation runs there synchronously (also when called from the queue
// itself, so the operations may call one another).
//
// The band and its pieces are built once, on the first request that needs them; a later style
// change keeps the band already built. The style properties are read and written atomically.
class HVCGPointPathRenderer : public platform::Object
{
public:
    // An empty point path, rounded caps and joins, segment colours drawn.
    HVCGPointPathRenderer();
    // A renderer of a copy of the path; a null path or one of fewer than two elements is
    // reported (and the renderer keeps an empty path for a null one).
    static std::shared_ptr<HVCGPointPathRenderer> initWithPointPath(const std::shared_ptr<HVCGPointPath> &pointPath);

    // ---- Style ----
    // An invalid colour stands for none.
    QColor fillColor() const;
    void setFillColor(const QColor &fillColor);
    QColor strokeColor() const;
    void setStrokeColor(const QColor &strokeColor);
    double strokeWidth() const;
    void setStrokeWidth(double strokeWidth);
    // 0 butt, 1 rounded, 2 square.
    int lineCap() const;
    void setLineCap(int lineCap);
    // 0 mitred, 1 rounded, 2 bevelled.
    int lineJoin() const;
    void setLineJoin(int lineJoin);
    // Dashes are drawn only when both lengths are greater than 0.
    double lineDashStroke() const;
    void setLineDashStroke(double lineDashStroke);
    double lineDashPause() const;
    void setLineDashPause(double lineDashPause);
    // The full width of the band around the path; 0 or less for no band.
    double outlineWidth() const;
    void setOutlineWidth(double outlineWidth);
    // One colour per segment of the path, filling the band's pieces in order.
    QList<QColor> segmentFillColors() const;
    void setSegmentFillColors(const QList<QColor> &segmentFillColors);
    bool drawsSegments() const;
    void setDrawsSegments(bool drawsSegments);

    // The band's bounds when there is a band, else the path's (the stroke width not added).
    CGRect bounds() const;

    // ---- Drawing (into the painter's current user space) ----
    // Fills when there is a fill colour, then strokes when there is a stroke colour and a
    // stroke width greater than 0.
    void drawInContext(QPainter *context) const;
    // Strokes the band when there is one, else the path.
    void strokeInContext(QPainter *context) const;
    // Fills the band (or, without one, the path) with the fill colour; then, with a band,
    // segment colours and drawsSegments, fills the band's pieces with their colours.
    void fillInContext(QPainter *context) const;

    // ---- Work on the private queue (each reports being called elsewhere) ----
    void p_strokePath(const HVCGPointPath &path, QPainter *context) const;
    void p_fillPath(const HVCGPointPath &path, QPainter *context) const;
    // Fills piece i with colour i. A number of colours other than the number of path segments
    // is reported; pieces beyond the last colour stay unfilled.
    void p_fillOutlineSegmentsInContext(QPainter *context) const;
    void p_ensureOutlinePath() const;
    // Builds the band again together with its pieces, when the pieces are missing.
    void p_ensureSegments() const;
    void p_resetCaches() const;
    // The closed band around the path, half the outline width on either side, or null without
    // an outline width; with include set, also appends one closed quadrilateral per band piece
    // to the segments.
    std::shared_ptr<HVCGPointPath> p_createOutlinePathIncludingSegments(bool include) const;

    // The cached band and its pieces as built so far (null and empty before the first use).
    std::shared_ptr<const HVCGPointPath> outlinePath() const;
    QList<std::shared_ptr<const HVCGPointPath>> segments() const;

private:
    bool onPrivateQueue() const;
    template<typename Block>
    void onQueue(Block &&block) const;

    std::shared_ptr<HVCGPointPath> _pointPath;
    // The caches, touched only on the private queue.
    mutable std::shared_ptr<HVCGPointPath> _outlinePath;
    // Null until the pieces are asked for.
    mutable std::shared_ptr<QList<std::shared_ptr<HVCGPointPath>>> _segments;
    std::shared_ptr<TBSerialDispatchQueue> _dispatchQueue;

    // The style is read and written whole under one lock, from any thread.
    template<typename T>
    T readStyle(const T &field) const
    {
        std::lock_guard lock(_propertiesLock);
        return field;
    }
    template<typename T>
    void writeStyle(T &field, const T &value)
    {
        std::lock_guard lock(_propertiesLock);
        field = value;
    }

    mutable std::mutex _propertiesLock;
    bool _drawsSegments = true;
    int _lineCap = 1;
    int _lineJoin = 1;
    QColor _fillColor;
    QColor _strokeColor;
    double _strokeWidth = 0;
    double _lineDashStroke = 0;
    double _lineDashPause = 0;
    double _outlineWidth = 0;
    QList<QColor> _segmentFillColors;
};
