/*
 * Provides a PNG tile map for zoom levels 0 to 18 and registers its class by name through a
 * namespace-scope constant, so no call is needed for that. Each tile address is built on request
 * from a base address key, a mirror and the tile's zoom, column and row. Deeper zoom levels are
 * passed on to the OpenStreetMap source, which picks the surrogate itself.
 */
#include "OutdooractiveSummerGeoSource.h"

#include "GeoTileURLBuilder.h"
#include "OpenStreetMapGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace OutdooractiveSummerGeoSourceRegistration {
const auto registration = platform::ClassRegistration<OutdooractiveSummerGeoSource, AbstractGeoSource>(
    QStringLiteral("OutdooractiveSummerGeoSource"));
}

OutdooractiveSummerGeoSource *OutdooractiveSummerGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<OutdooractiveSummerGeoSource>();
}

AbstractGeoSource *OutdooractiveSummerGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t OutdooractiveSummerGeoSource::maxZoomLevel() const
{
    return 18;
}

std::uint64_t OutdooractiveSummerGeoSource::minZoomLevel() const
{
    return 0;
}

std::uint64_t OutdooractiveSummerGeoSource::featureSet() const
{
    return 31;
}

QString OutdooractiveSummerGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString OutdooractiveSummerGeoSource::identifier() const
{
    return QStringLiteral("geosource.outdooractive.summer");
}

QString OutdooractiveSummerGeoSource::title() const
{
    return QStringLiteral("Outdooractive Summer (Europe)");
}

QString OutdooractiveSummerGeoSource::copyright() const
{
    return QStringLiteral(
        "© 2013 Outdooractive (outdooractive.com), © 2013 OpenStreetMap contributors (openstreetmap.org)");
}

bool OutdooractiveSummerGeoSource::isCopyrighted() const
{
    return false;
}

bool OutdooractiveSummerGeoSource::isATSCompliant() const
{
    return false;
}

QUrl OutdooractiveSummerGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    // The mirror is asked for on each call and not kept, so two calls for the same tile need not
    // give the same address. The suffix comes from contentFileExtension(), so changing that also
    // changes what is requested.
    return GeoTileURLBuilder::tileURL(
        GeoTileURLBuilder::OutdooractiveBaseAddressKey, GeoTileURLBuilder::randomMirror(QStringLiteral("0123"), 2),
        "/map/AlpsteinSummer/" + GeoTileURLBuilder::zoomColumnRow(reference) + '.' + contentFileExtension().toLatin1());
}

AbstractGeoSource *OutdooractiveSummerGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                                                 std::uint64_t zoomLevel)
{
    // The limit is inclusive: level 18 stays here, level 19 goes on. The coordinate plays no part
    // until then.
    if (zoomLevel <= maxZoomLevel())
        return this;
    return OpenStreetMapGeoSource::sharedGeoSource()->surrogateGeoSourceForCoordinate(coordinate, zoomLevel);
}
