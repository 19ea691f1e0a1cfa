#include "TNCollection.h"
#include "TNLandmark.h"
#include "TNLocation.h"
#include "TNModelDescription.h"
#include "TNPath.h"
#include "TNRegion.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"
#include "Platform/Store/Predicate.h"
#include "Platform/Store/StoreSchema.h"

#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <random>

// A whole track network as the application opens it at every launch, at two sizes: 100k
// locations, 10k paths, 2k routes, 1k landmarks and 50 collections, and a tenth of it (the 50
// collections kept). Opening ends with a manager the application can use: the store added, the
// tile index loaded, the collections listed (the system ones made on first use) and the routes
// and landmarks counted. The reference opens the same file with plain SQLite and reads the same
// rows.
//
// The second benchmark keeps 50 dynamic collections (members chosen by a predicate over the route)
// up to date over 10k and 1k routes: a hundred routes change their rating, and each changed route
// is run past every collection, as the manager does after the context reports the change. The
// reference evaluates the same predicates on the same routes and keeps the memberships in plain
// sets.
//
// The third finds each route's nearby landmarks through the tiles, beside reading every landmark.

namespace TrackNetworkOpeningBench {

constexpr CLLocationCoordinate2D centre{46.95, 7.45};
constexpr double spanDegrees = 0.9;
constexpr int Collections = 50;

struct Sizes
{
    int locations;
    int paths;
    int routes;
    int landmarks;
};

Sizes sizesFor(int locations)
{
    return {locations, locations / 10, locations / 50, locations / 100};
}

platform::PersistentStoreCoordinatorPtr openCoordinator(const QString &path)
{
    auto made = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
    made->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path), {}, nullptr);
    return made;
}

std::pair<platform::ManagedObjectContextPtr, std::shared_ptr<TrackNetworkModelManager>>
openManager(const platform::PersistentStoreCoordinatorPtr &coordinator)
{
    auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    auto manager = std::make_shared<TrackNetworkModelManager>();
    manager->setManagedObjectContext(context);
    return {context, manager};
}

QList<platform::Location> courseFrom(CLLocationCoordinate2D from, int points, double metres, double angle)
{
    QList<platform::Location> course;
    for (int i = 0; i < points; ++i) {
        const double along = metres * i / (points - 1);
        course << platform::Location(from.latitude + along * std::cos(angle) * GeoLocationLatitudeDegreesPerMeter,
                                     from.longitude + along * std::sin(angle) * GeoLocationLongitudeDegreesPerMeter);
    }
    return course;
}

// A network of the given size (seeded, spread over about 70 km × 100 km around Bern), saved once.
// Locations are linked to their tiles as the manager does; every tenth location starts a path to
// its neighbour; routes are courses of five points with a rating; each of the 40 user collections
// holds the routes of its turn, the other 10 are dynamic over the rating.
struct Network
{
    explicit Network(int locations)
        : sizes(sizesFor(locations))
    {
        auto coordinator = openCoordinator(path());
        auto [context, manager] = openManager(coordinator);
        manager->ensureCachedRegions();
        std::mt19937 random(17);
        std::uniform_real_distribution<double> offset(-spanDegrees / 2 + 0.01, spanDegrees / 2 - 0.01);
        std::uniform_real_distribution<double> bearing(0, 2 * M_PI);
        std::uniform_real_distribution<double> unit(0, 1);
        auto somewhere = [&] { return CLLocationCoordinate2D{centre.latitude + offset(random), centre.longitude + offset(random)}; };

        std::shared_ptr<TNLocation> previous;
        for (int i = 0; i < sizes.locations - sizes.landmarks; ++i) {
            auto location = std::dynamic_pointer_cast<TNLocation>(context->insertNewObjectForEntityForName(TNLocation::entityName()));
            const CLLocationCoordinate2D at = i % 10 == 1 && previous
                                                  ? courseFrom(previous->coordinate(), 2, 250, bearing(random)).last().coordinate()
                                                  : somewhere();
            location->setCoordinate(at);
            manager->updateRegionsForLocation(location);
            if (i % 10 == 1 && previous) {
                const QList<platform::Location> course{platform::Location(previous->coordinate().latitude, previous->coordinate().longitude),
                          platform::Location((previous->coordinate().latitude + at.latitude) / 2 + 0.0001,
                                             (previous->coordinate().longitude + at.longitude) / 2),
                                                       platform::Location(at.latitude, at.longitude)};
                auto path = manager->addPathWithCourseLocations(course, {previous, location});
                manager->addProfilesForPath(path, 2);
            }
            previous = location;
        }
        for (int i = 0; i < sizes.landmarks; ++i)
            if (auto landmark = manager->addLandmarkAtCoordinate(somewhere()))
                landmark->setTitle(QStringLiteral("Landmark %1").arg(i));

        QList<std::shared_ptr<TNCollection>> userCollections;
        for (int i = 0; i < Collections - DynamicCollections; ++i) {
            auto collection = manager->addCollection();
            collection->setTitle(QStringLiteral("Collection %1").arg(i));
            userCollections << collection;
        }
        QList<QList<std::shared_ptr<TNRoute>>> members(userCollections.size());
        for (int i = 0; i < sizes.routes; ++i) {
            auto route = manager->addRoute();
            route->setTitle(QStringLiteral("Route %1").arg(i));
            route->setCourseLocations(courseFrom(somewhere(), 5, 2000 + 8000 * unit(random), bearing(random)));
            route->setRating(unit(random));
            members[i % members.size()] << route;
        }
        for (qsizetype i = 0; i < userCollections.size(); ++i)
            userCollections[i]->setRoutes(members[i]);
        for (int i = 0; i < DynamicCollections; ++i) {
            auto collection = manager->addDynamicCollectionWithPredicate(ratingPredicate(i, DynamicCollections));
            collection->setTitle(QStringLiteral("Rated %1").arg(i));
        }
        manager->allCollections();
        platform::Error error;
        manager->save(&error);
        manager->dispose();
    }

    static platform::PredicatePtr ratingPredicate(int index, int count)
    {
        return platform::Predicate::withFormat(QStringLiteral("rating >= %@"), {QVariant(double(index) / count)});
    }

    QString path() const { return folder.filePath(QStringLiteral("TrailNetworkStore.sqlite")); }

    static const Network &ofSize(int locations)
    {
        static QHash<int, std::shared_ptr<Network>> networks;
        if (!networks.contains(locations))
            networks.insert(locations, std::make_shared<Network>(locations));
        return *networks.value(locations);
    }

    static constexpr int DynamicCollections = 10;
    QTemporaryDir folder;
    Sizes sizes;
};

enum Method : std::int64_t { Manager, Plain };

QString tableOf(const QString &entity)
{
    static const platform::StoreSchema schema(TNModelDescription::model().get());
    return schema.table(TNModelDescription::model()->entityNamed(entity)).name;
}

// Steps through every row of the statement, touching each column as a reader would.
qint64 readRows(sqlite3 *database, const QString &sql)
{
    sqlite3_stmt *statement = nullptr;
    qint64 rows = 0;
    if (sqlite3_prepare_v2(database, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return -1;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
            benchmark::DoNotOptimize(sqlite3_column_value(statement, column));
        ++rows;
    }
    sqlite3_finalize(statement);
    return rows;
}

// Args: locations (the size), method. One iteration opens the network from its file.
void BM_OpenNetwork(benchmark::State &state)
{
    const Network &network = Network::ofSize(int(state.range(0)));
    const auto method = Method(state.range(1));
    double regions = 0;
    double collections = 0;
    for (auto _ : state) {
        if (method == Manager) {
            auto coordinator = openCoordinator(network.path());
            auto [context, manager] = openManager(coordinator);
            manager->ensureCachedRegions();
            collections = double(manager->allCollections().size());
            benchmark::DoNotOptimize(manager->countOfRoutes());
            benchmark::DoNotOptimize(manager->countOfLandmarks());
            regions = double(manager->cachedRegionsCount());
            state.PauseTiming();
            manager->dispose();
            context.reset();
            coordinator.reset();
            state.ResumeTiming();
        } else {
            sqlite3 *database = nullptr;
            sqlite3_open_v2(network.path().toUtf8().constData(), &database, SQLITE_OPEN_READWRITE, nullptr);
            regions = double(readRows(database, QStringLiteral("SELECT * FROM \"%1\"").arg(tableOf(TNRegion::entityName()))));
            collections = double(readRows(database, QStringLiteral("SELECT * FROM \"%1\"").arg(tableOf(TNCollection::entityName()))));
            readRows(database, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(tableOf(TNRoute::entityName())));
            readRows(database, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(tableOf(TNLocation::entityName())));
            sqlite3_close(database);
        }
    }
    state.counters["regions"] = regions;
    state.counters["collections"] = collections;
}
BENCHMARK(BM_OpenNetwork)
    ->ArgNames({"locations", "plain"})
    ->Args({10000, Manager})
    ->Args({10000, Plain})
    ->Args({100000, Manager})
    ->Args({100000, Plain})
    ->Unit(benchmark::kMillisecond);

// A route's nearby landmarks (those whose box of perimeter + 200 m meets the route's box), for
// each of the network's routes in turn. Args: locations, method. The reference reads every
// landmark and tests its box, as the look-up did before it went through the tiles.
void BM_LandmarksNearbyRoutes(benchmark::State &state)
{
    const Network &network = Network::ofSize(int(state.range(0)));
    const auto method = Method(state.range(1));
    auto coordinator = openCoordinator(network.path());
    auto [context, manager] = openManager(coordinator);
    manager->ensureCachedRegions();
    QList<GeoLocationRegion> regions;
    for (const auto &route : manager->allRoutes())
        regions << route->coordinateRegion();
    constexpr double accuracy = 200;
    constexpr double metresPerDegree = 111319.49079327357;
    qsizetype next = 0;
    double found = 0;
    for (auto _ : state) {
        const GeoLocationRegion &region = regions[next++ % regions.size()];
        if (method == Manager) {
            found += double(manager->landmarksWithinGeoLocationRegion(region, accuracy).size());
        } else {
            for (const auto &object : manager->allLandmarks()) {
                const auto landmark = std::static_pointer_cast<TNLandmark>(object);
                const double extent = landmark->perimeter() + accuracy;
                const CLLocationCoordinate2D at = landmark->coordinate();
                const GeoLocationRegion box{at, {extent / metresPerDegree, extent / (metresPerDegree * std::cos(at.latitude * M_PI / 180))}};
                if (GeoLocationRegionIntersects(box, region))
                    found += 1;
            }
        }
    }
    state.counters["landmarks"] = found / double(state.iterations());
    state.counters["routes"] = double(regions.size());
    manager->dispose();
}
BENCHMARK(BM_LandmarksNearbyRoutes)
    ->ArgNames({"locations", "plain"})
    ->Args({10000, Manager})
    ->Args({10000, Plain})
    ->Args({100000, Manager})
    ->Args({100000, Plain})
    ->Unit(benchmark::kMillisecond);

constexpr int ChangedRoutes = 100;

// Where the opening's time goes: each stage of it on its own, over the network as the previous
// stages leave it (untimed). Args: locations, stage.
enum OpeningStage : std::int64_t { AddStore, LoadRegionIndex, ListCollections, CountRoutesAndLandmarks };

void BM_OpenNetworkStage(benchmark::State &state)
{
    const Network &network = Network::ofSize(int(state.range(0)));
    const auto stage = OpeningStage(state.range(1));
    for (auto _ : state) {
        if (stage != AddStore)
            state.PauseTiming();
        auto coordinator = openCoordinator(network.path());
        auto [context, manager] = openManager(coordinator);
        if (stage == AddStore) {
            state.PauseTiming();
        } else {
            if (stage > LoadRegionIndex)
                manager->ensureCachedRegions();
            if (stage > ListCollections)
                manager->allCollections();
            state.ResumeTiming();
            if (stage == LoadRegionIndex) {
                manager->ensureCachedRegions();
            } else if (stage == ListCollections) {
                benchmark::DoNotOptimize(manager->allCollections().size());
            } else {
                benchmark::DoNotOptimize(manager->countOfRoutes());
                benchmark::DoNotOptimize(manager->countOfLandmarks());
            }
            state.PauseTiming();
        }
        manager->dispose();
        context.reset();
        coordinator.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenNetworkStage)
    ->ArgNames({"locations", "stage"})
    ->ArgsProduct({{10000, 100000}, {AddStore, LoadRegionIndex, ListCollections, CountRoutesAndLandmarks}})
    ->Unit(benchmark::kMillisecond);

// Routes (seeded, each with a course of five points and a rating) and 50 dynamic collections over
// their rating, in a context kept open across the benchmark's runs.
struct RouteNetwork
{
    explicit RouteNetwork(int routes)
    {
        coordinator = openCoordinator(folder.filePath(QStringLiteral("Routes.sqlite")));
        auto opened = openManager(coordinator);
        context = opened.first;
        manager = opened.second;
        std::mt19937 random(23);
        std::uniform_real_distribution<double> offset(-spanDegrees / 2 + 0.01, spanDegrees / 2 - 0.01);
        std::uniform_real_distribution<double> bearing(0, 2 * M_PI);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < routes; ++i) {
            auto route = manager->addRoute();
            route->setTitle(QStringLiteral("Route %1").arg(i));
            route->setCourseLocations(
                courseFrom({centre.latitude + offset(random), centre.longitude + offset(random)}, 5, 5000, bearing(random)));
            route->setRating(unit(random));
            all << route;
        }
        for (int i = 0; i < Collections; ++i)
            dynamic << manager->addDynamicCollectionWithPredicate(Network::ratingPredicate(i, Collections));
        platform::Error error;
        manager->save(&error);
    }

    static RouteNetwork &ofSize(int routes)
    {
        static QHash<int, std::shared_ptr<RouteNetwork>> networks;
        if (!networks.contains(routes))
            networks.insert(routes, std::make_shared<RouteNetwork>(routes));
        return *networks.value(routes);
    }

    QTemporaryDir folder;
    platform::PersistentStoreCoordinatorPtr coordinator;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<TrackNetworkModelManager> manager;
    QList<std::shared_ptr<TNRoute>> all;
    QList<std::shared_ptr<TNCollection>> dynamic;
};

// Args: routes, method. One iteration: a hundred routes get a new rating, and every collection
// takes each of them in or out.
void BM_UpdateDynamicCollections(benchmark::State &state)
{
    RouteNetwork &network = RouteNetwork::ofSize(int(state.range(0)));
    const auto method = Method(state.range(1));
    std::mt19937 random(29);
    std::uniform_int_distribution<qsizetype> pick(0, network.all.size() - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    // The reference's memberships, filled from the collections as they stand.
    QList<platform::PredicatePtr> predicates;
    QList<QSet<const TNRoute *>> members;
    for (const auto &collection : network.dynamic) {
        predicates << collection->predicate();
        QSet<const TNRoute *> set;
        for (const auto &route : collection->routes())
            set.insert(route.get());
        members << set;
    }
    for (auto _ : state) {
        for (int i = 0; i < ChangedRoutes; ++i) {
            const auto &route = network.all[pick(random)];
            route->setRating(unit(random));
            if (method == Manager) {
                network.manager->updateCollectionsForChangedRoute(route);
            } else {
                const QVariant object = platform::toVariant(route);
                for (qsizetype c = 0; c < predicates.size(); ++c) {
                    if (predicates[c]->evaluateWithObject(object))
                        members[c].insert(route.get());
                    else
                        members[c].remove(route.get());
                }
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * ChangedRoutes);
    qint64 total = 0;
    for (const auto &collection : network.dynamic)
        total += collection->routes().size();
    state.counters["members"] = double(total) / double(network.dynamic.size());
    network.context->rollback();
}
BENCHMARK(BM_UpdateDynamicCollections)
    ->ArgNames({"routes", "plain"})
    ->Args({1000, Manager})
    ->Args({1000, Plain})
    ->Args({10000, Manager})
    ->Args({10000, Plain})
    ->Unit(benchmark::kMillisecond);

} // namespace TrackNetworkOpeningBench
