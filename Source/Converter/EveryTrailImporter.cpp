/*
 * Searches a trip portal around a centre and turns its XML answer into import items, while route
 * downloads go through the base class's file loader. A search starts in performLoadList, which
 * builds and checks the address, and continues in fetchList on the main queue, which adds the
 * account and sends the request. The completion hands the items to updateForLoadList. A search
 * that cannot be made or read ends without that call, whereas a readable answer without trips
 * hands over an empty list.
 */
#include "EveryTrailImporter.h"

#include "GeoServiceSettings.h"

#include "HVCache.h"
#include "HVTraceLog.h"
#include "MRImportItem.h"
#include "TBDispatchQueue.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/SecretStore.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/XML/XMLDocument.h"

using namespace HVKitCoreAdditions;

void EveryTrailImporter::registerDefaults()
{
    // The addresses and keys ship with the other web services' settings.
    GeoServiceSettings::registerDefaults();
}

EveryTrailImporter::EveryTrailImporter(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
                                       const std::shared_ptr<HVCache> &lookupContext)
    : AbstractRouteWebImporter(controller, lookupContext)
{
    registerDefaults();
}

QUrl EveryTrailImporter::listURL() const
{
    // Without this check a missing centre would give no numbers, and value() would turn that into
    // a search at 0, 0.
    if (contextString(CenterLocationKey).isNull())
        return QUrl();
    const QList<double> center = contextNumbers(CenterLocationKey);
    QStringList activities;
    const auto context = lookupContext();
    const QVariant types = context ? context->objectForKey(TrackTypesKey) : QVariant();
    if (!platform::isNilOrNull(types)) {
        // Each type is encoded by itself, so a comma or ampersand inside one cannot be mistaken
        // for a separator.
        for (const QVariant &type : types.toList())
            activities.append(QString::fromLatin1(QUrl::toPercentEncoding(type.toString())));
    }
    // The centre holds longitude first: "8.5,47.4" gives lat=47.400000 and lon=8.500000. One arg()
    // call fills all three places, so a "%20" from an encoded activity is not read as a place
    // marker.
    return QUrl(defaultsString(BaseAddressDefaultsKey)
                + QStringLiteral("/api/trip/search?lat=%1&lon=%2&proximity=100&limit=50&order=proximity&activities=%3")
                      .arg(formattedNumber(center.value(1)), formattedNumber(center.value(0)),
                           activities.join(QLatin1Char(','))));
}

void EveryTrailImporter::performLoadList()
{
    const QUrl url = listURL();
    if (!url.isValid() || url.isEmpty())
        return;
    if (url.scheme().toLower() != QLatin1String("https")) {
        HVTrace(QStringLiteral("refused: the EveryTrail API account is sent over https only, and the base address "
                               "is %1")
                    .arg(url.scheme() + QStringLiteral("://") + url.host()));
        return;
    }
    // The captured pointer keeps the importer alive until the main queue runs the block.
    const auto self = std::static_pointer_cast<EveryTrailImporter>(shared_from_this());
    HVDispatchMain([self, url] { self->fetchList(url); });
}

void EveryTrailImporter::fetchList(const QUrl &listAddress)
{
    const QString user = defaultsString(APIUserDefaultsKey);
    platform::Error secretError;
    const std::optional<QString> password =
        platform::SecretStore::shared().readPassword(APISecretService, user, &secretError);
    if (user.isEmpty() || !password) {
        HVTrace(QStringLiteral("no EveryTrail API account to search with (%1)").arg(secretError.domain()));
        return;
    }
    QUrl url = listAddress;
    // The account is set on a local copy, so listURL() stays free of it.
    url.setUserName(user);
    url.setPassword(*password);
    traceListAddress(url);
    // Capturing plain this is enough because fetch keeps the importer alive until the completion
    // has run.
    fetch(url, [this](const QByteArray &data, const platform::Error &error) {
        if (!error.isNull())
            return;
        const platform::XMLDocument document = platform::XMLDocument::fromData(data);
        if (document.isNull())
            return;
        const QString suffix = displaySuffix(defaultsString(WebDomainDefaultsKey));
        QList<std::shared_ptr<MRImportItem>> items;
        // The trips stand at the top of the answer or just below its root element.
        platform::XMLNode trips = elementForXPath(document.documentNode(), QStringLiteral("./trips"));
        if (trips.isNull())
            trips = elementForXPath(document.rootElement(), QStringLiteral("./trips"));
        // Null trips become an empty list, so the loop is skipped and the panel still gets its
        // answer.
        for (const platform::XMLNode &trip : trips.isNull() ? QList<platform::XMLNode>() : trips.children()) {
            // Children also include text, such as the blanks between elements.
            if (trip.kind() != platform::XMLNode::Kind::Element)
                continue;
            const platform::XMLNode location = elementForXPath(trip, QStringLiteral("./location"));
            const double longitude = location.isNull() ? 0 : doubleForAttribute(location, QStringLiteral("lon"));
            const double latitude = location.isNull() ? 0 : doubleForAttribute(location, QStringLiteral("lat"));
            auto item = newListItem(longitude, latitude);
            item->setTitle(cleanedString(stringForXPath(trip, QStringLiteral("./name"))));
            item->setIdentifier(stringForAttribute(trip, QStringLiteral("id")));
            const QString gpx = stringForXPath(trip, QStringLiteral("./gpx"));
            // A trip without a fetchable file is still listed, only without an address.
            if (!gpx.isNull() && isFetchableAddress(gpx, "gpx"))
                item->setUrlString(gpx);
            item->setDate(dateForXPath(trip, QStringLiteral("./date")).value_or(platform::Date::now()));
            item->setDistance(numberForXPath(trip, QStringLiteral("./length")).value_or(0));
            const QString description = stringForXPath(trip, QStringLiteral("./desc"));
            // The suffix is added after cleaning, so a trip without description keeps the suffix's
            // leading blank, which trimming would remove.
            item->setComment(cleanedString(description.isNull() ? QString(QLatin1String("")) : description) + suffix);
            items.append(item);
        }
        updateForLoadList(items);
    });
}

void EveryTrailImporter::performLoadRoute()
{
    loadRouteFile(RouteFileFormat::GPX, false, true);
}
