/*
 * Searches a route web service by map area and loads single routes from it. performLoadList takes
 * the address from listURL, fetches the page and has itemsOfPage pick the entries out of its text
 * with a scanner; each item gets the download address of its KML file. performLoadRoute later
 * fetches the address of one route, decodes the KML and delivers a new item with the route and a
 * short description. Both work asynchronously and deliver in the fetch callback, but only the list
 * load presents errors.
 */
#include "WikiLocImporter.h"

#include "GeoServiceSettings.h"

#include "HVCache.h"
#include "MRGPXExchange.h"
#include "MRImportItem.h"
#include "Scanner+MRKitAdditions.h"
#include "XMLNode+HVKitCoreAdditions.h"

#include "Platform/Foundation/Null.h"
#include "Platform/Foundation/Scanner.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/XML/XMLDocument.h"

#include <QStringDecoder>

#include <limits>

namespace {

// Entries shorter than this are no routes worth listing.
constexpr double MinimumDistance = 100;

} // namespace

void WikiLocImporter::registerDefaults()
{
    // The addresses and keys ship with the other web services' settings.
    GeoServiceSettings::registerDefaults();
}

WikiLocImporter::WikiLocImporter(const std::shared_ptr<AbstractRouteWebImporterCallback> &controller,
                                 const std::shared_ptr<HVCache> &lookupContext)
    : AbstractRouteWebImporter(controller, lookupContext)
{
    // Addresses and the web domain are later read from the defaults, so these must be registered
    // before the first load.
    registerDefaults();
}

QUrl WikiLocImporter::listURL() const
{
    // Without a bounding box there is no search: performLoadList sees the empty address and
    // returns without fetching.
    if (contextString(BoundingBoxKey).isNull())
        return QUrl();
    // The box is stored as west, south, east, north, while the address wants latitude first in
    // each corner. A box of 7, 46, 9, 48 thus asks for sw 46,7 and ne 48,9. value() reads a
    // missing number as 0 instead of failing on a short list.
    const QList<double> box = contextNumbers(BoundingBoxKey);
    const double west = box.value(0);
    const double south = box.value(1);
    const double east = box.value(2);
    const double north = box.value(3);
    // Put together piece by piece: the percent-encoded comma would read as a placeholder.
    const QString comma = QStringLiteral("%2C");
    return QUrl(defaultsString(BaseAddressDefaultsKey) + QStringLiteral("/wikiloc/find.do?from=0&to=50&sw=")
                + formattedNumber(south) + comma + formattedNumber(west) + QStringLiteral("&ne=")
                + formattedNumber(north) + comma + formattedNumber(east) + QStringLiteral("&popular=0"));
}

void WikiLocImporter::performLoadList()
{
    const QUrl url = listURL();
    if (!url.isValid() || url.isEmpty())
        return;
    // A limit the search did not set does not limit.
    const auto context = lookupContext();
    // The limits are read before the fetch and captured by value, so changing the search while the
    // page loads does not affect how this page is filtered.
    const QVariant lower = context ? context->objectForKey(TrackDistanceLowerLimitKey) : QVariant();
    const QVariant upper = context ? context->objectForKey(TrackDistanceUpperLimitKey) : QVariant();
    const double lowerLimit = platform::isNilOrNull(lower) ? 0 : lower.toDouble();
    const double upperLimit =
        platform::isNilOrNull(upper) ? std::numeric_limits<double>::infinity() : upper.toDouble();
    traceListAddress(url);
    const QString address = url.toString();
    fetch(url, [this, address, lowerLimit, upperLimit](const QByteArray &data, const platform::Error &error) {
        if (!error.isNull()) {
            presentError(errorWithReason(QStringLiteral("failed to load header from url\n%1").arg(address), error));
            return;
        }
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString page = decoder.decode(data);
        // A page that is not valid UTF-8 ends the load with neither a list nor an error.
        if (decoder.hasError())
            return;
        bool filtered = false;
        const QList<std::shared_ptr<MRImportItem>> items = itemsOfPage(page, lowerLimit, upperLimit, &filtered);
        // An empty list has two meanings. If the limits removed entries, the search worked and the
        // empty result is delivered; if no entry was removed, the page held nothing usable and an
        // error is presented.
        if (!items.isEmpty() || filtered)
            updateForLoadList(items);
        else
            presentError(errorWithReason(QStringLiteral("failed to any header from url\n%1").arg(address),
                                         platform::Error()));
    });
}

QList<std::shared_ptr<MRImportItem>> WikiLocImporter::itemsOfPage(const QString &page, double lowerLimit,
                                                                  double upperLimit, bool *filtered) const
{
    using MRKitAdditions::scanValueForKey;
    // The page's own separators, kept with this scanner: other readers keep theirs.
    const MRKitAdditions::KeyValueSeparators separators{QStringLiteral(":"), QStringLiteral(",")};
    const QString base = defaultsString(BaseAddressDefaultsKey);
    const QString suffix = displaySuffix(defaultsString(WebDomainDefaultsKey));
    platform::Scanner scanner(page);
    QList<std::shared_ptr<MRImportItem>> items;
    *filtered = false;
    // All look-ups share one scanner, whose position carries over from one to the next, so the
    // order id, name, distance, lon, lat is part of how the page is read. The loop ends at the
    // first missing or empty identifier.
    QString identifier = scanValueForKey(scanner, QStringLiteral("id"), separators);
    while (!identifier.isEmpty()) {
        const QString name = scanValueForKey(scanner, QStringLiteral("name"), separators);
        const QString distanceText = scanValueForKey(scanner, QStringLiteral("distance"), separators);
        const QString longitudeText = scanValueForKey(scanner, QStringLiteral("lon"), separators);
        const QString latitudeText = scanValueForKey(scanner, QStringLiteral("lat"), separators);
        const auto number = [](const QString &text) {
            return text.isNull() ? 0.0 : platform::Scanner::doubleValueOfString(text);
        };
        // Scaled by 1000 to the unit of the limits and of MinimumDistance: "12.4" becomes 12400. A
        // missing distance reads 0.
        const double distance = number(distanceText) * 1000;
        // A null name keeps the title null, which drops the entry below. The test must be for
        // null, since the added space makes the title of an empty name non-empty.
        const QString title = name.isNull() ? QString() : name + QLatin1Char(' ');
        // The search limits come first, and both ends are inclusive. Only they set the filtered
        // flag: with no limits set, an entry of "0.05" has distance 50, falls below
        // MinimumDistance and is dropped without counting as filtered.
        if (lowerLimit > distance || distance > upperLimit) {
            *filtered = true;
        } else if (!title.isNull() && distance >= MinimumDistance) {
            auto item = newListItem(number(longitudeText), number(latitudeText));
            item->setIdentifier(identifier);
            item->setTitle(title);
            // The identifier comes from the page's text, so it is percent-encoded to keep
            // characters such as "&" from changing the query.
            item->setUrlString(base
                               + QStringLiteral("/wikiloc/downloadToFile.do?event=download&format=kml&id=")
                               + QString::fromLatin1(QUrl::toPercentEncoding(identifier)));
            item->setDistance(distance);
            item->setComment(suffix);
            items.append(item);
            if (scanner.isAtEnd())
                break;
        }
        identifier = scanValueForKey(scanner, QStringLiteral("id"), separators);
    }
    return items;
}

// Gives the first text that is not blank among the pieces following the marker, each read up to
// the next tag. If the first marked cell holds only spaces and the second "Easy loop", the result
// is "Easy loop"; without a marker it is empty.
QString WikiLocImporter::shortDescription(const QString &html)
{
    static const QString marker = QStringLiteral("colspan=\"2\">");
    platform::Scanner scanner(html);
    QString text;
    while (!scanner.isAtEnd()) {
        scanner.scanUpToString(marker);
        if (!scanner.scanString(marker))
            break;
        text.clear();
        scanner.scanUpToString(QStringLiteral("<"), &text);
        text = text.trimmed();
        if (!text.isEmpty())
            break;
    }
    return text;
}

void WikiLocImporter::performLoadRoute()
{
    // An item without an address has nothing to fetch, so the call ends quietly.
    const QString address = routeAddress();
    if (address.isNull())
        return;
    fetch(QUrl(address), [this, address](const QByteArray &data, const platform::Error &error) {
        // A route that does not come shows nothing: the list entry simply stays without one.
        if (!error.isNull())
            return;
        const platform::XMLDocument document = platform::XMLDocument::fromData(data);
        if (document.isNull())
            return;
        const std::optional<MRImportResult> result =
            MRGPXExchange::sharedInstance().unarchiveElementsFromKMLWithXMLDocument(document);
        // The check for an empty list also guards last() below, which requires at least one
        // element.
        if (!result || result->routes.isEmpty())
            return;
        const QString description =
            HVKitCoreAdditions::stringForXPath(document.documentNode(), QStringLiteral(".//description"));
        auto element = MRImportItem::importItem();
        element->setUrlString(address);
        // When the document holds several routes, only the last one is used.
        element->setRoute(result->routes.last());
        // Without a description the comment consists of the domain suffix alone.
        element->setComment(shortDescription(description) + displaySuffix(defaultsString(WebDomainDefaultsKey)));
        updateForLoadRoute(element);
    });
}
