/*
 * Answers the quadkey base's questions for aerial photographs; the base puts subtype "a" into each
 * tile address twice, and the static local makes the first creation thread-safe.
 */
#include "MicrosoftOrthoServer.h"

#include "WMSService.h"

std::shared_ptr<MicrosoftOrthoServer> MicrosoftOrthoServer::sharedServer()
{
    static const std::shared_ptr<MicrosoftOrthoServer> server = std::make_shared<MicrosoftOrthoServer>();
    return server;
}

QString MicrosoftOrthoServer::serverIdentifier() const
{
    return QStringLiteral("quadkey.aerialtiles");
}

QString MicrosoftOrthoServer::serviceType() const
{
    return WMSService::OrthoRequest;
}

QString MicrosoftOrthoServer::serviceSubType() const
{
    return QStringLiteral("a");
}
