#include "HVCGPointPath.h"
#include "HVCGPointPathCollection.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int VertexCount = 10000;

// A closed star-like ring of the given number of vertices around the centre, its radius
// wobbling between 0.8 and 1.2 of the mean so that the two rings cross each other thousands
// of times.
std::shared_ptr<HVCGPointPath> wobblyRing(CGPoint centre, double radius, int vertices, int wobbles)
{
    auto path = HVCGPointPath::pointPathWithCapacity(std::size_t(vertices) + 1);
    for (int index = 0; index < vertices; ++index) {
        const double angle = 2 * M_PI * index / vertices;
        const double r = radius * (1 + 0.2 * std::sin(wobbles * angle));
        path->appendPoint({centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)});
    }
    path->closePath();
    return path;
}

void BM_UnionOfTwo10kVertexPolygons(benchmark::State &state)
{
    const auto collection = HVCGPointPathCollection::collectionWithPaths(
        {wobblyRing({1000, 1000}, 500, VertexCount, 97), wobblyRing({1300, 1100}, 480, VertexCount, 131)});
    std::size_t contours = 0;
    for (auto _ : state) {
        const auto joined = collection->unionCollection();
        contours = joined->count();
        benchmark::DoNotOptimize(contours);
    }
    state.counters["contours"] = double(contours);
    state.SetItemsProcessed(state.iterations() * 2 * VertexCount);
}
BENCHMARK(BM_UnionOfTwo10kVertexPolygons)->Unit(benchmark::kMillisecond);

} // namespace
