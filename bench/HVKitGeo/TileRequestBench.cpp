// Tile requests as the source manager handles them: storing completed requests in a request
// cache of capacity 2500 (evicting the least recently used), and the disk-cache path of every
// tile the map asks for. Each runs against a plain implementation of the same work written here
// (a hash table with a recency list; a printf-formatted path), at two sizes, and reports the
// medians, their ratio and the time per item.

#include "AbstractGeoSource.h"
#include "GeoSourceRequestCache.h"

#include "CityTiles.h"
#include "PlainComparison.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <list>
#include <random>
#include <unordered_map>
#include <vector>

namespace TileRequestBench {

class BenchGeoSource : public AbstractGeoSource
{
public:
    QString identifier() const override { return QStringLiteral("BenchSource"); }
    QVariant version() const override { return 2; }
    QString contentFileExtension() const override { return QStringLiteral("png"); }
    std::uint64_t featureSet() const override { return 1; }
};

BenchGeoSource &source()
{
    static BenchGeoSource shared;
    return shared;
}

// Distinct tiles around one city, keyed with the bench source.
std::vector<GeoTreeReference> keys(std::size_t count)
{
    std::vector<GeoTreeReference> result;
    result.reserve(count);
    for (const GeoLocationIndexCoordinate &tile : CityTiles::cityTiles(count, 11))
        result.push_back(GeoTreeReferenceMake(tile, 0, &source()));
    return result;
}

void reportPerItem(benchmark::State &state, const std::vector<double> &times, std::size_t items)
{
    state.counters["nsPerItem"] = 1e9 * plaincomparison::median(times) / double(items);
}

// The plain form: a hash table of requests and a list in order of use, cut to half the capacity
// when it grows over it.
struct PlainLRU
{
    std::size_t capacity;
    std::list<GeoTreeReference> order;
    std::unordered_map<GeoTreeReference, std::pair<GeoSourceRequestPtr, std::list<GeoTreeReference>::iterator>> table;

    void store(const GeoSourceRequestPtr &request)
    {
        const GeoTreeReference key = request->reference();
        const auto found = table.find(key);
        if (found != table.end())
            order.erase(found->second.second);
        order.push_back(key);
        table[key] = {request, std::prev(order.end())};
        if (table.size() > capacity) {
            while (table.size() > capacity / 2) {
                table.erase(order.front());
                order.pop_front();
            }
        }
    }
};

void BM_RequestCacheStore(benchmark::State &state)
{
    const auto references = keys(static_cast<std::size_t>(state.range(0)));
    std::vector<GeoSourceRequestPtr> requests;
    requests.reserve(references.size());
    for (const GeoTreeReference &reference : references)
        requests.push_back(GeoSourceRequest::requestWithReference(reference));
    std::vector<double> times;
    std::vector<double> plainTimes;
    GeoSourceRequestCache cache;
    cache.setCapacity(2500);
    for (auto _ : state) {
        cache.purge();
        auto start = std::chrono::steady_clock::now();
        for (const GeoSourceRequestPtr &request : requests)
            cache.storeGeoSourceRequest(request);
        times.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(cache.count());

        PlainLRU plain{2500, {}, {}};
        start = std::chrono::steady_clock::now();
        for (const GeoSourceRequestPtr &request : requests)
            plain.store(request);
        plainTimes.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(plain.table.size());
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    reportPerItem(state, times, requests.size());
}
BENCHMARK(BM_RequestCacheStore)->Arg(2500)->Arg(25000)->Unit(benchmark::kMillisecond)->Iterations(15);

void BM_TileDiskPath(benchmark::State &state)
{
    const auto references = keys(static_cast<std::size_t>(state.range(0)));
    std::vector<double> times;
    std::vector<double> plainTimes;
    const QByteArray folder = (GeoSourceRequestCache::applicationCachesDirectory() + QStringLiteral("/BenchSource/2")).toUtf8();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        qsizetype length = 0;
        for (const GeoTreeReference &reference : references)
            length += GeoSourceRequestCache::diskCachePathForGeoTreeReference(reference).size();
        times.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(length);

        start = std::chrono::steady_clock::now();
        qsizetype plainLength = 0;
        for (const GeoTreeReference &reference : references) {
            const auto x = std::int32_t(reference.indexCoordinate.x);
            const auto y = std::int32_t(reference.indexCoordinate.y);
            plainLength += QString::asprintf("%s/%02d/%d,%d/%d,%d.%s", folder.constData(),
                                             int(reference.indexCoordinate.z), x / 100, y / 100, x, y, "png")
                               .size();
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(plainLength);
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    reportPerItem(state, times, references.size());
}
BENCHMARK(BM_TileDiskPath)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace TileRequestBench
