// Importing a GPX file of 2,500 and 20,000 way points into an empty route document through the
// way-point browser, as File ▸ Import Way Points does: the file is read, each way point is
// checked against those the document has (a way point within 10 m of another is the same place),
// added with its undo step, and the browser's list and the map follow. The way points stand on a
// square grid 50 m apart; every 50th one repeats its neighbour 3 m away and is left out.
//
// Measured against a plain reference in the same run: the same file read with QXmlStreamReader
// into positions and names, and the 10 m rule applied with a grid hash of 10 m cells.

#include "PlainComparison.h"
#include "SidePanelBenchSupport.h"

#include "GeoUtils.h"
#include "HVUndoManager.h"
#include "MRModelController.h"
#include "SidePanels/LocationsBrowserController.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>
#include <QTableView>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cmath>
#include <vector>

namespace WayPointImportBenchFile {

constexpr double Spacing = 50;
constexpr double SameWayPoint = 10;

struct PlainWayPoint
{
    double lat = 0;
    double lon = 0;
    QString name;
};

QByteArray gpxWithWayPoints(int count)
{
    const int side = int(std::ceil(std::sqrt(double(count))));
    const double latPerMetre = 1.0 / 111195.0;
    const double lonPerMetre = latPerMetre / std::cos(47.3 * M_PI / 180.0);
    QByteArray gpx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    for (int i = 0; i < count; ++i) {
        double east = (i % side) * Spacing;
        const double north = (i / side) * Spacing;
        if (i % 50 == 49)
            east = ((i - 1) % side) * Spacing + 3;
        gpx += QStringLiteral("<wpt lat=\"%1\" lon=\"%2\"><name>WP %3</name></wpt>\n")
                   .arg(47.3 + north * latPerMetre, 0, 'f', 7)
                   .arg(8.5 + east * lonPerMetre, 0, 'f', 7)
                   .arg(i)
                   .toUtf8();
    }
    gpx += "</gpx>\n";
    return gpx;
}

// The reference: a pull parse and a grid hash with cells of the rule's size, so that a way point
// meets only the nine cells around it.
std::size_t plainImport(const QByteArray &gpx)
{
    std::vector<PlainWayPoint> kept;
    QHash<quint64, std::vector<std::size_t>> cells;
    QXmlStreamReader reader(gpx);
    PlainWayPoint point;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"wpt") {
            point.lat = reader.attributes().value(QLatin1String("lat")).toDouble();
            point.lon = reader.attributes().value(QLatin1String("lon")).toDouble();
            point.name.clear();
        } else if (reader.isStartElement() && reader.name() == u"name") {
            point.name = reader.readElementText();
        } else if (reader.isEndElement() && reader.name() == u"wpt") {
            const double cellLat = SameWayPoint / 111195.0;
            const double cellLon = cellLat / std::cos(point.lat * M_PI / 180.0);
            const qint64 row = qint64(std::floor(point.lat / cellLat));
            const qint64 column = qint64(std::floor(point.lon / cellLon));
            bool same = false;
            for (qint64 r = row - 1; r <= row + 1 && !same; ++r) {
                for (qint64 c = column - 1; c <= column + 1 && !same; ++c) {
                    for (const std::size_t index : cells.value(quint64(r) << 32 ^ quint64(c))) {
                        const GeoPoint a = HVMakeGeoPoint(0, 0, point.lon, point.lat);
                        const GeoPoint b = HVMakeGeoPoint(0, 0, kept[index].lon, kept[index].lat);
                        if (GeoUtils::distanceBetweenGeoPoint(a, b) <= SameWayPoint) {
                            same = true;
                            break;
                        }
                    }
                }
            }
            if (!same) {
                cells[quint64(row) << 32 ^ quint64(column)].push_back(kept.size());
                kept.push_back(point);
            }
        }
    }
    return kept.size();
}

void BM_WayPointImport(benchmark::State &state)
{
    const int count = int(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("waypoints.gpx"));
    const QByteArray gpx = gpxWithWayPoints(count);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(gpx);
    }

    std::vector<double> times;
    std::vector<double> plainTimes;
    double imported = 0;
    double plainKept = 0;
    double undoSteps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<sidepanelbench::PanelDocument>();
        const auto browser = LocationsBrowserController::browserWithDelegate(fixture->document.get());
        browser->open(nullptr);
        sidepanelbench::showPanelView(browser->contentView());
        sidepanelbench::settle();
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        browser->importWayPointsFromFile(path);
        sidepanelbench::settle();
        times.push_back(plaincomparison::secondsSince(start));

        start = std::chrono::steady_clock::now();
        const std::size_t kept = plainImport(gpx);
        benchmark::DoNotOptimize(kept);
        plainTimes.push_back(plaincomparison::secondsSince(start));

        state.PauseTiming();
        imported = double(fixture->document->modelController()->wayPoints().size());
        plainKept = double(kept);
        if (const auto undo = fixture->document->hvUndoManager())
            undoSteps = undo->canUndo() ? 1 : 0;
        browser->close();
        fixture.reset();
        sidepanelbench::settle();
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, times, plainTimes);
    // Both keep the same way points, and the import can be undone.
    state.counters["wayPoints"] = imported;
    state.counters["plainWayPoints"] = plainKept;
    state.counters["undoable"] = undoSteps;
}

} // namespace WayPointImportBenchFile

using namespace WayPointImportBenchFile;

BENCHMARK(BM_WayPointImport)->Arg(2500)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3);
