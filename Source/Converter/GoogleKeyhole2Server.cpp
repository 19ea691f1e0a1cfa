#include "GoogleKeyhole2Server.h"

#include "GoogleKeyholeGeoSource.h"
#include "WMSService.h"

std::shared_ptr<GoogleKeyhole2Server> GoogleKeyhole2Server::sharedServer()
{
    static const std::shared_ptr<GoogleKeyhole2Server> server = std::make_shared<GoogleKeyhole2Server>();
    return server;
}

QString GoogleKeyhole2Server::serviceType() const
{
    return WMSService::GoogleSatelliteRequest;
}

GoogleTileGeoSource *GoogleKeyhole2Server::tileGeoSource() const
{
    // One source of the class's own, made once and kept with the server for the whole run.
    static const std::shared_ptr<GoogleKeyholeGeoSource> source = std::make_shared<GoogleKeyholeGeoSource>();
    return source.get();
}
