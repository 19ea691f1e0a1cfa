// The refresh of the route editor after each step of the user (updateDependencies): every
// section of the network loses its route mark and the route's sections are marked again, the
// pins are looked at, the route becomes the map's preview and its status text, its altitudes are
// checked and the toolbar is validated. The layout route panel edits a route of 200 sections in a
// square grid of about 2,500 and about 10,000 sections (way points 100 m apart, a track point every
// 20 m, each point with an altitude, so that no elevation look-up starts). The goal is one frame,
// 16 ms, per refresh.
//
// The plain reference, timed in the same run: the same marking over plain arrays (a state per
// section cleared, the route's sections marked) and the route's distance summed from the
// sections' lengths, the least a refresh of the route's marks has to do.

#include "PlainComparison.h"
#include "SidePanelBenchSupport.h"

#include "../../tests/Moravel/Model/MergeNetworkGenerator.h"

#include "HVExtendedArrayController.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRSection.h"
#include "MRSequence.h"
#include "MRTrack.h"
#include "MRWayPoint.h"
#include "SidePanels/MRLayoutRoutePanelController.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <cstdint>
#include <vector>

namespace MRLayoutRoutePanelControllerBenchFile {

using mergegen::GridNetwork;

constexpr double Spacing = 100;
constexpr double PointSpacing = 20;
constexpr int RouteSections = 200;
constexpr double Altitude = 440;

// The route snakes over the grid from its south-west corner: east along the first row, one
// section north, west along the next row, and so on, until it has its sections.
MRRoute::Sections snakingPath(const GridNetwork &grid, const QHash<QPair<int, int>, MRSectionPtr> &between)
{
    MRRoute::Sections path;
    int row = 0;
    int col = 0;
    int step = 1;
    const auto go = [&](int toRow, int toCol) {
        const int a = grid.index(row, col);
        const int b = grid.index(toRow, toCol);
        path.append(between.value(a < b ? qMakePair(a, b) : qMakePair(b, a)));
        row = toRow;
        col = toCol;
    };
    while (path.size() < RouteSections && row + 1 < grid.side) {
        if (col + step >= 0 && col + step < grid.side) {
            go(row, col + step);
        } else {
            go(row + 1, col);
            step = -step;
        }
    }
    return path;
}

void BM_LayoutRouteUpdateDependencies(benchmark::State &state)
{
    const int side = GridNetwork::sideForSectionCount(int(state.range(0)));
    const GridNetwork grid(mergegen::Plane(8.5, 47.3), side, Spacing, PointSpacing);
    for (const auto &section : grid.sections)
        for (const auto &point : section->track()->trackPoints())
            point->setAltitude(Altitude);
    QHash<QPair<int, int>, MRSectionPtr> between;
    QHash<const MRSection *, int> numbers;
    for (qsizetype i = 0; i < grid.sections.size(); ++i) {
        const auto &section = grid.sections.at(i);
        const int a = int(grid.wayPoints.indexOf(section->startWayPoint()));
        const int b = int(grid.wayPoints.indexOf(section->endWayPoint()));
        between.insert(a < b ? qMakePair(a, b) : qMakePair(b, a), section);
        numbers.insert(section.get(), int(i));
    }

    sidepanelbench::PanelDocument fixture;
    const auto model = fixture.document->modelController();
    grid.fill(model);
    const MRRoute::Sections path = snakingPath(grid, between);
    auto route = std::make_shared<MRRoute>();
    route->setSequence(MRSequence::sequenceWithStart(grid.wayPoints.first(), path));
    route->setName(QStringLiteral("Snake"));
    model->addRoute(route);
    fixture.map.setCenterGeoPoint(grid.wayPoints.first()->geoPosition());

    const auto panel = MRPanelEditorController::paneControllerWithDelegate<MRLayoutRoutePanelController>(
        fixture.document.get());
    panel->setDocument(fixture.document.get());
    panel->setMode(MRLayoutRoutePanelController::ModifyRouteMode);
    panel->setModifyRoute(route);
    panel->open(nullptr);
    sidepanelbench::showPanelView(panel->contentView());
    sidepanelbench::settle();

    // The plain network: a state per section, the route as section numbers with their lengths.
    std::vector<std::uint8_t> states(std::size_t(grid.sections.size()), 0);
    std::vector<int> routeNumbers;
    std::vector<double> lengths(std::size_t(grid.sections.size()), 0);
    for (qsizetype i = 0; i < grid.sections.size(); ++i)
        lengths[std::size_t(i)] = grid.sections.at(i)->distance();
    for (const auto &section : path)
        routeNumbers.push_back(numbers.value(section.get()));

    std::vector<double> times;
    std::vector<double> plainTimes;
    double plainMetres = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        panel->updateDependencies();
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        std::fill(states.begin(), states.end(), std::uint8_t(0));
        double metres = 0;
        for (const int number : routeNumbers) {
            states[std::size_t(number)] = 1;
            metres += lengths[std::size_t(number)];
        }
        plainMetres += metres;
        benchmark::DoNotOptimize(states.data());
        plainTimes.push_back(plaincomparison::secondsSince(start));

        state.PauseTiming();
        // Each refresh registers itself for undo; the steps of the run are not kept.
        fixture.document->hvUndoManager()->immediateRemoveAllActions();
        sidepanelbench::settle();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(plainMetres);
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["sections"] = double(grid.sections.size());
    state.counters["routeSections"] = double(panel->layoutRoute() ? panel->layoutRoute()->sectionsCount() : 0);
    panel->cancel(nullptr);
    model->removeRoute(route);
}
BENCHMARK(BM_LayoutRouteUpdateDependencies)
    ->Arg(2500)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->UseRealTime();

} // namespace MRLayoutRoutePanelControllerBenchFile
