/*
 * Describes a topographic tile source whose map style, as well as its access token, comes from the
 * settings. Both are looked up for each URL rather than kept in the object, and a URL is built
 * only when the style passes its check and the token is present. Levels deeper than the source
 * covers are passed to the OpenStreetMap source, which chooses the replacement.
 */
#include "MapBoxTopoGeoSource.h"

#include "GeoServiceSettings.h"
#include "GeoTileURLBuilder.h"
#include "OpenStreetMapGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace MapBoxTopoGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<MapBoxTopoGeoSource, AbstractGeoSource>(QStringLiteral("MapBoxTopoGeoSource"));
}

MapBoxTopoGeoSource *MapBoxTopoGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<MapBoxTopoGeoSource>();
}

AbstractGeoSource *MapBoxTopoGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t MapBoxTopoGeoSource::maxZoomLevel() const
{
    return 21;
}

std::uint64_t MapBoxTopoGeoSource::minZoomLevel() const
{
    return 0;
}

bool MapBoxTopoGeoSource::canRenderInHIDPI() const
{
    // Goes with the "@2x" in the tile path, which asks for tiles of double density; change the two
    // together.
    return true;
}

std::uint64_t MapBoxTopoGeoSource::featureSet() const
{
    return 31;
}

QString MapBoxTopoGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString MapBoxTopoGeoSource::identifier() const
{
    return QStringLiteral("geosource.mapbox.topo");
}

QString MapBoxTopoGeoSource::title() const
{
    return QStringLiteral("MapBox Topo");
}

QString MapBoxTopoGeoSource::copyright() const
{
    return QStringLiteral("© 2013 MapBox (mapbox.com), © 2013 OpenStreetMap contributors (openstreetmap.org)");
}

bool MapBoxTopoGeoSource::isCopyrighted() const
{
    return false;
}

bool MapBoxTopoGeoSource::isATSCompliant() const
{
    return true;
}

QUrl MapBoxTopoGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    // The style is another account's and comes from the settings: it goes into the path as it
    // stands, so only the characters of a style name are taken.
    const QString style = GeoServiceSettings::stringForKey(GeoTileURLBuilder::MapBoxTopoStyleKey);
    // Read under a different key from the one MapBoxSatGeoSource uses, so the token for this style
    // is configured separately.
    const QByteArray token = GeoTileURLBuilder::queryItem(
        "access_token", GeoServiceSettings::stringForKey(GeoTileURLBuilder::MapBoxTopoAccessTokenKey));
    // Either failure gives an empty QUrl. The style has to be checked before the path is put
    // together, since it is joined in without any escaping.
    if (!GeoTileURLBuilder::isValidStyle(style) || token.isEmpty())
        return {};
    // With a style called s the path starts with "/s/", goes on with the tile's position and ends
    // in "@2x.png" before the query.
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::MapBoxBaseAddressKey,
                                      GeoTileURLBuilder::randomMirror(QStringLiteral("abc"), 2),
                                      '/' + style.toLatin1() + '/' + GeoTileURLBuilder::zoomColumnRow(reference)
                                          + "@2x." + contentFileExtension().toLatin1() + '?' + token);
}

AbstractGeoSource *MapBoxTopoGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                                        std::uint64_t zoomLevel)
{
    // Level 21 is the last one answered here; 22 goes to the other source, with the coordinate
    // passed along so that the choice can depend on the place.
    if (zoomLevel <= maxZoomLevel())
        return this;
    return OpenStreetMapGeoSource::sharedGeoSource()->surrogateGeoSourceForCoordinate(coordinate, zoomLevel);
}

QString MapBoxTopoGeoSource::baseAddressKey() const
{
    // The same key that httpURLForGeoTreeReference() gives to tileURL(); the two must stay equal,
    // or this would name a different address from the one the tiles are loaded from.
    return GeoTileURLBuilder::MapBoxBaseAddressKey;
}
