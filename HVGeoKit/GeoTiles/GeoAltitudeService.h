#pragma once

#include "GeoAltitudeItem.h"
#include "GeoLocationIndexCoordinate.h"
#include "HVDownloadContext.h"

#include "HVMatrix.h"
#include "NSCacheEnumerable.h"
#include "TBDispatchQueue.h"
#include "TBSerialDispatchQueue.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The elevation web services the altitude service can ask; the numbers are the service
// arguments of its operations.
enum GeoAltitudeElevationService : std::uint64_t {
    // XML; the text of the "Elevation" element.
    kUSGSElevationService = 0,
    // XML; the text of the "meters" element.
    kEarthToolsDownloadService = 1,
    // A number as plain text.
    kGeoNamesSRTM3DownloadService = 2,
    kGeoNamesGTOPO30DownloadService = 3,
    // JSON; "height" of the entries of "elevationProfile".
    kMapQuestService = 4,
};

// The ground altitude at a coordinate, from elevation web services. A request is answered at
// once from memory when the coordinate's grid cell (about 19 m) was looked up before; otherwise
// it waits on the service's serial queue "GeoAltitudeService.private" for the next scheduling
// pass, which answers from the result files of earlier passes and sends the rest in batches of
// up to 20 coordinates to MapQuest. Every coordinate of a failed batch tries MapQuest, GeoNames
// SRTM3, EarthTools and GeoNames GTOPO30 one after the other until one of them knows it.
//
// Hosts, the MapQuest key and the GeoNames user name are settings (GeoServiceSettings); they
// never appear in a log line or an error handed on, and go only over https. The GeoNames
// requests carry the account of the setting "GeoAltitudeService geoNamesAccountUserName";
// without one GeoNames is not asked, and a limit GeoNames reports is that request's error.
//
// Blocks run on the caller's thread (memory hits), on the service queue (result files and batch
// answers) or on the main queue (answers of the fallback chain).
class GeoAltitudeService : public platform::Object
{
public:
    using DidFinishBlock = GeoAltitudeItem::CompletionBlock;

    // Settings: base addresses (scheme, host, optional path) and accounts.
    static inline const QString USGSBaseAddressKey = QStringLiteral("GeoAltitudeService usgsBaseAddress");
    static inline const QString EarthToolsBaseAddressKey = QStringLiteral("GeoAltitudeService earthToolsBaseAddress");
    static inline const QString GeoNamesBaseAddressKey = QStringLiteral("GeoAltitudeService geoNamesBaseAddress");
    static inline const QString GeoNamesAccountUserNameKey =
        QStringLiteral("GeoAltitudeService geoNamesAccountUserName");
    static inline const QString MapQuestBaseAddressKey = QStringLiteral("GeoAltitudeService mapQuestBaseAddress");
    // Kept as MapQuest hands it out: already URL-encoded.
    static inline const QString MapQuestKeyKey = QStringLiteral("GeoAltitudeService mapQuestKey");

    // The largest number of coordinates one MapQuest request carries.
    static constexpr qsizetype BatchSize = 20;
    static constexpr double BatchTimeout = 30;
    static constexpr double SingleTimeout = 10;
    // Altitudes below this are answers for "no data".
    static constexpr double LowestAltitude = -1000;
    // The grid of the memory and disk caches: 360 / 2^21 degrees.
    static constexpr double GridStep = 360.0 / 2097152.0;
    static constexpr std::uint64_t GridZoom = 99;

    static const std::shared_ptr<GeoAltitudeService> &sharedInstance();
    // A service whose result files lie in the folder (empty: "GeoElevation" in the
    // application's cache folder).
    static std::shared_ptr<GeoAltitudeService> create(const QString &cachesDirectory = {});
    explicit GeoAltitudeService(const QString &cachesDirectory = {});
    ~GeoAltitudeService() override;

    // ---- Look-ups ----

    // The main entry: from memory at once, else in the next scheduling pass.
    void altitudeForCoordinate(CLLocationCoordinate2D coordinate, DidFinishBlock didFinishBlock);
    // One request to one service; the block runs once on the main queue.
    void altitudeForCoordinate(CLLocationCoordinate2D coordinate, std::int64_t service, DidFinishBlock didFinishBlock);
    // MapQuest, GeoNames SRTM3, EarthTools, GeoNames GTOPO30 until one answers; the altitude
    // found is kept in memory. The block runs once on the main queue.
    void single_altitudeForCoordinate(CLLocationCoordinate2D coordinate, DidFinishBlock didFinishBlock);

    // ---- Memory cache (any thread) ----

    // The altitude kept for the coordinate's grid cell, or GeoLocationUndefinedValue.
    double cachedAltitudeForCoordinate(CLLocationCoordinate2D coordinate);
    void setCachedAltitude(double altitude, CLLocationCoordinate2D coordinate);
    void removedCachedAltitudeForCoordinate(CLLocationCoordinate2D coordinate);
    // Keeps the undefined value, which reads as absent.
    void invalidateCachedAltitudeForCoordinate(CLLocationCoordinate2D coordinate);

    // The grid cell: gx = round(longitude / step), gy = round(latitude / step), folded into
    // x = 2·gx (gx ≥ 0) or −2·gx + 1 (gx < 0), likewise y; zoom 99.
    GeoLocationIndexCoordinate indexForCoordinate(CLLocationCoordinate2D coordinate) const;

    // ---- Disk cache ----

    // The result file of the item's coordinate (group "GeoAltitudeItem").
    QString diskCachePathForItem(const GeoAltitudeItem &item) const;
    // The file of the coordinate in the group "Coordinate".
    QString diskCachePathForCoordinate(CLLocationCoordinate2D coordinate) const;
    // <caches>/<gx/1000>,<gy/1000>/<stringForHash of "group(gx,gy)">.txt
    QString diskCachePathForCoordinate(CLLocationCoordinate2D coordinate, const QString &group) const;
    // Where a single request to the service keeps its answer: each service has a group of its
    // own ("Coordinate" and the service number), so that an answer of one service, or its
    // failure, is never taken for another's.
    QString diskCachePathForCoordinateService(CLLocationCoordinate2D coordinate, std::uint64_t service) const;
    QString applicationCachesDirectory() const;

    // ---- Requests ----

    // The service's request for the coordinate; empty for an unknown service or one whose
    // address, key or account is not set.
    QUrl requestURLForService(std::uint64_t service, CLLocationCoordinate2D coordinate) const;
    // The MapQuest request for the items' coordinates, whatever the service; empty when
    // MapQuest is not set up.
    QUrl requestURLForService(std::uint64_t service, const QList<GeoAltitudeItemPtr> &items) const;
    // "<0x… GeoAltitudeService>": every download of the service carries it.
    QString requestGroupIdentifier() const;

    // For GeoNames (2, 3): whether the answer is an error text.
    bool isErrorResultWithString(const QString &text, std::uint64_t service) const;
    // The text to report for a GeoNames error answer: the service's own, a spent limit included.
    QString parseErrorStringForGeoNamesService(const QString &elevationString) const;
    // URL domain, code −1008 (resource unavailable), the text as description, the URL under
    // NSURL. Keys and accounts are cut from both.
    platform::Error makeErrorWithURL(const QUrl &url, const QString &errorString) const;

    // ---- Scheduling (service queue) ----

    // Runs a pass, asynchronously on the service queue.
    void reschedule();
    void processItemsQueue();
    void processItems(const QList<GeoAltitudeItemPtr> &items);
    bool itemWasCachedAndHandled(const GeoAltitudeItemPtr &item);
    void commitResultItem(const GeoAltitudeItemPtr &item, bool writeToCache);

    // The older per-track-point interface: reads the answer of the context's service and sets
    // the altitude of the context's objects.
    void applyData(const QByteArray &data, const QUrl &url, const std::shared_ptr<HVDownloadContext> &context);

    // ---- Life cycle ----

    void removeAllDownloads();
    std::size_t countOfRemainingDownloads() const;
    // Empties the memory caches and drops the waiting requests without answering them.
    void flush();
    void dispose();

    bool enableDiskCaching() const { return _enableDiskCaching.load(); }
    void setEnableDiskCaching(bool enable) { _enableDiskCaching.store(enable); }
    // Kept for callers; the service does not read it.
    bool downloadAsSupplementOnly() const { return _downloadAsSupplementOnly.load(); }
    void setDownloadAsSupplementOnly(bool supplementOnly) { _downloadAsSupplementOnly.store(supplementOnly); }

    const std::shared_ptr<TBSerialDispatchQueue> &dispatchQueue() const { return _dispatchQueue; }

private:
    // The batch of items answered by the MapQuest answer (or failed with the error).
    void finishBatch(const QList<GeoAltitudeItemPtr> &items, const platform::Error &error);
    // One step of the fallback chain: asks services[index] and goes on with the next one.
    void altitudeForCoordinate(CLLocationCoordinate2D coordinate, const QList<std::uint64_t> &services,
                               qsizetype index, const platform::Error &lastError, DidFinishBlock didFinishBlock);
    // The altitude (or the error) of a single service's answer.
    double altitudeFromSingleAnswer(const QByteArray &data, std::uint64_t service, const QUrl &url,
                                    platform::Error *error);
    // The base address of the setting as text without a closing "/"; empty when not set.
    static QString baseAddressText(const QString &key);
    // The same for a service whose requests carry a key or an account: empty unless https
    // (GeoServiceSettings::secureBaseAddressForKey).
    static QString secureBaseAddressText(const QString &key);
    QString geoNamesUserName() const;
    // The text without the MapQuest key, the GeoNames accounts or any credential a URL in it
    // carries.
    QString redactedText(const QString &text) const;
    platform::Error redactedError(const platform::Error &error) const;
    // Runs the block with the memory matrix, serialised with every other access.
    void withCacheMatrix(const std::function<void(HVMatrix<QVariant> &matrix)> &block);

    std::shared_ptr<TBSerialDispatchQueue> _dispatchQueue;
    // On the service queue only.
    QList<GeoAltitudeItemPtr> _itemsQueue;

    std::mutex _cacheMutex;
    NSCacheEnumerable<QString, double> _cache;

    // The memory matrix is read on the caller's thread, written on the main queue and emptied
    // on the service queue: it lives on a queue of its own that only ever runs the short
    // synchronous accesses of withCacheMatrix(), which makes that queue a lock that waits for
    // nothing else.
    std::shared_ptr<TBSerialDispatchQueue> _cacheMatrixQueue;
    std::shared_ptr<HVMatrix<QVariant>> _cacheMatrix;

    mutable std::mutex _scheduledDownloadsMutex;
    QSet<QString> _scheduledDownloads;

    std::atomic<bool> _downloadAsSupplementOnly{false};
    std::atomic<bool> _enableDiskCaching{true};
    std::atomic<bool> _disposed{false};

    const QString _cachesDirectory;
    mutable std::once_flag _cachesDirectoryOnce;
};
