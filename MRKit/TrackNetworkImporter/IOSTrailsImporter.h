#pragma once

#include "TNImportRoute.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Net/NetService.h"
#include "Platform/Net/NetServiceBrowser.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// The client of an outside trails application that runs on a phone in the same local network and
// offers its recorded tracks over HTTP. It finds the phone by its Bonjour service "trails"
// (type "_http._tcp." in "local"), reads the application's list of tracks (JSON) and downloads a
// track's GPX file, which it can turn into an imported route.
//
// The phone is a stranger on the network: the client talks plain HTTP only to the host and port
// the service resolved to, and refuses any other URL the list names (another host or port, a
// "file:" or any other scheme); it follows no redirect. Every request is asynchronous, gives up
// after RequestTimeout seconds and reads at most MaximumResponseBytes.
//
// Made and used on one thread with an event loop (the main thread): the service callbacks and
// the answers arrive there.
class IOSTrailsImporter : public platform::Object,
                          public platform::NetServiceBrowserDelegate,
                          public platform::NetServiceDelegate
{
public:
    using ConnectionBlock = std::function<void(const platform::Error &error)>;
    using TracksBlock = std::function<void(const std::optional<QVariantList> &tracks)>;
    using DataBlock = std::function<void(const QByteArray &data, const platform::Error &error)>;
    using ImportRouteBlock = std::function<void(const TNImportRoutePtr &route, const platform::Error &error)>;

    static inline const QString ServiceName = QStringLiteral("trails");
    static inline const QString ServiceType = QStringLiteral("_http._tcp.");
    static inline const QString ServiceDomain = QStringLiteral("local");
    static constexpr double RequestTimeout = 10.0;
    static constexpr qint64 MaximumResponseBytes = 64 * 1024 * 1024;
    // The URL-loading codes of a track that cannot be had and of an answer that is no XML.
    static constexpr qint64 ResourceUnavailableError = -1008;
    static constexpr qint64 CannotDecodeContentDataError = -1016;

    static std::shared_ptr<IOSTrailsImporter> create();
    IOSTrailsImporter();
    ~IOSTrailsImporter() override;

    // Searches for the service and resolves it within the time-out; the block hears of the
    // resolution or its failure, and of a search that cannot start. Without a service named
    // "trails" it waits until cancel or dispose.
    void connectWithTimeout(double timeout, ConnectionBlock completion);

    // The track list of the application: an array of track dictionaries, or nothing when it
    // cannot be had or read. The last list read stays in tracksMetadata().
    void loadTracksMetadata(TracksBlock completion);
    const std::optional<QVariantList> &tracksMetadata() const { return _tracksMetadata; }
    // The track's file of the type (0: GPX, from its last "GPX" download entry).
    void loadDataForTrack(const QVariantMap &track, unsigned type, DataBlock completion);
    // The track downloaded and read as an imported route with the track's identifier, title,
    // region, sport and dates; no route and no error when the file holds no track.
    void loadImportRouteForTrack(const QVariantMap &track, unsigned type, ImportRouteBlock completion);

    static unsigned sportActivityTypeForMetadataType(const QVariant &metadataType);
    // The reverse-domain identifier of the phone application; also the prefix of the
    // identifiers of imported routes.
    static QString serviceIdentifier();
    // "http://<host>:<port>/tracks" of the resolved service, the host without closing dots.
    QUrl urlForTracksMetadata() const;
    // Whether the client may load the URL: http, to the resolved host and port.
    bool isServiceURL(const QUrl &url) const;

    void cancel();
    void dispose();
    bool isInvalidated() const { return _disposed || _cancelled; }
    // Stops the search and drops browser and resolving service.
    void reset();

    bool isFailed() const { return _failed; }
    const QString &serviceHostName() const { return _serviceHostName; }
    quint16 servicePort() const { return _servicePort; }

    // ---- Service callbacks ----
    void netServiceBrowserDidFindService(platform::NetServiceBrowser &browser, const std::shared_ptr<platform::NetService> &service,
                                         bool moreComing) override;
    void netServiceBrowserDidNotSearch(platform::NetServiceBrowser &browser, const QVariantMap &errorDictionary) override;
    void netServiceDidResolveAddress(platform::NetService &sender) override;
    void netServiceDidNotResolve(platform::NetService &sender, const QVariantMap &errorDictionary) override;

private:
    static platform::Error netServicesError(const QVariantMap &errorDictionary);
    static platform::Error urlError(qint64 code, const QString &description);
    // GET of a service URL, asynchronous, bounded in time and size.
    void get(const QUrl &url, DataBlock completion);
    std::shared_ptr<IOSTrailsImporter> sharedSelf();

    bool _disposed = false;
    bool _failed = false;
    bool _cancelled = false;
    std::shared_ptr<platform::NetServiceBrowser> _netServiceBrowser;
    ConnectionBlock _completionBlock;
    double _timeout = 0;
    std::shared_ptr<platform::NetService> _resolvingNetService;
    QString _serviceHostName;
    quint16 _servicePort = 0;
    std::optional<QVariantList> _tracksMetadata;
    // The manager is deleted later, never from inside one of its replies' signals: whoever owns
    // the importer may let it go from a reply's completion, and the reply belongs to the manager.
    struct LaterDeleter
    {
        void operator()(QNetworkAccessManager *manager) const;
    };
    std::unique_ptr<QNetworkAccessManager, LaterDeleter> _network;
};
