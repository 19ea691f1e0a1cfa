// A recorded track of 10,000 and of 100,000 points (a GPX 1.1 file with elevation and time per
// point) imported into a fresh track-network store through the import coordinator: the file read
// and parsed, the route added to the network (title, course, derived values) and the store
// saved, beside the GPX importer's parse of the same file alone. Counters: the median of each,
// their ratio, and the course points of the stored route. 100,000 points are to be in the
// network within 0.6 s of the parse alone.

#include "GPXDocumentImporter.h"
#include "GPXRecording.h"
#include "PlainComparison.h"

#include "TBDispatchQueue.h"
#include "TNDocumentImportCoordinator.h"
#include "TNModelDescription.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <vector>

namespace GPXNetworkImportBench {

// A store of its own in a fresh folder, with the main-queue context and the model manager over it.
struct Network
{
    Network()
    {
        coordinator = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
        coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                QUrl::fromLocalFile(folder.filePath(QStringLiteral("Bench.sqlite"))), {}, nullptr);
        context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        manager = std::make_shared<TrackNetworkModelManager>();
        manager->setManagedObjectContext(context);
    }
    ~Network()
    {
        manager->dispose();
        // Deliveries still queued for the context run before it goes.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    QTemporaryDir folder;
    platform::PersistentStoreCoordinatorPtr coordinator;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<TrackNetworkModelManager> manager;
};

void BM_GPXIntoTheNetwork(benchmark::State &state)
{
    const gpxrecording::Recording &input = gpxrecording::recording(int(state.range(0)));
    if (input.path.isEmpty()) {
        state.SkipWithError("the recording could not be written");
        return;
    }
    std::vector<double> importTimes;
    std::vector<double> parseTimes;
    qsizetype coursePoints = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto network = std::make_unique<Network>();
        auto importer = std::make_shared<TNDocumentImportCoordinator>();
        importer->setModelManager(network->manager);
        state.ResumeTiming();

        auto start = std::chrono::steady_clock::now();
        bool done = false;
        platform::Error failure;
        importer->importFile(input.path, TBDispatchQueue::mainQueue(),
                             [&](const std::optional<QList<std::shared_ptr<TNRoute>>> &routes, const platform::Error &error) {
                                 failure = error;
                                 coursePoints = routes && !routes->isEmpty() ? routes->first()->courseLocations().size() : 0;
                                 done = true;
                             });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        platform::Error saveError;
        if (failure || !network->manager->save(&saveError)) {
            state.SkipWithError("the import or the save failed");
            return;
        }
        importTimes.push_back(plaincomparison::secondsSince(start));

        state.PauseTiming();
        start = std::chrono::steady_clock::now();
        const QByteArray data = platform::FileData::read(input.path);
        GPXDocumentImporter::sharedDocumentImporter()->parseRoutesFromData(
            data, QStringLiteral("recording.gpx"), platform::Date(0), [](const TNImportRouteList &, const platform::Error &) {});
        parseTimes.push_back(plaincomparison::secondsSince(start));
        importer->dispose();
        network.reset();
        state.ResumeTiming();
    }
    plaincomparison::reportMedians(state, importTimes, parseTimes);
    state.counters["differenceMs"] = 1000 * (plaincomparison::median(importTimes) - plaincomparison::median(parseTimes));
    state.counters["points"] = double(coursePoints);
}

} // namespace GPXNetworkImportBench

BENCHMARK(GPXNetworkImportBench::BM_GPXIntoTheNetwork)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
