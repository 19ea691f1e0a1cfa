/*
 * Describes a satellite tile source that is downloaded by address, unlike the snapshot sources. A
 * tile reference becomes a URL built from a configured base address, a mirror, a fixed map path
 * and an access token read from the settings. For levels deeper than its own range it passes the
 * question on to the OpenStreetMap source.
 */
#include "MapBoxSatGeoSource.h"

#include "GeoServiceSettings.h"
#include "GeoTileURLBuilder.h"
#include "HVDebug.h"
#include "OpenStreetMapGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace MapBoxSatGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<MapBoxSatGeoSource, AbstractGeoSource>(QStringLiteral("MapBoxSatGeoSource"));
}

MapBoxSatGeoSource *MapBoxSatGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<MapBoxSatGeoSource>();
}

AbstractGeoSource *MapBoxSatGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t MapBoxSatGeoSource::maxZoomLevel() const
{
    return 18;
}

std::uint64_t MapBoxSatGeoSource::minZoomLevel() const
{
    return 0;
}

std::uint64_t MapBoxSatGeoSource::featureSet() const
{
    return 31;
}

QString MapBoxSatGeoSource::contentFileExtension() const
{
    // This also ends the tile path in httpURLForGeoTreeReference(), so changing it changes the
    // format asked of the server.
    return QStringLiteral("jpg");
}

QString MapBoxSatGeoSource::identifier() const
{
    return QStringLiteral("geosource.mapbox.satellite");
}

QString MapBoxSatGeoSource::title() const
{
    return QStringLiteral("MapBox satellite imagery");
}

QString MapBoxSatGeoSource::copyright() const
{
    return QStringLiteral("© 2013 MapBox (mapbox.com), © 2013 OpenStreetMap contributors (openstreetmap.org)");
}

bool MapBoxSatGeoSource::isCopyrighted() const
{
    return true;
}

bool MapBoxSatGeoSource::isATSCompliant() const
{
    return true;
}

QUrl MapBoxSatGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    HVEnsureGreaterOrEqual(reference.indexCoordinate.x, 0);
    HVEnsureGreaterOrEqual(reference.indexCoordinate.y, 0);
    // The parameter name is already part of this item, which is why the address below adds only
    // the question mark before it.
    const QByteArray token = GeoTileURLBuilder::queryItem(
        "access_token", GeoServiceSettings::stringForKey(GeoTileURLBuilder::MapBoxAccessTokenKey));
    // Without a token the answer is an empty QUrl, so callers must be ready for a tile that has no
    // address.
    if (token.isEmpty())
        return {};
    // The path ends in the tile's position, then "@2x.jpg", then the query.
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::MapBoxBaseAddressKey,
                                      GeoTileURLBuilder::randomMirror(QStringLiteral("abc"), 2),
                                      "/k3/jcvxfiqm.lrb-5jcqwxne/" + GeoTileURLBuilder::zoomColumnRow(reference)
                                          + "@2x." + contentFileExtension().toLatin1() + '?' + token);
}

AbstractGeoSource *MapBoxSatGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                                       std::uint64_t zoomLevel)
{
    // Level 18 is still answered by this source and 19 is handed on. No lower check is needed,
    // because the level is unsigned and the range starts at 0.
    if (zoomLevel <= maxZoomLevel())
        return this;
    return OpenStreetMapGeoSource::sharedGeoSource()->surrogateGeoSourceForCoordinate(coordinate, zoomLevel);
}
