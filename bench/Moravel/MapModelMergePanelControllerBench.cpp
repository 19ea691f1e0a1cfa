// One event of a rectangle drag in the merge panel over a network of about 1k and 10k sections:
// the sections crossing and the way points inside the dragged rectangle are selected, the panel's
// table takes the selected sections as rows and selects them. The network is a square grid of
// way points 300 m apart with a track point every 10 m; the drag starts at a third of the grid's
// width from its south-west corner and its far corner moves back and forth over 16 places around
// two thirds of the width (a tenth of the sections, give or take, in the rectangle). The panel is
// open over the document with its table shown at the left column's size.
//
// Measured against a plain reference in the same run: a scan of the sections' bounding boxes
// (kept in an array) and of the way points' positions against the rectangle, collecting both.

#include "PlainComparison.h"
#include "SidePanelBenchSupport.h"

#include "../../tests/Moravel/Model/MergeNetworkGenerator.h"

#include "GeoUtils.h"
#include "MRModelController.h"
#include "MRSection.h"
#include "MRWayPoint.h"
#include "SidePanels/MapModelMergePanelController.h"

#include <benchmark/benchmark.h>

#include <QTableView>

#include <algorithm>
#include <cmath>
#include <vector>

namespace MapModelMergePanelControllerBenchFile {

constexpr double Spacing = 300;
constexpr double PointSpacing = 10;
constexpr int CornerPlaces = 16;

void BM_MergePanelRectangleDragEvent(benchmark::State &state)
{
    sidepanelbench::PanelDocument fixture;
    const auto model = fixture.document->modelController();
    const mergegen::Plane plane(8.5, 47.3);
    const int side = mergegen::GridNetwork::sideForSectionCount(int(state.range(0)));
    const mergegen::GridNetwork grid(plane, side, Spacing, PointSpacing);
    grid.fill(model);

    const auto panel = MRPanelEditorController::paneControllerWithDelegate<MapModelMergePanelController>(fixture.document.get());
    panel->open(nullptr);
    sidepanelbench::showPanelView(panel->contentView());
    fixture.map.setCenterGeoPoint(plane.at(side * Spacing / 2, side * Spacing / 2));
    // The panel selects on a map that shows the network; what a press on empty map ground leaves
    // for the drag is selecting by rectangle.
    const bool wasVisible = fixture.map.settings().isTrackNetworkVisible();
    fixture.map.settings().setTrackNetworkVisible(true);
    fixture.map.setDragInteractionMode(2);
    sidepanelbench::settle();

    const double width = (side - 1) * Spacing;
    const GeoPoint from = plane.at(width / 3 + 7, width / 3 + 7);
    std::vector<GeoPoint> corners;
    for (int i = 0; i < CornerPlaces; ++i) {
        const double shift = (i < CornerPlaces / 2 ? i : CornerPlaces - 1 - i) * Spacing / 4;
        corners.push_back(plane.at(2 * width / 3 + shift - 7, 2 * width / 3 - shift + 7));
    }
    struct Bounds
    {
        double minLon, minLat, maxLon, maxLat;
    };
    std::vector<Bounds> sectionBounds;
    for (const auto &section : grid.sections) {
        const GeoRect bounds = section->geoBounds();
        sectionBounds.push_back({std::min(bounds.botLeft.lon, bounds.topRight.lon), std::min(bounds.botLeft.lat, bounds.topRight.lat),
                                 std::max(bounds.botLeft.lon, bounds.topRight.lon), std::max(bounds.botLeft.lat, bounds.topRight.lat)});
    }
    std::vector<GeoPoint> positions;
    for (const auto &wayPoint : grid.wayPoints)
        positions.push_back(wayPoint->geoPosition());

    std::vector<double> times;
    std::vector<double> plainTimes;
    std::size_t plainSections = 0;
    int run = 0;
    for (auto _ : state) {
        const GeoPoint to = corners[std::size_t(run++ % CornerPlaces)];
        auto start = std::chrono::steady_clock::now();
        panel->mapViewDuringDragFromLocation(&fixture.map, from, to);
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        const double minLon = std::min(from.lon, to.lon), maxLon = std::max(from.lon, to.lon);
        const double minLat = std::min(from.lat, to.lat), maxLat = std::max(from.lat, to.lat);
        std::vector<std::size_t> sections;
        for (std::size_t i = 0; i < sectionBounds.size(); ++i) {
            const Bounds &b = sectionBounds[i];
            if (b.minLon <= maxLon && b.maxLon >= minLon && b.minLat <= maxLat && b.maxLat >= minLat)
                sections.push_back(i);
        }
        std::vector<std::size_t> inside;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (positions[i].lon >= minLon && positions[i].lon <= maxLon && positions[i].lat >= minLat && positions[i].lat <= maxLat)
                inside.push_back(i);
        }
        plainSections = sections.size();
        benchmark::DoNotOptimize(inside.data());
        plainTimes.push_back(plaincomparison::secondsSince(start));

        state.PauseTiming();
        sidepanelbench::settle();
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["sections"] = double(grid.sections.size());
    state.counters["selectedSections"] = double(model->selectedSections().size());
    state.counters["plainSections"] = double(plainSections);
    state.counters["rows"] = double(panel->modelItems().size());
    panel->close();
    fixture.map.settings().setTrackNetworkVisible(wasVisible);
}
BENCHMARK(BM_MergePanelRectangleDragEvent)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(32);

} // namespace MapModelMergePanelControllerBenchFile
