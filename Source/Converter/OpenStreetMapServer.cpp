/*
 * Offers several tile sources as services of one map server and builds tile addresses for them.
 * services() wraps each source from geoSources() in a WMSService once and keeps the list;
 * bestServiceForLocation chooses from that list, and requestURLStringForGridTile asks the chosen
 * service's source for the address. The shared server can be replaced through install.
 */
#include "OpenStreetMapServer.h"

#include "AbstractGeoSource.h"
#include "GeoGrid.h"
#include "GeoTreeReference.h"
#include "HVDebug.h"
#include "HVUserDefaults.h"
#include "MapBoxTopoGeoSource.h"
#include "OpenCycleMapGeoSource.h"
#include "OpenStreetMapGeoSource.h"
#include "TFLandscapeMapGeoSource.h"
#include "TFOutdoorMapGeoSource.h"
#include "WMSService.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <QUrl>

namespace OpenStreetMapServerFile {

// Returns a reference to the single slot, so that sharedServer can fill it and install can
// overwrite it.
std::shared_ptr<OpenStreetMapServer> &installed()
{
    static std::shared_ptr<OpenStreetMapServer> server;
    return server;
}

} // namespace OpenStreetMapServerFile

OpenStreetMapServer::~OpenStreetMapServer() = default;

std::shared_ptr<OpenStreetMapServer> OpenStreetMapServer::sharedServer()
{
    // The slot has no lock; keeping both sharedServer and install on the main thread is what
    // protects it.
    HVAssert(platform::DispatchQueue::isMainThread());
    std::shared_ptr<OpenStreetMapServer> &server = OpenStreetMapServerFile::installed();
    if (!server)
        server = std::make_shared<OpenStreetMapServer>();
    return server;
}

void OpenStreetMapServer::install(std::shared_ptr<OpenStreetMapServer> server)
{
    HVAssert(platform::DispatchQueue::isMainThread());
    // Installing null empties the slot, and the next sharedServer call then makes a new server.
    // Holders of the previous one keep it alive through their own pointers.
    OpenStreetMapServerFile::installed() = std::move(server);
}

QString OpenStreetMapServer::serviceType() const
{
    return WMSService::OpenStreetMapRequest;
}

QString OpenStreetMapServer::serverIdentifier() const
{
    return QStringLiteral("tiles.osm");
}

QList<AbstractGeoSource *> OpenStreetMapServer::geoSources() const
{
    // The order matters: bestServiceForLocation falls back to the first usable service in this
    // sequence.
    return {OpenStreetMapGeoSource::sharedGeoSource(), OpenCycleMapGeoSource::sharedGeoSource(),
            TFOutdoorMapGeoSource::sharedGeoSource(), MapBoxTopoGeoSource::sharedGeoSource(),
            TFLandscapeMapGeoSource::sharedGeoSource()};
}

QVariantMap OpenStreetMapServer::serviceDictionaryForGeoSource(AbstractGeoSource *source)
{
    if (!HVAssertNotNil(source))
        return {};
    // The source must already be owned by a shared_ptr, otherwise shared_from_this throws.
    return {
        {WMSService::IdentifierKey, source->identifier()},
        {WMSService::NameKey, source->title()},
        {WMSService::CommentKey, source->title()},
        {WMSService::CopyrightKey, source->copyright()},
        {WMSService::TermsURLKey, TermsURL},
        {WMSService::QualityLayerKey, 1},
        {WMSService::GeoSourceKey, platform::toVariant(source->shared_from_this())},
    };
}

QList<std::shared_ptr<WMSService>> OpenStreetMapServer::services()
{
    // Later calls return the same service objects, which requestURLStringForGridTile depends on
    // when it looks up a service by pointer.
    if (_modernServices.isEmpty()) {
        const std::shared_ptr<AbstractMapServer> self = sharedSelf();
        for (AbstractGeoSource *source : geoSources()) {
            auto service = WMSService::serviceWithDictionary(serviceDictionaryForGeoSource(source));
            service->setMapServer(self);
            _modernServices.append(service);
        }
    }
    return _modernServices;
}

std::shared_ptr<WMSService> OpenStreetMapServer::defaultService()
{
    return serviceWithIdentifier(OpenStreetMapGeoSource::sharedGeoSource()->identifier());
}

std::shared_ptr<WMSService> OpenStreetMapServer::bestServiceForLocation(const GeoPoint &, long)
{
    // Place and level play no part. The user's stored choice comes first, then the default
    // service, then the first in list order, each only if it has a tile address; null means that
    // none has one.
    const QString chosen = HVUserDefaults::standardUserDefaults()->stringForKey(TileSourceDefaultsKey);
    if (!chosen.isEmpty()) {
        if (auto service = serviceWithIdentifier(chosen); service && hasTileAddressForService(service))
            return service;
    }
    // The stored choice stays as it is, so that it comes back once its address or key is set.
    if (auto service = defaultService(); service && hasTileAddressForService(service))
        return service;
    for (const std::shared_ptr<WMSService> &service : services()) {
        if (hasTileAddressForService(service))
            return service;
    }
    return nullptr;
}

QString OpenStreetMapServer::requestURLStringForGridTile(CGPoint tile, long zoomLevel,
                                                         const std::shared_ptr<WMSService> &service)
{
    // Refuses a service that is not one of this server's own objects, even if its identifier
    // matches.
    if (!HVAssert(services().contains(service)))
        return {};
    // This shared pointer keeps the source alive while the reference below is built from its raw
    // pointer.
    const std::shared_ptr<AbstractGeoSource> source = service->geoSource();
    if (!HVAssertNotNil(source))
        return {};
    const GeoLocationIndexCoordinate index{std::int64_t(tile.x), std::int64_t(tile.y),
                                           std::uint64_t(GeoGrid::inverseZoomLevel(zoomLevel))};
    const GeoTreeReference reference = GeoTreeReferenceMake(index, GeoTreeReferenceNoLayer, source.get());
    const QUrl url = source->httpURLForGeoTreeReference(reference);
    if (url.isEmpty())
        return {};
    // Fully encoded, so that spaces and non-ASCII characters leave here percent-encoded.
    return url.toString(QUrl::FullyEncoded);
}
