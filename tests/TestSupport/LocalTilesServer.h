#pragma once

#include "MapViewTilesServer.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <memory>

class AbstractMapServer;
class WMSService;

// A tile pipeline for tests of the map views, over PNG tiles it makes itself in a temporary
// folder: no network, no bundle resources.
//
// Every tile is one flat colour derived from its level, column and row (colorForTile), so that a
// pixel probe of a rendered map tells which tile lies where. Tiles are those of the real
// pipeline: the Web-Mercator tiles of tile zoom 18 − level below level 12, the cells of the
// linear degree grid from level 12 (AbstractMapServer::integralGeoRectForGeoPoint).
//
// It behaves as the program's pipeline does toward a view: a lookup answers at once from the
// memory cache; a missing tile is queued and loaded later on the main loop, nearest to the last
// calibration's centre first, one tile per turn of the loop (its PNG written to the folder, then
// read back through GeoImage); after each tile it posts
// MapViewTileServerUpdateWhileWaitingForImagesNotification while others are queued and
// MapViewTileServerUpdateAfterWaitingForImagesNotification after the last. A tile the test marks
// as failing is given up and shows as a "noImage" placeholder where placeholders are asked for.
//
// Source kinds 1 to 7 are served by one service, "tiles.local" of the server "tiles.local";
// kinds 0, 8, 9, 10 and every other have no service.
class LocalTilesServer : public MapViewTilesServer
{
public:
    static inline const QString ServiceIdentifier = QStringLiteral("tiles.local");

    // A tile of the grid: columns from the west; rows from the north below level 12 (as the
    // tile servers count), from the equator northwards in the linear grid.
    struct Tile
    {
        long level = 0;
        qint64 column = 0;
        qint64 row = 0;
        friend bool operator==(const Tile &, const Tile &) = default;
    };

    // Tiles are written into the folder; an empty path makes a temporary one that goes with the
    // pipeline.
    explicit LocalTilesServer(const QString &folder = {});
    ~LocalTilesServer() override;

    // A new pipeline made the shared one (MapViewTilesServer::install).
    static std::shared_ptr<LocalTilesServer> installNew(const QString &folder = {});

    // The flat colour of a tile: distinct between neighbours, never near white or black.
    static QColor colorForTile(const Tile &tile);
    static Tile tileForGeoPoint(const GeoPoint &point, long zoomLevel);
    // Longitude and latitude of the tile; its corners' x and y are 0.
    static GeoRect geoRectForTile(const Tile &tile);
    // The tiles covering the rect at the level, west to east and south to north.
    static QList<Tile> tilesCoveringGeoRect(const GeoRect &geoRect, long zoomLevel);

    QString folder() const;
    // The tile's file without extension: "<folder>/<level, two digits>/<column>,<row>".
    QString pathForTile(const Tile &tile) const;

    // ---- What the test sets ----

    // Tiles for which the predicate holds fail to load from now on (null: none fail).
    void setFailingTiles(std::function<bool(const Tile &)> predicate);
    // Tiles for which the predicate holds stay queued, unanswered, as a slow server's do, until
    // the predicate is taken back (null: none are held, and the held ones load).
    void holdTiles(std::function<bool(const Tile &)> predicate);
    // Writes a value into the service's description ("WMSOpacity", "Copyright", ...).
    void setServiceValue(const QString &key, const QVariant &value);
    // Loads every queued tile that is not held now, posting the notifications as the main loop would.
    void loadQueuedTiles();
    // Puts the tiles covering the rect into the memory cache at once, without notifications.
    void preloadGeoRect(const GeoRect &geoRect, long zoomLevel);

    // ---- What the test reads ----

    // The tiles loaded (or given up), in the order they were loaded.
    const QList<Tile> &loadedTiles() const { return _loadedTiles; }
    // The tiles queued now, in the order they were queued.
    QList<Tile> queuedTiles() const;
    // How often each notification was posted.
    int whileWaitingCount() const { return _whileWaitingCount; }
    int afterWaitingCount() const { return _afterWaitingCount; }
    int reloadCount() const { return _reloadCount; }
    std::shared_ptr<WMSService> service() const;
    std::shared_ptr<AbstractMapServer> server() const;

    // ---- MapViewTilesServer ----

    std::optional<GeoImageSet> geoImagesForGeoRect(const GeoRect &geoRect, const GeoPoint &referencePoint,
                                                   long zoomLevel, long source, bool withPlaceholders) override;
    std::optional<GeoImageSet> geoImagesFromSynchronousCacheForGeoRect(const GeoRect &geoRect, long zoomLevel,
                                                                       long source) override;
    GeoImagePtr geoImageForGeoPoint(const GeoPoint &point, long zoomLevel, long source) override;
    void removeGeoImagesFromCacheForGeoRect(const GeoRect &geoRect, long zoomLevel, long source) override;
    std::shared_ptr<WMSService> mapServiceForGeoPoint(const GeoPoint &point, long zoomLevel, long source) override;
    std::shared_ptr<AbstractMapServer> serverForGeoPoint(const GeoPoint &point, long zoomLevel, long source) override;
    bool usesFallbackService() const override { return false; }
    bool waitingForImages() const override { return !_queue.isEmpty(); }
    void reloadData() override;
    void flushCaches() override;
    void cancelLoading(bool cancel) override;
    void debugRequestContextForLocation(const GeoPoint &location, long zoomLevel) override;

private:
    class Service;
    class Server;

    static QString keyForTile(const Tile &tile);
    GeoImagePtr placeholderForTile(const Tile &tile) const;
    GeoImagePtr imageFromDisk(const Tile &tile);
    void enqueue(const Tile &tile);
    void scheduleLoading();
    void loadNextTile();
    // The index of the queued tile to load next, nearest to the reference point; -1 when every
    // queued tile is held.
    qsizetype nextTileIndex() const;
    bool writeTile(const Tile &tile) const;

    std::unique_ptr<QTemporaryDir> _temporaryFolder;
    QString _folder;
    std::shared_ptr<Server> _server;
    std::shared_ptr<Service> _service;
    QHash<QString, GeoImagePtr> _cache;
    QHash<QString, int> _failures;
    QList<Tile> _queue;
    QList<Tile> _loadedTiles;
    std::function<bool(const Tile &)> _failing;
    std::function<bool(const Tile &)> _held;
    bool _loadingScheduled = false;
    int _whileWaitingCount = 0;
    int _afterWaitingCount = 0;
    int _reloadCount = 0;
};
