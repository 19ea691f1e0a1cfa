#pragma once

#include "OSMNetworkTypes.h"

#include "CLLocationCoordinate2D.h"
#include "MKGeometry.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QDataStream;
class TNLocation;

namespace platform {
class Error;
class XMLElement;
}

// A node of the OpenStreetMap road network: an OSM node number, a position, an optional height,
// and the ways that list it. A city holds about a hundred thousand of them, so a node is a plain
// object (no key-value coding or observation): it is made by an importer, the tile cache or a
// parser, owned by the ways that list it and by the routing model's node table, and afterwards
// only read.
//
// A node knows its ways without owning them (a way owns its nodes), so that a network dropped
// by its owner is freed whole. Ways register themselves with addWay().
//
// Not synchronised: a node is made and changed on its owner's queue and then only read; the
// caches (map point, leaving segments) are filled on first use and assume no two threads ask
// at the same time.
class OSMNode
{
public:
    // ---- Creation ----
    // A node of an Overpass answer: nodeID from "id", latitude from "lat", longitude from "lon";
    // no altitude and no identifier. A missing dictionary is reported and gives a node with
    // nodeID 0 at (0, 0).
    static OSMNodePtr initWithJSON(const QJsonObject *jsonDict);
    static OSMNodePtr initWithJSON(const QJsonObject &jsonDict) { return initWithJSON(&jsonDict); }
    // A node read back from its archive form (encodeWithCoder); it always has an altitude (0 when
    // it had none). Null when the stream runs out or is damaged.
    static OSMNodePtr initWithCoder(QDataStream &coder);
    // A node mirrored from a location of the road-network store: the identifier is the last part
    // of the location's identifier ("osm/node/123" gives "123", and nodeID 123), coordinate and
    // altitude are the location's, and the node stays linked to it.
    static OSMNodePtr initWithModelLocation(const std::shared_ptr<TNLocation> &location);

    // Legacy forms: a node named by an identifier text, at the geo kit's "no coordinate" marker
    // or at the given coordinate. A missing (null) identifier is reported. When the identifier
    // is a decimal number the node takes it as its nodeID, so that nodes of different
    // identifiers are told apart by number too; otherwise nodeID stays 0.
    static OSMNodePtr initWithIdentifier(const QString &identifier);
    static OSMNodePtr initWithIdentifier(const QString &identifier, CLLocationCoordinate2D coordinade);
    // A node named by the element's "ref" attribute (a way's "nd" child or a relation member).
    static OSMNodePtr initWithXMLReference(const platform::XMLElement &element);

    // A node with the number and position; the forms above build on it.
    OSMNode(std::uint64_t nodeID, CLLocationCoordinate2D coordinate);
    ~OSMNode();
    OSMNode(const OSMNode &) = delete;
    OSMNode &operator=(const OSMNode &) = delete;

    // ---- Archive form ----
    // Writes nodeID, latitude, longitude and altitude (0 when the node has none), in that order
    // and with fixed sizes; the routing-tile file stores nodes so.
    void encodeWithCoder(QDataStream &coder) const;

    // ---- Values ----
    std::uint64_t nodeID() const { return _nodeID; }
    CLLocationCoordinate2D coordinate() const { return _coordinate; }
    // Stores the coordinate and drops the altitude (the relation importer places nodes it made
    // from references). Meant for nodes whose map point nobody asked for yet; a map point
    // already asked for is dropped as well, so it never disagrees with the coordinate.
    void setCoordinate(CLLocationCoordinate2D coordinate);
    // The height in metres; none when the node has no height.
    const std::optional<double> &altitude() const { return _altitude; }
    void setAltitude(std::optional<double> altitude);
    // The identifier given to the legacy forms; for nodes of JSON or an archive the decimal text
    // of nodeID, made on first use, so that every node of a number is stored under one
    // identifier ("osm/node/<nodeID>") whoever made it.
    const QString &identifier() const;

    // The projected position, computed on first use: MKMapPointForCoordinate of a coordinate
    // that passes GeoLocationCoordinate2DIsValid, else MKMapPointVoid (asked again next time).
    MKMapPoint mapPoint() const;
    // A new location at the coordinate, with the altitude when there is one.
    CLLocation location() const;

    // ---- Ways ----
    // The ways that list this node and are still alive, in no particular order.
    std::vector<OSMWayPtr> ways() const;
    std::size_t waysCount() const;
    // Adds the way; a way already listed (the same object) is not added again, and a way of the
    // same non-zero wayID takes the place of the one listed before (a newer copy of that way).
    void addWay(const OSMWayPtr &way);
    // Forgets the way (the same object) and the leaving segments; for an owner that replaces a
    // stale way.
    void removeWay(const OSMWay *way);

    // ---- Segments ----
    // The directed segments that leave this node: for every way and every position at which this
    // very node stands in it, the reverse segment towards the previous node and the forward
    // segment towards the next one. The list of edges is worked out on first use and kept until
    // didReceiveMemoryWarning() or a change of the ways; each call makes new segment objects of
    // it, which hold their ways (so the cache holds none and a network is freed whole).
    std::vector<OSMSegmentPtr> segments() const;
    // The edges segments() lists, without making segment objects and without taking a hold of
    // each way: visit(way, index, direction, to, toNodeID) for each whose way is still there,
    // with the node the edge leads to and its nodeID. For a search that reads the edges of many
    // nodes in a row and needs the segments of its answer only; the way is held elsewhere while
    // it is visited. The nodeID comes with the edge so that a search that knows the node
    // already need not read it.
    template<typename Visit>
    void forEachLeavingEdge(Visit &&visit) const
    {
        if (!_leavingEdges)
            computeLeavingEdges();
        const LeavingEdge *edges = _leavingEdges.get();
        for (std::uint32_t at = 0; at < _leavingEdgeCount; ++at) {
            const LeavingEdge &edge = edges[at];
            if (!edge.way.expired())
                visit(*edge.wayObject, std::uint64_t(edge.index), long(edge.direction), edge.to,
                      edge.toNodeID);
        }
    }
    // Where forEachLeavingEdge will read, for a search that prefetches it some steps ahead:
    // null while the edges are not worked out, and meant for prefetching only (the edges are
    // worked out again after a change of the ways).
    const void *leavingEdgesAddress() const { return _leavingEdges.get(); }
    // Drops the cached list of leaving segments, and the identifier text when it was made from
    // nodeID.
    void didReceiveMemoryWarning();

    // ---- Link to the road-network store ----
    // Reads "lat" and "lon" (0 when missing) of an OSM XML element; a coordinate that fails
    // GeoLocationCoordinate2DIsValid leaves the node as it was and fails with "invalid node
    // coordinate".
    bool updadeFromXMLNode(const platform::XMLElement &element, platform::Error *error);
    // The store location that mirrors this node, or null.
    std::shared_ptr<TNLocation> modelLocation() const;
    // Links the node to the location (a node keeps the location it was first linked to: another
    // one is reported and left alone), names it "osm/node/<identifier>", places it at the node's
    // coordinate, then copies the altitude.
    void migrateToModelLocation(const std::shared_ptr<TNLocation> &location);
    bool needsUpdateModelLocation() const;
    // With a linked location: marks it stale and brings it up to date at once.
    void setNeedsUpdateModelLocation();
    // Copies the altitude into the linked location (reported without one) on the location's
    // context, and clears the mark.
    void updateModelLocation();

    // ---- Identity ----
    // The same object, or a node of the same nodeID.
    bool isEqual(const OSMNode *other) const;
    std::uint64_t hash() const { return _nodeID; }
    // "<OSMNode: 0x…> nodeID: <n> ways: <count> <0x…>".
    QString description() const;

private:
    struct LeavingEdge
    {
        std::weak_ptr<OSMWay> way;
        // The same way and the node the edge leads to (one of the way's), read while the way is
        // there.
        OSMWay *wayObject;
        const OSMNode *to;
        std::uint64_t toNodeID;
        std::uint32_t index;
        std::int32_t direction;
    };
    void computeLeavingEdges() const;

    // The store location of a node that the road-network store keeps; most nodes have none, so
    // it sits behind a pointer.
    struct ModelLink
    {
        std::shared_ptr<TNLocation> location;
        bool needsUpdate = false;
    };

    // What a search reads of every node it meets, together in the object's first bytes: the
    // number, the position and the leaving edges.
    std::uint64_t _nodeID = 0;
    CLLocationCoordinate2D _coordinate{0, 0};
    // Made on first use, in one block that the node points to directly; null until then, so that
    // the many nodes that are never left stay small.
    mutable std::unique_ptr<LeavingEdge[]> _leavingEdges;
    mutable std::uint32_t _leavingEdgeCount = 0;
    bool _identifierGiven = false;
    std::optional<double> _altitude;
    mutable QString _identifier;
    std::unique_ptr<ModelLink> _modelLink;
    mutable MKMapPoint _mapPoint = MKMapPointVoid;
    // Few entries (a node lies on one to four ways): a vector beats a set.
    std::vector<std::weak_ptr<OSMWay>> _ways;
};
