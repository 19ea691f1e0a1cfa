/*
 * Forms tile addresses by way of a tile source that the subclass supplies. The name, the address
 * and the availability check all ask the virtual tileGeoSource(), so overriding that one method
 * sets all three, and a null source gives an empty answer in each.
 */
#include "GoogleGridTileServer.h"

#include "GeoGrid.h"
#include "GeoTreeReference.h"
#include "GoogleTileGeoSource.h"
#include "HVDebug.h"

#include <QUrl>

GoogleGridTileServer::~GoogleGridTileServer() = default;

QString GoogleGridTileServer::serverIdentifier() const
{
    const GoogleTileGeoSource *source = tileGeoSource();
    return source ? source->identifier() : QString();
}

QString GoogleGridTileServer::requestURLStringForGridTile(CGPoint tile, long zoomLevel,
                                                          const std::shared_ptr<WMSService> &)
{
    if (zoomLevel < 0)
        return {};
    GoogleTileGeoSource *source = tileGeoSource();
    if (!source)
        return {};
    // The sources of this family read only column, row and zoom of the key.
    const std::uint64_t tileZoom = std::uint64_t(GeoGrid::inverseZoomLevel(zoomLevel));
    // The casts drop any fraction: a tile at (3.7, 5.2) becomes column 3, row 5.
    const GeoLocationIndexCoordinate index{std::int64_t(tile.x), std::int64_t(tile.y), tileZoom};
    const QUrl url = source->httpURLForGeoTreeReference(GeoTreeReferenceMake(index, tileZoom, nullptr));
    if (url.isEmpty())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

bool GoogleGridTileServer::hasTileAddressForService(const std::shared_ptr<WMSService> &service)
{
    const GoogleTileGeoSource *source = tileGeoSource();
    // The service only has to be present; its contents are not consulted.
    return service && source && source->hasTileAddress();
}

GoogleTileGeoSource *GoogleGridTileServer::tileGeoSource() const
{
    // Reached only when a subclass doesn't override this method.
    HVDebugBreak(QStringLiteral("ABSTRACT"));
    hvdebug::fail(HV_CHECK_SITE(true), "ABSTRACT");
    return nullptr;
}
