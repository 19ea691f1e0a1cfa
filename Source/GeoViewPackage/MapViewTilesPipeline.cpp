/*
 * Finds, loads and keeps the map's tiles. A walk over the visible cells asks geoImageForGeoBounds
 * for each: a cached image comes back at once, otherwise a request context is put into
 * _geoImagePipeline. Timed passes hand the nearest contexts to the download manager and list them
 * in _handedOver; the answer is decoded, checked, stored in _tilesCache and announced by
 * notification, and a later walk picks it up. Failure counts per key stop repeated requests, and
 * rounds tell which tiles the view has left. This state belongs to the main thread, and awake must
 * run before notifications are heard.
 */
#include "MapViewTilesPipeline.h"

#include "AbstractMapServer.h"
#include "ContourOverlayGridMapServer.h"
#include "GeoImageCache.h"
#include "GoogleKeyhole2Server.h"
#include "GoogleStreetsServer.h"
#include "GoogleTerrainServer.h"
#include "HVCache.h"
#include "HVDebug.h"
#include "HVDownloadManager3.h"
#include "HVDownloadManagerConfiguration.h"
#include "HVInternetUtilities.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVURLRequest.h"
#include "HVUserDefaultsObserver.h"
#include "HillshadingOverlayGridMapServer.h"
#include "MapTileRequestContext.h"
#include "MapViewTile.h"
#include "MicrosoftMapServer.h"
#include "MicrosoftOrthoServer.h"
#include "OpenStreetMapServer.h"
#include "WMSService.h"
#include "WorldMapServicesServer.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/URLError.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace MapViewTilesPipelineFile {

constexpr double TileSize = 256;
constexpr long TopZoomLevel = 18;

bool onMainThread()
{
    // Much of the pipeline's state has no lock; the assertions built on this check are what guards
    // it.
    return platform::DispatchQueue::isMainThread();
}

double now()
{
    // Seconds as a plain number, used to stamp queued contexts and to compare when a download was
    // asked for with when its server last answered.
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

// The longitude and latitude extent of a tile; zero when a corner lacks valid coordinates.
CGSize extentOfTile(const GeoRect &tile)
{
    // A zero size is the signal for "no usable tile", and callers test for it before they divide.
    // Absolute differences make the order of the corners irrelevant: longitudes 10 and 11 give a
    // width of 1 either way.
    if (!HVIsValidWGSGeoPoint(tile.botLeft) || !HVIsValidWGSGeoPoint(tile.topRight))
        return {0, 0};
    return {std::fabs(tile.topRight.lon - tile.botLeft.lon), std::fabs(tile.topRight.lat - tile.botLeft.lat)};
}

// The tile with its corners' x and y at (0, 0) and (256, 256).
GeoRect withTilePixels(GeoRect tile)
{
    tile.botLeft.x = 0;
    tile.botLeft.y = 0;
    tile.topRight.x = TileSize;
    tile.topRight.y = TileSize;
    return tile;
}

QString trimmedNumberText(double value)
{
    // Fixed notation without decimals keeps large tile numbers out of exponent form, so two
    // different tiles do not end up with the same rounded text in a key.
    return QString::number(value, 'f', 0);
}

// The download priorities by service: what the user looks at first, overlays last.
std::int64_t priorityForServiceIdentifier(const QString &identifier, bool *known)
{
    // Matching is by the exact identifier. "tiles.streets" gives 4, "overlay.hybrid" 0 and
    // "overlay.contours" -4; an identifier in none of the sets also gives 0, but with known set to
    // false so that the caller can trace it.
    static const QSet<QString> basemaps = {
        QStringLiteral("tiles.satellite"), QStringLiteral("tiles.terrain"),  QStringLiteral("tiles.streets"),
        QStringLiteral("tiles.hiking"),    QStringLiteral("tiles.thinlines"), QStringLiteral("quadkey.roads"),
        QStringLiteral("tiles.standard"),  QStringLiteral("tiles.cycling"),  QStringLiteral("topo.norway"),
        QStringLiteral("topo.slovakia"),   QStringLiteral("topo.us-main"),
    };
    static const QSet<QString> secondary = {QStringLiteral("overlay.hybrid"), QStringLiteral("quadkey.aerial")};
    static const QSet<QString> overlays = {QStringLiteral("overlay.hillshading"), QStringLiteral("overlay.contours"),
                                           QStringLiteral("overlay.contour-lines")};
    *known = true;
    if (basemaps.contains(identifier))
        return 4;
    if (secondary.contains(identifier))
        return 0;
    if (overlays.contains(identifier))
        return -4;
    *known = false;
    return 0;
}

} // namespace MapViewTilesPipelineFile

MapViewTilesPipeline::MapViewTilesPipeline() : _tilesCache(std::make_unique<GeoImageCache>()) {}

MapViewTilesPipeline::~MapViewTilesPipeline()
{
    // Pending passes hold only a weak reference; removing them keeps the queue tidy. Only on the
    // main thread: the last reference can go on a download thread, with a finished download's
    // handler, while the main thread waits for that thread, and waiting for the main queue from
    // there would never end. The passes left behind find no pipeline and do nothing.
    if (MapViewTilesPipelineFile::onMainThread())
        HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(passSignature());
}

// The pipeline has to be owned by a shared pointer, because its timed passes and bindings get at
// it through weak_from_this. Nothing is loaded or observed until awake is called.
std::shared_ptr<MapViewTilesPipeline> MapViewTilesPipeline::installNew()
{
    auto pipeline = std::make_shared<MapViewTilesPipeline>();
    MapViewTilesServer::install(pipeline);
    // The installed pipeline would otherwise go with the statics at the process's exit, after
    // the main task queue it cancels its passes on: it goes when the event loop ends instead.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                         [installed = std::weak_ptr<MapViewTilesPipeline>(pipeline)] {
                             // The installed server is cleared only if it is still this pipeline.
                             // A later installNew may have replaced it, and that one has a handler
                             // of its own.
                             const auto shared = MapViewTilesServer::sharedServer();
                             if (shared && shared == installed.lock())
                                 MapViewTilesServer::install(nullptr);
                         });
    }
    return pipeline;
}

void MapViewTilesPipeline::awake()
{
    if (_awake)
        return;
    // The flag is set first, so a second call, even one made from within the steps below, returns
    // at once. The migration runs before the bindings because their first event already flushes
    // the caches.
    _awake = true;
    checkMigrations();
    setupBindings();
}

void MapViewTilesPipeline::checkMigrations()
{
    // A failed migration is logged by the server; the pipeline goes on with an empty cache.
    AbstractMapServer::checkMigrationOfMapViewTileCache();
    // Tiles of earlier sessions may have grown the folder past its limit.
    AbstractMapServer::scheduleTrimOfDiskCache();
}

void MapViewTilesPipeline::dispose()
{
    if (!_awake)
        return;
    _awake = false;
    // Passes and observers go first so that none of them refills the tables cleared below.
    // Contexts already handed over are marked as cancelled before they are forgotten: their
    // answers may still come, and loadGeoImageDidFinish then stores nothing for them.
    teardownBindings();
    cancelAllDownloadQueues();
    for (const std::shared_ptr<HVCache> &context : std::as_const(_handedOver)) {
        context->synchronized([&] {
            context->setValueForKey(true, MapTileRequestContext::DownloadCanceledStateKey);
            MapTileRequestContext::updateChecksumForContext(*context);
        });
    }
    _handedOver.clear();
    _geoImagePipeline.clear();
    _tilesCache->removeAllObjects();
    _geoImageFailures.clear();
    _bestServiceForLocationCache.clear();
    _keyRounds.clear();
    _activeProcessPipeline = false;
}

QString MapViewTilesPipeline::passSignature() const
{
    // The object's address in the text keeps the passes of two pipelines apart, so cancelling
    // those of one leaves the other's in the queue.
    return QStringLiteral("%1_processPipeline").arg(quintptr(this), 0, 16);
}

// ---- Services ----

std::shared_ptr<WMSService> MapViewTilesPipeline::serviceForKind(const GeoPoint &point, long zoomLevel, long source)
{
    if (source == MRMapBestAvailableQuality) {
        // "Best available" is not a kind with servers of its own; it has to be resolved by
        // bestServiceForForGeoPoint before this method is called.
        HVAssert(source != MRMapBestAvailableQuality);
        return nullptr;
    }
    // The servers of the kind in their order: the first that has a service here serves.
    for (const std::shared_ptr<AbstractMapServer> &server : mapServersForSource(source)) {
        if (!server)
            continue;
        if (std::shared_ptr<WMSService> service = server->bestServiceForLocation(point, zoomLevel))
            return service;
    }
    return nullptr;
}

std::shared_ptr<WMSService> MapViewTilesPipeline::mapServiceForGeoPoint(const GeoPoint &point, long zoomLevel,
                                                                        long source)
{
    // Source 7 is treated like the best available quality. Any other value goes straight to the
    // servers of its kind, without the fallbacks and the cache of the best choice.
    if (source == MRMapBestAvailableQuality || source == 7)
        return bestServiceForForGeoPoint(point, zoomLevel);
    return serviceForKind(point, zoomLevel, source);
}

std::shared_ptr<AbstractMapServer> MapViewTilesPipeline::serverForGeoPoint(const GeoPoint &point, long zoomLevel,
                                                                           long source)
{
    if (HVIsZeroGeoPoint(point))
        return nullptr;
    const std::shared_ptr<WMSService> service = mapServiceForGeoPoint(point, zoomLevel, source);
    return service ? service->mapServer() : nullptr;
}

QString MapViewTilesPipeline::bestServiceKeyForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    const CGPoint tile = AbstractMapServer::tileCoordinateForGeoPoint(point, zoomLevel);
    // The level is padded to two digits: level 5 with tile (17, 11) gives "05/17,11". Points on
    // the same tile share the key and therefore the choice of service.
    return QStringLiteral("%1/%2,%3")
        .arg(zoomLevel, 2, 10, QLatin1Char('0'))
        .arg(MapViewTilesPipelineFile::trimmedNumberText(tile.x), MapViewTilesPipelineFile::trimmedNumberText(tile.y));
}

std::shared_ptr<WMSService> MapViewTilesPipeline::bestServiceForForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    if (HVIsZeroGeoPoint(point))
        return nullptr;
    // The cache read and filled below is unlocked, hence the main thread.
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    const QString key = bestServiceKeyForGeoPoint(point, zoomLevel);
    if (const auto cached = _bestServiceForLocationCache.constFind(key); cached != _bestServiceForLocationCache.cend())
        return *cached;

    // A stored kind whose source cannot show tiles gives way to the default map.
    const long quality = mapSourceInUse();
    _usesFallbackService = false;
    std::shared_ptr<WMSService> service;
    // From the first linear level on, the road map is tried before the user's own choice; the
    // switch below is reached only if it has no service here.
    if (zoomLevel >= AbstractMapServer::FirstLinearZoomLevel)
        service = serviceForKind(point, zoomLevel, MRMapRoadsQuality);
    if (!service) {
        switch (quality) {
        case MRMapRoadsQuality:
        case MRMapSatelliteQuality:
        case MRMapTerrainQuality:
            service = serviceForKind(point, zoomLevel, quality);
            break;
        case MRMapWMSQuality:
            service = serviceForKind(point, zoomLevel, MRMapWMSQuality);
            // A WMS service of the lowest quality gives way to the road map, or to aerial
            // images when looking at a large area.
            if (service && service->quality() == 1) {
                _usesFallbackService = true;
                service = serviceForKind(point, zoomLevel, zoomLevel > 4 ? MRMapRoadsQuality : MRMapSatelliteQuality);
            }
            break;
        case MRMapOpenStreetMapQuality:
            service = serviceForKind(point, zoomLevel, MRMapOpenStreetMapQuality);
            if (!service) {
                _usesFallbackService = true;
                service = serviceForKind(point, zoomLevel, MRMapSatelliteQuality);
            }
            break;
        default:
            break;
        }
    }
    // The last resort for every path above, including a stored quality the switch does not know.
    if (!service) {
        service = serviceForKind(point, zoomLevel, MRMapRoadsQuality);
        _usesFallbackService = true;
    }
    // A missing service is not cached, so the next call for this tile looks again and finds a
    // server that has become ready in the meantime.
    if (service)
        _bestServiceForLocationCache.insert(key, service);
    return service;
}

bool MapViewTilesPipeline::isOverlayService(const std::shared_ptr<WMSService> &service) const
{
    if (!service)
        return false;
    // An absent value converts to 0, and the decision then rests on the request kind below, unless
    // one of the two qualities matched.
    const long userQuality = service->valueForKey(UserQualityKey).toLongLong();
    if (userQuality == MRMapContourOverlayQuality || userQuality == MRMapHillshadingOverlayQuality)
        return true;
    // The overlay servers' services are built from tile sources and carry no such value; their
    // request kind tells them apart.
    return service->isRequestType(WMSService::OverlayRequest);
}

// ---- Keys ----

QString MapViewTilesPipeline::keyForGeoImageCacheWithGeoBounds(const GeoRect &geoBounds, long zoomLevel,
                                                               const std::shared_ptr<AbstractMapServer> &server)
{
    // Both checks report and then give an empty key, which callers must take as "do not load".
    // Levels 0 to 18 are accepted.
    if (!HVAssert(server) || !HVAssert(zoomLevel >= 0 && zoomLevel <= MapViewTilesPipelineFile::TopZoomLevel))
        return {};
    const QString serverIdentifier = server->serverIdentifier();
    if (!HVAssert(!serverIdentifier.isEmpty()))
        return {};
    // The centre stands for the cell, since a corner is shared with its neighbours and could be
    // counted to any of them. An invalid centre is an ordinary case at the edge of the map and is
    // not reported.
    const GeoPoint center = HVGeoRectGetCenter(geoBounds);
    if (!HVIsValidGeoPoint(center))
        return {};
    // The grid reference, not the image reference: from level 12 several cells lie on one
    // Mercator tile and would share a key, so one of them would never show.
    const QString reference = server->gridReferenceStringForGeoPoint(center, zoomLevel);
    if (!HVAssert(!reference.isEmpty()))
        return {};
    // Server, level and cell together: the same cell from two servers, or on two levels, gets two
    // keys. Level 7 appears as "#07#" between the other two.
    return QStringLiteral("%1#%2#%3").arg(serverIdentifier).arg(zoomLevel, 2, 10, QLatin1Char('0')).arg(reference);
}

QString MapViewTilesPipeline::keyForGeoImageCacheWithGeoBounds(const GeoRect &geoBounds, long zoomLevel,
                                                               const std::shared_ptr<WMSService> &service)
{
    // Without a service the server is null, and the other overload reports that and gives an empty
    // key.
    return keyForGeoImageCacheWithGeoBounds(geoBounds, zoomLevel, service ? service->mapServer() : nullptr);
}

// ---- The walk ----

GeoRect MapViewTilesPipeline::integralGeoRectForGeoPoint(const GeoPoint &point, long zoomLevel) const
{
    return AbstractMapServer::integralGeoRectForGeoPoint(point, zoomLevel);
}

CGSize MapViewTilesPipeline::gridTileExtentForGeoPoint(const GeoPoint &point, long zoomLevel,
                                                       const std::shared_ptr<WMSService> &) const
{
    // The service plays no part: the extent comes from the common tile grid alone.
    return MapViewTilesPipelineFile::extentOfTile(AbstractMapServer::integralGeoRectForGeoPoint(point, zoomLevel));
}

QList<GeoRect> MapViewTilesPipeline::gridTileRectsForGeoRect(const GeoRect &geoRect, long zoomLevel) const
{
    // The first tile holds the bottom left corner and the last one the top right; the grid is
    // everything between them. Columns share one width in degrees, so they are counted by
    // division, while the rows have to be followed one at a time.
    const GeoRect first = AbstractMapServer::integralGeoRectForGeoPoint(geoRect.botLeft, zoomLevel);
    const GeoRect last = AbstractMapServer::integralGeoRectForGeoPoint(geoRect.topRight, zoomLevel);
    const CGSize extent = MapViewTilesPipelineFile::extentOfTile(first);
    const GeoRect all = HVUnionGeoRect(first, last);
    const CGSize allExtent = MapViewTilesPipelineFile::extentOfTile(all);
    // Tested before the division below, which a zero extent would spoil.
    if (extent.width <= 0 || extent.height <= 0)
        return {};
    // The small subtraction absorbs rounding: a ratio of 3.0000000001 would otherwise round up to
    // 4 and add a column outside the rect. A true 3.2 still gives 4.
    const auto columns = qint64(std::ceil(allExtent.width / extent.width - 1e-9));
    const double top = std::max(first.topRight.lat, last.topRight.lat);

    // The rows as they are: Web-Mercator rows grow taller towards the poles, so each row is the
    // tile above the previous one, not the bottom tile moved by its own height.
    QList<GeoRect> rows;
    GeoRect row = MapViewTilesPipelineFile::withTilePixels(first);
    // The limit also ends the climb if the rect is taller than the grid may be.
    while (rows.size() < MaximumGridTiles) {
        rows.append(row);
        const double rowTop = std::max(row.botLeft.lat, row.topRight.lat);
        const double rowHeight = std::fabs(row.topRight.lat - row.botLeft.lat);
        // The millionth of a row's height is a tolerance: a row whose top equals the wanted top
        // but for rounding is the last one.
        if (rowTop >= top - rowHeight * 1e-6)
            break;
        GeoPoint above = HVGeoRectGetCenter(row);
        // A thousandth of the height above the top edge lies safely inside the next row; a point
        // on the edge itself could be counted to either row.
        above.lat = rowTop + rowHeight * 1e-3;
        const GeoRect next = AbstractMapServer::integralGeoRectForGeoPoint(above, zoomLevel);
        // No valid tile above, or one that does not reach higher, ends the climb. Without this
        // test the loop would add the same row up to the limit.
        if (MapViewTilesPipelineFile::extentOfTile(next).height <= 0 || std::max(next.botLeft.lat, next.topRight.lat) <= rowTop)
            break;
        row = MapViewTilesPipelineFile::withTilePixels(next);
        // The longitudes of the first column are put back so that each row starts at the same edge
        // and the column offsets below fit all of them.
        row.botLeft.lon = first.botLeft.lon;
        row.topRight.lon = first.topRight.lon;
    }
    const qint64 rowCount = rows.size();
    const qint64 count = columns * rowCount;
    qint64 visited = count;
    if (count > MaximumGridTiles) {
        HVTrace(QStringLiteral("error: should not load more than %1 grid tiles, tried for: %2")
                    .arg(MaximumGridTiles)
                    .arg(count));
        // What is cut off are the highest numbers, and cells are numbered column by column from
        // the left: the right-hand part of the rect stays without tiles.
        visited = MaximumGridTiles;
    }
    QList<GeoRect> cells;
    cells.reserve(qsizetype(std::max<qint64>(visited, 0)));
    // Numbers run upwards within a column and are visited from the last. With 3 columns and 2
    // rows, n = 5 is column 2, row 1 (top right), n = 4 is column 2, row 0, and n = 0 is the
    // bottom left cell.
    for (qint64 n = visited - 1; n >= 0; --n) {
        const qint64 column = n / rowCount;
        GeoRect cell = rows.at(qsizetype(n % rowCount));
        cell.botLeft.lon += double(column) * extent.width;
        cell.topRight.lon += double(column) * extent.width;
        cells.append(cell);
    }
    return cells;
}

std::optional<GeoImageSet> MapViewTilesPipeline::geoImagesForGeoRect(const GeoRect &geoRect,
                                                                     const GeoPoint &referencePoint, long zoomLevel,
                                                                     long source, bool withPlaceholders)
{
    // The reference point decides the service for the whole rect, so its cells come from one
    // service; the rect's centre stands in when the point is not valid.
    const GeoPoint servicePoint = HVIsValidGeoPoint(referencePoint) ? referencePoint : HVGeoRectGetCenter(geoRect);
    const std::shared_ptr<WMSService> service = mapServiceForGeoPoint(servicePoint, zoomLevel, source);
    if (!service)
        return std::nullopt;
    GeoImageSet images;
    for (const GeoRect &cell : gridTileRectsForGeoRect(geoRect, zoomLevel))
        if (const GeoImagePtr image = geoImageForGeoBounds(cell, zoomLevel, service))
            images.insert(image);
    // Set before the pipeline is started, which reads it: even a walk that queued nothing new then
    // gets a pass, and the pass withdraws the tiles the view has left.
    _walkedInRound = true;
    startProcessPipeline();
    // The two ways differ on an empty result: without placeholders an empty set comes back, with
    // them no value at all.
    if (!withPlaceholders) {
        GeoImageSet kept;
        for (const GeoImagePtr &image : images)
            if (!isPlaceholderGeoImage(image))
                kept.insert(image);
        return kept;
    }
    if (images.isEmpty())
        return std::nullopt;
    return images;
}

std::optional<GeoImageSet> MapViewTilesPipeline::geoImagesFromSynchronousCacheForGeoRect(const GeoRect &geoRect,
                                                                                         long zoomLevel, long source)
{
    // This walk reads images that are at hand, in memory or at the server, and queues no download.
    // It does not count as a walk of the round either, so it causes no withdrawal.
    const std::shared_ptr<WMSService> service =
        mapServiceForGeoPoint(HVGeoRectGetCenter(geoRect), zoomLevel, source);
    if (!service)
        return std::nullopt;
    const CGSize extent = MapViewTilesPipelineFile::extentOfTile(AbstractMapServer::integralGeoRectForGeoPoint(geoRect.botLeft, zoomLevel));
    // A grid of next to no size would give an absurd number of cells, so it is refused before the
    // cells are made.
    if (extent.width < 0.00001 || extent.height < 0.00001)
        return std::nullopt;
    const QList<GeoRect> cells = gridTileRectsForGeoRect(geoRect, zoomLevel);
    if (cells.isEmpty())
        return std::nullopt;
    GeoImageSet images;
    for (const GeoRect &cell : cells)
        if (const GeoImagePtr image = geoImageFromSynchronousCacheForGeoBounds(cell, zoomLevel, service))
            images.insert(image);
    return images;
}

// ---- One tile ----

GeoImagePtr MapViewTilesPipeline::cachedGeoImageForGeoRect(const GeoRect &geoRect, long zoomLevel,
                                                           const std::shared_ptr<WMSService> &service)
{
    const std::shared_ptr<AbstractMapServer> server = service ? service->mapServer() : nullptr;
    // A missing service or server is reported as a caller's mistake, an invalid centre below is
    // not.
    if (!HVAssert(server))
        return nullptr;
    if (!HVIsValidGeoPoint(HVGeoRectGetCenter(geoRect)))
        return nullptr;
    return _tilesCache->geoImageForGeoRect(geoRect, zoomLevel, server->serverIdentifier());
}

GeoImagePtr MapViewTilesPipeline::cachedGeoImageForRequestContext(const std::shared_ptr<HVCache> &context)
{
    if (!context)
        return nullptr;
    // The same lookup as for a rect, with server, bounds and level taken from the context, so it
    // finds the image under the server that the download was made for.
    const std::shared_ptr<AbstractMapServer> server = MapTileRequestContext::downloadCacheServer(*context);
    const GeoRect bounds = MapTileRequestContext::geoBounds(*context);
    if (!server || !HVIsValidGeoPoint(HVGeoRectGetCenter(bounds)))
        return nullptr;
    return _tilesCache->geoImageForGeoRect(bounds, MapTileRequestContext::zoomLevel(*context),
                                           server->serverIdentifier());
}

std::shared_ptr<HVCache> MapViewTilesPipeline::requestContextForGeoBounds(const GeoRect &geoBounds, long zoomLevel,
                                                                          const std::shared_ptr<WMSService> &service)
{
    if (!HVAssert(service))
        return nullptr;
    // GetMap services are asked through the shared WMS server, which gets just the centre and the
    // level. The other services have their own server build the request from the cell's full
    // bounds.
    if (service->isRequestType(WMSService::GetMapRequest))
        return WorldMapServicesServer::sharedServer()->requestContextForLocation(HVGeoRectGetCenter(geoBounds),
                                                                                 (unsigned long)zoomLevel);
    const std::shared_ptr<AbstractMapServer> server = service->mapServer();
    if (!HVAssert(server))
        return nullptr;
    return server->requestContextForGeoRect(geoBounds, zoomLevel);
}

GeoImagePtr MapViewTilesPipeline::geoImageForGeoBounds(const GeoRect &geoBounds, long zoomLevel,
                                                       const std::shared_ptr<WMSService> &service)
{
    // The checks below run from cheap to costly, and a null result means "nothing to draw yet",
    // not an error. An image that has to be downloaded is returned only by a later call, once the
    // answer has put it into the memory cache.
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    if (zoomLevel > MapViewTilesPipelineFile::TopZoomLevel || zoomLevel < 0)
        return nullptr;
    if (const GeoImagePtr cached = cachedGeoImageForGeoRect(geoBounds, zoomLevel, service))
        return cached;
    // With cached images only, the method stops before it touches keys, rounds or failure counts.
    if (_onlyCachedReprentations)
        return nullptr;
    if (!HVIsValidGeoPoint(HVGeoRectGetCenter(geoBounds)))
        return nullptr;
    const QString key = keyForGeoImageCacheWithGeoBounds(geoBounds, zoomLevel, service);
    if (key.isEmpty())
        return nullptr;
    // Asked for in this round: a download of it is not withdrawn.
    _keyRounds.insert(key, _round);
    // Below this count a failed tile is not drawn as a placeholder here, but any recorded count
    // makes shouldPushRequestContextWithKey refuse it. It is asked for again once its count has
    // been removed.
    if (failedGeoImageCountForKey(key) >= PlaceholderFailureCount)
        return geoImageFailureForGeoBounds(geoBounds, service);
    if (!shouldPushRequestContextWithKey(key))
        return nullptr;
    const std::shared_ptr<HVCache> context = requestContextForGeoBounds(geoBounds, zoomLevel, service);
    // A server that cannot build a request counts as a failure, so the next walk does not try the
    // same cell again.
    if (!context) {
        incFailedGeoImageCountForKey(key);
        return geoImageFailureForGeoBounds(geoBounds, service);
    }
    // The key travels with the context: the queue, the failure counts and the hand-over all find
    // the tile by it when the answer comes.
    context->setValueForKey(key, MapTileRequestContext::TileCacheKey);
    const QUrl url = MapTileRequestContext::requestURL(*context);
    const std::shared_ptr<AbstractMapServer> server = MapTileRequestContext::downloadCacheServer(*context);
    const GeoRect contextBounds = MapTileRequestContext::geoBounds(*context);
    // No address usually means that the service is not ready. The cell is left without a failure
    // count so that the next walk tries again. If the server has the image locally, the context
    // goes on in spite of the empty address.
    if (url.isEmpty() && server && !server->hasLocalGeoImageForGeoRect(contextBounds, zoomLevel)) {
        platform::systemLog(QStringLiteral("skipped while waiting for service with no cached result: %1 with %2")
                                .arg(key, server->serverIdentifier()));
        return nullptr;
    }
    if (!HVAssert(server))
        return nullptr;
    // Downloads go straight into the server's folder: the download manager's file operations
    // expect it to be there.
    context->setValueForKey(server->pathToCachedImageForGeoRect(geoBounds, zoomLevel),
                            MapTileRequestContext::DownloadCachePathKey);
    // Asked again under the identifier of the context's own server, which is the one its image
    // will be stored by.
    if (!_tilesCache->hasGeoImageForGeoRect(geoBounds, zoomLevel, server->serverIdentifier()))
        pushRequestContext(context);
    return nullptr;
}

GeoImagePtr MapViewTilesPipeline::geoImageFromSynchronousCacheForGeoBounds(const GeoRect &geoBounds, long zoomLevel,
                                                                           const std::shared_ptr<WMSService> &service)
{
    if (const GeoImagePtr cached = cachedGeoImageForGeoRect(geoBounds, zoomLevel, service))
        return cached;
    const std::shared_ptr<AbstractMapServer> server = service ? service->mapServer() : nullptr;
    // The level is tested here because this path makes no key, which would otherwise check it.
    if (!server || zoomLevel < 0 || zoomLevel > MapViewTilesPipelineFile::TopZoomLevel)
        return nullptr;
    // An image found at the server is put into the memory cache, so the next request for the cell
    // ends at the first lookup.
    const GeoImagePtr image = server->localGeoImageForGeoRect(geoBounds, zoomLevel);
    if (image)
        _tilesCache->storeGeoImage(image);
    return image;
}

std::optional<GeoImageSet> MapViewTilesPipeline::cachedGeoImagesForGeoRect(const GeoRect &geoRect,
                                                                           const GeoPoint &referencePoint,
                                                                           long zoomLevel, long source,
                                                                           bool withPlaceholders)
{
    if (geoRect == HVZeroGeoRect)
        return std::nullopt;
    // A zero point would yield no service and look like an empty cache, so it is reported instead.
    if (HVIsZeroGeoPoint(referencePoint)) {
        hvdebug::fail(HV_CHECK_SITE(true), QStringLiteral("invalid zero reference GeoPoint"));
        return std::nullopt;
    }
    if (source == MRMapNoQuality)
        return std::nullopt;
    const std::shared_ptr<WMSService> service = mapServiceForGeoPoint(referencePoint, zoomLevel, source);
    const std::shared_ptr<AbstractMapServer> server = service ? service->mapServer() : nullptr;
    if (!server)
        return std::nullopt;
    const QString type = server->serverIdentifier();
    GeoImageSet images;
    // This looks through the whole memory cache by overlap, not cell by cell, and so finds an
    // image whatever grid it was asked for with. Nothing is loaded.
    for (const GeoImagePtr &image : _tilesCache->allGeoImages()) {
        if (long(image->zoomLevel()) != zoomLevel)
            continue;
        const bool placeholder = isPlaceholderGeoImage(image);
        // Placeholders carry their resource's name in place of a server's identifier, so comparing
        // it with the type would drop them all. They are judged by withPlaceholders alone.
        if (placeholder ? !withPlaceholders : image->serviceIdentifier() != type)
            continue;
        if (GeoUtils::intersectsGeoRect(image->geoBounds(), geoRect))
            images.insert(image);
    }
    if (images.isEmpty())
        return std::nullopt;
    return images;
}

GeoImagePtr MapViewTilesPipeline::geoImageForGeoPoint(const GeoPoint &point, long zoomLevel, long source)
{
    if (source == MRMapNoQuality || HVIsZeroGeoPoint(point))
        return nullptr;
    const std::shared_ptr<WMSService> service = mapServiceForGeoPoint(point, zoomLevel, source);
    const std::shared_ptr<AbstractMapServer> server = service ? service->mapServer() : nullptr;
    if (!server)
        return nullptr;
    const QString type = server->serverIdentifier();
    return _tilesCache->geoImageMatching([&](const GeoImagePtr &image, const GeoTreeReference &, bool *match) {
        if (long(image->zoomLevel()) != zoomLevel || image->serviceIdentifier() != type)
            return;
        const GeoRect &bounds = image->geoBounds();
        // Longitude and latitude are compared if the point and both corners are valid in them,
        // otherwise x and y. The smaller and larger value are taken first, so the order of the
        // corners does not matter, and edges count as inside: a point on a common edge may match
        // either neighbour.
        if (HVIsValidWGSGeoPoint(point) && HVIsValidWGSGeoPoint(bounds.botLeft) && HVIsValidWGSGeoPoint(bounds.topRight))
            *match = point.lon >= std::min(bounds.botLeft.lon, bounds.topRight.lon)
                  && point.lon <= std::max(bounds.botLeft.lon, bounds.topRight.lon)
                  && point.lat >= std::min(bounds.botLeft.lat, bounds.topRight.lat)
                  && point.lat <= std::max(bounds.botLeft.lat, bounds.topRight.lat);
        else
            *match = point.x >= std::min(bounds.botLeft.x, bounds.topRight.x)
                  && point.x <= std::max(bounds.botLeft.x, bounds.topRight.x)
                  && point.y >= std::min(bounds.botLeft.y, bounds.topRight.y)
                  && point.y <= std::max(bounds.botLeft.y, bounds.topRight.y);
    });
}

void MapViewTilesPipeline::removeGeoImagesFromCacheForGeoRect(const GeoRect &geoRect, long zoomLevel, long source)
{
    const GeoPoint center = HVGeoRectGetCenter(geoRect);
    const std::shared_ptr<AbstractMapServer> server = serverForGeoPoint(center, zoomLevel, source);
    if (!server)
        return;
    const std::optional<GeoImageSet> images = cachedGeoImagesForGeoRect(geoRect, center, zoomLevel, source, false);
    // A tile is removed from the server's local images, from the failure counts and waiting
    // requests, and from the memory cache; left in any of these, it could come back or stay
    // blocked. Placeholders are not among the images asked for here.
    if (images) {
        for (const GeoImagePtr &image : *images) {
            server->removeLocalGeoImage(image);
            const QString key = keyForGeoImageCacheWithGeoBounds(image->geoBounds(), zoomLevel, server);
            if (!key.isEmpty())
                removeGeoImageWithKey(key);
            _tilesCache->removeGeoImage(image);
        }
    }
    // Flushed even if no image was found in memory.
    server->flushCaches();
}

std::optional<GeoImageSet> MapViewTilesPipeline::linearGeoImagesForRect(const CGRect &rect,
                                                                        const GeoPoint &centerGeoPoint,
                                                                        long zoomLevel, long source,
                                                                        bool withPlaceholders)
{
    if (!HVAssert(zoomLevel >= AbstractMapServer::FirstLinearZoomLevel && zoomLevel <= MapViewTilesPipelineFile::TopZoomLevel))
        return std::nullopt;
    // Kept for the passes, which hand over the waiting tiles nearest to this point first.
    setLastReferenceGeoPoint(centerGeoPoint);
    const std::shared_ptr<WMSService> service = mapServiceForGeoPoint(centerGeoPoint, zoomLevel, source);
    if (!service)
        return std::nullopt;
    const GeoRect centerCell = AbstractMapServer::linearGridTileGeoRectForGeoPoint(centerGeoPoint, zoomLevel);
    const CGSize extent = MapViewTilesPipelineFile::extentOfTile(centerCell);
    if (extent.width <= 0 || extent.height <= 0)
        return std::nullopt;
    // The centre cell's screen place: the centre lies at the middle of the rect.
    const double midX = rect.origin.x + rect.size.width / 2;
    const double midY = rect.origin.y + rect.size.height / 2;
    // Take a rect of 800 by 600 at (0, 0) with the centre point in the middle of its cell: midX is
    // 400 and originX 400 - 0.5 * 256 = 272, midY is 300 and originY 172.
    const double originX = midX - (centerGeoPoint.lon - centerCell.botLeft.lon) * MapViewTilesPipelineFile::TileSize / extent.width;
    const double originY = midY - (centerGeoPoint.lat - centerCell.botLeft.lat) * MapViewTilesPipelineFile::TileSize / extent.height;
    // With those numbers the columns run from floor(-272 / 256) = -2 to ceil(528 / 256) - 1 = 2,
    // and the rows from -1 to 1: 15 cells. Rounding up and then taking one off leaves out a cell
    // that only touches the far edge.
    const auto firstColumn = qint64(std::floor((rect.origin.x - originX) / MapViewTilesPipelineFile::TileSize));
    const auto lastColumn = qint64(std::ceil((rect.origin.x + rect.size.width - originX) / MapViewTilesPipelineFile::TileSize)) - 1;
    const auto firstRow = qint64(std::floor((rect.origin.y - originY) / MapViewTilesPipelineFile::TileSize));
    const auto lastRow = qint64(std::ceil((rect.origin.y + rect.size.height - originY) / MapViewTilesPipelineFile::TileSize)) - 1;
    const qint64 rows = lastRow - firstRow + 1;
    const qint64 count = (lastColumn - firstColumn + 1) * rows;
    qint64 visited = count;
    if (count > MaximumGridTiles) {
        HVTrace(QStringLiteral("error: should not load more than %1 grid tiles, tried for: %2")
                    .arg(MaximumGridTiles)
                    .arg(count));
        visited = MaximumGridTiles;
    }
    GeoImageSet images;
    // Numbered as in gridTileRectsForGeoRect, column by column. A rect that yields no rows gives a
    // count of 0, so the divisions by rows are not reached.
    for (qint64 n = visited - 1; n >= 0; --n) {
        const qint64 column = firstColumn + n / rows;
        const qint64 row = firstRow + n % rows;
        const GeoImagePtr image =
            linearGeoImageFromGridColumn(column, row, centerCell, extent, zoomLevel, CGPoint{originX, originY}, service);
        if (!image)
            continue;
        if (withPlaceholders || !isPlaceholderGeoImage(image))
            images.insert(image);
    }
    _walkedInRound = true;
    startProcessPipeline();
    return images;
}

GeoImagePtr MapViewTilesPipeline::linearGeoImageFromGridColumn(qint64 column, qint64 row, const GeoRect &gridOrigin,
                                                               const CGSize &tileExtend, long zoomLevel,
                                                               const CGPoint &calibration,
                                                               const std::shared_ptr<WMSService> &service)
{
    // Neighbours are the centre cell moved by whole extents. At these levels all cells are taken
    // to be equally tall, unlike the rows climbed in gridTileRectsForGeoRect.
    GeoRect cell = MapViewTilesPipelineFile::withTilePixels(gridOrigin);
    cell.botLeft.lon += double(column) * tileExtend.width;
    cell.topRight.lon += double(column) * tileExtend.width;
    cell.botLeft.lat += double(row) * tileExtend.height;
    cell.topRight.lat += double(row) * tileExtend.height;
    // Moving can lead past the edge of the valid coordinates; such a cell simply has no image.
    if (!HVIsValidGeoRect(cell))
        return nullptr;
    const GeoImagePtr image = geoImageForGeoBounds(cell, zoomLevel, service);
    if (!image)
        return nullptr;
    GeoRect placed = image->geoBounds();
    // Only the screen corners are replaced, the longitudes and latitudes stay. With an origin of
    // 272, column -2 lies from -240 to 16 and so covers the rect's left edge at 0. The image may
    // be the cached one, whose bounds are then changed for its other users too.
    placed.botLeft.x = calibration.x + double(column) * MapViewTilesPipelineFile::TileSize;
    placed.botLeft.y = calibration.y + double(row) * MapViewTilesPipelineFile::TileSize;
    placed.topRight.x = placed.botLeft.x + MapViewTilesPipelineFile::TileSize;
    placed.topRight.y = placed.botLeft.y + MapViewTilesPipelineFile::TileSize;
    image->setGeoBounds(placed);
    return image;
}

// ---- Placeholders ----

GeoImagePtr MapViewTilesPipeline::geoImagePlaceHolderForResource(const QString &resource, const GeoRect &geoBounds,
                                                                  const std::shared_ptr<WMSService> &service) const
{
    // Overlay services get no placeholder, so callers must expect null for them.
    if (!HVIsValidGeoRect(geoBounds) || isOverlayService(service))
        return nullptr;
    // The images ship with the application's resources, whatever bundle is the main one.
    QString path = platform::Bundle::main().pathForResource(resource, QStringLiteral("png"));
    if (path.isEmpty())
        path = platform::Bundle::named(QStringLiteral("Moravel")).pathForResource(resource, QStringLiteral("png"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    const GeoImagePtr image = GeoImage::geoImageWithData(file.readAll());
    if (!image)
        return nullptr;
    image->setGeoBounds(geoBounds);
    // The resource's name takes the place of a server's identifier. updateGeoImage leaves it
    // alone, so the image stays recognizable as a placeholder after it has been stored.
    image->setServiceIdentifier(resource);
    return image;
}

GeoImagePtr MapViewTilesPipeline::geoImageFailureForGeoBounds(const GeoRect &geoBounds,
                                                              const std::shared_ptr<WMSService> &service) const
{
    return geoImagePlaceHolderForResource(NoImagePlaceholder, geoBounds, service);
}

GeoImagePtr MapViewTilesPipeline::geoImageNoConnectionForGeoBounds(const GeoRect &geoBounds,
                                                                   const std::shared_ptr<WMSService> &service) const
{
    return geoImagePlaceHolderForResource(NoInternetPlaceholder, geoBounds, service);
}

// ---- Failure counts ----

long MapViewTilesPipeline::failedGeoImageCountForKey(const QString &key) const
{
    // Reading leaves the table unchanged. That matters because shouldPushRequestContextWithKey
    // asks whether a key is present, not how high its count is.
    return _geoImageFailures.value(key, 0);
}

void MapViewTilesPipeline::setFailedGeoImageCount(long count, const QString &key)
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    // Even a count of 0 would block the tile, since the entry itself is what stops new requests.
    // To let a tile be asked for again, remove the entry.
    _geoImageFailures.insert(key, count);
}

void MapViewTilesPipeline::incFailedGeoImageCountForKey(const QString &key)
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    // A key not yet present starts at 0, so the first failure makes it 1.
    _geoImageFailures[key] += 1;
}

// ---- Request queue ----

bool MapViewTilesPipeline::shouldPushRequestContextWithKey(const QString &key)
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    if (!HVAssert(!key.isEmpty()))
        return false;
    // A tile is refused while it has a failure count, waits, or is being downloaded. Each of the
    // three tables alone is enough, which keeps repeated redraws from asking twice.
    if (_geoImageFailures.contains(key))
        return false;
    if (_geoImagePipeline.contains(key))
        return false;
    // Handed over and not answered yet: its answer will fill the tile.
    if (_handedOver.contains(key))
        return false;
    // Asking can empty the queue: past the limit all waiting requests are dropped, since most are
    // likely to belong to places the map has moved away from. Those still visible are queued again
    // by the next walk.
    if (_geoImagePipeline.size() > MaximumWaitingContexts)
        _geoImagePipeline.clear();
    return true;
}

void MapViewTilesPipeline::pushRequestContext(const std::shared_ptr<HVCache> &context)
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    if (!HVAssert(context))
        return;
    // The caller must have stored the key in the context beforehand; without it the answer could
    // not be matched to its tile.
    const QString key = MapTileRequestContext::tileCacheKey(*context);
    if (key.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true),
                      QStringLiteral("invalid %1 with no keyForGeoImageCache").arg(QStringLiteral("pushRequestContext")));
        return;
    }
    if (!HVAssert(MapTileRequestContext::downloadCacheServer(*context)))
        return;
    if (!shouldPushRequestContextWithKey(key))
        return;
    Waiting waiting;
    waiting.context = context;
    // The centre is worked out once here, because each pass measures the distance of all waiting
    // tiles. The sequence number decides between equal distances in favour of the earlier request.
    waiting.center = HVGeoRectGetCenter(MapTileRequestContext::geoBounds(*context));
    waiting.sequence = _nextSequence++;
    _geoImagePipeline.insert(key, waiting);
    _keyRounds.insert(key, _round);
}

void MapViewTilesPipeline::startProcessPipeline()
{
    // While loading is suspended, requests gather in the queue and no pass is started from here.
    if (_dbg_suspendLoading)
        return;
    if (_geoImagePipeline.isEmpty()) {
        // Nothing new to load, but the view may have left tiles that are still loading.
        if (_walkedInRound && !_handedOver.isEmpty())
            scheduleNextPass();
        return;
    }
    // The first request after a pause is handled at once. While a run is active, the rest joins
    // the timed pass, so a burst of walks does not start a batch each.
    if (!_activeProcessPipeline)
        processPipeline();
    else
        scheduleNextPass();
}

void MapViewTilesPipeline::scheduleNextPass()
{
    // The task holds no strong reference, so a waiting pass does not keep the pipeline alive. The
    // life token is replaced on teardown, which also stops a pass of a pipeline that still exists
    // but has been disposed of.
    std::weak_ptr<MapViewTilesServer> weakSelf = weak_from_this();
    std::weak_ptr<int> life = _lifeToken;
    // The signature is the same each time, so passes asked for repeatedly do not pile up under
    // different names, and teardown can cancel them by it.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(passSignature(), PassInterval, [weakSelf, life] {
        const auto self = std::static_pointer_cast<MapViewTilesPipeline>(weakSelf.lock());
        if (!self || life.expired())
            return;
        // Passes from the queue come after every layer of a redraw has walked: only then is
        // it known which of the earlier tiles the view still shows.
        self->withdrawUnaskedTiles();
        self->processPipeline();
    });
}

void MapViewTilesPipeline::processPipeline()
{
    // A run ends here: the pass that finds the queue empty announces the end, but only if a run
    // was active. Otherwise an idle pass would send the notification without any loading before
    // it.
    if (_geoImagePipeline.isEmpty()) {
        if (_activeProcessPipeline || _wasCanceled)
            finalizePipeline();
        return;
    }
    loadNextRequestContext();
    // Set even if the batch was empty and the queue has just been cleared: the pass scheduled
    // below then finds it empty and finishes the run.
    _activeProcessPipeline = true;
    scheduleNextPass();
}

std::shared_ptr<HVCache> MapViewTilesPipeline::nextRequestContext()
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    // Picks the single nearest request that has not been handed over, the earlier one on equal
    // distance, and changes nothing. It follows the same order as nextRequestContextBatch.
    const GeoPoint reference = lastReferenceGeoPoint();
    const Waiting *best = nullptr;
    double bestDistance = 0;
    for (auto it = _geoImagePipeline.cbegin(); it != _geoImagePipeline.cend(); ++it) {
        if (MapTileRequestContext::isDownloadQueued(*it->context))
            continue;
        const double distance = GeoUtils::arithmeticDistanceBetweenGeoPoint(it->center, reference);
        if (!best || distance < bestDistance || (distance == bestDistance && it->sequence < best->sequence)) {
            best = &*it;
            bestDistance = distance;
        }
    }
    return best ? best->context : nullptr;
}

bool MapViewTilesPipeline::shouldLoadRequestContext(const std::shared_ptr<HVCache> &context)
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    if (!context)
        return false;
    // A tile with a recorded failure is loaded without a look at the memory cache.
    if (_geoImageFailures.contains(MapTileRequestContext::tileCacheKey(*context)))
        return true;
    // Loaded images are typed by their server: a tile that arrived meanwhile needs no download.
    return !cachedGeoImageForRequestContext(context);
}

void MapViewTilesPipeline::removeRequestContext(const std::shared_ptr<HVCache> &context)
{
    if (!context)
        return;
    // The key alone is not enough: an old answer may arrive after the tile was asked for anew, and
    // erasing by key would then lose the newer request.
    const QString key = MapTileRequestContext::tileCacheKey(*context);
    const auto found = _geoImagePipeline.constFind(key);
    // A newer context of the key stays.
    if (found != _geoImagePipeline.cend() && found->context == context)
        _geoImagePipeline.erase(found);
}

std::int64_t MapViewTilesPipeline::queuePriorityForForMapServer(const std::shared_ptr<AbstractMapServer> &server,
                                                                const QString &serviceIdentifier)
{
    // This server's tiles get 4 whatever their service identifier is; the others are ranked by
    // identifier.
    if (server && server == std::static_pointer_cast<AbstractMapServer>(OpenStreetMapServer::sharedServer()))
        return 4;
    bool known = false;
    const std::int64_t priority = MapViewTilesPipelineFile::priorityForServiceIdentifier(serviceIdentifier, &known);
    if (!known)
        HVTrace(QStringLiteral("unknown prority for: %1").arg(serviceIdentifier));
    return priority;
}

QList<std::shared_ptr<HVCache>> MapViewTilesPipeline::nextRequestContextBatch()
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    // Nearest first: one ordering of the waiting contexts picks them as repeated choices of the
    // nearest would, ties in the order they came.
    const GeoPoint reference = lastReferenceGeoPoint();
    struct Candidate
    {
        double distance;
        std::uint64_t sequence;
        std::shared_ptr<HVCache> context;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(std::size_t(_geoImagePipeline.size()));
    for (const Waiting &waiting : std::as_const(_geoImagePipeline)) {
        // Contexts stay in the queue after they were handed over, so those already stamped as
        // queued are passed over here.
        if (MapTileRequestContext::isDownloadQueued(*waiting.context))
            continue;
        candidates.push_back(
            {GeoUtils::arithmeticDistanceBetweenGeoPoint(waiting.center, reference), waiting.sequence, waiting.context});
    }
    const auto nearer = [](const Candidate &a, const Candidate &b) {
        return a.distance < b.distance || (a.distance == b.distance && a.sequence < b.sequence);
    };
    QList<std::shared_ptr<HVCache>> batch;
    std::size_t sorted = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Only as much order as the batch needs.
        if (i == sorted) {
            // One more than the batch size is sorted because the loop checks a further candidate
            // before it sees that the batch is full. Were the limit 8, the nearest 9 of 100 would
            // be sorted; if 3 of them were dropped, i would reach 9 with 6 in the batch, and the
            // next 9 would be sorted.
            sorted = std::min(candidates.size(), sorted + MaximumDownloadsPerPass + 1);
            std::partial_sort(candidates.begin() + std::ptrdiff_t(i), candidates.begin() + std::ptrdiff_t(sorted),
                              candidates.end(), nearer);
        }
        const std::shared_ptr<HVCache> &context = candidates[i].context;
        // The context is checked before its values are used and before the checksum is renewed
        // below, which would otherwise cover up a change made outside the guarded places.
        MapTileRequestContext::validateChecksumForContext(*context);
        // A tile that has arrived by another way leaves the queue here and takes no place in the
        // batch.
        if (!shouldLoadRequestContext(context)) {
            removeRequestContext(context);
            continue;
        }
        if (batch.size() >= MaximumDownloadsPerPass)
            break;
        const double queuedAt = MapViewTilesPipelineFile::now();
        // The stamp keeps the next pass from picking the context again. Cancel state and checksum
        // are written under the same lock, so the context stays consistent for a reader on another
        // thread.
        context->synchronized([&] {
            context->setValueForKey(queuedAt, MapTileRequestContext::DownloadQueuedKey);
            context->setValueForKey(false, MapTileRequestContext::DownloadCanceledStateKey);
            MapTileRequestContext::updateChecksumForContext(*context);
        });
        batch.append(context);
    }
    return batch;
}

void MapViewTilesPipeline::loadNextRequestContext()
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    if (_geoImagePipeline.isEmpty())
        return;
    const QList<std::shared_ptr<HVCache>> batch = nextRequestContextBatch();
    if (batch.isEmpty()) {
        // Every waiting context is loading already: the pipeline starts over, the downloads under
        // way still finish.
        _geoImagePipeline.clear();
        return;
    }

    // The download's block holds a strong reference, so the pipeline lives at least until the
    // answers have come, even if another one has been installed.
    const std::shared_ptr<MapViewTilesPipeline> self =
        std::static_pointer_cast<MapViewTilesPipeline>(shared_from_this());
    for (const std::shared_ptr<HVCache> &context : std::as_const(batch)) {
        const QUrl url = MapTileRequestContext::requestURL(*context);
        const double timeout = MapTileRequestContext::requestTimeout(*context);
        const QString path = MapTileRequestContext::downloadCachePath(*context);
        const QString group = MapTileRequestContext::serviceIdentifier(*context);
        std::shared_ptr<HVURLRequest> request = HVURLRequest::requestWithURL(url);
        request->setDownloadPath(path);
        request->setGroup(group);
        // Remembered so that dispose can cancel the downloads group by group.
        _downloadGroups.insert(group);
        HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
        // A context without a time-out of its own leaves the configuration's default in place.
        if (timeout > 0)
            configuration.setTimeout(timeout);
        configuration.setMaximumRetries(TileDownloadRetries);
        configuration.setPriority(queuePriorityForForMapServer(MapTileRequestContext::downloadCacheServer(*context), group));
        // Entered before the download is started, so the answer finds its entry however quickly it
        // comes.
        _handedOver.insert(MapTileRequestContext::tileCacheKey(*context), context);
        MapTileRequestContext::validateChecksumForContext(*context);
        // Taken before the request goes out. noteDownloadResult compares it with the server's last
        // answer to tell an outdated failure from a new one.
        const double askedAt = MapViewTilesPipelineFile::now();
        HVDownloadManager3::mainManager()->downloadURLRequest(
            request, configuration,
            [self, context, askedAt](const QByteArray &data, const platform::Error &error, std::uint64_t *,
                                     HVDownloadResultStats stats) {
                // The loader serves this one answer. It writes the image into the context, where
                // loadGeoImageDidFinish looks for it, so decoding has to come first; null data
                // leaves the context without an image.
                const auto loader = std::make_shared<MapViewTile>(self, context);
                if (!data.isNull())
                    loader->updateImageWithData(data);
                self->noteDownloadResult(context, askedAt, stats.source == HVDownloadResultSourceNetwork, error);
                self->loadGeoImageDidFinish(context);
            });
    }
}

void MapViewTilesPipeline::loadGeoImageDidFinish(const std::shared_ptr<HVCache> &context)
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    if (!HVAssert(context))
        return;
    // Decoding renewed the checksum after its own changes, so a mismatch here means that something
    // else wrote to the context.
    MapTileRequestContext::validateChecksumForContext(*context);
    const QString key = MapTileRequestContext::tileCacheKey(*context);
    // This answer ends the hand-over, unless a newer context of the key took its place.
    if (const auto found = _handedOver.constFind(key); found != _handedOver.cend() && *found == context)
        _handedOver.erase(found);

    // A cancelled tile is neither stored nor counted as failed, so it can be asked for again if
    // the view returns. The notification at the end is posted all the same.
    if (!MapTileRequestContext::isDownloadCanceled(*context)) {
        GeoImagePtr image = MapTileRequestContext::loadedImage(*context);
        const QUrl url = MapTileRequestContext::requestURL(*context);
        const std::shared_ptr<AbstractMapServer> server = MapTileRequestContext::downloadCacheServer(*context);
        if (!HVAssert(server))
            return;
        const std::shared_ptr<WMSService> service =
            server->serviceWithIdentifier(MapTileRequestContext::serviceIdentifier(*context));
        const GeoRect bounds = MapTileRequestContext::geoBounds(*context);
        if (image) {
            // Data that decodes may still be refused by its server. Such a tile gets the final
            // count at once, since the same answer would come again, and a placeholder takes its
            // place.
            if (!server->validateGeoImage(image, service)) {
                setFailedGeoImageCount(FinalFailureCount, key);
                platform::systemLog(QStringLiteral("empty: %1").arg(key));
                image = geoImageFailureForGeoBounds(bounds, service);
            }
            removeRequestContext(context);
        } else if (url.isEmpty() || HVInternetUtilities::sharedInstance()->isInternetUnavailable()) {
            setFailedGeoImageCount(FinalFailureCount, key);
            image = geoImageNoConnectionForGeoBounds(bounds, service);
            removeRequestContext(context);
        } else {
            // The count from before this failure decides: with 0, 1 or 2 the context is left in
            // the queue, and with 3 the count becomes 4 and the context is removed.
            const long before = failedGeoImageCountForKey(key);
            incFailedGeoImageCountForKey(key);
            image = geoImageFailureForGeoBounds(bounds, service);
            if (before >= 3)
                removeRequestContext(context);
        }
        if (image) {
            // Level and service identifier are set before storing, because lookups in the cache
            // select images by both.
            updateGeoImage(image, context);
            if (server->validateGeoImage(image, service)) {
                _tilesCache->storeGeoImage(image);
                // The folder grows with real tiles only, so placeholders are not counted. Trimming
                // once per TilesBetweenDiskTrims stored tiles spares a look through the folder
                // after each one.
                if (!isPlaceholderGeoImage(image) && ++_tilesSinceDiskTrim >= TilesBetweenDiskTrims) {
                    _tilesSinceDiskTrim = 0;
                    AbstractMapServer::scheduleTrimOfDiskCache();
                }
            } else {
                setFailedGeoImageCount(FinalFailureCount, key);
            }
        }
    }
    // Posted after each answer, success or not, so that the view can draw what has arrived while
    // others are still loading.
    post(MapViewTileServerUpdateWhileWaitingForImagesNotification);
}

void MapViewTilesPipeline::updateGeoImage(const GeoImagePtr &image, const std::shared_ptr<HVCache> &context) const
{
    if (!image || !context)
        return;
    GeoPoint origin = HVZeroGeoPoint;
    // The text holds "lon,lat" or "lon,lat,alt": "10,50" sets longitude 10 and latitude 50 and
    // leaves the altitude at that of HVZeroGeoPoint. With fewer than two parts the origin is (0,
    // 0).
    const QStringList parts =
        context->valueForKey(MapTileRequestContext::RotationOriginKey).toString().split(QLatin1Char(','));
    if (parts.size() >= 2) {
        origin.lon = parts.at(0).toDouble();
        origin.lat = parts.at(1).toDouble();
        if (parts.size() >= 3)
            origin.alt = parts.at(2).toDouble();
    } else {
        origin.lon = 0;
        origin.lat = 0;
    }
    image->setOrigin(origin);
    image->setRotation(MapTileRequestContext::rotation(*context));
    // The image's level is unsigned; a context's -1 becomes 0 here and not a huge number.
    image->setZoomLevel((unsigned long)std::max(0L, MapTileRequestContext::zoomLevel(*context)));
    // A placeholder keeps its resource's name as identifier; a server's would make it pass for a
    // real tile.
    if (!isPlaceholderGeoImage(image))
        if (const std::shared_ptr<AbstractMapServer> server = MapTileRequestContext::downloadCacheServer(*context))
            image->setServiceIdentifier(server->serverIdentifier());
}

void MapViewTilesPipeline::finalizePipeline()
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    HVAssert(_geoImagePipeline.isEmpty() || _wasCanceled);
    _activeProcessPipeline = false;
    post(MapViewTileServerUpdateAfterWaitingForImagesNotification);
}

bool MapViewTilesPipeline::waitingForImages() const
{
    // True while the queue holds anything. A run may clear the queue with downloads still under
    // way, and those are seen only by isLoadingImages.
    return !_geoImagePipeline.isEmpty();
}

bool MapViewTilesPipeline::isLoadingImages() const
{
    return !_geoImagePipeline.isEmpty() || !_handedOver.isEmpty();
}

// ---- Servers that cannot be reached ----

bool MapViewTilesPipeline::isConnectionFailure(const platform::Error &error)
{
    // Only errors of the network address domain that mean "could not be reached" count. A server
    // that answers with an error has been reached and is not retried this way.
    return !error.isNull() && error.domain() == platform::Error::UrlDomain && platform::URLError::isUnreachable(error.code());
}

QString MapViewTilesPipeline::serverIdentifierOfContext(const HVCache &context)
{
    const std::shared_ptr<AbstractMapServer> server = MapTileRequestContext::downloadCacheServer(context);
    return server ? server->serverIdentifier() : QString();
}

QString MapViewTilesPipeline::unreachableRetrySignature() const
{
    // A text different from the passes' one, so scheduling a pass does not push out a waiting
    // retry.
    return QString::asprintf("%p_retryUnreachableTiles", static_cast<const void *>(this));
}

void MapViewTilesPipeline::noteDownloadResult(const std::shared_ptr<HVCache> &context, double askedAt,
                                              bool overNetwork, const platform::Error &error)
{
    // A cancelled download says nothing about the server, and its tile is no longer wanted.
    if (!context || MapTileRequestContext::isDownloadCanceled(*context))
        return;
    const QString serverIdentifier = serverIdentifierOfContext(*context);
    if (isConnectionFailure(error)) {
        // The key is noted in each case of a failed connection, as retryUnreachableTiles releases
        // just the keys listed here.
        _unreachableKeys.insert(MapTileRequestContext::tileCacheKey(*context));
        // Asked before its server answered again: the failure is older than that answer, and the
        // tile is asked again at once.
        if (const auto answered = _answeredAt.constFind(serverIdentifier);
            answered != _answeredAt.cend() && askedAt < *answered) {
            scheduleUnreachableRetry(0);
            return;
        }
        const QString host = MapTileRequestContext::requestURL(*context).host();
        // The question mark stands in for a missing host, because an empty _unreachableHost means
        // further down that no server is out of reach.
        _unreachableHost = host.isEmpty() ? QStringLiteral("?") : host;
        _unreachableServer = serverIdentifier;
        // Each failure moves the next attempt on: a burst of failures makes one retry.
        scheduleUnreachableRetry(UnreachableRetryInterval);
        return;
    }
    // An answer from the disk cache does not prove that the server can be reached.
    if (!overNetwork)
        return;
    _answeredAt.insert(serverIdentifier, MapViewTilesPipelineFile::now());
    // Any answer for that map server over the network, an error page too, shows its tiles can be
    // had again (from the same host, or from the address the settings give it now); answers for
    // other map servers (an overlay's) say nothing of it. The tiles that failed meanwhile are
    // asked again at once: their failures would keep them blank until the map is reloaded.
    if (!_unreachableHost.isEmpty() && serverIdentifier == _unreachableServer) {
        // Cleared before the retry, so the further answers of the same server do not schedule one
        // each.
        _unreachableHost.clear();
        _unreachableServer.clear();
        scheduleUnreachableRetry(0);
    }
}

void MapViewTilesPipeline::scheduleUnreachableRetry(double delay)
{
    // Guarded like a timed pass: a pipeline that is gone or disposed of lets the retry lapse.
    std::weak_ptr<MapViewTilesServer> weakSelf = weak_from_this();
    std::weak_ptr<int> life = _lifeToken;
    // The one retry of the signature: a later call moves it, to later or to now.
    HVTaskQueue::defaultMainQueue()->dispatchTaskMain(unreachableRetrySignature(), delay, [weakSelf, life] {
        const auto self = std::static_pointer_cast<MapViewTilesPipeline>(weakSelf.lock());
        if (self && !life.expired())
            self->retryUnreachableTiles();
    });
}

void MapViewTilesPipeline::retryUnreachableTiles()
{
    // The retry that was due may have been overtaken by another that emptied the set; then there
    // is nothing to announce.
    if (_unreachableKeys.isEmpty())
        return;
    // Only the tiles that failed for want of a connection are asked again; those a server refused
    // stay failed.
    for (const QString &key : std::as_const(_unreachableKeys))
        _geoImageFailures.remove(key);
    // Emptied before the notification, whose observers may start a new walk; failures noted from
    // then on belong to the next retry.
    _unreachableKeys.clear();
    post(MapViewTileServerUpdateAfterServiceBecameReadyNotification);
}

long MapViewTilesPipeline::countOfImagesWaiting() const
{
    return long(_geoImagePipeline.size());
}

long MapViewTilesPipeline::countOfImagesLoading() const
{
    return long(_handedOver.size());
}

QList<std::shared_ptr<HVCache>> MapViewTilesPipeline::loadingContexts() const
{
    return _handedOver.values();
}

// ---- Withdrawing tiles the view left ----

void MapViewTilesPipeline::didCalibrate(const GeoPoint &centerGeoPoint, long zoomLevel)
{
    // A redraw at the same place stays in its round, so tiles asked for by an earlier drawing
    // still count as wanted.
    if (zoomLevel == _roundZoomLevel && centerGeoPoint.lon == _roundCenter.lon && centerGeoPoint.lat == _roundCenter.lat)
        return;
    _roundCenter = centerGeoPoint;
    _roundZoomLevel = zoomLevel;
    // The new number makes all earlier requests old at one stroke. None is withdrawn yet, because
    // the view has not walked at the new place.
    ++_round;
    _walkedInRound = false;
}

void MapViewTilesPipeline::cancelHandedOverContext(const std::shared_ptr<HVCache> &context)
{
    // The flag is what loadGeoImageDidFinish goes by when an answer still comes. The checksum is
    // renewed under the same lock, or the next validation would find a mismatch.
    context->synchronized([&] {
        context->setValueForKey(true, MapTileRequestContext::DownloadCanceledStateKey);
        MapTileRequestContext::updateChecksumForContext(*context);
    });
}

void MapViewTilesPipeline::withdrawUnaskedTiles()
{
    // Only once the view walked at the new place: before that, nothing is known to be left.
    if (!_walkedInRound)
        return;
    // Keys never asked for read as round 0. In round 7, a key last asked for in round 6 counts as
    // left behind.
    const auto askedNow = [&](const QString &key) { return _keyRounds.value(key, 0) == _round; };

    // Cells on one Mercator tile share a download: one still asked for keeps it.
    QSet<QString> keptPaths;
    // The paths still wanted are gathered first, since the loop below must know them all before it
    // withdraws anything: cancelling goes by path and would also stop the download of a visible
    // cell.
    for (auto it = _handedOver.cbegin(); it != _handedOver.cend(); ++it)
        if (askedNow(it.key()))
            keptPaths.insert(MapTileRequestContext::downloadCachePath(**it));
    QSet<QString> withdrawnPaths;
    for (auto it = _handedOver.begin(); it != _handedOver.end();) {
        if (askedNow(it.key())) {
            ++it;
            continue;
        }
        // A copy of the pointer, because the context is still needed after its entry could be the
        // last to hold it.
        const std::shared_ptr<HVCache> context = *it;
        const QString path = MapTileRequestContext::downloadCachePath(*context);
        // The tile itself was left, but a visible one shares its file, so it stays handed over
        // until the answer comes.
        if (keptPaths.contains(path)) {
            ++it;
            continue;
        }
        cancelHandedOverContext(context);
        removeRequestContext(context);
        withdrawnPaths.insert(path);
        it = _handedOver.erase(it);
    }
    // Requests not yet handed over are just dropped. Those already stamped as queued stay, as the
    // loop above has decided about them.
    for (auto it = _geoImagePipeline.begin(); it != _geoImagePipeline.end();) {
        if (!askedNow(it.key()) && !MapTileRequestContext::isDownloadQueued(*it->context))
            it = _geoImagePipeline.erase(it);
        else
            ++it;
    }
    // Old round marks go once neither table needs them; otherwise the table would grow with each
    // place the map has shown.
    for (auto it = _keyRounds.begin(); it != _keyRounds.end();) {
        if (*it != _round && !_geoImagePipeline.contains(it.key()) && !_handedOver.contains(it.key()))
            it = _keyRounds.erase(it);
        else
            ++it;
    }
    // The download manager is told last, when the tables are settled and the contexts marked, so
    // an answer caused by the cancelling changes nothing here.
    for (const QString &path : std::as_const(withdrawnPaths))
        HVDownloadManager3::mainManager()->cancelDownloadPath(path);
    // A further withdrawal waits for another walk.
    _walkedInRound = false;
}

// ---- Cancel, reload, flush ----

void MapViewTilesPipeline::cancelLoading(bool notify)
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    for (auto it = _geoImagePipeline.cbegin(); it != _geoImagePipeline.cend(); ++it) {
        cancelHandedOverContext(it->context);
        // The count keeps a cancelled tile from being queued again by the next redraw; it stays
        // blocked until the failures are flushed, as reloadData does right afterwards.
        _geoImageFailures.insert(it.key(), CancelledFailureCount);
    }
    // Downloads already handed over go too: nobody waits for them any more.
    QSet<QString> paths;
    for (auto it = _handedOver.cbegin(); it != _handedOver.cend(); ++it) {
        cancelHandedOverContext(*it);
        _geoImageFailures.insert(it.key(), CancelledFailureCount);
        paths.insert(MapTileRequestContext::downloadCachePath(**it));
    }
    _handedOver.clear();
    for (const QString &path : std::as_const(paths))
        HVDownloadManager3::mainManager()->cancelDownloadPath(path);
    // Noted before the queue is emptied: the end of waiting is announced only if something was
    // waiting.
    const bool wereWaiting = !_geoImagePipeline.isEmpty();
    _geoImagePipeline.clear();
    if (notify && wereWaiting) {
        // Set just for the call below, to tell finalizePipeline that this run was broken off.
        _wasCanceled = true;
        platform::systemLog(QStringLiteral("---- cancelLoading ------"));
        finalizePipeline();
        _wasCanceled = false;
    }
}

void MapViewTilesPipeline::reloadData()
{
    platform::systemLog(QStringLiteral("---- reloadData ------"));
    // The order matters: cancelling leaves a failure count on each tile it stops, and flushing
    // then removes these so that the next walk can ask for them again.
    cancelLoading(true);
    flushFailures();
}

void MapViewTilesPipeline::flushFailures()
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    _geoImageFailures.clear();
    // Placeholders go with the counts, since they stand for the failures just forgotten. Real
    // tiles stay in memory.
    _tilesCache->removeMatchingGeoImages(
        [this](const GeoImagePtr &image, const GeoTreeReference &, bool *remove, bool *) {
            *remove = isPlaceholderGeoImage(image);
        });
}

void MapViewTilesPipeline::flushCaches()
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    platform::systemLog(QStringLiteral("---- flushCaches ------"));
    _tilesCache->removeAllObjects();
    // The chosen services go too, because a changed setting can lead to another service for the
    // same place.
    _bestServiceForLocationCache.clear();
    reloadData();
}

void MapViewTilesPipeline::removeGeoImageWithKey(const QString &key)
{
    HVAssert(MapViewTilesPipelineFile::onMainThread());
    // A download already handed over is not touched, so its tile is refused by the queue until
    // that answer has come.
    _geoImageFailures.remove(key);
    _geoImagePipeline.remove(key);
}

void MapViewTilesPipeline::cancelAllDownloadQueues()
{
    for (const QString &group : std::as_const(_downloadGroups))
        HVDownloadManager3::mainManager()->cancelGroup(group);
}

// ---- Reactions ----

void MapViewTilesPipeline::post(const QString &notificationName)
{
    // The pipeline's address is the sender, by which observers can tell it from another one.
    platform::NotificationCenter::defaultCenter().post(notificationName, static_cast<const void *>(this));
}

void MapViewTilesPipeline::internetBecameReady()
{
    // Tiles that failed without a connection have reached the final count, so the counts must go
    // before observers walk again; otherwise that walk would skip them.
    flushFailures();
    post(MapViewTileServerUpdateAfterServiceBecameReadyNotification);
}

void MapViewTilesPipeline::serviceBecameReady()
{
    flushFailures();
    post(MapViewTileServerUpdateAfterServiceBecameReadyNotification);
}

void MapViewTilesPipeline::setupBindings()
{
    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    std::weak_ptr<MapViewTilesServer> weakSelf = weak_from_this();
    // The observers get at the pipeline through a weak pointer, so being registered does not keep
    // it alive.
    const auto pipeline = [weakSelf] { return std::static_pointer_cast<MapViewTilesPipeline>(weakSelf.lock()); };
    center.addObserver(this, HVInternetUtilities::StatusChangedNotification,
                       HVInternetUtilities::sharedInstance().get(), [pipeline](const platform::Notification &) {
                           if (const auto self = pipeline())
                               self->internetBecameReady();
                       });
    // When one of these servers becomes ready, tiles that failed before are opened again and the
    // view is told to ask for them.
    const std::shared_ptr<AbstractMapServer> readyServers[] = {GoogleKeyhole2Server::sharedServer(),
                                                               GoogleTerrainServer::sharedServer(),
                                                               OpenStreetMapServer::sharedServer()};
    for (const std::shared_ptr<AbstractMapServer> &server : readyServers)
        center.addObserver(this, MapServerBecameReadyNotification, server.get(),
                           [pipeline](const platform::Notification &) {
                               if (const auto self = pipeline())
                                   self->serviceBecameReady();
                           });
    _userDefaultsObserver = HVUserDefaultsObserver::userDefaultsObserver();
    // The initial value too: the caches start from the user's choice.
    _userDefaultsObserver->observeKeyPath(
        DownloadQualityDefaultsKey, 3,
        [pipeline](const platform::ObjectPtr &, const QString &, const QVariant &, const QVariant &) {
            if (const auto self = pipeline())
                self->flushCaches();
        });
}

void MapViewTilesPipeline::teardownBindings()
{
    if (_userDefaultsObserver) {
        // The observer is disposed of first, so that a change of the setting does not flush a
        // pipeline that is being taken down.
        _userDefaultsObserver->dispose();
        _userDefaultsObserver.reset();
    }
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(passSignature());
    // The retry has its own signature and needs cancelling on its own.
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithSignature(unreachableRetrySignature());
    // Passes already taken from the queue find the pipeline gone.
    _lifeToken = std::make_shared<int>(0);
}

void MapViewTilesPipeline::debugRequestContextForLocation(const GeoPoint &location, long zoomLevel)
{
    HVTrace(QStringLiteral("level %1 (tile zoom %2)").arg(zoomLevel).arg(MapViewTilesPipelineFile::TopZoomLevel - zoomLevel));
    HVTrace(QStringLiteral("location %1").arg(HVStringFromGeoPoint(location)));
    // Walks the path of a single tile by hand, with the same steps as geoImageForGeoBounds but
    // without the look into the memory cache, so a request is built for tiles already loaded as
    // well.
    const std::shared_ptr<WMSService> service = mapServiceForGeoPoint(location, zoomLevel, MRMapBestAvailableQuality);
    const std::shared_ptr<AbstractMapServer> server = service ? service->mapServer() : nullptr;
    if (!server)
        return;
    const GeoRect tile = MapViewTilesPipelineFile::withTilePixels(AbstractMapServer::integralGeoRectForGeoPoint(location, zoomLevel));
    const std::shared_ptr<HVCache> context = server->requestContextForGeoRect(tile, zoomLevel);
    if (!HVAssert(context))
        return;
    const QString key = keyForGeoImageCacheWithGeoBounds(tile, zoomLevel, server);
    if (platform::debugEnabled()) {
        HVTrace(QStringLiteral("url %1").arg(MapTileRequestContext::requestURL(*context).toString()));
        HVTrace(QStringLiteral("key %1").arg(key));
    }
    if (key.isEmpty())
        return;
    // An earlier failure or waiting request would make the push below do nothing.
    removeGeoImageWithKey(key);
    context->setValueForKey(key, MapTileRequestContext::TileCacheKey);
    context->setValueForKey(server->pathToCachedImageForGeoRect(tile, zoomLevel),
                            MapTileRequestContext::DownloadCachePathKey);
    _keyRounds.insert(key, _round);
    pushRequestContext(context);
    // Called directly and not through startProcessPipeline, so the tile is handled even while
    // loading is suspended.
    processPipeline();
}
