#pragma once

#include "OSMNetworkTypes.h"

#include "TBSerialDispatchQueue.h"

#include "Platform/Foundation/Error.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class TrackNetworkModelManager;

// Keeps OSM nodes and ways in a store of the track-network model: a node as a location, a way as
// a path, each named "osm/<type>/<OSM identifier>" ("osm/node/123", "osm/way/456"). The OSM
// importers of the track network look nodes and ways up, add and save them here.
//
// Every operation runs on the manager's serial queue "OSMNetworkModelManager.private": look-ups
// and additions synchronously (a call from that queue runs at once), saving asynchronously. The
// store's context is a private-queue one without undo, reached only through its own queue.
class OSMNetworkModelManager : public std::enable_shared_from_this<OSMNetworkModelManager>
{
public:
    using SaveCompletion = std::function<void(const platform::Error &error)>;

    static inline const QString StoreFileName = QStringLiteral("OSMNetworkStore.sqlite");

    // The one manager of the store "OSMNetworkStore.sqlite" in the application-support folder,
    // opened on first use and shared by every caller: two stacks on one file would each keep
    // their own objects and overwrite each other's saves.
    static const std::shared_ptr<OSMNetworkModelManager> &applicationModelManager();

    // A manager of the store at the file URL (made when missing). A store that cannot be opened
    // is logged; the manager then holds nothing and its saves fail.
    explicit OSMNetworkModelManager(const QUrl &storeURL);
    ~OSMNetworkModelManager();
    OSMNetworkModelManager(const OSMNetworkModelManager &) = delete;
    OSMNetworkModelManager &operator=(const OSMNetworkModelManager &) = delete;

    const std::shared_ptr<TBSerialDispatchQueue> &dispatchQueue() const { return _dispatchQueue; }
    const std::shared_ptr<TrackNetworkModelManager> &trackNetworkModelManager() const
    {
        return _trackNetworkModelManager;
    }
    // The error of opening the store, or none.
    const platform::Error &openingError() const { return _openingError; }

    // The node or way of the OSM identifier: the one handed out before, else one read from its
    // store object (and kept); null when the store has none.
    OSMNodePtr nodeWithIdentifier(const QString &identifier);
    OSMWayPtr wayWithIdentifier(const QString &identifier);
    // Every stored node or way as a new object, which replaces the one kept for its identifier.
    std::vector<OSMNodePtr> allNodes();
    std::vector<OSMWayPtr> allWays();
    // Stores the node as a new location (expected: a node with an identifier and a valid
    // coordinate that the store does not hold yet) and keeps it; unsaved until saveWithCompletion.
    void addNode(const OSMNodePtr &node);
    // Stores the way as a new path over its nodes' locations (expected: a way with an identifier
    // that the store does not hold yet, whose nodes were added) and keeps it.
    void addWay(const OSMWayPtr &way);
    // Saves the store later on the manager's queue and then calls the completion there with the
    // error or none. The manager stays alive until then.
    void saveWithCompletion(SaveCompletion completion);

    // ---- Identifiers ----
    // "osm/node/<identifier>", "osm/way/<identifier>"; a null object is reported ("unknown osm
    // model class") and gives a null string.
    static QString modelIdentifierForOSMObject(const OSMNode *node);
    static QString modelIdentifierForOSMObject(const OSMWay *way);
    // "osm", the type and the OSM identifier joined by "/".
    static QString modelIdentifierForType(const QString &type, const QString &osmIdentifier);
    // The last part of a model identifier.
    static QString osmIdentifierForModelIdentifier(const QString &modelIdentifier);

private:
    std::shared_ptr<TrackNetworkModelManager> createTrackNetworkModelManagerWithStoreURL(const QUrl &storeURL);
    // Runs the work on the manager's queue and waits for it.
    template<typename Work>
    auto onQueue(Work &&work)
    {
        return _dispatchQueue->synchronouslyRead(std::forward<Work>(work));
    }

    std::shared_ptr<TBSerialDispatchQueue> _dispatchQueue;
    std::shared_ptr<TrackNetworkModelManager> _trackNetworkModelManager;
    platform::Error _openingError;
    // On the manager's queue only.
    QHash<QString, OSMNodePtr> _nodesCache;
    QHash<QString, OSMWayPtr> _waysCache;
};
