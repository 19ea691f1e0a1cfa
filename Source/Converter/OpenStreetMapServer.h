#pragma once

#include "AbstractMapServer.h"

// The server of the OpenStreetMap-family tile services (server identifier "tiles.osm"); the user
// default "MRMapOpenStreetMapTileSource" names the service it uses.
class OpenStreetMapServer : public AbstractMapServer
{
public:
    ~OpenStreetMapServer() override;

    // The server the program uses; null until one is installed.
    static std::shared_ptr<OpenStreetMapServer> sharedServer();
    // Makes the server the shared one (null removes it).
    static void install(std::shared_ptr<OpenStreetMapServer> server);
};
