/*
 * Keeps three memory stores keyed by request signature (result data, unavailable records, server
 * errors), with the downloaded file and a marker file as their counterparts on disk. Each
 * insertion ends in pruneMemoryIfNeeded(), which holds the stores to their limits. Storing either
 * kind of failure drops the request's data and file, and a server error also drops the unavailable
 * record; storing data leaves failure records alone, so the caller removes those. Deletions and
 * marker writes are posted to the file manager and not waited for, while file reads block.
 * setDispatchQueue() has to come before the first lookup or store, because the queue check fails
 * without a queue.
 */
#include "HVDownloadManagerCache.h"

#include "Date+ISO8601.h"
#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVDownloadRedaction.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/FileData.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/URLError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

// Both limits are read anew at each store, so a lowered value takes effect at the next insertion
// and does not evict anything by itself.
std::atomic<std::uint64_t> HVDownloadManagerMemoryCacheMaximumItemsCount{500};
std::atomic<std::uint64_t> HVDownloadManagerMemoryCacheMaximumBytes{64ull * 1024 * 1024};

namespace {

// Used in three places: the userInfo of incoming errors, the server error records, and the marker
// file.
const QString kNSURLErrorKey = QStringLiteral("NSURLError");
// Holds seconds on the clock of HVDownloadManager3Request::now(), with which it is compared.
const QString kRetryTimeKey = QStringLiteral("retryTime");
const QString kFirstAccessKey = QStringLiteral("firstAccess");
// The domain of the recorded error: a replay is the same error as the failure it stands for,
// which callers tell apart by domain and code.
const QString kDomainKey = QStringLiteral("domain");
// Results meant to stay fresh for no more than a day are not worth memory.
constexpr double kMemoryCacheMinimumDuration = 86400;

} // namespace

HVDownloadManagerCache::HVDownloadManagerCache()
{
    // Read once, so later changes of the defaults do not reach this object. Negative values become
    // 0, which means "not set"; cast directly, -1 would turn into a practically unlimited maximum.
    const platform::UserDefaults &defaults = platform::UserDefaults::standard();
    _maximumItemsCountSetting = std::uint64_t(std::max<qint64>(0, defaults.integerForKey(MaximumItemsCountDefaultsKey)));
    _maximumBytesSetting = std::uint64_t(std::max<qint64>(0, defaults.integerForKey(MaximumBytesDefaultsKey)));
}

std::uint64_t HVDownloadManagerCache::maximumItemsCount() const
{
    return _maximumItemsCountSetting ? _maximumItemsCountSetting : HVDownloadManagerMemoryCacheMaximumItemsCount.load();
}

std::uint64_t HVDownloadManagerCache::maximumBytes() const
{
    return _maximumBytesSetting ? _maximumBytesSetting : HVDownloadManagerMemoryCacheMaximumBytes.load();
}

bool HVDownloadManagerCache::ensureOnDispatchQueue() const
{
    if (_dispatchQueue && _dispatchQueue->isCurrentQueue())
        return true;
    // No operation in this class branches on the answer; the check is there to report a call from
    // the wrong queue.
    return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentQueue");
}

bool HVDownloadManagerCache::hasUsableDownloadPath(const RequestPtr &request)
{
    return request && HVURLRequest::isSafeDownloadPath(request->downloadPath());
}

platform::Error HVDownloadManagerCache::invalidDownloadPathErrorForRequest(const RequestPtr &request)
{
    // Having no download path is a valid case, not an error: such a request simply has no file and
    // no marker.
    if (!request || request->downloadPath().isEmpty() || HVURLRequest::isSafeDownloadPath(request->downloadPath()))
        return platform::Error();
    return platform::Error(platform::Error::UrlDomain, platform::URLError::CannotCreateFile,
                           {{platform::Error::FilePathKey, request->downloadPath()}});
}

// ---- Result data in memory ----

QByteArray HVDownloadManagerCache::dataFromMemoryCacheForRequest(const RequestPtr &request) const
{
    ensureOnDispatchQueue();
    if (!HVEnsureNotNil(request))
        return QByteArray();
    // A miss gives a null array, while a stored empty answer is empty but not null, so callers
    // tell them apart with isNull().
    return _signatureToDataCache.value(request->signature());
}

void HVDownloadManagerCache::storeDataCacheForRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request))
        return;
    HVEnsure(request->error().isNull());
    HVEnsure(!request->resultData().isNull());
    hvdebug::compareIntegers(request->state(), HVQueueItemStateFinished, std::equal_to<long long>(), "request.state",
                             "==", "HVQueueItemStateFinished", HV_CHECK_SITE(false));
    // Null data and results with a short cacheDuration are turned away in there, not here.
    storeDataInCacheForRequest(request);
}

void HVDownloadManagerCache::storeDataInCacheForRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request) || request->resultData().isNull())
        return;
    // The comparison is strict: a cacheDuration of exactly 86400 seconds is not kept, 86401 is.
    if (request->configuration().cacheDuration() > kMemoryCacheMinimumDuration)
        storeCacheData(request->resultData(), request->signature());
}

void HVDownloadManagerCache::storeCacheData(const QByteArray &data, const QString &signature)
{
    ensureOnDispatchQueue();
    if (!HVEnsureNotNil(signature) || data.isNull())
        return;
    // The old entry goes first so that its bytes leave the sum: replacing 10 MiB by 4 MiB lowers
    // the sum by 6 MiB. It also goes when the new data is too large to keep, so an outdated answer
    // is never served in its place.
    removeDataFromCacheForSignature(signature);
    if (std::uint64_t(data.size()) > maximumBytes())
        return;
    _signatureToDataCache.insert(signature, data);
    _dataCacheBytes += std::uint64_t(data.size());
    // May drop the entry just inserted, since pruning knows nothing of age.
    pruneMemoryIfNeeded();
}

void HVDownloadManagerCache::removeDataFromCacheForSignature(const QString &signature)
{
    const auto found = _signatureToDataCache.constFind(signature);
    if (found == _signatureToDataCache.cend())
        return;
    // Must run before the erase, which invalidates the iterator. The sum is unsigned and has to
    // lose exactly what the insertion added, or it would wrap around and make pruning empty the
    // store.
    _dataCacheBytes -= std::uint64_t(found.value().size());
    _signatureToDataCache.erase(found);
}

void HVDownloadManagerCache::removeFromDataCacheForRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request))
        return;
    removeDataFromCacheForSignature(request->signature());
    removeDataFromDiskCacheForRequest(request);
}

void HVDownloadManagerCache::removeDataFromDiskCacheForRequest(const RequestPtr &request)
{
    if (!hasUsableDownloadPath(request))
        return;
    const QString path = request->downloadPath();
    HVDispatchFileManager::fileManagerForPath(path)->asynchronouslyRemoveFileAtPath(path);
}

// ---- Files ----

QByteArray HVDownloadManagerCache::dataFromDiskCacheForRequest(const RequestPtr &request, platform::Error *error)
{
    // On this path the caller's error is left untouched, so a null result does not imply that an
    // error was set.
    if (!hasUsableDownloadPath(request))
        return QByteArray();
    return dataFromPath(request->downloadPath(), true, error);
}

QByteArray HVDownloadManagerCache::dataFromPath(const QString &path, bool, platform::Error *error)
{
    // Always a plain read, never a mapping: a cached file truncated by another process while
    // mapped would end the program.
    QByteArray data;
    // A local error lets the read be judged even when the caller passes no error pointer.
    platform::Error readError;
    // The block may capture locals by reference only because this call waits until it has run.
    HVDispatchFileManager::fileManagerForPath(path)->synchronouslyAccessPath(
        path, [&] { data = platform::FileData::read(path, &readError); });
    // Also written on success, which clears an error left over from an earlier call.
    if (error)
        *error = readError;
    // Whatever was read before a failure is discarded, so callers never see part of a file.
    return readError ? QByteArray() : data;
}

// ---- Resource unavailable ----

void HVDownloadManagerCache::storeResourceUnavailableForRequest(const RequestPtr &request)
{
    ensureOnDispatchQueue();
    if (!HVEnsureNotNil(request))
        return;
    hvdebug::compareIntegers(request->error().code(), platform::URLError::ResourceUnavailable,
                             std::equal_to<long long>(), "request.error.code", "==", "NSURLErrorResourceUnavailable",
                             HV_CHECK_SITE(false));
    // Returning here also leaves the marker as it is, so repeated failures do not renew its age.
    if (_signatureToResourceUnavailable.contains(request->signature()))
        return;
    // The memory record comes first: it answers equal requests while the marker is still waiting
    // to be written.
    addResourceUnavailableSignature(request->signature());
    writeResourceUnavailableDiskCacheMarkerForRequest(request);
    removeFromDataCacheForRequest(request);
}

void HVDownloadManagerCache::isResourceUnavailableForRequest(const RequestPtr &request, UnavailableBlock block)
{
    ensureOnDispatchQueue();
    if (!HVEnsureNotNil(request) || !block)
        return;
    // Here and without a usable path the block runs before this method returns; otherwise it runs
    // from the marker lookup. Callers must cope with both.
    if (_signatureToResourceUnavailable.contains(request->signature())) {
        block(true, HVDownloadResultSourceMemoryCache);
        return;
    }
    if (!hasUsableDownloadPath(request)) {
        block(false, HVDownloadResultSourceDiskCache);
        return;
    }
    // The pending lookup does not keep the cache alive. If the cache is gone by then, the block
    // still gets its answer and only the memory record is skipped. shared_from_this() requires
    // that a shared_ptr owns this object.
    std::weak_ptr<HVDownloadManagerCache> weakSelf = std::static_pointer_cast<HVDownloadManagerCache>(shared_from_this());
    const QString signature = request->signature();
    hasResourceUnavailableDiskCacheMarkerForRequest(request, [weakSelf, signature, block](bool exists) {
        // Copies the marker's answer into memory, so the next equal request needs no file access.
        // The memory record has no age: it stays until it is removed, pruned or drained.
        if (exists)
            if (auto self = weakSelf.lock())
                self->addResourceUnavailableSignature(signature);
        block(exists, HVDownloadResultSourceDiskCache);
    });
}

void HVDownloadManagerCache::removeResourceUnavailableForRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request))
        return;
    // Both have to go: a marker left behind would bring the memory record back at the next lookup.
    _signatureToResourceUnavailable.remove(request->signature());
    removeResourceUnavailableDiskCacheMarkerForRequest(request);
}

bool HVDownloadManagerCache::isResourceUnavailableSignature(const QString &signature) const
{
    return _signatureToResourceUnavailable.contains(signature);
}

void HVDownloadManagerCache::addResourceUnavailableSignature(const QString &signature)
{
    if (!HVEnsureNotNil(signature))
        return;
    _signatureToResourceUnavailable.insert(signature);
    pruneMemoryIfNeeded();
}

QString HVDownloadManagerCache::pathToMetadataFileForCachePath(const QString &path)
{
    // "/a/b.tar.gz" gives "/a/b.tar-metadata.json". In "/a.b/c" the last dot lies before the last
    // slash, and in "/a/.b" it directly follows it, so both keep their whole path before the
    // suffix.
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // An extension is a dot inside the last component, not its first character.
    const bool hasExtension = dot > slash + 1;
    return (hasExtension ? path.left(dot) : path) + QStringLiteral("-metadata.json");
}

void HVDownloadManagerCache::writeResourceUnavailableDiskCacheMarkerForRequest(const RequestPtr &request)
{
    if (!hasUsableDownloadPath(request))
        return;
    const QString markerPath = pathToMetadataFileForCachePath(request->downloadPath());
    QJsonObject marker;
    marker.insert(QStringLiteral("lastAccess"), ISO8601::asUTCString(platform::Date::now()));
    // Only existence and age of the marker are read back; the URL is for people, without the
    // credentials it may carry.
    marker.insert(QStringLiteral("url"),
                  HVDownloadRedaction::redactedText(request->url().toString(QUrl::FullyEncoded)));
    marker.insert(kNSURLErrorKey, qint64(platform::URLError::ResourceUnavailable));
    // Serialised before the hop, so the posted block holds only its own copies and does not touch
    // the request on another queue.
    const QByteArray json = QJsonDocument(marker).toJson(QJsonDocument::Indented);
    const auto fileManager = HVDispatchFileManager::fileManagerForPath(markerPath);
    fileManager->asynchronouslyAccessPath(markerPath, [fileManager, markerPath, json] {
        // Failures are ignored: the memory record answers for this run all the same.
        if (!fileManager->ensureParentDirectoryForFileAtPath(markerPath))
            return;
        // QSaveFile writes to a temporary file and replaces the target on commit(). After a short
        // write nothing is committed, so no half-written marker appears.
        QSaveFile file(markerPath);
        if (file.open(QIODevice::WriteOnly) && file.write(json) == json.size())
            file.commit();
    });
}

void HVDownloadManagerCache::hasResourceUnavailableDiskCacheMarkerForRequest(const RequestPtr &request,
                                                                            MarkerBlock block)
{
    if (!block)
        return;
    if (!hasUsableDownloadPath(request)) {
        block(false);
        return;
    }
    const QString markerPath = pathToMetadataFileForCachePath(request->downloadPath());
    // Taken now, since the callback runs later and does not hold the request.
    const double duration = request->configuration().notAvailableCacheDuration();
    const auto fileManager = HVDispatchFileManager::fileManagerForPath(markerPath);
    fileManager->statFileAtPath(markerPath, _dispatchQueue,
                                [fileManager, markerPath, duration, block](bool exists, const platform::Error &,
                                                                           double age) {
                                    // The absolute value also expires markers dated in the future,
                                    // as after the clock was set back: with a duration of 3600, an
                                    // age of -7200 counts as too old. An age equal to the duration
                                    // is still valid.
                                    if (exists && std::fabs(age) > duration) {
                                        // The removal is not waited for; the answer is already no.
                                        fileManager->asynchronouslyRemoveFileAtPath(markerPath);
                                        block(false);
                                        return;
                                    }
                                    block(exists);
                                });
}

void HVDownloadManagerCache::removeResourceUnavailableDiskCacheMarkerForRequest(const RequestPtr &request)
{
    if (!hasUsableDownloadPath(request))
        return;
    const QString markerPath = pathToMetadataFileForCachePath(request->downloadPath());
    HVDispatchFileManager::fileManagerForPath(markerPath)->asynchronouslyRemoveFileAtPath(markerPath);
}

// ---- Server errors ----

void HVDownloadManagerCache::storeServerErrorForRequest(const RequestPtr &request)
{
    ensureOnDispatchQueue();
    if (!HVEnsureNotNil(request))
        return;
    const qint64 code = request->error().code();
    // Unavailable resources have their own store and marker, see
    // storeResourceUnavailableForRequest().
    HVEnsure(code != platform::URLError::NotConnectedToInternet);
    HVEnsure(code != platform::URLError::ResourceUnavailable);
    // This may make no record, for instance for an error without our code; the removals below take
    // place all the same.
    addServerErrorForRequest(request);
    removeResourceUnavailableForRequest(request);
    removeFromDataCacheForRequest(request);
}

void HVDownloadManagerCache::addServerErrorForRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request))
        return;
    const platform::Error error = request->error();
    if (!HVEnsure(!error.isNull() && !error.userInfo().isEmpty()))
        return;
    // The code comes from userInfo, not from error.code(), and getServerErrorForRequest() rebuilds
    // the error from this same value.
    const QVariant newCode = error.userInfo().value(kNSURLErrorKey);
    // Errors of the platform or of file reading carry no code of ours and make no record.
    if (!newCode.isValid())
        return;
    const QString signature = request->signature();
    const auto existing = _signatureToServerErrorCache.constFind(signature);
    // The same failure again does not move the retry time.
    if (existing != _signatureToServerErrorCache.cend() && existing.value().value(kNSURLErrorKey) == newCode)
        return;
    // Starts from the whole userInfo, so a replayed error carries the details of the original
    // failure.
    QVariantMap record = error.userInfo();
    // Counted from the request's creation, so time spent waiting and running is included. Created
    // at 1000 with a duration of 60, the record lasts until 1060. The same code from a request
    // created at 1030 leaves it at 1060; a different code replaces the record and moves it to
    // 1090.
    record.insert(kRetryTimeKey, request->creationTime() + request->configuration().serverErrorCacheDuration());
    record.insert(kFirstAccessKey, ISO8601::asUTCString(platform::Date::now()));
    record.insert(kDomainKey, error.domain());
    _signatureToServerErrorCache.insert(signature, record);
    pruneMemoryIfNeeded();
}

std::optional<QVariantMap> HVDownloadManagerCache::serverErrorForRequest(const RequestPtr &request)
{
    if (!HVEnsureNotNil(request))
        return std::nullopt;
    const auto found = _signatureToServerErrorCache.constFind(request->signature());
    if (found == _signatureToServerErrorCache.cend())
        return std::nullopt;
    // Expiry happens only on lookup: until then an outdated record still takes up room and is
    // counted. At exactly the retry time it is already expired.
    if (found.value().value(kRetryTimeKey).toDouble() <= HVDownloadManager3Request::now()) {
        _signatureToServerErrorCache.erase(found);
        return std::nullopt;
    }
    return found.value();
}

bool HVDownloadManagerCache::getServerErrorForRequest(const RequestPtr &request, const ServerErrorBlock &block)
{
    ensureOnDispatchQueue();
    const std::optional<QVariantMap> record = serverErrorForRequest(request);
    if (!record)
        return false;
    // The record itself becomes the userInfo, so receivers can also read the retry time and the
    // first access from it.
    const platform::Error error(record->value(kDomainKey).toString(), record->value(kNSURLErrorKey).toLongLong(),
                                *record);
    // Runs before this method returns; without a block the answer is still yes.
    if (block)
        block(error, HVDownloadResultSourceMemoryCache);
    return true;
}

void HVDownloadManagerCache::removeServerErrorForRequest(const RequestPtr &request)
{
    if (request)
        _signatureToServerErrorCache.remove(request->signature());
}

void HVDownloadManagerCache::removeFragmentsForRequest(const RequestPtr &request)
{
    removeFromDataCacheForRequest(request);
    removeServerErrorForRequest(request);
    removeResourceUnavailableForRequest(request);
}

void HVDownloadManagerCache::pruneMemoryIfNeeded()
{
    const qsizetype limit = qsizetype(maximumItemsCount());
    const std::uint64_t byteLimit = maximumBytes();
    // No recency is kept: the entries that go are the last ones of the store's key order.
    if (_signatureToDataCache.size() > limit || _dataCacheBytes > byteLimit) {
        // A copy of the keys, so removing entries does not disturb the walk.
        const QStringList keys = _signatureToDataCache.keys();
        qsizetype next = keys.size() - 1;
        // Goes on until both limits hold. With a limit of 500 entries, 501 small ones lose one,
        // but a few large ones may lose several to get below the byte limit.
        while (next >= 0 && (_signatureToDataCache.size() > limit || _dataCacheBytes > byteLimit))
            removeDataFromCacheForSignature(keys.at(next--));
    }
    // A set has no useful order, so which records go is arbitrary. A dropped one can still be
    // answered from its marker file.
    while (_signatureToResourceUnavailable.size() > limit)
        _signatureToResourceUnavailable.erase(_signatureToResourceUnavailable.begin());
    // Only the number of records is limited here; their size is not counted.
    if (_signatureToServerErrorCache.size() > limit) {
        const QStringList keys = _signatureToServerErrorCache.keys();
        qsizetype next = keys.size() - 1;
        while (next >= 0 && _signatureToServerErrorCache.size() > limit)
            _signatureToServerErrorCache.remove(keys.at(next--));
    }
}

void HVDownloadManagerCache::drain()
{
    // Files and markers stay on disk, so a resource found unavailable earlier can be reported so
    // again from its marker.
    _signatureToResourceUnavailable.clear();
    _signatureToDataCache.clear();
    // Has to be reset together with the store; otherwise the sum would count bytes that no entry
    // holds and later pruning would evict too much.
    _dataCacheBytes = 0;
    _signatureToServerErrorCache.clear();
}
