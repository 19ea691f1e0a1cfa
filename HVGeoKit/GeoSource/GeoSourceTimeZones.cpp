/*
 * Finds where a time zone lies and which country it belongs to by a linear search through a
 * property-list table. Both lookups by name go through rowForTimeZoneName(), which hands back a
 * whole row or an empty list, and each picks its own columns from it. The variants for the default
 * zone feed the system's zone name into the same lookups. The table is immutable and held by
 * shared pointer, so instances can share it without locking.
 */
#include "GeoSourceTimeZones.h"

#include "GeoLocationCoordinate2D.h"
#include "HVTraceLog.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"

#include <QFile>
#include <QTimeZone>

namespace {

// Positions of a row's entries.
constexpr int LatitudeColumn = 0;
constexpr int LongitudeColumn = 1;
// Entry 2, between the longitude and the name, is not read here.
constexpr int NameColumn = 3;
constexpr int CountryCodeColumn = 4;

GeoSourceTimeZones::Table readTable()
{
    const QString path =
        platform::Bundle::named(QStringLiteral("HVKitGeo")).pathForResource(QStringLiteral("TimeZones"), QStringLiteral("plist"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return nullptr;
    const QVariant table = platform::PropertyList::read(file.readAll());
    if (table.typeId() != QMetaType::QVariantList)
        return nullptr;
    return std::make_shared<const QVariantList>(table.toList());
}

QString defaultTimeZoneName()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

} // namespace

GeoSourceTimeZones::GeoSourceTimeZones()
    : _table(sharedTimeZonesTable())
{
}

GeoSourceTimeZones::GeoSourceTimeZones(Table table)
    : _table(std::move(table))
{
}

GeoSourceTimeZones::Table GeoSourceTimeZones::sharedTimeZonesTable()
{
    // Initialised once under the language's guard. A null result is kept as well, so a failed read
    // is not tried again in this process.
    static const Table table = readTable();
    return table;
}

QVariantList GeoSourceTimeZones::rowForTimeZoneName(const QString &name) const
{
    if (!_table)
        return {};
    for (const QVariant &entry : *_table) {
        // A row too short to hold a country code is not a row of the table.
        if (entry.typeId() != QMetaType::QVariantList)
            continue;
        const QVariantList row = entry.toList();
        // More than CountryCodeColumn (4) entries means at least five, so callers may index each
        // of the columns above in a non-empty result. The name comparison is exact and
        // case-sensitive.
        if (row.size() > CountryCodeColumn && row.at(NameColumn).toString() == name)
            return row;
    }
    return {};
}

CLLocationCoordinate2D GeoSourceTimeZones::systemGeoLocationForTimeZoneName(const QString &name) const
{
    const QVariantList row = rowForTimeZoneName(name);
    if (row.isEmpty())
        return GeoLocationCoordinate2DZero;
    return {row.at(LatitudeColumn).toDouble(), row.at(LongitudeColumn).toDouble()};
}

QString GeoSourceTimeZones::systemCountryCodeForTimeZoneName(const QString &name) const
{
    const QVariantList row = rowForTimeZoneName(name);
    return row.isEmpty() ? QString() : row.at(CountryCodeColumn).toString();
}

CLLocationCoordinate2D GeoSourceTimeZones::geoLocationCoordinateForDefaultTimeZone() const
{
    const QString name = defaultTimeZoneName();
    HVTrace(QStringLiteral("NSTimeZone %1").arg(name));
    if (name.isEmpty())
        return GeoLocationCoordinate2DZero;
    const CLLocationCoordinate2D coordinate = systemGeoLocationForTimeZoneName(name);
    if (GeoLocationCoordinate2DEquals(coordinate, GeoLocationCoordinate2DZero))
        return GeoLocationCoordinate2DZero;
    return coordinate;
}

QString GeoSourceTimeZones::countryCodeForDefaultTimeZone() const
{
    return systemCountryCodeForTimeZoneName(defaultTimeZoneName());
}
