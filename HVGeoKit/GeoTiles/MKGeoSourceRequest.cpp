/*
 * Holds the state of one waiting tile request. The options, the handler and the disposed flag can
 * change, so one mutex guards them; the regions, the path and the queue are const and are read
 * without it. The handler leaves the request either by being taken or by disposal.
 */
#include "MKGeoSourceRequest.h"

MKGeoSourceRequest::MKGeoSourceRequest(const platform::MapSnapshotOptions &options,
                                       const MKGeoSourceRegion &requestGeoSourceRegion,
                                       const MKGeoSourceRegion &extendedGeoSourceRegion, const QString &diskPath,
                                       TBDispatchQueuePtr callbackQueue, CallbackHandler callbackHandler)
    : _options(options)
    , _requestGeoSourceRegion(requestGeoSourceRegion)
    , _extendedGeoSourceRegion(extendedGeoSourceRegion)
    , _diskPath(diskPath)
    , _callbackQueue(std::move(callbackQueue))
    , _callbackHandler(std::move(callbackHandler))
{
}

platform::MapSnapshotOptions MKGeoSourceRequest::options() const
{
    std::lock_guard lock(_mutex);
    return _options;
}

MKGeoSourceRequest::CallbackHandler MKGeoSourceRequest::callbackHandler() const
{
    // Hands out a copy and leaves the handler in place, so this does not count as taking it.
    std::lock_guard lock(_mutex);
    return _callbackHandler;
}

MKGeoSourceRequest::CallbackHandler MKGeoSourceRequest::takeCallbackHandler()
{
    std::lock_guard lock(_mutex);
    // Reading and emptying happen under one lock: of two callers, the second gets an empty
    // std::function, which must be tested before it is called.
    return std::exchange(_callbackHandler, CallbackHandler());
}

void MKGeoSourceRequest::dispose()
{
    std::lock_guard lock(_mutex);
    _options = platform::MapSnapshotOptions();
    _callbackHandler = CallbackHandler();
    _disposed = true;
}

bool MKGeoSourceRequest::isDisposed() const
{
    std::lock_guard lock(_mutex);
    return _disposed;
}
