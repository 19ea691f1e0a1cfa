/*
 * Answers tile requests with PNG data drawn from the routing model. loadRequest works out the
 * tile's region, answers low zooms directly and otherwise moves to the private queue, where a
 * table keyed by request signature decides whether to start a snapshot or join one. The finished
 * snapshot is encoded and written on the model's queue, then control returns to the private queue
 * to answer the waiting handlers. The table, the queue and the enabled flag belong to the process,
 * so separate instances share snapshots too; the model is kept per instance under a mutex.
 */
#include "OSMModelRoadsGeoSource.h"

#include "OSMMapSnapshotter.h"
#include "OSMRoutingModel.h"

#include "HVDebug.h"
#include "HVFileManager.h"
#include "HVTraceLog.h"
#include "MVProjection.h"

#include "Platform/Foundation/ClassInfo.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/ClassRegistry.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QSaveFile>

#include <atomic>
#include <vector>

namespace OSMModelRoadsGeoSourceShared {

// Registers the class under its name during static initialisation.
// setOSMModelRoadsGeoSourceEnabled looks it up by the same string, so the two must stay equal.
const auto registration = platform::ClassRegistration<OSMModelRoadsGeoSource, OSMModelGeoSource>(
    QStringLiteral("OSMModelRoadsGeoSource"));

// What all instances share; made on first need and never destroyed (snapshots may answer while
// the process exits).
struct State
{
    std::atomic<bool> enabled{false};
    std::shared_ptr<TBSerialDispatchQueue> privateQueue
        = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMModelRoadsGeoSource.private"));
    // Request signature → the completions waiting for that tile; private queue only.
    QHash<QString, std::vector<OSMModelGeoSource::LoadCompletionHandler>> waiting;
};

State &state()
{
    static State *const shared = new State;
    return *shared;
}

// Empty data stands for both a null image and a failed encoding; loadRequest relies on that to
// skip the disk write.
QByteArray pngData(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "PNG") ? data : QByteArray();
}

} // namespace OSMModelRoadsGeoSourceShared

OSMModelRoadsGeoSource::OSMModelRoadsGeoSource() = default;

void OSMModelRoadsGeoSource::setOSMModelRoadsGeoSourceEnabled(bool enabled)
{
    auto &shared = OSMModelRoadsGeoSourceShared::state();
    // The order matters: a false argument returns before the exchange and leaves the flag alone.
    // The exchange yields the previous value, so of several enabling calls only the first goes on
    // to install the class.
    if (!enabled || shared.enabled.exchange(true))
        return;
    OSMModelGeoSource::setInstanceClass(platform::ClassRegistry::classNamed(QStringLiteral("OSMModelRoadsGeoSource")));
}

bool OSMModelRoadsGeoSource::isOSMModelRoadsGeoSourceEnabled()
{
    return OSMModelRoadsGeoSourceShared::state().enabled.load();
}

std::shared_ptr<TBSerialDispatchQueue> OSMModelRoadsGeoSource::privateDispatchQueue()
{
    return OSMModelRoadsGeoSourceShared::state().privateQueue;
}

// Encoded on the first call and shared afterwards, so a later change of OSMRoutingModelGridSize
// does not alter its size.
QByteArray OSMModelRoadsGeoSource::emptyTileData()
{
    static const QByteArray data = [] {
        const int side = int(OSMRoutingModelGridSize.load());
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels; the fill is what makes the tile transparent.
        image.fill(Qt::transparent);
        return OSMModelRoadsGeoSourceShared::pngData(image);
    }();
    return data;
}

// The shared model is fetched lazily under the lock. Setting a null model makes the next read
// fetch the shared one again.
std::shared_ptr<OSMRoutingModel> OSMModelRoadsGeoSource::model()
{
    std::lock_guard lock(_modelMutex);
    if (!_model)
        _model = OSMRoutingModel::sharedModel();
    return _model;
}

void OSMModelRoadsGeoSource::setModel(const std::shared_ptr<OSMRoutingModel> &model)
{
    std::lock_guard lock(_modelMutex);
    _model = model;
}

void OSMModelRoadsGeoSource::loadRequest(const GeoSourceRequestPtr &request, LoadCompletionHandler completionHandler)
{
    if (!HVEnsureNotNil(request) || !completionHandler)
        return;
    const QString signature = request->signature();
    // The signature is the key of the waiting table; an empty one would make unrelated tiles share
    // an answer.
    if (!HVEnsure(!signature.isEmpty()))
        return;
    const GeoLocationIndexCoordinate tile = request->reference().indexCoordinate;
    const GeoLocationRegion region
        = MVProjection(tile.z, OSMRoutingModelGridSize.load()).tileCoordinateRegionForTileIndex(tile);

    // The installed source decides the minimum zoom, and this object's own value serves when there
    // is none. With a minimum of 14, a tile at zoom 13 is answered on the calling thread before
    // loadRequest returns, while one at 14 is rendered.
    const OSMModelGeoSource *shared = OSMModelGeoSource::sharedGeoSource();
    const std::uint64_t minimumZoom = shared ? shared->minZoomLevel() : minZoomLevel();
    if (tile.z < minimumZoom) {
        completionHandler(emptyTileData(), {}, ResultKind);
        return;
    }

    auto &sharedState = OSMModelRoadsGeoSourceShared::state();
    const std::shared_ptr<TBSerialDispatchQueue> privateQueue = sharedState.privateQueue;
    const std::shared_ptr<OSMRoutingModel> model = this->model();
    const QString diskPath = request->diskPathURL().isEmpty() ? QString() : request->diskPathURL().toLocalFile();
    // Captures values and not this, so the source may go away while a tile is being made, and a
    // later setModel does not affect a request already queued.
    auto enqueue = [privateQueue, model, region, signature, diskPath,
                    completionHandler = std::move(completionHandler)]() mutable {
        auto &waiting = OSMModelRoadsGeoSourceShared::state().waiting;
        if (!waiting.contains(signature)) {
            // The entry is made before its first handler is added. The answer cannot overtake that
            // handler, because it is delivered by another block on this serial queue, which waits
            // until the current one ends.
            waiting.insert(signature, {});
            OSMMapSnapshotOptions options;
            options.setRegion({region.center, {region.span.latitudeDelta, region.span.longitudeDelta}});
            const double side = double(OSMRoutingModelGridSize.load());
            // The same grid size shaped the region above, so one tile fills the image exactly.
            options.setSize(QSizeF(side, side));
            const auto snapshotter = OSMMapSnapshotter::initWithModel(model, ImportOptions, options);
            // Options 0 leave the snapshotter's own cache out; the finished PNG is stored at the
            // request's disk path instead. Passing the model's queue makes the encoding and
            // writing below run there.
            snapshotter->startWithDispatchQueue(
                model->dispatchQueue(), 0,
                [privateQueue, signature, diskPath](const QImage &image, const platform::Error &error) {
                    const QByteArray data = OSMModelRoadsGeoSourceShared::pngData(image);
                    // A failed snapshot has empty data and leaves the disk untouched, but its
                    // waiting handlers are still answered with the error.
                    if (!data.isEmpty() && !diskPath.isEmpty())
                        writeTileData(data, diskPath);
                    privateQueue->asynchronouslyDispatchBlock([signature, data, error] {
                        // Taking the list out before calling anyone lets a handler request the
                        // same tile again: that request finds no entry and starts a new snapshot
                        // instead of changing the list being walked.
                        const auto handlers = OSMModelRoadsGeoSourceShared::state().waiting.take(signature);
                        for (const LoadCompletionHandler &handler : handlers)
                            handler(data, error, ResultKind);
                    });
                });
        }
        waiting[signature].push_back(std::move(completionHandler));
    };
    // Running directly when already on the private queue covers handlers that load another tile
    // from within their answer.
    if (privateQueue->isCurrentDispatchQueue())
        enqueue();
    else
        privateQueue->asynchronouslyDispatchBlock(std::move(enqueue));
}

void OSMModelRoadsGeoSource::writeTileData(const QByteArray &data, const QString &path)
{
    platform::Error error;
    if (!HVFileManager::sharedInstance().ensureParentDirectoryForFileAtPath(path, &error)) {
        HVTrace(QStringLiteral("cannot prepare the folder of %1").arg(path));
        return;
    }
    QSaveFile file(path);
    // A short write counts as a failure. The conditions stop at the first failure, so commit is
    // not reached and QSaveFile leaves any earlier file at the path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        HVTrace(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

QString OSMModelRoadsGeoSource::identifier() const
{
    return QStringLiteral("geosource.osmmodel.roads");
}

QString OSMModelRoadsGeoSource::title() const
{
    return QStringLiteral("OSM Roads");
}

QString OSMModelRoadsGeoSource::copyright() const
{
    return QStringLiteral("Licensed by the OpenStreetMap project and its contributors.");
}

bool OSMModelRoadsGeoSource::isCopyrighted() const
{
    return false;
}

std::uint64_t OSMModelRoadsGeoSource::minZoomLevel() const
{
    // Also the limit loadRequest falls back on when no shared source is installed.
    return 14;
}

bool OSMModelRoadsGeoSource::isATSCompliant() const
{
    return true;
}

QString OSMModelRoadsGeoSource::contentFileExtension() const
{
    // Has to agree with the format pngData encodes.
    return QStringLiteral("png");
}

std::uint64_t OSMModelRoadsGeoSource::featureSet() const
{
    return GeoSourceFeatureTrails;
}

double OSMModelRoadsGeoSource::alpha() const
{
    return 0.7;
}

bool OSMModelRoadsGeoSource::canRenderInHIDPI() const
{
    return true;
}
