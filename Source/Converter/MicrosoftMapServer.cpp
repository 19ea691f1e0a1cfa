/*
 * Answers the quadkey base's questions for the road map; the base puts subtype "r" into each tile
 * address twice, and the static local makes the first creation thread-safe.
 */
#include "MicrosoftMapServer.h"

#include "WMSService.h"

std::shared_ptr<MicrosoftMapServer> MicrosoftMapServer::sharedServer()
{
    static const std::shared_ptr<MicrosoftMapServer> server = std::make_shared<MicrosoftMapServer>();
    return server;
}

QString MicrosoftMapServer::serverIdentifier() const
{
    return QStringLiteral("quadkey.roadtiles");
}

QString MicrosoftMapServer::serviceType() const
{
    return WMSService::VirtualEarthRequest;
}

QString MicrosoftMapServer::serviceSubType() const
{
    return QStringLiteral("r");
}
