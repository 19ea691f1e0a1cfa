/*
 * Supplies the winter counterpart of a PNG tile map, covering zoom levels 0 to 18, with its class
 * registered during static initialisation. A tile request is answered with an address joined from
 * a base address key, a mirror and a path that names the winter map. For a zoom level past the
 * maximum, the choice of source is delegated to the shared OpenStreetMap source.
 */
#include "OutdooractiveWinterGeoSource.h"

#include "GeoTileURLBuilder.h"
#include "OpenStreetMapGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace OutdooractiveWinterGeoSourceRegistration {
const auto registration = platform::ClassRegistration<OutdooractiveWinterGeoSource, AbstractGeoSource>(
    QStringLiteral("OutdooractiveWinterGeoSource"));
}

OutdooractiveWinterGeoSource *OutdooractiveWinterGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<OutdooractiveWinterGeoSource>();
}

AbstractGeoSource *OutdooractiveWinterGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t OutdooractiveWinterGeoSource::maxZoomLevel() const
{
    return 18;
}

std::uint64_t OutdooractiveWinterGeoSource::minZoomLevel() const
{
    return 0;
}

std::uint64_t OutdooractiveWinterGeoSource::featureSet() const
{
    return 31;
}

QString OutdooractiveWinterGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString OutdooractiveWinterGeoSource::identifier() const
{
    return QStringLiteral("geosource.outdooractive.winter");
}

QString OutdooractiveWinterGeoSource::title() const
{
    return QStringLiteral("Outdooractive Winter (Europe)");
}

QString OutdooractiveWinterGeoSource::copyright() const
{
    return QStringLiteral(
        "© 2013 Outdooractive (outdooractive.com), © 2013 OpenStreetMap contributors (openstreetmap.org)");
}

bool OutdooractiveWinterGeoSource::isCopyrighted() const
{
    return false;
}

bool OutdooractiveWinterGeoSource::isATSCompliant() const
{
    return false;
}

QUrl OutdooractiveWinterGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    // Only the map name in the path selects the winter tiles; the base address key and the mirror
    // arguments carry no season. The mirror is requested afresh each time, so the address is no
    // stable key for a tile.
    return GeoTileURLBuilder::tileURL(
        GeoTileURLBuilder::OutdooractiveBaseAddressKey, GeoTileURLBuilder::randomMirror(QStringLiteral("0123"), 2),
        "/map/AlpsteinWinter/" + GeoTileURLBuilder::zoomColumnRow(reference) + '.' + contentFileExtension().toLatin1());
}

AbstractGeoSource *OutdooractiveWinterGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                                                 std::uint64_t zoomLevel)
{
    // There is no test against the minimum, because the level is unsigned and the minimum is 0.
    // Level 18 returns this very object.
    if (zoomLevel <= maxZoomLevel())
        return this;
    return OpenStreetMapGeoSource::sharedGeoSource()->surrogateGeoSourceForCoordinate(coordinate, zoomLevel);
}
