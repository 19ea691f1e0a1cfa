/*
 * Runs the altitude service against a local HTTP server and a cache folder of its own, and checks
 * what it asks for, answers and keeps. A lookup is answered at once from memory if its grid cell
 * is known; otherwise it waits for a pass on the service queue, which reads result files and sends
 * the rest to MapQuest in batches of at most 20. What a batch leaves open goes through a chain of
 * single services, whose answers arrive on the main thread and are kept in memory. The tests
 * therefore run the main loop until the blocks have been called. Base addresses, key and account
 * come from user settings, which the fixture points at the local server.
 */
#include "GeoAltitudeService.h"

#include "GeoServiceTestSupport.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrackPoint.h"
#include "Bundle+HVKitAdditions.h"
#include "HVDispatchFileManager.h"

#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/URLError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Named after the file: unity builds put several test files into one translation unit.
namespace GeoAltitudeServiceTests {

using geoservicetest::jsonRoute;
using moraveltest::runMainLoopUntil;

// Stands for no altitude both with an error and without one, so tests look at the error and the
// altitude separately.
constexpr double Undefined = GeoLocationUndefinedValue;

// One answer of the service, collected from whatever thread the service calls back on.
struct Answer
{
    platform::Error error;
    double altitude = 0;
    bool onMainThread = false;
    // Counted instead of flagged, so that a block called twice is noticed as well.
    int calls = 0;
};

// Collects answers by request index. Blocks may run on a service thread while the test polls from
// the main loop, so each access after construction takes the lock.
class Answers
{
public:
    // The list gets its full size here and never grows, so each block has its slot from the start.
    explicit Answers(qsizetype count) : _answers(count) {}

    GeoAltitudeService::DidFinishBlock blockAt(qsizetype index)
    {
        // The block keeps a plain pointer to this object, so the object has to live until the last
        // block has run.
        return [this, index](const platform::Error &error, double altitude) {
            std::lock_guard lock(_mutex);
            Answer &answer = _answers[index];
            answer.error = error;
            answer.altitude = altitude;
            answer.onMainThread = platform::DispatchQueue::isMainThread();
            ++answer.calls;
        };
    }
    // True once each block has run at least once; later calls only raise the counters.
    bool allAnswered()
    {
        std::lock_guard lock(_mutex);
        for (const Answer &answer : _answers)
            if (answer.calls == 0)
                return false;
        return true;
    }
    // Returns a copy, which the test can read without holding the lock.
    Answer at(qsizetype index)
    {
        std::lock_guard lock(_mutex);
        return _answers.at(index);
    }

private:
    std::mutex _mutex;
    QList<Answer> _answers;
};

LocalHttpServer::Route textRoute(const QByteArray &body)
{
    LocalHttpServer::Route route;
    route.body = body;
    route.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    return route;
}

LocalHttpServer::Route xmlRoute(const QByteArray &body)
{
    LocalHttpServer::Route route;
    route.body = body;
    route.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
    return route;
}

// A MapQuest answer with the heights in order.
QByteArray mapQuestAnswer(const QList<double> &heights)
{
    // Heights are written with the default of six significant digits, so 812.5 arrives unchanged
    // but a longer number would be rounded. Heights -32768 and 250 give two entries in that order,
    // and only the order ties an entry to its coordinate.
    QByteArray body = R"({"shapePoints": [], "elevationProfile": [)";
    for (qsizetype i = 0; i < heights.size(); ++i)
        body += (i ? "," : "") + QByteArray(R"({"distance": 0, "height": )") + QByteArray::number(heights.at(i)) + "}";
    return body + R"(], "info": {"statuscode": 0}})";
}

// The number of coordinates a MapQuest request carries.
qsizetype coordinatesInRequest(const QString &target)
{
    // Latitude and longitude are both separated by commas, so 40 numbers are 20 coordinates. A
    // request without the parameter counts as 0.
    const QString collection = QUrlQuery(QUrl(target)).queryItemValue(QStringLiteral("latLngCollection"));
    return collection.isEmpty() ? 0 : collection.split(QLatin1Char(',')).size() / 2;
}

// Gives each test its own server, cache folder and service. The service looks up addresses, key
// and account when it builds a request, so a test can change a setting after SetUp and see the
// effect at once.
class GeoAltitudeServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        geoservicetest::simulateReachableNetwork();
        // Each service gets a path prefix of its own on the one server, which is how
        // requestedServices tells the requests apart.
        settings.set(GeoAltitudeService::USGSBaseAddressKey, server.address(QStringLiteral("/usgs")));
        settings.set(GeoAltitudeService::EarthToolsBaseAddressKey, server.address(QStringLiteral("/et")));
        settings.set(GeoAltitudeService::GeoNamesBaseAddressKey, server.address(QStringLiteral("/gn")));
        settings.set(GeoAltitudeService::MapQuestBaseAddressKey, server.address(QStringLiteral("/mq")));
        // The key is stored in percent-encoded form and appears in the request in that form; error
        // texts must contain neither this form nor the decoded one.
        settings.set(GeoAltitudeService::MapQuestKeyKey, QStringLiteral("mq%7Csecret"));
        settings.set(GeoAltitudeService::GeoNamesAccountUserNameKey, QStringLiteral("sharedtrial"));
        service = GeoAltitudeService::create(cachesPath);
    }
    // A test may already have disposed the service itself, so a second dispose has to be harmless.
    void TearDown() override { service->dispose(); }

    // Waits for the block of one request through the main entry.
    Answer lookUp(CLLocationCoordinate2D coordinate)
    {
        Answers answers(1);
        service->altitudeForCoordinate(coordinate, answers.blockAt(0));
        // The block points into a local object, so the wait must come before the return. A
        // function with a result cannot use ASSERT; after a timeout the caller gets an untouched
        // Answer with 0 calls.
        EXPECT_TRUE(runMainLoopUntil([&] { return answers.allAnswered(); }));
        return answers.at(0);
    }

    // Enters the chain of single services directly, without a pass, so the request list holds no
    // batch.
    Answer fallback(CLLocationCoordinate2D coordinate)
    {
        Answers answers(1);
        service->single_altitudeForCoordinate(coordinate, answers.blockAt(0));
        EXPECT_TRUE(runMainLoopUntil([&] { return answers.allAnswered(); }));
        return answers.at(0);
    }

    // Asks exactly one service by number; a failure comes back as it is instead of moving on to
    // the next service.
    Answer single(CLLocationCoordinate2D coordinate, std::int64_t elevationService)
    {
        Answers answers(1);
        service->altitudeForCoordinate(coordinate, elevationService, answers.blockAt(0));
        EXPECT_TRUE(runMainLoopUntil([&] { return answers.allAnswered(); }));
        return answers.at(0);
    }

    // The first path segment of each request ("/mq", "/gn/srtm3", ...), in order.
    QStringList requestedServices() const
    {
        QStringList services;
        for (const QString &request : server.requests()) {
            const QString path = QUrl(request).path();
            // GeoNames offers two services below one address, so two segments are kept for it. The
            // path starts with a slash, which makes section 0 empty: sections 0 to 2 give
            // /gn/srtm3, and 0 to 1 give /mq.
            if (path.startsWith(QLatin1String("/gn/")))
                services.append(path.section(QLatin1Char('/'), 0, 2));
            else
                services.append(path.section(QLatin1Char('/'), 0, 1));
        }
        return services;
    }

    // Waits until the file work queued so far on the cache folder is done.
    void waitForFileWork()
    {
        // Results are written after their blocks have run, from the service queue.
        service->dispatchQueue()->synchronouslyDispatchBlock([] {});
        // By now the writes are queued with the file manager, and this empty access takes its turn
        // behind them. Without the first step a write might not have been queued yet.
        HVDispatchFileManager::fileManagerForDirectory(service->applicationCachesDirectory())
            ->synchronouslyAccessPath(service->applicationCachesDirectory(), [] {});
    }

    // A folder of its own in the test process's cache folder, which goes with the process: the
    // download manager may still put marker files there after a test has ended.
    const QString cachesPath = QDir(HVKitAdditions::applicationCacheFolder())
                                   .filePath(QStringLiteral("GeoAltitudeServiceTests/") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Members are destroyed in reverse order: the fixture lets go of the service first, then the
    // settings, and the server goes after both.
    LocalHttpServer server;
    geoservicetest::SettingsScope settings;
    std::shared_ptr<GeoAltitudeService> service;
};

// ---- Grid and cache files ----

TEST_F(GeoAltitudeServiceTest, GridIndexRoundsHalvesAwayFromZeroAndFoldsTheSign)
{
    const double step = GeoAltitudeService::GridStep;
    // This is 180 / 1048576, which a double holds exactly, so the half steps in the table below
    // are true ties and not close misses.
    ASSERT_EQ(step, 0.000171661376953125);
    struct Case
    {
        double latitude;
        double longitude;
        std::int64_t x;
        std::int64_t y;
    };
    // x comes from the longitude and y from the latitude. The rounded index n is folded to 2n, or
    // to 2|n| + 1 when negative. For 0.0001 and -0.0001 the quotient is about 0.58 either way,
    // which rounds to 1 and -1 and gives y = 2 and x = 3. For -1.5 and 2.5 steps it rounds to -2
    // and 3, which gives y = 5 and x = 6.
    const Case cases[] = {
        {0.0001, -0.0001, 3, 2},
        {50.5, 8.3, 2 * 48351, 2 * 294184},
        {-33.9, -70.6, 2 * 411275 + 1, 2 * 197482 + 1},
        // Exactly half a step rounds away from zero on both sides.
        {0.5 * step, -0.5 * step, 3, 2},
        {-1.5 * step, 2.5 * step, 6, 5},
        {90, 180, 2 * 1048576, 2 * 524288},
    };
    for (const Case &c : cases) {
        const GeoLocationIndexCoordinate index = service->indexForCoordinate({c.latitude, c.longitude});
        EXPECT_EQ(index.x, c.x) << c.latitude << ", " << c.longitude;
        EXPECT_EQ(index.y, c.y) << c.latitude << ", " << c.longitude;
        // z is the same for each coordinate, so it never tells two cells apart.
        EXPECT_EQ(index.z, 99u);
    }
}

TEST_F(GeoAltitudeServiceTest, DiskCachePathsFollowTheGridAndTheGroup)
{
    // Expected names computed independently (djb2 in base 36 of "group(gx,gy)").
    const QString root = service->applicationCachesDirectory();
    EXPECT_EQ(root, QDir::cleanPath(cachesPath));
    GeoAltitudeItem item;
    item.setCoordinate({50.5, 8.3});
    // The folder is the unfolded grid index divided by 1000 and rounded, longitude first: 8.3
    // degrees is index 48351 and 50.5 degrees is 294184, which gives 48,294. A changed folder or
    // name would orphan the files already on disk.
    EXPECT_EQ(service->diskCachePathForItem(item), root + QStringLiteral("/48,294/b0ml2896pj5td.txt"));
    item.setCoordinate({-33.9, -70.6});
    EXPECT_EQ(service->diskCachePathForItem(item), root + QStringLiteral("/-411,-197/feu9jpv6ec7jc.txt"));
    // Folders round halves to even: 1.5 → 2, 2.5 → 2.
    item.setCoordinate({0.4291534423828125, 0.2574920654296875});
    // The coordinate is exactly 1500 steps east and 2500 steps north, so both quotients are ties.
    // Rounding halves up would give 3 for the second one.
    EXPECT_EQ(service->diskCachePathForItem(item), root + QStringLiteral("/2,2/fucihoym9ftr.txt"));
    // A small negative keeps its sign in the folder name.
    EXPECT_EQ(service->diskCachePathForCoordinateService({0.05, -0.05}, kMapQuestService),
              root + QStringLiteral("/-0,0/5j0o27hycxzpc.txt"));

    // Each service keeps its single answers apart from the others' and from the results.
    const CLLocationCoordinate2D coordinate{47.1, 11.2};
    QSet<QString> paths{service->diskCachePathForCoordinate(coordinate),
                        service->diskCachePathForCoordinate(coordinate, QStringLiteral("GeoAltitudeItem"))};
    // The loop relies on the service numbers being consecutive from USGS to MapQuest.
    for (std::uint64_t s = kUSGSElevationService; s <= kMapQuestService; ++s)
        paths.insert(service->diskCachePathForCoordinateService(coordinate, s));
    // Two paths without a service and five with one; two equal paths would shrink the set and let
    // one service read the file of another.
    EXPECT_EQ(paths.size(), 7);
}

// ---- Requests ----

TEST_F(GeoAltitudeServiceTest, RequestURLsOfEachService)
{
    // The two numbers differ in size and sign, so swapped axes would show. USGS takes the
    // longitude as X, while MapQuest expects latitude before longitude.
    const CLLocationCoordinate2D c{47.5, -8.25};
    const auto urlText = [&](std::uint64_t s) { return service->requestURLForService(s, c).toString(QUrl::FullyEncoded); };
    EXPECT_EQ(urlText(kUSGSElevationService),
              server.address(QStringLiteral("/usgs/XMLWebServices/TNM_Elevation_Service.asmx/getElevation?X_Value=-8.250000&"
                                            "Y_Value=47.500000&Elevation_Units=METERS&Source_Layer=-1&Elevation_Only=1")));
    EXPECT_EQ(urlText(kEarthToolsDownloadService), server.address(QStringLiteral("/et/height/47.500000/-8.250000")));
    EXPECT_EQ(urlText(kGeoNamesSRTM3DownloadService),
              server.address(QStringLiteral("/gn/srtm3?lats=47.500000&lngs=-8.250000&username=sharedtrial&style=full")));
    EXPECT_EQ(urlText(kGeoNamesGTOPO30DownloadService),
              server.address(QStringLiteral("/gn/gtopo30?lat=47.500000&lng=-8.250000&username=sharedtrial&style=full")));
    EXPECT_EQ(urlText(kMapQuestService),
              server.address(QStringLiteral("/mq/elevation/v1/profile?key=mq%7Csecret&shapeFormat=raw&unit=m&useFilter=true"
                                            "&outFormat=json&latLngCollection=47.500000,-8.250000")));
    // A number without a service gives an empty URL instead of falling back to some other service.
    EXPECT_TRUE(service->requestURLForService(5, c).isEmpty());

    QList<GeoAltitudeItemPtr> items;
    // The seventh decimal of -3.1234567 does not fit the request, which carries six and rounds to
    // -3.123457.
    for (const CLLocationCoordinate2D coordinate : {CLLocationCoordinate2D{1.25, 2.5}, CLLocationCoordinate2D{-3.1234567, 4}}) {
        items.append(std::make_shared<GeoAltitudeItem>());
        items.last()->setCoordinate(coordinate);
    }
    // Whatever the service number, a batch goes to MapQuest.
    EXPECT_EQ(service->requestURLForService(kUSGSElevationService, items).toString(QUrl::FullyEncoded),
              server.address(QStringLiteral("/mq/elevation/v1/profile?key=mq%7Csecret&shapeFormat=raw&unit=m&useFilter=true"
                                            "&outFormat=json&latLngCollection=1.250000,2.500000,-3.123457,4.000000")));

    // The middle part is an address that changes from run to run, so only the two ends are
    // compared.
    const QString group = service->requestGroupIdentifier();
    EXPECT_TRUE(group.startsWith(QStringLiteral("<0x"))) << qPrintable(group);
    EXPECT_TRUE(group.endsWith(QStringLiteral(" GeoAltitudeService>"))) << qPrintable(group);

    // Without a key, an account or an address a service is not asked.
    settings.set(GeoAltitudeService::MapQuestKeyKey, QString());
    settings.set(GeoAltitudeService::GeoNamesAccountUserNameKey, QString());
    // A valid URL that does not point to a web server counts as no address.
    settings.set(GeoAltitudeService::EarthToolsBaseAddressKey, QStringLiteral("file:///etc"));
    EXPECT_TRUE(service->requestURLForService(kMapQuestService, c).isEmpty());
    // The batch URL needs the key as much as the single one, so it is empty too.
    EXPECT_TRUE(service->requestURLForService(kMapQuestService, items).isEmpty());
    EXPECT_TRUE(service->requestURLForService(kGeoNamesSRTM3DownloadService, c).isEmpty());
    EXPECT_TRUE(service->requestURLForService(kEarthToolsDownloadService, c).isEmpty());
}

// ---- Scheduling passes and batches ----

TEST_F(GeoAltitudeServiceTest, FortyFiveCoordinatesGoInBatchesOfTwentyTwentyAndFive)
{
    // Each request gets the same 20 heights, so the altitude of a coordinate shows its place
    // within its batch: coordinate i is expected to get 101 + i % 20.
    QList<double> heights;
    for (int i = 0; i < 20; ++i)
        heights.append(101 + i);
    // The batch of five receives 20 entries as well and uses only the first five.
    server.setRoute(QStringLiteral("/mq/elevation/v1/profile"), jsonRoute(mapQuestAnswer(heights)));

    constexpr qsizetype count = 45;
    QList<CLLocationCoordinate2D> coordinates;
    // The points lie 0.01 degrees apart, about 58 grid steps, so no two of them share a cell.
    for (qsizetype i = 0; i < count; ++i)
        coordinates.append({46.0 + 0.01 * double(i), 7.0 + 0.01 * double(i)});
    Answers answers(count);
    // Queued from the service queue itself, so that all of them wait for the same pass.
    service->dispatchQueue()->synchronouslyDispatchBlock([&] {
        // While this block occupies the service queue no pass can start; queued from outside, the
        // first few requests might already leave in a smaller batch.
        for (qsizetype i = 0; i < count; ++i)
            service->altitudeForCoordinate(coordinates.at(i), answers.blockAt(i));
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return answers.allAnswered(); }));

    ASSERT_EQ(server.requests().size(), 3) << qPrintable(server.requests().join(QLatin1Char('\n')));
    // The three downloads run side by side and may arrive in any order: ordered by their first
    // coordinate they carry coordinates 0–19, 20–39 and 40–44.
    QList<std::pair<QString, qsizetype>> batches;
    for (const QString &request : server.requests())
        batches.append({QUrlQuery(QUrl(request)).queryItemValue(QStringLiteral("latLngCollection")).section(QLatin1Char(','), 0, 1),
                        coordinatesInRequest(request)});
    // The coordinates are compared as text, which sorts correctly here because they all have the
    // same number of digits.
    std::sort(batches.begin(), batches.end());
    // A batch starts at coordinate 0, 20 or 40, so the first latitudes are 46.0, 46.2 and 46.4.
    const QList<std::pair<QString, qsizetype>> expected{
        {QStringLiteral("46.000000,7.000000"), 20}, {QStringLiteral("46.200000,7.200000"), 20}, {QStringLiteral("46.400000,7.400000"), 5}};
    EXPECT_EQ(batches, expected);
    for (qsizetype i = 0; i < count; ++i) {
        const Answer answer = answers.at(i);
        EXPECT_FALSE(answer.error) << i;
        EXPECT_EQ(answer.calls, 1) << i;
        // Batch answers come from the service side, unlike those of the fallback chain, which
        // arrive on the main thread.
        EXPECT_FALSE(answer.onMainThread) << i;
        EXPECT_EQ(answer.altitude, 101 + double(i % 20)) << i;
    }

    // Batch results go to the result files, not into memory: asking again reads the file in
    // the next pass without asking MapQuest.
    waitForFileWork();
    GeoAltitudeItem item;
    // Coordinate 41 is the second of the last batch, so it got the second height, 102.
    item.setCoordinate(coordinates.at(41));
    QFile file(service->diskCachePathForItem(item));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("102.000000"));
    EXPECT_EQ(service->cachedAltitudeForCoordinate(coordinates.at(41)), Undefined);
    const Answer again = lookUp(coordinates.at(41));
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.altitude, 102);
    // Still the three batch requests, so the repeated lookup was served from the file.
    EXPECT_EQ(server.requests().size(), 3);
}

TEST_F(GeoAltitudeServiceTest, ResultFileAnswersWithoutDownloadAndIsNotWrittenAgain)
{
    const CLLocationCoordinate2D coordinate{45.25, 6.75};
    GeoAltitudeItem item;
    item.setCoordinate(coordinate);
    const QString path = service->diskCachePathForItem(item);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Same form as the service writes: plain text with six decimals.
        file.write("523.000000");
    }
    // A time well in the past makes a needless rewrite visible, since writing would move it to the
    // present.
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);
    {
        // Opened a second time on purpose: the content has to be written and closed before the
        // time is set, or the write would change it again.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }

    const Answer answer = lookUp(coordinate);
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.altitude, 523);
    EXPECT_FALSE(answer.onMainThread);
    EXPECT_TRUE(server.requests().isEmpty());
    // Gives a late write the chance to happen before the time is checked.
    waitForFileWork();
    // Compared in whole seconds, because a file system may keep less than milliseconds.
    EXPECT_EQ(QFileInfo(path).lastModified().toUTC().toSecsSinceEpoch(), past.toSecsSinceEpoch());
}

TEST_F(GeoAltitudeServiceTest, ResultFileWithoutANumberIsAskedForAgainAndReplaced)
{
    server.setRoute(QStringLiteral("/mq/elevation/v1/profile"), jsonRoute(mapQuestAnswer({812.5})));
    const CLLocationCoordinate2D coordinate{45.5, 6.5};
    GeoAltitudeItem item;
    item.setCoordinate(coordinate);
    const QString path = service->diskCachePathForItem(item);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Text that is no number must count as a missing file. Read as a number it would come out
        // as 0 and hide the real altitude.
        file.write("garbage");
    }
    const Answer answer = lookUp(coordinate);
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.altitude, 812.5);
    // The batch answered, so one request is enough and no single service is asked.
    EXPECT_EQ(server.requests().size(), 1);
    waitForFileWork();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The unusable file is overwritten, so the next lookup can be answered from disk.
    EXPECT_EQ(file.readAll(), QByteArray("812.500000"));
}

TEST_F(GeoAltitudeServiceTest, BatchEntriesMissingOrWithoutDataGoThroughTheFallbackChain)
{
    // Three coordinates, two entries, the first "no data": the first and the third are asked
    // of the services one by one (MapQuest's single answer reads the same "no data", so
    // GeoNames answers).
    server.setRoute(QStringLiteral("/mq/elevation/v1/profile"), jsonRoute(mapQuestAnswer({-32768, 250})));
    // The line end belongs to the answer of the service and must not keep the number from being
    // read.
    server.setRoute(QStringLiteral("/gn/srtm3"), textRoute("777\r\n"));
    const QList<CLLocationCoordinate2D> coordinates{{44.1, 5.1}, {44.2, 5.2}, {44.3, 5.3}};
    Answers answers(3);
    // All three have to wait for the same pass, because the test depends on them sharing one batch
    // in this order.
    service->dispatchQueue()->synchronouslyDispatchBlock([&] {
        for (qsizetype i = 0; i < coordinates.size(); ++i)
            service->altitudeForCoordinate(coordinates.at(i), answers.blockAt(i));
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return answers.allAnswered(); }));
    EXPECT_EQ(answers.at(1).altitude, 250);
    EXPECT_FALSE(answers.at(1).onMainThread);
    // The first had an entry without data and the third had no entry at all; both must end in the
    // same way.
    for (qsizetype i : {0, 2}) {
        EXPECT_FALSE(answers.at(i).error) << i;
        EXPECT_EQ(answers.at(i).altitude, 777) << i;
        EXPECT_TRUE(answers.at(i).onMainThread) << i;
        // Answers of the chain are kept in memory.
        EXPECT_EQ(service->cachedAltitudeForCoordinate(coordinates.at(i)), 777) << i;
    }
    // Only the batch's own answer has a result file.
    waitForFileWork();
    // An altitude from the chain is kept in memory but leaves no result file, so only the second
    // coordinate has one.
    for (qsizetype i = 0; i < coordinates.size(); ++i) {
        GeoAltitudeItem item;
        item.setCoordinate(coordinates.at(i));
        EXPECT_EQ(QFileInfo::exists(service->diskCachePathForItem(item)), i == 1) << i;
    }
}

TEST_F(GeoAltitudeServiceTest, WithoutMapQuestKeyTheBatchFallsBackToGeoNames)
{
    settings.set(GeoAltitudeService::MapQuestKeyKey, QString());
    server.setRoute(QStringLiteral("/gn/srtm3"), textRoute("1234"));
    const Answer answer = lookUp({43.7, 7.3});
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.altitude, 1234);
    // Without a key neither the batch nor the single MapQuest step reaches the network, and the
    // first usable answer ends the chain before Earth Tools is asked.
    EXPECT_EQ(requestedServices(), QStringList{QStringLiteral("/gn/srtm3")});
}

// ---- Fallback chain ----

TEST_F(GeoAltitudeServiceTest, FailedBatchTriesMapQuestGeoNamesSRTM3EarthToolsThenGTOPO30)
{
    // An empty profile serves both MapQuest requests: the batch finds no entry for its coordinate,
    // and so does the single request after it.
    server.setRoute(QStringLiteral("/mq/elevation/v1/profile"), jsonRoute(R"({"elevationProfile": []})"));
    server.setRoute(QStringLiteral("/gn/srtm3"), textRoute("ERR:12:no data for this position"));
    server.setRoute(QStringLiteral("/gn/gtopo30"), textRoute("523"));
    // A height service answer without "meters" reads as 0, which is no altitude. The
    // coordinate is the centre of its grid cell.
    const double step = GeoAltitudeService::GridStep;
    // Dividing by the step, rounding and multiplying back moves the point to the centre of its
    // cell, which leaves nearly half a step of room on each side for the second lookup.
    const CLLocationCoordinate2D coordinate{std::round(46.55 / step) * step, std::round(8.05 / step) * step};
    // The route has to match the path of the request to the last digit, so the coordinate is
    // printed with the same six decimals.
    server.setRoute(QString::asprintf("/et/height/%f/%f", coordinate.latitude, coordinate.longitude),
                    xmlRoute("<height><version>1.0</version></height>"));

    const Answer answer = lookUp(coordinate);
    EXPECT_FALSE(answer.error) << qPrintable(answer.error.description());
    EXPECT_EQ(answer.altitude, 523);
    EXPECT_TRUE(answer.onMainThread);
    // The first entry is the batch. Each failure marks only its own service's answer as
    // unavailable, so every later service is still asked over the network.
    EXPECT_EQ(requestedServices(), (QStringList{QStringLiteral("/mq"), QStringLiteral("/mq"), QStringLiteral("/gn/srtm3"),
                                                QStringLiteral("/et"), QStringLiteral("/gn/gtopo30")}));

    // The chain's answer is kept in memory: the next request, also for a point of the same
    // grid cell, is answered at once on the caller's thread.
    const CLLocationCoordinate2D sameCell{coordinate.latitude + 0.4 * step, coordinate.longitude - 0.4 * step};
    // 0.4 of a step is less than the half step at which rounding reaches the next cell. Checked
    // first, so that a changed grid fails here and not as a puzzling cache miss.
    ASSERT_EQ(service->indexForCoordinate(sameCell), service->indexForCoordinate(coordinate));
    // Filled only if the block runs before the call returns; there is no wait in between.
    std::optional<double> atOnce;
    service->altitudeForCoordinate(sameCell, [&](const platform::Error &error, double altitude) {
        EXPECT_FALSE(error);
        atOnce = altitude;
    });
    ASSERT_TRUE(atOnce);
    EXPECT_EQ(*atOnce, 523);

    // Invalidated, the cell is asked for again in a pass.
    service->invalidateCachedAltitudeForCoordinate(coordinate);
    EXPECT_EQ(service->cachedAltitudeForCoordinate(coordinate), Undefined);
    Answers again(1);
    service->altitudeForCoordinate(coordinate, again.blockAt(0));
    // An answer of the chain needs the main loop, which has not run since the call, so nothing can
    // have arrived yet.
    EXPECT_FALSE(again.allAnswered());
    ASSERT_TRUE(runMainLoopUntil([&] { return again.allAnswered(); }));
    EXPECT_EQ(again.at(0).altitude, 523);
}

TEST_F(GeoAltitudeServiceTest, DisposeCancelsTheChainInsteadOfAskingTheNextService)
{
    // The server takes the request but never answers, which keeps the download open until it is
    // cancelled.
    server.setSilent(QStringLiteral("/mq/elevation/v1/profile"));
    // Would answer with 100 if the chain went on, so an undefined altitude shows that it stopped.
    server.setRoute(QStringLiteral("/gn/srtm3"), textRoute("100"));
    Answers answers(1);
    service->single_altitudeForCoordinate({38.5, -1.5}, answers.blockAt(0));
    // Waits until the request has reached the server, so that dispose meets a running download and
    // not one still to be started.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() == 1; }));
    service->dispose();
    ASSERT_TRUE(runMainLoopUntil([&] { return answers.allAnswered(); }));
    const Answer answer = answers.at(0);
    // Cancelling still answers the caller, and does so exactly once.
    EXPECT_EQ(answer.calls, 1);
    EXPECT_EQ(answer.altitude, Undefined);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error.code(), platform::URLError::Cancelled);
    // The condition is never met, so the loop runs to its limit of 200 and gives an unwanted
    // request to the next service time to arrive.
    runMainLoopUntil([] { return false; }, 200);
    EXPECT_EQ(requestedServices(), QStringList{QStringLiteral("/mq")});
}

TEST_F(GeoAltitudeServiceTest, WhenEveryServiceFailsTheLastErrorComesBackWithoutSecrets)
{
    server.setRoute(QStringLiteral("/mq/elevation/v1/profile"), jsonRoute("not json"));
    server.setRoute(QStringLiteral("/gn/srtm3"), textRoute("ERR: busy"));
    // The last error is the one that is returned, so this text carries the account and the decoded
    // key to show that both are removed.
    server.setRoute(QStringLiteral("/gn/gtopo30"),
                    textRoute("Error: user account sharedtrial is not enabled (key mq|secret)"));
    const CLLocationCoordinate2D coordinate{-12.5, 130.75};

    const Answer answer = fallback(coordinate);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.altitude, Undefined);
    EXPECT_EQ(answer.error.domain(), platform::Error::UrlDomain);
    EXPECT_EQ(answer.error.code(), platform::URLError::ResourceUnavailable);
    const QString description = answer.error.localizedDescription();
    EXPECT_TRUE(description.startsWith(QStringLiteral("Error: user account"))) << qPrintable(description);
    // The message and the URL in the user info are separate places where a secret could appear, so
    // both are searched.
    const QString everything = answer.error.description() + answer.error.userInfo().value(platform::Error::UrlKey).toUrl().toString();
    for (const char *secret : {"sharedtrial", "mq|secret", "mq%7Csecret", "secret"})
        EXPECT_FALSE(everything.contains(QLatin1String(secret))) << secret << ": " << qPrintable(everything);
    // The path has to survive the removal, so that the error still tells which service failed.
    EXPECT_TRUE(everything.contains(QStringLiteral("/gn/gtopo30"))) << qPrintable(everything);
    EXPECT_EQ(service->cachedAltitudeForCoordinate(coordinate), Undefined);
    // The list starts with the single MapQuest request, as there was no batch. No route is set for
    // Earth Tools, so that step fails as well.
    EXPECT_EQ(requestedServices(),
              (QStringList{QStringLiteral("/mq"), QStringLiteral("/gn/srtm3"), QStringLiteral("/et"), QStringLiteral("/gn/gtopo30")}));
}

TEST_F(GeoAltitudeServiceTest, MapQuestHeightZeroOrNoDataMovesOnToGeoNames)
{
    server.setRoute(QStringLiteral("/gn/srtm3"), textRoute("431"));
    for (const double height : {0.0, -9999.0}) {
        // A fresh server path per case: MapQuest answers are kept on disk per coordinate.
        const CLLocationCoordinate2D coordinate{40 + height / 100000, 3};
        // The second case lies at latitude 40 - 0.09999 = 39.90001, far outside the grid cell of
        // the first.
        server.setRoute(QStringLiteral("/mq/elevation/v1/profile"), jsonRoute(mapQuestAnswer({height})));
        const Answer alone = single(coordinate, kMapQuestService);
        // A height that means no data is a valid answer: there is no error, only no altitude. The
        // chain has to test the altitude too, or it would stop here.
        EXPECT_FALSE(alone.error) << height;
        EXPECT_EQ(alone.altitude, Undefined) << height;

        const Answer chained = fallback(coordinate);
        EXPECT_FALSE(chained.error) << height;
        EXPECT_EQ(chained.altitude, 431) << height;
        // Only the last request is compared, because the MapQuest step may be served from disk
        // after the single request above.
        EXPECT_EQ(requestedServices().last(), QStringLiteral("/gn/srtm3")) << height;
    }
}

TEST_F(GeoAltitudeServiceTest, SingleServicesReadTheirOwnAnswerFormats)
{
    const CLLocationCoordinate2D c{47.25, 9.5};
    server.setRoute(QStringLiteral("/usgs/XMLWebServices/TNM_Elevation_Service.asmx/getElevation"),
                    xmlRoute("<USGS_Elevation_Web_Service_Query><Elevation_Query x=\"9.5\" y=\"47.25\">"
                             "<Elevation>1502.25</Elevation></Elevation_Query></USGS_Elevation_Web_Service_Query>"));
    server.setRoute(QStringLiteral("/et/height/47.250000/9.500000"),
                    xmlRoute("<height><location><latitude>47.25</latitude></location><meters>1498</meters></height>"));
    server.setRoute(QStringLiteral("/gn/srtm3"), textRoute("1500\r\n"));
    // The GeoNames mark for no data, which must come back as undefined and not as a depth of 9999
    // m.
    server.setRoute(QStringLiteral("/gn/gtopo30"), textRoute("-9999"));
    // One coordinate was asked for, so the first height counts and the second is ignored.
    server.setRoute(QStringLiteral("/mq/elevation/v1/profile"), jsonRoute(mapQuestAnswer({1499, 20})));

    struct Case
    {
        std::int64_t service;
        double altitude;
    };
    for (const Case &c2 : {Case{kUSGSElevationService, 1502.25}, Case{kEarthToolsDownloadService, 1498},
                           Case{kGeoNamesSRTM3DownloadService, 1500}, Case{kGeoNamesGTOPO30DownloadService, Undefined},
                           Case{kMapQuestService, 1499}}) {
        const Answer answer = single(c, c2.service);
        EXPECT_FALSE(answer.error) << c2.service << qPrintable(answer.error.description());
        EXPECT_EQ(answer.altitude, c2.altitude) << c2.service;
        EXPECT_TRUE(answer.onMainThread);
    }
    // Answers that are no text and unknown services fail cleanly.
    server.setRoute(QStringLiteral("/gn/srtm3"), textRoute("\xff\xfe\x80"));
    // The bytes are not valid UTF-8. A new coordinate is used so that no answer kept for the first
    // one can take its place.
    const Answer notText = single({47.26, 9.5}, kGeoNamesSRTM3DownloadService);
    ASSERT_TRUE(notText.error);
    EXPECT_EQ(notText.error.localizedDescription(), QStringLiteral("failed to download"));
    // An unknown number must still call the block, or the caller would wait forever.
    const Answer unknown = single(c, 7);
    EXPECT_TRUE(unknown.error);
    EXPECT_EQ(unknown.altitude, Undefined);
    // The zero coordinate stands for no position and is refused with an error.
    const Answer nowhere = single(GeoLocationCoordinate2DZero, kGeoNamesSRTM3DownloadService);
    EXPECT_TRUE(nowhere.error);
}

// ---- GeoNames limit and secure addresses ----

TEST_F(GeoAltitudeServiceTest, AGeoNamesLimitIsTheAnswersErrorAndTheAccountStays)
{
    server.setRoute(QStringLiteral("/gn/srtm3"),
                    textRoute("ERR:18:the daily limit of 20000 credits for sharedtrial has been exceeded."));
    // The second coordinate shows that the account is still used after the first limit error; with
    // one alone a dropped account would go unnoticed.
    for (const CLLocationCoordinate2D coordinate : {CLLocationCoordinate2D{41.1, 2.1}, CLLocationCoordinate2D{41.4, 2.4}}) {
        const Answer answer = single(coordinate, kGeoNamesSRTM3DownloadService);
        ASSERT_TRUE(answer.error);
        // Only the account name is replaced; the rest of the message reaches the caller word for
        // word.
        EXPECT_EQ(answer.error.localizedDescription(),
                  QStringLiteral("ERR:18:the daily limit of 20000 credits for <redacted> has been exceeded."));
        EXPECT_EQ(answer.altitude, Undefined);
    }
    // A pass in between changes nothing either.
    server.setRoute(QStringLiteral("/mq/elevation/v1/profile"), jsonRoute(mapQuestAnswer({35})));
    EXPECT_EQ(lookUp({41.3, 2.3}).altitude, 35);
    // Without a GeoNames request in the list the loop below would check nothing and pass.
    ASSERT_TRUE(requestedServices().contains(QStringLiteral("/gn/srtm3")));
    for (const QString &sent : server.requests()) {
        // MapQuest requests carry a key instead of an account, so they are skipped.
        if (sent.startsWith(QLatin1String("/gn/")))
            EXPECT_TRUE(sent.contains(QStringLiteral("username=sharedtrial&"))) << qPrintable(sent);
    }
    EXPECT_TRUE(service->requestURLForService(kGeoNamesSRTM3DownloadService, {41.2, 2.2})
                    .toString()
                    .contains(QStringLiteral("username=sharedtrial&")));

    // Without an account GeoNames is not asked.
    settings.set(GeoAltitudeService::GeoNamesAccountUserNameKey, QString());
    // Comparing the count before and after shows that the error arises without a request being
    // sent.
    const qsizetype before = server.requests().size();
    EXPECT_TRUE(single({41.5, 2.5}, kGeoNamesSRTM3DownloadService).error);
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(GeoAltitudeServiceTest, GeoNamesErrorTexts)
{
    // Both beginnings, ERR and Error, mark a failure, but only for the two GeoNames services; the
    // same text from MapQuest is not judged here.
    EXPECT_TRUE(service->isErrorResultWithString(QStringLiteral("ERR:11:timeout"), kGeoNamesSRTM3DownloadService));
    EXPECT_TRUE(service->isErrorResultWithString(QStringLiteral("Error: bad"), kGeoNamesGTOPO30DownloadService));
    EXPECT_FALSE(service->isErrorResultWithString(QStringLiteral("ERR:11:timeout"), kMapQuestService));
    EXPECT_FALSE(service->isErrorResultWithString(QStringLiteral("234"), kGeoNamesSRTM3DownloadService));
    // Texts about a limit come back unchanged like any other error, so they trigger no special
    // handling.
    for (const char *text : {"ERR: other", "ERR: the throttle limit was exceeded", "ERR: the hourly limit"})
        EXPECT_EQ(service->parseErrorStringForGeoNamesService(QString::fromLatin1(text)), QString::fromLatin1(text));
}

TEST_F(GeoAltitudeServiceTest, KeysAndAccountsTravelOnlyOverHttps)
{
    const CLLocationCoordinate2D c{47.5, -8.25};
    // The shipped settings.
    for (const QString &key : {GeoAltitudeService::GeoNamesBaseAddressKey, GeoAltitudeService::GeoNamesAccountUserNameKey,
                               GeoAltitudeService::MapQuestBaseAddressKey, GeoAltitudeService::MapQuestKeyKey})
        platform::UserDefaults::standard().removeObjectForKey(key);
    // These three send a key or an account with the request; USGS and Earth Tools send neither and
    // are left out.
    for (const std::uint64_t keyed : {kGeoNamesSRTM3DownloadService, kGeoNamesGTOPO30DownloadService, kMapQuestService}) {
        const QUrl url = service->requestURLForService(keyed, c);
        // An empty URL has an empty scheme and fails here too, so the shipped settings must yield
        // a complete request.
        EXPECT_EQ(url.scheme(), QStringLiteral("https")) << keyed << qPrintable(url.toString());
    }

    // Plain http anywhere but on this machine: nothing is sent.
    settings.set(GeoAltitudeService::GeoNamesBaseAddressKey, QStringLiteral("http://geonames.test"));
    settings.set(GeoAltitudeService::MapQuestBaseAddressKey, QStringLiteral("http://mapquest.test"));
    // The batch has an overload of its own for building its URL, so the refusal is checked there
    // separately.
    QList<GeoAltitudeItemPtr> items{std::make_shared<GeoAltitudeItem>()};
    items.first()->setCoordinate(c);
    EXPECT_TRUE(service->requestURLForService(kMapQuestService, items).isEmpty());
    for (const std::uint64_t keyed : {kGeoNamesSRTM3DownloadService, kGeoNamesGTOPO30DownloadService, kMapQuestService}) {
        SCOPED_TRACE(keyed);
        EXPECT_TRUE(service->requestURLForService(keyed, c).isEmpty());
        // The refusal has to reach the caller as an error, not as a block that never runs.
        EXPECT_TRUE(single(c, std::int64_t(keyed)).error);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

// ---- Memory cache ----

TEST_F(GeoAltitudeServiceTest, MemoryCacheKeepsOneAltitudePerGridCell)
{
    const CLLocationCoordinate2D a{48.1, 11.6};
    // In grid steps the latitude is about 280202.81 and moves by 0.47 to 280203.27; both round to
    // 280203. The longitude stays at 67575 in the same way.
    const CLLocationCoordinate2D sameCell{48.1 + 0.00008, 11.6 + 0.00008};
    // 0.0002 degrees is about 1.17 steps, which takes the latitude to 280203.97 and so into cell
    // 280204.
    const CLLocationCoordinate2D nextCell{48.1 + 0.0002, 11.6};
    EXPECT_EQ(service->cachedAltitudeForCoordinate(a), Undefined);
    service->setCachedAltitude(519, a);
    EXPECT_EQ(service->cachedAltitudeForCoordinate(sameCell), 519);
    EXPECT_EQ(service->cachedAltitudeForCoordinate(nextCell), Undefined);
    // Invalidated through the other point of the cell, which shows that the entry belongs to the
    // cell and not to the exact coordinate.
    service->invalidateCachedAltitudeForCoordinate(sameCell);
    EXPECT_EQ(service->cachedAltitudeForCoordinate(a), Undefined);
    service->setCachedAltitude(520, a);
    service->removedCachedAltitudeForCoordinate(a);
    EXPECT_EQ(service->cachedAltitudeForCoordinate(a), Undefined);
    service->setCachedAltitude(521, a);
    // The third way to lose an entry; each round stores a new altitude first, so that each removal
    // has something to remove.
    service->flush();
    EXPECT_EQ(service->cachedAltitudeForCoordinate(a), Undefined);
}

TEST_F(GeoAltitudeServiceTest, MemoryCacheTakesReadsAndWritesFromManyThreads)
{
    // Threads only count, and the single check follows after all of them have ended.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                // Each thread has its own longitude, and 0.001 degrees of latitude is almost six
                // steps, so no cell is shared. Any value other than the one just written is
                // therefore a mismatch.
                const CLLocationCoordinate2D c{10 + 0.001 * i, 20.0 + double(t)};
                service->setCachedAltitude(100 + i, c);
                if (service->cachedAltitudeForCoordinate(c) != 100 + i)
                    ++mismatches;
                // Removes a third of the entries while other threads read and write, so that
                // erasing is exercised alongside inserting.
                if (i % 3 == 0)
                    service->removedCachedAltitudeForCoordinate(c);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(GeoAltitudeServiceTest, FlushDropsWaitingRequestsWithoutAnsweringThem)
{
    server.setRoute(QStringLiteral("/mq/elevation/v1/profile"), jsonRoute(mapQuestAnswer({5})));
    Answers answers(1);
    // Request and flush run in one block on the service queue, so no pass can pick up the request
    // between the two.
    service->dispatchQueue()->synchronouslyDispatchBlock([&] {
        service->altitudeForCoordinate({39.5, 0.5}, answers.blockAt(0));
        service->flush();
    });
    // A later request runs its own pass; the dropped one is never answered or asked for.
    EXPECT_EQ(lookUp({39.6, 0.6}).altitude, 5);
    // A dropped request gets neither an altitude nor an error, so callers of flush cannot count on
    // their blocks being called.
    EXPECT_EQ(answers.at(0).calls, 0);
    ASSERT_EQ(server.requests().size(), 1);
    // One coordinate in the only request shows that the dropped one did not travel along with the
    // later batch.
    EXPECT_EQ(coordinatesInRequest(server.requests().first()), 1);
    // Dropping must also take the request out of the count, which would otherwise never return to
    // 0.
    EXPECT_EQ(service->countOfRemainingDownloads(), 0u);
}

TEST_F(GeoAltitudeServiceTest, InvalidCoordinateIsAnsweredAtOnceWithAnError)
{
    // Stays empty unless the block runs during the call, since nothing here runs the main loop.
    // The thread flag and the count in the Answer are just filled in, not measured.
    std::optional<Answer> answer;
    service->altitudeForCoordinate(GeoLocationCoordinate2DZero, [&](const platform::Error &error, double altitude) {
        answer = Answer{error, altitude, true, 1};
    });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->error);
    EXPECT_EQ(answer->altitude, Undefined);
    EXPECT_TRUE(server.requests().isEmpty());
}

// ---- Older interface ----

TEST_F(GeoAltitudeServiceTest, ApplyDataSetsTheAltitudeOfEachObject)
{
    const auto first = std::make_shared<GeoLocationTrackPoint>();
    const auto second = std::make_shared<GeoLocationTrackPoint>();
    struct Case
    {
        std::uint64_t service;
        QByteArray data;
        double expected; // Undefined: nothing is set
        bool error;
    };
    // Three outcomes are told apart: a height is set on all points, broken XML sets nothing and
    // leaves an error, and a mark for no data or an unknown service sets nothing without an error.
    // The case with 88 and 99 shows that the first height goes to both points.
    const Case cases[] = {
        {kUSGSElevationService,
         "<USGS_Elevation_Web_Service_Query><Elevation_Query><Elevation>612.5</Elevation></Elevation_Query>"
         "</USGS_Elevation_Web_Service_Query>",
         612.5, false},
        {kEarthToolsDownloadService, "<height><meters>333</meters></height>", 333, false},
        {kEarthToolsDownloadService, "<height><meters>333</height>", Undefined, true},
        {kMapQuestService, mapQuestAnswer({88, 99}), 88, false},
        {kGeoNamesGTOPO30DownloadService, "1234\n", 1234, false},
        {kGeoNamesSRTM3DownloadService, "-32768", Undefined, false},
        {kMapQuestService, mapQuestAnswer({0}), Undefined, false},
        {9, "77", Undefined, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        // Both points are reset in each round, so an altitude left from the case before cannot
        // pass for a new one.
        first->setAltitude(Undefined);
        second->setAltitude(Undefined);
        auto context = std::make_shared<HVDownloadContext>();
        context->setElevationService(c.service);
        // The first point is given twice, and the context keeps it once.
        context->setElevationForTrackPointSet({first, second, first});
        const QUrl url(QStringLiteral("http://127.0.0.1/e/%1?username=sharedtrial").arg(index++));
        service->applyData(c.data, url, context);
        EXPECT_EQ(first->altitude(), c.expected) << c.service << " " << c.data.constData();
        EXPECT_EQ(second->altitude(), c.expected) << c.service;
        EXPECT_EQ(!context->errorString().isEmpty(), c.error) << qPrintable(context->errorString());
        // The error text names the address but must not carry the query, which holds the account.
        if (c.error) {
            EXPECT_TRUE(context->errorString().startsWith(QStringLiteral("The service at http://127.0.0.1/e/")));
            EXPECT_FALSE(context->errorString().contains(QStringLiteral("sharedtrial")));
        }
    }
    // A context that was never given points answers an empty set, so it can be walked without a
    // check.
    EXPECT_EQ(HVDownloadContext().elevationForTrackPointSet().size(), 0);
    auto context = std::make_shared<HVDownloadContext>();
    context->setElevationForTrackPointSet({first, second, first});
    // Three entries with one repeated leave two.
    EXPECT_EQ(context->elevationForTrackPointSet().size(), 2);
}

TEST_F(GeoAltitudeServiceTest, ItemStartsUndefinedAndDisposeDropsItsBlock)
{
    GeoAltitudeItem item;
    // Starts at the undefined value and not at 0, so an item never answered cannot be taken for
    // one at sea level.
    EXPECT_EQ(item.altitude(), Undefined);
    item.setCompletionBlock([](const platform::Error &, double) {});
    EXPECT_TRUE(item.completionBlock());
    // Dropping the block also releases whatever it has captured.
    item.dispose();
    EXPECT_FALSE(item.completionBlock());
}

} // namespace GeoAltitudeServiceTests
