/*
 * Offers a landscape tile map for zoom levels 0 to 21 whose address is built only when an API key
 * is available. The key is read from the service settings for each tile request and appended as
 * the query of the address. Past the maximum level, a source registered under another identifier
 * takes over, so this code needs no header of that class.
 */
#include "TFLandscapeMapGeoSource.h"

#include "GeoServiceSettings.h"
#include "GeoTileURLBuilder.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace TFLandscapeMapGeoSourceRegistration {
const auto registration = platform::ClassRegistration<TFLandscapeMapGeoSource, AbstractGeoSource>(
    QStringLiteral("TFLandscapeMapGeoSource"));
}

TFLandscapeMapGeoSource *TFLandscapeMapGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<TFLandscapeMapGeoSource>();
}

AbstractGeoSource *TFLandscapeMapGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t TFLandscapeMapGeoSource::maxZoomLevel() const
{
    return 21;
}

std::uint64_t TFLandscapeMapGeoSource::minZoomLevel() const
{
    return 0;
}

bool TFLandscapeMapGeoSource::canRenderInHIDPI() const
{
    return true;
}

std::uint64_t TFLandscapeMapGeoSource::featureSet() const
{
    return 31;
}

QString TFLandscapeMapGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString TFLandscapeMapGeoSource::identifier() const
{
    return QStringLiteral("geosource.thunderforest.landscape");
}

QString TFLandscapeMapGeoSource::title() const
{
    return QStringLiteral("Landscape");
}

// The number 2 is returned as an integer QVariant; a caller comparing versions should convert it
// rather than expect text.
QVariant TFLandscapeMapGeoSource::version() const
{
    return 2;
}

QString TFLandscapeMapGeoSource::copyright() const
{
    return QStringLiteral("Maps © Thunderforest, Data © OpenStreetMap contributors.");
}

bool TFLandscapeMapGeoSource::isCopyrighted() const
{
    return false;
}

bool TFLandscapeMapGeoSource::isATSCompliant() const
{
    return true;
}

QUrl TFLandscapeMapGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    // The key is looked up on each call and not stored in this object.
    const QByteArray key = GeoTileURLBuilder::queryItem(
        "apikey", GeoServiceSettings::stringForKey(GeoTileURLBuilder::ThunderforestAPIKeyKey));
    // Without a query item the result is a default QUrl, which is empty and invalid, so callers
    // must be ready for a tile without an address.
    if (key.isEmpty())
        return {};
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::ThunderforestBaseAddressKey, {},
                                      "/landscape/" + GeoTileURLBuilder::zoomColumnRow(reference) + "."
                                          + contentFileExtension().toLatin1() + '?' + key);
}

double TFLandscapeMapGeoSource::requestNotFoundCacheDuration() const
{
    return 86400;
}

AbstractGeoSource *TFLandscapeMapGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D,
                                                                            std::uint64_t zoomLevel)
{
    // Level 21 is still served here and 22 is not; the coordinate is left unnamed because the zoom
    // level alone decides.
    if (zoomLevel <= maxZoomLevel())
        return this;
    return registeredGeoSourceForIdentifier(GoogleKeyholeGeoSourceIdentifier);
}

QString TFLandscapeMapGeoSource::baseAddressKey() const
{
    // Must stay the same key that the tile address is built with above.
    return GeoTileURLBuilder::ThunderforestBaseAddressKey;
}
