#include "MVMapSnapshotter.h"

#include "Bundle+HVKitAdditions.h"
#include "FileManager+TBExtensions.h"
#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVPriorityQueue.h"
#include "HVTraceLog.h"
#include "MapSnapshotOptions+MVMapSnapshotOptions.h"
#include "String+Crypto.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FileData.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

struct MVMapSnapshotter::RenderTask
{
    MVMapSnapshotterPtr snapshotter;
    QString path;
    // Whether the caller has been answered from a stale file already, so that the render only
    // renews the file.
    bool refreshesCache = false;
    TBDispatchQueuePtr callbackQueue;
    CompletionHandler completionHandler;
};

namespace MVMapSnapshotterShared {

// The place of a task in the waiting list: the key first, then the order of arrival, so that
// tasks of equal key (all missing images) start in the order they were asked for.
struct RenderOrder
{
    double key = 0;
    quint64 sequence = 0;

    long compare(const RenderOrder &other) const
    {
        if (key != other.key)
            return key < other.key ? -1 : 1;
        if (sequence != other.sequence)
            return sequence < other.sequence ? -1 : 1;
        return 0;
    }
};

constexpr QFileDevice::Permissions PrivateFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The items all snapshotters share; touched only on the private queue, apart from the queues
// and the folder, which never change once made.
struct State
{
    std::shared_ptr<TBSerialDispatchQueue> privateQueue
        = TBDispatchQueue::queueWithLabel(QStringLiteral("MVMapSnapshotter.private"));
    std::shared_ptr<TBSerialDispatchQueue> renderQueue
        = TBDispatchQueue::queueWithLabel(QStringLiteral("MVMapSnapshotter.render"));
    HVPriorityQueue<std::shared_ptr<MVMapSnapshotter::RenderTask>, RenderOrder> waitingList;
    // When the current render was started; 0 when none runs.
    double scheduledTime = 0;
    // When the last render task began.
    double performingTime = 0;
    // Renders started and not yet answered; more than one only after a time-out.
    int rendersUnderWay = 0;
    // When the next scheduler check is due; 0 when none is.
    double checkTime = 0;
    quint64 nextSequence = 0;
};

State &state()
{
    // Never destroyed: pool threads may still schedule while the process exits.
    static State *shared = new State;
    return *shared;
}

double now()
{
    return platform::Date::now().timeIntervalSinceReferenceDate();
}

// Writes the file beside its place and renames it there, so that a reader never sees half an
// image. Failures leave the cache as it was; they are traced, not reported.
void writeCacheFile(const QString &path, const QByteArray &data)
{
    // The cache folder itself is prepared again too, in case it was removed while running.
    const QString bucket = QFileInfo(path).absolutePath();
    // The folders hold pictures of the places the user looks at.
    if (!TBExtensions::preparePrivateFolder(QFileInfo(bucket).absolutePath())
        || !TBExtensions::preparePrivateFolder(bucket)) {
        HVTrace(QStringLiteral("cannot prepare the folder of %1").arg(path));
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(PrivateFilePermissions)
        || file.write(data) != data.size() || !file.commit())
        HVTrace(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

void callCompletion(const TBDispatchQueuePtr &queue, const MVMapSnapshotter::CompletionHandler &completion,
                    const QImage &image, const platform::Error &error)
{
    if (!completion)
        return;
    const TBDispatchQueuePtr target = queue ? queue : TBDispatchQueuePtr(TBDispatchQueue::mainQueue());
    target->asynchronouslyDispatchBlock([completion, image, error] { completion(image, error); });
}

bool onPrivateQueue()
{
    if (state().privateQueue->isCurrentDispatchQueue())
        return true;
    HVDebugBreak(
        QStringLiteral("#ensure failed for %1").arg(QStringLiteral("_privateDispatchQueue.isCurrentDispatchQueue")));
    return false;
}

} // namespace MVMapSnapshotterShared

MVMapSnapshotter::MVMapSnapshotter(const platform::MapSnapshotOptions &options)
    : platform::MapSnapshotter(options)
{
    // The shared items are made with the first snapshotter.
    MVMapSnapshotterShared::state();
    cacheFolder();
}

MVMapSnapshotterPtr MVMapSnapshotter::create(const platform::MapSnapshotOptions &options)
{
    return std::make_shared<MVMapSnapshotter>(options);
}

QString MVMapSnapshotter::cacheFolder()
{
    static const QString folder = [] {
        const QString path
            = QDir(HVKitAdditions::applicationCacheFolder()).filePath(QStringLiteral("MVMapSnapshotter"));
        if (!TBExtensions::preparePrivateFolder(path))
            HVTrace(QStringLiteral("cannot prepare the snapshot cache %1").arg(path));
        // One file manager for the whole cache rather than one per bucket folder.
        HVDispatchFileManager::fileManagerForDirectory(path);
        return path;
    }();
    return folder;
}

QString MVMapSnapshotter::cachePathForOptions(const platform::MapSnapshotOptions &options)
{
    const QString digest = MVMapSnapshotOptions::cacheDigest(options);
    const quint64 bucket = Crypto::djb2Hash(digest) % 100;
    return QStringLiteral("%1/%2/%3.data").arg(cacheFolder()).arg(bucket).arg(digest);
}

QByteArray MVMapSnapshotter::dataForImage(const QImage &image, platform::MapType mapType)
{
    if (image.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    switch (mapType) {
    case platform::MapType::Satellite:
    case platform::MapType::Hybrid:
    case platform::MapType::SatelliteFlyover:
    case platform::MapType::HybridFlyover: {
        // JPEG keeps no transparency: transparent parts come out white.
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        {
            QPainter painter(&opaque);
            QImage source = image;
            source.setDevicePixelRatio(1);
            painter.drawImage(QPoint(0, 0), source);
        }
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(80);
        return writer.write(opaque) ? data : QByteArray();
    }
    case platform::MapType::Standard:
    case platform::MapType::MutedStandard: {
        QImageWriter writer(&buffer, "png");
        return writer.write(image) ? data : QByteArray();
    }
    }
    return {};
}

QImage MVMapSnapshotter::decodedCachedImage(const QByteArray &data) const
{
    QImage image = QImage::fromData(data);
    const double width = mv_options().size().width();
    if (!image.isNull() && width > 0)
        image.setDevicePixelRatio(image.width() / width);
    return image;
}

void MVMapSnapshotter::startWithDispatchQueue(const TBDispatchQueuePtr &callbackQueue,
                                              CompletionHandler completionHandler)
{
    // Reported, and the cache is still filled.
    HVEnsure(completionHandler);
    using namespace MVMapSnapshotterShared;
    auto task = std::make_shared<RenderTask>();
    task->snapshotter = shared_from_this();
    task->path = cachePathForOptions(mv_options());
    task->callbackQueue = callbackQueue ? callbackQueue : TBDispatchQueuePtr(TBDispatchQueue::mainQueue());
    task->completionHandler = std::move(completionHandler);

    const std::shared_ptr<TBSerialDispatchQueue> privateQueue = state().privateQueue;
    privateQueue->asynchronouslyDispatchBlock([task, privateQueue] {
        const HVDispatchFileManagerPtr fileManager = HVDispatchFileManager::fileManagerForPath(task->path);
        if (!fileManager)
            return;
        fileManager->statFileAtPath(
            task->path, privateQueue,
            [task, fileManager, privateQueue](bool exists, const platform::Error &, double age) {
                if (!exists) {
                    addRenderTask(task, 0);
                    return;
                }
                fileManager->asynchronouslyAccessPath(task->path, [task, fileManager, privateQueue, age] {
                    platform::Error readError;
                    const QByteArray data = platform::FileData::read(task->path, &readError);
                    const QImage image = data.isEmpty() ? QImage() : task->snapshotter->decodedCachedImage(data);
                    if (!image.isNull()) {
                        callCompletion(task->callbackQueue, task->completionHandler, image, readError);
                    } else {
                        // A damaged file would never be answered; without it the image is rendered.
                        HVTrace(QStringLiteral("removing undecodable snapshot %1").arg(task->path));
                        fileManager->removeFileAtPath(task->path);
                    }
                    privateQueue->asynchronouslyDispatchBlock([task, age, answered = !image.isNull()] {
                        if (answered && age < CacheLifetime)
                            return;
                        task->refreshesCache = answered;
                        // Stale images wait by their age, the oldest first, always after the missing
                        // ones (key 0).
                        addRenderTask(task, answered ? std::max(now() - age, 1.0) : 0);
                    });
                });
            });
    });
}

void MVMapSnapshotter::addRenderTask(const std::shared_ptr<RenderTask> &task, double key)
{
    using namespace MVMapSnapshotterShared;
    if (!onPrivateQueue())
        return;
    State &shared = state();
    shared.waitingList.addObject(task, RenderOrder{key, shared.nextSequence++});
    schedulePerformNextSnapshot();
}

void MVMapSnapshotter::schedulePerformNextSnapshot()
{
    using namespace MVMapSnapshotterShared;
    if (!onPrivateQueue())
        return;
    State &shared = state();
    const double time = now();
    if (shared.scheduledTime == 0) {
        shared.scheduledTime = time;
        if (performNextSnapshot())
            armCheck(time + RenderCheckDelay);
        return;
    }
    if (shared.waitingList.count() == 0)
        return;
    if (time - shared.scheduledTime > RenderTimeout) {
        HVTrace(QString::asprintf("timeout for snapShotRenderer %.2f, resheduling", time - shared.performingTime));
        shared.scheduledTime = 0;
        schedulePerformNextSnapshot();
        return;
    }
    // The running render holds the waiting ones back until it is overdue; look again then, in
    // case it never answers.
    armCheck(shared.scheduledTime + RenderCheckDelay);
}

void MVMapSnapshotter::armCheck(double atTime)
{
    using namespace MVMapSnapshotterShared;
    State &shared = state();
    if (shared.checkTime != 0 && shared.checkTime <= atTime)
        return;
    shared.checkTime = atTime;
    shared.privateQueue->asynchronouslyDispatchAfterDelay(std::max(atTime - now(), 0.0), true, [atTime] {
        State &shared = state();
        if (shared.checkTime == atTime)
            shared.checkTime = 0;
        schedulePerformNextSnapshot();
    });
}

void MVMapSnapshotter::completeAndPerformNextSnapshot()
{
    using namespace MVMapSnapshotterShared;
    if (!onPrivateQueue())
        return;
    State &shared = state();
    shared.rendersUnderWay = std::max(shared.rendersUnderWay - 1, 0);
    shared.scheduledTime = 0;
    schedulePerformNextSnapshot();
}

bool MVMapSnapshotter::performNextSnapshot()
{
    using namespace MVMapSnapshotterShared;
    if (!onPrivateQueue())
        return false;
    State &shared = state();
    const std::shared_ptr<RenderTask> task = shared.waitingList.popMinimum();
    if (!task) {
        // Nothing runs any more: the next request starts at once instead of waiting for the
        // check of a render long finished.
        if (shared.rendersUnderWay == 0)
            shared.scheduledTime = 0;
        return false;
    }
    shared.performingTime = now();
    ++shared.rendersUnderWay;
    performRenderTask(task);
    return true;
}

void MVMapSnapshotter::performRenderTask(const std::shared_ptr<RenderTask> &task)
{
    using namespace MVMapSnapshotterShared;
    const std::shared_ptr<TBSerialDispatchQueue> renderQueue = state().renderQueue;
    task->snapshotter->startWithQueue(
        renderQueue->underlyingQueue(),
        [task, renderQueue](const std::shared_ptr<const platform::MapSnapshot> &snapshot,
                            const platform::Error &error) {
            renderQueue->asCurrentQueuePerformBlock([&] {
                const QImage image = snapshot ? snapshot->image() : QImage();
                // A failed render stores nothing: the next request tries again.
                if (!image.isNull()) {
                    const QByteArray data = dataForImage(image, task->snapshotter->mv_options().mapType());
                    const HVDispatchFileManagerPtr fileManager = HVDispatchFileManager::fileManagerForPath(task->path);
                    if (!data.isEmpty() && fileManager)
                        fileManager->asynchronouslyAccessPath(
                            task->path, [path = task->path, data] { writeCacheFile(path, data); });
                }
                if (!task->refreshesCache)
                    callCompletion(task->callbackQueue, task->completionHandler, image, error);
                state().privateQueue->asynchronouslyDispatchBlock([] { completeAndPerformNextSnapshot(); });
            });
        });
}
