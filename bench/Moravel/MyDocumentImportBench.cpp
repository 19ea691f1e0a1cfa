// The route document's imports on large input.
//
// BM_ImportMergeRoutes: 50 recorded routes imported with the full merge (option 2) into a
// network of about 5,000 sections (a square grid of way points 600 m apart, a track point every
// 10 m). Route i walks along grid row i + 1, 2 m north of its sections, a point every 3 m with
// GPS-like noise of 2 m; state.range(0) is the number of track points of all 50 together.
// Reported: the merge's time (ms), "peakMB" (growth of the resident set during the merge),
// "maxGapMs" (the longest time the event loop did not turn: between the merge's start, each of
// the merge controller's progress reports, where the document serves events, and its end) and
// "gapTask" (in the log line: the merge controller's operation that reported after the longest
// gap), "reports" (progress reports). "referenceMs" is the same routes merged into a fresh copy
// of the network by the merge controller alone (no snapshot, no event serving, no progress
// sheet), in the same run; "ratio" ours over the reference.
//
// BM_TellGPXKind: the question the document asks of a GPX file before it imports it (tracks or
// routes, else way points), on a file of state.range(0) MB whose only way point stands at its
// very end, so the whole file is read. "peakMB" is the growth of the resident set; the
// reference reads the whole file into memory and searches the text, as a plain implementation
// would ("referencePeakMB", "referenceMs").
//
// Each case runs three times; the figures are medians.

#include "Document/MyDocument.h"

#include "Converter/MRFileTextScanner.h"
#include "MRModelController.h"
#include "MRModelMergeController.h"
#include "MRModelSnapshot.h"
#include "MRRoute.h"

#include "../../tests/Moravel/Model/MergeNetworkGenerator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "ResidentSet.h"

#include <benchmark/benchmark.h>


#include <algorithm>
#include <cstdio>
#include <vector>

namespace MyDocumentImportBenchFile {

using mergegen::Metres;

constexpr int RouteCount = 50;
constexpr double GridSpacing = 600;
constexpr double RoadPointSpacing = 10;
constexpr int NetworkSections = 5000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

using residentset::resetPeakResidentSet;
using residentset::statusKiB;

// The document, timing the turns of the event loop it makes at the merge controller's reports.
class TimedDocument : public MyDocument
{
public:
    static std::shared_ptr<TimedDocument> make()
    {
        auto document = std::make_shared<TimedDocument>();
        document->init();
        return document;
    }

    void turn(const QString &task)
    {
        const double gap = double(clock.nsecsElapsed()) / 1e6;
        if (reports == 0 && firstReportMs < 0)
            firstReportMs = gap;
        if (gap > maxGapMs) {
            maxGapMs = gap;
            gapTask = task;
        }
        clock.restart();
    }

    QElapsedTimer clock;
    double maxGapMs = 0;
    // From the start of the merge to the first report: the snapshot and the adding of the routes.
    double firstReportMs = -1;
    QString gapTask;
    int reports = 0;

protected:
    // The network part, timing the document's turn at each report.
    class TimedModel : public MRRouteDocumentModel
    {
    public:
        explicit TimedModel(TimedDocument &document)
            : MRRouteDocumentModel(document)
            , _timed(document)
        {
        }

        void modelMergeController(MRModelMergeController *controller, const QString &task) override
        {
            _timed.turn(task);
            MRRouteDocumentModel::modelMergeController(controller, task);
            ++_timed.reports;
        }

    private:
        TimedDocument &_timed;
    };

    std::unique_ptr<MRRouteDocumentModel> makeModel() override { return std::make_unique<TimedModel>(*this); }
};

QList<std::shared_ptr<MRRoute>> recordedRoutes(const mergegen::Plane &plane, int side, int totalPoints)
{
    const int points = totalPoints / RouteCount;
    const double length = std::min(points * 3.0, (side - 1) * GridSpacing - 10);
    QList<std::shared_ptr<MRRoute>> routes;
    for (int i = 0; i < RouteCount; ++i) {
        const double north = ((i % (side - 1)) + 1) * GridSpacing + 2;
        const auto line = mergegen::alongPolyline({Metres(-4, north), Metres(length - 4, north)}, length / (points - 1));
        routes.append(mergegen::importedRoute(plane, mergegen::withNoise(line, 2, std::uint32_t(i + 1)),
                                              QStringLiteral("recorded %1").arg(i)));
    }
    return routes;
}

void BM_ImportMergeRoutes(benchmark::State &state)
{
    const int totalPoints = int(state.range(0));
    const int side = mergegen::GridNetwork::sideForSectionCount(NetworkSections);
    const mergegen::Plane plane(8.5, 47.3);
    std::vector<double> ours, reference, peaks, gaps, snapshots, firstReports;
    QString gapTask;
    int reports = 0;
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            {
                // The reference: the merge controller alone on the same input.
                const auto undo = std::make_shared<HVUndoManager>();
                undo->setGroupsByEvent(false);
                const auto model = mergegen::newModelController(undo);
                const mergegen::GridNetwork grid(plane, side, GridSpacing, RoadPointSpacing);
                grid.fill(model);
                const auto routes = recordedRoutes(plane, side, totalPoints);
                const auto merger = MRModelMergeController::modelMergeControllerModelController(model);
                undo->disableUndoRegistration();
                QElapsedTimer timer;
                timer.start();
                for (const auto &route : routes) {
                    model->addRoute(route);
                    merger->consolidatedMergeRoute(route, 15);
                }
                reference.push_back(double(timer.nsecsElapsed()) / 1e6);
                undo->enableUndoRegistration();
                merger->dispose();
                model->dispose();
            }
            const auto document = TimedDocument::make();
            const mergegen::GridNetwork grid(plane, side, GridSpacing, RoadPointSpacing);
            grid.fill(document->modelController());
            {
                // What the document's network snapshot before the merge costs on its own.
                QElapsedTimer snapshotTimer;
                snapshotTimer.start();
                MRModelSnapshot snapshot;
                snapshot.addWayPoints(document->modelController()->wayPoints());
                snapshot.addSections(document->modelController()->sections());
                snapshot.addRoutes(document->modelController()->routes());
                benchmark::DoNotOptimize(snapshot.serialize().size());
                snapshots.push_back(double(snapshotTimer.nsecsElapsed()) / 1e6);
            }
            MRImportResult imported;
            imported.routes = recordedRoutes(plane, side, totalPoints);
            resetPeakResidentSet();
            const double residentBefore = statusKiB("VmRSS");
            QElapsedTimer timer;
            timer.start();
            document->clock.start();
            const bool merged = document->model().importAndMergeElementsWithDict(imported, MRRouteDocumentModel::ImportMergeFull);
            document->turn(QStringLiteral("(end of the merge)"));
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);
            peaks.push_back((statusKiB("VmHWM") - residentBefore) / 1024.0);
            gaps.push_back(document->maxGapMs);
            firstReports.push_back(document->firstReportMs);
            if (document->maxGapMs >= *std::max_element(gaps.begin(), gaps.end()))
                gapTask = document->gapTask;
            reports = document->reports;
            if (!merged)
                state.SkipWithError("nothing merged");
            document->dispose();
        }
    }
    state.counters["ms"] = median(ours);
    state.counters["referenceMs"] = median(reference);
    state.counters["ratio"] = median(ours) / std::max(median(reference), 1e-9);
    state.counters["peakMB"] = median(peaks);
    state.counters["maxGapMs"] = median(gaps);
    state.counters["reports"] = reports;
    state.counters["snapshotMs"] = median(snapshots);
    state.counters["firstReportMs"] = median(firstReports);
    std::printf("import merge of %d routes, %d points into %d sections: %.0f ms (merge controller alone %.0f ms), "
                "peak +%.0f MB, longest event-loop gap %.0f ms before \"%s\", first report after %.0f ms "
                "(network snapshot alone %.0f ms)\n",
                RouteCount, totalPoints, 2 * side * (side - 1), median(ours), median(reference), median(peaks),
                median(gaps), qPrintable(gapTask), median(firstReports), median(snapshots));
}
BENCHMARK(BM_ImportMergeRoutes)
    ->ArgNames({"points"})
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A GPX file of about the size, way points' worth of filler elements, the one "<wpt" at the end.
QString writeGPX(const QString &folder, qint64 megabytes)
{
    const QString path = folder + QStringLiteral("/big.gpx");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\">\n");
    const QByteArray filler = "<metadata><desc>Gr\xc3\xbc" "ezi from the hut on the ridge, 2024-05-18</desc></metadata>\n";
    const qint64 target = megabytes * 1024 * 1024;
    QByteArray block;
    while (block.size() < 1024 * 1024)
        block += filler;
    while (file.size() < target)
        file.write(block);
    file.write("<wpt lat=\"47.3\" lon=\"8.5\"><name>Hut</name></wpt>\n</gpx>\n");
    return path;
}

void BM_TellGPXKind(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString path = writeGPX(folder.path(), state.range(0));
    const QStringList markers = {QStringLiteral("<trk"), QStringLiteral("<rte"), QStringLiteral("<wpt")};
    std::vector<double> ours, reference, peaks, referencePeaks;
    for (auto _ : state) {
        for (int run = 0; run < 3; ++run) {
            resetPeakResidentSet();
            double before = statusKiB("VmRSS");
            QElapsedTimer timer;
            timer.start();
            const auto scan = MRFileTextScanner::scanFile(path, markers, [](const QStringList &found) {
                return found.contains(QStringLiteral("<trk")) || found.contains(QStringLiteral("<rte"));
            });
            ours.push_back(double(timer.nsecsElapsed()) / 1e6);
            peaks.push_back((statusKiB("VmHWM") - before) / 1024.0);
            if (!scan.readable || scan.found != QStringList{QStringLiteral("<wpt")})
                state.SkipWithError("wrong kind");

            resetPeakResidentSet();
            before = statusKiB("VmRSS");
            timer.restart();
            {
                QFile file(path);
                file.open(QIODevice::ReadOnly);
                const QString text = QString::fromUtf8(file.readAll());
                benchmark::DoNotOptimize(text.contains(markers.at(0)) || text.contains(markers.at(1))
                                         || text.contains(markers.at(2)));
            }
            reference.push_back(double(timer.nsecsElapsed()) / 1e6);
            referencePeaks.push_back((statusKiB("VmHWM") - before) / 1024.0);
        }
    }
    state.counters["ms"] = median(ours);
    state.counters["peakMB"] = median(peaks);
    state.counters["referenceMs"] = median(reference);
    state.counters["referencePeakMB"] = median(referencePeaks);
    std::printf("GPX kind of a %lld MB file: %.0f ms, peak +%.1f MB (whole file read: %.0f ms, peak +%.0f MB)\n",
                static_cast<long long>(state.range(0)), median(ours), median(peaks), median(reference),
                median(referencePeaks));
}
BENCHMARK(BM_TellGPXKind)->ArgNames({"MB"})->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace MyDocumentImportBenchFile
