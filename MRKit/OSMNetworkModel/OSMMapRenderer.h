#pragma once

#include "OSMMapRenderNode.h"
#include "OSMMapRenderStyleSheet.h"
#include "OSMNetworkTypes.h"

#include "CLLocationCoordinate2D.h"
#include "MKGeometry.h"

#include <QImage>
#include <QList>
#include <QSizeF>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class OSMRoutingModel;
class OSMSequence;

// Draws ways of the OSM routing model into a transparent image for a rectangle of map points,
// styled by the road style sheet. The roads overlay renders its tiles with one made per
// snapshot; the routing model keeps one for inspection (debugQuickLookObject), to which the
// road searches may hand their segments and points.
//
// The renderer works on the model's serial queue: its ways and the rendering are read and
// changed there only.
class OSMMapRenderer : public std::enable_shared_from_this<OSMMapRenderer>
{
public:
    // Keeps the model (weakly: the model keeps a renderer of its own) and a new style sheet,
    // and later, on the model's queue, takes all ways of the model as the ways to draw.
    static std::shared_ptr<OSMMapRenderer> initWithModel(const std::shared_ptr<OSMRoutingModel> &model);
    explicit OSMMapRenderer(const std::shared_ptr<OSMRoutingModel> &model);

    std::shared_ptr<OSMRoutingModel> model() const { return _model.lock(); }
    const OSMMapRenderStyleSheet &styles() const { return _styles; }
    const std::vector<OSMWayPtr> &ways() const { return _ways; }
    void setWays(std::vector<OSMWayPtr> ways) { _ways = std::move(ways); }
    // A road search's sequences, for inspection only.
    const std::vector<std::shared_ptr<OSMSequence>> &sequences() const { return _sequences; }
    void setSequences(std::vector<std::shared_ptr<OSMSequence>> sequences) { _sequences = std::move(sequences); }
    const std::vector<OSMSegmentPtr> &segments() const { return _segments; }
    void setSegments(std::vector<OSMSegmentPtr> segments) { _segments = std::move(segments); }
    const QList<CLLocation> &locations() const { return _locations; }
    void setLocations(QList<CLLocation> locations) { _locations = std::move(locations); }

    // The style sheet's zoom level of a scale in image points per map point: round(log2(scale))
    // + 20, held at 0 (scale 1/64 gives 14, 1/4 gives 18).
    static std::uint64_t zoomLevelForScale(double scale);
    // One node per way whose path's bounds meet the rectangle, in the order of the ways.
    std::vector<OSMMapRenderNode> renderNodesForMapRect(const MKMapRect &mapRect, std::uint64_t zoomLevel) const;
    // The ways meeting the rectangle, drawn at the smaller of the two scales of size to
    // rectangle: map point (x, y) lands at scale × (x − rect x, y − rect y), each way stroked in
    // its style's colour (black when it has none) with round caps, as many image points wide as
    // its style's width; a way without a width above 0 is left out. The background stays
    // transparent, and so does the part of the image that the rectangle does not fill. On the
    // model's queue.
    QImage imageWithSize(const QSizeF &size, const MKMapRect &mapRect) const;

    // A picture of all the model's ways (1 point wide, in the label colours in turn) with the
    // held search sequences (6 points wide) and segments (3 points wide), both at half opacity,
    // and points (circles of 12 points) over them,
    // 1024 points on its longer side; a null image when the model has no ways. For looking at
    // a search in the debugger or a test; waits for the model's queue when called elsewhere.
    QImage debugQuickLookObject() const;

    // Lets go of the model.
    void dispose();
    bool isDisposed() const { return _disposed.load(); }

private:
    QImage quickLookImageForWays(const std::vector<OSMWayPtr> &ways) const;

    std::atomic<bool> _disposed{false};
    std::weak_ptr<OSMRoutingModel> _model;
    OSMMapRenderStyleSheet _styles;
    std::vector<OSMWayPtr> _ways;
    std::vector<std::shared_ptr<OSMSequence>> _sequences;
    std::vector<OSMSegmentPtr> _segments;
    QList<CLLocation> _locations;
};

using OSMMapRendererPtr = std::shared_ptr<OSMMapRenderer>;
