/*
 * Drives the three Google tile sources against a local HTTP server that plays the web map service.
 * The fixture first simulates a reachable network and points the settings at paths of that server;
 * an update then loads the loader and the script, takes the tile prefix from it, and announces the
 * viewport, whose answer names a verification address to load. Sources answer later through a
 * block or a delegate, so the tests run the main loop until the answer is there and then compare
 * the server's list of requests. The sources share one dispatch queue, which has to be drained
 * before a test's objects go away.
 */
#include "GoogleKeyholeGeoSource.h"
#include "GoogleStreetsGeoSource.h"
#include "GoogleTerrainGeoSource.h"

#include "GeoSource/GeoServiceTestSupport.h"
#include "GeoSourceDelegate.h"
#include "GeoServiceSettings.h"
#include "HVNetworkMonitor.h"
#include "OutputCapture.h"

#include "Platform/Net/NetworkReachability.h"

#include "GeoLocationPixelProjection.h"

#include <QMutex>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace GoogleTileGeoSourceTestsSupport {

using geoservicetest::SettingsScope;
using moraveltest::runMainLoopUntil;

// What an update's block was told, in order.
struct Answers
{
    struct Answer
    {
        bool ready;
        platform::Error error;
    };
    // Guards the list, since an answer may be appended while the test is polling count().
    QMutex lock;
    QList<Answer> list;

    // The block keeps a bare pointer to this object, which must therefore outlive the updates it
    // is given to. One object may serve several updates; its list then holds their answers in the
    // order of arrival.
    AbstractGeoSource::UpdateCompletionBlock block()
    {
        return [this](bool ready, const platform::Error &error) {
            QMutexLocker locker(&lock);
            list.append({ready, error});
        };
    }
    qsizetype count()
    {
        QMutexLocker locker(&lock);
        return list.size();
    }
    // Returns a copy, so that nothing points into the list once the lock is released. The index
    // must be below count(); tests wait for the answer first.
    Answer at(qsizetype i)
    {
        QMutexLocker locker(&lock);
        return list.at(i);
    }
};

// Keeps just the latest state told, not the sequence of states.
struct StateTarget : GeoSourceDelegate
{
    void geoSource(AbstractGeoSource *, std::uint64_t newState) override { state = newState; }
    // 99 marks that nothing has been told yet; the waiting test runs the main loop until the value
    // differs from it.
    std::atomic<std::uint64_t> state{99};
};

// A fake of the web map service on the local server: the script loader, the script interface
// naming the streets and satellite tile prefixes, and the viewport endpoint, whose answer points
// at a verification address.
class GoogleTileGeoSourceTests : public ::testing::Test
{
protected:
    // Each base address gets a path of its own on the local server, so the requests can be told
    // apart by their prefix. The settings must be in place before a test asks for an update,
    // because the sources take their addresses from them.
    void SetUp() override
    {
        geoservicetest::simulateReachableNetwork();
        settings.set(GoogleTileGeoSource::APIKeyKey, QStringLiteral("test-key"));
        settings.set(GoogleTileGeoSource::ClientIdentifierKey, QStringLiteral("test-client"));
        settings.set(GoogleTileGeoSource::ScriptBaseAddressKey, server.address(QStringLiteral("/script")));
        settings.set(GoogleTileGeoSource::MapsBaseAddressKey, server.address(QStringLiteral("/maps-host")));
        settings.set(GoogleTileGeoSource::StreetsTileBaseAddressKey, server.address(QStringLiteral("/mt")));
        settings.set(GoogleTileGeoSource::SatelliteTileBaseAddressKey, server.address(QStringLiteral("/khm")));
        settings.set(GoogleTileGeoSource::TerrainBaseAddressKey, server.address(QStringLiteral("/terrain")));
        server.setPage(QStringLiteral("/script/jsapi"), "loader");
        server.setPage(QStringLiteral("/maps-host/maps"), script());
        // The viewport page answers with a quoted address, which the source loads next if it lies
        // under the configured maps host and path. That is why an announcement shows up as two
        // requests.
        server.setPage(QStringLiteral("/maps-host/maps/vp"),
                       "GVerify(\"" + server.address(QStringLiteral("/maps-host/verify")).toUtf8() + "\");");
        server.setPage(QStringLiteral("/maps-host/verify"), "ok");
    }
    void TearDown() override
    {
        // Work still queued refers to the test's sources.
        GoogleTileGeoSource::dispatchQueue()->synchronouslyDispatchBlock([] {});
        // The simulated reachability outlives the test object, so a test that went offline has to
        // be followed by an online state for the next one.
        platform::NetworkReachability::simulate(platform::kSCNetworkReachabilityFlagsReachable);
    }

    QByteArray script() const
    {
        return "var x = 1; window.apiLoad({\"streets\":[\"" + server.address(QStringLiteral("/mt")).toUtf8()
               + "/mapslt?lyrs\\x3dm\\x26hl\\x3den\\x26\",1],\"sat\":[\""
               + server.address(QStringLiteral("/khm")).toUtf8() + "/kh?v\\x3d123\\u0026\",2]});";
    }

    // Waits until the block has been told n answers.
    static bool waitForAnswers(Answers &answers, qsizetype n)
    {
        // The wait ends at n or more answers within ten seconds; a test that minds surplus answers
        // has to compare the count itself.
        return runMainLoopUntil([&] { return answers.count() >= n; }, 10000);
    }

    // The argument is the number of requests noted earlier, which is also the index of the first
    // new one.
    QStringList requestsSince(qsizetype first) const { return server.requests().mid(first); }

    LocalHttpServer server;
    SettingsScope settings;
};

const CLLocationCoordinate2D Munich{48.137, 11.575};

GeoTreeReference tileOf(AbstractGeoSource &source, std::int64_t x, std::int64_t y, std::uint64_t z)
{
    return GeoTreeReferenceMake(GeoLocationIndexCoordinate{x, y, z}, 0, &source);
}

} // namespace GoogleTileGeoSourceTestsSupport

using namespace GoogleTileGeoSourceTestsSupport;

TEST_F(GoogleTileGeoSourceTests, ConstantsOfTheThreeSources)
{
    struct Case
    {
        GoogleTileGeoSource *source;
        const char *identifier;
        const char *title;
        const char *serviceType;
        const char *server;
        std::uint64_t maxZoom;
        std::uint64_t features;
    };
    const Case cases[] = {
        {GoogleStreetsGeoSource::sharedGeoSource(), "geosource.google.streets", "Google Streets", "p", "khm", 26, 3},
        {GoogleKeyholeGeoSource::sharedGeoSource(), "geosource.google.keyhole", "Google Satellite Imagery", "k", "khm", 26, 1},
        {GoogleTerrainGeoSource::sharedGeoSource(), "geosource.google.terrain", "Google Terrain", "p", "mtt", 15, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(c.source->identifier(), c.identifier);
        EXPECT_EQ(c.source->title(), c.title);
        EXPECT_EQ(c.source->validationServiceType(), c.serviceType);
        EXPECT_EQ(c.source->sourceServer(), c.server);
        EXPECT_EQ(c.source->minZoomLevel(), 0u);
        EXPECT_EQ(c.source->maxZoomLevel(), c.maxZoom);
        EXPECT_EQ(c.source->featureSet(), c.features);
        EXPECT_EQ(c.source->contentFileExtension(), "jpeg");
        EXPECT_TRUE(c.source->isCopyrighted());
        EXPECT_TRUE(c.source->isATSCompliant());
        EXPECT_TRUE(c.source->copyright().contains(QLatin1String("Google")));
        EXPECT_FALSE(c.source->logoImage().isNull());
        // A copy is the same object, so a shared source stays a single one however often it is
        // copied.
        EXPECT_EQ(c.source->copy(), c.source);
        EXPECT_EQ(GoogleTileGeoSource::dispatchQueue()->label(), "GoogleTileGeoSource.private");
    }
    AbstractGeoSource *terrain = GoogleTerrainGeoSource::sharedGeoSource();
    // Terrain ends at zoom 15: there it still stands in for itself, and one level further the
    // streets source takes over.
    EXPECT_EQ(terrain->surrogateGeoSourceForCoordinate(Munich, 15), terrain);
    EXPECT_EQ(terrain->surrogateGeoSourceForCoordinate(Munich, 16), GoogleStreetsGeoSource::sharedGeoSource());
    EXPECT_EQ(AbstractGeoSource::registeredGeoSourceForIdentifier(GoogleKeyholeGeoSourceIdentifier),
              GoogleKeyholeGeoSource::sharedGeoSource());
}

TEST_F(GoogleTileGeoSourceTests, TextEscapesAndVerificationAddresses)
{
    EXPECT_EQ(GoogleTileGeoSource::decodeString(QStringLiteral("key\\x3dvalue\\x26a\\u0026b")), "key=value&a&b");
    EXPECT_EQ(GoogleTileGeoSource::encodedString(QStringLiteral("key=value&a")), "key\\x3dvalue\\u0026a");

    GoogleStreetsGeoSource source;
    // The query is part of the expected result, which shows that the address is taken whole and
    // not cut at the path.
    const QString verify = server.address(QStringLiteral("/maps-host/verify?t=1"));
    struct Case
    {
        QString text;
        QString url;
    };
    const Case cases[] = {
        {QString(), QString()},
        {QStringLiteral("no mark here \"http://127.0.0.1/\""), QString()},
        {QStringLiteral("GVerify(\"") + verify + QStringLiteral("\")"), verify},
        // Another host, another port and another scheme are not followed.
        {QStringLiteral("GVerify(\"http://example.org/maps-host/verify\")"), QString()},
        {QStringLiteral("GVerify(\"http://127.0.0.1:1/maps-host/verify\")"), QString()},
        {QStringLiteral("GVerify(\"") + QString(verify).replace(QLatin1String("http:"), QLatin1String("ftp:"))
             + QStringLiteral("\")"),
         QString()},
        // Outside the configured path.
        {QStringLiteral("GVerify(\"") + server.address(QStringLiteral("/elsewhere")) + QStringLiteral("\")"), QString()},
    };
    // A refused text gives an empty address, whose string equals the null string in the table.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(source.validationURLForValidationResponse(c.text).toString(), c.url);
    }
}

TEST_F(GoogleTileGeoSourceTests, TileServersAreDiscoveredOnlyOnTheirConfiguredHosts)
{
    // The expected prefixes are the decoded ones. They keep their closing &, since the tile's x, y
    // and z are appended to them directly.
    const QString streets = server.address(QStringLiteral("/mt")) + QStringLiteral("/mapslt?lyrs=m&hl=en&");
    const QString satellite = server.address(QStringLiteral("/khm")) + QStringLiteral("/kh?v=123&");
    const QString code = QString::fromUtf8(script());
    EXPECT_EQ(GoogleTileGeoSource::tileServerFromCodeString(code, QStringLiteral("geosource.google.streets")), streets);
    // Terrain has no entry of its own in the script and gets the streets prefix.
    EXPECT_EQ(GoogleTileGeoSource::tileServerFromCodeString(code, QStringLiteral("geosource.google.terrain")), streets);
    EXPECT_EQ(GoogleTileGeoSource::tileServerFromCodeString(code, QStringLiteral("geosource.google.keyhole")),
              satellite);

    // Texts that must yield no prefix, tried for streets and satellite alike. The second still
    // contains both good prefixes and lacks just the call around them, so it shows that a prefix
    // counts solely inside that call.
    const QStringList nothing = {
        QString(),
        // No loader call.
        QString(code).remove(QStringLiteral("apiLoad(")),
        // Prefixes on other hosts.
        QStringLiteral("apiLoad([\"http://example.org/mt/mapslt?a\\x3d1\",\"http://example.org/khm/kh?v\\x3d1\",])"),
        // A prefix without its closing mark.
        QStringLiteral("apiLoad([\"") + streets,
    };
    for (const QString &text : nothing) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(GoogleTileGeoSource::tileServerFromCodeString(text, QStringLiteral("geosource.google.streets")).isEmpty());
        EXPECT_TRUE(GoogleTileGeoSource::tileServerFromCodeString(text, QStringLiteral("geosource.google.keyhole")).isEmpty());
    }
}

TEST_F(GoogleTileGeoSourceTests, TileAddressesFromAPrefix)
{
    GoogleStreetsGeoSource streets;
    GoogleTerrainGeoSource terrain;
    const GeoTreeReference reference = tileOf(streets, 8800, 5373, 14);
    // Without a prefix the result is empty rather than an address made of the tile numbers alone.
    EXPECT_TRUE(streets.httpURLForGeoTreeReference(reference, QString()).isEmpty());
    EXPECT_EQ(streets.httpURLForGeoTreeReference(reference, QStringLiteral("https://mt0.example/mapslt?lyrs=m&")),
              QUrl(QStringLiteral("https://mt0.example/mapslt?lyrs=m&x=8800&y=5373&z=14")));
    EXPECT_TRUE(terrain.httpURLForGeoTreeReference(reference, QString()).isEmpty());
    // The terrain path has no slot for the tile, so it would name one image for every tile: no
    // address is given rather than the same one everywhere.
    EXPECT_TRUE(terrain.httpURLForGeoTreeReference(reference, QStringLiteral("anything")).isEmpty());
    EXPECT_TRUE(terrain.httpURLForGeoTreeReference(tileOf(terrain, 1, 2, 3), QStringLiteral("anything")).isEmpty());
}

// Whether a source can have tile addresses is told from its settings alone, without a load: the
// key, the maps host (secure) and its layer's tile host. The terrain layer never has them.
TEST_F(GoogleTileGeoSourceTests, TileAddressesNeedTheKeyTheSecureMapsHostAndTheLayersHost)
{
    GoogleStreetsGeoSource streets;
    GoogleKeyholeGeoSource satellite;
    GoogleTerrainGeoSource terrain;
    // Counted before the first question and compared at the end, which proves that
    // hasTileAddress() causes no traffic.
    const qsizetype before = server.requests().size();
    EXPECT_TRUE(streets.hasTileAddress());
    EXPECT_TRUE(satellite.hasTileAddress());
    EXPECT_FALSE(terrain.hasTileAddress()) << "its path names no tile";
    struct Case
    {
        QString key;
        QString value;
        bool streets;
        bool satellite;
    };
    // Each row changes one setting and leaves the others as the fixture made them. The key and the
    // maps host affect both layers, a tile host just its own. Plain http is refused for the public
    // maps host in the second row, although the local server's http address passes in the checks
    // above.
    const Case cases[] = {
        {GoogleTileGeoSource::APIKeyKey, QString(), false, false},
        {GoogleTileGeoSource::MapsBaseAddressKey, QStringLiteral("http://maps.google.com"), false, false},
        {GoogleTileGeoSource::SatelliteTileBaseAddressKey, QString(), true, false},
        {GoogleTileGeoSource::StreetsTileBaseAddressKey, QStringLiteral("https://mt0.moravel.example"), false, true},
    };
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        const QVariant fixture = defaults.objectForKey(c.key);
        defaults.setObject(c.value, c.key);
        EXPECT_EQ(streets.hasTileAddress(), c.streets);
        EXPECT_EQ(satellite.hasTileAddress(), c.satellite);
        // Put the fixture's value back, or the next row would be judged with two settings changed.
        defaults.setObject(fixture, c.key);
    }
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(GoogleTileGeoSourceTests, ValidatesAnnouncesAndReannouncesByZoom)
{
    GoogleStreetsGeoSource source;
    EXPECT_FALSE(source.isInitialized());
    EXPECT_EQ(source.initialisationState(), GeoSourceStateUninitialized);
    StateTarget target;
    // False means that the source is not ready yet; the result reaches the delegate later, once
    // the validation has run.
    EXPECT_FALSE(source.updateForLocation(Munich, 12, &target));
    ASSERT_TRUE(runMainLoopUntil([&] { return target.state.load() != 99; }, 10000));
    EXPECT_EQ(target.state.load(), GeoSourceStateInitialized);
    EXPECT_TRUE(source.isInitialized());

    const QStringList first = server.requests();
    // Two loads for the loader and the script, then four announcements with one verification load
    // each: 2 + 4 × 2 = 10. Announcements therefore sit at the even indexes from 2 to 8.
    ASSERT_EQ(first.size(), 10) << first.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(first[0], "/script/jsapi?key=test-key");
    EXPECT_EQ(first[1], "/maps-host/maps?file=googleapi&key=test-key&v=2&client=test-client");
    // The first three announcements use a fixed place and zoom 9 and differ in their t and ev
    // values. Just the fourth, at index 8, carries the location and zoom that were asked for.
    EXPECT_EQ(first[2], "/maps-host/maps/vp?spn=0,0&z=9&key=test-key&client=test-client&vp=37.7,-122.3");
    EXPECT_EQ(first[3], "/maps-host/verify");
    EXPECT_EQ(first[4], "/maps-host/maps/vp?spn=0,0&t=p&z=9&key=test-key&client=test-client&vp=37.7,-122.3&ev=p");
    EXPECT_EQ(first[6], "/maps-host/maps/vp?spn=0,0&t=p&z=9&key=test-key&client=test-client&vp=37.7,-122.3&ev=mp");
    // Zoom 9 was announced first, so zoom 12 zooms in.
    EXPECT_TRUE(first[8].startsWith(QLatin1String("/maps-host/maps/vp?key=test-key&client=test-client&t=p&spn=")));
    EXPECT_TRUE(first[8].endsWith(QLatin1String("&z=12&vp=48.137000,11.575000&ev=zi"))) << first[8].toStdString();
    EXPECT_EQ(first[9], "/maps-host/verify");
    EXPECT_EQ(source.lastValidatedZoom(), 12u);
    // The viewport is 40 tile spans around the location.
    const GeoLocationRegion tile = source.projection()->regionForTileAtLocation(Munich, 12);
    // At zoom 12 a tile is 360 / 4096 = 0.0879 degrees wide, so the region spans about 3.52
    // degrees of longitude, or 1.76 to each side of the location.
    EXPECT_NEAR(source.lastValidatedRegion().span.longitudeDelta, 40 * tile.span.longitudeDelta, 1e-9);

    // Inside the announced region at the same zoom: answered at once, no traffic.
    Answers answers;
    const qsizetype before = server.requests().size();
    // This place is 0.005 degrees east of the first one, far inside the announced region, and the
    // zoom is unchanged.
    source.updateForLocation(CLLocationCoordinate2D{48.14, 11.58}, 12, answers.block());
    ASSERT_TRUE(waitForAnswers(answers, 1));
    EXPECT_TRUE(answers.at(0).ready);
    EXPECT_TRUE(answers.at(0).error.isNull());
    EXPECT_EQ(server.requests().size(), before);

    // Another zoom level announces again, without loading the script again.
    source.updateForLocation(Munich, 13, answers.block());
    ASSERT_TRUE(waitForAnswers(answers, 2));
    source.updateForLocation(Munich, 11, answers.block());
    ASSERT_TRUE(waitForAnswers(answers, 3));
    const QStringList later = requestsSince(before);
    // Two announcements and their two verifications. A script load would add to the count and
    // shift the indexes below.
    ASSERT_EQ(later.size(), 4) << later.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(later[0].endsWith(QLatin1String("&z=13&vp=48.137000,11.575000&ev=zi")));
    // The direction is taken from the zoom announced last: 12 to 13 zooms in (zi), 13 to 11 zooms
    // out (zo).
    EXPECT_TRUE(later[2].endsWith(QLatin1String("&z=11&vp=48.137000,11.575000&ev=zo")));
    EXPECT_TRUE(answers.at(2).ready);

    // No prefix is handed over, so the source uses the one it found in the script, already
    // decoded.
    EXPECT_EQ(source.httpURLForGeoTreeReference(tileOf(source, 1100, 700, 11)).toString(),
              server.address(QStringLiteral("/mt/mapslt?lyrs=m&hl=en&x=1100&y=700&z=11")));
}

TEST_F(GoogleTileGeoSourceTests, UpdatesAskedDuringAValidationAreAnsweredAfterIt)
{
    auto slowScript = LocalHttpServer::Route();
    slowScript.body = script();
    // The delay keeps the first validation under way long enough for the next three updates to
    // arrive during it.
    slowScript.delayMs = 300;
    server.setRoute(QStringLiteral("/maps-host/maps"), slowScript);
    GoogleKeyholeGeoSource source;
    Answers first, inside, outside;
    source.updateForLocation(Munich, 12, first.block());
    // The first request proves that the validation has begun; updates asked earlier might not meet
    // a running one.
    ASSERT_TRUE(runMainLoopUntil([&] { return !server.requests().isEmpty(); }));
    source.updateForLocation(CLLocationCoordinate2D{48.14, 11.58}, 12, inside.block());
    source.updateForLocation(CLLocationCoordinate2D{48.13, 11.57}, 12, inside.block());
    // This place is outside the region announced around Munich, yet its update waits for the same
    // validation and must still end ready.
    source.updateForLocation(CLLocationCoordinate2D{10.0, 10.0}, 12, outside.block());
    ASSERT_TRUE(waitForAnswers(first, 1));
    ASSERT_TRUE(waitForAnswers(outside, 1));
    // Checked without a further wait: the updates inside the region must be answered by the time
    // the one outside is.
    ASSERT_EQ(inside.count(), 2);
    EXPECT_TRUE(inside.at(0).ready && inside.at(1).ready);
    EXPECT_TRUE(outside.at(0).ready);
    EXPECT_TRUE(first.at(0).ready);
    EXPECT_EQ(source.waitingUpdateCount(), 0u);
    // Four updates led to one load of the script, so waiting updates share the validation instead
    // of starting their own.
    EXPECT_EQ(server.requests().filter(QStringLiteral("/maps-host/maps?file=")).size(), 1);
    EXPECT_TRUE(source.tileServer().startsWith(server.address(QStringLiteral("/khm/kh?v=123&"))));
}

TEST_F(GoogleTileGeoSourceTests, WithoutTileServerTheSourceStaysFailed)
{
    struct Case
    {
        const char *name;
        QByteArray script;
        bool withKey;
        // The number of script loads over both updates of the row, not per update.
        int scriptLoads;
    };
    const Case cases[] = {
        {"no key: no traffic at all", script(), false, 0},
        {"script without loader call", "window.other({});", true, 1},
        {"script naming another host", "apiLoad([\"http://example.org/mt/mapslt?a\\x3d1\",1])", true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server's list grows across the rows, so each row looks just at what came after this
        // point.
        const qsizetype before = server.requests().size();
        server.setPage(QStringLiteral("/maps-host/maps"), c.script);
        // The key must go before the source is asked. It is put back at the end of the row,
        // because the settings are shared by the rows.
        if (!c.withKey)
            settings.set(GoogleTileGeoSource::APIKeyKey, QString());
        GoogleStreetsGeoSource source;
        Answers answers;
        source.updateForLocation(Munich, 12, answers.block());
        ASSERT_TRUE(waitForAnswers(answers, 1));
        EXPECT_FALSE(answers.at(0).ready);
        EXPECT_EQ(answers.at(0).error.localizedDescription(), "invalidState");
        // The three causes end in the same error, the missing key included: the asker learns that
        // there is no tile server, not why.
        EXPECT_EQ(answers.at(0).error.localizedFailureReason(), "missing tile server");
        EXPECT_EQ(answers.at(0).error.code(), 0);
        EXPECT_EQ(source.initialisationState(), GeoSourceStateFailed);
        // The next update does not load the script again, and the source still cannot serve.
        source.updateForLocation(Munich, 12, answers.block());
        ASSERT_TRUE(waitForAnswers(answers, 2));
        EXPECT_FALSE(answers.at(1).ready);
        EXPECT_EQ(source.initialisationState(), GeoSourceStateFailed);
        const QStringList requests = requestsSince(before);
        // Counted after the second update, so a value of 1 shows that the failed load was not
        // repeated.
        EXPECT_EQ(requests.filter(QStringLiteral("/maps-host/maps?file=")).size(), c.scriptLoads);
        // Without a tile server there is nothing to announce, so the viewport endpoint is never
        // asked.
        EXPECT_TRUE(requests.filter(QStringLiteral("/maps/vp")).isEmpty());
        EXPECT_TRUE(source.httpURLForGeoTreeReference(tileOf(source, 1100, 700, 11), source.tileServer()).isEmpty());
        settings.set(GoogleTileGeoSource::APIKeyKey, QStringLiteral("test-key"));
    }
}

TEST_F(GoogleTileGeoSourceTests, OfflineUpdatesWaitForTheNetwork)
{
    // The monitor takes up the simulated flags with a delay. Without waiting for it, the source
    // might still see a reachable network and start loading.
    platform::NetworkReachability::simulate(0);
    ASSERT_TRUE(runMainLoopUntil(
        [] { return HVNetworkMonitor::sharedMonitor()->state() == HVNetworkMonitorStateNotReachable; }));
    GoogleStreetsGeoSource source;
    Answers first, waiting;
    source.updateForLocation(Munich, 12, first.block());
    // The first asker is told of the network error at once and, as checked below, a second time
    // when the network is back.
    ASSERT_TRUE(waitForAnswers(first, 1));
    EXPECT_FALSE(first.at(0).ready);
    EXPECT_EQ(first.at(0).error.localizedDescription(), "networkError");
    EXPECT_EQ(first.at(0).error.localizedFailureReason(), "notConnectedToInternet");
    // Being offline is not a final failure: the state stays at initializing, so that the
    // validation can continue later.
    EXPECT_EQ(source.initialisationState(), GeoSourceStateInitializing);
    source.updateForLocation(Munich, 12, waiting.block());
    // The second asker gets no early error but is queued; the first is not part of this count.
    EXPECT_EQ(source.waitingUpdateCount(), 1u);
    EXPECT_TRUE(server.requests().isEmpty());

    // Back online, the observation validates, answers again and ends.
    geoservicetest::simulateReachableNetwork();
    // The wait is for two answers, as the first one in the list is the earlier error.
    ASSERT_TRUE(waitForAnswers(first, 2));
    ASSERT_TRUE(waitForAnswers(waiting, 1));
    EXPECT_TRUE(first.at(1).ready);
    EXPECT_TRUE(waiting.at(0).ready);
    EXPECT_TRUE(source.isInitialized());
    EXPECT_EQ(source.waitingUpdateCount(), 0u);
}

TEST_F(GoogleTileGeoSourceTests, FailedLoadsAreLoggedWithoutKeyOrClient)
{
    settings.set(GoogleTileGeoSource::APIKeyKey, QStringLiteral("secret-key-4711"));
    settings.set(GoogleTileGeoSource::ClientIdentifierKey, QStringLiteral("secret-client-0815"));
    LocalHttpServer::Route failing;
    // The script interface fails with a server error, so no prefix can be found and the load is
    // logged.
    failing.status = 503;
    server.setRoute(QStringLiteral("/maps-host/maps"), failing);
    GoogleStreetsGeoSource source;
    Answers answers;
    QByteArray output;
    {
        // The capture must begin before the update and be read after its answer, so that the log
        // line falls in between. Both output streams are joined, which leaves open where the line
        // is written.
        OutputCapture capture;
        source.updateForLocation(Munich, 12, answers.block());
        ASSERT_TRUE(waitForAnswers(answers, 1));
        output = capture.standardOutput() + capture.standardError();
    }
    EXPECT_FALSE(answers.at(0).ready);
    EXPECT_EQ(answers.at(0).error.localizedFailureReason(), "missing tile server");
    // The parameter names stay readable and just the values are replaced, so the log still shows
    // which address failed.
    EXPECT_TRUE(output.contains("/maps-host/maps?file=googleapi&key=<redacted>&v=2&client=<redacted>"))
        << output.toStdString();
    EXPECT_FALSE(output.contains("secret-key-4711")) << output.toStdString();
    EXPECT_FALSE(output.contains("secret-client-0815")) << output.toStdString();
}

TEST_F(GoogleTileGeoSourceTests, AddressesWaitForReadinessAtMostTenSeconds)
{
    {
        // Ready within the wait: the address of the discovered prefix.
        GoogleKeyholeGeoSource source;
        // No update was asked before: the call itself starts the validation and holds the caller
        // until the source is ready.
        EXPECT_EQ(source.httpURLForGeoTreeReference(tileOf(source, 1100, 700, 11)).toString(),
                  server.address(QStringLiteral("/khm/kh?v=123&x=1100&y=700&z=11")));
    }
    {
        // A failed source reports and builds from what it has: nothing.
        settings.set(GoogleTileGeoSource::APIKeyKey, QString());
        // Made after the key was removed, so its validation fails without a load and the call need
        // not use up the wait.
        GoogleKeyholeGeoSource source;
        EXPECT_TRUE(source.httpURLForGeoTreeReference(tileOf(source, 1100, 700, 11)).isEmpty());
        EXPECT_EQ(source.initialisationState(), GeoSourceStateFailed);
        settings.set(GoogleTileGeoSource::APIKeyKey, QStringLiteral("test-key"));
    }
    {
        // The script interface answers after the wait has ended: still preparing, no address.
        LocalHttpServer::Route slow;
        slow.body = script();
        // Half a second longer than the ten seconds the call waits, so it returns first with no
        // address. The script then arrives well within the five seconds allowed below. This part
        // alone takes more than ten seconds to run.
        slow.delayMs = 10500;
        server.setRoute(QStringLiteral("/maps-host/maps"), slow);
        GoogleKeyholeGeoSource source;
        EXPECT_TRUE(source.httpURLForGeoTreeReference(tileOf(source, 1100, 700, 11)).isEmpty());
        EXPECT_EQ(source.initialisationState(), GeoSourceStateInitializing);
        // The validation goes on and ends ready.
        ASSERT_TRUE(runMainLoopUntil([&] { return source.isInitialized(); }, 5000));
    }
}
