/*
 * Turns the ways of one grid tile into a checksummed byte file and back. For writing, nodes()
 * gathers the nodes the ways share, encode() serialises both, and writeToDisk() keeps the bytes
 * and passes the tile to the serializer. For reading, initWithData() validates the bytes and parks
 * the decoded records in the pending members, and filterDecodedWaysWithNodeLookup() later joins
 * them to the caller's network and empties those members. A tile is thus in one of two states,
 * built with ways or pending, and the mutex guards the node cache and the pending records.
 */
#include "OSMTile.h"

#include "OSMNode.h"
#include "OSMTileSerializer.h"
#include "OSMWay.h"

#include "HVDebug.h"

#include "Platform/Compress/Compression.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace {

// The fixed sizes of the archive forms: a node is its number and three doubles; a way at least
// its number, its node count and its tag flag.
constexpr qint64 ArchivedNodeSize = 8 + 3 * 8;
constexpr qint64 SmallestArchivedWaySize = 8 + 4 + 1;

// Encoder and decoder both set up their stream here and must agree on every setting. Double
// precision also keeps each double at eight bytes, which ArchivedNodeSize counts on.
void prepareTileStream(QDataStream &stream)
{
    // Fixed so that a file written by one build reads in every other.
    stream.setVersion(QDataStream::Qt_6_4);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

} // namespace

OSMTile::OSMTile(OSMTileIndexCoordinate indexCoordinate, std::vector<OSMWayPtr> ways)
    : _indexCoordinate(indexCoordinate)
    , _ways(std::move(ways))
{
}

OSMTilePtr OSMTile::initWithIndexCoordinate(OSMTileIndexCoordinate indexCoordinate, std::vector<OSMWayPtr> ways)
{
    return std::make_shared<OSMTile>(indexCoordinate, std::move(ways));
}

// Collects each node object once, in order of first appearance: ways A-B-C and C-D give A, B, C,
// D. Identity is the pointer, not the node number. The list is returned by value, so callers hold
// no reference into state guarded by the lock.
std::vector<OSMNodePtr> OSMTile::nodes() const
{
    const std::lock_guard lock(_mutex);
    // Only reports; a tile read from a file has no ways, so the list below comes out empty.
    if (_decodeNodes)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for _decodeNodes == nil");
    if (!_nodes) {
        std::vector<OSMNodePtr> nodes;
        std::unordered_set<const OSMNode *> seen;
        for (const OSMWayPtr &way : _ways) {
            if (!way)
                continue;
            for (const OSMNodePtr &node : way->nodes())
                if (seen.insert(node.get()).second)
                    nodes.push_back(node);
        }
        _nodes = std::move(nodes);
    }
    return *_nodes;
}

QByteArray OSMTile::encode() const
{
    // nodes() takes the mutex, which is not recursive, so encode() must not be called while it is
    // held.
    const std::vector<OSMNodePtr> allNodes = nodes();
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        prepareTileStream(out);
        out << qint64(_indexCoordinate.x) << qint64(_indexCoordinate.y) << quint64(_indexCoordinate.z);
        out << quint32(allNodes.size());
        for (const OSMNodePtr &node : allNodes)
            node->encodeWithCoder(out);
        // Null ways are left out of the count just as they are skipped when writing. A count that
        // disagreed with the records would make the decoder refuse the file.
        quint32 wayCount = 0;
        for (const OSMWayPtr &way : _ways)
            wayCount += way ? 1 : 0;
        out << wayCount;
        for (const OSMWayPtr &way : _ways)
            if (way)
                way->encodeWithCoder(out);
    }
    // Header layout: magic at 0, version at 4, payload length at 8, checksum at 16, 20 bytes in
    // all. Length and checksum cover the payload only.
    QByteArray file(FileHeaderSize, Qt::Uninitialized);
    char *header = file.data();
    std::memcpy(header, FileMagic, 4);
    qToBigEndian(FileFormatVersion, header + 4);
    qToBigEndian(quint64(payload.size()), header + 8);
    qToBigEndian(platform::Compression::crc32(payload), header + 16);
    return file + payload;
}

OSMTilePtr OSMTile::initWithData(const QByteArray &data, OSMTileIndexCoordinate expected)
{
    // The size test comes first, since the header reads below need all 20 bytes to be there.
    if (data.size() < FileHeaderSize || std::memcmp(data.constData(), FileMagic, 4) != 0)
        return nullptr;
    const char *header = data.constData();
    if (qFromBigEndian<quint32>(header + 4) != FileFormatVersion)
        return nullptr;
    // The length must match exactly: a file of 120 bytes has to state 100. Cut-off and padded
    // files both end here, before the checksum is computed.
    if (qFromBigEndian<quint64>(header + 8) != quint64(data.size() - FileHeaderSize))
        return nullptr;
    // The payload is read in place, from the mapped file.
    const QByteArray payload = QByteArray::fromRawData(header + FileHeaderSize, data.size() - FileHeaderSize);
    if (qFromBigEndian<quint32>(header + 16) != platform::Compression::crc32(payload))
        return nullptr;

    // The stream reads from borrowed bytes, so data has to stay alive until decoding is done.
    QDataStream in(payload);
    prepareTileStream(in);
    qint64 x = 0;
    qint64 y = 0;
    quint64 z = 0;
    in >> x >> y >> z;
    if (in.status() != QDataStream::Ok || x != expected.x || y != expected.y || z != expected.z)
        return nullptr;

    const auto bytesLeft = [&in] { return in.device()->bytesAvailable(); };
    quint32 nodeCount = 0;
    in >> nodeCount;
    // Bounds the count by the bytes that remain before memory is reserved for it. At 32 bytes a
    // node, 320 bytes left allow at most 10 nodes; a larger count is refused.
    if (in.status() != QDataStream::Ok || qint64(nodeCount) > bytesLeft() / ArchivedNodeSize)
        return nullptr;
    std::vector<OSMNodePtr> nodes;
    nodes.reserve(nodeCount);
    for (quint32 i = 0; i < nodeCount; ++i) {
        OSMNodePtr node = OSMNode::initWithCoder(in);
        if (!node)
            return nullptr;
        nodes.push_back(std::move(node));
    }
    quint32 wayCount = 0;
    in >> wayCount;
    // The same bound with the smallest possible way, 13 bytes: 130 bytes left allow at most 10
    // ways. Real ways may be longer, so this limits the reservation and does not prove the count
    // right.
    if (in.status() != QDataStream::Ok || qint64(wayCount) > bytesLeft() / SmallestArchivedWaySize)
        return nullptr;
    std::vector<OSMWayPtr> ways;
    ways.reserve(wayCount);
    for (quint32 i = 0; i < wayCount; ++i) {
        OSMWayPtr way = OSMWay::initWithCoder(in);
        if (!way)
            return nullptr;
        ways.push_back(std::move(way));
    }
    // Catches a read that failed in the last record as well as bytes left over after it.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return nullptr;

    // The decoded ways go into the pending member, not into ways(), because their node numbers are
    // still to be resolved.
    auto tile = std::make_shared<OSMTile>(expected, std::vector<OSMWayPtr>());
    tile->_decodeNodes = std::move(nodes);
    tile->_decodeWays = std::move(ways);
    return tile;
}

void OSMTile::writeToDisk()
{
    // Encoded before the hand-over, so fileData() answers this snapshot from now on, whatever
    // happens to the nodes afterwards.
    _fileData = encode();
    OSMTileSerializer::sharedInstance()->writeTile(shared_from_this());
}

QByteArray OSMTile::fileData() const
{
    // Bytes made here are not kept; without writeToDisk() every call encodes again.
    return _fileData.isNull() ? encode() : _fileData;
}

std::vector<OSMWayPtr> OSMTile::filterDecodedWaysWithNodeLookup(const OSMNodeLookup &nodeLookup,
                                                                const OSMWayLookup &wayLookup)
{
    // Both lookups are tested before returning, so a call lacking both has each one checked.
    const bool haveNodeLookup = HVEnsureNotNil(nodeLookup);
    const bool haveWayLookup = HVEnsureNotNil(wayLookup);
    if (!haveNodeLookup || !haveWayLookup)
        return {};
    // Held while the lookups run, so they must not call back into this tile's nodes() or filter it
    // again.
    const std::lock_guard lock(_mutex);
    // A second call, or a tile built for writing, has nothing pending and gets an empty list.
    if (!_decodeWays || !_decodeNodes)
        return {};

    std::vector<OSMWayPtr> kept;
    kept.reserve(_decodeWays->size());
    // Kept ways are moved out, leaving nulls in the pending list; nothing reads it again before it
    // is reset below.
    for (OSMWayPtr &way : *_decodeWays)
        if (!wayLookup(way->wayID()))
            kept.push_back(std::move(way));

    std::unordered_map<std::uint64_t, OSMNodePtr> index;
    index.reserve(_decodeNodes->size());
    for (OSMNodePtr &node : *_decodeNodes) {
        const std::uint64_t nodeID = node->nodeID();
        OSMNodePtr known = nodeLookup(nodeID);
        // The network's own node wins over the decoded one, so a new way meets existing ways at
        // the same node object. If the network knows node 7 but not 8, the index holds its 7 and
        // the file's 8.
        index[nodeID] = known ? std::move(known) : std::move(node);
    }
    // Refers to the local index and so is valid only during this call. A number the file did not
    // list resolves to null.
    const OSMNodeLookup lookup = [&index](std::uint64_t nodeID) -> OSMNodePtr {
        const auto found = index.find(nodeID);
        return found == index.end() ? nullptr : found->second;
    };
    for (const OSMWayPtr &way : kept)
        way->updateDecodeRelationsWithNodesLookup(lookup);

    _decodeNodes.reset();
    _decodeWays.reset();
    return kept;
}

void OSMTile::loadWaysWithIndexCoordinate(OSMTileIndexCoordinate indexCoordinate, OSMNodeLookup nodeLookup,
                                          OSMWayLookup wayLookup, TBDispatchQueuePtr completionQueue,
                                          LoadCompletion completionHandler)
{
    const bool haveNodeLookup = HVEnsureNotNil(nodeLookup);
    const bool haveWayLookup = HVEnsureNotNil(wayLookup);
    const bool haveQueue = HVEnsureNotNil(completionQueue);
    const bool haveCompletion = HVEnsureNotNil(completionHandler);
    // With an argument missing nothing is loaded and the completion is not called.
    if (!haveNodeLookup || !haveWayLookup || !haveQueue || !haveCompletion)
        return;
    OSMTileSerializer::sharedInstance()->loadTileAtIndexCoordinate(
        indexCoordinate,
        [nodeLookup = std::move(nodeLookup), wayLookup = std::move(wayLookup), completionQueue,
         completionHandler = std::move(completionHandler)](const OSMTilePtr &tile, const platform::Error &error) {
            // Copies tile, error and lookups into the block, because the callback's references may
            // end before the queue runs it.
            completionQueue->asynchronouslyDispatchBlock([=] {
                if (error) {
                    completionHandler({}, error);
                    return;
                }
                // Filtering happens on the completion queue, so both lookups are called there too.
                // No tile and no error gives an empty list with an empty error.
                completionHandler(tile ? tile->filterDecodedWaysWithNodeLookup(nodeLookup, wayLookup)
                                       : std::vector<OSMWayPtr>(),
                                  platform::Error());
            });
        });
}
