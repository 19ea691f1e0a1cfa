#pragma once

// The shared vocabulary of the road network: way-type bits, routing types and routing
// priorities, the tag dictionary of a way, and the pointer and lookup types that pass nodes and
// ways between the importers, the tile cache, the routing model and the router.

#include <QMap>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class OSMNode;
class OSMWay;
class OSMSegment;
class OSMPath;
using OSMNodePtr = std::shared_ptr<OSMNode>;
using OSMWayPtr = std::shared_ptr<OSMWay>;
using OSMSegmentPtr = std::shared_ptr<OSMSegment>;
using OSMPathPtr = std::shared_ptr<OSMPath>;

// The OSM tags of a way. Kept sorted by key so that every walk over them (the routing
// priority's "the tag met last counts") gives the same answer on every run.
using OSMTags = QMap<QString, QString>;

// The number that an identifier text of decimal digits stands for; none for any other text
// (empty, signs, blanks, other characters, or beyond 64 bits). OSM numbers are positive
// integers, so a text that is not one names no OSM object.
inline std::optional<std::uint64_t> OSMNumberForDecimalIdentifier(QStringView identifier)
{
    if (identifier.isEmpty() || identifier.size() > 20)
        return std::nullopt;
    for (const QChar c : identifier)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qulonglong number = identifier.toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// Resolves an OSM node number into the node the caller keeps, or null.
using OSMNodeLookup = std::function<OSMNodePtr(std::uint64_t nodeID)>;

// Way-type bits: who may travel on a way, or why it is no road. Bit 0x1 is never used.
using OSMWayTypes = std::uint64_t;
inline constexpr OSMWayTypes OSMWayTypeNone = 0;
inline constexpr OSMWayTypes OSMWayTypeMotorized = 0x2;
inline constexpr OSMWayTypes OSMWayTypeBike = 0x4;
inline constexpr OSMWayTypes OSMWayTypeFoot = 0x8;
inline constexpr OSMWayTypes OSMWayTypeHorse = 0x10;
inline constexpr OSMWayTypes OSMWayTypeLimited = 0x20;
inline constexpr OSMWayTypes OSMWayTypeRestricted = 0x40;
inline constexpr OSMWayTypes OSMWayTypeIgnore = 0x80;
inline constexpr OSMWayTypes OSMWayTypeTrain = 0x100;
inline constexpr OSMWayTypes OSMWayTypeBoat = 0x200;
inline constexpr OSMWayTypes OSMWayTypeStructure = 0x400;
inline constexpr OSMWayTypes OSMWayTypeUnknown = 0x800;
// The means of travel a router can use: motor vehicles, bicycles and pedestrians.
inline constexpr OSMWayTypes OSMWayTypeTravel = OSMWayTypeMotorized | OSMWayTypeBike | OSMWayTypeFoot;

// Routing types, an index into a way's cached priorities. Any value other than bike and foot
// counts as motorized.
using OSMRoutingType = long;
inline constexpr OSMRoutingType OSMRoutingTypeMotorized = 0;
inline constexpr OSMRoutingType OSMRoutingTypeBike = 1;
inline constexpr OSMRoutingType OSMRoutingTypeFoot = 2;
inline constexpr OSMRoutingType OSMRoutingTypeCount = 3;

// Routing priorities: how much a router likes a way for one routing type.
using OSMRoutingPriority = long;
inline constexpr OSMRoutingPriority OSMRoutingPriorityForbidden = 0;
inline constexpr OSMRoutingPriority OSMRoutingPriorityAvoid = 1;
inline constexpr OSMRoutingPriority OSMRoutingPriorityNormal = 2;
inline constexpr OSMRoutingPriority OSMRoutingPriorityPrefer = 3;

// The bound on the number of nodes of a way of the road network. A segment's targeting hash
// packs the way number and the index of the segment's first node into one integer,
// wayID × 65536 + index, which names every edge of a way apart only while the way has fewer
// than 65536 nodes. OSM allows 2000 nodes per way; ways of this many nodes or more are refused
// where they enter the network.
inline constexpr std::uint64_t OSMWayTargetingShift = 16;
inline constexpr std::uint64_t OSMWayNodeCountLimit = std::uint64_t(1) << OSMWayTargetingShift;

// Import options of the routing model: how a region that is not loaded may be loaded. The steps
// of a load clear the bits they used; what is left goes back to the callers.
using OSMRoutingImportOptions = std::uint64_t;
// A region that is not loaded may be imported from the Overpass interpreter.
inline constexpr OSMRoutingImportOptions OSMRoutingImportOptionDownload = 0x2;
// After an Overpass import, node altitudes are filled from the elevation service.
inline constexpr OSMRoutingImportOptions OSMRoutingImportOptionUpdateAltitude = 0x4;
// A region imported from the Overpass interpreter is written to the tile cache.
inline constexpr OSMRoutingImportOptions OSMRoutingImportOptionWriteTile = 0x8;
// A region that is not loaded is first read from the tile cache.
inline constexpr OSMRoutingImportOptions OSMRoutingImportOptionReadTile = 0x10;
// The region is loaded again although it is loaded.
inline constexpr OSMRoutingImportOptions OSMRoutingImportOptionReload = 0x400;
// What the road services pass: read, write, altitude and download (0x1E); without download while
// the network is known to be unreachable (0x1C).
inline constexpr OSMRoutingImportOptions OSMRoutingImportOptionsDefault =
    OSMRoutingImportOptionReadTile | OSMRoutingImportOptionWriteTile | OSMRoutingImportOptionUpdateAltitude
    | OSMRoutingImportOptionDownload;
inline constexpr OSMRoutingImportOptions OSMRoutingImportOptionsOffline =
    OSMRoutingImportOptionsDefault & ~OSMRoutingImportOptionDownload;

// Access priorities of the routing model's queries: at once, or queued with 1 served before 2.
// Any other value is never run.
using OSMRoutingAccessPriority = std::uint64_t;
inline constexpr OSMRoutingAccessPriority OSMRoutingAccessPriorityImmediate = 0;
inline constexpr OSMRoutingAccessPriority OSMRoutingAccessPriorityHigh = 1;
inline constexpr OSMRoutingAccessPriority OSMRoutingAccessPriorityLow = 2;
