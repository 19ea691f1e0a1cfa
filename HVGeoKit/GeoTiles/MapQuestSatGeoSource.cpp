/*
 * Describes satellite tiles for zoom levels 0 to 18, from the address of a tile to the check of
 * the data that comes back. httpURLForGeoTreeReference() takes a mirror from the inherited
 * serverIndex() and appends the tile's path; validateResult() later decides whether the reply
 * counts as a tile. Deeper levels are handed to OpenStreetMapGeoSource.
 */
#include "MapQuestSatGeoSource.h"

#include "GeoTileURLBuilder.h"
#include "OpenStreetMapGeoSource.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace MapQuestSatGeoSourceRegistration {
const auto registration
    = platform::ClassRegistration<MapQuestSatGeoSource, AbstractGeoSource>(QStringLiteral("MapQuestSatGeoSource"));
}

MapQuestSatGeoSource *MapQuestSatGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<MapQuestSatGeoSource>();
}

AbstractGeoSource *MapQuestSatGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

std::uint64_t MapQuestSatGeoSource::maxZoomLevel() const
{
    return 18;
}

std::uint64_t MapQuestSatGeoSource::minZoomLevel() const
{
    return 0;
}

std::uint64_t MapQuestSatGeoSource::featureSet() const
{
    return 1;
}

QString MapQuestSatGeoSource::contentFileExtension() const
{
    return QStringLiteral("png");
}

QString MapQuestSatGeoSource::identifier() const
{
    return QStringLiteral("geosource.mapquest.sat");
}

QString MapQuestSatGeoSource::title() const
{
    return QStringLiteral("MapQuest Satellite Imagery");
}

QString MapQuestSatGeoSource::copyright() const
{
    return QStringLiteral(
        "© 2013 MapQuest, portions © NAVTEQ, i-cubed and OpenStreetMap contributors (openstreetmap.org)");
}

bool MapQuestSatGeoSource::isCopyrighted() const
{
    return true;
}

bool MapQuestSatGeoSource::isATSCompliant() const
{
    return false;
}

QUrl MapQuestSatGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    // serverIndex() is called once per address, and its result is used for that address alone.
    const QString mirror = serverIndex(QStringLiteral("1234"));
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::MapQuestSatelliteBaseAddressKey, mirror,
                                      "/tiles/1.0.0/sat/" + GeoTileURLBuilder::zoomColumnRow(reference) + '.'
                                          + contentFileExtension().toLatin1());
}

AbstractGeoSource *MapQuestSatGeoSource::surrogateGeoSourceForCoordinate(CLLocationCoordinate2D coordinate,
                                                                         std::uint64_t zoomLevel)
{
    if (zoomLevel <= maxZoomLevel())
        return this;
    return OpenStreetMapGeoSource::sharedGeoSource()->surrogateGeoSourceForCoordinate(coordinate, zoomLevel);
}

// The size test comes first: a reply of exactly 2935 bytes is refused whatever it contains, and
// the base check never sees it. For 2934 or 2936 bytes the base check alone decides.
bool MapQuestSatGeoSource::validateResult(const GeoSourceRequest *request, const QByteArray &data) const
{
    // The service answers a missing tile with its placeholder image of this size.
    return data.size() != 2935 && AbstractGeoSource::validateResult(request, data);
}
