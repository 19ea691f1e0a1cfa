#include "CLLocation+CLLocationAdditions.h"

#include "Date+ISO8601.h"

#include "Platform/Foundation/CharacterSet.h"
#include "Platform/Foundation/Scanner.h"

#include <QStringList>

#include <cmath>

namespace CLLocationAdditions {

namespace {

constexpr double DefaultHorizontalAccuracy = 70;
constexpr double DefaultVerticalAccuracy = 12;
// Beyond this latitude the map's Web-Mercator world ends.
constexpr double LatitudeLimit = 85.051125;

QString trimmed(const QString &text)
{
    return platform::CharacterSet::whitespaceAndNewlineCharacterSet().trim(text);
}

} // namespace

platform::Location locationWithCoordinate2D(CLLocationCoordinate2D coordinate)
{
    return platform::Location(coordinate.latitude, coordinate.longitude);
}

platform::Location locationWithCoordinate2D(CLLocationCoordinate2D coordinate, platform::Date time)
{
    return platform::Location(coordinate, 0, DefaultHorizontalAccuracy, DefaultVerticalAccuracy, time);
}

platform::Location locationWithCoordinate2D(CLLocationCoordinate2D coordinate, double altitude)
{
    return platform::Location(coordinate, altitude, DefaultHorizontalAccuracy, DefaultVerticalAccuracy, std::nullopt);
}

platform::Location locationWithCoordinate2D(CLLocationCoordinate2D coordinate, double altitude, platform::Date time)
{
    return platform::Location(coordinate, altitude, DefaultHorizontalAccuracy, DefaultVerticalAccuracy, time);
}

platform::Location locationWithCoordinate2DHorizontalAccuracy(CLLocationCoordinate2D coordinate,
                                                              double horizontalAccuracy)
{
    return platform::Location(coordinate, 0, horizontalAccuracy, 0, platform::Date::now());
}

std::optional<platform::Location> locationFromString(const QString &text)
{
    return locationFromString(text, DefaultComponents);
}

std::optional<platform::Location> locationFromString(const QString &text, const QString &components)
{
    const QStringList values = text.split(QLatin1Char(','));
    const QStringList names = components.split(QLatin1Char(','));
    if (values.size() <= 1)
        return std::nullopt;
    CLLocationCoordinate2D coordinate{GeoLocationUndefinedValue, GeoLocationUndefinedValue};
    double altitude = -1;
    double horizontalAccuracy = -1;
    double verticalAccuracy = DefaultVerticalAccuracy;
    std::optional<platform::Date> timestamp;
    for (qsizetype index = 0; index < std::min(values.size(), names.size()); ++index) {
        const QString value = trimmed(values.at(index));
        const QString name = trimmed(names.at(index));
        if (value.isEmpty())
            continue;
        const double number = platform::Scanner::doubleValueOfString(value);
        if (name.startsWith(QLatin1String("lat"))) {
            if (number != 0 && std::fabs(number) < LatitudeLimit)
                coordinate.latitude = number;
        } else if (name.startsWith(QLatin1String("lon"))) {
            if (number != 0 && std::fabs(number) < 180)
                coordinate.longitude = number;
        } else if (name.startsWith(QLatin1String("alt"))) {
            altitude = number;
        } else if (name.startsWith(QLatin1String("hor"))) {
            horizontalAccuracy = number;
        } else if (name.startsWith(QLatin1String("ver"))) {
            verticalAccuracy = number;
        } else if (name.startsWith(QLatin1String("time"))) {
            timestamp = ISO8601::dateFromUTCString(value);
        }
    }
    if (std::isnan(coordinate.latitude) || std::isnan(coordinate.longitude)
        || GeoLocationCoordinate2DEquals(coordinate, GeoLocationCoordinate2DZero)
        || !CLLocationCoordinate2DIsValid(coordinate) || GeoLocationCoordinate2DEquals(coordinate, {0, 0}))
        return std::nullopt;
    return platform::Location(coordinate, altitude, horizontalAccuracy, verticalAccuracy, timestamp);
}

QString asString(const platform::Location &location)
{
    return asStringWithComponents(location, DefaultComponents);
}

QString asStringWithComponents(const platform::Location &location, const QString &components)
{
    QString text;
    for (const QString &component : components.split(QLatin1Char(','))) {
        const QString name = trimmed(component);
        QString value;
        if (name.startsWith(QLatin1String("lat")))
            value = QString::asprintf("%.5f", location.coordinate().latitude);
        else if (name.startsWith(QLatin1String("lon")))
            value = QString::asprintf("%.5f", location.coordinate().longitude);
        else if (name.startsWith(QLatin1String("alt")))
            value = hasAltitude(location) ? QString::asprintf("%.5f", location.altitude()) : QStringLiteral("0");
        else if (name.startsWith(QLatin1String("hor")))
            value = QString::asprintf("%.5f", bestAccuracy(location));
        else if (name.startsWith(QLatin1String("ver")))
            value = QString::asprintf("%.5f", location.verticalAccuracy());
        else if (name.startsWith(QLatin1String("time")) && location.timestamp()
                 && location.timestamp()->timeIntervalSince1970() > 0)
            value = ISO8601::asUTCString(*location.timestamp());
        if (value.isNull())
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += value;
    }
    return text;
}

double hv_distanceFromLocation(const platform::Location &location, const platform::Location &other)
{
    return location.distanceFromLocation(other);
}

CLLocationCoordinate2D geoLocationCoordinate(const platform::Location &location)
{
    return location.coordinate();
}

double bestAccuracy(const platform::Location &location)
{
    return std::max(location.horizontalAccuracy(), 10.0);
}

bool hasAccuracy(const platform::Location &location, double limit)
{
    if (limit == kCLLocationAccuracyBest)
        return true;
    const double used = limit > 0 ? limit : DefaultHorizontalAccuracy;
    return location.horizontalAccuracy() >= 0 && location.horizontalAccuracy() <= used;
}

bool hasAltitude(const platform::Location &location)
{
    const double altitude = location.altitude();
    return std::fabs(altitude) >= 1e-5 && std::fabs(altitude - GeoLocationUndefinedValue) >= 1e-5;
}

bool isBeforePastSeconds(const platform::Location &location, double seconds)
{
    if (!location.timestamp())
        return true;
    return std::fabs(location.timestamp()->timeIntervalSinceNow()) > seconds;
}

bool isEqualLocation(const platform::Location &location, const platform::Location *other)
{
    if (!other)
        return false;
    if (other == &location)
        return true;
    return GeoLocationCoordinate2DEquals(location.coordinate(), other->coordinate())
           && std::fabs(location.horizontalAccuracy() - other->horizontalAccuracy()) < 3
           && std::fabs(location.verticalAccuracy() - other->verticalAccuracy()) < 3
           && std::fabs(location.altitude() - other->altitude()) < 1;
}

} // namespace CLLocationAdditions
