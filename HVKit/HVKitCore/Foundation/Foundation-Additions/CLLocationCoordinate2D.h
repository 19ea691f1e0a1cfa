#pragma once

#include <QMetaType>

// A geographic position: latitude and longitude in degrees, as the location services hand
// them over.
struct CLLocationCoordinate2D
{
    double latitude = 0;
    double longitude = 0;

    friend constexpr bool operator==(const CLLocationCoordinate2D &, const CLLocationCoordinate2D &) = default;
};

Q_DECLARE_METATYPE(CLLocationCoordinate2D)

constexpr CLLocationCoordinate2D CLLocationCoordinate2DMake(double latitude, double longitude)
{
    return {latitude, longitude};
}
