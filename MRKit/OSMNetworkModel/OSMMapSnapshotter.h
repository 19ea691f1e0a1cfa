#pragma once

#include "OSMMapSnapshotOptions.h"
#include "OSMNetworkTypes.h"

#include "HVDispatchFileManager.h"
#include "MKGeometry.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class OSMRoutingModel;

// Look for a cached image first.
inline constexpr std::uint64_t OSMMapSnapshotterCacheOptionRead = 2;
// Store the rendered image (storing writes nothing: no cache file is ever made).
inline constexpr std::uint64_t OSMMapSnapshotterCacheOptionWrite = 4;

// Makes one image of the roads of a coordinate region: asks the routing model for the region's
// ways (loading them when needed, with the import options), renders them with a renderer of its
// own and hands the image to the completion on the caller's queue. It may first look for a
// cached image in applicationCacheFolder()/OSMMapSnapshotter, a folder only the user can open.
//
// A snapshotter runs once: started once, completed once. Its steps run on the model's serial
// queue (the cache file is read on its file manager's queue).
class OSMMapSnapshotter : public std::enable_shared_from_this<OSMMapSnapshotter>
{
public:
    // The image (null on failure) and the error or none.
    using CompletionHandler = std::function<void(const QImage &image, const platform::Error &error)>;

    static std::shared_ptr<OSMMapSnapshotter> initWithModel(const std::shared_ptr<OSMRoutingModel> &model,
                                                            OSMRoutingImportOptions importOptions,
                                                            const OSMMapSnapshotOptions &snapshotOptions);
    OSMMapSnapshotter(const std::shared_ptr<OSMRoutingModel> &model, OSMRoutingImportOptions importOptions,
                      const OSMMapSnapshotOptions &snapshotOptions);

    OSMRoutingImportOptions importOptions() const { return _importOptions; }
    const OSMMapSnapshotOptions &snapshotOptions() const { return _snapshotOptions; }
    const std::shared_ptr<OSMRoutingModel> &model() const { return _model; }
    OSMRoutingAccessPriority modelAccessPriority() const { return _modelAccessPriority; }
    bool isCompleted() const { return _completed.load(); }
    bool isDisposed() const { return _disposed.load(); }

    // Makes the image (see the class comment) with the cache options (bits
    // OSMMapSnapshotterCacheOption...) and calls the completion once, on the queue. A second
    // start is a failed check and is ignored.
    void startWithDispatchQueue(const TBDispatchQueuePtr &dispatchQueue, std::uint64_t cacheOptions,
                                CompletionHandler completionHandler);
    // Lets go of the completion; a snapshot under way then answers nobody.
    void dispose();

    // The map rectangle between the north-west and south-east corners of the region.
    static MKMapRect mapRectForCoordinateRegion(const platform::CoordinateRegion &region);
    // applicationCacheFolder()/OSMMapSnapshotter, made with mode 0700 on first use.
    static QString cacheDirectoryURL();
    // cacheDirectoryURL()/<hash of the digest modulo 100>/<digest>.data.
    QString cacheURL() const;
    // The file manager of the cache folder, made once.
    static HVDispatchFileManagerPtr fileManager();

private:
    // The steps, on the model's queue.
    void processWithOptions(std::uint64_t cacheOptions);
    void readCacheWithCacheOptions(std::uint64_t cacheOptions);
    void renderImageWithOptions(std::uint64_t cacheOptions);
    void writeImage(const QImage &image, std::uint64_t cacheOptions);
    void completeWithImage(const QImage &image, const platform::Error &error);
    void failWithError(const platform::Error &error);
    bool checkQueue() const;

    std::atomic<bool> _disposed{false};
    std::atomic<bool> _completed{false};
    OSMRoutingImportOptions _importOptions = 0;
    OSMMapSnapshotOptions _snapshotOptions;
    std::shared_ptr<OSMRoutingModel> _model;
    OSMRoutingAccessPriority _modelAccessPriority = OSMRoutingAccessPriorityHigh;
    TBDispatchQueuePtr _completionQueue;
    CompletionHandler _completionHandler;
};

using OSMMapSnapshotterPtr = std::shared_ptr<OSMMapSnapshotter>;
