#include "MKGeoSource.h"

#include "GeoLocationPixelProjection.h"
#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVFileManager.h"
#include "HVMemoryWarningObserver.h"
#include "MVMapSnapshotter.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/FileData.h"
#include "Platform/MapKit/MapSnapshotter.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace MKGeoSourceSupport {

const auto registration = platform::ClassRegistration<MKGeoSource, AbstractGeoSource>(QStringLiteral("MKGeoSource"));

// ⌊value / step⌋ · step, also for values below 0.
std::int64_t blockStart(std::int64_t value, std::int64_t step)
{
    std::int64_t quotient = value / step;
    if (value % step != 0 && value < 0)
        --quotient;
    return quotient * step;
}

// Writes the tile beside its place and renames it there, through the file manager of its folder
// so that it never overlaps the trimming of the disk cache: a reader sees the whole tile or none.
// Failures are ignored; the request is answered all the same.
void writeTileFile(const QString &path, const QByteArray &data)
{
    if (!HVFileManager::sharedInstance().ensureParentDirectoryForFileAtPath(path))
        return;
    const HVDispatchFileManagerPtr fileManager = HVDispatchFileManager::fileManagerForPath(path);
    if (!fileManager)
        return;
    fileManager->synchronouslyAccessPath(path, [&] {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size())
            file.commit();
    });
}

void answer(const TBDispatchQueuePtr &queue, const MKGeoSource::LoadCompletionHandler &handler, const QByteArray &data,
            const platform::Error &error, std::uint64_t origin)
{
    if (!handler)
        return;
    const TBDispatchQueuePtr target = queue ? queue : TBDispatchQueuePtr(TBDispatchQueue::mainQueue());
    target->performDispatchBlock([handler, data, error, origin] { handler(data, error, origin); });
}

// Answers the snapshot request once, on its callback queue: the handler is taken and the
// request disposed there, so that nothing answers it a second time.
void answerRequest(const MKGeoSourceRequestPtr &request, const QByteArray &data, const platform::Error &error,
                   std::uint64_t origin)
{
    const TBDispatchQueuePtr queue
        = request->callbackQueue() ? request->callbackQueue() : TBDispatchQueuePtr(TBDispatchQueue::mainQueue());
    queue->performDispatchBlock([request, data, error, origin] {
        const MKGeoSource::LoadCompletionHandler handler = request->takeCallbackHandler();
        request->dispose();
        if (handler)
            handler(data, error, origin);
    });
}

} // namespace MKGeoSourceSupport

MKGeoSource::MKGeoSource()
    : p_projection(&GeoLocationPixelProjection::sharedInstance())
    , p_cache(std::make_shared<GeoTreeCache<QByteArray>>())
{
    privateQueue();
}

MKGeoSource::~MKGeoSource()
{
    unobserveMemoryWarningNotification();
}

bool MKGeoSource::hasTileAddress() const
{
    return true;
}

std::uint64_t MKGeoSource::mapType() const
{
    return 0;
}

bool MKGeoSource::isSystemMapType() const
{
    return true;
}

const std::shared_ptr<TBSerialDispatchQueue> &MKGeoSource::privateQueue()
{
    static const std::shared_ptr<TBSerialDispatchQueue> queue
        = TBDispatchQueue::queueWithLabel(QStringLiteral("MKGeoSource.private"));
    return queue;
}

std::shared_ptr<MKGeoSource> MKGeoSource::selfPointer()
{
    return std::static_pointer_cast<MKGeoSource>(weak_from_this().lock());
}

bool MKGeoSource::onPrivateQueue(const char *check) const
{
    if (privateQueue()->isCurrentDispatchQueue())
        return true;
    hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("#ensure failed for %1").arg(QString::fromUtf8(check)));
    return false;
}

GeoTreeReference MKGeoSource::cacheReference(GeoLocationIndexCoordinate coordinate) const
{
    return GeoTreeReferenceMake(coordinate, 0, const_cast<MKGeoSource *>(this));
}

MKGeoSourceRegion MKGeoSource::regionForTileCoordinate(GeoLocationIndexCoordinate coordinate, unsigned dimension) const
{
    const std::int64_t extent = std::int64_t{1} << std::min(dimension, 30u);
    const std::int64_t x0 = MKGeoSourceSupport::blockStart(coordinate.x, extent);
    const std::int64_t y0 = MKGeoSourceSupport::blockStart(coordinate.y, extent);
    const CGSize tileSize{256, 256};
    // The conversion reads rows as counted from the south: both latitudes come out mirrored at
    // the equator, which the centre below undoes.
    const CLLocationCoordinate2D c1 = p_projection->coordinateForTileIndexCoordinate({x0, y0, coordinate.z}, tileSize);
    const CLLocationCoordinate2D c2
        = p_projection->coordinateForTileIndexCoordinate({x0 + extent, y0 + extent, coordinate.z}, tileSize);

    MKGeoSourceRegion region;
    region.geoRegion.span.latitudeDelta = std::abs(c2.latitude - c1.latitude);
    region.geoRegion.span.longitudeDelta = std::abs(c1.longitude - c2.longitude);
    region.geoRegion.center.latitude = region.geoRegion.span.latitudeDelta / 2 - std::max(c1.latitude, c2.latitude);
    region.geoRegion.center.longitude = std::min(c1.longitude, c2.longitude) + region.geoRegion.span.longitudeDelta / 2;
    region.indexRegion = {coordinate, std::uint64_t(extent), std::uint64_t(extent)};
    region.pointSize = {256.0 * double(extent), 256.0 * double(extent)};
    return region;
}

void MKGeoSource::loadRequest(const GeoSourceRequestPtr &request, const TBDispatchQueuePtr &completionQueue,
                              LoadCompletionHandler completionHandler)
{
    if (!HVEnsureNotNil(request))
        return;
    const std::shared_ptr<MKGeoSource> self = selfPointer();
    // The work outlives the call: only a source held by a shared pointer can take it.
    if (!HVEnsureNotNil(self))
        return;
    const GeoLocationIndexCoordinate index = request->reference().indexCoordinate;
    const QString diskPath = request->diskPath();
    privateQueue()->performDispatchBlock([self, index, diskPath, completionQueue,
                                          completionHandler = std::move(completionHandler)] {
        const QByteArray cached = self->p_cache->objectForReference(self->cacheReference(index));
        if (!cached.isNull()) {
            MKGeoSourceSupport::answer(completionQueue, completionHandler, cached, platform::Error(), OriginCache);
            return;
        }
        if (!diskPath.isEmpty()) {
            // An unreadable file is not reported: the tile is rendered instead.
            platform::Error readError;
            const QByteArray data = platform::FileData::read(diskPath, &readError);
            if (!data.isEmpty()) {
                MKGeoSourceSupport::answer(completionQueue, completionHandler, data, readError, OriginDisk);
                return;
            }
        }
        const MKGeoSourceRegion extended = self->regionForTileCoordinate(index, 2);
        const MKGeoSourceRegion requested = self->regionForTileCoordinate(index, 0);
        platform::MapSnapshotOptions options;
        options.setRegion({extended.geoRegion.center,
                           {extended.geoRegion.span.latitudeDelta, extended.geoRegion.span.longitudeDelta}});
        options.setMapType(static_cast<platform::MapType>(self->mapType()));
        options.setSize(extended.pointSize.toQSizeF());
        options.setShowsPointsOfInterest(false);
        options.setShowsBuildings(false);
        self->p_queue.push_back(std::make_shared<MKGeoSourceRequest>(
            options, requested, extended, diskPath,
            completionQueue ? completionQueue : TBDispatchQueuePtr(TBDispatchQueue::mainQueue()), completionHandler));
        self->p_loadNext();
    });
}

void MKGeoSource::p_loadNext()
{
    onPrivateQueue("self.privateQueue.isCurrentQueue");
    // Requests answered from the cache start the next one at once; a loop rather than a
    // recursion through p_loadSnapshotRequest, so that a long burst cannot exhaust the stack.
    while (p_loadStack == 0 && !p_queue.empty()) {
        const MKGeoSourceRequestPtr next = p_queue.front();
        p_queue.pop_front();
        p_loadSnapshotRequest(next);
    }
}

void MKGeoSource::p_loadSnapshotRequest(const MKGeoSourceRequestPtr &snapshotRequest)
{
    onPrivateQueue("self.privateQueue.isCurrentQueue");
    if (!HVEnsureNotNil(snapshotRequest))
        return;
    // An earlier snapshot of the block has cut this tile already (p_loadNext goes on).
    if (callbackIfCachedForRequest(snapshotRequest, OriginCache, platform::Error()))
        return;
    const std::shared_ptr<MKGeoSource> self = selfPointer();
    if (!HVEnsureNotNil(self))
        return;
    ++p_loadStack;
    MVMapSnapshotter::create(snapshotRequest->options())
        ->startWithDispatchQueue(privateQueue(), [self, snapshotRequest](const QImage &image, const platform::Error &error) {
            self->p_completeSnapshotRequest(snapshotRequest, image, error);
        });
}

void MKGeoSource::p_completeSnapshotRequest(const MKGeoSourceRequestPtr &snapshotRequest, const QImage &image,
                                            const platform::Error &error)
{
    onPrivateQueue("self.privateQueue.isCurrentQueue");
    // A snapshot without image stores nothing: empty tiles would stay in the cache and on disk
    // long after the failure.
    if (!image.isNull()) {
        const GeoLocationIndexRegion &block = snapshotRequest->extendedGeoSourceRegion().indexRegion;
        const auto w = std::int64_t(block.horizontalWidth);
        const auto h = std::int64_t(block.verticalWidth);
        const std::int64_t x0 = MKGeoSourceSupport::blockStart(block.center.x, std::max<std::int64_t>(w, 1));
        const std::int64_t y0 = MKGeoSourceSupport::blockStart(block.center.y, std::max<std::int64_t>(h, 1));
        const double scale = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
        const int side = int(std::lround(256 * scale));
        for (std::int64_t i = 0; i < w; ++i) {
            for (std::int64_t j = 0; j < h; ++j) {
                // Row j counts from the top of the snapshot, like the tile rows; parts beyond the
                // image come out transparent.
                const QImage tile
                    = image.copy(int(std::lround(256 * scale * double(i))), int(std::lround(256 * scale * double(j))),
                                 side, side);
                p_cache->setObject(dataForImage(tile), cacheReference({x0 + i, y0 + j, block.center.z}));
            }
        }
    }
    if (!callbackIfCachedForRequest(snapshotRequest, OriginSnapshot, error)) {
        // No tile came of it (no image, or no encoding for the source's extension): answer the
        // failure rather than leave the request waiting for ever.
        platform::Error failure = error;
        if (!failure)
            failure = platform::Error::withDescription(platform::MapSnapshotter::ErrorDomain,
                                                       platform::MapSnapshotter::ErrorUnknown,
                                                       QStringLiteral("The map snapshot gave no tile."));
        MKGeoSourceSupport::answerRequest(snapshotRequest, QByteArray(), failure, OriginSnapshot);
    }
    if (p_loadStack > 0)
        --p_loadStack;
    p_loadNext();
}

bool MKGeoSource::callbackIfCachedForRequest(const MKGeoSourceRequestPtr &snapshotRequest, std::uint64_t origin,
                                             const platform::Error &error)
{
    if (!HVEnsureNotNil(snapshotRequest))
        return false;
    const QByteArray data
        = p_cache->objectForReference(cacheReference(snapshotRequest->requestGeoSourceRegion().indexRegion.center));
    const bool found = !data.isNull();
    if (found) {
        const QString &diskPath = snapshotRequest->diskPath();
        if (!diskPath.isEmpty() && !HVFileManager::sharedInstance().fileExistsAtPath(diskPath))
            MKGeoSourceSupport::writeTileFile(diskPath, data);
        MKGeoSourceSupport::answerRequest(snapshotRequest, data, error, origin);
    }
    // Bounded by emptying it whole rather than evicting tile by tile.
    if (p_cache->count() > CacheLimit)
        p_cache->removeAllObjects();
    return found;
}

QByteArray MKGeoSource::dataForImage(const QImage &image) const
{
    // The snapshotter's encodings: PNG for the standard map, JPEG of quality 0.8 over white for
    // satellite imagery.
    const QString extension = contentFileExtension();
    if (extension == QLatin1String("png"))
        return MVMapSnapshotter::dataForImage(image, platform::MapType::Standard);
    if (extension == QLatin1String("jpeg"))
        return MVMapSnapshotter::dataForImage(image, platform::MapType::Satellite);
    return {};
}

void MKGeoSource::purge()
{
    privateQueue()->synchronouslyDispatchBlock([this] { p_purge(); });
}

void MKGeoSource::p_purge()
{
    onPrivateQueue("self.privateQueue.isCurrentDispatchQueue");
    p_cache->removeAllObjects();
    std::deque<MKGeoSourceRequestPtr> dropped;
    dropped.swap(p_queue);
    for (const MKGeoSourceRequestPtr &request : dropped)
        request->dispose();
}

std::uint64_t MKGeoSource::renderCount()
{
    return privateQueue()->synchronouslyRead([this] { return std::uint64_t(p_queue.size()); });
}

void MKGeoSource::observeMemoryWarningNotification()
{
    unobserveMemoryWarningNotification();
    const std::weak_ptr<MKGeoSource> weakSelf = selfPointer();
    _memoryWarningObserver = HVMemoryWarningObserver::observerWithDistatchQueue(privateQueue(), [weakSelf] {
        if (const auto self = weakSelf.lock())
            self->purge();
    });
}

void MKGeoSource::unobserveMemoryWarningNotification()
{
    if (_memoryWarningObserver)
        _memoryWarningObserver->dispose();
    _memoryWarningObserver.reset();
}

void MKGeoSource::dispose()
{
    unobserveMemoryWarningNotification();
}
