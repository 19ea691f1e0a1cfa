/*
 * Decides which layers a map tile needs, loads them from their sources into cached tiles, and has
 * the map redraw when sources change. A load request picks the wanted slots for its path, skips
 * those the tile already has, and hands each remaining one to the source manager, whose answer is
 * stored through tileForPath and appendData. State such as the cache and the last path belongs to
 * one serial queue shared by the overlays, while the map view and its renderer are used on the
 * main thread. Work put off to either side holds the overlay weakly and checks that it still
 * exists.
 */
#include "MVTileOverlay.h"

#include "AbstractGeoSource.h"
#include "GeoLocationPixelProjection.h"
#include "GeoSourceManager.h"
#include "GeoTreeReference.h"
#include "HVDebug.h"
#include "HVNetworkMonitor.h"
#include "MVMapView.h"
#include "MVTileOverlayRenderer.h"

#include "Platform/Dispatch/DispatchQueue.h"

namespace {

// Registering and unregistering both walk this list, so the names stay paired.
const QStringList &sourceNotificationNames()
{
    static const QStringList names{GeoSourceDidBecameReadyNotification, GeoSourceDidChangeNotification,
                                   GeoSourceDidChangeOverlaysDisplayNotification};
    return names;
}

} // namespace

const TBDispatchQueuePtr &MVTileOverlay::sharedDispatchQueue()
{
    static const TBDispatchQueuePtr queue =
        TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("MVTileOverlay.privateQueue"));
    return queue;
}

std::shared_ptr<MVTileOverlay> MVTileOverlay::overlayWithMapView(MVMapView *mapView,
                                                                 std::shared_ptr<GeoSourceManager> manager)
{
    auto overlay = std::make_shared<MVTileOverlay>(mapView, std::move(manager));
    // Has to follow construction: the observers capture weak_from_this, which is empty until a
    // shared pointer owns the overlay.
    overlay->observeGeoSourceManager();
    return overlay;
}

MVTileOverlay::MVTileOverlay(MVMapView *mapView, std::shared_ptr<GeoSourceManager> manager)
    : _dispatchQueue(sharedDispatchQueue())
    , _mapView(mapView)
    , _sourceManager(manager ? std::move(manager) : GeoSourceManager::sharedManager())
{
    if (!mapView)
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("mapView")));
    // The cache gets the overlay's own queue, so cache calls made from blocks on that queue run at
    // once instead of waiting.
    _dispatchQueue->synchronouslyDispatchBlock([&] { _tileCache = std::make_shared<MVTileCache>(_dispatchQueue); });
}

MVTileOverlay::~MVTileOverlay()
{
    // The last reference may be one that a block on the queue took from its weak pointer, so this
    // can run there as well as on a caller's thread.
    if (!_disposed) {
        // Released without dispose: end the registrations and the cache all the same.
        unobserveGeoSourceManager();
        if (_tileCache)
            _tileCache->dispose();
        _disposed = true;
    }
}

MVMapView *MVTileOverlay::mapView() const
{
    return _mapView.data();
}

void MVTileOverlay::ensureOnQueue() const
{
    if (!_dispatchQueue->isCurrentDispatchQueue())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_dispatchQueue.isCurrentDispatchQueue")));
}

platform::TileOverlayPath MVTileOverlay::lastTilePath() const
{
    return _dispatchQueue->synchronouslyRead([&] { return _lastTilePath; });
}

// ---- Sources of the slots ----

AbstractGeoSource *MVTileOverlay::g_baseGeoSourceForPath(const platform::TileOverlayPath &path)
{
    return g_mapTileGeoSourceForLayerIndex(0, path);
}

// Finds the source that fills a slot, or null when the slot has none. Slots 0 to 2 give the same
// base map source, chosen by place and zoom; slots 3 to 10 each have a fixed source that does not
// depend on the path.
AbstractGeoSource *MVTileOverlay::g_mapTileGeoSourceForLayerIndex(std::uint64_t layerIndex,
                                                                  const platform::TileOverlayPath &path)
{
    GeoSourceManager *manager = _sourceManager.get();
    if (!manager)
        return nullptr;
    AbstractGeoSource *source = nullptr;
    switch (layerIndex) {
    case 0:
    case 1:
    case 2: {
        // The zoom is unsigned in the index, so a negative one is raised to 0 first instead of
        // wrapping to a huge value.
        const GeoLocationIndexCoordinate index{path.x, path.y, std::uint64_t(std::max<std::int64_t>(path.z, 0))};
        const CLLocationCoordinate2D corner =
            GeoLocationPixelProjection::sharedInstance().coordinateForTileIndexCoordinate(index, CGSize{256, 256});
        source = manager->mapTileGeoSourceForCoordinate(corner, index.z);
        // A base source that fails this test is reported as well as refused; a failing source of
        // slots 3 to 10 just leaves its slot empty.
        if (source && !source->isATSCompliant()) {
            HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("geoSource.isATSCompliant")));
            return nullptr;
        }
        return source;
    }
    case 3:
        source = manager->hillshadingGeoSource();
        break;
    case 4:
        source = manager->contourGeoSource();
        break;
    case 5:
        source = manager->gradientsGeoSource();
        break;
    case 6:
        source = manager->roadsGeoSource();
        break;
    case 7:
        source = manager->trailsGeoSource();
        break;
    case 8:
        source = manager->trailSymbolsGeoSource();
        break;
    case 9:
        source = manager->cyclingGeoSource();
        break;
    case 10:
        source = manager->skiResortsGeoSource();
        break;
    default:
        HVDebugBreak(QStringLiteral("#ensure failed for switch(%1):%2").arg(QStringLiteral("layerIndex")).arg(layerIndex));
        return nullptr;
    }
    return (source && source->isATSCompliant()) ? source : nullptr;
}

// Picks slots so that the same feature is not drawn twice. With a base map of its own that shows
// roads only, the result is {0, 3, 4, 7} plus the slots switched on in the manager. Without a base
// source, slots 0, 3, 4, 6 and 7 are all wanted.
QSet<std::uint64_t> MVTileOverlay::p_wantedLayersForPath(const platform::TileOverlayPath &path)
{
    ensureOnQueue();
    QSet<std::uint64_t> wanted;
    AbstractGeoSource *base = g_mapTileGeoSourceForLayerIndex(0, path);
    auto has = [](AbstractGeoSource *source, std::uint64_t feature) { return source && source->hasFeature(feature); };
    // A system map is drawn by the platform, so slot 0 is left out for it.
    if (!base || !base->isSystemMapType())
        wanted.insert(0);
    // Stays null when the base already has roads. Slot 6 is then not drawn, so what its source
    // could show must not count below.
    AbstractGeoSource *roads = nullptr;
    if (!has(base, GeoSourceFeatureRoads)) {
        wanted.insert(6);
        roads = g_mapTileGeoSourceForLayerIndex(6, path);
    }
    if (!has(base, GeoSourceFeatureTrails))
        wanted.insert(7);
    if (!has(base, GeoSourceFeatureHillShading) && !has(roads, GeoSourceFeatureHillShading))
        wanted.insert(3);
    if (!has(base, GeoSourceFeatureContours) && !has(roads, GeoSourceFeatureContours))
        wanted.insert(4);
    GeoSourceManager *manager = _sourceManager.get();
    if (manager && manager->displayGradients())
        wanted.insert(5);
    if (manager && manager->displaySkiResorts())
        wanted.insert(10);
    if (manager && manager->displayTrailSymbols())
        wanted.insert(8);
    if (manager && manager->displayCyclingSymbols())
        wanted.insert(9);
    return wanted;
}

// p_wantedLayersForPath may name slots that no source can fill. The purge check has to leave them
// out, or it would take them for layers still on their way.
QSet<std::uint64_t> MVTileOverlay::p_loadableLayers(const QSet<std::uint64_t> &wanted,
                                                    const platform::TileOverlayPath &path)
{
    // A slot without a source has nothing to wait for.
    QSet<std::uint64_t> loadable;
    for (std::uint64_t index : wanted) {
        if (g_mapTileGeoSourceForLayerIndex(index, path))
            loadable.insert(index);
    }
    return loadable;
}

bool MVTileOverlay::isSystemMapTypeForPath(const platform::TileOverlayPath &path)
{
    // Slot 1 resolves to the same source as slot 0.
    AbstractGeoSource *source = _dispatchQueue->synchronouslyRead([&] { return g_mapTileGeoSourceForLayerIndex(1, path); });
    return source && source->isSystemMapType();
}

bool MVTileOverlay::canRenderInHIDPIForPath(const platform::TileOverlayPath &path)
{
    AbstractGeoSource *source = _dispatchQueue->synchronouslyRead([&] { return g_mapTileGeoSourceForLayerIndex(1, path); });
    return source && source->canRenderInHIDPI();
}

// ---- Loading ----

void MVTileOverlay::loadTileAtPath(const platform::TileOverlayPath &path, UpdateBlock updateBlock)
{
    // Returns at once; the work follows on the queue. The update block is called once for each
    // layer that gets an answer from the manager, so it may run several times, or not at all when
    // no layer needs loading.
    std::weak_ptr<MVTileOverlay> weakSelf = weak_from_this();
    _dispatchQueue->asynchronouslyDispatchBlock([weakSelf, path, updateBlock = std::move(updateBlock)] {
        auto self = weakSelf.lock();
        if (!self || self->_disposed)
            return;
        // Remembered because canReplaceMapContent is asked without a path and judges by the latest
        // one.
        self->_lastTilePath = path;
        QSet<std::uint64_t> layers = self->p_wantedLayersForPath(path);
        // An existing tile also empties its unwanted slots here. Purged layers still count as
        // present and are not requested again.
        if (const MVTilePtr tile = self->_tileCache->tileForPath(path))
            layers = tile->layersNeedingLoadingForRequestesLayers(layers);
        QList<std::uint64_t> ordered(layers.cbegin(), layers.cend());
        // A QSet has no fixed order; sorting makes the requests go out from the lowest slot up.
        // The answers may come in another order, which does not matter because the slot decides
        // where a layer is drawn.
        std::sort(ordered.begin(), ordered.end());
        for (std::uint64_t index : std::as_const(ordered))
            self->p_loadLayer(index, path, updateBlock);
    });
}

void MVTileOverlay::loadTileAtPath(const platform::TileOverlayPath &, LoadResult)
{
    HVDebugBreak(QStringLiteral("NOT_IMPLEMENTED"));
}

// Starts the load of one slot. An initialized source is asked for the tile; one that is not yet
// initialized is first updated for the tile's corner, and a reported change leads to g_reloadData
// instead of a call to the update block.
void MVTileOverlay::p_loadLayer(std::uint64_t layerIndex, const platform::TileOverlayPath &path,
                                const UpdateBlock &updateBlock)
{
    ensureOnQueue();
    AbstractGeoSource *source = g_mapTileGeoSourceForLayerIndex(layerIndex, path);
    if (!source)
        return;
    // The platform draws its own maps while it can reach its servers.
    if (source->isSystemMapType() && HVNetworkMonitor::isConnectedToInternet())
        return;
    const GeoLocationIndexCoordinate index{path.x, path.y, std::uint64_t(path.z)};
    const GeoTreeReference reference = GeoTreeReferenceMake(index, layerIndex, source);
    std::weak_ptr<MVTileOverlay> weakSelf = weak_from_this();
    if (source->isInitialized()) {
        _sourceManager->loadTileForReference(
            reference, _dispatchQueue,
            [weakSelf, path, layerIndex, source, updateBlock](const QByteArray &data, const QUrl &fileURL,
                                                              const platform::Error &error, std::uint64_t) {
                // The overlay may have been disposed while the load ran; the answer is then
                // dropped and the update block is not called.
                auto self = weakSelf.lock();
                if (!self || self->_disposed)
                    return;
                MVTilePtr tile;
                // On an error no tile is created, and the update block gets a null tile along with
                // the error. Empty data without an error does give a tile, since appendData just
                // ignores it.
                if (!error) {
                    tile = self->tileForPath(path, true);
                    if (tile)
                        tile->appendData(data, fileURL, layerIndex, source);
                }
                if (updateBlock)
                    updateBlock(tile, error);
            });
        return;
    }
    const CLLocationCoordinate2D corner =
        GeoLocationPixelProjection::sharedInstance().coordinateForTileIndexCoordinate(index, CGSize{256, 256});
    source->updateForLocation(corner, index.z, [weakSelf](bool changed, const platform::Error &) {
        if (!changed)
            return;
        if (auto self = weakSelf.lock())
            self->g_reloadData();
    });
}

MVTilePtr MVTileOverlay::tileForPath(const platform::TileOverlayPath &path, bool createIfNone)
{
    if (!MVTileCache::isValidTilePath(path))
        return nullptr;
    MVTilePtr tile;
    // Lookup, creation and storing form one block on the queue, so two callers asking for the same
    // path cannot each create a tile.
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        if (_disposed)
            return;
        tile = _tileCache->tileForPath(path);
        if (!tile && createIfNone) {
            // The first caller's scale factor fixes the tile's pixel size; a later request for the
            // same path with another scale gets this same tile.
            tile = std::make_shared<MVTile>(QSizeF(tileSize()), path.contentScaleFactor);
            _tileCache->setTile(tile, path);
            schedulePurgeTileForPath(path);
        }
        if (tile)
            tile->touch();
    });
    return tile;
}

// Starts one delayed check. Each new tile gets one, and p_purgeCheck orders the next only while it
// still has to wait. The weak reference means a pending check does not keep the overlay alive.
void MVTileOverlay::schedulePurgeTileForPath(const platform::TileOverlayPath &path)
{
    std::weak_ptr<MVTileOverlay> weakSelf = weak_from_this();
    _dispatchQueue->asynchronouslyDispatchAfterDelay(PurgeCheckInterval, false, [weakSelf, path] {
        if (auto self = weakSelf.lock())
            self->p_purgeCheck(path);
    });
}

void MVTileOverlay::p_purgeCheck(const platform::TileOverlayPath &path)
{
    ensureOnQueue();
    if (_disposed)
        return;
    // Asks the cache directly, because the overlay's own tileForPath would touch the tile and the
    // check itself would keep it from ever becoming outdated.
    const MVTilePtr tile = _tileCache->tileForPath(path);
    if (!tile)
        return;
    const QSet<std::uint64_t> wanted = p_loadableLayers(p_wantedLayersForPath(path), path);
    QSet<std::uint64_t> missing;
    for (std::uint64_t index : wanted) {
        if (!tile->layerAtIndex(index))
            missing.insert(index);
    }
    // Waits only while layers are missing and the tile is in use. Touched 5 s ago with slot 7
    // empty, it is checked again later; touched 25 s ago, it is purged as it is. A tile with all
    // its layers is purged at the first check, and no further check follows.
    if (!missing.isEmpty() && !tile->lastAccesIsOutdated()) {
        schedulePurgeTileForPath(path);
        return;
    }
    tile->purge();
}

// ---- Map content ----

bool MVTileOverlay::canReplaceMapContent() const
{
    AbstractGeoSource *source = nullptr;
    bool disposed = false;
    auto *self = const_cast<MVTileOverlay *>(this);
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        disposed = _disposed;
        if (disposed)
            return;
        // Zoom 98 is still looked up by path; from 99 on the manager's default source is used.
        source = _lastTilePath.z > 98 ? (_sourceManager ? _sourceManager->defaultMapTileGeoSource() : nullptr)
                                      : self->g_baseGeoSourceForPath(_lastTilePath);
    });
    if (disposed || !source)
        return false;
    setMapTypeOfMapView(source->mapType());
    return source->hasFeature(GeoSourceFeatureImagery) && !source->isSystemMapType();
}

void MVTileOverlay::setMapTypeOfMapView(std::uint64_t mapType) const
{
    // The map view lives on the main thread; the renderers ask from their workers.
    QPointer<MVMapView> view = _mapView;
    auto apply = [view, mapType] {
        // The view is tested when the block runs, since it may have been destroyed after the block
        // was queued.
        if (view)
            view->setMapType(platform::MapType(mapType));
    };
    if (platform::DispatchQueue::isMainThread())
        apply();
    else
        platform::DispatchQueue::main()->async(apply);
}

void MVTileOverlay::g_reloadData()
{
    std::weak_ptr<MVTileOverlay> weakSelf = weak_from_this();
    auto reload = [weakSelf] {
        auto self = weakSelf.lock();
        if (!self || !self->_mapView)
            return;
        // An overlay the map has no renderer for yields null here, and there is then nothing to
        // reload.
        auto renderer = std::dynamic_pointer_cast<MVTileOverlayRenderer>(self->_mapView->rendererForOverlay(self.get()));
        if (renderer)
            renderer->reloadData();
    };
    if (platform::DispatchQueue::isMainThread())
        reload();
    else
        platform::DispatchQueue::main()->async(reload);
}

void MVTileOverlay::g_reloadDataForPath(const platform::TileOverlayPath &path)
{
    std::weak_ptr<MVTileOverlay> weakSelf = weak_from_this();
    auto reload = [weakSelf, path] {
        auto self = weakSelf.lock();
        if (!self || !self->_mapView)
            return;
        auto renderer = std::dynamic_pointer_cast<MVTileOverlayRenderer>(self->_mapView->rendererForOverlay(self.get()));
        // Unlike g_reloadData, which passes over a missing renderer in silence, a reload of one
        // path reports it.
        if (!renderer) {
            HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("renderer")));
            return;
        }
        renderer->reloadDataForPath(path);
    };
    if (platform::DispatchQueue::isMainThread())
        reload();
    else
        platform::DispatchQueue::main()->async(reload);
}

// ---- Source changes ----

void MVTileOverlay::observeGeoSourceManager()
{
    // A second call would register the same observer twice; the flag makes it do nothing.
    if (_observing || !_sourceManager)
        return;
    _observing = true;
    std::weak_ptr<MVTileOverlay> weakSelf = weak_from_this();
    for (const QString &name : sourceNotificationNames()) {
        _sourceManager->addObserver(this, name, [weakSelf](const platform::Notification &) {
            // Switches may be written on any thread; the overlay answers on the main thread.
            auto handle = [weakSelf] {
                if (auto self = weakSelf.lock())
                    self->updateAfterGeoSourceDidChange();
            };
            if (platform::DispatchQueue::isMainThread())
                handle();
            else
                platform::DispatchQueue::main()->async(handle);
        });
    }
}

// Does nothing unless registered, so both dispose and the destructor can call it, and
// observeGeoSourceManager may register again afterwards.
void MVTileOverlay::unobserveGeoSourceManager()
{
    if (!_observing || !_sourceManager)
        return;
    _observing = false;
    for (const QString &name : sourceNotificationNames())
        _sourceManager->removeObserver(this, name);
}

void MVTileOverlay::updateAfterGeoSourceDidChange()
{
    if (_sourceManager) {
        if (AbstractGeoSource *source = _sourceManager->defaultMapTileGeoSource())
            setMapTypeOfMapView(source->mapType());
    }
    std::weak_ptr<MVTileOverlay> weakSelf = weak_from_this();
    // Tiles hold images from the old choice of sources, so they are disposed before the reload is
    // asked for. In the other order, a redraw could still find them in the cache.
    _dispatchQueue->asynchronouslyDispatchBlock([weakSelf] {
        auto self = weakSelf.lock();
        if (!self || self->_disposed)
            return;
        self->_tileCache->removeAndDisposeAllTiles();
        self->g_reloadData();
    });
}

void MVTileOverlay::dispose()
{
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        // Tested on the queue, so of several calls only the first does the work.
        if (_disposed)
            return;
        // Blocks already waiting on the queue run after this one, see the flag and return without
        // touching the cache.
        _disposed = true;
        unobserveGeoSourceManager();
        if (_tileCache)
            _tileCache->dispose();
    });
}

bool MVTileOverlay::isDisposed() const
{
    return _dispatchQueue->synchronouslyRead([&] { return _disposed; });
}

QString MVTileOverlay::description() const
{
    QString text = QStringLiteral("<MVTileOverlay: 0x%1>").arg(quintptr(this), 0, 16);
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        // The cache object outlives its own dispose, so a null test alone would not tell that it
        // is finished.
        if (!_tileCache || _tileCache->isDisposed())
            return;
        const QList<MVTilePtr> tiles = _tileCache->allTiles();
        // At most the first 100 tiles are listed, lowest zoom first, to keep the text bounded.
        for (qsizetype i = 0; i < tiles.size() && i < 100; ++i)
            text += QStringLiteral("\n%1").arg(tiles[i]->description());
    });
    return text;
}
