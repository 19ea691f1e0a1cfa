// A click on the map looks for the nearest way point within 10 points among the model's way
// points inside the view's bounds. One click among 1k and 10k way points spread over a
// 1600 by 1000 view, against a plain loop over the same positions in an array that applies the
// grid's linear transform and keeps the nearest within the radius.

#include "PlainComparison.h"

#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRWayPoint.h"
#include "MapView.h"

#include "Platform/AppKit/ArrayController.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace MapViewHitTestingBench {

constexpr double minLon = 8.4, maxLon = 8.6, minLat = 47.3, maxLat = 47.4;
constexpr double viewWidth = 1600, viewHeight = 1000;

struct PlainPoint
{
    double lon;
    double lat;
};

// The nearest point within the radius, as the view's search does it, over a plain array.
int plainNearest(const std::vector<PlainPoint> &points, double x, double y, double radius)
{
    int best = -1;
    double bestDistance = 0;
    const double sx = viewWidth / (maxLon - minLon);
    const double sy = viewHeight / (maxLat - minLat);
    for (int i = 0; i < int(points.size()); ++i) {
        const double px = (points[i].lon - minLon) * sx;
        const double py = (points[i].lat - minLat) * sy;
        const double distance = std::hypot(px - x, py - y);
        if (distance <= radius && (best < 0 || distance < bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

void BM_MapViewWayPointHitTest(benchmark::State &state)
{
    const int count = int(state.range(0));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lon(minLon, maxLon), lat(minLat, maxLat);
    std::uniform_real_distribution<double> x(0, viewWidth), y(0, viewHeight);

    auto model = std::make_shared<MRModelController>();
    model->setUndoManager(std::make_shared<HVUndoManager>());
    model->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
    model->setSectionsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
    model->setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
    std::vector<PlainPoint> plain;
    MRModelController::WayPoints wayPoints;
    for (int i = 0; i < count; ++i) {
        const PlainPoint point{lon(random), lat(random)};
        plain.push_back(point);
        wayPoints.append(MRWayPoint::wayPointWithGeoPoint(HVMakeGeoPoint(0, 0, point.lon, point.lat)));
    }
    model->addWayPoints(wayPoints);

    MapView view;
    view.setFrame(QRectF(0, 0, viewWidth, viewHeight));
    view.setDisplayGeoRect(
        {HVMakeGeoPoint(0, 0, minLon, minLat), HVMakeGeoPoint(viewWidth, viewHeight, maxLon, maxLat)});
    view.setModelController(model);

    std::vector<CGPoint> clicks;
    for (int i = 0; i < 50; ++i)
        clicks.push_back({x(random), y(random)});

    std::vector<double> times, plainTimes;
    for (auto _ : state) {
        int found = 0;
        auto start = std::chrono::steady_clock::now();
        for (const CGPoint &click : clicks)
            found += view.wayPointUnderScreenPoint(click, 20) != nullptr;
        times.push_back(plaincomparison::secondsSince(start) / double(clicks.size()));
        benchmark::DoNotOptimize(found);
        found = 0;
        start = std::chrono::steady_clock::now();
        for (const CGPoint &click : clicks)
            found += plainNearest(plain, click.x, click.y, 10) >= 0;
        plainTimes.push_back(plaincomparison::secondsSince(start) / double(clicks.size()));
        benchmark::DoNotOptimize(found);
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    view.dispose();
    model->dispose();
}
BENCHMARK(BM_MapViewWayPointHitTest)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace MapViewHitTestingBench
