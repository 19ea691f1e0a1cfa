#pragma once

#include "HVShape.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

#include <memory>
#include <unordered_map>

class HVBezierPathSketch;
class MapView;
class MRSection;
class MRTrack;
class MRWayPoint;

// The map view's recorded drawings ("sketches") of way points, sections and tracks, the tracks'
// screen paths, and the last turned image: recorded once and replayed. A pan moves them all by
// one shared offset; a new grid, zoom level or label type drops them. The view owns this object
// and hands it itself, whose screen coordinates and drawing styles the paths and sketches take.
class MapViewSketches
{
public:
    explicit MapViewSketches(MapView &view)
        : _view(view)
    {
    }
    MapViewSketches(const MapViewSketches &) = delete;
    MapViewSketches &operator=(const MapViewSketches &) = delete;

    // Inline: the visible-set update and every drawing pass look up thousands of sketches.
    std::shared_ptr<HVBezierPathSketch> sketchForWayPoint(const MRWayPoint *wayPoint) const
    {
        const auto found = _wayPointDrawSketches.find(wayPoint);
        if (found == _wayPointDrawSketches.end() || found->second.wayPoint.expired())
            return nullptr;
        return found->second.sketch;
    }
    void setSketchForWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint,
                              const std::shared_ptr<HVBezierPathSketch> &sketch);
    void forgetWayPoint(const MRWayPoint *wayPoint);
    std::shared_ptr<HVBezierPathSketch> sketchForSection(const std::shared_ptr<MRSection> &section) const
    {
        const auto found = _sectionDrawSketches.constFind(section.get());
        return found == _sectionDrawSketches.constEnd() ? nullptr : found->sketch;
    }
    void setSketchForSection(const std::shared_ptr<MRSection> &section, const std::shared_ptr<HVBezierPathSketch> &sketch);
    // The section's sketch, and those of its track.
    void forgetSection(const std::shared_ptr<MRSection> &section);
    void forgetSectionSketches() { _sectionDrawSketches.clear(); }
    void forgetAll();

    // The track's screen path, made anew and kept; nothing for a track of fewer than two points.
    std::shared_ptr<QPainterPath> bezierPathFromTrack(const std::shared_ptr<MRTrack> &track);
    std::shared_ptr<QPainterPath> cachedBezierPathForTrack(const std::shared_ptr<MRTrack> &track) const;
    void setCachedBezierPath(const std::shared_ptr<QPainterPath> &path, const std::shared_ptr<MRTrack> &track);
    std::shared_ptr<HVBezierPathSketch> sketchPathForTrack(const std::shared_ptr<MRTrack> &track,
                                                           unsigned long attributes, const QColor &color);
    // Every path and sketch follows the pan.
    void updateCachedPathsWithOffset(QPointF delta);

    // The image turned by the angle; the last one is kept until cleared.
    QImage rotateImage(const QImage &image, long angle);
    void clearRotateImageCache();

private:
    struct WayPointSketch
    {
        std::weak_ptr<MRWayPoint> wayPoint;
        std::shared_ptr<HVBezierPathSketch> sketch;
    };
    // The entry holds its section, so that no other section takes its address while it lasts.
    struct SectionSketch
    {
        std::shared_ptr<MRSection> section;
        std::shared_ptr<HVBezierPathSketch> sketch;
    };

    MapView &_view;
    // Weak keys: an entry whose way point is gone is ignored and dropped.
    std::unordered_map<const MRWayPoint *, WayPointSketch> _wayPointDrawSketches;
    std::size_t _wayPointSketchesAfterSweep = 64;
    // Looked up for every visible section in every full drawing: QHash keeps its entries side by
    // side, where a node map has each lookup wait for memory more than once.
    QHash<const MRSection *, SectionSketch> _sectionDrawSketches;
    std::unordered_map<std::shared_ptr<MRTrack>, std::shared_ptr<HVBezierPathSketch>> _trackDrawSketches;
    std::unordered_map<std::shared_ptr<MRTrack>, std::shared_ptr<QPainterPath>> _trackDrawBezierpathes;
    // The offset every sketch follows (HVBezierPathSketch::followSharedOffset), so that a pan
    // moves thousands of them at once.
    std::shared_ptr<QPointF> _sketchOffset = std::make_shared<QPointF>();
    QImage _cachedRotatedImage;
    QImage _cachedRotatedImageOriginal;
};
