#pragma once

#include "OSMNetworkTypes.h"

#include "CLLocationCoordinate2D.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QDataStream;
class GeoLocationTrack;
class MKMapPointPath;
class TNPath;

namespace platform {
class Error;
class XMLElement;
}

// A way of the OpenStreetMap road network: an OSM way number, its tags, its ordered nodes (the
// network's own node objects, shared with every other way through them), and what is derived
// from them: the way types and routing priorities of its tags, its identifier text, its course,
// track, map-point path and OSM path. Everything derived is worked out once and kept, because
// the router asks for it many times per search; invalidateNodeCaches() and
// didReceiveMemoryWarning() give the memory back.
//
// A plain object like its nodes (a city holds some ten thousand ways). Not synchronised: made
// and changed on its owner's queue, then only read; the caches assume that no two threads ask
// for them at the same time.
//
// The class operations decide what a way is for from its tags (OSMWay+WayTypes.cpp, over the
// rules of OSMWayTypeRules).
class OSMWay : public std::enable_shared_from_this<OSMWay>
{
public:
    // ---- Creation ----
    // A way of an Overpass answer: wayID from "id", tags from "tags" (string values; none
    // without a "tags" object), way types classified from those tags, and the numbers of
    // "nodes" passed through the lookup in order, where a number the lookup does not know is
    // left out; every node of the list then lists the way. A way of OSMWayNodeCountLimit or
    // more node numbers is refused (null), since its edges could not be told apart.
    static OSMWayPtr initWithJSON(const QJsonObject &jsonDict, const OSMNodeLookup &nodesLookup);
    // The tags of an Overpass element's "tags" value: its members whose values are texts; none
    // when the value is no object.
    static std::optional<OSMTags> tagsWithJSON(const QJsonValue &tags);
    // A way read back from its archive form: wayID, tags and the node numbers, pending until
    // updateDecodeRelationsWithNodesLookup(). Null when the stream runs out, is damaged, or
    // holds a way of OSMWayNodeCountLimit or more nodes.
    static OSMWayPtr initWithCoder(QDataStream &coder);

    // Legacy forms: a way named by an identifier text (wayID the number of a decimal
    // identifier, else 0), without nodes; a missing identifier is reported.
    static OSMWayPtr initWithIdentifier(const QString &identifier);
    // A way named by the element's "ref" attribute.
    static OSMWayPtr initWithXMLReference(const platform::XMLElement &element);
    // A way mirrored from a path of the road-network store: the identifier is the last part of
    // the path's identifier, with one new node per location of the path's nodes in order (the
    // nodes do not list the way, as with the other legacy forms); the way stays linked to it.
    static OSMWayPtr initWithModelPath(const std::shared_ptr<TNPath> &path);

    explicit OSMWay(std::uint64_t wayID);
    ~OSMWay();
    OSMWay(const OSMWay &) = delete;
    OSMWay &operator=(const OSMWay &) = delete;

    // ---- Archive form ----
    // Writes wayID, the numbers of the nodes in order ("relatedNodeIDs") and the tags when
    // there are any, with fixed sizes; the routing-tile file stores ways so. A way whose node
    // numbers are still pending writes those.
    void encodeWithCoder(QDataStream &coder) const;
    // Makes a decoded way complete once its owner knows all nodes: maps the pending numbers
    // through the lookup (numbers it does not know are left out, after a report), drops them and
    // lets every node list the way. Reported when the way already has nodes.
    void updateDecodeRelationsWithNodesLookup(const OSMNodeLookup &nodesLookup);
    // The node numbers read from an archive and not yet resolved.
    const std::vector<std::uint64_t> &pendingNodeIDs() const { return _coderNodeIDs; }

    // ---- Legacy node list ----
    // Makes the node list an empty list when there is none.
    void ensureNodes();
    // Append at the end and drop the node caches; the nodes' ways lists are left alone.
    void appendNode(const OSMNodePtr &node);
    void appendNodes(const std::vector<OSMNodePtr> &nodes);

    // ---- Values ----
    std::uint64_t wayID() const { return _wayID; }
    // The tags, or null when the way has none (which is not the same as an empty dictionary).
    const OSMTags *tags() const { return _tags ? &*_tags : nullptr; }
    void setTags(std::optional<OSMTags> tags);
    const std::vector<OSMNodePtr> &nodes() const { return _nodes; }
    // The decimal text of wayID, made on first use; for legacy ways the identifier given.
    const QString &identifier() const;

    // ---- Derived data, built from the nodes on first use ----
    // One location per node.
    const QList<CLLocation> &course() const;
    // The course as a track titled "osm.way.<identifier>".
    std::shared_ptr<GeoLocationTrack> track() const;
    // The course as a map-point path.
    std::shared_ptr<MKMapPointPath> mapPointPath() const;
    // The nodes as an OSM path, with the way's length (a way of fewer than two nodes is
    // reported by the path).
    OSMPathPtr osmPath() const;
    // Drops course, track, map-point path, OSM path and the pending node numbers.
    void invalidateNodeCaches();
    // invalidateNodeCaches(), and the identifier text when it was made from wayID.
    void didReceiveMemoryWarning();

    // ---- Way types and priorities ----
    // The stored bits; while they are 0 the tags are classified again on every call, until a
    // result that is not 0 is stored.
    OSMWayTypes wayTypes() const;
    // Stores the bits a parser worked out.
    void setWayTypes(OSMWayTypes wayTypes);
    // describeWaysTypes() of the way types.
    QStringList wayTypesAsStrings() const;
    // The routing priority for the routing type, worked out once from the tags. A routing type
    // of OSMRoutingTypeCount or more is reported and answers "forbidden".
    OSMRoutingPriority wayPriorityForRoutingType(OSMRoutingType routingType) const;

    // ---- Link to the road-network store ----
    // Has nothing to read from an OSM XML element: succeeds.
    bool updadeFromXMLNode(const platform::XMLElement &element, platform::Error *error);
    // The store path that mirrors this way, or null.
    std::shared_ptr<TNPath> modelPath() const { return _modelPath; }
    // Links the way to the path (a way keeps the path it was first linked to: another one is
    // reported and left alone); a first link names it "osm/way/<identifier>" and gives it the
    // nodes' store locations in order, which every node is expected to have.
    void migrateToModelPath(const std::shared_ptr<TNPath> &modelPath);

    // ---- Identity ----
    // A way of the same wayID.
    bool isEqual(const OSMWay *other) const;
    std::uint64_t hash() const { return _wayID; }
    // "<OSMWay: 0x…>", then "\n wayID: <n>" (unless 0), "\n wayTypes: <names joined by ,>"
    // (when there are any) and "\n nodes: <count> <0x…>".
    QString description() const;

    // ---- Class operations: way types and routing priorities ----
    // Loads the routing rules ("OSMWayTypeRouting.conf") once per process.
    static void ensureRoutableTags();
    // The keys of the routing rules in order of first appearance, without the keys that only
    // refine a way (foot, sidewalk, cycleway, bicycle_road, bicycle): each becomes a clause of
    // the Overpass query.
    static QStringList routableKeys();
    // The union of the bits of the rule for exactly this tag; 0 without one.
    static OSMWayTypes wayTypesForTagKey(const QString &key, const QString &tagValue);
    // The classification of a tag dictionary (null for none). Every operation that takes a way
    // number accepts it and works from the tags alone.
    static OSMWayTypes wayTypesForTags(const OSMTags *tags, std::uint64_t wayID);
    // The means of travel that the tags still allow explicitly (foot=yes, bicycle=yes,
    // motorized=yes) out of the given bits.
    static OSMWayTypes resolvedAccessRestrictionsForWayTypes(OSMWayTypes wayTypes, const OSMTags &tags);
    // Whether the way's types, structures and lone annotations taken into account, share a bit
    // with the mask.
    static bool matchesWayTypes(OSMWayTypes mask, const OSMTags *tags, std::uint64_t wayID);
    // The routing priority (0 to 3) of a tag dictionary for a routing type.
    static OSMRoutingPriority priorityAccessForRoutingType(OSMRoutingType routingType, const OSMTags *tags,
                                                           std::uint64_t wayID);
    // The names of the bits that are set: "motorized", "bike", "foot", "horse", "train", "boat",
    // "limited", "restricted", "ignore", "structure", "unknown", in this order.
    static QStringList describeWaysTypes(OSMWayTypes wayTypes);
    // "forbidden", "avoid", "normal", "prefer"; a null string for any other value.
    static QString describePriority(OSMRoutingPriority priority);

private:
    // Lets every node of the list list this way.
    void registerWithNodes();

    std::uint64_t _wayID = 0;
    std::optional<OSMTags> _tags;
    std::vector<OSMNodePtr> _nodes;
    std::vector<std::uint64_t> _coderNodeIDs;
    mutable OSMWayTypes _wayTypes = OSMWayTypeNone;
    // One per routing type; -1 until asked for.
    mutable std::array<signed char, OSMRoutingTypeCount> _wayPriorityForType{-1, -1, -1};
    mutable QString _identifier;
    bool _identifierGiven = false;
    mutable std::optional<QList<CLLocation>> _course;
    mutable std::shared_ptr<GeoLocationTrack> _track;
    mutable std::shared_ptr<MKMapPointPath> _mapPointPath;
    mutable OSMPathPtr _osmPath;
    std::shared_ptr<TNPath> _modelPath;
};

// Called with the bit of a routing type before its priority is worked out; has no effect.
void OSMWayAssertSingleWayType(OSMWayTypes wayType);
