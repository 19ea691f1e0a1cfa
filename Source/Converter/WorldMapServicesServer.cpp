/*
 * Picks a map service for a place and zoom level and builds the WMS GetMap request for its image.
 * A tile request goes from the centre of a rectangle to bestServiceForLocation, and the chosen
 * service's settings become the fixed part of the address. requestContextForWMSService then adds
 * image size, reference system and box, and stores the result in a context together with the
 * bounds. Capabilities addresses grow from the same base. The shared server lives in one slot that
 * is used on the main thread, and image reference strings are computed separately and remembered
 * by point and level.
 */
#include "WorldMapServicesServer.h"

#include "GeoImage.h"
#include "HVCache.h"
#include "HVDebug.h"
#include "MapTileRequestContext.h"
#include "WMSService.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace WorldMapServicesServerFile {

// Returns a reference to the slot itself, so callers both read and replace the shared server
// through it. The pointer has no lock, which is why both users assert the main thread.
std::shared_ptr<WorldMapServicesServer> &installed()
{
    static std::shared_ptr<WorldMapServicesServer> server;
    return server;
}

// The text value of a service key; a null string when absent, so "set and not empty" is
// !isEmpty().
QString stringValue(const WMSService &service, const QString &key)
{
    const QVariant value = service.valueForKey(key);
    return value.isValid() ? value.toString() : QString();
}

// A factor of a "a,b" text: the piece at the index when it is a positive number, else 1. A
// factor of 0 or below would ask for an image without pixels or a box without extent.
double factorAt(const QString &text, qsizetype index)
{
    // With "1,1.5", index 1 gives 1.5; with "1.5" alone, index 1 has no piece and gives 1.
    const QStringList pieces = text.split(u',');
    if (index >= pieces.size())
        return 1;
    bool ok = false;
    const double value = pieces.at(index).trimmed().toDouble(&ok);
    // The comparison also turns away a value that is not a number, since that is never greater
    // than 0.
    return ok && value > 0 ? value : 1;
}

} // namespace WorldMapServicesServerFile

WorldMapServicesServer::~WorldMapServicesServer() = default;

std::shared_ptr<WorldMapServicesServer> WorldMapServicesServer::sharedServer()
{
    HVAssert(platform::DispatchQueue::isMainThread());
    std::shared_ptr<WorldMapServicesServer> &server = WorldMapServicesServerFile::installed();
    if (!server) {
        server = std::make_shared<WorldMapServicesServer>();
        // Runs after the slot is filled, so a call to sharedServer from within would find this
        // instance and not create a second one.
        server->awake();
    }
    return server;
}

// Puts a server in place of the current one without calling awake on it. Passing null empties the
// slot, and the next sharedServer call then creates a default server.
void WorldMapServicesServer::install(std::shared_ptr<WorldMapServicesServer> server)
{
    HVAssert(platform::DispatchQueue::isMainThread());
    WorldMapServicesServerFile::installed() = std::move(server);
}

void WorldMapServicesServer::awake()
{
}

QString WorldMapServicesServer::serviceType() const
{
    return WMSService::GetMapRequest;
}

QString WorldMapServicesServer::serverIdentifier() const
{
    return QStringLiteral("wms");
}

// Filters the list by request type, quality, coverage, zoom range and address, then keeps the
// highest quality. The result is null when no entry passes.
std::shared_ptr<WMSService> WorldMapServicesServer::bestServiceForLocation(const GeoPoint &point, long zoomLevel)
{
    const QList<std::shared_ptr<WMSService>> all = services();
    if (all.isEmpty())
        return nullptr;
    std::shared_ptr<WMSService> choice;
    long bestQuality = 0;
    for (const std::shared_ptr<WMSService> &service : all) {
        if (!service)
            continue;
        // A test service answers for every level up to where its own range starts.
        if (service->name() == QLatin1String("TEST") && long(service->zoomLevelRange().location) >= zoomLevel)
            return service;
        // An entry without a request type counts as GetMap; one that names another type is left to
        // other code.
        const QVariant request = service->valueForKey(WMSService::RequestKey);
        if (request.isValid() && request.toString() != WMSService::GetMapRequest)
            continue;
        // Quality 0 switches an entry off. A negative quality gets past this line but can never
        // reach the starting best of 0 below.
        if (service->quality() == 0)
            continue;
        // The coverage of a list entry is the user's to write; one without it cannot be placed,
        // and asking it would stop the map for a mistake in a file.
        if (!service->valueForKey(WMSService::GeoCoverageKey).isValid()) {
            platform::systemLog(QStringLiteral("incomplete GeoCoverage for service %1").arg(service->identifier()));
            continue;
        }
        if (!service->containsGeoPoint(point) || !service->isZoomLevelInRange(zoomLevel))
            continue;
        // An entry whose address is not set would fail every tile it is asked for.
        if (!hasTileAddressForService(service))
            continue;
        // On equal quality the later entry wins: qualities 3, 5, 5 choose the third service.
        if (service->quality() >= bestQuality) {
            choice = service;
            bestQuality = service->quality();
        }
    }
    return choice;
}

std::shared_ptr<HVCache> WorldMapServicesServer::requestContextForGeoRect(const GeoRect &geoRect, long zoomLevel)
{
    // The centre with altitude 0; the missing point for the zero rect.
    const GeoPoint center = HVGeoRectGetCenter(geoRect);
    // Only the centre is tested, so a rectangle across the edge of a coverage gets the service of
    // its middle, even if its corners lie outside.
    const std::shared_ptr<WMSService> service = bestServiceForLocation(center, zoomLevel);
    if (!service)
        return nullptr;
    std::shared_ptr<HVCache> context = requestContextForWMSService(service, geoRect, false);
    if (!context)
        return nullptr;
    context->setValueForKey(qlonglong(zoomLevel), MapTileRequestContext::ZoomLevelKey);
    context->setValueForKey(MapTileRequestContext::variantFromServer(sharedSelf()),
                            MapTileRequestContext::DownloadCacheServerKey);
    return context;
}

// Chooses among three notations by zoom level and remembers the result. An invalid point quietly
// gives a null string, whereas a level outside 0 to 18 is also reported as a failed check.
QString WorldMapServicesServer::imageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    if (!HVIsValidGeoPoint(point))
        return {};
    if (zoomLevel < 0) {
        hvdebug::fail(HV_CHECK_SITE(true), "zoomLevel >= 0");
        return {};
    }
    if (zoomLevel > TopZoomLevel) {
        hvdebug::fail(HV_CHECK_SITE(true), "zoomLevel <= 18");
        return {};
    }
    const QString cached = cachedImageReferenceStringForGeoPoint(point, zoomLevel);
    if (!cached.isNull())
        return cached;
    QString reference;
    if (zoomLevel < FirstLinearZoomLevel)
        reference = AbstractMapServer::imageReferenceStringForGeoPoint(point, zoomLevel);
    else if (zoomLevel < TopZoomLevel)
        reference = linearImageReferenceStringForGeoPoint(point, zoomLevel);
    else
        // The linear quadtree string has no digit at level 18, where the one cell is the world.
        reference = gridReferenceStringForGeoPoint(point, zoomLevel);
    // A failure is not stored, so the next call for this point and level tries again.
    if (reference.isNull())
        return {};
    setImageReferenceString(reference, point, zoomLevel);
    return reference;
}

// The service's switch is read before the image, so with validation disabled even a null image
// passes; true therefore does not promise that there is an image.
bool WorldMapServicesServer::validateGeoImage(const GeoImagePtr &image, const std::shared_ptr<WMSService> &service)
{
    if (service && service->valueForKey(WMSService::DisableValidationKey).toBool())
        return true;
    if (!image)
        return false;
    return !image->isAlmostBlackOrWhite();
}

// ---- Requests ----

QString WorldMapServicesServer::baseRequestURLTemplateForWMSService(const std::shared_ptr<WMSService> &service)
{
    if (!service)
        return {};
    QString base = WorldMapServicesServerFile::stringValue(*service, WMSService::URLKey);
    if (base.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "missing key  WMSURL in requestURLForWMSService");
        return {};
    }
    // Leaves the text ready for a further key=value pair: "wms" becomes "wms?" and "wms?map=a"
    // becomes "wms?map=a&".
    base.append(base.contains(u'?') ? u'&' : u'?');
    return base;
}

bool WorldMapServicesServer::hasTileAddressForService(const std::shared_ptr<WMSService> &service)
{
    // The base template asserts an address; a list entry without one is no mistake of the code.
    if (!service || WorldMapServicesServerFile::stringValue(*service, WMSService::URLKey).trimmed().isEmpty())
        return false;
    // Judged on the template, which does not need a rectangle; size, reference system and box are
    // added later.
    return isTileAddress(QUrl(requestURLStringTemplateForWMSService(service)));
}

// Builds the part of the GetMap address that does not depend on the rectangle. Version, exceptions
// and extensions are left out when empty, while layers and format are written even without a
// value. The result is null only when the base is.
QString WorldMapServicesServer::requestURLStringTemplateForWMSService(const std::shared_ptr<WMSService> &service)
{
    using WorldMapServicesServerFile::stringValue;
    QString text = baseRequestURLTemplateForWMSService(service);
    if (text.isNull())
        return {};
    text.append(QLatin1String("request=GetMap"));
    const QString version = stringValue(*service, WMSService::VersionKey);
    if (!version.isEmpty())
        text.append(QLatin1String("&version=") + version);
    const QString exceptions = stringValue(*service, WMSService::ExceptionsKey);
    if (!exceptions.isEmpty())
        text.append(QLatin1String("&exceptions=") + exceptions);
    const QString extensions = stringValue(*service, WMSService::ExtensionsKey);
    // Appended as it stands, so the value must bring its own keys, with "&" between several pairs.
    if (!extensions.isEmpty())
        text.append(u'&').append(extensions);
    text.append(QLatin1String("&layers=") + stringValue(*service, WMSService::LayersKey));
    text.append(QLatin1String("&format=") + stringValue(*service, WMSService::FormatKey));
    // WMS requires this parameter; an empty value asks for the default style of the layers.
    text.append(QLatin1String("&styles="));
    return text;
}

QUrl WorldMapServicesServer::capabilitiesURLForWMSService(const std::shared_ptr<WMSService> &service)
{
    if (!service) {
        hvdebug::fail(HV_CHECK_SITE(true), "invalid NULL service");
        return {};
    }
    QString text = baseRequestURLTemplateForWMSService(service);
    if (text.isNull())
        return {};
    text.append(QLatin1String("request=GetCapabilities&service=WMS"));
    const QString version = WorldMapServicesServerFile::stringValue(*service, WMSService::VersionKey);
    if (!version.isEmpty())
        text.append(QLatin1String("&version=") + version);
    return QUrl(text, QUrl::TolerantMode);
}

// Settles the image size first, then the box in the service's reference system, and stores the
// complete address. Null comes back for a missing service or address, a zero size or an
// unsupported reference system.
std::shared_ptr<HVCache> WorldMapServicesServer::requestContextForWMSService(const std::shared_ptr<WMSService> &service,
                                                                             const GeoRect &geoRect, bool hiRes)
{
    using WorldMapServicesServerFile::factorAt;
    using WorldMapServicesServerFile::stringValue;
    if (!service) {
        hvdebug::fail(HV_CHECK_SITE(true), "attempt to receive requestURL with NULL service");
        return nullptr;
    }
    // The first overlap number is not used: only the height takes the overlap.
    const QString overlap = stringValue(*service, WMSService::OverlapFactorKey);
    const double overlapFactor = overlap.isEmpty() ? 1 : factorAt(overlap, 1);
    const QString stretch = stringValue(*service, WMSService::StretchFactorKey);
    // The first number stretches longitude and the second latitude, each 1 when missing or
    // unusable.
    const double lonStretch = stretch.isEmpty() ? 1 : factorAt(stretch, 0);
    const double latStretch = stretch.isEmpty() ? 1 : factorAt(stretch, 1);

    QString text = requestURLStringTemplateForWMSService(service);
    if (text.isNull())
        return nullptr;

    // Read in single precision, as the service list has always been read.
    const float extendValue = service->valueForKey(WMSService::PixelExtendKey).toFloat();
    // A missing, unreadable or non-positive setting falls back to the default limit.
    const double pixelExtend = extendValue > 0 ? double(extendValue) : DefaultPixelExtend;

    double width = 0;
    double height = 0;
    if (hiRes) {
        // A high-resolution request takes the full square and ignores the rectangle's proportions.
        width = pixelExtend;
        height = pixelExtend;
    } else if (geoRect.topRight.x != 0 && geoRect.topRight.y != 0) {
        // Width and height come from the projected x and y, not from degrees. A top right corner
        // with x or y of 0 counts as not projected, which leaves the size at 0 for the check
        // below.
        width = std::fabs(geoRect.topRight.x - geoRect.botLeft.x);
        height = std::fabs(geoRect.topRight.y - geoRect.botLeft.y);
    }
    // Written as a negation so that a sum that is not a number is refused too.
    if (!(width + height > 0)) {
        hvdebug::fail(HV_CHECK_SITE(true), "attempt to request zero sized image");
        return nullptr;
    }
    // The overlap comes before the limit, so the enlarged height is what gets capped. With a limit
    // of 500, a size of 1000 by 400 and an overlap of 1.5, the height becomes 600 and both sides
    // are then halved to 500 by 300.
    height *= overlapFactor;
    const double larger = std::max(width, height);
    if (larger > pixelExtend) {
        width *= pixelExtend / larger;
        height *= pixelExtend / larger;
    }
    // The casts drop fractions: 255.9 is asked for as 255.
    text.append(QString::asprintf("&width=%ld&height=%ld", long(width), long(height)));

    auto context = MapTileRequestContext::create();
    // Provisional bounds: the geographic branch below replaces them with the stretched ones, while
    // the National Grid branch leaves them.
    context->setValueForKey(MapTileRequestContext::geoBoundsString(geoRect), MapTileRequestContext::GeoBoundsKey);
    context->setValueForKey(MapTileRequestContext::rotationOriginString(geoRect.botLeft),
                            MapTileRequestContext::RotationOriginKey);
    context->setValueForKey(0.0, MapTileRequestContext::RotationKey);
    // A service without this setting passes on 0.
    MapTileRequestContext::setRequestTimeout(*context, service->valueForKey(WMSService::RequestTimeoutKey).toDouble());

    const QString srs = stringValue(*service, WMSService::SRSKey);
    QString box;
    if (srs.isEmpty() || srs == GeographicSRS) {
        text.append(QLatin1String("&SRS=EPSG:4326"));
        GeoRect stretched = geoRect;
        // The bottom left corner stays put and only the span grows: longitudes 10 to 12 with a
        // factor of 1.5 become 10 to 13. The latitude follows the same rule.
        stretched.topRight.lon = geoRect.botLeft.lon + lonStretch * (geoRect.topRight.lon - geoRect.botLeft.lon);
        stretched.topRight.lat = geoRect.botLeft.lat + latStretch * (geoRect.topRight.lat - geoRect.botLeft.lat);
        const QString bounds = MapTileRequestContext::geoBoundsString(stretched);
        // The image will show the stretched box, so the stored bounds must be the same text that
        // goes into the address.
        context->setValueForKey(bounds, MapTileRequestContext::GeoBoundsKey);
        box = QLatin1String("BBOX=") + bounds;
    } else if (srs == NationalGridSRS) {
        text.append(QLatin1String("&SRS=") + NationalGridSRS);
        const GeoPoint botLeft = transformGeoPointToOSGB(geoRect.botLeft);
        const GeoPoint topRight = transformGeoPointToOSGB(geoRect.topRight);
        // A corner that is no WGS 84 position (the missing point among them) has no place on the
        // grid; the conversion itself checks nothing.
        const bool converted = HVIsValidWGSGeoPoint(geoRect.botLeft) && HVIsValidWGSGeoPoint(geoRect.topRight)
                               && !HVIsZeroGeoPoint(botLeft) && !HVIsZeroGeoPoint(topRight) && botLeft.x != 0
                               && botLeft.y != 0 && topRight.x != 0 && topRight.y != 0
                               && std::isfinite(botLeft.x) && std::isfinite(botLeft.y) && std::isfinite(topRight.x)
                               && std::isfinite(topRight.y);
        // Minimum and maximum put the box in the order west, south, east, north whichever corner
        // projects further. If a corner fails the test, the context is still returned, with a box
        // of four zeros.
        if (converted)
            box = QString::asprintf("BBOX=%.0f,%.0f,%.0f,%.0f", std::min(botLeft.x, topRight.x),
                                    std::min(botLeft.y, topRight.y), std::max(botLeft.x, topRight.x),
                                    std::max(botLeft.y, topRight.y));
        else
            box = QString::asprintf("BBOX=%.0f,%.0f,%.0f,%.0f", 0.0, 0.0, 0.0, 0.0);
    } else {
        platform::systemLog(QStringLiteral("attempt to load SRS not yet implemented: %1").arg(srs));
        if (platform::debugEnabled()) {
            HVDebugBreak(QStringLiteral("failed"));
            hvdebug::fail(HV_CHECK_SITE(false), QStringLiteral("attempt to load SRS not yet implemented: %1").arg(srs));
        }
        return nullptr;
    }
    text.append(u'&').append(box);

    // Characters that may not stand in an address are escaped; escapes the list already wrote
    // (a ready-made "WMSExtensions" value) are kept, not escaped twice.
    const QUrl url(text, QUrl::TolerantMode);
    // An address that does not parse is stored as an invalid value, so a non-null context alone
    // does not prove that there is an address to ask.
    context->setValueForKey(url.isValid() ? QVariant(url) : QVariant(), MapTileRequestContext::RequestURLKey);
    context->setValueForKey(service->identifier(), MapTileRequestContext::ServiceIdentifierKey);
    if (srs == NationalGridSRS)
        platform::systemLog(url.toString(QUrl::FullyEncoded));
    return context;
}

// Builds a whole context just to read its address, sized from the rectangle and not as high
// resolution; when no context can be made, the result is an empty address.
QUrl WorldMapServicesServer::requestURLForWMSService(const std::shared_ptr<WMSService> &service, const GeoRect &geoRect)
{
    const std::shared_ptr<HVCache> context = requestContextForWMSService(service, geoRect, false);
    return context ? MapTileRequestContext::requestURL(*context) : QUrl();
}
