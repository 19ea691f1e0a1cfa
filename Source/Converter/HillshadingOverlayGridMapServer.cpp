/*
 * Supplies hill shading tiles as an overlay by answering the base server's questions from one
 * shared geo source. The default service is found through that source's identifier, and a
 * downloaded tile is judged by the source of the service it came with.
 */
#include "HillshadingOverlayGridMapServer.h"

#include "HillshadingGeoSource.h"
#include "WMSService.h"

std::shared_ptr<HillshadingOverlayGridMapServer> HillshadingOverlayGridMapServer::sharedServer()
{
    static const std::shared_ptr<HillshadingOverlayGridMapServer> server = std::make_shared<HillshadingOverlayGridMapServer>();
    return server;
}

QString HillshadingOverlayGridMapServer::serviceType() const
{
    return WMSService::OverlayRequest;
}

QString HillshadingOverlayGridMapServer::serverIdentifier() const
{
    return QStringLiteral("overlay.hillshading");
}

QList<AbstractGeoSource *> HillshadingOverlayGridMapServer::geoSources() const
{
    return {HillshadingGeoSource::sharedGeoSource()};
}

std::shared_ptr<WMSService> HillshadingOverlayGridMapServer::defaultService()
{
    return serviceWithIdentifier(HillshadingGeoSource::sharedGeoSource()->identifier());
}

bool HillshadingOverlayGridMapServer::validateGeoImage(const GeoImagePtr &image, const std::shared_ptr<WMSService> &service)
{
    // A missing image, service or source makes the tile invalid, so the source is only asked when
    // there are bytes to judge.
    if (!image || !service)
        return false;
    const std::shared_ptr<AbstractGeoSource> source = service->geoSource();
    if (!source)
        return false;
    return source->validateResult(nullptr, image->imageAsData());
}
