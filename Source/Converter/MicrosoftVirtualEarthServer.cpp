/*
 * Turns a rect of the map into a request for one quadkey tile. requestContextForGeoRect takes the
 * rect's centre, picks a service, gets the centre's quadkey through the cache, fills the service's
 * address template with it and packs the result into a context. geoRectForImageReferenceString
 * goes the other way, so its digit meanings and Mercator scale must stay in step with
 * quadkeyForGeoPoint. A null quadkey means no tile, whereas an empty one is the key of level 18.
 */
#include "MicrosoftVirtualEarthServer.h"

#include "HVCache.h"
#include "HVDebug.h"
#include "MapTileRequestContext.h"
#include "WMSService.h"

#include <QRandomGenerator>

#include <cmath>
#include <numbers>

namespace MicrosoftVirtualEarthServerFile {

// The placeholders of an address template, in the order they are filled.
enum class Slot
{
    Text,   // "%@"
    Number, // "%d"
};

constexpr int PlaceholderCount = 4;

// Latitude (degrees) of a Mercator ordinate scaled to −1 … 1.
double latitudeForMercatorY(double y)
{
    // Inverse of the formula in quadkeyForGeoPoint: 0 gives the equator, ±1 about ±85.05 degrees,
    // the edges of the square Mercator world.
    return (2 * std::atan(std::exp(y * std::numbers::pi)) - std::numbers::pi / 2) * 180 / std::numbers::pi;
}

} // namespace MicrosoftVirtualEarthServerFile

MicrosoftVirtualEarthServer::~MicrosoftVirtualEarthServer() = default;

// Each round halves the cell and keeps the quarter holding the point. For longitude 10, latitude
// 50 at level 16, x is about 0.056 and y about 0.322: the first round finds both above 0 and
// writes 1, the second finds both below 0.5 and writes 2, giving "12".
QString MicrosoftVirtualEarthServer::quadkeyForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    double longitude = point.lon;
    // A longitude such as 190 becomes −170; left alone, x would exceed 1 and every digit would
    // choose east.
    if (longitude > 180)
        longitude -= 360;
    const double x = longitude / 180;
    const double y = std::log(std::tan(point.lat * std::numbers::pi / 360 + std::numbers::pi / 4)) / std::numbers::pi;

    double cellX = -1;
    double cellY = -1;
    double size = 2;
    QString quadkey;
    quadkey.reserve(int(std::max(0L, TopZoomLevel - zoomLevel)));
    for (long step = zoomLevel; step < TopZoomLevel; ++step) {
        size /= 2;
        int digit = 0;
        const double middleY = cellY + size;
        if (middleY > y)
            digit += 2; // south
        else
            cellY = middleY; // north
        const double middleX = cellX + size;
        if (!(middleX > x)) { // east
            cellX = middleX;
            digit += 1;
        }
        quadkey.append(QChar(u'0' + digit));
    }
    return quadkey;
}

QString MicrosoftVirtualEarthServer::imageReferenceStringForGeoPoint(const GeoPoint &point, long zoomLevel)
{
    if (!HVAssertGreaterOrEqual(zoomLevel, 0) || !HVAssertLessOrEqual(zoomLevel, TopZoomLevel))
        return {};
    // A point that is not valid has no place in the cache and names no tile.
    if (!HVIsValidGeoPoint(point))
        return {};
    const QString cached = cachedImageReferenceStringForGeoPoint(point, zoomLevel);
    if (!cached.isNull())
        return cached;
    QString quadkey = quadkeyForGeoPoint(point, zoomLevel);
    if (quadkey.isNull())
        quadkey = QStringLiteral(""); // level 18: the empty key, a string nonetheless
    setImageReferenceString(quadkey, point, zoomLevel);
    return quadkey;
}

QString MicrosoftVirtualEarthServer::serviceSubType() const
{
    hvdebug::fail(HV_CHECK_SITE(true), "Abstract");
    return {};
}

// Answers null at the first thing it does not know. With subtype "r", server number 2 and quadkey
// "12", "%@%d/%@%@" becomes "r2/r12".
QString MicrosoftVirtualEarthServer::addressFromTemplate(const QString &addressTemplate, const QString &subtype,
                                                         int serverNumber, const QString &quadkey)
{
    using MicrosoftVirtualEarthServerFile::Slot;
    // What each placeholder takes, in order; only the server number may be written as a number.
    const QString texts[MicrosoftVirtualEarthServerFile::PlaceholderCount]
        = {subtype, QString::number(serverNumber), subtype, quadkey};
    const bool numberAllowed[MicrosoftVirtualEarthServerFile::PlaceholderCount] = {false, true, false, false};

    QString address;
    address.reserve(addressTemplate.size() + 32);
    int filled = 0;
    for (qsizetype i = 0; i < addressTemplate.size(); ++i) {
        const QChar c = addressTemplate.at(i);
        if (c != u'%') {
            address.append(c);
            continue;
        }
        if (i + 1 >= addressTemplate.size())
            return {};
        const QChar conversion = addressTemplate.at(++i);
        if (conversion == u'%') {
            address.append(u'%');
            continue;
        }
        Slot slot;
        if (conversion == u'@')
            slot = Slot::Text;
        else if (conversion == u'd')
            slot = Slot::Number;
        else
            return {}; // widths, positions, other kinds: not a template this server fills
        // A fifth placeholder would index past the end of both arrays, so this test comes before
        // either is read.
        if (filled >= MicrosoftVirtualEarthServerFile::PlaceholderCount)
            return {};
        if (slot == Slot::Number && !numberAllowed[filled])
            return {};
        // Inserted text is not scanned again, so a percent sign inside it stays plain text.
        address.append(texts[filled]);
        ++filled;
    }
    // Catches too few placeholders; a missing template arrives as empty text, fills none and ends
    // here.
    if (filled != MicrosoftVirtualEarthServerFile::PlaceholderCount)
        return {};
    return address;
}

QUrl MicrosoftVirtualEarthServer::imageURLForReferenceString(const QString &quadkey,
                                                             const std::shared_ptr<WMSService> &service,
                                                             const QString &subtype)
{
    if (!HVAssertNotNil(service))
        return {};
    // Spread the tiles over the service's four hosts.
    const int serverNumber = int(QRandomGenerator::global()->bounded(4));
    const QString address = addressFromTemplate(service->valueForKey(WMSService::URLKey).toString(), subtype,
                                                serverNumber, quadkey);
    if (address.isNull())
        return {};
    // Strict parsing refuses malformed text that the default mode would try to repair. Scheme and
    // host are tested as well, because a relative address can also be a valid QUrl.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {};
    return url;
}

std::shared_ptr<HVCache> MicrosoftVirtualEarthServer::requestContextForGeoRect(const GeoRect &geoRect, long zoomLevel)
{
    // The centre stands for the tile, since a corner of the rect can lie on a tile border, where
    // the halving may choose a neighbour.
    const GeoPoint center = HVGeoRectGetCenter(geoRect);
    const std::shared_ptr<WMSService> service = bestServiceForLocation(center, zoomLevel);
    if (!service)
        return nullptr;
    const QString quadkey = imageReferenceStringForGeoPoint(center, zoomLevel);
    if (quadkey.isNull())
        return nullptr;
    const GeoRect wholeTile = integralGeoRectForGeoPoint(center, zoomLevel);
    // An invalid address does not stop the context; setServerValues then leaves the address key
    // absent.
    const QUrl url = imageURLForReferenceString(quadkey, service, serviceSubType());

    auto context = MapTileRequestContext::create();
    MapTileRequestContext::setServerValues(*context, url, service->identifier(), wholeTile, zoomLevel, sharedSelf());
    return context;
}

bool MicrosoftVirtualEarthServer::hasTileAddressForService(const std::shared_ptr<WMSService> &service)
{
    if (!service)
        return false;
    return isTileAddress(imageURLForReferenceString(QStringLiteral("0"), service, serviceSubType()));
}

GeoRect MicrosoftVirtualEarthServer::geoRectForImageReferenceString(const QString &quadkey)
{
    if (quadkey.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(true), "empty reference string");
        return HVZeroGeoRect;
    }
    double longitude = -180;
    double width = 360;
    double y = -1;
    double height = 2;
    // Longitude and y hold the cell's south-west corner, so a northern digit raises y, an eastern
    // one raises longitude and 2 moves neither. "12" first gives corner (0, 0) with width 180,
    // then the same corner with width 90 and height 0.5: longitude 0 to 90, latitude 0 to about
    // 66.5.
    for (const QChar digit : quadkey) {
        width /= 2;
        height /= 2;
        switch (digit.unicode()) {
        case u'0':
            y += height;
            break;
        case u'1':
            y += height;
            longitude += width;
            break;
        case u'2':
            break;
        case u'3':
            longitude += width;
            break;
        default:
            hvdebug::fail(HV_CHECK_SITE(true), "unknown character in reference string");
            return HVZeroGeoRect;
        }
    }
    // Converted only after the last digit, because the halving is even in Mercator y but not in
    // degrees of latitude.
    const double lowerLatitude = MicrosoftVirtualEarthServerFile::latitudeForMercatorY(y);
    const double upperLatitude = MicrosoftVirtualEarthServerFile::latitudeForMercatorY(y + height);
    const GeoRect rect{HVMakeGeoPoint(0, 0, std::min(longitude, longitude + width), std::min(lowerLatitude, upperLatitude)),
                       HVMakeGeoPoint(0, 0, std::max(longitude, longitude + width), std::max(lowerLatitude, upperLatitude))};
    if (!HVIsValidWGSGeoPoint(rect.botLeft) || !HVIsValidWGSGeoPoint(rect.topRight))
        return HVZeroGeoRect;
    return rect;
}
