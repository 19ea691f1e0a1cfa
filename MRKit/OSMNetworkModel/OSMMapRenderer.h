#pragma once

#include "OSMNetworkTypes.h"

#include "CLLocationCoordinate2D.h"

#include <QList>

#include <memory>
#include <vector>

class OSMRoutingModel;
class OSMSequence;

// What a renderer of the road network holds to draw: the ways of its model, and for inspecting
// a road search the search's sequences, segments and points. The routing operation and the
// find-route service keep one each and fill it as their search goes, so that the state of the
// last search can be looked at.
//
// Its values are set and read on the routing model's queue.
class OSMMapRenderer
{
public:
    // A renderer on the model; its ways become all ways of the model, later on the model's queue.
    static std::shared_ptr<OSMMapRenderer> initWithModel(const std::shared_ptr<OSMRoutingModel> &model);
    explicit OSMMapRenderer(std::shared_ptr<OSMRoutingModel> model);
    ~OSMMapRenderer();
    OSMMapRenderer(const OSMMapRenderer &) = delete;
    OSMMapRenderer &operator=(const OSMMapRenderer &) = delete;

    const std::shared_ptr<OSMRoutingModel> &model() const { return _model; }
    const std::vector<OSMWayPtr> &ways() const { return _ways; }
    void setWays(std::vector<OSMWayPtr> ways) { _ways = std::move(ways); }
    const std::vector<std::shared_ptr<OSMSequence>> &sequences() const { return _sequences; }
    void setSequences(std::vector<std::shared_ptr<OSMSequence>> sequences) { _sequences = std::move(sequences); }
    const std::vector<OSMSegmentPtr> &segments() const { return _segments; }
    void setSegments(std::vector<OSMSegmentPtr> segments) { _segments = std::move(segments); }
    const QList<CLLocation> &locations() const { return _locations; }
    void setLocations(QList<CLLocation> locations) { _locations = std::move(locations); }

    // Lets the model go.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    bool _disposed = false;
    std::shared_ptr<OSMRoutingModel> _model;
    std::vector<OSMWayPtr> _ways;
    std::vector<std::shared_ptr<OSMSequence>> _sequences;
    std::vector<OSMSegmentPtr> _segments;
    QList<CLLocation> _locations;
};
