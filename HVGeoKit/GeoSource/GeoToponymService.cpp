/*
 * Turns a coordinate into a GeoToponym, using a memory cache, the platform's geocoder or a web
 * service that replies in JSON. A request hops to the private serial queue, where lookup() tries
 * the cache first and then picks one of the two geocoders; the platform one falls back to the web
 * service when its network fails. Both geocoders return to the private queue to store a good
 * result, and the answer then goes out on the caller's completion queue. The cache has its own
 * mutex and the geocoder choice is an atomic, so neither depends on that queue.
 */
#include "GeoToponymService.h"

#include "CLLocation+CLLocationAdditions.h"
#include "GeoServiceSettings.h"

#include "Bundle+HVKitAdditions.h"
#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVDownloadManager3.h"
#include "HVEnvironment.h"
#include "HVTraceLog.h"
#include "HVURLRequest.h"
#include "String+Components.h"
#include "String+Crypto.h"
#include "String+NSStringJSONCompatibility.h"
#include "Error+TBExtensions.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Location/Geocoder.h"

#include <QDir>
#include <QLocale>
#include <QSet>

namespace GeoToponymServiceDetail {

// None marks address keys that are known but fill no field of the record.
enum class Field { None, CountryCode, Country, State, County, City, District };

struct AddressKey
{
    const char *key;
    Field field;
};

// The reply's address keys in the order that decides which value wins a field.
constexpr AddressKey addressKeys[] = {
    {"continent", Field::None},       {"country_code", Field::CountryCode}, {"country", Field::Country},
    {"state", Field::State},          {"county", Field::County},            {"state_district", Field::County},
    {"city", Field::City},            {"town", Field::City},                {"village", Field::City},
    {"city_district", Field::District}, {"suburb", Field::District},        {"neighbourhood", Field::District},
    {"hamlet", Field::District},      {"residential", Field::District},     {"farmyard", Field::District},
    {"locality", Field::District},    {"postcode", Field::None},            {"road", Field::None},
    {"path", Field::None},            {"footway", Field::None},             {"pedestrian", Field::None},
    {"industrial", Field::None},      {"allotments", Field::None},          {"house_number", Field::None},
    {"address26", Field::None},
};

// Together with setFieldValue() this lets the address table name a record's field as data. A new
// Field value needs a case in both; None reads as a null string and is ignored on writing.
QString fieldValue(const GeoToponym &record, Field field)
{
    switch (field) {
    case Field::CountryCode: return record.countryCode();
    case Field::Country: return record.country();
    case Field::State: return record.state();
    case Field::County: return record.county();
    case Field::City: return record.city();
    case Field::District: return record.district();
    case Field::None: break;
    }
    return {};
}

void setFieldValue(GeoToponym &record, Field field, const QString &value)
{
    switch (field) {
    case Field::CountryCode: record.setCountryCode(value); break;
    case Field::Country: record.setCountry(value); break;
    case Field::State: record.setState(value); break;
    case Field::County: record.setCounty(value); break;
    case Field::City: record.setCity(value); break;
    case Field::District: record.setDistrict(value); break;
    case Field::None: break;
    }
}

// Built once, before any reader can see it (a function-local static is initialised under the
// language's own guard).
const QHash<QString, QString> &canonicalNames()
{
    // Maps spellings of a country or state to one key for the "CountryNames" tables, so that
    // "Germany" and "Federal Republic of Germany" share the translation stored under "DE". Keys
    // match exactly, including case.
    static const QHash<QString, QString> table = {
        {QStringLiteral("Germany"), QStringLiteral("DE")},
        {QStringLiteral("Federal Republic of Germany"), QStringLiteral("DE")},
        {QStringLiteral("Federal Republic of Germany (land mass)"), QStringLiteral("DE")},
        {QStringLiteral("United States of America"), QStringLiteral("USA")},
        {QStringLiteral("Vereinigte Staaten von Amerika"), QStringLiteral("USA")},
        {QStringLiteral("US"), QStringLiteral("USA")},
        {QStringLiteral("Hesse"), QStringLiteral("DE-Hesse")},
        {QStringLiteral("Bavaria"), QStringLiteral("DE-Bavaria")},
        {QStringLiteral("Free State of Bavaria"), QStringLiteral("DE-Bavaria")},
    };
    return table;
}

// Text for the trace: a map with two texts becomes "{city = Munich; country = Germany}", ordered
// by key. Nesting is not followed, so a map inside the map shows as empty text.
QString describe(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        QStringList entries;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            entries.append(QStringLiteral("%1 = %2").arg(it.key(), it.value().toString()));
        return QStringLiteral("{") + entries.join(QStringLiteral("; ")) + QStringLiteral("}");
    }
    return value.toString();
}

} // namespace GeoToponymServiceDetail

const std::shared_ptr<GeoToponymService> &GeoToponymService::sharedInstance()
{
    // The lookups call shared_from_this(), which needs an instance owned by a shared pointer.
    static const std::shared_ptr<GeoToponymService> instance = std::make_shared<GeoToponymService>();
    return instance;
}

GeoToponymService::GeoToponymService()
    : _dispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("GeoToponym.private")))
{
}

void GeoToponymService::toponymForCoordinate(CLLocationCoordinate2D coordinate, const TBDispatchQueuePtr &completionQueue,
                                             CompletionHandler completionHandler)
{
    // 14 is also the lowest level at which lookup() considers the platform geocoder.
    toponymForCoordinate(coordinate, 14, completionQueue, std::move(completionHandler));
}

void GeoToponymService::toponymForCoordinate(CLLocationCoordinate2D aCoordinate, unsigned zoomLevel,
                                             const TBDispatchQueuePtr &completionQueue,
                                             CompletionHandler completionHandler)
{
    HVEnsure(!(GeoLocationCoordinate2DEquals(aCoordinate, GeoLocationCoordinate2DZero)));
    const CLLocationCoordinate2D coordinate = aCoordinate;
    // Without a handler nobody could receive the answer, so no work is queued.
    if (!HVEnsureNotNil(completionHandler))
        return;
    // A null queue means that the answer arrives on the main queue.
    const TBDispatchQueuePtr queue = completionQueue ? completionQueue : TBDispatchQueuePtr(TBDispatchQueue::mainQueue());
    // The block owns a reference, so the service outlives its pending lookups even when the caller
    // drops it.
    auto self = std::static_pointer_cast<GeoToponymService>(shared_from_this());
    _dispatchQueue->asynchronouslyDispatchBlock([self, coordinate, zoomLevel, queue, completionHandler] {
        self->lookup(coordinate, zoomLevel, queue, completionHandler);
    });
}

// Runs on the private queue, which both geocoder methods check for. Each path through it ends in
// deliver, whether the answer comes from the cache, a geocoder or the fallback.
void GeoToponymService::lookup(CLLocationCoordinate2D coordinate, unsigned zoomLevel,
                               const TBDispatchQueuePtr &completionQueue, const CompletionHandler &completionHandler)
{
    // Dispatches even a cache hit asynchronously, so a handler is not run inside the lookup and
    // sees the same queue whatever the source of the answer.
    const auto deliver = [completionQueue, completionHandler](const GeoToponymPtr &record, const platform::Error &error) {
        completionQueue->asynchronouslyDispatchBlock([completionHandler, record, error] { completionHandler(record, error); });
    };
    if (GeoToponymPtr cached = cachedToponym(cacheKeyForCoordinate(coordinate))) {
        deliver(cached, {});
        return;
    }
    // The platform geocoder is given no zoom level, so a coarser request, such as level 10, goes
    // to the web service, which takes the level in its address.
    if (usesPlatformGeocoder() && zoomLevel >= 14) {
        auto self = std::static_pointer_cast<GeoToponymService>(shared_from_this());
        // The handler is called back on the private queue, which is why the fallback may start the
        // web lookup directly from it.
        p_toponymCLGeocoderForCoordinate(coordinate, [self, coordinate, zoomLevel, deliver](const GeoToponymPtr &record,
                                                                                            const platform::Error &error) {
            // The platform geocoder could not reach its service: the web service may still answer.
            if (error && error.domain() == platform::Geocoder::ErrorDomain && error.code() == platform::Geocoder::ErrorNetwork)
                self->p_toponymOSMGeocoderForCoordinate(coordinate, zoomLevel, deliver);
            else
                deliver(record, error);
        });
        return;
    }
    p_toponymOSMGeocoderForCoordinate(coordinate, zoomLevel, deliver);
}

// Must be called on the private queue and calls its handler there too. On failure the handler gets
// a null record with the error, unlike the web lookup, which passes an empty record.
void GeoToponymService::p_toponymCLGeocoderForCoordinate(CLLocationCoordinate2D aCoordinate,
                                                         CompletionHandler completionHandler)
{
    if (!_dispatchQueue->isCurrentDispatchQueue())
        HVDebugBreak(QStringLiteral("_dispatchQueue.isCurrentDispatchQueue"));
    HVEnsure(GeoLocationCoordinate2DIsValid(aCoordinate));
    const CLLocationCoordinate2D coordinate = aCoordinate;
    auto self = std::static_pointer_cast<GeoToponymService>(shared_from_this());
    // Computed before the request starts, so that the reply is stored under the coordinate that
    // was asked for.
    const QString key = cacheKeyForCoordinate(coordinate);
    std::shared_ptr<platform::Geocoder> geocoder = platform::Geocoder::create();
    // The geocoder is kept alive by the reply block until it has answered.
    geocoder->reverseGeocodeLocation(
        CLLocationAdditions::locationWithCoordinate2D(coordinate),
        [self, key, geocoder, completionHandler](const QList<platform::Placemark> &placemarks, const platform::Error &replyError) {
            GeoToponymPtr record;
            platform::Error error;
            // An empty list can come without an error, so the error passed on goes through
            // ensureError() rather than being taken from the reply as it is.
            if (replyError || placemarks.isEmpty()) {
                error = TBExtensions::ensureError(replyError);
            } else {
                const platform::Placemark &placemark = placemarks.first();
                // The locality is preferred; where the placemark has none, the wider
                // administrative area names the place.
                QString place = placemark.locality;
                if (place.isEmpty())
                    place = placemark.subAdministrativeArea;
                record = std::make_shared<GeoToponym>();
                // Locality "Munich" and country "Germany" give "Munich, " followed by the
                // application's name for key "DE". The address parts of this record stay null,
                // since just the toponym is set.
                record->setToponym(QStringLiteral("%1, %2").arg(place, localizedCountryName(placemark.country)));
            }
            // Storing and completing happen on the private queue, where the handler may go on to
            // start the web lookup.
            self->_dispatchQueue->asynchronouslyDispatchBlock([self, key, record, error, completionHandler] {
                if (!error)
                    self->cacheToponym(record, key);
                completionHandler(record, error);
            });
        });
}

// Must be called on the private queue and calls its handler there, with a record that is not null
// even when there is an error. The download's own callback runs on the main queue in between.
void GeoToponymService::p_toponymOSMGeocoderForCoordinate(CLLocationCoordinate2D coordinate, unsigned zoomLevel,
                                                          CompletionHandler completionHandler)
{
    if (!_dispatchQueue->isCurrentDispatchQueue())
        HVDebugBreak(QStringLiteral("_dispatchQueue.isCurrentDispatchQueue"));
    auto self = std::static_pointer_cast<GeoToponymService>(shared_from_this());
    const QString key = cacheKeyForCoordinate(coordinate);
    const QUrl url = requestURLForCoordinate(coordinate, zoomLevel);
    if (url.isEmpty()) {
        // No usable address is configured: the service cannot be asked at all.
        auto record = std::make_shared<GeoToponym>();
        completionHandler(record, makeErrorWithURL(url, -1011, QStringLiteral("Service Unavailable")));
        return;
    }

    auto request = HVURLRequest::requestWithURL(url);
    // The path is derived from the full address, so another zoom, language or coordinate text
    // leads to another file.
    request->setDownloadPath(diskCachePathForURL(url));
    // The group lets dispose() cancel these downloads together.
    request->setGroup(DownloadGroup);
    HVDownloadManager3::mainManager()->downloadURLRequest(
        request, [self, url, key, completionHandler](const QByteArray &data, const platform::Error &downloadError,
                                                     std::uint64_t *rewriteState, HVDownloadResultStats) {
            HVEnsure(TBDispatchQueue::mainQueue()->isCurrentDispatchQueue());
            auto record = std::make_shared<GeoToponym>();
            // Set before the reply is examined, so a record that comes with an error still tells
            // which address was asked.
            record->setRequestURL(url.toString(QUrl::FullyEncoded));
            platform::Error error;
            if (downloadError || data.isEmpty()) {
                // Without data and without error there is simply nothing to name.
                error = downloadError;
            } else {
                // The service's failure texts are looked for before the JSON is parsed. A reply
                // {"error":"Unable to geocode"} is thus reported under that text; left to the
                // branch below, it would count as undecodable because it has no address object.
                const QString text = Components::stringFromArbitraryData(data);
                if (text.contains(QLatin1String("Service Unavailable"))) {
                    error = makeErrorWithURL(url, -1011, QStringLiteral("Service Unavailable"));
                } else if (text.contains(QLatin1String("INTERNAL SERVER ERROR"))) {
                    error = makeErrorWithURL(url, -1011, QStringLiteral("Service Error"));
                } else if (text.contains(QLatin1String("Unable to geocode"))) {
                    error = makeErrorWithURL(url, -1011, QStringLiteral("Unable to geocode"));
                } else {
                    const QVariant json = NSStringJSONCompatibility::JSONValue(text);
                    // A reply names its place in an address object; anything else is no reply
                    // of the service (an error page, a proxy's answer, a cut body).
                    const QVariant address = json.toMap().value(QStringLiteral("address"));
                    if (json.typeId() != QMetaType::QVariantMap || address.typeId() != QMetaType::QVariantMap) {
                        HVTrace(QStringLiteral("#FAILED to decode json string: ") + text);
                        error = makeErrorWithURL(url, -1011, QStringLiteral("failed to decode json string"));
                    } else {
                        // Filling has to come first: updateToponym() derives the name from the
                        // parts set here.
                        fillToponymFromAddress(*record, address.toMap());
                        record->updateToponym();
                        // An address without country, region or city names no place: the
                        // caller hears so rather than get an empty name.
                        if (record->toponym().isEmpty())
                            error = makeErrorWithURL(url, -1011, QStringLiteral("Unable to geocode"));
                    }
                }
                // A failed reply is not kept: neither in the download manager's memory nor on
                // disk, where it would answer the coordinate for weeks. The next lookup asks.
                if (error && rewriteState)
                    *rewriteState = HVDownloadRewriteStateDiscard;
            }
            // Turns an empty toponym into a null string, the form in which the record expresses a
            // missing part.
            if (record->toponym().isEmpty())
                record->setToponym(QString());
            self->_dispatchQueue->asynchronouslyDispatchBlock([self, key, record, error, completionHandler] {
                // A reply without data and without error ends here with an empty toponym. It is
                // passed on but not cached, so a later lookup asks again.
                if (!error && !record->toponym().isEmpty())
                    self->cacheToponym(record, key);
                completionHandler(record, error);
            });
        });
}

// Copies the address texts into the record by walking addressKeys in order, where the first
// non-empty text wins a field. With "town" and "village" given but no "city", the town becomes the
// city and the village is passed over. Fields the record already holds are kept.
void GeoToponymService::fillToponymFromAddress(GeoToponym &record, const QVariantMap &address)
{
    using namespace GeoToponymServiceDetail;
    // Starts with all keys of the reply; what remains after the walk is unknown to the table and
    // gets traced.
    QSet<QString> unusedKeys(address.keyBegin(), address.keyEnd());
    for (const AddressKey &entry : addressKeys) {
        const QString key = QString::fromLatin1(entry.key);
        // Removed before the test for None, so that known but unused keys such as "road" are not
        // reported as unknown.
        unusedKeys.remove(key);
        if (entry.field == Field::None)
            continue;
        const QVariant value = address.value(key);
        // Values that are not text are skipped, which leaves the field open for a later key.
        if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
            continue;
        if (fieldValue(record, entry.field).isEmpty())
            setFieldValue(record, entry.field, value.toString());
    }
    if (!unusedKeys.isEmpty()) {
        QStringList unused(unusedKeys.cbegin(), unusedKeys.cend());
        // A QSet has no stable order; sorting makes the traces of equal replies comparable.
        unused.sort();
        HVTrace(QStringLiteral("addressDict %1 %2")
                    .arg(QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(&address), 0, 16), describe(address)));
        HVTrace(QStringLiteral("unusedAddressKeys %1 {(%2)}")
                    .arg(QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(&unusedKeys), 0, 16),
                         unused.join(QStringLiteral(", "))));
        HVTrace(QString());
    }
}

// Gives "USA" for "US" and returns a name outside the table unchanged, so "France" stays "France".
// A null name stays null.
QString GeoToponymService::canonicalCountryName(const QString &name)
{
    if (name.isNull())
        return {};
    return GeoToponymServiceDetail::canonicalNames().value(name, name);
}

// For "Federal Republic of Germany" the key is "DE", and the result is what the application's
// "CountryNames" table gives for it.
QString GeoToponymService::localizedCountryName(const QString &name)
{
    ensureCanonicalCountryNameMapping();
    return applicationCountryNameForKey(canonicalCountryName(name));
}

QString GeoToponymService::applicationCountryNameForKey(const QString &key)
{
    // A null key is not looked up; the empty text tells callers such as updateToponym() that there
    // is no name.
    if (key.isNull())
        return QStringLiteral("");
    return platform::Bundle::main().localizedStringForKey(key, {}, QStringLiteral("CountryNames"));
}

void GeoToponymService::ensureCanonicalCountryNameMapping()
{
    // The call is made for its side effect: the first one builds the table, later ones find it
    // built.
    GeoToponymServiceDetail::canonicalNames();
}

// Keeps the system's order of preference and drops duplicates. The list is not empty on return,
// which requestURLForCoordinate() relies on when it takes the first entry.
QStringList GeoToponymService::preferredLanguages()
{
    QStringList languages;
    for (const QString &language : QLocale().uiLanguages())
        // The C locale names no language a web service knows.
        if (language != QLatin1String("C") && !languages.contains(language))
            languages.append(language);
    if (languages.isEmpty())
        languages.append(QStringLiteral("en"));
    return languages;
}

// Empties the memory cache; replies stored on disk stay and can still answer a later request.
void GeoToponymService::flush()
{
    std::lock_guard lock(_cacheMutex);
    _cache.clear();
}

void GeoToponymService::dispose()
{
    // Waits for the serial queue, so blocks queued earlier have run before the cache is emptied
    // and the downloads are cancelled.
    _dispatchQueue->synchronouslyDispatchBlock([this] {
        flush();
        HVDownloadManager3::mainManager()->cancelGroup(DownloadGroup);
    });
    // The shared service stays usable after disposal, so it is not marked disposed.
}

void GeoToponymService::setUsesPlatformGeocoder(std::optional<bool> uses)
{
    // One integer holds three states: -1 leaves the choice to the entitlement, 0 forbids the
    // platform geocoder and 1 asks for it.
    _usesPlatformGeocoder.store(uses ? int(*uses) : -1);
}

bool GeoToponymService::usesPlatformGeocoder() const
{
    // Loaded once, so that both comparisons below see the same value while another thread may be
    // setting it.
    const int uses = _usesPlatformGeocoder.load();
    return uses < 0 ? HVIsEntitlementExisting(HVEntitlementMaps) : uses != 0;
}

QString GeoToponymService::cacheKeyForCoordinate(CLLocationCoordinate2D coordinate) const
{
    // "%f" writes six decimals: 48.137154 and 11.576124 give "CLGeocoder_48.137154, 11.576124".
    // Coordinates that round to the same six decimals share an entry, and both geocoders store
    // under this key.
    return QStringLiteral("CLGeocoder_%1").arg(QString::asprintf("%f, %f", coordinate.latitude, coordinate.longitude));
}

QString GeoToponymService::applicationCachesDirectory() const
{
    // The folder is worked out and passed to the file manager once per process, at the first call.
    static const QString directory = [] {
        const QString folder = QDir(HVKitAdditions::applicationCacheFolder()).filePath(QStringLiteral("GeoToponym"));
        HVDispatchFileManager::fileManagerForDirectory(folder);
        return folder;
    }();
    return directory;
}

QString GeoToponymService::diskCachePathForURL(const QUrl &url) const
{
    if (url.isEmpty()) {
        HVDebugBreak(QStringLiteral("#ensure failed for aURL != nil"));
        return {};
    }
    // A SHA-256 name rather than the short djb2 one: the download manager answers a request from
    // the file at its download path, so two URLs sharing a name would share their replies.
    const QString hash = Crypto::sha256EncodedString(url.toString(QUrl::FullyEncoded)).remove(QLatin1Char('-'));
    // The first two characters of the hash name a subfolder, which spreads the files: a hash
    // starting with 3fa9 is stored in folder "3f" under its full name.
    return QDir(applicationCachesDirectory()).filePath(QStringLiteral("%1/%2.json").arg(hash.left(2), hash));
}

// Returns an empty address when no usable base is configured or the result does not parse; the web
// lookup reports that as an unavailable service.
QUrl GeoToponymService::requestURLForCoordinate(CLLocationCoordinate2D coordinate, unsigned zoomLevel) const
{
    const QUrl base = GeoServiceSettings::baseAddressForKey(BaseAddressKey);
    if (base.isEmpty())
        return {};
    QString text = base.toString(QUrl::FullyEncoded);
    // A base path with or without a final slash leads to the same address: "/osm" and "/osm/" both
    // continue as "/osm/reverse".
    if (!text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    // asprintf() ignores the locale, so decimals are written with a point, as in
    // "lat=48.137154&lon=11.576124&zoom=14". The language comes last because its value is appended
    // below.
    text += QString::asprintf("reverse?format=json&lat=%f&lon=%f&zoom=%ld&addressdetails=1&accept-language=",
                              coordinate.latitude, coordinate.longitude, long(zoomLevel));
    // Percent-encoding keeps the language within its own query value.
    text += QString::fromLatin1(QUrl::toPercentEncoding(preferredLanguages().first()));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        HVDebugBreak(QStringLiteral("#ensure failed for url"));
        return {};
    }
    return url;
}

// Wraps a text and a code as an error of the URL domain. The address is added when there is one,
// so an error raised for lack of an address has no UrlKey entry.
platform::Error GeoToponymService::makeErrorWithURL(const QUrl &url, qint64 code, const QString &errorString)
{
    QVariantMap userInfo{{platform::Error::LocalizedDescriptionKey, errorString}};
    if (!url.isEmpty())
        userInfo.insert(platform::Error::UrlKey, url);
    return platform::Error(platform::Error::UrlDomain, code, userInfo);
}

GeoToponymPtr GeoToponymService::cachedToponym(const QString &key) const
{
    std::lock_guard lock(_cacheMutex);
    // A miss gives a null pointer, which lookup() reads as not cached. A hit shares the stored
    // record with other callers, so changes belong on a copy().
    return _cache.value(key);
}

void GeoToponymService::cacheToponym(const GeoToponymPtr &toponym, const QString &key)
{
    // A null record is not stored, because it could not be told from a miss.
    if (!toponym)
        return;
    // The lock is needed although storing runs on the private queue, since flush() may be called
    // from another thread. An existing entry for the key is replaced.
    std::lock_guard lock(_cacheMutex);
    _cache.insert(key, toponym);
}
