#pragma once

// A routing model of its own queue holding a few ways around a point near Munich, with the
// regions around them marked loaded, so that snapshots of the area need no download.

#include "OSMTestNetwork.h"

#include "OSMMapRenderer.h"
#include "OSMRoutingModel.h"
#include "OSMWay.h"

#include "MKGeometry.h"
#include "MVProjection.h"
#include "TBDispatchQueue.h"

#include <QImage>

#include <cmath>

namespace osmtest {

inline constexpr CLLocationCoordinate2D SnapshotCentre{48.1, 11.5};

// A way east-west through the coordinate, 0.01° on either side.
inline OSMWayPtr eastWestWay(std::uint64_t id, CLLocationCoordinate2D through, const OSMTags &tags)
{
    std::vector<OSMNodePtr> nodes;
    for (int i = 0; i < 3; ++i)
        nodes.push_back(node(id * 10 + std::uint64_t(i), through.latitude, through.longitude + (i - 1) * 0.01));
    return way(id, nodes, tags);
}

// A model on a queue of its own; the ways are integrated into the region of the centre, and the
// regions around it are marked loaded (empty).
inline std::shared_ptr<OSMRoutingModel> snapshotModel(const QString &label, const std::vector<OSMWayPtr> &ways)
{
    auto model = OSMRoutingModel::initWithDispatchQueue(TBDispatchQueue::queueWithLabel(label), 13);
    model->dispatchQueue()->synchronouslyDispatchBlock([&] {
        const OSMTileIndexCoordinate centre = model->regionIndexForCoordinate(SnapshotCentre);
        const auto ignore = [](const std::vector<OSMWayPtr> &, OSMRoutingImportOptions, const platform::Error &) {};
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const OSMTileIndexCoordinate region{centre.x + dx, centre.y + dy, centre.z};
                model->integrateWays(dx == 0 && dy == 0 ? ways : std::vector<OSMWayPtr>{}, region, 0, ignore);
            }
    });
    return model;
}

// The zoom-14 tile that holds the centre, and its coordinate region.
inline GeoLocationIndexCoordinate snapshotTile(std::uint64_t zoom = 14)
{
    return MVProjection(zoom, 256).tileIndexForCoordinate(SnapshotCentre);
}
inline GeoLocationRegion snapshotTileRegion(std::uint64_t zoom = 14)
{
    return MVProjection(zoom, 256).tileCoordinateRegionForTileIndex(snapshotTile(zoom));
}

inline bool isTransparentImage(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace osmtest
