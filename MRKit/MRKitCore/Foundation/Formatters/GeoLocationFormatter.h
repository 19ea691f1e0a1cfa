#pragma once

#include "CLLocation+CLLocationAdditions.h"

#include "Platform/Foundation/NumberFormatter.h"

// A whole location as a comma-separated list of named components (see the geo kit's location
// text form). Input it cannot read gives the last valid coordinate it wrote (at first the Royal
// Observatory at Greenwich), so a field bound to it never becomes empty.
class GeoLocationFormatter : public platform::NumberFormatter
{
public:
    GeoLocationFormatter();

    // Made once each, with the components "lat,lon" and "lat,lon,alt".
    static GeoLocationFormatter &sharedInstanceLatLon();
    static GeoLocationFormatter &sharedInstanceWithLatitude();

    const QString &parseComponents() const { return _parseComponents; }
    void setParseComponents(const QString &components) { _parseComponents = components; }

    // The text of a location; empty for anything else.
    QString stringForObjectValue(const QVariant &value) override;
    // The text of the location for the components; a valid coordinate becomes the last valid
    // one. Without components reported and null.
    QString stringForLocation(const platform::Location &location);
    // Always true; see above for what unreadable text gives.
    bool getObjectValue(QVariant *value, const QString &string, QString *errorDescription) override;

    CLLocationCoordinate2D lastValidCoordinate() const { return _lastValidCoordinate; }

private:
    QString _parseComponents = QStringLiteral("lat,lon,altitude,horizontalAccuracy,verticalAccuracy,timestamp");
    CLLocationCoordinate2D _lastValidCoordinate;
};
