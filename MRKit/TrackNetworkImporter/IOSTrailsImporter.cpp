/*
 * Turns a phone's Bonjour service into a source of tracks in two stages that must run in order.
 * Connecting leads from the search through the found service to its resolution, which stores host
 * and port. Loading depends on these two values, because get() passes only URLs that match them.
 * The loading methods build on each other: loadImportRouteForTrack() calls loadDataForTrack(),
 * which calls get(). GPX parsing moves to a background queue and its result returns on the main
 * queue, while the other answers arrive from the network reply.
 */
#include "IOSTrailsImporter.h"

#include "GPXDocumentImporter.h"

#include "HVDebug.h"
#include "TBDispatchQueue.h"

#include "Platform/Net/URLError.h"
#include "Platform/XML/XMLDocument.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace IOSTrailsImporterFile {

// Trims dots at both ends, so "phone.local." becomes "phone.local" and a host of dots alone
// becomes empty. The parameter is a copy, so the caller's text stays as it was.
QString hostWithoutClosingDots(QString host)
{
    while (host.startsWith(QLatin1Char('.')))
        host.remove(0, 1);
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

// A missing or non-numeric value converts to 0 and so gives the start of 1970, not an absent date.
platform::Date dateOfSeconds(const QVariant &seconds)
{
    return platform::Date::fromTimeIntervalSince1970(seconds.toDouble());
}

} // namespace IOSTrailsImporterFile

using namespace IOSTrailsImporterFile;

std::shared_ptr<IOSTrailsImporter> IOSTrailsImporter::create()
{
    return std::make_shared<IOSTrailsImporter>();
}

IOSTrailsImporter::IOSTrailsImporter() = default;

IOSTrailsImporter::~IOSTrailsImporter()
{
    reset();
}

// Needs an importer that a shared pointer already owns, as create() makes it. shared_from_this()
// throws without such an owner, so this must not be called from the constructor or destructor.
std::shared_ptr<IOSTrailsImporter> IOSTrailsImporter::sharedSelf()
{
    return std::static_pointer_cast<IOSTrailsImporter>(shared_from_this());
}

QString IOSTrailsImporter::serviceIdentifier()
{
    return QStringLiteral("com.trails.app");
}

// A missing, non-numeric or unlisted type ends in the default and gives 0. A numeric text such as
// "1010" converts too and gives 12.
unsigned IOSTrailsImporter::sportActivityTypeForMetadataType(const QVariant &metadataType)
{
    switch (metadataType.toLongLong()) {
    case 1000: return 1;
    case 1001: return 2;
    case 1010: return 12;
    case 1050: return 3;
    case 1070: return 7;
    case 2000: return 4;
    case 2010: return 6;
    case 3000: return 11;
    case 4000: return 9;
    case 4100: return 13;
    case 4200: return 10;
    default: return 0;
    }
}

// The code is 0 when the dictionary holds none. The whole dictionary goes along, so its other
// entries stay with the error.
platform::Error IOSTrailsImporter::netServicesError(const QVariantMap &errorDictionary)
{
    return platform::Error(platform::NetServicesError::Domain,
                           errorDictionary.value(platform::NetServicesError::ErrorCodeKey).toLongLong(), errorDictionary);
}

platform::Error IOSTrailsImporter::urlError(qint64 code, const QString &description)
{
    return platform::Error::withDescription(platform::Error::UrlDomain, code, description);
}

// ---- Connecting ----

void IOSTrailsImporter::connectWithTimeout(double timeout, ConnectionBlock completion)
{
    // While a browser exists, a second call returns without ever calling its block. The browser
    // goes away in reset(), which both outcomes of a resolution call, so connecting again is
    // possible after them.
    HVEnsureNotNil(completion);
    if (!HVEnsureNil(_netServiceBrowser))
        return;
    _completionBlock = std::move(completion);
    _timeout = timeout;
    _netServiceBrowser = std::make_shared<platform::NetServiceBrowser>();
    // The delegate is set before the search starts, so that no early callback is lost.
    _netServiceBrowser->setDelegate(sharedSelf());
    _netServiceBrowser->searchForServicesOfType(ServiceType, ServiceDomain);
}

void IOSTrailsImporter::netServiceBrowserDidFindService(platform::NetServiceBrowser &, const std::shared_ptr<platform::NetService> &service,
                                                        bool)
{
    // The search goes by service type, so other HTTP services in the network arrive here too and
    // are told apart by their exact name.
    if (!service || service->name() != ServiceName)
        return;
    // A newer match replaces the one being resolved, which keeps at most one resolution running.
    if (_resolvingNetService)
        _resolvingNetService->stop();
    _resolvingNetService = service;
    _resolvingNetService->setDelegate(sharedSelf());
    _resolvingNetService->resolveWithTimeout(_timeout);
}

void IOSTrailsImporter::netServiceDidResolveAddress(platform::NetService &sender)
{
    // Host and port must be read before reset(), which gives up the importer's hold on the
    // resolved service. The block is copied and called last: it may start a new connection, which
    // needs the browser gone and overwrites _completionBlock.
    _failed = false;
    _serviceHostName = sender.hostName();
    _servicePort = sender.port();
    const ConnectionBlock block = _completionBlock;
    reset();
    if (block)
        block(platform::Error());
}

void IOSTrailsImporter::netServiceDidNotResolve(platform::NetService &, const QVariantMap &errorDictionary)
{
    _failed = true;
    // Same order as after a success: copy the block, reset, then call it, so that it may connect
    // again at once.
    const ConnectionBlock block = _completionBlock;
    reset();
    if (block)
        block(netServicesError(errorDictionary));
}

void IOSTrailsImporter::netServiceBrowserDidNotSearch(platform::NetServiceBrowser &, const QVariantMap &errorDictionary)
{
    // A cancelled or disposed importer does not report a search that failed to start.
    if (isInvalidated())
        return;
    _failed = true;
    if (_completionBlock)
        _completionBlock(netServicesError(errorDictionary));
}

void IOSTrailsImporter::LaterDeleter::operator()(QNetworkAccessManager *manager) const
{
    manager->deleteLater();
}

void IOSTrailsImporter::cancel()
{
    // Nothing clears the flag again. It is read through isInvalidated(), when a search fails to
    // start and before an imported route is delivered.
    _cancelled = true;
}

void IOSTrailsImporter::dispose()
{
    // Dropping the block also frees what it captured. _network stays until the importer itself is
    // destroyed.
    reset();
    _completionBlock = nullptr;
    _disposed = true;
}

// May be called repeatedly, since each pointer is tested first. Host, port and completion block
// survive, so requests still work after the search has been torn down.
void IOSTrailsImporter::reset()
{
    if (_netServiceBrowser)
        _netServiceBrowser->stop();
    _netServiceBrowser.reset();
    if (_resolvingNetService)
        _resolvingNetService->stop();
    _resolvingNetService.reset();
}

// ---- Requests ----

QUrl IOSTrailsImporter::urlForTracksMetadata() const
{
    HVEnsure(!_serviceHostName.isEmpty());
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(hostWithoutClosingDots(_serviceHostName));
    if (_servicePort != 0)
        url.setPort(_servicePort);
    url.setPath(QStringLiteral("/tracks"));
    return url;
}

bool IOSTrailsImporter::isServiceURL(const QUrl &url) const
{
    // Before a resolution the host is empty and every URL is refused. A URL with a user name or
    // password is refused as well.
    if (_serviceHostName.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("http") || !url.userInfo().isEmpty())
        return false;
    const QString host = hostWithoutClosingDots(_serviceHostName);
    return hostWithoutClosingDots(url.host()).compare(host, Qt::CaseInsensitive) == 0
           && url.port(80) == (_servicePort != 0 ? _servicePort : 80);
}

void IOSTrailsImporter::get(const QUrl &url, DataBlock completion)
{
    // A refused URL is answered before get() returns, while the other answers come later from the
    // event loop. Callers must cope with both.
    if (!isServiceURL(url)) {
        completion({}, urlError(ResourceUnavailableError, QStringLiteral("The phone named an address other than its own.")));
        return;
    }
    if (!_network)
        _network.reset(new QNetworkAccessManager);
    QNetworkRequest request(url);
    // A redirect would lead away from the phone.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // 10.0 seconds become 10000 milliseconds. Qt counts them while no bytes move, so a long
    // download that keeps moving is not cut off.
    request.setTransferTimeout(int(RequestTimeout * 1000));
    QNetworkReply *reply = _network->get(request);
    // Buffer and flag are shared by the handlers below, which run after this function has
    // returned.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // An answer that announces more than the bound is not read at all.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] {
        // Without a length header the value is 0 and passes, which is why the bytes are counted
        // again as they arrive.
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > MaximumResponseBytes) {
            *tooLarge = true;
            // abort() emits finished() at once, so the flag must be set before it for the handler
            // below to see it.
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge] {
        // Tested before reading, so the buffer does not grow past the bound here. An answer of
        // exactly the bound is accepted.
        if (body->size() + reply->bytesAvailable() > MaximumResponseBytes) {
            *tooLarge = true;
            reply->abort();
            return;
        }
        body->append(reply->readAll());
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, tooLarge, completion] {
        reply->deleteLater();
        // Comes before the general error test, because abort() leaves an error on the reply that
        // would otherwise be reported as Unknown.
        if (*tooLarge) {
            completion({}, urlError(platform::URLError::DataLengthExceedsMaximum, QStringLiteral("The answer is too large.")));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            completion({}, urlError(platform::URLError::Unknown, reply->errorString()));
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Redirects end here too: as they are not followed, a 302 is reported as a bad response.
        if (status != 200) {
            completion({}, urlError(platform::URLError::BadServerResponse, QStringLiteral("The phone answered %1.").arg(status)));
            return;
        }
        body->append(reply->readAll());
        completion(*body, platform::Error());
    });
}

void IOSTrailsImporter::loadTracksMetadata(TracksBlock completion)
{
    if (_serviceHostName.isEmpty()) {
        HVEnsure(!_serviceHostName.isEmpty());
        completion(std::nullopt);
        return;
    }
    // Keeps the importer alive until the answer has come.
    const auto self = sharedSelf();
    get(urlForTracksMetadata(), [self, completion](const QByteArray &data, const platform::Error &error) {
        std::optional<QVariantList> tracks;
        if (!error) {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
            // An empty array counts as a list without tracks. A JSON object or broken JSON gives
            // no list.
            if (parseError.error == QJsonParseError::NoError && document.isArray())
                tracks = document.array().toVariantList();
        }
        // Stored before the block runs, so that tracksMetadata() already agrees with what the
        // block receives. A failed request replaces an earlier list with nothing.
        self->_tracksMetadata = tracks;
        completion(tracks);
    });
}

void IOSTrailsImporter::loadDataForTrack(const QVariantMap &track, unsigned type, DataBlock completion)
{
    QString address;
    if (type == 0) {
        for (const QVariant &entry : track.value(QStringLiteral("downloads")).toList()) {
            const QVariantMap download = entry.toMap();
            if (download.value(QStringLiteral("type")).toString() == QLatin1String("GPX"))
                address = download.value(QStringLiteral("url")).toString();
        }
    }
    // Reached for every type other than 0, and for a track without a GPX entry or with an empty
    // address in it.
    if (address.isEmpty()) {
        completion({}, urlError(ResourceUnavailableError, QStringLiteral("The track offers no file of the type.")));
        return;
    }
    get(QUrl(address), [completion](const QByteArray &data, const platform::Error &error) {
        if (error) {
            // Whatever went wrong in get(), the caller sees the one code ResourceUnavailableError.
            // Only the description still tells the cases apart.
            QVariantMap userInfo{{platform::Error::LocalizedDescriptionKey, error.localizedDescription()}};
            completion({}, platform::Error(platform::Error::UrlDomain, ResourceUnavailableError, userInfo));
            return;
        }
        completion(data, platform::Error());
    });
}

void IOSTrailsImporter::loadImportRouteForTrack(const QVariantMap &track, unsigned type, ImportRouteBlock completion)
{
    const auto self = sharedSelf();
    loadDataForTrack(track, type, [self, track, completion](const QByteArray &data, const platform::Error &error) {
        if (error) {
            completion(nullptr, error);
            return;
        }
        // The tree serves only as a test and is dropped. The GPX importer reads the bytes again.
        if (platform::XMLDocument::fromData(data).isNull()) {
            completion(nullptr, urlError(CannotDecodeContentDataError, QStringLiteral("The track is no XML.")));
            return;
        }
        // Parsing leaves the calling thread free. Track and data are captured by value, since the
        // originals may be gone by then.
        TBDispatchQueue::globalDefaultPriorityQueue()->asynchronouslyDispatchBlock([self, track, data, completion] {
            auto importer = std::make_shared<GPXDocumentImporter>();
            importer->parseRoutesFromData(
                data, serviceIdentifier(), dateOfSeconds(track.value(QStringLiteral("dateCreated"))),
                [self, track, completion](const TNImportRouteList &routes, const platform::Error &importError) {
                    // Of several routes in the file only the last is used.
                    TNImportRoutePtr item = routes.isEmpty() ? nullptr : routes.last();
                    if (!importError && item) {
                        // The values of the track list replace those read from the file, even
                        // where the list has no entry. A "trackIdStr" of "42" gives the service
                        // identifier followed by "_42".
                        item->setIdentifier(QStringLiteral("%1_%2").arg(serviceIdentifier(),
                                                                        track.value(QStringLiteral("trackIdStr")).toString()));
                        item->setTitle(track.value(QStringLiteral("title")).toString());
                        item->setToponym(track.value(QStringLiteral("labelRegion")).toString());
                        item->setActivityType(QVariant::fromValue(sportActivityTypeForMetadataType(track.value(QStringLiteral("activityType")))));
                        item->setCreationDate(dateOfSeconds(track.value(QStringLiteral("dateCreated"))));
                        item->setModificationDate(dateOfSeconds(track.value(QStringLiteral("dateLastModified"))));
                    }
                    TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([self, item, importError, completion] {
                        // Tested on the main queue directly before delivery, so a cancel during
                        // parsing still counts. The completion is then not called at all.
                        if (!self->isInvalidated())
                            completion(item, importError);
                    });
                });
        });
    });
}
