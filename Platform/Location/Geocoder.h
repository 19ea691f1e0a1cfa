#pragma once

#include "Location.h"

#include "Platform/Foundation/Error.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

// One answer of a geocoder: the position and the address parts of a place. Parts the geocoder
// does not know are null strings.
struct Placemark
{
    LocationCoordinate2D coordinate;
    // Whether the geocoder gave a position (coordinate is (0, 0) otherwise).
    bool hasLocation = false;
    QString name;
    QString thoroughfare;
    QString subLocality;
    QString locality;
    QString subAdministrativeArea;
    QString administrativeArea;
    QString country;
    QString isoCountryCode;
    QString inlandWater;
    QString ocean;
};

// A geocoder turns an address text into placemarks (forward) and a location into placemarks
// (reverse). Every request is answered exactly once, asynchronously, on the main queue, with
// the placemarks (possibly none) and an error or a null error.
//
// Errors carry the domain ErrorDomain; a failure to reach the service (ErrorNetwork) is told
// apart from a request that simply found nothing (ErrorGeocodeFoundNoResult), so a caller can
// fall back to another service on the first and not on the second.
//
// A desktop Linux system has no geocoder of its own, so the default geocoder is unavailable: it
// says so through isAvailable() and answers every request with ErrorNetwork. A program (or a
// test) with a geocoder installs a factory for it.
class Geocoder
{
public:
    static inline const QString ErrorDomain = QStringLiteral("kCLErrorDomain");
    enum ErrorCode : qint64 {
        ErrorLocationUnknown = 0,
        ErrorDenied = 1,
        ErrorNetwork = 2,
        ErrorGeocodeFoundNoResult = 8,
        ErrorGeocodeFoundPartialResult = 9,
        ErrorGeocodeCanceled = 10,
    };

    using CompletionHandler = std::function<void(const QList<Placemark> &placemarks, const Error &error)>;
    using Factory = std::function<std::shared_ptr<Geocoder>()>;

    virtual ~Geocoder() = default;

    // A new geocoder from the installed factory, or the unavailable default.
    static std::shared_ptr<Geocoder> create();
    // Installs the factory that create() uses; an empty one restores the default.
    static void setFactory(Factory factory);

    // Whether requests can succeed at all.
    virtual bool isAvailable() const = 0;
    virtual void reverseGeocodeLocation(const Location &location, CompletionHandler completionHandler) = 0;
    virtual void geocodeAddressString(const QString &addressString, CompletionHandler completionHandler) = 0;

    // An error of the domain with the code and the description.
    static Error makeError(qint64 code, const QString &description);
};

} // namespace platform
