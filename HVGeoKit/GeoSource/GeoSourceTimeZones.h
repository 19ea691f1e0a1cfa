#pragma once

#include "CLLocationCoordinate2D.h"

#include <QString>
#include <QVariantList>

#include <memory>

// A rough position and the country code of a time zone, from the geo kit's "TimeZones" table
// (one row per zone: latitude, longitude, comments, zone name, country code; made from tzdata's
// zone.tab by tools/make-timezones-plist.py). A new map is centred on the zone's city when
// nothing better is known. The table is read once per process, on first use, and shared;
// instances are cheap.
class GeoSourceTimeZones
{
public:
    using Table = std::shared_ptr<const QVariantList>;

    // Over the kit's shared table.
    GeoSourceTimeZones();
    // Over a table of the caller's (null: no table, every lookup finds nothing).
    explicit GeoSourceTimeZones(Table table);

    // The table; null when the resource is missing.
    Table timeZonesTable() const { return _table; }

    // The first row (in table order) naming the zone gives its latitude and longitude (numbers
    // or texts holding numbers); GeoLocationCoordinate2DZero when no row does.
    CLLocationCoordinate2D systemGeoLocationForTimeZoneName(const QString &name) const;
    // The first such row's country code, or a null string.
    QString systemCountryCodeForTimeZoneName(const QString &name) const;

    // The same for the system's time zone; a trace line names it first.
    CLLocationCoordinate2D geoLocationCoordinateForDefaultTimeZone() const;
    QString countryCodeForDefaultTimeZone() const;

    // The kit's table, read from the bundle at the first call; null when the resource is missing
    // or unreadable.
    static Table sharedTimeZonesTable();

private:
    // The first row of at least five entries whose zone name is the name; empty when none is.
    QVariantList rowForTimeZoneName(const QString &name) const;

    Table _table;
};
