// The tile pipeline's scheduling on a redraw: a view whose tiles are all missing is walked, every
// tile becomes a keyed request context in the pipeline, and the first pass picks the 20 nearest
// to the centre. Measured for a 1600 × 1000 view at tile zoom 15 (map level 3) and one four
// times its area, against a plain implementation of the same work in the same run: the tiles'
// rects from the tile grid, a key text and a distance per tile in a hash map, and a partial sort.

#include "PlainComparison.h"
#include "AbstractMapServer.h"
#include "GeoTileURLBuilder.h"
#include "HVCache.h"
#include "HVUserDefaults.h"
#include "MapViewTilesPipeline.h"
#include "OpenStreetMapServer.h"

#include <QHash>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace MapViewTilesPipelineBench {

constexpr long Level = 3; // tile zoom 15

GeoPoint at(double lon, double lat)
{
    return HVMakeGeoPoint(0, 0, lon, lat);
}

// The geo rect a view of the size shows around the point: 256 points a tile.
GeoRect viewRect(const GeoPoint &center, double width, double height)
{
    const GeoRect tile = AbstractMapServer::integralGeoRectForGeoPoint(center, Level);
    const double w = std::fabs(tile.topRight.lon - tile.botLeft.lon);
    const double h = std::fabs(tile.topRight.lat - tile.botLeft.lat);
    GeoRect rect = HVZeroGeoRect;
    rect.botLeft = at(center.lon - width / 2 / 256 * w, center.lat - height / 2 / 256 * h);
    rect.topRight = at(center.lon + width / 2 / 256 * w, center.lat + height / 2 / 256 * h);
    return rect;
}

// The same work without the pipeline: tiles from the grid, a key and a distance each, the 20
// nearest first.
int plainSchedule(const GeoRect &rect, const GeoPoint &center)
{
    const GeoRect first = AbstractMapServer::integralGeoRectForGeoPoint(rect.botLeft, Level);
    const GeoRect last = AbstractMapServer::integralGeoRectForGeoPoint(rect.topRight, Level);
    const double w = std::fabs(first.topRight.lon - first.botLeft.lon);
    const double h = std::fabs(first.topRight.lat - first.botLeft.lat);
    const int columns = int(std::ceil((last.topRight.lon - first.botLeft.lon) / w - 1e-9));
    const int rows = int(std::ceil((last.topRight.lat - first.botLeft.lat) / h - 1e-9));
    struct Waiting
    {
        GeoRect bounds;
        double distance;
    };
    QHash<QString, Waiting> waiting;
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row) {
            GeoPoint point = HVGeoRectGetCenter(first);
            point.lon += column * w;
            point.lat += row * h;
            const GeoRect bounds = AbstractMapServer::integralGeoRectForGeoPoint(point, Level);
            const CGPoint tile = AbstractMapServer::tileCoordinateForGeoPoint(point, Level);
            const QString key = QStringLiteral("tiles.osm#03#%1,%2").arg(qint64(tile.x)).arg(qint64(tile.y));
            waiting.insert(key, {bounds, GeoUtils::arithmeticDistanceBetweenGeoPoint(HVGeoRectGetCenter(bounds), center)});
        }
    std::vector<std::pair<double, QString>> order;
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it)
        order.emplace_back(it->distance, it.key());
    const std::size_t batch = std::min<std::size_t>(20, order.size());
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(batch), order.end());
    return int(batch);
}

void BM_MapViewTilesPipelineNearestFirst(benchmark::State &state)
{
    const double width = double(state.range(0));
    const double height = width * 1000 / 1600;
    const auto &defaults = HVUserDefaults::standardUserDefaults();
    // Addresses are made but never asked for: no pass hands anything over.
    defaults->setString(QStringLiteral("http://127.0.0.1:9"), GeoTileURLBuilder::OpenStreetMapBaseAddressKey);
    const GeoPoint center = at(8.55, 47.37);
    const GeoRect rect = viewRect(center, width, height);
    CGRect screen;
    screen.size.width = width;
    screen.size.height = height;

    std::vector<double> times, plainTimes;
    long tiles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pipeline = std::make_shared<MapViewTilesPipeline>();
        pipeline->setDbg_suspendLoading(true);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        pipeline->calibrationGeoRectForScreenRect(screen, center, Level);
        pipeline->geoImagesForGeoRect(rect, center, Level, MRMapOpenStreetMapQuality, false);
        const QList<std::shared_ptr<HVCache>> batch = pipeline->nextRequestContextBatch();
        times.push_back(plaincomparison::secondsSince(start));
        tiles = pipeline->countOfImagesWaiting();
        start = std::chrono::steady_clock::now();
        const int plainBatch = plainSchedule(rect, center);
        plainTimes.push_back(plaincomparison::secondsSince(start));
        if (batch.size() != plainBatch)
            state.SkipWithError("the batches differ in size");
        state.PauseTiming();
        pipeline.reset();
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["tiles"] = double(tiles);
    defaults->removeObjectForKey(GeoTileURLBuilder::OpenStreetMapBaseAddressKey);
}
BENCHMARK(BM_MapViewTilesPipelineNearestFirst)->Arg(1600)->Arg(3200)->Iterations(40)->Unit(benchmark::kMicrosecond);

} // namespace MapViewTilesPipelineBench
