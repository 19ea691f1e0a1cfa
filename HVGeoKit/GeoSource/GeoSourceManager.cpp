/*
 * Sets up the process-wide source manager around one serial queue, with two request caches and a
 * download manager that is created on first demand. The download manager receives the same queue,
 * so the queue has to exist before downloadManager() is called.
 */
#include "GeoSourceManager.h"

#include "AbstractGeoSource.h"
#include "GeoSourceDiskCacheTrimmer.h"
#include "GeoSourceRequestCache.h"

#include "HVDebug.h"
#include "HVDownloadManager3.h"
#include "HVMemoryWarningObserver.h"

#include "Platform/Net/URLError.h"

GeoSourceManager *GeoSourceManager::sharedInstance()
{
    // The pointer is borrowed: the static shared pointer in sharedManager() keeps the object
    // alive, so callers must not delete it.
    return sharedManager().get();
}

const std::shared_ptr<GeoSourceManager> &GeoSourceManager::sharedManager()
{
    static const std::shared_ptr<GeoSourceManager> manager = std::make_shared<GeoSourceManager>();
    return manager;
}

GeoSourceManager::GeoSourceManager()
    : _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("GeoSourceManager.privateQueue")))
    , _geoSourceRequestCache(std::make_shared<GeoSourceRequestCache>())
    , _prefetchQueue(std::make_shared<GeoSourceRequestCache>())
{
    HVEnsureNotNil(_dispatchQueue);
    _geoSourceRequestCache->setCapacity(RequestCacheCapacity);
    // Zero turns eviction off, so prefetch requests stay until they are removed explicitly.
    _prefetchQueue->setCapacity(0);
}

GeoSourceManager::~GeoSourceManager() = default;

const TBDispatchQueuePtr &GeoSourceManager::dispatchQueue() const
{
    return _dispatchQueue;
}

const std::shared_ptr<HVDownloadManager3> &GeoSourceManager::downloadManager()
{
    // Threads that ask at the same time wait here for one creation and then all get the same
    // object.
    std::call_once(_downloadManagerOnce, [this] { _downloadManager = HVDownloadManager3::create(_dispatchQueue); });
    return _downloadManager;
}

void GeoSourceManager::geoSource(AbstractGeoSource *, std::uint64_t)
{
}

void GeoSourceManager::loadTileForReference(const GeoTreeReference &, const TBDispatchQueuePtr &completionQueue,
                                            TileCompletionHandler completionHandler)
{
    if (completionQueue && completionHandler)
        completionQueue->dynamicallyDispatchBlock(
            [completionHandler] { completionHandler({}, {}, {}, TileOriginNone); });
}

void GeoSourceManager::dispose()
{
    HVObject::dispose();
}
