#pragma once

#include "GeoLocationIndexCoordinate.h"
#include "GeoTreeReference.h"

#include "HVDebug.h"
#include "HVMemoryWarningObserver.h"
#include "TBDispatchQueue.h"
#include "TBSerialDispatchQueue.h"

#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

// Which tiles the region queries visit.
enum GeoTreeCacheScope : std::uint64_t {
    // Every tile of every zoom level; the region is not read.
    GeoTreeCacheScopeAll = 0,
    // The tiles of the region's block at the region's zoom level.
    GeoTreeCacheScopeRegion = 1,
    // The tiles of the other zoom levels that lie outside the block's columns or rows there.
    GeoTreeCacheScopeOutsideRegion = 2,
};

// A thread-safe store of objects under tile keys: one object per tile, layer and source, over
// every zoom level. Only tiles that hold something take room, so caches over many zoom levels
// and scattered regions stay small, and a lookup takes three steps (zoom, tile, then the
// tile's few layers and sources). The cache sets no limit of its own: its users bound what they store.
//
// Everything that reads or changes the store runs synchronously on the cache's own serial queue
// "GeoTreeCache.private"; a synchronous call from that queue runs at once, so visit and test
// blocks (which run there) may call the cache's operations, and derived classes keep state of
// their own under the same queue through synchronized(). A visit or test block must not store
// into or remove from the cache it walks: removal of what a test selects goes through
// removeMatching(), which collects first and removes after the walk.
//
// Walks go in zoom levels ascending, then columns (x), rows (y) and layers ascending, then the
// sources in the order they were first stored.
//
// T is the stored object: a shared pointer, a QVariant or a value with a null state (a null
// object is nil). Storing compares by identity for pointers and by value otherwise.
template<typename T = QVariant>
class GeoTreeCache : public platform::Object
{
public:
    // (stored object, the entry's key, stop flag).
    using VisitBlock = std::function<void(const T &object, const GeoTreeReference &reference, bool *stop)>;
    // (stored object, the entry's key, match flag, stop flag); both flags start as false.
    using TestBlock =
        std::function<void(const T &object, const GeoTreeReference &reference, bool *match, bool *stop)>;

    GeoTreeCache()
        : _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("GeoTreeCache.private")))
    {
        observeMemoryWarningNotification();
    }
    ~GeoTreeCache() override
    {
        if (_memoryWarningObserver)
            _memoryWarningObserver->dispose();
    }

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }

    // ---- Storing and lookups ----

    // Stores the object under the key; storing the same object again changes nothing. A nil
    // object empties the key.
    void setObject(const T &object, const GeoTreeReference &reference)
    {
        if (isNilObject(object)) {
            removeObjectForReference(reference);
            return;
        }
        _dispatchQueue->synchronouslyDispatchBlock([&] {
            Tile &tile = _cacheZoomlevelToCoords[reference.indexCoordinate.z]
                             .tiles[TileIndex{reference.indexCoordinate.x, reference.indexCoordinate.y}];
            // Entries stay ordered by layer; within a layer, sources in the order first stored.
            auto position = tile.entries.begin();
            for (; position != tile.entries.end() && position->layer <= reference.layer; ++position) {
                if (position->layer == reference.layer && position->source == reference.type_uu) {
                    if (!sameObject(position->object, object))
                        position->object = object;
                    return;
                }
            }
            tile.entries.insert(position, Entry{reference.layer, reference.type_uu, object});
            ++_count;
        });
    }

    // The object under the key, or nil.
    T objectForReference(const GeoTreeReference &reference) const
    {
        T result{};
        _dispatchQueue->synchronouslyDispatchBlock([&] {
            if (const Entry *entry = findEntry(reference))
                result = entry->object;
        });
        return result;
    }

    bool hasObjectForReference(const GeoTreeReference &reference) const
    {
        bool found = false;
        _dispatchQueue->synchronouslyDispatchBlock([&] { found = findEntry(reference) != nullptr; });
        return found;
    }

    std::uint64_t count() const
    {
        std::uint64_t count = 0;
        _dispatchQueue->synchronouslyDispatchBlock([&] { count = _count; });
        return count;
    }

    // ---- Removal ----

    // Removes the entry, and every container it leaves empty; a key holding nothing changes
    // nothing.
    void removeObjectForReference(const GeoTreeReference &reference)
    {
        _dispatchQueue->synchronouslyDispatchBlock([&] { p_removeObjectForReference(reference); });
    }

    void removeAllObjects()
    {
        _dispatchQueue->synchronouslyDispatchBlock([&] {
            _cacheZoomlevelToCoords.clear();
            _count = 0;
        });
    }

    // Called on memory warnings.
    void purge() { removeAllObjects(); }

    // Removes every entry whose test sets match.
    void removeMatching(const TestBlock &block) { removeMatchingRegion(GeoLocationIndexRegion{}, GeoTreeCacheScopeAll, block); }

    // As removeMatching(), over the tiles the region and scope select. The entries are collected
    // first and removed after the walk, so the store never changes under it.
    void removeMatchingRegion(const GeoLocationIndexRegion &region, std::uint64_t scope, const TestBlock &block)
    {
        if (!block)
            return;
        _dispatchQueue->synchronouslyDispatchBlock([&] {
            std::vector<GeoTreeReference> matched;
            walk(region, scope, [&](const T &object, const GeoTreeReference &reference, bool *stop) {
                bool match = false;
                block(object, reference, &match, stop);
                if (match)
                    matched.push_back(reference);
            });
            for (const GeoTreeReference &reference : matched)
                p_removeObjectForReference(reference);
        });
    }

    // ---- Queries ----

    QList<T> allObjects() const
    {
        return objectsMatching([](const T &, const GeoTreeReference &, bool *match, bool *) { *match = true; });
    }

    // The objects whose test sets match, in walk order.
    QList<T> objectsMatching(const TestBlock &block) const
    {
        return objectsMatchingRegion(GeoLocationIndexRegion{}, GeoTreeCacheScopeAll, block);
    }

    // The first object whose test sets match (the walk ends there), or nil.
    T objectMatching(const TestBlock &block) const
    {
        if (!block)
            return T{};
        const QList<T> found =
            objectsMatching([&](const T &object, const GeoTreeReference &reference, bool *match, bool *stop) {
                block(object, reference, match, stop);
                if (*match)
                    *stop = true;
            });
        return found.isEmpty() ? T{} : found.last();
    }

    // As objectsMatching(), over the tiles the region and scope select.
    QList<T> objectsMatchingRegion(const GeoLocationIndexRegion &region, std::uint64_t scope,
                                   const TestBlock &block) const
    {
        QList<T> result;
        if (!block)
            return result;
        _dispatchQueue->synchronouslyDispatchBlock([&] {
            result.reserve(qsizetype(_count / 2));
            walk(region, scope, [&](const T &object, const GeoTreeReference &reference, bool *stop) {
                bool match = false;
                block(object, reference, &match, stop);
                if (match)
                    result.append(object);
            });
        });
        return result;
    }

    // Visits every entry in walk order; to be called on the cache's queue (elsewhere it is
    // reported and still walks, synchronously on the queue).
    void enumerateObjects(const VisitBlock &block) const
    {
        if (!_dispatchQueue->isCurrentDispatchQueue())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentDispatchQueue");
        if (!block)
            return;
        objectsMatching([&](const T &object, const GeoTreeReference &reference, bool *, bool *stop) {
            block(object, reference, stop);
        });
    }

    // Visits every entry of the key's tile, whatever layer and source the key names, layers
    // ascending; to be called on the cache's queue.
    void enumerateObjectsInLayersForReference(const GeoTreeReference &reference, const VisitBlock &block) const
    {
        if (!_dispatchQueue->isCurrentDispatchQueue())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentDispatchQueue");
        if (!block)
            return;
        _dispatchQueue->synchronouslyDispatchBlock([&] {
            const Tile *tile = findTile(reference.indexCoordinate);
            if (!tile)
                return;
            bool stop = false;
            visitTile(*tile, reference.indexCoordinate, [&](const T &object, const GeoTreeReference &entryReference,
                                                            bool *entryStop) { block(object, entryReference, entryStop); },
                      stop);
        });
    }

    // Runs the block synchronously on the cache's queue.
    void synchronized(const TBDispatchBlock &block) const { _dispatchQueue->synchronouslyDispatchBlock(block); }

    // ---- Life cycle ----

    void observeMemoryWarningNotification()
    {
        if (!_dispatchQueue) {
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue");
            return;
        }
        // The observer never outlives the cache: the cache disposes of it.
        _memoryWarningObserver = HVMemoryWarningObserver::observerWithDistatchQueue(_dispatchQueue, [this] { purge(); });
    }

    // To be called on the cache's queue.
    void unobserveMemoryWarningNotification()
    {
        if (!_dispatchQueue->isCurrentDispatchQueue())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentDispatchQueue");
        if (_memoryWarningObserver)
            _memoryWarningObserver->dispose();
        _memoryWarningObserver.reset();
    }

    // Purges the cache and stops observing memory warnings; the cache is not used again.
    void dispose()
    {
        _dispatchQueue->synchronouslyDispatchBlock([&] {
            purge();
            unobserveMemoryWarningNotification();
        });
    }

    // The object's description, then "\tzoom,x,y,layer,<source> : <Class 0x…>" per entry.
    QString description() const override
    {
        QString text = platform::Object::description();
        _dispatchQueue->synchronouslyDispatchBlock([&] {
            walk(GeoLocationIndexRegion{}, GeoTreeCacheScopeAll, [&](const T &object, const GeoTreeReference &reference,
                                                                    bool *) {
                text += QStringLiteral("\n\t%1,%2,%3,%4,%5 : %6")
                            .arg(static_cast<std::int32_t>(reference.indexCoordinate.z))
                            .arg(static_cast<std::int32_t>(reference.indexCoordinate.x))
                            .arg(static_cast<std::int32_t>(reference.indexCoordinate.y))
                            .arg(static_cast<std::int32_t>(reference.layer))
                            .arg(reference.type_uu ? reference.type_uu->description() : QStringLiteral("(null)"),
                                 hvdebug::describeKept(object));
            });
        });
        return text;
    }

protected:
    // Removal on the queue, for derived classes inside synchronized().
    void p_removeObjectForReference(const GeoTreeReference &reference)
    {
        const auto zoom = _cacheZoomlevelToCoords.find(reference.indexCoordinate.z);
        if (zoom == _cacheZoomlevelToCoords.end())
            return;
        const auto tile = zoom->second.tiles.find(TileIndex{reference.indexCoordinate.x, reference.indexCoordinate.y});
        if (tile == zoom->second.tiles.end())
            return;
        std::vector<Entry> &entries = tile->entries;
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry &e) {
            return e.layer == reference.layer && e.source == reference.type_uu;
        });
        if (entry == entries.end())
            return;
        entries.erase(entry);
        --_count;
        // Bottom up, each container the removal left empty.
        if (entries.empty())
            zoom->second.tiles.erase(tile);
        if (zoom->second.tiles.empty())
            _cacheZoomlevelToCoords.erase(zoom);
    }

private:
    struct Entry
    {
        std::uint64_t layer;
        GeoTreeReferenceSource *source;
        T object;
    };
    // The layers and sources of one tile: a handful of entries at most, so one short list,
    // ordered by layer, takes the place of a table per layer and saves a step on every lookup.
    struct Tile
    {
        std::vector<Entry> entries;
    };
    struct TileIndex
    {
        std::int64_t x;
        std::int64_t y;
        friend bool operator==(const TileIndex &, const TileIndex &) = default;
    };
    friend size_t qHash(const TileIndex &index, size_t seed) noexcept
    {
        // Neighbouring tiles are stored together: mix both halves so they spread over the table.
        std::uint64_t h = static_cast<std::uint64_t>(index.x) * 0x9E3779B97F4A7C15ull
                          ^ (static_cast<std::uint64_t>(index.y) + 0x632BE59BD9B4E019ull);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        return static_cast<std::size_t>(h) ^ seed;
    }
    struct ZoomLevel
    {
        QHash<TileIndex, Tile> tiles;
    };

    const Tile *findTile(const GeoLocationIndexCoordinate &index) const
    {
        const auto zoom = _cacheZoomlevelToCoords.find(index.z);
        if (zoom == _cacheZoomlevelToCoords.end())
            return nullptr;
        const auto tile = zoom->second.tiles.constFind(TileIndex{index.x, index.y});
        return tile == zoom->second.tiles.cend() ? nullptr : &tile.value();
    }

    const Entry *findEntry(const GeoTreeReference &reference) const
    {
        const Tile *tile = findTile(reference.indexCoordinate);
        if (!tile)
            return nullptr;
        for (const Entry &entry : tile->entries)
            if (entry.layer == reference.layer && entry.source == reference.type_uu)
                return &entry;
        return nullptr;
    }

    template<typename Visit>
    static void visitTile(const Tile &tile, GeoLocationIndexCoordinate index, Visit &&visit, bool &stop)
    {
        // A copy: a block that changes the cache against the rules must not pull the list from
        // under the walk.
        const std::vector<Entry> entries = tile.entries;
        for (const Entry &entry : entries) {
            visit(entry.object, GeoTreeReference{index, entry.layer, entry.source}, &stop);
            if (stop)
                return;
        }
    }

    // The block's bounds of columns or rows: the centre ± half the width, the lower bound held at 0.
    static std::pair<std::uint64_t, std::uint64_t> bounds(std::int64_t center, std::uint64_t width)
    {
        const std::int64_t half = static_cast<std::int64_t>(width / 2);
        return {static_cast<std::uint64_t>(std::max<std::int64_t>(center - half, 0)),
                static_cast<std::uint64_t>(std::max<std::int64_t>(center + half, 0))};
    }

    // Visits the entries the region and scope select, in walk order; on the queue. The visit's
    // stop flag ends every level of the walk.
    template<typename Visit>
    void walk(const GeoLocationIndexRegion &region, std::uint64_t scope, Visit &&visit) const
    {
        const auto columns = bounds(region.center.x, region.horizontalWidth);
        const auto rows = bounds(region.center.y, region.verticalWidth);
        bool stop = false;
        // The walk goes over the zoom levels and tile positions it began with and looks each tile
        // up again before visiting it, so a block that changes the cache against the rules finds
        // removed tiles absent instead of following stale pointers.
        std::vector<std::uint64_t> zoomLevels;
        zoomLevels.reserve(_cacheZoomlevelToCoords.size());
        for (const auto &zoomLevel : _cacheZoomlevelToCoords)
            zoomLevels.push_back(zoomLevel.first);
        for (const std::uint64_t zoom : zoomLevels) {
            const bool regionZoom = zoom == region.center.z;
            if ((scope == GeoTreeCacheScopeRegion && !regionZoom) || (scope == GeoTreeCacheScopeOutsideRegion && regionZoom))
                continue;
            const auto level = _cacheZoomlevelToCoords.find(zoom);
            if (level == _cacheZoomlevelToCoords.end())
                continue;
            // The tiles in column and row order, as unsigned indexes.
            std::vector<std::pair<std::uint64_t, std::uint64_t>> positions;
            positions.reserve(std::size_t(level->second.tiles.size()));
            for (auto it = level->second.tiles.cbegin(); it != level->second.tiles.cend(); ++it) {
                const auto x = static_cast<std::uint64_t>(it.key().x);
                const auto y = static_cast<std::uint64_t>(it.key().y);
                const bool inside = x >= columns.first && x <= columns.second && y >= rows.first && y <= rows.second;
                if ((scope == GeoTreeCacheScopeRegion && !inside) || (scope == GeoTreeCacheScopeOutsideRegion && inside))
                    continue;
                positions.push_back({x, y});
            }
            std::sort(positions.begin(), positions.end());
            for (const auto &[x, y] : positions) {
                const GeoLocationIndexCoordinate index{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), zoom};
                if (const Tile *tile = findTile(index))
                    visitTile(*tile, index, visit, stop);
                if (stop)
                    return;
            }
        }
    }

    static bool isNilObject(const T &object)
    {
        if constexpr (requires { object.isNull(); } && !std::is_same_v<T, QVariant>)
            return object.isNull();
        else if constexpr (std::is_same_v<T, QVariant>)
            return !object.isValid();
        else
            return hvdebug::isNil(object);
    }

    static bool sameObject(const T &a, const T &b)
    {
        if constexpr (requires { a.get(); })
            return a.get() == b.get();
        else if constexpr (std::is_same_v<T, QVariant>) {
            const platform::ObjectPtr objectA = platform::objectFromVariant(a);
            const platform::ObjectPtr objectB = platform::objectFromVariant(b);
            if (objectA || objectB)
                return objectA == objectB;
            return a == b;
        } else
            return a == b;
    }

    TBDispatchQueuePtr _dispatchQueue;
    std::shared_ptr<HVMemoryWarningObserver> _memoryWarningObserver;
    // Zoom level → tile → entries of its layers and sources; a zoom level or tile exists only
    // while it holds an entry.
    std::map<std::uint64_t, ZoomLevel> _cacheZoomlevelToCoords;
    std::uint64_t _count = 0;
};
