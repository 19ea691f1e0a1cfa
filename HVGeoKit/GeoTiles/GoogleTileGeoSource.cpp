/*
 * Finds out at run time under which address prefix a layer's tiles are served, and builds tile
 * URLs from it. A tile request on an unprepared source starts an update, which waits for a network
 * report, downloads a script, cuts the prefix out of it and announces the viewed region to the
 * service. The initialisation state steers this: one update runs at a time and later ones are
 * parked until it ends. Validation runs on one serial queue shared by these sources, while the
 * prefix has a lock because other threads read it. Subclasses supply the identifier that selects
 * the layer and the service type.
 */
#include "GoogleTileGeoSource.h"

#include "GeoLocationPixelProjection.h"
#include "GeoServiceSettings.h"
#include "GeoSourceDelegate.h"
#include "HVDebug.h"
#include "HVDispatchSemaphore.h"
#include "HVDownloadManager3.h"
#include "HVNetworkMonitor.h"
#include "HVTraceLog.h"

#include "Error+HVKitAdditions.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Net/PlaceholderAddress.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace GoogleTileGeoSourceHelpers {

const auto registration
    = platform::ClassRegistration<GoogleTileGeoSource, AbstractGeoSource>(QStringLiteral("GoogleTileGeoSource"));

// The tile server prefix is written on the source's queue and read by whatever thread builds
// addresses; one lock for all sources is enough for so rare a change.
QMutex &tileServerLock()
{
    // Never deleted, so the lock still exists for code that runs while static objects are being
    // destroyed at exit.
    static QMutex *const lock = new QMutex;
    return *lock;
}

// Encodes a value for use in a query, so that a "&" or "=" inside a key cannot begin a new
// parameter. The result is plain ASCII, which makes the Latin-1 conversion lossless.
QString encodedValue(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Writes six decimals with a point whatever the user's locale is: 37.7 becomes 37.700000.
QString fixed6(double value)
{
    return QString::number(value, 'f', 6);
}

// Whether a URL taken from downloaded text lies on the configured base: same scheme, host and
// port, and below its path.
bool isOnBase(const QUrl &url, const QUrl &base)
{
    if (!url.isValid() || base.isEmpty() || !url.userInfo().isEmpty())
        return false;
    // QUrl reports port -1 when none is written, so an address that spells out its scheme's
    // default port does not match a base that leaves it out.
    if (url.scheme().compare(base.scheme(), Qt::CaseInsensitive) != 0
        || url.host().compare(base.host(), Qt::CaseInsensitive) != 0 || url.port() != base.port())
        return false;
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // The added slash keeps the match on whole path segments: a base path of /kh accepts /kh and
    // /kh/a but not /khx. A base of "/" has become empty by now and accepts any path that begins
    // with a slash.
    return url.path().startsWith(basePath + QLatin1Char('/')) || url.path() == basePath;
}

// Loads a URL and waits for it: the source's queue does its validation step by step. The answers
// arrive on a queue of their own, since the waiting queue cannot take them.
struct LoadResult
{
    QByteArray data;
    platform::Error error;
};

LoadResult loadSynchronously(const QUrl &url)
{
    // One manager serves every call and lives as long as the process.
    static const std::shared_ptr<HVDownloadManager3> manager
        = HVDownloadManager3::create(TBDispatchQueue::queueWithLabel(QStringLiteral("GoogleTileGeoSource.network")));
    auto configuration = HVDownloadManagerConfiguration::createNonpersistentConfiguration();
    // With no retries, this bounds the single attempt at 30 seconds, which must stay below the 40
    // seconds waited further down.
    configuration.setTimeout(30);
    configuration.setMaximumRetries(0);
    configuration.setAllowMemoryCaching(false);
    configuration.setNotAvailableCacheDuration(0);
    configuration.setServerErrorCacheDuration(0);

    // Owned jointly by the waiting function and the callback. When the wait runs out, the function
    // returns while the callback may still come, so the result cannot live on the stack.
    struct Shared
    {
        QMutex lock;
        LoadResult result;
        bool done = false;
    };
    auto shared = std::make_shared<Shared>();
    auto semaphore = HVDispatchSemaphore::semaphore();
    manager->downloadURLRequest(HVURLRequest::requestWithURL(url), configuration,
                                [shared, semaphore](const QByteArray &data, const platform::Error &error,
                                                    std::uint64_t *, HVDownloadResultStats) {
                                    {
                                        QMutexLocker locker(&shared->lock);
                                        // Set either by an earlier answer or by a waiter that has
                                        // given up; in both cases the result is no longer to be
                                        // changed.
                                        if (shared->done)
                                            return;
                                        shared->done = true;
                                        shared->result.data = data;
                                        shared->result.error = error;
                                    }
                                    semaphore->signal();
                                });
    // The configuration's own time-out answers first; this only guards against a lost answer.
    semaphore->waitWithTimeout(40, true);
    QMutexLocker locker(&shared->lock);
    // From here on a late answer is dropped.
    shared->done = true;
    return shared->result;
}

// Writes a load's error, as the validation does for every load, so that a caller sees the
// latest failure even when the validation succeeds.
void noteError(platform::Error *out, const platform::Error &error)
{
    if (out && !error.isNull())
        *out = error;
}

// An error's text may quote the address it failed on, key and client included: both are cut
// before the text reaches a log.
QString redactedText(const QString &text)
{
    return GeoServiceSettings::redacted(
        GeoServiceSettings::redacted(text, GeoServiceSettings::stringForKey(GoogleTileGeoSource::APIKeyKey)),
        GeoServiceSettings::stringForKey(GoogleTileGeoSource::ClientIdentifierKey));
}

struct Layer
{
    // Has to match what identifier() of the layer's source class returns.
    QString identifier;
    // Names a setting, not an address; the address is read from the settings at each use.
    QString baseAddressKey;
    QString path;
};

// The layers in the order of discovery, each with the host of its tiles and the path its
// prefixes begin with.
const QList<Layer> &layers()
{
    // Streets and terrain share host key and path, so a script search finds the same prefix for
    // both. The terrain source merely checks that it is not empty.
    static const QList<Layer> list = {
        {QStringLiteral("geosource.google.streets"), GoogleTileGeoSource::StreetsTileBaseAddressKey,
         QStringLiteral("/mapslt")},
        {QStringLiteral("geosource.google.keyhole"), GoogleTileGeoSource::SatelliteTileBaseAddressKey,
         QStringLiteral("/kh")},
        {QStringLiteral("geosource.google.terrain"), GoogleTileGeoSource::StreetsTileBaseAddressKey,
         QStringLiteral("/mapslt")},
    };
    return list;
}

} // namespace GoogleTileGeoSourceHelpers

using namespace GoogleTileGeoSourceHelpers;

GoogleTileGeoSource::GoogleTileGeoSource()
{
    // Named with its class because a virtual call from a constructor cannot reach a subclass's
    // override.
    GoogleTileGeoSource::reset();
}

GoogleTileGeoSource::~GoogleTileGeoSource()
{
    // An observation still waiting for the network calls back into this source: end it first.
    if (_networkObserver)
        HVNetworkMonitor::sharedMonitor()->removeObserver(_networkObserver);
}

GoogleTileGeoSource *GoogleTileGeoSource::sharedGeoSource()
{
    return makeSharedGeoSource<GoogleTileGeoSource>();
}

AbstractGeoSource *GoogleTileGeoSource::classSharedGeoSource() const
{
    return sharedGeoSource();
}

QString GoogleTileGeoSource::copyright() const
{
    return QStringLiteral("© Google and its data partners, maps.google.com");
}

bool GoogleTileGeoSource::isCopyrighted() const
{
    return true;
}

bool GoogleTileGeoSource::isATSCompliant() const
{
    return true;
}

QImage GoogleTileGeoSource::logoImage() const
{
    // A bundle without the badge yields a null image.
    const QString path = platform::Bundle::named(QStringLiteral("HVKitGeo"))
                             .pathForResource(QStringLiteral("GoogleBadge"), QStringLiteral("png"));
    return path.isEmpty() ? QImage() : QImage(path);
}

QString GoogleTileGeoSource::validationServiceType() const
{
    // Each concrete layer has to override this; the base class only reports the call and answers
    // an empty string.
    reportAbstract(Q_FUNC_INFO);
    return {};
}

QString GoogleTileGeoSource::sourceServer() const
{
    reportAbstract(Q_FUNC_INFO);
    return {};
}

void GoogleTileGeoSource::reset()
{
    AbstractGeoSource::reset();
    // The zero region marks that nothing has been validated, and p_isCovered() refuses it. The
    // discovered prefix and the mark of the script load are left alone here, so an update after a
    // reset goes on with them.
    _lastValidatedRegion = GeoLocationRegionZero;
    _lastValidatedZoom = NoZoomLevel;
    setInitialisationState(GeoSourceStateUninitialized);
}

const std::shared_ptr<TBSerialDispatchQueue> &GoogleTileGeoSource::dispatchQueue()
{
    // Shared by all sources of this class, so updates of different layers run one after another,
    // and a slow load for one layer delays the others.
    static const std::shared_ptr<TBSerialDispatchQueue> queue
        = TBDispatchQueue::queueWithLabel(QStringLiteral("GoogleTileGeoSource.private"));
    return queue;
}

QString GoogleTileGeoSource::tileServer() const
{
    QMutexLocker locker(&tileServerLock());
    return _tileServer;
}

std::size_t GoogleTileGeoSource::waitingUpdateCount() const
{
    std::size_t count = 0;
    // The list of parked updates is changed on the queue without a lock, so it is counted there
    // too.
    dispatchQueue()->synchronouslyDispatchBlock(
        [&] { count = _updateForLocationBlocks ? std::size_t(_updateForLocationBlocks->size()) : 0; });
    return count;
}

// Tells whether an announced viewport already includes the place. The zoom must be the same: a
// region announced at zoom 12 does not cover a request for the same place at zoom 13.
bool GoogleTileGeoSource::p_isCovered(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel) const
{
    return !GeoLocationRegionEquals(_lastValidatedRegion, GeoLocationRegionZero)
           && GeoLocationCoordinate2DContainedInRegion(coordinate, _lastValidatedRegion)
           && zoomLevel == _lastValidatedZoom;
}

bool GoogleTileGeoSource::updateForLocation(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel,
                                            GeoSourceDelegate *target)
{
    // A source that is already initialised answers true wherever the coordinate lies, and the
    // target is not called. Otherwise the target hears the outcome later on the source's queue; it
    // is held as a plain pointer, so it must still exist then.
    const bool initialized = isInitialized();
    if (!initialized) {
        dispatchQueue()->asynchronouslyDispatchBlock([this, coordinate, zoomLevel, target] {
            updateForLocation(coordinate, zoomLevel, [this, target](bool, const platform::Error &) {
                if (target)
                    target->geoSource(this, initialisationState());
            });
        });
    }
    return initialized;
}

void GoogleTileGeoSource::updateForLocation(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel,
                                            const UpdateCompletionBlock &completionBlock)
{
    HVEnsureNotNil(completionBlock);
    // On the source's own queue the block runs at once, from elsewhere it is queued. A caller on
    // the queue can therefore have its answer before this method returns.
    dispatchQueue()->dynamicallyDispatchBlock(
        [this, coordinate, zoomLevel, completionBlock] { p_update(coordinate, zoomLevel, completionBlock); });
}

void GoogleTileGeoSource::p_update(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel,
                                   const UpdateCompletionBlock &completionBlock)
{
    const auto answer = [&completionBlock](bool ready, const platform::Error &error) {
        if (completionBlock)
            completionBlock(ready, error);
    };
    const std::uint64_t state = initialisationState();
    // An initialised source asked for a place or zoom outside its validated region falls through
    // and validates again, just as an uninitialised or failed one does.
    if (state == GeoSourceStateInitialized && p_isCovered(coordinate, zoomLevel)) {
        answer(true, platform::Error());
        return;
    }
    // Another update is waiting for its network report. The request is parked, and
    // p_observationReported() takes it up after a successful validation, which may already have
    // covered it.
    if (state == GeoSourceStateInitializing) {
        if (!_updateForLocationBlocks)
            _updateForLocationBlocks = std::make_unique<QList<GoogleTileGeoSourceLocationUpdateItem>>();
        _updateForLocationBlocks->append({coordinate, zoomLevel, completionBlock});
        return;
    }
    // Set before the observation starts, so that updates arriving meanwhile are parked rather than
    // starting a second one.
    setInitialisationState(GeoSourceStateInitializing);
    // The observation ends once it has validated; while there is no network it stays, so the
    // validation runs as soon as the network is back.
    _networkObserver = HVNetworkMonitor::sharedMonitor()->observeStateOnQueue(
        dispatchQueue(), [this, coordinate, zoomLevel, completionBlock](bool connected, unsigned, bool *stop) {
            p_observationReported(connected, coordinate, zoomLevel, completionBlock, stop);
        });
}

void GoogleTileGeoSource::p_observationReported(bool connected, CLLocationCoordinate2D coordinate,
                                                std::uint64_t zoomLevel, const UpdateCompletionBlock &completionBlock,
                                                bool *stop)
{
    // Validation changes the region, zoom and parked list without a lock and blocks while it
    // loads, so it belongs on this queue.
    HVEnsure(dispatchQueue()->isCurrentDispatchQueue());
    if (!connected) {
        // The state stays Initializing and the observation goes on, so the same block is called
        // again when the network returns. A completion block must bear being called more than
        // once.
        if (completionBlock)
            completionBlock(false, HVKitAdditions::errorForApplicationDomainWithTitle(
                                       QStringLiteral("networkError"), QStringLiteral("notConnectedToInternet")));
        return;
    }
    *stop = true;
    platform::Error error;
    const bool valid = validateForLocation(coordinate, zoomLevel, &error);
    setInitialisationState(valid ? GeoSourceStateInitialized : GeoSourceStateFailed);
    if (valid && _updateForLocationBlocks) {
        // Copied and cleared before the loop, because an update started inside it may park items
        // in a new list.
        const QList<GoogleTileGeoSourceLocationUpdateItem> items = *_updateForLocationBlocks;
        _updateForLocationBlocks.reset();
        for (const auto &item : items) {
            // Tested anew for each item, since an earlier one can have started another update. The
            // first item not covered sets the state to Initializing, and those after it are then
            // parked again.
            if (initialisationState() == GeoSourceStateInitialized && p_isCovered(item.coordinate, item.zoomLevel)) {
                if (item.updateBlock)
                    item.updateBlock(true, platform::Error());
            } else {
                updateForLocation(item.coordinate, item.zoomLevel, item.updateBlock);
            }
        }
    }
    if (completionBlock)
        completionBlock(isInitialized(), error);
}

// Prepares the source for one place and zoom: loads the script if that was not yet tried, requires
// a tile server, announces the viewport and records it as validated. A false answer means that the
// projection or the tile server is missing. A load error can be left in "error" although the
// answer is true.
bool GoogleTileGeoSource::validateForLocation(CLLocationCoordinate2D coordinate, std::uint64_t zoomLevel,
                                              platform::Error *error)
{
    HVEnsure(dispatchQueue()->isCurrentDispatchQueue());
    if (initialisationState() == GeoSourceStateInitialized && p_isCovered(coordinate, zoomLevel))
        return true;
    const GeoLocationPixelProjection *projection = this->projection();
    if (!HVEnsureNotNil(projection))
        return false;
    const GeoLocationRegion tileRegion = projection->regionForTileAtLocation(coordinate, zoomLevel);
    GeoLocationRegion viewport;
    viewport.center = coordinate;
    // The viewport spans 40 tiles each way around the coordinate, so moves nearby need no new
    // announcement. With tiles 0.35 degrees wide it is 14 degrees wide, 7 on either side.
    viewport.span.latitudeDelta = tileRegion.span.latitudeDelta * 40;
    viewport.span.longitudeDelta = tileRegion.span.longitudeDelta * 40;
    const QString serviceType = validationServiceType();

    // The first viewports are announced only once the script has yielded a prefix; without one the
    // check below ends the validation.
    if (!_lastAPILoadWasDone) {
        p_loadGoogleAPI();
        if (!tileServer().isEmpty())
            p_announceFirstViewports(error);
    }
    // A source whose script named no tile server for its layer cannot serve: it stays failed
    // rather than reporting ready without addresses.
    if (tileServer().isEmpty()) {
        if (error)
            *error = HVKitAdditions::errorForApplicationDomainWithTitle(QStringLiteral("invalidState"),
                                                                        QStringLiteral("missing tile server"));
        return false;
    }

    const QUrl mapsBase = GeoServiceSettings::secureBaseAddressForKey(MapsBaseAddressKey);
    if (!mapsBase.isEmpty()) {
        QString text = GeoServiceSettings::baseAddressText(mapsBase) + QStringLiteral("/maps/vp?key=")
                       + encodedValue(GeoServiceSettings::stringForKey(APIKeyKey)) + QStringLiteral("&client=")
                       + encodedValue(GeoServiceSettings::stringForKey(ClientIdentifierKey));
        text += QStringLiteral("&t=") + encodedValue(serviceType);
        text += QStringLiteral("&spn=") + fixed6(viewport.span.latitudeDelta) + QLatin1Char(',')
                + fixed6(viewport.span.longitudeDelta);
        text += QStringLiteral("&z=") + QString::number(std::int32_t(zoomLevel));
        text += QStringLiteral("&vp=") + fixed6(coordinate.latitude) + QLatin1Char(',') + fixed6(coordinate.longitude);
        // The event tells how the zoom changed since the last validation. After the first
        // announcements, which leave 9 behind, zoom 12 sends "zi", zoom 5 sends "zo" and zoom 9
        // sends "p". The test for NoZoomLevel comes first because that value is no real zoom to
        // compare with.
        if (_lastValidatedZoom == NoZoomLevel || _lastValidatedZoom == zoomLevel)
            text += QStringLiteral("&ev=p");
        else if (_lastValidatedZoom < zoomLevel)
            text += QStringLiteral("&ev=zi");
        else
            text += QStringLiteral("&ev=zo");
        loadAndValidateValidationURL(QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode), error);
    }

    // The recorded region belongs to a single zoom. At the same zoom it grows by the new viewport;
    // at another zoom it is replaced, so returning to the earlier zoom validates again.
    if (zoomLevel == _lastValidatedZoom) {
        _lastValidatedRegion = GeoLocationRegionMakeUnion(viewport, _lastValidatedRegion);
    } else {
        _lastValidatedRegion = viewport;
        _lastValidatedZoom = zoomLevel;
    }
    return true;
}

void GoogleTileGeoSource::p_loadGoogleAPI()
{
    // Set before anything is loaded, so the script is asked for once per source even when the load
    // fails or no key is configured.
    _lastAPILoadWasDone = true;
    const QString key = GeoServiceSettings::stringForKey(APIKeyKey);
    const QUrl scriptBase = GeoServiceSettings::secureBaseAddressForKey(ScriptBaseAddressKey);
    const QUrl mapsBase = GeoServiceSettings::secureBaseAddressForKey(MapsBaseAddressKey);
    // Without a key the service answers nothing useful: no traffic at all.
    if (key.isEmpty() || mapsBase.isEmpty())
        return;
    if (!scriptBase.isEmpty()) {
        const QString jsapi =
            GeoServiceSettings::baseAddressText(scriptBase) + QStringLiteral("/jsapi?key=") + encodedValue(key);
        // The answer is not used; the prefix comes from the second script alone.
        loadSynchronously(QUrl::fromEncoded(jsapi.toLatin1(), QUrl::StrictMode));
    }
    const QString script = GeoServiceSettings::baseAddressText(mapsBase) + QStringLiteral("/maps?file=googleapi&key=")
                           + encodedValue(key) + QStringLiteral("&v=2&client=")
                           + encodedValue(GeoServiceSettings::stringForKey(ClientIdentifierKey));
    const QUrl scriptURL = QUrl::fromEncoded(script.toLatin1(), QUrl::StrictMode);
    const LoadResult result = loadSynchronously(scriptURL);
    if (!result.error.isNull())
        _TraceLogFunction(Q_FUNC_INFO, __FILE__, __LINE__,
                          QStringLiteral("script interface %1: %2")
                              .arg(GeoServiceSettings::redactedURL(scriptURL),
                                   redactedText(result.error.localizedDescription())));
    // Latin-1 turns each byte into one character, so the conversion cannot fail on odd bytes.
    // After an error the text is empty, and initializeForGoogleAPI() then leaves the prefix as it
    // was.
    _googleAPICode = result.error.isNull() ? QString::fromLatin1(result.data) : QString();
    initializeForGoogleAPI();
}

void GoogleTileGeoSource::p_announceFirstViewports(platform::Error *error)
{
    const QUrl mapsBase = GeoServiceSettings::secureBaseAddressForKey(MapsBaseAddressKey);
    if (mapsBase.isEmpty())
        return;
    const QString key = encodedValue(GeoServiceSettings::stringForKey(APIKeyKey));
    const QString client = encodedValue(GeoServiceSettings::stringForKey(ClientIdentifierKey));
    const QString base = GeoServiceSettings::baseAddressText(mapsBase);
    const QStringList paths = {
        QStringLiteral("/maps/vp?spn=0,0&z=9&key=%1&client=%2&vp=37.7,-122.3"),
        QStringLiteral("/maps/vp?spn=0,0&t=p&z=9&key=%1&client=%2&vp=37.7,-122.3&ev=p"),
        QStringLiteral("/maps/vp?spn=0,0&t=p&z=9&key=%1&client=%2&vp=37.7,-122.3&ev=mp"),
    };
    // Both places are filled in a single pass. Two chained calls would take the "%2" of an encoded
    // character in the key, such as %2F, for the place of the client.
    for (const QString &path : paths)
        loadAndValidateValidationURL(QUrl::fromEncoded((base + path.arg(key, client)).toLatin1(), QUrl::StrictMode),
                                     error);
    // Matches the z=9 in the paths above, so the next viewport request derives its zoom event from
    // it.
    _lastValidatedZoom = 9;
}

void GoogleTileGeoSource::initializeForGoogleAPI()
{
    if (_googleAPICode.isEmpty())
        return;
    dispatchQueue()->synchronouslyDispatchBlock([this] {
        // The script is searched before the lock is taken, so threads reading the prefix wait only
        // for the assignment.
        const QString server = tileServerFromCodeString(_googleAPICode);
        QMutexLocker locker(&tileServerLock());
        _tileServer = server;
    });
}

QString GoogleTileGeoSource::tileServerFromCodeString(const QString &code) const
{
    return tileServerFromCodeString(code, identifier());
}

// Finds the prefix that the script names for each layer and returns the one for the identifier, or
// a null string when there is none. Only text after the first "apiLoad(" counts, and the first
// match on the layer's host and path wins.
QString GoogleTileGeoSource::tileServerFromCodeString(const QString &code, const QString &identifier)
{
    if (code.isEmpty())
        return {};
    if (!HVEnsureNotNil(identifier) || identifier.isEmpty())
        return {};
    QHash<QString, QString> found;
    const QString loader = QStringLiteral("apiLoad(");
    for (const Layer &layer : layers()) {
        const QUrl base = GeoServiceSettings::baseAddressForKey(layer.baseAddressKey);
        if (base.isEmpty())
            continue;
        const qsizetype start = code.indexOf(loader);
        if (start < 0)
            continue;
        const QString prefixStart = GeoServiceSettings::baseAddressText(base) + layer.path;
        const qsizetype from = code.indexOf(prefixStart, start + loader.size());
        if (from < 0)
            continue;
        // A prefix ends at the first quote followed by a comma. From "/mapslt?a\x3d1\x26", the
        // decoding below makes /mapslt?a=1&, to which the tile's x, y and z can be appended
        // directly.
        const qsizetype to = code.indexOf(QStringLiteral("\","), from);
        if (to < 0)
            continue;
        const QString prefix = decodeString(code.mid(from, to - from));
        // The prefix comes from downloaded text: it is taken only on its layer's configured
        // host, so the text cannot send tile requests elsewhere.
        const QUrl url(prefix, QUrl::StrictMode);
        if (!isOnBase(url, base) || url.hasFragment() || prefix.contains(QLatin1Char('"')))
            continue;
        found.insert(layer.identifier, prefix);
    }
    const QString result = found.value(identifier);
    HVEnsureNotNil(result);
    return result;
}

QUrl GoogleTileGeoSource::validationURLForValidationResponse(const QString &text) const
{
    if (text.isEmpty())
        return {};
    const qsizetype mark = text.indexOf(QStringLiteral("GVerify"));
    if (mark < 0)
        return {};
    // The search starts behind the seven letters of the mark. In GVerify("abc") the quotes stand
    // at 8 and 12, so mid(9, 3) yields abc.
    const qsizetype open = text.indexOf(QLatin1Char('"'), mark + 7);
    if (open < 0)
        return {};
    const qsizetype close = text.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0)
        return {};
    const QUrl url(text.mid(open + 1, close - open - 1), QUrl::StrictMode);
    // Followed only on the configured map host: an answer cannot make the source load
    // addresses elsewhere.
    if (!isOnBase(url, GeoServiceSettings::baseAddressForKey(MapsBaseAddressKey)))
        return {};
    return url;
}

// Requests a viewport address and then, if the answer names a verification address, requests that
// one too. The second answer is not examined for further addresses. Failures reach the caller
// through "error" alone, as the return value is always true.
bool GoogleTileGeoSource::loadAndValidateValidationURL(const QUrl &url, platform::Error *error)
{
    const LoadResult result = loadSynchronously(url);
    noteError(error, result.error);
    const QUrl verification = validationURLForValidationResponse(QString::fromUtf8(result.data));
    if (!verification.isEmpty())
        noteError(error, loadSynchronously(verification).error);
    return true;
}

QString GoogleTileGeoSource::decodeString(const QString &text)
{
    QString result = text;
    // Only the escapes for "=" and "&" are undone, the latter in both spellings; any other escape
    // stays in the text as it is.
    result.replace(QStringLiteral("\\x3d"), QStringLiteral("="));
    result.replace(QStringLiteral("\\x26"), QStringLiteral("&"));
    result.replace(QStringLiteral("\\u0026"), QStringLiteral("&"));
    return result;
}

QString GoogleTileGeoSource::encodedString(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("="), QStringLiteral("\\x3d"));
    result.replace(QStringLiteral("&"), QStringLiteral("\\u0026"));
    return result;
}

// Answers a tile's address, preparing the source first if needed, so a call may block its thread
// for about ten seconds. An empty URL means that the source has failed or is not ready yet. Once
// initialised, the source is not asked to validate the tile's own place.
QUrl GoogleTileGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference) const
{
    // A source that failed for want of a tile server (no key shipped) stays without addresses:
    // asking again for every tile would only block the caller.
    if (initialisationState() == GeoSourceStateFailed && tileServer().isEmpty())
        return {};
    // Without a key the service names no tile server: the source fails at once rather than
    // waiting for the network on every tile.
    if (tileServer().isEmpty() && GeoServiceSettings::stringForKey(APIKeyKey).isEmpty()) {
        const_cast<GoogleTileGeoSource *>(this)->setInitialisationState(GeoSourceStateFailed);
        return {};
    }
    if (initialisationState() != GeoSourceStateInitialized) {
        auto semaphore = HVDispatchSemaphore::semaphore();
        auto *self = const_cast<GoogleTileGeoSource *>(this);
        // The block shares ownership of the semaphore because it may run after the wait has ended.
        // Without a network the first report already signals while the state is still
        // Initializing, so the caller gets no address instead of sitting out the full wait.
        self->updateForLocation(GeoTreeReferenceGetCenterCoordinate(reference), reference.indexCoordinate.z,
                                [semaphore](bool, const platform::Error &error) {
                                    if (!error.isNull())
                                        _TraceLogFunction(
                                            Q_FUNC_INFO, __FILE__, __LINE__,
                                            QStringLiteral("error %1").arg(redactedText(error.localizedDescription())));
                                    semaphore->signal();
                                });
        // An update that already ended (it ran at once, as on the source's own queue) has
        // signalled before the wait: waiting now would only sit out the time-out.
        if (initialisationState() != GeoSourceStateInitialized && initialisationState() != GeoSourceStateFailed)
            semaphore->waitWithTimeout(10, true);
        if (initialisationState() == GeoSourceStateFailed)
            return {};
        // Still preparing after the wait: no address, which the caller takes as a source that is
        // not available yet.
        if (initialisationState() == GeoSourceStateInitializing)
            return {};
        HVEnsure(initialisationState() == GeoSourceStateInitialized);
    }
    // The overload is virtual, which lets the terrain source put its own path in place of the
    // prefix.
    return httpURLForGeoTreeReference(reference, tileServer());
}

// Tells whether the source could give addresses with the present settings, without starting an
// update or waiting for one.
bool GoogleTileGeoSource::hasTileAddress() const
{
    if (GeoServiceSettings::stringForKey(APIKeyKey).isEmpty()
        || GeoServiceSettings::secureBaseAddressForKey(MapsBaseAddressKey).isEmpty())
        return false;
    // What a discovery would find: a prefix on the layer's tile host and path.
    QString prefix = tileServer();
    // Before discovery a prefix is put together from the layer's settings, so the address can be
    // tried out. A source whose identifier is not in the table keeps an empty prefix and is
    // answered with false.
    if (prefix.isEmpty()) {
        for (const Layer &layer : layers()) {
            if (layer.identifier != identifier())
                continue;
            const QUrl base = GeoServiceSettings::baseAddressForKey(layer.baseAddressKey);
            if (!base.isEmpty())
                prefix = GeoServiceSettings::baseAddressText(base) + layer.path + QStringLiteral("?");
        }
    }
    const GeoLocationIndexCoordinate first{0, 0, minZoomLevel()};
    const QUrl url = httpURLForGeoTreeReference(GeoTreeReferenceMake(first, GeoTreeReferenceNoLayer, nullptr), prefix);
    return url.isValid() && !url.host().isEmpty() && !platform::PlaceholderAddress::isPlaceholder(url);
}

QUrl GoogleTileGeoSource::httpURLForGeoTreeReference(const GeoTreeReference &reference, const QString &tileServer) const
{
    if (tileServer.isEmpty())
        return {};
    const auto &index = reference.indexCoordinate;
    // The coordinates are filled in before the prefix is joined on, so percent signs in the prefix
    // stay untouched. The prefix must already end in "?" or "&": /kh? with column 3, row 5 and
    // zoom 4 gives /kh?x=3&y=5&z=4.
    return QUrl(tileServer
                    + QStringLiteral("x=%1&y=%2&z=%3")
                          .arg(std::int32_t(index.x))
                          .arg(std::int32_t(index.y))
                          .arg(std::int32_t(index.z)),
                QUrl::StrictMode);
}
