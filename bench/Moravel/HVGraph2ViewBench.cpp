// The diary's graph view with a 100,000-point workout: an altitude area, a speed line with its
// trend band, altitude markers, a distance grid, a scale, the selection and two overlays, shown
// at 1200 × 300. Targets: reload to the first full paint ≤ 250 ms; a drag frame (a new
// selection range and the repaint) ≤ 16 ms.
//
// Each beside the kit's own graph view (MRKit/MRKitCore/Graphs) over the same points with the
// same kinds of rows, in the same run, at 10,000 and 100,000 points.

#include "HVGraph2Row.h"
#include "HVGraph2RowsView.h"
#include "HVGraph2SelectionLabelView.h"
#include "HVGraph2View.h"

#include "HVFloatRange.h"
#include "HVGraphRow.h"
#include "HVGraphRowsView.h"
#include "HVGraphSampleData.h"
#include "HVGraphView.h"

#include "PlainComparison.h"

#include "Platform/Foundation/NumberFormatter.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <chrono>

namespace HVGraph2ViewBench {

using Clock = std::chrono::steady_clock;
constexpr int width = 1200;
constexpr int height = 300;

// Overlays: the same wave shifted, as other workouts over the same distance.
platform::ObjectList overlay(std::size_t count, double shift)
{
    return HVGraphSampleSeries(count, [shift](std::size_t i) { return 100 + 40 * std::sin(double(i) / 900.0 + shift); });
}

// The row types a family draws the same chart with.
struct ChartTypes
{
    int area;
    int markers;
    int grid;
    int band;
    int line;
    int scale;
};

// The same chart in either family's view: an altitude area with markers and a distance grid, a
// speed band, two overlays and a scale. Both views answer the same row-building calls.
template<typename View>
struct Chart
{
    Chart(const platform::ObjectList &data, const ChartTypes &types)
        : data(data)
        , types(types)
    {
        view.resize(width, height);
        view.show();
    }
    ~Chart() { view.dispose(); }

    void build()
    {
        view.removeAllRows();
        const auto add = [this](int type, const QString &identifier, const platform::ObjectList &own = {}) {
            auto row = view.makeRowWithType(type, identifier);
            row->setKeyPathForX(QStringLiteral("x"), QStringLiteral("y"));
            row->setLabelTitle(identifier);
            if (!own.isEmpty())
                row->setDataPoints(own);
            view.addRow(row);
            return row;
        };
        auto altitude = add(types.area, QStringLiteral("altitude"), data);
        altitude->setSecondaryColor(QColor(200, 200, 200));
        altitude->setPrimaryGridRange(10);
        auto markers = view.makeRowWithType(types.markers, QStringLiteral("markers"));
        markers->setBaseRow(altitude);
        markers->setHorizontalCompressionRange(2500, 1);
        view.addRow(markers);
        auto grid = view.makeRowWithType(types.grid, QStringLiteral("grid"));
        grid->setBaseRow(altitude);
        grid->setPrimaryGridRange(5000);
        view.addRow(grid);
        auto speed = add(types.band, QStringLiteral("speed"));
        speed->setHorizontalCompressionRange(250, 1);
        speed->setVerticalRange(0.5);
        speed->setPrimaryGridRange(5);
        for (int i = 0; i < 2; ++i) {
            auto other = add(types.line, QStringLiteral("overlay%1").arg(i), overlay(std::size_t(data.size()), i));
            other->setIsOverlayRow(true);
            other->setHorizontalCompressionRange(250, 1);
        }
        view.addScale(types.scale, altitude, std::make_shared<platform::NumberFormatter>());
    }
    void paint()
    {
        image.fill(Qt::white);
        view.render(&image);
    }

    platform::ObjectList data;
    ChartTypes types;
    View view;
    QImage image{width, height, QImage::Format_ARGB32_Premultiplied};
};

struct Graph2Chart : Chart<HVGraph2View>
{
    explicit Graph2Chart(const platform::ObjectList &data)
        : Chart(data, {HVGraph2RowTypeArea, HVGraph2RowTypeVerticalGridMarkers, HVGraph2RowTypeHorizontalGrid,
                       HVGraph2RowTypeIntervalExtent, HVGraph2RowTypeLine, HVGraph2RowTypeHorizontalScaleData})
    {
    }
    void reloadAndPaint()
    {
        build();
        view.reloadData();
        view.updateData();
        paint();
    }
    // The diary's family selects by data objects.
    void drag(double fraction)
    {
        const platform::ObjectList sorted = view.sortedDataPoints();
        const qsizetype last = qsizetype(fraction * double(sorted.size() - 1));
        view.setSelectionRange({sorted.at(sorted.size() / 10), sorted.at(last)});
        QImage rows(view.rowsView()->size(), QImage::Format_ARGB32_Premultiplied);
        view.rowsView()->render(&rows);
        view.selectionLabelView()->render(&rows);
    }
};

struct KitChart : Chart<HVGraphView>
{
    explicit KitChart(const platform::ObjectList &data)
        : Chart(data, {HVGraphRowTypeLineSolid, HVGraphRowTypeVerticalGridMarkers, HVGraphRowTypeHorizontalGrid,
                       HVGraphRowTypeTrend, HVGraphRowTypeLine, HVGraphRowTypeHorizontalScaleData})
    {
    }
    void reloadAndPaint()
    {
        build();
        view.reloadData();
        paint();
    }
    // The kit's family selects by a fraction of the x range.
    void drag(double fraction)
    {
        view.setSelectionRange(HVFloatRange::floatRangeWithLocation(0.1, fraction - 0.1));
        QImage rows(view.rowsView()->size(), QImage::Format_ARGB32_Premultiplied);
        view.rowsView()->render(&rows);
    }
};

void BM_Graph2ReloadToFirstPaint(benchmark::State &state)
{
    const platform::ObjectList data = HVGraphSampleWave(std::size_t(state.range(0)));
    Graph2Chart chart(data);
    KitChart kit(data);
    std::vector<double> times;
    std::vector<double> kitTimes;
    for (auto _ : state) {
        auto start = Clock::now();
        chart.reloadAndPaint();
        times.push_back(plaincomparison::secondsSince(start));
        state.PauseTiming();
        start = Clock::now();
        kit.reloadAndPaint();
        kitTimes.push_back(plaincomparison::secondsSince(start));
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, kitTimes);
}

void BM_Graph2DragFrame(benchmark::State &state)
{
    const platform::ObjectList data = HVGraphSampleWave(std::size_t(state.range(0)));
    Graph2Chart chart(data);
    KitChart kit(data);
    chart.reloadAndPaint();
    kit.reloadAndPaint();
    std::vector<double> times;
    std::vector<double> kitTimes;
    double fraction = 0.2;
    for (auto _ : state) {
        fraction = fraction > 0.9 ? 0.2 : fraction + 0.01;
        auto start = Clock::now();
        chart.drag(fraction);
        times.push_back(plaincomparison::secondsSince(start));
        state.PauseTiming();
        start = Clock::now();
        kit.drag(fraction);
        kitTimes.push_back(plaincomparison::secondsSince(start));
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, kitTimes);
}

} // namespace HVGraph2ViewBench

BENCHMARK(HVGraph2ViewBench::BM_Graph2ReloadToFirstPaint)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(HVGraph2ViewBench::BM_Graph2DragFrame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(40);
