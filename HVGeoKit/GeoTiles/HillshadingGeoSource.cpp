/*
 * Supplies the fixed properties of a hill-shading tile layer and builds the web address of a
 * requested tile. The class is registered by name during static initialization. An address is put
 * together from a configured base address, a mirror, the tile's zoom, column and row, and the file
 * extension. Nothing here loads a tile or keeps state.
 */
#include "HillshadingGeoSource.h"

#include "GeoTileURLBuilder.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace HillshadingGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<HillshadingGeoSource, AbstractGeoSource>(QStringLiteral("HillshadingGeoSource"));
}

HillshadingGeoSource *HillshadingGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<HillshadingGeoSource>();
}

AbstractGeoSource *HillshadingGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t HillshadingGeoSource::maxZoomLevel() const
{
    return 14;
}

std::uint64_t HillshadingGeoSource::minZoomLevel() const
{
    return 9;
}

std::uint64_t HillshadingGeoSource::featureSet() const
{
    return 4;
}

QString HillshadingGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString HillshadingGeoSource::identifier() const
{
    return QStringLiteral("geosource.hikebikemap.hillshading");
}

QString HillshadingGeoSource::title() const
{
    return QStringLiteral("HikeBikeMap hillshading");
}

QString HillshadingGeoSource::copyright() const
{
    return QStringLiteral("Hill shading by Colin Marquardt");
}

bool HillshadingGeoSource::isCopyrighted() const
{
    return false;
}

bool HillshadingGeoSource::isATSCompliant() const
{
    return false;
}

QUrl HillshadingGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    HVEnsureGreaterOrEqual(reference.indexCoordinate.x, 0);
    HVEnsureGreaterOrEqual(reference.indexCoordinate.y, 0);
    const QString mirror = serverIndex(QStringLiteral("abc"));
    // The extension comes from contentFileExtension, so a change there also changes the address
    // asked for: with "png" the path ends in ".png".
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::HikeBikeMapBaseAddressKey, mirror,
                                      "/hillshading/" + GeoTileURLBuilder::zoomColumnRow(reference) + '.'
                                          + contentFileExtension().toLatin1());
}

// Names the same setting that httpURLForGeoTreeReference builds on; change both together, or they
// refer to different servers.
QString HillshadingGeoSource::baseAddressKey() const
{
    return GeoTileURLBuilder::HikeBikeMapBaseAddressKey;
}
