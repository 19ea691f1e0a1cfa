/*
 * Serves map tiles to maps and overlays, remembers which map the user chose, and fetches tiles
 * ahead of need. A tile can be asked for in two ways: with a completion handler, which looks at a
 * fresh disk file before the network, or with a request object, which is answered from a cache of
 * completed requests when possible and otherwise reports through its own callback. Both ways split
 * by the source's class into model tiles, platform snapshots and HTTP downloads, and both HTTP
 * paths share one download step and one treatment of rejected answers. The cached default map and
 * the prefetch queue belong to the manager's serial queue, so the helpers that touch them expect
 * to run there. Prefetching builds very low priority requests and sends them down the request path
 * until a count limit stops it.
 */
#include "GeoSourceManager.h"

#include "AbstractGeoSource.h"
#include "GeoLocationIndexCoordinate.h"
#include "GeoLocationPixelProjection.h"
#include "GeoServiceSettings.h"
#include "GeoSourceDiskCacheTrimmer.h"
#include "GeoSourceRequestCache.h"

#include "EarthToolsContourGeoSource.h"
#include "GoogleKeyholeGeoSource.h"
#include "GoogleTerrainGeoSource.h"
#include "HillshadingGeoSource.h"
#include "MKSatelliteGeoSource.h"
#include "MKVectorGeoSource.h"
#include "MapBoxSatGeoSource.h"
#include "MapBoxTopoGeoSource.h"
#include "MapQuestOpenGeoSource.h"
#include "OSMModelGeoSource.h"
#include "OSMRoadsGeoSource.h"
#include "OpenCycleMapGeoSource.h"
#include "OpenStreetMapGeoSource.h"
#include "OutdooractiveGradientGeoSource.h"
#include "OutdooractiveSkiResortGeoSource.h"
#include "OutdooractiveSummerGeoSource.h"
#include "OutdooractiveWinterGeoSource.h"
#include "TFLandscapeMapGeoSource.h"
#include "TFOutdoorMapGeoSource.h"
#include "WaymarkedCyclingGeoSource.h"
#include "WaymarkedHikingGeoSource.h"

#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVDownloadManager3.h"
#include "HVDownloadManagerConfiguration.h"
#include "HVMemoryWarningObserver.h"
#include "HVTraceLog.h"
#include "HVURLRequest.h"
#include "HVUserDefaults.h"
#include "TBDispatchMainQueue.h"

#include "Platform/Net/URLError.h"

#include <QDateTime>
#include <QFile>

namespace GeoSourceManagerSupport {

// Hands the block to the queue: at once when the caller is already on it, else later. Without a
// queue (reported by the caller) the block runs at once, so that a handler is never lost.
void deliver(const TBDispatchQueuePtr &queue, TBDispatchBlock block)
{
    if (queue)
        queue->performDispatchBlock(std::move(block));
    else
        block();
}

// Passes on a source that meets the transport security rule and turns the rest into null. The
// overlay getters return this null, and displaySwitch() reads it as switched off.
AbstractGeoSource *offered(AbstractGeoSource *geoSource)
{
    return geoSource && geoSource->isATSCompliant() ? geoSource : nullptr;
}

HVUserDefaults &defaults()
{
    return *HVUserDefaults::standardUserDefaults();
}

// A URL fit for an error's user information and for logs: error texts are logged by their
// receivers, and tile addresses may carry keys and tokens.
QUrl loggableURL(const QUrl &url)
{
    return QUrl(GeoServiceSettings::redactedURL(url));
}

// How the download manager is to take a tile the source rejected. A wrong answer (an error page,
// a cut or foreign body) says nothing about the tile: it is forgotten and the tile is asked for
// again next time. An image the source names a placeholder of its server's is a tile the server
// lacks, and marks the tile unavailable for the source's not-found duration.
std::uint64_t rewriteStateForRejectedTile(const AbstractGeoSource *geoSource, const QByteArray &data)
{
    // Both callers ask this after validateResult() has refused the data. hasTileContent()
    // therefore separates two kinds of refusal: true means a tile image that was still refused,
    // false means a body that is no tile.
    return geoSource->hasTileContent(data) ? HVDownloadRewriteStateResourceUnavailable : HVDownloadRewriteStateDiscard;
}

} // namespace GeoSourceManagerSupport

using namespace GeoSourceManagerSupport;

// The tally of one prefetch pass. One instance is handed by reference through all zoom levels and
// regions of the pass, so the counts add up and a full queue seen deep inside ends the outer loops
// too.
struct GeoSourceManager::PrefetchCounters
{
    // Tiles skipped because a request for them is still waiting in the prefetch queue.
    int duplicateCount = 0;
    // Tiles skipped because their disk-cache file exists.
    int cachedCount = 0;
    // Set once the prefetch queue holds more than PrefetchMaximumCount requests.
    bool full = false;
};

// ---- Object ----

GeoSourceManager *GeoSourceManager::sharedInstance()
{
    return sharedManager().get();
}

const std::shared_ptr<GeoSourceManager> &GeoSourceManager::sharedManager()
{
    // Kept until the process ends, as the sources are: requests and observers hold it by pointer,
    // and its queues must not go away under work still running at exit.
    static const auto *const manager = new std::shared_ptr<GeoSourceManager>(create());
    return *manager;
}

std::shared_ptr<GeoSourceManager> GeoSourceManager::create()
{
    auto manager = std::make_shared<GeoSourceManager>();
    // This has to wait until make_shared has returned: the observer's block needs a weak pointer
    // to the manager, and inside the constructor weak_from_this() is still empty.
    manager->observeMemoryWarningNotification();
    // Trimming walks the whole disk cache: never on the caller's (perhaps the main) thread.
    std::weak_ptr<GeoSourceDiskCacheTrimmer> trimmer = manager->_diskCacheTrimmer;
    // The block holds the trimmer weakly, so a manager that is gone before the low priority queue
    // gets round to it is not kept alive, and the trimming is skipped.
    TBDispatchQueue::globalLowPriorityQueue()->asynchronouslyDispatchBlock([trimmer] {
        if (const auto strongTrimmer = trimmer.lock())
            strongTrimmer->trim();
    });
    return manager;
}

GeoSourceManager::GeoSourceManager()
    : _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("GeoSourceManager.privateQueue")))
    , _geoSourceRequestCache(std::make_shared<GeoSourceRequestCache>())
    , _prefetchQueue(std::make_shared<GeoSourceRequestCache>())
    , _diskCacheTrimmer(std::make_shared<GeoSourceDiskCacheTrimmer>(GeoSourceRequestCache::applicationCachesDirectory(),
                                                                    GeoSourceDiskCacheTrimmer::diskCacheLimit()))
{
    if (!_dispatchQueue)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.dispatchQueue != nil");
    _geoSourceRequestCache->setCapacity(RequestCacheCapacity);
    // The limit on prefetching comes from the PrefetchMaximumCount checks in the prefetch methods.
    // Entries leave when their request calls back or when the whole queue is reset.
    _prefetchQueue->setCapacity(0);
}

GeoSourceManager::~GeoSourceManager()
{
    unobserveMemoryWarningNotification();
}

const TBDispatchQueuePtr &GeoSourceManager::dispatchQueue() const
{
    return _dispatchQueue;
}

const std::shared_ptr<HVDownloadManager3> &GeoSourceManager::downloadManager()
{
    // Made on first use and given the manager's own serial queue. call_once makes threads that
    // arrive together wait for the same instance instead of creating two.
    std::call_once(_downloadManagerOnce, [this] { _downloadManager = HVDownloadManager3::create(_dispatchQueue); });
    return _downloadManager;
}

void GeoSourceManager::observeMemoryWarningNotification()
{
    // A second call keeps the observer that is already there, so one memory warning does not purge
    // twice.
    if (_memoryWarningObserver)
        return;
    // The manager owns the observer and the observer holds the block. A strong pointer in the
    // block would close that circle and the manager would not be released.
    const std::weak_ptr<GeoSourceManager> weakSelf = std::static_pointer_cast<GeoSourceManager>(weak_from_this().lock());
    // The block runs on the serial queue because p_resetPrefetchQueue() checks for it.
    _memoryWarningObserver = HVMemoryWarningObserver::observerWithDistatchQueue(_dispatchQueue, [weakSelf] {
        if (const auto self = weakSelf.lock()) {
            self->purgeCache();
            self->p_resetPrefetchQueue();
        }
    });
}

void GeoSourceManager::unobserveMemoryWarningNotification()
{
    if (_memoryWarningObserver)
        _memoryWarningObserver->dispose();
    _memoryWarningObserver.reset();
}

// Observation ends before the base class is disposed, so a late memory warning does not reach a
// disposed manager. The destructor may repeat the step: it finds no observer and does nothing.
void GeoSourceManager::dispose()
{
    unobserveMemoryWarningNotification();
    HVObject::dispose();
}

// Needs a manager that a shared_ptr owns; on any other, shared_from_this() throws
// std::bad_weak_ptr. Blocks that outlive the call capture the result to keep the manager alive
// until they have run.
std::shared_ptr<GeoSourceManager> GeoSourceManager::selfPointer()
{
    return std::static_pointer_cast<GeoSourceManager>(shared_from_this());
}

// ---- Catalogue and default source ----

QList<AbstractGeoSource *> GeoSourceManager::allMapTileGeoSources()
{
    // Built once per manager. A later change to includeMapKitTypes() or to a source's compliance
    // does not alter the list.
    std::call_once(_catalogueOnce, [this] {
        QList<AbstractGeoSource *> candidates;
        if (includeMapKitTypes())
            candidates << MKVectorGeoSource::sharedGeoSource() << MKSatelliteGeoSource::sharedGeoSource();
        // The order matters beyond display: p_defaultMapTileGeoSource() falls back to the first
        // entry with a tile address, and standardMapTileGeoSource() to the first entry when the
        // vector map is absent.
        candidates << OpenStreetMapGeoSource::sharedGeoSource() << MapBoxTopoGeoSource::sharedGeoSource()
                   << TFLandscapeMapGeoSource::sharedGeoSource() << TFOutdoorMapGeoSource::sharedGeoSource()
                   << OpenCycleMapGeoSource::sharedGeoSource() << OutdooractiveSummerGeoSource::sharedGeoSource()
                   << OutdooractiveWinterGeoSource::sharedGeoSource() << MapQuestOpenGeoSource::sharedGeoSource()
                   << MapBoxSatGeoSource::sharedGeoSource() << GoogleTerrainGeoSource::sharedGeoSource()
                   << GoogleKeyholeGeoSource::sharedGeoSource();
        // Only sources served over secure connections are offered.
        for (AbstractGeoSource *geoSource : std::as_const(candidates)) {
            if (offered(geoSource))
                _catalogue.append(geoSource);
        }
    });
    return _catalogue;
}

// Searches the offered sources. A source that exists but was left out of the catalogue gives null
// as well, and this is how a stored choice can stop resolving.
AbstractGeoSource *GeoSourceManager::mapTileGeoSourceForIdentifier(const QString &identifier)
{
    const QList<AbstractGeoSource *> catalogue = allMapTileGeoSources();
    for (AbstractGeoSource *geoSource : catalogue) {
        if (geoSource->identifier() == identifier)
            return geoSource;
    }
    return nullptr;
}

// Tells whether a choice is stored, not whether it still leads to an offered source.
bool GeoSourceManager::hasDefaultMapTileGeoSource() const
{
    const QVariant value = defaults().objectForKey(DefaultMapTileGeoSourceKey);
    return value.isValid() && !value.isNull();
}

AbstractGeoSource *GeoSourceManager::standardMapTileGeoSource()
{
    const QList<AbstractGeoSource *> catalogue = allMapTileGeoSources();
    AbstractGeoSource *standard = MKVectorGeoSource::sharedGeoSource();
    // The vector map is in the catalogue when the platform's types are included and the source is
    // compliant. Otherwise the first entry stands in, and null is left for an empty catalogue.
    if (catalogue.contains(standard))
        return standard;
    return catalogue.isEmpty() ? nullptr : catalogue.first();
}

// Resolves the default in three steps: the cached pointer, the stored identifier, the catalogue.
// Callers must be on the serial queue, since the cached pointer has no other protection.
AbstractGeoSource *GeoSourceManager::p_defaultMapTileGeoSource()
{
    // A resolved source stays until setDefaultMapTileGeoSource() replaces it. A null result does
    // not count as cached, so the next call resolves again.
    if (_cached_defaultMapTileGeoSource)
        return _cached_defaultMapTileGeoSource;
    AbstractGeoSource *geoSource = nullptr;
    const QString identifier = defaults().stringForKey(DefaultMapTileGeoSourceKey);
    if (!identifier.isEmpty())
        geoSource = mapTileGeoSourceForIdentifier(identifier);
    // A map whose address or key is not set would show no tile at all.
    if (geoSource && !geoSource->hasTileAddress())
        geoSource = nullptr;
    // No choice yet, or a choice no longer offered: the first map of the catalogue that has tile
    // addresses. The stored identifier stays, so that the choice comes back should its source be
    // offered again.
    if (!geoSource) {
        const QList<AbstractGeoSource *> catalogue = allMapTileGeoSources();
        for (AbstractGeoSource *candidate : catalogue) {
            if (candidate->hasTileAddress()) {
                geoSource = candidate;
                break;
            }
        }
        // When no map has a tile address, callers still get the first one instead of null, so null
        // here means an empty catalogue.
        if (!geoSource && !catalogue.isEmpty())
            geoSource = catalogue.first();
    }
    _cached_defaultMapTileGeoSource = geoSource;
    return geoSource;
}

AbstractGeoSource *GeoSourceManager::defaultMapTileGeoSource()
{
    // The p_ method may write the cached pointer, so even this getter has to go through the serial
    // queue.
    return _dispatchQueue->synchronouslyRead([this] { return p_defaultMapTileGeoSource(); });
}

void GeoSourceManager::setDefaultMapTileGeoSource(AbstractGeoSource *geoSource)
{
    HVEnsureNotNil(geoSource);
    // Set inside the block and read after it, so that the early return for an unchanged choice
    // also suppresses the notification.
    bool changed = false;
    _dispatchQueue->synchronouslyDispatchBlock([&] {
        // The same source again changes nothing, as long as it is also the stored choice (a
        // default that was only the catalogue's fallback becomes the user's choice).
        const QString identifier = geoSource ? geoSource->identifier() : QString();
        if (geoSource && geoSource == _cached_defaultMapTileGeoSource
            && defaults().stringForKey(DefaultMapTileGeoSourceKey) == identifier)
            return;
        if (!mapTileGeoSourceForIdentifier(identifier))
            hvdebug::fail(HV_CHECK_SITE(false),
                          "#ensure failed for [self mapTileGeoSourceForIdentifier:geoSource.identifier] != nil");
        // A null source deletes the stored choice instead of storing an empty identifier, so
        // hasDefaultMapTileGeoSource() answers false afterwards.
        if (geoSource)
            defaults().setObject(identifier, DefaultMapTileGeoSourceKey);
        else
            defaults().removeObjectForKey(DefaultMapTileGeoSourceKey);
        // After a null source the cached pointer is empty, and the next read picks a default from
        // the catalogue again.
        _cached_defaultMapTileGeoSource = geoSource;
        // The completed requests belong to the old map.
        purgeCache();
        changed = true;
    });
    // Announced after the queue block has ended, when identifier, cached pointer and purged cache
    // agree. The notification reads the default through the same queue.
    if (changed)
        notifyGeoSourceDidChangeNotification();
}

AbstractGeoSource *GeoSourceManager::mapTileGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                                   std::uint64_t zoomLevel)
{
    // The prefetch passes call this from blocks that already run on the serial queue, so it
    // depends on synchronouslyRead() running in place there; waiting for the queue from within
    // itself would not end.
    return _dispatchQueue->synchronouslyRead([&]() -> AbstractGeoSource * {
        AbstractGeoSource *source = p_defaultMapTileGeoSource();
        // Both limits belong to the range. With limits of 3 and 17, zoom 17 stays with the default
        // map, while 2 and 18 go to the surrogate the source names for that place.
        if (source && (zoomLevel < source->minZoomLevel() || zoomLevel > source->maxZoomLevel()))
            source = source->surrogateGeoSourceForCoordinate(coordinate, zoomLevel);
        HVEnsureNotNil(source);
        return source;
    });
}

// ---- Overlays ----

AbstractGeoSource *GeoSourceManager::trailsGeoSource()
{
    // Whatever model source the framework that owns the road model installed; offered always.
    return OSMModelGeoSource::sharedGeoSource();
}

// Like the overlay getters that follow, gives null when the source is not offered, so callers must
// check the pointer before drawing or loading with it.
AbstractGeoSource *GeoSourceManager::roadsGeoSource()
{
    return offered(OSMRoadsGeoSource::sharedGeoSource());
}

AbstractGeoSource *GeoSourceManager::contourGeoSource()
{
    return offered(EarthToolsContourGeoSource::sharedGeoSource());
}

AbstractGeoSource *GeoSourceManager::hillshadingGeoSource()
{
    return offered(HillshadingGeoSource::sharedGeoSource());
}

AbstractGeoSource *GeoSourceManager::gradientsGeoSource()
{
    return offered(OutdooractiveGradientGeoSource::sharedGeoSource());
}

AbstractGeoSource *GeoSourceManager::skiResortsGeoSource()
{
    return offered(OutdooractiveSkiResortGeoSource::sharedGeoSource());
}

AbstractGeoSource *GeoSourceManager::trailSymbolsGeoSource()
{
    return offered(WaymarkedHikingGeoSource::sharedGeoSource());
}

AbstractGeoSource *GeoSourceManager::cyclingGeoSource()
{
    return offered(WaymarkedCyclingGeoSource::sharedGeoSource());
}

bool GeoSourceManager::displaySwitch(const QString &key, AbstractGeoSource *overlay) const
{
    // An overlay that is not offered reads as off whatever is stored. The stored value is left
    // alone, so the user's setting counts again once the overlay is offered.
    return overlay && defaults().boolForKey(key) != 0;
}

// The current value is the effective one from the getter, not the raw setting. For an overlay that
// is not offered it is false: switching off then writes nothing, while switching on stores true
// and notifies although the getter still says false.
void GeoSourceManager::setDisplaySwitch(const QString &key, bool display, bool current)
{
    if (display == current)
        return;
    defaults().setBool(display, key);
    // Stored first, so an observer that reads the switch from within the notification sees the new
    // value.
    notifyGeoSourceDidChangeOverlaysDisplayNotification();
}

bool GeoSourceManager::displayGradients()
{
    return displaySwitch(DisplayGradientsKey, gradientsGeoSource());
}

void GeoSourceManager::setDisplayGradients(bool display)
{
    setDisplaySwitch(DisplayGradientsKey, display, displayGradients());
}

bool GeoSourceManager::displaySkiResorts()
{
    return displaySwitch(DisplaySkiResortsKey, skiResortsGeoSource());
}

void GeoSourceManager::setDisplaySkiResorts(bool display)
{
    setDisplaySwitch(DisplaySkiResortsKey, display, displaySkiResorts());
}

bool GeoSourceManager::displayTrailSymbols()
{
    return displaySwitch(DisplayTrailSymbolsKey, trailSymbolsGeoSource());
}

void GeoSourceManager::setDisplayTrailSymbols(bool display)
{
    setDisplaySwitch(DisplayTrailSymbolsKey, display, displayTrailSymbols());
}

bool GeoSourceManager::displayCyclingSymbols()
{
    return displaySwitch(DisplayCyclingSymbolsKey, cyclingGeoSource());
}

void GeoSourceManager::setDisplayCyclingSymbols(bool display)
{
    setDisplaySwitch(DisplayCyclingSymbolsKey, display, displayCyclingSymbols());
}

// ---- Readiness and notifications ----

void GeoSourceManager::geoSource(AbstractGeoSource *source, std::uint64_t state)
{
    // Sources report state changes here because updateForLocation() is given the manager. States
    // other than initialized pass without a notification.
    if (state == GeoSourceStateInitialized)
        notifyDidBecameReadyGeoSource(source);
}

namespace GeoSourceManagerSupport {

// Posts with the manager as object; a shared manager stays alive until every delivery ran.
void post(GeoSourceManager *manager, const QString &name, const QVariantMap &userInfo)
{
    auto &center = platform::NotificationCenter::defaultCenter();
    // The base pointer is cast to GeoSourceManager before its type is dropped, so that the address
    // equals the one addObserver() registers as the object. With a base class at another offset,
    // the bare base pointer could differ and observers would miss the post.
    if (const auto shared = manager->weak_from_this().lock())
        center.post(name, std::shared_ptr<void>(std::static_pointer_cast<GeoSourceManager>(shared)), userInfo);
    else
        center.post(name, static_cast<const void *>(manager), userInfo);
}

QVariantMap userInfoForSource(AbstractGeoSource *geoSource)
{
    // Without a source the key is left out, and geoSourceFromNotification() then reads null from
    // the missing entry.
    if (!geoSource)
        return {};
    return {{QStringLiteral("geoSource"), QVariant::fromValue(geoSource)}};
}

} // namespace GeoSourceManagerSupport

AbstractGeoSource *GeoSourceManager::geoSourceFromNotification(const platform::Notification &notification)
{
    // A missing entry or one of another type converts to a null pointer, so notifications that
    // carry no source, such as the overlay one, can be passed in too.
    return notification.userInfo.value(QStringLiteral("geoSource")).value<AbstractGeoSource *>();
}

void GeoSourceManager::notifyGeoSourceDidChangeNotification()
{
    // Read on the caller's side before the hop to the main queue, so the notification names the
    // map that was the default at this moment, even if another change follows before delivery.
    AbstractGeoSource *geoSource = defaultMapTileGeoSource();
    // Captured by the block to keep a shared manager alive until the main queue has run it. It is
    // null for a manager no shared_ptr owns, and the block then works on the plain pointer.
    const auto self = weak_from_this().lock();
    // Asynchronous even when called from the main thread: setDefaultMapTileGeoSource() does not
    // wait for the observers.
    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([this, self, geoSource] {
        post(this, GeoSourceDidChangeNotification, userInfoForSource(geoSource));
    });
}

void GeoSourceManager::notifyGeoSourceDidChangeOverlaysDisplayNotification()
{
    // Posted straight from the calling thread, unlike the two notifications that carry a source
    // and go through the main queue.
    post(this, GeoSourceDidChangeOverlaysDisplayNotification, {});
}

void GeoSourceManager::notifyDidBecameReadyGeoSource(AbstractGeoSource *geoSource)
{
    const auto self = weak_from_this().lock();
    TBDispatchQueue::mainQueue()->dynamicallyDispatchBlock([this, self, geoSource] {
        post(this, GeoSourceDidBecameReadyNotification, userInfoForSource(geoSource));
    });
}

void GeoSourceManager::addObserver(const void *observer, const QString &notification,
                                   platform::NotificationBlock block)
{
    if (!block)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for [observer respondsToSelector:selector]");
    // The manager is registered as the object, so the observer hears this manager's posts and not
    // those of another instance. removeObserver() must name the same object to find the entry.
    platform::NotificationCenter::defaultCenter().addObserver(
        observer, notification, static_cast<const void *>(this), [block](const platform::Notification &note) {
            if (block)
                block(note);
        });
}

void GeoSourceManager::removeObserver(const void *observer, const QString &notification)
{
    platform::NotificationCenter::defaultCenter().removeObserver(observer, notification,
                                                                 static_cast<const void *>(this));
}

// ---- Errors ----

platform::Error GeoSourceManager::makeErrorForResourceNotAvailableWithURL(const QUrl &url) const
{
    return platform::Error(platform::Error::UrlDomain, platform::URLError::ResourceUnavailable,
                           {{platform::Error::LocalizedDescriptionKey, QStringLiteral("validateData failed")},
                            {platform::Error::UrlKey, loggableURL(url)}});
}

// Shares domain and code with the two errors beside it, so a receiver that must tell them apart
// has to look at the description or the user information.
platform::Error GeoSourceManager::makeErrorForSourceNotReadyWithURL(const QUrl &url) const
{
    return platform::Error(platform::Error::UrlDomain, platform::URLError::ResourceUnavailable,
                           {{platform::Error::LocalizedDescriptionKey, QStringLiteral("source not yet ready")},
                            {platform::Error::UrlKey, loggableURL(url)}});
}

platform::Error GeoSourceManager::makeErrorForSourceNotAvailable(const AbstractGeoSource *geoSource) const
{
    // Carries the source's class name in place of a URL, since there may be no address at all. For
    // a null source the name is an empty string.
    return platform::Error(platform::Error::UrlDomain, platform::URLError::ResourceUnavailable,
                           {{platform::Error::LocalizedDescriptionKey, QStringLiteral("geoSource not available")},
                            {QStringLiteral("geoSource"), geoSource ? geoSource->className() : QString()}});
}

// ---- Tile loading ----

void GeoSourceManager::loadTileForReference(const GeoTreeReference &reference,
                                            const TBDispatchQueuePtr &completionQueue,
                                            TileCompletionHandler completionHandler)
{
    HVEnsureNotNil(completionQueue);
    // Without a handler nobody could receive the tile, so nothing is loaded.
    if (!completionHandler) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for completionHandler != nil");
        return;
    }
    const GeoSourceRequestPtr request = GeoSourceRequest::requestWithReference(reference);
    // With the disk cache off the path stays empty, which later makes freshTileOnDisk() answer
    // nothing and downloadTile() count nothing as written.
    if (useDiskCache())
        request->setDiskPath(GeoSourceRequestCache::diskCachePathForGeoTreeReference(reference));
    auto *geoSource = dynamic_cast<AbstractGeoSource *>(reference.type_uu);
    // The reference may hold no source or an object of another class; the cast gives null for
    // both, and the handler still gets an error.
    if (!HVEnsureNotNil(geoSource)) {
        deliver(completionQueue, [this, completionHandler] {
            completionHandler({}, {}, makeErrorForSourceNotAvailable(nullptr), TileOriginNone);
        });
        return;
    }
    // The two special kinds are recognised by class. Whatever remains has to supply an HTTP
    // address, which loadHTTPTileForRequest() checks.
    if (dynamic_cast<OSMModelGeoSource *>(geoSource))
        loadModelTileForRequest(request, completionQueue, std::move(completionHandler));
    else if (dynamic_cast<MKGeoSource *>(geoSource))
        loadSnapshotTileForRequest(request, completionQueue, std::move(completionHandler));
    else
        loadHTTPTileForRequest(request, completionQueue, std::move(completionHandler));
}

void GeoSourceManager::loadModelTileForRequest(const GeoSourceRequestPtr &request,
                                               const TBDispatchQueuePtr &completionQueue,
                                               TileCompletionHandler completionHandler)
{
    if (!HVEnsureNotNil(request) || !completionHandler)
        return;
    auto *geoSource = dynamic_cast<OSMModelGeoSource *>(request->source());
    if (!HVEnsureNotNil(geoSource)) {
        deliver(completionQueue, [this, completionHandler] {
            completionHandler({}, {}, makeErrorForSourceNotAvailable(nullptr), TileOriginNone);
        });
        return;
    }
    // The handler receives this address on failure too, so having it does not prove that a file
    // exists; a receiver that wants to read the file has to test for it.
    const QUrl fileURL = request->diskPathURL();
    geoSource->loadRequest(request, [completionQueue, completionHandler, fileURL](const QByteArray &data,
                                                                                  const platform::Error &error,
                                                                                  std::uint64_t origin) {
        deliver(completionQueue,
                [completionHandler, data, fileURL, error, origin] { completionHandler(data, fileURL, error, origin); });
    });
}

void GeoSourceManager::loadSnapshotTileForRequest(const GeoSourceRequestPtr &request,
                                                  const TBDispatchQueuePtr &completionQueue,
                                                  TileCompletionHandler completionHandler)
{
    if (!HVEnsureNotNil(request) || !completionHandler)
        return;
    auto *geoSource = dynamic_cast<MKGeoSource *>(request->source());
    if (!HVEnsureNotNil(geoSource)) {
        deliver(completionQueue, [this, completionHandler] {
            completionHandler({}, {}, makeErrorForSourceNotAvailable(nullptr), TileOriginNone);
        });
        return;
    }
    const QUrl fileURL = request->diskPathURL();
    // The source is given the completion queue for its own work, yet its answer still goes through
    // deliver(). If it already arrives on that queue, the handler runs in place; if not, it is
    // moved there.
    geoSource->loadRequest(request, completionQueue,
                           [completionQueue, completionHandler, fileURL](const QByteArray &data,
                                                                         const platform::Error &error,
                                                                         std::uint64_t origin) {
                               deliver(completionQueue, [completionHandler, data, fileURL, error, origin] {
                                   completionHandler(data, fileURL, error, origin);
                               });
                           });
}

// Checks run from cheap to costly: the address, the source's readiness, the file on disk, then the
// network. A failed step answers the handler and ends the load.
void GeoSourceManager::loadHTTPTileForRequest(const GeoSourceRequestPtr &request,
                                              const TBDispatchQueuePtr &completionQueue,
                                              TileCompletionHandler completionHandler)
{
    if (!HVEnsureNotNil(request) || !completionHandler)
        return;
    const GeoTreeReference reference = request->reference();
    auto *geoSource = dynamic_cast<AbstractGeoSource *>(reference.type_uu);
    // The outer lambda captures by reference because it is called before this method returns. The
    // block it delivers may run later and therefore holds copies.
    const auto fail = [&](const platform::Error &error, const QUrl &fileURL, std::uint64_t origin) {
        deliver(completionQueue,
                [completionHandler, error, fileURL, origin] { completionHandler({}, fileURL, error, origin); });
    };
    if (!HVEnsureNotNil(geoSource)) {
        fail(makeErrorForSourceNotAvailable(nullptr), {}, TileOriginNone);
        return;
    }
    const CLLocationCoordinate2D point = GeoTreeReferenceGetCenterCoordinate(reference);
    const QUrl url = geoSource->httpURLForGeoTreeReference(reference);
    // An empty address means the source cannot serve this tile, for example because its address or
    // key is not set; no request is made.
    if (url.isEmpty()) {
        fail(makeErrorForSourceNotAvailable(geoSource), {}, TileOriginNone);
        return;
    }
    // A source that prepares itself answers NO now and reports to the manager when ready.
    if (!geoSource->updateForLocation(point, reference.indexCoordinate.z, this)) {
        // The caller is told now instead of waiting for the source. It can ask again after
        // GeoSourceDidBecameReadyNotification.
        fail(makeErrorForSourceNotReadyWithURL(url), {}, TileOriginNone);
        return;
    }
    const QUrl fileURL = request->diskPathURL();
    // Looked up after the readiness check, so a source that is still preparing gives the not-ready
    // error even when a fresh file for the tile lies on disk.
    const QByteArray cached = freshTileOnDisk(request, geoSource);
    // A null array is the sign for no usable file; whatever else comes back is non-empty and
    // validated.
    if (!cached.isNull()) {
        deliver(completionQueue, [completionHandler, cached, fileURL] {
            completionHandler(cached, fileURL, {}, TileOriginLoaded);
        });
        return;
    }
    // The block holds the manager and the request until the answer arrives, so a caller may drop
    // both at once.
    downloadTile(request, geoSource, url,
                 [self = selfPointer(), request, geoSource, url, fileURL, completionQueue, completionHandler](
                     const QByteArray &data, const platform::Error &error, std::uint64_t *resultCode, bool written) {
                     // A failed transfer is passed on as it is: judging its missing data would mark
                     // the tile unavailable for days over a moment without network.
                     if (error || data.isNull() || geoSource->validateResult(request.get(), data)) {
                         // Counted towards the trimmer's total after validation; a rejected tile
                         // is deleted and does not add to it.
                         if (written)
                             self->noteTileWritten(data);
                         deliver(completionQueue, [completionHandler, data, fileURL, error] {
                             completionHandler(data, fileURL, error, TileOriginLoaded);
                         });
                         return;
                     }
                     *resultCode = rewriteStateForRejectedTile(geoSource, data);
                     // The state is set and the file removed before the handler hears of the
                     // rejection, so a handler that asks for the tile again at once does not find
                     // the rejected file.
                     self->removeRejectedTile(request, url);
                     const platform::Error rejected = self->makeErrorForResourceNotAvailableWithURL(url);
                     deliver(completionQueue, [completionHandler, fileURL, rejected] {
                         completionHandler({}, fileURL, rejected, TileOriginLoaded);
                     });
                 });
}

// Gives the tile's bytes when its file can be used as it stands, and a null array in every other
// case, which sends the caller on to the download.
QByteArray GeoSourceManager::freshTileOnDisk(const GeoSourceRequestPtr &request, const AbstractGeoSource *geoSource)
{
    // The download manager would answer a fresh file too, but only after gathering requests for
    // a tenth of a second; a map showing a place again should not wait for tiles it has. Files
    // are renamed into place whole, so one that exists is complete; anything stale, unreadable
    // or rejected goes the download manager's way, which decides about it. A file that is no
    // tile at all (an error page an earlier version kept) is removed first, so that the download
    // manager fetches the tile rather than serve the file again.
    const QString path = request->diskPath();
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 age = file.fileTime(QFileDevice::FileModificationTime).msecsTo(QDateTime::currentDateTimeUtc());
    // The age is in milliseconds and the duration in seconds, hence the factor: a file written 5
    // seconds ago has age 5000, and a duration of 60 would give the limit 60000. A modification
    // time in the future gives a negative age and is treated as stale, or a wrong clock could keep
    // a file fresh for long.
    if (age < 0 || double(age) >= TileCacheDuration * 1000)
        return {};
    const QByteArray data = file.readAll();
    // Closed before the check below may delete the file, since Windows refuses to delete a file
    // that is still open.
    file.close();
    if (!geoSource->hasTileContent(data)) {
        HVDispatchFileManager::fileManagerForPath(path)->removeFileAtPath(path);
        return {};
    }
    // Here the content is a tile but the source refuses it, for instance a placeholder image. The
    // file stays, and the download path decides whether the tile is marked unavailable.
    if (data.isEmpty() || !geoSource->validateResult(request.get(), data))
        return {};
    return data;
}

// The one place where tile downloads are set up, used by both HTTP paths. The block has to write
// its verdict through resultCode before it returns, because the pointer belongs to the download
// manager's callback.
void GeoSourceManager::downloadTile(
    const GeoSourceRequestPtr &request, const AbstractGeoSource *geoSource, const QUrl &url,
    std::function<void(const QByteArray &data, const platform::Error &error, std::uint64_t *resultCode, bool written)>
        block)
{
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    // This is how the prefetcher's very low priority reaches the download manager.
    configuration.setPriority(request->queuePriority());
    configuration.setTimeout(geoSource->requestTimout());
    configuration.setCacheDuration(TileCacheDuration);
    // The source's not-found duration governs tiles the server does not have; a passing server
    // error (time-out, overload) keeps the download manager's short memory, or one bad minute
    // would blank the map for days.
    configuration.setNotAvailableCacheDuration(geoSource->requestNotFoundCacheDuration());
    // The overlay keeps its own memory cache of tiles.
    configuration.setAllowMemoryCaching(false);
    const auto urlRequest = HVURLRequest::requestWithURL(url);
    const QString diskPath = request->diskPath();
    // The download manager stores the answer at this path before the block sees it, so a rejected
    // tile has to be deleted again by removeRejectedTile().
    urlRequest->setDownloadPath(diskPath);
    downloadManager()->downloadURLRequest(
        urlRequest, configuration,
        [block = std::move(block), hasPath = !diskPath.isEmpty()](const QByteArray &data, const platform::Error &error,
                                                                  std::uint64_t *rewriteState, HVDownloadResultStats stats) {
            // True for bytes that came over the network and had a path to go to. An answer from
            // the cache is not counted, or the same file would add to the trimmer's total each
            // time it is served.
            const bool written = hasPath && !error && !data.isNull() && stats.source == HVDownloadResultSourceNetwork;
            block(data, error, rewriteState, written);
        });
}

void GeoSourceManager::removeRejectedTile(const GeoSourceRequestPtr &request, const QUrl &url)
{
    HVTrace(QStringLiteral("rejected %1").arg(GeoServiceSettings::redactedURL(url)));
    // The download manager has already put the answer at the tile's path. Left there, an error
    // page would pass for a cached tile: the prefetcher would skip the tile for good and the
    // disk cache would serve the page again once the unavailable mark expires.
    const QString path = request->diskPath();
    if (!path.isEmpty())
        HVDispatchFileManager::fileManagerForPath(path)->removeFileAtPath(path);
}

void GeoSourceManager::noteTileWritten(const QByteArray &data)
{
    const std::weak_ptr<GeoSourceDiskCacheTrimmer> trimmer = _diskCacheTrimmer;
    // The size alone goes into the block, so the tile's bytes are not held in memory until the low
    // priority queue runs.
    const auto bytes = std::uint64_t(data.size());
    // Counting is cheap, but every 64 MiB it trims, which walks the cache: not on this queue.
    TBDispatchQueue::globalLowPriorityQueue()->asynchronouslyDispatchBlock([trimmer, bytes] {
        if (const auto strongTrimmer = trimmer.lock())
            strongTrimmer->noteBytesWritten(bytes);
    });
}

// ---- Queue road ----

void GeoSourceManager::fetchRequest(const GeoSourceRequestPtr &request)
{
    if (!HVEnsureNotNil(request))
        return;
    if (request->callbackBlock() && !request->callbackQueue())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for request.callbackQueue != nil");
    // A request in the processing state has its download under way and will call back when that
    // ends; starting it again would load the tile twice. A disposed one gets no callback.
    if (request->isDisposed() || request->state() == HVQueueItemStateProcessing)
        return;
    const GeoTreeReference reference = request->reference();
    // A tile completed earlier is answered without a load. The callback is triggered before this
    // method returns, so callers must be ready for a request that is already finished, as the
    // prefetcher is.
    if (const GeoSourceRequestPtr existingRequest = _geoSourceRequestCache->geoSourceRequestForReference(reference)) {
        if (existingRequest->isDisposed())
            hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(existingRequest.isDisposed)");
        // The copy has to bring the end state along with the data, because
        // callbackTargetForGeoSourceRequest() checks that the request is finished, failed or
        // cancelled.
        existingRequest->cloneResultDataInto(request.get());
        callbackTargetForGeoSourceRequest(request);
        return;
    }
    auto *geoSource = dynamic_cast<AbstractGeoSource *>(reference.type_uu);
    if (!HVEnsureNotNil(geoSource)) {
        request->setState(HVQueueItemStateFailed);
        callbackTargetForGeoSourceRequest(request);
        return;
    }
    if (useDiskCache())
        request->setDiskPath(GeoSourceRequestCache::diskCachePathForGeoTreeReference(reference));
    const bool model = dynamic_cast<OSMModelGeoSource *>(geoSource) != nullptr;
    if (model || dynamic_cast<MKGeoSource *>(geoSource)) {
        // The manager is held by the completion handler, which stores the result in the request
        // cache and so needs the manager after this method has returned.
        const auto self = selfPointer();
        TileCompletionHandler finish = [self, request](const QByteArray &data, const QUrl &,
                                                       const platform::Error &error, std::uint64_t) {
            self->p_finishProducedRequest(request, data, error);
        };
        // The serial queue is passed as completion queue, so p_finishProducedRequest() runs there
        // whatever thread the source answers on.
        if (model)
            loadModelTileForRequest(request, _dispatchQueue, std::move(finish));
        else
            loadSnapshotTileForRequest(request, _dispatchQueue, std::move(finish));
        return;
    }
    if (request->signature().isEmpty())
        request->setSignature(GeoTreeReferenceGetDescription(reference));
    hvdebug::compareIntegers(request->state(), HVQueueItemStateInitialized, std::equal_to<long long>(),
                             "request.state", "==", "HVQueueItemStateInitialized", HV_CHECK_SITE(false));
    // appendDownloadRequest() checks for this state, so it must be set before the call.
    request->setState(HVQueueItemStateWaiting);
    appendDownloadRequest(request);
}

void GeoSourceManager::p_finishProducedRequest(const GeoSourceRequestPtr &request, const QByteArray &data,
                                               const platform::Error &error)
{
    // Null data without an error is a failure as well. Data that is empty but not null counts as a
    // result and is stored.
    if (data.isNull() || error) {
        request->setError(error);
        request->setState(HVQueueItemStateFailed);
        _geoSourceRequestCache->removeRequest(request, false);
    } else {
        request->setData(data);
        request->setState(HVQueueItemStateFinished);
        // Stored before the callback, so that code asking for the same tile from within it finds
        // the completed request.
        _geoSourceRequestCache->storeGeoSourceRequest(request);
    }
    callbackTargetForGeoSourceRequest(request);
}

// Takes a waiting request through the processing state to finished, failed or cancelled. Each exit
// sets the state first and then calls back, since the callback step checks the state.
void GeoSourceManager::appendDownloadRequest(const GeoSourceRequestPtr &geoSourceRequest)
{
    if (!HVEnsureNotNil(geoSourceRequest))
        return;
    hvdebug::compareIntegers(geoSourceRequest->state(), HVQueueItemStateWaiting, std::equal_to<long long>(),
                             "geoSourceRequest.state", "==", "HVQueueItemStateWaiting", HV_CHECK_SITE(false));
    if (!geoSourceRequest->callbackTarget())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for geoSourceRequest.callbackTarget != nil");
    const GeoTreeReference reference = geoSourceRequest->reference();
    auto *geoSource = dynamic_cast<AbstractGeoSource *>(reference.type_uu);
    if (!HVEnsureNotNil(geoSource)) {
        geoSourceRequest->setState(HVQueueItemStateFailed);
        callbackTargetForGeoSourceRequest(geoSourceRequest);
        return;
    }
    const CLLocationCoordinate2D point = GeoTreeReferenceGetCenterCoordinate(reference);
    if (!geoSource->updateForLocation(point, reference.indexCoordinate.z, this)) {
        // Cancelled, not failed: the source is still preparing, so this says nothing about the
        // tile and the request may be made again later.
        geoSourceRequest->setState(HVQueueItemStateCanceled);
        callbackTargetForGeoSourceRequest(geoSourceRequest);
        return;
    }
    // fetchRequest() has already answered from the cache if it held this tile, so no entry is
    // expected. A successful download stores this request under the same reference.
    const GeoSourceRequestPtr old = _geoSourceRequestCache->objectForReference(reference);
    HVEnsureNil(old);
    // From here on fetchRequest() ignores the same request object, which prevents a second
    // download while this one runs.
    geoSourceRequest->setState(HVQueueItemStateProcessing);
    const QUrl url = geoSource->httpURLForGeoTreeReference(reference);
    if (url.isEmpty()) {
        geoSourceRequest->setState(HVQueueItemStateFailed);
        callbackTargetForGeoSourceRequest(geoSourceRequest);
        return;
    }
    // This path does not look at the disk itself. A fresh file is answered by the download
    // manager, and the tile is then not counted as newly written.
    downloadTile(geoSourceRequest, geoSource, url,
                 [self = selfPointer(), geoSourceRequest, geoSource, url](
                     const QByteArray &data, const platform::Error &error, std::uint64_t *resultCode, bool written) {
                     // Stricter than the handler path: null data without an error goes to the
                     // failure branch here instead of being passed on.
                     if (!error && !data.isNull() && geoSource->validateResult(geoSourceRequest.get(), data)) {
                         if (written)
                             self->noteTileWritten(data);
                         geoSourceRequest->setData(data);
                         geoSourceRequest->setState(HVQueueItemStateFinished);
                         self->_geoSourceRequestCache->storeGeoSourceRequest(geoSourceRequest);
                         self->callbackTargetForGeoSourceRequest(geoSourceRequest);
                         return;
                     }
                     // For null data without an error this stays an empty error, so the failed
                     // state and not the error tells the receiver that the tile is missing.
                     platform::Error failure = error;
                     // Only an answer that came and was judged wrong is rejected; a failed
                     // transfer keeps the download manager's own error.
                     if (!error && !data.isNull()) {
                         *resultCode = rewriteStateForRejectedTile(geoSource, data);
                         self->removeRejectedTile(geoSourceRequest, url);
                         failure = self->makeErrorForResourceNotAvailableWithURL(url);
                     }
                     geoSourceRequest->setError(failure);
                     geoSourceRequest->setState(HVQueueItemStateFailed);
                     // The failed request must not remain in the cache, where the next request for
                     // the tile would be answered with it instead of trying again.
                     self->_geoSourceRequestCache->removeRequest(geoSourceRequest, false);
                     self->callbackTargetForGeoSourceRequest(geoSourceRequest);
                 });
}

void GeoSourceManager::callbackTargetForGeoSourceRequest(const GeoSourceRequestPtr &geoSourceRequest)
{
    // A request disposed while its download was running ends here in silence. Resetting the
    // prefetch queue relies on this: answers that still arrive have no effect on it.
    if (!geoSourceRequest || geoSourceRequest->isDisposed())
        return;
    const std::uint64_t state = geoSourceRequest->state();
    if (state != HVQueueItemStateFinished && state != HVQueueItemStateFailed && state != HVQueueItemStateCanceled)
        hvdebug::fail(HV_CHECK_SITE(false),
                      "#ensure failed for geoSourceRequest.state == HVQueueItemStateFinished || geoSourceRequest.state "
                      "== HVQueueItemStateFailed || geoSourceRequest.state == HVQueueItemStateCanceled");
    geoSourceRequest->callbackAndCleanup();
}

// ---- Prefetching ----

GeoSourceRequestPtr GeoSourceManager::p_prefetchMapTilesForGeoTreeReference(const GeoTreeReference &reference)
{
    // The callback removes entries from the prefetch queue and the caller adds them; doing both on
    // the serial queue keeps the count and the contents consistent.
    if (!_dispatchQueue->isCurrentDispatchQueue())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.dispatchQueue.isCurrentDispatchQueue");
    const GeoSourceRequestPtr request = GeoSourceRequest::requestWithReference(reference);
    request->setContext(nullptr);
    request->setSignature(GeoTreeReferenceGetDescription(reference));
    request->setQueuePriority(GeoSourceRequest::PriorityVeryLow);
    // appendDownloadRequest() checks that a target is set, so the manager names itself although
    // the block below does the work.
    request->setCallbackTarget(shared_from_this());
    request->setCallbackQueue(_dispatchQueue);
    // The queue holds the request and the request holds its block, so a strong pointer here would
    // keep all three alive.
    const std::weak_ptr<GeoSourceRequestCache> prefetchQueue = _prefetchQueue;
    request->setCallbackBlock([prefetchQueue](const GeoSourceRequestPtr &finished) {
        // Runs for finished, failed and cancelled requests alike. Each one that ends makes room
        // for another tile.
        if (const auto queue = prefetchQueue.lock())
            queue->removeObjectForReference(finished->reference());
    });
    fetchRequest(request);
    return request;
}

void GeoSourceManager::p_prefetchTileAtReference(const GeoTreeReference &reference, PrefetchCounters &counters)
{
    // Neighbouring regions overlap, so the same tile comes up repeatedly in one pass. It is
    // fetched once while its first request is pending.
    if (_prefetchQueue->hasObjectForReference(reference)) {
        ++counters.duplicateCount;
        return;
    }
    if (useDiskCache()) {
        const QString path = GeoSourceRequestCache::diskCachePathForGeoTreeReference(reference);
        // Existence is enough here; the file's age is not looked at. A stale tile therefore counts
        // as cached for prefetching and is renewed when a map asks for it.
        if (!path.isEmpty() && HVDispatchFileManager::fileManagerForPath(path)->fileExistsAtPath(path)) {
            ++counters.cachedCount;
            return;
        }
    }
    const GeoSourceRequestPtr request = p_prefetchMapTilesForGeoTreeReference(reference);
    // A request answered at once (from the request cache, or refused) has already called back
    // and left the queue; storing it now would keep it there for good and wedge the prefetcher.
    if (!request->p_callbackCleanup() && !request->isDisposed())
        _prefetchQueue->setObject(request, reference);
}

// Queues the tiles that cover the region at one zoom level. Returns whether the queue is full,
// which the callers use to end their loops; without a source or projection it returns the value
// unchanged.
bool GeoSourceManager::p_prefetchIndexRegion(AbstractGeoSource *geoSource, const GeoLocationRegion &region,
                                             std::uint64_t zoomLevel, PrefetchCounters &counters)
{
    HVEnsureNotNil(geoSource);
    const GeoLocationPixelProjection *projection = geoSource ? geoSource->projection() : nullptr;
    HVEnsureNotNil(projection);
    if (!geoSource || !projection)
        return counters.full;
    const GeoLocationIndexRegion block = projection->indexRegionForRegion(region, zoomLevel);
    // The roads are null for other maps and when the roads source is not offered, and then one
    // tile per index is queued instead of two.
    AbstractGeoSource *roads = geoSource->isSystemMapType() ? roadsGeoSource() : nullptr;
    GeoLocationIndexCoordinateIterateWithRegion(
        block, [&](GeoLocationIndexCoordinate index, std::uint64_t, bool &stop) {
            p_prefetchTileAtReference(GeoTreeReferenceMake(index, GeoTreeReferenceNoLayer, geoSource), counters);
            // The platform's maps lack the roads that the overlay draws over them.
            if (roads)
                p_prefetchTileAtReference(GeoTreeReferenceMake(index, GeoTreeReferenceNoLayer, roads), counters);
            // Checked after each index, so the limit can be passed slightly. With a limit of 100,
            // a count of 100 still goes on; the next index may add a map tile and a roads tile,
            // and the pass stops at 102.
            counters.full = _prefetchQueue->count() > PrefetchMaximumCount;
            stop = counters.full;
        });
    return counters.full;
}

void GeoSourceManager::prefetchMapTilesForRegion(const GeoLocationRegion &region, NSRange zoomLevelRange)
{
    const auto self = selfPointer();
    _dispatchQueue->asynchronouslyDispatchBlock([self, region, zoomLevelRange] {
        // Earlier passes still fill the queue, so the whole pass is dropped, not postponed. The
        // caller has to ask again if it still wants the tiles.
        if (self->_prefetchQueue->count() > PrefetchMaximumCount)
            return;
        PrefetchCounters counters;
        // The range's end is excluded: location 10 with length 3 covers the zooms 10, 11 and 12.
        // Going upwards fetches the coarse levels, which cover the region with fewer tiles, before
        // the limit is reached.
        for (std::size_t zoomLevel = zoomLevelRange.location;
             zoomLevel < zoomLevelRange.location + zoomLevelRange.length; ++zoomLevel) {
            // Asked anew for each level, because a level outside the default map's range is served
            // by a surrogate source.
            AbstractGeoSource *geoSource = self->mapTileGeoSourceForCoordinate(region.center, zoomLevel);
            if (self->p_prefetchIndexRegion(geoSource, region, zoomLevel, counters))
                break;
        }
        HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("maximumCount")).arg(PrefetchMaximumCount));
        HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("_prefetchQueue.count")).arg(self->_prefetchQueue->count()));
        HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("cachedCount")).arg(counters.cachedCount));
        HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("duplicateCount")).arg(counters.duplicateCount));
        HVTrace(QString());
    });
}

void GeoSourceManager::prefetchMapTilesForLocations(const QList<CLLocation> &locations, NSRange zoomLevelRange,
                                                    double perimeter)
{
    // The block reads the last location, which an empty list does not have.
    if (locations.isEmpty())
        return;
    const auto self = selfPointer();
    _dispatchQueue->asynchronouslyDispatchBlock([self, locations, zoomLevelRange, perimeter] {
        if (self->_prefetchQueue->count() > PrefetchMaximumCount)
            return;
        PrefetchCounters counters;
        // One location decides the source for all of them at each level, so a surrogate that
        // depends on the place is chosen for the end of the list.
        const CLLocationCoordinate2D last = locations.last().coordinate();
        // The full flag belongs in this condition because the break below leaves just the loop
        // over the locations.
        for (std::size_t zoomLevel = zoomLevelRange.location;
             zoomLevel < zoomLevelRange.location + zoomLevelRange.length && !counters.full; ++zoomLevel) {
            AbstractGeoSource *geoSource = self->mapTileGeoSourceForCoordinate(last, zoomLevel);
            // Every location is handled at one zoom level before the next level starts, so a full
            // queue cuts off the finer levels and not the far end of a track.
            for (const CLLocation &location : locations) {
                const GeoLocationRegion region = GeoLocationRegionMakeWithPerimeter(location.coordinate(), perimeter);
                if (self->p_prefetchIndexRegion(geoSource, region, zoomLevel, counters))
                    break;
            }
        }
        HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("maximumCount")).arg(PrefetchMaximumCount));
        HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("_prefetchQueue.count")).arg(self->_prefetchQueue->count()));
        HVTrace(QStringLiteral("%1: %2").arg(QStringLiteral("duplicateCount")).arg(counters.duplicateCount));
        HVTrace(QString());
    });
}

void GeoSourceManager::cancelPrefetchMapTiles()
{
    // Held by the block, so the reset still takes place if the caller lets go of the manager
    // meanwhile.
    const auto self = selfPointer();
    // The queue is serial, so a prefetch pass submitted before this call runs first and its
    // requests are then removed. One submitted afterwards is not affected.
    _dispatchQueue->asynchronouslyDispatchBlock([self] { self->p_resetPrefetchQueue(); });
}

void GeoSourceManager::p_resetPrefetchQueue()
{
    if (!_dispatchQueue->isCurrentDispatchQueue())
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for self.dispatchQueue.isCurrentDispatchQueue");
    // Disposing matters as much as removing: downloads already under way may still answer, and
    // callbackTargetForGeoSourceRequest() drops the answers of disposed requests.
    _prefetchQueue->removeAndDisposeAllRequests();
}

// Empties the memory cache of completed requests; the tile files on disk stay and can answer later
// loads.
void GeoSourceManager::purgeCache()
{
    _geoSourceRequestCache->removeAndDisposeAllRequests();
}

void GeoSourceManager::cancelLoading()
{
    // The prefetch queue is emptied later on the serial queue, while the downloads are told to
    // cancel from the calling thread. Completed requests stay cached.
    cancelPrefetchMapTiles();
    downloadManager()->cancel();
}
