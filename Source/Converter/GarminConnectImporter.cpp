/*
 * Signs in to the web service, lists the user's activities and brings each chosen one to disk as a
 * FIT file. A caller sets the user name and password, runs loginWithBlock, then
 * fetchActivityIDsWithCompletionHandler, and passes the headers it gets to
 * downloadActivityWithHeader. Addresses and size bounds are read from the settings at the time of
 * use, and a missing address surfaces as an empty URL that the steps turn into an error. Two
 * things on disk carry state between runs: the header cache, which shortens a search, and the
 * unpacked FIT files, whose presence replaces a download.
 */
#include "GarminConnectImporter.h"

#include "Bundle+HVKitAdditions.h"
#include "Error+TBExtensions.h"
#include "GarminDeviceHistoryImporter.h"
#include "GeoServiceSettings.h"
#include "HVStringLocalizer.h"
#include "HVDebug.h"
#include "HVDownloadManager3.h"
#include "HVFileManager.h"
#include "HVRange.h"
#include "HVTraceLog.h"
#include "HVURLRequest.h"
#include "String+Components.h"
#include "TBDispatchQueue.h"
#include "TBSerialDispatchQueue.h"

#include "Platform/Compress/ZipReader.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/ObjectGraphCoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QUrlQuery>

namespace GarminConnectImporterFile {

// JSON reading errors, in the domain the platform's JSON reader reports them.
constexpr qint64 JSONReadErrorCode = 3840;
// An address the settings do not give.
constexpr qint64 BadURLErrorCode = -1000;

// Encodes the UTF-8 bytes of everything but letters, digits and "-._~", so "a&b=c" becomes
// "a%26b%3Dc". The result is plain ASCII, which is why reading it back as Latin-1 loses nothing.
QString percentEncoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The settings' number, or the fallback when it holds none (or nothing positive).
qint64 positiveSetting(const QString &key, qint64 fallback)
{
    bool ok = false;
    const qint64 value = GeoServiceSettings::valueForKey(key).toLongLong(&ok);
    // Text that is no number leaves ok false, and "0" or "-5" parses but fails the second test; in
    // each case the fallback applies, so a size bound cannot be switched off by a setting.
    return ok && value > 0 ? value : fallback;
}

// Joins without doubling the slash: a base path of "/base/" and the path "/modern" give
// "/base/modern". The path must bring its own leading slash, because the base's trailing ones are
// cut off.
QUrl addressWithPath(const QUrl &base, const QString &path)
{
    // An empty base stays an empty URL instead of becoming a bare path, so callers can recognise a
    // missing setting with isEmpty().
    if (base.isEmpty())
        return {};
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    url.setPath(basePath + path);
    return url;
}

// The web host's address over plain http (the values the sign-in widget sends the browser back
// to), the path appended.
QString plainWebAddress(const QString &path)
{
    QUrl web = GeoServiceSettings::baseAddressForKey(GarminConnectImporter::WebBaseAddressKey);
    if (web.isEmpty())
        return {};
    web.setScheme(QStringLiteral("http"));
    web.setPort(-1);
    return addressWithPath(web, path).toString();
}

// The text names the settings key and not the address, so the message tells which setting to look
// at.
platform::Error badAddressError(const QString &key)
{
    return platform::Error::withDescription(platform::Error::UrlDomain, BadURLErrorCode,
                                            QStringLiteral("The address of the setting \"%1\" is missing or not safe "
                                                           "for a login.")
                                                .arg(key));
}

platform::Error readError(const QString &path, const QString &reason)
{
    platform::Error error = platform::Error::withDescription(platform::Error::CocoaDomain, 256,
                                                             QStringLiteral("The file could not be read."), reason);
    // The user info is copied out, extended with the file's path and put into a new error of the
    // same domain and code, so description and reason are kept.
    QVariantMap info = error.userInfo();
    info.insert(platform::Error::FilePathKey, path);
    return platform::Error(error.domain(), error.code(), info);
}

} // namespace GarminConnectImporterFile

using namespace GarminConnectImporterFile;

GarminConnectImporter::GarminConnectImporter() = default;

GarminConnectImporter::~GarminConnectImporter() = default;

std::shared_ptr<HVDownloadManager3> GarminConnectImporter::downloadManager() const
{
    // Resolved on each call, so a manager given later is used from the next request on.
    // loginWithBlock asks once and keeps the result, which holds its three requests on one
    // manager.
    return _downloadManager ? _downloadManager : HVDownloadManager3::mainManager();
}

std::shared_ptr<TBSerialDispatchQueue> GarminConnectImporter::zipQueue()
{
    // A function-local static: made on first use and shared by every importer object, so archives
    // are unpacked one after another even when several importers are at work.
    static const auto queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("GarminConnectImporter.zip"));
    return queue;
}

qint64 GarminConnectImporter::maximumAnswerSize()
{
    // The setting is looked up on every call and not stored, so a changed bound applies from the
    // next request.
    return positiveSetting(MaximumAnswerSizeKey, DefaultMaximumAnswerSize);
}

qint64 GarminConnectImporter::maximumArchiveSize()
{
    return positiveSetting(MaximumArchiveSizeKey, DefaultMaximumArchiveSize);
}

qint64 GarminConnectImporter::maximumFITSize()
{
    return positiveSetting(MaximumFITSizeKey, DefaultMaximumFITSize);
}

// ---- Addresses ----

QUrl GarminConnectImporter::signInURL()
{
    // The user name and password go to this address: https, or http only to this machine.
    const QUrl sso = GeoServiceSettings::secureBaseAddressForKey(SSOBaseAddressKey);
    // The web address is only quoted inside the query here, so the ordinary lookup is enough.
    // startPageURL, searchURL and downloadURLForActivityWithID send requests to that host and use
    // the secure lookup instead.
    const QUrl web = GeoServiceSettings::baseAddressForKey(WebBaseAddressKey);
    if (sso.isEmpty() || web.isEmpty())
        return {};
    const QString postAuth = percentEncoded(plainWebAddress(QStringLiteral("/post-auth/login")));
    QString webHost = GeoServiceSettings::stringForKey(WebHostKey);
    // Without its own setting the parameter falls back to the bare host of the web address, with
    // neither scheme nor port.
    if (webHost.isEmpty())
        webHost = web.host();
    const QList<std::pair<QString, QString>> query{
        {QStringLiteral("service"), postAuth},
        {QStringLiteral("webhost"), percentEncoded(webHost)},
        {QStringLiteral("source"), percentEncoded(plainWebAddress(QStringLiteral("/en-US/signin")))},
        {QStringLiteral("redirectAfterAccountLoginUrl"), postAuth},
        {QStringLiteral("redirectAfterAccountCreationUrl"), postAuth},
        {QStringLiteral("gauthHost"), percentEncoded(addressWithPath(sso, QStringLiteral("/sso")).toString())},
        {QStringLiteral("locale"), QStringLiteral("en")},
        {QStringLiteral("id"), QStringLiteral("gauth-widget")},
        {QStringLiteral("cssUrl"), percentEncoded(GeoServiceSettings::stringForKey(StyleSheetAddressKey))},
        {QStringLiteral("clientId"), QStringLiteral("GarminConnect")},
        {QStringLiteral("rememberMeShown"), QStringLiteral("true")},
        {QStringLiteral("rememberMeChecked"), QStringLiteral("false")},
        {QStringLiteral("createAccountShown"), QStringLiteral("true")},
        {QStringLiteral("openCreateAccount"), QStringLiteral("false")},
        {QStringLiteral("usernameShown"), QStringLiteral("true")},
        {QStringLiteral("displayNameShown"), QStringLiteral("false")},
        {QStringLiteral("consumeServiceTicket"), QStringLiteral("false")},
        {QStringLiteral("initialFocus"), QStringLiteral("true")},
        {QStringLiteral("embedWidget"), QStringLiteral("false")},
    };
    // The values are already encoded where they need it, so the pieces are joined as they stand.
    // Encoding them again here would turn each "%" into "%25". A new parameter with reserved
    // characters must be passed through percentEncoded in the list above.
    QStringList pieces;
    for (const auto &[key, value] : query)
        pieces.append(key + QLatin1Char('=') + value);
    QUrl url = addressWithPath(sso, QStringLiteral("/sso/login"));
    // Strict mode takes the text as finished percent-encoded data, without the repairs the
    // tolerant mode makes to stray characters.
    url.setQuery(pieces.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

QUrl GarminConnectImporter::startPageURL()
{
    return addressWithPath(GeoServiceSettings::secureBaseAddressForKey(WebBaseAddressKey), QStringLiteral("/modern"));
}

// The start is an index of entries, not of pages: the third page of 20 is asked for with
// "start=40&limit=20".
QUrl GarminConnectImporter::searchURL(std::size_t start, std::size_t limit)
{
    QUrl url = addressWithPath(GeoServiceSettings::secureBaseAddressForKey(WebBaseAddressKey),
                               QStringLiteral("/modern/proxy/activitylist-service/activities/search/activities"));
    // Tested before the query is set, because a URL holding just a query no longer counts as empty
    // and the caller's check for a missing address would let it through.
    if (url.isEmpty())
        return {};
    url.setQuery(QStringLiteral("start=%1&limit=%2").arg(start).arg(limit));
    return url;
}

QUrl GarminConnectImporter::downloadURLForActivityWithID(const QString &activityId)
{
    // The id becomes part of the URL path, so it is checked before it is appended.
    // downloadActivityWithHeader also relies on this check for the file names it builds from the
    // same id.
    if (!GarminConnectActivityHeader::isUsableActivityId(activityId))
        return {};
    return addressWithPath(GeoServiceSettings::secureBaseAddressForKey(WebBaseAddressKey),
                           QStringLiteral("/modern/proxy/download-service/files/activity/") + activityId);
}

// ---- Places ----

QString GarminConnectImporter::downloadImportPath()
{
    // The device-folder importer reads the same folder.
    return GarminDeviceHistoryImporter::downloadImportPath();
}

QString GarminConnectImporter::cachePath()
{
    return QDir(HVKitAdditions::applicationCacheFolder())
        .filePath(QStringLiteral("GarminConnectImporter/") + CacheFileName);
}

// Only composes the path. It neither checks the id nor makes the folder;
// downloadActivityWithHeader does both around the call.
QString GarminConnectImporter::downloadPathForActivityWithID(const QString &activityId, const QString &pathExtension)
{
    return QDir(downloadImportPath()).filePath(DownloadFolderName + QLatin1Char('/') + activityId + QLatin1Char('.')
                                               + pathExtension);
}

QString GarminConnectImporter::archivePathForActivityWithID(const QString &activityId, const QString &pathExtension)
{
    // The folder is looked up with the lower-case extension, while the file name below keeps the
    // extension as it was passed.
    const QString directoryName = GarminDeviceHistoryImporter::directoryNameForPathExtension(pathExtension.toLower());
    if (directoryName.isEmpty()) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for directoryName != nil");
        return {};
    }
    const QString folder = QDir(downloadImportPath()).filePath(directoryName);
    // A failure is only traced and the path is returned all the same. Writing the file then fails
    // in unpackActivityArchive, which reports the error to the caller.
    if (!QDir().mkpath(folder))
        HVTrace(QStringLiteral("the folder %1 could not be made").arg(folder));
    return QDir(folder).filePath(activityId + QLatin1Char('.') + pathExtension);
}

// ---- Errors and texts ----

QString GarminConnectImporter::localizedStringForKey(const QString &key)
{
    QString text = HVStringLocalizer::localize(key, StringsTable, &platform::Bundle::named(QStringLiteral("Moravel")));
    return text.replace(ServiceToken, ServiceName);
}

// Stands for three outcomes of loginWithBlock: an empty user name or password, an answer with the
// refusal marker, and a start page without the signed-in marker.
platform::Error GarminConnectImporter::makeErrorForBadCredentials()
{
    return platform::Error::withDescription(
        platform::Error::UrlDomain, BadCredentialsErrorCode,
        localizedStringForKey(QStringLiteral("import.workout.onlineService.loginFailed")),
        localizedStringForKey(QStringLiteral("import.workout.onlineService.loginFailedDetail")));
}

platform::Error GarminConnectImporter::makeErrorForBadDataWithUnderlyingError(const platform::Error &error)
{
    QString reason = localizedStringForKey(QStringLiteral("import.workout.onlineService.fetchFailedDetail.%@"));
    // The placeholder is filled in after localization, so a translation may put it anywhere in the
    // sentence. A null error leaves it empty, and the result then carries no underlying error.
    reason.replace(QStringLiteral("%@"), error.isNull() ? QString() : error.localizedDescription());
    platform::Error made = platform::Error::withDescription(
        platform::Error::UrlDomain, BadDataErrorCode,
        localizedStringForKey(QStringLiteral("import.workout.onlineService.fetchFailed")), reason);
    if (error.isNull())
        return made;
    QVariantMap info = made.userInfo();
    info.insert(platform::Error::UnderlyingErrorKey, error.toVariant());
    return platform::Error(made.domain(), made.code(), info);
}

// ---- Signing in ----

void GarminConnectImporter::loginWithBlock(LoginBlock block)
{
    if (!block) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for block != nil");
        return;
    }
    // Checked before any request goes out. In this case, as with a bad address below, the block
    // runs before loginWithBlock returns, so callers must not count on it being called later.
    if (_username.isEmpty() || _password.isEmpty()) {
        block(makeErrorForBadCredentials());
        return;
    }
    const QUrl signIn = signInURL();
    const QUrl startPage = startPageURL();
    // Both addresses are checked up front, so the password is not sent when the start page that
    // confirms the login could not be requested anyway.
    if (signIn.isEmpty() || startPage.isEmpty()) {
        block(badAddressError(signIn.isEmpty() ? SSOBaseAddressKey : WebBaseAddressKey));
        return;
    }
    const auto manager = downloadManager();
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createNonpersistentConfiguration();
    configuration.setMaximumResponseBytes(std::uint64_t(maximumAnswerSize()));
    // A sign-in is not repeated behind the user's back: a refused password stays refused.
    HVDownloadManagerConfiguration once = configuration;
    // Only the POST below uses this copy. The two page requests keep the configuration's own
    // number of retries.
    once.setMaximumRetries(0);

    // The form as browsers send it: each value percent-encoded, so that a password holding "&"
    // or "=" arrives as typed.
    QStringList fields;
    const QList<std::pair<QString, QString>> form{
        {QStringLiteral("username"), _username}, {QStringLiteral("password"), _password},
        {QStringLiteral("embed"), QStringLiteral("e1s1")},   {QStringLiteral("lt"), QStringLiteral("e1s1")},
        {QStringLiteral("_eventId"), QStringLiteral("submit")}, {QStringLiteral("displayNameRequired"), QStringLiteral("false")},
    };
    for (const auto &[key, value] : form)
        fields.append(key + QLatin1Char('=') + percentEncoded(value));
    const QByteArray body = fields.join(QLatin1Char('&')).toUtf8();

    // Requires that the importer is owned by a shared_ptr. The callbacks hold this pointer, so the
    // importer lives until the last of them is done even if its owner lets go earlier.
    const auto self = std::static_pointer_cast<GarminConnectImporter>(shared_from_this());
    const auto signInPage = HVURLRequest::requestWithURL(signIn);
    // Three requests run one inside the other's callback: the sign-in page, the posted form, the
    // start page. Of the first answer just the error is looked at. Each branch either calls the
    // block once and returns or starts the next request, so a new branch must do the same or the
    // caller waits forever.
    manager->downloadURLRequest(signInPage, configuration, [self, manager, signIn, startPage, body, once, configuration,
                                                            block](const QByteArray &, const platform::Error &error,
                                                                   std::uint64_t *, HVDownloadResultStats) {
        if (!error.isNull()) {
            block(error);
            return;
        }
        const auto post = HVURLRequest::requestWithURL(signIn);
        post->setMethod(HVURLRequestMethodPOST);
        post->setHTTPBody(body, QStringLiteral("application/x-www-form-urlencoded"));
        post->setReferrer(signIn.toString());
        manager->downloadURLRequest(post, once, [self, manager, startPage, configuration, block](
                                                    const QByteArray &data, const platform::Error &postError,
                                                    std::uint64_t *, HVDownloadResultStats) {
            if (!postError.isNull()) {
                block(postError);
                return;
            }
            // A refusal arrives as an ordinary page with a null error, so the text has to be
            // searched for it. Testing the error alone would take a wrong password for a success.
            if (Components::stringFromArbitraryData(data).contains(InvalidSignInMarker)) {
                block(self->makeErrorForBadCredentials());
                return;
            }
            manager->downloadURLRequest(HVURLRequest::requestWithURL(startPage), configuration,
                                        [self, block](const QByteArray &page, const platform::Error &pageError,
                                                      std::uint64_t *, HVDownloadResultStats) {
                                            if (!pageError.isNull()) {
                                                block(pageError);
                                                return;
                                            }
                                            // The absence of the refusal marker does not prove a
                                            // login; this page must show the signed-in marker. A
                                            // page without it counts as bad credentials, whatever
                                            // else it contains.
                                            if (Components::stringFromArbitraryData(page).contains(SignedInMarker))
                                                block(platform::Error());
                                            else
                                                block(self->makeErrorForBadCredentials());
                                        });
        });
    });
}

// ---- Searching ----

std::optional<GarminConnectImporter::HeaderList> GarminConnectImporter::readCache()
{
    QFile file(cachePath());
    // The size is tested before anything is read, so an oversized file is not loaded into memory.
    // The result is the same as for no cache at all, and the caller starts a full search.
    if (!file.exists() || file.size() > platform::ObjectGraphCoder::MaximumArchiveSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    platform::Error error;
    const QVariant root = platform::ObjectGraphCoder::unarchivedObject(
        file.readAll(), {GarminConnectActivityHeader::ArchiveClassName}, &error);
    // A root that is no list, which includes a failed decoding, is traced and treated as a missing
    // cache. The next successful search writes a new file over it.
    if (root.typeId() != QMetaType::QVariantList) {
        HVTrace(QStringLiteral("the activity cache is not read: %1").arg(error.localizedFailureReason()));
        return std::nullopt;
    }
    HeaderList headers;
    QSet<QString> seen;
    // Entries are judged one by one: a value that is no object, or that gives no header, is
    // skipped without losing the others. Of two entries with the same id the first is kept.
    for (const QVariant &value : root.toList()) {
        const auto object = value.value<platform::ObjectGraphObjectPtr>();
        if (!object)
            continue;
        const auto header = GarminConnectActivityHeader::headerWithArchivedObject(*object);
        if (header && !seen.contains(header->activityId())) {
            seen.insert(header->activityId());
            headers.append(header);
        }
    }
    return headers;
}

bool GarminConnectImporter::writeCache(const HeaderList &headers, platform::Error *error)
{
    QVariantList objects;
    for (const auto &header : headers)
        objects.append(QVariant::fromValue(header->archivedObject()));
    const QByteArray data = platform::ObjectGraphCoder::archivedData(objects, error);
    // An empty archive means that encoding failed. The error was passed to archivedData, so
    // nothing is set here.
    if (data.isEmpty())
        return false;
    const QString path = cachePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return platform::setError(error, readError(path, QStringLiteral("Its folder could not be made.")));
    // The bytes go to a temporary file that replaces the cache on commit. The conditions run in
    // order, so commit is reached only after a full write, and a failure leaves the earlier cache
    // as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return platform::setError(error, readError(path, file.errorString()));
    return true;
}

void GarminConnectImporter::fetchActivityIDsWithCompletionHandler(FetchHandler handler)
{
    if (!handler) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for handler != nil");
        return;
    }
    const std::optional<HeaderList> cached = readCache();
    // With a cache the new activities are expected on the first page, so small pages of 20 do;
    // without one everything is listed in pages of 100. An existing but empty cache still counts
    // as a cache. With at most 100 pages a search covers up to 2,000 or 10,000 entries.
    const std::size_t pageSize = cached ? CachedSearchPageSize : FirstSearchPageSize;
    const HeaderList known = cached.value_or(HeaderList());

    // The result set: the known headers first, then each page's new ones, once by id.
    struct Result
    {
        HeaderList headers;
        QSet<QString> ids;
    };
    // Shared by the page callbacks and the final one, which run after this method's locals are
    // gone. Known headers keep their order at the front and new ones follow as they are found; the
    // set makes the test for an id quick.
    auto result = std::make_shared<Result>();
    for (const auto &header : known) {
        result->headers.append(header);
        result->ids.insert(header->activityId());
    }
    auto pageError = std::make_shared<platform::Error>();
    const auto self = std::static_pointer_cast<GarminConnectImporter>(shared_from_this());

    // One page is requested at a time, since the next index comes only when next is called. With
    // 50 cached headers and 3 new activities on page 0, page 1 is requested too; it holds nothing
    // new, so the search ends after two requests with 53 headers. Every path through the page
    // callback must call next once, or the handler is not reached.
    NSRangeAsynchronouslyEnumerate(
        NSMakeRange(0, MaximumSearchPages),
        [self, pageSize, known, result, pageError](std::size_t page, const NSRangeContinuation &next) {
            self->fectActivityIDsRange(
                page * pageSize, pageSize, known,
                [self, result, pageError, next](const std::optional<HeaderList> &headers, const platform::Error &error) {
                    // An answer with neither headers nor an error is a failure too. ensureError
                    // supplies a non-null error for it, because the final callback recognises
                    // failure by pageError alone.
                    if (!error.isNull() || !headers) {
                        *pageError = self->makeErrorForBadDataWithUnderlyingError(
                            error.isNull() ? TBExtensions::ensureError(platform::Error()) : error);
                        next(true, *pageError);
                        return;
                    }
                    bool anyNew = false;
                    for (const auto &header : *headers) {
                        // Catches repeats across pages as well as cached ones: an activity added
                        // to the service during the search shifts the list, and an entry from the
                        // end of one page can return at the start of the next.
                        if (result->ids.contains(header->activityId()))
                            continue;
                        anyNew = true;
                        result->ids.insert(header->activityId());
                        result->headers.append(header);
                    }
                    // An empty page, or one of known activities only, is the end of what is new.
                    next(!anyNew, platform::Error());
                });
        },
        [self, result, pageError, handler](bool, const platform::Error &) {
            // A failed page discards the whole search, and the cache is left alone. If the new
            // headers of the earlier pages were saved, the next search would find its first page
            // fully known, stop there and miss the older activities behind it.
            if (!pageError->isNull()) {
                handler(std::nullopt, self->makeErrorForBadDataWithUnderlyingError(*pageError));
                return;
            }
            platform::Error cacheError;
            // A cache that cannot be written does not spoil the result; the cost is a longer
            // search next time.
            if (!writeCache(result->headers, &cacheError))
                HVTrace(QStringLiteral("the activity cache is not written: %1").arg(cacheError.localizedFailureReason()));
            handler(result->headers, platform::Error());
        });
}

// Keeps no state and removes no repeats; the caller does that. The handler gets no list on failure
// but an empty list for an empty page, and this difference decides whether the search fails or
// ends normally.
void GarminConnectImporter::fectActivityIDsRange(std::size_t first, std::size_t count, const HeaderList &,
                                                 FetchHandler handler)
{
    if (!handler) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for handler != nil");
        return;
    }
    const QUrl url = searchURL(first, count);
    if (url.isEmpty()) {
        handler(std::nullopt, badAddressError(WebBaseAddressKey));
        return;
    }
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createNonpersistentConfiguration();
    configuration.setMaximumResponseBytes(std::uint64_t(maximumAnswerSize()));
    downloadManager()->downloadURLRequest(
        HVURLRequest::requestWithURL(url), configuration,
        [handler](const QByteArray &data, const platform::Error &error, std::uint64_t *, HVDownloadResultStats) {
            if (!error.isNull()) {
                handler(std::nullopt, error);
                return;
            }
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
            // An HTML page sent in place of the list ends here, since it is not valid JSON.
            if (parseError.error != QJsonParseError::NoError) {
                handler(std::nullopt, platform::Error::withDescription(
                                          platform::Error::CocoaDomain, JSONReadErrorCode,
                                          QStringLiteral("The activity list could not be read."),
                                          QStringLiteral("%1 at offset %2.").arg(parseError.errorString()).arg(parseError.offset)));
                return;
            }
            // Valid JSON is not enough: an object such as {"message":"x"} is an error, while []
            // passes and gives an empty list.
            if (!document.isArray()) {
                handler(std::nullopt,
                        platform::Error::withDescription(platform::Error::CocoaDomain, JSONReadErrorCode,
                                                         QStringLiteral("The activity list could not be read."),
                                                         QStringLiteral("The answer is not a list of activities.")));
                return;
            }
            HeaderList headers;
            for (const QVariant &entry : document.toVariant().toList()) {
                if (entry.typeId() != QMetaType::QVariantMap)
                    continue;
                // Entries that give no header are dropped quietly, so one odd activity does not
                // cost the page. A page on which none is usable looks like an empty one and ends
                // the search.
                if (auto header = GarminConnectActivityHeader::activityHeaderWithDict(entry.toMap()))
                    headers.append(std::move(header));
            }
            handler(headers, platform::Error());
        });
}

// ---- Downloading ----

void GarminConnectImporter::completeDownloadWithPath(const QString &path, const DataBlock &block)
{
    if (!block)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        block(QByteArray(), readError(path, file.errorString()));
        return;
    }
    // Tested before the content is brought into memory. With the default bound a file of
    // 67,108,864 bytes still passes and one byte more is refused.
    if (file.size() > maximumFITSize()) {
        block(QByteArray(), readError(path, QStringLiteral("The file is larger than %1 bytes.").arg(maximumFITSize())));
        return;
    }
    // Mapped rather than read through a buffer: the file is read once and not kept.
    if (uchar *mapped = file.map(0, file.size())) {
        // This constructor copies the bytes, which is what allows the mapping to be released
        // before the block runs. An array merely referring to the mapped memory would dangle after
        // unmap.
        const QByteArray data(reinterpret_cast<const char *>(mapped), file.size());
        file.unmap(mapped);
        block(data, platform::Error());
        return;
    }
    // Reached when the file cannot be mapped, an empty file among such cases.
    block(file.readAll(), platform::Error());
}

bool GarminConnectImporter::unpackActivityArchive(const QString &archivePath, const QString &activityId,
                                                  const QString &fitPath, platform::Error *error)
{
    const QFileInfo archiveInfo(archivePath);
    if (!archiveInfo.isFile())
        return platform::setError(error, readError(archivePath, QStringLiteral("There is no archive.")));
    if (archiveInfo.size() > maximumArchiveSize())
        return platform::setError(error, readError(archivePath, QStringLiteral("The archive is larger than %1 bytes.")
                                                                    .arg(maximumArchiveSize())));
    platform::ZipReader reader;
    if (!reader.open(archivePath, error))
        return false;
    // Only the activity's own FIT file leaves the archive, under the name this importer gives
    // it: whatever else the archive holds, and wherever its entries point, nothing else is
    // written.
    const QString expected = activityId + QStringLiteral(".fit");
    QString entryName;
    for (const platform::ZipEntry &entry : reader.entries()) {
        if (entry.isDirectory || entry.isSymbolicLink)
            continue;
        // Compares the last path component, exactly and with case: for the id 123 the entry
        // "folder/123.fit" matches, but "1234.fit" and "123.FIT" do not. The first match wins, and
        // its full name is kept because the entry is read by that name.
        if (QFileInfo(entry.name).fileName() == expected) {
            entryName = entry.name;
            break;
        }
    }
    if (entryName.isNull())
        return platform::setError(error, readError(archivePath, QStringLiteral("The archive holds no %1.").arg(expected)));
    platform::DecompressionLimits limits;
    // Bounds the unpacked size, which the archive's own size says little about: a small archive
    // can expand enormously. It is the same bound that completeDownloadWithPath applies when it
    // reads the file back.
    limits.maxSize = maximumFITSize();
    const QByteArray data = reader.readEntry(entryName, error, limits);
    // Tests for null and not for empty, so an entry without content is not taken for a failed
    // read.
    if (data.isNull())
        return false;
    // The file takes its final name only when it is complete. downloadActivityWithHeader depends
    // on this, as it treats an existing file as a finished download; a half-written one would be
    // handed out from then on.
    QSaveFile file(fitPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return platform::setError(error, readError(fitPath, file.errorString()));
    return true;
}

void GarminConnectImporter::downloadActivityWithHeader(const GarminConnectActivityHeaderPtr &header, DataBlock block)
{
    if (!block) {
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for block != nil");
        return;
    }
    const QUrl url = header ? downloadURLForActivityWithID(header->activityId()) : QUrl();
    // Covers a null header, an unusable id and a missing address. It must stay ahead of the two
    // path calls, which read the header and put the id into file names without checking it.
    if (url.isEmpty()) {
        block(QByteArray(), badAddressError(WebBaseAddressKey));
        return;
    }
    const QString archivePath = downloadPathForActivityWithID(header->activityId(), QStringLiteral("zip"));
    const QString fitPath = archivePathForActivityWithID(header->activityId(), QStringLiteral("fit"));
    // A file unpacked earlier is used without asking the service, and the block runs before this
    // method returns. To fetch the activity again, the file has to be removed first.
    if (QFileInfo(fitPath).isFile()) {
        completeDownloadWithPath(fitPath, block);
        return;
    }
    QDir().mkpath(QFileInfo(archivePath).absolutePath());
    HVDownloadManagerConfiguration configuration = HVDownloadManagerConfiguration::createDefaultConfiguration();
    // Kept without expiry: an activity's archive never changes.
    configuration.setCacheDuration(-1.0);
    configuration.setMaximumResponseBytes(std::uint64_t(maximumArchiveSize()));
    const auto request = HVURLRequest::requestWithURL(url);
    // The archive goes to this file, so the callback ignores its data argument and passes the path
    // on.
    request->setDownloadPath(archivePath);
    const auto self = std::static_pointer_cast<GarminConnectImporter>(shared_from_this());
    downloadManager()->downloadURLRequest(
        request, configuration,
        [self, header, archivePath, fitPath, block](const QByteArray &, const platform::Error &error, std::uint64_t *,
                                                    HVDownloadResultStats) {
            if (!error.isNull()) {
                block(QByteArray(), error);
                return;
            }
            // Unpacking and reading leave the download manager's callback thread here. The block
            // then runs on the zip queue, so a caller that touches the user interface must switch
            // back by itself.
            zipQueue()->asynchronouslyDispatchBlock(
                [self, header, archivePath, fitPath, block] { self->finishDownload(header, archivePath, fitPath, block); });
        });
}

void GarminConnectImporter::finishDownload(const GarminConnectActivityHeaderPtr &header, const QString &archivePath,
                                           const QString &fitPath, const DataBlock &block)
{
    platform::Error error;
    if (!unpackActivityArchive(archivePath, header->activityId(), fitPath, &error)) {
        // The archive is kept without expiry: one that cannot be unpacked would otherwise be
        // served from disk on every later attempt, and the activity never arrive.
        QFile::remove(archivePath);
        block(QByteArray(), error);
        return;
    }
    // The file gets the activity's date before the block is called, so the receiver already finds
    // it dated. The date is optional, and failing to set it is only traced because the content is
    // not affected.
    if (header->activityDate()) {
        platform::Error dateError;
        if (!HVFileManager::sharedInstance().setModificationDate(*header->activityDate(), fitPath, &dateError))
            HVTrace(QStringLiteral("dateError %1").arg(dateError.localizedDescription()));
    }
    // Reads the new file back from disk, so a fresh download and a file that was already there
    // reach the block by the same path and under the same size check.
    completeDownloadWithPath(fitPath, block);
}
