// The geo tests the map view and the model controller run per element and redraw: culling a
// grid of element rects against a visible rect (most are rejected by the quick test, some
// touch, some overlap), and the squared-degree pre-filter against the metre distance of a
// segment hit test.

#include "GeoUtils.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

GeoRect rectAt(double lon, double lat, double size)
{
    return {HVMakeGeoPoint(0, 0, lon, lat), HVMakeGeoPoint(0, 0, lon + size, lat + size)};
}

void BM_GeoUtilsIntersectsGeoRect(benchmark::State &state)
{
    const GeoRect visible = rectAt(8.4, 47.3, 0.2);
    std::vector<GeoRect> elements;
    for (int i = 0; i < 100; ++i) {
        for (int j = 0; j < 100; ++j)
            elements.push_back(rectAt(8 + i * 0.01, 47 + j * 0.01, 0.01));
    }
    for (auto _ : state) {
        int hits = 0;
        for (const GeoRect &element : elements)
            hits += GeoUtils::intersectsGeoRect(visible, element) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * qint64(elements.size()));
}
BENCHMARK(BM_GeoUtilsIntersectsGeoRect);

void BM_GeoUtilsSegmentDistance(benchmark::State &state)
{
    const bool sketchy = state.range(0) != 0;
    std::vector<GeoPoint> track;
    for (int i = 0; i < 1000; ++i)
        track.push_back(HVMakeGeoPoint(0, 0, 8 + i * 0.0001, 47 + (i % 7) * 0.00005));
    const GeoPoint click = HVMakeGeoPoint(0, 0, 8.05, 47.0002);
    for (auto _ : state) {
        double best = HVCGPointNotFoundMarker;
        for (std::size_t i = 1; i < track.size(); ++i) {
            const double distance = sketchy ? GeoUtils::sketchyDistanceFromGeoPoint(click, track[i - 1], track[i])
                                            : GeoUtils::distanceFromGeoPoint(click, track[i - 1], track[i]);
            best = std::min(best, distance);
        }
        benchmark::DoNotOptimize(best);
    }
    state.SetItemsProcessed(state.iterations() * qint64(track.size() - 1));
}
BENCHMARK(BM_GeoUtilsSegmentDistance)->Arg(0)->Arg(1)->ArgName("sketchy");

} // namespace
