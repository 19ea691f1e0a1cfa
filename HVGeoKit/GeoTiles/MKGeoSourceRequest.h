#pragma once

#include "MKGeoSourceRegion.h"

#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"
#include "Platform/MapKit/MapSnapshotOptions.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class MKGeoSourceRequest;
using MKGeoSourceRequestPtr = std::shared_ptr<MKGeoSourceRequest>;

// One tile waiting for a snapshot of a snapshot source: what to render, which tile of it was asked
// for, where its file goes and whom to answer. Made on the source's private queue, answered on
// the callback queue; the handler is taken once, so a request answers at most once.
class MKGeoSourceRequest
{
public:
    // (tile data or none, error, origin: 1 the source's cache, 2 the tile's file, 3 a snapshot).
    using CallbackHandler =
        std::function<void(const QByteArray &data, const platform::Error &error, std::uint64_t origin)>;

    MKGeoSourceRequest(const platform::MapSnapshotOptions &options, const MKGeoSourceRegion &requestGeoSourceRegion,
                       const MKGeoSourceRegion &extendedGeoSourceRegion, const QString &diskPath,
                       TBDispatchQueuePtr callbackQueue, CallbackHandler callbackHandler);

    platform::MapSnapshotOptions options() const;
    // The requested tile alone (a block of 1 × 1).
    const MKGeoSourceRegion &requestGeoSourceRegion() const { return _requestGeoSourceRegion; }
    // The block rendered (4 × 4).
    const MKGeoSourceRegion &extendedGeoSourceRegion() const { return _extendedGeoSourceRegion; }
    // The tile's file in the disk cache; empty when the disk cache is off.
    const QString &diskPath() const { return _diskPath; }
    const TBDispatchQueuePtr &callbackQueue() const { return _callbackQueue; }
    CallbackHandler callbackHandler() const;
    // The handler, which the request no longer holds afterwards: whoever takes it answers.
    CallbackHandler takeCallbackHandler();

    // Drops the options and the handler: a disposed request is never answered.
    void dispose();
    bool isDisposed() const;

private:
    mutable std::mutex _mutex;
    platform::MapSnapshotOptions _options;
    const MKGeoSourceRegion _requestGeoSourceRegion;
    const MKGeoSourceRegion _extendedGeoSourceRegion;
    const QString _diskPath;
    const TBDispatchQueuePtr _callbackQueue;
    CallbackHandler _callbackHandler;
    bool _disposed = false;
};
