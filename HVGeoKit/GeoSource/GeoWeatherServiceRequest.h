#pragma once

#include "CLLocationCoordinate2D.h"

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

// Which web source a weather request asks.
enum GeoWeatherServiceSource : std::int64_t {
    // Not chosen yet: the service takes the daily history when the request has a date, else GeoNames.
    GeoWeatherServiceUnspecified = 0,
    // The nearby-weather query of the GeoNames web service (XML).
    GeoWeatherServiceGeoNames = 1,
    // The current observation of Weather Underground (XML), the fallback for GeoNames.
    GeoWeatherServiceCurrentObservation = 2,
    // The daily-history page of Weather Underground (HTML).
    GeoWeatherServiceDailyHistory = 3,
};

// One weather look-up and its answer: the caller sets the coordinate and, for a past day, the
// date; GeoWeatherService fills in the source it asked, the temperature, the descriptions and
// the observation time, or an error. A request is used for one fetch and read in its finish
// block; the service disposes it right after that block.
//
// The service writes the answer on the main thread while a caller may read from another, so
// every field is read and written under the request's lock.
class GeoWeatherServiceRequest : public platform::Object
{
public:
    // The temperature of a request without an answer.
    static constexpr double UndefinedTemperature = -9999999.999999;

    GeoWeatherServiceRequest() = default;
    GeoWeatherServiceRequest(const CLLocationCoordinate2D &coordinate, std::optional<platform::Date> date);
    static std::shared_ptr<GeoWeatherServiceRequest> create(const CLLocationCoordinate2D &coordinate,
                                                            std::optional<platform::Date> date = std::nullopt);
    ~GeoWeatherServiceRequest() override;

    CLLocationCoordinate2D coordinate() const;
    void setCoordinate(const CLLocationCoordinate2D &coordinate);

    // The day asked for (nothing: the current weather); after an answer, the time it describes.
    std::optional<platform::Date> date() const;
    void setDate(std::optional<platform::Date> date);

    std::int64_t service() const;
    void setService(std::int64_t service);

    // Degrees Celsius; UndefinedTemperature until answered.
    double temperature() const;
    void setTemperature(double temperature);

    QString clouds() const;
    void setClouds(const QString &clouds);

    QString weatherCondition() const;
    void setWeatherCondition(const QString &weatherCondition);

    // A null error while there is no failure.
    platform::Error error() const;
    void setError(const platform::Error &error);

    // Drops the date and the error; the service calls it once the caller has read the answer.
    void dispose();

    QString description() const override;

private:
    mutable std::mutex _mutex;
    CLLocationCoordinate2D _coordinate;
    std::optional<platform::Date> _date;
    std::int64_t _service = GeoWeatherServiceUnspecified;
    double _temperature = UndefinedTemperature;
    QString _clouds;
    QString _weatherCondition;
    platform::Error _error;
};
