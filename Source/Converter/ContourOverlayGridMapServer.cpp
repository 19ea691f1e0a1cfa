/*
 * Binds the contour tile source to the map server base, with one shared source behind both the
 * source list and the default service, which is looked up by that source's identifier; tiles are
 * judged by the source of the service passed in.
 */
#include "ContourOverlayGridMapServer.h"

#include "EarthToolsContourGeoSource.h"
#include "WMSService.h"

std::shared_ptr<ContourOverlayGridMapServer> ContourOverlayGridMapServer::sharedServer()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const std::shared_ptr<ContourOverlayGridMapServer> server = std::make_shared<ContourOverlayGridMapServer>();
    return server;
}

QString ContourOverlayGridMapServer::serviceType() const
{
    return WMSService::OverlayRequest;
}

QString ContourOverlayGridMapServer::serverIdentifier() const
{
    return QStringLiteral("overlay.contours");
}

QList<AbstractGeoSource *> ContourOverlayGridMapServer::geoSources() const
{
    return {EarthToolsContourGeoSource::sharedGeoSource()};
}

std::shared_ptr<WMSService> ContourOverlayGridMapServer::defaultService()
{
    return serviceWithIdentifier(EarthToolsContourGeoSource::sharedGeoSource()->identifier());
}

bool ContourOverlayGridMapServer::validateGeoImage(const GeoImagePtr &image, const std::shared_ptr<WMSService> &service)
{
    // A missing image, service or source counts as a refused tile.
    if (!image || !service)
        return false;
    const std::shared_ptr<AbstractGeoSource> source = service->geoSource();
    if (!source)
        return false;
    return source->validateResult(nullptr, image->imageAsData());
}
