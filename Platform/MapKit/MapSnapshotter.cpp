/*
 * Turns snapshot options into a rendered map in the background. A start captures the options and
 * the installed renderer, checks on a global queue that they describe an image, has the renderer
 * draw the widened map rectangle, and delivers a snapshot or an error on the caller's queue. The
 * renderer is shared by all snapshotters and is read and replaced under one mutex.
 */
#include "Platform/MapKit/MapSnapshotter.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

namespace platform {

namespace MapSnapshotterPrivate {

std::mutex &rendererMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The reference leads to the shared slot itself, so it may be used only while rendererMutex() is
// held.
std::shared_ptr<BaseMapRenderer> &installedRenderer()
{
    static std::shared_ptr<BaseMapRenderer> renderer;
    return renderer;
}

Error makeError(qint64 code, const QString &description)
{
    return Error::withDescription(MapSnapshotter::ErrorDomain, code, description);
}

// The pixel size of the options' image, or an empty size when the options describe none.
QSize pixelSizeForOptions(const MapSnapshotOptions &options)
{
    const double width = options.size().width() * options.scale();
    const double height = options.size().height() * options.scale();
    // The product is tested before rounding, so an extent of 0.6 is refused and not rounded up to
    // 1. NaN and infinity fail too. 256 points at scale 2 give 512 pixels.
    const auto fits = [](double extent) {
        return std::isfinite(extent) && extent >= 1 && extent <= MapSnapshotter::MaximumPixelExtent;
    };
    if (!fits(width) || !fits(height))
        return {};
    return {int(std::lround(width)), int(std::lround(height))};
}

} // namespace MapSnapshotterPrivate

MapSnapshotter::MapSnapshotter(const MapSnapshotOptions &options)
    : _options(options)
{
}

// Affects later starts only; a snapshot already started holds its own reference to the previous
// renderer.
void MapSnapshotter::setBaseMapRenderer(std::shared_ptr<BaseMapRenderer> renderer)
{
    std::lock_guard lock(MapSnapshotterPrivate::rendererMutex());
    MapSnapshotterPrivate::installedRenderer() = std::move(renderer);
}

std::shared_ptr<BaseMapRenderer> MapSnapshotter::baseMapRenderer()
{
    std::lock_guard lock(MapSnapshotterPrivate::rendererMutex());
    // The returned copy shares ownership, so the renderer stays alive for the caller even if it is
    // replaced after the lock is released.
    return MapSnapshotterPrivate::installedRenderer();
}

// Grows the requested rectangle about its centre to the image's aspect ratio, so that the map is
// not distorted and nothing requested is cut off. A 100 × 100 rectangle for a 200 × 100 image has
// ratio 1 against 2, so its width becomes 200 and its height stays 100.
MapRect MapSnapshotter::shownMapRectForOptions(const MapSnapshotOptions &options)
{
    const MapRect asked = options.mapRect();
    const double width = asked.size.width;
    const double height = asked.size.height;
    const double aspect = options.size().width() / options.size().height();
    // The negated comparisons also catch NaN, which a zero image size produces. Such a rectangle
    // is returned unchanged, and startWithQueue() does the rejecting.
    if (!(width > 0) || !(height > 0) || !std::isfinite(aspect) || !(aspect > 0))
        return asked;
    MapSize shown = asked.size;
    if (width / height < aspect)
        shown.width = height * aspect;
    else
        shown.height = width / aspect;
    const MapPoint center = asked.center();
    return {{center.x - shown.width / 2, center.y - shown.height / 2}, shown};
}

void MapSnapshotter::startWithQueue(const DispatchQueuePtr &queue, CompletionHandler completionHandler) const
{
    const DispatchQueuePtr answerQueue = queue ? queue : DispatchQueue::main();
    // Each outcome below goes through this function, so the handler runs on the answer queue, the
    // main queue by default, and not on the drawing thread.
    auto answer = [answerQueue, completionHandler = std::move(completionHandler)](
                      std::shared_ptr<const MapSnapshot> snapshot, Error error) {
        answerQueue->async([completionHandler, snapshot = std::move(snapshot), error = std::move(error)] {
            if (completionHandler)
                completionHandler(snapshot, error);
        });
    };
    // Options and renderer are copied now and the snapshotter itself is not captured, so it may be
    // destroyed while the work is pending.
    DispatchQueue::global()->async([options = _options, renderer = baseMapRenderer(), answer = std::move(answer)] {
        const QSize pixelSize = MapSnapshotterPrivate::pixelSizeForOptions(options);
        const MapRect shown = shownMapRectForOptions(options);
        // Checked ahead of the renderer, so options without an image report ErrorUnknown even when
        // no renderer is installed.
        if (pixelSize.isEmpty() || !(shown.size.width > 0) || !(shown.size.height > 0)
            || !std::isfinite(shown.size.width) || !std::isfinite(shown.size.height)) {
            answer(nullptr,
                   MapSnapshotterPrivate::makeError(ErrorUnknown,
                                                    QStringLiteral("The map snapshot options describe no image.")));
            return;
        }
        if (!renderer) {
            answer(nullptr,
                   MapSnapshotterPrivate::makeError(ErrorServerFailure,
                                                    QStringLiteral("No base map renderer is installed.")));
            return;
        }
        BaseMapRenderRequest request;
        request.mapRect = shown;
        request.pixelSize = pixelSize;
        request.mapType = options.mapType();
        request.showsPointsOfInterest = options.showsPointsOfInterest();
        request.showsBuildings = options.showsBuildings();
        // A renderer that answers twice is held to one answer.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        renderer->renderMapRect(
            request, [answer, answered, shown, pixelSize, options](const QImage &image, const Error &error) {
                // exchange() returns the previous value in one atomic step, so of two answers
                // arriving on different threads just one gets through. The flag is shared because
                // copies of the callback must all see it.
                if (answered->exchange(true))
                    return;
                if (image.isNull()) {
                    // The renderer's own error takes precedence; the general one fills in when it
                    // gave none.
                    answer(nullptr,
                           error ? error
                                 : MapSnapshotterPrivate::makeError(
                                     ErrorUnknown, QStringLiteral("The base map renderer drew no image.")));
                    return;
                }
                // An image of another size is stretched without keeping its proportions, because
                // its edges must still match the edges of the shown rectangle.
                QImage drawn = image.size() == pixelSize
                    ? image
                    : image.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                // At scale 2 a 512-pixel image then measures 256 points, the unit of the size
                // passed to the snapshot for placing coordinates.
                drawn.setDevicePixelRatio(options.scale());
                answer(std::make_shared<const MapSnapshot>(std::move(drawn), shown, options.size()), Error());
            });
    });
}

} // namespace platform
