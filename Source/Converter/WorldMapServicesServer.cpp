#include "WorldMapServicesServer.h"

#include "HVDebug.h"

#include "Platform/Dispatch/DispatchQueue.h"

namespace WorldMapServicesServerFile {

std::shared_ptr<WorldMapServicesServer> &installed()
{
    static std::shared_ptr<WorldMapServicesServer> server;
    return server;
}

} // namespace WorldMapServicesServerFile

WorldMapServicesServer::~WorldMapServicesServer() = default;

std::shared_ptr<WorldMapServicesServer> WorldMapServicesServer::sharedServer()
{
    HVAssert(platform::DispatchQueue::isMainThread());
    return WorldMapServicesServerFile::installed();
}

void WorldMapServicesServer::install(std::shared_ptr<WorldMapServicesServer> server)
{
    HVAssert(platform::DispatchQueue::isMainThread());
    WorldMapServicesServerFile::installed() = std::move(server);
}
