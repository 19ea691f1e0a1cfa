#include "PlainComparison.h"

#include "TNLocation.h"
#include "TNModelDescription.h"
#include "TNPath.h"
#include "TNPathProfile.h"
#include "TNSpanTree.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <queue>
#include <vector>

// The span tree settling a whole track network: a square grid of 1k, 5k and 20k locations about
// 100 m apart, each joined to its right and lower neighbour by a path travelled both ways, from
// one corner without an end location or cut-off. Beside it, a plain Dijkstra (binary heap,
// locations by address) over the same stored network, reading the same profiles through the same
// manager: the ratio is what the tree's own bookkeeping costs. Both run on a warm context (the
// network read once before timing), as the route finder's tree does during a search.

namespace TNSpanTreeBench {

struct Network
{
    explicit Network(int count)
    {
        coordinator = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
        coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                QUrl::fromLocalFile(folder.filePath(QStringLiteral("Bench.sqlite"))), {},
                                                nullptr);
        context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        manager = std::make_shared<TrackNetworkModelManager>();
        manager->setManagedObjectContext(context);

        const int side = int(std::ceil(std::sqrt(double(count))));
        std::vector<std::shared_ptr<TNLocation>> grid;
        grid.reserve(std::size_t(side * side));
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column)
                grid.push_back(manager->addLocationAtCoordinate({46.9 + 0.0009 * row, 7.4 + 0.0013 * column}));
        const auto join = [&](const std::shared_ptr<TNLocation> &from, const std::shared_ptr<TNLocation> &to) {
            const auto path = manager->addPathWithCourseLocations({from->location(), to->location()}, {from, to});
            manager->addProfilesForPath(path, 2);
            benchmark::DoNotOptimize(path->distance());
        };
        for (int row = 0; row < side; ++row)
            for (int column = 0; column < side; ++column) {
                const auto &here = grid[std::size_t(row * side + column)];
                if (column + 1 < side)
                    join(here, grid[std::size_t(row * side + column + 1)]);
                if (row + 1 < side)
                    join(here, grid[std::size_t((row + 1) * side + column)]);
            }
        platform::Error error;
        manager->save(&error);
        corner = grid.front();
        farCorner = grid.back();
        locations = int(grid.size());
    }

    static Network &ofSize(int count)
    {
        static QHash<int, std::shared_ptr<Network>> networks;
        if (!networks.contains(count))
            networks.insert(count, std::make_shared<Network>(count));
        return *networks.value(count);
    }

    QTemporaryDir folder;
    platform::PersistentStoreCoordinatorPtr coordinator;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<TrackNetworkModelManager> manager;
    std::shared_ptr<TNLocation> corner;
    std::shared_ptr<TNLocation> farCorner;
    int locations = 0;
};

// The plain reference: a textbook Dijkstra over the same profiles, settling everything; answers
// the distance to the target.
double plainDijkstra(TrackNetworkModelManager &manager, const std::shared_ptr<TNLocation> &start,
                     const std::shared_ptr<TNLocation> &target)
{
    using Entry = std::pair<double, TNLocation *>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    QHash<TNLocation *, double> distances;
    QHash<TNLocation *, std::shared_ptr<TNLocation>> held;
    QSet<TNLocation *> settled;
    distances.insert(start.get(), 0);
    held.insert(start.get(), start);
    open.push({0, start.get()});
    while (!open.empty()) {
        const auto [distance, location] = open.top();
        open.pop();
        if (settled.contains(location))
            continue;
        settled.insert(location);
        const auto here = held.value(location);
        for (const auto &profile : manager.pathProfilesForLocation(here)) {
            const auto farEnd = profile->opositeNode(here);
            if (!farEnd || settled.contains(farEnd.get()))
                continue;
            const auto path = profile->path();
            const double through = distance + (path ? path->distance().value_or(0) : 0);
            if (through < distances.value(farEnd.get(), 1e300)) {
                distances.insert(farEnd.get(), through);
                held.insert(farEnd.get(), farEnd);
                open.push({through, farEnd.get()});
            }
        }
    }
    return distances.value(target.get(), -1);
}

void BM_SpanTreeWholeNetwork(benchmark::State &state)
{
    Network &network = Network::ofSize(int(state.range(0)));
    auto tree = TNSpanTree::spanTreeWithModelManager(network.manager);
    tree->setStartLocation(network.corner);
    tree->updateTree();
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        tree->updateTree();
        times.push_back(plaincomparison::secondsSince(start));
        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        const double plainDistance = plainDijkstra(*network.manager, network.corner, network.farCorner);
        plainTimes.push_back(plaincomparison::secondsSince(start));
        if (std::fabs(plainDistance - tree->shortestDistanceToLocation(network.farCorner)) > 1e-6)
            state.SkipWithError("the tree and the reference disagree");
        state.ResumeTiming();
    }
    state.counters["locations"] = network.locations;
    plaincomparison::reportMedians(state, times, plainTimes);
    tree->dispose();
}
BENCHMARK(BM_SpanTreeWholeNetwork)->Arg(1000)->Arg(5000)->Arg(20000)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace TNSpanTreeBench
