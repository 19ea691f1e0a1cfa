// Moving the way-point browser's origin over a document of 1k and 10k way points: the model's
// origin moves, every listed way point announces its new distance (the table and the order learn
// of the move from these notices), and reloadData sorts the list again by distance and keeps the
// selected row. The way points stand on a square grid 100 m apart; the origin moves along the
// grid's diagonal, one of 16 places per run; one way point is selected. The browser is open over
// the document with its table shown at the left column's size.
//
// Measured against a plain reference in the same run: a loop over the way points' positions
// computing their distances to the origin, a sort of the indexes by distance and the look-up of
// the selected way point's new row.

#include "PlainComparison.h"
#include "SidePanelBenchSupport.h"

#include "../../tests/Moravel/Model/MergeNetworkGenerator.h"

#include "GeoUtils.h"
#include "HVExtendedArrayController.h"
#include "MRModelController.h"
#include "MRWayPoint.h"
#include "SidePanels/LocationsBrowserController.h"

#include <benchmark/benchmark.h>

#include <QTableView>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace LocationsBrowserControllerBenchFile {

using mergegen::Metres;

constexpr double Spacing = 100;
constexpr int OriginPlaces = 16;

void BM_WayPointBrowserMoveOrigin(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int side = int(std::ceil(std::sqrt(double(count))));
    sidepanelbench::PanelDocument fixture;
    const auto model = fixture.document->modelController();
    const mergegen::Plane plane(8.5, 47.3);
    MRModelController::WayPoints wayPoints;
    for (int i = 0; i < count; ++i)
        wayPoints.append(plane.wayPoint(Metres((i % side) * Spacing, (i / side) * Spacing), QStringLiteral("WP %1").arg(i)));
    model->addWayPoints(wayPoints);
    fixture.map.setCenterGeoPoint(plane.at(0, 0));

    const auto browser = LocationsBrowserController::browserWithDelegate(fixture.document.get());
    browser->open(nullptr);
    sidepanelbench::showPanelView(browser->contentView());
    const auto selected = wayPoints.at(count / 3);
    browser->wayPointsArrayController()->setSelectedObjects({selected});
    sidepanelbench::settle();

    std::vector<GeoPoint> origins;
    const double extent = (side - 1) * Spacing;
    for (int i = 0; i < OriginPlaces; ++i)
        origins.push_back(plane.at(extent * i / (OriginPlaces - 1), extent * i / (OriginPlaces - 1)));
    std::vector<GeoPoint> positions;
    for (const auto &wayPoint : wayPoints)
        positions.push_back(wayPoint->geoPosition());
    const std::size_t selectedIndex = std::size_t(count / 3);

    std::vector<double> times;
    std::vector<double> plainTimes;
    int run = 0;
    std::size_t plainRow = 0;
    for (auto _ : state) {
        const GeoPoint origin = origins[std::size_t(run++ % OriginPlaces)];
        auto start = std::chrono::steady_clock::now();
        browser->updateOriginGeoPoint(origin);
        browser->reloadData();
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        std::vector<double> distances(positions.size());
        for (std::size_t i = 0; i < positions.size(); ++i)
            distances[i] = GeoUtils::distanceBetweenGeoPoint(positions[i], origin);
        std::vector<std::size_t> order(positions.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return distances[a] < distances[b]; });
        plainRow = std::size_t(std::find(order.begin(), order.end(), selectedIndex) - order.begin());
        benchmark::DoNotOptimize(plainRow);
        plainTimes.push_back(plaincomparison::secondsSince(start));

        state.PauseTiming();
        sidepanelbench::settle();
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["wayPoints"] = double(browser->wayPointsArrayController()->arrangedObjects().size());
    // The order agrees with the reference's: the selected way point stands in the same row.
    const auto &rows = browser->wayPointsArrayController()->selectionIndexes();
    state.counters["selectedRow"] = rows.isEmpty() ? -1.0 : double(rows.constFirst());
    state.counters["plainSelectedRow"] = double(plainRow);
    browser->close();
}
BENCHMARK(BM_WayPointBrowserMoveOrigin)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(32);

} // namespace LocationsBrowserControllerBenchFile
