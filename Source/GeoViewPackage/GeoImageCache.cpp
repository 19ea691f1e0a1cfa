/*
 * Keeps tile images in a tree cache and, beside it, a use-ordered list that tells which image to
 * drop when the byte total goes over the limit. Storing, looking up and removing form the key
 * first, then change the tree and the list together inside one synchronized block, so that the two
 * agree. The p_ methods do the list's part and are called inside such a block. Because the tree
 * can also change on its own, the code that changes or totals the list in bulk first calls
 * p_reconcile. A store ends with the byte limit and then the idle clean-up.
 */
#include "GeoImageCache.h"

#include "AbstractMapServer.h"
#include "GeoGrid.h"
#include "GeoImageCacheType.h"
#include "GeoLocationPixelProjection.h"
#include "HVDebug.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace GeoImageCacheFile {

constexpr long TopZoomLevel = 18;

double now()
{
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

} // namespace GeoImageCacheFile

GeoImageCache::GeoImageCache()
{
    // A zero or negative user default counts as unset here, whereas setMemoryCacheLimit accepts 0
    // as a real limit.
    const qint64 limit = platform::UserDefaults::standard().integerForKey(MemoryCacheLimitDefaultsKey);
    _memoryCacheLimit = limit > 0 ? limit : DefaultMemoryCacheLimit;
}

// ---- Keys ----

GeoLocationIndexCoordinate GeoImageCache::indexCoordinateForGeoRect(const GeoRect &geoRect, long zoomLevel)
{
    if (!HVAssert(zoomLevel >= 0 && zoomLevel <= GeoImageCacheFile::TopZoomLevel))
        return {};
    // HVGeoRectGetCenter gives the missing point for the zero rect and for corners outside the
    // world or with NaN, which the check below refuses.
    const GeoPoint centerGeoPoint = HVGeoRectGetCenter(geoRect);
    if (!HVAssert(HVIsValidGeoPoint(centerGeoPoint)))
        return {};
    // The map servers number the cells of the linear grid for their tile keys; the cache uses
    // the same numbers.
    if (zoomLevel >= FirstLinearGridZoomLevel)
        return AbstractMapServer::gridIndexCoordinateForGeoPoint(centerGeoPoint, zoomLevel);
    const auto z = std::uint64_t(GeoGrid::inverseZoomLevel(zoomLevel));
    CLLocationCoordinate2D coordinate;
    coordinate.latitude = centerGeoPoint.lat;
    coordinate.longitude = centerGeoPoint.lon;
    return GeoLocationPixelProjection::sharedInstance().tileIndexCoordinateForLocation(coordinate, z);
}

GeoTreeReference GeoImageCache::referenceForGeoRect(const GeoRect &geoRect, long zoomLevel, const QString &type)
{
    // This must split the levels exactly as indexCoordinateForGeoRect does. The layer keeps a
    // linear cell apart from a Mercator tile that happens to have the same numbers.
    const std::uint64_t layer = zoomLevel >= FirstLinearGridZoomLevel ? LinearGridLayer : MercatorTileLayer;
    return GeoTreeReference{indexCoordinateForGeoRect(geoRect, zoomLevel), layer,
                            GeoImageCacheType::typeForIdentifier(type)};
}

GeoTreeReference GeoImageCache::referenceForGeoImage(const GeoImagePtr &geoImage) const
{
    if (!HVAssertNotNil(geoImage))
        return {};
    return referenceForGeoRect(geoImage->geoBounds(), long(geoImage->zoomLevel()), geoImage->serviceIdentifier());
}

// ---- Storing and reading ----

bool GeoImageCache::checkGeoImage(const GeoImagePtr &geoImage)
{
    if (!HVAssertNotNil(geoImage))
        return false;
    const QString identifier = geoImage->serviceIdentifier();
    // An empty identifier names no server either.
    return hvdebug::checkNil(identifier.isEmpty() ? QString() : identifier, false, "geoImage.serviceIdentifier", "",
                             HV_CHECK_SITE(true));
}

void GeoImageCache::storeGeoImage(const GeoImagePtr &geoImage)
{
    if (!checkGeoImage(geoImage))
        return;
    // The key is formed, and its assertions raised, before the cache's queue is entered: a block
    // on the queue does not pass exceptions on.
    const GeoTreeReference reference = referenceForGeoImage(geoImage);
    // Reconciling comes before setObject because it compares entry counts. After a new key had
    // been set, the tree would be one ahead of the list and each such store would trigger a full
    // rebuild.
    synchronized([&] {
        p_reconcile();
        setObject(geoImage, reference);
        p_recordStore(reference, geoImage);
    });

    // The read-back runs before the byte limit is enforced, since an image larger than the whole
    // limit is dropped again right away and could not be found afterwards. It compares pointers,
    // so an equal image in another object would not pass.
    if (platform::debugEnabled()) {
        const GeoImagePtr stored_geoImage =
            geoImageForGeoRect(geoImage->geoBounds(), long(geoImage->zoomLevel()), geoImage->serviceIdentifier());
        if (stored_geoImage != geoImage) {
            HVTrace(QStringLiteral("%1 0x%2 %3")
                        .arg(QStringLiteral("stored_geoImage"))
                        .arg(quintptr(stored_geoImage.get()), 0, 16)
                        .arg(stored_geoImage ? stored_geoImage->description() : QStringLiteral("(null)")));
            HVTrace(QStringLiteral("%1 0x%2 %3")
                        .arg(QStringLiteral("geoImage"))
                        .arg(quintptr(geoImage.get()), 0, 16)
                        .arg(geoImage->description()));
            hvdebug::fail(HV_CHECK_SITE(true), "stored_geoImage == geoImage");
        }
    }

    // The new image sits at the recent end of the list, so it goes last, but it does go if it
    // alone exceeds the limit.
    synchronized([&] { p_enforceMemoryLimit(); });
    scheduleCleanup();
}

GeoImagePtr GeoImageCache::geoImageForReference(const GeoTreeReference &reference)
{
    GeoImagePtr geoImage;
    // Lookup and use record share one block, so no other thread can remove the entry between them
    // and leave a use for an image no longer stored.
    synchronized([&] {
        geoImage = objectForReference(reference);
        if (geoImage)
            p_recordUse(reference, geoImage);
    });
    return geoImage;
}

GeoImagePtr GeoImageCache::geoImageForGeoRect(const GeoRect &geoRect, long zoomLevel, const QString &type)
{
    return geoImageForReference(referenceForGeoRect(geoRect, zoomLevel, type));
}

bool GeoImageCache::hasGeoImageForGeoRect(const GeoRect &geoRect, long zoomLevel, const QString &type)
{
    // Asking goes through the normal lookup, so a hit also moves the image to the recent end of
    // the use order.
    return geoImageForGeoRect(geoRect, zoomLevel, type) != nullptr;
}

QList<GeoImagePtr> GeoImageCache::allGeoImages() const
{
    return allObjects();
}

// ---- Matching ----

GeoImagePtr GeoImageCache::geoImageMatching(const MatchBlock &block) const
{
    // Calling an empty std::function would throw, so a missing block simply matches nothing.
    if (!block)
        return nullptr;
    return objectMatching([&](const GeoImagePtr &geoImage, const GeoTreeReference &reference, bool *match, bool *) {
        block(geoImage, reference, match);
    });
}

QList<GeoImagePtr> GeoImageCache::geoImagesMatching(const MatchStopBlock &block) const
{
    if (!block)
        return {};
    return objectsMatching(block);
}

void GeoImageCache::removeMatchingGeoImages(const MatchStopBlock &block)
{
    if (!block)
        return;
    synchronized([&] {
        p_reconcile();
        // The keys are gathered during the walk and forgotten after it, which brings the list and
        // byte total back in line with the tree before the queue is released.
        std::vector<GeoTreeReference> removed;
        GeoTreeCache::removeMatching(
            [&](const GeoImagePtr &geoImage, const GeoTreeReference &reference, bool *remove, bool *stop) {
                block(geoImage, reference, remove, stop);
                if (*remove)
                    removed.push_back(reference);
            });
        for (const GeoTreeReference &reference : removed)
            p_forget(reference);
    });
}

// ---- Removing ----

void GeoImageCache::removeGeoImage(const GeoImagePtr &geoImage)
{
    if (!checkGeoImage(geoImage))
        return;
    if (!HVIsValidGeoRect(geoImage->geoBounds())) {
        hvdebug::fail(HV_CHECK_SITE(true), "#ensure failed for HVIsValidGeoRect(geoImage.geoBounds)");
        return;
    }
    const GeoTreeReference reference = referenceForGeoImage(geoImage);
    synchronized([&] {
        p_reconcile();
        removeObjectForReference(reference);
        p_forget(reference);
    });
}

void GeoImageCache::removeGeoImages(const QList<GeoImagePtr> &geoImages)
{
    for (const GeoImagePtr &geoImage : geoImages)
        removeGeoImage(geoImage);
}

void GeoImageCache::removeAllObjects()
{
    // The hash holds iterators into the list, which dangle once the list is cleared. Both are
    // emptied in the same block so that nobody sees that state.
    synchronized([&] {
        GeoTreeCache::removeAllObjects();
        _uses.clear();
        _useByReference.clear();
        _byteCount = 0;
    });
}

// ---- Clean-up ----

void GeoImageCache::scheduleCleanup()
{
    const std::uint64_t count = this->count();
    const double start = GeoImageCacheFile::now();
    if (count < CleanupCountThreshold || start < nextvalidCleanupTime())
        return;
    const double cutoff = start - CleanupIdleSeconds;
    // One more than this limit may be chosen, because the stop test is "greater than". With 1030
    // images the limit is 6, the walk stops at the seventh match, and 1023 remain, just under the
    // threshold.
    const auto limit = std::int64_t(count) - std::int64_t(CleanupCountThreshold);
    std::int64_t chosen = 0;
    const QList<GeoImagePtr> idle =
        geoImagesMatching([&](const GeoImagePtr &geoImage, const GeoTreeReference &, bool *match, bool *stop) {
            if (geoImage->lastAccess() < cutoff) {
                *match = true;
                ++chosen;
            }
            // The clock is tested for each visited image, matched or not, so a long walk over
            // recently drawn images ends too.
            if (chosen > limit || GeoImageCacheFile::now() - start > CleanupTimeBudgetSeconds)
                *stop = true;
        });
    if (!idle.isEmpty())
        removeGeoImages(idle);
    // The pause is set even when nothing was idle. Otherwise a full cache of recently drawn images
    // would be walked again on every store.
    synchronized([&] { _nextvalidCleanupTime = GeoImageCacheFile::now() + CleanupPauseSeconds; });
}

double GeoImageCache::nextvalidCleanupTime() const
{
    double time = 0;
    synchronized([&] { time = _nextvalidCleanupTime; });
    return time;
}

// ---- Byte limit ----

qint64 GeoImageCache::memoryCacheLimit() const
{
    qint64 limit = 0;
    synchronized([&] { limit = _memoryCacheLimit; });
    return limit;
}

void GeoImageCache::setMemoryCacheLimit(qint64 limit)
{
    synchronized([&] {
        // A negative limit becomes 0, which drops every image that has a byte cost.
        _memoryCacheLimit = std::max<qint64>(limit, 0);
        p_reconcile();
        p_enforceMemoryLimit();
    });
}

qint64 GeoImageCache::byteCount() const
{
    qint64 bytes = 0;
    synchronized([&] {
        // Without this, the total could still include images the base cache has dropped on its
        // own.
        const_cast<GeoImageCache *>(this)->p_reconcile();
        bytes = _byteCount;
    });
    return bytes;
}

qint64 GeoImageCache::byteCostOfGeoImage(const GeoImage &geoImage)
{
    // A 256 × 256 image at 4 bytes per pixel costs 262,144 bytes, so the default limit holds 1024
    // of them if they carry no encoded data.
    return geoImage.image().sizeInBytes() + geoImage.cachedData().size();
}

void GeoImageCache::p_recordStore(const GeoTreeReference &reference, const GeoImagePtr &geoImage)
{
    // Replacing an image must first take the old one out. Otherwise its list node would stay
    // behind without a hash entry and its bytes would be counted twice.
    p_forget(reference);
    const qint64 bytes = byteCostOfGeoImage(*geoImage);
    _uses.push_back(Use{reference, geoImage, bytes});
    // Storing iterators works because std::list keeps them valid while other nodes are added,
    // removed or moved.
    _useByReference.insert(reference, std::prev(_uses.end()));
    _byteCount += bytes;
}

void GeoImageCache::p_recordUse(const GeoTreeReference &reference, const GeoImagePtr &geoImage)
{
    const auto found = _useByReference.constFind(reference);
    // An unknown key, or a known key that now holds another image, is recorded afresh instead of
    // updating a use that describes something else.
    if (found == _useByReference.cend() || found.value()->geoImage != geoImage) {
        p_recordStore(reference, geoImage);
        return;
    }
    const UseList::iterator use = found.value();
    // Encoded data may have been added since the store (imageAsData keeps what it encodes).
    const qint64 bytes = byteCostOfGeoImage(*geoImage);
    // Only the difference is added: an image that grew from 1000 to 1400 bytes raises the total by
    // 400.
    _byteCount += bytes - use->bytes;
    use->bytes = bytes;
    // Splicing relinks the node at the recent end without copying it, so the iterator in the hash
    // still points to it.
    _uses.splice(_uses.end(), _uses, use);
}

void GeoImageCache::p_forget(const GeoTreeReference &reference)
{
    // Unknown keys are ignored, so callers need not check first. The hash entry is erased last
    // because the two steps before it read the list iterator through it.
    const auto found = _useByReference.find(reference);
    if (found == _useByReference.end())
        return;
    _byteCount -= found.value()->bytes;
    _uses.erase(found.value());
    _useByReference.erase(found);
}

void GeoImageCache::p_enforceMemoryLimit()
{
    // Drops from the oldest end until the total fits. With a limit of 1000, a total of 1200 and
    // oldest costs of 150 and 100, the total goes to 1050, then 950, and the loop ends. A total
    // equal to the limit is kept.
    while (_byteCount > _memoryCacheLimit && !_uses.empty()) {
        const GeoTreeReference reference = _uses.front().reference;
        p_removeObjectForReference(reference);
        p_forget(reference);
    }
}

void GeoImageCache::p_reconcile()
{
    // Equal counts are taken as agreement, which keeps the usual call cheap. An image swapped
    // under the same key leaves the count unchanged; p_recordUse notices it at the next lookup.
    if (std::uint64_t(_uses.size()) == count())
        return;
    // Keep the known uses in their order for the entries still stored; what the store holds
    // beyond them counts as most recently used.
    QHash<GeoTreeReference, GeoImagePtr> stored;
    // The block sets neither flag, so the walk visits all entries and serves only to fill the
    // hash.
    objectsMatching([&](const GeoImagePtr &geoImage, const GeoTreeReference &reference, bool *, bool *) {
        stored.insert(reference, geoImage);
    });
    UseList uses;
    QHash<GeoTreeReference, UseList::iterator> useByReference;
    qint64 byteCount = 0;
    for (const Use &use : _uses) {
        const auto found = stored.constFind(use.reference);
        // A use whose key now holds a different image is dropped here; the second loop adds the
        // key again with the new image and its cost.
        if (found == stored.cend() || found.value() != use.geoImage)
            continue;
        uses.push_back(use);
        useByReference.insert(use.reference, std::prev(uses.end()));
        byteCount += use.bytes;
    }
    // QHash has no fixed order, so the entries added here have no meaningful order among
    // themselves.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (useByReference.contains(it.key()))
            continue;
        const qint64 bytes = byteCostOfGeoImage(*it.value());
        uses.push_back(Use{it.key(), it.value(), bytes});
        useByReference.insert(it.key(), std::prev(uses.end()));
        byteCount += bytes;
    }
    // Swapping keeps the kept iterators pointing into the list they now belong to.
    _uses.swap(uses);
    _useByReference.swap(useByReference);
    _byteCount = byteCount;
}
