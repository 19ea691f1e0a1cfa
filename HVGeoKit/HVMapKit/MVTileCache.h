#pragma once

#include "HVMatrix.h"
#include "MVTile.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Object.h"
#include "Platform/MapKit/TileOverlayPath.h"

#include <QList>
#include <QSet>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class HVMemoryWarningObserver;

// The layered tile overlay's tiles in memory, one sparse matrix per zoom level 0 to 21 (row = the
// path's x, column = its y; the content scale factor is not part of the key). Tiles stay until
// the overlay removes them; what bounds memory is the list of tiles used since the last sweep:
// once it holds more than 500 tiles, every tile on it is purged (its images dropped, to be
// decoded again from the disk cache) and the list starts again.
//
// Bound to the serial queue given at creation; public operations run there (at once when called
// there).
class MVTileCache : public platform::Object
{
public:
    static constexpr int kZoomLevelCount = 22;
    static constexpr qsizetype RecentTilesLimit = 500;

    explicit MVTileCache(TBDispatchQueuePtr dispatchQueue);
    ~MVTileCache() override;

    static bool isValidTilePath(const platform::TileOverlayPath &path);

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    MVTilePtr tileForPath(const platform::TileOverlayPath &path);
    void setTile(const MVTilePtr &tile, const platform::TileOverlayPath &path);
    void removeTileAtPath(const platform::TileOverlayPath &path);
    void removeAndDisposeTileAtPath(const platform::TileOverlayPath &path);
    void removeAllTiles();
    void removeAndDisposeAllTiles();
    void purgeAllTiles();
    QList<MVTilePtr> allTiles();
    std::size_t count();
    void synchronized(const std::function<void()> &block);
    void observeMemoryWarningNotification();
    void unobserveMemoryWarningNotification();
    void dispose();
    bool isDisposed() const { return _disposed; }
    // The tiles used since the last sweep (for tests).
    qsizetype recentTileCount();

private:
    using Matrix = HVMatrix<MVTilePtr>;

    void ensureOnQueue() const;
    void p_noteTileUsed(const MVTilePtr &tile);
    void p_removeTileAtPath(const platform::TileOverlayPath &path, bool dispose);

    bool _disposed = false;
    std::array<std::shared_ptr<Matrix>, kZoomLevelCount> _zoomLevelToMatrix;
    TBDispatchQueuePtr _dispatchQueue;
    std::optional<std::size_t> _countVal;
    std::shared_ptr<HVMemoryWarningObserver> _memoryWarningObserver;
    QList<MVTilePtr> _recentTiles;
    QSet<const MVTile *> _recentTileSet;
};

using MVTileCachePtr = std::shared_ptr<MVTileCache>;
