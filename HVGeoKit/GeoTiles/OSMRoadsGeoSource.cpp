/*
 * Describes a half-transparent road layer whose PNG tiles need an access token. The zoom range is
 * that of the base class. httpURLForGeoTreeReference() gives an address only for a tile with
 * non-negative indexes and with a token in the settings; otherwise it returns an empty QUrl.
 */
#include "OSMRoadsGeoSource.h"

#include "GeoServiceSettings.h"
#include "GeoTileURLBuilder.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace OSMRoadsGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<OSMRoadsGeoSource, AbstractGeoSource>(QStringLiteral("OSMRoadsGeoSource"));
}

OSMRoadsGeoSource *OSMRoadsGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<OSMRoadsGeoSource>();
}

AbstractGeoSource *OSMRoadsGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

// Passes on the base's range, so a change of the default limits in AbstractGeoSource changes this
// layer as well.
std::uint64_t OSMRoadsGeoSource::maxZoomLevel() const
{
    return AbstractGeoSource::maxZoomLevel();
}

std::uint64_t OSMRoadsGeoSource::minZoomLevel() const
{
    return AbstractGeoSource::minZoomLevel();
}

// Goes with the "@2x" in the tile address: the images requested are the high-resolution ones, so
// the two must change together.
bool OSMRoadsGeoSource::canRenderInHIDPI() const
{
    return true;
}

std::uint64_t OSMRoadsGeoSource::featureSet() const
{
    return 14;
}

QString OSMRoadsGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString OSMRoadsGeoSource::identifier() const
{
    return QStringLiteral("geosource.mapbox.roads");
}

QString OSMRoadsGeoSource::title() const
{
    return QStringLiteral("OSM Roads");
}

QString OSMRoadsGeoSource::copyright() const
{
    return QStringLiteral("Licensed by the OpenStreetMap project and its contributors.");
}

bool OSMRoadsGeoSource::isCopyrighted() const
{
    return false;
}

bool OSMRoadsGeoSource::isATSCompliant() const
{
    return true;
}

QUrl OSMRoadsGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    // Because of the short circuit, a negative x ends the call before y is checked.
    if (!HVEnsureGreaterOrEqual(reference.indexCoordinate.x, 0)
        || !HVEnsureGreaterOrEqual(reference.indexCoordinate.y, 0))
        return {};
    // The setting is read on every call, so a token stored later takes effect with the next
    // address, without a new source object.
    const QByteArray token = GeoTileURLBuilder::queryItem(
        "access_token", GeoServiceSettings::stringForKey(GeoTileURLBuilder::MapBoxAccessTokenKey));
    if (token.isEmpty())
        return {};
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::MapBoxBaseAddressKey,
                                      GeoTileURLBuilder::randomMirror(QStringLiteral("abc"), 2),
                                      "/r2/wpauttc.9v341531/" + GeoTileURLBuilder::zoomColumnRow(reference) + "@2x."
                                          + contentFileExtension().toLatin1() + '?' + token);
}

// Opacity as a fraction from 0 to 1; at 0.7 the map below still shows through by 30 %.
double OSMRoadsGeoSource::alpha() const
{
    return 0.7;
}
