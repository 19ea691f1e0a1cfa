// The altitude import coordinator over a real elevation service: SRTM height files from the local
// HTTP server fill the missing altitudes of the sampled points, the slope filter takes out the
// outliers, and a failed look-up leaves the track as it was, ready to be asked for again.

#include "TrackNetworkModel/TNStoreFixture.h"

#include "LocalHttpServer.h"
#include "TestSupport.h"

#include "GeoLocationCoordinate2D.h"
#include "GeoLocationTrack.h"
#include "GeoSRTMService.h"
#include "HVNetworkMonitor.h"
#include "TNAltitudeImportCoordinator.h"
#include "TNDocumentImportCoordinator.h"
#include "TNRoute.h"

#include "Platform/Compress/ZipWriter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Net/NetworkReachability.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

#include <gtest/gtest.h>

namespace TNAltitudeImportCoordinatorTestsFile {

using moraveltest::runMainLoopFor;
using moraveltest::runMainLoopUntil;
using platform::Location;

// Stored in the tile as a 16-bit integer and compared exactly later on, so it has to be a whole
// number within that range.
constexpr double FlatHeight = 500;
// Latitude degrees of about 100 m.
constexpr double HundredMetres = 0.0009;
// The tile for latitudes 47° to 48° and longitudes 8° to 9°. Its folder and name must agree with
// the lines that SetUp() writes to the file map, or the service would ask for another path.
const QString TilePath = QStringLiteral("/srtm/version2_1/SRTM3/Eurasia/N47E008.hgt.zip");

// A zipped SRTM3 height file of one height everywhere.
QByteArray flatTile(const QString &folder)
{
    // 1201 rows of 1201 two-byte heights make 2,884,802 bytes. The buffer may start uninitialized
    // because the loop below writes both bytes of each height.
    QByteArray heights(1201 * 1201 * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < heights.size(); i += 2)
        qToBigEndian<qint16>(qint16(FlatHeight), heights.data() + i);
    const QString path = folder + QStringLiteral("/N47E008.hgt.zip");
    platform::ZipWriter writer;
    EXPECT_TRUE(writer.open(path));
    EXPECT_TRUE(writer.addEntry(QStringLiteral("N47E008.hgt"), heights));
    EXPECT_TRUE(writer.close());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The longitude is fixed, so a track runs along one meridian and its length follows from the
// latitudes alone. At 8.5° a point lies within the served tile as long as its latitude is between
// 47° and 48°.
Location at(double latitude, double altitude)
{
    return Location({latitude, 8.5}, altitude, 5, 5, std::nullopt);
}

// Points north from 47.1° at the spacing (degrees); NaN altitudes stand for none.
GeoLocationTrackPtr trackOf(const QList<double> &altitudes, double spacing = HundredMetres)
{
    QList<Location> locations;
    for (qsizetype i = 0; i < altitudes.size(); ++i)
        locations.append(at(47.1 + spacing * double(i), std::isnan(altitudes[i]) ? GeoLocationUndefinedValue : altitudes[i]));
    return GeoLocationTrack::trackWithLocations(locations);
}

// The reverse of trackOf(): a point without altitude comes back as NaN. NaN differs from itself,
// so callers have to test such entries with std::isnan rather than compare them.
QList<double> altitudesOf(const GeoLocationTrack &track)
{
    QList<double> altitudes;
    for (const auto &point : track.trackPoints())
        altitudes.append(point->hasAltitude() ? point->altitude() : NAN);
    return altitudes;
}

int countWithAltitude(const GeoLocationTrack &track)
{
    int count = 0;
    for (const auto &point : track.trackPoints())
        count += point->hasAltitude() ? 1 : 0;
    return count;
}

class TNAltitudeImportCoordinatorTest : public TNStoreFixture
{
protected:
    void SetUp() override
    {
        TNStoreFixture::SetUp();
        // The monitor takes up the simulated flags while the main loop runs, hence the wait.
        // Without it a look-up could start while the monitor still shows its earlier state.
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
        ASSERT_TRUE(runMainLoopUntil(
            [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
        // Sends the service to the local server. The setting lives in the standard defaults,
        // outside this object, which is why TearDown() has to remove it again.
        platform::UserDefaults::standard().setObject(server.address(QString()), GeoSRTMService::BaseAddressKey);
        ASSERT_TRUE(files.isValid());
        QFile map(files.filePath(QStringLiteral("GeoSRTMFileMap.txt")));
        ASSERT_TRUE(map.open(QIODevice::WriteOnly));
        map.write("Eurasia/\nN47E008\n");
        map.close();
        coordinator = std::make_shared<TNAltitudeImportCoordinator>(
            GeoSRTMService::create(files.filePath(QStringLiteral("GeoSRTMFileMap.txt")), files.filePath(QStringLiteral("cache"))));
        coordinator->setModelManager(manager);
    }

    void TearDown() override
    {
        // Disposed first, then the main loop gets 50 ms to work off what is already queued, while
        // the store that the coordinator was given still exists.
        coordinator->dispose();
        runMainLoopFor(50);
        platform::UserDefaults::standard().removeObjectForKey(GeoSRTMService::BaseAddressKey);
        TNStoreFixture::TearDown();
    }

    // Called by the tests that expect a look-up, not by SetUp(), so that a test can also run with
    // no tile on offer.
    void serveFlatTile()
    {
        LocalHttpServer::Route route;
        route.body = flatTile(files.path());
        route.headers = {{"Content-Type", "application/zip"}};
        server.setRoute(TilePath, route);
    }

    // Tells how often the tile was fetched over the network. Tests compare it to tell a look-up
    // that went out from one that did not.
    int tileRequests() const { return int(server.requests().count(TilePath)); }

    // Asks for the track's altitudes and waits until the update is over.
    void update(const GeoLocationTrackPtr &track)
    {
        // The track has to be pending as soon as the call returns, before the main loop runs. The
        // wait below relies on that: otherwise it could end at once, with nothing done.
        coordinator->asyncUpdateAltitudeForTrack(track);
        EXPECT_TRUE(coordinator->isUpdatePendingForTrack(track.get()));
        EXPECT_TRUE(runMainLoopUntil([&] { return !coordinator->isUpdatePendingForTrack(track.get()); }, 30000));
    }

    // Members are destroyed in reverse order: the fixture lets go of the coordinator before the
    // temporary folder is deleted and the server goes away.
    LocalHttpServer server;
    QTemporaryDir files;
    std::shared_ptr<TNAltitudeImportCoordinator> coordinator;
};

TEST_F(TNAltitudeImportCoordinatorTest, theSampleIsOnePointPerHundredMetresPlusBothEnds)
{
    serveFlatTile();
    // 150 m in eleven points: the limit is 1, so the ends and one point between get altitudes.
    const auto shortTrack = trackOf(QList<double>(11, NAN), HundredMetres * 0.15);
    // Guards the numbers that follow. Ten gaps of about 15 m give 150 m, and 150 / 100 rounded
    // down is the limit of 1; a track of 200 m would get one more point.
    ASSERT_NEAR(shortTrack->distance(), 150, 1);
    update(shortTrack);
    EXPECT_EQ(countWithAltitude(*shortTrack), 3);
    EXPECT_TRUE(shortTrack->trackPoints().first()->hasAltitude());
    EXPECT_TRUE(shortTrack->trackPoints().last()->hasAltitude());
    EXPECT_DOUBLE_EQ(shortTrack->trackPoints().first()->altitude(), FlatHeight);

    // 1,000 km up and down one cell: at most 5000 plus both ends.
    QList<Location> zigzag;
    // Each leg has 1000 steps: i = 0 to 1000 goes north, 1000 to 2000 comes back. The northern end
    // is 47.05 + 0.9 = 47.95°, still inside the one tile, while 10,000 steps of 100 m add up to
    // 1,000 km.
    for (int i = 0; i <= 10000; ++i) {
        const int leg = i % 2000;
        zigzag.append(at(47.05 + HundredMetres * double(leg < 1000 ? leg : 2000 - leg), GeoLocationUndefinedValue));
    }
    const auto longTrack = GeoLocationTrack::trackWithLocations(zigzag);
    ASSERT_GT(longTrack->distance(), 1000000);
    update(longTrack);
    // One point per 100 m would take in about all 10,001 points, so 5002 shows that the cap is at
    // work.
    EXPECT_EQ(countWithAltitude(*longTrack), 5002);
}

TEST_F(TNAltitudeImportCoordinatorTest, aDownloadOnlyWhenMissingAltitudesAreNotTheFewer)
{
    serveFlatTile();
    // Every other point known, 100 m apart: all of them are sampled.
    QList<double> even;
    // Even indexes are missing and odd ones known: ten of each. A tie still leads to a look-up.
    for (int i = 0; i < 20; ++i)
        even.append(i % 2 ? FlatHeight : NAN);
    const auto tenOfTen = trackOf(even);
    update(tenOfTen);
    EXPECT_EQ(countWithAltitude(*tenOfTen), 20);
    EXPECT_EQ(tileRequests(), 1);

    // Dropping the first, missing point leaves nine missing against ten known, which tips the
    // balance.
    QList<double> fewer = even.mid(1);
    const auto nineOfTen = trackOf(fewer);
    update(nineOfTen);
    EXPECT_EQ(countWithAltitude(*nineOfTen), 10);
    // Read together with the ten above: no new request, and no gap filled from the tile fetched
    // before.
    EXPECT_EQ(tileRequests(), 1);
}

TEST_F(TNAltitudeImportCoordinatorTest, theRaisedPointIsTheOneOutlier)
{
    QList<double> rising;
    // Altitudes climb by 1 m per 100 m, a slope of 0.01, except that point 10 has 300 instead of
    // 11. The slope into it is (300 - 10) / 100 = 2.9.
    for (int i = 0; i < 22; ++i)
        rising.append(i == 10 ? 300 : 1 + i);
    const auto track = trackOf(rising);
    update(track);
    QList<double> expected = rising;
    // Point 11 keeps its altitude, although the way down to it, from 300 to 12, is nearly as steep
    // as the way up.
    expected[10] = NAN;
    const QList<double> altitudes = altitudesOf(*track);
    ASSERT_EQ(altitudes.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(altitudes[i]));
        else
            EXPECT_DOUBLE_EQ(altitudes[i], expected[i]);
    }
    // No altitude was missing at the start, and the one that the filter takes out is not looked up
    // afterwards.
    EXPECT_EQ(tileRequests(), 0);
}

TEST_F(TNAltitudeImportCoordinatorTest, theSlopeThresholdNeedsTenSlopes)
{
    // Ten points with altitudes make nine slopes: not filtered, spike or not.
    QList<double> spiked{1, 2, 3, 4, 300, 6, 7, 8, 9, 10};
    const auto track = trackOf(spiked);
    // With too few slopes the undefined value stands for "no threshold".
    EXPECT_DOUBLE_EQ(coordinator->maxSlopeForTrackPoints(track->trackPoints()), GeoLocationUndefinedValue);
    update(track);
    EXPECT_EQ(countWithAltitude(*track), 10);

    // Eleven points: ten slopes, and the largest is the threshold, which nobody exceeds.
    spiked.append(11);
    const auto eleven = trackOf(spiked);
    const double threshold = coordinator->maxSlopeForTrackPoints(eleven->trackPoints());
    // The steepest step is the one from 4 to 300, 296 m over about 100 m or 2.96. The step down
    // from 300 to 6 is 294 m and stays below it.
    EXPECT_NEAR(threshold, 296.0 / GeoLocationCoordinate2DDistance(eleven->trackPoints().at(4)->location().coordinate(),
                                                                eleven->trackPoints().at(3)->location().coordinate()), 1e-4);
    int outliers = 0;
    // The callback receives the points to be cleared, with the undefined value as their new
    // altitude. The spike's slope equals the threshold and does not exceed it, so no call is
    // expected.
    coordinator->enumerateWithDeviationFilterForPoints(eleven->trackPoints(), [&](const GeoLocationTrackPointPtr &, double altitude) {
        EXPECT_DOUBLE_EQ(altitude, GeoLocationUndefinedValue);
        ++outliers;
    });
    EXPECT_EQ(outliers, 0);
}

TEST_F(TNAltitudeImportCoordinatorTest, aFailedLookUpChangesNothingAndMayBeAskedAgain)
{
    // Without a network the look-up fails.
    serveFlatTile();
    platform::NetworkReachability::simulate(0);
    // The look-up must not start before the monitor has noticed the loss, or it might still go
    // out.
    ASSERT_TRUE(runMainLoopUntil(
        [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateNotReachable; }));
    QList<double> altitudes(12, NAN);
    // Eleven of twelve are missing, so a look-up is due. The one known altitude shows whether a
    // failure touches existing values.
    altitudes[3] = 420;
    const auto track = trackOf(altitudes);
    update(track);
    EXPECT_EQ(countWithAltitude(*track), 1);
    EXPECT_DOUBLE_EQ(track->trackPoints().at(3)->altitude(), 420);
    // The tile was on offer, so zero means that the look-up gave up before it reached the server.
    EXPECT_EQ(tileRequests(), 0);

    // Not left pending for good: back online, the same track is served.
    platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    ASSERT_TRUE(runMainLoopUntil(
        [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateReachable; }));
    update(track);
    EXPECT_EQ(countWithAltitude(*track), 12);
    EXPECT_EQ(tileRequests(), 1);
}

TEST_F(TNAltitudeImportCoordinatorTest, aSecondRequestWaitsForTheFirstAnotherTrackIsScheduled)
{
    serveFlatTile();
    const auto first = trackOf(QList<double>(20, NAN));
    const auto second = trackOf(QList<double>(20, NAN));
    coordinator->asyncUpdateAltitudeForTrack(first);
    // Asking again for a track that is still pending must neither fail nor keep it pending for
    // good.
    coordinator->asyncUpdateAltitudeForTrack(first);
    coordinator->asyncUpdateAltitudeForTrack(second);
    EXPECT_TRUE(coordinator->isUpdatePendingForTrack(first.get()));
    EXPECT_TRUE(coordinator->isUpdatePendingForTrack(second.get()));
    ASSERT_TRUE(runMainLoopUntil([&] {
        return !coordinator->isUpdatePendingForTrack(first.get()) && !coordinator->isUpdatePendingForTrack(second.get());
    }, 30000));
    EXPECT_EQ(countWithAltitude(*first), 20);
    EXPECT_EQ(countWithAltitude(*second), 20);
}

TEST_F(TNAltitudeImportCoordinatorTest, aStoredRouteGetsItsAltitudesThroughTheImportCoordinator)
{
    serveFlatTile();
    // The updater is static and outlives this test, so it is taken back at the end.
    TNDocumentImportCoordinator::setAltitudeUpdater(coordinator);
    auto route = manager->addRoute();
    QList<Location> course;
    for (int i = 0; i < 30; ++i)
        course.append(at(47.2 + HundredMetres * i, GeoLocationUndefinedValue));
    route->setCourseLocations(course);
    const auto track = route->track();
    ASSERT_TRUE(track);
    // The starting point has to be without altitudes, or the wait for thirty of them would prove
    // nothing.
    ASSERT_EQ(countWithAltitude(*track), 0);
    TNDocumentImportCoordinator::updateGeoAttributesForRoute(route, TNDocumentImportCoordinator::GeoAttributesAltitude);
    // updateGeoAttributesForRoute() takes no callback, so the test watches the track itself.
    EXPECT_TRUE(runMainLoopUntil([&] { return countWithAltitude(*track) == 30; }, 30000));
    EXPECT_DOUBLE_EQ(track->trackPoints().at(7)->altitude(), FlatHeight);
    TNDocumentImportCoordinator::setAltitudeUpdater(nullptr);
    // The altitudes can be in place before the coordinator marks the update as finished. Waiting
    // for that keeps TearDown() from disposing of it halfway.
    runMainLoopUntil([&] { return !coordinator->isUpdatePendingForTrack(track.get()); });
}

} // namespace TNAltitudeImportCoordinatorTestsFile
