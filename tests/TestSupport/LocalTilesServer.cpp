/*
 * Draws flat-colour PNG tiles, writes them to a folder and serves them to map views through a
 * memory cache. A lookup turns its rect into tiles, answers with those in _cache, leaves out or
 * replaces those in _failures and puts the rest in _queue. scheduleLoading then posts one block to
 * the main queue; loadNextTile takes one tile, writes it, reads it back into _cache, posts a
 * notification and schedules the next. The key from keyForTile ties cache entry, failure entry and
 * file together, so code that forgets a tile has to clear all three.
 */
#include "LocalTilesServer.h"

#include "AbstractMapServer.h"
#include "GeoGrid.h"
#include "HVDebug.h"
#include "WMSService.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Graphics/GraphicsContext.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace LocalTilesServerFile {

// At this level the Mercator grid is a single tile; each level below doubles the tiles per side.
constexpr long TopZoomLevel = 18;
constexpr long FirstLinearZoomLevel = 12;
// As the program's pipeline, a walk visits at most this many tiles.
constexpr qsizetype MaximumTiles = 10000;
// A failure count that gives the placeholder at once.
constexpr int GivenUp = 99;

// Level 18 gives 1, level 12 gives 64 and level 0 gives 262144. A level above 18 would make the
// shift count negative, which is undefined, so callers check the level first.
qint64 tilesPerSide(long zoomLevel)
{
    return qint64(1) << (TopZoomLevel - zoomLevel);
}

// The % operator keeps the sign of the value, and linear tiles have negative columns and rows.
// Adding the modulus brings the result into 0 … modulus − 1: −1 with 180 gives 179.
qint64 floorMod(qint64 value, qint64 modulus)
{
    return ((value % modulus) + modulus) % modulus;
}

QByteArray pngOfColor(const QColor &color)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return data;
}

// The column and row range of the tiles between two corners, held to the grid.
struct Range
{
    // Both ends are inclusive.
    qint64 firstColumn, lastColumn, firstRow, lastRow;
};

} // namespace LocalTilesServerFile

// The one service of the pipeline, covering the world.
class LocalTilesServer::Service : public WMSService
{
public:
    Service()
        : WMSService({{QStringLiteral("Name"), QStringLiteral("Local test tiles")},
                      {QStringLiteral("Identifier"), LocalTilesServer::ServiceIdentifier},
                      {QStringLiteral("Copyright"), QStringLiteral("Moravel test tiles")},
                      {QStringLiteral("TermsURL"), QStringLiteral("http://127.0.0.1/terms")},
                      {QStringLiteral("QualityLayer"), 1}})
    {
    }

    GeoRect geoBounds() const override { return HVWorldGeoRect; }

    // Fills the world's area with whatever brush the painter holds, so the caller picks the
    // colour. Without a current painter nothing is drawn.
    void drawWithCalibrationGeoRect(const GeoRect &gridGeoRect) const override
    {
        QPainter *painter = platform::GraphicsContext::current().painter;
        if (!painter)
            return;
        const GeoRect local = GeoUtils::transformGeoRectToLocalGrid(HVWorldGeoRect, gridGeoRect);
        painter->fillRect(HVScreenRectFromGeoRect(local).toQRectF(), painter->brush());
    }
};

class LocalTilesServer::Server : public AbstractMapServer
{
public:
    QString serverIdentifier() const override { return LocalTilesServer::ServiceIdentifier; }
    // The list has one entry, which is null once the pipeline that owns the service is gone.
    QList<std::shared_ptr<WMSService>> services() override { return {_service.lock()}; }

    // Weak, so that the server does not keep the service alive; LocalTilesServer holds the strong
    // references to both.
    std::weak_ptr<WMSService> _service;
};

LocalTilesServer::LocalTilesServer(const QString &folder)
    : _server(std::make_shared<Server>())
    , _service(std::make_shared<Service>())
{
    if (folder.isEmpty()) {
        _temporaryFolder = std::make_unique<QTemporaryDir>();
        _folder = _temporaryFolder->path();
    } else {
        _folder = folder;
    }
    // The two refer to each other, so they can be linked only after both exist.
    _service->setMapServer(_server);
    _server->_service = _service;
}

LocalTilesServer::~LocalTilesServer() = default;

std::shared_ptr<LocalTilesServer> LocalTilesServer::installNew(const QString &folder)
{
    // Shared ownership is needed here: scheduleLoading goes through weak_from_this, which is
    // expired for an object no shared_ptr owns.
    auto server = std::make_shared<LocalTilesServer>(folder);
    MapViewTilesServer::install(server);
    return server;
}

// For level 12, column −1, row 2 the red part is 40 + (−53 + 84) mod 180 = 71, the green 40 + 326
// mod 180 = 186 and the blue 40 + 489 mod 180 = 169. Colours repeat every 180 columns or rows, so
// a probe identifies a tile only within a smaller area.
QColor LocalTilesServer::colorForTile(const Tile &tile)
{
    using LocalTilesServerFile::floorMod;
    // Steps of 53 and 97 (mod 180) tell neighbouring columns and rows apart; every component
    // stays within 40 … 219, away from white and black.
    return QColor(int(40 + floorMod(tile.column * 53 + tile.level * 7, 180)),
                  int(40 + floorMod(tile.row * 97 + tile.level * 11, 180)),
                  int(40 + floorMod(tile.level * 37 + tile.column * 13 + tile.row * 29, 180)));
}

LocalTilesServer::Tile LocalTilesServer::tileForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    if (zoomLevel < LocalTilesServerFile::FirstLinearZoomLevel) {
        const CGPoint tile = AbstractMapServer::tileCoordinateForGeoPoint(point, zoomLevel);
        return {zoomLevel, qint64(tile.x), qint64(tile.y)};
    }
    const CGSize extent = AbstractMapServer::linearGridTileExtentAtZoomLevel(zoomLevel);
    // Rounds down rather than towards zero: half a cell west of longitude 0 is column −1, where a
    // plain cast would give column 0 on both sides.
    return {zoomLevel, qint64(std::floor(point.lon / extent.width)), qint64(std::floor(point.lat / extent.height))};
}

GeoRect LocalTilesServer::geoRectForTile(const Tile &tile)
{
    if (tile.level < LocalTilesServerFile::FirstLinearZoomLevel) {
        // Tile rows count from the north, while the grid function takes them from the south: at
        // level 16, with 4 tiles per side, row 0 becomes 3.
        const qint64 rowFromSouth = LocalTilesServerFile::tilesPerSide(tile.level) - tile.row - 1;
        return GeoGrid::geoRectForTileCoordinate({double(tile.column), double(rowFromSouth)},
                                                 (unsigned long)GeoGrid::inverseZoomLevel(tile.level));
    }
    const CGSize extent = AbstractMapServer::linearGridTileExtentAtZoomLevel(tile.level);
    // Asks for the cell by its middle, as a point on an edge could be rounded into the
    // neighbouring cell.
    const GeoPoint middle =
        HVMakeGeoPoint(0, 0, (double(tile.column) + 0.5) * extent.width, (double(tile.row) + 0.5) * extent.height);
    return AbstractMapServer::linearGridTileGeoRectForGeoPoint(middle, tile.level);
}

QString LocalTilesServer::folder() const
{
    return _folder;
}

QString LocalTilesServer::pathForTile(const Tile &tile) const
{
    return QStringLiteral("%1/%2").arg(_folder, keyForTile(tile));
}

QString LocalTilesServer::keyForTile(const Tile &tile)
{
    // Level 3, column 5, row 7 gives "03/5,7"; the slash makes each level a subfolder of its own.
    return QString::asprintf("%02ld/%lld,%lld", tile.level, tile.column, tile.row);
}

// The predicate is asked when a tile is loaded. Tiles already cached stay, and tiles already given
// up stay so until their failure entry is cleared.
void LocalTilesServer::setFailingTiles(std::function<bool(const Tile &)> predicate)
{
    _failing = std::move(predicate);
}

void LocalTilesServer::holdTiles(std::function<bool(const Tile &)> predicate)
{
    _held = std::move(predicate);
    // Loading stops by itself when only held tiles are left, so a changed predicate has to start
    // it again.
    scheduleLoading();
}

void LocalTilesServer::setServiceValue(const QString &key, const QVariant &value)
{
    _service->setValueForKey(key, value);
}

std::shared_ptr<WMSService> LocalTilesServer::service() const
{
    return _service;
}

std::shared_ptr<AbstractMapServer> LocalTilesServer::server() const
{
    return _server;
}

QList<LocalTilesServer::Tile> LocalTilesServer::queuedTiles() const
{
    return _queue;
}

QList<LocalTilesServer::Tile> LocalTilesServer::tilesCoveringGeoRect(const GeoRect &geoRect, long zoomLevel)
{
    using namespace LocalTilesServerFile;
    // The level has to be checked before tilesPerSide shifts by it. A bad level or corner gives no
    // tiles.
    if (zoomLevel < 0 || zoomLevel > TopZoomLevel || !HVIsValidWGSGeoPoint(geoRect.botLeft)
        || !HVIsValidWGSGeoPoint(geoRect.topRight))
        return {};
    const qint64 side = tilesPerSide(zoomLevel);
    const Tile first = tileForGeoPoint(geoRect.botLeft, zoomLevel);
    const Tile last = tileForGeoPoint(geoRect.topRight, zoomLevel);
    // Mercator rows count from the north (0 … side − 1); linear cells from the equator
    // (−side/2 … side/2 − 1), as do their columns.
    const bool linear = zoomLevel >= FirstLinearZoomLevel;
    // At level 12 a side has 64 cells, numbered −32 … 31.
    const qint64 lowest = linear ? -side / 2 : 0;
    const qint64 highest = linear ? side / 2 - 1 : side - 1;
    // Keeps a corner on or beyond the grid's edge from naming a tile outside it.
    const auto held = [&](qint64 value) { return std::clamp(value, lowest, highest); };
    // In Mercator levels the bottom left corner has the larger row, in linear levels the smaller
    // one, so the order is settled here for both.
    Range range{held(std::min(first.column, last.column)), held(std::max(first.column, last.column)),
                held(std::min(first.row, last.row)), held(std::max(first.row, last.row))};
    QList<Tile> tiles;
    for (qint64 column = range.firstColumn; column <= range.lastColumn; ++column)
        for (qint64 row = range.firstRow; row <= range.lastRow; ++row) {
            // The walk goes column by column from the west, so a rect over the limit loses its
            // eastern part: of 200 × 200 tiles the first 50 columns are returned.
            if (tiles.size() == MaximumTiles)
                return tiles;
            tiles.append({zoomLevel, column, row});
        }
    return tiles;
}

// Made anew for each call and kept out of _cache, so it disappears as soon as the tile's failure
// entry is cleared.
GeoImagePtr LocalTilesServer::placeholderForTile(const Tile &tile) const
{
    GeoImagePtr placeholder = GeoImage::geoImageWithData(LocalTilesServerFile::pngOfColor(QColor(128, 128, 128)));
    placeholder->setGeoBounds(geoRectForTile(tile));
    placeholder->setServiceIdentifier(NoImagePlaceholder);
    return placeholder;
}

bool LocalTilesServer::writeTile(const Tile &tile) const
{
    const QString path = pathForTile(tile) + QStringLiteral(".png");
    // The level's subfolder may not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(LocalTilesServerFile::pngOfColor(colorForTile(tile)));
    // The file appears under its name only on commit, so a half-written PNG is never found there.
    // An earlier write error also makes commit return false.
    return file.commit();
}

// Also puts the image into _cache, which the loading methods rely on. When the image can't be
// read, the cache is left as it was.
GeoImagePtr LocalTilesServer::imageFromDisk(const Tile &tile)
{
    GeoImagePtr image = GeoImage::geoImageWithResourcepath(pathForTile(tile), geoRectForTile(tile));
    if (!image)
        return nullptr;
    image->setZoomLevel((unsigned long)tile.level);
    image->setServiceIdentifier(_server->serverIdentifier());
    _cache.insert(keyForTile(tile), image);
    return image;
}

void LocalTilesServer::enqueue(const Tile &tile)
{
    // Views ask for the same missing tile repeatedly; it keeps its first place in the queue, which
    // decides between equally near tiles.
    if (!_queue.contains(tile))
        _queue.append(tile);
}

void LocalTilesServer::scheduleLoading()
{
    // At most one block is pending at a time, and none is posted when the queue is empty or wholly
    // held.
    if (_loadingScheduled || nextTileIndex() < 0)
        return;
    // The pending block must not keep the pipeline alive.
    std::weak_ptr<MapViewTilesServer> weakSelf = weak_from_this();
    // Made on the stack, the pipeline loads only when told to (loadQueuedTiles).
    if (!HVEnsure(!weakSelf.expired()))
        return;
    _loadingScheduled = true;
    platform::DispatchQueue::main()->async([weakSelf] {
        const std::shared_ptr<MapViewTilesServer> self = weakSelf.lock();
        if (!self)
            return;
        auto *pipeline = static_cast<LocalTilesServer *>(self.get());
        // Has to be reset before loadNextTile, whose own call of scheduleLoading would otherwise
        // return at once and leave the remaining tiles unloaded.
        pipeline->_loadingScheduled = false;
        pipeline->loadNextTile();
    });
}

void LocalTilesServer::loadNextTile()
{
    // Chosen again here, since the queue, the held tiles or the reference point may have changed
    // after the block was posted.
    const qsizetype next = nextTileIndex();
    if (next < 0)
        return;
    const Tile tile = _queue.takeAt(next);
    const bool fails = _failing && _failing(tile);
    // The checks stop at the first failure, so a tile marked as failing writes no file.
    if (fails || !writeTile(tile) || !imageFromDisk(tile))
        _failures.insert(keyForTile(tile), LocalTilesServerFile::GivenUp);
    _loadedTiles.append(tile);

    platform::NotificationCenter &center = platform::NotificationCenter::defaultCenter();
    // Cache, failures and queue are up to date before posting, so an observer that looks the tile
    // up again gets the new result. Held tiles still count as waiting: while one is queued, the
    // while-waiting notification is posted even if nothing more can load.
    if (_queue.isEmpty()) {
        ++_afterWaitingCount;
        center.post(MapViewTileServerUpdateAfterWaitingForImagesNotification, this);
    } else {
        ++_whileWaitingCount;
        center.post(MapViewTileServerUpdateWhileWaitingForImagesNotification, this);
        scheduleLoading();
    }
}

qsizetype LocalTilesServer::nextTileIndex() const
{
    // Nearest to the reference point first, as the program's pipeline loads.
    qsizetype next = -1;
    const GeoPoint reference = lastReferenceGeoPoint();
    double nearest = 0;
    for (qsizetype i = 0; i < _queue.size(); ++i) {
        if (_held && _held(_queue[i]))
            continue;
        // Without a reference point the tiles load in the order they were queued.
        if (HVIsZeroGeoPoint(reference))
            return i;
        const double distance =
            GeoUtils::arithmeticDistanceBetweenGeoPoint(HVGeoRectGetCenter(geoRectForTile(_queue[i])), reference);
        if (next < 0 || distance < nearest) {
            nearest = distance;
            next = i;
        }
    }
    return next;
}

void LocalTilesServer::loadQueuedTiles()
{
    // A block that loadNextTile posted along the way later finds no tile to load and returns.
    while (nextTileIndex() >= 0)
        loadNextTile();
}

void LocalTilesServer::preloadGeoRect(const GeoRect &geoRect, long zoomLevel)
{
    for (const Tile &tile : tilesCoveringGeoRect(geoRect, zoomLevel)) {
        const QString key = keyForTile(tile);
        if (_cache.contains(key))
            continue;
        // Keeps the main loop from loading the tile a second time. Tiles loaded here ignore
        // holdTiles and are not added to _loadedTiles.
        _queue.removeAll(tile);
        if ((_failing && _failing(tile)) || !writeTile(tile) || !imageFromDisk(tile))
            _failures.insert(key, LocalTilesServerFile::GivenUp);
    }
}

std::optional<GeoImageSet> LocalTilesServer::geoImagesForGeoRect(const GeoRect &geoRect,
                                                                 const GeoPoint &referencePoint, long zoomLevel,
                                                                 long source, bool withPlaceholders)
{
    // The reference point only chooses the service; the tiles come from the rect.
    const GeoPoint choice = HVIsValidGeoPoint(referencePoint) ? referencePoint : HVGeoRectGetCenter(geoRect);
    if (!mapServiceForGeoPoint(choice, zoomLevel, source) || zoomLevel > LocalTilesServerFile::TopZoomLevel)
        return std::nullopt;
    GeoImageSet images;
    for (const Tile &tile : tilesCoveringGeoRect(geoRect, zoomLevel)) {
        const QString key = keyForTile(tile);
        if (const GeoImagePtr cached = _cache.value(key)) {
            images.insert(cached);
        } else if (_failures.value(key) >= 4) {
            // A given-up tile is not queued again, with or without placeholders, until its failure
            // entry is removed.
            if (withPlaceholders)
                images.insert(placeholderForTile(tile));
        } else if (!_failures.contains(key)) {
            enqueue(tile);
        }
    }
    scheduleLoading();
    // With placeholders asked for, an empty result becomes nullopt; without them the caller gets
    // an empty set, and nullopt means only that there is no service or the level is too high.
    if (withPlaceholders && images.isEmpty())
        return std::nullopt;
    return images;
}

std::optional<GeoImageSet> LocalTilesServer::geoImagesFromSynchronousCacheForGeoRect(const GeoRect &geoRect,
                                                                                     long zoomLevel, long source)
{
    if (!mapServiceForGeoPoint(HVGeoRectGetCenter(geoRect), zoomLevel, source))
        return std::nullopt;
    GeoImageSet images;
    for (const Tile &tile : tilesCoveringGeoRect(geoRect, zoomLevel)) {
        GeoImagePtr image = _cache.value(keyForTile(tile));
        // Reads from the folder during the call, so tiles written earlier are found even after
        // flushCaches. Missing tiles are not queued and nothing is posted.
        if (!image)
            image = imageFromDisk(tile);
        if (image)
            images.insert(image);
    }
    if (images.isEmpty())
        return std::nullopt;
    return images;
}

GeoImagePtr LocalTilesServer::geoImageForGeoPoint(const GeoPoint &point, long zoomLevel, long source)
{
    if (HVIsZeroGeoPoint(point) || !mapServiceForGeoPoint(point, zoomLevel, source))
        return nullptr;
    // Looks in memory only: a tile that is just on disk gives null, and nothing is queued.
    return _cache.value(keyForTile(tileForGeoPoint(point, zoomLevel)));
}

void LocalTilesServer::removeGeoImagesFromCacheForGeoRect(const GeoRect &geoRect, long zoomLevel, long source)
{
    if (!mapServiceForGeoPoint(HVGeoRectGetCenter(geoRect), zoomLevel, source))
        return;
    for (const Tile &tile : tilesCoveringGeoRect(geoRect, zoomLevel)) {
        const QString key = keyForTile(tile);
        _cache.remove(key);
        _failures.remove(key);
        // The file has to go too, or the synchronous lookup would bring the tile back from disk.
        QFile::remove(pathForTile(tile) + QStringLiteral(".png"));
    }
}

std::shared_ptr<WMSService> LocalTilesServer::mapServiceForGeoPoint(const GeoPoint &point, long, long source)
{
    // The level plays no part in the choice. The lookups above give up when this returns null.
    if (HVIsZeroGeoPoint(point) || source < MRMapRoadsQuality || source > 7)
        return nullptr;
    return _service;
}

std::shared_ptr<AbstractMapServer> LocalTilesServer::serverForGeoPoint(const GeoPoint &point, long zoomLevel,
                                                                       long source)
{
    return mapServiceForGeoPoint(point, zoomLevel, source) ? _server : nullptr;
}

// Cached images and files stay; what changes is that queued tiles are dropped and given-up tiles
// may be tried again.
void LocalTilesServer::reloadData()
{
    ++_reloadCount;
    cancelLoading(true);
    _failures.clear();
}

void LocalTilesServer::flushCaches()
{
    // Empties memory only; the PNG files remain in the folder.
    _cache.clear();
    reloadData();
}

void LocalTilesServer::cancelLoading(bool)
{
    // Noted before clearing, so that the after-waiting notification goes out only when tiles were
    // really dropped. The argument is ignored, and a block still pending finds an empty queue.
    const bool wasWaiting = !_queue.isEmpty();
    _queue.clear();
    _failures.clear();
    if (wasWaiting) {
        ++_afterWaitingCount;
        platform::NotificationCenter::defaultCenter().post(MapViewTileServerUpdateAfterWaitingForImagesNotification,
                                                           this);
    }
}

// Forces one tile to be made afresh: with cache entry, failure entry and file gone, it goes
// through the queue like a tile never seen.
void LocalTilesServer::debugRequestContextForLocation(const GeoPoint &location, long zoomLevel)
{
    const Tile tile = tileForGeoPoint(location, zoomLevel);
    const QString key = keyForTile(tile);
    _cache.remove(key);
    _failures.remove(key);
    QFile::remove(pathForTile(tile) + QStringLiteral(".png"));
    enqueue(tile);
    scheduleLoading();
}
