/*
 * Supplies the settings that make MKGeoSource render the standard map: the map type, the tile
 * encoding, the zoom range and the source to use outside it. Loading runs in the inherited code,
 * which reads these values through the virtual methods.
 */
#include "MKVectorGeoSource.h"

#include "GoogleStreetsGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace MKVectorGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<MKVectorGeoSource, MKGeoSource>(QStringLiteral("MKVectorGeoSource"));
}

MKVectorGeoSource *MKVectorGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<MKVectorGeoSource>();
}

AbstractGeoSource *MKVectorGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

QString MKVectorGeoSource::identifier() const
{
    return QStringLiteral("geosource.mapkit.vector");
}

QString MKVectorGeoSource::title() const
{
    return QStringLiteral("Apple Vector Map");
}

QString MKVectorGeoSource::copyright() const
{
    return QStringLiteral("Copyright Apple and its contributors.");
}

bool MKVectorGeoSource::isCopyrighted() const
{
    return false;
}

bool MKVectorGeoSource::isATSCompliant() const
{
    return true;
}

QString MKVectorGeoSource::contentFileExtension() const
{
    // dataForImage() picks its encoder by this exact string. PNG is lossless, so thin lines and
    // lettering stay sharp where JPEG would blur them.
    return QStringLiteral("png");
}

std::uint64_t MKVectorGeoSource::minZoomLevel() const
{
    return 0;
}

std::uint64_t MKVectorGeoSource::maxZoomLevel() const
{
    return 20;
}

std::uint64_t MKVectorGeoSource::mapType() const
{
    // the standard map
    return 0;
}

std::uint64_t MKVectorGeoSource::featureSet() const
{
    return GeoSourceFeatureImagery;
}

AbstractGeoSource *MKVectorGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D, std::uint64_t)
{
    // Returned whatever the coordinate and level, so level 10, which this source covers itself,
    // also gives the streets source; ask only once the level is known to be out of range.
    return GoogleStreetsGeoSource::sharedGeoSource();
}
