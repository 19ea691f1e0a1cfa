#include "TNLocation.h"
#include "TNModelDescription.h"
#include "TNRegion.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"
#include "Platform/Store/SQLiteStore.h"

#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

// The track-network store at two sizes, 10k and 100k locations spread over the same area (about
// 70 km × 100 km around Bern), so that a map view of a given size sees ten times the locations
// in the larger store: opening the network (the region cache), the locations of map views of
// 5 km, 50 km and over a thousand tiles through the region index beside the plain indexed query
// over the stored integers, and a thousand inserts with a save into each store.
//
// A map view asks many times a second while the user pans, and a slow answer shows as a stutter,
// so the view benchmarks time every query on its own and report the median and the 99th
// percentile (counters "median_ms" and "p99_ms") besides Google Benchmark's mean. The views pan
// over the whole area in one context, as a map view does: early views fault in their locations,
// later ones partly find them loaded.

namespace TrackNetworkStoreBench {

constexpr CLLocationCoordinate2D centre{46.95, 7.45};
constexpr double spanDegrees = 0.9;

// A store of `count` locations (seeded, evenly spread), linked to their tiles and saved once;
// shared by the benchmarks of that size.
struct Store
{
    explicit Store(int count)
    {
        coordinator = openCoordinator(path());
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

    static platform::PersistentStoreCoordinatorPtr openCoordinator(const QString &path)
    {
        auto made = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
        made->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path), {}, nullptr);
        return made;
    }

    static std::pair<platform::ManagedObjectContextPtr, std::shared_ptr<TrackNetworkModelManager>>
    open(const platform::PersistentStoreCoordinatorPtr &over)
    {
        auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(over);
        auto manager = std::make_shared<TrackNetworkModelManager>();
        manager->setManagedObjectContext(context);
        return {context, manager};
    }

    std::pair<platform::ManagedObjectContextPtr, std::shared_ptr<TrackNetworkModelManager>> open() const
    {
        return open(coordinator);
    }

    QString path() const { return folder.filePath(QStringLiteral("Bench.sqlite")); }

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

// Opening the network: one fetch of every region into the tile cache, and the empty ones
// (counted by the store) dropped.
void BM_RegionCacheLoad(benchmark::State &state)
{
    const Store &store = Store::ofSize(int(state.range(0)));
    for (auto _ : state) {
        auto [context, manager] = store.open();
        manager->ensureCachedRegions();
        benchmark::DoNotOptimize(manager->cachedRegionsCount());
        state.PauseTiming();
        state.counters["regions"] = double(manager->cachedRegionsCount());
        manager->dispose();
        context.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RegionCacheLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Map views of `km` × `km` (the geo kit's fixed degrees per metre), a thousand views at most,
// their centres seeded and spread so that each view lies inside the area of the locations.
// A width of 0 stands for the view over a thousand tiles: 1.45° × 1° (33 × 33 tiles here),
// which covers the whole area.
GeoLocationRegion mapView(std::int64_t km, std::mt19937 &random)
{
    if (km == 0)
        return {centre, {1.0, 1.45}};
    const GeoLocationSpan span{double(km) * 1000 * GeoLocationLatitudeDegreesPerMeter,
                               double(km) * 1000 * GeoLocationLongitudeDegreesPerMeter};
    std::uniform_real_distribution<double> latitude(-(spanDegrees - span.latitudeDelta) / 2, (spanDegrees - span.latitudeDelta) / 2);
    std::uniform_real_distribution<double> longitude(-(spanDegrees - span.longitudeDelta) / 2,
                                                     (spanDegrees - span.longitudeDelta) / 2);
    return {{centre.latitude + latitude(random), centre.longitude + longitude(random)}, span};
}

double tilesOf(const GeoLocationRegion &view)
{
    GeoLocationIndexCoordinate lower, upper;
    TNRegion::getIndexCoordinateBoundsForRegion(view, &lower, &upper);
    return double((upper.x - lower.x + 1) * (upper.y - lower.y + 1));
}

// The plain query: the view's box over the stored integers, which the store answers through its
// index on (latitude_i, longitude_i).
platform::FetchRequest plainQuery(const GeoLocationRegion &view)
{
    auto index = [](double degrees) { return qint64(TNLocation::tranformLocationDegreesToLocationIndex(degrees)); };
    platform::FetchRequest request(TNLocation::entityName());
    request.predicate = platform::Predicate::withFormat(
        QStringLiteral("latitude_i >= %ld AND longitude_i >= %ld AND latitude_i <= %ld AND longitude_i <= %ld"),
        {index(view.center.latitude - view.span.latitudeDelta / 2), index(view.center.longitude - view.span.longitudeDelta / 2),
         index(view.center.latitude + view.span.latitudeDelta / 2), index(view.center.longitude + view.span.longitudeDelta / 2)});
    return request;
}

enum Method : std::int64_t { RegionIndex, PlainQuery };

// Args: store size, view width in km (0: over a thousand tiles), method. One benchmark
// iteration is one view; the per-view times give the median and the 99th percentile.
void BM_LocationsOfMapView(benchmark::State &state)
{
    const Store &store = Store::ofSize(int(state.range(0)));
    const std::int64_t km = state.range(1);
    const auto method = Method(state.range(2));
    auto [context, manager] = store.open();
    manager->ensureCachedRegions();
    std::mt19937 random(11);
    std::vector<double> milliseconds;
    double locations = 0;
    double tiles = 0;
    for (auto _ : state) {
        const GeoLocationRegion view = mapView(km, random);
        const auto start = std::chrono::steady_clock::now();
        const std::size_t found = method == RegionIndex ? std::size_t(manager->locationsWithinGeoLocationRegion(view, 3).size())
                                                        : std::size_t(context->fetchObjects(plainQuery(view)).size());
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / 1000);
        milliseconds.push_back(took.count());
        locations += double(found);
        tiles += tilesOf(view);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    auto percentile = [&](double p) { return milliseconds[std::min(milliseconds.size() - 1, std::size_t(p * double(milliseconds.size())))]; };
    state.counters["median_ms"] = percentile(0.5);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["locations"] = locations / double(milliseconds.size());
    state.counters["tiles"] = tiles / double(milliseconds.size());
    manager->dispose();
}
BENCHMARK(BM_LocationsOfMapView)
    ->ArgNames({"store", "km", "plain"})
    ->Args({10000, 5, RegionIndex})
    ->Args({10000, 5, PlainQuery})
    ->Args({100000, 5, RegionIndex})
    ->Args({100000, 5, PlainQuery})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocationsOfMapView)
    ->ArgNames({"store", "km", "plain"})
    ->Args({10000, 50, RegionIndex})
    ->Args({10000, 50, PlainQuery})
    ->Args({100000, 50, RegionIndex})
    ->Args({100000, 50, PlainQuery})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocationsOfMapView)
    ->ArgNames({"store", "km", "plain"})
    ->Args({10000, 0, RegionIndex})
    ->Args({10000, 0, PlainQuery})
    ->Args({100000, 0, RegionIndex})
    ->Args({100000, 0, PlainQuery})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A thousand new locations into a copy of the store, each checked against its neighbours,
// indexed and cached, then saved.
void BM_ThousandLocationInsertsAndSave(benchmark::State &state)
{
    const Store &store = Store::ofSize(int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString copy = folder.filePath(QStringLiteral("Insert.sqlite"));
        platform::SQLiteStore::copyDatabase(store.path(), copy, nullptr);
        auto coordinator = Store::openCoordinator(copy);
        auto [context, manager] = Store::open(coordinator);
        std::mt19937 random(100 + round);
        std::uniform_real_distribution<double> offset(-spanDegrees / 2, spanDegrees / 2);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            manager->addLocationAtCoordinate({centre.latitude + offset(random), centre.longitude + offset(random)});
        platform::Error error;
        benchmark::DoNotOptimize(manager->save(&error));
        state.PauseTiming();
        manager->dispose();
        ++round;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ThousandLocationInsertsAndSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace TrackNetworkStoreBench
