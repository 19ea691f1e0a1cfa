#include "GoogleStreetsServer.h"

#include "GoogleStreetsGeoSource.h"
#include "WMSService.h"

std::shared_ptr<GoogleStreetsServer> GoogleStreetsServer::sharedServer()
{
    static const std::shared_ptr<GoogleStreetsServer> server = std::make_shared<GoogleStreetsServer>();
    return server;
}

QString GoogleStreetsServer::serviceType() const
{
    return WMSService::GoogleStreetRequest;
}

GoogleTileGeoSource *GoogleStreetsServer::tileGeoSource() const
{
    // One source of the class's own, made once and kept with the server for the whole run.
    static const std::shared_ptr<GoogleStreetsGeoSource> source = std::make_shared<GoogleStreetsGeoSource>();
    return source.get();
}
