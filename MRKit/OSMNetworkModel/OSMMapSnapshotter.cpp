/*
 * Turns a region into a road image in a chain of asynchronous steps. The start hops to the model's
 * queue, where processWithOptions chooses between a cache lookup and rendering; a lookup that
 * finds no usable image falls back to rendering. Both ways end in completeWithImage, which gives
 * up the handler and posts it to the caller's queue. Each pending block holds a shared reference,
 * so the caller may drop its own pointer after the start. The handler and its queue are plain
 * members that rely on the model's serial queue for protection, while the two flags are atomic
 * because their getters may be called from elsewhere.
 */
#include "OSMMapSnapshotter.h"

#include "OSMMapRenderer.h"
#include "OSMRoutingModel.h"

#include "Bundle+HVKitAdditions.h"
#include "FileManager+TBExtensions.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "String+Crypto.h"

#include "Platform/Foundation/FileData.h"

#include <QDir>

#include <algorithm>
#include <cmath>

// Shared ownership is required, not a convenience: start and dispose call shared_from_this, which
// throws std::bad_weak_ptr for an object that no shared_ptr owns.
std::shared_ptr<OSMMapSnapshotter> OSMMapSnapshotter::initWithModel(const std::shared_ptr<OSMRoutingModel> &model,
                                                                    OSMRoutingImportOptions importOptions,
                                                                    const OSMMapSnapshotOptions &snapshotOptions)
{
    return std::make_shared<OSMMapSnapshotter>(model, importOptions, snapshotOptions);
}

OSMMapSnapshotter::OSMMapSnapshotter(const std::shared_ptr<OSMRoutingModel> &model,
                                     OSMRoutingImportOptions importOptions, const OSMMapSnapshotOptions &snapshotOptions)
    : _importOptions(importOptions)
    , _snapshotOptions(snapshotOptions)
    , _model(model)
{
    // A null model is reported here, but construction still finishes; startWithDispatchQueue
    // checks again and refuses to run without one.
    HVEnsure(model);
}

void OSMMapSnapshotter::startWithDispatchQueue(const TBDispatchQueuePtr &dispatchQueue, std::uint64_t cacheOptions,
                                               CompletionHandler completionHandler)
{
    // A failed check returns without calling the completion, so these three are preconditions and
    // not errors the caller is told about.
    if (!HVEnsure(_model) || !HVEnsure(dispatchQueue) || !HVEnsure(completionHandler))
        return;
    const auto self = shared_from_this();
    _model->dispatchQueue()->asynchronouslyDispatchBlock(
        [self, dispatchQueue, cacheOptions, completionHandler = std::move(completionHandler)]() mutable {
            // Started once: a second start would answer two callers from one run.
            if (!HVEnsureNil(self->_completionHandler) || !HVEnsure(!self->_completed) || self->_disposed)
                return;
            // Both members must be set before processing begins, because completeWithImage refuses
            // to answer without them.
            self->_completionQueue = dispatchQueue;
            self->_completionHandler = std::move(completionHandler);
            self->processWithOptions(cacheOptions);
        });
}

// Off the model's queue the release is only queued, so a completion already posted to the caller's
// queue can still arrive after this returns. It needs shared_from_this and therefore cannot be
// called from a destructor.
void OSMMapSnapshotter::dispose()
{
    const auto self = shared_from_this();
    const auto release = [self] {
        self->_disposed = true;
        self->_completionHandler = nullptr;
    };
    // The handler is only touched on the model's queue.
    if (!_model || _model->dispatchQueue()->isCurrentDispatchQueue())
        release();
    else
        _model->dispatchQueue()->asynchronouslyDispatchBlock(release);
}

// The steps call this for its report alone and do not branch on the result.
bool OSMMapSnapshotter::checkQueue() const
{
    if (_model && _model->dispatchQueue()->isCurrentDispatchQueue())
        return true;
    hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _model.dispatchQueue.isCurrentDispatchQueue");
    return false;
}

// Takes one option off at a time. With 6 (read and write) the lookup runs first and receives 4; on
// a miss it comes back here with 4, which no longer has the read bit, so rendering follows and the
// lookup cannot loop.
void OSMMapSnapshotter::processWithOptions(std::uint64_t cacheOptions)
{
    checkQueue();
    if (cacheOptions & OSMMapSnapshotterCacheOptionRead)
        readCacheWithCacheOptions(cacheOptions & ~OSMMapSnapshotterCacheOptionRead);
    else
        renderImageWithOptions(cacheOptions);
}

void OSMMapSnapshotter::readCacheWithCacheOptions(std::uint64_t cacheOptions)
{
    checkQueue();
    const HVDispatchFileManagerPtr manager = fileManager();
    const QString path = cacheURL();
    // Having no file manager counts as a cache miss.
    if (!manager) {
        processWithOptions(cacheOptions);
        return;
    }
    const auto self = shared_from_this();
    const TBDispatchQueuePtr modelQueue = _model->dispatchQueue();
    // The model's queue is passed for the answer because the block may go on to
    // processWithOptions, which expects to run there.
    manager->statFileAtPath(path, modelQueue, [self, manager, path, modelQueue, cacheOptions](bool exists,
                                                                                          const platform::Error &,
                                                                                          double) {
        if (!exists) {
            self->processWithOptions(cacheOptions);
            return;
        }
        manager->asynchronouslyAccessPath(path, [self, path, modelQueue, cacheOptions] {
            platform::Error readError;
            const QByteArray data = platform::FileData::read(path, &readError);
            // Empty data and data that Qt cannot decode both give a null image; readError is what
            // tells a failed read from a stray file.
            const QImage image = data.isEmpty() ? QImage() : QImage::fromData(data);
            // Reading and decoding stay off the model's queue, but the result has to return to it,
            // since completing or rendering touches the handler and the model. A read error ends
            // the snapshot with that error and does not lead to rendering.
            modelQueue->asynchronouslyDispatchBlock([self, image, readError, cacheOptions] {
                // A stray file that is no image is rendered over rather than answered as an
                // empty success.
                if (image.isNull() && !readError)
                    self->renderImageWithOptions(cacheOptions);
                else
                    self->completeWithImage(image, readError);
            });
        });
    });
}

// Projects the two corners instead of scaling the span, because the map projection stretches
// latitude unevenly. A centre of 50, 10 with spans 2 and 4 gives the corners 51, 8 and 49, 12.
// Taking the minimum and the absolute difference keeps the origin at the smaller coordinates and
// the size non-negative.
MKMapRect OSMMapSnapshotter::mapRectForCoordinateRegion(const platform::CoordinateRegion &region)
{
    const double halfLatitude = region.span.latitudeDelta / 2;
    const double halfLongitude = region.span.longitudeDelta / 2;
    const MKMapPoint northWest
        = MKMapPointForCoordinate({region.center.latitude + halfLatitude, region.center.longitude - halfLongitude});
    const MKMapPoint southEast
        = MKMapPointForCoordinate({region.center.latitude - halfLatitude, region.center.longitude + halfLongitude});
    return MKMapRectMake(std::min(northWest.x, southEast.x), std::min(northWest.y, southEast.y),
                         std::fabs(northWest.x - southEast.x), std::fabs(northWest.y - southEast.y));
}

void OSMMapSnapshotter::renderImageWithOptions(std::uint64_t cacheOptions)
{
    checkQueue();
    const platform::CoordinateRegion &optionsRegion = _snapshotOptions.region();
    const GeoLocationRegion region{optionsRegion.center,
                                   {optionsRegion.span.latitudeDelta, optionsRegion.span.longitudeDelta}};
    const auto self = shared_from_this();
    _model->waysInCoordinateRegion(
        region, OSMWayTypeTravel, _importOptions, _modelAccessPriority,
        [self, cacheOptions](const std::vector<OSMWayPtr> &ways, const platform::Error &error) {
            // A failed load ends the snapshot with the error; no partial picture is drawn.
            if (error) {
                self->failWithError(error);
                return;
            }
            const MKMapRect mapRect = mapRectForCoordinateRegion(self->_snapshotOptions.region());
            const auto renderer = OSMMapRenderer::initWithModel(self->_model);
            renderer->setWays(ways);
            const QImage image = renderer->imageWithSize(self->_snapshotOptions.size(), mapRect);
            renderer->dispose();
            // The caller is answered before the write option is looked at, so storing could never
            // delay the image. An image that came from the cache does not pass here and is not
            // written back.
            self->completeWithImage(image, {});
            if (cacheOptions & OSMMapSnapshotterCacheOptionWrite)
                self->writeImage(image, cacheOptions & ~OSMMapSnapshotterCacheOptionWrite);
        });
}

void OSMMapSnapshotter::writeImage(const QImage &, std::uint64_t)
{
    // Snapshots are not kept: the overlay's tiles are cached by the tile cache of the map.
}

// The common end of success and failure. The checks enforce one answer per snapshotter; after a
// dispose they fail and the image is dropped.
void OSMMapSnapshotter::completeWithImage(const QImage &image, const platform::Error &error)
{
    if (!HVEnsure(!(_completed)) || !HVEnsure(!(_disposed)) || !HVEnsure(_completionQueue)
        || !HVEnsure(_completionHandler))
        return;
    // Set before the handler is posted, so isCompleted is already true when the handler runs.
    _completed = true;
    CompletionHandler handler = std::move(_completionHandler);
    // A moved-from std::function has an unspecified value, so it is cleared explicitly. Letting go
    // of it here also breaks the cycle that arises when the handler itself holds the snapshotter.
    _completionHandler = nullptr;
    _completionQueue->asynchronouslyDispatchBlock([handler = std::move(handler), image, error] { handler(image, error); });
}

void OSMMapSnapshotter::failWithError(const platform::Error &error)
{
    completeWithImage(QImage(), error);
}

QString OSMMapSnapshotter::cacheDirectoryURL()
{
    static const QString folder = [] {
        const QString path = QDir(HVKitAdditions::applicationCacheFolder()).filePath(QStringLiteral("OSMMapSnapshotter"));
        // A failure is traced but the path is still returned, and as the value is static the
        // preparation is not tried again in this process.
        if (!TBExtensions::preparePrivateFolder(path))
            HVTrace(QStringLiteral("cannot prepare the snapshot cache %1").arg(path));
        return path;
    }();
    return folder;
}

QString OSMMapSnapshotter::cacheURL() const
{
    const QString digest = _snapshotOptions.cacheDigest();
    // The hash spreads the files over numbered subfolders. The number is not padded: a hash of
    // 1207 gives the folder 7, not 07.
    return QStringLiteral("%1/%2/%3.data").arg(cacheDirectoryURL()).arg(Crypto::djb2Hash(digest) % 100).arg(digest);
}

HVDispatchFileManagerPtr OSMMapSnapshotter::fileManager()
{
    // One manager serves all snapshotters, and initialising a local static is thread-safe in C++,
    // so simultaneous first calls get the same one.
    static const HVDispatchFileManagerPtr manager = HVDispatchFileManager::fileManagerForDirectory(cacheDirectoryURL());
    return manager;
}
