#include "OpenStreetMapGeoSource.h"

#include "GeoTileURLBuilder.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace OpenStreetMapGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<OpenStreetMapGeoSource, AbstractGeoSource>(QStringLiteral("OpenStreetMapGeoSource"));
}

OpenStreetMapGeoSource *OpenStreetMapGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<OpenStreetMapGeoSource>();
}

AbstractGeoSource *OpenStreetMapGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t OpenStreetMapGeoSource::maxZoomLevel() const
{
    return 18;
}

std::uint64_t OpenStreetMapGeoSource::minZoomLevel() const
{
    return 0;
}

std::uint64_t OpenStreetMapGeoSource::featureSet() const
{
    return 19;
}

QString OpenStreetMapGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

// Registered sources are looked up by such texts, as surrogateGeoSourceForCoordinate() does below,
// so each must stay unique.
QString OpenStreetMapGeoSource::identifier() const
{
    return QStringLiteral("geosource.openstreetmap.mapnik");
}

QString OpenStreetMapGeoSource::title() const
{
    return QStringLiteral("OpenStreetMap");
}

QString OpenStreetMapGeoSource::copyright() const
{
    // The attribution the project's tile usage policy and licence ask for, word for word.
    return QStringLiteral("© OpenStreetMap contributors");
}

bool OpenStreetMapGeoSource::isCopyrighted() const
{
    return false;
}

bool OpenStreetMapGeoSource::isATSCompliant() const
{
    return true;
}

QUrl OpenStreetMapGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    HVEnsureGreaterOrEqual(reference.indexCoordinate.x, 0);
    HVEnsureGreaterOrEqual(reference.indexCoordinate.y, 0);
    // The suffix comes from contentFileExtension(), so the file type is stated in one place. The
    // mirror letter is chosen per call, and the same tile may thus get a different host next time.
    return GeoTileURLBuilder::tileURL(
        GeoTileURLBuilder::OpenStreetMapBaseAddressKey, GeoTileURLBuilder::randomMirror(QStringLiteral("abc"), 2),
        '/' + GeoTileURLBuilder::zoomColumnRow(reference) + '.' + contentFileExtension().toLatin1());
}

AbstractGeoSource *OpenStreetMapGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D,
                                                                           std::uint64_t zoomLevel)
{
    if (zoomLevel <= maxZoomLevel())
        return this;
    return registeredGeoSourceForIdentifier(GoogleKeyholeGeoSourceIdentifier);
}

QString OpenStreetMapGeoSource::baseAddressKey() const
{
    return GeoTileURLBuilder::OpenStreetMapBaseAddressKey;
}
