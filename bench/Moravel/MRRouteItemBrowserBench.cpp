// Filling the route export panel's list with 200 and 2k routes through setContentForRoutes, as
// the panel does on opening: the list is emptied, an item is made per route (checked, as every
// route to export is selected), and the list is sorted (checked first, then newest). Each route
// is one straight section of 20 points with its own identifier, name and date. The panel is open
// over the document with its table shown at the left column's size. The deferred reload that
// follows is timed on its own ("reloadMs").
//
// Measured against a plain reference in the same run: building an array of rows (route, name,
// checked) with the selected routes and the identifiers seen in hash sets, then sorting the rows
// by checked state and date.

#include "PlainComparison.h"
#include "SidePanelBenchSupport.h"

#include "../../tests/Moravel/Model/MergeNetworkGenerator.h"

#include "ImportExport/RouteExportController.h"
#include "HVExtendedArrayController.h"
#include "MRImportItem.h"
#include "MRRoute.h"

#include <benchmark/benchmark.h>

#include <QSet>

#include <algorithm>
#include <vector>

namespace MRRouteItemBrowserBenchFile {

using mergegen::Metres;

QList<std::shared_ptr<MRRoute>> routes(const mergegen::Plane &plane, int count)
{
    QList<std::shared_ptr<MRRoute>> list;
    for (int i = 0; i < count; ++i) {
        const double north = 50.0 * i;
        QList<Metres> inner;
        for (int p = 1; p < 19; ++p)
            inner.append(Metres(p * 50.0, north));
        auto route = MRRoute::routeWithSection(
            plane.section(plane.wayPoint(Metres(0, north)), inner, plane.wayPoint(Metres(950, north))));
        route->setIdentifier(QStringLiteral("route-%1").arg(i));
        route->setName(QStringLiteral("Route %1").arg(i));
        // Dates out of order, so that the sort has work to do.
        route->setDate(platform::Date(700000000.0 + 86400.0 * ((i * 7919) % count)));
        list.append(route);
    }
    return list;
}

struct Row
{
    std::shared_ptr<MRRoute> route;
    QString name;
    double date;
    bool checked;
};

void BM_RouteItemBrowserSetContentForRoutes(benchmark::State &state)
{
    sidepanelbench::PanelDocument fixture;
    const mergegen::Plane plane(8.5, 47.3);
    const auto all = routes(plane, int(state.range(0)));
    const auto panel = std::make_shared<RouteExportController>(fixture.document.get());
    panel->open(nullptr);
    sidepanelbench::showPanelView(panel->contentView());
    sidepanelbench::settle();

    std::vector<double> times;
    std::vector<double> reloadTimes;
    std::vector<double> plainTimes;
    std::size_t plainRows = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        panel->setContentForRoutes(all, all);
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        panel->reloadData();
        reloadTimes.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        QSet<const MRRoute *> selected;
        for (const auto &route : all)
            selected.insert(route.get());
        QSet<QString> identifiers;
        std::vector<Row> rows;
        rows.reserve(std::size_t(all.size()));
        for (const auto &route : all) {
            if (identifiers.contains(route->identifier()))
                continue;
            identifiers.insert(route->identifier());
            rows.push_back({route, route->name(), route->date().timeIntervalSinceReferenceDate(),
                            all.size() == 1 || selected.contains(route.get())});
        }
        std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
            return a.checked != b.checked ? a.checked : a.date > b.date;
        });
        plainRows = rows.size();
        benchmark::DoNotOptimize(rows.data());
        plainTimes.push_back(plaincomparison::secondsSince(start));

        state.PauseTiming();
        sidepanelbench::settle();
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    state.counters["reloadMs"] = 1000 * plaincomparison::median(reloadTimes);
    state.counters["items"] = double(panel->routeItems().size());
    state.counters["checked"] = double(panel->checkedRouteItems().size());
    state.counters["plainRows"] = double(plainRows);
    panel->close();
}
BENCHMARK(BM_RouteItemBrowserSetContentForRoutes)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace MRRouteItemBrowserBenchFile
