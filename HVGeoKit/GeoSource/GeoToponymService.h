#pragma once

#include "GeoLocationCoordinate2D.h"
#include "GeoToponym.h"

#include "HVObject.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Reverse geocoding: turns a coordinate into a GeoToponym. Asks the platform's geocoder when
// the application may use the platform's map services and street detail is wanted, and
// otherwise (or when the platform geocoder cannot reach its service) a Nominatim reverse
// geocoding web service, whose replies the download manager also keeps on disk. Successful
// answers stay in memory, keyed by the coordinate printed with six decimals.
//
// One shared instance. Lookups run on the serial queue "GeoToponym.private"; handlers run on
// the queue the caller names. Every operation may be called from any thread.
class GeoToponymService : public HVObject
{
public:
    using CompletionHandler = std::function<void(const GeoToponymPtr &toponym, const platform::Error &error)>;

    // The settings that name the web service.
    static inline const QString BaseAddressKey = QStringLiteral("GeoToponymService baseAddress");
    // The download group of the service's web requests.
    static inline const QString DownloadGroup = QStringLiteral("GeoToponymService");

    static const std::shared_ptr<GeoToponymService> &sharedInstance();
    GeoToponymService();

    // Answers once, asynchronously, on the completion queue (null: the main queue): a record
    // or null, and an error or a null error. The zoom level (tile-zoom convention) asks for
    // detail; it is not part of the memory cache's key.
    void toponymForCoordinate(CLLocationCoordinate2D coordinate, unsigned zoomLevel,
                              const TBDispatchQueuePtr &completionQueue, CompletionHandler completionHandler);
    // The same at zoom level 14.
    void toponymForCoordinate(CLLocationCoordinate2D coordinate, const TBDispatchQueuePtr &completionQueue,
                              CompletionHandler completionHandler);

    // The canonical key of a country or region name ("Bavaria" gives "DE-Bavaria"), or the name
    // itself when it has none.
    static QString canonicalCountryName(const QString &name);
    // The application's "CountryNames" entry of the name's canonical key: the key itself when
    // the table has no entry, "" for a null name.
    static QString localizedCountryName(const QString &name);
    // The application's "CountryNames" entry of the key (the key when it has none; "" for null).
    static QString applicationCountryNameForKey(const QString &key);
    static void ensureCanonicalCountryNameMapping();
    // The user's preferred languages, best first ("de-DE", "de", "en"); never empty. Web
    // services are asked in the first.
    static QStringList preferredLanguages();

    // Empties the memory cache.
    void flush();
    // Empties the memory cache and cancels the pending web requests; the service stays usable.
    void dispose() override;

    // Whether lookups may ask the platform's geocoder: by default when the application declares
    // the maps entitlement. Set it where a platform geocoder is installed (tests); nullopt
    // restores the default.
    void setUsesPlatformGeocoder(std::optional<bool> uses);
    bool usesPlatformGeocoder() const;

    // "CLGeocoder_<latitude>, <longitude>", six decimals each.
    QString cacheKeyForCoordinate(CLLocationCoordinate2D coordinate) const;
    // <caches>/GeoToponym/<h0h1>/<h>.json, h the SHA-256 of the URL's text in hexadecimal; empty for
    // an empty URL.
    QString diskCachePathForURL(const QUrl &url) const;
    // The application's caches folder followed by "GeoToponym".
    QString applicationCachesDirectory() const;
    // The web request for the coordinate; empty when the service's address is not configured.
    QUrl requestURLForCoordinate(CLLocationCoordinate2D coordinate, unsigned zoomLevel) const;
    // An error of the URL domain with the message as description and the URL's text.
    static platform::Error makeErrorWithURL(const QUrl &url, qint64 code, const QString &errorString);

    // Fills the record's fields from a reply's "address" dictionary, the first key in the
    // service's precedence order winning each field.
    static void fillToponymFromAddress(GeoToponym &record, const QVariantMap &address);

private:
    void lookup(CLLocationCoordinate2D coordinate, unsigned zoomLevel, const TBDispatchQueuePtr &completionQueue,
                const CompletionHandler &completionHandler);
    void p_toponymCLGeocoderForCoordinate(CLLocationCoordinate2D coordinate, CompletionHandler completionHandler);
    void p_toponymOSMGeocoderForCoordinate(CLLocationCoordinate2D coordinate, unsigned zoomLevel,
                                           CompletionHandler completionHandler);
    GeoToponymPtr cachedToponym(const QString &key) const;
    void cacheToponym(const GeoToponymPtr &toponym, const QString &key);

    std::shared_ptr<TBSerialDispatchQueue> _dispatchQueue;
    mutable std::mutex _cacheMutex;
    QHash<QString, GeoToponymPtr> _cache;
    std::atomic<int> _usesPlatformGeocoder{-1};
};
