#pragma once

#include "AbstractDocumentImporter.h"

#include "OSMNetworkTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HVDownloadManager3;
class OSMNetworkModelManager;
class TBDispatchQueue;

namespace platform {
class XMLDocument;
}

// Steps of one relation import, as stored in `state`.
enum TNOSMImportState : std::uint64_t {
    TNOSMImporStateInitialized = 0,
    TNOSMImporStateDecoding = 1,
    TNOSMImporStateLoadingWays = 2,
    TNOSMImporStateLoadingNodes = 3,
    TNOSMImporStateLoadingAltitude = 4,
    TNOSMImporStateDone = 5,
    TNOSMImporStateFailed = 6,
};

// Turns an OpenStreetMap route relation (an OSM XML file naming the relation's tags and member
// ways) into one imported route. Ways the road-network store lacks are fetched from the
// OpenStreetMap API (version 0.6), then the nodes those ways name; new nodes get altitudes from
// the SRTM service, new ways and nodes join the store, and the route's course is the member
// ways' tracks joined in member order.
//
// The work is asynchronous: parseRoutesFromData returns at once and the block is called later,
// exactly once, on the importer's private serial queue, where every step runs. One importer
// serves one import; the caller keeps it alive until the block was called.
//
// Member and node references go into the API's URLs, so only decimal OSM numbers are accepted;
// a file or an answer with any other reference fails the import before anything is fetched for
// it. The identifiers of one type are fetched in as many requests as keep each URL under
// MaximumURLLength.
class OSMRelationAsRouteImporter : public AbstractDocumentImporter
{
public:
    using CompletionBlock = ParseBlock;

    // The API server's scheme and host; the "/api/0.6/" paths below it are fixed.
    static inline const QString BaseAddressKey = QStringLiteral("OSMRelationAsRouteImporter baseAddress");
    static inline const QString TimeoutKey = QStringLiteral("OSMRelationAsRouteImporter timeout");
    static inline const QString MaximumResponseBytesKey = QStringLiteral("OSMRelationAsRouteImporter maximumResponseBytes");
    // Servers and proxies commonly refuse request lines beyond 8 kB.
    static constexpr int MaximumURLLength = 8000;
    // How long the import waits for the altitudes of the new nodes.
    static constexpr double AltitudeTimeout = 60.0;

    OSMRelationAsRouteImporter();
    explicit OSMRelationAsRouteImporter(const std::shared_ptr<OSMNetworkModelManager> &modelManager);
    ~OSMRelationAsRouteImporter() override;

    void parseRoutesFromData(const QByteArray &data, const QString &identifierPrefix,
                             const std::optional<platform::Date> &creationDate, const ParseBlock &block) override;

    // The base address followed by "/api/0.6/<type>?<type>=<identifiers joined by ','>".
    static QUrl urlForType(const QString &type, const QStringList &references);
    // The base address followed by "/api/0.6/<type>/<identifier>".
    static QUrl urlForType(const QString &type, const QString &reference);
    // The URLs that together ask for every reference, each under MaximumURLLength, references in
    // their given order.
    static QList<QUrl> urlsForType(const QString &type, const QStringList &references);
    // An error of the application's domain, code 0, described "emptyPath", with the reason.
    static platform::Error errorWithReason(const QString &reason);

    std::uint64_t state() const { return _state; }
    const std::shared_ptr<OSMNetworkModelManager> &osmModelManager() const { return _osmModelManager; }

private:
    void p_decodeMetadataWithNodes(const platform::XMLDocument &document);
    void p_decodePathMemberNodes(const platform::XMLDocument &document);
    void p_loadNext();
    void p_loadWays();
    bool p_decodeWaysData(const QByteArray &data);
    void p_loadNodes();
    bool p_decodeNodesData(const QByteArray &data);
    void p_loadAltitude();
    void p_commit();
    void p_failWithError(const platform::Error &error);
    // Fetches the URLs one after the other, decoding each answer, then goes to the next step.
    void p_fetch(QList<QUrl> urls, bool (OSMRelationAsRouteImporter::*decode)(const QByteArray &));
    bool p_isOnQueue() const;
    std::shared_ptr<OSMRelationAsRouteImporter> sharedSelf();

    std::shared_ptr<OSMNetworkModelManager> _osmModelManager;
    CompletionBlock _completionBlock;
    std::uint64_t _state = TNOSMImporStateInitialized;
    TNImportRoutePtr _importRoute;
    std::shared_ptr<TBDispatchQueue> _dispatchQueue;
    std::shared_ptr<HVDownloadManager3> _downloadManager;
    QStringList _waysSequence;
    // Identifier to object, in the order first met (the order of the fetch URLs).
    QStringList _wayKeys;
    QHash<QString, OSMWayPtr> _waysCollection;
    QStringList _nodeKeys;
    QHash<QString, OSMNodePtr> _nodesCollection;
    // Set once the altitude wait is over: later answers are dropped, so that no node changes
    // while the commit reads it.
    bool _altitudesClosed = false;
    QByteArray _data;
    QString _identifierPrefix;
    std::optional<platform::Date> _creationDate;
};
