#pragma once

#include "OSMNetworkTypes.h"

#include "GeoLocationIndexCoordinate.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

// Column, row and zoom of a tile of the routing model's grid: with zoom 13 and extent 256 the
// web-mercator tiles of zoom 13, x counted eastwards from −180°, y southwards from the north edge.
using OSMTileIndexCoordinate = GeoLocationIndexCoordinate;

// Resolves an OSM way number into the way the routing model holds, or null.
using OSMWayLookup = std::function<OSMWayPtr(std::uint64_t wayID)>;

class OSMTile;
using OSMTilePtr = std::shared_ptr<OSMTile>;

// The road data of one grid tile of the routing model as the tile cache keeps it on disk: its
// index coordinate and the ways, with their nodes, imported for it. A tile is built for writing
// from the ways of an import, or read back from its file, filtered once against what the model
// holds and dropped.
//
// The file is a cache and its format our own: a fixed header ("OSMT", format version, payload
// length, CRC-32 of the payload), then the payload of the tile's index coordinate, every
// distinct node in its archive form and every way in its archive form. Only these typed records
// are read; a file that is short, long, of another version, fails its checksum, names another
// tile or holds counts its bytes cannot hold is no tile at all.
class OSMTile : public std::enable_shared_from_this<OSMTile>
{
public:
    static constexpr char FileMagic[4] = {'O', 'S', 'M', 'T'};
    static constexpr std::uint32_t FileFormatVersion = 1;
    // Magic, version, payload length and checksum.
    static constexpr qsizetype FileHeaderSize = 4 + 4 + 8 + 4;

    // A tile for writing; the ways are expected.
    OSMTile(OSMTileIndexCoordinate indexCoordinate, std::vector<OSMWayPtr> ways);
    static OSMTilePtr initWithIndexCoordinate(OSMTileIndexCoordinate indexCoordinate, std::vector<OSMWayPtr> ways);
    OSMTile(const OSMTile &) = delete;
    OSMTile &operator=(const OSMTile &) = delete;

    // ---- File form ----
    // The whole file: header and payload.
    QByteArray encode() const;
    // The tile of the file's bytes, its nodes and ways pending until filtered; null when the
    // bytes are no tile of that index coordinate (see above).
    static OSMTilePtr initWithData(const QByteArray &data, OSMTileIndexCoordinate expected);

    OSMTileIndexCoordinate indexCoordinate() const { return _indexCoordinate; }
    // The ways of a tile built for writing; empty in a tile read from a file.
    const std::vector<OSMWayPtr> &ways() const { return _ways; }
    // The distinct nodes of the ways, gathered on first use. Expected only of a tile built for
    // writing (a read tile reports and answers none).
    std::vector<OSMNodePtr> nodes() const;

    // Hands the tile to the shared serializer to be written (the tile is one made shared). The
    // file's bytes are made here, on the owner's queue: the nodes belong to the routing model,
    // which goes on changing them (altitudes, the ways they list) while the file is written.
    void writeToDisk();
    // The bytes made by writeToDisk, else made now.
    QByteArray fileData() const;

    // Makes the ways read from the file part of the model's network, once: the ways the model
    // does not know yet (wayLookup answers null), in file order, whose node numbers are resolved
    // into the model's nodes where it has them and into the file's nodes otherwise. The file's
    // nodes and ways are let go.
    std::vector<OSMWayPtr> filterDecodedWaysWithNodeLookup(const OSMNodeLookup &nodeLookup, const OSMWayLookup &wayLookup);

    using LoadCompletion = std::function<void(const std::vector<OSMWayPtr> &ways, const platform::Error &error)>;
    // Reads the tile's file through the shared serializer and filters its ways on the
    // completion queue, where the completion gets them, or the read error (Cocoa 260 when the
    // tile has no file).
    static void loadWaysWithIndexCoordinate(OSMTileIndexCoordinate indexCoordinate, OSMNodeLookup nodeLookup,
                                            OSMWayLookup wayLookup, TBDispatchQueuePtr completionQueue,
                                            LoadCompletion completionHandler);

private:
    OSMTileIndexCoordinate _indexCoordinate;
    std::vector<OSMWayPtr> _ways;
    // The lock stands in for a queue of the tile's own: a city's worth of tiles need no threads,
    // only the node gathering and the filtering kept apart.
    mutable std::mutex _mutex;
    mutable std::optional<std::vector<OSMNodePtr>> _nodes;
    std::optional<std::vector<OSMNodePtr>> _decodeNodes;
    std::optional<std::vector<OSMWayPtr>> _decodeWays;
    QByteArray _fileData;
};
