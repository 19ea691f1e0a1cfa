#pragma once

#include "GoogleGridTileServer.h"

// The grid server of Google's satellite images (request kind "kh"), named and addressed by its own
// GoogleKeyholeGeoSource.
class GoogleKeyhole2Server : public GoogleGridTileServer
{
public:
    // The one server, made on first use and kept until the program ends.
    static std::shared_ptr<GoogleKeyhole2Server> sharedServer();

    QString serviceType() const override;
    GoogleTileGeoSource *tileGeoSource() const override;
};
