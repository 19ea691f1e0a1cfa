#include "OpenStreetMapServer.h"

#include "HVDebug.h"

#include "Platform/Dispatch/DispatchQueue.h"

namespace OpenStreetMapServerFile {

std::shared_ptr<OpenStreetMapServer> &installed()
{
    static std::shared_ptr<OpenStreetMapServer> server;
    return server;
}

} // namespace OpenStreetMapServerFile

OpenStreetMapServer::~OpenStreetMapServer() = default;

std::shared_ptr<OpenStreetMapServer> OpenStreetMapServer::sharedServer()
{
    HVAssert(platform::DispatchQueue::isMainThread());
    return OpenStreetMapServerFile::installed();
}

void OpenStreetMapServer::install(std::shared_ptr<OpenStreetMapServer> server)
{
    HVAssert(platform::DispatchQueue::isMainThread());
    OpenStreetMapServerFile::installed() = std::move(server);
}
