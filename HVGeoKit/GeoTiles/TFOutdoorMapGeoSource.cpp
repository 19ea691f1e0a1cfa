/*
 * Offers an outdoor tile map for zoom levels 0 to 21, asking for double-resolution PNG images.
 * Each address needs an API key from the service settings, and without one an empty URL is
 * returned in its place. Zoom levels above the range are handed to a source found by its
 * registered identifier.
 */
#include "TFOutdoorMapGeoSource.h"

#include "GeoServiceSettings.h"
#include "GeoTileURLBuilder.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace TFOutdoorMapGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<TFOutdoorMapGeoSource, AbstractGeoSource>(QStringLiteral("TFOutdoorMapGeoSource"));
}

TFOutdoorMapGeoSource *TFOutdoorMapGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<TFOutdoorMapGeoSource>();
}

AbstractGeoSource *TFOutdoorMapGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t TFOutdoorMapGeoSource::maxZoomLevel() const
{
    return 21;
}

std::uint64_t TFOutdoorMapGeoSource::minZoomLevel() const
{
    return 0;
}

bool TFOutdoorMapGeoSource::canRenderInHIDPI() const
{
    return true;
}

std::uint64_t TFOutdoorMapGeoSource::featureSet() const
{
    return 31;
}

QString TFOutdoorMapGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString TFOutdoorMapGeoSource::identifier() const
{
    return QStringLiteral("geosource.thunderforest.outdoors");
}

QString TFOutdoorMapGeoSource::title() const
{
    return QStringLiteral("Hiking & Ski Map");
}

QString TFOutdoorMapGeoSource::copyright() const
{
    return QStringLiteral("Maps © Thunderforest, Data © OpenStreetMap contributors.");
}

bool TFOutdoorMapGeoSource::isCopyrighted() const
{
    return false;
}

bool TFOutdoorMapGeoSource::isATSCompliant() const
{
    return true;
}

QUrl TFOutdoorMapGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    const QByteArray key = GeoTileURLBuilder::queryItem(
        "apikey", GeoServiceSettings::stringForKey(GeoTileURLBuilder::ThunderforestAPIKeyKey));
    // Stops before any address is put together, so no tile URL leaves here without its key. The
    // default QUrl tells the caller so through isValid() or isEmpty().
    if (key.isEmpty())
        return {};
    // "@2x" goes between the tile numbers and the extension and is part of every address, whatever
    // the screen. The query has to come last, after the extension.
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::ThunderforestBaseAddressKey, {},
                                      "/outdoors/" + GeoTileURLBuilder::zoomColumnRow(reference) + "@2x."
                                          + contentFileExtension().toLatin1() + '?' + key);
}

double TFOutdoorMapGeoSource::requestNotFoundCacheDuration() const
{
    return 86400;
}

AbstractGeoSource *TFOutdoorMapGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D,
                                                                          std::uint64_t zoomLevel)
{
    // Returns this object up to and including level 21; from 22 on, the result depends on what is
    // registered at the time of the call.
    if (zoomLevel <= maxZoomLevel())
        return this;
    return registeredGeoSourceForIdentifier(GoogleKeyholeGeoSourceIdentifier);
}

QString TFOutdoorMapGeoSource::baseAddressKey() const
{
    // The tile address above uses this key too, so the two must be changed together.
    return GeoTileURLBuilder::ThunderforestBaseAddressKey;
}
