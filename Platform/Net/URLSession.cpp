#include "Platform/Net/URLSession.h"

#include "Platform/Net/NetworkThread.h"
#include "Platform/Net/URLSessionTask.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

#include <atomic>

namespace platform {

namespace {

std::atomic<bool> onlyThisMachine{false};

} // namespace

void URLSession::setReachesOnlyThisMachine(bool reachesOnlyThisMachine)
{
    onlyThisMachine = reachesOnlyThisMachine;
}

bool URLSession::reachesOnlyThisMachine()
{
    return onlyThisMachine.load();
}

bool URLSession::isThisMachine(const QString &host)
{
    QString name = host.toLower();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name == QLatin1String("localhost"))
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

bool URLSession::staysOnThisMachine(const QUrl &url)
{
    if (isThisMachine(url.host()))
        return true;
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    return (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::Socks5Proxy)
           && isThisMachine(proxy.hostName());
}

std::shared_ptr<URLSession> URLSession::create(const URLSessionConfiguration &configuration,
                                               DispatchQueuePtr callbackQueue)
{
    return std::shared_ptr<URLSession>(new URLSession(configuration, std::move(callbackQueue)));
}

URLSession::URLSession(const URLSessionConfiguration &configuration, DispatchQueuePtr callbackQueue)
    : _configuration(configuration)
    , _callbackQueue(callbackQueue ? std::move(callbackQueue)
                                   : DispatchQueue::createSerial(QStringLiteral("com.halvern.Moravel.URLSession")))
{
}

URLSession::~URLSession()
{
    // The last reference may go while a reply of this manager is being deleted on the network
    // thread; the manager therefore goes later, on its own thread.
    NetworkThread::shared().post([manager = _manager] {
        if (manager)
            manager->deleteLater();
    });
}

std::shared_ptr<URLSessionTask> URLSession::downloadTask(const URLRequest &request, DownloadCompletion completion)
{
    return downloadTask(request, QString(), std::move(completion));
}

std::shared_ptr<URLSessionTask> URLSession::downloadTask(const URLRequest &request, const QString &targetPath,
                                                         DownloadCompletion completion)
{
    return std::shared_ptr<URLSessionTask>(new URLSessionTask(shared_from_this(), request,
                                                              URLSessionTask::Kind::Download, targetPath,
                                                              std::move(completion), nullptr));
}

std::shared_ptr<URLSessionTask> URLSession::dataTask(const URLRequest &request, DataCompletion completion)
{
    return std::shared_ptr<URLSessionTask>(new URLSessionTask(shared_from_this(), request,
                                                              URLSessionTask::Kind::Data, QString(), nullptr,
                                                              std::move(completion)));
}

QNetworkAccessManager *URLSession::manager()
{
    if (!_manager) {
        // No cache is ever set: the download service keeps its own. The cookie jar a manager
        // makes for itself keeps cookies in memory only.
        _manager = new QNetworkAccessManager(NetworkThread::shared().context());
        _manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return _manager;
}

const QSslConfiguration &URLSession::sslConfiguration()
{
    if (!_sslConfiguration) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        // Adding certificates turns off the loading of the system's on demand, so the system's
        // are taken along explicitly.
        if (!_configuration.additionalCACertificates.isEmpty())
            ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + _configuration.additionalCACertificates);
        _sslConfiguration = ssl;
    }
    return *_sslConfiguration;
}

} // namespace platform
