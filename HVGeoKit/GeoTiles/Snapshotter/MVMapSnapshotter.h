#pragma once

#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"
#include "Platform/MapKit/MapSnapshotter.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

// A map snapshotter with a disk cache. Every rendered image is kept for a week in
// applicationCacheFolder()/MVMapSnapshotter/<bucket>/<digest>.data, a folder only the user can
// read. A cached image is answered at once; one older than a week is answered all the same and
// rendered anew in the background.
//
// All snapshotters of the process share one private queue ("MVMapSnapshotter.private") for
// scheduling and cache look-ups, one render queue ("MVMapSnapshotter.render") on which the
// platform answers, and one waiting list: one render runs at a time, missing images before
// stale ones (the oldest stale image first), unless a render has not answered within ten
// seconds while others wait; the next one then starts beside it.
class MVMapSnapshotter : public platform::MapSnapshotter, public std::enable_shared_from_this<MVMapSnapshotter>
{
public:
    // The image, null when rendering failed, and the error of the read or the render.
    using CompletionHandler = std::function<void(const QImage &image, const platform::Error &error)>;

    // Seconds a cached image counts as fresh.
    static constexpr double CacheLifetime = 604800;
    // Seconds after which a render that has not answered no longer holds back the waiting ones.
    static constexpr double RenderTimeout = 10;
    // Seconds after a render starts at which the scheduler looks again.
    static constexpr double RenderCheckDelay = 12;

    // Use create(): the snapshotter hands itself to the tasks that render for it.
    explicit MVMapSnapshotter(const platform::MapSnapshotOptions &options);
    static std::shared_ptr<MVMapSnapshotter> create(const platform::MapSnapshotOptions &options);

    const platform::MapSnapshotOptions &mv_options() const { return options(); }

    // Answers the cached image or renders one (see the class comment); the completion is
    // called at most once, on the callback queue (the main queue when none is given). A
    // cached file that does not decode as an image is removed and the image rendered anew.
    void startWithDispatchQueue(const TBDispatchQueuePtr &callbackQueue, CompletionHandler completionHandler);

    // The scheduler; each runs on the private queue only.
    //
    // Starts the next render when none runs, or when the running one is overdue and others
    // wait; otherwise makes sure it looks again once the running render is overdue.
    static void schedulePerformNextSnapshot();
    // A render has answered: the next may start.
    static void completeAndPerformNextSnapshot();
    // Starts the waiting render of the smallest key; answers whether one was waiting.
    static bool performNextSnapshot();

    // The folder of the cache, made (mode 0700) on first use.
    static QString cacheFolder();
    // Where the image of the options is cached.
    static QString cachePathForOptions(const platform::MapSnapshotOptions &options);
    // The encoded image as the cache keeps it: JPEG (quality 0.8) for satellite imagery, PNG
    // for the standard maps, nothing for any other map type.
    static QByteArray dataForImage(const QImage &image, platform::MapType mapType);

    // A render waiting its turn in the shared list (kept there by the scheduler only).
    struct RenderTask;

private:
    static void addRenderTask(const std::shared_ptr<RenderTask> &task, double key);
    static void performRenderTask(const std::shared_ptr<RenderTask> &task);
    static void armCheck(double atTime);
    QImage decodedCachedImage(const QByteArray &data) const;
};

using MVMapSnapshotterPtr = std::shared_ptr<MVMapSnapshotter>;
