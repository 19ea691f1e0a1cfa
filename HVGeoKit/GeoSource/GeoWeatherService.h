#pragma once

#include "GeoWeatherServiceRequest.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

// The weather at a coordinate, now or on a past day, from public web services: the nearby
// weather of GeoNames (XML), with Weather Underground's current observation (XML) as its
// fallback, and for a past day Weather Underground's daily-history page (HTML, scraped).
//
// The hosts and the GeoNames user name are settings (GeoServiceSettings), so neither a host nor
// an account is held in the code; the user name is cut from every error and log line and goes
// only over https. A limit GeoNames reports is the look-up's error like any other.
// Downloads go through the shared download manager; decoding, the fallback and the finish block
// run on the main thread. The service keeps no state between look-ups.
class GeoWeatherService : public platform::Object
{
public:
    using FinishBlock = std::function<void()>;

    // Settings: the base address (scheme, host, optional path) of each source, and the GeoNames
    // account the queries carry (over https only).
    static inline const QString GeoNamesBaseAddressKey = QStringLiteral("GeoWeatherService geoNamesBaseAddress");
    static inline const QString CurrentObservationBaseAddressKey =
        QStringLiteral("GeoWeatherService currentObservationBaseAddress");
    static inline const QString DailyHistoryBaseAddressKey = QStringLiteral("GeoWeatherService dailyHistoryBaseAddress");
    static inline const QString GeoNamesAccountUserNameKey = QStringLiteral("GeoWeatherService geoNamesAccountUserName");

    static const std::shared_ptr<GeoWeatherService> &sharedInstance();

    // Looks the request up: from its source, or, when none is set, from the daily history when
    // it has a date and from GeoNames otherwise; a failed GeoNames look-up is asked again from
    // the current observation. The finish block runs once on the main thread, where the caller
    // reads the answer from the request; the request is disposed right after it.
    void fetchWeatherConditions(const std::shared_ptr<GeoWeatherServiceRequest> &request, FinishBlock didFinishBlock);

    // The address of the request's source; an empty URL for an unspecified source or when the
    // source's base address is not set to a web address.
    QUrl requestURLForRequest(const GeoWeatherServiceRequest &request) const;

    // Fills the request from a reply of its source: the answer, or the weather error.
    void decodeWeatherData(const QByteArray &data, GeoWeatherServiceRequest &request) const;

    // The weather error (URL domain, code -1008, "Connection Failure", the reason as recovery
    // suggestion), written to the error log as it is made.
    platform::Error makeErrorWithReason(const QString &reason) const;

    // Kept for callers that set it; no look-up consults it (replies are never stored).
    bool enableDiskCaching() const { return _enableDiskCaching; }
    void setEnableDiskCaching(bool enable) { _enableDiskCaching = enable; }

private:
    // Downloads the address of the request's current source, stores the download error or the
    // decoded answer in the request and calls the block once, on the main thread.
    void fetchFromSource(const std::shared_ptr<GeoWeatherServiceRequest> &request, FinishBlock block) const;

    void decodeGeoNamesData(const QByteArray &data, GeoWeatherServiceRequest &request) const;
    void decodeCurrentObservationData(const QByteArray &data, GeoWeatherServiceRequest &request) const;
    void decodeDailyHistoryData(const QByteArray &data, GeoWeatherServiceRequest &request) const;

    // The GeoNames user name the queries carry.
    QString geoNamesUserName() const;
    // The text without the GeoNames user name or any credential a URL in it carries.
    QString redactedText(const QString &text) const;
    // The download error with its texts (failing URL among them) passed through redactedText().
    platform::Error redactedError(const platform::Error &error) const;

    std::atomic<bool> _enableDiskCaching{false};
};
