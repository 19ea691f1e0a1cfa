#pragma once

#include "MVTile.h"
#include "MVTileCache.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"
#include "Platform/MapKit/TileOverlay.h"

#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <mutex>

class AbstractGeoSource;
class GeoSourceManager;
class MVMapView;

// The tile overlay of every map view of the kit: for each tile its renderer needs it decides
// which of eleven layers to show (base map, hill shading, contours, gradients, roads, trails and
// symbol overlays, from the source manager's catalogue and switches), loads the missing ones
// through the source manager, keeps the tiles in its tile cache and has the renderer redraw as
// layers arrive. It keeps the map view's map type in step with the base source and discards its
// tiles whenever the sources or the overlay switches change.
//
// All overlays share one serial queue, "MVTileOverlay.privateQueue"; the tile cache is bound to
// it and the source manager answers on it.
class MVTileOverlay : public platform::TileOverlay, public std::enable_shared_from_this<MVTileOverlay>
{
public:
    // (tile or null when the load failed, error or null), on the overlay's queue.
    using UpdateBlock = std::function<void(const MVTilePtr &tile, const platform::Error &error)>;

    static constexpr std::uint64_t LayerCount = 11;
    // Seconds between a tile's purge checks.
    static constexpr double PurgeCheckInterval = 20;

    static const TBDispatchQueuePtr &sharedDispatchQueue();

    // A new overlay of the map view, observing the manager (the shared one when null).
    static std::shared_ptr<MVTileOverlay> overlayWithMapView(MVMapView *mapView,
                                                             std::shared_ptr<GeoSourceManager> manager = nullptr);
    MVTileOverlay(MVMapView *mapView, std::shared_ptr<GeoSourceManager> manager);
    ~MVTileOverlay() override;

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    MVMapView *mapView() const;
    const std::shared_ptr<GeoSourceManager> &sourceManager() const { return _sourceManager; }
    const MVTileCachePtr &tileCache() const { return _tileCache; }

    void loadTileAtPath(const platform::TileOverlayPath &path, UpdateBlock updateBlock);
    // The platform's entry: not used by the kit's renderer; never answers.
    void loadTileAtPath(const platform::TileOverlayPath &path, LoadResult result) override;
    MVTilePtr tileForPath(const platform::TileOverlayPath &path, bool createIfNone);
    bool canReplaceMapContent() const override;
    bool isSystemMapTypeForPath(const platform::TileOverlayPath &path);
    bool canRenderInHIDPIForPath(const platform::TileOverlayPath &path);

    AbstractGeoSource *g_baseGeoSourceForPath(const platform::TileOverlayPath &path);
    // The source of a slot for the path, per the table of slots; null for none.
    virtual AbstractGeoSource *g_mapTileGeoSourceForLayerIndex(std::uint64_t layerIndex,
                                                               const platform::TileOverlayPath &path);
    // The slots wanted for the path (on the queue).
    QSet<std::uint64_t> p_wantedLayersForPath(const platform::TileOverlayPath &path);
    void g_reloadData();
    void g_reloadDataForPath(const platform::TileOverlayPath &path);
    void schedulePurgeTileForPath(const platform::TileOverlayPath &path);
    void observeGeoSourceManager();
    void unobserveGeoSourceManager();
    void updateAfterGeoSourceDidChange();
    void dispose();
    bool isDisposed() const;
    QString description() const;
    platform::TileOverlayPath lastTilePath() const;

protected:
    // Sets the map view's map type to the source's, on the main thread (later when called
    // elsewhere).
    void setMapTypeOfMapView(std::uint64_t mapType) const;

private:
    void p_loadLayer(std::uint64_t layerIndex, const platform::TileOverlayPath &path, const UpdateBlock &updateBlock);
    void p_purgeCheck(const platform::TileOverlayPath &path);
    void ensureOnQueue() const;
    // The layers of the path that are wanted and have a source.
    QSet<std::uint64_t> p_loadableLayers(const QSet<std::uint64_t> &wanted, const platform::TileOverlayPath &path);

    bool _disposed = false;
    TBDispatchQueuePtr _dispatchQueue;
    QPointer<MVMapView> _mapView;
    std::shared_ptr<GeoSourceManager> _sourceManager;
    MVTileCachePtr _tileCache;
    platform::TileOverlayPath _lastTilePath{0, 0, 99, 1};
    bool _observing = false;
};

using MVTileOverlayPtr = std::shared_ptr<MVTileOverlay>;
