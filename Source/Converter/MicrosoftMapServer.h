#pragma once

#include "MicrosoftVirtualEarthServer.h"

// The quadkey server of the road map (request kind "ve", server identifier "quadkey.roadtiles",
// subtype "r").
class MicrosoftMapServer : public MicrosoftVirtualEarthServer
{
public:
    // The one server, made on first use and kept until the program ends.
    static std::shared_ptr<MicrosoftMapServer> sharedServer();

    QString serverIdentifier() const override;
    QString serviceType() const override;
    QString serviceSubType() const override;
};
