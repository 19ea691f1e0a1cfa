#pragma once

#include "GeoTreeReference.h"

#include "HVQueueItem.h"
#include "TBDispatchQueue.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class AbstractGeoSource;
class GeoSourceRequest;
using GeoSourceRequestPtr = std::shared_ptr<GeoSourceRequest>;

// One request for one tile: its key, where its file lives in the disk cache, its download
// priority, the data once loaded and the callback that hands the outcome to the asker. Object
// fields and the key may be read from any thread; priority, access time and flags belong to the
// thread that owns the request at the moment (the source manager's queue).
class GeoSourceRequest : public HVQueueItem
{
public:
    using CallbackBlock = std::function<void(const GeoSourceRequestPtr &request)>;

    // The operation-queue priority values the downloader understands.
    static constexpr std::int64_t PriorityHigh = 4;
    static constexpr std::int64_t PriorityNormal = 0;
    static constexpr std::int64_t PriorityLow = -4;
    static constexpr std::int64_t PriorityVeryLow = -8;

    // A new request (state Initialized) whose signature names the key and whose priority follows
    // the features of the key's source.
    static GeoSourceRequestPtr requestWithReference(const GeoTreeReference &reference);
    explicit GeoSourceRequest(const GeoTreeReference &reference);

    GeoTreeReference reference() const;
    void setReference(const GeoTreeReference &reference);
    // The key's source; the request does not own it.
    GeoTreeReferenceSource *source() const;

    QString diskPath() const;
    void setDiskPath(const QString &diskPath);
    // A file URL of the disk path; an empty URL when there is no path.
    QUrl diskPathURL() const;

    QByteArray data() const;
    void setData(const QByteArray &data);
    double lastAccessTime() const { return _lastAccessTime; }
    void setLastAccessTime(double seconds) { _lastAccessTime = seconds; }
    std::int64_t queuePriority() const { return _queuePriority; }
    void setQueuePriority(std::int64_t priority) { _queuePriority = priority; }
    std::shared_ptr<platform::Object> context() const { return _context.lock(); }
    void setContext(const std::shared_ptr<platform::Object> &context) { _context = context; }

    std::shared_ptr<platform::Object> callbackTarget() const;
    void setCallbackTarget(const std::shared_ptr<platform::Object> &target);
    TBDispatchQueuePtr callbackQueue() const;
    void setCallbackQueue(const TBDispatchQueuePtr &queue);
    CallbackBlock callbackBlock() const;
    void setCallbackBlock(CallbackBlock block);

    // Runs the callback block once, on the callback queue, and never for a disposed request.
    // Without a callback target the block is not called.
    void callbackAndCleanup();
    // Copies data, disk path, access time, state and error into the other request.
    void cloneResultDataInto(GeoSourceRequest *other) const;

    // Drops the callback and disposes the item; a disposed request never calls back.
    void dispose() override;
    bool isDisposed() const override { return _disposed; }
    bool p_disposed() const { return _disposed; }
    void setP_disposed(bool disposed) { _disposed = disposed; }
    bool p_callbackCleanup() const { return _callbackCleanup; }
    void setP_callbackCleanup(bool cleanup) { _callbackCleanup = cleanup; }

    // The priority of a request for a tile of a source with these features: the imagery that
    // makes a map readable comes first, decoration last.
    static std::int64_t queuePriorityForFeatureSet(std::uint64_t featureSet);

private:
    mutable std::mutex _fieldsMutex; // object fields and the key
    std::shared_ptr<platform::Object> _callbackTarget;
    TBDispatchQueuePtr _callbackQueue;
    // The flags are read by callback tasks on other queues, so they are atomic even though one
    // owner writes them.
    std::atomic<bool> _disposed{false};
    std::atomic<bool> _callbackCleanup{false};
    CallbackBlock _callbackBlock;
    QString _diskPath;
    std::int64_t _queuePriority = PriorityNormal;
    std::weak_ptr<platform::Object> _context;
    QByteArray _data;
    double _lastAccessTime = 0;
    GeoTreeReference _reference;
};
