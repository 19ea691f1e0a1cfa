// SRTM elevation against plain loops written here: decoding height files into a 1201 × 1201
// grid the way the format reads (each sample to [column][1200 − row], one at a time), and
// looking up heights with a floor, a division and an array access per point, against the
// service's batches, which run every look-up through its queue, its tile table and a job counter.
// Tiles come from zipped height files on the service's disk cache, so no network is involved.
// Each benchmark runs at two sizes; counters give the medians of both sides and their ratio.

#include "GeoSRTMService.h"
#include "GeoSRTMTile.h"

#include "HVFloatArray.h"

#include "PlainComparison.h"

#include "Platform/Compress/ZipWriter.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace SRTMBenchSupport {

using namespace plaincomparison;

constexpr int Side = GeoSRTMTile::SamplesPerSide;

// The four cells around (50, 8).
const std::array<CLLocationCoordinate2D, 4> Cells = {{{50.5, 8.5}, {50.5, 9.5}, {51.5, 8.5}, {51.5, 9.5}}};
const char *const CellNames[] = {"N50E008", "N50E009", "N51E008", "N51E009"};

// A height file with rolling hills and a few voids.
QByteArray heightFile(int seed)
{
    QByteArray data(GeoSRTMTile::FileLength, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(data.data());
    for (int r = 0; r < Side; ++r) {
        for (int k = 0; k < Side; ++k) {
            const int value = (r * k + seed * 977) % 1013 == 0
                                  ? GeoSRTMTile::VoidValue
                                  : int(300 + 200 * std::sin((r + seed) * 0.01) * std::cos(k * 0.013));
            const std::size_t at = (std::size_t(r) * Side + std::size_t(k)) * 2;
            bytes[at] = std::uint8_t(std::uint16_t(value) >> 8);
            bytes[at + 1] = std::uint8_t(std::uint16_t(value) & 0xff);
        }
    }
    return data;
}

// The plain decoder: [x][y] as the format describes it, one sample at a time.
std::vector<std::int16_t> plainDecode(const QByteArray &data)
{
    std::vector<std::int16_t> matrix(std::size_t(Side) * Side);
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    for (int r = 0; r < Side; ++r)
        for (int k = 0; k < Side; ++k) {
            const std::size_t at = (std::size_t(r) * Side + std::size_t(k)) * 2;
            matrix[std::size_t(k) * Side + std::size_t(Side - 1 - r)] = std::int16_t(bytes[at] << 8 | bytes[at + 1]);
        }
    return matrix;
}

void BM_SRTMTileDecoding(benchmark::State &state)
{
    const int tiles = int(state.range(0));
    std::vector<QByteArray> files;
    for (int i = 0; i < tiles; ++i)
        files.push_back(heightFile(i));
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < tiles; ++i)
            benchmark::DoNotOptimize(GeoSRTMTile::initWithCoordninate(Cells[std::size_t(i) % 4], files[std::size_t(i)]));
        times.push_back(secondsSince(start));
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < tiles; ++i)
            benchmark::DoNotOptimize(plainDecode(files[std::size_t(i)]));
        plainTimes.push_back(secondsSince(start));
    }
    reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_SRTMTileDecoding)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// A service whose four tiles lie zipped in its disk cache and have been decoded.
struct LoadedService
{
    LoadedService()
    {
        QFile map(folder.filePath("GeoSRTMFileMap.txt"));
        map.open(QIODevice::WriteOnly);
        map.write("Eurasia/\nN50E008\nN50E009\nN51E008\nN51E009\n");
        map.close();
        // An address is needed to name the archives; they are all found on disk.
        platform::UserDefaults::standard().setObject(QStringLiteral("http://127.0.0.1:9"), GeoSRTMService::BaseAddressKey);
        service = GeoSRTMService::create(folder.filePath("GeoSRTMFileMap.txt"), folder.filePath("cache"));
        for (int i = 0; i < 4; ++i) {
            platform::ZipWriter writer;
            writer.open(service->cacheDirectory() + "/" + CellNames[i] + ".hgt.zip");
            writer.addEntry(QString::fromLatin1(CellNames[i]) + ".hgt", heightFile(i));
            writer.close();
        }
        QList<CLLocation> corners;
        for (const CLLocationCoordinate2D &cell : Cells)
            corners.append(CLLocation(cell, 0, 70, 12, std::nullopt));
        lookUp(corners);
        for (int i = 0; i < 4; ++i)
            plainTiles[GeoSRTMTile::indexForCoordinate(Cells[std::size_t(i)])] = plainDecode(heightFile(i));
    }
    ~LoadedService()
    {
        service->dispose();
        platform::UserDefaults::standard().removeObjectForKey(GeoSRTMService::BaseAddressKey);
    }

    // Waits for the batch on the main thread, turning its event loop.
    std::shared_ptr<HVFloatArray> lookUp(const QList<CLLocation> &locations)
    {
        std::atomic<bool> done{false};
        std::shared_ptr<HVFloatArray> result;
        service->altitudeForLocations(locations, [&](const std::shared_ptr<HVFloatArray> &altitudes, const platform::Error &) {
            result = altitudes;
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        return result;
    }

    // The same look-ups written plainly: a hash from cell to its grid, a floor, a division and
    // an array access per point.
    std::vector<double> plainLookUp(const std::vector<CLLocationCoordinate2D> &coordinates) const
    {
        std::vector<double> altitudes;
        altitudes.reserve(coordinates.size());
        for (const CLLocationCoordinate2D &c : coordinates) {
            const double baseLatitude = std::floor(c.latitude), baseLongitude = std::floor(c.longitude);
            const auto found = plainTiles.find(GeoSRTMTile::indexForCoordinate(c));
            if (found == plainTiles.end()) {
                altitudes.push_back(GeoLocationUndefinedValue);
                continue;
            }
            const auto x = std::size_t((c.longitude - baseLongitude) / GeoSRTMTile::PostSpacing);
            const auto y = std::size_t((c.latitude - baseLatitude) / GeoSRTMTile::PostSpacing);
            const int value = found->second[x * Side + y];
            altitudes.push_back(value == GeoSRTMTile::VoidValue ? GeoLocationUndefinedValue : value);
        }
        return altitudes;
    }

    QTemporaryDir folder;
    std::shared_ptr<GeoSRTMService> service;
    std::unordered_map<std::uint64_t, std::vector<std::int16_t>> plainTiles;
};

void BM_SRTMLookUps(benchmark::State &state)
{
    static LoadedService loaded;
    const auto count = int(state.range(0));
    const auto cells = int(state.range(1));
    QList<CLLocation> locations;
    std::vector<CLLocationCoordinate2D> coordinates;
    for (int i = 0; i < count; ++i) {
        const CLLocationCoordinate2D cell = Cells[std::size_t(i % cells)];
        const CLLocationCoordinate2D c{std::floor(cell.latitude) + std::fmod(i * 0.000731, 1.0),
                                       std::floor(cell.longitude) + std::fmod(i * 0.000377, 1.0)};
        coordinates.push_back(c);
        locations.append(CLLocation(c, 0, 70, 12, std::nullopt));
    }
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto altitudes = loaded.lookUp(locations);
        times.push_back(secondsSince(start));
        start = std::chrono::steady_clock::now();
        const std::vector<double> plain = loaded.plainLookUp(coordinates);
        plainTimes.push_back(secondsSince(start));
        // Both sides read the same heights.
        if (!altitudes || altitudes->count() != plain.size() || altitudes->elementAtIndex(count / 2) != plain[std::size_t(count / 2)])
            state.SkipWithError("the service and the plain loop disagree");
    }
    reportMedians(state, times, plainTimes);
}
BENCHMARK(BM_SRTMLookUps)
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->Args({10000, 4})
    ->Args({100000, 4})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace SRTMBenchSupport
