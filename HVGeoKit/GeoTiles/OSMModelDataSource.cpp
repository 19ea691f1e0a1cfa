/*
 * Turns a tile into a query for the roads inside it and delivers the answer as XML model data
 * instead of an image. httpURLForGeoTreeReference() gets the tile's region, xapiQueryForRegion()
 * writes it as a bounding box, and the encoded text is appended to the configured endpoint. The
 * source should be initialised before an address is asked for, since that state is checked first.
 */
#include "OSMModelDataSource.h"

#include "GeoTileURLBuilder.h"
#include "HVDebug.h"

#include "Platform/Foundation/ClassRegistration.h"

#include <QUrl>

#include <algorithm>

namespace OSMModelDataSourceRegistration {
const auto registration
    = platform::ClassRegistration<OSMModelDataSource, AbstractGeoSource>(QStringLiteral("OSMModelDataSource"));
}

OSMModelDataSource *OSMModelDataSource::sharedGeoSource()
{
    return makeSharedGeoSource<OSMModelDataSource>();
}

AbstractGeoSource *OSMModelDataSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

QString OSMModelDataSource::identifier() const
{
    return QStringLiteral("geosource.openstreetmap.api");
}

std::uint64_t OSMModelDataSource::contentType() const
{
    return GeoSourceContentTypeModel;
}

QString OSMModelDataSource::contentFileExtension() const
{
    return QStringLiteral("xml");
}

// The spelling follows the base's virtual function, which this overrides; renaming it here alone
// would break the override.
double OSMModelDataSource::requestTimout() const
{
    return 180.0;
}

// Not part of the minimum and maximum zoom functions of the base. At level 13 the usual web map
// grid has 8192 columns, so a tile is about 0.044° wide.
std::uint64_t OSMModelDataSource::zoomLevel() const
{
    return 13;
}

QByteArray OSMModelDataSource::xapiQueryForRegion(const GeoLocationRegion &region)
{
    // Each edge is the centre plus or minus half the span, then clamped. A centre of 179.5° with a
    // span of 2° gives 178.5 and 180.5, the latter held to 180: a box over the date line is cut
    // there, not wrapped.
    const double west = std::clamp(region.center.longitude - region.span.longitudeDelta / 2, -180.0, 180.0);
    const double east = std::clamp(region.center.longitude + region.span.longitudeDelta / 2, -180.0, 180.0);
    const double south = std::clamp(region.center.latitude - region.span.latitudeDelta / 2, -GeoLocationLatitudeLimit,
                                    GeoLocationLatitudeLimit);
    const double north = std::clamp(region.center.latitude + region.span.latitudeDelta / 2, -GeoLocationLatitudeLimit,
                                    GeoLocationLatitudeLimit);
    // QByteArray::number ignores the locale: the server reads '.' decimals whatever the user's.
    const auto degrees = [](double value) { return QByteArray::number(value, 'f', 6); };
    // The order is west, south, east, north. A centre of 50° N, 10° E with spans of 1° and 2°
    // gives [bbox=9.000000,49.500000,11.000000,50.500000].
    return "way[highway=*][bbox=" + degrees(west) + ',' + degrees(south) + ',' + degrees(east) + ','
        + degrees(north) + ']';
}

QUrl OSMModelDataSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    const std::uint64_t state = initialisationState();
    if (state != GeoSourceStateInitialized)
        hvdebug::fail(HV_CHECK_SITE(false),
                      hvdebug::comparisonText("self.initialisationState", "==", "GeoSourceStateInitialized",
                                              static_cast<long long>(state), GeoSourceStateInitialized));
    const QByteArray query = xapiQueryForRegion(GeoTreeReferenceGetCoordinateRegion(reference));
    // The whole query is one encoded text: its brackets, '*' and '=' reach the server as data
    // and come back as the query text when it decodes the query.
    return GeoTileURLBuilder::tileURL(GeoTileURLBuilder::OSMXAPIBaseAddressKey, {},
                                      "/api/xapi?" + QUrl::toPercentEncoding(QString::fromLatin1(query)));
}
