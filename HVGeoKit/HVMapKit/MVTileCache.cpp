/*
 * Keeps map tiles findable by zoom, x and y, and limits how many of them hold decoded images.
 * Lookups and insertions pass through p_noteTileUsed, which gathers the distinct tiles used and
 * purges them together once the list grows past its limit. The matrices, the recent list with its
 * set, and the cached count have to agree, so they are changed together in blocks on the cache's
 * queue. Purging or disposing a tile goes on from there to the tile's own queue.
 */
#include "MVTileCache.h"

#include "HVDebug.h"
#include "HVMemoryWarningObserver.h"

MVTileCache::MVTileCache(TBDispatchQueuePtr dispatchQueue)
    : _dispatchQueue(std::move(dispatchQueue))
{
    observeMemoryWarningNotification();
}

MVTileCache::~MVTileCache()
{
    if (!_disposed && _dispatchQueue) {
        // Released without dispose: drop what it holds all the same.
        _disposed = true;
        if (_memoryWarningObserver)
            _memoryWarningObserver->dispose();
    }
}

bool MVTileCache::isValidTilePath(const platform::TileOverlayPath &path)
{
    // Checks the zoom only, 0 to 21. Callers test x and y for negatives themselves, because the
    // cast to std::size_t would turn -1 into a huge index.
    return path.z >= 0 && path.z < kZoomLevelCount;
}

void MVTileCache::ensureOnQueue() const
{
    if (!_dispatchQueue->isCurrentDispatchQueue())
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_dispatchQueue.isCurrentDispatchQueue")));
}

MVTilePtr MVTileCache::tileForPath(const platform::TileOverlayPath &path)
{
    // Zoom levels beyond the fixed table are reported and never touch it.
    if (!HVEnsure(isValidTilePath(path)) || path.x < 0 || path.y < 0)
        return nullptr;
    MVTilePtr tile;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        const auto &matrix = _zoomLevelToMatrix[std::size_t(path.z)];
        if (!matrix)
            return;
        tile = matrix->objectAtRow(std::size_t(path.x), std::size_t(path.y));
        if (tile)
            p_noteTileUsed(tile);
    });
    return tile;
}

void MVTileCache::setTile(const MVTilePtr &tile, const platform::TileOverlayPath &path)
{
    if (!HVEnsure(isValidTilePath(path)) || path.x < 0 || path.y < 0 || !HVEnsureNotNil(tile))
        return;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        auto &matrix = _zoomLevelToMatrix[std::size_t(path.z)];
        // Matrices are made on first use and dropped again when their last tile is removed, so a
        // null entry means no tiles at that zoom.
        if (!matrix)
            matrix = std::make_shared<Matrix>(_dispatchQueue);
        matrix->setObject(tile, std::size_t(path.x), std::size_t(path.y));
        // The stored sum no longer holds; count adds up the matrices again when next asked.
        _countVal.reset();
        p_noteTileUsed(tile);
    });
}

// Counts distinct tiles, not uses. The 500th tile still fits; the 501st empties the list and
// purges all 501, the one just used included. The tiles stay in their matrices, and the next use
// starts a new list with one entry.
void MVTileCache::p_noteTileUsed(const MVTilePtr &tile)
{
    ensureOnQueue();
    if (_recentTileSet.contains(tile.get()))
        return;
    // The set holds bare pointers for quick lookup. The list owns the same tiles, which keeps
    // those pointers valid, so both must gain and lose entries together.
    _recentTileSet.insert(tile.get());
    _recentTiles.append(tile);
    if (_recentTiles.size() <= RecentTilesLimit)
        return;
    // The list is taken out whole before purging, so it is already empty and consistent while the
    // tiles are worked on.
    const QList<MVTilePtr> used = std::exchange(_recentTiles, {});
    _recentTileSet.clear();
    for (const MVTilePtr &each : used)
        each->purge();
}

void MVTileCache::p_removeTileAtPath(const platform::TileOverlayPath &path, bool dispose)
{
    ensureOnQueue();
    auto &matrix = _zoomLevelToMatrix[std::size_t(path.z)];
    if (!matrix)
        return;
    // This reference keeps the tile alive past its removal from the matrix, since its pointer is
    // needed for the recent list below.
    const MVTilePtr tile = matrix->objectAtRow(std::size_t(path.x), std::size_t(path.y));
    if (!tile)
        return;
    if (dispose)
        tile->dispose();
    matrix->removeObjectAtRow(std::size_t(path.x), std::size_t(path.y));
    if (matrix->count() == 0)
        matrix.reset();
    // The set answers first, so the linear search of the list runs only for a tile that is on it.
    if (_recentTileSet.remove(tile.get()))
        _recentTiles.removeOne(tile);
    _countVal.reset();
}

void MVTileCache::removeTileAtPath(const platform::TileOverlayPath &path)
{
    if (!HVEnsure(isValidTilePath(path)) || path.x < 0 || path.y < 0)
        return;
    _dispatchQueue->synchronouslyDispatchBlock([&] { p_removeTileAtPath(path, false); });
}

void MVTileCache::removeAndDisposeTileAtPath(const platform::TileOverlayPath &path)
{
    if (!HVEnsure(isValidTilePath(path)) || path.x < 0 || path.y < 0)
        return;
    _dispatchQueue->synchronouslyDispatchBlock([&] { p_removeTileAtPath(path, true); });
}

void MVTileCache::removeAllTiles()
{
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        for (auto &matrix : _zoomLevelToMatrix) {
            if (matrix)
                matrix->removeAllObjects();
            matrix.reset();
        }
        _recentTiles.clear();
        _recentTileSet.clear();
        _countVal.reset();
    });
}

void MVTileCache::removeAndDisposeAllTiles()
{
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        // allTiles gives a separate list of owning pointers. The tiles are disposed while the
        // matrices still name them, then removeAllTiles clears the matrices in the same block, so
        // no other work on the queue meets a disposed tile here.
        for (const MVTilePtr &tile : allTiles())
            tile->dispose();
        removeAllTiles();
    });
}

void MVTileCache::purgeAllTiles()
{
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        for (const MVTilePtr &tile : allTiles())
            tile->purge();
    });
}

QList<MVTilePtr> MVTileCache::allTiles()
{
    // Filled in ascending zoom order; the caller may change the cache while walking the result.
    QList<MVTilePtr> tiles;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        for (const auto &matrix : _zoomLevelToMatrix) {
            if (!matrix)
                continue;
            matrix->enumerateObjectsUsingBlock(
                [&](const MVTilePtr &tile, std::size_t, std::size_t, bool *) { tiles.append(tile); });
        }
    });
    return tiles;
}

std::size_t MVTileCache::count()
{
    std::size_t result = 0;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        // Summed on the first call after a change and kept, so repeated calls do not walk the zoom
        // levels.
        if (!_countVal) {
            std::size_t sum = 0;
            for (const auto &matrix : _zoomLevelToMatrix)
                sum += matrix ? matrix->count() : 0;
            _countVal = sum;
        }
        result = *_countVal;
    });
    return result;
}

// Runs several cache calls as one step: they nest on the queue, and nothing else on it can come
// between them. An empty function is ignored.
void MVTileCache::synchronized(const std::function<void()> &block)
{
    if (block)
        _dispatchQueue->synchronouslyDispatchBlock(block);
}

void MVTileCache::observeMemoryWarningNotification()
{
    if (_memoryWarningObserver)
        return;
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    _memoryWarningObserver = HVMemoryWarningObserver::observerWithDistatchQueue(_dispatchQueue, [weakSelf] {
        if (auto self = std::static_pointer_cast<MVTileCache>(weakSelf.lock()))
            self->purgeAllTiles();
    });
}

void MVTileCache::unobserveMemoryWarningNotification()
{
    if (_memoryWarningObserver)
        _memoryWarningObserver->dispose();
    // Clearing the pointer is what lets observeMemoryWarningNotification register again.
    _memoryWarningObserver.reset();
}

void MVTileCache::dispose()
{
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        unobserveMemoryWarningNotification();
        _recentTiles.clear();
        _recentTileSet.clear();
        // The tiles are let go but not disposed, so one that is still held elsewhere remains
        // usable.
        for (auto &matrix : _zoomLevelToMatrix)
            matrix.reset();
        _countVal.reset();
        _disposed = true;
    });
}

qsizetype MVTileCache::recentTileCount()
{
    return _dispatchQueue->synchronouslyRead([&] { return _recentTiles.size(); });
}
