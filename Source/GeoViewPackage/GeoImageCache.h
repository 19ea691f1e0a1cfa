#pragma once

#include "GeoImage.h"
#include "GeoTreeCache.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>

// The tile pipeline's memory cache of tile images. Every image is filed under a key made from
// its own geo bounds, map zoom level and server identifier (its type); a second image of the
// same key replaces the first.
//
// Keys name the grid the pipeline lays at the level. Below level 12 the tiles are Web-Mercator
// tiles: the key is the Mercator tile (rows from the north) that holds the centre of the bounds,
// on layer 0. From level 12 the tiles are cells of the linear degree grid, several of which
// can share one Mercator tile (at level 16 the cells centred at 21.26°N and 63.79°N lie in the
// same Mercator row), so there the key is the linear cell itself (column floor(lon / width), row
// floor(lat / height), both signed, as the map servers number their tile keys), on layer 1. Keys
// are therefore unique by type, level, column and row of the level's own grid.
//
// Memory is bounded twice. A byte limit (the user default "MapViewTilesServer
// memoryCacheLimit", 256 MiB when unset) drops the least recently stored or looked-up images as
// soon as a store goes above it: there are no memory warnings on Linux, and a decoded tile takes
// about 256 KiB. The time-based clean-up (scheduleCleanup) additionally thins out images not
// drawn for ten minutes once the cache holds 1024 images, at most once in ten minutes.
//
// Everything runs synchronously on the geo kit cache's serial queue, so any thread may call;
// the pipeline calls from the main thread. Assertions raise (they fail outside that queue).
class GeoImageCache : public GeoTreeCache<GeoImagePtr>
{
public:
    static inline const QString MemoryCacheLimitDefaultsKey = QStringLiteral("MapViewTilesServer memoryCacheLimit");
    static constexpr qint64 DefaultMemoryCacheLimit = 256LL * 1024 * 1024;

    // Layers of the keys: the Mercator tiles below level 12, the linear grid from there on.
    static constexpr std::uint64_t MercatorTileLayer = 0;
    static constexpr std::uint64_t LinearGridLayer = 1;
    static constexpr long FirstLinearGridZoomLevel = 12;

    // The clean-up's rules.
    static constexpr std::uint64_t CleanupCountThreshold = 1024;
    static constexpr double CleanupIdleSeconds = 600;
    static constexpr double CleanupTimeBudgetSeconds = 0.3;
    static constexpr double CleanupPauseSeconds = 600;

    // (image, its key, match flag); the flag starts false.
    using MatchBlock = std::function<void(const GeoImagePtr &geoImage, const GeoTreeReference &reference, bool *match)>;
    // (image, its key, match or remove flag, stop flag); both start false.
    using MatchStopBlock =
        std::function<void(const GeoImagePtr &geoImage, const GeoTreeReference &reference, bool *match, bool *stop)>;

    // Empty, with the byte limit of the user default.
    GeoImageCache();

    // ---- Keys ----

    // The tile of the level's grid that holds the centre of the rect, at tile zoom 18 − level:
    // the Mercator tile below level 12, the linear-grid cell from level 12. A rect whose centre
    // is no valid point fails the assertion "HVIsValidGeoPoint(centerGeoPoint)"; a level outside
    // 0 … 18 fails "zoomLevel >= 0 && zoomLevel <= 18".
    static GeoLocationIndexCoordinate indexCoordinateForGeoRect(const GeoRect &geoRect, long zoomLevel);
    // That tile on the level's layer, typed by the text (the shared GeoImageCacheType of it).
    static GeoTreeReference referenceForGeoRect(const GeoRect &geoRect, long zoomLevel, const QString &type);
    GeoTreeReference referenceForGeoImage(const GeoImagePtr &geoImage) const;

    // ---- Storing and reading ----

    // Files the image under its key (replacing another of the same key), keeps the cache within
    // its byte limit and runs scheduleCleanup. A null image fails "geoImage", one without
    // server identifier "geoImage.serviceIdentifier" (both in the form "#ensure failed for %s
    // != nil").
    void storeGeoImage(const GeoImagePtr &geoImage);
    // The image of the key, or null; a hit counts as a use for the byte limit's order.
    GeoImagePtr geoImageForReference(const GeoTreeReference &reference);
    GeoImagePtr geoImageForGeoRect(const GeoRect &geoRect, long zoomLevel, const QString &type);
    bool hasGeoImageForGeoRect(const GeoRect &geoRect, long zoomLevel, const QString &type);
    QList<GeoImagePtr> allGeoImages() const;

    // ---- Matching ----

    // The first image the block marks (the walk ends there), or null.
    GeoImagePtr geoImageMatching(const MatchBlock &block) const;
    // The marked images in walk order, up to where the block asked to stop.
    QList<GeoImagePtr> geoImagesMatching(const MatchStopBlock &block) const;
    // Removes the images the block marks, up to where it asked to stop.
    void removeMatchingGeoImages(const MatchStopBlock &block);

    // ---- Removing ----

    // Removes whatever the image's key holds. A null image fails "geoImage", one without server
    // identifier "geoImage.serviceIdentifier", bounds that are not a valid rect
    // "HVIsValidGeoRect(geoImage.geoBounds)".
    void removeGeoImage(const GeoImagePtr &geoImage);
    void removeGeoImages(const QList<GeoImagePtr> &geoImages);
    void removeAllObjects();
    void purge() { removeAllObjects(); }

    // ---- Clean-up and limits ----

    // From 1024 images, once the pause since the last clean-up has passed: drops images not
    // drawn for 600 s (at most count − 1023 of them, within 0.3 s), then pauses 600 s.
    void scheduleCleanup();
    // Seconds since the reference date before which no clean-up runs; 0 at first.
    double nextvalidCleanupTime() const;

    // The most bytes of decoded pixels and encoded data the cache keeps.
    qint64 memoryCacheLimit() const;
    // Takes effect at once: a lower limit drops least recently used images now.
    void setMemoryCacheLimit(qint64 limit);
    // The bytes the stored images take (pixels and encoded data).
    qint64 byteCount() const;
    // The bytes an image is counted with.
    static qint64 byteCostOfGeoImage(const GeoImage &geoImage);

private:
    // One stored image in use order, least recently used first.
    struct Use
    {
        GeoTreeReference reference;
        GeoImagePtr geoImage;
        qint64 bytes = 0;
    };
    using UseList = std::list<Use>;

    // On the queue: the bookkeeping of the byte limit.
    void p_recordStore(const GeoTreeReference &reference, const GeoImagePtr &geoImage);
    void p_recordUse(const GeoTreeReference &reference, const GeoImagePtr &geoImage);
    void p_forget(const GeoTreeReference &reference);
    void p_enforceMemoryLimit();
    // Rebuilds the bookkeeping when the store changed behind it (the base cache empties itself on
    // memory warnings).
    void p_reconcile();

    // The two assertions of every image argument; whether both held.
    static bool checkGeoImage(const GeoImagePtr &geoImage);

    double _nextvalidCleanupTime = 0;
    qint64 _memoryCacheLimit = DefaultMemoryCacheLimit;
    qint64 _byteCount = 0;
    UseList _uses;
    QHash<GeoTreeReference, UseList::iterator> _useByReference;
};
