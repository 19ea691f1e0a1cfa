// Route finding on square grid networks as a document of a region holds them: way points at the
// crossings, one section between neighbours. The shortest route runs corner to corner, across the
// whole network; fitting bends a 30-way-point route along the bottom row towards half as much
// again of its length, once as it stands and once inside the model's relation-caching process. Each reports the span trees grown per iteration ("spanTrees").

#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRRouteController.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRWayPoint.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

namespace {

constexpr double Spacing = 0.001; // degrees between neighbouring crossings

GeoPoint positionAt(double lon, double lat)
{
    GeoPoint p = HVZeroGeoPoint;
    p.lon = lon;
    p.lat = lat;
    return p;
}

struct GridNetwork
{
    std::shared_ptr<MRModelController> model;
    int side = 0;
    QList<std::shared_ptr<MRWayPoint>> wayPoints; // row by row
    QHash<QPair<int, int>, MRSectionPtr> sections;  // by the indexes of both ends, lower first

    explicit GridNetwork(int wayPointCount)
    {
        side = int(std::lround(std::sqrt(double(wayPointCount))));
        model = std::make_shared<MRModelController>();
        model->setUndoManager(std::make_shared<HVUndoManager>());
        model->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        model->setSectionsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        model->setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        for (int row = 0; row < side; ++row) {
            for (int col = 0; col < side; ++col)
                wayPoints.append(MRWayPoint::wayPointWithGeoPoint(positionAt(8.5 + col * Spacing, 47.3 + row * Spacing)));
        }
        MRModelController::Sections all;
        for (int row = 0; row < side; ++row) {
            for (int col = 0; col < side; ++col) {
                if (col + 1 < side)
                    all.append(connect(index(row, col), index(row, col + 1), row * 7 + col));
                if (row + 1 < side)
                    all.append(connect(index(row, col), index(row + 1, col), row * 5 + col * 3));
            }
        }
        // Filled as a document that was read in: the content set at once (adding 20,000
        // sections one by one would take minutes), each section tied to the model.
        platform::ObjectList wayPointContent(wayPoints.begin(), wayPoints.end());
        platform::ObjectList sectionContent(all.begin(), all.end());
        model->wayPointsController()->setContent(wayPointContent);
        model->sectionsController()->setContent(sectionContent);
        for (const auto &section : all)
            model->observeSection(section);
    }

    int index(int row, int col) const { return row * side + col; }

    // A slightly bent section, bent by a different amount for every section so that lengths
    // differ a little as on real roads.
    MRSectionPtr connect(int a, int b, int seed)
    {
        const auto &from = wayPoints.at(a);
        const auto &to = wayPoints.at(b);
        const double bend = Spacing * 0.05 * double(seed % 11) / 10.0;
        MRTrack::TrackPoints points{from};
        for (double f : {1.0 / 3, 2.0 / 3}) {
            points.append(MRTrackPoint::trackPointWithGeoPosition(
                positionAt(from->longitude() + f * (to->longitude() - from->longitude()) + bend,
                           from->latitude() + f * (to->latitude() - from->latitude()) + bend)));
        }
        points.append(to);
        auto section = MRSection::sectionWithTrackPoints(points);
        sections.insert(qMakePair(a, b), section);
        return section;
    }
};

// Made once per size and kept for the life of the process: taking a model apart needs the
// application object, which is gone by the time static objects are destroyed.
GridNetwork &grid(int wayPointCount)
{
    static std::map<int, GridNetwork *> grids;
    GridNetwork *&slot = grids[wayPointCount];
    if (!slot)
        slot = new GridNetwork(wayPointCount);
    return *slot;
}

void BM_ShortestRouteOnGrid(benchmark::State &state)
{
    GridNetwork &network = grid(int(state.range(0)));
    const auto from = network.wayPoints.first();
    const auto to = network.wayPoints.last();
    auto controller = MRRouteController::routeControllerWithModel(network.model);
    for (auto _ : state) {
        auto route = controller->lookupRouteFrom(from, to, {});
        benchmark::DoNotOptimize(route);
        if (!route)
            state.SkipWithError("no route across the grid");
    }
    state.counters["wayPoints"] = double(network.wayPoints.size());
    state.counters["spanTrees"] =
        benchmark::Counter(double(controller->spanTreeBuildCount()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ShortestRouteOnGrid)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_FitRouteToTargetDistance(benchmark::State &state)
{
    GridNetwork &network = grid(1000);
    const bool caching = state.range(0) != 0;
    // 30 way points along the bottom row, away from the grid's edge by one row.
    MRRoute::Sections path;
    for (int col = 0; col < 29; ++col)
        path.append(network.sections.value(qMakePair(network.index(1, col), network.index(1, col + 1))));
    const auto start = network.wayPoints.at(network.index(1, 0));
    auto controller = MRRouteController::routeControllerWithModel(network.model);
    double lastDistance = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto route = std::make_shared<MRRoute>();
        route->setSequence(MRSequence::sequenceWithStart(start, path));
        const double target = route->distance() * 1.5;
        state.ResumeTiming();
        // The route-layout panel fits its route as it stands; the lookup of a route of a target
        // distance fits its candidates inside the model's relation-caching process.
        if (caching)
            network.model->setAllowsRelationCaching(true);
        controller->relaxRoute(route, target);
        controller->resetSectionsUsage();
        if (caching)
            network.model->setAllowsRelationCaching(false);
        lastDistance = route->distance() / target;
    }
    state.counters["wayPoints"] = double(path.size() + 1);
    state.counters["fitOfTarget"] = lastDistance;
    state.counters["spanTrees"] =
        benchmark::Counter(double(controller->spanTreeBuildCount()), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FitRouteToTargetDistance)->ArgName("caching")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Importing a network: the sections of a fresh grid added one by one, as an import does.
void BM_AddSectionsOfGrid(benchmark::State &state)
{
    const int side = int(std::lround(std::sqrt(double(state.range(0)))));
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_shared<MRModelController>();
        model->setUndoManager(std::make_shared<HVUndoManager>());
        model->setWayPointsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        model->setSectionsController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        model->setRoutesController(std::make_shared<platform::ArrayController>(platform::ObjectList()));
        QList<std::shared_ptr<MRWayPoint>> wayPoints;
        for (int row = 0; row < side; ++row) {
            for (int col = 0; col < side; ++col)
                wayPoints.append(MRWayPoint::wayPointWithGeoPoint(positionAt(8.5 + col * Spacing, 47.3 + row * Spacing)));
        }
        MRModelController::Sections all;
        for (int row = 0; row < side; ++row) {
            for (int col = 0; col < side; ++col) {
                const auto &from = wayPoints.at(row * side + col);
                if (col + 1 < side)
                    all.append(MRSection::sectionWithTrackPoints({from, wayPoints.at(row * side + col + 1)}));
                if (row + 1 < side)
                    all.append(MRSection::sectionWithTrackPoints({from, wayPoints.at((row + 1) * side + col)}));
            }
        }
        state.ResumeTiming();
        model->addSections(all);
        state.PauseTiming();
        model->dispose();
        state.ResumeTiming();
    }
    state.counters["sections"] = double(2 * side * (side - 1));
}
BENCHMARK(BM_AddSectionsOfGrid)->Arg(1000)->Arg(2500)->Unit(benchmark::kMillisecond);

} // namespace
