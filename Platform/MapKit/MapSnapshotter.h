#pragma once

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/MapKit/BaseMapRenderer.h"
#include "Platform/MapKit/MapSnapshot.h"
#include "Platform/MapKit/MapSnapshotOptions.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {

// Renders an image of a map area through the installed base-map renderer, away from the
// caller's thread, and answers on the queue the caller names.
//
// The area shown is the options' map rectangle widened (or heightened) about its centre to
// the aspect ratio of the image, so that at least the asked area is on the image.
class MapSnapshotter
{
public:
    // The snapshot, or none and the error.
    using CompletionHandler
        = std::function<void(const std::shared_ptr<const MapSnapshot> &snapshot, const Error &error)>;

    // The domain of the snapshotter's own errors.
    static inline const QString ErrorDomain = QStringLiteral("MKErrorDomain");
    enum ErrorCode : qint64 {
        // Options that describe no image, a renderer that failed without saying why.
        ErrorUnknown = 1,
        // No renderer is installed.
        ErrorServerFailure = 2,
    };
    // The largest width or height of a snapshot image in pixels.
    static constexpr int MaximumPixelExtent = 16384;

    explicit MapSnapshotter(const MapSnapshotOptions &options);
    virtual ~MapSnapshotter() = default;
    MapSnapshotter(const MapSnapshotter &) = delete;
    MapSnapshotter &operator=(const MapSnapshotter &) = delete;

    const MapSnapshotOptions &options() const { return _options; }

    // Renders the options as they are now and calls the handler once on the queue (the main
    // queue when none is given). Each call renders anew; the snapshotter need not outlive it.
    void startWithQueue(const DispatchQueuePtr &queue, CompletionHandler completionHandler) const;

    // The renderer of every snapshot of the process; none at first, so that snapshots fail
    // with ErrorServerFailure until the map kit installs one. Calls already rendering keep the
    // renderer they took.
    static void setBaseMapRenderer(std::shared_ptr<BaseMapRenderer> renderer);
    static std::shared_ptr<BaseMapRenderer> baseMapRenderer();

    // The map rectangle an image of the options shows (see the class comment).
    static MapRect shownMapRectForOptions(const MapSnapshotOptions &options);

private:
    MapSnapshotOptions _options;
};

} // namespace platform
