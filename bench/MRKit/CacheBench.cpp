// The key-value cache: 100k stores (target 50 ms) and a JSON round trip of 10k entries (target
// 100 ms), each beside a reference in the same run: a std::unordered_map behind a mutex, and
// Qt's JSON of the same dictionary without the cache.

#include "HVCache.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <mutex>
#include <unordered_map>

namespace {

constexpr int stores = 100000;
constexpr int fileEntries = 10000;

// Distinct string keys, "key 0" up to "key 99999" for 100000, wrapped as variants. The benchmarks
// build them before their timed loops, so formatting the text is not measured.
QVariantList keys(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("key %1").arg(i));
    return list;
}

void BM_CacheStores100k(benchmark::State &state)
{
    const QVariantList names = keys(stores);
    for (auto _ : state) {
        // A new cache for each iteration, so the stores add entries instead of replacing those of
        // the iteration before; making it is part of the measured time.
        auto cache = HVCache::cache();
        for (int i = 0; i < stores; ++i)
            cache->setObject(i, names[i]);
        benchmark::DoNotOptimize(cache->count());
    }
}
BENCHMARK(BM_CacheStores100k)->Unit(benchmark::kMillisecond);

void BM_CacheStores100kReferenceLockedMap(benchmark::State &state)
{
    const QVariantList names = keys(stores);
    for (auto _ : state) {
        std::mutex lock;
        std::unordered_map<QString, QVariant> map;
        for (int i = 0; i < stores; ++i) {
            // Locked once per store, not once around the loop, so the reference pays for 100000
            // separate lock and unlock pairs.
            std::lock_guard guard(lock);
            map.insert_or_assign(names[i].toString(), QVariant(i));
        }
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(BM_CacheStores100kReferenceLockedMap)->Unit(benchmark::kMillisecond);

void BM_CacheJsonRoundTrip10k(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cache.json"));
    auto cache = HVCache::cache();
    const QVariantList names = keys(fileEntries);
    for (int i = 0; i < fileEntries; ++i)
        cache->setObject(QStringLiteral("value %1").arg(i), names[i]);
    // The cache is filled once, outside the timing; each iteration writes it to the same path and
    // then reads that file back.
    for (auto _ : state) {
        cache->writeToFile(path);
        platform::Error error;
        benchmark::DoNotOptimize(HVCache::instanceWithContentsOfFile(path, &error)->count());
    }
}
BENCHMARK(BM_CacheJsonRoundTrip10k)->Unit(benchmark::kMillisecond);

void BM_CacheJsonRoundTrip10kReferenceQtJson(benchmark::State &state)
{
    // Holds the same key and value texts as the cache in the round trip above, so both convert the
    // same content.
    QVariantMap dictionary;
    for (int i = 0; i < fileEntries; ++i)
        dictionary.insert(QStringLiteral("key %1").arg(i), QStringLiteral("value %1").arg(i));
    for (auto _ : state) {
        // The JSON stays in memory here, so file access is counted in the cache's time only.
        const QByteArray data = QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson();
        benchmark::DoNotOptimize(QJsonDocument::fromJson(data).object().toVariantMap().size());
    }
}
BENCHMARK(BM_CacheJsonRoundTrip10kReferenceQtJson)->Unit(benchmark::kMillisecond);

} // namespace
