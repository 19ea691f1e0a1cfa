#include "TNLocation.h"
#include "TNModelDescription.h"
#include "TNRegion.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace TrackNetworkStoreBench {

// Locations spread evenly (seeded) over a square of about 100 km around Bern.
constexpr CLLocationCoordinate2D centre{46.95, 7.45};
constexpr double spanDegrees = 0.9;

// A store of `count` locations, linked to their tiles, saved once and shared by the benchmarks
// of that size.
struct Store
{
    explicit Store(int count)
    {
        coordinator = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
        coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                QUrl::fromLocalFile(folder.filePath(QStringLiteral("Bench.sqlite"))), {},
                                                nullptr);
        auto [context, manager] = open();
        std::mt19937 random(7);
        std::uniform_real_distribution<double> offset(-spanDegrees / 2, spanDegrees / 2);
        for (int i = 0; i < count; ++i) {
            auto location = std::dynamic_pointer_cast<TNLocation>(context->insertNewObjectForEntityForName(TNLocation::entityName()));
            location->setCoordinate({centre.latitude + offset(random), centre.longitude + offset(random)});
            manager->updateRegionsForLocation(location);
        }
        platform::Error error;
        manager->save(&error);
        manager->dispose();
    }

    std::pair<platform::ManagedObjectContextPtr, std::shared_ptr<TrackNetworkModelManager>> open() const
    {
        auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        auto manager = std::make_shared<TrackNetworkModelManager>();
        manager->setManagedObjectContext(context);
        return {context, manager};
    }

    static const Store &ofSize(int count)
    {
        static QHash<int, std::shared_ptr<Store>> stores;
        if (!stores.contains(count))
            stores.insert(count, std::make_shared<Store>(count));
        return *stores.value(count);
    }

    QTemporaryDir folder;
    platform::PersistentStoreCoordinatorPtr coordinator;
};

// Opening the network: one fetch of every region into the tile cache.
void BM_RegionCacheLoad(benchmark::State &state)
{
    const Store &store = Store::ofSize(int(state.range(0)));
    for (auto _ : state) {
        auto [context, manager] = store.open();
        manager->ensureCachedRegions();
        benchmark::DoNotOptimize(manager->cachedRegionsCount());
        manager->dispose();
    }
}
BENCHMARK(BM_RegionCacheLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The locations of a map view of the given width in km, through the region index, with the
// cache loaded and the locations faulted in once (as a map view keeps them).
void BM_LocationsOfMapView(benchmark::State &state)
{
    const Store &store = Store::ofSize(int(state.range(0)));
    auto [context, manager] = store.open();
    const double metres = double(state.range(1)) * 1000;
    const GeoLocationRegion view{centre, {metres * GeoLocationLatitudeDegreesPerMeter, metres * GeoLocationLongitudeDegreesPerMeter}};
    benchmark::DoNotOptimize(manager->locationsWithinGeoLocationRegion(view, 3).size());
    std::size_t found = 0;
    for (auto _ : state)
        found = std::size_t(manager->locationsWithinGeoLocationRegion(view, 3).size());
    state.counters["locations"] = double(found);
    manager->dispose();
}
BENCHMARK(BM_LocationsOfMapView)
    ->Args({10000, 5})
    ->Args({10000, 50})
    ->Args({100000, 5})
    ->Args({100000, 50})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same view as a plain indexed box query over the stored integers, for comparison.
void BM_LocationsOfMapViewPlainQuery(benchmark::State &state)
{
    const Store &store = Store::ofSize(int(state.range(0)));
    auto [context, manager] = store.open();
    const double metres = double(state.range(1)) * 1000;
    platform::FetchRequest request(TNLocation::entityName());
    request.predicate = TNLocation::predicateForCoordinate(centre, metres);
    std::size_t found = 0;
    for (auto _ : state)
        found = std::size_t(context->fetchObjects(request).size());
    state.counters["locations"] = double(found);
    manager->dispose();
}
BENCHMARK(BM_LocationsOfMapViewPlainQuery)
    ->Args({10000, 5})
    ->Args({100000, 5})
    ->Args({100000, 50})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A thousand new locations, each checked against its neighbours, indexed and cached, then saved.
void BM_ThousandLocationInsertsAndSave(benchmark::State &state)
{
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto coordinator = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
        coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                QUrl::fromLocalFile(folder.filePath(QStringLiteral("Insert.sqlite"))), {}, nullptr);
        auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        auto manager = std::make_shared<TrackNetworkModelManager>();
        manager->setManagedObjectContext(context);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            manager->addLocationAtCoordinate({centre.latitude + (i / 40) * 0.001, centre.longitude + (i % 40) * 0.001 + round * 1e-6});
        platform::Error error;
        benchmark::DoNotOptimize(manager->save(&error));
        state.PauseTiming();
        manager->dispose();
        ++round;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ThousandLocationInsertsAndSave)->Unit(benchmark::kMillisecond);

} // namespace TrackNetworkStoreBench
