// A recorded walk of 10,000 and of 100,000 points (GPX 1.1 with elevation, time and heart rate
// every second, about 212 bytes a point, as tools/make-recorded-walk-gpx.py writes it) opened
// the way the command line opens it: the application launched once in the process, a new
// route document in front, the file handed to the application controller, the question what
// the file holds answered "route", the route import pane's list of the file's routes, its
// Import button, and the route in the document's network with the pane gone. Beside it, in the
// same run, the converter's parse of the same file alone (read and `unarchiveElementsFromGPXWithData`).
//
// Counters (medians of the iterations):
//   "wallMs" from the click on "route" until the route is in the network and the pane has gone,
//   "cpuMs" the processor time of all the process's threads over the same span, "wallOverCpu"
//   the two (1 when nothing waits), "mainCpuMs" the main thread's share;
//   "listedMs" click to the pane's list, "importMs" the Import button to the route in the network;
//   "parseMs", "parseCpuMs" the parse alone, "overParse" wallMs over parseMs;
//   "peakMiB" the growth of the peak resident set from before the click to the end (the largest of
//   the iterations), "listedPeakMiB" the same up to the pane's list, "parsePeakMiB" the parse
//   alone's, "fileMB" the file, "peakOverFile" peakMiB over the file; "points" the stored route's
//   points. Map tiles stay off: what the map fetches after the import is the network's time.
// Equal figures per point at both sizes show that the cost grows linearly.
//   build/bin/MoravelBench --benchmark_filter=GPXRouteIntoTheNetwork

#include "Document/AppController.h"
#include "Document/MRDocumentController.h"
#include "Document/MoravelLaunch.h"
#include "Document/MyDocument.h"

#include "Converter/MRGPXExchange.h"
#include "ImportExport/RouteCourseImportController.h"
#include "MRModelController.h"
#include "MRRoute.h"
#include "MRTrack.h"
#include "PlainComparison.h"
#include "ResidentSet.h"
#include "Workouts/MRImportItem.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <sys/resource.h>

namespace gpxrouteimportwindowbench {

QString walkPath(int points)
{
    static QTemporaryDir folder;
    static std::map<int, QString> made;
    if (made.count(points))
        return made[points];
    const QString path = folder.filePath(QStringLiteral("walk-%1.gpx").arg(points));
    const int status = QProcess::execute(QStringLiteral(MORAVEL_SOURCE_DIR "/tools/make-recorded-walk-gpx.py"),
                                         {QStringLiteral("--points"), QString::number(points), path});
    if (status != 0 || !QFileInfo(path).isFile())
        return {};
    made[points] = path;
    return path;
}

// The application as main launches it, once per process: the main menu, the application
// controller and its default document, without the single-instance hand-over, the log file,
// network tiles or the machine's positioning service.
const std::shared_ptr<AppController> &application()
{
    // Kept to the end of the process, as main keeps it while the event loop runs.
    static const auto *controller = new std::shared_ptr<AppController>([] {
        // The version check that launching starts goes where nothing listens.
        platform::UserDefaults::standard().setString(QStringLiteral("http://127.0.0.1:9"),
                                                     AppController::VersionCheckServerURLKey);
        MoravelLaunch::Options options;
        options.singleInstance = false;
        options.useLogFile = false;
        options.installTilesPipeline = false;
        options.installLocationSource = false;
        options.arguments = QStringList();
        return MoravelLaunch::launch(options);
    }());
    return *controller;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Runs the main loop until the condition holds, sleeping while no event comes as the
// application's loop does; a ticker only bounds a wait that nothing would end.
bool runUntil(const std::function<bool()> &condition, int timeoutMs = 600000)
{
    QTimer ticker;
    ticker.start(100);
    QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return condition();
}

QPushButton *shownButton(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
            if (auto *button = dialog->findChild<QPushButton *>(name); button && button->isVisible())
                return button;
    return nullptr;
}

std::shared_ptr<MyDocument> newFrontDocument()
{
    const auto controller = MRDocumentController::sharedMRDocumentController();
    const qsizetype before = controller->documents().size();
    controller->newDocument(nullptr);
    std::shared_ptr<MyDocument> document;
    runUntil(
        [&] {
            const auto documents = controller->documents();
            document = documents.size() > before ? std::dynamic_pointer_cast<MyDocument>(documents.last()) : nullptr;
            if (!document || !document->documentWindow() || !document->documentWindow()->isVisible())
                return false;
            // The command line hands its files to the document of the active window.
            document->documentWindow()->activateWindow();
            return document->documentWindow()->isActiveWindow();
        },
        20000);
    return document;
}

void BM_GPXRouteIntoTheNetwork(benchmark::State &state)
{
    const int points = int(state.range(0));
    const QString path = walkPath(points);
    if (path.isEmpty() || !application()) {
        state.SkipWithError("the walk could not be written or the application not launched");
        return;
    }
    std::vector<double> walls, cpus, mainCpus, listed, imports, parses, parseCpus;
    double peakMiB = 0, listedPeakMiB = 0, parsePeakMiB = 0;
    qsizetype storedPoints = 0;
    for (auto _ : state) {
        const auto document = newFrontDocument();
        if (!document) {
            state.SkipWithError("no new document");
            return;
        }
        application()->openFiles({path});
        if (!runUntil([] { return shownButton(QStringLiteral("alternateButton")) != nullptr; }, 60000)) {
            state.SkipWithError("the question what the file holds did not show");
            return;
        }
        const bool canReset = residentset::resetPeakResidentSet();
        const long before = residentset::statusKiB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuSeconds();
        const double mainStart = threadCpuSeconds();
        shownButton(QStringLiteral("alternateButton"))->click();

        QPushButton *importButton = nullptr;
        const bool isListed = runUntil([&] {
            const auto pane = document->panelHost().routeCourseImportController();
            const auto items = pane ? pane->routeItems() : QList<std::shared_ptr<MRImportItem>>();
            QWidget *filePane = pane ? pane->importFilePane() : nullptr;
            importButton = filePane ? filePane->findChild<QPushButton *>(QStringLiteral("importButton")) : nullptr;
            return items.size() == 1 && items.first()->route() && importButton && importButton->isVisible();
        });
        listed.push_back(plaincomparison::secondsSince(start));
        if (canReset)
            listedPeakMiB = std::max(listedPeakMiB, double(residentset::statusKiB("VmHWM") - before) / 1024);
        if (!isListed) {
            state.SkipWithError("the pane did not list the file's route");
            return;
        }
        const auto importStart = std::chrono::steady_clock::now();
        importButton->click();
        const bool isStored = runUntil([&] {
            return document->modelController()->routes().size() == 1 && !document->panelHost().routeCourseImportController();
        });
        imports.push_back(plaincomparison::secondsSince(importStart));
        walls.push_back(plaincomparison::secondsSince(start));
        cpus.push_back(processCpuSeconds() - cpuStart);
        mainCpus.push_back(threadCpuSeconds() - mainStart);
        if (canReset)
            peakMiB = std::max(peakMiB, double(residentset::statusKiB("VmHWM") - before) / 1024);
        if (!isStored) {
            state.SkipWithError("the route did not reach the network");
            return;
        }
        const auto route = document->modelController()->routes().first();
        storedPoints = route && route->track() ? route->track()->trackPoints().size() : 0;
        document->close();
        runUntil([] { return true; });

        // The reference: the converter's parse of the file alone.
        const bool canResetForParse = residentset::resetPeakResidentSet();
        const long parseBefore = residentset::statusKiB("VmRSS");
        const auto parseStart = std::chrono::steady_clock::now();
        const double parseCpuStart = processCpuSeconds();
        {
            const QByteArray data = platform::FileData::read(path);
            const auto elements = MRGPXExchange::sharedInstance().unarchiveElementsFromGPXWithData(data);
            benchmark::DoNotOptimize(elements);
        }
        parses.push_back(plaincomparison::secondsSince(parseStart));
        parseCpus.push_back(processCpuSeconds() - parseCpuStart);
        if (canResetForParse)
            parsePeakMiB = std::max(parsePeakMiB, double(residentset::statusKiB("VmHWM") - parseBefore) / 1024);
    }
    using plaincomparison::median;
    state.counters["wallMs"] = median(walls) * 1000;
    state.counters["cpuMs"] = median(cpus) * 1000;
    state.counters["wallOverCpu"] = median(walls) / std::max(median(cpus), 1e-9);
    state.counters["mainCpuMs"] = median(mainCpus) * 1000;
    state.counters["listedMs"] = median(listed) * 1000;
    state.counters["importMs"] = median(imports) * 1000;
    state.counters["parseMs"] = median(parses) * 1000;
    state.counters["parseCpuMs"] = median(parseCpus) * 1000;
    state.counters["overParse"] = median(walls) / std::max(median(parses), 1e-9);
    state.counters["peakMiB"] = peakMiB;
    state.counters["listedPeakMiB"] = listedPeakMiB;
    state.counters["parsePeakMiB"] = parsePeakMiB;
    const double fileMB = double(QFileInfo(path).size()) / 1e6;
    state.counters["fileMB"] = fileMB;
    state.counters["peakOverFile"] = peakMiB * 1.048576 / fileMB;
    state.counters["points"] = double(storedPoints);
}

} // namespace gpxrouteimportwindowbench

BENCHMARK(gpxrouteimportwindowbench::BM_GPXRouteIntoTheNetwork)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
