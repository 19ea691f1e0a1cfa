#pragma once

#include "AbstractMapServer.h"

#include <QUrl>

// The server of the OGC Web Map Service layers of the map-service list (request kind "GetMap").
class WorldMapServicesServer : public AbstractMapServer
{
public:
    ~WorldMapServicesServer() override;

    // The server the program uses; null until one is installed.
    static std::shared_ptr<WorldMapServicesServer> sharedServer();
    // Makes the server the shared one (null removes it).
    static void install(std::shared_ptr<WorldMapServicesServer> server);

    // The GetMap request of a map image of the rect from the service.
    virtual QUrl requestURLForWMSService(const std::shared_ptr<WMSService> &service, const GeoRect &geoRect) = 0;
};
