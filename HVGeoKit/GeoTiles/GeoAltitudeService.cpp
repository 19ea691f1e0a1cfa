/*
 * Finds the altitude of a coordinate, asking the cheapest source first. A request is answered from
 * the memory grid at once, or waits in a queue whose pass looks for a file on disk and sends the
 * rest to MapQuest in batches. Coordinates that a batch leaves without an altitude go one by one
 * through a chain of services; what the chain finds enters the memory grid, while batch results
 * are written to disk. Waiting items belong to a private serial queue, the memory grid to a second
 * one. Download callbacks hold the service weakly.
 */
#include "GeoAltitudeService.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoServiceSettings.h"
#include "GeoSourceManager.h"

#include "Bundle+HVKitAdditions.h"
#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVDownloadManager3.h"
#include "HVTaskQueue.h"
#include "HVTraceLog.h"
#include "HVURLRequest.h"
#include "String+Components.h"
#include "String+Crypto.h"
#include "String+URLEncoding.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Scanner.h"
#include "Platform/Net/URLError.h"
#include "Platform/XML/XMLDocument.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include <cmath>
#include <cstdio>

namespace GeoAltitudeServiceDetail {

// A result file holds one number; anything longer is not one of ours.
constexpr qint64 MaximumResultFileBytes = 64;

const QString FailedToDownload = QStringLiteral("failed to download");

bool isUndefined(double altitude)
{
    // The undefined altitude is an ordinary number, not NaN, so it can be compared; the tolerance
    // allows for rounding.
    return std::fabs(altitude - GeoLocationUndefinedValue) < kInfinitesimalDouble;
}

// Elevation services answer "no data" with large negative numbers (−32768, −9999) or 0.
double sanitizedAltitude(double altitude)
{
    // A true altitude of exactly 0 is given up with the rest, as it cannot be told from "no data".
    // The undefined value comes back undefined, so applying this twice changes nothing.
    return altitude < GeoAltitudeService::LowestAltitude || altitude == 0 ? GeoLocationUndefinedValue : altitude;
}

// The text of UTF-8 data; nothing when the data is no such text.
std::optional<QString> textOfData(const QByteArray &data)
{
    // QString::fromUtf8 would put replacement characters in place of bad bytes and go on; the
    // decoder tells that the data was not text.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The "height" numbers of a MapQuest answer's "elevationProfile" in order (0 for an entry
// without a number); nothing when the answer has no such array or it is empty.
std::optional<QList<double>> mapQuestHeights(const QByteArray &data)
{
    // Broken JSON gives a null document, which is no object and so ends at the next test.
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue profile = document.object().value(QStringLiteral("elevationProfile"));
    if (!profile.isArray() || profile.toArray().isEmpty())
        return std::nullopt;
    // Entries without a number keep their place as 0, because the caller matches heights to items
    // by position: 120, a missing number and 95 give 120, 0 and 95, and the 0 then counts as
    // undefined.
    QList<double> heights;
    for (const QJsonValue &entry : profile.toArray())
        heights.append(entry.toObject().value(QStringLiteral("height")).toDouble(0));
    return heights;
}

// The answer of a request whose service has gone meanwhile; it names no address (the service's
// redaction went with it).
platform::Error serviceGoneError()
{
    return platform::Error::withDescription(platform::Error::UrlDomain, platform::URLError::Cancelled,
                                            QStringLiteral("The altitude service has gone."));
}

// Guards the conversion to std::size_t before a matrix access: -1, the mark of a coordinate
// without a cell, would turn into a huge row number.
bool isValidIndex(const GeoLocationIndexCoordinate &index)
{
    if (index.x < 0)
        return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for index.x");
    if (index.y < 0)
        return hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for index.y");
    return true;
}

// The grid number of a degree value: to the nearest step, halves away from zero.
std::int64_t gridNumber(double degrees)
{
    // 12.4 steps give 12 and -2.5 steps give -3. The argument must be finite and within range of
    // the integer, which the callers test first; the conversion is undefined otherwise.
    return std::int64_t(std::round(degrees / GeoAltitudeService::GridStep));
}

// Maps signed numbers to distinct non-negative ones, as the matrix takes unsigned rows and
// columns: 0, 1 and 2 become 0, 2 and 4, while -1 and -2 become 3 and 5. The result 1 does not
// occur.
std::int64_t foldedGridNumber(std::int64_t number)
{
    return number >= 0 ? 2 * number : -2 * number + 1;
}

// The manager of the geo kit's tile sources carries the batch downloads.
const std::shared_ptr<HVDownloadManager3> &batchDownloadManager()
{
    return GeoSourceManager::sharedInstance()->downloadManager();
}

} // namespace GeoAltitudeServiceDetail

// ---- Life cycle ----

const std::shared_ptr<GeoAltitudeService> &GeoAltitudeService::sharedInstance()
{
    // Never dropped: its destruction at exit would cancel downloads on a download manager that
    // may already be gone.
    static const auto *instance = new std::shared_ptr<GeoAltitudeService>(create());
    return *instance;
}

// Instances must be owned by a shared pointer, because the look-ups call shared_from_this(), which
// throws for an object without such an owner.
std::shared_ptr<GeoAltitudeService> GeoAltitudeService::create(const QString &cachesDirectory)
{
    return std::make_shared<GeoAltitudeService>(cachesDirectory);
}

GeoAltitudeService::GeoAltitudeService(const QString &cachesDirectory)
    : _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("GeoAltitudeService.private")))
    , _cacheMatrixQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("GeoAltitudeService.cache")))
    , _cachesDirectory(!cachesDirectory.isEmpty() ? QDir::cleanPath(cachesDirectory)
                                                  : QDir::cleanPath(HVKitAdditions::applicationCacheFolder()
                                                                    + QStringLiteral("/GeoElevation")))
{
    _cacheMatrix = HVMatrix<QVariant>::initOnDispatchQueue(_cacheMatrixQueue);
}

GeoAltitudeService::~GeoAltitudeService()
{
    // The parts of dispose() that need no reference to the service, which is going away.
    withCacheMatrix([](HVMatrix<QVariant> &matrix) { matrix.removeAllObjects(); });
    // No lock or queue is needed for the list: blocks queued for later hold the service strongly,
    // so none can be left when the destructor runs.
    for (const GeoAltitudeItemPtr &item : std::as_const(_itemsQueue))
        item->dispose();
    _itemsQueue.clear();
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithTarget(this);
    removeAllDownloads();
}

// Empties both memory caches and drops the waiting items, whose callers get no answer. Files on
// disk and requests already sent are left alone.
void GeoAltitudeService::flush()
{
    withCacheMatrix([](HVMatrix<QVariant> &matrix) { matrix.removeAllObjects(); });
    {
        std::lock_guard lock(_cacheMutex);
        _cache.removeAllObjects();
    }
    // Run on the private queue, which owns the list, and waited for; as that queue is serial, a
    // pass in progress ends before the items go.
    _dispatchQueue->synchronouslyDispatchBlock([this] {
        for (const GeoAltitudeItemPtr &item : std::as_const(_itemsQueue))
            item->dispose();
        _itemsQueue.clear();
    });
}

void GeoAltitudeService::dispose()
{
    flush();
    HVTaskQueue::defaultMainQueue()->cancelPerformSelectorsWithTarget(this);
    removeAllDownloads();
    std::lock_guard lock(_scheduledDownloadsMutex);
    _scheduledDownloads.clear();
}

void GeoAltitudeService::removeAllDownloads()
{
    HVDownloadManager3::mainManager()->cancelGroup(requestGroupIdentifier());
}

std::size_t GeoAltitudeService::countOfRemainingDownloads() const
{
    std::lock_guard lock(_scheduledDownloadsMutex);
    return std::size_t(_scheduledDownloads.size());
}

// ---- Look-ups ----

void GeoAltitudeService::altitudeForCoordinate(CLLocationCoordinate2D coordinate, DidFinishBlock didFinishBlock)
{
    if (!HVEnsureParameterNotNil(didFinishBlock))
        return;
    if (!HVEnsure(GeoLocationCoordinate2DIsValid(coordinate))) {
        // No service knows a place that is not on Earth; asking them would only cost a batch.
        didFinishBlock(makeErrorWithURL({}, QStringLiteral("The coordinate %1 is not a valid position.")
                                                .arg(GeoLocationCoordinate2DGetString(coordinate))),
                       GeoLocationUndefinedValue);
        return;
    }
    // A hit is answered before the method returns, on the caller's own thread; a miss is answered
    // later. An entry that was invalidated reads as undefined and goes the long way.
    const double cached = cachedAltitudeForCoordinate(coordinate);
    if (!GeoAltitudeServiceDetail::isUndefined(cached)) {
        didFinishBlock(platform::Error(), cached);
        return;
    }
    auto self = std::static_pointer_cast<GeoAltitudeService>(shared_from_this());
    _dispatchQueue->performDispatchBlock([self, coordinate, didFinishBlock = std::move(didFinishBlock)]() mutable {
        auto item = std::make_shared<GeoAltitudeItem>();
        item->setCoordinate(coordinate);
        item->setCompletionBlock(std::move(didFinishBlock));
        // Each pass empties the list, so the first item after it finds a size of 1 and starts the
        // next pass. Three quick requests give sizes 1, 2 and 3 and one pass.
        self->_itemsQueue.append(item);
        // The first waiting item starts a pass; later ones ride along with it.
        if (self->_itemsQueue.size() < 2)
            self->reschedule();
    });
}

void GeoAltitudeService::reschedule()
{
    auto self = std::static_pointer_cast<GeoAltitudeService>(shared_from_this());
    // Queued behind the running block and not called from it, so requests that are already in line
    // can join the pass.
    _dispatchQueue->asynchronouslyDispatchBlock([self] {
        self->processItemsQueue();
    });
}

void GeoAltitudeService::processItemsQueue()
{
    if (!_dispatchQueue->isCurrentDispatchQueue()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentQueue");
        return;
    }
    if (_itemsQueue.isEmpty())
        return;
    // The list is taken over whole before the work starts; a completion block that asks for
    // another altitude during the pass then adds to a new list and not to the one being walked.
    const QList<GeoAltitudeItemPtr> items = std::exchange(_itemsQueue, {});

    int cachedCount = 0;
    QList<GeoAltitudeItemPtr> batch;
    for (const GeoAltitudeItemPtr &item : items) {
        if (itemWasCachedAndHandled(item)) {
            ++cachedCount;
            continue;
        }
        // With a batch size of B, 2B + 5 items without a file make two full batches and a last one
        // of 5. When nothing is left over, the closing call gets an empty list and returns.
        batch.append(item);
        if (batch.size() >= BatchSize) {
            processItems(batch);
            batch.clear();
        }
    }
    processItems(batch);
    if (platform::debugEnabled() && cachedCount > 0)
        TBLogn(QStringLiteral("#dbg: %1 cached %2").arg(className()).arg(cachedCount));
}

// Answers the item from its file and returns true, or leaves it untouched for the download. The
// read is waited for, so the private queue stands still meanwhile and the local buffer outlives
// the block.
bool GeoAltitudeService::itemWasCachedAndHandled(const GeoAltitudeItemPtr &item)
{
    if (!item || !enableDiskCaching())
        return false;
    const QString path = diskCachePathForItem(*item);
    if (path.isEmpty())
        return false;
    QByteArray content;
    HVDispatchFileManager::fileManagerForDirectory(applicationCachesDirectory())->synchronouslyAccessPath(path, [&] {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            content = file.read(GeoAltitudeServiceDetail::MaximumResultFileBytes);
    });
    // A file that is absent or cannot be opened leaves the content empty and counts as a miss,
    // just as an empty one does.
    const QString text = QString::fromUtf8(content).trimmed();
    if (text.isEmpty())
        return false;
    // A file that holds no number (which the service never writes) is asked for again and
    // then replaced.
    bool ok = false;
    const double altitude = text.toDouble(&ok);
    if (!ok || !std::isfinite(altitude))
        return false;
    item->setAltitude(altitude);
    commitResultItem(item, false);
    return true;
}

void GeoAltitudeService::processItems(const QList<GeoAltitudeItemPtr> &items)
{
    if (!_dispatchQueue->isCurrentDispatchQueue()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _dispatchQueue.isCurrentQueue");
        return;
    }
    if (items.isEmpty())
        return;
    if (platform::debugEnabled())
        TBLogn(QStringLiteral("#dbg: %1 download %2").arg(className()).arg(items.size()));

    auto self = std::static_pointer_cast<GeoAltitudeService>(shared_from_this());
    const QUrl url = requestURLForService(kMapQuestService, items);
    if (url.isEmpty()) {
        // MapQuest is not set up (no key or no address): the batch fails as a whole and each
        // coordinate asks the other services.
        const platform::Error error =
            makeErrorWithURL({}, QStringLiteral("The MapQuest elevation service is not configured."));
        _dispatchQueue->asynchronouslyDispatchBlock([self, items, error] { self->finishBatch(items, error); });
        return;
    }

    auto request = HVURLRequest::requestWithURL(url);
    request->setGroup(requestGroupIdentifier());
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    configuration.setTimeout(BatchTimeout);
    // The download holds the service weakly: a service let go by its owner drops the batch's
    // requests unanswered, as dispose() drops waiting ones.
    std::weak_ptr<GeoAltitudeService> weakSelf = self;
    GeoAltitudeServiceDetail::batchDownloadManager()->downloadURLRequest(
        request, configuration,
        [weakSelf, items, url](const QByteArray &data, const platform::Error &downloadError, std::uint64_t *,
                               HVDownloadResultStats) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            // The address in the error can carry the MapQuest key; redaction comes first so that
            // nothing further along sees it. An empty error must stay empty here, because the next
            // test takes it for success.
            platform::Error error = self->redactedError(downloadError);
            if (!error) {
                const std::optional<QList<double>> heights = GeoAltitudeServiceDetail::textOfData(data)
                                                                 ? GeoAltitudeServiceDetail::mapQuestHeights(data)
                                                                 : std::nullopt;
                if (!heights) {
                    error = self->makeErrorWithURL(url, GeoAltitudeServiceDetail::FailedToDownload);
                } else {
                    // An item without an entry keeps the undefined altitude and is asked for
                    // again through the fallback chain.
                    for (qsizetype i = 0; i < items.size() && i < heights->size(); ++i)
                        items.at(i)->setAltitude(GeoAltitudeServiceDetail::sanitizedAltitude(heights->at(i)));
                }
            }
            if (error)
                HVTrace(QString());
            // The altitudes are set before this block is queued, so finishBatch finds them when it
            // runs on the private queue.
            self->_dispatchQueue->performDispatchBlock([self, items, error] { self->finishBatch(items, error); });
        });
}

// Sends each item one of two ways: with an altitude it is answered and written to disk, without
// one it goes through the single services. For heights 120, -32768 and 95 the first and third are
// committed and the second is asked for again. A failed batch sends all of its items down the
// chain, whose first service is MapQuest once more.
void GeoAltitudeService::finishBatch(const QList<GeoAltitudeItemPtr> &items, const platform::Error &error)
{
    for (const GeoAltitudeItemPtr &item : items) {
        if (item->completionBlock()) {
            if (error || GeoAltitudeServiceDetail::isUndefined(item->altitude()))
                single_altitudeForCoordinate(item->coordinate(), item->completionBlock());
            else
                commitResultItem(item, true);
        }
        // The chain has its own copy of the completion block by now, so dropping the item does not
        // take the answer away.
        item->dispose();
    }
}

void GeoAltitudeService::commitResultItem(const GeoAltitudeItemPtr &item, bool writeToCache)
{
    if (!item)
        return void(hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for item"));
    if (!item->completionBlock())
        return void(hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for item.completionBlock"));
    const double altitude = item->altitude();
    // The caller is answered before the file is written and does not learn of a failed write.
    item->completionBlock()(platform::Error(), altitude);
    if (!writeToCache || !enableDiskCaching())
        return;
    // An undefined altitude on disk would be read back as a valid result by a later pass, so it
    // must not reach the file.
    if (item->altitude() == GeoLocationUndefinedValue)
        return void(hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for !(item.altitude == -9999999.999999)"));
    const QString path = diskCachePathForItem(*item);
    if (path.isEmpty())
        return;
    // Six decimals: 123.456 becomes "123.456000", well within the length that the reader takes in.
    const QByteArray text = QString::asprintf("%f", altitude).toUtf8();
    const auto fileManager = HVDispatchFileManager::fileManagerForDirectory(applicationCachesDirectory());
    fileManager->asynchronouslyAccessPath(path, [fileManager, path, text] {
        platform::Error error;
        // The file lies in a folder named after its region of the grid, which may not exist yet.
        if (!fileManager->ensureParentDirectoryForFileAtPath(path, &error)) {
            HVTrace(error.description());
            return;
        }
        // Written whole or not at all: a reader never finds half a number.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            HVTrace(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    });
}

// ---- Fallback chain and single services ----

void GeoAltitudeService::single_altitudeForCoordinate(CLLocationCoordinate2D coordinate, DidFinishBlock didFinishBlock)
{
    // The order of asking. The first service to give a usable altitude ends the chain, so a
    // service further down costs a request just when those before it failed or had no data.
    static const QList<std::uint64_t> chain = {kMapQuestService, kGeoNamesSRTM3DownloadService,
                                               kEarthToolsDownloadService, kGeoNamesGTOPO30DownloadService};
    altitudeForCoordinate(coordinate, chain, 0, platform::Error(), std::move(didFinishBlock));
}

// Asks services[index] and, from its answer, calls itself with the next index until an altitude is
// found, a request is cancelled or the list ends. The position and the last error travel in the
// arguments, so several chains can run side by side without sharing their progress.
void GeoAltitudeService::altitudeForCoordinate(CLLocationCoordinate2D coordinate, const QList<std::uint64_t> &services,
                                               qsizetype index, const platform::Error &lastError,
                                               DidFinishBlock didFinishBlock)
{
    if (!didFinishBlock)
        return;
    if (index >= services.size()) {
        // Every service failed or knew nothing: the last error, or one that says so, never a
        // silent success with no altitude.
        const platform::Error error =
            lastError ? lastError
                      : makeErrorWithURL({}, QStringLiteral("No elevation service knows the altitude at %1.")
                                                 .arg(GeoLocationCoordinate2DGetString(coordinate)));
        didFinishBlock(error, GeoLocationUndefinedValue);
        return;
    }
    std::weak_ptr<GeoAltitudeService> weakSelf = std::static_pointer_cast<GeoAltitudeService>(shared_from_this());
    altitudeForCoordinate(coordinate, std::int64_t(services.at(index)),
                          [weakSelf, coordinate, services, index, lastError,
                           didFinishBlock](const platform::Error &error, double altitude) {
                              const auto self = weakSelf.lock();
                              if (!self) {
                                  didFinishBlock(error ? error : GeoAltitudeServiceDetail::serviceGoneError(),
                                                 GeoLocationUndefinedValue);
                                  return;
                              }
                              if (!error && !GeoAltitudeServiceDetail::isUndefined(altitude)) {
                                  // Kept for the whole grid cell, so a neighbouring coordinate
                                  // that rounds to the same cell is answered from memory.
                                  self->setCachedAltitude(altitude, coordinate);
                                  didFinishBlock(platform::Error(), altitude);
                                  return;
                              }
                              // Cancelled requests (dispose) end the chain instead of asking
                              // the next service.
                              if (error && error.domain() == platform::Error::UrlDomain
                                  && error.code() == platform::URLError::Cancelled) {
                                  didFinishBlock(error, GeoLocationUndefinedValue);
                                  return;
                              }
                              // A service without data but without error keeps the earlier error
                              // alive. If MapQuest times out and the other three answer "no data",
                              // the caller gets the time-out and not the general message.
                              self->altitudeForCoordinate(coordinate, services, index + 1, error ? error : lastError,
                                                          didFinishBlock);
                          });
}

// Sends one request to one service and turns the answer into an altitude or an error. The memory
// grid is not asked first, and an undefined altitude can come without an error, which the chain
// reads as a cue to move on.
void GeoAltitudeService::altitudeForCoordinate(CLLocationCoordinate2D coordinate, std::int64_t service,
                                               DidFinishBlock didFinishBlock)
{
    if (!HVEnsureParameterNotNil(didFinishBlock))
        return;
    // A request that cannot be made is answered as the download service answers: on the main
    // queue, later.
    const auto failLater = [&didFinishBlock](const platform::Error &error) {
        TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock(
            [didFinishBlock, error] { didFinishBlock(error, GeoLocationUndefinedValue); });
    };
    const bool valid = GeoLocationCoordinate2DIsValid(coordinate)
                       || hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for GeoLocationCoordinate2DIsValid(aCoordinate)");
    const bool notZero = !GeoLocationCoordinate2DEquals(coordinate, GeoLocationCoordinate2DZero)
                         || hvdebug::fail(HV_CHECK_SITE(false),
                                          "#ensure failed for !(GeoLocationCoordinate2DEquals(aCoordinate, GeoLocationCoordinate2DZero))");
    if (!valid || !notZero) {
        failLater(makeErrorWithURL({}, QStringLiteral("The coordinate %1 is not a valid position.")
                                           .arg(GeoLocationCoordinate2DGetString(coordinate))));
        return;
    }
    const QUrl url = service >= 0 ? requestURLForService(std::uint64_t(service), coordinate) : QUrl();
    if (url.isEmpty()) {
        HVDebugBreak(QStringLiteral("#ensure failed for url"));
        failLater(makeErrorWithURL({}, QStringLiteral("The elevation service %1 is not available.").arg(service)));
        return;
    }

    auto request = HVURLRequest::requestWithURL(url);
    if (enableDiskCaching())
        request->setDownloadPath(diskCachePathForCoordinateService(coordinate, std::uint64_t(service)));
    request->setGroup(requestGroupIdentifier());
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    configuration.setTimeout(SingleTimeout);
    // Held weakly: the download manager may keep the block after the service has gone.
    std::weak_ptr<GeoAltitudeService> weakSelf = std::static_pointer_cast<GeoAltitudeService>(shared_from_this());
    HVDownloadManager3::mainManager()->downloadURLRequest(
        request, configuration,
        [weakSelf, service, url, didFinishBlock](const QByteArray &data, const platform::Error &downloadError,
                                                 std::uint64_t *rewriteState, HVDownloadResultStats) {
            const auto self = weakSelf.lock();
            if (!self) {
                didFinishBlock(GeoAltitudeServiceDetail::serviceGoneError(), GeoLocationUndefinedValue);
                return;
            }
            platform::Error error;
            double altitude = GeoLocationUndefinedValue;
            if (downloadError || data.isNull())
                error = downloadError ? self->redactedError(downloadError)
                                      : self->makeErrorWithURL(url, GeoAltitudeServiceDetail::FailedToDownload);
            else
                altitude = self->altitudeFromSingleAnswer(data, std::uint64_t(service), url, &error);
            altitude = GeoAltitudeServiceDetail::sanitizedAltitude(altitude);
            // An error, be it in the download or in the answer's content, is marked for the
            // download manager as an unavailable resource. The pointer may be null, hence the
            // test.
            if (error && rewriteState)
                *rewriteState = HVDownloadRewriteStateResourceUnavailable;
            didFinishBlock(error, altitude);
        });
}

// Returns the service's number as it stands; making "no data" values undefined is left to the
// caller. The error is written just when the answer cannot be used, and an unknown service gives
// the undefined altitude without an error.
double GeoAltitudeService::altitudeFromSingleAnswer(const QByteArray &data, std::uint64_t service, const QUrl &url,
                                                   platform::Error *error)
{
    const std::optional<QString> text = GeoAltitudeServiceDetail::textOfData(data);
    if (!text) {
        platform::setError(error, makeErrorWithURL(url, GeoAltitudeServiceDetail::FailedToDownload));
        return GeoLocationUndefinedValue;
    }
    switch (service) {
    case kUSGSElevationService:
        return platform::Scanner::doubleValueOfString(Components::contentsOfTag(*text, QStringLiteral("Elevation")));
    case kEarthToolsDownloadService:
        return platform::Scanner::doubleValueOfString(Components::contentsOfTag(*text, QStringLiteral("meters")));
    case kGeoNamesSRTM3DownloadService:
    case kGeoNamesGTOPO30DownloadService:
        // GeoNames sends its errors as text where the number would be, so the test has to come
        // before the scan, which would lose the message.
        if (isErrorResultWithString(*text, service)) {
            const QString parsed = parseErrorStringForGeoNamesService(*text);
            platform::setError(error, makeErrorWithURL(url, parsed.isNull() ? *text : parsed));
            return GeoLocationUndefinedValue;
        }
        return platform::Scanner::doubleValueOfString(*text);
    case kMapQuestService: {
        const std::optional<QList<double>> heights = GeoAltitudeServiceDetail::mapQuestHeights(data);
        if (!heights) {
            platform::setError(error, makeErrorWithURL(url, GeoAltitudeServiceDetail::FailedToDownload));
            return GeoLocationUndefinedValue;
        }
        return heights->first();
    }
    default:
        return GeoLocationUndefinedValue;
    }
}

// ---- Memory cache ----

void GeoAltitudeService::withCacheMatrix(const std::function<void(HVMatrix<QVariant> &matrix)> &block)
{
    // The call waits for the block, so blocks may capture the caller's local variables by
    // reference.
    _cacheMatrixQueue->synchronouslyDispatchBlock([&] { block(*_cacheMatrix); });
}

double GeoAltitudeService::cachedAltitudeForCoordinate(CLLocationCoordinate2D coordinate)
{
    const GeoLocationIndexCoordinate index = indexForCoordinate(coordinate);
    if (!GeoAltitudeServiceDetail::isValidIndex(index))
        return GeoLocationUndefinedValue;
    QVariant value;
    withCacheMatrix([&](HVMatrix<QVariant> &matrix) {
        value = matrix.objectAtRow(std::size_t(index.x), std::size_t(index.y));
    });
    return value.isValid() ? value.toDouble() : GeoLocationUndefinedValue;
}

void GeoAltitudeService::setCachedAltitude(double altitude, CLLocationCoordinate2D coordinate)
{
    const GeoLocationIndexCoordinate index = indexForCoordinate(coordinate);
    if (!GeoAltitudeServiceDetail::isValidIndex(index))
        return;
    withCacheMatrix([&](HVMatrix<QVariant> &matrix) {
        matrix.setObject(QVariant(altitude), std::size_t(index.x), std::size_t(index.y));
    });
}

void GeoAltitudeService::removedCachedAltitudeForCoordinate(CLLocationCoordinate2D coordinate)
{
    const GeoLocationIndexCoordinate index = indexForCoordinate(coordinate);
    if (!GeoAltitudeServiceDetail::isValidIndex(index))
        return;
    // The cell is emptied, but a file on disk stays, so the next look-up may be answered from it.
    withCacheMatrix([&](HVMatrix<QVariant> &matrix) {
        matrix.removeObjectAtRow(std::size_t(index.x), std::size_t(index.y));
    });
}

void GeoAltitudeService::invalidateCachedAltitudeForCoordinate(CLLocationCoordinate2D coordinate)
{
    if (!GeoLocationCoordinate2DIsValid(coordinate))
        return void(hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for GeoLocationCoordinate2DIsValid(aCoordinate)"));
    // Overwrites the cell with the undefined value instead of emptying it; to
    // altitudeForCoordinate both are a miss.
    setCachedAltitude(GeoLocationUndefinedValue, coordinate);
}

// Longitude picks the row and latitude the column. A coordinate 3 steps west and 5 steps north
// falls into row 7, column 10. Altitudes are thus kept per cell of one grid step, not per exact
// position.
GeoLocationIndexCoordinate GeoAltitudeService::indexForCoordinate(CLLocationCoordinate2D coordinate) const
{
    // A position without numbers has no cell (rounding it would be undefined).
    if (!std::isfinite(coordinate.latitude) || !std::isfinite(coordinate.longitude)
        || std::fabs(coordinate.latitude) > 360 || std::fabs(coordinate.longitude) > 360)
        return {-1, -1, GridZoom};
    using GeoAltitudeServiceDetail::foldedGridNumber;
    using GeoAltitudeServiceDetail::gridNumber;
    return {foldedGridNumber(gridNumber(coordinate.longitude)), foldedGridNumber(gridNumber(coordinate.latitude)), GridZoom};
}

// ---- Disk cache ----

QString GeoAltitudeService::applicationCachesDirectory() const
{
    std::call_once(_cachesDirectoryOnce, [this] { HVDispatchFileManager::fileManagerForDirectory(_cachesDirectory); });
    return _cachesDirectory;
}

QString GeoAltitudeService::diskCachePathForItem(const GeoAltitudeItem &item) const
{
    // The group becomes part of the hashed name, so an item's plain number and a service's answer
    // for the same coordinate lie in different files.
    return diskCachePathForCoordinate(item.coordinate(), QStringLiteral("GeoAltitudeItem"));
}

QString GeoAltitudeService::diskCachePathForCoordinate(CLLocationCoordinate2D coordinate) const
{
    return diskCachePathForCoordinate(coordinate, QStringLiteral("Coordinate"));
}

QString GeoAltitudeService::diskCachePathForCoordinateService(CLLocationCoordinate2D coordinate, std::uint64_t service) const
{
    return diskCachePathForCoordinate(coordinate, QStringLiteral("Coordinate%1").arg(service));
}

QString GeoAltitudeService::diskCachePathForCoordinate(CLLocationCoordinate2D coordinate, const QString &group) const
{
    // An empty path means that there is no file for this coordinate; rounding a value that is not
    // finite would be undefined.
    if (!std::isfinite(coordinate.latitude) || !std::isfinite(coordinate.longitude)
        || std::fabs(coordinate.latitude) > 360 || std::fabs(coordinate.longitude) > 360)
        return {};
    const std::int64_t gx = GeoAltitudeServiceDetail::gridNumber(coordinate.longitude);
    const std::int64_t gy = GeoAltitudeServiceDetail::gridNumber(coordinate.latitude);
    const QString key = QStringLiteral("%1(%2,%3)").arg(group).arg(gx).arg(gy);
    // "%.0f" rounds halves to even and keeps the sign of small negatives ("-0"), as the files
    // already on disk are named; it prints no decimal point, so the locale plays no part.
    char folder[64];
    // For the grid numbers 13405 and 52520 the folder is "13,53"; 52500 would give 52, the even
    // neighbour of 52.5, and -400 gives "-0". Changing the rounding or the key would leave
    // existing files unfound.
    std::snprintf(folder, sizeof folder, "%.0f,%.0f", double(gx) / 1000.0, double(gy) / 1000.0);
    return applicationCachesDirectory() + QLatin1Char('/') + QString::fromLatin1(folder) + QLatin1Char('/')
           + Crypto::stringForHash(key) + QStringLiteral(".txt");
}

// ---- Requests ----

namespace {

// The address as text without trailing slashes, so that a path can follow it; empty for none.
QString addressTextWithoutTrailingSlash(const QUrl &base)
{
    if (base.isEmpty())
        return {};
    // Fully encoded, as the joined text is later parsed in strict mode, which does not accept raw
    // special characters.
    QString text = base.toString(QUrl::FullyEncoded);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

QString GeoAltitudeService::baseAddressText(const QString &key)
{
    return addressTextWithoutTrailingSlash(GeoServiceSettings::baseAddressForKey(key));
}

QString GeoAltitudeService::geoNamesUserName() const
{
    return GeoServiceSettings::stringForKey(GeoNamesAccountUserNameKey);
}

QString GeoAltitudeService::secureBaseAddressText(const QString &key)
{
    return addressTextWithoutTrailingSlash(GeoServiceSettings::secureBaseAddressForKey(key));
}

// Returns an empty address when the service is unknown or lacks its base address, user name or
// key; the caller takes that as a service that is not available.
QUrl GeoAltitudeService::requestURLForService(std::uint64_t service, CLLocationCoordinate2D coordinate) const
{
    QString text;
    switch (service) {
    case kUSGSElevationService:
        text = baseAddressText(USGSBaseAddressKey);
        if (text.isEmpty())
            return {};
        // X is the longitude and Y the latitude, the reverse of the order in the other requests.
        text += QStringLiteral("/XMLWebServices/TNM_Elevation_Service.asmx/getElevation") + QLatin1Char('?')
                + QString::asprintf("X_Value=%f&Y_Value=%f&Elevation_Units=METERS&Source_Layer=-1&Elevation_Only=1",
                                    coordinate.longitude, coordinate.latitude);
        break;
    case kEarthToolsDownloadService:
        text = baseAddressText(EarthToolsBaseAddressKey);
        if (text.isEmpty())
            return {};
        text += QString::asprintf("/height/%f/%f", coordinate.latitude, coordinate.longitude);
        break;
    case kGeoNamesSRTM3DownloadService:
    case kGeoNamesGTOPO30DownloadService: {
        text = secureBaseAddressText(GeoNamesBaseAddressKey);
        const QString userName = geoNamesUserName();
        if (text.isEmpty() || userName.isEmpty())
            return {};
        // Encoded because it goes into the query, where an & in the name would end the parameter.
        const QString encodedUserName = URLEncoding::encodedURLStringUsingEncoding(userName, QStringConverter::Utf8);
        if (service == kGeoNamesSRTM3DownloadService)
            text += QString::asprintf("/srtm3?lats=%f&lngs=%f", coordinate.latitude, coordinate.longitude);
        else
            text += QString::asprintf("/gtopo30?lat=%f&lng=%f", coordinate.latitude, coordinate.longitude);
        // The name is filled in before the parts are joined, as arg() on the whole could also take
        // percent sequences in the address for place markers.
        text += QStringLiteral("&username=%1&style=full").arg(encodedUserName);
        break;
    }
    case kMapQuestService: {
        text = secureBaseAddressText(MapQuestBaseAddressKey);
        const QString key = GeoServiceSettings::stringForKey(MapQuestKeyKey);
        if (text.isEmpty() || key.isEmpty())
            return {};
        text += QStringLiteral("/elevation/v1/profile?key=%1").arg(key)
                + QString::asprintf("&shapeFormat=raw&unit=m&useFilter=true&outFormat=json&latLngCollection=%f,%f",
                                    coordinate.latitude, coordinate.longitude);
        break;
    }
    default:
        return {};
    }
    // Strict mode refuses malformed text instead of repairing it, and a refused address is
    // returned as empty.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QUrl GeoAltitudeService::requestURLForService(std::uint64_t, const QList<GeoAltitudeItemPtr> &items) const
{
    QString text = secureBaseAddressText(MapQuestBaseAddressKey);
    const QString key = GeoServiceSettings::stringForKey(MapQuestKeyKey);
    if (text.isEmpty() || key.isEmpty())
        return {};
    QStringList coordinates;
    coordinates.reserve(items.size());
    // Latitude then longitude, six decimals, all in one comma-separated row: two items give four
    // numbers. The order matters, as the answer's heights are matched to the items by position.
    for (const GeoAltitudeItemPtr &item : items)
        if (item)
            coordinates.append(QString::asprintf("%.6f,%.6f", item->coordinate().latitude, item->coordinate().longitude));
    QString query = QStringLiteral("/elevation/v1/profile?key=%1&__OPTIONS__&latLngCollection=%2")
                        .arg(key, coordinates.join(QLatin1Char(',')));
    const QStringList options{QStringLiteral("shapeFormat=raw"), QStringLiteral("unit=m"), QStringLiteral("useFilter=true"),
                              QStringLiteral("outFormat=json")};
    query.replace(QStringLiteral("__OPTIONS__"), options.join(QLatin1Char('&')));
    const QUrl url(text + query, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QString GeoAltitudeService::requestGroupIdentifier() const
{
    // The object's address makes the group its own, so cancelling it leaves the requests of
    // another instance alone.
    return QString::asprintf("<%p %s>", static_cast<const void *>(this), "GeoAltitudeService");
}

// ---- Answers and errors ----

bool GeoAltitudeService::isErrorResultWithString(const QString &text, std::uint64_t service) const
{
    if (service != kGeoNamesSRTM3DownloadService && service != kGeoNamesGTOPO30DownloadService)
        return false;
    return text.contains(QLatin1String("Error:")) || text.contains(QLatin1String("ERR:"));
}

// Hands the text back unchanged as the error's description; a spent limit is merely traced as
// well. Null comes back as null, and the caller then uses the raw text.
QString GeoAltitudeService::parseErrorStringForGeoNamesService(const QString &elevationString) const
{
    if (elevationString.isNull()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for elevationString");
        return elevationString;
    }
    // A spent limit is the service's error like any other; the account stays the one the
    // settings name.
    const bool limitReported = elevationString.contains(QLatin1String("hourly limit"))
                               || elevationString.contains(QLatin1String("daily limit"))
                               || (elevationString.contains(QLatin1String("exceeded"))
                                   && elevationString.contains(QLatin1String("throttle")));
    if (limitReported)
        HVTrace(QStringLiteral("GeoNames reports the account's limit"));
    return elevationString;
}

// Address and description are both redacted, since the query can hold the MapQuest key or the
// GeoNames user name. The code differs from the cancelled one, so the fallback chain goes on to
// the next service after such an error.
platform::Error GeoAltitudeService::makeErrorWithURL(const QUrl &url, const QString &errorString) const
{
    QVariantMap userInfo{{platform::Error::LocalizedDescriptionKey, redactedText(errorString)}};
    if (!url.isEmpty())
        userInfo.insert(platform::Error::UrlKey, QUrl(redactedText(url.toString(QUrl::FullyEncoded))));
    return platform::Error(platform::Error::UrlDomain, platform::URLError::ResourceUnavailable, userInfo);
}

QString GeoAltitudeService::redactedText(const QString &text) const
{
    return GeoServiceSettings::redactedSecrets(text, {MapQuestKeyKey, GeoNamesAccountUserNameKey});
}

platform::Error GeoAltitudeService::redactedError(const platform::Error &error) const
{
    return GeoServiceSettings::redactedError(error, [this](const QString &text) { return redactedText(text); });
}

// ---- Older interface ----

void GeoAltitudeService::applyData(const QByteArray &data, const QUrl &url,
                                   const std::shared_ptr<HVDownloadContext> &context)
{
    if (!HVEnsureParameterNotNil(context))
        return;
    const std::uint64_t service = context->elevationService();
    // 0 stands for no altitude found and is turned away below with the other unusable values.
    double altitude = 0;
    switch (service) {
    case kUSGSElevationService:
    case kEarthToolsDownloadService: {
        platform::Error parseError;
        const platform::XMLDocument document = platform::XMLDocument::fromData(data, &parseError);
        // Data that is no XML is taken as a service that is down; the context gets the message and
        // the track points keep their altitudes.
        if (document.isNull()) {
            context->setErrorString(QStringLiteral("The service at %1 seems not to be available.")
                                        .arg(redactedText(url.toString(QUrl::FullyEncoded))));
            return;
        }
        const QString path = service == kUSGSElevationService
                                 ? QStringLiteral("./USGS_Elevation_Web_Service_Query/Elevation_Query/Elevation")
                                 : QStringLiteral("./height/meters");
        altitude = HVKitCoreAdditions::numberForXPath(document.documentNode(), path).value_or(0);
        break;
    }
    case kMapQuestService: {
        const std::optional<QList<double>> heights = GeoAltitudeServiceDetail::mapQuestHeights(data);
        altitude = heights ? heights->first() : 0;
        break;
    }
    case kGeoNamesSRTM3DownloadService:
    case kGeoNamesGTOPO30DownloadService:
        altitude = platform::Scanner::doubleValueOfString(QString::fromUtf8(data));
        break;
    default:
        return;
    }
    // NaN is caught by neither comparison, so it needs the test for a finite number.
    if (altitude < LowestAltitude || altitude == 0 || !std::isfinite(altitude))
        return;
    for (const std::shared_ptr<platform::Object> &object : context->elevationForTrackPointSet())
        object->setValueForKey(QVariant(altitude), QStringLiteral("altitude"));
    std::lock_guard lock(_cacheMutex);
    // Stored under the request's full address and not by grid cell: this cache is separate from
    // the matrix and shares its lock with flush().
    _cache.setObject(altitude, url.toString(QUrl::FullyEncoded));
}
