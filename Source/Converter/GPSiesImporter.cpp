/*
 * Searches a web portal for routes and turns its XML answer into list items. listURL builds the
 * address from the lookup context and the user defaults, performLoadList fetches it and reads one
 * item per track element, and the base class receives the finished list. Loading a route is left
 * to the base class, which is told to expect KML. The constructor registers the defaults first,
 * since the address depends on them.
 */
#include "GPSiesImporter.h"

#include "GeoServiceSettings.h"

#include "HVCache.h"
#include "MRImportItem.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/XML/XMLDocument.h"

using namespace HVKitCoreAdditions;

void GPSiesImporter::registerDefaults()
{
    // The addresses and keys ship with the other web services' settings.
    GeoServiceSettings::registerDefaults();
}

GPSiesImporter::GPSiesImporter(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
                               const std::shared_ptr<HVCache> &lookupContext)
    : AbstractRouteWebImporter(controller, lookupContext)
{
    registerDefaults();
}

// A centre takes precedence: when the context holds both a centre and a bounding box, the box is
// ignored.
QUrl GPSiesImporter::listURL() const
{
    const QString base = defaultsString(BaseAddressDefaultsKey);
    // Encoded because it goes into a query string, where a raw "&" or "#" in the key would cut the
    // parameter short.
    const QString key = QString::fromLatin1(QUrl::toPercentEncoding(defaultsString(APIKeyDefaultsKey)));
    QString address;
    if (!contextString(CenterLocationKey).isNull()) {
        // The context holds longitude first, the address wants latitude first. Numbers 13.4 and
        // 52.5 become lat 52.5 and lon 13.4. A missing number counts as 0.
        const QList<double> center = contextNumbers(CenterLocationKey);
        address = base + QStringLiteral("/gpsiesXml.do?gpsiesXml=searchByCoords&lat=%1&lon=%2&perimeter=200&limit=50")
                             .arg(formattedNumber(center.value(1)), formattedNumber(center.value(0)));
    } else if (!contextString(BoundingBoxKey).isNull()) {
        // The four numbers keep the order of the context, and value() supplies 0 for one that is
        // missing.
        const QList<double> box = contextNumbers(BoundingBoxKey);
        QStringList corners;
        for (int i = 0; i < 4; ++i)
            corners.append(formattedNumber(box.value(i)));
        address = base + QStringLiteral("/api.do?BBOX=%1&limit=50").arg(corners.join(QLatin1Char(',')));
    } else {
        // performLoadList stops on this invalid address before it sends a request.
        return QUrl();
    }
    // Both branches above have already opened the query with "?", so further parameters can be
    // added with "&".
    address += QStringLiteral("&filetype=kml&device=moravel&key=") + key;
    const auto context = lookupContext();
    const QVariant types = context ? context->objectForKey(TrackTypesKey) : QVariant();
    // The filter is optional. Types "a" and "b" add "&trackTypes=a&trackTypes=b"; without types
    // the search is not narrowed.
    if (!platform::isNilOrNull(types)) {
        for (const QVariant &type : types.toList())
            address += QStringLiteral("&trackTypes=") + QString::fromLatin1(QUrl::toPercentEncoding(type.toString()));
    }
    return QUrl(address);
}

void GPSiesImporter::performLoadList()
{
    const QUrl url = listURL();
    if (!url.isValid() || url.isEmpty())
        return;
    traceListAddress(url);
    fetch(url, [this](const QByteArray &data, const platform::Error &error) {
        // A failed search leaves the list as it is and shows nothing.
        if (!error.isNull())
            return;
        // An answer that is not XML ends like a failed request, without a list update. A readable
        // answer with no tracks does update, with an empty list.
        const platform::XMLDocument document = platform::XMLDocument::fromData(data);
        if (document.isNull())
            return;
        const QString suffix = displaySuffix(defaultsString(WebDomainDefaultsKey));
        QList<std::shared_ptr<MRImportItem>> items;
        for (const platform::XMLNode &track : document.nodesForXPath(QStringLiteral("./gpsies/tracks/track"))) {
            const double longitude = doubleForXPath(track, QStringLiteral("./startPointLon"));
            const double latitude = doubleForXPath(track, QStringLiteral("./startPointLat"));
            auto item = newListItem(longitude, latitude);
            item->setTitle(stringForXPath(track, QStringLiteral("./title")));
            item->setIdentifier(stringForXPath(track, QStringLiteral("./fileId")));
            // The link is unescaped before it is checked, so the check sees the same text that is
            // stored. A refused or missing link leaves the item in the list without an address
            // from here.
            const QString link = unescape(stringForXPath(track, QStringLiteral("./downloadLink")));
            if (!link.isNull() && isFetchableAddress(link, "downloadLink"))
                item->setUrlString(link);
            item->setDate(dateForXPath(track, QStringLiteral("./createdDate")));
            // A track without a length is listed with distance 0 rather than left out.
            item->setDistance(numberForXPath(track, QStringLiteral("./trackLengthM")).value_or(0));
            const QString description = stringForXPath(track, QStringLiteral("./description"));
            item->setComment((description.isNull() ? QString(QLatin1String("")) : description) + suffix);
            items.append(item);
        }
        updateForLoadList(items);
    });
}

// The format has to agree with the "filetype=kml" that listURL asks for.
void GPSiesImporter::performLoadRoute()
{
    loadRouteFile(RouteFileFormat::KML, true, false);
}
