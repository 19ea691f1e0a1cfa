#include "MapQuestOpenGeoSource.h"

#include "GeoTileURLBuilder.h"
#include "OpenStreetMapGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace MapQuestOpenGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<MapQuestOpenGeoSource, AbstractGeoSource>(QStringLiteral("MapQuestOpenGeoSource"));
}

MapQuestOpenGeoSource *MapQuestOpenGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<MapQuestOpenGeoSource>();
}

// Virtual way to the same object as the static sharedGeoSource(), for code that holds only an
// AbstractGeoSource.
AbstractGeoSource *MapQuestOpenGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t MapQuestOpenGeoSource::maxZoomLevel() const
{
    return 18;
}

std::uint64_t MapQuestOpenGeoSource::minZoomLevel() const
{
    return 0;
}

std::uint64_t MapQuestOpenGeoSource::featureSet() const
{
    return 3;
}

QString MapQuestOpenGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString MapQuestOpenGeoSource::identifier() const
{
    return QStringLiteral("geosource.mapquest.osm");
}

QString MapQuestOpenGeoSource::title() const
{
    return QStringLiteral("MapQuest Open");
}

QString MapQuestOpenGeoSource::copyright() const
{
    return QStringLiteral("© 2008-2014 MapQuest, © 2013 OpenStreetMap contributors (openstreetmap.org)");
}

bool MapQuestOpenGeoSource::isCopyrighted() const
{
    return false;
}

bool MapQuestOpenGeoSource::isATSCompliant() const
{
    return false;
}

QUrl MapQuestOpenGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    // The mirror is picked anew on each call, so two addresses for the same tile may differ in
    // their host.
    return GeoTileURLBuilder::tileURL(
        GeoTileURLBuilder::MapQuestOpenBaseAddressKey, GeoTileURLBuilder::randomMirror(QStringLiteral("1234"), 3),
        "/tiles/1.0.0/osm/" + GeoTileURLBuilder::zoomColumnRow(reference) + '.' + contentFileExtension().toLatin1());
}

AbstractGeoSource *MapQuestOpenGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                                          std::uint64_t zoomLevel)
{
    if (zoomLevel <= maxZoomLevel())
        return this;
    return OpenStreetMapGeoSource::sharedGeoSource()->surrogateGeoSourceForCoordinate(coordinate, zoomLevel);
}
