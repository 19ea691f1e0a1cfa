/*
 * Describes a cycling map with high-resolution PNG tiles for zoom levels 0 to 21, reached with a
 * key from the settings. httpURLForGeoTreeReference() puts the key in the query and returns an
 * empty QUrl when there is none. Levels beyond 21 are passed to OpenStreetMapGeoSource through
 * surrogateGeoSourceForCoordinate().
 */
#include "OpenCycleMapGeoSource.h"

#include "GeoServiceSettings.h"
#include "GeoTileURLBuilder.h"
#include "OpenStreetMapGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace OpenCycleMapGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<OpenCycleMapGeoSource, AbstractGeoSource>(QStringLiteral("OpenCycleMapGeoSource"));
}

OpenCycleMapGeoSource *OpenCycleMapGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<OpenCycleMapGeoSource>();
}

AbstractGeoSource *OpenCycleMapGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t OpenCycleMapGeoSource::maxZoomLevel() const
{
    return 21;
}

std::uint64_t OpenCycleMapGeoSource::minZoomLevel() const
{
    return 0;
}

bool OpenCycleMapGeoSource::canRenderInHIDPI() const
{
    return true;
}

std::uint64_t OpenCycleMapGeoSource::featureSet() const
{
    return 31;
}

QString OpenCycleMapGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString OpenCycleMapGeoSource::identifier() const
{
    return QStringLiteral("geosource.openstreetmap.cycle");
}

QString OpenCycleMapGeoSource::title() const
{
    return QStringLiteral("OpenCycleMap");
}

// The int 2 is wrapped in a QVariant, so a caller has to convert it before comparing it as a
// number.
QVariant OpenCycleMapGeoSource::version() const
{
    return 2;
}

QString OpenCycleMapGeoSource::copyright() const
{
    return QStringLiteral("Maps © Thunderforest, Data © OpenStreetMap contributors.");
}

bool OpenCycleMapGeoSource::isCopyrighted() const
{
    return false;
}

bool OpenCycleMapGeoSource::isATSCompliant() const
{
    return true;
}

QUrl OpenCycleMapGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    const QByteArray key = GeoTileURLBuilder::queryItem(
        "apikey", GeoServiceSettings::stringForKey(GeoTileURLBuilder::ThunderforestAPIKeyKey));
    // Without a key no address is built at all, so no request goes out that lacks one.
    if (key.isEmpty())
        return {};
    // The empty second argument means that no mirror is chosen, unlike the sources that pass a
    // letter or digit. The path ends in "@2x.png?" followed by the key item, which matches
    // canRenderInHIDPI().
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::ThunderforestBaseAddressKey, {},
                                      "/cycle/" + GeoTileURLBuilder::zoomColumnRow(reference) + "@2x."
                                          + contentFileExtension().toLatin1() + '?' + key);
}

AbstractGeoSource *OpenCycleMapGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                                          std::uint64_t zoomLevel)
{
    if (zoomLevel <= maxZoomLevel())
        return this;
    return OpenStreetMapGeoSource::sharedGeoSource()->surrogateGeoSourceForCoordinate(coordinate, zoomLevel);
}

// Must name the same setting that httpURLForGeoTreeReference() builds its address from.
QString OpenCycleMapGeoSource::baseAddressKey() const
{
    return GeoTileURLBuilder::ThunderforestBaseAddressKey;
}
