#include "OSMOverpassStub.h"
#include "OSMTestNetwork.h"

#include "OSMGridCity.h"
#include "OSMJSONImporter.h"
#include "OSMNode.h"
#include "OSMRoutingImportCompletions.h"
#include "OSMRoutingModel.h"
#include "OSMSegment.h"
#include "OSMTileSerializer.h"
#include "OSMWay.h"

#include "ElevationServiceScope.h"
#include "HVNetworkMonitor.h"
#include "LocalHttpServer.h"
#include "MKGeometry.h"
#include "OutputCapture.h"
#include "TestSupport.h"
#include "UserDefaultScope.h"

#include "Platform/Net/NetworkReachability.h"
#include "Platform/Net/URLError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

namespace OSMRoutingModelTests {

using osmtest::OverpassQuery;
using osmtest::OverpassServerScope;
using osmtest::OverpassStub;

// Read, write and download; no altitudes (the elevation service has no tile of the city).
constexpr OSMRoutingImportOptions Load = OSMRoutingImportOptionReadTile | OSMRoutingImportOptionWriteTile
                                         | OSMRoutingImportOptionDownload;
// A junction of the grid city (row 5, column 5) and one of the same region.
constexpr CLLocationCoordinate2D Junction{48.105, 11.505};
constexpr CLLocationCoordinate2D NearJunction{48.1051, 11.5062};

// What a query answered, and when.
struct Answer
{
    std::mutex mutex;
    std::vector<OSMSegmentPtr> segments;
    std::vector<OSMWayPtr> ways;
    platform::Error error;
    std::atomic<bool> done{false};
};

class OSMRoutingModelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        folder = new QTemporaryDir();
        city = new osmtest::GridCity(osmtest::writeGridCity(folder->path(), 30, 30));
    }
    static void TearDownTestSuite()
    {
        delete city;
        delete folder;
    }

    void SetUp() override
    {
        stub.install(server);
        clearTiles();
        ASSERT_TRUE(moraveltest::runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return model->networkReachableState() == 2; }));
    }
    void TearDown() override
    {
        model->dispose();
        settleTiles();
        clearTiles();
    }

    // Waits until the tile cache has written and read what it was given.
    static void settleTiles()
    {
        const auto &serializer = OSMTileSerializer::sharedInstance();
        for (int pass = 0; pass < 4; ++pass) {
            serializer->dispatchQueue()->synchronouslyDispatchBlock([] {});
            serializer->backgroundQueue()->synchronouslyDispatchBlock([] {});
            serializer->fileManager()->dispatchQueue()->synchronouslyDispatchBlock([] {});
        }
    }
    static void clearTiles() { QDir(OSMTileSerializer::applicationCachesDirectoryURL().toLocalFile()).removeRecursively(); }

    std::shared_ptr<Answer> segmentsNear(CLLocationCoordinate2D coordinate, OSMRoutingImportOptions options,
                                         double accuracy = 100, OSMWayTypes wayTypes = OSMWayTypeTravel,
                                         OSMRoutingAccessPriority priority = OSMRoutingAccessPriorityImmediate)
    {
        auto answer = std::make_shared<Answer>();
        model->segmentsNearCoordinate(coordinate, wayTypes, accuracy, options, priority,
                                      [answer, queue = model->dispatchQueue()](const std::vector<OSMSegmentPtr> &segments,
                                                                              const platform::Error &error) {
                                          EXPECT_TRUE(queue->isCurrentDispatchQueue());
                                          const std::lock_guard lock(answer->mutex);
                                          answer->segments = segments;
                                          answer->error = error;
                                          answer->done = true;
                                      });
        return answer;
    }
    static bool wait(const std::shared_ptr<Answer> &answer)
    {
        return moraveltest::runMainLoopUntil([&] { return answer->done.load(); }, 20000);
    }
    template<typename Work>
    auto onModelQueue(Work &&work)
    {
        return model->dispatchQueue()->synchronouslyRead(std::forward<Work>(work));
    }
    // Whether the region of the coordinate is loaded.
    bool isLoaded(CLLocationCoordinate2D coordinate)
    {
        return onModelQueue([&] { return !model->needsUpdateWaysForNodes({osmtest::node(1, coordinate.latitude, coordinate.longitude)}); });
    }
    // The region of the box's centre, as the stub was asked for it.
    OSMTileIndexCoordinate regionOf(const OverpassQuery &query) const
    {
        return model->regionIndexForCoordinate(
            {(query.box.south + query.box.north) / 2, (query.box.west + query.box.east) / 2});
    }
    // Integrates the ways into the region of their first node, on the model's queue.
    void integrate(const std::vector<OSMWayPtr> &ways)
    {
        onModelQueue([&] {
            model->integrateWays(ways, model->regionIndexForCoordinate(ways.front()->nodes().front()->coordinate()), 0,
                                 [](const std::vector<OSMWayPtr> &, OSMRoutingImportOptions, const platform::Error &error) {
                                     EXPECT_FALSE(error);
                                 });
            return true;
        });
    }

    static QTemporaryDir *folder;
    static osmtest::GridCity *city;
    LocalHttpServer server;
    OverpassStub stub{city->overpassJSON};
    OverpassServerScope scope{server};
    std::shared_ptr<OSMRoutingModel> model =
        OSMRoutingModel::initWithDispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel("OSMRoutingModelTest"), 13);
};
QTemporaryDir *OSMRoutingModelTest::folder = nullptr;
osmtest::GridCity *OSMRoutingModelTest::city = nullptr;

TEST(OSMRoutingModelGrid, regionsAreTheTilesOfZoom13)
{
    const auto model = OSMRoutingModel::initWithDispatchQueue(nullptr, OSMRoutingModelGridDefaultZoomLevel);
    EXPECT_EQ(model->regionIndexForCoordinate({0, 0}), (OSMTileIndexCoordinate{4096, 4096, 13}));
    EXPECT_EQ(model->regionIndexForCoordinate({48.105, 11.505}), (OSMTileIndexCoordinate{4357, 2844, 13}));
    EXPECT_EQ(OSMRoutingModel::sharedModel()->dispatchQueue()->label(), "OSMRoutingModel.private");
    EXPECT_EQ(OSMRoutingModel::sharedModel(), OSMRoutingModel::sharedModel());
    model->dispose();
}

// The first caller of a region gets the block that answers all of them, in the order they came,
// each with the options left that it had asked for.
TEST(OSMRoutingImportCompletions, theFirstCallerOfARegionAnswersEveryone)
{
    const auto queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("OSMRoutingImportCompletionsTest"));
    queue->synchronouslyDispatchBlock([&] {
        const auto completions = OSMRoutingImportCompletions::initOnDispatchQueue(queue);
        std::vector<std::pair<int, OSMRoutingImportOptions>> answered;
        const auto answer = [&](int who) {
            return [&answered, who](const std::vector<OSMWayPtr> &, OSMRoutingImportOptions options, const platform::Error &) {
                answered.push_back({who, options});
            };
        };
        const OSMTileIndexCoordinate region{4357, 2844, 13};
        const auto perform = completions->addCompletionHandler(answer(1), 0x1E, region);
        EXPECT_TRUE(perform);
        EXPECT_FALSE(completions->addCompletionHandler(answer(2), 0x08, region));
        EXPECT_TRUE(completions->addCompletionHandler(answer(3), 0x1E, {4357, 2845, 13})) << "another region";
        EXPECT_EQ(completions->count(), 2u);
        EXPECT_TRUE(completions->hasCompletionHandlerAtRegionIndex(region));
        perform({}, 0x1A, platform::Error());
        EXPECT_EQ(answered, (std::vector<std::pair<int, OSMRoutingImportOptions>>{{1, 0x1A}, {2, 0x08}}));
        EXPECT_FALSE(completions->hasCompletionHandlerAtRegionIndex(region));
        // A second call of the block finds nobody waiting.
        perform({}, 0x1A, platform::Error());
        EXPECT_EQ(answered.size(), 2u);
        completions->performAllCompletionHandlersWithError(
            platform::Error(platform::Error::CocoaDomain, OSMRoutingModel::UserCancelledErrorCode));
        EXPECT_EQ(answered.back(), (std::pair<int, OSMRoutingImportOptions>{3, 0x1E}));
        EXPECT_EQ(completions->count(), 0u);
    });
}

// A tile file from anywhere (the tests' way of filling a model) integrates what the model
// lacks; a file that is no tile of the region integrates nothing.
TEST_F(OSMRoutingModelTest, aTileFileFromAnywhereFillsItsRegion)
{
    const OSMTileIndexCoordinate region = model->regionIndexForCoordinate(Junction);
    QTemporaryDir files;
    const QString path = files.filePath("region.osmtile");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(OSMTile::initWithIndexCoordinate(
                   region, {osmtest::way(3, {osmtest::node(1, 48.105, 11.505), osmtest::node(2, 48.105, 11.506)},
                                         {{"highway", "residential"}})})
                   ->encode());
    file.close();
    EXPECT_FALSE(onModelQueue([&] { return model->importCachedDataAtURL(QUrl::fromLocalFile(path), {1, 1, 13}); }));
    EXPECT_TRUE(onModelQueue([&] { return model->importCachedDataAtURL(QUrl::fromLocalFile(path), region); }));
    EXPECT_TRUE(isLoaded(Junction));
    EXPECT_FALSE(onModelQueue([&] { return model->importCachedDataAtURL(QUrl::fromLocalFile(path), region); }))
        << "its ways are there already";
    const auto answer = segmentsNear({48.1051, 11.5055}, 0);
    ASSERT_TRUE(wait(answer));
    ASSERT_EQ(answer->segments.size(), 1u);
    EXPECT_EQ(answer->segments[0]->way()->wayID(), 3u);
}

TEST_F(OSMRoutingModelTest, withoutOptionsARegionNotLoadedAnswersNothingAtOnce)
{
    const auto answer = segmentsNear(Junction, 0);
    ASSERT_TRUE(wait(answer));
    EXPECT_TRUE(answer->segments.empty());
    EXPECT_FALSE(answer->error);
    EXPECT_TRUE(stub.queries().isEmpty());
    EXPECT_FALSE(isLoaded(Junction));
}

// A street along the parallel 48.1 N; a point due north of it is as far from it as from the
// street's point below it.
TEST_F(OSMRoutingModelTest, aSegmentWithinTheAccuracyIsFoundOneAtItIsNot)
{
    const std::vector<OSMNodePtr> nodes{osmtest::node(1, 48.1, 11.50), osmtest::node(2, 48.1, 11.52)};
    integrate({osmtest::way(7, nodes, {{"highway", "residential"}})});
    const auto pointAt = [](double metres) {
        double low = 48.1;
        double high = 48.11;
        for (int step = 0; step < 200; ++step) {
            const double middle = (low + high) / 2;
            const double d = MKMetersBetweenMapPoints(MKMapPointForCoordinate({middle, 11.51}), MKMapPointForCoordinate({48.1, 11.51}));
            (d < metres ? low : high) = middle;
        }
        return CLLocationCoordinate2D{high, 11.51};
    };
    const auto found = segmentsNear(pointAt(199.0), 0, 200);
    ASSERT_TRUE(wait(found));
    ASSERT_EQ(found->segments.size(), 1u);
    EXPECT_EQ(found->segments[0]->way()->wayID(), 7u);
    EXPECT_EQ(found->segments[0]->index(), 0u);
    EXPECT_EQ(found->segments[0]->direction(), OSMSegmentDirectionUnknown);
    EXPECT_NEAR(found->segments[0]->transitCoordinate().latitude, 48.1, 1e-9);
    EXPECT_NEAR(found->segments[0]->transitCoordinate().longitude, 11.51, 1e-9);

    const auto notFound = segmentsNear(pointAt(200.001), 0, 200);
    ASSERT_TRUE(wait(notFound));
    EXPECT_TRUE(notFound->segments.empty());

    // The nearest of two.
    integrate({osmtest::way(8, {osmtest::node(3, 48.1005, 11.50), osmtest::node(4, 48.1005, 11.52)},
                            {{"highway", "footway"}})});
    auto nearest = std::make_shared<Answer>();
    model->wayNearCoordinate(pointAt(100), OSMWayTypeTravel, 200, 0, OSMRoutingAccessPriorityImmediate,
                             [nearest](const OSMWayPtr &way, const platform::Error &error) {
                                 nearest->ways = {way};
                                 nearest->error = error;
                                 nearest->done = true;
                             });
    ASSERT_TRUE(wait(nearest));
    ASSERT_TRUE(nearest->ways.at(0));
    EXPECT_EQ(nearest->ways[0]->wayID(), 8u);
}

// Ways far off on the map are left out before measuring; near the poles a metre spans more map
// points, so the edge of the accuracy is tried there too, across and along the meridians.
TEST_F(OSMRoutingModelTest, theAccuracyHoldsAtEveryLatitudeAndBearing)
{
    struct Case
    {
        double latitude;
        bool northward; // the point lies north of an east-west way, or else east of a north-south one
    };
    const Case cases[] = {{48.1, true}, {48.1, false}, {70.3, true}, {70.3, false}, {-55.2, true}, {-55.2, false}};
    std::uint64_t wayID = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << (c.northward ? " north" : " east"));
        const CLLocationCoordinate2D on{c.latitude, 11.49};
        const std::vector<OSMNodePtr> nodes =
            c.northward ? std::vector<OSMNodePtr>{osmtest::node(2 * wayID, c.latitude, 11.489), osmtest::node(2 * wayID + 1, c.latitude, 11.491)}
                        : std::vector<OSMNodePtr>{osmtest::node(2 * wayID, c.latitude - 0.0005, 11.49), osmtest::node(2 * wayID + 1, c.latitude + 0.0005, 11.49)};
        integrate({osmtest::way(wayID, nodes, {{"highway", "residential"}})});
        // The point the metres away from the way's middle, found by halving.
        const auto pointAt = [&](double metres) {
            double low = 0;
            double high = 0.01;
            const auto shifted = [&](double degrees) {
                return c.northward ? CLLocationCoordinate2D{c.latitude + degrees, 11.49} : CLLocationCoordinate2D{c.latitude, 11.49 + degrees};
            };
            for (int step = 0; step < 200; ++step) {
                const double middle = (low + high) / 2;
                const double d = MKMetersBetweenMapPoints(MKMapPointForCoordinate(shifted(middle)), MKMapPointForCoordinate(on));
                (d < metres ? low : high) = middle;
            }
            return shifted(high);
        };
        ASSERT_EQ(model->regionIndexForCoordinate(pointAt(200)).x, model->regionIndexForCoordinate(on).x);
        ASSERT_EQ(model->regionIndexForCoordinate(pointAt(200)).y, model->regionIndexForCoordinate(on).y);
        const auto found = segmentsNear(pointAt(199.0), 0, 200);
        ASSERT_TRUE(wait(found));
        ASSERT_EQ(found->segments.size(), 1u);
        EXPECT_EQ(found->segments[0]->way()->wayID(), wayID);
        const auto notFound = segmentsNear(pointAt(200.001), 0, 200);
        ASSERT_TRUE(wait(notFound));
        EXPECT_TRUE(notFound->segments.empty());

        auto nearest = std::make_shared<Answer>();
        model->segmentNearCoordinate(pointAt(199.0), OSMWayTypeTravel, 200, 0, OSMRoutingAccessPriorityImmediate,
                                     [nearest](const OSMSegmentPtr &segment, const platform::Error &error) {
                                         nearest->segments = {segment};
                                         nearest->error = error;
                                         nearest->done = true;
                                     });
        ASSERT_TRUE(wait(nearest));
        ASSERT_TRUE(nearest->segments.at(0));
        EXPECT_EQ(nearest->segments[0]->way()->wayID(), wayID);
        ++wayID;
    }
}

TEST_F(OSMRoutingModelTest, aWayOnlyForTrainsIsFoundByItsOwnBitAlone)
{
    integrate({osmtest::way(9, {osmtest::node(1, 48.1, 11.50), osmtest::node(2, 48.1, 11.52)}, {{"railway", "rail"}})});
    const auto byTravel = segmentsNear({48.1001, 11.51}, 0, 100, OSMWayTypeTravel);
    const auto byTrain = segmentsNear({48.1001, 11.51}, 0, 100, OSMWayTypeTrain);
    ASSERT_TRUE(wait(byTravel) && wait(byTrain));
    EXPECT_TRUE(byTravel->segments.empty());
    ASSERT_EQ(byTrain->segments.size(), 1u);
    EXPECT_EQ(byTrain->segments[0]->way()->wayID(), 9u);
}

// Two queries of one region before it is loaded: one download, both answered from it; the region
// is written to the tile cache, from which a new model loads it without asking the interpreter.
TEST_F(OSMRoutingModelTest, oneLoadServesEveryCallerOfTheRegionAndIsCached)
{
    const auto first = segmentsNear(Junction, Load);
    const auto second = segmentsNear(NearJunction, Load);
    ASSERT_TRUE(wait(first) && wait(second));
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(second->error);
    EXPECT_EQ(stub.queries().size(), 1);
    EXPECT_FALSE(first->segments.empty());
    EXPECT_FALSE(second->segments.empty());
    const OSMTileIndexCoordinate region = model->regionIndexForCoordinate(Junction);
    EXPECT_EQ(regionOf(stub.queries()[0]), region);
    EXPECT_TRUE(isLoaded(Junction));

    settleTiles();
    ASSERT_TRUE(QFileInfo::exists(OSMTileSerializer::fileURLForIndexCoodinate(region).toLocalFile()));
    const std::size_t loadedWays = onModelQueue([&] { return model->ways().size(); });

    model->dispose();
    model = OSMRoutingModel::initWithDispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel("OSMRoutingModelTest"), 13);
    const auto fromTile = segmentsNear(Junction, Load);
    ASSERT_TRUE(wait(fromTile));
    EXPECT_FALSE(fromTile->error);
    EXPECT_EQ(fromTile->segments.size(), first->segments.size());
    EXPECT_EQ(stub.queries().size(), 1) << "read from the tile cache";
    EXPECT_EQ(onModelQueue([&] { return model->ways().size(); }), loadedWays);
}

TEST_F(OSMRoutingModelTest, offlineADownloadFailsAndWithoutDownloadNothingIsFound)
{
    platform::NetworkReachability::simulate(0);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return model->networkReachableState() == 1; }));
    const auto online = segmentsNear(Junction, OSMRoutingImportOptionsDefault);
    ASSERT_TRUE(wait(online));
    EXPECT_EQ(online->error.domain(), platform::Error::UrlDomain);
    EXPECT_EQ(online->error.code(), platform::URLError::NotConnectedToInternet);
    EXPECT_EQ(online->error.localizedDescription(), "errorNotConnectedToInternet");

    const auto offline = segmentsNear(Junction, OSMRoutingImportOptionsOffline);
    ASSERT_TRUE(wait(offline));
    EXPECT_FALSE(offline->error);
    EXPECT_TRUE(offline->segments.empty());
    EXPECT_TRUE(stub.queries().isEmpty());
}

// A region whose download failed stays not loaded, and the next request for it asks the
// interpreter again rather than hearing the failure once more, a refusal included.
TEST_F(OSMRoutingModelTest, aRegionWhoseDownloadFailedIsAskedForAgainByTheNextRequest)
{
    const struct
    {
        const char *what;
        std::optional<int> status; // the interpreter's first answer, else the city over the size bound
        qint64 code;
    } cases[] = {
        {"an answer over the size bound", std::nullopt, platform::URLError::DataLengthExceedsMaximum},
        {"a server error", 500, platform::URLError::Unknown},
        {"an overloaded server", 503, platform::URLError::BadServerResponse},
        {"a forbidden query", 403, platform::URLError::ResourceUnavailable},
        {"an interpreter not found", 404, platform::URLError::ResourceUnavailable},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        model->dispose();
        model = OSMRoutingModel::initWithDispatchQueue(TBDispatchQueue::serialDispatchQueueWithLabel("OSMRoutingModelTest"), 13);
        const int before = int(stub.queries().size());
        std::optional<UserDefaultScope> bound;
        if (each.status) {
            stub.override = [status = *each.status, before](const OverpassQuery &,
                                                             int index) -> std::optional<LocalHttpServer::Route> {
                if (index != before)
                    return std::nullopt;
                LocalHttpServer::Route route;
                route.status = status;
                route.body = "failed";
                return route;
            };
        } else {
            stub.override = nullptr;
            bound.emplace(OSMJSONImporter::MaximumResponseBytesKey, 1000);
        }
        const auto failed = segmentsNear(Junction, Load);
        ASSERT_TRUE(wait(failed));
        EXPECT_EQ(failed->error.domain(), platform::Error::UrlDomain);
        EXPECT_EQ(failed->error.code(), each.code);
        EXPECT_FALSE(isLoaded(Junction));
        EXPECT_EQ(stub.queries().size(), before + 1);

        bound.reset();
        const auto again = segmentsNear(Junction, Load);
        ASSERT_TRUE(wait(again));
        EXPECT_FALSE(again->error) << again->error.description().toStdString();
        EXPECT_FALSE(again->segments.empty());
        EXPECT_EQ(stub.queries().size(), before + 2) << "the interpreter is asked again";
        EXPECT_TRUE(isLoaded(Junction));
        settleTiles();
        clearTiles();
    }
}

// Regions asked for while an import runs wait on a stack: the newest is downloaded next.
TEST_F(OSMRoutingModelTest, waitingDownloadsGoNewestFirst)
{
    stub.override = [](const OverpassQuery &, int index) -> std::optional<LocalHttpServer::Route> {
        if (index != 0)
            return std::nullopt;
        LocalHttpServer::Route route;
        route.body = R"({"elements":[]})";
        route.delayMs = 400;
        return route;
    };
    const CLLocationCoordinate2D places[] = {{48.0, 11.0}, {48.0, 11.1}, {48.0, 11.2}, {48.0, 11.3}};
    std::vector<std::shared_ptr<Answer>> answers;
    answers.push_back(segmentsNear(places[0], OSMRoutingImportOptionDownload));
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !stub.queries().isEmpty(); }, 10000));
    for (int i = 1; i < 4; ++i)
        answers.push_back(segmentsNear(places[i], OSMRoutingImportOptionDownload));
    for (const auto &answer : answers) {
        ASSERT_TRUE(wait(answer));
        EXPECT_FALSE(answer->error);
    }
    ASSERT_EQ(stub.queries().size(), 4);
    std::vector<OSMTileIndexCoordinate> order;
    for (const OverpassQuery &query : stub.queries())
        order.push_back(regionOf(query));
    EXPECT_EQ(order, (std::vector<OSMTileIndexCoordinate>{model->regionIndexForCoordinate(places[0]),
                                                          model->regionIndexForCoordinate(places[3]),
                                                          model->regionIndexForCoordinate(places[2]),
                                                          model->regionIndexForCoordinate(places[1])}));
}

// A waiting download whose region was loaded meanwhile (from the tile cache) starts no import:
// the older ones waiting below it must still get theirs.
TEST_F(OSMRoutingModelTest, aWaitingDownloadWhoseRegionLoadedMeanwhileLetsTheNextOneGo)
{
    const CLLocationCoordinate2D x{48.0, 11.0};
    const CLLocationCoordinate2D b{48.0, 11.1};
    const CLLocationCoordinate2D a{48.0, 11.2};
    OSMTile::initWithIndexCoordinate(model->regionIndexForCoordinate(a),
                                     {osmtest::way(5, {osmtest::node(1, 48.0, 11.2), osmtest::node(2, 48.0, 11.201)},
                                                   {{"highway", "path"}})})
        ->writeToDisk();
    settleTiles();
    stub.override = [](const OverpassQuery &, int index) -> std::optional<LocalHttpServer::Route> {
        if (index != 0)
            return std::nullopt;
        LocalHttpServer::Route route;
        route.body = R"({"elements":[]})";
        route.delayMs = 400;
        return route;
    };
    const auto first = segmentsNear(x, OSMRoutingImportOptionDownload);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !stub.queries().isEmpty(); }, 10000));
    const auto older = segmentsNear(b, OSMRoutingImportOptionDownload);
    const auto newer = segmentsNear(a, OSMRoutingImportOptionDownload);
    const auto fromTile = segmentsNear(a, OSMRoutingImportOptionReadTile);
    ASSERT_TRUE(wait(fromTile));
    EXPECT_EQ(fromTile->segments.size(), 1u);
    for (const auto &answer : {first, newer, older}) {
        ASSERT_TRUE(wait(answer));
        EXPECT_FALSE(answer->error);
    }
    EXPECT_EQ(newer->segments.size(), 1u);
    ASSERT_EQ(stub.queries().size(), 2);
    EXPECT_EQ(regionOf(stub.queries()[1]), model->regionIndexForCoordinate(b));
}

TEST_F(OSMRoutingModelTest, urgentRequestsOvertakeLowOnesAndUnknownPrioritiesNeverRun)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    model->dispatchQueue()->asynchronouslyDispatchBlock([&] {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return release; });
    });
    std::mutex orderMutex;
    std::vector<std::string> order;
    const auto ask = [&](OSMRoutingAccessPriority priority, std::string name) {
        model->waysInCoordinateRegion({Junction, {0.001, 0.001}}, OSMWayTypeTravel, 0, priority,
                                      [&, name](const std::vector<OSMWayPtr> &, const platform::Error &) {
                                          const std::lock_guard lock(orderMutex);
                                          order.push_back(name);
                                      });
    };
    ask(OSMRoutingAccessPriorityLow, "low 1");
    ask(OSMRoutingAccessPriorityLow, "low 2");
    ask(OSMRoutingAccessPriorityHigh, "high");
    ask(3, "never");
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        const std::lock_guard lock(orderMutex);
        return order.size() >= 3;
    }));
    moraveltest::runMainLoopFor(100);
    const std::lock_guard lock(orderMutex);
    EXPECT_EQ(order, (std::vector<std::string>{"high", "low 1", "low 2"}));
}

TEST_F(OSMRoutingModelTest, resetAndDisposeAnswerEveryoneWaiting)
{
    stub.override = [](const OverpassQuery &, int) -> std::optional<LocalHttpServer::Route> {
        LocalHttpServer::Route route;
        route.silent = true;
        return route;
    };
    const auto waiting = segmentsNear(Junction, Load);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return !stub.queries().isEmpty(); }, 10000));
    // The caller waits for the tile read, which waits for the download: one region in each.
    EXPECT_EQ(onModelQueue([&] {
                  model->updateCount();
                  return model->lazyUpdateCount();
              }),
              2u);
    onModelQueue([&] {
        model->reset();
        return true;
    });
    ASSERT_TRUE(wait(waiting));
    EXPECT_EQ(waiting->error.domain(), platform::Error::CocoaDomain);
    EXPECT_EQ(waiting->error.code(), OSMRoutingModel::UserCancelledErrorCode);
    EXPECT_EQ(waiting->error.localizedDescription(), "userCancelled");

    // While the import still runs, another region waits for the importer; dispose answers it.
    const auto queued = segmentsNear({48.0, 11.0}, OSMRoutingImportOptionDownload);
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] {
        return onModelQueue([&] {
                   model->updateCount();
                   return model->lazyUpdateCount();
               })
               == 1;
    }));
    model->dispose();
    ASSERT_TRUE(wait(queued));
    EXPECT_EQ(queued->error.code(), OSMRoutingModel::UserCancelledErrorCode);
    // Queries of a disposed model are answered too.
    const auto late = segmentsNear(Junction, Load);
    ASSERT_TRUE(wait(late));
    EXPECT_EQ(late->error.code(), OSMRoutingModel::UserCancelledErrorCode);
}

TEST_F(OSMRoutingModelTest, afterAResetARegionLoadsAgain)
{
    const auto loaded = segmentsNear(Junction, Load);
    ASSERT_TRUE(wait(loaded));
    ASSERT_FALSE(loaded->segments.empty());
    onModelQueue([&] {
        model->reset();
        return true;
    });
    EXPECT_FALSE(isLoaded(Junction));
    EXPECT_TRUE(onModelQueue([&] { return model->ways().empty(); }));
    settleTiles();
    const auto again = segmentsNear(Junction, Load);
    ASSERT_TRUE(wait(again));
    EXPECT_EQ(again->segments.size(), loaded->segments.size());
    EXPECT_TRUE(isLoaded(Junction));
}

// OSM changed a way between two downloads: the newer one takes the loaded one's place and both
// regions load.
TEST_F(OSMRoutingModelTest, aWayArrivingWithOtherNodesReplacesTheLoadedOne)
{
    stub.override = [](const OverpassQuery &, int index) -> std::optional<LocalHttpServer::Route> {
        LocalHttpServer::Route route;
        route.body = index == 0 ? R"({"elements":[{"type":"way","id":77,"nodes":[1,2,3],"tags":{"highway":"residential"}},
            {"type":"node","id":1,"lat":48.0,"lon":11.0},{"type":"node","id":2,"lat":48.0,"lon":11.001},
            {"type":"node","id":3,"lat":48.0,"lon":11.002}]})"
                                : R"({"elements":[{"type":"way","id":77,"nodes":[1,4,3],"tags":{"highway":"residential"}},
            {"type":"node","id":1,"lat":48.0,"lon":11.0},{"type":"node","id":4,"lat":48.0005,"lon":11.001},
            {"type":"node","id":3,"lat":48.0,"lon":11.002}]})";
        return route;
    };
    const auto first = segmentsNear({48.0, 11.001}, OSMRoutingImportOptionDownload);
    ASSERT_TRUE(wait(first));
    ASSERT_EQ(first->segments.size(), 1u);
    const OSMWayPtr loaded = first->segments[0]->way();
    const OSMNodePtr dropped = loaded->nodes()[1];

    const auto second = segmentsNear({48.0, 11.1}, OSMRoutingImportOptionDownload);
    ASSERT_TRUE(wait(second));
    EXPECT_FALSE(second->error) << second->error.description().toStdString();
    EXPECT_TRUE(isLoaded({48.0, 11.1}));

    const OSMWayPtr current = onModelQueue([&] { return model->wayWithID(77); });
    ASSERT_TRUE(current);
    EXPECT_NE(current, loaded);
    EXPECT_EQ(current->nodes()[1]->nodeID(), 4u);
    EXPECT_EQ(current->nodes()[0], loaded->nodes()[0]) << "nodes the model had are kept";
    EXPECT_EQ(dropped->waysCount(), 0u);
    const auto again = segmentsNear({48.0, 11.001}, OSMRoutingImportOptionDownload);
    ASSERT_TRUE(wait(again));
    ASSERT_EQ(again->segments.size(), 1u);
    EXPECT_EQ(again->segments[0]->way(), current) << "the region index holds the newer way";
    EXPECT_EQ(stub.queries().size(), 2);
}

TEST_F(OSMRoutingModelTest, theWaysOfACoordinateRegionComeFromEveryRegionInIt)
{
    // The whole city: several regions, each loaded in turn.
    const GeoLocationRegion cityBox{{48.1145, 11.5145}, {0.033, 0.033}};
    auto answer = std::make_shared<Answer>();
    model->waysInCoordinateRegion(cityBox, OSMWayTypeTravel, Load, OSMRoutingAccessPriorityLow,
                                  [answer](const std::vector<OSMWayPtr> &ways, const platform::Error &error) {
                                      answer->ways = ways;
                                      answer->error = error;
                                      answer->done = true;
                                  });
    ASSERT_TRUE(wait(answer));
    ASSERT_FALSE(answer->error);
    EXPECT_GE(stub.queries().size(), 2);

    std::set<std::uint64_t> expected;
    for (const QJsonObject &way : stub.ways()) {
        const std::optional<OSMTags> tags = OSMWay::tagsWithJSON(way.value("tags"));
        if (tags && tags->contains("highway") && OSMWay::matchesWayTypes(OSMWayTypeTravel, &*tags, 0))
            expected.insert(std::uint64_t(way.value("id").toInteger()));
    }
    std::set<std::uint64_t> found;
    for (const OSMWayPtr &way : answer->ways)
        found.insert(way->wayID());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(answer->ways.size(), found.size()) << "a way of several regions counts once";
    // A way that arrived again with each of its regions is one object in the tables and the
    // region index alike.
    onModelQueue([&] {
        EXPECT_EQ(model->ways().size(), found.size());
        for (const OSMWayPtr &way : answer->ways)
            EXPECT_EQ(model->wayWithID(way->wayID()), way) << way->wayID();
        return true;
    });
}

TEST_F(OSMRoutingModelTest, updatingTheWaysOfNodesReportsEveryFailureAtOnce)
{
    stub.override = [this](const OverpassQuery &query, int) -> std::optional<LocalHttpServer::Route> {
        if (regionOf(query) != model->regionIndexForCoordinate({47.0, 10.0}))
            return std::nullopt;
        LocalHttpServer::Route route;
        route.status = 504;
        return route;
    };
    const std::vector<OSMNodePtr> nodes{osmtest::node(1, Junction.latitude, Junction.longitude), osmtest::node(2, 47.0, 10.0)};
    std::atomic<bool> done{false};
    platform::Error result;
    model->updateWaysForNodes(nodes, Load, OSMRoutingAccessPriorityHigh, [&](const platform::Error &error) {
        result = error;
        done = true;
    });
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return done.load(); }, 20000));
    ASSERT_TRUE(result);
    EXPECT_EQ(result.userInfo().value("statusCode").toInt(), 504) << result.description().toStdString();
    EXPECT_TRUE(isLoaded(Junction));
    EXPECT_FALSE(isLoaded({47.0, 10.0})) << "a failed region stays to be loaded by the next request";
    EXPECT_TRUE(onModelQueue([&] { return model->needsUpdateWaysForNodes(nodes); }));
}

// The elevation service fails (here: no address of its archive is set): the region still loads
// and answers, its roads without heights; it is logged once however often it loads, and kept as
// no tile, so that a later load downloads it again and asks for the heights again, which, from a
// service that has them, it then gets and keeps.
TEST_F(OSMRoutingModelTest, aRegionWhoseHeightsFailLoadsWithoutThemAndIsNotKeptAsATile)
{
    const OSMTileIndexCoordinate region = model->regionIndexForCoordinate(Junction);
    const QString tilePath = OSMTileSerializer::fileURLForIndexCoodinate(region).toLocalFile();
    const auto anyHeight = [](const std::vector<OSMSegmentPtr> &segments) {
        for (const OSMSegmentPtr &segment : segments)
            for (const OSMNodePtr &node : segment->way()->nodes())
                if (node->altitude())
                    return true;
        return false;
    };
    QByteArray log;
    {
        ElevationServiceScope elevation{QStringLiteral("")};
        OutputCapture capture;
        const auto first = segmentsNear(Junction, OSMRoutingImportOptionsDefault);
        const auto second = segmentsNear(NearJunction, OSMRoutingImportOptionsDefault);
        ASSERT_TRUE(wait(first) && wait(second));
        EXPECT_FALSE(first->error) << first->error.description().toStdString();
        EXPECT_FALSE(second->error);
        ASSERT_FALSE(first->segments.empty());
        EXPECT_FALSE(second->segments.empty());
        EXPECT_FALSE(anyHeight(first->segments));
        EXPECT_EQ(stub.queries().size(), 1);
        settleTiles();
        EXPECT_FALSE(QFileInfo::exists(tilePath));

        onModelQueue([&] {
            model->reset();
            return true;
        });
        const auto again = segmentsNear(Junction, OSMRoutingImportOptionsDefault);
        ASSERT_TRUE(wait(again));
        EXPECT_FALSE(again->error);
        EXPECT_EQ(again->segments.size(), first->segments.size());
        EXPECT_EQ(stub.queries().size(), 2) << "no tile to read: downloaded again";
        settleTiles();
        EXPECT_FALSE(QFileInfo::exists(tilePath));
        log = capture.standardError();
    }
    EXPECT_EQ(log.count("have no heights"), 1) << log.constData();
    EXPECT_TRUE(log.contains(QStringLiteral("(%1, %2, 13)").arg(region.x).arg(region.y).toUtf8())) << log.constData();

    // A service with the elevation tile of the city.
    QTemporaryDir heights;
    QByteArray output;
    ASSERT_EQ(osmtest::runTool(QStringLiteral("/usr/bin/python3"),
                               {moraveltest::sourcePath(QStringLiteral("tests/HVKitGeo/GeoSource/SRTM/srtm_fixture.py")),
                                QStringLiteral("tiles"), heights.path(), QStringLiteral("N48E011")},
                               &output),
              0)
        << output.constData();
    QFile archive(QDir(heights.path()).filePath(QStringLiteral("N48E011.hgt.zip")));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly));
    LocalHttpServer::Route zip;
    zip.body = archive.readAll();
    zip.headers = {{"Content-Type", "application/zip"}};
    server.setRoute(QStringLiteral("/srtm/version2_1/SRTM3/Eurasia/N48E011.hgt.zip"), zip);
    ElevationServiceScope elevation(server.address(QString()));
    onModelQueue([&] {
        model->reset();
        return true;
    });
    const auto withHeights = segmentsNear(Junction, OSMRoutingImportOptionsDefault);
    ASSERT_TRUE(wait(withHeights));
    EXPECT_FALSE(withHeights->error);
    EXPECT_EQ(stub.queries().size(), 3);
    EXPECT_TRUE(anyHeight(withHeights->segments));
    settleTiles();
    EXPECT_TRUE(QFileInfo::exists(tilePath));
}

} // namespace OSMRoutingModelTests
