// Loading tiles that already lie in the disk cache through the source manager, as the map does
// when it shows a place again: request, disk path, readiness, the download manager's fresh-file
// answer, the source's check of the answer and the handler on the caller's queue. It runs
// against a plain read of the same files written here, for one tile alone (the latency of a
// tile the map shows again) and at two batch sizes, and reports the medians, their ratio and the
// time per tile. The tile address points at a closed local port: a fresh
// file never needs it.

#include "AbstractGeoSource.h"
#include "GeoSourceManager.h"
#include "GeoSourceRequestCache.h"

#include "CityTiles.h"
#include "PlainComparison.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSemaphore>

#include <atomic>
#include <chrono>
#include <vector>

namespace TileLoadBench {

class DiskHitGeoSource : public AbstractGeoSource
{
public:
    QString identifier() const override { return QStringLiteral("geosource.bench.diskhit"); }
    QString title() const override { return identifier(); }
    QString copyright() const override { return {}; }
    bool isATSCompliant() const override { return true; }
    QString contentFileExtension() const override { return QStringLiteral("png"); }
    std::uint64_t featureSet() const override { return GeoSourceFeatureImagery; }
    QUrl httpURLForGeoTreeReference(const GeoTreeReference &reference) const override
    {
        return QUrl(QStringLiteral("http://127.0.0.1:9/%1/%2/%3.png")
                        .arg(reference.indexCoordinate.z)
                        .arg(reference.indexCoordinate.x)
                        .arg(reference.indexCoordinate.y));
    }
    bool validateResult(const GeoSourceRequest *, const QByteArray &data) const override
    {
        return data.startsWith("\x89PNG");
    }
};

DiskHitGeoSource &source()
{
    static auto *shared = new DiskHitGeoSource;
    return *shared;
}

QByteArray tilePNG(const GeoLocationIndexCoordinate &tile)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(int(tile.z * 10 % 256), int(tile.x % 256), int(tile.y % 256)));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Distinct tiles around one city, each written to its disk-cache file.
std::vector<GeoTreeReference> tilesOnDisk(std::size_t count)
{
    std::vector<GeoTreeReference> result;
    result.reserve(count);
    for (const GeoLocationIndexCoordinate &tile : CityTiles::cityTiles(count, 14)) {
        const GeoTreeReference reference = GeoTreeReferenceMake(tile, 0, &source());
        const QString path = GeoSourceRequestCache::diskCachePathForGeoTreeReference(reference);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(tilePNG(tile));
        result.push_back(reference);
    }
    return result;
}

void BM_DiskCacheHitLoad(benchmark::State &state)
{
    const QString folder = GeoSourceRequestCache::applicationCachesDirectory() + QLatin1Char('/') + source().identifier();
    QDir(folder).removeRecursively();
    const auto references = tilesOnDisk(static_cast<std::size_t>(state.range(0)));
    const auto manager = GeoSourceManager::create();
    const TBDispatchQueuePtr completionQueue =
        TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("TileLoadBench.completion"));
    std::vector<double> times;
    std::vector<double> plainTimes;
    std::atomic<std::size_t> failures = 0;
    for (auto _ : state) {
        QSemaphore done;
        auto start = std::chrono::steady_clock::now();
        for (const GeoTreeReference &reference : references) {
            manager->loadTileForReference(reference, completionQueue,
                                          [&](const QByteArray &data, const QUrl &, const platform::Error &,
                                              std::uint64_t) {
                                              if (data.isEmpty())
                                                  ++failures;
                                              done.release();
                                          });
        }
        done.acquire(int(references.size()));
        times.push_back(plaincomparison::secondsSince(start));

        // The plain form: open and read each file.
        start = std::chrono::steady_clock::now();
        qsizetype bytes = 0;
        for (const GeoTreeReference &reference : references) {
            QFile file(GeoSourceRequestCache::diskCachePathForGeoTreeReference(reference));
            if (file.open(QIODevice::ReadOnly))
                bytes += file.readAll().size();
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(bytes);
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["usPerTile"] = 1e6 * plaincomparison::median(times) / double(references.size());
    state.counters["failures"] = double(failures.load());
    manager->dispose();
    QDir(folder).removeRecursively();
}
BENCHMARK(BM_DiskCacheHitLoad)->Arg(1)->Arg(250)->Arg(2500)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace TileLoadBench
