// The pipeline's tile image cache on the map's hot paths: every redraw looks up 150 to 450 tiles
// in memory; a view that opens over tiles already on disk reads 40 or so at once; and a long
// session passes thousands of tiles through a cache bounded to 256 MiB. Each is measured
// against a plain implementation of the same work in the same run: a hash map of tile keys under
// a mutex, QImage reading the same files, and a plain least-recently-used list of QImages under
// the same byte limit.

#include "PlainComparison.h"
#include "AbstractMapServer.h"
#include "GeoGrid.h"
#include "GeoImageCache.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <list>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace GeoImageCacheBench {

const QString Server = QStringLiteral("tiles.osm");

QByteArray encode(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// A tile about as busy as a street map's: a gradient, roads and a little noise.
QByteArray realisticTile(int seed)
{
    QImage image(256, 256, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 256, 256);
    gradient.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 60, 230));
    gradient.setColorAt(1, QColor::fromHsv(seed * 53 % 360, 80, 200));
    painter.fillRect(image.rect(), gradient);
    quint32 state = quint32(seed) * 2654435761u + 1;
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        state = state * 1103515245u + 12345u;
        painter.setPen(QPen(QColor::fromRgb(state | 0xff000000u), 1 + (state >> 28)));
        painter.drawLine(int(state % 256), int((state >> 8) % 256), int((state >> 16) % 256), int((state >> 24) % 256));
    }
    painter.end();
    for (int i = 0; i < 2000; ++i) {
        state = state * 1103515245u + 12345u;
        image.setPixel(int(state % 256), int((state >> 8) % 256), 0xff000000u | (state >> 4));
    }
    return encode(image);
}

QByteArray smallTile()
{
    QImage image(16, 16, QImage::Format_RGB32);
    quint32 state = 7;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            state = state * 1103515245u + 12345u;
            image.setPixel(x, y, 0xff000000u | (state >> 8));
        }
    return encode(image);
}

// The nth Mercator tile of level 6 (tile zoom 12), a thousand to a row.
GeoRect tileRect(int n)
{
    return GeoGrid::geoRectForTileCoordinate(CGPoint{double(1000 + n % 1000), double(1500 + n / 1000)}, 12);
}

GeoImagePtr tileImage(const QByteArray &data, int n)
{
    const GeoImagePtr image = GeoImage::geoImageWithData(data, GeoImage::FileTypePNG, tileRect(n));
    image->setZoomLevel(6);
    image->setServiceIdentifier(Server);
    return image;
}

// ---- Plain references ----

struct PlainKey
{
    std::int64_t x, y, z;
    QString type;
    bool operator==(const PlainKey &) const = default;
};
struct PlainKeyHash
{
    size_t operator()(const PlainKey &key) const
    {
        return size_t(key.x * 73856093 ^ key.y * 19349663 ^ key.z * 83492791) ^ qHash(key.type);
    }
};

// The key of the rect's centre tile with a plain Web-Mercator formula.
PlainKey plainKey(const GeoRect &rect, long level, const QString &type)
{
    const double lon = (rect.botLeft.lon + rect.topRight.lon) / 2;
    const double lat = (rect.botLeft.lat + rect.topRight.lat) / 2;
    const double n = std::pow(2.0, double(18 - level));
    const double s = std::sin(lat * std::numbers::pi / 180);
    const double y = (0.5 - std::log((1 + s) / (1 - s)) / (4 * std::numbers::pi)) * n;
    return {std::int64_t(std::floor((lon + 180) / 360 * n)), std::int64_t(std::floor(y)), 18 - level, type};
}

class PlainTileMap
{
public:
    void store(const GeoImagePtr &image)
    {
        std::lock_guard lock(_mutex);
        _images[plainKey(image->geoBounds(), long(image->zoomLevel()), image->serviceIdentifier())] = image;
    }
    GeoImagePtr find(const GeoRect &rect, long level, const QString &type)
    {
        std::lock_guard lock(_mutex);
        const auto found = _images.find(plainKey(rect, level, type));
        return found == _images.end() ? nullptr : found->second;
    }

private:
    std::mutex _mutex;
    std::unordered_map<PlainKey, GeoImagePtr, PlainKeyHash> _images;
};

// Least recently stored out first, under a byte limit.
class PlainImageLRU
{
public:
    explicit PlainImageLRU(qint64 limit) : _limit(limit) {}
    void store(int key, QImage image)
    {
        _bytes += image.sizeInBytes();
        _order.push_back({key, std::move(image)});
        while (_bytes > _limit && !_order.empty()) {
            _bytes -= _order.front().second.sizeInBytes();
            _order.pop_front();
        }
    }
    qint64 bytes() const { return _bytes; }

private:
    qint64 _limit;
    qint64 _bytes = 0;
    std::list<std::pair<int, QImage>> _order;
};

qint64 statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// How far resident memory rose above its level before the work, at its highest, in bytes.
qint64 peakGrowth(const std::function<void()> &work)
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        reset.write("5");
    reset.close();
    const qint64 before = statusKilobytes("VmRSS:");
    work();
    return (statusKilobytes("VmHWM:") - before) * 1024;
}

// ---- Benchmarks ----

// Lookups of stored tiles in a cache of the given size; counters per hit.
void BM_GeoImageCacheMemoryHit(benchmark::State &state)
{
    const int count = int(state.range(0));
    const QByteArray data = smallTile();
    GeoImageCache cache;
    PlainTileMap plain;
    std::vector<GeoRect> rects;
    for (int n = 0; n < count; ++n) {
        const GeoImagePtr image = tileImage(data, n);
        cache.storeGeoImage(image);
        plain.store(image);
        rects.push_back(image->geoBounds());
    }
    constexpr int Lookups = 1000;
    std::vector<double> times, plainTimes;
    quint32 pick = 1;
    for (auto _ : state) {
        std::vector<const GeoRect *> order;
        for (int i = 0; i < Lookups; ++i) {
            pick = pick * 1103515245u + 12345u;
            order.push_back(&rects[(pick >> 8) % rects.size()]);
        }
        int found = 0;
        auto start = std::chrono::steady_clock::now();
        for (const GeoRect *rect : order)
            found += cache.geoImageForGeoRect(*rect, 6, Server) != nullptr;
        times.push_back(plaincomparison::secondsSince(start) / Lookups);
        start = std::chrono::steady_clock::now();
        for (const GeoRect *rect : order)
            found += plain.find(*rect, 6, Server) != nullptr;
        plainTimes.push_back(plaincomparison::secondsSince(start) / Lookups);
        if (found != 2 * Lookups)
            state.SkipWithError("a stored tile was not found");
    }
    state.counters["medianUsPerHit"] = 1e6 * plaincomparison::median(times);
    state.counters["plainUsPerHit"] = 1e6 * plaincomparison::median(plainTimes);
    state.counters["ratio"] = plaincomparison::median(times) / plaincomparison::median(plainTimes);
}
BENCHMARK(BM_GeoImageCacheMemoryHit)->Arg(1000)->Arg(10000)->Iterations(50)->Unit(benchmark::kMicrosecond);

// Tiles read from their files in the disk cache (as the download manager stores them: bare tile
// paths), decoded and stored in the memory cache, as a view opening over cached tiles does.
void BM_GeoImageCacheTilesFromDisk(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir folder;
    std::vector<QString> paths;
    for (int n = 0; n < count; ++n) {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("%1,%2").arg(1000 + n % 1000).arg(n / 1000));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(realisticTile(n));
        paths.push_back(path);
    }
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        GeoImageCache cache;
        auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < count; ++n) {
            const GeoImagePtr image = GeoImage::geoImageWithResourcepath(paths[size_t(n)], tileRect(n));
            image->setZoomLevel(6);
            image->setServiceIdentifier(Server);
            cache.storeGeoImage(image);
        }
        times.push_back(plaincomparison::secondsSince(start));
        if (cache.count() != std::uint64_t(count))
            state.SkipWithError("tiles were not stored");

        std::vector<QImage> plain;
        start = std::chrono::steady_clock::now();
        for (const QString &path : paths)
            plain.emplace_back(path);
        plainTimes.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(plain.data());
    }
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_GeoImageCacheTilesFromDisk)->Arg(40)->Arg(160)->Iterations(15)->Unit(benchmark::kMillisecond);

// Thousands of distinct decoded tiles (256 KiB each) through a cache at its 256 MiB limit: the
// bytes it keeps and how far the process's resident memory rises, against a plain
// least-recently-used list of QImages under the same limit.
void BM_GeoImageCacheByteLimit(benchmark::State &state)
{
    const int count = int(state.range(0));
    constexpr qint64 Limit = GeoImageCache::DefaultMemoryCacheLimit;
    const QByteArray data = realisticTile(1);
    qint64 cacheBytes = 0, plainBytes = 0, growth = 0, plainGrowth = 0;
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        {
            GeoImageCache cache;
            cache.setMemoryCacheLimit(Limit);
            const auto start = std::chrono::steady_clock::now();
            growth = peakGrowth([&] {
                for (int n = 0; n < count; ++n)
                    cache.storeGeoImage(tileImage(data, n));
            });
            times.push_back(plaincomparison::secondsSince(start));
            cacheBytes = cache.byteCount();
        }
        {
            PlainImageLRU plain(Limit);
            const auto start = std::chrono::steady_clock::now();
            plainGrowth = peakGrowth([&] {
                for (int n = 0; n < count; ++n)
                    plain.store(n, QImage::fromData(data));
            });
            plainTimes.push_back(plaincomparison::secondsSince(start));
            plainBytes = plain.bytes();
        }
    }
    const qint64 tileBytes = GeoImageCache::byteCostOfGeoImage(*tileImage(data, 0));
    state.counters["limitMiB"] = double(Limit) / (1 << 20);
    state.counters["unboundedMiB"] = double(tileBytes) * count / (1 << 20);
    state.counters["cacheMiB"] = double(cacheBytes) / (1 << 20);
    state.counters["peakRssGrowthMiB"] = double(growth) / (1 << 20);
    state.counters["plainCacheMiB"] = double(plainBytes) / (1 << 20);
    state.counters["plainPeakRssGrowthMiB"] = double(plainGrowth) / (1 << 20);
    plaincomparison::reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_GeoImageCacheByteLimit)->Arg(2500)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace GeoImageCacheBench
