/*
 * Stores one weather look-up behind a single mutex that each accessor takes for the length of one
 * read or write. Getters return copies, so a value stays usable after the lock is released. Two
 * calls are two separate locks, so values read one after the other may come from different moments
 * while the service is still writing. The mutex is not recursive: code that holds it must use the
 * fields directly and not the accessors.
 */
#include "GeoWeatherServiceRequest.h"

// No lock is needed, as no other thread can know the object yet. The remaining fields keep their
// defaults, so the source is unspecified and the temperature undefined.
GeoWeatherServiceRequest::GeoWeatherServiceRequest(const CLLocationCoordinate2D &coordinate,
                                                   std::optional<platform::Date> date)
    : _coordinate(coordinate)
    , _date(date)
{
}

std::shared_ptr<GeoWeatherServiceRequest> GeoWeatherServiceRequest::create(const CLLocationCoordinate2D &coordinate,
                                                                           std::optional<platform::Date> date)
{
    return std::make_shared<GeoWeatherServiceRequest>(coordinate, date);
}

GeoWeatherServiceRequest::~GeoWeatherServiceRequest()
{
    // Repeating dispose() after the service has called it does no harm, since it only resets
    // fields.
    dispose();
}

CLLocationCoordinate2D GeoWeatherServiceRequest::coordinate() const
{
    std::lock_guard lock(_mutex);
    return _coordinate;
}

void GeoWeatherServiceRequest::setCoordinate(const CLLocationCoordinate2D &coordinate)
{
    std::lock_guard lock(_mutex);
    _coordinate = coordinate;
}

std::optional<platform::Date> GeoWeatherServiceRequest::date() const
{
    std::lock_guard lock(_mutex);
    return _date;
}

void GeoWeatherServiceRequest::setDate(std::optional<platform::Date> date)
{
    std::lock_guard lock(_mutex);
    // An empty optional removes the date, which makes an unspecified request ask for current
    // weather.
    _date = date;
}

std::int64_t GeoWeatherServiceRequest::service() const
{
    std::lock_guard lock(_mutex);
    return _service;
}

void GeoWeatherServiceRequest::setService(std::int64_t service)
{
    std::lock_guard lock(_mutex);
    _service = service;
}

double GeoWeatherServiceRequest::temperature() const
{
    std::lock_guard lock(_mutex);
    return _temperature;
}

void GeoWeatherServiceRequest::setTemperature(double temperature)
{
    std::lock_guard lock(_mutex);
    _temperature = temperature;
}

QString GeoWeatherServiceRequest::clouds() const
{
    std::lock_guard lock(_mutex);
    return _clouds;
}

void GeoWeatherServiceRequest::setClouds(const QString &clouds)
{
    std::lock_guard lock(_mutex);
    _clouds = clouds;
}

QString GeoWeatherServiceRequest::weatherCondition() const
{
    std::lock_guard lock(_mutex);
    return _weatherCondition;
}

void GeoWeatherServiceRequest::setWeatherCondition(const QString &weatherCondition)
{
    std::lock_guard lock(_mutex);
    _weatherCondition = weatherCondition;
}

platform::Error GeoWeatherServiceRequest::error() const
{
    std::lock_guard lock(_mutex);
    return _error;
}

void GeoWeatherServiceRequest::setError(const platform::Error &error)
{
    std::lock_guard lock(_mutex);
    // Storing a null error clears an earlier failure; the service does this before it asks the
    // fallback source.
    _error = error;
}

void GeoWeatherServiceRequest::dispose()
{
    std::lock_guard lock(_mutex);
    // Temperature, descriptions, coordinate and service are left alone and can still be read
    // afterwards.
    _date.reset();
    _error = platform::Error();
}

QString GeoWeatherServiceRequest::description() const
{
    // Held for the whole text so that it shows one consistent state.
    std::lock_guard lock(_mutex);
    // Numbers in the C locale: the text goes to the log.
    QString text = QStringLiteral("<GeoWeatherServiceRequest: service %1 coordinate %2, %3")
                       .arg(_service)
                       .arg(QString::asprintf("%f", _coordinate.latitude), QString::asprintf("%f", _coordinate.longitude));
    if (_date)
        text += QStringLiteral(" date %1").arg(_date->toDateTime().toString(Qt::ISODate));
    // The three-value arg() fills all markers in one step, so a "%2" inside a weather text is not
    // taken for a marker. An unanswered request prints its temperature as -10000000.000, which is
    // UndefinedTemperature rounded to three decimals.
    text += QStringLiteral(" temperature %1 clouds \"%2\" weather \"%3\"")
                .arg(QString::asprintf("%.3f", _temperature), _clouds, _weatherCondition);
    if (!_error.isNull())
        text += QStringLiteral(" error %1 %2").arg(_error.domain()).arg(_error.code());
    return text + QStringLiteral(">");
}
