#include "TNModelDescription.h"
#include "TNPath.h"
#include "TrackNetworkMergeContext.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

// Folding imported ways into the track network. Ways are walks of eight points over a lattice of
// crossings 230 to 330 m apart, so that ways meet exactly at shared points, cross each other's nodes and
// repeat each other's stretches: every kind of merge (splits at nodes and at shared points,
// contained and repeated courses) happens. The work per way should stay about the same in either
// size.
//
// Each round builds a fresh store (not timed), adds the ways to it (the plain reference: the
// store's own cost per path, timed) and merges them (timed). Counters: the medians over the rounds
// in milliseconds for 1k and 10k ways, and the ratio of 10k to 1k for the merge and for the
// reference. The goal is a merge ratio within 15.

namespace TrackNetworkMergeBench {

constexpr double LatticeStepDegrees = 0.003;
constexpr int WayPoints = 8;

struct Network
{
    Network()
    {
        coordinator = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
        coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                QUrl::fromLocalFile(folder.filePath(QStringLiteral("Merge.sqlite"))), {}, nullptr);
        context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        manager = std::make_shared<TrackNetworkModelManager>();
        manager->setManagedObjectContext(context);
    }
    ~Network()
    {
        manager->dispose();
        manager.reset();
        context.reset();
    }

    QTemporaryDir folder;
    platform::PersistentStoreCoordinatorPtr coordinator;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<TrackNetworkModelManager> manager;
};

// Ways come in islands of a thousand, each on a square lattice of 15 × 15 crossings. More ways
// cover more land, as an import of more ways does: the islands lie side by side along the
// parallel, four map tiles apart, so that every island meets the region index the same way and
// a way of either size meets as many others.
constexpr int WaysPerIsland = 1000;
constexpr int IslandSide = 15;
constexpr double IslandSpacingDegrees = 4 * 360.0 / 8192;

std::vector<QList<platform::Location>> ways(int count)
{
    std::vector<QList<platform::Location>> result;
    result.reserve(std::size_t(count));
    for (int island = 0; island * WaysPerIsland < count; ++island) {
        std::mt19937 random(11 + island);
        std::uniform_int_distribution<int> cell(0, IslandSide - 1);
        std::uniform_int_distribution<int> direction(0, 3);
        const double west = 7.4 + island * IslandSpacingDegrees;
        const int wanted = std::min(count, (island + 1) * WaysPerIsland);
        while (int(result.size()) < wanted) {
            int x = cell(random);
            int y = cell(random);
            QList<platform::Location> course;
            QList<std::pair<int, int>> visited;
            for (int k = 0; k < WayPoints; ++k) {
                course << platform::Location(46.9 + y * LatticeStepDegrees, west + x * LatticeStepDegrees);
                visited << std::pair{x, y};
                // Onwards to a neighbour not yet on this way.
                for (int attempt = 0; attempt < 8; ++attempt) {
                    const int d = direction(random);
                    const int nx = std::clamp(x + (d == 0) - (d == 1), 0, IslandSide - 1);
                    const int ny = std::clamp(y + (d == 2) - (d == 3), 0, IslandSide - 1);
                    if (!visited.contains(std::pair{nx, ny})) {
                        x = nx;
                        y = ny;
                        break;
                    }
                }
                if (visited.contains(std::pair{x, y}))
                    break;
            }
            if (course.size() >= 2)
                result.push_back(course);
        }
    }
    return result;
}

double milliseconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Round
{
    double addMs = 0;
    double mergeMs = 0;
    std::size_t kept = 0;
};

Round mergeRound(const std::vector<QList<platform::Location>> &courses)
{
    Network network;
    Round round;
    QList<std::shared_ptr<TNPath>> paths;
    const auto addStart = std::chrono::steady_clock::now();
    for (const auto &course : courses)
        paths << network.manager->addPathWithCourseLocations(course);
    round.addMs = milliseconds(std::chrono::steady_clock::now() - addStart);

    auto merger = TrackNetworkMergeContext::mergeContexWithModelManager(network.manager);
    const auto mergeStart = std::chrono::steady_clock::now();
    merger->mergePaths(paths);
    round.mergeMs = milliseconds(std::chrono::steady_clock::now() - mergeStart);
    round.kept = std::size_t(merger->insertedPaths().size());
    merger->dispose();
    return round;
}

void BM_MergeWays(benchmark::State &state)
{
    const int rounds = 3;
    const auto small = ways(1000);
    const auto large = ways(10000);
    for (auto _ : state) {
        std::vector<double> addSmall, addLarge, mergeSmall, mergeLarge;
        std::size_t keptSmall = 0, keptLarge = 0;
        for (int r = 0; r < rounds; ++r) {
            const Round a = mergeRound(small);
            const Round b = mergeRound(large);
            addSmall.push_back(a.addMs);
            mergeSmall.push_back(a.mergeMs);
            addLarge.push_back(b.addMs);
            mergeLarge.push_back(b.mergeMs);
            keptSmall = a.kept;
            keptLarge = b.kept;
        }
        state.counters["merge1k_ms"] = median(mergeSmall);
        state.counters["merge10k_ms"] = median(mergeLarge);
        state.counters["merge_ratio"] = median(mergeLarge) / median(mergeSmall);
        state.counters["add1k_ms"] = median(addSmall);
        state.counters["add10k_ms"] = median(addLarge);
        state.counters["add_ratio"] = median(addLarge) / median(addSmall);
        state.counters["paths1k"] = double(keptSmall);
        state.counters["paths10k"] = double(keptLarge);
    }
}
BENCHMARK(BM_MergeWays)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace TrackNetworkMergeBench

namespace TrackNetworkMergeBench {

// One round of one size, for a profiler.
void BM_MergeWaysOnce(benchmark::State &state)
{
    const auto courses = ways(int(state.range(0)));
    for (auto _ : state) {
        const Round round = mergeRound(courses);
        state.counters["add_ms"] = round.addMs;
        state.counters["merge_ms"] = round.mergeMs;
        state.counters["paths"] = double(round.kept);
    }
}
BENCHMARK(BM_MergeWaysOnce)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace TrackNetworkMergeBench
