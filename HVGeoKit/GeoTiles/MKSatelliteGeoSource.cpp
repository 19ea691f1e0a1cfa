/*
 * Supplies the settings that turn the snapshot machinery of MKGeoSource into a satellite source:
 * the map type to render, the tile encoding, the zoom range and the source to use outside it. The
 * rendering, cutting and caching are inherited, so the values here steer that code and hold no
 * state of their own.
 */
#include "MKSatelliteGeoSource.h"

#include "GoogleKeyholeGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace MKSatelliteGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<MKSatelliteGeoSource, MKGeoSource>(QStringLiteral("MKSatelliteGeoSource"));
}

MKSatelliteGeoSource *MKSatelliteGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<MKSatelliteGeoSource>();
}

AbstractGeoSource *MKSatelliteGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

QString MKSatelliteGeoSource::identifier() const
{
    return QStringLiteral("geosource.mapkit.satellite");
}

QString MKSatelliteGeoSource::title() const
{
    return QStringLiteral("Apple Satellite");
}

QString MKSatelliteGeoSource::copyright() const
{
    return QStringLiteral("Copyright Apple and its contributors.");
}

bool MKSatelliteGeoSource::isCopyrighted() const
{
    return false;
}

bool MKSatelliteGeoSource::isATSCompliant() const
{
    return true;
}

QString MKSatelliteGeoSource::contentFileExtension() const
{
    // Also selects the encoder in dataForImage(), which knows "jpeg" but not "jpg"; the shorter
    // spelling would leave the cut tiles without data.
    return QStringLiteral("jpeg");
}

std::uint64_t MKSatelliteGeoSource::minZoomLevel() const
{
    return 0;
}

std::uint64_t MKSatelliteGeoSource::maxZoomLevel() const
{
    return 20;
}

std::uint64_t MKSatelliteGeoSource::mapType() const
{
    // the hybrid map: satellite imagery with labels
    return 2;
}

std::uint64_t MKSatelliteGeoSource::featureSet() const
{
    return GeoSourceFeatureImagery;
}

AbstractGeoSource *MKSatelliteGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D, std::uint64_t)
{
    // Both arguments are ignored and the answer is never this source, even for a level within 0 to
    // 20, so the caller has to check the range first.
    return GoogleKeyholeGeoSource::sharedGeoSource();
}
