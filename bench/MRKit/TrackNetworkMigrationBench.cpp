#include "TNModelDescription.h"
#include "TNRoute.h"
#include "TNTransitLocation.h"
#include "TrackNetworkMigration.h"
#include "TrackNetworkModelManager.h"

#include "HVUndoManager.h"

#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <vector>

// The data migration runs on every opening of the track network, on the main thread, while the
// windows are already up: it must never hold the main loop long enough to show (one frame,
// 16 ms). Stores of 1000 and 2000 routes (courses of 40 points, two via points, an older
// toponym, collection name and rating each), at the stored data version 0 (the first opening
// after an update: the version steps run at once, then the routes) and 9 (every later opening:
// the store as earlier openings left it once its routes settled, the routes only).
//
// A timer of interval 0 fires at every turn of the main loop; the gaps between its firings while
// the migration runs are the stalls the user could see. Counters: "longest_ms" and "median_ms"
// of those gaps, and the reference "all_at_once_ms", the same route repairs run for every route
// in one turn, which is what the walk saves the windows from; "ratio" = longest / all at once.
// "first_ms", "walk_max_ms" and "end_max_ms" tell where the longest stall lies: the first turns
// (taking every route from the store, and the manager's answer to the routes waking up), the
// walk, or its end (the change reports handled and the save).

namespace TrackNetworkMigrationBench {

constexpr int CoursePoints = 40;

// A manager over a main-queue context on the store file, as the document opens it.
std::shared_ptr<TrackNetworkModelManager> openManager(const QString &path)
{
    auto coordinator = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
    coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path), {},
                                            nullptr);
    auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    auto manager = std::make_shared<TrackNetworkModelManager>();
    manager->setManagedObjectContext(context);
    return manager;
}

// A saved store of `routes` routes at the data version, kept as a template file.
struct Template
{
    Template(int routes, qint64 version)
    {
        const auto manager = openManager(path());
        std::mt19937 random(11);
        std::uniform_real_distribution<double> offset(-0.4, 0.4);
        for (int i = 0; i < routes; ++i) {
            auto route = manager->addRoute();
            const double latitude = 46.95 + offset(random);
            const double longitude = 7.45 + offset(random);
            QList<platform::Location> course;
            for (int point = 0; point < CoursePoints; ++point)
                course << platform::Location(latitude + point * 0.0005, longitude + (point % 2) * 0.0003);
            route->setCourseLocations(course);
            route->setTransitLocations({TNTransitLocation::transitLocationWithCoordinate({latitude, longitude}, 1),
                                        TNTransitLocation::transitLocationWithCoordinate(
                                            {latitude + (CoursePoints - 1) * 0.0005, longitude}, 1)});
            route->setTitle(QStringLiteral("Route %1").arg(i));
            route->setRating(i % 3 == 0 ? 0.5 : 3.0);
            route->setCollection(QStringLiteral("Collection %1").arg(i % 10));
            QVariantMap properties = route->additionalProperties();
            properties.insert(QStringLiteral("toponym"), QStringLiteral("Place %1").arg(i % 50));
            route->setAdditionalProperties(properties);
        }
        platform::Error error;
        manager->save(&error);
        manager->dispose();
        // What every later opening finds: a store that two earlier openings migrated, each in a
        // context of its own as the application opens it, and whose routes settled meanwhile
        // (fetched routes fill in their distances one per turn after the migration) and were saved.
        if (version > 0)
            for (int opening = 0; opening < 2; ++opening)
                openAndSettle(routes);
    }

    void openAndSettle(int routes) const
    {
        const auto manager = openManager(path());
        auto earlier = std::make_shared<TrackNetworkMigration>();
        earlier->setModelManager(manager);
        std::optional<platform::Error> done;
        earlier->migrate([&](const platform::Error &result) { done = result; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        for (int turn = 0; turn < 4 * routes; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        platform::Error error;
        manager->save(&error);
        manager->dispose();
    }

    QString path() const { return folder.filePath(QStringLiteral("Template.sqlite")); }

    static const Template &of(int routes, qint64 version)
    {
        static QHash<qint64, std::shared_ptr<Template>> made;
        const qint64 key = routes * 100 + version;
        if (!made.contains(key))
            made.insert(key, std::make_shared<Template>(routes, version));
        return *made.value(key);
    }

    QTemporaryDir folder;
};

// A copy of the template opened as the document opens it.
struct Opened
{
    explicit Opened(const Template &from)
    {
        const QString path = folder.filePath(QStringLiteral("TrailNetworkStore.sqlite"));
        QFile::copy(from.path(), path);
        coordinator = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
        coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path), {},
                                                nullptr);
        context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        context->setUndoManager(undo.get());
        manager = std::make_shared<TrackNetworkModelManager>();
        manager->setManagedObjectContext(context);
    }
    ~Opened()
    {
        manager->dispose();
        context->setUndoManager(nullptr);
    }

    QTemporaryDir folder;
    std::shared_ptr<HVUndoManager> undo = std::make_shared<HVUndoManager>();
    platform::PersistentStoreCoordinatorPtr coordinator;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<TrackNetworkModelManager> manager;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_MigrationMainLoopStall(benchmark::State &state)
{
    const Template &from = Template::of(int(state.range(0)), state.range(1));
    std::vector<double> longest, medians, atOnce;
    for (auto _ : state) {
        state.PauseTiming();
        // The reference: the route repairs of every route in one turn of the main loop.
        {
            Opened reference(from);
            auto repairs = std::make_shared<TrackNetworkMigration>();
            repairs->setModelManager(reference.manager);
            const platform::Date lastDate(0.0);
            QElapsedTimer clock;
            clock.start();
            for (const auto &route : reference.manager->allPrimitiveRoutes()) {
                platform::Error unused;
                repairs->fixNonPersistentRoute(route);
                repairs->fixRouteWithInvalidCourse(route, &unused, lastDate);
                repairs->fixRouteWithDuplicateIdentifier(route, &unused);
                repairs->fixRouteChangedBeforeDate(route, lastDate, &unused);
                repairs->fixRouteChangedAfterDate(route, lastDate, &unused);
                repairs->migrateCollectionsForRoute(route);
                repairs->fixMandatoryPropertiesForRoute(route);
            }
            atOnce.push_back(double(clock.nsecsElapsed()) / 1e6);
            // What the reference left for the main loop (its manager's answers to the changes)
            // is done before the measured run starts.
            reference.context->processPendingChanges();
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        Opened opened(from);
        state.ResumeTiming();

        std::vector<double> gaps;
        QElapsedTimer sinceTurn;
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            gaps.push_back(double(sinceTurn.nsecsElapsed()) / 1e6);
            sinceTurn.restart();
        });
        turns.start();
        std::optional<platform::Error> done;
        auto migration = std::make_shared<TrackNetworkMigration>();
        migration->setModelManager(opened.manager);
        sinceTurn.start();
        migration->migrate([&](const platform::Error &error) { done = error; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // The final save and the completion ran in the last turn.
        gaps.push_back(double(sinceTurn.nsecsElapsed()) / 1e6);
        turns.stop();

        state.PauseTiming();
        longest.push_back(gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end()));
        medians.push_back(median(gaps));
        state.counters["turns"] = double(gaps.size());
        // Where the longest stalls are: opening the walk (the first turn), the walk itself, and its
        // end (the change reports handled and the save).
        state.counters["first_ms"] = gaps.empty() ? 0 : gaps.front();
        state.counters["walk_max_ms"] = gaps.size() > 8 ? *std::max_element(gaps.begin() + 1, gaps.end() - 6) : 0;
        state.counters["end_max_ms"] = gaps.size() > 8 ? *std::max_element(gaps.end() - 6, gaps.end()) : 0;
        state.ResumeTiming();
    }
    const double longestMedian = median(longest);
    const double reference = median(atOnce);
    state.counters["longest_ms"] = longestMedian;
    state.counters["median_ms"] = median(medians);
    state.counters["all_at_once_ms"] = reference;
    state.counters["ratio"] = reference > 0 ? longestMedian / reference : 0;
}
BENCHMARK(BM_MigrationMainLoopStall)
    ->Args({1000, 9})
    ->Args({2000, 9})
    ->Args({1000, 0})
    ->Args({2000, 0})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace TrackNetworkMigrationBench
