#pragma once

#include "GeoSourceManager.h"
#include "GeoTreeReference.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"
#include "Platform/MapKit/BaseMapRenderer.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <vector>

class AbstractGeoSource;

// Draws the base map of map snapshots from the kit's tile sources, since this platform has no
// map service of its own. The geo kit installs one (platform::MapSnapshotter::setBaseMapRenderer).
//
// For each layer of the asked map type it picks the zoom level whose 256-pixel tiles come
// closest to the image's scale (within the source's zoom range), lists the tiles over the map
// rectangle — columns wrap across the antimeridian, rows stop at the world's north and south
// edges, where the image stays transparent — loads each through the tile loader and draws them
// stretched into their places, the layers in order. The standard maps come from OpenStreetMap,
// satellite imagery from MapBox; the hybrid maps draw the roads overlay over the imagery.
//
// The tiles carry their points of interest and buildings drawn in, so the request's switches
// for those change nothing here.
//
// One tile that cannot be loaded or decoded fails the whole render with an error naming the
// tile: a snapshot with holes would be cached and shown as if it were the map. The completion
// runs exactly once, after the last tile or at the first failure.
class GeoSourceBaseMapRenderer : public platform::BaseMapRenderer
{
public:
    // The source manager's tile completion: (data, disk-cache file URL, error, origin).
    using TileCompletionHandler = GeoSourceManager::TileCompletionHandler;
    // Loads one tile and calls the handler once, through the completion queue.
    using TileLoader = std::function<void(const GeoTreeReference &reference, const TBDispatchQueuePtr &completionQueue,
                                          TileCompletionHandler completionHandler)>;

    // The most tiles one layer of a render may take. A zoom level matched to the image never
    // comes near it (a 16384-pixel square takes fewer than 9000); only a source whose lowest zoom
    // lies far above the image's scale does, and it is refused rather than fetched.
    static constexpr std::size_t MaximumTileCount = 16384;

    // Loads through the shared source manager (made on the first tile, not here).
    GeoSourceBaseMapRenderer();
    explicit GeoSourceBaseMapRenderer(TileLoader tileLoader);

    void renderMapRect(const platform::BaseMapRenderRequest &request, Completion completion) override;

    // The sources drawn for a map type, bottom layer first. Map types this kit does not know
    // (stored by a later version) draw the standard map.
    static QList<AbstractGeoSource *> geoSourcesForMapType(platform::MapType mapType);
    // The zoom level of the source's tiles for the request: the one whose tiles, 256 pixels
    // wide, are drawn nearest their own size, held to the source's zoom range.
    static std::uint64_t zoomLevelForRequest(const platform::BaseMapRenderRequest &request,
                                             const AbstractGeoSource *geoSource);

    // A tile of a render and where it lands in the image: once for each time the map rectangle
    // holds it (a rectangle wider than the world shows a tile more than once).
    struct TilePlacement
    {
        GeoTreeReference reference;
        std::vector<QRect> targets;
    };
    // The tiles of the source at the zoom level over the request's map rectangle, row by row
    // from the north-west; false with the error when the rectangle is no map area or would take
    // more than MaximumTileCount tiles.
    static bool tilePlacementsForRequest(const platform::BaseMapRenderRequest &request, AbstractGeoSource *geoSource,
                                         std::uint64_t zoomLevel, std::vector<TilePlacement> &placements,
                                         platform::Error *error);

private:
    TileLoader _tileLoader;
    TBDispatchQueuePtr _dispatchQueue;
};
