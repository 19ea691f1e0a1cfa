// Writes a routing tile through a serializer rooted in the folder named by the first argument,
// over and over, until it is killed: a small tile first, then in turn a large and the small one.
// It prints "writing <n>" before the n-th write is handed over and "written <n>" once the file
// is in place, so that the test can kill it (SIGKILL, which no handler sees) while a write runs.

#include "OSMNode.h"
#include "OSMTileSerializer.h"
#include "OSMWay.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

namespace {

// A tile of one way through `count` nodes.
OSMTilePtr tileOfNodes(std::uint64_t count)
{
    std::vector<OSMNodePtr> nodes;
    nodes.reserve(count);
    QJsonArray ids;
    for (std::uint64_t i = 0; i < count; ++i) {
        nodes.push_back(OSMNode::initWithJSON(QJsonObject{
            {"id", qint64(i + 1)}, {"lat", 48.1 + double(i % 1000) * 1e-5}, {"lon", 11.5 + double(i / 1000) * 1e-5}}));
        ids.append(qint64(i + 1));
    }
    std::vector<OSMWayPtr> ways;
    // Ways of at most a thousand nodes each.
    for (std::uint64_t first = 0; first < count; first += 1000) {
        QJsonArray part;
        for (std::uint64_t i = first; i < std::min(count, first + 1000); ++i)
            part.append(qint64(i + 1));
        ways.push_back(OSMWay::initWithJSON(QJsonObject{{"id", qint64(first + 1)}, {"nodes", part},
                                                        {"tags", QJsonObject{{"highway", "track"}}}},
                                            [&nodes](std::uint64_t id) { return nodes[id - 1]; }));
    }
    return OSMTile::initWithIndexCoordinate({4297, 2777, 13}, ways);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const auto serializer = std::make_shared<OSMTileSerializer>(QString::fromLocal8Bit(argv[1]));
    const OSMTilePtr small = tileOfNodes(10);
    const OSMTilePtr large = tileOfNodes(600000);
    for (int n = 0;; ++n) {
        std::printf("writing %d\n", n);
        std::fflush(stdout);
        serializer->writeTile(n % 2 ? large : small);
        // The request passes the front queue twice (intake, then the pass that hands it over),
        // the background queue once and the file manager's queue once.
        serializer->dispatchQueue()->synchronouslyDispatchBlock([] {});
        serializer->dispatchQueue()->synchronouslyDispatchBlock([] {});
        serializer->backgroundQueue()->synchronouslyDispatchBlock([] {});
        serializer->fileManager()->dispatchQueue()->synchronouslyDispatchBlock([] {});
        std::printf("written %d\n", n);
        std::fflush(stdout);
    }
}
