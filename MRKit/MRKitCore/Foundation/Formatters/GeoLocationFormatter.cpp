/*
 * Turns a location into text and back by handing both directions to CLLocationAdditions with the
 * component list in _parseComponents. The two directions share _lastValidCoordinate: writing a
 * usable coordinate stores it, and reading falls back to it when the text gives no location or one
 * out of range. The constructor fills it first, so the fallback exists before anything has been
 * shown.
 */
#include "GeoLocationFormatter.h"

#include "HVDebug.h"

#include <cmath>

GeoLocationFormatter::GeoLocationFormatter()
{
    // _parseComponents already holds its default list here, since member initialisers run before
    // the constructor body. If that list cannot read the two numbers, the same coordinate is built
    // directly.
    const std::optional<platform::Location> greenwich =
        CLLocationAdditions::locationFromString(QStringLiteral("51.476732,0.000001"), _parseComponents);
    _lastValidCoordinate = greenwich ? greenwich->coordinate() : CLLocationCoordinate2DMake(51.476732, 0.000001);
}

GeoLocationFormatter &GeoLocationFormatter::sharedInstanceLatLon()
{
    static GeoLocationFormatter *const shared = [] {
        auto *formatter = new GeoLocationFormatter;
        formatter->setParseComponents(QStringLiteral("lat,lon"));
        return formatter;
    }();
    return *shared;
}

GeoLocationFormatter &GeoLocationFormatter::sharedInstanceWithLatitude()
{
    static GeoLocationFormatter *const shared = [] {
        auto *formatter = new GeoLocationFormatter;
        formatter->setParseComponents(QStringLiteral("lat,lon,alt"));
        return formatter;
    }();
    return *shared;
}

QString GeoLocationFormatter::stringForObjectValue(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<platform::Location>())
        return QString();
    const QString text = stringForLocation(value.value<platform::Location>());
    return text.isEmpty() ? QString() : text;
}

QString GeoLocationFormatter::stringForLocation(const platform::Location &location)
{
    if (!HVEnsureNotNil(_parseComponents))
        return QString();
    const CLLocationCoordinate2D coordinate = location.coordinate();
    // Zero coordinates and NaN are not remembered, though the location still goes on to be
    // written, so later unreadable input cannot jump to them.
    if (CLLocationCoordinate2DIsValid(coordinate) && !std::isnan(coordinate.latitude)
        && !std::isnan(coordinate.longitude) && !GeoLocationCoordinate2DEquals(coordinate, GeoLocationCoordinate2DZero)
        && !GeoLocationCoordinate2DEquals(coordinate, {0, 0}))
        _lastValidCoordinate = coordinate;
    return CLLocationAdditions::asStringWithComponents(location, _parseComponents);
}

bool GeoLocationFormatter::getObjectValue(QVariant *value, const QString &string, QString *)
{
    std::optional<platform::Location> location = CLLocationAdditions::locationFromString(string, _parseComponents);
    if (location) {
        const CLLocationCoordinate2D coordinate = location->coordinate();
        // Both bounds are inclusive: longitude 180 passes, 180.5 is dropped. NaN needs its own
        // test because comparisons with it are false.
        if (std::isnan(coordinate.latitude) || std::isnan(coordinate.longitude) || std::fabs(coordinate.longitude) > 180
            || std::fabs(coordinate.latitude) > 90)
            location.reset();
    }
    if (!location)
        location = CLLocationAdditions::locationWithCoordinate2D(_lastValidCoordinate);
    if (value)
        *value = QVariant::fromValue(*location);
    return true;
}
