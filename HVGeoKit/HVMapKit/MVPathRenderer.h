#pragma once

#include "GeoLocationTrack.h"
#include "HVCGPointPath.h"
#include "HVCGPointPathRenderer.h"
#include "HVFloatRange.h"
#include "TBDispatchQueue.h"

#include "Platform/MapKit/PolylineRenderer.h"

#include <QColor>
#include <QList>

#include <functional>
#include <memory>

class GeoLocationTrackPoint;

// Draws one map path into the map view's tiles: a white underlay, the stroke in the path's
// colour, ascent segments coloured by their slope, and the selected stretch on top. It works
// on the track in its own drawing points, simplified per zoom scale, and keeps what it has built
// until the zoom scale or its settings change. The map view draws from its workers while the
// path sets things from the main thread: every field and all drawing live behind the private
// serial queue "MVPathRenderer.privateQueue".
class MVPathRenderer : public platform::PolylineRenderer
{
public:
    static constexpr std::size_t ascentColorCount = 11;
    // Only tracks shorter than this get ascent segments.
    static constexpr double AscentTrackLimit = 300000;
    static constexpr double AscentStretch = 250;

    explicit MVPathRenderer(std::shared_ptr<platform::PolylineOverlay> polyline);

    static const QList<QColor> &ascentColors();

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    void synchonized(const std::function<void()> &block);

    std::shared_ptr<HVFloatRange> selectionRange();
    void setSelectionRange(const std::shared_ptr<HVFloatRange> &selectionRange);
    bool highlighted();
    void setHighlighted(bool highlighted);
    bool displayGradientsOverlay();
    void setDisplayGradientsOverlay(bool display);
    GeoLocationTrackPtr track();
    void setTrack(const GeoLocationTrackPtr &track);
    std::uint64_t pathType();
    void setPathType(std::uint64_t pathType);

    void drawMapRect(const platform::MapRect &mapRect, double zoomScale, QPainter &context) override;
    void ensurePointPathRendererForZoomScale(double zoomScale);
    void invalidatePointPathRenderer();
    std::shared_ptr<HVCGPointPath> pointPath();
    std::shared_ptr<HVCGPointPath> selectionPath();
    static double pathWidthForZoomScale(double zoomScale);
    double p_smoothedAltitudeForTrackPointAtDistance(double distance);
    double p_smoothedAltitudeForTrackPoint(const GeoLocationTrackPoint &trackPoint);

    // What the last build made (for tests and benchmarks): the zoom scale, the ascent segments'
    // colour indexes, and how many builds there were.
    double pointPathRendererZoomScale();
    QList<std::size_t> ascentColorIndexes();
    int pointPathRendererBuildCount();

private:
    void ensureOnQueue() const;
    void strokeRenderer(const std::shared_ptr<HVCGPointPathRenderer> &renderer, QPainter &context) const;

    TBDispatchQueuePtr _dispatchQueue;
    std::shared_ptr<HVCGPointPath> _pointPath;
    double _pointPathRendererZoomScale = 0;
    std::shared_ptr<HVCGPointPathRenderer> _pointPathRenderer;
    std::shared_ptr<HVCGPointPathRenderer> _underlayPathRenderer;
    std::shared_ptr<HVFloatRange> _selectionRange;
    std::shared_ptr<HVCGPointPath> _selectionPath;
    bool _hasSelectionPath = false;
    QList<std::shared_ptr<HVCGPointPathRenderer>> _gradientPathRenderers;
    QList<std::size_t> _gradientColorIndexes;
    bool _highlighted = false;
    bool _displayGradientsOverlay = false;
    GeoLocationTrackPtr _track;
    std::uint64_t _pathType = 0;
    int _buildCount = 0;
};
