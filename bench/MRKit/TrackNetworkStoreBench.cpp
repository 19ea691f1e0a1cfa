#include "TNLocation.h"
#include "TNModelDescription.h"
#include "TNPath.h"
#include "TNPathProfile.h"
#include "TNRegion.h"
#include "TNSequence.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/FetchRequest.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"
#include "Platform/Store/SQLiteStore.h"
#include "Platform/Store/StoreMigration.h"

#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <time.h>
#include <vector>

// The track-network store at two sizes, 10k and 100k locations with 6k and 60k paths spread over
// the same area (about 70 km × 100 km around Bern), so that a map view of a given size sees ten
// times the objects in the larger store: opening the network (the region cache), the locations
// and paths of map views of 5 km, 50 km and over a thousand tiles through the region index beside
// the plain indexed queries over the stored integers, a thousand inserts with a save into each
// store, and the derivations of walks that route search makes.
//
// A map view asks many times a second while the user pans, and a slow answer shows as a stutter,
// so the view benchmarks time every query on its own and report the median and the 99th
// percentile (counters "median_ms" and "p99_ms", and "p99_cpu_ms" of this thread's own time)
// besides Google Benchmark's mean. The views go over the whole area in one context, as a map
// view does: early views fault in their objects, later ones partly find them loaded. They jump
// (drag:0: each view of an area not seen before reads all it shows) or are dragged (drag:1: each
// view reads the strip it newly shows). A view needs the paths' boxes, never their courses: the
// counter "courses" tells how many courses the views loaded.

namespace TrackNetworkStoreBench {

constexpr CLLocationCoordinate2D centre{46.95, 7.45};
constexpr double spanDegrees = 0.9;

// Ways come as chains of five locations 100 to 400 m apart, the first four joined by three paths
// (a course of six points each, with a profile for either direction), the fifth a lone way point:
// 0.6 paths per location, and inner nodes that end two paths each.
constexpr int ChainLength = 5;
constexpr int PathsPerChain = 3;
constexpr int CoursePoints = 6;

// A store of `count` locations and 0.6 × `count` paths (seeded, evenly spread), linked to their
// tiles and saved once; shared by the benchmarks of that size.
struct Store
{
    explicit Store(int count)
    {
        coordinator = openCoordinator(path());
        auto [context, manager] = open();
        manager->ensureCachedRegions();
        std::mt19937 random(7);
        std::uniform_real_distribution<double> offset(-spanDegrees / 2 + 0.01, spanDegrees / 2 - 0.01);
        std::uniform_real_distribution<double> stepLength(100, 400);
        std::uniform_real_distribution<double> bearing(0, 2 * M_PI);
        std::uniform_real_distribution<double> sideways(-20, 20);
        for (int chain = 0; chain < count / ChainLength; ++chain) {
            QList<std::shared_ptr<TNLocation>> nodes;
            CLLocationCoordinate2D at{centre.latitude + offset(random), centre.longitude + offset(random)};
            for (int k = 0; k < ChainLength; ++k) {
                auto location = std::dynamic_pointer_cast<TNLocation>(context->insertNewObjectForEntityForName(TNLocation::entityName()));
                location->setCoordinate(at);
                manager->updateRegionsForLocation(location);
                nodes << location;
                const double metres = stepLength(random);
                const double angle = bearing(random);
                at = {at.latitude + metres * std::cos(angle) * GeoLocationLatitudeDegreesPerMeter,
                      at.longitude + metres * std::sin(angle) * GeoLocationLongitudeDegreesPerMeter};
            }
            for (int k = 0; k < PathsPerChain; ++k) {
                const auto from = nodes[k]->coordinate();
                const auto to = nodes[k + 1]->coordinate();
                QList<platform::Location> course{platform::Location(from.latitude, from.longitude)};
                for (int point = 1; point < CoursePoints - 1; ++point) {
                    const double f = double(point) / (CoursePoints - 1);
                    const double side = sideways(random);
                    course << platform::Location(from.latitude + f * (to.latitude - from.latitude) + side * GeoLocationLatitudeDegreesPerMeter,
                                                 from.longitude + f * (to.longitude - from.longitude)
                                                     - side * GeoLocationLongitudeDegreesPerMeter);
                }
                course << platform::Location(to.latitude, to.longitude);
                auto path = manager->addPathWithCourseLocations(course, {nodes[k], nodes[k + 1]});
                manager->addProfilesForPath(path, 2);
                benchmark::DoNotOptimize(path->distance());
            }
        }
        platform::Error error;
        manager->save(&error);
        manager->dispose();
    }

    static platform::PersistentStoreCoordinatorPtr openCoordinator(const QString &path)
    {
        auto made = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
        made->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {}, QUrl::fromLocalFile(path), {}, nullptr);
        return made;
    }

    static std::pair<platform::ManagedObjectContextPtr, std::shared_ptr<TrackNetworkModelManager>>
    open(const platform::PersistentStoreCoordinatorPtr &over)
    {
        auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(over);
        auto manager = std::make_shared<TrackNetworkModelManager>();
        manager->setManagedObjectContext(context);
        return {context, manager};
    }

    std::pair<platform::ManagedObjectContextPtr, std::shared_ptr<TrackNetworkModelManager>> open() const
    {
        return open(coordinator);
    }

    QString path() const { return folder.filePath(QStringLiteral("Bench.sqlite")); }

    static const Store &ofSize(int count)
    {
        static QHash<int, std::shared_ptr<Store>> stores;
        if (!stores.contains(count))
            stores.insert(count, std::make_shared<Store>(count));
        return *stores.value(count);
    }

    QTemporaryDir folder;
    platform::PersistentStoreCoordinatorPtr coordinator;
};

// Opening the network: one fetch of every region into the tile cache, and the empty ones
// (counted by the store) dropped.
void BM_RegionCacheLoad(benchmark::State &state)
{
    const Store &store = Store::ofSize(int(state.range(0)));
    for (auto _ : state) {
        auto [context, manager] = store.open();
        manager->ensureCachedRegions();
        benchmark::DoNotOptimize(manager->cachedRegionsCount());
        state.PauseTiming();
        state.counters["regions"] = double(manager->cachedRegionsCount());
        manager->dispose();
        context.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RegionCacheLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Closing a network whose paths were all read: every read path hears the user defaults (for its
// ascent threshold), and leaves them when the context lets go of it. One iteration reads all
// paths of the store (not timed), then disposes the manager and drops the context.
void BM_CloseNetworkWithPathsRead(benchmark::State &state)
{
    const Store &store = Store::ofSize(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto [context, manager] = store.open();
        manager->ensureCachedRegions();
        auto paths = context->fetchObjects(platform::FetchRequest(TNPath::entityName()));
        // A fetched path wakes (and starts hearing the defaults) when first used.
        for (const auto &path : paths)
            benchmark::DoNotOptimize(path->primitiveValueForKey(QStringLiteral("regionMinLatitude_i")));
        state.counters["paths"] = double(paths.size());
        state.ResumeTiming();
        manager->dispose();
        paths.clear();
        context.reset();
    }
}
BENCHMARK(BM_CloseNetworkWithPathsRead)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Map views of `km` × `km` (the geo kit's fixed degrees per metre), a thousand views at most,
// their centres seeded and spread so that each view lies inside the area of the locations.
// A width of 0 stands for the view over a thousand tiles: 1.45° × 1° (33 × 33 tiles here),
// which covers the whole area.
GeoLocationRegion mapView(std::int64_t km, std::mt19937 &random)
{
    if (km == 0)
        return {centre, {1.0, 1.45}};
    const GeoLocationSpan span{double(km) * 1000 * GeoLocationLatitudeDegreesPerMeter,
                               double(km) * 1000 * GeoLocationLongitudeDegreesPerMeter};
    std::uniform_real_distribution<double> latitude(-(spanDegrees - span.latitudeDelta) / 2, (spanDegrees - span.latitudeDelta) / 2);
    std::uniform_real_distribution<double> longitude(-(spanDegrees - span.longitudeDelta) / 2,
                                                     (spanDegrees - span.longitudeDelta) / 2);
    return {{centre.latitude + latitude(random), centre.longitude + longitude(random)}, span};
}

// A map view dragged across the area: each view lies a tenth of its width from the last in a
// direction that turns a little at each step and turns back at the edges of the area, so that
// every view shows a strip the last did not (a fast drag: at 60 views a second, six widths).
struct Drag
{
    GeoLocationRegion view;
    double heading = 0;

    GeoLocationRegion next(std::int64_t km, std::mt19937 &random)
    {
        if (view.span.latitudeDelta == 0) {
            view = mapView(km, random);
            heading = std::uniform_real_distribution<double>(0, 2 * M_PI)(random);
            return view;
        }
        heading += std::uniform_real_distribution<double>(-0.3, 0.3)(random);
        CLLocationCoordinate2D centre{view.center.latitude + 0.1 * view.span.latitudeDelta * std::cos(heading),
                                      view.center.longitude + 0.1 * view.span.longitudeDelta * std::sin(heading)};
        const double roomLat = (spanDegrees - view.span.latitudeDelta) / 2;
        const double roomLon = (spanDegrees - view.span.longitudeDelta) / 2;
        if (std::abs(centre.latitude - TrackNetworkStoreBench::centre.latitude) > roomLat
            || std::abs(centre.longitude - TrackNetworkStoreBench::centre.longitude) > roomLon) {
            heading += M_PI;
            return view;
        }
        view.center = centre;
        return view;
    }
};

double tilesOf(const GeoLocationRegion &view)
{
    GeoLocationIndexCoordinate lower, upper;
    TNRegion::getIndexCoordinateBoundsForRegion(view, &lower, &upper);
    return double((upper.x - lower.x + 1) * (upper.y - lower.y + 1));
}

// The plain queries: the view's box over the stored integers, which the store answers through its
// indexes on (latitude_i, longitude_i) and on the paths' boxes.
platform::FetchRequest plainLocationQuery(const GeoLocationRegion &view)
{
    auto index = [](double degrees) { return qint64(TNLocation::tranformLocationDegreesToLocationIndex(degrees)); };
    platform::FetchRequest request(TNLocation::entityName());
    request.predicate = platform::Predicate::withFormat(
        QStringLiteral("latitude_i >= %ld AND longitude_i >= %ld AND latitude_i <= %ld AND longitude_i <= %ld"),
        {index(view.center.latitude - view.span.latitudeDelta / 2), index(view.center.longitude - view.span.longitudeDelta / 2),
         index(view.center.latitude + view.span.latitudeDelta / 2), index(view.center.longitude + view.span.longitudeDelta / 2)});
    return request;
}

platform::FetchRequest plainPathQuery(const GeoLocationRegion &view)
{
    platform::FetchRequest request(TNPath::entityName());
    request.predicate = TNPath::predicateForIntersectingGeoLocationRegion(view);
    return request;
}

// Courses the context holds loaded (not as faults).
double loadedCourses(const platform::ManagedObjectContextPtr &context)
{
    double loaded = 0;
    for (const auto &object : context->registeredObjects())
        if (!object->isFault() && object->entity() && object->entity()->name() == QStringLiteral("TNPathCourse"))
            ++loaded;
    return loaded;
}

enum Method : std::int64_t { RegionIndex, PlainQuery };
enum Moves : std::int64_t { Jumps, Dragged };

// The time this thread ran, user and system: on a shared machine the wall time of a view also
// holds the time other programs had the core, which the percentiles would count as ours.
double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

// Args: store size, view width in km (0: over a thousand tiles), method. One benchmark
// iteration is one view, its locations and its paths; the per-view times give the median and the
// 99th percentile.
void BM_LocationsAndPathsOfMapView(benchmark::State &state)
{
    const Store &store = Store::ofSize(int(state.range(0)));
    const std::int64_t km = state.range(1);
    const auto method = Method(state.range(2));
    const auto moves = Moves(state.range(3));
    Drag drag;
    auto [context, manager] = store.open();
    manager->ensureCachedRegions();
    std::mt19937 random(11);
    std::vector<double> milliseconds;
    std::vector<double> cpuMilliseconds;
    double locations = 0;
    double paths = 0;
    double tiles = 0;
    for (auto _ : state) {
        const GeoLocationRegion view = moves == Dragged ? drag.next(km, random) : mapView(km, random);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMilliseconds();
        if (method == RegionIndex) {
            locations += double(manager->locationsWithinGeoLocationRegion(view, 3).size());
            paths += double(manager->pathsIntersectingRegion(view).size());
        } else {
            locations += double(context->fetchObjects(plainLocationQuery(view)).size());
            paths += double(context->fetchObjects(plainPathQuery(view)).size());
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count() / 1000);
        milliseconds.push_back(took.count());
        cpuMilliseconds.push_back(threadCpuMilliseconds() - cpuStart);
        tiles += tilesOf(view);
    }
    state.counters["median_ms"] = percentile(milliseconds, 0.5);
    state.counters["p99_ms"] = percentile(milliseconds, 0.99);
    state.counters["p99_cpu_ms"] = percentile(cpuMilliseconds, 0.99);
    state.counters["locations"] = locations / double(milliseconds.size());
    state.counters["paths"] = paths / double(milliseconds.size());
    state.counters["tiles"] = tiles / double(milliseconds.size());
    state.counters["courses"] = loadedCourses(context);
    manager->dispose();
}
BENCHMARK(BM_LocationsAndPathsOfMapView)
    ->ArgNames({"store", "km", "plain", "drag"})
    ->Args({10000, 5, RegionIndex, Jumps})
    ->Args({10000, 5, PlainQuery, Jumps})
    ->Args({100000, 5, RegionIndex, Jumps})
    ->Args({100000, 5, PlainQuery, Jumps})
    ->Args({100000, 5, RegionIndex, Dragged})
    ->Args({100000, 5, PlainQuery, Dragged})
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocationsAndPathsOfMapView)
    ->ArgNames({"store", "km", "plain", "drag"})
    ->Args({10000, 50, RegionIndex, Jumps})
    ->Args({10000, 50, PlainQuery, Jumps})
    ->Args({100000, 50, RegionIndex, Jumps})
    ->Args({100000, 50, PlainQuery, Jumps})
    ->Iterations(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocationsAndPathsOfMapView)
    ->ArgNames({"store", "km", "plain", "drag"})
    ->Args({10000, 0, RegionIndex, Jumps})
    ->Args({10000, 0, PlainQuery, Jumps})
    ->Args({100000, 0, RegionIndex, Jumps})
    ->Args({100000, 0, PlainQuery, Jumps})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The first opening after an update of the model migrates the store once: a copy of the old file
// is put aside, the paths' table gets the columns of their course ends, and every path gets them
// from its course. Timed on copies of the stores, which already have the columns: what remains is
// what a store of the first version costs but the added columns themselves. The reference (second
// argument 0) is the same step made to copy every row into a new layout, as steps that change
// more than columns do.
void BM_ModelMigrationOfAStore(benchmark::State &state)
{
    const Store &store = Store::ofSize(int(state.range(0)));
    auto steps = TNModelDescription::migrationSteps();
    if (state.range(1) == 0)
        steps.first().completionEntities.clear();
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString copy = folder.filePath(QStringLiteral("Migrated.sqlite"));
        platform::SQLiteStore::copyDatabase(store.path(), copy, nullptr);
        state.ResumeTiming();
        platform::Error error;
        if (!platform::StoreMigration::migrateSQLiteFile(copy, steps, &error))
            state.SkipWithError(qPrintable(error.localizedDescription()));
    }
    state.SetLabel(state.range(1) ? "in place" : "reference: every row copied");
}
BENCHMARK(BM_ModelMigrationOfAStore)
    ->ArgsProduct({{10000, 100000}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A thousand new locations into a copy of the store, each checked against its neighbours,
// indexed and cached, then saved.
void BM_ThousandLocationInsertsAndSave(benchmark::State &state)
{
    const Store &store = Store::ofSize(int(state.range(0)));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString copy = folder.filePath(QStringLiteral("Insert.sqlite"));
        platform::SQLiteStore::copyDatabase(store.path(), copy, nullptr);
        auto coordinator = Store::openCoordinator(copy);
        auto [context, manager] = Store::open(coordinator);
        std::mt19937 random(100 + round);
        std::uniform_real_distribution<double> offset(-spanDegrees / 2, spanDegrees / 2);
        state.ResumeTiming();
        for (int i = 0; i < 1000; ++i)
            manager->addLocationAtCoordinate({centre.latitude + offset(random), centre.longitude + offset(random)});
        platform::Error error;
        benchmark::DoNotOptimize(manager->save(&error));
        state.PauseTiming();
        manager->dispose();
        ++round;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ThousandLocationInsertsAndSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Route search derives walk after walk from the ones it has: each derived walk takes over its
// source's distance, region, profile counts and end node. One iteration is one derivation from a
// walk of `length` profiles over the 10k store (a random walk that turns back at dead ends),
// whose values were computed, followed by the reads search makes of it. The reference builds the
// same walk from its start node and profiles and computes those values by walking it.
enum Derivation : std::int64_t { Append, AppendFromScratch, AppendSequence, Extend, Reverse, SubSequence };

struct Walk
{
    std::shared_ptr<TNLocation> start;
    QList<std::shared_ptr<TNPathProfile>> profiles;
    QList<std::shared_ptr<TNLocation>> nodes; // nodes[i]: the node before profiles[i]; one more at the end
};

Walk randomWalk(const std::shared_ptr<TrackNetworkModelManager> &manager, int length)
{
    Walk walk;
    platform::FetchRequest request(TNPath::entityName());
    request.fetchLimit = 1;
    auto first = std::dynamic_pointer_cast<TNPath>(manager->managedObjectContext()->fetchObjects(request).value(0));
    walk.start = first->startNode();
    std::mt19937 random(5);
    std::shared_ptr<TNLocation> node = walk.start;
    std::shared_ptr<TNPath> came;
    walk.nodes << node;
    while (walk.profiles.size() < length) {
        QList<std::shared_ptr<TNPath>> onwards;
        for (const auto &object : node->objectsForKey(QStringLiteral("paths")))
            if (auto path = std::dynamic_pointer_cast<TNPath>(object); path && path != came)
                onwards << path;
        auto next = onwards.isEmpty() ? came : onwards[std::uniform_int_distribution<qsizetype>(0, onwards.size() - 1)(random)];
        walk.profiles << std::dynamic_pointer_cast<TNPathProfile>(next->profiles().value(0));
        node = next->opositeNode(node);
        came = next;
        walk.nodes << node;
    }
    return walk;
}

void BM_SequenceDerivations(benchmark::State &state)
{
    const Store &store = Store::ofSize(10000);
    const auto derivation = Derivation(state.range(0));
    const int length = int(state.range(1));
    auto [context, manager] = store.open();
    // Four profiles more than the base walk: what appending and extending add.
    const Walk walk = randomWalk(manager, length + 4);
    const QList<std::shared_ptr<TNPathProfile>> baseProfiles = walk.profiles.mid(0, length);
    auto base = TNSequence::sequenceWithStartNode(walk.start, baseProfiles);
    const auto next = walk.profiles[length];
    benchmark::DoNotOptimize(base->distance());
    benchmark::DoNotOptimize(base->region());
    benchmark::DoNotOptimize(base->endNode());
    benchmark::DoNotOptimize(base->countOfPathProfile(next));
    // The base walk's tail after the last visit of the node three profiles before its end, and two
    // profiles more: extending joins the two.
    qsizetype tail = length;
    while (walk.nodes[tail] != walk.nodes[length - 3])
        --tail;
    auto overlapping = TNSequence::sequenceWithStartNode(walk.nodes[tail], walk.profiles.mid(tail, length + 2 - tail));
    auto following = TNSequence::sequenceWithStartNode(walk.nodes[length], walk.profiles.mid(length, 4));
    benchmark::DoNotOptimize(following->distance());
    benchmark::DoNotOptimize(following->region());
    benchmark::DoNotOptimize(following->endNode());
    benchmark::DoNotOptimize(following->countOfPathProfile(next));
    auto sub = TNSequence::sequenceWithStartNode(walk.nodes[length - 3], walk.profiles.mid(length - 3, 3));

    for (auto _ : state) {
        std::shared_ptr<TNSequence> derived;
        switch (derivation) {
        case Append:
            derived = base->sequenceByAppendingPathProfile(next);
            break;
        case AppendFromScratch: {
            auto profiles = baseProfiles;
            profiles << next;
            derived = TNSequence::sequenceWithStartNode(walk.start, profiles);
            break;
        }
        case AppendSequence:
            derived = base->sequenceByAppendingSequence(following);
            break;
        case Extend:
            derived = base->sequenceByExtendingWithSequence(overlapping);
            break;
        case Reverse:
            derived = base->sequenceReversed();
            break;
        case SubSequence:
            benchmark::DoNotOptimize(base->indexRangeForSubSequence(sub));
            continue;
        }
        if (!derived) {
            state.SkipWithError("no walk derived");
            break;
        }
        benchmark::DoNotOptimize(derived->distance());
        benchmark::DoNotOptimize(derived->region());
        benchmark::DoNotOptimize(derived->endNode());
        benchmark::DoNotOptimize(derived->countOfPathProfile(next));
    }
    state.SetItemsProcessed(state.iterations());
    base->dispose();
    manager->dispose();
}
BENCHMARK(BM_SequenceDerivations)
    ->ArgNames({"kind", "length"})
    ->ArgsProduct({{Append, AppendFromScratch, AppendSequence, Extend, Reverse, SubSequence}, {16, 256}});

} // namespace TrackNetworkStoreBench
