/*
 * Searches places by text at a web service and, where enabled, at the platform's geocoder, and
 * turns both kinds of answer into lists of GeoSearchPlaceItem. A search at one service builds the
 * request address, looks it up in the memory cache and otherwise downloads and decodes the JSON.
 * The combined search counts the answers of its sources and reports once, after the last one has
 * come and the names are localized. The cache is guarded by _cacheMutex, which is not held while a
 * handler runs. Request addresses and the services' error texts are redacted before they are
 * traced or reported.
 */
#include "GeoSearchPlaceService.h"

#include "GeoServiceSettings.h"
#include "GeoToponymService.h"

#include "Bundle+HVKitAdditions.h"
#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVDownloadManager3.h"
#include "HVDownloadManagerConfiguration.h"
#include "HVEnvironment.h"
#include "HVTraceLog.h"
#include "HVURLRequest.h"
#include "String+Components.h"
#include "String+Crypto.h"
#include "String+NSStringJSONCompatibility.h"
#include "String+URLEncoding.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Null.h"

#include <QDir>
#include <QStringList>

#include <algorithm>

namespace GeoSearchPlaceServiceDetail {

bool isPresent(const QVariant &value)
{
    return !platform::isNilOrNull(value);
}

// Text that is neither nil, the null object nor empty.
bool hasText(const QVariant &value)
{
    return isPresent(value) && !value.toString().isEmpty();
}

// Nil and the null object both become an empty string, so a missing entry and a JSON null read
// alike.
QString textOf(const QVariant &value)
{
    return isPresent(value) ? value.toString() : QString();
}

// The result is an invalid variant both when the element has no address object and when the
// address lacks the key, so isValid() on it covers the two cases. The type check keeps an address
// of another kind, such as a plain string, from being read as a map.
QVariant addressEntry(const QVariantMap &element, const QString &key)
{
    const QVariant address = element.value(QStringLiteral("address"));
    if (address.typeId() != QMetaType::QVariantMap)
        return {};
    return address.toMap().value(key);
}

// Serves the traces of skipped elements. A nested object such as the address shows up with an
// empty value, since QVariant does not turn a map into text.
QString describe(const QVariantMap &element)
{
    QStringList entries;
    for (auto it = element.cbegin(); it != element.cend(); ++it)
        entries.append(QStringLiteral("%1 = %2").arg(it.key(), it.value().toString()));
    return QStringLiteral("{") + entries.join(QStringLiteral("; ")) + QStringLiteral("}");
}

// The text form is tried first because a coordinate may be sent as a string: "47.5" and 47.5 both
// give 47.5. What does not parse falls back to QVariant's own conversion, which gives 0 for a
// missing value.
double numberOf(const QVariant &value)
{
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok ? number : value.toDouble();
}

// The match is exact and case-sensitive. A type outside the table gives GeoSearchPlaceTypeNone,
// which does not drop the place from the results; it only stays without a kind.
GeoSearchPlaceType placeTypeForNominatimType(const QString &type)
{
    static const QHash<QString, GeoSearchPlaceType> kinds = {
        {QStringLiteral("locality"), GeoSearchPlaceTypeLocality},
        {QStringLiteral("forest"), GeoSearchPlaceTypeLocality},
        {QStringLiteral("nature_reserve"), GeoSearchPlaceTypeLocality},
        {QStringLiteral("peak"), GeoSearchPlaceTypeMountain},
        {QStringLiteral("water"), GeoSearchPlaceTypeLake},
        {QStringLiteral("riverbank"), GeoSearchPlaceTypeRiver},
        {QStringLiteral("state"), GeoSearchPlaceTypeDistrict},
        {QStringLiteral("county"), GeoSearchPlaceTypeDistrict},
        {QStringLiteral("administrative"), GeoSearchPlaceTypeDistrict},
        {QStringLiteral("city"), GeoSearchPlaceTypeCity},
        {QStringLiteral("town"), GeoSearchPlaceTypeCity},
        {QStringLiteral("suburb"), GeoSearchPlaceTypeCity},
        {QStringLiteral("village"), GeoSearchPlaceTypeCity},
        {QStringLiteral("hamlet"), GeoSearchPlaceTypeCity},
        {QStringLiteral("aerodrome"), GeoSearchPlaceTypeAirport},
    };
    return kinds.value(type, GeoSearchPlaceTypeNone);
}

bool startsWithAny(const QString &code, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes)
        if (code.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

bool isAnyOf(const QString &code, std::initializer_list<const char *> codes)
{
    for (const char *candidate : codes)
        if (code == QLatin1String(candidate))
            return true;
    return false;
}

// The shared state of one place search: the answers arrive one after the other on the main
// thread, so nothing here is locked.
struct SearchState
{
    GeoSearchPlaceService::PlacesList places;
    QList<platform::Error> errors;
    // Counts the sources that have answered, failed ones included; the search is over once it
    // equals expectedAnswers.
    int answers = 0;
    int expectedAnswers = 1;
};

} // namespace GeoSearchPlaceServiceDetail

const std::shared_ptr<GeoSearchPlaceService> &GeoSearchPlaceService::sharedInstance()
{
    static const std::shared_ptr<GeoSearchPlaceService> instance = [] {
        // Checked at the first call only, since the initializer of a function-local static runs
        // once.
        HVEnsure(platform::DispatchQueue::isMainThread());
        return std::make_shared<GeoSearchPlaceService>();
    }();
    return instance;
}

GeoSearchPlaceService::GeoSearchPlaceService() = default;

// The handlers passed to the download manager hold a shared pointer to the service, so this cannot
// run while one of those handlers still exists.
GeoSearchPlaceService::~GeoSearchPlaceService()
{
    {
        std::lock_guard lock(_cacheMutex);
        _cache.clear();
    }
    HVDownloadManager3::mainManager()->cancelGroup(DownloadGroup);
}

void GeoSearchPlaceService::setUsesPlatformGeocoder(std::optional<bool> uses)
{
    // One integer holds three states: −1 leaves the choice to the entitlement, 0 is off and 1 is
    // on.
    _usesPlatformGeocoder.store(uses ? int(*uses) : -1);
}

bool GeoSearchPlaceService::usesPlatformGeocoder() const
{
    // Loaded once into a local, so that both tests below see the same setting even if another
    // thread changes it in between.
    const int uses = _usesPlatformGeocoder.load();
    return uses < 0 ? HVIsEntitlementExisting(HVEntitlementMaps) : uses != 0;
}

void GeoSearchPlaceService::searchPlaceWithString(const QString &searchString, DidFinishBlock didFinishBlock)
{
    using GeoSearchPlaceServiceDetail::SearchState;
    // Read once for the whole search: the expected count and the decision to start the geocoder
    // must agree, or the search would finish early or wait for an answer that does not come.
    const bool useGeocoder = usesPlatformGeocoder();
    auto state = std::make_shared<SearchState>();
    // Has to be set before the first request starts, because a cached answer or a refused search
    // string calls back before the call returns. With two sources that early answer gives 1 of 2
    // and finish() simply returns.
    state->expectedAnswers = useGeocoder ? 2 : 1;
    // shared_from_this() needs the service to be owned by a shared pointer. The copy captured by
    // finish keeps the service alive until the last source has answered.
    auto self = std::static_pointer_cast<GeoSearchPlaceService>(shared_from_this());

    // Called after each answer, it does its work only on the one that completes the count. Places
    // and an error can be reported together: if one source fails and the other finds three places,
    // the handler gets the three places and the error. Of several errors the last to arrive is
    // passed on.
    const auto finish = [self, state, searchString, didFinishBlock] {
        if (state->answers != state->expectedAnswers)
            return;
        self->updateLocalizationForPlaces(state->places);
        if (didFinishBlock)
            didFinishBlock(searchString, state->places, state->errors.isEmpty() ? platform::Error() : state->errors.last());
    };

    searchPlaceWithString(searchString, ServiceNominatim,
                          [state, finish](const QString &, const PlacesList &places, const platform::Error &error) {
                              state->places.append(places);
                              if (error)
                                  state->errors.append(error);
                              // The count goes up after the places and the error are stored and
                              // before finish(), which compares it; a failed source counts too, as
                              // the search would otherwise stay open.
                              ++state->answers;
                              finish();
                          });

    if (useGeocoder) {
        std::shared_ptr<platform::Geocoder> geocoder = platform::Geocoder::create();
        // The geocoder is kept alive by its reply block until it has answered.
        geocoder->geocodeAddressString(searchString, [state, finish, geocoder](const QList<platform::Placemark> &placemarks,
                                                                                const platform::Error &error) {
            // Finding nothing is an ordinary outcome here, so it adds no error and merely
            // contributes an empty list.
            if (error && error.code() != platform::Geocoder::ErrorGeocodeFoundNoResult)
                state->errors.append(error);
            state->places.append(placesFromPlacemarks(placemarks));
            ++state->answers;
            finish();
        });
    }
}

// The handler runs before this method returns when the text is empty, no address can be built or
// the answer is in the memory cache; otherwise it runs from the download's callback. Callers must
// be ready for both. Names are left as the service sent them, since localizing is done by the
// combined search.
void GeoSearchPlaceService::searchPlaceWithString(const QString &searchString, int service, DidFinishBlock didFinishBlock)
{
    if (searchString.length() <= 0) {
        HVDebugBreak(hvdebug::comparisonText("[searchString length]", ">", "0", searchString.length(), 0));
        if (didFinishBlock)
            didFinishBlock(searchString, {}, makeErrorForUnavailableWithMessage(QStringLiteral("Nothing to search for.")));
        return;
    }
    // An empty address covers an unknown service, a missing base address and a missing key or user
    // name alike.
    const QUrl url = requestURLForService(service, searchString);
    if (url.isEmpty()) {
        HVDebugBreak(QStringLiteral("#ensure failed for url != nil"));
        // An unknown service, or one whose address or account is not configured, is not there.
        if (didFinishBlock)
            didFinishBlock(searchString, {}, makeErrorForUnavailableWithMessage(QStringLiteral("The search service is not available.")));
        return;
    }
    // The full address is the key of the memory cache. It contains the service, the search text
    // and the language, so a change of any of them leads to a new request.
    const QString urlText = url.toString(QUrl::FullyEncoded);
    if (platform::debugEnabled())
        HVTrace(redactedText(urlText));

    {
        std::unique_lock lock(_cacheMutex);
        const auto cached = _cache.constFind(urlText);
        if (cached != _cache.constEnd()) {
            // The list is copied while the lock is held, as the iterator must not be used after it
            // is released. The lock goes before the handler runs, because a handler that starts
            // another search would need the same mutex. The copied list still points at the same
            // items as the cache, so a change to an item shows in later cached answers.
            const PlacesList places = *cached;
            lock.unlock();
            if (didFinishBlock)
                didFinishBlock(searchString, places, {});
            return;
        }
    }

    auto request = HVURLRequest::requestWithURL(url);
    // Without a download path the answer is kept in the memory cache below only when it decodes.
    if (enableDiskCaching())
        request->setDownloadPath(diskCachePathForURL(url));
    // The group is what dispose() and the destructor cancel by; a request outside it would go on
    // after them.
    request->setGroup(DownloadGroup);
    auto self = std::static_pointer_cast<GeoSearchPlaceService>(shared_from_this());
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    // With no retries, a failure reaches the handler after the first attempt.
    configuration.setMaximumRetries(0);
    configuration.setTimeout(SearchTimeout);
    HVDownloadManager3::mainManager()->downloadURLRequest(
        request, configuration, [self, service, searchString, urlText, didFinishBlock](const QByteArray &data, const platform::Error &downloadError,
                                                                       std::uint64_t *rewriteState, HVDownloadResultStats) {
            // The error may quote the request address, which for two of the services holds a key
            // or a user name, so it is redacted before it leaves the service.
            if (downloadError || data.isNull()) {
                if (didFinishBlock)
                    didFinishBlock(searchString, {}, self->redactedError(downloadError));
                return;
            }
            QString errorString;
            // Three outcomes are possible: a list, which may be empty; no list with an error text;
            // and no list without a text, for a service that has no decoder.
            const std::optional<PlacesList> places =
                self->decodePlacesFromJsonString(QString::fromUtf8(data), service, &errorString);
            platform::Error error;
            if (!errorString.isEmpty()) {
                // The text can be the service's own wording, which may repeat the account, hence
                // the redaction. The comparison below uses the unredacted text, so that it matches
                // the constant exactly.
                error = makeErrorForUnavailableWithMessage(self->redactedText(errorString));
                // The service's own refusal is recorded as unavailable, so the same failure is
                // answered at once for a while instead of asking the service again. An answer
                // of the wrong kind says nothing of the search: it is dropped from the download
                // manager's memory and disk, and the next search asks again.
                if (rewriteState)
                    *rewriteState = errorString == UndecodableAnswerMessage ? HVDownloadRewriteStateDiscard
                                                                            : HVDownloadRewriteStateResourceUnavailable;
            }
            // An empty list is cached as well: a search that found nothing is answered from memory
            // the next time. Failures are not put in this cache.
            if (places && !error) {
                {
                    std::lock_guard lock(self->_cacheMutex);
                    self->_cache.insert(urlText, *places);
                }
                if (didFinishBlock)
                    didFinishBlock(searchString, *places, {});
                return;
            }
            // Reached with an error text from the decoder, or with an empty error when the service
            // has no decoder.
            if (didFinishBlock)
                didFinishBlock(searchString, {}, error);
        });
}

// Builds the address in two passes over the service: the first picks the setting with the base
// address, the second appends the path and query. A new service needs a case in both, as either
// default returns an empty address.
QUrl GeoSearchPlaceService::requestURLForService(int service, const QString &searchString) const
{
    QString baseKey;
    switch (service) {
    case ServiceNominatim: baseKey = NominatimBaseAddressKey; break;
    case ServiceMapQuest: baseKey = MapQuestBaseAddressKey; break;
    case ServiceGeoNames: baseKey = GeoNamesBaseAddressKey; break;
    default: return {};
    }
    // MapQuest's key and the GeoNames account go over https only.
    const QUrl base = service == ServiceNominatim ? GeoServiceSettings::baseAddressForKey(baseKey)
                                                  : GeoServiceSettings::secureBaseAddressForKey(baseKey);
    if (base.isEmpty())
        return {};
    QString text = base.toString(QUrl::FullyEncoded);
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    // Encoding the text first keeps characters such as "&" or "#" in a search from ending the
    // parameter: "A&B" is sent as "A%26B".
    const QString query = URLEncoding::encodedURLStringUsingEncoding(searchString, QStringConverter::Utf8);
    // first() requires the list of preferred languages to hold at least one entry.
    const QString language = URLEncoding::encodedURLStringUsingEncoding(GeoToponymService::preferredLanguages().first(), QStringConverter::Utf8);
    switch (service) {
    case ServiceNominatim:
        // The arguments go in through one arg() call, which replaces all markers in a single pass.
        // Chained calls would search the inserted text again and could take the "%2" of an encoded
        // "%20" for a marker.
        text += QStringLiteral("search?q=%1&format=json&addressdetails=1&accept-language=%2&exclude_place_ids=%3")
                    .arg(query, language, QStringLiteral("yes"));
        break;
    case ServiceMapQuest: {
        // The key is stored already URL-encoded, as the service hands it out.
        const QString key = GeoServiceSettings::stringForKey(MapQuestKeyKey);
        // Without a key no request is made, and the caller reports the service as unavailable.
        if (key.isEmpty())
            return {};
        text += QStringLiteral("nominatim/v1/search?key=%1&q=%2&format=json&addressdetails=1&accept-language=%3")
                    .arg(key, query, language);
        break;
    }
    case ServiceGeoNames: {
        // Unlike the key above, the user name is stored as plain text, so it is encoded when it is
        // inserted.
        const QString userName = GeoServiceSettings::stringForKey(GeoNamesUserNameKey);
        if (userName.isEmpty())
            return {};
        text += QStringLiteral("searchJSON?q=%1&&isNameRequired=%2&maxRows=%3&lang=%4&username=%5")
                    .arg(query, QStringLiteral("true"), QString::number(100), language,
                         URLEncoding::encodedURLStringUsingEncoding(userName, QStringConverter::Utf8));
        break;
    }
    default: return {};
    }
    // Strict mode rejects a malformed address instead of repairing it. A stored key with a "%"
    // that is not followed by two hexadecimal digits therefore yields an empty address, not a
    // silently altered request.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

// Chooses the decoder for the service that was asked. No value without an error text means that
// there is nothing to decode with, which the caller keeps apart from a failed decoding.
std::optional<GeoSearchPlaceService::PlacesList> GeoSearchPlaceService::decodePlacesFromJsonString(const QString &jsonString,
                                                                                                    int service,
                                                                                                    QString *errorString)
{
    switch (service) {
    case ServiceNominatim: return decodeNominatimPlaces(jsonString, errorString);
    // The MapQuest installation answers in a form of its own that yields no places.
    case ServiceMapQuest: return std::nullopt;
    case ServiceGeoNames: return decodeGeoNamesPlaces(jsonString, errorString);
    default: return std::nullopt;
    }
}

// Reads each result object into a place whose name is built from the general to the specific, then
// corrected by the result's type. Results without a name or a region are traced and skipped, so
// the list can be shorter than the answer. No value is returned only when the answer as a whole is
// not one of a search.
std::optional<GeoSearchPlaceService::PlacesList> GeoSearchPlaceService::decodeNominatimPlaces(const QString &jsonString,
                                                                                               QString *errorString)
{
    using namespace GeoSearchPlaceServiceDetail;
    const QVariant json = NSStringJSONCompatibility::JSONValue(jsonString);
    QVariantList elements;
    const auto isResult = [](const QVariantMap &object) {
        return object.contains(QStringLiteral("lat")) && object.contains(QStringLiteral("lon"));
    };
    if (json.typeId() == QMetaType::QVariantList) {
        elements = json.toList();
    } else if (json.typeId() == QMetaType::QVariantMap && isResult(json.toMap())) {
        elements.append(json); // one result object standing alone is read as a list of one
    } else {
        // No JSON, or JSON that is no result (an error object, a number): not an answer of
        // the search, which always sends a list.
        if (errorString)
            *errorString = UndecodableAnswerMessage;
        return std::nullopt;
    }

    PlacesList places;
    qsizetype results = 0;
    for (const QVariant &value : std::as_const(elements)) {
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap element = value.toMap();
        // Counted before any element is skipped: the check after the loop asks whether the service
        // sent results, not whether they were usable. One result with a position but no address
        // gives an empty list, not an error.
        results += isResult(element) ? 1 : 0;
        const auto entry = [&element](const char *key) { return addressEntry(element, QString::fromLatin1(key)); };
        auto place = std::make_shared<GeoSearchPlaceItem>();
        place->setCountryName(textOf(entry("country")));
        place->setStateName(textOf(entry("state")));

        // Each step below replaces or extends the name with a narrower area, so their order
        // matters. With the country Germany, the state Hesse and the city Kassel the name goes
        // from "Germany" to "Hesse" to "Kassel".
        QString name;
        if (hasText(place->countryName()))
            name = place->countryName();
        if (hasText(place->stateName()))
            name = place->stateName();
        if (isPresent(entry("county")))
            name = textOf(entry("county"));
        if (entry("city").isValid()) {
            place->setLocality(textOf(entry("city")));
            name = textOf(entry("city"));
        }
        if (entry("suburb").isValid()) {
            const QString suburb = textOf(entry("suburb"));
            // The locality has to be set before the name is extended on the next line; in the
            // other order the suburb would enter the locality twice.
            place->setLocality(Components::stringByAppendingString(suburb, name, QStringLiteral(", ")));
            name = Components::stringByAppendingString(suburb, name, QStringLiteral(", "));
        }
        if (entry("road").isValid()) {
            const QString road = textOf(entry("road"));
            place->setTitle(road);
            name = Components::stringByAppendingString(road, name, QStringLiteral(", "));
        }
        place->setCoordinate({numberOf(element.value(QStringLiteral("lat"))), numberOf(element.value(QStringLiteral("lon")))});

        const QString type = textOf(element.value(QStringLiteral("type")));
        place->setType(placeTypeForNominatimType(type));
        // For these types the address holds the place's own name under a key equal to the type. A
        // result of type "peak" with the address entry "peak" set to "Feldberg" is named
        // "Feldberg", whatever was composed above; without that entry the composed name stays.
        static const QStringList namedByType = {
            QStringLiteral("peak"),   QStringLiteral("city"),  QStringLiteral("town"),      QStringLiteral("suburb"),
            QStringLiteral("village"), QStringLiteral("hamlet"), QStringLiteral("county"),  QStringLiteral("water"),
            QStringLiteral("riverbank"), QStringLiteral("locality"), QStringLiteral("forest"), QStringLiteral("nature_reserve"),
        };
        if (namedByType.contains(type)) {
            if (isPresent(addressEntry(element, type)))
                name = textOf(addressEntry(element, type));
        } else if (type == QLatin1String("aerodrome")) {
            // An airport's name stands under "aeroway", not under its type, so it cannot go
            // through the list above.
            if (isPresent(entry("aeroway")))
                name = textOf(entry("aeroway"));
        } else if (type == QLatin1String("state")) {
            // The state itself is the place here. Clearing the state name afterwards keeps it from
            // appearing twice in the full path: "Hesse > Germany", not "Hesse > Hesse > Germany".
            // The name must be taken first.
            name = place->stateName();
            place->setStateName(QString());
        } else if (type == QLatin1String("administrative")) {
            // The city is looked at second and so wins over the district when both are present.
            if (isPresent(entry("state_district")))
                name = textOf(entry("state_district"));
            if (isPresent(entry("city")))
                name = textOf(entry("city"));
        }
        place->setToponymName(name);

        if (place->toponymName().isEmpty()) {
            HVTrace(QStringLiteral("empty display element item.toponymName %1").arg(describe(element)));
            continue;
        }
        // This read builds and caches the region path, so it must come after the last change to
        // the state and country names. A later change, such as the localizing, needs flush() to
        // show.
        if (place->regionDisplayPath().isEmpty()) {
            HVTrace(QStringLiteral("empty display element item.regionDisplayPath %1").arg(describe(element)));
            continue;
        }
        places.append(place);
    }
    // A list of anything but results is no answer of the search; an empty list is one that
    // found nothing.
    if (!elements.isEmpty() && results == 0) {
        if (errorString)
            *errorString = UndecodableAnswerMessage;
        return std::nullopt;
    }
    return places;
}

// An answer is either a list of places under "geonames" or a status with a message; anything else
// is undecodable. The message is passed on as the error text, which makes the caller record the
// search as unavailable, whereas an undecodable answer is discarded.
std::optional<GeoSearchPlaceService::PlacesList> GeoSearchPlaceService::decodeGeoNamesPlaces(const QString &jsonString,
                                                                                              QString *errorString)
{
    using namespace GeoSearchPlaceServiceDetail;
    const auto fail = [errorString](const QString &text) {
        if (errorString)
            *errorString = text;
        return std::nullopt;
    };
    // Tested on the raw text before parsing, since an error page of the server need not be JSON.
    if (jsonString.contains(QLatin1String("Service Unavailable")) || jsonString.contains(QLatin1String("INTERNAL SERVER ERROR")))
        return fail(UndecodableAnswerMessage);
    const QVariant json = NSStringJSONCompatibility::JSONValue(jsonString);
    // The service answers an object, with its places or its status.
    if (json.typeId() != QMetaType::QVariantMap)
        return fail(UndecodableAnswerMessage);
    const QVariantMap answer = json.toMap();

    const QVariant geonames = answer.value(QStringLiteral("geonames"));
    if (geonames.typeId() == QMetaType::QVariantList) {
        PlacesList places;
        const QVariantList list = geonames.toList();
        // Tells a list of something else from a list of places. An empty list passes and means
        // that nothing was found.
        const bool holdsObjects = std::any_of(list.cbegin(), list.cend(), [](const QVariant &value) {
            return value.typeId() == QMetaType::QVariantMap;
        });
        if (!list.isEmpty() && !holdsObjects)
            return fail(UndecodableAnswerMessage);
        for (const QVariant &value : list) {
            if (value.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap element = value.toMap();
            // Entries without a country name or a feature code are left out, as the region and the
            // kind of the place are taken from these.
            if (!hasText(element.value(QStringLiteral("countryName"))))
                continue;
            const QVariant code = element.value(QStringLiteral("fcode"));
            if (!hasText(code))
                continue;
            auto place = std::make_shared<GeoSearchPlaceItem>();
            place->setCountryName(textOf(element.value(QStringLiteral("countryName"))));
            place->setStateName(textOf(element.value(QStringLiteral("adminName1"))));
            place->setToponymName(textOf(element.value(QStringLiteral("name"))));
            place->setCoordinate({numberOf(element.value(QStringLiteral("lat"))), numberOf(element.value(QStringLiteral("lng")))});
            place->setType(placeTypeForGeoNamesCode(code.toString()));
            places.append(place);
        }
        return places;
    }

    // "status.message"
    const QVariant status = answer.value(QStringLiteral("status"));
    const QString message = status.typeId() == QMetaType::QVariantMap
                                ? textOf(status.toMap().value(QStringLiteral("message")))
                                : QString();
    // Only decides whether the trace below is written; the search fails with the message in either
    // case.
    const bool limitMessage = message.contains(QLatin1String("hourly limit")) || message.contains(QLatin1String("daily limit"))
                              || message.contains(QLatin1String("been exceeded"));
    // Neither places nor a status: an object of some other server.
    if (message.isEmpty())
        return fail(UndecodableAnswerMessage);
    // A spent limit is the service's own error like any other: the search stays with the
    // account the settings name rather than moving to another one behind the user's back.
    if (limitMessage)
        HVTrace(QStringLiteral("GeoNames reports the account's limit"));
    return fail(message);
}

// The codes are compared by prefix where a family shares a kind and exactly elsewhere: "PPLC" and
// "PPLA" are both cities through "PPL", while "RD" must match in full, so "RDGE" stays a mountain.
// No code fits two of the tests, so their order does not affect the result; a new prefix has to
// keep that true. A code that fits none gives GeoSearchPlaceTypeNone.
GeoSearchPlaceType GeoSearchPlaceService::placeTypeForGeoNamesCode(const QString &code)
{
    using namespace GeoSearchPlaceServiceDetail;
    if (code.startsWith(QLatin1String("RK")) || isAnyOf(code, {"MTS", "HLL", "MT", "CRTR", "RDGE", "PK", "PASS", "VLC", "CMP"}))
        return GeoSearchPlaceTypeMountain;
    if (startsWithAny(code, {"STM", "CNL", "CHN"}) || isAnyOf(code, {"SPNG", "RVN", "WELL", "RSV"}))
        return GeoSearchPlaceTypeRiver;
    if (code.startsWith(QLatin1String("LK")) || code == QLatin1String("OAS"))
        return GeoSearchPlaceTypeLake;
    if (code.startsWith(QLatin1String("ADM")))
        return GeoSearchPlaceTypeDistrict;
    if (code.startsWith(QLatin1String("PPL")))
        return GeoSearchPlaceTypeCity;
    if (code == QLatin1String("RD"))
        return GeoSearchPlaceTypeStreet;
    if (code.startsWith(QLatin1String("AIR")))
        return GeoSearchPlaceTypeAirport;
    if (code == QLatin1String("HTL"))
        return GeoSearchPlaceTypeAccommodation;
    if (code == QLatin1String("REST"))
        return GeoSearchPlaceTypeRestaurant;
    return GeoSearchPlaceTypeNone;
}

// Each placemark becomes exactly one place, in the same order, without the filtering done for the
// web services' answers.
GeoSearchPlaceService::PlacesList GeoSearchPlaceService::placesFromPlacemarks(const QList<platform::Placemark> &placemarks)
{
    PlacesList places;
    for (const platform::Placemark &placemark : placemarks) {
        auto place = std::make_shared<GeoSearchPlaceItem>();
        place->setCoordinate(placemark.coordinate);
        place->setCountryName(placemark.country);
        place->setStateName(placemark.administrativeArea);

        // The name lists the parts from the narrowest outwards. With the name "Town Hall", the
        // sublocality "Old Town" and both the locality and the subadministrative area "Kassel", it
        // becomes "Town Hall, Old Town": the locality is dropped because it repeats the area,
        // which is kept as the place's locality.
        QStringList nameParts;
        for (const QString *part : {&placemark.name, &placemark.thoroughfare, &placemark.subLocality})
            if (!part->isEmpty())
                nameParts.append(*part);
        if (!placemark.locality.isEmpty() && placemark.locality != placemark.subAdministrativeArea)
            nameParts.append(placemark.locality);

        // The title is the first part that is not empty, in the order name, thoroughfare,
        // sublocality.
        QString title;
        for (const QString *part : {&placemark.name, &placemark.thoroughfare, &placemark.subLocality})
            if (title.isEmpty() && !part->isEmpty())
                title = *part;
        if (!title.isEmpty()) {
            place->setTitle(title);
            place->setLocality(placemark.subAdministrativeArea);
        } else {
            // Nothing narrower than the area is known, so the area becomes the title, and the
            // state and locality are cleared.
            place->setTitle(placemark.subAdministrativeArea);
            place->setStateName(QString());
            place->setLocality(QString());
        }
        if (!nameParts.isEmpty()) {
            // Can hold even when there is no title: a locality that differs from the
            // subadministrative area is enough to give a name.
            place->setToponymName(nameParts.join(QStringLiteral(", ")));
        } else {
            place->setStateName(QString());
            place->setToponymName(placemark.subAdministrativeArea);
        }
        // Lakes and oceans share one kind, as the place types have none for the sea.
        const bool water = !placemark.inlandWater.isEmpty() || !placemark.ocean.isEmpty();
        place->setType(water ? GeoSearchPlaceTypeLake : GeoSearchPlaceTypeLocality);
        places.append(place);
    }
    return places;
}

void GeoSearchPlaceService::updateDistancesForPlaces(const PlacesList &places, CLLocationCoordinate2D centerCoordinate)
{
    // Without a valid centre the places keep the distances they had.
    if (!HVEnsure(GeoLocationCoordinate2DIsValid(centerCoordinate)))
        return;
    for (const GeoSearchPlaceItemPtr &place : places)
        place->setDistance(GeoLocationCoordinate2DDistance(centerCoordinate, place->coordinate()));
}

// The state goes through the same look-up as the country. Empty names are left alone, so a state
// that was cleared while decoding stays cleared.
void GeoSearchPlaceService::updateLocalizationForPlaces(const PlacesList &places)
{
    for (const GeoSearchPlaceItemPtr &place : places) {
        const QString country = place->countryName();
        if (!country.isEmpty())
            place->setCountryName(GeoToponymService::localizedCountryName(country));
        const QString state = place->stateName();
        if (!state.isEmpty())
            place->setStateName(GeoToponymService::localizedCountryName(state));
        // Needed because a display path may have been built from the names before localizing; the
        // Nominatim decoder reads the region path of each place it keeps.
        place->flush();
    }
}

QString GeoSearchPlaceService::applicationCachesDirectory() const
{
    // Worked out once per process and shared by all instances, so the folder is registered with
    // the file manager a single time.
    static const QString directory = [] {
        const QString folder = QDir(HVKitAdditions::applicationCacheFolder()).filePath(QStringLiteral("GeoSearch"));
        HVDispatchFileManager::fileManagerForDirectory(folder);
        return folder;
    }();
    return directory;
}

QString GeoSearchPlaceService::diskCachePathForURL(const QUrl &url) const
{
    if (url.isEmpty())
        return {};
    // A SHA-256 name rather than the short djb2 one: the download manager answers a request from
    // the file at its download path, so two URLs sharing a name would share their replies.
    const QString hash = Crypto::sha256EncodedString(url.toString(QUrl::FullyEncoded)).remove(QLatin1Char('-'));
    // The first two characters of the hash name a subfolder, which spreads the files: a hash
    // starting with "3fa9" is stored under "3f/" with the full hash as its file name. Changing
    // this scheme would leave the answers already on disk unused.
    return QDir(applicationCachesDirectory()).filePath(QStringLiteral("%1/%2.json").arg(hash.left(2), hash));
}

// The errors made here share one domain and code, so a caller can tell an empty search text from a
// refusal by the service only by the message.
platform::Error GeoSearchPlaceService::makeErrorForUnavailableWithMessage(const QString &message)
{
    return platform::Error::withDescription(platform::Error::UrlDomain, -1008, message);
}

void GeoSearchPlaceService::dispose()
{
    {
        // The lock ends with this block, before the downloads are cancelled, because a download's
        // handler takes the same mutex to store its places.
        std::lock_guard lock(_cacheMutex);
        _cache.clear();
    }
    HVDownloadManager3::mainManager()->cancelGroup(DownloadGroup);
    HVObject::dispose();
}

// Both secrets are replaced whichever service the text belongs to, so callers need not know where
// it came from. A further service with an account needs its setting added to this list.
QString GeoSearchPlaceService::redactedText(const QString &text) const
{
    return GeoServiceSettings::redactedSecrets(text, {MapQuestKeyKey, GeoNamesUserNameKey});
}

platform::Error GeoSearchPlaceService::redactedError(const platform::Error &error) const
{
    return GeoServiceSettings::redactedError(error, [this](const QString &text) { return redactedText(text); });
}
