#include "WaymarkedHikingGeoSource.h"

#include "GeoTileURLBuilder.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace WaymarkedHikingGeoSourceRegistration {
// Nothing here reads this constant; it exists for its constructor, which runs during static
// initialisation.
const auto registration = platform::ClassRegistration<WaymarkedHikingGeoSource, AbstractGeoSource>(
    QStringLiteral("WaymarkedHikingGeoSource"));
}

WaymarkedHikingGeoSource *WaymarkedHikingGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<WaymarkedHikingGeoSource>();
}

AbstractGeoSource *WaymarkedHikingGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t WaymarkedHikingGeoSource::maxZoomLevel() const
{
    return 18;
}

std::uint64_t WaymarkedHikingGeoSource::minZoomLevel() const
{
    return 11;
}

std::uint64_t WaymarkedHikingGeoSource::featureSet() const
{
    return 64;
}

QString WaymarkedHikingGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString WaymarkedHikingGeoSource::identifier() const
{
    return QStringLiteral("geosource.waymarkedtrails.hiking");
}

QString WaymarkedHikingGeoSource::title() const
{
    return QStringLiteral("Waymarked Hiking Trails");
}

QString WaymarkedHikingGeoSource::copyright() const
{
    return QStringLiteral("© waymarkedtrails.org, © 2013 OpenStreetMap contributors (openstreetmap.org)");
}

bool WaymarkedHikingGeoSource::isCopyrighted() const
{
    return false;
}

bool WaymarkedHikingGeoSource::isATSCompliant() const
{
    return false;
}

// The path starts with "/hiking/", which is what picks the hiking tiles on the address shared with
// cycling; zoom, column, row and ".png" follow.
QUrl WaymarkedHikingGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::WaymarkedTrailsBaseAddressKey, {},
                                      "/hiking/" + GeoTileURLBuilder::zoomColumnRow(reference) + '.'
                                          + contentFileExtension().toLatin1());
}
