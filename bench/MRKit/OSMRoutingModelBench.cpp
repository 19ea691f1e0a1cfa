// The road network's loading paths, each beside a plain reference in the same run:
//   - a dense routing tile (30,000 and 7,500 nodes on a grid of streets inside one zoom-13 tile)
//     read from its file, decoded, filtered against the model and merged into a fresh model with
//     its region index (the goal: at most 40 ms for 30,000 nodes), beside a plain read of the
//     file's bytes;
//   - an Overpass answer of 10 MB and 2 MB parsed and turned into ways (the goal: at most 1 s
//     for 10 MB), beside a plain QJsonDocument parse of the same bytes;
//   - the resident set a model grows by when it holds 100 and 25 regions of 10,000 nodes each,
//     loaded from tile files, with the bytes per node.

#include "OSMJSONImporter.h"
#include "OSMNode.h"
#include "OSMRoutingModel.h"
#include "OSMTile.h"
#include "OSMWay.h"
#include "PlainComparison.h"
#include "ResidentSet.h"

#include "MVProjection.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// A grid of side × side junctions filling most of the region's tile, joined by streets along
// its rows and columns, each street cut into ways of at most a hundred nodes, as a dense city
// quarter is mapped.
std::vector<OSMWayPtr> osmRoutingGridWays(const MVProjection &projection, OSMTileIndexCoordinate region, int side,
                                          std::uint64_t firstID)
{
    // The grid starts 45% of the span south and west of the centre and advances by 0.9 / side of
    // the span, so with side 100 the offsets run from -0.45 to +0.441. Every node therefore lies
    // inside the region's own tile, away from its edges.
    const GeoLocationRegion box = projection.tileCoordinateRegionForTileIndex(region);
    std::vector<OSMNodePtr> nodes;
    nodes.reserve(std::size_t(side * side));
    // Row-major order with consecutive IDs: the node at row r, column c sits at index r * side + c
    // and has the ID firstID plus that index. The lookup and both street loops below rely on this.
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            nodes.push_back(std::make_shared<OSMNode>(
                firstID + std::uint64_t(r * side + c),
                CLLocationCoordinate2D{box.center.latitude - box.span.latitudeDelta * 0.45
                                           + box.span.latitudeDelta * 0.9 * r / side,
                                       box.center.longitude - box.span.longitudeDelta * 0.45
                                           + box.span.longitudeDelta * 0.9 * c / side}));
    // Turns an ID back into an index by subtraction alone, so it is valid only for IDs from
    // firstID to firstID + side * side - 1.
    const OSMNodeLookup lookup = [&](std::uint64_t id) { return nodes[std::size_t(id - firstID)]; };
    std::vector<OSMWayPtr> ways;
    std::uint64_t wayID = firstID;
    const auto street = [&](auto at) {
        // The step is 99 but the end is inclusive, so consecutive ways share their boundary node
        // and the street stays connected. With side 173 the ways cover nodes 0 to 99 and 99 to
        // 172; with side 100 a single way covers 0 to 99. Stopping before side - 1 prevents a last
        // way of only one node.
        for (int start = 0; start < side - 1; start += 99) {
            QJsonArray ids;
            for (int i = start; i <= std::min(side - 1, start + 99); ++i)
                ids.append(qint64(at(i)->nodeID()));
            ways.push_back(OSMWay::initWithJSON(
                QJsonObject{{"id", qint64(wayID++)}, {"nodes", ids}, {"tags", QJsonObject{{"highway", "residential"}}}},
                lookup));
        }
    };
    // Each node ends up in one row street and one column street, which makes it a junction. Side
    // 173 gives 2 × 173 streets of two ways each, 692 ways; side 87 gives 174.
    for (int r = 0; r < side; ++r)
        street([&](int i) { return nodes[std::size_t(r * side + i)]; });
    for (int c = 0; c < side; ++c)
        street([&](int i) { return nodes[std::size_t(i * side + c)]; });
    return ways;
}

// Returns the path of the written tile, or an empty string when the file can't be opened. The file
// is named by x and y only, so a second tile for the same region in the same folder replaces the
// first. The projection is fixed at zoom 13, which the region has to match.
QString osmRoutingWriteTile(const QTemporaryDir &folder, OSMTileIndexCoordinate region, int side, std::uint64_t firstID)
{
    const MVProjection projection(13, 256);
    const QString path = folder.filePath(QStringLiteral("%1-%2.osmtile").arg(region.x).arg(region.y));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(OSMTile::initWithIndexCoordinate(region, osmRoutingGridWays(projection, region, side, firstID))->encode());
    return path;
}

// Each call makes a new queue and an empty model, so no region loaded by an earlier iteration can
// shorten the next load.
std::shared_ptr<OSMRoutingModel> osmRoutingFreshModel()
{
    return OSMRoutingModel::initWithDispatchQueue(
        TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMRoutingModelBench")), 13);
}

void BM_OSMRoutingTileLoad(benchmark::State &state)
{
    // The argument is rounded to the nearest square grid: 30,000 becomes 173 × 173 = 29,929 nodes
    // and 7,500 becomes 87 × 87 = 7,569. The nodes counter reports the rounded figure.
    const int side = int(std::lround(std::sqrt(double(state.range(0)))));
    const OSMTileIndexCoordinate region{4357, 2839, 13};
    QTemporaryDir folder;
    const QString path = osmRoutingWriteTile(folder, region, side, 1);
    if (path.isEmpty()) {
        state.SkipWithError("the tile could not be written");
        return;
    }
    std::vector<double> loadTimes;
    std::vector<double> readTimes;
    std::size_t ways = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto model = osmRoutingFreshModel();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // The model is used on its own queue, and the synchronous call keeps the clock running
        // until the import block has returned. The way count is taken in the same block.
        model->dispatchQueue()->synchronouslyDispatchBlock([&] {
            model->importCachedDataAtURL(QUrl::fromLocalFile(path), region);
            ways = model->ways().size();
        });
        loadTimes.push_back(plaincomparison::secondsSince(start));
        // The reference read has its own clock while the benchmark's timer is paused, so it enters
        // the ratio but not the reported iteration time. Disposing of the model is left out of
        // both.
        state.PauseTiming();
        const auto plainStart = std::chrono::steady_clock::now();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            benchmark::DoNotOptimize(file.readAll());
        readTimes.push_back(plaincomparison::secondsSince(plainStart));
        model->dispose();
        state.ResumeTiming();
    }
    const double load = plaincomparison::median(loadTimes);
    const double read = plaincomparison::median(readTimes);
    state.counters["loadMs"] = load * 1000;
    state.counters["plainReadMs"] = read * 1000;
    state.counters["ratio"] = read > 0 ? load / read : 0;
    state.counters["nodes"] = double(side * side);
    state.counters["ways"] = double(ways);
    state.counters["fileKiB"] = double(QFileInfo(path).size()) / 1024;
}

// An Overpass answer of about the size: streets of ten nodes each, their nodes after them.
QByteArray osmRoutingOverpassAnswer(qint64 bytes)
{
    QJsonArray elements;
    QJsonArray nodeElements;
    qint64 size = 0;
    std::uint64_t nodeID = 1;
    // The size is an estimate: each pass adds 10 × 59 + 136 = 726 bytes, so 10 MiB stops after
    // 14,444 ways with 144,440 nodes. The answerMiB counter shows the real size.
    for (std::uint64_t wayID = 1; size < bytes; ++wayID) {
        QJsonArray ids;
        for (int i = 0; i < 10; ++i, ++nodeID) {
            ids.append(qint64(nodeID));
            // Latitude advances with the ID and wraps every 5,000 nodes, when longitude moves one
            // step, so no two nodes share a position. Node 1 is at 48.10001, 11.5 and node 5001 at
            // 48.10001, 11.50001.
            nodeElements.append(QJsonObject{{"type", "node"},
                                            {"id", qint64(nodeID)},
                                            {"lat", 48.1 + double(nodeID % 5000) * 1e-5},
                                            {"lon", 11.5 + double(nodeID / 5000) * 1e-5}});
            size += 59;
        }
        elements.append(QJsonObject{{"type", "way"},
                                    {"id", qint64(wayID)},
                                    {"nodes", ids},
                                    {"tags", QJsonObject{{"highway", "residential"}, {"name", "Street"}}}});
        size += 136;
    }
    for (const QJsonValue &n : nodeElements)
        elements.append(n);
    return QJsonDocument(QJsonObject{{"version", 0.6}, {"elements", elements}}).toJson(QJsonDocument::Compact);
}

void BM_OSMOverpassAnswer(benchmark::State &state)
{
    const QByteArray body = osmRoutingOverpassAnswer(state.range(0) * 1024 * 1024);
    const TBDispatchQueuePtr queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMOverpassBench"));
    std::vector<double> importTimes;
    std::vector<double> parseTimes;
    std::size_t ways = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto importer = OSMJSONImporter::initWithDispatchQueue(queue);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        // The timed block covers both decoding the bytes and making the ways, so the ratio to the
        // plain parse shows what the second step adds.
        queue->synchronouslyDispatchBlock([&] {
            platform::Error error;
            const QJsonObject json = OSMJSONImporter::jsonObjectForAnswer(body, &error);
            importer->waysForJSONElements(json.value(QStringLiteral("elements")), 0,
                                          [&](const std::vector<OSMWayPtr> &made, OSMRoutingImportOptions,
                                              const platform::Error &) { ways = made.size(); });
        });
        importTimes.push_back(plaincomparison::secondsSince(start));
        state.PauseTiming();
        const auto plainStart = std::chrono::steady_clock::now();
        // The parsed document is a temporary, so freeing it counts towards the plain time, just as
        // the JSON object's release at the end of the block above counts towards the import.
        benchmark::DoNotOptimize(QJsonDocument::fromJson(body));
        parseTimes.push_back(plaincomparison::secondsSince(plainStart));
        importer->dispose();
        state.ResumeTiming();
    }
    const double import = plaincomparison::median(importTimes);
    const double parse = plaincomparison::median(parseTimes);
    state.counters["importMs"] = import * 1000;
    state.counters["plainParseMs"] = parse * 1000;
    state.counters["ratio"] = parse > 0 ? import / parse : 0;
    state.counters["answerMiB"] = double(body.size()) / (1024 * 1024);
    state.counters["ways"] = double(ways);
}

void BM_OSMRoutingModelRegionsResidentSet(benchmark::State &state)
{
    const int regions = int(state.range(0));
    constexpr int Side = 100;
    QTemporaryDir folder;
    std::vector<std::pair<QString, OSMTileIndexCoordinate>> files;
    for (int i = 0; i < regions; ++i) {
        // Lays the regions out in rows of ten distinct tiles: i = 37 gives x 4307, y 2803.
        const OSMTileIndexCoordinate region{4300 + i % 10, 2800 + i / 10, 13};
        // ID ranges start a million apart while a tile uses only 10,000 node IDs, so tiles never
        // share a node or way ID. The third tile's nodes run from 2,000,001 to 2,010,000.
        files.push_back({osmRoutingWriteTile(folder, region, Side, std::uint64_t(i) * 1000000 + 1), region});
    }
    double growthMiB = 0;
    std::size_t nodes = 0;
    for (auto _ : state) {
        // Hands free heap pages back to the system first. Otherwise the model could fill memory
        // left over from writing the tiles, and the growth would come out too small.
        malloc_trim(0);
        const long before = residentset::statusKiB("VmRSS");
        const auto model = osmRoutingFreshModel();
        model->dispatchQueue()->synchronouslyDispatchBlock([&] {
            for (const auto &[path, region] : files)
                model->importCachedDataAtURL(QUrl::fromLocalFile(path), region);
            nodes = model->nodes().size();
        });
        // Read while the model is still alive; after dispose the figure would no longer show what
        // the loaded regions occupy.
        growthMiB = double(residentset::statusKiB("VmRSS") - before) / 1024;
        state.PauseTiming();
        model->dispose();
        state.ResumeTiming();
    }
    state.counters["regions"] = regions;
    state.counters["nodes"] = double(nodes);
    state.counters["rssGrowthMiB"] = growthMiB;
    // Ways, indexes and the model itself are spread over the nodes too. A growth of 50 MiB over
    // 250,000 nodes would give about 210 bytes per node.
    state.counters["bytesPerNode"] = nodes ? growthMiB * 1024 * 1024 / double(nodes) : 0;
}

} // namespace

// Wall-clock time is used because work handed to a dispatch queue may run on another thread, which
// the default CPU time of the main thread would miss.
BENCHMARK(BM_OSMRoutingTileLoad)->Arg(30000)->Arg(7500)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();
BENCHMARK(BM_OSMOverpassAnswer)->Arg(10)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
// A single iteration, since a second would start from a heap the first had already grown.
BENCHMARK(BM_OSMRoutingModelRegionsResidentSet)
    ->Arg(100)
    ->Arg(25)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
