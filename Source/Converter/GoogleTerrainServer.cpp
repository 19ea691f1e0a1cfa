#include "GoogleTerrainServer.h"

#include "GoogleTerrainGeoSource.h"
#include "WMSService.h"

std::shared_ptr<GoogleTerrainServer> GoogleTerrainServer::sharedServer()
{
    static const std::shared_ptr<GoogleTerrainServer> server = std::make_shared<GoogleTerrainServer>();
    return server;
}

QString GoogleTerrainServer::serviceType() const
{
    return WMSService::GoogleStreetRequest;
}

GoogleTileGeoSource *GoogleTerrainServer::tileGeoSource() const
{
    // One source of the class's own, made once and kept with the server for the whole run.
    static const std::shared_ptr<GoogleTerrainGeoSource> source = std::make_shared<GoogleTerrainGeoSource>();
    return source.get();
}
