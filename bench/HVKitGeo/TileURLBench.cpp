// Tile addresses, as the source manager and the application's tile pipeline ask for them for
// every tile they load: the URL part of a tile address (settings lookup, mirror choice, path and
// encoded key, parsed into a URL) for the OpenStreetMap source (random mirror, no key) and the
// Thunderforest landscape source (fixed host, API key in the query), against a plain loop that
// formats the same text with fixed host and key and parses it, over 100k and 1M tiles.

#include "GeoServiceSettings.h"
#include "GeoTileURLBuilder.h"
#include "OpenStreetMapGeoSource.h"
#include "PlainComparison.h"
#include "TFLandscapeMapGeoSource.h"

#include <QUrl>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace TileURLBench {

std::vector<GeoLocationIndexCoordinate> tiles(std::size_t count)
{
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint64_t> zoom(10, 18);
    std::vector<GeoLocationIndexCoordinate> result(count);
    for (GeoLocationIndexCoordinate &tile : result) {
        tile.z = zoom(random);
        std::uniform_int_distribution<std::int64_t> index(0, (std::int64_t(1) << tile.z) - 1);
        tile.x = index(random);
        tile.y = index(random);
    }
    return result;
}

template<typename Source>
void runSourceAgainstPlain(benchmark::State &state, Source *source, const QByteArray &plainPrefix,
                           const QByteArray &plainSuffix)
{
    const auto indexes = tiles(std::size_t(state.range(0)));
    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        qsizetype length = 0;
        for (const GeoLocationIndexCoordinate &index : indexes)
            length += source->httpURLForGeoTreeReference(GeoTreeReferenceMake(index, GeoTreeReferenceNoLayer, source))
                          .path()
                          .size();
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        for (const GeoLocationIndexCoordinate &index : indexes) {
            const QByteArray text = plainPrefix + QByteArray::number(int(index.z)) + '/' + QByteArray::number(int(index.x))
                                    + '/' + QByteArray::number(int(index.y)) + plainSuffix;
            length += QUrl::fromEncoded(text, QUrl::StrictMode).path().size();
        }
        plainTimes.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(length);
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["nsPerTile"] = 1e9 * plaincomparison::median(times) / double(indexes.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OpenStreetMapTileURL(benchmark::State &state)
{
    runSourceAgainstPlain(state, OpenStreetMapGeoSource::sharedGeoSource(), "https://b.tile.openstreetmap.org/", ".png");
}
BENCHMARK(BM_OpenStreetMapTileURL)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ThunderforestTileURL(benchmark::State &state)
{
    runSourceAgainstPlain(state, TFLandscapeMapGeoSource::sharedGeoSource(), "https://tile.thunderforest.com/landscape/",
                          ".png?apikey="
                              + QUrl::toPercentEncoding(
                                  GeoServiceSettings::stringForKey(GeoTileURLBuilder::ThunderforestAPIKeyKey)));
}
BENCHMARK(BM_ThunderforestTileURL)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Key, region and URL of each tile together, as the tile pipeline asks for them (the disk path
// is the request cache's part and is not timed here).
void BM_TileKeyRegionAndURL(benchmark::State &state)
{
    const auto indexes = tiles(std::size_t(state.range(0)));
    OpenStreetMapGeoSource *source = OpenStreetMapGeoSource::sharedGeoSource();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        double sum = 0;
        for (const GeoLocationIndexCoordinate &index : indexes) {
            const GeoTreeReference reference = GeoTreeReferenceMake(index, GeoTreeReferenceNoLayer, source);
            sum += GeoTreeReferenceGetCoordinateRegion(reference).center.latitude;
            sum += double(source->httpURLForGeoTreeReference(reference).path().size());
        }
        times.push_back(plaincomparison::secondsSince(start));
        benchmark::DoNotOptimize(sum);
    }
    state.counters["medianMs"] = 1000 * plaincomparison::median(times);
    state.counters["nsPerTile"] = 1e9 * plaincomparison::median(times) / double(indexes.size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TileKeyRegionAndURL)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace TileURLBench
