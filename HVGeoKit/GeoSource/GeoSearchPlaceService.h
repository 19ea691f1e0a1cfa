#pragma once

#include "GeoSearchPlaceItem.h"

#include "HVObject.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Location/Geocoder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Finds places by a free text: asks the Nominatim search of OpenStreetMap and, when the
// application may use the platform's map services, the platform geocoder at the same time, and
// hands all places found to the caller in one completion, their country and state names
// localized. Two more web services are addressed by service number: the MapQuest installation of
// Nominatim (1) and the GeoNames search (2).
//
// Web answers stay on disk through the download manager and in memory per request URL. Addresses,
// the MapQuest key and the GeoNames account are settings; they never appear in a log line or an
// error handed on, and they travel only over https. A service's own failure text, a spent limit
// among them, is the search's error.
//
// Used on the main thread: the download manager and the geocoder answer there.
class GeoSearchPlaceService : public HVObject
{
public:
    using PlacesList = QList<GeoSearchPlaceItemPtr>;
    // The search text, the places (empty or null when none) and the error (null when none).
    using DidFinishBlock = std::function<void(const QString &searchString, const PlacesList &places,
                                              const platform::Error &error)>;

    enum Service : int {
        ServiceNominatim = 0,
        ServiceMapQuest = 1,
        ServiceGeoNames = 2,
    };

    // Settings.
    static inline const QString NominatimBaseAddressKey = QStringLiteral("GeoSearchPlaceService nominatimBaseAddress");
    static inline const QString MapQuestBaseAddressKey = QStringLiteral("GeoSearchPlaceService mapQuestBaseAddress");
    static inline const QString MapQuestKeyKey = QStringLiteral("GeoSearchPlaceService mapQuestKey");
    static inline const QString GeoNamesBaseAddressKey = QStringLiteral("GeoSearchPlaceService geoNamesBaseAddress");
    static inline const QString GeoNamesUserNameKey = QStringLiteral("GeoSearchPlaceService geoNamesUserName");

    // The download group of the service's web requests.
    static inline const QString DownloadGroup = QStringLiteral("GeoSearchPlaceService");
    // The user waits for a search's answer: a service that cannot be reached is reported after
    // one attempt, and a silent one after this many seconds, rather than after the retries that
    // suit files fetched in the background.
    static constexpr double SearchTimeout = 15;
    // The error text of an answer that is not what the service sends: no JSON, or JSON of
    // another shape (an error page, a proxy's answer, a cut body).
    static inline const QString UndecodableAnswerMessage = QStringLiteral("Failed to decode result");

    // Made on first use, which must be on the main thread.
    static const std::shared_ptr<GeoSearchPlaceService> &sharedInstance();
    GeoSearchPlaceService();
    ~GeoSearchPlaceService() override;

    // The web search (service 0) and, with the platform geocoder, the geocoder; one completion
    // after both have answered, with every place found and the last error.
    void searchPlaceWithString(const QString &searchString, DidFinishBlock didFinishBlock);
    // One web search. Answered before returning when the memory cache holds the answer.
    void searchPlaceWithString(const QString &searchString, int service, DidFinishBlock didFinishBlock);

    // Each place's distance in metres from the origin, which must be a valid coordinate.
    void updateDistancesForPlaces(const PlacesList &places, CLLocationCoordinate2D centerCoordinate);
    // Country and state names replaced by their localized forms.
    void updateLocalizationForPlaces(const PlacesList &places);

    // The request of the service for the text; empty for an unknown service or one whose
    // address or account is not configured.
    QUrl requestURLForService(int service, const QString &searchString) const;
    // The places of an answer text; null when the answer holds none. A service's own failure
    // text goes to errorString, and so does UndecodableAnswerMessage for an answer of the wrong
    // kind.
    std::optional<PlacesList> decodePlacesFromJsonString(const QString &jsonString, int service, QString *errorString);

    // <caches>/GeoSearch/<h0h1>/<h>.json, h the SHA-256 of the URL's text in hexadecimal.
    QString diskCachePathForURL(const QUrl &url) const;
    QString applicationCachesDirectory() const;
    // An error of the URL domain, code -1008 (resource unavailable), with the text as description.
    static platform::Error makeErrorForUnavailableWithMessage(const QString &message);

    bool enableDiskCaching() const { return _enableDiskCaching.load(); }
    void setEnableDiskCaching(bool enable) { _enableDiskCaching.store(enable); }

    // Whether searches also ask the platform's geocoder: by default when the application
    // declares the maps entitlement. Set it where a platform geocoder is installed (tests);
    // nullopt restores the default.
    void setUsesPlatformGeocoder(std::optional<bool> uses);
    bool usesPlatformGeocoder() const;

    // Empties the memory cache and cancels the pending web requests.
    void dispose() override;

    // The kind of place of a GeoNames feature code.
    static GeoSearchPlaceType placeTypeForGeoNamesCode(const QString &code);
    // The places of the platform geocoder's placemarks.
    static PlacesList placesFromPlacemarks(const QList<platform::Placemark> &placemarks);

private:
    std::optional<PlacesList> decodeNominatimPlaces(const QString &jsonString, QString *errorString);
    std::optional<PlacesList> decodeGeoNamesPlaces(const QString &jsonString, QString *errorString);
    // The text with the service's key and account names cut out.
    QString redactedText(const QString &text) const;
    platform::Error redactedError(const platform::Error &error) const;

    mutable std::mutex _cacheMutex;
    // Keyed by the request URL's whole text: two searches never share an entry.
    QHash<QString, PlacesList> _cache;
    std::atomic<bool> _enableDiskCaching{true};
    std::atomic<int> _usesPlatformGeocoder{-1};
};
