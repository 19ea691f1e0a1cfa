#pragma once

#include "GoogleGridTileServer.h"

// The grid server of Google's street map (request kind "vt"), named and addressed by its own
// GoogleStreetsGeoSource.
class GoogleStreetsServer : public GoogleGridTileServer
{
public:
    // The one server, made on first use and kept until the program ends.
    static std::shared_ptr<GoogleStreetsServer> sharedServer();

    QString serviceType() const override;
    GoogleTileGeoSource *tileGeoSource() const override;
};
