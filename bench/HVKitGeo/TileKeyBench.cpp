// Tile keys and the tile tree cache, as the tile pipeline uses them for every tile: a key made
// and its region computed for each tile address, and lookups in a tree cache that holds tiles
// over zoom levels 10 to 18, run on the cache's own queue. Each runs against a plain
// implementation of the same work written here (the Web-Mercator formulas; one hash table keyed
// by all five fields), at two sizes, and reports the medians, their ratio and the time per item.

#include "GeoTreeCache.h"
#include "GeoTreeReference.h"

#include "CityTiles.h"
#include "PlainComparison.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>
#include <unordered_map>
#include <vector>

namespace TileKeyBench {

class TileSource : public GeoTreeReferenceSource
{
};

TileSource &source()
{
    static TileSource shared;
    return shared;
}

std::vector<GeoLocationIndexCoordinate> tiles(std::size_t count)
{
    return CityTiles::cityTiles(count, 7);
}

void reportPerItem(benchmark::State &state, const std::vector<double> &times, std::size_t items)
{
    state.counters["nsPerItem"] = 1e9 * plaincomparison::median(times) / double(items);
}

void BM_TileAddressKeyAndRegion(benchmark::State &state)
{
    const auto indexes = tiles(static_cast<std::size_t>(state.range(0)));
    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double sum = 0;
        for (const GeoLocationIndexCoordinate &index : indexes) {
            const GeoTreeReference key = GeoTreeReferenceMake(index, GeoTreeReferenceNoLayer, &source());
            const GeoLocationRegion region = GeoTreeReferenceGetCoordinateRegion(key);
            sum += region.center.latitude + region.span.longitudeDelta + double(key.layer & 1);
        }
        benchmark::DoNotOptimize(sum);
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        double plainSum = 0;
        for (const GeoLocationIndexCoordinate &index : indexes) {
            const double n = std::ldexp(1.0, int(index.z));
            const double north = std::atan(std::sinh(std::numbers::pi * (1 - 2 * double(index.y) / n))) * 180 / std::numbers::pi;
            const double south =
                std::atan(std::sinh(std::numbers::pi * (1 - 2 * double(index.y + 1) / n))) * 180 / std::numbers::pi;
            const double west = double(index.x) / n * 360 - 180;
            const double east = double(index.x + 1) / n * 360 - 180;
            plainSum += (north + south) / 2 + (east - west);
        }
        benchmark::DoNotOptimize(plainSum);
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    reportPerItem(state, times, indexes.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TileAddressKeyAndRegion)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(9);

void BM_GeoTreeCacheLookup(benchmark::State &state)
{
    const auto indexes = tiles(static_cast<std::size_t>(state.range(0)));
    std::vector<GeoTreeReference> keys;
    keys.reserve(indexes.size());
    for (const GeoLocationIndexCoordinate &index : indexes)
        keys.push_back(GeoTreeReferenceMake(index, index.z % 2, &source()));
    GeoTreeCache<std::shared_ptr<int>> cache;
    std::unordered_map<GeoTreeReference, std::shared_ptr<int>> plain;
    for (const GeoTreeReference &key : keys) {
        auto object = std::make_shared<int>(int(key.indexCoordinate.x));
        cache.setObject(object, key);
        plain[key] = object;
    }
    // Looked up in another order than stored.
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(11));

    std::vector<double> times;
    std::vector<double> plainTimes;
    for (auto _ : state) {
        cache.synchronized([&] {
            const auto start = std::chrono::steady_clock::now();
            std::int64_t sum = 0;
            for (const GeoTreeReference &key : keys)
                if (const std::shared_ptr<int> object = cache.objectForReference(key))
                    sum += *object;
            benchmark::DoNotOptimize(sum);
            times.push_back(plaincomparison::secondsSince(start));
        });

        const auto start = std::chrono::steady_clock::now();
        std::int64_t plainSum = 0;
        for (const GeoTreeReference &key : keys) {
            const auto found = plain.find(key);
            if (found != plain.end() && found->second)
                plainSum += *std::shared_ptr<int>(found->second);
        }
        benchmark::DoNotOptimize(plainSum);
        plainTimes.push_back(plaincomparison::secondsSince(start));
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    reportPerItem(state, times, keys.size());
    state.counters["entries"] = double(cache.count());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GeoTreeCacheLookup)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace TileKeyBench
