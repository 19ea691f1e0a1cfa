#pragma once

#include "GeoFindRouteRequest.h"
#include "GeoFindRouteServiceProtocol.h"
#include "GeoLocationRegion.h"
#include "HVDownloadManager3.h"
#include "HVDownloadManagerConfiguration.h"
#include "HVURLRequest.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Location/Location.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// The web routing provider: answers two-point fetch requests with the GraphHopper routing web
// service. For each fetch it first learns whether the service has elevation data for the area
// (remembered per area for the rest of the process), downloads the route through the main
// download manager into a disk cache of its own, decodes the answer's encoded polyline into one
// track and calls back. Once the service reports its request limit (HTTP status 429) it declines
// every request for the rest of the process, so that the route finder falls back to another
// provider.
//
// The service's address and API key are settings ("GeoFindRouteGraphHopper baseAddress",
// "GeoFindRouteGraphHopper apiKey"); without a key the provider declines every request. The key
// is cut from every error it passes on and every line it logs, and goes only over https: a plain
// http address counts as none.
//
// Everything runs on the provider's queue (the main queue, where the main download manager
// calls back).
class GeoFindRouteGraphHopper : public platform::Object, public GeoFindRouteServiceProtocol
{
public:
    static inline const QString BaseAddressDefaultsKey = QStringLiteral("GeoFindRouteGraphHopper baseAddress");
    static inline const QString APIKeyDefaultsKey = QStringLiteral("GeoFindRouteGraphHopper apiKey");

    explicit GeoFindRouteGraphHopper(TBDispatchQueuePtr dispatchQueue);
    static std::shared_ptr<GeoFindRouteGraphHopper> initOnDispatchQueue(const TBDispatchQueuePtr &dispatchQueue);

    // ---- Provider ----
    static QString classIdentifier();
    QString identifier() const override { return classIdentifier(); }
    double priority() const override { return 0; }
    // No once the request limit was reached, without key or address, for criteria that are not
    // shortest-distance or ask for offline routing.
    bool isConfigured() const override;
    bool canEvaluatePredicate(const GeoFindRoutePredicatePtr &predicate,
                              const QList<GeoFindRouteTransitLocationPtr> &transitLocations) override;
    // Routes a fetch request (provider 105, two via points); the progress handler is not called.
    void findRouteWithRequest(const GeoFindRouteRequestPtr &request, const ProgressHandler &progressHandler,
                              const CompletionHandler &completionHandler) override;
    // Cancels the downloads of the request's tree.
    void cancelRequest(const GeoFindRouteRequestPtr &request) override;

    // Answers that arrive afterwards are dropped.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // ---- Process-wide values ----
    static bool hasAPILimitReached();
    // The cache folder "GraphHopper" in the application's cache folder.
    static QString applicationCachesDirectory();
    // The folder, the signature's first two characters, the signature with the response type
    // as extension ("ab/abc123.json").
    static QString diskCachePathForURLRequest(const HVURLRequest &urlRequest);
    static QString diskCachePathForRequest(const GeoFindRouteRequest &request);
    // One group per root request: every download of a root shares it.
    QString groupIdentifierForRequest(const GeoFindRouteRequestPtr &request) const;
    const std::shared_ptr<HVDownloadManager3> &downloadManager() const;
    // Time-out 10 s, fresh for 2,629,800 s, at most 1 retry, priority 8.
    static const HVDownloadManagerConfiguration &downloadManagerConfiguration();
    // "foot", "hike", "bike", "mtb", "racingbike", "car"; "bike" for values not listed.
    static QString vehicleForNetworkType(std::uint64_t networkType);

    // ---- Steps ----
    using URLRequestCompletion
        = std::function<void(const std::shared_ptr<HVURLRequest> &urlRequest, const platform::Error &error)>;
    using ElevationCompletion = std::function<void(bool hasElevation, const platform::Error &error)>;

    void urlRequestForRequest(const GeoFindRouteRequestPtr &request, const URLRequestCompletion &completion);
    void urlRequestForGraphHopperRequest(const GeoFindRouteRequestPtr &request, const URLRequestCompletion &completion);
    // The route URL with its placeholders, on the configured base address; null without one or
    // when it is not https.
    static QString urlTemplateForGraphHopper();
    // The info URL of the area, key included; null without a base address.
    static QString infoURLStringForRegion(double minimumLatitude, double minimumLongitude, double maximumLatitude,
                                          double maximumLongitude);
    // The key from the settings, read once per process; empty when none is set.
    static QString apiKeyForGraphHopper();
    // "mrv" while the key is the one the program ships, "public" for a key of the user's.
    static QString apiKeyLabel();
    void hasElevationForGraphHopperTransitLocations(const QList<GeoFindRouteTransitLocationPtr> &transitLocations,
                                                    const QString &vehicleType, const ElevationCompletion &completion);
    static bool graphHopperHasElevetionForRegion(const GeoLocationRegion &region);
    static void cacheGraphHopperHasElevetion(bool hasElevation, const GeoLocationRegion &region);
    // Puts one track, state Finished, or the error, state Failed, into the request.
    void decodeDownloadRequest(const GeoFindRouteRequestPtr &request, const QByteArray &data,
                               const platform::Error &error);
    GeoLocationTrackPtr decodeTrackFromString(const QString &string, const GeoFindRouteRequest &request,
                                              platform::Error *error) const;
    QList<platform::Location> decodeLocationsFromGraphHopperJSONString(const QString &string, bool elevation,
                                                                       platform::Error *error) const;
    // The points of the polyline; complete is false when the text is cut or malformed.
    static QList<platform::Location> loctionsFromEncodedPolylineString(const QString &string, bool elevation,
                                                                       bool *complete = nullptr);
    // A status 429 sets the process-wide request-limit flag.
    static bool validateAPILimitReachedFromError(const platform::Error &error);
    static void trackEventWithKey(const QString &key, const platform::Error &error);

    // The error with the API key cut from every text it carries, its underlying errors too.
    static platform::Error redactedError(const platform::Error &error);
    // The text with the API key and credential parameters cut out.
    static QString redactedText(const QString &text);

    // Where usage events go: the usage statistic of a framework above this kit installs itself
    // here; without one, events go nowhere.
    using UsageEventHandler = std::function<void(const QString &eventName)>;
    static void setUsageEventHandler(UsageEventHandler handler);

    // Debug switch "GraphHopperAPILimitReached": answer as if the request limit was reached.
    static std::atomic<bool> dbgGeoFindRouteGraphHopperAPILimitReached;

    // Forgets the process-wide values (request-limit flag, elevation areas, key, cache folder),
    // for tests that run one after the other in one process.
    static void resetProcessValuesForTesting();

private:
    bool ensureOnQueue() const;

    bool _disposed = false;
    TBDispatchQueuePtr _dispatchQueue;
};

// The usage event "Routing/GraphHopper/<key>/<texts...>" handed to the usage event handler;
// answers the event's name.
QString TrackEvent_GraphHopper(const QString &key, const QStringList &texts);
