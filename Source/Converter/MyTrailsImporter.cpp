/*
 * Asks the portal for the trails around a bounding box and turns its XML answer into list items.
 * performLoadList gets its address from listURL, which reduces the box to a centre and radius with
 * centerOfBox, then fetches it and passes the finished items to updateForLoadList. Each item
 * carries the address of its route file, and performLoadRoute leaves the loading of that GPX file
 * to the base class.
 */
#include "MyTrailsImporter.h"

#include "GeoServiceSettings.h"

#include "GeoUtils.h"
#include "MRImportItem.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/XML/XMLDocument.h"

#include <algorithm>
#include <cmath>

using namespace HVKitCoreAdditions;

void MyTrailsImporter::registerDefaults()
{
    // The addresses and keys ship with the other web services' settings.
    GeoServiceSettings::registerDefaults();
}

MyTrailsImporter::MyTrailsImporter(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
                                   const std::shared_ptr<HVCache> &lookupContext)
    : AbstractRouteWebImporter(controller, lookupContext)
{
    // Registered before any load, because listURL and performLoadList read the base address, the
    // key and the web domain from the defaults.
    registerDefaults();
}

GeoPoint MyTrailsImporter::centerOfBox(const GeoRect &box, double *radiusKilometres)
{
    const double west = box.botLeft.lon;
    const double south = box.botLeft.lat;
    const double east = box.topRight.lon;
    const double north = box.topRight.lat;
    // NaN needs its own test: it compares false with every limit and would otherwise pass as
    // inside.
    const auto outside = [](double longitude, double latitude) {
        return std::isnan(longitude) || std::isnan(latitude) || longitude < -180 || longitude > 180 || latitude < -90
               || latitude > 90;
    };
    GeoPoint center = HVZeroGeoPoint;
    if (box == HVZeroGeoRect || outside(west, south) || outside(east, north)) {
        *radiusKilometres = 0;
        return center;
    }
    center.lon = west + std::fabs(east - west) / 2;
    center.lat = south + std::fabs(north - south) / 2;
    // Degrees divided by degrees per metre give metres. The larger full side, not half of it,
    // becomes the radius after division by 1000.
    const double width = std::fabs(east - west) / HVGeoLongitudeDegreesPerMeter;
    const double height = std::fabs(north - south) / HVGeoLatitudeDegreesPerMeter;
    *radiusKilometres = std::max(width, height) / 1000;
    return center;
}

QUrl MyTrailsImporter::listURL() const
{
    if (!contextString(CenterLocationKey).isNull() || contextString(BoundingBoxKey).isNull())
        return QUrl();
    const QList<double> numbers = contextNumbers(BoundingBoxKey);
    GeoRect box = HVZeroGeoRect;
    // The box text is read in the order west, south, east, north. A number that is absent becomes
    // NaN, which centerOfBox rejects.
    box.botLeft.lon = numbers.value(0, std::nan(""));
    box.botLeft.lat = numbers.value(1, std::nan(""));
    box.topRight.lon = numbers.value(2, std::nan(""));
    box.topRight.lat = numbers.value(3, std::nan(""));
    double radius = 0;
    const GeoPoint center = centerOfBox(box, &radius);
    const QString key = QString::fromLatin1(QUrl::toPercentEncoding(defaultsString(APIKeyDefaultsKey)));
    // The four values go in through one arg call, which replaces all markers in a single pass.
    // With chained calls, an encoded key containing "%2F" would have its "%2" taken for the
    // latitude marker. The call binds to the literal alone, so the base address is not searched
    // for markers.
    return QUrl(defaultsString(BaseAddressDefaultsKey)
                + QStringLiteral("/service_location.php?apikey=%1&latitude=%2&longitude=%3&radius=%4")
                      .arg(key, formattedNumber(center.lat), formattedNumber(center.lon), formattedNumber(radius)));
}

void MyTrailsImporter::performLoadList()
{
    const QUrl url = listURL();
    if (!url.isValid() || url.isEmpty())
        return;
    traceListAddress(url);
    fetch(url, [this](const QByteArray &data, const platform::Error &error) {
        if (!error.isNull())
            return;
        const platform::XMLDocument document = platform::XMLDocument::fromData(data);
        if (document.isNull())
            return;
        const QString base = defaultsString(BaseAddressDefaultsKey);
        const QString suffix = displaySuffix(defaultsString(WebDomainDefaultsKey));
        QList<std::shared_ptr<MRImportItem>> items;
        for (const platform::XMLNode &trail : document.nodesForXPath(QStringLiteral("./myTrails/trail"))) {
            auto item = newListItem(doubleForXPath(trail, QStringLiteral("./lon")),
                                    doubleForXPath(trail, QStringLiteral("./lat")));
            // The path serves both as the item's identifier and as the file's place under the base
            // address. A trail whose path is empty or not fetchable is still listed, but gets no
            // address.
            const QString filePath = stringForXPath(trail, QStringLiteral("./filePath"));
            item->setIdentifier(filePath);
            const QString address = base + QLatin1Char('/') + filePath;
            if (!filePath.isEmpty() && isFetchableAddress(address, "filePath"))
                item->setUrlString(address);
            item->setTitle(stringForXPath(trail, QStringLiteral("./name")));
            // Kilometres to metres: 12.5 becomes 12500, and a trail without a distance gets 0.
            item->setDistance(numberForXPath(trail, QStringLiteral("./distanceKms")).value_or(0) * 1000);
            const QString description = stringForXPath(trail, QStringLiteral("./description"));
            item->setComment((description.isNull() ? QString(QLatin1String("")) : description) + suffix);
            items.append(item);
        }
        updateForLoadList(items);
    });
}

void MyTrailsImporter::performLoadRoute()
{
    loadRouteFile(RouteFileFormat::GPX, false, false);
}
