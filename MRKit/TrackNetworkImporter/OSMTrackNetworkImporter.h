#pragma once

#include "OSMNetworkTypes.h"

#include "GeoLocationRegion.h"

#include "Platform/Foundation/Object.h"

#include <QHash>
#include <QString>

#include <memory>

class TNLocation;
class TNPath;
class TrackNetworkModelManager;

// Turns OpenStreetMap nodes and ways into locations and paths of a track network: a node becomes
// a location at its coordinate (or the location already within 3 m of it), a way a path along its
// course with one profile saying which activities may use it. Two caches map OSM identifiers to
// what was found or made, so that asking again gives the same object until flush().
//
// The importer does not keep the network alive, takes no locks and changes no queue: callers
// call it where the network's manager may be used.
class OSMTrackNetworkImporter : public platform::Object
{
public:
    // A node within this distance (metres) of a location is that location.
    static constexpr double NodeAccuracy = 3.0;

    explicit OSMTrackNetworkImporter(const std::shared_ptr<TrackNetworkModelManager> &model);
    ~OSMTrackNetworkImporter() override;

    void flush();

    std::shared_ptr<TNLocation> modelLocationForOSMNode(const OSMNodePtr &osmNode);
    std::shared_ptr<TNLocation> addModelLocationForOSMNode(const OSMNodePtr &osmNode);
    // The location found, else a new one, whatever createIfMissing says.
    std::shared_ptr<TNLocation> modelLocationForOSMNode(const OSMNodePtr &osmNode, bool createIfMissing);

    std::shared_ptr<TNPath> modelPathForOSMWay(const OSMWayPtr &osmWay);
    // A new path along the way's course between the locations of its first and last nodes;
    // nothing when the network has a path of exactly that course already.
    std::shared_ptr<TNPath> addModelPathForOSMWay(const OSMWayPtr &osmWay);
    // One profile usable in both directions, for the activities the way's types allow.
    void appendProfilesToPath(const std::shared_ptr<TNPath> &path, const OSMWayPtr &osmWay);
    // Whether a path of the region has an identifier beginning with the way's network identifier.
    bool hasModelSubPathsForOSMWay(const OSMWayPtr &osmWay, const GeoLocationRegion &coordinateRegion);

    // The activity bits of a path profile for the way types: driving, biking, walking.
    static quint64 qualifiedActivitiesForWayTypes(OSMWayTypes wayTypes);

private:
    // The manager when the object is given and the manager still exists (each absence reported).
    std::shared_ptr<TrackNetworkModelManager> checkedModel(const OSMNodePtr &osmNode);
    std::shared_ptr<TrackNetworkModelManager> checkedModel(const OSMWayPtr &osmWay);

    std::weak_ptr<TrackNetworkModelManager> _model;
    QHash<QString, std::shared_ptr<TNLocation>> _osmNodeIDToModelLocation;
    QHash<QString, std::shared_ptr<TNPath>> _osmWayIDToModelPath;
};
