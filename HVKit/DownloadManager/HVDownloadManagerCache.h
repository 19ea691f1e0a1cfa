#pragma once

#include "HVDownloadManager3Request.h"
#include "HVObject.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The limits of the memory stores, writable at run time; the user defaults named in the class
// take their place where set.
// The most entries each memory store holds (result data, unavailable records, server errors).
extern std::atomic<std::uint64_t> HVDownloadManagerMemoryCacheMaximumItemsCount;
// The most bytes of result data the memory store holds, 64 MiB at first: 500 large answers
// would otherwise stay in memory whatever their size. A single answer above it is not kept.
extern std::atomic<std::uint64_t> HVDownloadManagerMemoryCacheMaximumBytes;

// The download manager's remembered answers, all keyed by the scheduled request's signature
// (the download path, else the whole request): result data in memory, resource-unavailable
// records in memory and as marker files beside the download path, and server errors that equal
// requests get back at once until their retry time.
//
// Every operation runs on the scheduler's serial queue (dispatchQueue); files are read and
// written on the queue of the HVDispatchFileManager of their folder. Only download paths that
// are absolute and normalised are ever read, written or deleted.
class HVDownloadManagerCache : public HVObject
{
public:
    // User defaults that, when set above 0, take the place of the two limits above for the
    // caches made afterwards.
    static inline const QString MaximumItemsCountDefaultsKey = QStringLiteral("HVDownloadManagerMemoryCacheMaximumItemsCount");
    static inline const QString MaximumBytesDefaultsKey = QStringLiteral("HVDownloadManagerMemoryCacheMaximumBytes");

    HVDownloadManagerCache();

    using RequestPtr = std::shared_ptr<HVDownloadManager3Request>;
    using UnavailableBlock = std::function<void(bool unavailable, std::uint64_t source)>;
    using MarkerBlock = std::function<void(bool exists)>;
    using ServerErrorBlock = std::function<void(const platform::Error &error, std::uint64_t source)>;

    // ---- Result data in memory ----
    QByteArray dataFromMemoryCacheForRequest(const RequestPtr &request) const;
    // For a finished request without error: storeDataInCacheForRequest().
    void storeDataCacheForRequest(const RequestPtr &request);
    // Kept only when the request's cacheDuration exceeds one day.
    void storeDataInCacheForRequest(const RequestPtr &request);
    void storeCacheData(const QByteArray &data, const QString &signature);
    void removeDataFromCacheForSignature(const QString &signature);
    // The memory entry, and the file at the download path (asynchronously).
    void removeFromDataCacheForRequest(const RequestPtr &request);
    void removeDataFromDiskCacheForRequest(const RequestPtr &request);

    // ---- Files ----
    QByteArray dataFromDiskCacheForRequest(const RequestPtr &request, platform::Error *error = nullptr);
    // A synchronous read through the path's file manager; null on a read error.
    QByteArray dataFromPath(const QString &path, bool allowMapping, platform::Error *error = nullptr);

    // ---- Resource unavailable ----
    // Remembers the failed request (-1008) in memory and with a marker file, and drops its data
    // and file; nothing when it is remembered already.
    void storeResourceUnavailableForRequest(const RequestPtr &request);
    // (yes, memory cache) for a remembered signature, (no, disk cache) without download path,
    // else the marker's answer (disk cache) on dispatchQueue.
    void isResourceUnavailableForRequest(const RequestPtr &request, UnavailableBlock block);
    void removeResourceUnavailableForRequest(const RequestPtr &request);
    bool isResourceUnavailableSignature(const QString &signature) const;
    void addResourceUnavailableSignature(const QString &signature);
    void writeResourceUnavailableDiskCacheMarkerForRequest(const RequestPtr &request);
    // Whether a marker younger than the request's notAvailableCacheDuration exists; an older one
    // is removed. Answers on dispatchQueue.
    void hasResourceUnavailableDiskCacheMarkerForRequest(const RequestPtr &request, MarkerBlock block);
    void removeResourceUnavailableDiskCacheMarkerForRequest(const RequestPtr &request);
    // The download path without its last extension, followed by "-metadata.json".
    static QString pathToMetadataFileForCachePath(const QString &path);

    // ---- Server errors ----
    // Records the failure, drops the unavailable record, the memory entry and the file.
    void storeServerErrorForRequest(const RequestPtr &request);
    // Makes a record unless one with the same "NSURLError" exists (its retry time then stays).
    void addServerErrorForRequest(const RequestPtr &request);
    // The record, unless its retry time has passed (it is then removed).
    std::optional<QVariantMap> serverErrorForRequest(const RequestPtr &request);
    // With a record: calls the block with its error, in the domain and with the code of the
    // failure recorded (source memory cache), and answers yes.
    bool getServerErrorForRequest(const RequestPtr &request, const ServerErrorBlock &block);
    void removeServerErrorForRequest(const RequestPtr &request);

    // Data, file, server error and unavailable records of the request.
    void removeFragmentsForRequest(const RequestPtr &request);
    void pruneMemoryIfNeeded();
    // Discards the three memory stores.
    void drain();

    // A download path the cache may touch: set and safe (HVURLRequest::isSafeDownloadPath).
    static bool hasUsableDownloadPath(const RequestPtr &request);
    // Error -3000 for a request whose download path is set but not absolute and normalised;
    // a null error otherwise.
    static platform::Error invalidDownloadPathErrorForRequest(const RequestPtr &request);

    const TBDispatchQueuePtr &dispatchQueue() const { return _dispatchQueue; }
    void setDispatchQueue(const TBDispatchQueuePtr &queue) { _dispatchQueue = queue; }

    // The limits in force: the user defaults' when set, else the exported ones.
    std::uint64_t maximumItemsCount() const;
    std::uint64_t maximumBytes() const;

    // What the memory stores hold now.
    qsizetype dataCacheCount() const { return _signatureToDataCache.size(); }
    std::uint64_t dataCacheBytes() const { return _dataCacheBytes; }
    qsizetype resourceUnavailableCount() const { return _signatureToResourceUnavailable.size(); }
    qsizetype serverErrorCount() const { return _signatureToServerErrorCache.size(); }

private:
    bool ensureOnDispatchQueue() const;

    QSet<QString> _signatureToResourceUnavailable;
    QHash<QString, QByteArray> _signatureToDataCache;
    std::uint64_t _dataCacheBytes = 0;
    QHash<QString, QVariantMap> _signatureToServerErrorCache;
    TBDispatchQueuePtr _dispatchQueue;
    std::uint64_t _maximumItemsCountSetting = 0;
    std::uint64_t _maximumBytesSetting = 0;
};
