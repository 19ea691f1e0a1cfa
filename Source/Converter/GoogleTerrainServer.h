#pragma once

#include "GoogleGridTileServer.h"

// The grid server of Google's street and terrain map (request kind "vt"), named and addressed by its own
// GoogleTerrainGeoSource.
class GoogleTerrainServer : public GoogleGridTileServer
{
public:
    // The one server, made on first use and kept until the program ends.
    static std::shared_ptr<GoogleTerrainServer> sharedServer();

    QString serviceType() const override;
    GoogleTileGeoSource *tileGeoSource() const override;
};
