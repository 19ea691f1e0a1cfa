#pragma once

#include "MicrosoftVirtualEarthServer.h"

// The quadkey server of the aerial photographs (request kind "ortho", server identifier "quadkey.aerialtiles",
// subtype "a").
class MicrosoftOrthoServer : public MicrosoftVirtualEarthServer
{
public:
    // The one server, made on first use and kept until the program ends.
    static std::shared_ptr<MicrosoftOrthoServer> sharedServer();

    QString serverIdentifier() const override;
    QString serviceType() const override;
    QString serviceSubType() const override;
};
